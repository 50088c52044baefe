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
#include "hosts/app/lesson_score_board.h"
#include "hosts/app/lesson_status.h"
#include "hosts/app/screen_button.h"
#include "hosts/app/song_mark.h"
#include "hosts/app/speed_button.h"
#include "hosts/app/voice_button.h"
#include "hosts/app/voice_file_button.h"
#include "hosts/app/voice_file_picker.h"
#include "hosts/session/session.h"
#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/clip.h"
#include "platform/audio/clip_asset.h"
#include "platform/audio/mixer.h"
#include "platform/audio/sample_bank.h"
#include "platform/audio/voice.h"
#include "platform/core/log.h"
#include "platform/math/rect.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_input.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_sprite.h"
#include "tabs/tab_view.h"
#include "tabs/tabs.h"
#include "tabs/tabs_controller.h"
#include "tests/hosts/app/app_screens_fixture.h"
#include "tests/support/signal_analysis.h"
#include "tests/support/sound_font_writer.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using app::AppScreens;
using app::SongMark;

class AppScreensTest : public testing::AppScreensFixture {
protected:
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
  while (world().find("HomeUI/SongsList/Song" + std::to_string(listed)))
    ++listed;
  click("HomeUI/SongsList/Song2"); // the third song by file name, for 11 tines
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
  EXPECT_FALSE(player->activeInHierarchy()) << "the song waits for Play or Preview";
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

// The lesson names its song, waits to be started, tells where the song is in time and steps,
// and marks the mode that plays.
TEST_F(AppScreensTest, TheLessonNamesItsSongWaitsToBeStartedAndShowsWhereItIs) {
  click("HomeUI/SongsList/Song7");
  ASSERT_EQ(screens.current(), "lesson");
  auto text = [&](const char* path) {
    return world().find(std::string("LessonUI/") + path)->getComponent<UiLabel>()->text;
  };
  auto chosen = [&](const char* button) {
    return world().find(std::string("LessonUI/") + button)->getComponent<UiSprite>()->color ==
           world().find("LessonUI/SongTitle")->getComponent<app::LessonStatus>()->chosenColor;
  };
  auto* tabs = world().find("Player")->getComponent<TabsController>();
  world().step(64);
  EXPECT_EQ(text("SongTitle"), "Ode to Joy");
  EXPECT_EQ(text("SongProgress"), "Press Play to play along, or Preview to listen");
  EXPECT_FALSE(chosen("Play"));
  EXPECT_FALSE(chosen("Preview"));
  EXPECT_EQ(activeModel()->object().name(), "Kalimba15") << "the song's model shows";

  // 62 steps, 25.6 s in all; at 2.5 s seven steps of 0.4 s have been taken.
  click("LessonUI/Play");
  world().step(160 - 3);
  EXPECT_EQ(text("SongProgress"), "Playing  0:02 / 0:26  step 7 of 62");
  EXPECT_TRUE(chosen("Play"));
  EXPECT_FALSE(chosen("Preview"));
  click("LessonUI/Preview");
  EXPECT_EQ(text("SongProgress").rfind("Preview  0:00 / 0:26  step 1 of 62", 0), 0u);
  EXPECT_TRUE(chosen("Preview"));
  EXPECT_FALSE(chosen("Play"));
  click("LessonUI/WaitOn");
  click("LessonUI/Play");
  while (tabs->timeScale > 0)
    world().step();
  world().step();
  EXPECT_EQ(text("SongProgress").rfind("Waiting for you  0:02 ", 0), 0u) << text("SongProgress");
  EXPECT_TRUE(world().find("LessonUI/WaitOn")->getComponent<app::ScreenButton>()->chosen());
  click("LessonUI/Stop");
  EXPECT_FALSE(chosen("Play"));
  EXPECT_EQ(text("SongProgress"), "Press Play to play along, or Preview to listen");
}

// The speed buttons step the practice speed by 5 % within 50 % to 150 % and keep it; the end of
// the first pass shows its score and keeps the song's best, which a worse pass leaves.
TEST_F(AppScreensTest, TheLessonKeepsItsSpeedAndEndsWithItsScoreAndTheBest) {
  click("HomeUI/SongsList/Song5"); // London Bridge: 24 steps
  ASSERT_EQ(screens.current(), "lesson");
  auto* tabs = world().find("Player")->getComponent<TabsController>();
  auto text = [&](const std::string& path) {
    return world().find("LessonUI/" + path)->getComponent<UiLabel>()->text;
  };
  auto speed = [&](const char* button, int times) {
    for (int i = 0; i < times; ++i)
      world().find(std::string("LessonUI/") + button)->getComponent<app::SpeedButton>()->onClick();
  };
  EXPECT_EQ(text("Speed"), "Speed 100%");
  speed("Slower", 3);
  EXPECT_FLOAT_EQ(tabs->Speed(), 0.85f);
  EXPECT_EQ(session.settings().get("Speed"), 85);
  EXPECT_EQ(text("Speed"), "Speed 85%");
  speed("Slower", 20);
  EXPECT_EQ(text("Speed"), "Speed 50%");
  speed("Faster", 30);
  EXPECT_EQ(text("Speed"), "Speed 150%");
  EXPECT_FLOAT_EQ(tabs->Speed(), 1.5f);
  speed("Slower", 10);
  EXPECT_FLOAT_EQ(tabs->timeScale, 1.0f) << "the speed is not the time scale";

  SceneObject* box = world().find("LessonUI/ScoreBox");
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->activeSelf());
  // Waiting for the player, every marker waiting at its end is answered.
  click("LessonUI/WaitOn");
  click("LessonUI/Play");
  for (int frame = 0; frame < 4000 && !box->activeSelf(); ++frame) {
    for (TabView* v = TabView::ActiveTabViews(world()).first; v; v = v->nextActive())
      if (v->progress >= 1) {
        activeModel()->GetBehaviour(v->IndexId)->PlayNote(false);
        break;
      }
    world().step();
  }
  ASSERT_TRUE(box->activeSelf());
  EXPECT_EQ(text("ScoreBox/Heading"), "Your score");
  EXPECT_EQ(text("ScoreBox/Counts"), "24 hit  0 early  0 late");
  EXPECT_EQ(text("ScoreBox/Misses"), "0 missed  0 wrong tine");
  EXPECT_EQ(text("ScoreBox/Summary"), "Accuracy 100%, longest run 24");
  EXPECT_EQ(text("ScoreBox/Best"), "Best so far: 100%, longest run 24");
  EXPECT_EQ(session.settings().text("Best:London Bridge"), "24 0 0 0 0 24");
  world().find("LessonUI/ScoreBox/Close")->getComponent<UiButton>()->onClick();
  EXPECT_FALSE(box->activeSelf());

