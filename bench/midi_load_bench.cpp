#include <cstdint>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "midi/midi_loader.h"
#include "platform/io/memory_byte_stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A format 1 file of four tracks, about 6 MB of events: notes with and without running status,
// controllers, pitch bends, programs, a text meta event and a system-exclusive message now and
// then, and deltas of one to three bytes.
Bytes makeFile() {
  constexpr int kTracks = 4;
  constexpr int kGroupsPerTrack = 80'000;
  Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, kTracks, 0x01, 0xE0};
  for (int t = 0; t < kTracks; ++t) {
    Bytes events;
    const auto ch = static_cast<std::uint8_t>(t);
    for (int i = 0; i < kGroupsPerTrack; ++i) {
      const auto key = static_cast<std::uint8_t>(36 + i % 48);
      events.insert(events.end(), {0x00, static_cast<std::uint8_t>(0x90 | ch), key, 0x60});
      events.insert(events.end(), {0x10, static_cast<std::uint8_t>(key + 4), 0x50}); // running
      events.insert(events.end(), {0x83, 0x60, key, 0x00}); // note-off by velocity 0
      events.insert(events.end(), {0x00, static_cast<std::uint8_t>(key + 4), 0x00});
      events.insert(events.end(), {0x05, static_cast<std::uint8_t>(0xB0 | ch), 0x07,
                                   static_cast<std::uint8_t>(i % 128)});
      events.insert(events.end(), {0x01, static_cast<std::uint8_t>(0xE0 | ch), 0x00,
                                   static_cast<std::uint8_t>(i % 128)});
      events.insert(events.end(), {0x01, static_cast<std::uint8_t>(0xD0 | ch), 0x40});
      if (i % 64 == 0)
        events.insert(events.end(), {0x00, static_cast<std::uint8_t>(0xC0 | ch),
                                     static_cast<std::uint8_t>(i % 128)});
      if (i % 100 == 0)
        events.insert(events.end(),
                      {0x00, 0xFF, 0x01, 0x08, 'v', 'e', 'r', 's', 'e', ' ', 'a', 'b'});
      if (i % 500 == 0)
        events.insert(events.end(), {0x81, 0x80, 0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    }
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    put32(file, static_cast<std::uint32_t>(events.size()));
    file.insert(file.end(), events.begin(), events.end());
  }
  return file;
}

void report(benchmark::State& state, const Bytes& file,
            const std::vector<kalimba::MidiTrack>& tracks) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(file.size()));
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
  std::size_t events = 0;
  for (const auto& t : tracks)
    events += t.midiEvents.size();
  state.counters["events"] = static_cast<double>(events);
}

// A load into a new list, as a newly made MidiFile does; freeing the result is not timed.
void BM_LoadFromStream(benchmark::State& state) {
  const Bytes file = makeFile();
  std::vector<kalimba::MidiTrack> last;
  for (auto _ : state) {
    std::vector<kalimba::MidiTrack> tracks;
    std::uint16_t division = 0;
    auto stream = kalimba::MemoryByteStream::view(file);
    kalimba::MidiLoader::loadFromStream(stream, tracks, division);
    benchmark::DoNotOptimize(tracks.data());
    state.PauseTiming();
    last = std::move(tracks);
    state.ResumeTiming();
  }
  report(state, file, last);
}
BENCHMARK(BM_LoadFromStream)->Unit(benchmark::kMillisecond);

// A load into the list of the previous load, which first frees every event of it.
void BM_LoadFromStreamReusingList(benchmark::State& state) {
  const Bytes file = makeFile();
  std::vector<kalimba::MidiTrack> tracks;
  std::uint16_t division = 0;
  for (auto _ : state) {
    auto stream = kalimba::MemoryByteStream::view(file);
    kalimba::MidiLoader::loadFromStream(stream, tracks, division);
    benchmark::DoNotOptimize(tracks.data());
  }
  report(state, file, tracks);
}
BENCHMARK(BM_LoadFromStreamReusingList)->Unit(benchmark::kMillisecond);

} // namespace
