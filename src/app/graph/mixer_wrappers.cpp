/*
 * Wraps the mixing filters and translates clip lists into the time segments, transition lists and
 * masks they work from. Each Create makes its filter, attaches it to the graph and queries the
 * custom interface; the load methods need that interface and return 0 or false without it.
 * SetInputClips fills one input of a mixer, EAudioMixer::LoadClips passes on the cross-fades and
 * the end of the mix, and EButtonScaler::LoadClips passes on rectangles and masks. In the derived
 * mixers, Reset lets their own interface go before the shared part in EMixer.
 */
#include "app/graph/mixer_wrappers.h"

#include <cmath>

#include "app/filters/mixer/audio_mixer.h"
#include "app/filters/mixer/keyer.h"
#include "app/filters/video/button_scaler.h"
#include "app/graph/own_filters.h"
#include "app/model/assets/asset.h"
#include "app/media/files/media_file.h"
#include "app/media/providers/stream_provider.h"
#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/disc_menu.h"
#include "app/model/multi_track_iterator.h"
#include "app/model/track_info.h"
#include "common/bitmap/dib.h"
#include "common/interfaces/mixer.h"
#include "platform/object/trace.h"

namespace fw {
namespace {

constexpr int kTransitionKind = 1;
constexpr int kTracksButMenu = -6;

bool TrackPasses(int filter, int track) {
    return filter == -1 || filter == track || TrackInfo::TrackMatches(filter, track);
}

// The clip that touches or overlaps `clip`'s end on its track group, or none.
Clip* NextTouching(const Clip& clip) {
    return clip.GetNext(true);
}

}  // namespace

// ---- EMixer ----------------------------------------------------------------------------------

EMixer::EMixer() = default;

EMixer::~EMixer() {
    _mixer.Reset();
}

void EMixer::Reset() {
    // The clip list is taken back while the interface is still held; once it is released, this
    // wrapper can no longer reach the mixer.
    if (_mixer)
        _mixer->SetClipList(nullptr);
    _mixer.Reset();
    EFilter::Reset();
}

bool EMixer::AddPin() {
    TracePrintf("EMixer::AddPin UNEXPECTED\n");
    return false;
}

bool EMixer::AttachFilter(IBaseFilter* filter, EGraphBuilder& graph) {
    Attach(filter, graph, nullptr);
    _mixer.Reset();
    QueryInterface(IMixer::kIid, _mixer.ReleaseAndGetVoidAddress(), "IMixer", 1);
    return true;
}

void EMixer::SetSuggestedMediaType(const AM_MEDIA_TYPE* mt) {
    if (_mixer)
        CheckHResult(_mixer->SetSuggestedMediaType(mt), "IMixer::SetSuggestedMediaType", true);
}

bool EMixer::SetInputClips(int pin, ClipList* list, int track_filter, int kind, int roll) {
    if (!_mixer || !list)
        return false;
    // The old segments go first, so loading a pin again does not add to them, and a list without a
    // matching clip leaves the pin with none.
    _mixer->ClearSegments(pin);
    MultiTrackIterator it(*list);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (track_filter != -1 && !TrackPasses(track_filter, clip->GetTrack()))
            continue;
        if (!clip->MatchesKind(kind))
            continue;
        // A negative `roll` takes both rolls; 0 takes the clips that are not on the alternate
        // roll, 1 those that are.
        if (roll >= 0 && roll != (clip->IsAlternateRoll() ? 1 : 0))
            continue;
        const REFERENCE_TIME start = clip->GetStartRefTime();
        REFERENCE_TIME stop = clip->GetEndRefTime(UseEffectiveEnd() ? 1 : 0);
        const Clip* next = NextTouching(*clip);
        if (next && next->IsTransition()) {
            // The segment ends where the clip's source material really ends.
            MediaFile* media = clip->GetMediaFile(UseEffectiveEnd());
            StreamProvider* provider = media ? media->GetProvider() : nullptr;
            if (provider) {
                // Marks and durations are divided by the frame step to get sample indexes: mark in
                // 10, duration 20 and step 2 give a = 5 and b = 10, so the length is the time of
                // sample 15 less that of sample 5. A step below 1 counts as 1, which keeps the
                // division valid.
                const int step = std::max(1, media->GetFrameStep());
                const int a = clip->GetMarkIn() / step;
                const int b = clip->GetDuration(false) / step;
                const REFERENCE_TIME candidate = start + (provider->GetSampleTime(a + b) - provider->GetSampleTime(a));
                // The segment can only get shorter here; where the material lasts longer than the
                // clip, the clip's own end stays.
                if (candidate < stop)
                    stop = candidate;
            }
        }
        _mixer->AddSegment(pin, start, stop);
    }
    return true;
}

