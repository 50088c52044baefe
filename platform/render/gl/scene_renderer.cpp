#include "platform/render/gl/scene_renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/input/screen.h"
#include "platform/render/camera.h"
#include "platform/render/gl/frame_target.h"
#include "platform/render/gl/gl.h"
#include "platform/render/gl/render_context.h"
#include "platform/render/gl/scene_shaders.h"
#include "platform/render/gl/shader_program.h"
#include "platform/render/image/image.h"
#include "platform/render/immediate_lines.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_types.h"
#include "platform/render/text/font.h"
#include "platform/render/text/glyph_atlas.h"
#include "platform/render/text/text_layout.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/transform.h"
#include "platform/scene/world.h"

namespace kalimba {

namespace {

constexpr float kBackground[4] = {0.10f, 0.095f, 0.09f, 1.0f};
constexpr int kAtlasSize = 1024;

// Row-major 4x4: the camera's view and perspective for GL's clip space, matching
// Camera::Projection::WorldToScreenPoint (x right, y up, looking along the camera's +z).
void viewProjectionOf(const Camera& camera, float m[16]) {
  const Camera::Projection p = camera.projection();
  const float n = camera.nearClipPlane, f = camera.farClipPlane;
  const float a = (f + n) / (f - n), b = -2.0f * f * n / (f - n);
  const float sx = 1.0f / (p.tanHalfHeight * p.aspect), sy = 1.0f / p.tanHalfHeight;
  for (int i = 0; i < 3; ++i) {
    const Vector3 r = p.toLocal.rows[i];
    const float t = -Vector3::Dot(r, p.position);
    const float row[4] = {r.x, r.y, r.z, t};
    for (int j = 0; j < 4; ++j) {
      if (i == 0)
        m[j] = row[j] * sx;
      else if (i == 1)
        m[4 + j] = row[j] * sy;
      else {
        m[8 + j] = row[j] * a + (j == 3 ? b : 0.0f);
        m[12 + j] = row[j];
      }
    }
  }
}

// The 0-to-1 projection of the immediate-mode lines: the screen spans 0..1, origin bottom left.
constexpr float kOrtho[16] = {2, 0, 0, -1, 0, 2, 0, -1, 0, 0, 1, 0, 0, 0, 0, 1};

template <class T> void upload(GLenum target, GLuint buffer, const std::vector<T>& data,
                               std::size_t& capacity) {
  glBindBuffer(target, buffer);
  const std::size_t bytes = data.size() * sizeof(T);
  if (bytes > capacity) {
    capacity = std::max(bytes, capacity * 2);
    glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  }
  if (bytes)
    glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data.data());
}

} // namespace

struct SceneRenderer::Gl {
  ShaderProgram scene{"scene", shaders::kSceneVertex, shaders::kSceneFragment};
  ShaderProgram text{"text", shaders::kTextVertex, shaders::kTextFragment};
  ShaderProgram lines{"lines", shaders::kLineVertex, shaders::kLineFragment};
  int sceneViewProjection = scene.uniform("uViewProjection");
  int sceneEye = scene.uniform("uEye");
  int textScreen = text.uniform("uScreen");
  int textAtlas = text.uniform("uAtlas");
  int linesMatrix = lines.uniform("uMatrix");
  int linesColor = lines.uniform("uColor");
  int linesId = lines.uniform("uId");
  GLuint sceneVao = 0, sceneVbo = 0, sceneIbo = 0;
  GLuint textVao = 0, textVbo = 0;
  GLuint linesVao = 0, linesVbo = 0;
  GLuint atlas = 0;
  std::size_t sceneVboBytes = 0, sceneIboBytes = 0, textBytes = 0, linesBytes = 0;
  std::uint64_t atlasGeneration = ~0ull;

