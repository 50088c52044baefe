/*
 * Loads a whole soundfont into memory and turns one preset into playable zones. The constructor
 * walks the RIFF chunks, copies the preset, instrument and sample tables, and notes where the
 * sample data sits. Later, zones() follows the tables from preset to preset zones, to instruments,
 * to instrument zones, to sample headers, combining the generators of both levels. Sample data is
 * converted only at that last step, by readPcm or readCompressed. Broken references throw with the
 * file's path in the message.
 */
#include "platform/audio/sound_font.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

namespace kalimba {

namespace {

// Record sizes in bytes. The preset, instrument and sample tables end in a terminator record,
// which is why the index checks below use i + 1 against the record count.
constexpr size_t kPhdrSize = 38, kBagSize = 4, kGenSize = 4, kInstSize = 22, kShdrSize = 46;
// A sample type's flag for an Ogg Vorbis stream in place of 16-bit points.
constexpr uint16_t kCompressedSample = 0x10;

// Generator numbers the tines use.
enum Gen : uint16_t {
  kDelayVolEnv = 33,
  kAttackVolEnv = 34,
  kHoldVolEnv = 35,
  kDecayVolEnv = 36,
  kSustainVolEnv = 37,
  kInstrument = 41,
  kKeyRange = 43,
  kVelocityRange = 44,
  kInitialAttenuation = 48,
  kCoarseTune = 51,
  kFineTune = 52,
  kSampleId = 53,
  kSampleModes = 54,
  kOverridingRootKey = 58,
  kGenCount = 61,
};

uint32_t U32(const unsigned char* p) {
  // The top byte is widened first, because shifting a value of 128 or more by 24 would not fit in
  // a signed int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
int16_t S16(const unsigned char* p) {
  return static_cast<int16_t>(U16(p));
}

std::string Name20(const unsigned char* p) {
  std::string s(reinterpret_cast<const char*>(p), 20);
  // A name that fills all 20 bytes has no terminator of its own; the string's own one stops strlen
  // there.
  s.resize(std::strlen(s.c_str()));
  return s;
}

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

double Timecents(int16_t tc) {
  // The scale is logarithmic, 1200 to a doubling: 0 is 1 s, 1200 is 2 s, -1200 is half a second.
  // At -12000 and below the stage is dropped to exactly 0 rather than about 1 ms.
  return tc <= -12000 ? 0.0 : std::pow(2.0, tc / 1200.0);
}

} // namespace

// The generator values of one zone; unset ones fall back to a global zone, then defaults.
struct SoundFont::Generators {
  std::optional<int16_t> value[kGenCount];
  void set(uint16_t oper, int16_t amount) {
    if (oper < kGenCount)
      value[oper] = amount;
  }
  bool has(Gen g) const { return value[g].has_value(); }
  int16_t get(Gen g, int16_t fallback) const { return value[g].value_or(fallback); }
  // Key and velocity ranges are two bytes, low then high.
  std::pair<int, int> range(Gen g) const {
    if (!value[g])
      return {0, 127};
    // Made unsigned before the shift, so a high byte of 128 or more does not turn negative. 0x7F3C
    // gives keys 60 to 127.
    auto v = static_cast<uint16_t>(*value[g]);
    return {v & 0xff, v >> 8};
  }
  Generators over(const Generators& global) const {
    Generators out = global;
    for (int i = 0; i < kGenCount; ++i)
      if (value[i])
        out.value[i] = value[i];
    // The zone's own values win; the global zone fills only those left unset.
    return out;
  }
};

SoundFont::SoundFont(const std::string& path, SampleBank::SoundDataDecoder decode)
    : path_(path), decode_(std::move(decode)) {
  auto fail = [&](const std::string& what) { throw std::runtime_error(path_ + ": " + what); };
  std::ifstream in(path, std::ios::binary);
  if (!in)
    fail("cannot open the soundfont");
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  in.seekg(0, std::ios::beg);
  if (length < 0)
    fail("cannot read the soundfont");
  file_.resize(static_cast<size_t>(length));
  if (!in.read(reinterpret_cast<char*>(file_.data()), length))
    fail("cannot read the soundfont");
  const std::vector<unsigned char>& file = file_;
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
      std::memcmp(file.data() + 8, "sfbk", 4) != 0)
    fail("not a soundfont (no RIFF sfbk header)");

