/*
 * Declares a thin COM face over a data track that is held by reference. The two gap setters reach
 * the track; the other setters, like Assign and Commit, accept their argument and change nothing.
 * Length, mode and sector size therefore come from the track alone.
 */
#pragma once

// A data track as the access layer writes it: its `IDiscTrack`, and the `IStream` of the built
// volume's sectors while it is open.

#include "disc/access/disc_interfaces.h"
#include "disc/access/disc_object.h"
#include "disc/access/streams.h"
#include "disc/content/data_track.h"

namespace fw::disc::content {

class TDataTrackDisc : public TDiscApiObject, public IDiscTrack {
public:
    explicit TDataTrackDisc(TDataTrack& track);
    ~TDataTrackDisc() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT Open() override;
    // Nothing is copied from the other track; the call just succeeds.
    HRESULT Assign(IDiscTrack*) override { return S_OK; }
    HRESULT Close() override;
    HRESULT get_Length(LONG* value) override;
    HRESULT get_PostGapLength(LONG* value) override;
    HRESULT get_PreGapLength(LONG* value) override;
    HRESULT get_SectorMode(TSectorMode* value) override;
    HRESULT get_SectorSize(LONG* value) override;
    HRESULT get_Status(TDiscTrackStatus*) override { return S_OK; }
    // Success does not mean the value was taken: get_Length goes on reporting the track's own
    // length.
    HRESULT put_Length(LONG) override { return S_OK; }
    HRESULT put_PostGapLength(LONG value) override;
    HRESULT put_PreGapLength(LONG value) override;
    HRESULT put_SectorMode(TSectorMode) override { return S_OK; }
    HRESULT get_Session(LONG* value) override;
    HRESULT put_Session(LONG) override { return S_OK; }
    HRESULT get_ControlBits(BYTE*) override { return S_OK; }
    HRESULT put_ControlBits(BYTE) override { return S_OK; }
    HRESULT Commit() override { return S_OK; }
    HRESULT get_Position(LONG* value) override;
    HRESULT put_Status(TDiscTrackStatus) override { return S_OK; }
    HRESULT get_ForcedPostGapLength(LONG*) override { return S_OK; }
    HRESULT get_Index(LONG*) override { return S_OK; }
    HRESULT GetISRC(BYTE isrc[16], VARIANT_BOOL* valid) override;
    HRESULT SetISRC(const BYTE*) override { return S_OK; }
    HRESULT get_Indexes(std::vector<LONG>* value) override;
    HRESULT put_Indexes(const std::vector<LONG>&) override { return S_OK; }

private:
    // Not owned: the track must outlive this object, whose destructor and getters do not extend
    // its life.
    TDataTrack& _track;
    // Made once in the constructor and kept across Open and Close, so an IStream obtained earlier
    // also serves a later Open.
    ComPtr<TVornStreamAdapter> _adapter;
};

}  // namespace fw::disc::content
