// The app's screens headless: the shipped flow and screen scenes, switched as the desktop app
// switches them (between frames), with the settings in memory.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/app/app_screens.h"
#include "hosts/app/app_types.h"
#include "hosts/app/screen_button.h"
#include "hosts/app/song_mark.h"
#include "hosts/session/session.h"
#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/audio/clip_asset.h"
#include "platform/audio/voice.h"
#include "platform/core/log.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_sprite.h"
#include "tabs/tabs.h"
#include "tabs/tabs_controller.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using app::AppScreens;
using app::SongMark;

class AppScreensTest : public ::testing::Test {
protected:
  AppScreensTest() : screens(AppScreens::Of(session.world())) {
    app::registerAppTypes();
    screens.attach(session.world(), session.assets(), session.settings());
    screens.onShown = [this](const std::string& name) { shown.push_back(name); };
    screens.start("scenes/app.json", {"scenes/messages.json"});
    screens.update();
  }
  World& world() { return session.world(); }
  // Between frames, as the host does it, then a few frames for the screen's flow to start.
  void settle() {
    screens.update();
    world().step(3);
  }
  // Clicks a button of the screen as the UI's event system would.
  void click(const std::string& path) {
    SceneObject* o = world().find(path);
    ASSERT_NE(o, nullptr) << path;
    auto* b = o->getComponent<app::ScreenButton>();
    ASSERT_NE(b, nullptr) << path;
    b->onClick();
    settle();
  }
  NoteController* activeModel() { return NoteController::ActiveInstance(world()); }
  // The note the tine of tab `tab` sounds: its clip's note, checked to be the clip its voice has
  // (a model not shown yet has no tines set up, which take their clips from the list).
  static std::string tineNote(const NoteController& model, int tab) {
    const auto i = static_cast<std::size_t>(tab - 1);
    const ClipAsset& clip = *model.noteList->notes.at(i);
    if (model.Behaviours().empty())
      return clip.note;
    const NoteBehaviour* tine = model.Behaviours()[i].get();
    const Voice* voice = tine ? tine->m_AudioSource.get() : nullptr;
    if (!voice || voice->clip() != clip.clip)
      return "(the tine's voice has another clip than " + clip.note + ")";
    return clip.note;
  }

  host::HeadlessSession session;
  AppScreens& screens;
  std::vector<std::string> shown;
};

TEST_F(AppScreensTest, HomeChoosesTheModelAndSettingsGoBackToWhereTheyWereOpened) {
  world().step(2);
  ASSERT_EQ(shown, std::vector<std::string>{"home"});
  ASSERT_NE(activeModel(), nullptr);
  EXPECT_EQ(activeModel()->object().name(), "Kalimba17") << "17 tines until one is chosen";
  ASSERT_NE(world().find("HomeUI/AccountSlot"), nullptr) << "kept free for the account";
  EXPECT_NE(world().find("Ornament"), nullptr) << "laid over the home screen";
  EXPECT_NE(world().find("Messages"), nullptr) << "the message screens stay loaded";
  EXPECT_FALSE(world().find("HomeUI/YourSongs")->activeSelf()) << "no songs of the user's";

  for (const int tines : {8, 10, 21}) {
    const std::string name = std::to_string(tines);
    click("HomeUI/Model" + name);
    EXPECT_EQ(session.settings().get("Model"), tines);
    EXPECT_EQ(activeModel()->object().name(), "Kalimba" + name);
    EXPECT_EQ(activeModel()->Behaviours().size(), static_cast<std::size_t>(tines));
  }
  click("HomeUI/Model11");
  EXPECT_EQ(session.settings().get("Model"), 11);
  EXPECT_EQ(activeModel()->object().name(), "Kalimba11");
  EXPECT_TRUE(world().find("HomeUI/Model11")->getComponent<app::ScreenButton>()->chosen());
  EXPECT_FALSE(world().find("HomeUI/Model17")->getComponent<app::ScreenButton>()->chosen());

  // The panel opens over home; choosing swipe there reaches the model once the panel closes,
  // and home is the same screen as before, not a new one.
  SceneObject* model = &activeModel()->object();
  click("HomeUI/Settings");
  EXPECT_EQ(screens.current(), "settings");
  EXPECT_EQ(world().find("Kalimba11"), model) << "home stays below the panel";
  click("SettingsUI/Box/Gesture1");
  EXPECT_EQ(activeModel()->m_GestureType, GestureType::PRESS) << "not before the panel closes";
  screens.send("BACK");
  settle();
  EXPECT_EQ(screens.current(), "home");
  EXPECT_EQ(world().find("Kalimba11"), model);
  EXPECT_EQ(world().find("SettingsUI"), nullptr);
  EXPECT_EQ(activeModel()->m_GestureType, GestureType::SWIPE);

  // Free play and back; Escape on home quits.
  click("HomeUI/FreePlay");
  EXPECT_EQ(screens.current(), "play");
  EXPECT_EQ(activeModel()->m_GestureType, GestureType::SWIPE) << "every screen reads the setting";
  screens.send("BACK");
  settle();
  EXPECT_EQ(screens.current(), "home");
  EXPECT_FALSE(screens.quitRequested());
  screens.send("BACK");
  EXPECT_TRUE(screens.quitRequested());
  EXPECT_EQ(shown, (std::vector<std::string>{"home", "home", "home", "home", "home", "settings",
                                             "home", "play", "home"}));
}