  const unsigned char* smpl = nullptr;
  size_t smplSize = 0;
  const unsigned char* sm24 = nullptr;
  size_t sm24Size = 0;
  bool compressed = false;
  // Walks the chunks of [begin, end), descending into LIST chunks.
  auto walk = [&](auto&& self, size_t begin, size_t end) -> void {
    size_t at = begin;
    while (at + 8 <= end) {
      std::string id(reinterpret_cast<const char*>(&file[at]), 4);
      size_t size = U32(&file[at + 4]);
      size_t body = at + 8;
      // Compared by subtraction, so a huge size cannot wrap around. The loop condition already
      // ensures that body is not past end.
      if (size > end - body)
        fail("chunk \"" + id + "\" at byte " + std::to_string(at) + " runs past its end");
      const unsigned char* p = &file[body];
      if (id == "LIST" && size >= 4)
        self(self, body + 4, body + size);
      else if (id == "ifil" && size >= 4)
        compressed = U16(p) >= 3;
      else if (id == "smpl")
        smpl = p, smplSize = size;
      else if (id == "sm24")
        sm24 = p, sm24Size = size;
      else if (id == "phdr")
        phdr_.assign(p, p + size);
      else if (id == "pbag")
        pbag_.assign(p, p + size);
      else if (id == "pgen")
        pgen_.assign(p, p + size);
      else if (id == "inst")
        inst_.assign(p, p + size);
      else if (id == "ibag")
        ibag_.assign(p, p + size);
      else if (id == "igen")
        igen_.assign(p, p + size);
      else if (id == "shdr")
        shdr_.assign(p, p + size);
      // Chunks are padded to an even length, and the pad byte is not counted in the size.
      at = body + size + (size & 1);
    }
  };
  // The size field leaves out the first 8 bytes, hence the 8 added. The smaller of the two limits
  // ignores bytes after the RIFF data and keeps the walk inside a truncated file.
  walk(walk, 12, std::min<size_t>(file.size(), 8 + static_cast<size_t>(U32(&file[4]))));

  compressed_ = compressed;
  if (compressed && !decode_)
    fail("its samples are compressed, which this program does not decode; use an .sf2 file");
  if (!smpl)
    fail("no sample data (smpl chunk)");
  if (phdr_.size() < 2 * kPhdrSize || shdr_.size() < kShdrSize || inst_.size() < kInstSize ||
      pbag_.empty() || ibag_.empty())
    fail("missing or empty preset, instrument or sample tables");

  // Kept as offsets rather than pointers, so they still hold if the object, and with it the file
  // buffer, is copied.
  smplAt_ = static_cast<size_t>(smpl - file_.data());
  smplSize_ = smplSize;
  sampleCount_ = smplSize / 2;
  // The extra low bytes come one per sample point. They are used only when there are enough for
  // every point; otherwise the samples stay 16-bit.
  wide_ = sm24 && sm24Size >= sampleCount_;
  sm24At_ = wide_ ? static_cast<size_t>(sm24 - file_.data()) : 0;

