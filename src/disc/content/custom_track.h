#pragma once

// Two track kinds without a file of their own: a custom track writes the stream its client hands
// it, through its own stream that forwards to the client's; a reserved track only keeps a value.

#include <vector>

#include "disc/access/disc_interfaces.h"
#include "disc/access/disc_object.h"

namespace fw::disc::content {

// An IStream that forwards every call to its target; with none, E_NOTIMPL.
class TStreamDelegate : public CUnknown, public IStream {
public:
    TStreamDelegate() : CUnknown("TStreamDelegate", nullptr) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    void SetTarget(IStream* target) {
        if (target != _target.Get()) _target = target;
    }
    IStream* Target() const { return _target.Get(); }

    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    HRESULT SetSize(ULARGE_INTEGER size) override;
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override;
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override;
    HRESULT Stat(STATSTG* stat, DWORD flags) override;
    HRESULT Clone(IStream** stream) override;

private:
    ComPtr<IStream> _target;
};

class TCustomTrack : public TDiscApiObject, public IDiscTrack {
public:
    TCustomTrack();
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    IStream* GetStream() const { return _delegate->Target(); }
    void SetStream(IStream* stream) { _delegate->SetTarget(stream); }
    LONG GetSectorMode() const { return _mode; }
    // Stores the mode and the sector size the access layer's sector-mode class gives for it.
    void SetSectorMode(LONG mode);
    std::vector<LONG> Indices;

    HRESULT Open() override { return S_OK; }
    HRESULT Assign(IDiscTrack*) override { return S_OK; }
    HRESULT Close() override { return S_OK; }
    HRESULT get_Length(LONG* value) override;
    HRESULT get_PostGapLength(LONG*) override { return S_OK; }
    HRESULT get_PreGapLength(LONG*) override { return S_OK; }
    HRESULT get_SectorMode(TSectorMode* value) override;
    HRESULT get_SectorSize(LONG* value) override;
    HRESULT get_Status(TDiscTrackStatus*) override { return S_OK; }
    HRESULT put_Length(LONG) override { return S_OK; }
    HRESULT put_PostGapLength(LONG) override { return S_OK; }
    HRESULT put_PreGapLength(LONG) override { return S_OK; }
    HRESULT put_SectorMode(TSectorMode) override { return S_OK; }
    HRESULT get_Session(LONG*) override { return S_OK; }
    HRESULT put_Session(LONG) override { return S_OK; }
    HRESULT get_ControlBits(BYTE*) override { return S_OK; }
    HRESULT put_ControlBits(BYTE) override { return S_OK; }
    HRESULT Commit() override { return S_OK; }
    HRESULT get_Position(LONG*) override { return S_OK; }
    HRESULT put_Status(TDiscTrackStatus) override { return S_OK; }
    HRESULT get_ForcedPostGapLength(LONG*) override { return S_OK; }
    HRESULT get_Index(LONG*) override { return S_OK; }
    HRESULT GetISRC(BYTE*, VARIANT_BOOL*) override { return S_OK; }
    HRESULT SetISRC(const BYTE*) override { return S_OK; }
    HRESULT get_Indexes(std::vector<LONG>* value) override;
    HRESULT put_Indexes(const std::vector<LONG>&) override { return S_OK; }

private:
    ComPtr<TStreamDelegate> _delegate;
    LONG _mode = 0;
    LONG _size = 2048;
};

class TReservedTrack {
public:
    int32_t ReservedValue = 0;
};

}  // namespace fw::disc::content
