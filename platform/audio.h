#pragma once

// The face of audio: clips, voices, the listener and the world's audio system, and the tine
// synthesiser that makes note clips.
#include "platform/audio/audio_system.h"
#include "platform/audio/clip.h"
#include "platform/audio/listener.h"
#include "platform/audio/null_device.h"
#include "platform/audio/offline_device.h"
#include "platform/audio/tine_synth.h"
#include "platform/audio/voice.h"
