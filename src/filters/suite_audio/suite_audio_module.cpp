#include "filters/suite_audio/suite_audio.h"

#include "filters/suite_audio/suite_audio_filters.h"
#include "platform/object/class_factory.h"

namespace fw::suiteaudio {
namespace {

// The media manager's own audio source, also the source of a scene sound track without files: the
// disk-I/O source reads the files that the manager serves as well, and delivers silence where a
// stream holds no segments.
constexpr CLSID kDiskIOSource = MakeGuid("{FA8EF6A7-CA98-11D4-A110-00105A09BB78}");
constexpr CLSID kManagedAudioSource = MakeGuid("{7B4FF9A4-992D-40B1-9CE8-8425B9845A01}");

HRESULT CreateManagedAudioSource(IUnknown* outer, REFIID iid, void** object) {
    return CoCreateInstance(kDiskIOSource, outer, CLSCTX_INPROC_SERVER, iid, object);
}

const ClassEntry kClasses[] = {
    {kManagedAudioSource, "Cutlist Source", CreateManagedAudioSource},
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
