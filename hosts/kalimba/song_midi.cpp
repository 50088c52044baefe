/*
 * Converts between MIDI files and songs. Import picks a melody by track, by channel or by a score
 * over the tracks, turns ticks into beats and leaves the fitting to FitSong; ReadMidiSong puts a
 * size check before it and limits on the result after it. Export writes two tracks, one for name,
 * tempo and bar and one for the notes, with a song step as one quarter note. Unusable input is
 * thrown as an exception, while a song that came out empty or too long is returned with its
 * refused text set.
 */
#include "hosts/kalimba/song_midi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "midi/message_midi_event.h"
#include "midi/meta_midi_event.h"
#include "midi/midi_file.h"
#include "midi/midi_notes.h"
#include "platform/io/input_file.h"
#include "tabs/song_tuning.h"
#include "tabs/tabs.h"

namespace kalimba::host {

namespace {

// Channels count from 0 here, so this is the one usually called 10, which General MIDI keeps for
// drums.
constexpr int kPercussionChannel = 9;
// Ticks in a quarter note, and so in a song step: half a step is 240.
constexpr int kExportDivision = 480;
// A file's events take some hundred times its size in memory, so the file is bounded; the song
// must play within a lesson's hour.
constexpr std::uint64_t kMidiFileLimit = 4 * 1024 * 1024;
// Both limits are compared with "more than", so a song of exactly 50000 steps is still accepted.
constexpr int kSongStepLimit = 50000;
constexpr double kSongSecondsLimit = 3600;

// Empty name events are passed over, and the result is empty when the track has no other. The
// bytes are taken as they stand, whatever their encoding.
std::string trackNameOf(const MidiTrack& track) {
  for (const auto& e : track.midiEvents)
    if (const auto* meta = dynamic_cast<const MetaMidiEvent*>(e.get()))
      if (meta->getMetaType() == MetaType::TrackName && !meta->data().empty())
        return std::string(meta->data().begin(), meta->data().end());
  return {};
}

// Positions are in beats, not seconds, so tempo changes do not affect them; the tempos go to
// FitSong separately.
std::vector<FitNote> fitNotesOf(const std::vector<MidiNote>& notes, const MidiTiming& timing) {
  std::vector<FitNote> out;
  for (const MidiNote& n : notes)
    out.push_back({timing.beats(n.startTick), timing.beats(n.endTick), n.pitch});
  return out;
}

std::vector<std::uint8_t> textBytes(const std::string& text) {
  return {text.begin(), text.end()};
}

} // namespace

FitReport ImportMidiSong(const MidiFile& file, const MidiImportOptions& o, Tabs& song) {
  const MidiTiming timing(file);
  const std::vector<MidiNote> all = ReadMidiNotes(file);
  const auto& tracks = file.midiTracks();
  const std::vector<int> pitches = o.tuning.Pitches(o.tines);
  // The range serves only to score the tracks. A pitch inside it may still have no tine of its
  // own.
  const int lowest = *std::min_element(pitches.begin(), pitches.end());
  const int highest = *std::max_element(pitches.begin(), pitches.end());

  std::vector<MidiNote> melody;
  int nameTrack = 0;
  // A given track wins over a given channel, and the score is used only when neither was named.
  if (o.track) {
    // The negative case is tested first, because the cast would turn -1 into a huge index.
    if (*o.track < 0 || static_cast<std::size_t>(*o.track) >= tracks.size())
      throw std::invalid_argument("--track " + std::to_string(*o.track) + ": the file has " +
                                  std::to_string(tracks.size()) + " tracks (0 to " +
                                  std::to_string(int(tracks.size()) - 1) + ")");
    std::copy_if(all.begin(), all.end(), std::back_inserter(melody),
                 [&](const MidiNote& n) { return n.track == *o.track; });
    nameTrack = *o.track;
  } else if (o.channel) {
    std::copy_if(all.begin(), all.end(), std::back_inserter(melody),
                 [&](const MidiNote& n) { return n.channel == *o.channel; });
    // A channel may be spread over several tracks, so the track of its first note provides the
    // name.
    if (!melody.empty())
      nameTrack = melody.front().track;
  } else {
    // For each track, the notes within the model's range and then all its notes. Pairs compare in
    // that order, so (12, 20) beats both (10, 90) and (12, 15): range decides, and the total only
    // breaks ties.
    std::vector<std::pair<int, int>> score(tracks.size(), {0, 0});
    for (const MidiNote& n : all) {
      if (n.channel == kPercussionChannel)
        continue;
      score[static_cast<std::size_t>(n.track)].first +=
          n.pitch >= lowest && n.pitch <= highest ? 1 : 0;
      score[static_cast<std::size_t>(n.track)].second += 1;
    }
    const auto best = std::max_element(score.begin(), score.end()); // the first of equals
    nameTrack = static_cast<int>(best - score.begin());
    // A file without tracks leaves best at the end, which must not be read. A total of 0 means
    // that the track has nothing but percussion or no notes, and the melody stays empty.
    if (best != score.end() && best->second > 0)
      std::copy_if(all.begin(), all.end(), std::back_inserter(melody), [&](const MidiNote& n) {
        // Percussion is filtered again here, since one track can mix channels.
        return n.track == nameTrack && n.channel != kPercussionChannel;
      });
  }
  // Only a choice the user made is an error when it yields no notes; otherwise the empty melody
  // goes on to FitSong. Channels are shown from 1, so a stored 9 reads as 10.
  if (melody.empty() && (o.track || o.channel))
    throw std::invalid_argument(o.track
                                    ? "track " + std::to_string(*o.track) + " has no note"
                                    : "channel " + std::to_string(*o.channel + 1) + " has no note");

  // Microseconds per quarter note become seconds per beat: 500000 gives 0.5.
  std::vector<FitTempo> tempos;
  for (const MidiTiming::Tempo& t : timing.tempos())
    tempos.push_back({timing.beats(t.tick), double(t.microsPerQuarter) / 1e6});

  FitOptions fit;
  fit.tines = o.tines;
  fit.tuning = o.tuning;
  fit.transpose = o.transpose;
  fit.gridPerBeat = o.gridPerBeat;
  // The first track's name is the file's title; a melody's own name is the next best.
  if (!tracks.empty())
    fit.name = trackNameOf(tracks.front());
  if (fit.name.empty() && !tracks.empty())
    fit.name = trackNameOf(tracks[std::size_t(nameTrack)]);
  if (fit.name.empty())
    fit.name = o.fallbackName;
  return FitSong(fitNotesOf(melody, timing), tempos, fit, song);
}

void ExportSongMidi(const Tabs& song, MidiFile& file) {
  // At least one tine, so that a song with no count still asks the tuning for a pitch.
  const int tines = std::max(1, song.totalNotes);
  const Tuning tuning = SongTuning(song);
  std::vector<int> pitches;
  try {
    pitches = tuning.Pitches(tines);
  } catch (const std::invalid_argument&) {
    // A tuning that cannot serve this number of tines gives way to C major, and the export goes
    // on.
    pitches = Tuning::CMajor().Pitches(tines);
  }
  // The step is a divisor further down, so a zero or negative one is replaced by 0.4 s.
  const double step = song.timeStep() > 0 ? double(song.timeStep()) : 0.4;

  file.timeDivision = kExportDivision;
  auto& tracks = file.midiTracks();
  tracks.clear();
  // Sized before the references to the two tracks are taken, since growing the vector later would
  // leave them dangling.
  tracks.resize(2);
  auto& meta = tracks[0].midiEvents;
  // Among meta events 0x03 is a track name, 0x51 a tempo and 0x58 a time signature.
  meta.push_back(std::make_unique<MetaMidiEvent>(0, 0x03, textBytes(song.Name)));
  // A tempo event holds three bytes: a quarter note of at most 16.7 s.
  const auto micros =
      static_cast<std::uint32_t>(std::clamp<long long>(std::llround(step * 1e6), 1, 0xFFFFFF));
  // The highest byte goes first: a step of 0.4 s is 400000 microseconds, or 0x061A80, and is
  // stored as 06 1A 80.
  meta.push_back(std::make_unique<MetaMidiEvent>(
      0, 0x51,
      std::vector<std::uint8_t>{static_cast<std::uint8_t>(micros >> 16),
                                static_cast<std::uint8_t>(micros >> 8),
                                static_cast<std::uint8_t>(micros)}));
  // The count of beats has one byte to fit in. The 2 after it is a power of two, which makes the
  // beat a quarter note.
  const int beatsPerBar = std::clamp(song.tactHits, 1, 255);
  meta.push_back(std::make_unique<MetaMidiEvent>(
      0, 0x58, std::vector<std::uint8_t>{static_cast<std::uint8_t>(beatsPerBar), 2, 24, 8}));

  auto& notes = tracks[1].midiEvents;
  notes.push_back(std::make_unique<MetaMidiEvent>(0, 0x03, textBytes("kalimba")));
  // General MIDI's kalimba.
  notes.push_back(std::make_unique<MessageMidiEvent>(0, 0, NormalType::Program, 108, 0));

  std::vector<std::int64_t> lengths;
  // In ticks, a skipped tab takes no time, a tab with useTime takes its own time, and the others
  // take one step. With a step of 0.4 s, a time of 0.6 s gives 720; a negative time counts as 0.
  for (const TabInfo& s : song.tabs)
    lengths.push_back(s.skip      ? 0
                      : s.useTime ? std::max<std::int64_t>(
                                        0, std::llround(double(s.time) / step * kExportDivision))
                                  : kExportDivision);
  std::int64_t now = 0;
  for (std::size_t i = 0; i < song.tabs.size(); ++i) {
    std::int64_t length = lengths[i];
    // A tab without length sounds as long as the next tab that has one, or for a single tick if
    // none follows. Lengths 0, 0, 480 make all three tabs start together and sound for 480 ticks.
    for (std::size_t j = i + 1; length == 0 && j < lengths.size(); ++j)
      length = lengths[j];
    length = std::max<std::int64_t>(length, 1);
    std::vector<int> keys;
    for (const std::int32_t n : song.tabs[i].TabNumsInts)
      if (const std::int32_t tine = Tabs::TineOfTab(n, tines); tine >= 0)
        keys.push_back(pitches[static_cast<std::size_t>(tine)]);
    std::sort(keys.begin(), keys.end());
    // unique drops only equal neighbours, hence the sort. Without this, two tines of the same
    // pitch would start one key twice at the same moment.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const int key : keys) {
      // A MIDI key has seven bits, so a pitch outside 0 to 127 is moved to the nearer end.
      const auto k = static_cast<std::uint8_t>(std::clamp(key, 0, 127));
      notes.push_back(std::make_unique<MessageMidiEvent>(now, 0, NormalType::NoteON, k, 96));
      notes.push_back(
          std::make_unique<MessageMidiEvent>(now + length, 0, NormalType::NoteOFF, k, 64));
    }
    // Moves on by the tab's own length, not the borrowed one, which is what lets a tab without
    // length start together with the next.
    now += lengths[i];
  }
  // Needed because each note's end was added right after its start, ahead of the other starts in
  // the same chord.
  file.sortTrackEvents();
}

