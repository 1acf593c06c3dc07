#pragma once

// The base classes of every disc and track the layer offers (a disc in a recorder, a buffered disc,
// an image file), and the sector-mode table.
//
// A disc holds its tracks (counted references; a client must not use a track after its disc was
// closed), their layout, the CD-Text of the disc and of every track, and the catalogue and
// recording codes. Each track offers its sector data as an IStream once it is open. Concrete
// classes supply the track class, opening, closing, capacity and medium type.

#include <memory>
#include <string>
#include <vector>

#include "disc/access/cd_text.h"
#include "disc/access/disc_interfaces.h"
#include "disc/access/disc_object.h"
#include "disc/access/streams.h"

namespace fw::disc {

struct SectorModeEntry {
    const char* name;
    const char* cue_sheet_name;
    LONG size;
};
extern const SectorModeEntry kSectorModes[kSectorModeCount];

bool IsValidSectorMode(LONG mode);
// The table's row; raises for a value outside 0..28 (a mode read from a file may be anything).
const SectorModeEntry& SectorModeOf(LONG mode);
LONG SectorSizeOf(LONG mode);
// Mode-2 sector modes (4 to 15, 21, 24, 27).
bool IsMode2(LONG mode);
// The mode whose cue-sheet name is `name` (ignoring case), or -1.
LONG SectorModeFromCueSheetName(std::string_view name);

class TDisc;

class TDiscTrack : public TDiscApiObject, public IDiscTrack {
public:
    TDiscTrack(TDisc* disc, const char* class_name = "TDiscTrack", IUnknown* outer = nullptr);
    ~TDiscTrack() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IDiscTrack.
    HRESULT Open() override;
    HRESULT Assign(IDiscTrack* track) override;
    HRESULT Close() override;
    HRESULT get_Length(LONG* value) override;
    HRESULT get_PostGapLength(LONG* value) override;
    HRESULT get_PreGapLength(LONG* value) override;
    HRESULT get_SectorMode(TSectorMode* value) override;
    HRESULT get_SectorSize(LONG* value) override;
    HRESULT get_Status(TDiscTrackStatus* value) override;
    HRESULT put_Length(LONG value) override;
    HRESULT put_PostGapLength(LONG value) override;
    HRESULT put_PreGapLength(LONG value) override;
    HRESULT put_SectorMode(TSectorMode value) override;
    HRESULT get_Session(LONG* value) override;
    HRESULT put_Session(LONG value) override;
    HRESULT get_ControlBits(BYTE* value) override;
    HRESULT put_ControlBits(BYTE value) override;
    HRESULT Commit() override;
    HRESULT get_Position(LONG* value) override;
    HRESULT put_Status(TDiscTrackStatus value) override;
    HRESULT get_ForcedPostGapLength(LONG* value) override;
    HRESULT get_Index(LONG* value) override;
    HRESULT GetISRC(BYTE isrc[16], VARIANT_BOOL* valid) override;
    HRESULT SetISRC(const BYTE isrc[16]) override;
    HRESULT get_Indexes(std::vector<LONG>* value) override;
    HRESULT put_Indexes(const std::vector<LONG>& value) override;

    // The virtual operations that concrete tracks replace.
    virtual void DoOpen() = 0;
    virtual void DoClose();
    virtual void DoCommit() {}
    virtual LONG GetForcedPostGapLength() { return 0; }

    // Makes `stream` the track's sector stream (owned), or frees it with none.
    void SetStream(std::unique_ptr<TStream> stream);
    TStream* Stream() const { return _stream.get(); }
    LONG SectorSize() const { return SectorSizeOf(SectorMode); }
    LONG IndexInDisc() const;
    TCDTextInfo& CDTextObject() { return *_cd_text; }

    TDisc* Disc;
    LONG Session = 1;
    BYTE ControlBits = 0;
    TDiscTrackStatus Status = dtsCreated;
    LONG Position = 0;
    LONG Length = 0;
    LONG PostGapLength = 0;
    LONG PreGapLength = 0;
    TSectorMode SectorMode = smMode1_ISO;
    std::array<BYTE, 16> ISRC{};
    bool ISRCValid = false;
    std::vector<LONG> Indexes;

private:
    std::unique_ptr<TStream> _stream;
    TVornStreamAdapter* _adapter;  // aggregated: its identity is the track's
    TCDTextInfo* _cd_text;         // held by one reference
};

class TDisc : public TDiscApiObject, public IDisc {
public:
    explicit TDisc(const char* class_name = "TDisc", IUnknown* outer = nullptr);
    ~TDisc() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IDisc.
    HRESULT Open(TDiscAccessMode mode) override;
    HRESULT Close(VARIANT_BOOL do_cancel) override;
    HRESULT AddTrack(IDiscTrack** value) override;
    HRESULT get_Track(LONG index, IDiscTrack** value) override;
    HRESULT get_TrackCount(LONG* value) override;
    HRESULT Commit() override;
    HRESULT get_Capacity(LONG* value) override;
    HRESULT get_MediumType(TDiscMediumType* value) override;
    HRESULT get_UsedCapacity(LONG* value) override;
    HRESULT get_HasCDText(VARIANT_BOOL* value) override;
    HRESULT put_HasCDText(VARIANT_BOOL value) override;
    HRESULT GetUPC(BYTE upc[16], VARIANT_BOOL* valid) override;
    HRESULT SetUPC(const BYTE upc[16]) override;

    // The virtual operations that concrete discs replace.
    virtual void DoClose(bool do_cancel);
    virtual void DoOpen(TDiscAccessMode mode) { AccessMode = mode; }
    virtual void SetTrackPosition(TDiscTrack& track);
    virtual void DoGetUPC(BYTE upc[16], bool* valid);
    virtual ComPtr<TDiscTrack> CreateTrack() = 0;
    virtual void DoCommit() {}
    virtual LONG GetCapacity() { return 0; }
    virtual LONG GetMediumType() { return dmtCDROM; }
    virtual LONG GetUsedCapacity() { return 0; }

    // Adds a track at the end (as AddTrack does) and returns it.
    TDiscTrack& InternalAddTrack();
    TDiscTrack& TrackAt(size_t index) { return *Tracks.at(index); }
    // How often the session number changes along the tracks, from 0.
    LONG SessionCount() const;
    void ReleaseTracks() { Tracks.clear(); }
    TCDTextInfo& CDTextObject() { return *_cd_text; }

    std::vector<ComPtr<TDiscTrack>> Tracks;
    LONG StartAddress = -150;
    bool HasCDText = false;
    TDiscAccessMode AccessMode = damClosed;
    std::array<BYTE, 16> UPC{};
    bool UPCValid = false;

private:
    TCDTextInfo* _cd_text;  // aggregated: its identity is the disc's
};

// The sector-mode table as a class for other components.
class TSectorModeInfo : public TDiscApiObject, public ISectorModeInfo {
public:
    explicit TSectorModeInfo(IUnknown* outer = nullptr);
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT GetName(TSectorMode mode, BSTR* value) override;
    HRESULT GetCueSheetName(TSectorMode mode, BSTR* value) override;
    HRESULT GetSectorSize(TSectorMode mode, LONG* value) override;
};

}  // namespace fw::disc
