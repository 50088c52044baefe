// Writes one tine's clip as raw 32-bit float mono at 48000 Hz, for bench/tine_reference.sh:
//   tine_clip NOTE OUT [FILE[:PRESET]]   synthesised without FILE, from the sample bank with it.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "platform/audio/sample_bank.h"
#include "platform/audio/tine_synth.h"

int main(int argc, char** argv) {
  using namespace kalimba;
  if (argc < 3) {
    std::fprintf(stderr, "usage: tine_clip NOTE OUT [FILE[:PRESET]]\n");
    return 2;
  }
  try {
    TineNote note{argv[1], 0.5f, {}};
    std::shared_ptr<const Clip> clip;
    if (argc > 3) {
      std::string voice = argv[3];
      auto colon = voice.rfind(':');
      auto bank = colon == std::string::npos
                      ? SampleBank::Load(voice)
                      : SampleBank::Load(voice.substr(0, colon), voice.substr(colon + 1));
      clip = bank->MakeClip(note);
    } else {
      clip = TineSynth::MakeClip(note);
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(clip->data()),
              static_cast<std::streamsize>(clip->samples() * sizeof(float)));
    return out ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tine_clip: %s\n", e.what());
    return 1;
  }
}