MidiSong ReadMidiSong(const std::string& path, const MidiImportOptions& options) {
  try {
    // The size is checked before loading, so an oversized file is never expanded in memory.
    checkInputFile(path, kMidiFileLimit);
  } catch (const NotAnInputFile& e) {
    throw std::runtime_error("'" + path + "' " + e.what() +
                             ", the most a MIDI file to turn into a song may hold");
  } catch (const InputFileError&) {
    // Missing or unreadable: the loader says so.
  }
  MidiFile file;
  MidiSong out;
  try {
    file.loadMidiFromFile(path);
    out.report = ImportMidiSong(file, options, out.song);
  } catch (const std::exception& e) {
    // Whatever loading or importing throws, a wrong track number included, leaves here as a
    // std::runtime_error that begins with the path.
    throw std::runtime_error(path + ": " + e.what());
  }
  // A refusal is returned, not thrown, and the song is filled in all the same, so callers have to
  // look at refused before they use it. Only the first reason that applies is given.
  if (out.report.kept == 0)
    out.refused = path + ": no note of the melody can be played on the " +
                  std::to_string(options.tines) + "-tine model; nothing written";
  else if (out.report.steps > kSongStepLimit)
    out.refused = fmt::format("{}: the song would have {} steps, more than the {} a song may "
                              "have; nothing written",
                              path, out.report.steps, kSongStepLimit);
  else if (out.report.seconds > kSongSecondsLimit)
    out.refused = fmt::format("{}: the song would last {:.0f} s, longer than the {:.0f} s (an "
                              "hour) a song may last; nothing written",
                              path, out.report.seconds, kSongSecondsLimit);
  return out;
}

} // namespace kalimba::host
