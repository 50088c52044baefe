#include "platform/video/mp4_encoder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace kalimba {

namespace {

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The encoder's threads run as batch work: the scheduler then never lets their wake-ups preempt
// the main thread mid-frame, only the tick, so a frame does not stall for the encoder's time
// slice (a picture lent each frame wakes the intake). Their share of the processor is unchanged.
void runAsBatchWork() {
  const sched_param batch{};
  (void)pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
}

} // namespace

// Everything FFmpeg: the output file, both encoders and the colour conversion. Touched by the
// constructor on the main thread, then only by the encoding thread.
struct Mp4Encoder::Codec {
  Mp4Settings& settings; // its path becomes the name claimed
  bool claimed = false;  // a file of ours is at settings.path
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  SwsContext* scale = nullptr;
  AVFrame* picture = nullptr; // the last picture, in the encoder's format
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  bool headerWritten = false;
  bool havePicture = false;
  std::int64_t nextSlot = 0;    // the next slot the picture track encodes
  std::int64_t soundPts = 0;    // sample frames encoded
  std::vector<float> pending;   // interleaved samples waiting for a whole encoder frame
  std::size_t pendingStart = 0; // the first of them not yet encoded

  explicit Codec(Mp4Settings& s) : settings(s) {}
  ~Codec() {
    sws_freeContext(scale);
    av_frame_free(&picture);
    av_frame_free(&sound);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format) {
      if (format->pb)
        avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;

  [[noreturn]] void fail(const std::string& what, int code) const {
    throw std::runtime_error("Cannot write the video " + settings.path + ": " + what +
                             (code < 0 ? " (" + avError(code) + ")" : std::string()));
  }
  void check(int code, const char* what) const {
    if (code < 0)
      fail(what, code);
  }

  void open() {
    // FFmpeg's own lines (x264's statistics) are not ours to print; failures come as ours.
    av_log_set_level(AV_LOG_QUIET);
    const Mp4Settings& s = settings;
    if (s.width <= 0 || s.height <= 0 || s.width % 2 || s.height % 2)
      fail("the picture must have an even width and height, not " + std::to_string(s.width) +
               " x " + std::to_string(s.height),
           0);
    if (s.frameRate <= 0 || s.sampleRate <= 0 || s.channels < 1 || s.channels > 2 ||
        s.keyFrameInterval <= 0 || s.bitRate <= 0 || s.quality < 0 || s.quality > 51)
      fail("a setting is out of range", 0);
    check(avformat_alloc_output_context2(&format, nullptr, "mp4", nullptr), "no MP4 muxer");
    // No encoder versions or dates in the file: the same input gives the same bytes.
    format->flags |= AVFMT_FLAG_BITEXACT;
    openVideo();
    openAudio();
    // A plain file only: the "file:" prefix keeps a name like "tcp://..." from reaching another
    // protocol, and the whitelist refuses any other protocol outright.
    claimFile();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + s.path;
    const int opened = avio_open2(&format->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    check(opened, "cannot open the file");
    check(avformat_write_header(format, nullptr), "cannot write the file's header");
    headerWritten = true;
    packet = av_packet_alloc();
    if (!packet)
      fail("out of memory", 0);
  }

  // Creates the file new, under the first free name of path, "<stem>_1<ext>", ...: a file that
  // is there (a take kept after a failed save, a user's file) is never opened, let alone
  // truncated. FFmpeg then opens the empty file this made.
  void claimFile() {
    const std::filesystem::path given = settings.path;
    constexpr int kMaxNumber = 9999;
    for (int n = 0; n <= kMaxNumber; ++n) {
      std::filesystem::path candidate = given;
      if (n > 0)
        candidate.replace_filename(given.stem().string() + "_" + std::to_string(n) +
                                   given.extension().string());
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        ::close(fd);
        settings.path = candidate.string();
        claimed = true;
        return;
      }
      if (errno != EEXIST)
        fail(std::string("cannot open the file (") + std::strerror(errno) + ")", 0);
    }
    fail("no free name beside it", 0);
  }
  // A file that failed part way holds no video; it goes, and the disk gets its space back.
  void removeFile() noexcept {
    if (!claimed)
      return;
    claimed = false;
    ::unlink(settings.path.c_str());
  }

  void openVideo() {
    const Mp4Settings& s = settings;
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264)
      fail("no H.264 encoder (libx264)", 0);
    video = avcodec_alloc_context3(h264);
    video->width = s.width;
    video->height = s.height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = AVRational{1, s.frameRate};
    video->framerate = AVRational{s.frameRate, 1};
    // No average bit rate: with one the encoder spends it on a still picture too.
    video->bit_rate = 0;
    video->rc_max_rate = s.bitRate;
    video->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(s.bitRate, INT_MAX));
    video->gop_size = s.keyFrameInterval * s.frameRate;
    video->keyint_min = video->gop_size;
    video->thread_count = kX264Threads;
    video->color_range = AVCOL_RANGE_MPEG;
    video->colorspace = AVCOL_SPC_SMPTE170M;
    video->color_primaries = AVCOL_PRI_SMPTE170M;
    video->color_trc = AVCOL_TRC_SMPTE170M;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
      video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(video->priv_data, "preset", kX264Preset, 0);
    av_opt_set_int(video->priv_data, "crf", s.quality, 0);
    // Key frames exactly every interval: no extra ones at scene cuts. No macroblock tree: its
    // look-ahead made different bytes from the same pictures when the machine was busy (2 runs
    // in 3 with eight encoders at once), and a lesson must make the same file every time.
    const std::string keys = "scenecut=0:mbtree=0:keyint=" + std::to_string(video->gop_size) +
                             ":min-keyint=" + std::to_string(video->gop_size);
    av_opt_set(video->priv_data, "x264-params", keys.c_str(), 0);
    check(avcodec_open2(video, h264, nullptr), "the H.264 encoder refused the settings");
    videoStream = avformat_new_stream(format, nullptr);
    videoStream->time_base = video->time_base;
    check(avcodec_parameters_from_context(videoStream->codecpar, video), "no picture track");

