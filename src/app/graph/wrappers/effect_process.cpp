/*
 * Narrows the movie's clips to one track and roll and supplies them to the effect filters of a
 * graph. The video and audio processes push: LoadClips sends the cloned list to the filter at
 * once. The noise reduction is pulled instead: LoadClips stores the list, and the filter later
 * asks for parameter values through the callback, which leads to GetParameterValue and FindClipAt.
 * Those questions can come from a streaming thread, so the list, the clip cursor and the effect
 * cache are shared under _lock.
 */
#include "app/graph/wrappers/effect_process.h"

#include <cstring>
#include <stdexcept>

#include "common/interfaces/talverne_plugin.h"
#include "app/filters/audio/audio_process_filter.h"
#include "app/filters/audio/effect_process.h"
#include "app/filters/video/video_process_filter.h"
#include "app/graph/own_filters.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/effect_list.h"
#include "app/model/effect_registry.h"
#include "common/interfaces/audio_chain.h"

namespace fw {

namespace {

// Letters of repeated elements: counters of the process that only grow.
int g_audio_process_count = 0;
int g_noise_reduction_count = 0;

}  // namespace

// A null list gives an empty result, not null, so the loaders can pass it on without a test; for
// the process filters this replaces the earlier clips with none.
RefPtr<ClipList> SelectEffectClips(ClipList* clips, int track, int roll) {
    RefPtr<ClipList> selected(new ClipList);
    if (clips) {
        ClipIterator clip_iterator(*clips, track);
        for (Clip* clip = clip_iterator.First(); clip; clip = clip_iterator.Next()) {
            if (clip->IsTransition())
                continue;
            // With roll 1 a clip off the alternate roll yields 0 and is skipped; with -1 the test
            // is off and both rolls pass.
            if (roll >= 0 && (clip->IsAlternateRoll() ? 1 : 0) != roll)
                continue;
            // A clip carries its own link to the next one, so adding the originals here would
            // disturb the movie's list; clones leave it alone.
            selected->AddTail(clip->Clone());
        }
    }
    selected->UpdateTimes();
    return selected;
}

// ---- EVideoProcess -----------------------------------------------------------------------------

EVideoProcess::EVideoProcess() = default;
EVideoProcess::EVideoProcess(const EVideoProcess& other)
    : EFilter(other), _process(other._process), _mixer(other._mixer), _id(other._id) {}
EVideoProcess& EVideoProcess::operator=(const EVideoProcess& other) {
    EFilter::operator=(other);
    _process = other._process;
    _mixer = other._mixer;
    _id = other._id;
    return *this;
}
EVideoProcess::~EVideoProcess() = default;

void EVideoProcess::Reset() {
    EFilter::Reset();
    _process = nullptr;
}

// The order here is mixer, then id, while both audio wrappers take id first; all are ints, so a
// swapped call still compiles. LoadClips later uses id as the track and mixer as the roll
// selector.
bool EVideoProcess::Create(EGraphBuilder& graph, int mixer, int id, int option) {
    _mixer = mixer;
    _id = id;
    // This program's video effect filter takes no option.
    (void)option;
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> filter =
        AdoptOwnFilter(new (std::nothrow) VideoProcessFilter(nullptr, nullptr, id, &hr), hr);
    if (!filter || !Attach(filter.Get(), graph, nullptr))
        return false;
    _process = nullptr;
    QueryInterface(IEffectProcess::kIid, &_process, "IEffectProcess", 1);
    return true;
}

void EVideoProcess::SetVideoInterleave(int mode) {
    // The mode is not kept for later, so a call made before Create has no effect on the filter
    // made afterwards.
    if (!_process)
        return;
    CheckHResult(_process->SetVideoInterleave(mode), "EVideoProcess::SetVideoInterleave");
}

int EVideoProcess::LoadClips(ClipList* clips) {
    RefPtr<ClipList> selected = SelectEffectClips(clips, _id, _mixer);
    // Without a filter the selection is dropped and 1 still comes back, so the result does not
    // tell whether anything was sent.
    if (_process)
        CheckHResult(_process->SetClipList(selected.Get()), "IEffectProcess::SetClipList", true);
    return 1;
}

// ---- EAudioProcess -----------------------------------------------------------------------------

EAudioProcess::EAudioProcess() = default;
EAudioProcess::EAudioProcess(const EAudioProcess& other)
    : EFilter(other), _process(other._process), _mixer(other._mixer), _id(other._id), _name(other._name) {}
EAudioProcess& EAudioProcess::operator=(const EAudioProcess& other) {
    EFilter::operator=(other);
    _process = other._process;
    _mixer = other._mixer;
    _id = other._id;
    _name = other._name;
    return *this;
}
EAudioProcess::~EAudioProcess() = default;

void EAudioProcess::Reset() {
    EFilter::Reset();
    _process = nullptr;
}

bool EAudioProcess::Create(EGraphBuilder& graph, int id, int mixer) {
    // The counter moves on even when the creation below fails, so the letters can have gaps. The
    // name must be set before Attach, which receives it.
    _name = LetteredName("AudioProcess", g_audio_process_count++);
    _id = id;
    _mixer = mixer;
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> filter =
        AdoptOwnFilter(new (std::nothrow) AudioProcessFilter(nullptr, nullptr, id, &hr), hr);
    if (!filter || !Attach(filter.Get(), graph, _name.c_str()))
        return false;
    _process = nullptr;
    QueryInterface(IEffectProcess::kIid, &_process, "IEffectProcess", 1);
    return true;
}

int EAudioProcess::LoadClips(ClipList* clips) {
    RefPtr<ClipList> selected = SelectEffectClips(clips, _id, _mixer);
    if (_process)
        CheckHResult(_process->SetClipList(selected.Get()), "IEffectProcess::SetClipList", true);
    return 1;
}

// ---- EAudioNoiseReduction ----------------------------------------------------------------------

// The host callback as the noise-reduction filter sees it; it lives as long as its wrapper, so it
// counts no references.
class EAudioNoiseReduction::Callback final : public ITalvernePluginCallback {
public:
    explicit Callback(EAudioNoiseReduction& owner) : _owner(owner) {}

