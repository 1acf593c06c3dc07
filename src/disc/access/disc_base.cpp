/*
 * Holds the common part of discs and their tracks behind COM interfaces, together with the table
 * of sector modes that both rely on. A disc owns an ordered list of tracks, and a new track gets
 * its position from the lengths of those already listed. Interface methods with work that can
 * throw run it inside SafeCall, which yields the HRESULT, and pass it on to DoOpen, DoClose,
 * DoCommit and similar methods. CD text and stream access live in separate inner objects that
 * answer through QueryInterface. A small further object gives other components read access to the
 * sector mode table.
 */
#include "disc/access/disc_base.h"

#include <strings.h>

#include <cstring>

namespace fw::disc {

// Indexed directly by the sector mode value, so the order of the rows must match the TSectorMode
// constants. Display names may repeat ("Mode 1 (PQ)" stands at 22 and 26), while cue sheet names
// must stay unique because they are looked up in reverse. The size is in bytes per sector.
const SectorModeEntry kSectorModes[kSectorModeCount] = {
    {"Mode 1 ISO", "MODE1/2048", 2048},
    {"Mode 1 ISO (Header)", "MODE1/2052", 2052},
    {"Mode 1 ISO (ECC/EDC)", "MODE1/ECC/EDC", 2336},
    {"Mode 1 ISO (Header + ECC/EDC)", "MODE1/Header_ECC/EDC", 2340},
    {"Mode 2 XA Form 1", "MODE2/XA_Form_1", 2048},
    {"Mode 2 XA Form 1 (Subheader)", "MODE2/XA_Form_1_Subheader", 2056},
    {"Mode 2 XA Form 1 (Header + Subheader)", "MODE2/XA_Form_1_Header_Subheader", 2060},
    {"Mode 2 XA Form 1 (Subheader + ECC/EDC)", "MODE2/XA_Form_1_Subheader_ECC/EDC", 2336},
    {"Mode 2 XA Form 1 (Header + Subheader + ECC/EDC)", "MODE2/XA_Form_1_Header_Subheader_ECC/EDC", 2340},
    {"Mode 2 XA Form 2", "MODE2/XA_Form_2", 2324},
    {"Mode 2 XA Form 2 (Spare)", "MODE2/XA_Form_2_Spare", 2328},
    {"Mode 2 XA Form 2 (Subheader + Spare)", "MODE2/XA_Form_2_Subheader_Spare", 2336},
    {"Mode 2 XA Form 2 (Header + Subheader + Spare)", "MODE2/XA_Form_2_Header_Subheader_Spare", 2340},
    {"Mode 2 XA Form 1/2 (Subheader)", "MODE2/2336", 2336},
    {"Mode 2 ISO", "MODE2/ISO", 2336},
    {"Mode 2 ISO (Header)", "MODE2/ISO_Header", 2340},
    {"Mode 1 RAW", "MODE1/2352", 2352},
    {"Audio", "AUDIO", 2352},
    {"Audio (PQ)", "AUDIO/PQ_Subcode", 2368},
    {"Audio (RAW PW)", "AUDIO/PW_Subcode", 2448},
    {"Audio (PW)", "AUDIO/PW_RAW_Subcode", 2448},
    {"Mode 2 XA RAW", "MODE2/2352", 2352},
    {"Mode 1 (PQ)", "MODE1/PQ_Subcode", 2368},
    {"Mode 1 (RAW PW)", "MODE1/PW_Subcode", 2448},
    {"Mode 2 XA (PQ)", "MODE2/XA_PQ_Subcode", 2368},
    {"Mode 2 XA (RAW PW)", "MODE2/XA_PW_Subcode", 2448},
    {"Mode 1 (PQ)", "MODE1/PQ", 2448},
    {"Mode 2 (PQ)", "MODE2/PQ", 2448},
    {"(Automatic)", "AUTOMATIC", 0},
};

bool IsValidSectorMode(LONG mode) {
    return mode >= 0 && mode < kSectorModeCount;
}

// The reference points into the static table, so it stays valid for the life of the program.
// Several callers use this only for its check and drop the result.
const SectorModeEntry& SectorModeOf(LONG mode) {
    if (!IsValidSectorMode(mode))
        throw EOleException(Format("Invalid sector mode %d", static_cast<int>(mode)), E_INVALIDARG);
    return kSectorModes[mode];
}

// The automatic mode passes the check but has size 0, so a caller that divides by the size must
// rule it out first.
LONG SectorSizeOf(LONG mode) {
    return SectorModeOf(mode).size;
}

bool IsMode2(LONG mode) {
    // The first test is a range and relies on the constants from smMode2_XA1 to smMode2_ISO_h
    // being contiguous; a mode inserted between them would count as mode 2.
    return (mode >= smMode2_XA1 && mode <= smMode2_ISO_h) || mode == smMode2_RAW || mode == smMode2_PQ ||
           mode == smMode2_PW;
}

// Matches the whole name without regard to case: "mode1/2352" gives 16, while "MODE1" alone gives
// -1. That -1 fails IsValidSectorMode, so passing it on to SectorModeOf throws.
LONG SectorModeFromCueSheetName(std::string_view name) {
    for (LONG mode = 0; mode < kSectorModeCount; ++mode) {
        const char* known = kSectorModes[mode].cue_sheet_name;
        // A string_view need not end in a null character, so the lengths are compared first and
        // the comparison is bounded by that length.
        if (name.size() == std::strlen(known) && strncasecmp(name.data(), known, name.size()) == 0)
            return mode;
    }
    return -1;
}

// The track.

TDiscTrack::TDiscTrack(TDisc* disc, const char* class_name, IUnknown* outer)
    : TDiscApiObject(class_name, outer), Disc(disc) {
    // The adapter starts without a stream and is given the track's owner. The track holds it
    // through the non-delegating count, the inner object's own, which the destructor gives back
    // with the matching release.
    _adapter = new TVornStreamAdapter(nullptr, TVornStreamAdapter::kReferenced, GetOwner());
    _adapter->NonDelegatingAddRef();
    _cd_text = new TCDTextInfo();
    _cd_text->NonDelegatingAddRef();
}

TDiscTrack::~TDiscTrack() {
    LogStep step("TDiscTrack.Destroy");
    DebugLog("Free CDText");
    _cd_text->NonDelegatingRelease();
    DebugLog("Free Stream Adapter");
    // The adapter works on a plain pointer to the stream that _stream owns, so it is detached
    // before that stream is destroyed at the end.
    _adapter->SetStream(nullptr);
    _adapter->NonDelegatingRelease();
    DebugLog("inherited Destroy");
    _stream.reset();
}

HRESULT TDiscTrack::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IDiscTrack::kIid)
        return GetInterface(static_cast<IDiscTrack*>(this), object);
    if (iid == ICDTextInfo::kIid)
        return GetInterface(static_cast<ICDTextInfo*>(_cd_text), object);
    // The track does not implement IStream itself; stream requests are answered by the adapter,
    // whether or not a stream is currently set.
    if (fw::IsInterfaceOrParent<IStream>(iid))
        return _adapter->NonDelegatingQueryInterface(iid, object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}