  Gl() {
    glGenVertexArrays(1, &sceneVao);
    glGenBuffers(1, &sceneVbo);
    glGenBuffers(1, &sceneIbo);
    glBindVertexArray(sceneVao);
    glBindBuffer(GL_ARRAY_BUFFER, sceneVbo);
    glBufferData(GL_ARRAY_BUFFER, 1, nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sceneIbo);
    const auto stride = static_cast<GLsizei>(sizeof(DrawVertex));
    auto at = [](std::size_t offset) { return reinterpret_cast<const void*>(offset); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(DrawVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(DrawVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(DrawVertex, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(DrawVertex, rgba)));
    glEnableVertexAttribArray(4);
    glVertexAttribIPointer(4, 1, GL_UNSIGNED_INT, stride, at(offsetof(DrawVertex, shading)));
    glEnableVertexAttribArray(5);
    glVertexAttribIPointer(5, 1, GL_UNSIGNED_INT, stride, at(offsetof(DrawVertex, id)));

    glGenVertexArrays(1, &textVao);
    glGenBuffers(1, &textVbo);
    glBindVertexArray(textVao);
    glBindBuffer(GL_ARRAY_BUFFER, textVbo);
    const GLsizei textStride = 8 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, textStride, at(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, textStride, at(2 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, textStride, at(4 * sizeof(float)));

    glGenVertexArrays(1, &linesVao);
    glGenBuffers(1, &linesVbo);
    glBindVertexArray(linesVao);
    glBindBuffer(GL_ARRAY_BUFFER, linesVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), at(0));
    glBindVertexArray(0);

    glGenTextures(1, &atlas);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                 nullptr);
  }
  ~Gl() {
    glDeleteTextures(1, &atlas);
    const GLuint buffers[] = {sceneVbo, sceneIbo, textVbo, linesVbo};
    glDeleteBuffers(4, buffers);
    const GLuint arrays[] = {sceneVao, textVao, linesVao};
    glDeleteVertexArrays(3, arrays);
  }
  Gl(const Gl&) = delete;
  Gl& operator=(const Gl&) = delete;
};

SceneRenderer::SceneRenderer(World& world, RenderContext& context, Options options)
    : world_(world), context_(context), options_(options) {
  context_.makeCurrent();
  gl_ = std::make_unique<Gl>();
  const Screen& screen = world_.state<Screen>();
  target_ = std::make_unique<FrameTarget>(std::max(1, screen.width), std::max(1, screen.height),
                                          options_.samples);
  font_ = Font::load(Font::defaultPath());
  atlas_ = std::make_unique<GlyphAtlas>(*font_, kAtlasSize);
  world_.state<RenderPass>().renderer = this;
}

SceneRenderer::~SceneRenderer() {
  RenderPass& pass = world_.state<RenderPass>();
  if (pass.renderer == this)
    pass.renderer = nullptr;
  context_.makeCurrent();
}

FrameTarget& SceneRenderer::target() {
  return *target_;
}

void SceneRenderer::readPicture(Image& out) {
  target_->readColor(out);
}

void SceneRenderer::readObjectIds(std::vector<std::uint32_t>& out) {
  target_->readIds(out);
}

void SceneRenderer::beginFrame(World&) {
  firstCamera_ = true;
  drewThisFrame_ = false;
  triangles_ = 0;
}

void SceneRenderer::renderCamera(Camera& camera) {
  const Screen& screen = world_.state<Screen>();
  target_->resize(std::max(1, screen.width), std::max(1, screen.height));
  target_->bind();
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glColorMaski(1, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (firstCamera_) {
    glClearBufferfv(GL_COLOR, 0, kBackground);
    const GLuint noObject[4] = {0, 0, 0, 0};
    glClearBufferuiv(GL_COLOR, 1, noObject);
  }
  glClear(GL_DEPTH_BUFFER_BIT);
  firstCamera_ = false;
  drewThisFrame_ = true;

  prepare(camera);
  float viewProjection[16];
  viewProjectionOf(camera, viewProjection);
  drawScene(viewProjection, camera);
  drawTexts(camera);
}

void SceneRenderer::prepare(Camera& camera) {
  build(camera);
  layoutTexts(camera);
}

// Every live renderer's mesh for this camera: opaque ones first, then blended ones back to
// front, so the blended triangles are in drawing order.
void SceneRenderer::build(Camera& camera) {
  builder_.clear();
  MeshRenderer::all(world_, renderers_);
  order_.clear();
  order_.reserve(renderers_.capacity());
  const Vector3 eye = camera.transform().position();
  for (MeshRenderer* r : renderers_) {
    if (!r->isActiveAndEnabled())
      continue;
    const Color c = r->ColorOf(MeshRenderer::ColorId());
    const float distance = Vector3::Distance(eye, r->transform().position());
    // Opaque first (any order), then blended from the farthest.
    order_.push_back({c.a < 1 ? 1e9f - distance : -1.0f, order_.size(), r});
  }
  // Ties keep creation order; std::stable_sort would take a temporary buffer every frame.
  std::sort(order_.begin(), order_.end(), [](const Sorted& a, const Sorted& b) {
    return a.key != b.key ? a.key < b.key : a.sequence < b.sequence;
  });
  for (const Sorted& s : order_) {
    const MeshTypes::Build make = MeshTypes::find(s.renderer->mesh);
    if (!make)
      continue;
    const Color c = s.renderer->ColorOf(MeshRenderer::ColorId());
    builder_.setColor(c);
    builder_.setShading(Shading::Unlit);
    builder_.setLayer(c.a < 1 ? Layer::Blended : Layer::Opaque);
    builder_.setId(s.renderer->renderId());
    make(*s.renderer, builder_);
  }
}

void SceneRenderer::drawScene(const float viewProjection[16], Camera& camera) {
  Gl& g = *gl_;
  glBindVertexArray(g.sceneVao);
  upload(GL_ARRAY_BUFFER, g.sceneVbo, builder_.vertices(), g.sceneVboBytes);
  // One index buffer with the three layers one after another.
  const auto& opaque = builder_.indices(Layer::Opaque);
  const auto& shadow = builder_.indices(Layer::Shadow);
  const auto& blended = builder_.indices(Layer::Blended);
  const std::size_t total = opaque.size() + shadow.size() + blended.size();
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.sceneIbo);
  const std::size_t bytes = total * sizeof(std::uint32_t);
  if (bytes > g.sceneIboBytes) {
    g.sceneIboBytes = std::max(bytes, g.sceneIboBytes * 2);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.sceneIboBytes), nullptr,
                 GL_STREAM_DRAW);
  }
  std::size_t offset = 0;
  for (const auto* list : {&opaque, &shadow, &blended}) {
    if (!list->empty())
      glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(offset),
                      static_cast<GLsizeiptr>(list->size() * sizeof(std::uint32_t)),
                      list->data());
    offset += list->size() * sizeof(std::uint32_t);
  }
  triangles_ += total / 3;

  g.scene.use();
  glUniformMatrix4fv(g.sceneViewProjection, 1, GL_TRUE, viewProjection);
  const Vector3 eye = camera.transform().position();
  glUniform3f(g.sceneEye, eye.x, eye.y, eye.z);
  glDisable(GL_CULL_FACE);
  auto draw = [](std::size_t first, std::size_t count) {
    if (count)
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                     reinterpret_cast<const void*>(first * sizeof(std::uint32_t)));
  };
  glDisable(GL_BLEND);
  draw(0, opaque.size());
  // Shadows darken what is under them but never name an object in the id picture.
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glColorMaski(1, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1, -1);
  draw(opaque.size(), shadow.size());
  glDisable(GL_POLYGON_OFFSET_FILL);
  glColorMaski(1, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  draw(opaque.size() + shadow.size(), blended.size());
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

// Text faces the camera at the size it has on screen: each item's anchor is projected and its
// glyphs are rasterised at that pixel size, so they stay sharp at any window size.
void SceneRenderer::layoutTexts(Camera& camera) {
  textVertices_.clear();
  const auto& items = builder_.texts();
  if (items.empty())
    return;
  const Camera::Projection p = camera.projection();
  for (const TextItem& item : items) {
    const Vector3 at = p.WorldToScreenPoint(item.anchor);
    if (at.z <= camera.nearClipPlane)
      continue;
    const float pixels = item.worldHeight / (2.0f * at.z * p.tanHalfHeight) * p.height;
    const int size = std::clamp(static_cast<int>(std::lround(pixels)), 4, 256);
    quads_.clear();
    const TextAlign align = item.align == TextAnchor::Left     ? TextAlign::Left
                            : item.align == TextAnchor::Right ? TextAlign::Right
                                                              : TextAlign::Center;
    layoutText(*atlas_, builder_.textOf(item), size, align, quads_);
    // Whole pixels, so glyph texels land on pixels.
    const float x = std::round(at.x), y = std::round(at.y);
    const Color c = item.color;
    for (const GlyphQuad& q : quads_) {
      // (x0, y0) is the quad's bottom left and goes with (u0, v0).
      const float corners[6][4] = {{q.x0, q.y0, q.u0, q.v0}, {q.x1, q.y0, q.u1, q.v0},
                                   {q.x1, q.y1, q.u1, q.v1}, {q.x0, q.y0, q.u0, q.v0},
                                   {q.x1, q.y1, q.u1, q.v1}, {q.x0, q.y1, q.u0, q.v1}};
      for (const auto& v : corners) {
        const float vertex[8] = {x + v[0], y + v[1], v[2], v[3], c.r, c.g, c.b, c.a};
        textVertices_.insert(textVertices_.end(), std::begin(vertex), std::end(vertex));
      }
    }
  }
}

void SceneRenderer::drawTexts(Camera& camera) {
  if (textVertices_.empty())
    return;
  const Camera::Projection p = camera.projection();
  Gl& g = *gl_;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g.atlas);
  if (atlas_->dirty() || atlas_->generation() != g.atlasGeneration) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, atlas_->size(), atlas_->size(), GL_RED,
                    GL_UNSIGNED_BYTE, atlas_->pixels());
    atlas_->clearDirty();
    g.atlasGeneration = atlas_->generation();
  }
  glBindVertexArray(g.textVao);
  upload(GL_ARRAY_BUFFER, g.textVbo, textVertices_, g.textBytes);
  g.text.use();
  glUniform2f(g.textScreen, p.width, p.height);
  glUniform1i(g.textAtlas, 0);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glColorMaski(1, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(textVertices_.size() / 8));
  glColorMaski(1, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
}

