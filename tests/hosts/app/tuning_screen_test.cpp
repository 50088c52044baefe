// The tuning screen headless, opened from the settings as the app's flow opens it: a tine's note
// raised and lowered by its buttons and by the arrow keys, sounding at once, kept as the setting
// the command line reads, played by the model screens opened after it and marked on the songs;
// Reset gives the model's own tuning back.
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "hosts/app/app_screens.h"
#include "hosts/app/app_types.h"
#include "hosts/app/screen_button.h"
#include "hosts/app/tuning_button.h"
#include "hosts/app/tuning_screen.h"
#include "hosts/session/kept_tuning.h"
#include "hosts/session/session.h"
#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/audio/clip.h"
#include "platform/audio/clip_asset.h"
#include "platform/audio/voice.h"
#include "platform/data/settings_store.h"
#include "platform/input/input.h"
#include "platform/input/scripted_input.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_sprite.h"
#include "tests/hosts/app/app_screens_fixture.h"
#include "tests/support/signal_analysis.h"

namespace kalimba {
namespace {

class TuningScreenTest : public testing::AppScreensFixture {
protected:
  void click(const std::string& path) {
    SceneObject* o = world().find(path);
    ASSERT_NE(o, nullptr) << path;
    if (auto* b = o->getComponent<app::ScreenButton>())
      b->onClick();
    else if (auto* t = o->getComponent<app::TuningButton>())
      t->onClick();
    else
      FAIL() << path << " is no button";
    settle();
  }
  void press(Key key) {
    const std::uint64_t frame = world().time().frameCount + 1;
    session.input().setKey(frame, key, true);
    session.input().setKey(frame + 1, key, false);
    world().step(2);
  }
  // Opens the tuning screen for the model of `tines` from home's settings.
  app::TuningScreen& open(int tines) {
    click("HomeUI/Model" + std::to_string(tines));
    click("HomeUI/Settings");
    click("SettingsUI/Box/TuneTines");
    EXPECT_EQ(screens.current(), "tuning");
    return *world().find("TuningUI")->getComponent<app::TuningScreen>();
  }
  NoteController& model(int tines) {
    return *world().find("Kalimba" + std::to_string(tines))->getComponent<NoteController>();
  }
  std::string shownNote(int tine) {
    return world()
        .find("TuningUI/Tine" + std::to_string(tine) + "Note/Label")
        ->getComponent<UiLabel>()
        ->text;
  }
  std::string status() { return world().find("TuningUI/Status")->getComponent<UiLabel>()->text; }
  // The note tab `tab` sounds: its clip's, checked to be the one its voice plays.
  static std::string tineNote(NoteController& m, int tab) {
    const auto i = static_cast<std::size_t>(tab - 1);
    const ClipAsset& clip = *m.noteList->notes.at(i);
    const Voice* voice = m.Behaviours()[i]->m_AudioSource.get();
    return voice && voice->clip() == clip.clip ? clip.note
                                               : "(another clip than " + clip.note + ")";
  }
  SettingsStore& settings() { return session.settings(); }
};

TEST_F(TuningScreenTest, ATineIsRetunedByItsButtonsAndKeysSoundingAtOnceAndKept) {
  app::TuningScreen& screen = open(11);
  NoteController& kalimba = model(11);
  EXPECT_EQ(shownNote(0), "C4");
  EXPECT_EQ(shownNote(10), "F5");

  // Tab 3 (E4) up a semitone: heard at once in its new note, kept in the form --tuning reads.
  click("TuningUI/Tine2Up");
  EXPECT_EQ(shownNote(2), "F4");
  EXPECT_EQ(tineNote(kalimba, 3), "F4");
  EXPECT_EQ(tineNote(kalimba, 4), "F4") << "the other tines keep their notes";
  EXPECT_TRUE(kalimba.Behaviours()[2]->m_AudioSource->isPlaying());
  const Clip& clip = *kalimba.noteList->notes.at(2)->clip;
  EXPECT_NEAR(
      testing::PeakHz(std::span<const float>(clip.data(), 32768), 50, 1000, clip.frequency()),
      349.2, 2.0)
      << "the clip sounds F4";
  EXPECT_EQ(status(), "Tab 3 plays F4");
  EXPECT_EQ(settings().get(host::KeptTuning::kSetting), host::KeptTuning::kOwn);
  EXPECT_EQ(settings().text(host::KeptTuning::kNotesSetting),
            "C4,D4,F4,F4,G4,A4,B4,C5,D5,E5,F5,G5,A5,B5,C6,D6,E6,F6,G6,A6,B6");
  EXPECT_EQ(screen.chosen(), 2);
  const auto* chosen = world().find("TuningUI/Tine2Note")->getComponent<UiSprite>();
  EXPECT_EQ(chosen->color, screen.chosenColor);

  // The keys work on the chosen tine; Left and Right choose by place on the instrument (tab 1 in
  // the middle, tab 2 left of it, tab 3 right of it, tab 4 left of tab 2).
  press(Key::DownArrow);
  press(Key::DownArrow);
  EXPECT_EQ(tineNote(kalimba, 3), "D#4");
  press(Key::LeftArrow);
  EXPECT_EQ(screen.chosen(), 0);
  press(Key::LeftArrow);
  press(Key::LeftArrow);
  EXPECT_EQ(screen.chosen(), 3);
  press(Key::UpArrow);
  EXPECT_EQ(tineNote(kalimba, 4), "F#4");
  press(Key::RightArrow);
  EXPECT_EQ(screen.chosen(), 1);

  // A tine reaches an octave from its own note and no further.
  for (int i = 0; i < 13; ++i)
    click("TuningUI/Tine0Down");
  EXPECT_EQ(tineNote(kalimba, 1), "C3");
  EXPECT_EQ(status(), "Tab 1 reaches an octave from C4, no further");

  // A tine played becomes the chosen one.
  ASSERT_TRUE(session.tap(world().time().frameCount + 1, kalimba, 6));
  world().step(8);
  EXPECT_EQ(screen.chosen(), 6);
}

TEST_F(TuningScreenTest, TheKeptTuningPlaysOnTheScreensOpenedAfterAndResetGivesTheOwnBack) {
  open(17);
  click("TuningUI/Tine1Up");    // tab 2, D4
  click("TuningUI/Tine16Down"); // tab 17, E6
  screens.send("BACK");
  settle();
  ASSERT_EQ(screens.current(), "home");
  NoteController& home = model(17);
  EXPECT_EQ(tineNote(home, 2), "D#4");
  EXPECT_EQ(tineNote(home, 17), "D#6");
  // The shipped songs, written for C major, are marked now.
  EXPECT_TRUE(world().find("HomeUI/SongsList/Song0/Mark/Text")->getComponent<UiLabel>()->visible);

  click("HomeUI/SongsList/Song0");
  ASSERT_EQ(screens.current(), "lesson");
  NoteController* lesson = NoteController::ActiveInstance(world());
  ASSERT_NE(lesson, nullptr);
  EXPECT_EQ(tineNote(*lesson, 2), "D#4");

  // From the lesson's settings, the tuning screen shows the kept notes; Reset, and back in the
  // lesson C major plays again.
  click("LessonUI/Settings");
  click("SettingsUI/Box/TuneTines");
  ASSERT_EQ(screens.current(), "tuning");
  EXPECT_EQ(shownNote(1), "D#4");
  click("TuningUI/Reset");
  EXPECT_EQ(shownNote(1), "D4");
  EXPECT_EQ(tineNote(model(17), 2), "D4");
  EXPECT_EQ(settings().get(host::KeptTuning::kSetting), 0);
  EXPECT_FALSE(settings().has(host::KeptTuning::kNotesSetting));
  screens.send("BACK");
  settle();
  ASSERT_EQ(screens.current(), "lesson");
  lesson = NoteController::ActiveInstance(world());
  EXPECT_EQ(tineNote(*lesson, 2), "D4");
}

// The own notes as the settings file may hold them, written by hand or by an older version.
TEST(KeptTuning, ReadsOwnNotesFillingOutShortListsAndFallsBackOnBadOnes) {
  SettingsStore store;
  EXPECT_EQ(host::KeptTuning::From(store).name, "c-major");
  store.set("Tuning", 1);
  EXPECT_EQ(host::KeptTuning::From(store).name, "g-major");
  store.set("Tuning", 3);
  EXPECT_EQ(host::KeptTuning::From(store).name, "c-major") << "own notes asked for, none kept";
  store.setText("TuningNotes", "G3 A3,Bb3");
  const Tuning own = host::KeptTuning::From(store);
  ASSERT_EQ(own.notes.size(), 21u);
  EXPECT_EQ(own.notes[2], "Bb3");
  EXPECT_EQ(own.notes[3], "F4") << "C major past the notes given";
  store.setText("TuningNotes", "G3,H9");
  EXPECT_EQ(host::KeptTuning::From(store).name, "c-major");
}

} // namespace
} // namespace kalimba
