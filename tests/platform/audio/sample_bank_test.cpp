#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "platform/audio/sample_bank.h"
#include "platform/audio/sound_font.h"
#include "platform/sndfile/sound_file_reader.h"
#include "tests/support/sound_font_writer.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vorbis_encoder.h"

namespace kalimba {
namespace {

using testing::Bytes;
using testing::Chunk;
using testing::kRate;
using testing::TestFont;

class SampleBankTest : public ::testing::Test {
protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    auto path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  testing::TempFolder folder_{"sample-bank"};
};

// Frequency from the upward zero crossings in [from, from + seconds).
double Pitch(const Clip& clip, double from, double seconds) {
  auto begin = static_cast<int64_t>(from * clip.frequency());
  auto end = std::min(clip.samples(), begin + static_cast<int64_t>(seconds * clip.frequency()));
  double first = -1, last = -1;
  int crossings = 0;
  for (int64_t n = begin + 1; n < end; ++n) {
    float a = clip.sample(n - 1, 0), b = clip.sample(n, 0);
    if (a < 0 && b >= 0) {
      double at = static_cast<double>(n - 1) + a / (a - b);
      if (first < 0)
        first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings > 1 ? (crossings - 1) * clip.frequency() / (last - first) : 0.0;
}

double Rms(const Clip& clip, double from, double seconds) {
  auto begin = static_cast<int64_t>(from * clip.frequency());
  auto count = static_cast<int64_t>(seconds * clip.frequency());
  double sum = 0;
  for (int64_t n = begin; n < begin + count; ++n)
    sum += clip.sample(n, 0) * clip.sample(n, 0);
  return std::sqrt(sum / static_cast<double>(count));
}

// The same notes from the plain font and from its version with Ogg Vorbis compressed samples.
TEST_F(SampleBankTest, SoundFontNotesTakeTheirZonePitchAndEnvelope) {
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "sf3" : "sf2");
    auto bank = compressed ? SampleBank::Load(Write("font.sf3", TestFont(3, testing::EncodeVorbis)),
                                              "kalimba", {}, decodeSoundData)
                           : SampleBank::Load(Write("font.sf2", TestFont()), "kalimba");
    ASSERT_EQ(bank->zones().size(), 2u);
    EXPECT_EQ(bank->zones()[0].samples.size(), testing::kPeriod * 20u) << "decoded whole";
    struct Case {
      const char* note;
      double hz;
    } cases[] = {
        {"C4", 100 * std::pow(2.0, -10 / 1200.0)},        // root, -20 + 10 cents
        {"E4", 100 * std::pow(2.0, (400 - 10) / 1200.0)}, // same zone, its top key
        {"F4", 200 * std::pow(2.0, -700 / 1200.0)},       // high zone from key 65
        {"C5", 200.0},                                    // high zone's root
    };
    for (const Case& c : cases) {
      auto clip = bank->MakeClip({c.note, 0.5f, {}});
      EXPECT_EQ(clip->frequency(), TineSynth::kSampleRate) << c.note;
      // Within 2 cents, well past the loop start, so the unrolled loop is measured too.
      double measured = Pitch(*clip, 0.2, 0.5);
      EXPECT_NEAR(1200 * std::log2(measured / c.hz), 0.0, 2.0) << c.note;
      // 100 dB in 2 s: silent (96 dB) at 1.92 s, and 48 dB down half-way there.
      EXPECT_NEAR(clip->length(), 1.92, 0.01) << c.note;
      double drop = 20 * std::log10(Rms(*clip, 0.96, 0.02) / Rms(*clip, 0.0, 0.02));
      EXPECT_NEAR(drop, -48.0, 1.0) << c.note;
    }
  }
  // The preset is found by program number too, and the first preset when none is named.
  EXPECT_EQ(SampleBank::Load(Write("font.sf2", TestFont()), "108")->zones().size(), 2u);
  EXPECT_EQ(SampleBank::Load(Write("font.sf2", TestFont()))->zones().size(), 2u);
  EXPECT_THROW(SampleBank::Load(Write("font.sf2", TestFont()))->MakeClip({"Q4", 0.5f, {}}),
               std::invalid_argument);
}

// Both zones hold every key; the note plays the layer holding a firm strike's velocity, or the
// nearest, whatever their order.
TEST_F(SampleBankTest, TheLayerOfAFirmStrikePlays) {
  static_assert(SampleBank::kVelocity == 100);
  struct Case {
    const char* name;
    testing::VelocityLayers layers;
    int rootKey; // 60 the low zone's sample, 72 the high one's
  } cases[] = {
      {"soft then firm", {0, 99, 100, 127}, 72},
      {"firm then soft", {100, 127, 0, 99}, 60},
      {"neither holds it: the nearer", {0, 50, 51, 90}, 72},
      {"both hold it: the first", {0, 127, 0, 127}, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bank = SampleBank::Load(Write("layers.sf2", TestFont(2, {}, &c.layers)), "Kalimba");
    ASSERT_EQ(bank->zones().size(), 2u);
    EXPECT_EQ(bank->zones()[1].velocityLow, c.layers.highSoft);
    EXPECT_EQ(bank->zones()[1].velocityHigh, c.layers.highHard);
    for (const int key : {36, 60, 84})
      EXPECT_EQ(bank->zoneFor(key)->rootKey, c.rootKey) << key;
    // The clip is the chosen layer's: C4 from the high zone's 200 Hz sample at root 72 is 100 Hz,
    // from the low zone's 10 cents below.
    const double hz = Pitch(*bank->MakeClip({"C4", 0.5f, {}}), 0.2, 0.5);
    EXPECT_NEAR(1200 * std::log2(hz / 100.0), c.rootKey == 72 ? 0.0 : -10.0, 2.0);
  }
}

TEST_F(SampleBankTest, BadSoundFontsAreRefusedNamingTheFileAndFault) {
  std::string font = TestFont();
  struct Case {
    std::string name;
    std::string bytes;
    std::string preset;
    std::string says;
  } cases[] = {
      {"missing.sf2", "", "", "cannot open"},
      {"text.sf2", "hello, not a soundfont", "", "not a soundfont"},
      {"cut.sf2", font.substr(0, font.size() / 2), "", "runs past its end"},
      {"sf3.sf2", TestFont(3), "", "compressed"},
      // Read as Ogg Vorbis, the plain points are no stream.
      {"plain.sf3",
       TestFont(3,
                [](const std::vector<int16_t>& pcm) {
                  return std::string(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
                }),
       "", "sample \"low\" cannot be decoded"},
      {"preset.sf2", font, "Marimba", "no preset \"Marimba\""},
  };
  for (const Case& c : cases) {
    std::string path =
        c.name == "missing.sf2" ? (folder_ / "nothing-here.sf2").string() : Write(c.name, c.bytes);
    try {
      const SampleBank::SoundDataDecoder decode =
          c.name == "sf3.sf2" ? SampleBank::SoundDataDecoder{} : decodeSoundData;
      SampleBank::Load(path, c.preset, {}, decode);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const std::runtime_error& e) {
      std::string what = e.what();
      EXPECT_NE(what.find(path), std::string::npos) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
  }
}

// Every byte of the tables set to its largest value, one at a time: each font either loads or is
// refused with an error, and nothing is read outside the file (the address sanitizer run).
// The compressed font's sample offsets are bytes handed to the decoder: damaged, they too must stay
// within the sample data.
TEST_F(SampleBankTest, DamagedTablesAreRefusedOrReadWithinTheFile) {
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "sf3" : "sf2");
    const std::string font = compressed ? TestFont(3, testing::EncodeVorbis) : TestFont();
    const size_t tables = font.rfind("LIST");
    ASSERT_NE(tables, std::string::npos);
    int refused = 0;
    for (size_t at = tables; at < font.size(); ++at) {
      std::string damaged = font;
      damaged[at] = static_cast<char>(0xff);
      const std::string path = Write("damaged.sf2", damaged);
      try {
        auto bank = SampleBank::Load(path, "Kalimba", {}, decodeSoundData);
        EXPECT_LE(bank->MakeClip({"C4", 0.5f, {}})->length(), SampleBank::kMaxSeconds + 0.01);
      } catch (const std::runtime_error& e) {
        ++refused;
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      }
    }
    EXPECT_GT(refused, 0);
  }
}

// A 16-bit mono WAV file of a sine.
std::string Wav(double hz, double seconds) {
  Bytes pcm;
  auto frames = static_cast<int>(seconds * kRate);
  for (int n = 0; n < frames; ++n)
    pcm.u16(static_cast<int>(std::lround(12000 * std::sin(2 * std::numbers::pi * hz * n / kRate))));
  Bytes fmt;
  fmt.u16(1).u16(1).u32(kRate).u32(kRate * 2).u16(2).u16(16);
  return Chunk("RIFF", "WAVE" + Chunk("fmt ", fmt.data) + Chunk("data", pcm.data));
}

TEST_F(SampleBankTest, FolderOfFilesNamedByNote) {
  auto dir = folder_ / "tines";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "C4.wav", std::ios::binary) << Wav(261.6256, 1.0);
  std::ofstream(dir / "A4.wav", std::ios::binary) << Wav(440.0, 1.0);
  std::ofstream(dir / "notes.txt") << "not a sample";
  auto bank = SampleBank::Load(dir.string(), "", readSoundFile);
  ASSERT_EQ(bank->zones().size(), 2u);
  // D4 is nearer C4, G4 nearer A4; each is pitched from its own file.
  struct Case {
    const char* note;
    int midi;
    double fileHz;
  } cases[] = {{"D4", 62, 261.6256}, {"G4", 67, 440.0}, {"A4", 69, 440.0}};
  for (const Case& c : cases) {
    auto clip = bank->MakeClip({c.note, 0.5f, {}});
    double hz = 440.0 * std::pow(2.0, (c.midi - 69) / 12.0);
    EXPECT_NEAR(1200 * std::log2(Pitch(*clip, 0.1, 0.3) / hz), 0.0, 2.0) << c.note;
    // An unlooped sample ends with its data, played faster or slower.
    EXPECT_NEAR(clip->length(), c.fileHz / hz, 0.01) << c.note;
  }
  std::ofstream(dir / "Hello.wav", std::ios::binary) << Wav(440.0, 0.1);
  EXPECT_THROW(
      {
        try {
          SampleBank::Load(dir.string(), "", readSoundFile);
        } catch (const std::runtime_error& e) {
          EXPECT_NE(std::string(e.what()).find("Hello.wav"), std::string::npos) << e.what();
          throw;
        }
      },
      std::runtime_error);
}

} // namespace
} // namespace kalimba
