/*
 * Pairs the pending samples of two video inputs and decides at each step whether the earlier one
 * is composited, passed on alone or dropped. Each input attaches its sample's buffer to a bitmap
 * on arrival; compositing works on the background's bitmap, and the background's sample is then
 * released for delivery. Step runs under the filter's lock on whichever thread triggered it, and
 * the input threads read the outcome from their pin's state. The clip search takes a second lock
 * inside that one and resumes from a cached clip.
 */
#include "app/filters/mixer/keyer.h"

#include <cstring>

#include "common/graph/media_type_util.h"

namespace fw {

namespace {

std::atomic<int> g_keyers{0};

// In units of 100 ns this is 2 ms, taken off the end of the searched span so that a clip starting
// just as the sample ends does not count.
constexpr REFERENCE_TIME kSearchMargin = 20000;
constexpr int kVideoKind = 0;
constexpr int kBackground = 0;
constexpr int kOverlay = 1;

BITMAPINFO* ConnectionBitmap(CMediaType& mt) {
    const VIDEOINFOHEADER* info = MediaTypeUtil::GetVideoInfoHeader(mt);
    if (!info)
        return nullptr;
    return reinterpret_cast<BITMAPINFO*>(const_cast<BITMAPINFOHEADER*>(&info->bmiHeader));
}

}  // namespace

// KeyerInputPin -----------------------------------------------------------------------------------

KeyerInputPin::KeyerInputPin(KeyerFilter* filter, HRESULT* hr, LPCWSTR name, int index)
    : MixerInputPin("KeyerInputPin", filter, hr, name, index) {}

HRESULT KeyerInputPin::CheckMediaType(const CMediaType* mt) {
    if (!mt)
        return E_POINTER;
    if (*mt->FormatType() != FORMAT_VideoInfo || !MediaTypeUtil::GetVideoInfoHeader(*mt))
        return S_FALSE;
    const GUID& wanted = Index() == kOverlay ? MEDIASUBTYPE_RGB32 : MEDIASUBTYPE_RGB24;
    return *mt->Subtype() == wanted ? S_OK : S_FALSE;
}

HRESULT KeyerInputPin::GetMediaType(int position, CMediaType* mt) {
    // The base would propose a suggested type or input 0's RGB24, so the overlay offers nothing
    // and leaves the type to upstream.
    if (Index() == kOverlay)
        return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
    return MixerInputPin::GetMediaType(position, mt);
}

HRESULT KeyerInputPin::CompleteConnect(IPin* receive_pin) {
    // The base version would reconnect the output with this pin's RGB32, so the overlay goes
    // straight to CBaseInputPin.
    if (Index() == kOverlay)
        return CBaseInputPin::CompleteConnect(receive_pin);
    return MixerInputPin::CompleteConnect(receive_pin);
}

HRESULT KeyerInputPin::Receive(IMediaSample* sample) {
    if (!sample)
        return E_POINTER;
    // The picture has to be attached before the base call, which runs Step on this thread and may
    // composite or convert at once.
    BYTE* bits = nullptr;
    sample->GetPointer(&bits);
    if (BITMAPINFO* info = ConnectionBitmap(m_mt))
        _picture.Attach(info, bits);
    return MixerInputPin::Receive(sample);
}

// The conversion goes through a second bitmap because source and target share one buffer. At 720
// by 576, 1244160 bytes of 24-bit pixels replace 1658880 bytes of 32-bit ones. A background is
// already 24 bits wide and goes directly to the base.
void KeyerInputPin::MarkReady() {
    if (_picture.IsValid() && _picture.BitCount() == 32 && _sample) {
        Dib narrow(_picture.Width(), _picture.Height(), 24);
        narrow.Copy(&_picture);
        const auto size = static_cast<LONG>(narrow.ImageSize());
        BYTE* bits = nullptr;
        if (SUCCEEDED(_sample->GetPointer(&bits)) && bits && size <= _sample->GetSize()) {
            std::memcpy(bits, narrow.Bits(), size);
            _sample->SetActualDataLength(size);
        }
    }
    MixerInputPin::MarkReady();
}

// KeyerFilter -------------------------------------------------------------------------------------

CUnknown* KeyerFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    return new (std::nothrow) KeyerFilter(outer, hr);
}

