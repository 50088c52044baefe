/*
 * Turns a world's meshes, texts, lines and UI into one off-screen picture plus a matching picture
 * of object ids. A frame runs beginFrame, then renderCamera and drawImmediate for a camera at a
 * time, then endFrame, which lays the UI on top and resolves the target. For a camera, the meshes
 * are first collected on the CPU into a shared builder, texts are laid out from that builder, and
 * only then are both uploaded and drawn. The builder, the glyph scratch list and the UI vertex
 * buffer are reused by successive steps, so each must be drawn before the next refills it. Drawing
 * steps put depth writes, blending and the id colour mask back when they finish, because later
 * clears and draws count on them.
 */
#include "platform/render/gl/scene_renderer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "platform/core/log.h"
#include "platform/data/assets.h"
#include "platform/input/screen.h"
#include "platform/render/camera.h"
#include "platform/render/gl/camera_feed_gl.h"
#include "platform/render/gl/frame_target.h"
#include "platform/render/gl/gl.h"
#include "platform/render/gl/render_context.h"
#include "platform/render/gl/scene_gl.h"
#include "platform/render/gl/scene_shaders.h"
#include "platform/render/gl/shader_program.h"
#include "platform/render/image/image.h"
#include "platform/render/image/png_file.h"
#include "platform/render/immediate_lines.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_types.h"
#include "platform/render/text/font.h"
#include "platform/render/text/glyph_atlas.h"
#include "platform/render/text/text_layout.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/transform.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_draw_list.h"

namespace kalimba {

namespace {

constexpr float kBackground[4] = {0.10f, 0.095f, 0.09f, 1.0f};

// Adds the time of a stretch of GL calls to a frame's total.
class GlTimeSpan {
public:
  explicit GlTimeSpan(double& total) : total_(total), begin_(std::chrono::steady_clock::now()) {}
  // The time is added on destruction, so the scope of the object is what gets measured and the
  // total must outlive it.
  ~GlTimeSpan() {
    total_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin_).count();
  }
  // A copy would add the same stretch to the total twice.
  GlTimeSpan(const GlTimeSpan&) = delete;
  GlTimeSpan& operator=(const GlTimeSpan&) = delete;

private:
  double& total_;
  std::chrono::steady_clock::time_point begin_;
};

// The 0-to-1 projection of the immediate-mode lines: the screen spans 0..1, origin bottom left.
constexpr float kOrtho[16] = {2, 0, 0, -1, 0, 2, 0, -1, 0, 0, 1, 0, 0, 0, 0, 1};

// Refills a buffer from its start, reallocating only when the data outgrows it. `capacity` is the
// caller's record of the buffer's size in bytes and must belong to that same buffer.
template <class T>
void upload(GLenum target, GLuint buffer, const std::vector<T>& data, std::size_t& capacity) {
  glBindBuffer(target, buffer);
  const std::size_t bytes = data.size() * sizeof(T);
  if (bytes > capacity) {
    // At least doubling keeps reallocations rare: from 1000 bytes, a need of 1200 allocates 2000,
    // and a later need of 1800 then fits. The old contents are dropped, which is fine as the data
    // is written whole below.
    capacity = std::max(bytes, capacity * 2);
    glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  }
  if (bytes)
    glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data.data());
}

} // namespace

// The context is made current first because the GL objects are created here. The renderer
// registers itself with the world last, so a constructor that throws earlier leaves no pointer to
// a dead object behind.
SceneRenderer::SceneRenderer(World& world, RenderContext& context, Options options)
    : world_(world), context_(context), options_(options) {
  context_.makeCurrent();
  gl_ = std::make_unique<SceneGl>();
  const Screen& screen = world_.state<Screen>();
  target_ = std::make_unique<FrameTarget>(std::max(1, screen.width), std::max(1, screen.height),
                                          options_.samples);
  font_ = Font::load(Font::defaultPath());
  atlas_ = std::make_unique<GlyphAtlas>(*font_, SceneGl::kAtlasSize);
  // A model, its overlays and a full pool of markers fit in this many times over.
  builder_.reserve(32768, 16384, 256);
  // Room for 1024 glyphs: six vertices each, nine floats a vertex.
  textVertices_.reserve(256 * 4 * 6 * 9);
  lineVertices_.reserve(3 * 1024);
  ui_ = std::make_unique<UiDrawList>();
  // A label's size is its cap height on screen; glyphs are rasterised at the em size that gives.
  emPerCap_ = 100.0f / std::max(1.0f, font_->metrics(100).capHeight);
  world_.state<RenderPass>().renderer = this;
  world_.state<CameraFeeds>().source = this;
}