    HRESULT QueryInterface(REFIID, void**) override { return 0; }
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }
    HRESULT GetMainWindow(HWND*) override { return E_FAIL; }
    HRESULT GetPreviewFrame(GUID, PluginHandle, int, int64_t, BOOL*, int*, int32_t*, void**) override {
        return E_FAIL;
    }
    HRESULT Reserved5(int, int, int, int, int, int, int, int, int, int, int, int) override { return E_FAIL; }
    // The one call that reaches the wrapper. It arrives on the filter's thread, and the wrapper
    // does the locking.
    HRESULT GetParameterValue(GUID effect, int track, int64_t time, int index, VARIANT* out) override {
        return _owner.GetParameterValue(effect, track, time, index, out);
    }
    HRESULT SetParameterValue(GUID, int, int32_t, VARIANT) override { return E_FAIL; }

private:
    EAudioNoiseReduction& _owner;
};

EAudioNoiseReduction::EAudioNoiseReduction() = default;
// The callback, the clips and the name are not copied. A callback is bound to one wrapper by
// reference, so a copy makes its own on demand, and it answers E_FAIL until its own LoadClips has
// run.
EAudioNoiseReduction::EAudioNoiseReduction(const EAudioNoiseReduction& other)
    : EFilter(other), _noise(other._noise), _mixer(other._mixer), _id(other._id) {}
EAudioNoiseReduction& EAudioNoiseReduction::operator=(const EAudioNoiseReduction& other) {
    EFilter::operator=(other);
    _noise = other._noise;
    _mixer = other._mixer;
    _id = other._id;
    return *this;
}
EAudioNoiseReduction::~EAudioNoiseReduction() = default;