void TDiscTrack::SetStream(std::unique_ptr<TStream> stream) {
    // The adapter is switched first: the move below destroys the previous stream, and after it the
    // argument no longer holds the new one. A null argument detaches the adapter and drops the old
    // stream.
    _adapter->SetStream(stream.get());
    _stream = std::move(stream);
}

void TDiscTrack::DoClose() {
    _adapter->SetStream(nullptr);
    _stream.reset();
}

// Searches by object identity, so the index is zero-based and follows the current list. The result
// is -1 for a track without a disc or one not yet in the list, as while InternalAddTrack is still
// placing it.
LONG TDiscTrack::IndexInDisc() const {
    if (!Disc)
        return -1;
    for (size_t i = 0; i < Disc->Tracks.size(); ++i)
        if (Disc->Tracks[i].Get() == this)
            return static_cast<LONG>(i);
    return -1;
}

HRESULT TDiscTrack::Open() {
    return SafeCall([&] { DoOpen(); });
}

// Reads the source only through its interface, so it may be a different implementation. Values are
// stored as they arrive: a failure midway leaves the earlier ones already changed. ISRC, status
// and stream are not part of the copy.
HRESULT TDiscTrack::Assign(IDiscTrack* track) {
    return SafeCall([&] {
        if (!track)
            throw EOleException("No track to assign", E_POINTER);
        LONG value = 0;
        OleCheck(track->get_Length(&value));
        Length = value;
        OleCheck(track->get_PostGapLength(&value));
        PostGapLength = value;
        OleCheck(track->get_PreGapLength(&value));
        PreGapLength = value;
        TSectorMode mode = smMode1_ISO;
        OleCheck(track->get_SectorMode(&mode));
        // Called for its exception alone, so that a mode outside the table is never stored.
        SectorModeOf(mode);
        SectorMode = mode;
        BYTE bits = 0;
        OleCheck(track->get_ControlBits(&bits));
        ControlBits = bits;
        OleCheck(track->get_Session(&value));
        Session = value;
        std::vector<LONG> indexes;
        OleCheck(track->get_Indexes(&indexes));
        Indexes = indexes;
        OleCheck(track->get_Position(&value));
        // A source position of -1 is not taken over; this track then keeps the position it has,
        // such as the one computed when it was added.
        if (value != -1)
            Position = value;
        // CD text is optional: a source without that interface is still assigned successfully, and
        // this track's own text stays.
        ComPtr<ICDTextInfo> text;
        if (SUCCEEDED(fw::Query<ICDTextInfo>(track, &text)) && text)
            WriteCDText(_cd_text, ReadCDText(text.Get()));
    });
}