// Free play shows the hints of the setting, and again as changed in the panel over it; home and
// free play say which keys play the model.
TEST_F(AppScreensTest, FreePlayShowsTheHintsAndTheKeysOfItsModel) {
  session.settings().set("NotesHints", 1);
  click("HomeUI/Model11");
  click("HomeUI/FreePlay");
  ASSERT_EQ(screens.current(), "play");
  SceneObject* numbers = world().find("Kalimba11/Numbers");
  SceneObject* labels = world().find("Kalimba11/Labels");
  ASSERT_TRUE(numbers && labels);
  EXPECT_TRUE(labels->activeInHierarchy());
  EXPECT_FALSE(numbers->activeInHierarchy());
  click("PlayUI/Settings");
  click("SettingsUI/Box/NotesHints2");
  screens.send("BACK");
  settle();
  ASSERT_EQ(screens.current(), "play");
  EXPECT_TRUE(numbers->activeInHierarchy());
  EXPECT_FALSE(labels->activeInHierarchy());
  EXPECT_EQ(world().find("PlayUI/Keys")->getComponent<UiLabel>()->text,
            "Keys: 1-9 and 0 play tabs 1-10, Left Shift+1 tab 11; hold Left Alt for a "
            "chord");

  struct Case {
    int model;
    const char* keys;
  } cases[] = {
      {8, "Keys: 1-8 play tabs 1-8; hold Left Alt for a chord"},
      {21, "Keys: 1-9 and 0 play tabs 1-10, Left Shift+1-7 tabs 11-17; hold Left Alt "
           "for a chord"},
  };
  for (const Case& c : cases) {
    screens.send("BACK");
    settle();
    click("HomeUI/Model" + std::to_string(c.model));
    EXPECT_EQ(world().find("HomeUI/Keys")->getComponent<UiLabel>()->text, c.keys);
    EXPECT_TRUE(world().find("Kalimba" + std::to_string(c.model) + "/Numbers")->activeInHierarchy())
        << "home plays freely too";
    click("HomeUI/FreePlay");
    EXPECT_EQ(world().find("PlayUI/Keys")->getComponent<UiLabel>()->text, c.keys);
  }
}

