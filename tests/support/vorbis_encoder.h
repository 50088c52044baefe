/*
 * Encodes samples with libsndfile into a string instead of a file: callbacks give the library a
 * growing byte buffer with a position of its own, through which it can write, seek and read. A
 * failed open records a test failure and returns an empty string.
 */
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/sound_font_writer.h"

namespace kalimba::testing {

// Ogg Vorbis bytes of 16-bit mono points at kRate, made by libsndfile into memory.
inline std::string EncodeVorbis(const std::vector<int16_t>& pcm) {
  struct Out {
    std::string bytes;
    sf_count_t at = 0;
  } out;
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* p) {
    return static_cast<sf_count_t>(static_cast<Out*>(p)->bytes.size());
  };
  io.seek = [](sf_count_t offset, int whence, void* p) {
    Out& o = *static_cast<Out*>(p);
    const sf_count_t size = static_cast<sf_count_t>(o.bytes.size());
    o.at = (whence == SEEK_CUR ? o.at : whence == SEEK_END ? size : 0) + offset;
    return o.at;
  };
  io.read = [](void* to, sf_count_t count, void* p) {
    Out& o = *static_cast<Out*>(p);
    const sf_count_t n =
        std::max<sf_count_t>(0, std::min(count, static_cast<sf_count_t>(o.bytes.size()) - o.at));
    std::memcpy(to, o.bytes.data() + o.at, static_cast<size_t>(n));
    o.at += n;
    return n;
  };
  io.write = [](const void* from, sf_count_t count, void* p) {
    Out& o = *static_cast<Out*>(p);
    // Writes land at the current position, which may lie inside the bytes already there, so the
    // buffer grows only when the end is beyond it: 20 bytes at 90 of 100 make it 110 long.
    const auto end = static_cast<size_t>(o.at + count);
    if (o.bytes.size() < end)
      o.bytes.resize(end);
    std::memcpy(o.bytes.data() + o.at, from, static_cast<size_t>(count));
    o.at += count;
    return count;
  };
  io.tell = [](void* p) { return static_cast<Out*>(p)->at; };
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &out);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  if (!file)
    return {};
  double quality = 0.9;
  sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
  sf_writef_short(file, pcm.data(), static_cast<sf_count_t>(pcm.size()));
  // Closing writes out what the encoder still holds, so the bytes are complete only after it.
  sf_close(file);
  return out.bytes;
}

} // namespace kalimba::testing