// The caller owns the feed; feeds_ only remembers it, so that the destructor can detach those
// still open.
std::unique_ptr<CameraFeed> SceneRenderer::openFeed(int width, int height) {
  context_.makeCurrent();
  auto feed = std::make_unique<GlCameraFeed>(*this, width, height);
  feeds_.push_back(feed.get());
  return feed;
}

// Forgets the feed without deleting it; a feed that is not in the list changes nothing.
void SceneRenderer::feedClosed(GlCameraFeed& feed) {
  std::erase(feeds_, &feed);
}

SceneRenderer::~SceneRenderer() {
  RenderPass& pass = world_.state<RenderPass>();
  // Only its own registration is withdrawn: another renderer may have taken the place since.
  if (pass.renderer == this)
    pass.renderer = nullptr;
  CameraFeeds& feeds = world_.state<CameraFeeds>();
  if (feeds.source == this)
    feeds.source = nullptr;
  // Needed for the deletions below and also for the members, whose destructors run after this
  // body. The feed list is emptied before it is walked, so a feedClosed call during detach could
  // not disturb the loop.
  context_.makeCurrent();
  // A feed may outlive the renderer (its recording goes with the world): its GL objects go now.
  for (GlCameraFeed* feed : std::exchange(feeds_, {}))
    feed->detach();
  for (const auto& [path, texture] : sprites_)
    if (texture)
      glDeleteTextures(1, &texture);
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

// Resets the frame's counters. Time gathered in pendingGlSeconds_ moves into this frame's total
// and the pending sum restarts at zero, so it is counted once.
void SceneRenderer::beginFrame(World&) {
  firstCamera_ = true;
  drewThisFrame_ = false;
  triangles_ = 0;
  // A feed's camera draws in the Render phase, before the frame begins here.
  glSeconds_ = std::exchange(pendingGlSeconds_, 0.0);
}

void SceneRenderer::renderCamera(Camera& camera) {
  std::optional<GlTimeSpan> gl(glSeconds_);
  const Screen& screen = world_.state<Screen>();
  target_->resize(std::max(1, screen.width), std::max(1, screen.height));
  target_->bind();
  // Clears obey the depth and colour masks, so writing is switched on for both attachments before
  // anything is cleared.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glColorMaski(1, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (firstCamera_) {
    glClearBufferfv(GL_COLOR, 0, kBackground);
    const GLuint noObject[4] = {0, 0, 0, 0};
    // The id attachment holds unsigned integers and needs the integer clear; glClear's
    // floating-point colour is not defined for it. Id 0 means no object.
    glClearBufferuiv(GL_COLOR, 1, noObject);
  }
  glClear(GL_DEPTH_BUFFER_BIT);
  firstCamera_ = false;
  drewThisFrame_ = true;

  // Ends the timed stretch, so building meshes and laying out text is not booked as GL time; a new
  // stretch starts after it.
  gl.reset();
  // Texts are laid out again: their size follows the target's.
  if (std::exchange(builtAlone_, nullptr) == &camera &&
      builtAloneFrame_ == world_.time().frameCount)
    layoutTexts(camera);
  else
    prepare(camera);
  gl.emplace(glSeconds_);
  float viewProjection[16];
  projectionFor(camera).viewProjection(camera.nearClipPlane, camera.farClipPlane, viewProjection);
  drawScene(viewProjection, camera);
  drawTexts(camera);
}

// While alone_ is set, the size and aspect come from that target and the rest, tanHalfHeight
// included, stays the camera's. A 640 by 360 target gets an aspect of about 1.78 whatever the
// window's shape. Scene, texts and lines all go through here, so they agree on the size.
Camera::Projection SceneRenderer::projectionFor(const Camera& camera) const {
  Camera::Projection p = camera.projection();
  if (alone_) {
    p.width = static_cast<float>(alone_->width());
    p.height = static_cast<float>(alone_->height());
    p.aspect = p.width / p.height;
  }
  return p;
}

