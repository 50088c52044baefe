/*
 * Turns tunings, held as note names, into clips and hands them to a model's tines. Names are the
 * stored form; NoteNumber converts them to pitches for checking and comparing. ApplyTuning,
 * RetuneTine and ApplyVoice share one pattern: build a new note list beside the old one, swap it
 * into the controller, then pass its clips to the tines' voices. The controller's samples decide
 * whether a clip is sampled or synthesised, so a voice chosen once carries into later tunings.
 */
#include "instrument/tuning.h"

#include <cmath>
#include <stdexcept>

#include "instrument/instrument_types.h"
#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/audio/sample_bank.h"
#include "platform/audio/tine_synth.h"
#include "platform/audio/voice.h"
#include "platform/scene/scene_object.h"

namespace kalimba {

namespace {

// Enough notes for the largest model.
constexpr std::size_t kPresetNotes = 21;

// kPresetNotes notes of a scale upward from `first`, as MIDI numbers of the scale's steps.
Tuning tuningFromScale(std::string name, int first, std::initializer_list<int> steps) {
  Tuning t{std::move(name), {}};
  int pitch = first;
  while (t.notes.size() < kPresetNotes) {
    for (const int step : steps) {
      // The count can be reached in the middle of a pass. Five-step scales need this: four passes
      // give 20 notes and the fifth stops after one.
      if (t.notes.size() == kPresetNotes)
        break;
      t.notes.push_back(NoteName(pitch));
      pitch += step;
    }
  }
  return t;
}

} // namespace

Tuning Tuning::CMajor() {
  return tuningFromScale("c-major", 60, {2, 2, 1, 2, 2, 2, 1});
}

// Tuned down a fourth from C major, as a retuned instrument is: the same tine lengths, G3 at the
// longest.
Tuning Tuning::GMajor() {
  return tuningFromScale("g-major", 55, {2, 2, 1, 2, 2, 2, 1});
}

Tuning Tuning::AMinorPentatonic() {
  // The steps add up to 12, so each pass starts an octave higher: 57, 60, 62, 64, 67, then 69.
  return tuningFromScale("a-minor-pentatonic", 57, {3, 2, 2, 3, 2});
}

Tuning Tuning::FromSetting(int value) {
  switch (value) {
  case 1:
    return GMajor();
  case 2:
    return AMinorPentatonic();
  default:
    return CMajor();
  }
}

Tuning Tuning::Parse(std::string_view text) {
  // Presets match by exact text, case included, and come before any reading as notes.
  for (const Tuning& preset : {CMajor(), GMajor(), AMinorPentatonic()})
    if (text == preset.name)
      return preset;
  Tuning t;
  std::size_t at = 0;
  while (at < text.size()) {
    // Skipping separators one at a time lets runs of them pass: "G3, A3,,B3" reads as three notes.
    if (text[at] == ',' || text[at] == ' ') {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && text[end] != ',' && text[end] != ' ')
      ++end;
    const std::string_view note = text.substr(at, end - at);
    if (NoteNumber(note) < 0)
      throw std::invalid_argument("'" + std::string(note) +
                                  "' is not a note name (C4, F#5, Bb3) nor c-major, g-major or "
                                  "a-minor-pentatonic");
    t.notes.emplace_back(note);
    at = end;
  }
  // Empty text, or text of separators alone, gets here without a note.
  if (t.notes.empty())
    throw std::invalid_argument("a tuning needs c-major, g-major, a-minor-pentatonic or a list "
                                "of note names");
  // Joins with commas whatever the input used, so "G3 A3" is named "G3,A3".
  for (const std::string& n : t.notes)
    t.name += (t.name.empty() ? "" : ",") + n;
  return t;
}

std::vector<int> Tuning::Pitches(int tines) const {
  if (tines < 0 || static_cast<std::size_t>(tines) > notes.size())
    throw std::invalid_argument("the tuning " + name + " has " + std::to_string(notes.size()) +
                                " notes; the " + std::to_string(tines) + "-tine model needs " +
                                std::to_string(tines));
  std::vector<int> pitches;
  for (int i = 0; i < tines; ++i)
    pitches.push_back(NoteNumber(notes[static_cast<std::size_t>(i)]));
  return pitches;
}

bool Tuning::SameOn(const Tuning& other, int tines) const {
  // A negative count becomes a huge unsigned one, so the size test below answers false.
  const auto n = static_cast<std::size_t>(tines);
  if (notes.size() < n || other.notes.size() < n)
    return false;
  for (std::size_t i = 0; i < n; ++i)
    if (NoteNumber(notes[i]) != NoteNumber(other.notes[i]))
      return false;
  return true;
}

int NoteNumber(std::string_view name) {
  const std::optional<double> f = TineSynth::NoteFrequency(name);
  if (!f)
    return -1;
  // 440 Hz is note 69 and each doubling adds 12, so 880 Hz gives 81. Rounding absorbs the small
  // error of the logarithm, which plain truncation could turn into the note below.
  return static_cast<int>(std::lround(69.0 + 12.0 * std::log2(*f / 440.0)));
}

std::string NoteName(int number) {
  static constexpr const char* kNames[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                           "F#", "G",  "G#", "A",  "A#", "B"};
  // Integer division truncates toward zero, so negative numbers are shifted by 11 first to round
  // down. For -1 that is -12 / 12 - 1 = -2, and the pitch class below is 11, giving "B-2".
  const int octave = number >= 0 ? number / 12 - 1 : (number - 11) / 12 - 1;
  const int pitchClass = ((number % 12) + 12) % 12;
  return kNames[pitchClass] + std::to_string(octave);
}

std::shared_ptr<NoteList> MakeNoteList(const Tuning& tuning, int tines, float brightness,
                                       const SampleBank* samples) {
  // Called only for its exception: it proves the tuning has enough notes before the loop indexes
  // them.
  tuning.Pitches(tines);
  auto list = std::make_shared<NoteList>();
  for (int i = 0; i < tines; ++i) {
    auto clip = std::make_shared<ClipAsset>();
    clip->note = tuning.notes[static_cast<std::size_t>(i)];
    clip->brightness = brightness;
    TineNote note{clip->note, brightness, {}};
    clip->clip = samples ? samples->MakeClip(note) : TineSynth::MakeClip(note);
    list->notes.push_back(std::move(clip));
  }
  return list;
}

namespace {

void giveTinesTheirClips(NoteController& controller) {
  const auto& notes = controller.noteList->notes;
  const auto tines = controller.Behaviours();
  // Stops at the shorter of the two lists, since tines and notes may differ in number.
  for (std::size_t i = 0; i < tines.size() && i < notes.size(); ++i) {
    NoteBehaviour* tine = tines[i].get();
    if (!tine || !notes[i])
      continue;
    // The tine's assigned source comes first; otherwise a Voice on its own object is used.
    Voice* voice =
        tine->m_AudioSource ? tine->m_AudioSource.get() : tine->object().getComponent<Voice>();
    if (voice)
      voice->setClip(notes[i]->clip);
  }
}

} // namespace

void ApplyTuning(NoteController& controller, const Tuning& tuning) {
  // The first note's brightness is carried over to the whole new list, with 0.5 when there is none
  // to read.
  float brightness = 0.5f;
  if (controller.noteList && !controller.noteList->notes.empty() &&
      controller.noteList->notes.front())
    brightness = controller.noteList->notes.front()->brightness;
  // If the tuning is too short this throws before the assignment, and the model keeps its old
  // list.
  controller.noteList =
      MakeNoteList(tuning, controller.NoteNums, brightness, controller.samples.get());
  giveTinesTheirClips(controller);
}

void RetuneTine(NoteController& controller, int index, const std::string& note) {
  if (NoteNumber(note) < 0)
    throw std::invalid_argument("'" + note + "' is not a note name");
  if (!controller.noteList || index < 0 ||
      static_cast<std::size_t>(index) >= controller.noteList->notes.size() ||
      !controller.noteList->notes[static_cast<std::size_t>(index)])
    throw std::invalid_argument("the model has no tine " + std::to_string(index));
  // Copies the list but not its assets: the other entries still point to the same clips, and just
  // the asset at this index is duplicated before being changed.
  auto list = std::make_shared<NoteList>(*controller.noteList);
  auto& asset = list->notes[static_cast<std::size_t>(index)];
  auto clip = std::make_shared<ClipAsset>(*asset);
  clip->note = note;
  TineNote wanted{note, clip->brightness, {}};
  // A decay of 0 or less means the clip sets none, so the TineNote's own default stands.
  if (clip->decay > 0)
    wanted.decay = clip->decay;
  clip->clip =
      controller.samples ? controller.samples->MakeClip(wanted) : TineSynth::MakeClip(wanted);
  asset = std::move(clip);
  controller.noteList = std::move(list);
  giveTinesTheirClips(controller);
}

void ApplyVoice(NoteController& controller, std::shared_ptr<const SampleBank> samples) {
  // Stored even when there is no note list yet, so a later ApplyTuning builds its clips from these
  // samples.
  controller.samples = std::move(samples);
  if (!controller.noteList)
    return;
  auto list = std::make_shared<NoteList>();
  for (const auto& asset : controller.noteList->notes) {
    if (!asset) {
      // Empty entries are kept in place, because tines and notes are matched by position.
      list->notes.push_back(nullptr);
      continue;
    }
    // Starting from a copy of each asset keeps its note, brightness and decay, so tines retuned
    // one by one stay retuned.
    auto clip = std::make_shared<ClipAsset>(*asset);
    TineNote note{clip->note, clip->brightness, {}};
    if (clip->decay > 0)
      note.decay = clip->decay;
    clip->clip =
        controller.samples ? controller.samples->MakeClip(note) : TineSynth::MakeClip(note);
    list->notes.push_back(std::move(clip));
  }
  controller.noteList = std::move(list);
  giveTinesTheirClips(controller);
}

} // namespace kalimba
