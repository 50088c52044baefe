#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/mesh_renderer.h"
#include "tabs/next_tine_light.h"
#include "tests/tabs/player_fixture.h"

namespace kalimba {
namespace {

constexpr Color kSteel{0.78f, 0.8f, 0.84f, 1.0f};

class NextTineLightTest : public testing::PlayerFixture {
protected:
  // A song on four tines, each drawn by a renderer of its own, and the light on the player.
  void build(std::shared_ptr<Tabs> song, bool waitUser) {
    PlayerFixture::build({std::move(song)}, {4}, [&](TabsController& p) {
      p.WaitUser(waitUser);
      for (NoteBehaviour* tine : models[4].tines)
        tine->object().addComponent<MeshRenderer>().color = kSteel;
      light = &p.object().addComponent<NextTineLight>();
    });
  }
  // The lit tines as tab numbers, read from the renderers' colours.
  std::string litTabs() {
    std::string out;
    for (std::size_t i = 0; i < models[4].tines.size(); ++i) {
      const Color c = models[4].tines[i]->object().getComponent<MeshRenderer>()->color;
      if (c == light->color)
        out += std::to_string(i + 1);
      else if (!(c == kSteel))
        out += "?";
    }
    return out;
  }

  NextTineLight* light = nullptr;
};

// The tine of the oldest step still on the tines is lit, and every tine of a chord, while its
// markers travel and while the song waits at their end; a later step's markers wait their turn.
TEST_F(NextTineLightTest, LightsTheTinesOfTheNextStepAlsoWhileTheSongWaits) {
  build(testing::Song({{1}, {2, 3, 4}, {1}}), true);
  step();
  EXPECT_EQ(litTabs(), "1");
  stepUntil([&] { return activeCount() == 4; }); // the chord's three markers start too
  EXPECT_EQ(litTabs(), "1") << "the chord comes after the first step";
  stepUntil([&] { return player->timeScale == 0; });
  step(30);
  EXPECT_EQ(litTabs(), "1") << "waiting for the player";
  play(0);
  step();
  EXPECT_EQ(litTabs(), "234") << "then the chord, every tine of it";
  stepUntil([&] { return player->timeScale == 0; });
  play(2);
  step();
  EXPECT_EQ(litTabs(), "24") << "a played tine of the chord goes out";
}

// Stopping the song (the flow deactivates the player's object, the light with it) or its
// markers ending gives every tine its own colour back.
TEST_F(NextTineLightTest, TinesGetTheirColourBackWhenNoMarkerHeadsForThem) {
  auto song = testing::Song({{1, 2, 3}, {}});
  song->tabs[1].useTime = true; // a long rest after the chord
  song->tabs[1].time = 10;
  build(song, false);
  step(10);
  ASSERT_EQ(litTabs(), "123");
  stepUntil([&] { return activeCount() == 0; });
  step();
  EXPECT_EQ(litTabs(), "") << "the markers ended at their tines";
  stepUntil([&] { return activeCount() > 0; });
  ASSERT_EQ(litTabs(), "123") << "the chord again, after the rest";
  player->object().setActive(false);
  EXPECT_EQ(litTabs(), "") << "stopped";
}

} // namespace
} // namespace kalimba