    picture = av_frame_alloc();
    picture->format = video->pix_fmt;
    picture->width = s.width;
    picture->height = s.height;
    check(av_frame_get_buffer(picture, 0), "out of memory for a picture");
    scale =
        sws_getContext(s.width, s.height, AV_PIX_FMT_RGBA, s.width, s.height, AV_PIX_FMT_YUV420P,
                       SWS_POINT | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!scale)
      fail("no colour conversion to YUV", 0);
  }

  void openAudio() {
    const Mp4Settings& s = settings;
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac)
      fail("no AAC encoder", 0);
    audio = avcodec_alloc_context3(aac);
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio->sample_rate = s.sampleRate;
    av_channel_layout_default(&audio->ch_layout, s.channels);
    audio->bit_rate = s.channels * 96000;
    audio->time_base = AVRational{1, s.sampleRate};
    audio->flags |= AV_CODEC_FLAG_BITEXACT;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
      audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(audio, aac, nullptr), "the AAC encoder refused the settings");
    audioStream = avformat_new_stream(format, nullptr);
    audioStream->time_base = audio->time_base;
    check(avcodec_parameters_from_context(audioStream->codecpar, audio), "no sound track");
    sound = av_frame_alloc();
    sound->format = audio->sample_fmt;
    sound->nb_samples = audio->frame_size;
    sound->sample_rate = s.sampleRate;
    check(av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout), "no channel layout");
    check(av_frame_get_buffer(sound, 0), "out of memory for sound");
  }

  // Sends a frame (null: the end) and writes every packet the encoder has ready.
  void encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    check(avcodec_send_frame(codec, frame), "the encoder failed");
    for (;;) {
      const int got = avcodec_receive_packet(codec, packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
        return;
      check(got, "the encoder failed");
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      check(av_interleaved_write_frame(format, packet), "cannot write to the file");
    }
  }

  void encodePicture(std::int64_t slot) {
    picture->pts = slot;
    encode(video, videoStream, picture);
  }

  void addPicture(std::int64_t slot, const std::uint8_t* rgba) {
    if (slot < nextSlot)
      return;
    for (; havePicture && nextSlot < slot; ++nextSlot)
      encodePicture(nextSlot);
    // The encoder may still hold the last picture's planes (x264 copies them, but a held frame
    // must not change): write into fresh planes when it does.
    check(av_frame_make_writable(picture), "out of memory for a picture");
    const std::uint8_t* source[1] = {rgba};
    const int stride[1] = {settings.width * 4};
    sws_scale(scale, source, stride, 0, settings.height, picture->data, picture->linesize);
    havePicture = true;
    encodePicture(slot);
    nextSlot = slot + 1;
  }

  void addSound(std::span<const std::int16_t> samples) {
    const auto channels = static_cast<std::size_t>(settings.channels);
    for (const std::int16_t v : samples)
      pending.push_back(static_cast<float>(v) / 32768.0f);
    const auto size = static_cast<std::size_t>(audio->frame_size);
    while ((pending.size() - pendingStart) / channels >= size)
      encodeSound(size);
    if (pendingStart > 0 && pendingStart * 2 > pending.size()) {
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pendingStart));
      pendingStart = 0;
    }
  }

  void encodeSound(std::size_t count) {
    const auto channels = static_cast<std::size_t>(settings.channels);
    check(av_frame_make_writable(sound), "out of memory for sound");
    sound->nb_samples = static_cast<int>(count);
    for (std::size_t c = 0; c < channels; ++c) {
      auto* plane = reinterpret_cast<float*>(sound->data[c]);
      for (std::size_t i = 0; i < count; ++i)
        plane[i] = pending[pendingStart + i * channels + c];
    }
    pendingStart += count * channels;
    sound->pts = soundPts;
    soundPts += static_cast<std::int64_t>(count);
    encode(audio, audioStream, sound);
  }

  void end() {
    const auto channels = static_cast<std::size_t>(settings.channels);
    if (const std::size_t left = (pending.size() - pendingStart) / channels; left > 0)
      encodeSound(left); // the encoder takes a short last frame
    encode(video, videoStream, nullptr);
    encode(audio, audioStream, nullptr);
    check(av_write_trailer(format), "cannot write the file's end");
    check(avio_closep(&format->pb), "cannot close the file");
  }
};

