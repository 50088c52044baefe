#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/render/gl/gl.h"
#include "platform/render/gl/scene_shaders.h"
#include "platform/render/gl/shader_program.h"

namespace kalimba {

// The GL objects a SceneRenderer draws with: the scene's programs (one per shading, and one that
// reads the shading per vertex), those of the lines and the UI, their vertex arrays and buffers,
// the glyph atlas's texture and the wood grain. Made and deleted with a current context.
struct SceneGl {
  static constexpr int kAtlasSize = 1024;
  static constexpr int kShadingCount = 5;

  // The scene's program for one shading (or, with -1, for any) and its uniforms.
  struct Scene {
    ShaderProgram program;
    int viewProjection, eye, grain;
    explicit Scene(int shading);
  };
  Scene anyShading{-1};
  std::array<Scene, kShadingCount> byShading{Scene{0}, Scene{1}, Scene{2}, Scene{3}, Scene{4}};
  ShaderProgram lines{"lines", shaders::kLineVertex, shaders::kLineFragment};
  ShaderProgram ui{"ui", shaders::kUiVertex, shaders::kUiFragment};
  int uiScreen = ui.uniform("uScreen");
  int uiAtlas = ui.uniform("uAtlas");
  int uiImage = ui.uniform("uImage");
  GLuint uiVao = 0, uiVbo = 0;
  std::size_t uiBytes = 0;
  int linesMatrix = lines.uniform("uMatrix");
  int linesColor = lines.uniform("uColor");
  int linesId = lines.uniform("uId");
  GLuint sceneVao = 0, sceneVbo = 0, sceneIbo = 0;
  GLuint linesVao = 0, linesVbo = 0;
  GLuint atlas = 0, grain = 0;
  std::size_t sceneVboBytes = 0, sceneIboBytes = 0, linesBytes = 0;
  std::uint64_t atlasGeneration = ~0ull;

  SceneGl();
  ~SceneGl();
  SceneGl(const SceneGl&) = delete;
  SceneGl& operator=(const SceneGl&) = delete;
};

// A new 2D texture, bound, sampled with `filter` on both axes and `wrap` at its edges, ready
// for tightly packed rows.
GLuint newTexture(GLint filter, GLint wrap);

} // namespace kalimba