// ---- EMultiplexor ----------------------------------------------------------------------------

EMultiplexor::EMultiplexor() = default;

EMultiplexor::~EMultiplexor() {
    _multiplexor.Reset();
}

void EMultiplexor::Reset() {
    _multiplexor.Reset();
    EMixer::Reset();
}

bool EMultiplexor::Create(EGraphBuilder& graph) {
    ComPtr<IBaseFilter> filter;
    CheckHResult(MakeOwnFilter<MultiplexorFilter>(filter), "MultiplexorFilter", true);
    AttachFilter(filter.Get(), graph);
    QueryInterface(IMultiplexor::kIid, _multiplexor.ReleaseAndGetVoidAddress(), "IKestovaMultiplexor", 1);
    return true;
}

bool EMultiplexor::AddPin() {
    if (!_multiplexor)
        return false;
    return !CheckHResult(_multiplexor->AddPin(), "IMultiplexor::AddPin", true);
}

// ---- EAudioMixer -----------------------------------------------------------------------------

EAudioMixer::EAudioMixer() = default;

EAudioMixer::~EAudioMixer() {
    _audio_mixer.Reset();
}

void EAudioMixer::Reset() {
    _audio_mixer.Reset();
    EMixer::Reset();
}

bool EAudioMixer::Create(EGraphBuilder& graph, int kind) {
    ComPtr<IBaseFilter> filter;
    const HRESULT made = kind == 1 ? MakeOwnFilter<AudioMixerFilter>(filter) : MakeOwnFilter<PCMAudioMixerFilter>(filter);
    CheckHResult(made, "AudioMixerFilter", true);
    AttachFilter(filter.Get(), graph);
    QueryInterface(IAudioMixer::kIid, _audio_mixer.ReleaseAndGetVoidAddress(), "IKestovaAudioMixer", 1);
    return true;
}

bool EAudioMixer::AddPin() {
    if (!_audio_mixer)
        return false;
    return !CheckHResult(_audio_mixer->AddPin(), "IAudioMixer::AddPin", true);
}

int EAudioMixer::LoadClips(ClipList* clips) {
    if (!_mixer || !clips)
        return 0;
    // The sound's cross-fades follow the transitions of the main video track.
    RefPtr<ClipList> transitions(new ClipList);
    // Only transitions found on track 0 are taken. The temporary list gets clones, so the movie's
    // own clips are not put into a second list. UpdateTimes runs once all of them are in and
    // before the mixer sees the list.
    ClipIterator it(*clips, 0);
    for (Clip* clip = it.First(); clip; clip = it.Next())
        if (clip->GetAssetType() == kTransitionKind)
            transitions->AddTail(RefPtr<Clip>(clip->Clone()).Get());
    transitions->UpdateTimes();
    const HRESULT accepted = _mixer->SetClipList(transitions.Get());
    CheckHResult(accepted, "EMixer::SetClipList", true);

    const Timecode duration = clips->GetDuration();
    // The movie's length is the fallback. When a clip covers the last frame (frame 299 of 300),
    // its effective end is used instead, the same measure SetInputClips takes for this mixer's
    // inputs, since UseEffectiveEnd is true here.
    REFERENCE_TIME end = duration.ToReferenceTime();
    if (Clip* last = clips->FindClipAt(duration - 1, kTracksButMenu))
        end = last->GetEndRefTime(1);
    if (_audio_mixer)
        _audio_mixer->SetEndTime(end);
    return SUCCEEDED(accepted) ? 1 : 0;
}

// ---- EButtonScaler ---------------------------------------------------------------------------

bool EButtonScaler::s_trace = false;

EButtonScaler::EButtonScaler() = default;

EButtonScaler::~EButtonScaler() {
    _scaler.Reset();
}