void SceneRenderer::renderCameraAlone(Camera& camera, FrameTarget& target) {
  // Booked as pending because beginFrame overwrites glSeconds_ and would lose time spent before
  // it.
  std::optional<GlTimeSpan> gl(pendingGlSeconds_);
  // Set before prepare, since text layout already needs the target's size, and cleared at the very
  // end so that later projections use the screen again.
  alone_ = &target;
  target.bind();
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glColorMaski(1, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearBufferfv(GL_COLOR, 0, kBackground);
  const GLuint noObject[4] = {0, 0, 0, 0};
  glClearBufferuiv(GL_COLOR, 1, noObject);
  glClear(GL_DEPTH_BUFFER_BIT);
  gl.reset();
  prepare(camera);
  // Offers the built meshes to renderCamera only when made in the Render phase; in other phases
  // objects may still move afterwards. The frame number stops an offer nobody took from being used
  // in a later frame.
  builtAlone_ = world_.inPhase(FramePhase::Render) ? &camera : nullptr;
  builtAloneFrame_ = world_.time().frameCount;
  gl.emplace(pendingGlSeconds_);
  float viewProjection[16];
  projectionFor(camera).viewProjection(camera.nearClipPlane, camera.farClipPlane, viewProjection);
  drawScene(viewProjection, camera);
  drawTexts(camera);
  target.resolve();
  glBindVertexArray(0);
  alone_ = nullptr;
}

// The order matters: layoutTexts reads the texts that the mesh functions left in the builder.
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
  // Follows the capacity of renderers_, so this list reallocates only after that one has grown.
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
    // The sequence number is unique, so no two entries compare equal and the order is the same on
    // each run.
    return a.key != b.key ? a.key < b.key : a.sequence < b.sequence;
  });
  for (const Sorted& s : order_) {
    // A renderer whose mesh name has no registered build function draws nothing.
    const MeshTypes::Build make = MeshTypes::find(s.renderer->mesh);
    if (!make)
      continue;
    const Color c = s.renderer->ColorOf(MeshRenderer::ColorId());
    // The builder's colour, shading, layer and id persist between meshes, so each is set anew
    // here; otherwise a mesh would inherit what the previous one left. The alpha test must match
    // the one that chose the sort key.
    builder_.setColor(c);
    builder_.setShading(Shading::Unlit);
    builder_.setLayer(c.a < 1 ? Layer::Blended : Layer::Opaque);
    builder_.setId(s.renderer->renderId());
    make(*s.renderer, builder_);
  }
}