void SceneRenderer::drawImmediate(Camera& camera, const ImmediateLines& lines) {
  const auto& batches = lines.batches();
  if (batches.empty())
    return;
  Gl& g = *gl_;
  lineVertices_.clear();
  for (const Vector3& v : lines.vertices()) {
    lineVertices_.push_back(v.x);
    lineVertices_.push_back(v.y);
    lineVertices_.push_back(v.z);
  }
  glBindVertexArray(g.linesVao);
  upload(GL_ARRAY_BUFFER, g.linesVbo, lineVertices_, g.linesBytes);
  g.lines.use();
  glUniform1ui(g.linesId, kLinesId);
  float viewProjection[16];
  viewProjectionOf(camera, viewProjection);
  for (const ImmediateLines::Batch& b : batches) {
    if (b.count == 0)
      continue;
    glUniformMatrix4fv(g.linesMatrix, 1, GL_TRUE, b.ortho ? kOrtho : viewProjection);
    const Color c = b.material.color;
    glUniform4f(g.linesColor, c.r, c.g, c.b, c.a);
    // Overlay lines lie on the picture; lines in the world are hidden behind what is in front.
    if (b.ortho)
      glDisable(GL_DEPTH_TEST);
    else
      glEnable(GL_DEPTH_TEST);
    glDrawArrays(GL_LINES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
  }
  glEnable(GL_DEPTH_TEST);
}

void SceneRenderer::endFrame(World&) {
  if (drewThisFrame_)
    target_->resolve();
  glBindVertexArray(0);
}

} // namespace kalimba
