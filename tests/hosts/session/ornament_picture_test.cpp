// The home screen's ornament over the 17-tine model: the stone where it projects, and its
// particles drawn by the renderer once it is tapped, gone once their copies have lived; on home at
// every shape of window.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "hosts/app/app_types.h"
#include "hosts/session/headless_picture.h"
#include "hosts/session/session.h"
#include "instrument/note_controller.h"
#include "platform/data/scene_file.h"
#include "platform/input/screen.h"
#include "platform/input/scripted_input.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_emitter.h"
#include "platform/render/render_pass.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_events.h"

namespace kalimba {
namespace {

using host::HeadlessPicture;
using host::HeadlessSession;

// Ids of the live particle renderers that have particles to draw.
std::set<std::uint32_t> particleIds(World& world) {
  std::vector<MeshRenderer*> all;
  MeshRenderer::all(world, all);
  // An id gets in only if its renderer is active, draws the "particles" mesh and has an emitter
  // holding at least one particle. Waiting templates and copies that have run out therefore add
  // nothing.
  std::set<std::uint32_t> ids;
  for (MeshRenderer* r : all)
    if (r->isActiveAndEnabled() && r->mesh == "particles")
      if (const ParticleEmitter* e = r->object().getComponent<ParticleEmitter>();
          e && !e->particles().empty())
        ids.insert(r->renderId());
  return ids;
}

// Goes through the id picture once, one id per pixel. An empty set gives 0.
int pixelsWithin(const HeadlessPicture& p, const std::set<std::uint32_t>& ids) {
  int n = 0;
  for (std::uint32_t id : p.ids())
    n += ids.count(id) > 0 ? 1 : 0;
  return n;
}

TEST(OrnamentPicture, TheStoneShowsWhereItProjectsAndATapSetsOffParticlesThatDieAway) {
  HeadlessSession session;
  World& world = session.world();
  session.loadModel(17);
  // Additive keeps the model loaded just before; the ornament is then drawn together with it.
  SceneFile::load(world, session.assets(), "scenes/ornament.json", LoadMode::Additive);
  UiEvents::install(world);
  SceneObject& ornament = *world.find("Ornament");
  HeadlessPicture picture(world);
  picture.stepAndRead();
  // The projected point serves twice: to look up the id in the picture and, further down, as the
  // place to click.
  const Vector3 at = mainCamera(world)->WorldToScreenPoint(ornament.transform().position());
  ASSERT_EQ(picture.idAt(at.x, at.y), ornament.getComponent<MeshRenderer>()->renderId())
      << "the stone is on screen at its position";
  EXPECT_EQ(pixelsWithin(picture, particleIds(world)), 0) << "the templates wait unseen";

  // The click is queued for the coming frame, which the next stepAndRead runs.
  session.input().click(world.time().frameCount + 1, {at.x, at.y});
  picture.stepAndRead(); // the tap: copies made
  session.runUntil(world.time().time + 0.15);
  picture.stepAndRead();
  // Collected after the picture's own step, so the ids belong to the renderers alive in the frame
  // just read.
  const std::set<std::uint32_t> live = particleIds(world);
  EXPECT_EQ(live.size(), 2u) << "a copy of each template";
  EXPECT_GT(pixelsWithin(picture, live), 50) << "the particles cover part of the picture";

  // Together with the 0.15 s already run this makes about 1.75 s since the tap, past the 1.5 s a
  // copy lives.
  session.runUntil(world.time().time + 1.6);
  picture.stepAndRead();
  EXPECT_TRUE(particleIds(world).empty()) << "both copies are gone after 1.5 s";
}

// On home, framed for the window: the stone sits beside the tines on a landscape window and on
// the board below the outer tines on an upright one, drawn where it projects at every shape, and
// back in its own place after a rotation.
TEST(OrnamentPicture, TheStoneIsOnHomeAtEveryShape) {
  app::registerAppTypes();
  HeadlessSession session;
  World& world = session.world();
  SceneFile::load(world, session.assets(), "scenes/home17.json");
  SceneFile::load(world, session.assets(), "scenes/ornament.json", LoadMode::Additive);
  SceneObject& ornament = *world.find("Ornament");
  const Vector3 wide = ornament.transform().position();
  HeadlessPicture picture(world);
  struct Shape {
    int width, height;
    bool upright;
  };
  for (const Shape s : {Shape{1280, 720, false}, Shape{360, 640, true}, Shape{390, 844, true},
                        Shape{1024, 768, false}}) {
    world.state<Screen>() = Screen{s.width, s.height};
    session.runUntil(world.time().time + 0.1);
    picture.stepAndRead();
    const Vector3 at = mainCamera(world)->WorldToScreenPoint(ornament.transform().position());
    EXPECT_EQ(picture.idAt(at.x, at.y), ornament.getComponent<MeshRenderer>()->renderId())
        << s.width << "x" << s.height << ": the stone is drawn where it projects";
    EXPECT_EQ(ornament.transform().position() == wide, !s.upright) << s.width << "x" << s.height;
  }
}

} // namespace
} // namespace kalimba