// Uploads the builder's vertices once, packs its index lists into one buffer and issues one draw
// per non-empty list. It draws into the target that is bound, with depth testing already on.
void SceneRenderer::drawScene(const float viewProjection[16], Camera& camera) {
  SceneGl& g = *gl_;
  // Bound before the index buffer, because the element array binding is stored in the vertex array
  // object.
  glBindVertexArray(g.sceneVao);
  upload(GL_ARRAY_BUFFER, g.sceneVbo, builder_.vertices(), g.sceneVboBytes);
  // One index buffer with every (layer, shading) list one after another.
  struct Range {
    Layer layer;
    int shading;
    std::size_t first, count;
  };
  std::array<Range, 3 * SceneGl::kShadingCount> ranges{};
  std::size_t total = 0, used = 0;
  // Opaque surfaces roughly front to back (the board, behind everything, last), so the depth
  // test spares the board's shading wherever tines cover it.
  constexpr Shading kOpaqueOrder[SceneGl::kShadingCount] = {
      Shading::Metal, Shading::Lacquer, Shading::Unlit, Shading::Shadow, Shading::Wood};
  for (Layer layer : {Layer::Opaque, Layer::Shadow, Layer::Blended})
    for (const Shading order : kOpaqueOrder) {
      const int shading = static_cast<int>(order);
      const auto& list = builder_.indices(layer, order);
      // An empty list gets no range and so no draw call. With 300 metal indices and 60 wood ones,
      // the ranges start at 0 and 300, and the wood list lands at byte 1200.
      if (!list.empty())
        ranges[used++] = {layer, shading, total, list.size()};
      total += list.size();
    }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.sceneIbo);
  const std::size_t bytes = total * sizeof(std::uint32_t);
  // Grows as in upload, but space for the sum of all lists is needed before the first is written,
  // since a later reallocation would discard those already there.
  if (bytes > g.sceneIboBytes) {
    g.sceneIboBytes = std::max(bytes, g.sceneIboBytes * 2);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.sceneIboBytes), nullptr,
                 GL_STREAM_DRAW);
  }
  for (std::size_t i = 0; i < used; ++i) {
    const auto& list = builder_.indices(ranges[i].layer, static_cast<Shading>(ranges[i].shading));
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER,
                    static_cast<GLintptr>(ranges[i].first * sizeof(std::uint32_t)),
                    static_cast<GLsizeiptr>(list.size() * sizeof(std::uint32_t)), list.data());
  }
  triangles_ += total / 3;

  const Vector3 eye = camera.transform().position();
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, g.grain);
  glActiveTexture(GL_TEXTURE0);
  // Both sides of a triangle are drawn; the vertex shader turns a normal that faces away from the
  // eye round to light it.
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  bool blending = false;
  for (std::size_t i = 0; i < used; ++i) {
    const Range& r = ranges[i];
    // Opaque and shadow triangles have a program for their shading alone; blended ones, drawn
    // in their own order, take the program that reads the shading per vertex.
    const SceneGl::Scene& program =
        r.layer == Layer::Blended ? g.anyShading : g.byShading[r.shading];
    program.program.use();
    // Uniforms belong to the program in use, so they are set again after each switch. GL_TRUE
    // transposes the matrix, which is stored row by row.
    glUniformMatrix4fv(program.viewProjection, 1, GL_TRUE, viewProjection);
    glUniform3f(program.eye, eye.x, eye.y, eye.z);
    glUniform1i(program.grain, 1);
    // Ranges come as opaque, shadow, blended, so blending is switched on once and stays on to the
    // end. Depth writes stop there, so a see-through surface cannot hide one drawn after it.
    if (r.layer != Layer::Opaque && !blending) {
      glEnable(GL_BLEND);
      // Alpha has its own factors to keep an opaque picture opaque: 0.5 over 1 gives 0.5 + 1 × 0.5
      // = 1, where the colour factors would give 0.75. GL does not blend integer attachments, so a
      // blended triangle's id simply replaces the one below.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      blending = true;
    }
    // Shadows darken what is under them but never name an object in the id picture.
    const bool shadow = r.layer == Layer::Shadow;
    if (shadow) {
      glColorMaski(1, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      glEnable(GL_POLYGON_OFFSET_FILL);
      // Pulls shadows slightly towards the viewer, so one lying in the plane of a surface passes
      // the depth test against it instead of flickering.
      glPolygonOffset(-1, -1);
    }
    // With an index buffer bound, the pointer argument is a byte offset into it.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(r.count), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(r.first * sizeof(std::uint32_t)));
    if (shadow) {
      glDisable(GL_POLYGON_OFFSET_FILL);
      // Blended triangles may follow and do write their ids.
      glColorMaski(1, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
  }
  // The next camera's depth clear would have no effect with depth writes still off.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

// Text faces the camera at the size it has on screen: each item's anchor is projected and its
// glyphs are rasterised at that pixel size, so they stay sharp at any window size.
void SceneRenderer::layoutTexts(Camera& camera) {
  // Cleared before the early return, so a camera without texts does not draw the previous one's.
  textVertices_.clear();
  const auto& items = builder_.texts();
  if (items.empty())
    return;
  const Camera::Projection p = projectionFor(camera);
  for (const TextItem& item : items) {
    const Vector3 at = p.WorldToScreenPoint(item.anchor);
    // Skips anchors behind the camera or nearer than the near plane, which also keeps tiny depths
    // out of the division below.
    if (at.z <= camera.nearClipPlane)
      continue;
    // The view is 2 × z × tanHalfHeight world units tall at the anchor's depth. At z = 10 with
    // tanHalfHeight 0.5 that is 10 units, so a text 1 unit high on a 1000-pixel target gets 100
    // pixels.
    const float pixels = item.worldHeight / (2.0f * at.z * p.tanHalfHeight) * p.height;
    // The limits bound the glyph sizes asked of the atlas; very distant text stops shrinking at 4
    // pixels.
    const int size = std::clamp(static_cast<int>(std::lround(pixels)), 4, 256);
    quads_.clear();
    const TextAlign align = item.align == TextAnchor::Left    ? TextAlign::Left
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
        // The UI's vertices: text coverage from the atlas (mode 2).
        const float vertex[9] = {x + v[0], y + v[1], v[2], v[3], c.r, c.g, c.b, c.a, 2};
        textVertices_.insert(textVertices_.end(), std::begin(vertex), std::end(vertex));
      }
    }
  }
}

void SceneRenderer::drawTexts(Camera& camera) {
  if (textVertices_.empty())
    return;
  const Camera::Projection p = projectionFor(camera);
  SceneGl& g = *gl_;
  // Comes after layout, which can rasterise new glyphs into the atlas; drawing without it could
  // sample texels the texture does not have yet.
  uploadAtlas();
  // Through the UI's program and buffer: drawn here, before the UI refills it.
  glBindVertexArray(g.uiVao);
  upload(GL_ARRAY_BUFFER, g.uiVbo, textVertices_, g.uiBytes);
  g.ui.use();
  // Must be the size layoutTexts projected with, as the vertices are already in pixels.
  glUniform2f(g.uiScreen, p.width, p.height);
  glUniform1i(g.uiAtlas, 0);
  // Labels are drawn over the scene, even where a nearer object covers their anchor.
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // The UI's fragment shader writes id 0, which would erase the ids of the objects under the text.
  glColorMaski(1, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(textVertices_.size() / 9));
  glColorMaski(1, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
}

// Leaves the atlas bound to unit 0 in either case, and sends the whole bitmap only when glyphs
// changed or the atlas has a new generation.
void SceneRenderer::uploadAtlas() {
  SceneGl& g = *gl_;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g.atlas);
  if (atlas_->dirty() || atlas_->generation() != g.atlasGeneration) {
    // The atlas has one byte per pixel and its rows follow each other without padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, atlas_->size(), atlas_->size(), GL_RED,
                    GL_UNSIGNED_BYTE, atlas_->pixels());
    atlas_->clearDirty();
    g.atlasGeneration = atlas_->generation();
  }
}

