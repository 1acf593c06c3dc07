#pragma once

// Two track kinds without a file of their own: a custom track writes the stream its client hands
// it, through its own stream that forwards to the client's; a reserved track only keeps a value.

#include <algorithm>
#include <vector>

#include "disc/access/cd_text.h"
#include "disc/access/disc_interfaces.h"
#include "disc/access/disc_object.h"
#include "disc/content/project_item.h"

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

class TDiscProject;

// A custom track (kind 4): the client's stream in the client's sector mode.
class TCustomTrack : public TTrack, public ICustomTrack, public IDiscTrack {
public:
    explicit TCustomTrack(TDiscProject* project = nullptr);
    ~TCustomTrack() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    IStream* Target() const { return _delegate->Target(); }
    void SetTarget(IStream* stream) { _delegate->SetTarget(stream); }
    LONG Mode() const { return _mode; }
    // Stores the mode and the sector size the access layer's sector-mode class gives for it.
    void SetMode(LONG mode);
    IDiscTrack* DiscTrack() override { return this; }
    std::vector<LONG> Indices;

    // ICustomTrack.
    HRESULT GetStream(IStream** value) override;
    HRESULT SetStream(IStream* value) override;
    HRESULT GetSectorMode(LONG* value) override;
    HRESULT SetSectorMode(LONG value) override;
    HRESULT GetIndices(std::vector<LONG>* value) override;
    HRESULT SetIndices(const std::vector<LONG>& value) override;

    // IDiscTrack.
    HRESULT Open() override { return S_OK; }
    HRESULT Assign(IDiscTrack*) override { return S_OK; }
    HRESULT Close() override { return S_OK; }
    HRESULT get_Length(LONG* value) override;
    // The layout is the writer's: the track reports no gaps, no place and no status of its own,
    // and its out values are always written, so a caller never reads what it left there.
    HRESULT get_PostGapLength(LONG* value) override { return Report(value, 0); }
    HRESULT get_PreGapLength(LONG* value) override { return Report(value, 0); }
    HRESULT get_SectorMode(TSectorMode* value) override;
    HRESULT get_SectorSize(LONG* value) override;
    HRESULT get_Status(TDiscTrackStatus* value) override { return Report(value, dtsCreated); }
    HRESULT put_Length(LONG) override { return S_OK; }
    HRESULT put_PostGapLength(LONG) override { return S_OK; }
    HRESULT put_PreGapLength(LONG) override { return S_OK; }
    HRESULT put_SectorMode(TSectorMode) override { return S_OK; }
    HRESULT get_Session(LONG* value) override { return Report(value, 1); }
    HRESULT put_Session(LONG) override { return S_OK; }
    HRESULT get_ControlBits(BYTE* value) override { return Report(value, BYTE{0}); }
    HRESULT put_ControlBits(BYTE) override { return S_OK; }
    HRESULT Commit() override { return S_OK; }
    HRESULT get_Position(LONG* value) override { return Report(value, -1); }  // unknown
    HRESULT put_Status(TDiscTrackStatus) override { return S_OK; }
    HRESULT get_ForcedPostGapLength(LONG* value) override { return Report(value, 0); }
    HRESULT get_Index(LONG* value) override { return Report(value, 0); }
    HRESULT GetISRC(BYTE* isrc, VARIANT_BOOL* valid) override {
        if (isrc) std::fill_n(isrc, 16, BYTE{0});
        return Report(valid, VARIANT_BOOL{VARIANT_FALSE});
    }
    HRESULT SetISRC(const BYTE*) override { return S_OK; }
    HRESULT get_Indexes(std::vector<LONG>* value) override;
    HRESULT put_Indexes(const std::vector<LONG>&) override { return S_OK; }

private:
    template <class T, class V>
    static HRESULT Report(T* out, V value) {
        if (out) *out = static_cast<T>(value);
        return S_OK;
    }
    ComPtr<TStreamDelegate> _delegate;
    // Declared by the track; an empty CD-Text that is never written.
    TCDTextInfo* _cd_text = nullptr;
    LONG _mode = 0;
    LONG _size = 2048;
};

// A reserved track (kind 5): a place that keeps one value for the client.
class TReservedTrack : public TTrack, public IReservedTrack {
public:
    explicit TReservedTrack(TDiscProject* project = nullptr) : TTrack("TReservedTrack", project, tkReserved) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT GetReservedValue(LONG* value) override;
    HRESULT SetReservedValue(LONG value) override;
    int32_t ReservedValue = 0;
};

}  // namespace fw::disc::content