HRESULT TDiscTrack::Close() {
    return SafeCall([&] { DoClose(); });
}

#define FW_GETTER(method, type, field)  \
    HRESULT TDiscTrack::method(type* value) { \
        if (!value)                        \
            return E_POINTER;              \
        *value = field;                    \
        return S_OK;                       \
    }

FW_GETTER(get_Length, LONG, Length)
FW_GETTER(get_PostGapLength, LONG, PostGapLength)
FW_GETTER(get_PreGapLength, LONG, PreGapLength)
FW_GETTER(get_SectorMode, TSectorMode, SectorMode)
FW_GETTER(get_Status, TDiscTrackStatus, Status)
FW_GETTER(get_Session, LONG, Session)
FW_GETTER(get_ControlBits, BYTE, ControlBits)
FW_GETTER(get_Position, LONG, Position)
#undef FW_GETTER

HRESULT TDiscTrack::get_SectorSize(LONG* value) {
    return SafeCall([&] { *value = SectorSize(); });
}

HRESULT TDiscTrack::put_Length(LONG value) {
    Length = value;
    return S_OK;
}

HRESULT TDiscTrack::put_PostGapLength(LONG value) {
    PostGapLength = value;
    return S_OK;
}

HRESULT TDiscTrack::put_PreGapLength(LONG value) {
    PreGapLength = value;
    return S_OK;
}

HRESULT TDiscTrack::put_SectorMode(TSectorMode value) {
    return SafeCall([&] {
        SectorModeOf(value);
        SectorMode = value;
    });
}

HRESULT TDiscTrack::put_Session(LONG value) {
    Session = value;
    return S_OK;
}

HRESULT TDiscTrack::put_ControlBits(BYTE value) {
    ControlBits = value;
    return S_OK;
}

HRESULT TDiscTrack::Commit() {
    return SafeCall([&] { DoCommit(); });
}

HRESULT TDiscTrack::put_Status(TDiscTrackStatus value) {
    Status = value;
    return S_OK;
}

