#pragma once

// The effect wrappers of the graph chains: the program's video and audio effect filters, and the
// noise-reduction filter of the audio chains, which asks its wrapper for the stored values of its
// effect's parameters. Each cuts the movie's clip list down to the clips of its track and roll.
//
// Values: copies share the filter and its interface and copy the track and roll. The lists that hold
// them must not move their elements once a noise reduction was handed to its filter (its callback
// is the element itself).

#include <memory>
#include <mutex>

#include "common/graph/egraph.h"
#include "platform/object/ref_ptr.h"
#include "platform/object/variant.h"

struct IAudioNoiseReduction;

namespace fw {

struct IEffectProcess;
struct ITalvernePluginCallback;

class Clip;
class EffectType;

// The clips of `clips` on track filter `track` (-1 all) and, for a roll selector of 0 or more, on
// that roll, without transitions, cloned into a new list with its times recomputed.
RefPtr<ClipList> SelectEffectClips(ClipList* clips, int track, int roll);

class EVideoProcess : public EFilter {
public:
    EVideoProcess();
    EVideoProcess(const EVideoProcess& other);
    EVideoProcess& operator=(const EVideoProcess& other);
    ~EVideoProcess() override;

    const char* GetTypeName() const override { return "VideoProcess"; }
    void Reset() override;
    // Hands the filter the clips it treats; a refusal throws ComException. True.
    int LoadClips(ClipList* clips) override;

    // Makes the video effect filter for `id` (`option` passed on) and adds it; a filter without its
    // interface throws ComException ("QI IEffectProcess"). True.
    bool Create(EGraphBuilder& graph, int mixer, int id, int option);
    // The field order used for frames taller than 288 lines; a failure is traced only.
    void SetVideoInterleave(int mode);
    IEffectProcess* GetEffectProcess() const { return _process.Get(); }

    int Mixer() const { return _mixer; }
    int Id() const { return _id; }

private:
    ComPtr<IEffectProcess> _process;
    int _mixer = 0;
    int _id = -1;
};

class EAudioProcess : public EFilter {
public:
    EAudioProcess();
    EAudioProcess(const EAudioProcess& other);
    EAudioProcess& operator=(const EAudioProcess& other);
    ~EAudioProcess() override;

    // "AudioProcess %c" once created.
    const char* GetTypeName() const override { return _name.c_str(); }
    void Reset() override;
    int LoadClips(ClipList* clips) override;

    // Makes the audio effect filter for track `id` and adds it under "AudioProcess %c", the letter
    // drawn from a counter of the process; a filter without its interface throws ComException. True.
    bool Create(EGraphBuilder& graph, int id, int mixer);
    IEffectProcess* GetEffectProcess() const { return _process.Get(); }

    int Mixer() const { return _mixer; }
    int Id() const { return _id; }

private:
    ComPtr<IEffectProcess> _process;
    int _mixer = 0;
    int _id = -1;
    std::string _name = "AudioProcess";
};

class EAudioNoiseReduction : public EFilter {
public:
    EAudioNoiseReduction();
    EAudioNoiseReduction(const EAudioNoiseReduction& other);
    EAudioNoiseReduction& operator=(const EAudioNoiseReduction& other);
    ~EAudioNoiseReduction() override;

    // "AudioNoiseReduction %c" once created, "AudioNoiseReduction" before.
    const char* GetTypeName() const override { return _name.c_str(); }
    void Reset() override;
    // Keeps the clips of its track and roll for the filter's questions; nothing is sent. True.
    int LoadClips(ClipList* clips) override;

    // Creates the noise-reduction filter by class id (the creation's failure is traced and answered
    // false); a filter without its interface throws ComException ("QI IAudioNoiseReduction").
    bool Create(EGraphBuilder& graph, int id, int mixer);
    IAudioNoiseReduction* GetNoiseReduction() const { return _noise.Get(); }
    // The callback through which the filter asks for parameter values; lives as long as the wrapper.
    ITalvernePluginCallback* GetCallback();

    // The stored value of parameter `index` of the effect `effect` on the clip under `time` (100 ns;
    // a clip's end belongs to it): S_OK, or E_FAIL for anything missing. `out` may be null; the value
    // is a plain copy that the caller must not clear. Safe on the filter's streaming thread.
    HRESULT GetParameterValue(const GUID& effect, int track, int64_t time, int index, VARIANT* out);

    int Mixer() const { return _mixer; }
    int Id() const { return _id; }

private:
    class Callback;

    Clip* FindClipAt(int64_t time);

    ComPtr<IAudioNoiseReduction> _noise;
    int _mixer = 0;
    int _id = -1;
    std::string _name = "AudioNoiseReduction";
    std::mutex _lock;
    RefPtr<ClipList> _clips;
    RefPtr<Clip> _current_clip;
    GUID _cached_effect_guid{};
    EffectType* _cached_effect_type = nullptr;
    std::unique_ptr<Callback> _callback;
};

}  // namespace fw