// Loads a sheet on first use and answers from the cache afterwards, so a file changed on disk is
// not read again while the renderer lives.
unsigned SceneRenderer::imageTexture(std::string_view image) {
  if (auto found = sprites_.find(image); found != sprites_.end())
    return found->second;
  GLuint texture = 0;
  std::string why;
  const std::string path = Assets::normalise(std::string(image), &why);
  try {
    if (path.empty())
      throw std::runtime_error(why);
    if (options_.contentFolder.empty())
      throw std::runtime_error("no content folder to read it from");
    const Image sheet = readPng(options_.contentFolder / path);
    // Created only once the file has been read, so a failed read leaves no texture behind.
    // newTexture also binds it, and the next call fills the bound texture.
    texture = newTexture(GL_LINEAR, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, sheet.width, sheet.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, sheet.rgba.data());
  } catch (const std::exception& e) {
    std::string line = "Sprite '";
    line += image;
    line += "' not drawn: ";
    line += e.what();
    Log::error(line);
  }
  // Failures are stored too, as 0, which spares a retry and another log line every frame.
  sprites_.emplace(std::string(image), texture);
  return texture;
}

// Converts a cap height in pixels to the em size to rasterise. If the font's capitals are 70 high
// at em 100, emPerCap_ is about 1.43 and a cap of 20 pixels gives 28.6, rounded to 29 before
// clamping.
int SceneRenderer::emForCap(int capPixels) {
  return GlyphAtlas::clampPixelSize(
      static_cast<int>(std::lround(static_cast<float>(capPixels) * emPerCap_)));
}