ITalvernePluginCallback* EAudioNoiseReduction::GetCallback() {
    // Made on first demand and then kept, so each call gives the same pointer; Reset does not
    // touch it.
    if (!_callback)
        _callback = std::make_unique<Callback>(*this);
    return _callback.get();
}

void EAudioNoiseReduction::Reset() {
    EFilter::Reset();
    _noise = nullptr;
    // The filter is let go before the lock is taken, so releasing it here never runs with the lock
    // held, which a streaming thread may want in GetParameterValue.
    std::lock_guard lock(_lock);
    _clips = nullptr;
    _current_clip = nullptr;
    _cached_effect_type = nullptr;
    _cached_effect_guid = GUID{};
}

bool EAudioNoiseReduction::Create(EGraphBuilder& graph, int id, int mixer) {
    _name = LetteredName("AudioNoiseReduction", g_noise_reduction_count++);
    _id = id;
    _mixer = mixer;
    if (!CoCreateInstance(graph, CLSID_AudioNoiseReduction, _name.c_str(), 0))
        return false;
    _noise = nullptr;
    QueryInterface(IAudioNoiseReduction::kIid, &_noise, "IAudioNoiseReduction", 1);
    return true;
}

int EAudioNoiseReduction::LoadClips(ClipList* clips) {
    RefPtr<ClipList> selected = SelectEffectClips(clips, _id, _mixer);
    // The cloning is done before locking, so a waiting question is held up only for the swap. The
    // cursor must go with the old list: if kept, it would walk on through the links of the old
    // clips.
    std::lock_guard lock(_lock);
    _clips = selected;
    _current_clip = nullptr;
    return 1;
}

// The caller must hold _lock, and the clips must lie in order of their starts. The search resumes
// at the last clip found, so rising times walk the list once; only a time before that clip goes
// back to the head.
Clip* EAudioNoiseReduction::FindClipAt(int64_t time) {
    if (!_clips)
        return nullptr;
    Clip* clip = _current_clip.Get();
    if (!clip || time < Timecode(clip->GetStart(false)).ToReferenceTime()) {
        clip = _clips->FindFirstClip(-1, asset_kind::kAnyKind, 0);
        _current_clip = clip;
    }
    for (; clip; clip = clip->GetNextLink()) {
        // A start beyond the time means a gap. With clips at 0-100 and 200-300 and the cursor on
        // the first, time 150 stops at the second and gives null; the cursor stays put, and 250 is
        // then found from there.
        if (time < Timecode(clip->GetStart(false)).ToReferenceTime())
            return nullptr;
        // Where two clips meet at 100, time 100 gives the first one, unless the cursor already
        // stands on the second.
        if (time <= clip->GetEndRefTime(2)) {
            _current_clip = clip;
            return clip;
        }
    }
    return nullptr;
}

// The track argument is not used, as LoadClips has already cut the clips to one track. The time
// chooses only the clip: the value comes from the first key frame and is not interpolated.
HRESULT EAudioNoiseReduction::GetParameterValue(const GUID& effect, int, int64_t time, int index,
                                                VARIANT* out) {
    std::lock_guard lock(_lock);
    // Repeated questions about one effect reuse the lookup; an effect that was not found leaves
    // null and is looked up again next time.
    if (!_cached_effect_type || _cached_effect_guid != effect) {
        _cached_effect_type = FindEffectType(effect);
        _cached_effect_guid = effect;
    }
    Clip* clip = FindClipAt(time);
    EffectList* effects = clip ? clip->GetEffectList() : nullptr;
    if (!effects || !_cached_effect_type)
        return E_FAIL;
    EffectUse* use = effects->Find(_cached_effect_type);
    if (!use || !use->IsEnabled())
        return E_FAIL;
    EffectKeyFrame* key_frame = use->GetFirstKeyFrame();
    if (!key_frame || index < 0 || index >= key_frame->GetCount())
        return E_FAIL;
    EffectParam* param = key_frame->GetParam(index);
    if (!param)
        return E_FAIL;
    if (out)
        *out = *param->GetVariant();
    return S_OK;
}

}  // namespace fw
