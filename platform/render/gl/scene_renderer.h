#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/camera.h"
#include "platform/render/camera_feed.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/render_pass.h"
#include "platform/ui/ui_batch.h"

namespace kalimba {

class Camera;
class FrameTarget;
class GlCameraFeed;
class GlyphAtlas;
class Font;
class MeshRenderer;
class RenderContext;
struct SceneGl;
class World;
struct GlyphQuad;
struct Image;
class UiDrawList;

// Draws a world's cameras with OpenGL 3.3 core on the main thread, in the frame's render step:
// each enabled camera in depth order into the off-screen target (multisampled colour and object
// ids), then that camera's immediate-mode lines, and over all of them the UI (not in the id
// picture). Every live MeshRenderer is drawn with its
// procedural mesh, rebuilt each frame, so tines follow their bend; text is rasterised at its
// on-screen size. The first camera of a frame clears the picture, later ones only depth.
//
// While it lives it is the world's renderer (RenderPass); the context must be current on this
// thread whenever the world steps. Steady-state frames allocate nothing of ours.
class SceneRenderer final : public CameraRenderer, public CameraFeedSource, private UiBatchSource {
public:
  struct Options {
    int samples = 4;
    // Where the UI's sprite sheets are read from; none are drawn without it.
    std::filesystem::path contentFolder;
  };
  SceneRenderer(World& world, RenderContext& context, Options options);
  SceneRenderer(World& world, RenderContext& context) : SceneRenderer(world, context, Options{}) {}
  ~SceneRenderer() override;
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // The id the immediate-mode lines write into the object-id picture.
  static constexpr std::uint32_t kLinesId = 0xFFFFFFF0u;

  // The last frame's picture and object ids, rows top-down (row 0 is the top of the screen).
  void readPicture(Image& out);
  void readObjectIds(std::vector<std::uint32_t>& out);
  FrameTarget& target();

  // The UI as the last frame drew it: its items, and the ink of its texts (uiBatch().textInk()).
  const UiDrawList& uiDrawList() const { return *ui_; }
  const UiBatch& uiBatch() const { return uiBatch_; }

  // Triangles drawn in the last frame (every camera), for benchmarks.
  std::size_t trianglesDrawn() const { return triangles_; }
  // Seconds the last frame spent in GL calls (state, uploads, draws, the resolve, and the camera
  // feeds' drawing and read-back of its Render phase), so a host can tell its own code's share of
  // a frame from the driver's.
  double glSeconds() const { return glSeconds_; }
  // GL time spent outside the renderer's own frame (a camera feed's read-back); counted in the
  // next frame that begins.
  void addGlSeconds(double seconds) { pendingGlSeconds_ += seconds; }

  // What a camera's frame costs our own code: the meshes built and the text laid out, without
  // drawing (benchmarks measure it apart from the GL work).
  void prepare(Camera& camera);

  // Draws `camera` alone into `target`, cleared first, at the target's size: its scene and its
  // texts, without its lines and the UI, then resolves the target. Any time inside the frame; in
  // the Render phase the frame's own render of that camera draws the meshes it built.
  void renderCameraAlone(Camera& camera, FrameTarget& target);
  // Feeds of one camera alone (GlCameraFeed); the renderer is the world's feed source while it
  // lives, and a feed left when it goes keeps no GL objects.
  std::unique_ptr<CameraFeed> openFeed(int width, int height) override;
  void feedClosed(GlCameraFeed& feed);

  void beginFrame(World& world) override;
  void renderCamera(Camera& camera) override;
  void drawImmediate(Camera& camera, const ImmediateLines& lines) override;
  void endFrame(World& world) override;

private:
  void build(Camera& camera);
  void drawScene(const float viewProjection[16], Camera& camera);
  void layoutTexts(Camera& camera);
  void drawTexts(Camera& camera);
  void drawUi();
  // The camera's projection, at the size of the target it is drawn alone into.
  Camera::Projection projectionFor(const Camera& camera) const;
  void uploadAtlas();
  // The UI batch's text and sprite sheets.
  int emForCap(int capPixels) override;
  float layoutLine(std::string_view utf8, int em, UiTextAlign align,
                   std::vector<UiGlyph>& out) override;
  LineMetrics lineMetrics(int em) override;
  unsigned imageTexture(std::string_view image) override;

  World& world_;
  RenderContext& context_;
  Options options_;
  std::unique_ptr<SceneGl> gl_;
  std::unique_ptr<FrameTarget> target_;
  std::unique_ptr<Font> font_;
  std::unique_ptr<GlyphAtlas> atlas_;
  MeshBuilder builder_;
  std::vector<MeshRenderer*> renderers_;
  struct Sorted {
    float key;
    std::size_t sequence;
    MeshRenderer* renderer;
  };
  std::vector<Sorted> order_;
  std::vector<GlyphQuad> quads_;
  std::vector<float> textVertices_;
  std::vector<float> lineVertices_;
  std::unique_ptr<UiDrawList> ui_;
  UiBatch uiBatch_;
  // Sprite sheets by content path; a sheet that fails to load is kept as 0 and logged once.
  std::map<std::string, unsigned, std::less<>> sprites_;
  float emPerCap_ = 1;
  FrameTarget* alone_ = nullptr; // while renderCameraAlone draws
  // The camera whose meshes renderCameraAlone built in this frame's Render phase: nothing moves
  // between then and the frame's own render, so that render of the same camera draws them as built.
  const Camera* builtAlone_ = nullptr;
  std::uint64_t builtAloneFrame_ = 0;
  std::vector<GlCameraFeed*> feeds_;
  bool firstCamera_ = true;
  bool drewThisFrame_ = false;
  std::size_t triangles_ = 0;
  double glSeconds_ = 0;
  double pendingGlSeconds_ = 0;
};

} // namespace kalimba
