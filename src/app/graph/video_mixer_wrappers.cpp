/*
 * Wraps the program's own video mixer and keyer filters for use in a graph. Create makes the
 * filter, attaches it and asks for its interface; LoadClips, which needs that done, gives the
 * filter a list of cloned clips and then sets the clips of inputs 0 and 1. The mixer's list holds
 * the transitions of one track, the keyer's the clips of its key track. LoadClips answers 0
 * without a filter or a list.
 */
#include "app/graph/mixer_wrappers.h"

#include "app/filters/mixer/keyer.h"
#include "app/filters/mixer/video_mixer.h"
#include "app/foundation/settings.h"
#include "app/graph/own_filters.h"
#include "app/model/assets/asset.h"
#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/multi_track_iterator.h"
#include "app/model/track_info.h"
#include "app/foundation/app_services.h"
#include "app/model/transitions/transition.h"
#include "common/interfaces/mixer.h"
#include "platform/object/trace.h"

namespace fw {
namespace {

constexpr int kAllButTransitions = 7;
constexpr int kTransitionKind = 1;
constexpr int kChapterKind = 13;
constexpr int kReturnKind = 14;

// A filter of -1 passes every track; an equal number passes directly, and TrackMatches decides the
// rest.
bool TrackPasses(int filter, int track) {
    return filter == -1 || filter == track || TrackInfo::TrackMatches(filter, track);
}

// The project's display aspect: 16:9 when the settings say so, else 4:3.
double ProjectAspect() {
    if (Settings* settings = GetSettings())
        return settings->GetAspectRatio();
    return 4.0 / 3.0;
}

// The clip that touches or overlaps `clip`'s end on its track group, or none.
Clip* NextTouching(const Clip& clip) {
    return clip.GetNext(true);
}

}  // namespace

// ---- EVideoMixer -----------------------------------------------------------------------------

bool EVideoMixer::s_trace = false;

EVideoMixer::EVideoMixer() = default;

EVideoMixer::~EVideoMixer() {
    _video_mixer.Reset();
}

// The interface is released before the base class lets go of the filter it came from.
void EVideoMixer::Reset() {
    _video_mixer.Reset();
    EMixer::Reset();
}

// The size is kept because LoadClips makes the wipe patterns from it. The filter must be attached
// before QueryInterface, which asks the attached filter.
bool EVideoMixer::Create(EGraphBuilder& graph, int track_id, int width, int height, int depth) {
    _track_id = track_id;
    _width = width;
    _height = height;
    _depth = depth;
    ComPtr<IBaseFilter> filter;
    CheckHResult(MakeOwnFilter<VideoMixerFilter>(filter), "VideoMixerFilter", true);
    AttachFilter(filter.Get(), graph);
    QueryInterface(IVideoMixer::kIid, _video_mixer.ReleaseAndGetVoidAddress(), "IKestovaVideoMixer", 1);
    return true;
}

void EVideoMixer::SetVideoInterleave(int value) {
    if (_video_mixer)
        CheckHResult(_video_mixer->SetVideoInterleave(value), "IVideoMixer::SetVideoInterleave");
}

void EVideoMixer::SetPreviewMode(int mode) {
    if (_video_mixer)
        _video_mixer->SetTransitionOption2(mode);
}

int EVideoMixer::LoadClips(ClipList* clips) {
    if (!_mixer || !clips)
        return 0;
    if (s_trace)
        TracePrintf("EVideoMixer::LoadClips id: %d, depth: %d\n", _track_id, _depth);
    // Tests one bit of the mode: 2 and 3 have it, 1 and 4 do not.
    const bool full_quality = (Mode() & 2) != 0;
    RefPtr<ClipList> transitions(new ClipList);
    int counter = 0;
    ClipIterator it(*clips, _track_id);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (!clip->IsTransition())
            continue;
        Clip* next = NextTouching(*clip);
        // The next clip counts when it overlaps the transition rather than just following it. For
        // a transition from 100 to 130, a clip starting at 100 counts; one starting at 130 only
        // touches, and the end is marked open.
        const bool counts = next && next->GetStart(false) != clip->GetEnd(false) &&
                            next->GetAssetType() != asset_type::kDiscMenu;
        // Set on the list's own clip, before the clone is taken from it.
        clip->SetOpenEnd(!counts);
        RefPtr<Clip> copy(clip->Clone());
        copy->SetMixerCopy(true);
        // Gives the copy an asset of its own, so the pattern below is not made in the asset the
        // clone came with.
        if (full_quality && copy->GetAsset())
            copy->SetAsset(static_cast<Asset*>(copy->GetAsset()->Clone()));
        // The width to height ratio of one pixel: 4:3 at 720 by 480 gives 1.333 * 480 / 720, about
        // 0.889. A width of 0 is raised to 1 to avoid dividing by zero.
        const double pixel_aspect = ProjectAspect() * _height / std::max(1, _width);
        // Wipes make their pattern now, at the mixer's size and with round shapes kept round.
        if (Transition* transition = TransitionOfAsset(copy->GetAsset()))
            transition->GetAlphaDib(_width, _height, 8, pixel_aspect);
        if (s_trace)
            TracePrintf("Mxr  %d: tr:%d st:%d dur:%d\n", counter, clip->IsAlternateRoll() ? 1 : 0,
                        int(clip->GetStart(false)), int(clip->GetDuration(false)));
        ++counter;
        transitions->AddTail(copy.Get());
    }
    // Runs once all copies are in, before the filter is given the list.
    transitions->UpdateTimes();
    const HRESULT accepted = _mixer->SetClipList(transitions.Get());
    CheckHResult(accepted, "IMixer::SetClipList", true);
    // The inputs take their clips from the caller's list; the copies reach the filter only through
    // SetClipList.
    SetInputClips(0, clips, _track_id, kAllButTransitions, 0);
    SetInputClips(1, clips, _track_id, kAllButTransitions, 1);
    if (_video_mixer)
        _video_mixer->SetTransitionOption1(full_quality ? 1 : 0);
    return SUCCEEDED(accepted) ? 1 : 0;
}