TEST_F(AppScreensTest, ASongOfTheListOpensItsLessonWithTheStoredChoices) {
  session.settings().set("WaitUser", 1);
  session.settings().set("NotesHints", 2);
  std::size_t listed = 0;
  while (world().find("HomeUI/Song" + std::to_string(listed)))
    ++listed;
  click("HomeUI/Song2"); // the third song by file name, for 11 tines
  ASSERT_EQ(screens.current(), "lesson");
  SceneObject* player = world().find("Player");
  ASSERT_NE(player, nullptr);
  auto* tabs = player->getComponent<TabsController>();
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->tabs.size(), listed) << "the home list and the lesson's player agree";
  std::size_t shipped = 0;
  for (const auto& entry : std::filesystem::directory_iterator(session.assets().folder() / "songs"))
    shipped += entry.path().extension() == ".json";
  EXPECT_EQ(listed, shipped) << "tools/app/make_screens.py lists every shipped song";
  EXPECT_EQ(tabs->activeTrackId, 2);
  EXPECT_TRUE(player->activeInHierarchy()) << "the song plays as the screen opens";
  EXPECT_TRUE(tabs->WaitUser());
  EXPECT_EQ(activeModel()->object().name(), "Kalimba11");
  EXPECT_TRUE(world().find("Kalimba11/Numbers")->activeInHierarchy()) << "hints: numbers";

  // The screen's own controls drive its player.
  click("LessonUI/WaitOff");
  EXPECT_FALSE(tabs->WaitUser());
  EXPECT_EQ(session.settings().get("WaitUser"), 0);
  click("LessonUI/Stop");
  EXPECT_FALSE(player->activeInHierarchy());
  click("LessonUI/Preview");
  EXPECT_TRUE(player->activeInHierarchy());
  EXPECT_TRUE(tabs->isTrackPreview);
  click("LessonUI/Swipe");
  EXPECT_EQ(activeModel()->m_GestureType, GestureType::SWIPE);

  // Settings over the lesson go back to it; Escape from the lesson goes home.
  click("LessonUI/Settings");
  EXPECT_EQ(screens.current(), "settings");
  screens.send("BACK");
  settle();
  EXPECT_EQ(screens.current(), "lesson");
  EXPECT_EQ(world().find("Player"), player);
  screens.send("BACK");
  settle();
  EXPECT_EQ(screens.current(), "home");
  EXPECT_EQ(world().find("Player"), nullptr);
}

TEST_F(AppScreensTest, TheTuningSettingTunesEveryScreensModelsAndMarksSongsOfAnotherTuning) {
  world().step(2);
  ASSERT_NE(activeModel(), nullptr);
  EXPECT_EQ(tineNote(*activeModel(), 1), "C4") << "C major until one is chosen";
  auto* mark = world().find("HomeUI/Song0/Mark")->getComponent<SongMark>();
  ASSERT_NE(mark, nullptr);
  EXPECT_FALSE(mark->marked()) << "the shipped songs are written for C major";
  const auto* tag = world().find("HomeUI/Song0/Mark")->getComponent<UiSprite>();
  EXPECT_EQ(tag->color.a, 0.0f) << "no empty tag";

  // Chosen in the panel over home: the model below is retuned as the panel closes, and the
  // song list marks the C major songs.
  click("HomeUI/Settings");
  click("SettingsUI/Box/Tuning1");
  screens.send("BACK");
  settle();
  ASSERT_EQ(screens.current(), "home");
  EXPECT_EQ(tineNote(*activeModel(), 1), "G3");
  EXPECT_EQ(tineNote(*activeModel(), 17), "B5");
  EXPECT_TRUE(mark->marked());
  EXPECT_GT(tag->color.a, 0.0f);
  const auto* text = world().find("HomeUI/Song0/Mark/Text")->getComponent<UiLabel>();
  EXPECT_TRUE(text->visible);
  EXPECT_EQ(text->text, "(C major)");

  // Screens opened later read the setting as they load: free play, and every model of the
  // lesson, whose song plays by tab number.
  click("HomeUI/Model11");
  EXPECT_EQ(tineNote(*activeModel(), 1), "G3") << "home loaded again";
  click("HomeUI/FreePlay");
  EXPECT_EQ(tineNote(*activeModel(), 1), "G3");
  screens.send("BACK");
  settle();
  click("HomeUI/Song0");
  ASSERT_EQ(screens.current(), "lesson");
  for (const char* name :
       {"Kalimba8", "Kalimba10", "Kalimba11", "Kalimba15", "Kalimba17", "Kalimba21"})
    EXPECT_EQ(tineNote(*world().find(name)->getComponent<NoteController>(), 1), "G3") << name;

  // Back to C major from the panel over the lesson.
  click("LessonUI/Settings");
  click("SettingsUI/Box/Tuning0");
  screens.send("BACK");
  settle();
  EXPECT_EQ(tineNote(*world().find("Kalimba17")->getComponent<NoteController>(), 1), "C4");
  click("LessonUI/Settings");
  click("SettingsUI/Box/Tuning2");
  screens.send("BACK");
  settle();
  EXPECT_EQ(tineNote(*world().find("Kalimba17")->getComponent<NoteController>(), 1), "A3");
}

