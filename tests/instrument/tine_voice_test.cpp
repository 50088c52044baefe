#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include "instrument/instrument_types.h"
#include "instrument/note_controller.h"
#include "instrument/tuning.h"
#include "platform/audio/sample_bank.h"
#include "platform/audio/voice.h"
#include "platform/scene/scene_object.h"
#include "tests/instrument/instrument_fixture.h"
#include "tests/support/signal_analysis.h"
#include "tests/support/sound_font_writer.h"
#include "tests/support/temp_folder.h"

namespace kalimba::testing {
namespace {

class TineVoiceTest : public InstrumentFixture {
protected:
  std::shared_ptr<const SampleBank> Font() {
    auto path = folder_ / "tines.sf2";
    std::ofstream(path, std::ios::binary) << TestFont();
    return SampleBank::Load(path.string());
  }
  const Clip& TineClip(int i) {
    return *tines[static_cast<std::size_t>(i)]->object().getComponent<Voice>()->clip();
  }
  double ClipHz(const Clip& clip) {
    std::vector<float> mono;
    for (std::int64_t n = 4800; n < 4800 + 32768 && n < clip.samples(); ++n)
      mono.push_back(clip.sample(n, 0));
    return PeakHz(mono, 50, 2000, clip.frequency());
  }
  TempFolder folder_{"tine-voice"};
};

TEST_F(TineVoiceTest, TinesPlayTheBanksNotesAndTuningsKeepToIt) {
  Options o;
  build(o, [](NoteController& c, std::vector<NoteBehaviour*>& ts) {
    c.NoteNums = 3;
    const char* notes[] = {"C4", "E4", "C5"};
    for (std::size_t i = 0; i < c.noteList->notes.size(); ++i) {
      c.noteList->notes[i]->note = notes[i];
      ts[i]->object().addComponent<Voice>();
    }
  });
  const std::shared_ptr<NoteList> shipped = controller->noteList;
  const auto shippedClip = shipped->notes[0]->clip;

  ApplyVoice(*controller, Font());
  // The test font's sines: 100 Hz at C4 tuned -10 cents, 200 Hz at C5; 100 dB in 2 s.
  EXPECT_NEAR(ClipHz(TineClip(0)), 100 * std::pow(2.0, -10 / 1200.0), 1.0);
  EXPECT_NEAR(ClipHz(TineClip(2)), 200.0, 2.0);
  EXPECT_NEAR(TineClip(0).length(), 1.92, 0.01);
  // The shared list and its assets are left as they were.
  EXPECT_EQ(shipped->notes[0]->clip, shippedClip);
  EXPECT_NE(controller->noteList, shipped);

  // A new tuning is played from the same bank: G major's first tab, G3, from the 100 Hz zone.
  ApplyTuning(*controller, Tuning::GMajor());
  EXPECT_NEAR(ClipHz(TineClip(0)), 100 * std::pow(2.0, -510 / 1200.0), 1.0);

  // Back to the synthesised tine at the note's own pitch.
  ApplyVoice(*controller, nullptr);
  EXPECT_NEAR(ClipHz(TineClip(0)), NoteHz(-14), 1.0);
  EXPECT_NE(TineClip(0).length(), 1.92);
}

} // namespace
} // namespace kalimba::testing
