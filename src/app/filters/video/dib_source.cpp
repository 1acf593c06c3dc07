/*
 * Produces a video stream from the still pictures and titles of a clip list. For each sample
 * FillBuffer takes the current timeline position, adds any skip that Notify left, gets the clip
 * from the filter's FindClip and the picture from RenderClip, copies it and moves the position to
 * the sample's end. The filter holds the media type, the sample duration, the list and the clip
 * cursor; the pin holds the picture caches, which TakeClipList resets when a new list arrives.
 * RenderClip draws titles afresh through the shared titler, but keeps other pictures and unmoving
 * menus.
 */
#include "app/filters/video/dib_source.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/filters/audio/source_position.h"
#include "app/foundation/settings.h"
#include "app/foundation/timecode.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/disc_menu.h"
#include "app/model/graphic_asset.h"
#include "app/model/track_info.h"
#include "app/foundation/app_services.h"
#include "app/model/titler/titler.h"
#include "common/bitmap/dib.h"
#include "common/graph/media_type_util.h"
#include "platform/object/trace.h"

namespace fw {
namespace {

std::atomic<int> g_dib_source_count{0};

// The steady clock keeps changes of the system time out of the measured render times.
int64_t Milliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The pin.

DibStream::DibStream(HRESULT* hr, DibSource* filter, LPCWSTR pin_name)
    : CSourceStream("Dib Stream", hr, filter, pin_name), _source(filter) {
    char name[64];
    std::snprintf(name, sizeof name, "DibStream%d", filter->InstanceNumber());
    _name = name;
    _position = new (std::nothrow) ASourcePosition("ASourcePosition", this, filter->PositionLock());
    if (_position != nullptr)
        _position->NonDelegatingAddRef();
}

DibStream::~DibStream() {
    _cached_picture = nullptr;
    if (_position != nullptr)
        _position->NonDelegatingRelease();
}

HRESULT DibStream::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if ((iid == IID_IMediaSeeking || iid == IID_IMediaPosition) && _position != nullptr)
        return _position->NonDelegatingQueryInterface(iid, object);
    return CSourceStream::NonDelegatingQueryInterface(iid, object);
}

// Fails until SetMediaType has stored a type, so the type must be set before the pin connects.
HRESULT DibStream::GetMediaType(CMediaType* mt) {
    const CMediaType* stored = _source->StoredType();
    if (stored == nullptr)
        return E_FAIL;
    *mt = *stored;
    return S_OK;
}

HRESULT DibStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    const CMediaType* stored = _source->StoredType();
    if (stored == nullptr)
        return E_FAIL;
    request->cBuffers = 1;
    request->cbBuffer = LONG(program::MediaTypeUtil::GetSampleSize(*stored));
    if (request->cbAlign < 1)
        request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT DibStream::DeliverEndFlush() {
    _source->DropCachedClip();
    return CSourceStream::DeliverEndFlush();
}

HRESULT DibStream::Active() {
    _adaptive_pacing = false;
    return CSourceStream::Active();
}

HRESULT DibStream::Inactive() {
    _cached_picture = nullptr;
    return CSourceStream::Inactive();
}

// Lateness is turned into timeline time and cut down to whole samples: at rate 1 with 40 ms
// samples, 100 ms late gives a skip of 80 ms. FillBuffer uses a skip once, and a newer one
// replaces one not yet used. Any message, late or not, also turns on adaptive pacing until the
// stream is next activated.
HRESULT DibStream::Notify(IBaseFilter*, Quality q) {
    const REFERENCE_TIME duration = _source->SampleDuration();
    double rate = 1.0;
    if (_position != nullptr)
        _position->GetRate(&rate);
    const REFERENCE_TIME late = REFERENCE_TIME(double(q.Late) * rate);
    if (duration > 0 && late > duration)
        _pending_skip = late / duration * duration;
    _adaptive_pacing = true;
    return S_OK;
}

// The caches are matched by bare asset pointers, and an asset of the new list could lie where an
// old one was, so neither cache may carry over.
void DibStream::TakeClipList(LONG interleave) {
    _interleave = interleave;
    _last_asset = nullptr;
    _menu_picture = nullptr;
}

int DibStream::TitleFrameType() const {
    int type = _interleave;
    Settings* settings = GetSettings();
    if (settings != nullptr && settings->GetReverseInterleave() != 0)
        type = type == 1 ? 2 : type == 2 ? 1 : type;
    return type == 1 || type == 2 ? type : 0;
}

RefPtr<Dib> DibStream::RenderClip(Clip* clip, REFERENCE_TIME time) {
    const CMediaType* stored = _source->StoredType();
    const BITMAPINFOHEADER* header = stored != nullptr ? MediaTypeUtil::GetBitmapInfoHeader(*stored) : nullptr;
    Asset* asset = clip != nullptr ? clip->GetAsset() : nullptr;
    if (header == nullptr || asset == nullptr)
        return nullptr;
    const int width = header->biWidth, height = std::abs(header->biHeight), bits = header->biBitCount;

    auto* graphic = dynamic_cast<GraphicAsset*>(asset);
    std::unique_lock<std::recursive_mutex> asset_lock;
    if (graphic != nullptr) {
        asset_lock = std::unique_lock(graphic->GetLock());
        // One count serves all graphics: a different count drops both pictures, and another
        // graphic with the same count is caught by the asset comparisons further on.
        if (graphic->GetChangeCount() != _last_change_count) {
            _last_change_count = graphic->GetChangeCount();
            _cached_picture = nullptr;
            _menu_picture = nullptr;
        }
        if (graphic->IsTitle()) {
            // Titles move: each frame is drawn afresh, never cached. A clip cut from a longer title
            // counts its frames from where the cut begins.
            const double rate = Timecode::GetVideoRate();
            // At 25 frames a second, a 4 s clip cut by 2 s in front and 1 s behind has a full
            // length of 7 s, or 175 frames; 1 s into the clip the offset is 3 s, or frame 75. The
            // number is held between 0 and the frame count.
            const REFERENCE_TIME cut_start = clip->GetRangeCutStart().ToReferenceTime();
            const REFERENCE_TIME length =
                clip->GetLimitedDurationRefTime(2) + cut_start + clip->GetRangeCutEnd().ToReferenceTime();
            const REFERENCE_TIME offset = time - clip->GetStartRefTime() + cut_start;
            const auto frame_count = int(double(length) * rate * 1e-7);
            const int frame_number = std::max(0, std::min(int(double(offset) * rate * 1e-7), frame_count));
            // A menu whose title does not move looks the same on every frame of a page: it is
            // drawn once a page, and its moving thumbnails come over it on tracks of their own.
            auto* menu = dynamic_cast<DiscMenu*>(graphic);
            const int page = menu ? menu->GetCurrentPage() : 0;
            if (menu && _menu_picture && _menu_asset == menu && _menu_page == page)
                return _menu_picture;
            Titler& titler = GetTitler();
            // The titler is shared, so its lock is held until the title is drawn. It is taken
            // while the graphic's lock is already held, in that order.
            std::lock_guard titler_lock(titler.GetLock());
            if (titler.RefusesLoadsHere()) {
                // The open editor holds the titler: this frame goes without its title, and the
                // stream goes on (a title that can't be drawn would stop it); the frames drawn
                // once the editor is closed have it again.
                RefPtr<Dib> empty = new Dib(width, height, bits);
                if (!empty->IsValid())
                    return nullptr;
                std::memset(empty->Bits(), 0, empty->ImageSize());
                if (bits == 32)
                    empty->SetHasAlpha(true);
                return empty;
            }
            // A menu's buttons live in the shared titler, which the menu's picture at another
            // size, or another menu, may have set up since the last frame: each frame sets up
            // this menu's own buttons, at this stream's size, before it is drawn.
            if (menu)
                menu->PrepareTitler(width, height, false, true);
            if (!titler.LoadFromFile(graphic->GetPath()))
                return nullptr;
            titler.SetFrameType(TitleFrameType());
            RefPtr<Dib> title = new Dib(width, height, bits);
            if (!title->IsValid() ||
                !titler.Render(title.Get(), GetMovieAspectRatio(), frame_number, frame_count))
                return nullptr;
            // An animated menu or a plain title stores null here, so its next frame is drawn anew.
            _menu_picture = menu && !titler.IsAnimated() ? title : nullptr;
            _menu_asset = menu;
            _menu_page = page;
            return title;
        }
    }
    asset_lock = {};

    if (asset == _last_asset && _cached_picture)
        return _cached_picture;
    _last_asset = asset;
    const double aspect = graphic != nullptr ? GetMovieAspectRatio() : 1.0;
    _cached_picture = asset->Render(width, height, bits, aspect, true);
    // A still that can't be loaded becomes a picture of zeros, which is cached like any other: the
    // load is not tried again on each frame, and the stream goes on.
    if ((graphic != nullptr && graphic->GetLoadError() != 0) || !_cached_picture || !_cached_picture->IsValid()) {
        _cached_picture = new Dib(width, height, bits);
        if (_cached_picture->IsValid())
            std::memset(_cached_picture->Bits(), 0, _cached_picture->ImageSize());
    }
    if (clip->GetTrack() == track::kGraphic && _cached_picture->BitCount() == 32 &&
        !_cached_picture->HasAlpha()) {
        // The key is applied to a clone, so the picture the asset returned stays unchanged. The
        // result takes its place in the cache, so later frames of the same asset skip this step.
        RefPtr<Dib> keyed(_cached_picture->Clone());
        const RECT corner{0, 0, 1, 1};
        keyed->SetAlpha(255, &corner);
        keyed->SelfKey(keyed.Get());
        _cached_picture = keyed;
    }
    return _cached_picture;
}

HRESULT DibStream::FillBuffer(IMediaSample* sample) {
    CAutoLock lock(_source->SourceLock());
    if (_position == nullptr)
        return E_FAIL;
    const REFERENCE_TIME duration = _source->SampleDuration();
    if (duration <= 0)
        return E_FAIL;
    REFERENCE_TIME sample_start = _position->Current();
    // A skip moves the time that is drawn, not the sample's start, so the sample also covers the
    // skipped span and leaves no hole.
    REFERENCE_TIME t = sample_start + _pending_skip.exchange(0);

    Clip* clip = _source->FindClip(t);
    if (clip == nullptr)
        return S_FALSE;
    // FindClip may return a clip that begins after t; the gap is jumped over, and the sample
    // starts with the clip.
    if (clip->GetStartRefTime() > t)
        t = sample_start = clip->GetStartRefTime();

    const int64_t began = Milliseconds();
    RefPtr<Dib> picture = RenderClip(clip, t);
    if (!picture) {
        // A title that cannot be drawn is an error of the stream, not its end.
        auto* graphic = dynamic_cast<GraphicAsset*>(clip->GetAsset());
        if (graphic != nullptr && graphic->IsTitle()) {
            TracePrintf("DibStream::FillBuffer - can't render the title %s\n", graphic->GetPath().c_str());
            return E_FAIL;
        }
        return S_FALSE;
    }
    const REFERENCE_TIME render_time = (Milliseconds() - began) * 10000;

    REFERENCE_TIME end = t + duration;
    // A slow picture is shown for longer: with 40 ms samples and 100 ms of rendering, 150 / 40
    // gives 3, and 1 more makes 4 samples, or 160 ms. Rendering that takes less than two thirds of
    // a sample gives one.
    if (_adaptive_pacing)
        end = t + (render_time * 3 / 2 / duration + 1) * duration;
    end = std::min(end, _position->Stop());
    if (t >= _position->Stop())
        return S_FALSE;

    BYTE* bits = nullptr;
    if (FAILED(sample->GetPointer(&bits)) || bits == nullptr)
        return E_FAIL;
    const size_t bytes = std::min<size_t>(picture->ImageSize(), size_t(sample->GetSize()));
    std::memcpy(bits, picture->Bits(), bytes);
    sample->SetActualDataLength(LONG(bytes));

    // FindClip counts a clip as over at this same end, so a sample cut here makes the next call
    // move on to the following clip.
    end = std::min<REFERENCE_TIME>(end, clip->GetEndRefTime(0));
    _position->SetCurrent(end);
    REFERENCE_TIME start = _position->ToStreamTime(sample_start), stop = _position->ToStreamTime(end);
    sample->SetTime(&start, &stop);
    // The media times are the sample's place on the timeline: a renderer reports them as its position,
    // and stream times count from the last seek.
    REFERENCE_TIME placed_start = sample_start, placed_end = end;
    sample->SetMediaTime(&placed_start, &placed_end);
    sample->SetSyncPoint(TRUE);
    return S_OK;
}

// The filter.

CUnknown* DibSource::CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* source = new (std::nothrow) DibSource(outer, hr);
    if (source == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return source;
}

DibSource::DibSource(IUnknown* outer, HRESULT* hr)
    : CSource("DibSource", outer, CLSID_DibSource, hr), _instance(++g_dib_source_count) {
    HRESULT result = S_OK;
    // The pin's constructor asks this filter for its instance number and position lock, so both
    // must be in place by now.
    _stream = new DibStream(&result, this, u"Dib Stream 0");
    if (hr != nullptr && FAILED(result))
        *hr = result;
}

DibSource::~DibSource() {
    _clips = nullptr;
    _cached_clip = nullptr;
    _media_type.reset();
}

HRESULT DibSource::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IDibSource)
        return GetInterface(static_cast<IDibSource*>(this), object);
    return CSource::NonDelegatingQueryInterface(iid, object);
}

