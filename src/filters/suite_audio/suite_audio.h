#pragma once

// The suite's audio components ("SuiteAudio.ax"): the converter of decoded PCM into the mixers' stereo
// float blocks, noise reduction, the fold-down of the six-channel mix, the rate converter, the
// converter back to PCM, and the audio renderer for surround playback. Their class ids and interfaces
// are in common/interfaces/audio_chain.h.

#include "common/interfaces/audio_chain.h"
#include "platform/object/module.h"

namespace fw::suiteaudio {

const ModuleRecord& SuiteAudioModule();

}  // namespace fw::suiteaudio
