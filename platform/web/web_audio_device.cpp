/*
 * Plays the mixer's output through a Web Audio script node. The node's handler calls the exported
 * C functions with the device pointer it was opened with; they lead to renderBlock, which has the
 * callback fill the device's buffer, and the handler then splits that buffer into the two output
 * channels. The handler also records samples, peaks and touch delays in Module.kalimbaAudio. The
 * callback pointer doubles as the started flag, so start and stop must set and clear it in step
 * with the bridge.
 */
#include "platform/web/web_audio_device.h"

#include <emscripten.h>

#include <algorithm>

namespace {

// The bridge: a context, a script node pulling blocks from the device, the resume on the first
// gesture, and the record of what the node received (Module.kalimbaAudio).
// clang-format off
EM_JS(void, kalimbaAudioOpen, (void* device, int frames, int rate), {
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  const context = new AudioContextClass({sampleRate : rate, latencyHint : "interactive"});
  const node = context.createScriptProcessor(frames, 0, 2);
  const keep = rate * 2;
  const audio = {
    context : context,
    node : node,
    samples : new Float32Array(keep),
    written : 0,
    peaks : [],
    pressTimes : [],
    touchToSound : [],
  };
  node.onaudioprocess = function(e) {
    const began = performance.now();
    // The render call returns a byte address; shifting by 2 turns it into an index into the heap's
    // 32-bit floats.
    const at = Module._kalimbaWebAudioRender(device, frames) >> 2;
    const mix = HEAPF32.subarray(at, at + frames * 2);
    const left = e.outputBuffer.getChannelData(0);
    const right = e.outputBuffer.getChannelData(1);
    let peak = 0;
    for (let i = 0; i < frames; ++i) {
      const l = mix[2 * i];
      const r = mix[2 * i + 1];
      left[i] = l;
      right[i] = r;
      // A ring of the left channel alone: with a rate of 48000 it holds 96000 samples, and sample
      // 96000 overwrites index 0.
      audio.samples[(audio.written + i) % keep] = l;
      peak = Math.max(peak, Math.abs(l), Math.abs(r));
    }
    audio.written += frames;
    const now = performance.now();
    audio.peaks.push([ now, peak ]);
    while (audio.peaks.length && audio.peaks[0][0] < now - 1000)
      audio.peaks.shift();
    // A press is heard in the block that began to mix its note's play, timed to that block's
    // start as on the desktop.
    const started = Module._kalimbaWebAudioProgress(device);
    // Only the front is examined, so presses must be queued in rising play order: with started at
    // 5, plays 4 and 5 are taken and 7 waits.
    while (audio.pressTimes.length && audio.pressTimes[0].play <= started)
      audio.touchToSound.push(began - audio.pressTimes.shift().time);
  };
  node.connect(context.destination);
  const resume = function() {
    if (context.state != "running")
      context.resume();
  };
  for (const type of["pointerdown", "pointerup", "touchend", "mousedown", "keydown"])
    document.addEventListener(type, resume, {capture : true});
  Module.kalimbaAudio = audio;
});
// clang-format on

// clang-format off
EM_JS(void, kalimbaAudioClose, (), {
  const audio = Module.kalimbaAudio;
  if (!audio)
    return;
  audio.node.onaudioprocess = null;
  audio.node.disconnect();
  audio.context.close();
  Module.kalimbaAudio = null;
});
// clang-format on

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const float* kalimbaWebAudioRender(void* device, int frames) {
  return static_cast<kalimba::WebAudioDevice*>(device)->renderBlock(frames);
}

// A double reaches JavaScript as an ordinary number, exact up to 2^53, and compares directly with
// the play numbers there.
extern "C" EMSCRIPTEN_KEEPALIVE double kalimbaWebAudioProgress(void* device) {
  return static_cast<double>(static_cast<kalimba::WebAudioDevice*>(device)->progress());
}

namespace kalimba {

WebAudioDevice::WebAudioDevice(int blockFrames)
    : blockFrames_(blockFrames),
      block_(static_cast<std::size_t>(blockFrames) * MixFormat::kChannels, 0.0f) {}

WebAudioDevice::~WebAudioDevice() {
  stop();
}

void WebAudioDevice::start(AudioCallback& callback) {
  // A second start closes the running context and tells the old callback it has stopped before the
  // new one takes over.
  stop();
  callback_ = &callback;
  // The callback is prepared before the bridge opens, since the node may ask for blocks from then
  // on.
  callback.aboutToStart(MixFormat::kSampleRate, blockFrames_);
  kalimbaAudioOpen(this, blockFrames_, MixFormat::kSampleRate);
}

void WebAudioDevice::stop() {
  if (!callback_)
    return;
  // The bridge closes first, so no block is requested from a callback that has been told it
  // stopped.
  kalimbaAudioClose();
  callback_->stopped();
  callback_ = nullptr;
}

std::uint64_t WebAudioDevice::progress() const {
  return callback_ ? callback_->progress() : 0;
}

const float* WebAudioDevice::renderBlock(int frames) {
  // Clamped to the buffer's size: a negative count gives an empty span, and one above blockFrames_
  // fills blockFrames_ frames.
  const auto count = static_cast<std::size_t>(std::clamp(frames, 0, blockFrames_)) *
                     static_cast<std::size_t>(MixFormat::kChannels);
  std::span<float> out(block_.data(), count);
  if (callback_)
    callback_->renderOnAudioThread(out);
  else
    std::fill(out.begin(), out.end(), 0.0f);
  return block_.data();
}

} // namespace kalimba
