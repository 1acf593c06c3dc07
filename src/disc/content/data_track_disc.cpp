/*
 * Presents one data track to the access layer as a COM track. The track itself holds the gaps,
 * mode and sizes; this object passes them through and adds only a stream adapter. Open puts the
 * track's stream behind the adapter and Close takes it away again, while stream queries go to the
 * adapter whether or not the track is open.
 */
#include "disc/content/data_track_disc.h"

namespace fw::disc::content {

TDataTrackDisc::TDataTrackDisc(TDataTrack& track)
    : TDiscApiObject("TDataTrack"), _track(track), _adapter(MakeLayerObject<TVornStreamAdapter>()) {}

// The adapter has its own count and may outlive this object in a client's hands, so it must not
// keep pointing at the track's stream.
TDataTrackDisc::~TDataTrackDisc() { _adapter->SetStream(nullptr); }

HRESULT TDataTrackDisc::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IDiscTrack::kIid) return GetInterface(static_cast<IDiscTrack*>(this), object);
    // The track's stream is its stream adapter's.
    if (iid == IStream::kIid) return _adapter->QueryInterface(iid, object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}

HRESULT TDataTrackDisc::Open() {
    return SafeCall([&] { _adapter->SetStream(_track.Open()); });
}

HRESULT TDataTrackDisc::Close() {
    return SafeCall([&] {
        // Detached before the track closes, so that the adapter is not left with the stream of a
        // closed track.
        _adapter->SetStream(nullptr);
        _track.Close();
    });
}

HRESULT TDataTrackDisc::get_Length(LONG* value) {
    *value = _track.Length();
    return S_OK;
}
HRESULT TDataTrackDisc::get_PostGapLength(LONG* value) {
    *value = _track.PostGap;
    return S_OK;
}
HRESULT TDataTrackDisc::get_PreGapLength(LONG* value) {
    *value = _track.PreGap;
    return S_OK;
}
HRESULT TDataTrackDisc::get_SectorMode(TSectorMode* value) {
    *value = TSectorMode(_track.SectorMode);
    return S_OK;
}
HRESULT TDataTrackDisc::get_SectorSize(LONG* value) {
    *value = _track.SectorSize;
    return S_OK;
}
// Stored as given; the destination provider's SettleGaps may replace it when the tracks are next
// opened.
HRESULT TDataTrackDisc::put_PostGapLength(LONG value) {
    _track.PostGap = value;
    return S_OK;
}
HRESULT TDataTrackDisc::put_PreGapLength(LONG value) {
    _track.PreGap = value;
    return S_OK;
}
HRESULT TDataTrackDisc::get_Session(LONG* value) {
    *value = 1;
    return S_OK;
}
HRESULT TDataTrackDisc::get_Position(LONG* value) {
    *value = -1;
    return S_OK;
}
HRESULT TDataTrackDisc::GetISRC(BYTE*, VARIANT_BOOL* valid) {
    *valid = VARIANT_FALSE;
    return S_OK;
}
// Cleared rather than left alone, so that a vector reused by the caller does not keep another
// track's indexes.
HRESULT TDataTrackDisc::get_Indexes(std::vector<LONG>* value) {
    value->clear();
    return S_OK;
}

}  // namespace fw::disc::content
