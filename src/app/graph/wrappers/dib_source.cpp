/*
 * Wraps a still-image source filter as a graph element and feeds it cloned clips. SetMediaType has
 * to come first: it makes the filter, fetches the interface the other methods talk through and
 * keeps its own copy of the type. LoadClips reads frame size and depth back from that type, so
 * without it nothing is loaded. Copies of an element share the filter interface but own separate
 * media types.
 */
#include "app/graph/wrappers/dib_source.h"

#include "app/filters/video/dib_source.h"
#include "app/graph/own_filters.h"
#include "app/model/clip_list.h"
#include "app/model/disc_menu.h"
#include "app/model/multi_track_iterator.h"
#include "app/model/track_info.h"
#include "common/bitmap/dib.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

// Elements of a full-quality render get their own copy of each asset.
constexpr int kModeFullQualityBit = 2;

}  // namespace

EDibSource::EDibSource() = default;
EDibSource::EDibSource(const EDibSource& other)
    : EFilter(other), _source(other._source), _track(other._track), _roll(other._roll) {
    if (other._type)
        _type = std::make_unique<CMediaType>(*other._type);
}
EDibSource& EDibSource::operator=(const EDibSource& other) {
    EFilter::operator=(other);
    _source = other._source;
    _track = other._track;
    _roll = other._roll;
    // The new copy is built before the old type is freed, so assigning an element to itself still
    // reads a live type.
    _type = other._type ? std::make_unique<CMediaType>(*other._type) : nullptr;
    return *this;
}
EDibSource::~EDibSource() = default;

void EDibSource::Reset() {
    // Copies share the filter, so it may outlive this element; the clip list is taken back while
    // the interface is still held.
    if (_source)
        _source->SetClipList(nullptr);
    EFilter::Reset();
    _source = nullptr;
    _type.reset();
}

bool EDibSource::SetMediaType(EGraphBuilder& graph, int track, int roll, const AM_MEDIA_TYPE* mt) {
    if (!mt)
        return false;
    _track = track;
    _roll = roll;
    _type = std::make_unique<CMediaType>(*mt);
    ComPtr<IBaseFilter> filter;
    if (FAILED(MakeOwnFilter<DibSource>(filter)) || !Attach(filter.Get(), graph, nullptr))
        return false;
    _source = nullptr;
    // The last argument, 1, makes a missing interface throw, which is why _source is used below
    // without a null test.
    QueryInterface(IDibSource::kIid, &_source, "IDibSource", 1);
    return !CheckHResult(_source->SetMediaType(_type.get()), "EDibSource::SetMediaType");
}

bool EDibSource::SetSampleDuration(int64_t duration) {
    const HRESULT hr = _source ? _source->SetSampleDuration(duration) : E_NOINTERFACE;
    return !CheckHResult(hr, "EDibSource::SetSampleDuration");
}

void EDibSource::SetVideoInterleave(int order) {
    const HRESULT hr = _source ? _source->SetVideoInterleave(order) : E_NOINTERFACE;
    CheckHResult(hr, "IDibSource::SetVideoInterleave");
}

int EDibSource::LoadClips(ClipList* clips) {
    const BITMAPINFOHEADER* header = _type ? MediaTypeUtil::GetBitmapInfoHeader(*_type) : nullptr;
    if (!header || !clips || !_source)
        return 0;
    RefPtr<Dib> frame(new Dib);
    frame->CreateFromHeader(header);
    const int width = frame->Width();
    const int height = frame->Height();
    int bit_count = frame->BitCount();
    // Previews are asked for at 24 or 32 bits in place of the packed depths: a 12-bit type gives
    // 24, a 20-bit one 32, and other depths pass unchanged.
    if (bit_count == 12)
        bit_count = 24;
    if (bit_count == 20)
        bit_count = 32;

    RefPtr<ClipList> shown(new ClipList);
    MultiTrackIterator clip_iterator(*clips);
    for (Clip* clip = clip_iterator.First(); clip; clip = clip_iterator.Next()) {
        if (_track != -1 && _track != clip->GetTrack() && !TrackInfo::TrackMatches(_track, clip->GetTrack()))
            continue;
        const int type = clip->GetAssetType();
        if (type != asset_type::kGraphic && type != asset_type::kDiscMenu)
            continue;
        // A negative roll takes both rolls; 0 takes the clips off the alternate roll and 1 those
        // on it.
        if (_roll >= 0 && (clip->IsAlternateRoll() ? 1 : 0) != _roll)
            continue;
        RefPtr<Clip> copy(clip->Clone());
        // With the mode bit set the copy gets an asset of its own, so the menu preview below is
        // built on the clone and not on the movie's asset.
        const bool cloned = (Mode() & kModeFullQualityBit) != 0 && clip->GetAsset();
        if (cloned)
            copy->SetAsset(static_cast<Asset*>(clip->GetAsset()->Clone()));
        shown->AddTail(copy.Get());
        if (auto* menu = dynamic_cast<DiscMenu*>(copy->GetAsset()); menu && type == asset_type::kDiscMenu) {
            // A missing preview is only traced; the menu clip is already in the list and stays
            // there.
            if (!menu->GetPreviewDib(width, height, bit_count, 1.0, cloned))
                TracePrintf("EDibSource::LoadClips(%Xh): missing preview dib\n",
                            static_cast<unsigned>(reinterpret_cast<uintptr_t>(clips)));
        }
    }
    shown->UpdateTimes();
    CheckHResult(_source->SetClipList(shown.Get()), "EDibSource::EndLoadClips", true);
    return 1;
}

}  // namespace fw