bool EButtonScaler::Create(EGraphBuilder& graph, int button_track, int width, int height) {
    _button_track = button_track;
    _width = width;
    _height = height;
    ComPtr<IBaseFilter> filter;
    CheckHResult(MakeOwnFilter<ButtonScalerFilter>(filter), "ButtonScaler", true);
    Attach(filter.Get(), graph, nullptr);
    QueryInterface(IButtonScaler::kIid, _scaler.ReleaseAndGetVoidAddress(), "IButtonScaler", 1);
    return true;
}

void FitRectToAspect(RECT& rect, double aspect) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // At aspect 4/3 a 100 x 100 rectangle wants a width of 133: it grows by 33, 16 to the left and
    // 17 to the right.
    const int wanted = static_cast<int>(height * aspect + 0.5);
    if (wanted == width)
        return;
    if (width < wanted) {
        const int grow = wanted - width;
        rect.left -= grow / 2;
        rect.right += grow - grow / 2;
        return;
    }
    // Here the rectangle is too wide, so the height follows from the width: 200 x 100 at 4/3 wants
    // a height of 150 and gains 25 above and 25 below. `aspect` must be above 0.
    const int wanted_height = static_cast<int>(width / aspect + 0.5);
    const int grow = wanted_height - height;
    rect.top -= grow / 2;
    rect.bottom += grow - grow / 2;
}

int EButtonScaler::LoadClips(ClipList* clips) {
    if (!_scaler || !clips)
        return 0;
    if (s_trace)
        TracePrintf("EButtonScaler::LoadClips id: %d\n", _button_track);
    // The segments are rebuilt from nothing on each load. A button that has no menu, no motion or
    // no usable mask is passed over, and the result is still 1.
    _scaler->ClearSegments();
    ClipIterator it(*clips, _button_track);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        // The menu is looked up at the frame where the button's clip starts, so a button clip
        // belongs to the disc menu showing at that moment.
        Clip* menu_clip = clips->FindClipAt(clip->GetStart(false), -1, asset_type::kDiscMenu);
        DiscMenu* menu = menu_clip ? dynamic_cast<DiscMenu*>(menu_clip->GetAsset()) : nullptr;
        if (!menu) {
            TracePrintf("EbuttonScaler::LoadClips: missing menu start: %d\n", int(clip->GetStart(false)));
            continue;
        }
        // Button tracks count from 100 within a page, while items count through the whole menu:
        // with 6 items per page, page 2 and track 103, the item is 6 * 2 + 3 = 15.
        const int item = menu->GetItemsPerPage() * menu->GetCurrentPage() + (_button_track - 100);
        if (!menu->GetButtonMotion(item))
            continue;
        Dib mask;
        if (!mask.Create(_width, _height, 8) || !menu->RenderButtonMask(item, mask))
            continue;
        RECT rect = mask.GetAlphaRect();
        if (rect.left <= 0 && rect.top <= 0 && rect.right >= _width && rect.bottom >= _height) {
            TracePrintf("EButtonScaler::LoadClips skipping button that fills image\n");
            continue;
        }
        if (rect.right <= rect.left || rect.bottom <= rect.top) {
            TracePrintf("EButtonScaler::LoadClips empty thumbnail rect\n");
            // With no opaque area in the mask, the button's own rectangle stands in, less an
            // eighth on each side: 100, 50, 180, 90 becomes 110, 55, 170, 85.
            RECT button{0, 0, _width, _height};
            if (!menu->GetButtonRect(item, button))
                continue;
            const int dx = (button.right - button.left) / 8, dy = (button.bottom - button.top) / 8;
            rect = RECT{button.left + dx, button.top + dy, button.right - dx, button.bottom - dy};
            // The mask is redrawn to match that rectangle, clear outside and opaque inside;
            // otherwise it would stay empty and not agree with the place passed on.
            mask.SetAlpha(0);
            mask.SetAlpha(255, &rect);
        }
        // This runs after the mask is settled, so only the rectangle grows to the picture's shape
        // and the mask keeps its area. The lower bound of 1 prevents a division by zero.
        FitRectToAspect(rect, double(_width) / std::max(1, _height));
        const REFERENCE_TIME start = clip->GetStartRefTime();
        const REFERENCE_TIME end = clip->GetEndRefTime(0);
        _scaler->AddSegment(start, end, &rect, mask.Info());
        // Dividing by 10000 turns 100-ns units into milliseconds for the trace.
        if (s_trace)
            TracePrintf("   start: %d, end: %d, item: %d\n", int(start / 10000), int(end / 10000), item);
    }
    return 1;
}

}  // namespace fw