// ---- EKeyer ----------------------------------------------------------------------------------

EKeyer::EKeyer() = default;

EKeyer::~EKeyer() {
    _keyer.Reset();
}

// The filter is told to drop its clip list first, which needs the interface, so that pointer is
// released last.
void EKeyer::Reset() {
    if (_keyer)
        _keyer->SetClipList(nullptr);
    EMixer::Reset();
    _keyer.Reset();
}

bool EKeyer::Create(EGraphBuilder& graph) {
    ComPtr<IBaseFilter> filter;
    CheckHResult(MakeOwnFilter<KeyerFilter>(filter), "KeyerFilter", true);
    AttachFilter(filter.Get(), graph);
    QueryInterface(IKeyer::kIid, _keyer.ReleaseAndGetVoidAddress(), "IKestovaKeyer", 1);
    // LoadClips feeds the fill track to input 0 and the key track to input 1.
    _key_track = 1;
    _fill_track = 0;
    return true;
}

int EKeyer::LoadClips(ClipList* clips) {
    if (!_keyer || !clips)
        return 0;
    RefPtr<ClipList> keys(new ClipList);
    MultiTrackIterator it(*clips);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (!TrackPasses(_key_track, clip->GetTrack()))
            continue;
        const int type = clip->GetAssetType();
        // Clips of these kinds are kept out of the key list even when their track passes.
        if (type == kTransitionKind || type == kChapterKind || type == kReturnKind)
            continue;
        // The temporary reference keeps the clone alive until the list has taken its own.
        keys->AddTail(RefPtr<Clip>(clip->Clone()).Get());
    }
    keys->UpdateTimes();
    CheckHResult(_keyer->SetClipList(keys.Get()), "EKeyer::SetClipList", true);
    SetInputClips(0, clips, _fill_track, kAllButTransitions, -1);
    // The key input reads the cloned list that the filter was given, while the fill input reads
    // the caller's.
    SetInputClips(1, keys.Get(), _key_track, kAllButTransitions, -1);
    return 1;
}

}  // namespace fw