Mp4Encoder::Mp4Encoder(Mp4Settings settings)
    : settings_(std::move(settings)), codec_(std::make_unique<Codec>(settings_)) {
  try {
    codec_->open();
  } catch (...) {
    codec_->removeFile();
    throw;
  }
  maxQueuedPictures_ = std::max<std::size_t>(2, settings_.queuedBytes / pictureBytes());
  thread_ = std::thread([this] { encodeLoop(); });
  intakeThread_ = std::thread([this] { intakeLoop(); });
}

Mp4Encoder::~Mp4Encoder() {
  try {
    (void)finishBlocking();
  } catch (const std::exception&) {
    // Whoever wanted the file asked finishBlocking for the failure.
  }
}

std::size_t Mp4Encoder::pictureBytes() const {
  return static_cast<std::size_t>(settings_.width) * 4 * static_cast<std::size_t>(settings_.height);
}

std::vector<std::uint8_t> Mp4Encoder::takeBuffer(std::size_t size) {
  std::vector<std::uint8_t> buffer;
  {
    std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      buffer = std::move(spare_.back());
      spare_.pop_back();
    } else {
      ++pictureBuffers_;
    }
  }
  buffer.resize(size);
  return buffer;
}

// Encoding thread: tops the spare buffers up, each one written through once so that its pages
// are in memory before the main thread copies a picture into it. No more are made than the
// queue can hold, plus those being filled and encoded.
void Mp4Encoder::prepareSpares() {
  const std::size_t limit = maxQueuedPictures_ + 2;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (spare_.size() >= kSparePictures || pictureBuffers_ >= limit || ended_)
        return;
      ++pictureBuffers_;
    }
    std::vector<std::uint8_t> buffer(pictureBytes());
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(buffer));
  }
}

// Intake thread; the end is the last item it pushes.
void Mp4Encoder::push(Item item) {
  std::unique_lock lock(mutex_);
  if (item.kind == Item::Picture) {
    changed_.wait(lock, [this] { return queuedPictures_ < maxQueuedPictures_; });
    ++queuedPictures_;
  }
  if (item.kind == Item::End)
    ended_ = true;
  queue_.push_back(std::move(item));
  // Woken after the unlock, the encoding thread does not wake only to wait for the mutex.
  lock.unlock();
  changed_.notify_all();
}

Mp4Encoder::Ticket Mp4Encoder::submit(Input input) {
  Ticket ticket = 0;
  {
    std::lock_guard lock(mutex_);
    if (inputEnded_)
      return 0;
    if (input.item.kind == Item::End)
      inputEnded_ = true;
    if (input.rgba)
      ticket = input.ticket = ++lent_;
    intake_.push_back(std::move(input));
  }
  intakeChanged_.notify_all();
  return ticket;
}