  // Stops before the terminator. An index into presets_ is therefore also the index of its phdr_
  // record, which zones() relies on.
  for (size_t i = 0; i + 1 < phdr_.size() / kPhdrSize; ++i) {
    const unsigned char* p = &phdr_[i * kPhdrSize];
    presets_.push_back({Name20(p), U16(p + 22), U16(p + 20)});
  }
}

void SoundFont::readPcm(const unsigned char* sh, SampleZone& z) const {
  const uint32_t start = U32(sh + 20), end = U32(sh + 24);
  if (start >= end || end > sampleCount_)
    throw std::runtime_error(path_ + ": sample \"" + Name20(sh) +
                             "\" lies outside the sample data");
  z.samples.resize(end - start);
  for (uint32_t i = start; i < end; ++i) {
    // The 16-bit point becomes the upper part of a 24-bit value, with the sm24 byte below it. A
    // point of 16384 becomes 4194304, which divided by 8388608 gives 0.5.
    int32_t v = S16(&file_[smplAt_ + 2 * size_t{i}]) * 256 + (wide_ ? file_[sm24At_ + i] : 0);
    z.samples[i - start] = static_cast<float>(v / 8388608.0);
  }
}

void SoundFont::readCompressed(const unsigned char* sh, SampleZone& z) const {
  // A compressed sample's start and end are bytes of the sample data, not sample points.
  const uint32_t start = U32(sh + 20), end = U32(sh + 24);
  const std::string name = "sample \"" + Name20(sh) + "\"";
  if (start >= end || end > smplSize_)
    throw std::runtime_error(path_ + ": " + name + " lies outside the sample data");
  SampleZone decoded;
  try {
    decoded = decode_(std::span(file_).subspan(smplAt_ + start, end - start));
  } catch (const std::exception& e) {
    // Rethrown because the decoder sees only bytes and cannot name the file or sample.
    throw std::runtime_error(path_ + ": " + name + " cannot be decoded (" + e.what() + ")");
  }
  if (decoded.samples.empty())
    throw std::runtime_error(path_ + ": " + name + " decodes to no samples");
  z.samples = std::move(decoded.samples);
  // The decoded stream's own rate overrides the one zones() took from the sample header.
  if (decoded.rate > 0)
    z.rate = decoded.rate;
}

std::vector<SampleZone> SoundFont::zones(const std::string& preset) const {
  auto fail = [&](const std::string& what) { throw std::runtime_error(path_ + ": " + what); };
  std::optional<size_t> chosen;
  char* endp = nullptr;
  long number = preset.empty() ? -1 : std::strtol(preset.c_str(), &endp, 10);
  // Only text that strtol consumes to its end counts as a number: "12" selects program 12, while
  // "12 tines" is compared as a name.
  bool numeric = !preset.empty() && endp && *endp == '\0';
  for (size_t i = 0; i < presets_.size(); ++i) {
    const Preset& p = presets_[i];
    bool match = preset.empty() ? true : numeric ? p.program == number : SameText(p.name, preset);
    if (!match)
      continue;
    if (!chosen ||
        (preset.empty() && std::pair(p.bank, p.program) <
                               std::pair(presets_[*chosen].bank, presets_[*chosen].program)))
      chosen = i;
    // A name or number settles on the first match in file order. An empty request must see all
    // presets to find the lowest bank and program.
    if (!preset.empty())
      break;
  }
  if (!chosen)
    fail("no preset \"" + preset + "\"");

  // Reads the zones [bagBegin, bagEnd) of a bag table; the first is global when it lacks `last`.
  auto readZones = [&](const std::vector<unsigned char>& bags,
                       const std::vector<unsigned char>& gens, size_t bagBegin, size_t bagEnd,
                       Gen last) {
    std::vector<Generators> zones;
    Generators global;
    const size_t bagCount = bags.size() / kBagSize;
    for (size_t b = bagBegin; b < bagEnd; ++b) {
      // A zone's generators end where the next bag's begin, so the bag after it must exist too.
      if (b + 1 >= bagCount)
        fail("a zone points past the bag table");
      size_t g0 = U16(&bags[b * kBagSize]);
      size_t g1 = U16(&bags[(b + 1) * kBagSize]);
      if (g1 < g0 || g1 > gens.size() / kGenSize)
        fail("a zone points past the generator table");
      Generators z;
      for (size_t g = g0; g < g1; ++g)
        z.set(U16(&gens[g * kGenSize]), S16(&gens[g * kGenSize + 2]));
      // In a preset zone `last` is the instrument, in an instrument zone the sample. A later zone
      // without it leads nowhere and is dropped.
      if (!z.has(last)) {
        if (b == bagBegin)
          global = z;
        continue;
      }
      zones.push_back(z.over(global));
    }
    return zones;
  };

  // The zones run up to the next record's first bag. That record exists, because presets_ leaves
  // out the terminator.
  const unsigned char* ph = &phdr_[*chosen * kPhdrSize];
  std::vector<Generators> presetZones =
      readZones(pbag_, pgen_, U16(ph + 24), U16(ph + kPhdrSize + 24), kInstrument);
  const size_t instCount = inst_.size() / kInstSize;
  const size_t sampleCount = shdr_.size() / kShdrSize;
  std::vector<SampleZone> out;
  for (const Generators& pz : presetZones) {
    size_t ii = static_cast<uint16_t>(pz.get(kInstrument, 0));
    if (ii + 1 >= instCount)
      fail("a preset zone names instrument " + std::to_string(ii) + ", which does not exist");
    const unsigned char* in = &inst_[ii * kInstSize];
    auto [pLow, pHigh] = pz.range(kKeyRange);
    auto [pSoft, pHard] = pz.range(kVelocityRange);
    for (const Generators& iz :
         readZones(ibag_, igen_, U16(in + 20), U16(in + kInstSize + 20), kSampleId)) {
      size_t si = static_cast<uint16_t>(iz.get(kSampleId, 0));
      if (si + 1 >= sampleCount)
        fail("an instrument zone names sample " + std::to_string(si) + ", which does not exist");
      const unsigned char* sh = &shdr_[si * kShdrSize];
      auto [iLow, iHigh] = iz.range(kKeyRange);
      SampleZone z;
      z.keyLow = std::max(pLow, iLow);
      z.keyHigh = std::min(pHigh, iHigh);
      auto [iSoft, iHard] = iz.range(kVelocityRange);
      z.velocityLow = std::max(pSoft, iSoft);
      z.velocityHigh = std::min(pHard, iHard);
      // The two levels' ranges are intersected. A preset zone for keys 0 to 59 over an instrument
      // zone for 60 to 127 gives 60 to 59, which is empty and skipped.
      if (z.keyLow > z.keyHigh || z.velocityLow > z.velocityHigh)
        continue;
      int16_t root = iz.get(kOverridingRootKey, -1);
      z.rootKey = root >= 0 && root <= 127 ? root : sh[40];
      // Coarse tuning is in semitones, the rest in cents, and the header's correction byte is
      // signed. Coarse -1, fine 20 and correction -5 give -85 cents.
      z.tuneCents = (iz.get(kCoarseTune, 0) + pz.get(kCoarseTune, 0)) * 100.0 +
                    iz.get(kFineTune, 0) + pz.get(kFineTune, 0) + static_cast<int8_t>(sh[41]);
      z.rate = static_cast<int>(U32(sh + 36));
      if (z.rate <= 0)
        fail("sample \"" + Name20(sh) + "\" has no sample rate");
      // Loop points count from the sample's own start; a compressed sample's are so already.
      std::int64_t loopStart = U32(sh + 28), loopEnd = U32(sh + 32);
      // The flag is tested for each sample, since a version 3 file may also hold plain 16-bit
      // ones.
      if (compressed_ && (U16(sh + 44) & kCompressedSample)) {
        readCompressed(sh, z);
      } else {
        readPcm(sh, z);
        loopStart -= U32(sh + 20), loopEnd -= U32(sh + 20);
      }
      const auto length = static_cast<std::int64_t>(z.samples.size());
      int mode = (iz.get(kSampleModes, 0) | pz.get(kSampleModes, 0)) & 3;
      // Bad loop points make the zone play unlooped instead of failing the load. The bounds are
      // signed 64-bit, so a loop starting before its sample shows as negative. The minimum length
      // of two frames also keeps the modulo in SampleBank::MakeClip from dividing by zero.
      z.loops = (mode == 1 || mode == 3) && loopStart >= 0 && loopEnd <= length &&
                loopEnd > loopStart + 1;
      z.loopStart = z.loops ? loopStart : 0;
      z.loopEnd = z.loops ? loopEnd : 0;
      // Preset generators add to the instrument's, in timecents and centibels.
      auto sum = [&](Gen g, int16_t fallback) {
        // Two 16-bit values can add up to more than 16 bits hold: 20000 + 20000 is limited to
        // 32767 rather than wrapping negative.
        return static_cast<int16_t>(std::clamp(iz.get(g, fallback) + pz.get(g, 0), -32768, 32767));
      };
      // The zone has no separate delay, so it is folded into the attack. Each is converted to
      // seconds first, because adding timecents would multiply the times.
      z.attack = Timecents(sum(kAttackVolEnv, -12000)) + Timecents(sum(kDelayVolEnv, -12000));
      z.hold = Timecents(sum(kHoldVolEnv, -12000));
      z.decay = Timecents(sum(kDecayVolEnv, -12000));
      // Ten centibels make a decibel, so 300 means a sustain 30 dB below full.
      z.sustainDb = std::clamp(sum(kSustainVolEnv, 0) / 10.0, 0.0, 144.0);
      z.gainDb = -std::clamp(sum(kInitialAttenuation, 0) / 10.0, 0.0, 144.0);
      out.push_back(std::move(z));
    }
  }
  // Reached when no preset zone leads to an instrument zone with an overlapping range, so callers
  // never receive an empty list.
  if (out.empty())
    fail("preset \"" + presets_[*chosen].name + "\" has no playable zones");
  return out;
}

} // namespace kalimba