  // Nobody plays: every step is missed, and the best stays.
  click("LessonUI/WaitOff");
  click("LessonUI/Play");
  for (int frame = 0; frame < 4000 && !box->activeSelf(); ++frame)
    world().step();
  ASSERT_TRUE(box->activeSelf());
  EXPECT_EQ(text("ScoreBox/Misses"), "24 missed  0 wrong tine");
  EXPECT_EQ(text("ScoreBox/Best"), "Best so far: 100%, longest run 24");
  EXPECT_EQ(session.settings().text("Best:London Bridge"), "24 0 0 0 0 24");
  click("LessonUI/Play");
  EXPECT_FALSE(box->activeSelf()) << "a new run hides the last one's score";
}

// Hints, gesture and wait-for-me changed mid-song, on the lesson screen or on the settings panel
// over it, apply in place: the song keeps its place and its markers and plays on in preview.
TEST_F(AppScreensTest, SettingsChangedMidSongApplyInPlace) {
  int notes = 0;
  const ListenerId counting =
      NoteController::OnNotePlayed(world())->add([&notes](int) { ++notes; });
  struct Case {
    const char* what;
    std::vector<const char*> clicks; // then BACK when the last opens the settings panel
    const char* shows;               // an overlay the change shows, or null
    const char* hides;               // one it hides, or null
  };
  const Case cases[] = {
      {"hints", {"LessonUI/HintsNumbers"}, "Kalimba15/Numbers", nullptr},
      {"other hints",
       {"LessonUI/HintsNumbers", "LessonUI/HintsLetters"},
       "Kalimba15/Labels",
       "Kalimba15/Numbers"},
      {"gesture", {"LessonUI/Swipe"}, nullptr, nullptr},
      {"wait for me", {"LessonUI/WaitOn"}, nullptr, nullptr},
      {"settings panel", {"LessonUI/Settings"}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    click("HomeUI/SongsList/Song7");
    ASSERT_EQ(screens.current(), "lesson");
    auto* tabs = world().find("Player")->getComponent<TabsController>();
    ASSERT_EQ(tabs->activeTrack->Name, "Ode to Joy");
    click("LessonUI/Preview");
    world().step(7 * 64);
    const float before = tabs->Progress();
    const std::int32_t step = tabs->Step();
    const std::size_t markers = TabView::ActiveTabViews(world()).count;
    ASSERT_GT(markers, 0u);
    for (const char* path : c.clicks)
      click(path);
    if (screens.current() == "settings") {
      screens.send("BACK");
      settle();
    }
    ASSERT_EQ(screens.current(), "lesson");
    EXPECT_GT(tabs->Progress(), before) << "the song keeps its place";
    EXPECT_GE(tabs->Step(), step);
    EXPECT_GE(TabView::ActiveTabViews(world()).count + 1, markers) << "and its markers";
    if (c.shows) {
      EXPECT_TRUE(world().find(c.shows)->activeInHierarchy());
    }
    if (c.hides) {
      EXPECT_FALSE(world().find(c.hides)->activeInHierarchy());
    }
    notes = 0;
    world().step(2 * 64);
    EXPECT_GE(notes, 3) << "the preview plays on";
    screens.send("BACK");
    settle();
  }
  NoteController::OnNotePlayed(world())->remove(counting);
}

TEST_F(AppScreensTest, TheTuningSettingTunesEveryScreensModelsAndMarksSongsOfAnotherTuning) {
  world().step(2);
  ASSERT_NE(activeModel(), nullptr);
  EXPECT_EQ(tineNote(*activeModel(), 1), "C4") << "C major until one is chosen";
  auto* mark = world().find("HomeUI/SongsList/Song0/Mark")->getComponent<SongMark>();
  ASSERT_NE(mark, nullptr);
  EXPECT_FALSE(mark->marked()) << "the shipped songs are written for C major";
  const auto* tag = world().find("HomeUI/SongsList/Song0/Mark")->getComponent<UiSprite>();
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
  const auto* text = world().find("HomeUI/SongsList/Song0/Mark/Text")->getComponent<UiLabel>();
  EXPECT_TRUE(text->visible);
  EXPECT_EQ(text->text, "(C major)");
  // On its button, not beside it over the tines; the title ends before it.
  const Rect button =
      world().find("HomeUI/SongsList/Song0")->getComponent<UiSprite>()->screenRect();
  const Rect onButton = tag->screenRect();
  EXPECT_TRUE(onButton.x >= button.x && onButton.xMax() <= button.xMax() &&
              onButton.y >= button.y && onButton.yMax() <= button.yMax());
  const Rect title =
      world().find("HomeUI/SongsList/Song0/Label")->getComponent<UiLabel>()->screenRect();
  EXPECT_LE(title.xMax(), onButton.x);

  // Screens opened later read the setting as they load: free play, and every model of the
  // lesson, whose song plays by tab number.
  click("HomeUI/Model11");
  EXPECT_EQ(tineNote(*activeModel(), 1), "G3") << "home loaded again";
  click("HomeUI/FreePlay");
  EXPECT_EQ(tineNote(*activeModel(), 1), "G3");
  screens.send("BACK");
  settle();
  click("HomeUI/SongsList/Song0");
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

// The strongest pitch of the first tine's clip: the test font's C4 is a 100 Hz sine tuned 10
// cents down, the synthesised C4 261.6 Hz.
double firstTineHz(const NoteController& model) {
  const Clip& clip = *model.noteList->notes.at(0)->clip;
  const std::span<const float> part(clip.data(), 32768);
  return testing::PeakHz(part, 50, 1000, clip.frequency());
}

TEST_F(AppScreensTest, TheKeptVoicePlaysOnTheModelsOfTheScreensOpenedAfter) {
  testing::TempFolder scratch("kalimba-app-voice");
  const std::string font = (scratch.path() / "tines.sf2").string();
  std::ofstream(font, std::ios::binary) << testing::TestFont();
  world().step(2);
  ASSERT_NE(activeModel(), nullptr);
  EXPECT_EQ(activeModel()->samples, nullptr) << "the synthesised tine until a voice is kept";

  host::KeptVoice{font, "Kalimba"}.keepIn(session.settings());
  click("HomeUI/FreePlay");
  NoteController* model = activeModel();
  ASSERT_NE(model, nullptr);
  ASSERT_NE(model->samples, nullptr);
  EXPECT_NEAR(firstTineHz(*model), 99.4, 1.0);
  EXPECT_EQ(tineNote(*model, 1), "C4") << "the tines' voices have the new clips";
  const auto loaded = model->samples;
  screens.send("BACK");
  settle();
  EXPECT_EQ(activeModel()->samples, loaded) << "loaded once for every screen";

  // A kept voice that is gone: one line naming it, and the synthesised tine.
  std::filesystem::remove(font);
  host::KeptVoice{font + "x", ""}.keepIn(session.settings());
  LogCapture log;
  click("HomeUI/FreePlay");
  screens.send("BACK");
  settle();
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_NE(log.errors()[0].find(font + "x"), std::string::npos) << log.errors()[0];
  EXPECT_EQ(activeModel()->samples, nullptr);
  EXPECT_NEAR(firstTineHz(*activeModel()), 261.6, 2.0);
}

// Reached from the settings: the voices of the sound folder by name, the volume and the room
// heard while the panel shows, and the voice on the model as the panels close; all kept.
TEST_F(AppScreensTest, TheSoundPanelChoosesTheVoiceVolumeAndRoom) {
  testing::TempFolder scratch("kalimba-app-sound");
  const auto sounds = scratch.path() / "sounds";
  std::filesystem::create_directories(sounds / "zither");
  std::ofstream(sounds / "tines.sf2", std::ios::binary) << testing::TestFont();
  std::ofstream(sounds / "notes.txt") << "not a voice";
  screens.setSoundFolder(sounds);
  world().step(2);
  click("HomeUI/Settings");
  click("SettingsUI/Box/Sound");
  ASSERT_EQ(screens.current(), "sound");

  auto labelOf = [&](int slot) -> std::string {
    SceneObject* o = world().find("SoundUI/Box/Voice" + std::to_string(slot));
    if (!o || !o->activeInHierarchy())
      return "(hidden)";
    return o->findChild("Label")->getComponent<UiLabel>()->text;
  };
  const bool system = std::filesystem::is_regular_file(AppScreens::kSystemSoundFont);
  EXPECT_EQ(labelOf(0), "Synth");
  EXPECT_EQ(labelOf(1), "tines");
  EXPECT_EQ(labelOf(2), "zither");
  EXPECT_EQ(labelOf(3), system ? "GM kalimba" : "(hidden)");
  EXPECT_EQ(labelOf(4), "(hidden)");

  // Heard in the next frame, with the panel still open.
  const Mixer& mixer = AudioSystem::Of(world()).mixer();
  click("SoundUI/Box/Volume50");
  click("SoundUI/Box/Room25");
  EXPECT_FLOAT_EQ(mixer.masterVolume(), 0.5f);
  EXPECT_FLOAT_EQ(mixer.room(), 0.25f);

  auto chooseVoice = [&](int slot) {
    SceneObject* o = world().find("SoundUI/Box/Voice" + std::to_string(slot));
    ASSERT_NE(o, nullptr);
    auto* chosen = o->getComponent<app::VoiceButton>();
    chosen->onClick();
    world().step(1);
    EXPECT_EQ(o->getComponent<UiSprite>()->color, chosen->chosenColor);
    SceneObject* other = world().find("SoundUI/Box/Voice" + std::to_string(1 - slot));
    EXPECT_EQ(other->getComponent<UiSprite>()->color, chosen->color);
  };
  chooseVoice(1);
  screens.send("BACK");
  settle();
  EXPECT_EQ(screens.current(), "settings");
  screens.send("BACK");
  settle();
  ASSERT_EQ(screens.current(), "home");
  ASSERT_NE(activeModel()->samples, nullptr);
  EXPECT_NEAR(firstTineHz(*activeModel()), 99.4, 1.0);
  EXPECT_EQ(session.settings().text(host::KeptVoice::kFileSetting),
            std::filesystem::absolute(sounds / "tines.sf2").string());
  EXPECT_EQ(session.settings().get("Volume"), 50);
  EXPECT_EQ(session.settings().get("Room"), 25);

  // A path typed in: refused with the reason, the voice kept before staying; then used.
  click("HomeUI/Settings");
  click("SettingsUI/Box/Sound");
  auto* field = world().find("SoundUI/Box/File")->getComponent<UiInput>();
  auto* use = world().find("SoundUI/Box/UseFile")->getComponent<app::VoiceFileButton>();
  const auto* status = world().find("SoundUI/Box/FileStatus")->getComponent<UiLabel>();
  const std::string font = std::filesystem::absolute(sounds / "tines.sf2").string();
  struct Typed {
    std::string path;
    std::string says;
    std::string kept;
  } typed[] = {
      {"", "Type the path", font},
      {(scratch.path() / "none.sf2").string(), "Not used: cannot open", font},
      {font + ":Marimba", "Not used: no preset \"Marimba\"", font},
      {(sounds / "zither").string(), "Not used: ", font}, // a folder without notes
      {font + ":108", "Playing tines.sf2, 108", font},
  };
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.path);
    field->setValue(t.path);
    use->onClick();
    EXPECT_TRUE(status->text.starts_with(t.says)) << status->text;
    EXPECT_EQ(session.settings().text(host::KeptVoice::kFileSetting), t.kept);
  }
  EXPECT_EQ(session.settings().text(host::KeptVoice::kPresetSetting), "108");

  chooseVoice(0);
  screens.send("BACK");
  settle();
  screens.send("BACK");
  settle();
  EXPECT_EQ(activeModel()->samples, nullptr);
  EXPECT_FALSE(session.settings().has(host::KeptVoice::kFileSetting));
}