HRESULT TDiscTrack::get_ForcedPostGapLength(LONG* value) {
    return SafeCall([&] { *value = GetForcedPostGapLength(); });
}

// Succeeds with -1 when the track is not in a disc, so callers must check the value and not just
// the result.
HRESULT TDiscTrack::get_Index(LONG* value) {
    *value = IndexInDisc();
    return S_OK;
}

// Either pointer may be null to skip that part. The bytes are copied even when no ISRC was set, so
// only the flag tells whether they mean something.
HRESULT TDiscTrack::GetISRC(BYTE isrc[16], VARIANT_BOOL* valid) {
    if (isrc)
        std::memcpy(isrc, ISRC.data(), ISRC.size());
    if (valid)
        *valid = ToVariantBool(ISRCValid);
    return S_OK;
}

HRESULT TDiscTrack::SetISRC(const BYTE isrc[16]) {
    // Takes the full array without checking its format, and the code counts as valid from here on.
    std::memcpy(ISRC.data(), isrc, ISRC.size());
    ISRCValid = true;
    return S_OK;
}

HRESULT TDiscTrack::get_Indexes(std::vector<LONG>* value) {
    *value = Indexes;
    return S_OK;
}

HRESULT TDiscTrack::put_Indexes(const std::vector<LONG>& value) {
    Indexes = value;
    return S_OK;
}

// The disc.

TDisc::TDisc(const char* class_name, IUnknown* outer) : TDiscApiObject(class_name, outer) {
    _cd_text = new TCDTextInfo(GetOwner());
    _cd_text->NonDelegatingAddRef();
}

TDisc::~TDisc() {
    // Drops the disc's references while its other members still exist, since a track released here
    // for the last time runs its destructor at once.
    Tracks.clear();
    _cd_text->NonDelegatingRelease();
}

HRESULT TDisc::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IDisc::kIid)
        return GetInterface(static_cast<IDisc*>(this), object);
    // The text object was built with the disc's owner, so it can answer the query itself.
    if (iid == ICDTextInfo::kIid)
        return _cd_text->NonDelegatingQueryInterface(iid, object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}

// The cancel flag has no effect at this level; closing just lets the tracks go.
void TDisc::DoClose(bool) {
    LogStep step("TDisc.Close");
    ReleaseTracks();
}

// The position is where the preceding tracks end, in sectors, without the new track's own pre-gap.
// With two tracks of pre-gap 150, length 1000 and no post-gaps, the third gets 2300. It is
// computed once from the lengths at that moment, so later length changes do not move tracks
// already added.
void TDisc::SetTrackPosition(TDiscTrack& track) {
    LONG position = 0;
    for (const auto& other : Tracks)
        position += other->PreGapLength + other->Length + other->PostGapLength + other->GetForcedPostGapLength();
    track.Position = position;
}

void TDisc::DoGetUPC(BYTE upc[16], bool* valid) {
    std::memcpy(upc, UPC.data(), UPC.size());
    *valid = UPCValid;
}

TDiscTrack& TDisc::InternalAddTrack() {
    ComPtr<TDiscTrack> track = CreateTrack();
    // Must come before the push, or the track's own lengths would be counted into its position.
    SetTrackPosition(*track);
    Tracks.push_back(track);
    DebugLogFmt("TDisc.InternalAddTrack (Position = %d)", static_cast<int>(track->Position));
    return *track;
}

// Counts changes of session number along the list, starting from 0, so it depends on tracks of one
// session standing together: 1, 1, 2 gives 2, but 1, 2, 1 gives 3. Leading tracks with session 0
// add nothing.
LONG TDisc::SessionCount() const {
    LONG count = 0;
    LONG previous = 0;
    for (const auto& track : Tracks) {
        if (track->Session != previous)
            ++count;
        previous = track->Session;
    }
    return count;
}

