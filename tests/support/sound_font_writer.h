#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace kalimba::testing {

// Little-endian bytes for the files the tests write.
struct Bytes {
  std::string data;
  Bytes& u8(int v) {
    data.push_back(static_cast<char>(v & 0xff));
    return *this;
  }
  Bytes& u16(int v) { return u8(v).u8(v >> 8); }
  Bytes& u32(uint32_t v) {
    return u16(static_cast<int>(v & 0xffff)).u16(static_cast<int>(v >> 16));
  }
  Bytes& text(const std::string& s, size_t width) {
    std::string t = s;
    t.resize(width, '\0');
    data += t;
    return *this;
  }
  Bytes& raw(const std::string& s) {
    data += s;
    return *this;
  }
};

inline std::string Chunk(const std::string& id, const std::string& body) {
  Bytes b;
  b.raw(id).u32(static_cast<uint32_t>(body.size())).raw(body);
  if (body.size() & 1)
    b.u8(0);
  return b.data;
}

inline std::string List(const std::string& type, const std::string& body) {
  return Chunk("LIST", type + body);
}

constexpr int kRate = 44000;
constexpr int kPeriod = 440; // 100 Hz at kRate: whole periods loop without a seam

// Compresses one sample's points (at kRate) into the bytes a version 3 soundfont stores.
using SampleEncoder = std::function<std::string(const std::vector<int16_t>& pcm)>;

// A soundfont with one preset, "Kalimba" (program 108), whose instrument has two zones: keys
// 0..64 on a 100 Hz sine given root 60 and tuned +10 cents by the sample and -20 by the zone, and
// keys 65..127 on a 200 Hz sine given root 72. Both loop and fall 100 dB in 2 s. With `encode`,
// a version 3 file whose samples are stored compressed: their start and end are bytes of the
// sample data, their loop points count from their own start.
//
// With `velocities` (low zone's lowest and highest, then the high zone's), both zones hold every
// key and differ by velocity.
struct VelocityLayers {
  int lowSoft, lowHard, highSoft, highHard;
};
inline std::string TestFont(int version = 2, const SampleEncoder& encode = {},
                            const VelocityLayers* velocities = nullptr) {
  std::vector<int16_t> pcm;
  auto addSine = [&](int period, int periods) {
    size_t start = pcm.size();
    for (int n = 0; n < period * periods; ++n)
      pcm.push_back(
          static_cast<int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * n / period))));
    for (int n = 0; n < 46; ++n)
      pcm.push_back(0); // the format's zero guard after each sample
    return start;
  };
  size_t a = addSine(kPeriod, 20), b = addSine(kPeriod / 2, 40);
  Bytes smpl;
  if (!encode)
    for (int16_t v : pcm)
      smpl.u16(v);

  auto sample = [&](Bytes& s, const std::string& name, size_t start, int length, int root,
                    int correction) {
    size_t begin = start, end = start + static_cast<size_t>(length), loop = start;
    int type = 1;
    if (encode) {
      const std::string bytes = encode(std::vector<int16_t>(
          pcm.begin() + static_cast<std::ptrdiff_t>(start),
          pcm.begin() + static_cast<std::ptrdiff_t>(start + static_cast<size_t>(length))));
      begin = smpl.data.size(), end = begin + bytes.size(), loop = 0;
      smpl.raw(bytes);
      type |= 0x10;
    }
    s.text(name, 20).u32(static_cast<uint32_t>(begin)).u32(static_cast<uint32_t>(end));
    s.u32(static_cast<uint32_t>(loop + kPeriod * 2))
        .u32(static_cast<uint32_t>(loop + static_cast<size_t>(length)));
    s.u32(kRate).u8(root).u8(correction).u16(0).u16(type);
  };
  Bytes shdr;
  sample(shdr, "low", a, kPeriod * 20, 60, 10);
  sample(shdr, "high", b, kPeriod / 2 * 40, 72, 0);
  shdr.text("EOS", 20).u32(0).u32(0).u32(0).u32(0).u32(0).u8(0).u8(0).u16(0).u16(0);

  Bytes igen; // global zone, then one per sample
  igen.u16(36).u16(1200).u16(37).u16(1000).u16(54).u16(1);
  Bytes ibag;
  if (velocities) {
    const VelocityLayers& v = *velocities;
    igen.u16(43).u8(0).u8(127).u16(44).u8(v.lowSoft).u8(v.lowHard);
    igen.u16(52).u16(-20 & 0xffff).u16(53).u16(0);
    igen.u16(43).u8(0).u8(127).u16(44).u8(v.highSoft).u8(v.highHard).u16(53).u16(1);
    ibag.u16(0).u16(0).u16(3).u16(0).u16(7).u16(0).u16(10).u16(0);
  } else {
    igen.u16(43).u8(0).u8(64).u16(52).u16(-20 & 0xffff).u16(53).u16(0);
    igen.u16(43).u8(65).u8(127).u16(53).u16(1);
    ibag.u16(0).u16(0).u16(3).u16(0).u16(6).u16(0).u16(8).u16(0);
  }
  igen.u16(0).u16(0);
  Bytes inst;
  inst.text("tines", 20).u16(0).text("EOI", 20).u16(3);

  Bytes pgen;
  pgen.u16(41).u16(0).u16(0).u16(0);
  Bytes pbag;
  pbag.u16(0).u16(0).u16(1).u16(0);
  Bytes phdr;
  phdr.text("Kalimba", 20).u16(108).u16(0).u16(0).u32(0).u32(0).u32(0);
  phdr.text("EOP", 20).u16(0).u16(0).u16(1).u32(0).u32(0).u32(0);
  Bytes none;
  none.u32(0).u32(0).u16(0);

  Bytes ifil;
  ifil.u16(encode ? 3 : version).u16(1);
  std::string body =
      "sfbk" + List("INFO", Chunk("ifil", ifil.data) + Chunk("INAM", "test")) +
      List("sdta", Chunk("smpl", smpl.data)) +
      List("pdta", Chunk("phdr", phdr.data) + Chunk("pbag", pbag.data) + Chunk("pmod", none.data) +
                       Chunk("pgen", pgen.data) + Chunk("inst", inst.data) +
                       Chunk("ibag", ibag.data) + Chunk("imod", none.data) +
                       Chunk("igen", igen.data) + Chunk("shdr", shdr.data));
  return Chunk("RIFF", body);
}

} // namespace kalimba::testing