TEST_F(AppScreensTest, TheHostsFilePickerAddsASoundFontToTheVoices) {
  testing::TempFolder scratch("kalimba-app-picker");
  const auto sounds = scratch.path() / "sounds";
  screens.setSoundFolder(sounds);
  std::filesystem::path asked;
  app::VoiceFilePicker::Done answer;
  world().state<app::VoiceFilePicker>().pick = [&](const std::filesystem::path& folder,
                                                   app::VoiceFilePicker::Done done) {
    asked = folder;
    answer = std::move(done);
  };
  world().step(2);
  click("HomeUI/Settings");
  click("SettingsUI/Box/Sound");
  auto voice = [&](int slot) { return world().find("SoundUI/Box/Voice" + std::to_string(slot)); };
  const int open = std::filesystem::is_regular_file(AppScreens::kSystemSoundFont) ? 2 : 1;
  ASSERT_EQ(voice(open)->findChild("Label")->getComponent<UiLabel>()->text, "Open file…");
  const auto* status = world().find("SoundUI/Box/FileStatus")->getComponent<UiLabel>();

  // What the picker hands back: refused by it, a file that is no voice (not kept), a soundfont.
  struct Case {
    std::string file; // written into the sound folder with `bytes`, when set
    std::string bytes;
    std::string error;
    std::string says;
  } cases[] = {
      {"", "", "big.sf2 is larger than 256 MB", "Not used: big.sf2 is larger than 256 MB"},
      {"notes.sf2", "not a soundfont", "", "Not used: "},
      {"picked.sf2", testing::TestFont(), "", "Playing picked.sf2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    answer = nullptr;
    voice(open)->getComponent<app::VoiceButton>()->onClick();
    ASSERT_TRUE(answer);
    EXPECT_EQ(asked, sounds);
    std::filesystem::path file;
    if (!c.file.empty()) {
      std::filesystem::create_directories(sounds);
      file = sounds / c.file;
      std::ofstream(file, std::ios::binary) << c.bytes;
    }
    answer(file, c.error);
    EXPECT_TRUE(status->text.starts_with(c.says)) << status->text;
  }
  EXPECT_FALSE(std::filesystem::exists(sounds / "notes.sf2"));
  EXPECT_EQ(session.settings().text(host::KeptVoice::kFileSetting),
            (sounds / "picked.sf2").string());
  // The choices again, with the new voice before the picker.
  EXPECT_EQ(voice(1)->findChild("Label")->getComponent<UiLabel>()->text, "picked");
  EXPECT_EQ(voice(open + 1)->findChild("Label")->getComponent<UiLabel>()->text, "Open file…");
  screens.send("BACK");
  settle();
  screens.send("BACK");
  settle();
  ASSERT_NE(activeModel()->samples, nullptr);
  EXPECT_NEAR(firstTineHz(*activeModel()), 99.4, 1.0);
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
  SceneObject* slot = world().find("HomeUI/YourSongsList/UserSong0");
  ASSERT_TRUE(slot->activeSelf());
  EXPECT_EQ(world().find("HomeUI/YourSongsList/UserSong0/Label")->getComponent<UiLabel>()->text,
            "My Tune (11)");
  EXPECT_FALSE(world().find("HomeUI/YourSongsList/UserSong1")->activeSelf()) << "one song read";
  EXPECT_TRUE(log.contains("a_broken.json")) << "a file that is no song is left out, said why";

  // Marked while the setting is C major, not once it is the song's own G major, when the
  // shipped C major songs are marked instead.
  const auto* mark =
      world().find("HomeUI/YourSongsList/UserSong0/Mark/Text")->getComponent<UiLabel>();
  EXPECT_TRUE(mark->visible);
  EXPECT_EQ(mark->text, "(G major)");
  session.settings().set("Tuning", 1);
  world().step(1);
  EXPECT_FALSE(mark->visible);
  EXPECT_TRUE(world().find("HomeUI/SongsList/Song0/Mark/Text")->getComponent<UiLabel>()->visible);

  // Chosen after the shipped songs, it plays in the lesson on its model, in the chosen tuning;
  // the lesson's flow starting again as the settings panel closes does not add it twice.
  std::size_t shipped = 0;
  while (world().find("HomeUI/SongsList/Song" + std::to_string(shipped)))
    ++shipped;
  click("HomeUI/YourSongsList/UserSong0");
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