KeyerFilter::KeyerFilter(IUnknown* outer, HRESULT* hr)
    : MixerFilter("KeyerFilter", outer, hr, CLSID_KeyerFilter, "Keyer", ++g_keyers) {
    // The pins are added here because the base constructor could not yet reach this class's
    // CreateInputPin. The first input added becomes index 0, the background, the second index 1,
    // the overlay.
    AddOutputPin(hr);
    AddInputPin(hr);
    AddInputPin(hr);
}

HRESULT KeyerFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IKeyer::kIid)
        return GetInterface(static_cast<IKeyer*>(this), object);
    return MixerFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT KeyerFilter::SetClipList(ClipList* clips) {
    return MixerFilter::SetClipList(clips);
}

MixerInputPin* KeyerFilter::CreateInputPin(HRESULT* hr, LPCWSTR name, int index) {
    return new KeyerInputPin(this, hr, name, index);
}

Clip* KeyerFilter::FindOverlayClip(REFERENCE_TIME start, REFERENCE_TIME stop) {
    CAutoLock lock(&_clip_lock);
    if (!_clip_list)
        return nullptr;
    // Stream times are scaled by the rate and moved by the seek start to get clip times. With rate
    // 1, seek start 0 and a sample from 0 to 400000, b is 380000 and mid is 190000: a clip ending
    // at 200000 is found, one starting at 390000 is not.
    const double rate = SeekRate() > 0 ? SeekRate() : 1.0;
    const REFERENCE_TIME a = SeekStart() + static_cast<REFERENCE_TIME>(rate * start);
    const REFERENCE_TIME b = SeekStart() + static_cast<REFERENCE_TIME>(rate * stop) - kSearchMargin;
    const REFERENCE_TIME mid = (a + b) / 2;
    // The search only moves forward from the last clip found and relies on the list being in start
    // order. After a seek back it would miss earlier clips, so SetFlushing and SetClipList clear
    // the cache.
    Clip* clip = _cached_clip.Get();
    if (!clip) {
        clip = _clip_list->FindFirstClip(track::kAll, asset_kind::kAnyKind, 0);
        _cached_clip = clip;
    }
    for (; clip; clip = clip->GetNextLink()) {
        if (clip->GetStartRefTime() > b)
            return nullptr;
        if (clip->GetEndRefTime(kVideoKind) >= mid) {
            _cached_clip = clip;
            return clip;
        }
    }
    return nullptr;
}

void KeyerFilter::Step() {
    if (IsFlushing())
        return;
    MixerInputPin* chosen = SelectNext();
    if (!chosen)
        return;
    SetQualityToAllInputs(false);
    if (chosen->GetState() == MixerInputPin::kEosPending) {
        ReleaseEndOfStream();
        return;
    }
    MixerInputPin* other = Input(chosen->Index() == kBackground ? kOverlay : kBackground);
    const LONG other_state = other->GetState();
    // An overlay input already at end of stream is not counted here, so the background can then
    // pass alone even inside a clip.
    const bool other_has_nothing = (other_state == MixerInputPin::kPending && other->Start() >= chosen->Stop()) ||
                                   other_state == MixerInputPin::kDormant ||
                                   other_state == MixerInputPin::kEosPending;
    if (other_has_nothing && FindOverlayClip(chosen->Start(), chosen->Stop())) {
        // While an overlay clip is due, neither a bare background nor a bare overlay is shown.
        chosen->Discard();
        return;
    }
    if (other_state != MixerInputPin::kPending || other->Start() >= chosen->Stop()) {
        chosen->MarkReady();
        return;
    }

    auto* background = static_cast<KeyerInputPin*>(Input(kBackground));
    auto* overlay = static_cast<KeyerInputPin*>(Input(kOverlay));
    // An overlay that ends by the middle of the background is dropped: for a background from 0 to
    // 400000, one that stops at 200000 or earlier. The background stays pending until the next
    // Step.
    const REFERENCE_TIME mid = (background->Start() + background->Stop()) / 2;
    if (overlay->Stop() <= mid) {
        overlay->Discard();
        return;
    }
    bool used_up = true;
    // An overlay that outlasts the background is kept: its start moves to the background's stop,
    // and it stays pending for the next background.
    if (background->Stop() < overlay->Stop()) {
        TrimOthers(background);
        used_up = false;
    }
    SetQualityToAllInputs(true);
    background->Picture().Composite(&overlay->Picture(), &overlay->Picture(), nullptr, nullptr, true);
    if (used_up)
        overlay->Discard();
    background->MarkReady();
}

}  // namespace fw
