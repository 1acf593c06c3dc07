#include "disc/content/custom_track.h"

#include "disc/access/disc_base.h"
#include "disc/content/content_streams.h"
#include "platform/object/module.h"

namespace fw::disc::content {

HRESULT TStreamDelegate::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IStream::kIid || iid == ISequentialStream::kIid) return GetInterface(static_cast<IStream*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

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
HRESULT TStreamDelegate::Clone(IStream** s) {
    if (s != nullptr) *s = nullptr;
    return E_NOTIMPL;
}

TCustomTrack::TCustomTrack() : TDiscApiObject("TCustomTrack"), _delegate(new TStreamDelegate) { SetSectorMode(0); }

HRESULT TCustomTrack::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IDiscTrack::kIid) return GetInterface(static_cast<IDiscTrack*>(this), object);
    if (iid == IStream::kIid) return _delegate->QueryInterface(iid, object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}

void TCustomTrack::SetSectorMode(LONG mode) {
    _mode = mode;
    ComPtr<ISectorModeInfo> info;
    if (FAILED(CoCreateInstance(CLSID_SectorModeInfo, nullptr, CLSCTX_INPROC_SERVER, ISectorModeInfo::kIid,
                                reinterpret_cast<void**>(info.ReleaseAndGetAddressOf()))))
        info = MakeLayerObject<TSectorModeInfo>();
    LONG size = 0;
    OleCheck(info->GetSectorSize(TSectorMode(mode), &size));
    _size = size;
}

HRESULT TCustomTrack::get_Length(LONG* value) {
    return SafeCall([&] {
        if (!_delegate->Target()) throw EStreamError("The custom track has no stream");
        TComStream stream(_delegate->Target());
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

HRESULT TCustomTrack::get_Indexes(std::vector<LONG>* value) {
    *value = Indices;
    return S_OK;
}

}  // namespace fw::disc::content
