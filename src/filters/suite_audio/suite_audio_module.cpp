#include "filters/suite_audio/suite_audio.h"

#include "filters/suite_audio/suite_audio_filters.h"
#include "platform/object/class_factory.h"

namespace fw::suiteaudio {
namespace {

const ClassEntry kClasses[] = {
    {CLSID_PCM2FloatReblocker, "PCM2FloatReblocker", &CreateAggregatable<PcmToFloat>},
    {CLSID_AudioNoiseReduction, "AudioNoiseReduction", &CreateAggregatable<NoiseReduction>},
    {CLSID_SurroundEncode, "SurroundEncode", &CreateAggregatable<SurroundEncode>},
    {CLSID_AudioVariSpeed, "AudioVariSpeed", &CreateAggregatable<AudioVariSpeed>},
    {CLSID_Float2PCM, "Float2PCM", &CreateAggregatable<FloatToPcm>},
    {CLSID_SuiteAudioRenderer, "Talvene Audio Renderer", &CreateSuiteAudioRenderer},
};
const ModuleRecord kModule{"SuiteAudio.ax", kClasses, {}};

}  // namespace

const ModuleRecord& SuiteAudioModule() {
    return kModule;
}

}  // namespace fw::suiteaudio