TEST_F(AppScreensTest, TheUsersSongsAreListedAfterTheShippedOnesAndPlayInTheLesson) {
  testing::TempFolder songs;
  std::ofstream(songs / "b_mine.json")
      << R"({"type": "Tabs", "fields": {"Name": "My Tune", "tuning": "g-major", "totalNotes": 11,
            "time": 0.5, "tabs": [{"TabNumsInts": [1]}, {"TabNumsInts": [3, 5]}]}})";
  std::ofstream(songs / "a_broken.json") << "{";
  std::ofstream(songs / "notes.txt") << "not a song";
  LogCapture log;
  screens.setUserSongFolder(songs.path());
  screens.send("HOME");
  settle();

  ASSERT_TRUE(world().find("HomeUI/YourSongs")->activeSelf());
  SceneObject* slot = world().find("HomeUI/UserSong0");
  ASSERT_TRUE(slot->activeSelf());
  EXPECT_EQ(world().find("HomeUI/UserSong0/Label")->getComponent<UiLabel>()->text, "My Tune (11)");
  EXPECT_FALSE(world().find("HomeUI/UserSong1")->activeSelf()) << "one song read";
  EXPECT_TRUE(log.contains("a_broken.json")) << "a file that is no song is left out, said why";

  // Marked while the setting is C major, not once it is the song's own G major, when the
  // shipped C major songs are marked instead.
  const auto* mark = world().find("HomeUI/UserSong0/Mark/Text")->getComponent<UiLabel>();
  EXPECT_TRUE(mark->visible);
  EXPECT_EQ(mark->text, "(G major)");
  session.settings().set("Tuning", 1);
  world().step(1);
  EXPECT_FALSE(mark->visible);
  EXPECT_TRUE(world().find("HomeUI/Song0/Mark/Text")->getComponent<UiLabel>()->visible);

  // Chosen after the shipped songs, it plays in the lesson on its model, in the chosen tuning;
  // the lesson's flow starting again as the settings panel closes does not add it twice.
  std::size_t shipped = 0;
  while (world().find("HomeUI/Song" + std::to_string(shipped)))
    ++shipped;
  click("HomeUI/UserSong0");
  ASSERT_EQ(screens.current(), "lesson");
  auto* tabs = world().find("Player")->getComponent<TabsController>();
  ASSERT_EQ(tabs->tabs.size(), shipped + 1);
  ASSERT_NE(tabs->activeTrack, nullptr);
  EXPECT_EQ(tabs->activeTrack->Name, "My Tune");
  EXPECT_EQ(activeModel()->object().name(), "Kalimba11");
  EXPECT_EQ(tineNote(*activeModel(), 1), "G3");
  click("LessonUI/Settings");
  screens.send("BACK");
  settle();
  EXPECT_EQ(tabs->tabs.size(), shipped + 1);
  EXPECT_EQ(tabs->activeTrack->Name, "My Tune");
}

TEST_F(AppScreensTest, PathsTakeTheirSettingsOrTheirDefaults) {
  struct Case {
    const char* path;
    const char* expected;
  };
  session.settings().set("Model", 15);
  for (const Case& c : {Case{"scenes/home{Model:17}.json", "scenes/home15.json"},
                        Case{"scenes/x{Unset:3}_{Model}.json", "scenes/x3_15.json"},
                        Case{"scenes/{Unset}.json", "scenes/0.json"},
                        Case{"scenes/open{brace.json", "scenes/open{brace.json"},
                        Case{"scenes/plain.json", "scenes/plain.json"}})
    EXPECT_EQ(screens.resolve(c.path), c.expected) << c.path;
  EXPECT_THROW(screens.resolve("scenes/home{Model:x}.json"), std::runtime_error);
}

} // namespace
} // namespace kalimba
