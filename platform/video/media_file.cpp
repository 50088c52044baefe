/*
 * Reads media files through FFmpeg. Both entry points open the file into a local Input, which
 * closes it on return or throw. The length comes from the durations FFmpeg reports; the sound is
 * decoded packet by packet, each decoded frame being appended as interleaved floats.
 */
#include "platform/video/media_file.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace kalimba {

namespace {

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& what) {
  throw std::runtime_error("Cannot read " + file.string() + ": " + what);
}

// Owns the open file. When opening fails FFmpeg leaves the pointer null, and closing that does
// nothing.
struct Input {
  AVFormatContext* format = nullptr;
  ~Input() { avformat_close_input(&format); }
};

// Opened as a plain file only, whatever its name looks like.
void open(const std::filesystem::path& file, Input& input) {
  // This level holds for the whole process, not just this file.
  av_log_set_level(AV_LOG_QUIET);
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const std::string url = "file:" + file.string();
  const int opened = avformat_open_input(&input.format, url.c_str(), nullptr, &options);
  // Freed before the check, because fail() throws and the entries FFmpeg did not use would leak.
  av_dict_free(&options);
  if (opened < 0)
    fail(file, "not a sound or video file it can open");
  if (avformat_find_stream_info(input.format, nullptr) < 0)
    fail(file, "its streams cannot be read");
}

float sampleAt(const AVFrame& frame, int channel, int i) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const bool planar = av_sample_fmt_is_planar(format);
  const int channels = frame.ch_layout.nb_channels;
  const std::uint8_t* plane = frame.extended_data[planar ? channel : 0];
  // Planar sound has one plane per channel, packed sound one plane for all: sample 3 of channel 1
  // in packed stereo is at 3 * 2 + 1 = 7.
  const int at = planar ? i : i * channels + channel;
  switch (av_get_packed_sample_fmt(format)) {
  case AV_SAMPLE_FMT_U8:
    // Unsigned bytes have their silence at 128: 0 becomes -1 and 192 becomes 0.5.
    return (static_cast<float>(plane[at]) - 128.0f) / 128.0f;
  case AV_SAMPLE_FMT_S16:
    return static_cast<float>(reinterpret_cast<const std::int16_t*>(plane)[at]) / 32768.0f;
  case AV_SAMPLE_FMT_S32:
    return static_cast<float>(reinterpret_cast<const std::int32_t*>(plane)[at]) / 2147483648.0f;
  case AV_SAMPLE_FMT_FLT:
    return reinterpret_cast<const float*>(plane)[at];
  case AV_SAMPLE_FMT_DBL:
    return static_cast<float>(reinterpret_cast<const double*>(plane)[at]);
  default:
    return 0.0f;
  }
}

} // namespace

double MediaFile::seconds(const std::filesystem::path& file) {
  Input input;
  open(file, input);
  double longest = 0;
  for (unsigned i = 0; i < input.format->nb_streams; ++i) {
    const AVStream* stream = input.format->streams[i];
    // An unknown duration is a negative marker and is passed over. A known one counts time base
    // ticks: 90000 at 1/45000 s is 2 s.
    if (stream->duration > 0)
      longest =
          std::max(longest, static_cast<double>(stream->duration) * av_q2d(stream->time_base));
  }
  // Used only when no stream states its length; the container's is in units of 1/AV_TIME_BASE s.
  if (longest <= 0 && input.format->duration > 0)
    longest = static_cast<double>(input.format->duration) / AV_TIME_BASE;
  return longest;
}

MediaFile::Sound MediaFile::sound(const std::filesystem::path& file) {
  Input input;
  open(file, input);
  const AVCodec* decoder = nullptr;
  const int index = av_find_best_stream(input.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (index < 0 || !decoder)
    fail(file, "it has no sound");
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> codec(
      avcodec_alloc_context3(decoder), [](AVCodecContext* c) { avcodec_free_context(&c); });
  if (!codec ||
      avcodec_parameters_to_context(codec.get(), input.format->streams[index]->codecpar) < 0 ||
      avcodec_open2(codec.get(), decoder, nullptr) < 0)
    fail(file, "its sound cannot be decoded");
  Sound sound;
  sound.rate = codec->sample_rate;
  sound.channels = std::clamp(codec->ch_layout.nb_channels, 1, 2);
  if (sound.rate <= 0)
    fail(file, "its sound has no sample rate");
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(),
                                                        [](AVPacket* p) { av_packet_free(&p); });
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(),
                                                     [](AVFrame* f) { av_frame_free(&f); });
  if (!packet || !frame)
    fail(file, "out of memory");
  auto drain = [&] {
    while (avcodec_receive_frame(codec.get(), frame.get()) >= 0) {
      // A frame may have fewer channels than the decoder announced; its last one then fills the
      // rest, so the interleaving stays whole.
      const int have = std::max(1, frame->ch_layout.nb_channels);
      for (int i = 0; i < frame->nb_samples; ++i)
        for (int c = 0; c < sound.channels; ++c)
          sound.samples.push_back(sampleAt(*frame, std::min(c, have - 1), i));
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(input.format, packet.get()) >= 0) {
    // Draining after each packet keeps room in the decoder for the next; a packet it refuses is
    // skipped.
    if (packet->stream_index == index && avcodec_send_packet(codec.get(), packet.get()) >= 0)
      drain();
    av_packet_unref(packet.get());
  }
  // A null packet marks the end: the decoder then gives out the frames it still holds, which would
  // otherwise be missing from the end of the sound.
  avcodec_send_packet(codec.get(), nullptr);
  drain();
  return sound;
}

} // namespace kalimba
