// Pictures of the shipped scenes, read through the object-id picture rendered with each frame,
// so lighting and multisampling cannot fool them: ids are compared with the scene's own
// projection of its tines, markers and overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hosts/session/headless_picture.h"
#include "hosts/session/session.h"
#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "instrument/note_debug.h"
#include "platform/render/camera.h"
#include "platform/render/camera_feed.h"
#include "platform/render/gl/scene_renderer.h"
#include "platform/render/image/image_compare.h"
#include "platform/render/image/png_file.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_pass.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "tabs/tab_view.h"
#include "tabs/tabs_controller.h"

namespace kalimba {
namespace {

using host::HeadlessPicture;
using host::HeadlessSession;

std::uint32_t idOf(const NoteBehaviour& tine) {
  return tine.object().getComponent<MeshRenderer>()->renderId();
}

std::uint32_t idOf(World& world, const char* path) {
  return world.find(path)->getComponent<MeshRenderer>()->renderId();
}

NoteBehaviour& tineOf(const NoteController& model, int index) {
  return *model.Behaviours()[static_cast<std::size_t>(index)];
}

// The screen pixels whose id is `id`.
std::set<std::size_t> pixelsOf(const HeadlessPicture& p, std::uint32_t id) {
  std::set<std::size_t> out;
  for (std::size_t i = 0; i < p.ids().size(); ++i)
    if (p.ids()[i] == id)
      out.insert(i);
  return out;
}

TEST(ScenePicture, EveryTineCoversTheCentreOfItsScreenRectangleAndNotWhatLiesBeside) {
  for (int tines : {8, 10, 11, 15, 17, 21}) {
    SCOPED_TRACE(tines);
    HeadlessSession session;
    NoteController& model = session.loadModel(tines);
    HeadlessPicture picture(session.world());
    picture.stepAndRead();
    const std::uint32_t board =
        idOf(session.world(), ("Kalimba" + std::to_string(tines) + "/Board").c_str());
    for (int k = 0; k < tines; ++k) {
      const NoteBehaviour& tine = tineOf(model, k);
      const Rect r = tine.screenSpace();
      const float midY = r.y + r.height * 0.5f;
      EXPECT_EQ(picture.idAt(r.x + r.width * 0.5f, midY), idOf(tine)) << "tine " << k;
      // Beside the rectangle lies the board, between the tines.
      EXPECT_EQ(picture.idAt(r.xMax() + 1, midY), board) << "tine " << k;
      EXPECT_EQ(picture.idAt(r.x - 2, midY), board) << "tine " << k;
    }
  }
}

TEST(ScenePicture, AStruckTineMovesWhileItSwingsAndComesBackWhenItSettles) {
  HeadlessSession session;
  NoteController& model = session.loadModel(17);
  HeadlessPicture picture(session.world());
  picture.stepAndRead();
  const NoteBehaviour& tine = tineOf(model, 0);
  const std::set<std::size_t> rest = pixelsOf(picture, idOf(tine));
  const std::set<std::size_t> neighbourAtRest = pixelsOf(picture, idOf(tineOf(model, 1)));
  ASSERT_FALSE(rest.empty());

  ASSERT_TRUE(session.tap(session.world().time().frameCount + 1, model, 0));
  int changed = 0;
  for (int frame = 0; frame < 16; ++frame) {
    picture.stepAndRead();
    if (pixelsOf(picture, idOf(tine)) != rest)
      ++changed;
    EXPECT_EQ(pixelsOf(picture, idOf(tineOf(model, 1))), neighbourAtRest)
        << "a neighbour that was not struck stays put";
  }
  EXPECT_GE(changed, 12) << "the tine's pixels follow its bend and swing";
  session.runUntil(session.world().time().time + 8);
  picture.stepAndRead();
  const std::set<std::size_t> settled = pixelsOf(picture, idOf(tine));
  std::vector<std::size_t> moved;
  std::set_symmetric_difference(rest.begin(), rest.end(), settled.begin(), settled.end(),
                                std::back_inserter(moved));
  EXPECT_LE(moved.size(), 2u) << "back at rest once the swing has died";
}

// A recording draws the main camera alone in the Render phase, every other frame; the frame's
// own render of that camera then draws the meshes built for it. Side by side with a world that
// records nothing, every frame of a swinging tine must look the same, those without a recording
// render too.
TEST(ScenePicture, ACameraDrawnAloneForARecordingLeavesTheFramesOwnPictureAsItWas) {
  HeadlessSession plain, recorded;
  NoteController& plainModel = plain.loadModel(17);
  NoteController& recordedModel = recorded.loadModel(17);
  HeadlessPicture plainPicture(plain.world()), recordedPicture(recorded.world());
  std::unique_ptr<CameraFeed> feed = recordedPicture.renderer().openFeed(320, 180);
  Camera* camera = mainCamera(recorded.world());
  ASSERT_NE(camera, nullptr);
  int frame = 0;
  recorded.world().addPhaseHook(FramePhase::Render, [&] {
    if (frame % 2 == 0)
      (void)feed->render(*camera, 0);
  });
  ASSERT_TRUE(plain.tap(plain.world().time().frameCount + 1, plainModel, 3));
  ASSERT_TRUE(recorded.tap(recorded.world().time().frameCount + 1, recordedModel, 3));
  for (; frame < 8; ++frame) {
    plainPicture.stepAndRead();
    recordedPicture.stepAndRead();
    EXPECT_EQ(recordedPicture.ids(), plainPicture.ids()) << "frame " << frame;
    EXPECT_EQ(recordedPicture.picture().rgba, plainPicture.picture().rgba) << "frame " << frame;
  }
}

TEST(ScenePicture, AMarkerIsWhereItsPositionProjectsAndGoneThereOnceItArrived) {
  HeadlessSession session;
  session.loadLesson().playSong(0, true, false);
  HeadlessPicture picture(session.world());
  session.runUntil(1.0);
  TabView* marker = TabView::ActiveTabViews(session.world()).first;
  ASSERT_NE(marker, nullptr) << "markers are in flight a second into the song";
  ASSERT_LT(marker->progress, 0.5f);
  MeshRenderer& mesh = *marker->renderer;
  picture.stepAndRead();
  Camera& camera = *mainCamera(session.world());
  const Vector3 at = camera.WorldToScreenPoint(mesh.transform().position());
  EXPECT_EQ(picture.idAt(at.x, at.y), mesh.renderId());

  // The same marker object is reused from a pool: follow this activation until it ends.
  const std::uint64_t activation = marker->activation();
  for (int frame = 0; frame < 64 * 20 && marker->listed() && marker->activation() == activation;
       ++frame)
    session.world().step();
  ASSERT_FALSE(marker->listed() && marker->activation() == activation) << "the marker arrived";
  picture.stepAndRead();
  EXPECT_NE(picture.idAt(at.x, at.y), mesh.renderId());
}

TEST(ScenePicture, TheOverlayDrawsTheLeftBottomAndRightEdgesOfEveryTineAndNoTop) {
  HeadlessSession session;
  NoteController& model = session.loadModel(11);
  NoteDebug::AddTo(*mainCamera(session.world()), model);
  HeadlessPicture picture(session.world());
  picture.stepAndRead();
  // A line lands on the pixel its coordinate falls in or the one beside it.
  auto lineNear = [&](float x, float y, bool vertical) {
    for (int d = -1; d <= 1; ++d) {
      const float px = vertical ? x + static_cast<float>(d) : x;
      const float py = vertical ? y : y + static_cast<float>(d);
      if (picture.idAt(px, py) == SceneRenderer::kLinesId)
        return true;
    }
    return false;
  };
  for (int k = 0; k < 11; ++k) {
    SCOPED_TRACE(k);
    const Rect r = tineOf(model, k).screenSpace();
    const float midX = r.x + r.width * 0.5f, midY = r.y + r.height * 0.5f;
    EXPECT_TRUE(lineNear(r.x, midY, true)) << "left";
    EXPECT_TRUE(lineNear(r.xMax(), midY, true)) << "right";
    EXPECT_TRUE(lineNear(midX, r.y, false)) << "bottom";
    EXPECT_FALSE(lineNear(midX, r.yMax(), false)) << "no top";
    EXPECT_FALSE(lineNear(midX, midY, false)) << "nothing inside";
  }
}

// Measures of the look: the board's wood grain and the tines' highlights.
TEST(ScenePicture, TheBoardHasAGrainAndTheTinesAHighlight) {
  HeadlessSession session;
  NoteController& model = session.loadModel(17);
  HeadlessPicture picture(session.world());
  picture.stepAndRead();
  const Image& image = picture.picture();
  auto luminance = [&](std::size_t i) {
    const std::uint8_t* p = &image.rgba[i * 4];
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
  };
  auto stats = [&](std::uint32_t id, double& mean, double& deviation, double& brightest) {
    double sum = 0, squares = 0;
    brightest = 0;
    const std::set<std::size_t> pixels = pixelsOf(picture, id);
    for (std::size_t i : pixels) {
      const double l = luminance(i);
      sum += l;
      squares += l * l;
      brightest = std::max(brightest, l);
    }
    const double n = static_cast<double>(pixels.size());
    mean = sum / n;
    deviation = std::sqrt(std::max(0.0, squares / n - mean * mean));
  };
  double mean = 0, deviation = 0, brightest = 0;
  stats(idOf(session.world(), "Kalimba17/Board"), mean, deviation, brightest);
  EXPECT_GT(deviation / mean, 0.06) << "the board's luminance varies with the grain";
  for (int k = 0; k < 17; ++k) {
    stats(idOf(tineOf(model, k)), mean, deviation, brightest);
    EXPECT_GE(brightest, 1.5 * mean) << "tine " << k << " has a highlight";
  }
}

// One picture per model compared with its golden image: at most 0.5 % of the pixels may differ
// by more than 8/255. After an intended change of the look, regenerate them with
//   KALIMBA_UPDATE_GOLDEN=1 ctest --preset default -R ScenePicture.ModelsMatchTheirGoldenImages
// and look at the new pictures before committing them.
TEST(ScenePicture, ModelsMatchTheirGoldenImages) {
  for (int tines : {8, 10, 11, 15, 17, 21}) {
    SCOPED_TRACE(tines);
    HeadlessSession session;
    session.world().state<Screen>() = Screen{480, 270};
    session.loadModel(tines);
    HeadlessPicture picture(session.world());
    picture.stepAndRead();
    const std::filesystem::path golden =
        std::filesystem::path(KALIMBA_GOLDEN_DIR) / ("kalimba" + std::to_string(tines) + ".png");
    if (std::getenv("KALIMBA_UPDATE_GOLDEN")) {
      writePng(golden, picture.picture());
      continue;
    }
    const ImageDifference d = compareImages(picture.picture(), readPng(golden), 8);
    EXPECT_TRUE(d.sameSize);
    EXPECT_LE(d.fractionOver, 0.005) << "largest difference " << d.maxDelta;
  }
}

} // namespace
} // namespace kalimba
