/*
 * Creates and deletes the GL objects for drawing a scene: vertex arrays and buffers for three
 * vertex layouts, an atlas texture and a wood-grain texture. The constructor stores each layout in
 * its vertex array, so drawing only has to bind that array; the vertex data is not filled in here.
 * Scene builds a shader program for a given shading number and looks up its uniforms. Construction
 * and destruction both need the context current.
 */
#include "platform/render/gl/scene_gl.h"

#include <string>
#include <vector>

#include "platform/render/mesh_builder.h"
#include "platform/render/mesh_types.h"
#include "platform/render/wood_grain.h"

namespace kalimba {

namespace {

// The version line must lead and the define must precede the code that uses it. Nothing ends the
// define's line here, so kSceneFragment has to begin with a line break. For 2 the source opens
// with the version line and "#define SHADING 2".
std::string sceneFragment(int shading) {
  std::string source = "#version 330 core\n#define SHADING ";
  source += std::to_string(shading);
  source += shaders::kSceneFragment;
  return source;
}

} // namespace

// A new 2D texture, bound, sampled with `filter` on both axes and `wrap` at its edges, ready
// for tightly packed rows.
GLuint newTexture(GLint filter, GLint wrap) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  // One-byte texels in rows whose width is no multiple of 4 would be read out of step under the
  // default alignment of 4. The setting is context-wide and stays after the return.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  return texture;
}

// Shading 2 names the program "scene/2"; a negative one names it "scene" but still reaches the
// define as a negative number. The uniform lookups use program, so the class must declare it
// before them.
SceneGl::Scene::Scene(int shading)
    : program(shading < 0 ? "scene" : "scene/" + std::to_string(shading), shaders::kSceneVertex,
              sceneFragment(shading)),
      viewProjection(program.uniform("uViewProjection")), eye(program.uniform("uEye")),
      grain(program.uniform("uGrain")) {}

SceneGl::SceneGl() {
  glGenVertexArrays(1, &sceneVao);
  glGenBuffers(1, &sceneVbo);
  glGenBuffers(1, &sceneIbo);
  // Bound before the rest, because the vertex array records the attribute formats, the buffer
  // behind each attribute and the index buffer.
  glBindVertexArray(sceneVao);
  glBindBuffer(GL_ARRAY_BUFFER, sceneVbo);
  glBufferData(GL_ARRAY_BUFFER, 1, nullptr, GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sceneIbo);
  const auto stride = static_cast<GLsizei>(sizeof(DrawVertex));
  // With a vertex buffer bound, the pointer argument is read as a byte offset into it.
  auto at = [](std::size_t offset) { return reinterpret_cast<const void*>(offset); };
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(DrawVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(DrawVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(DrawVertex, uv)));
  glEnableVertexAttribArray(3);
  // GL_TRUE scales the bytes to 0 to 1, so 255 arrives as 1.0.
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(DrawVertex, rgba)));
  glEnableVertexAttribArray(4);
  glVertexAttribIPointer(4, 1, GL_UNSIGNED_INT, stride, at(offsetof(DrawVertex, shading)));
  glEnableVertexAttribArray(5);
  glVertexAttribIPointer(5, 1, GL_UNSIGNED_INT, stride, at(offsetof(DrawVertex, id)));

  glGenVertexArrays(1, &uiVao);
  glGenBuffers(1, &uiVbo);
  glBindVertexArray(uiVao);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
  // 36 bytes a vertex: two floats at 0, two at 8, four at 16 and one at 32.
  const GLsizei uiStride = 9 * sizeof(float);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, uiStride, at(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, uiStride, at(2 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, uiStride, at(4 * sizeof(float)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, uiStride, at(8 * sizeof(float)));

  glGenVertexArrays(1, &linesVao);
  glGenBuffers(1, &linesVbo);
  glBindVertexArray(linesVao);
  glBindBuffer(GL_ARRAY_BUFFER, linesVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), at(0));
  // Unbound so that later vertex array or index buffer calls do not alter linesVao.
  glBindVertexArray(0);

  atlas = newTexture(GL_LINEAR, GL_CLAMP_TO_EDGE);
  // Null allocates the texture without contents; they are undefined until uploaded.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
               nullptr);

  // A texel is about a pixel wide on screen at the app's sizes, so nearest sampling looks the
  // same as filtering, which costs more than the rest of the board's shading in a software
  // rasteriser (and trilinear more again).
  grain = newTexture(GL_NEAREST, GL_REPEAT);
  // The upload reads kWoodGrainWidth times kWoodGrainHeight bytes whatever the vector holds, so
  // woodGrain() must return at least that many.
  const std::vector<std::uint8_t> shade = woodGrain();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kWoodGrainWidth, kWoodGrainHeight, 0, GL_RED,
               GL_UNSIGNED_BYTE, shade.data());
}

// The counts given to GL must match the array lengths when a name is added.
SceneGl::~SceneGl() {
  const GLuint textures[] = {atlas, grain};
  glDeleteTextures(2, textures);
  const GLuint buffers[] = {sceneVbo, sceneIbo, linesVbo, uiVbo};
  glDeleteBuffers(4, buffers);
  const GLuint arrays[] = {sceneVao, linesVao, uiVao};
  glDeleteVertexArrays(3, arrays);
}

} // namespace kalimba