HRESULT DibSource::SetMediaType(const AM_MEDIA_TYPE* mt) {
    if (mt == nullptr) {
        _media_type.reset();
        return S_OK;
    }
    // The copy is made first, so the old type stays when memory runs out.
    auto copy = std::unique_ptr<CMediaType>(new (std::nothrow) CMediaType(*mt));
    if (!copy)
        return E_OUTOFMEMORY;
    _media_type = std::move(copy);
    return S_OK;
}

HRESULT DibSource::SetSampleDuration(REFERENCE_TIME duration) {
    // Quality handling divides by it: a duration that is not positive is refused.
    if (duration <= 0)
        return E_INVALIDARG;
    _sample_duration = duration;
    return S_OK;
}

// Sets the stream's stop to the end of the last clip, or to 0 for a null or empty list, and hands
// the pin the interleave stored so far.
HRESULT DibSource::SetClipList(ClipList* clips) {
    CAutoLock lock(&_source_lock);
    _clips = clips;
    _cached_clip = nullptr;
    REFERENCE_TIME stop = 0;
    if (clips != nullptr)
        if (Clip* last = clips->FindLastClip(track::kAll, asset_kind::kAnyKind, selection::kAny))
            stop = last->GetEndRefTime(1);
    if (_stream != nullptr) {
        if (_stream->Position() != nullptr)
            _stream->Position()->SetStop(stop);
        _stream->TakeClipList(_video_interleave.load());
    }
    return S_OK;
}

// Only stored here: the pin takes it over in SetClipList, so a later change has no effect until a
// list is set again.
HRESULT DibSource::SetVideoInterleave(LONG interleave) {
    _video_interleave = interleave;
    return S_OK;
}

void DibSource::DropCachedClip() {
    CAutoLock lock(&_source_lock);
    _cached_clip = nullptr;
}

// Searches on from the clip found last and goes back to the first when t lies before that clip's
// start. Ends are exclusive: a clip that ends at 5 s is passed over for t = 5 s. In a gap the next
// clip is returned although it has not begun, and past the last clip the result is null.
Clip* DibSource::FindClip(REFERENCE_TIME t) {
    CAutoLock lock(&_source_lock);
    if (!_clips)
        return nullptr;
    if (!_cached_clip || _cached_clip->GetStartRefTime() > t)
        _cached_clip = _clips->FindFirstClip(track::kAll, asset_kind::kAnyKind, selection::kAny);
    Clip* clip = _cached_clip.Get();
    while (clip != nullptr && clip->GetEndRefTime(0) <= t)
        clip = clip->GetNextLink();
    _cached_clip = clip;
    return clip;
}

}  // namespace fw
