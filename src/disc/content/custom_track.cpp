/*
 * Implements a track whose content comes from a stream that the client supplies. The track shows
 * that stream through a TStreamDelegate, an object of its own that passes calls on to the current
 * target, so the stream can be exchanged while clients hold the delegate. The sector mode fixes
 * the sector size, and get_Length divides the stream's size by it. TReservedTrack, at the end,
 * just carries one number.
 */
#include "disc/content/custom_track.h"

#include "disc/access/disc_base.h"
#include "disc/content/content_helpers.h"
#include "disc/content/content_streams.h"
#include "platform/object/module.h"

namespace fw::disc::content {

HRESULT TStreamDelegate::NonDelegatingQueryInterface(REFIID iid, void** object) {
    // IStream derives from ISequentialStream, so one pointer answers for both.
    if (iid == IStream::kIid || iid == ISequentialStream::kIid) return GetInterface(static_cast<IStream*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// Without a target, this and the other forwarding calls return E_NOTIMPL and leave the output
// arguments untouched, so a caller must check the result before using a count.
HRESULT TStreamDelegate::Read(void* b, ULONG n, ULONG* r) { return _target ? _target->Read(b, n, r) : E_NOTIMPL; }
HRESULT TStreamDelegate::Write(const void* b, ULONG n, ULONG* w) { return _target ? _target->Write(b, n, w) : E_NOTIMPL; }
HRESULT TStreamDelegate::Seek(LARGE_INTEGER m, DWORD o, ULARGE_INTEGER* p) {
    return _target ? _target->Seek(m, o, p) : E_NOTIMPL;
}
HRESULT TStreamDelegate::SetSize(ULARGE_INTEGER s) { return _target ? _target->SetSize(s) : E_NOTIMPL; }
HRESULT TStreamDelegate::CopyTo(IStream* t, ULARGE_INTEGER s, ULARGE_INTEGER* r, ULARGE_INTEGER* w) {
    return _target ? _target->CopyTo(t, s, r, w) : E_NOTIMPL;
}
HRESULT TStreamDelegate::Commit(DWORD f) { return _target ? _target->Commit(f) : E_NOTIMPL; }
HRESULT TStreamDelegate::Revert() { return _target ? _target->Revert() : E_NOTIMPL; }
HRESULT TStreamDelegate::LockRegion(ULARGE_INTEGER o, ULARGE_INTEGER s, DWORD t) {
    return _target ? _target->LockRegion(o, s, t) : E_NOTIMPL;
}
HRESULT TStreamDelegate::UnlockRegion(ULARGE_INTEGER o, ULARGE_INTEGER s, DWORD t) {
    return _target ? _target->UnlockRegion(o, s, t) : E_NOTIMPL;
}
HRESULT TStreamDelegate::Stat(STATSTG* s, DWORD f) { return _target ? _target->Stat(s, f) : E_NOTIMPL; }
// The one call that is refused even when there is a target. The output is nulled so that the
// caller has no stray pointer.
HRESULT TStreamDelegate::Clone(IStream** s) {
    if (s != nullptr) *s = nullptr;
    return E_NOTIMPL;
}

TCustomTrack::TCustomTrack(TDiscProject* project)
    : TTrack("TCustomTrack", project, tkCustom), _delegate(new TStreamDelegate) {
    // Made as part of the track: its ordinary reference counting goes to the owner. The track
    // therefore holds it by the non-delegating count, as a plain AddRef would count on the track
    // itself and keep it alive for good.
    _cd_text = new TCDTextInfo(GetOwner());
    _cd_text->NonDelegatingAddRef();
    SetMode(0);
}

TCustomTrack::~TCustomTrack() {
    Indices.clear();
    // A client may still hold the delegate after the track is gone. With the target cleared, its
    // calls get E_NOTIMPL instead of reaching the stream.
    _delegate->SetTarget(nullptr);
    _cd_text->NonDelegatingRelease();
}

HRESULT TCustomTrack::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == ICustomTrack::kIid) return GetInterface(static_cast<ICustomTrack*>(this), object);
    if (iid == IDiscTrack::kIid) return GetInterface(static_cast<IDiscTrack*>(this), object);
    // The delegate answers with its own identity and count, so a stream pointer obtained here
    // keeps the delegate alive, not the track.
    if (iid == IStream::kIid || iid == ISequentialStream::kIid) return _delegate->QueryInterface(iid, object);
    // The non-delegating form is needed: the ordinary one would come back to the track's own
    // QueryInterface and go round without end.
    if (iid == ICDTextInfo::kIid) return _cd_text->NonDelegatingQueryInterface(iid, object);
    return TTrack::NonDelegatingQueryInterface(iid, object);
}

// Mode and size are set together because get_Length and get_SectorSize use the stored size; change
// the mode only through here.
void TCustomTrack::SetMode(LONG mode) {
    _mode = mode;
    _size = SectorModeSize(mode);
}

HRESULT TCustomTrack::GetStream(IStream** value) {
    if (value == nullptr) return E_POINTER;
    *value = Target();
    // Hands out the client's own stream, not the delegate, with a reference for the caller. No
    // stream gives null and S_OK.
    if (*value != nullptr) (*value)->AddRef();
    return S_OK;
}
HRESULT TCustomTrack::SetStream(IStream* value) {
    SetTarget(value);
    return S_OK;
}
HRESULT TCustomTrack::GetSectorMode(LONG* value) {
    *value = _mode;
    return S_OK;
}
HRESULT TCustomTrack::SetSectorMode(LONG value) {
    return SafeCall([&] { SetMode(value); });
}
HRESULT TCustomTrack::GetIndices(std::vector<LONG>* value) {
    *value = Indices;
    return S_OK;
}
HRESULT TCustomTrack::SetIndices(const std::vector<LONG>& value) {
    // Copies the list, so the caller's vector can change afterwards without touching the track.
    Indices = value;
    return S_OK;
}

// Gives the length in sectors, rounding up: 5,000 bytes in sectors of 2,048 make (5,000 + 2,047) /
// 2,048 = 3. A sector size of zero gives 0 and avoids the division.
HRESULT TCustomTrack::get_Length(LONG* value) {
    return SafeCall([&] {
        if (!_delegate->Target()) throw EStreamError("The custom track has no stream");
        TComStream stream(_delegate->Target());
        // The size is found by seeking to the end, so the position is noted first and put back;
        // otherwise the next read would start at the end.
        const int64_t here = stream.Seek(0, soCurrent);
        const int64_t size = stream.Seek(0, soEnd);
        stream.Seek(here, soBeginning);
        *value = LONG(_size > 0 ? (size + _size - 1) / _size : 0);
    });
}

HRESULT TCustomTrack::get_SectorMode(TSectorMode* value) {
    *value = TSectorMode(_mode);
    return S_OK;
}

HRESULT TCustomTrack::get_SectorSize(LONG* value) {
    *value = _size;
    return S_OK;
}

// The same list as GetIndices, offered through the access layer's track interface.
HRESULT TCustomTrack::get_Indexes(std::vector<LONG>* value) {
    *value = Indices;
    return S_OK;
}

HRESULT TReservedTrack::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IReservedTrack::kIid) return GetInterface(static_cast<IReservedTrack*>(this), object);
    return TTrack::NonDelegatingQueryInterface(iid, object);
}
HRESULT TReservedTrack::GetReservedValue(LONG* value) {
    *value = ReservedValue;
    return S_OK;
}
// Stored as given; the track attaches no meaning to it here.
HRESULT TReservedTrack::SetReservedValue(LONG value) {
    ReservedValue = value;
    return S_OK;
}

}  // namespace fw::disc::content