float SceneRenderer::layoutLine(std::string_view utf8, int em, UiTextAlign align,
                                std::vector<UiGlyph>& out) {
  const TextAlign to = align == UiTextAlign::Right    ? TextAlign::Right
                       : align == UiTextAlign::Center ? TextAlign::Center
                                                      : TextAlign::Left;
  // The scratch list is shared with layoutTexts, whose glyphs have already been copied to
  // textVertices_.
  quads_.clear();
  const float width = layoutText(*atlas_, utf8, em, to, quads_);
  out.clear();
  for (const GlyphQuad& q : quads_)
    out.push_back({q.x0, q.y0, q.x1, q.y1, q.u0, q.v0, q.u1, q.v1});
  return width;
}

UiBatchSource::LineMetrics SceneRenderer::lineMetrics(int em) {
  const Font::Metrics m = font_->metrics(em);
  return {m.ascender, m.descender};
}

// The UI over every camera's picture, as its batch laid it out: one draw per run.
void SceneRenderer::drawUi() {
  buildUiDrawList(world_, *ui_);
  // Built even when empty, so what it reports is this frame's.
  uiBatch_.build(*ui_, *this);
  const std::vector<float>& vertices = uiBatch_.vertices();
  if (vertices.empty())
    return;
  // Starts after the batch is built, so UI layout does not count as GL time.
  const GlTimeSpan span(glSeconds_);
  SceneGl& g = *gl_;
  // Has to follow the build, which may add glyphs to the atlas or, by loading a sprite sheet, bind
  // another texture in its place.
  uploadAtlas();
  glBindVertexArray(g.uiVao);
  upload(GL_ARRAY_BUFFER, g.uiVbo, vertices, g.uiBytes);
  g.ui.use();
  const Screen& screen = world_.state<Screen>();
  glUniform2f(g.uiScreen, static_cast<float>(screen.width), static_cast<float>(screen.height));
  glUniform1i(g.uiAtlas, 0);
  glUniform1i(g.uiImage, 2);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glColorMaski(1, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  // Runs are drawn in the batch's order, since without a depth test later ones cover earlier ones.
  // Sheets go to unit 2, leaving the atlas on unit 0 in place throughout.
  for (const UiBatch::Run& r : uiBatch_.runs()) {
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, r.texture);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(r.first), static_cast<GLsizei>(r.count));
  }
  // Other code here, such as the loading of a sprite sheet, binds to whichever unit is active.
  glActiveTexture(GL_TEXTURE0);
  glColorMaski(1, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
}

// Draws into the target renderCamera left bound, testing against that camera's depth. All batches
// share one vertex upload and pick their part by first and count.
void SceneRenderer::drawImmediate(Camera& camera, const ImmediateLines& lines) {
  const auto& batches = lines.batches();
  if (batches.empty())
    return;
  const GlTimeSpan span(glSeconds_);
  SceneGl& g = *gl_;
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
  projectionFor(camera).viewProjection(camera.nearClipPlane, camera.farClipPlane, viewProjection);
  for (const ImmediateLines::Batch& b : batches) {
    if (b.count == 0)
      continue;
    // Both matrices are stored by rows, hence the transpose. Through kOrtho an x of 0.25 becomes 2
    // × 0.25 - 1 = -0.5, halfway between the left edge and the centre.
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
  // The last batch may have been an overlay, which leaves the test off.
  glEnable(GL_DEPTH_TEST);
}

void SceneRenderer::endFrame(World&) {
  {
    // The block closes this span before drawUi opens its own; nested spans would count the same
    // time twice.
    const GlTimeSpan span(glSeconds_);
    const Screen& screen = world_.state<Screen>();
    // Repeated here because without a camera nothing has sized or bound the target this frame, and
    // a camera drawn alone may have left another one bound.
    target_->resize(std::max(1, screen.width), std::max(1, screen.height));
    target_->bind();
    if (!drewThisFrame_) {
      // No camera drew: the UI goes over the background alone.
      glClearBufferfv(GL_COLOR, 0, kBackground);
      const GLuint noObject[4] = {0, 0, 0, 0};
      glClearBufferuiv(GL_COLOR, 1, noObject);
    }
  }
  drawUi();
  const GlTimeSpan span(glSeconds_);
  // Resolved after the UI, so that the finished picture includes it.
  target_->resolve();
  glBindVertexArray(0);
}

} // namespace kalimba