// Intake thread: copies each lent picture, hands its memory back, then queues it for the encoding
// thread (waiting there while the queue is full), everything in the order given.
void Mp4Encoder::intakeLoop() {
  runAsBatchWork();
  const auto row = static_cast<std::size_t>(settings_.width) * 4;
  for (;;) {
    Input input;
    {
      std::unique_lock lock(mutex_);
      intakeChanged_.wait(lock, [this] { return !intake_.empty(); });
      input = std::move(intake_.front());
      intake_.pop_front();
    }
    if (input.rgba) {
      input.item.bytes = takeBuffer(row * static_cast<std::size_t>(settings_.height));
      for (int y = 0; y < settings_.height; ++y)
        std::memcpy(input.item.bytes.data() + static_cast<std::size_t>(y) * row,
                    input.rgba + y * input.stride, row);
      {
        std::lock_guard lock(mutex_);
        returned_ = input.ticket;
      }
      intakeChanged_.notify_all();
    }
    const bool end = input.item.kind == Item::End;
    push(std::move(input.item));
    if (end)
      return;
  }
}

Mp4Encoder::Ticket Mp4Encoder::lendFrame(std::int64_t slot, const std::uint8_t* rgba,
                                         std::ptrdiff_t stride) {
  if (slot < nextSlot_)
    return 0;
  const Ticket ticket = submit(Input{Item{Item::Picture, slot, {}}, rgba, stride});
  if (ticket)
    nextSlot_ = slot + 1;
  return ticket;
}

void Mp4Encoder::waitForPixels(Ticket ticket) {
  std::unique_lock lock(mutex_);
  intakeChanged_.wait(lock, [&] { return returned_ >= ticket; });
}

void Mp4Encoder::addFrame(std::int64_t slot, const std::uint8_t* rgba, std::ptrdiff_t stride) {
  waitForPixels(lendFrame(slot, rgba, stride));
}

void Mp4Encoder::addAudio(std::span<const std::int16_t> samples) {
  if (samples.empty())
    return;
  Item item{Item::Sound, 0, {}};
  item.bytes.resize(samples.size_bytes());
  std::memcpy(item.bytes.data(), samples.data(), samples.size_bytes());
  samplesAdded_ += static_cast<std::int64_t>(samples.size()) / settings_.channels;
  submit(Input{std::move(item)});
}

void Mp4Encoder::encodeLoop() {
  runAsBatchWork();
  for (;;) {
    prepareSpares();
    Item item;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !queue_.empty(); });
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    bool failed;
    {
      std::lock_guard lock(mutex_);
      failed = !failure_.empty();
    }
    // After a failure the rest of the input is only taken off the queue.
    if (!failed) {
      try {
        if (item.kind == Item::Picture)
          codec_->addPicture(item.slot, item.bytes.data());
        else if (item.kind == Item::Sound)
          codec_->addSound({reinterpret_cast<const std::int16_t*>(item.bytes.data()),
                            item.bytes.size() / sizeof(std::int16_t)});
        else
          codec_->end();
      } catch (const std::exception& e) {
        std::lock_guard lock(mutex_);
        failure_ = e.what();
      }
    }
    std::lock_guard lock(mutex_);
    if (item.kind == Item::Picture) {
      --queuedPictures_;
      // Buffers made for a burst are freed once it is over (by item, after the lock).
      if (spare_.size() < 2 * kSparePictures)
        spare_.push_back(std::move(item.bytes));
      else
        --pictureBuffers_;
    }
    if (item.kind == Item::End) {
      finished_ = true;
      changed_.notify_all();
      return;
    }
    changed_.notify_all();
  }
}

std::string Mp4Encoder::finishBlocking() {
  submit(Input{Item{Item::End, 0, {}}});
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return finished_; });
  }
  for (std::thread* t : {&intakeThread_, &thread_})
    if (t->joinable() && t->get_id() != std::this_thread::get_id())
      t->join();
  std::lock_guard lock(mutex_);
  if (!failure_.empty()) {
    if (codec_->claimed)
      failure_ += "; the unfinished file was removed";
    codec_->removeFile();
    throw std::runtime_error(failure_);
  }
  return settings_.path;
}

Job<std::string> Mp4Encoder::finish(JobSystem& jobs, std::shared_ptr<Mp4Encoder> encoder) {
  return jobs.schedule([encoder = std::move(encoder)] { return encoder->finishBlocking(); });
}

} // namespace kalimba