HRESULT TDisc::Open(TDiscAccessMode mode) {
    return SafeCall([&] { DoOpen(mode); });
}

HRESULT TDisc::Close(VARIANT_BOOL do_cancel) {
    return SafeCall([&] { DoClose(do_cancel != VARIANT_FALSE); });
}

// The output pointer may be null, and the track is added all the same. Otherwise the caller
// receives a reference of its own and must release it.
HRESULT TDisc::AddTrack(IDiscTrack** value) {
    return SafeCall([&] {
        TDiscTrack& track = InternalAddTrack();
        if (value) {
            *value = static_cast<IDiscTrack*>(&track);
            (*value)->AddRef();
        }
    });
}

// The index is zero-based, matching get_Index. The caller owns the returned reference, which keeps
// the track alive even after the disc drops it.
HRESULT TDisc::get_Track(LONG index, IDiscTrack** value) {
    return SafeCall([&] {
        if (index < 0 || static_cast<size_t>(index) >= Tracks.size())
            throw EOleException(Format("List index out of bounds (%d)", static_cast<int>(index)), E_INVALIDARG);
        *value = static_cast<IDiscTrack*>(Tracks[static_cast<size_t>(index)].Get());
        (*value)->AddRef();
    });
}

HRESULT TDisc::get_TrackCount(LONG* value) {
    *value = static_cast<LONG>(Tracks.size());
    return S_OK;
}

HRESULT TDisc::Commit() {
    return SafeCall([&] { DoCommit(); });
}

HRESULT TDisc::get_Capacity(LONG* value) {
    return SafeCall([&] { *value = GetCapacity(); });
}

HRESULT TDisc::get_MediumType(TDiscMediumType* value) {
    return SafeCall([&] { *value = static_cast<TDiscMediumType>(GetMediumType()); });
}

HRESULT TDisc::get_UsedCapacity(LONG* value) {
    return SafeCall([&] { *value = GetUsedCapacity(); });
}

HRESULT TDisc::get_HasCDText(VARIANT_BOOL* value) {
    *value = ToVariantBool(HasCDText);
    return S_OK;
}

HRESULT TDisc::put_HasCDText(VARIANT_BOOL value) {
    HasCDText = value != VARIANT_FALSE;
    return S_OK;
}

HRESULT TDisc::GetUPC(BYTE upc[16], VARIANT_BOOL* valid) {
    return SafeCall([&] {
        // DoGetUPC writes its flag unconditionally, so a local receives it and the caller may pass
        // null for the flag, though not for the buffer.
        bool is_valid = false;
        DoGetUPC(upc, &is_valid);
        if (valid)
            *valid = ToVariantBool(is_valid);
    });
}

HRESULT TDisc::SetUPC(const BYTE upc[16]) {
    std::memcpy(UPC.data(), upc, UPC.size());
    UPCValid = true;
    return S_OK;
}

// Sector modes for other components.

TSectorModeInfo::TSectorModeInfo(IUnknown* outer) : TDiscApiObject("TSectorModeInfo", outer) {}

HRESULT TSectorModeInfo::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == ISectorModeInfo::kIid)
        return GetInterface(static_cast<ISectorModeInfo*>(this), object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}

// The caller frees the returned string. With a mode outside the table the lookup throws before the
// assignment, so the output is left untouched.
HRESULT TSectorModeInfo::GetName(TSectorMode mode, BSTR* value) {
    return SafeCall([&] { *value = AllocBstr(Utf8ToUtf16(SectorModeOf(mode).name)); });
}

HRESULT TSectorModeInfo::GetCueSheetName(TSectorMode mode, BSTR* value) {
    return SafeCall([&] { *value = AllocBstr(Utf8ToUtf16(SectorModeOf(mode).cue_sheet_name)); });
}

HRESULT TSectorModeInfo::GetSectorSize(TSectorMode mode, LONG* value) {
    return SafeCall([&] { *value = SectorModeOf(mode).size; });
}

}  // namespace fw::disc
