/*
 * Keeps a disc as files: it recognises and reads an image with its own track table, a cue sheet or
 * an ISO image, and writes those formats and a split ISO. Reading builds the track list, and a
 * track then reaches its bytes through a range over the shared image stream or over a file of its
 * own. Writing goes to temporary files recorded in _pending. DoClose adds the table or cue sheet,
 * finishes the stream and only then moves the files to their final names; whatever is still
 * pending after a cancel or failure is deleted.
 */
#include "disc/access/image_disc.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>

#include "disc/access/access_module.h"
#include "disc/access/app_settings.h"
#include "disc/access/cue_sheet_reader.h"
#include "platform/system/atomic_file.h"
#include "platform/system/cue_names.h"
#include "platform/system/paths.h"
#include "platform/system/volume.h"

namespace fw::disc {
namespace {

// Writes the low byte first whatever the machine's byte order, and drops bits beyond the given
// width: 0x1234 in 2 bytes becomes 34 12.
void PutLe(std::vector<BYTE>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// The counterpart of PutLe, starting at the highest byte: 34 12 gives 0x1234. The caller must have
// checked that the bytes are there.
uint64_t GetLe(const BYTE* at, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

[[noreturn]] void BadImage(const std::string& name, const char* what) {
    throw EStreamError("\"" + name + "\" is not a valid image: " + what);
}

// More sectors than any disc holds (two terabytes) come only from a damaged table or sheet; below
// this the places of all tracks together still count in 32 bits.
constexpr int64_t kMostSectors = int64_t{1} << 30;

// A track whose gaps or length are negative, or that ends beyond any disc, is refused before the next
// track's place is counted from it.
void CheckTrackPlace(const std::string& name, const TDiscTrack& track) {
    // The first operand makes the whole sum 64-bit; in 32 bits, a position and a length of 2^30
    // each would already overflow and slip past the limit.
    const int64_t end = int64_t{track.Position} + track.PreGapLength + track.Length + track.PostGapLength;
    if (track.PreGapLength < 0 || track.PostGapLength < 0 || track.Length < 0 || track.Position < -kMostSectors ||
        end > kMostSectors)
        BadImage(name, "a track lies beyond what a disc can hold");
}

std::string WithExtension(const std::string& path, const char* ext) {
    return std::filesystem::path(path).replace_extension(ext).string();
}

// A second has 75 sectors and a minute 4500: 5000 sectors are 1 minute, 6 seconds and 50 frames,
// written 01:06:50.
std::string CueTime(LONG sectors) {
    return Format("%.2d:%.2d:%.2d", static_cast<int>(sectors / 4500), static_cast<int>(sectors / 75 % 60),
                  static_cast<int>(sectors % 75));
}

}  // namespace

// The track.

TImageTrack::TImageTrack(TImageDisc* disc) : TDiscTrack(disc, "TImageTrack") {}

HRESULT TImageTrack::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IImageTrack::kIid)
        return GetInterface(static_cast<IImageTrack*>(this), object);
    return TDiscTrack::NonDelegatingQueryInterface(iid, object);
}

HRESULT TImageTrack::get_FileName(BSTR* value) {
    *value = AllocBstr(Utf8ToUtf16(FileName));
    return S_OK;
}

HRESULT TImageTrack::get_Offset(LONGLONG* value) {
    *value = Offset;
    return S_OK;
}

HRESULT TImageTrack::get_Size(LONGLONG* value) {
    return SafeCall([&] { *value = static_cast<LONGLONG>(Length) * SectorSize(); });
}

void TImageTrack::DoOpen() {
    const LONG size = SectorSize();
    // The gap lies before the data, so its offset is negative: 150 sectors of 2048 bytes give
    // -307200.
    const auto gap_offset = static_cast<int32_t>(-static_cast<int64_t>(PreGapLength) * size);
    // A track from a cue sheet opens its data file itself, since the disc holds no image stream
    // then. Otherwise the range lies over the disc's stream, which other tracks share and the disc
    // goes on owning; hence the different flag in the two calls.
    if (OwnFile) {
        SetStream(std::make_unique<TRangeStream>(new THandleStream(FileName, fmOpenRead), Offset,
                                                 static_cast<int64_t>(Length) * size, true, gap_offset));
        return;
    }
    auto* image = static_cast<TImageDisc*>(Disc);
    if (!image || !image->ImageStream())
        throw EOleException("Invalid Operation", E_FAIL);
    SetStream(std::make_unique<TRangeStream>(image->ImageStream(), Offset, static_cast<int64_t>(Length) * size,
                                             false, gap_offset));
}

// The disc.

TImageDisc::TImageDisc(IUnknown* outer) : TDisc("TImageDisc", outer) {}

// Tracks go first because their ranges may point into the image stream, and the stream is closed
// before its temporary files are deleted. A disc destroyed in the middle of writing thus drops its
// pending files.
TImageDisc::~TImageDisc() {
    ReleaseTracks();
    _image_stream.reset();
    DiscardPending();
}

HRESULT TImageDisc::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IImageDisc::kIid)
        return GetInterface(static_cast<IImageDisc*>(this), object);
    return TDisc::NonDelegatingQueryInterface(iid, object);
}

HRESULT TImageDisc::get_Format(TDiscImageFormat* value) {
    *value = Format;
    return S_OK;
}

HRESULT TImageDisc::put_Format(TDiscImageFormat value) {
    if (value < difTalverne || value > difCUE_BIN)
        return E_INVALIDARG;
    Format = value;
    return S_OK;
}

HRESULT TImageDisc::get_FileName(BSTR* value) {
    *value = AllocBstr(Utf8ToUtf16(FileName));
    return S_OK;
}

ComPtr<TDiscTrack> TImageDisc::CreateTrack() {
    // Read mode is exempt because OpenForReading sets Format only after a cue sheet has been read:
    // an ISO format left from before may still stand while several tracks are added.
    if (Format == difISO && !Tracks.empty() && AccessMode != damRead)
        throw EOleException("Invalid Operation: an ISO image holds one track only, and " + FileName + " has one",
                            E_FAIL);
    auto track = ComPtr<TDiscTrack>(new TImageTrack(this));
    static_cast<TImageTrack*>(track.Get())->FileName = FileName;
    return track;
}

// The offset is the sum of what the tracks in the list take up, each with its own sector size.
// After one track of 1000 sectors of 2352 bytes with a pregap of 150, the next starts at 2352000
// in a BIN file and at 2704800 in the other formats.
void TImageDisc::SetTrackPosition(TDiscTrack& track) {
    TDisc::SetTrackPosition(track);
    LONGLONG offset = 0;
    for (const auto& other : Tracks) {
        // A BIN file holds the tracks' data back to back; the gaps go into the cue sheet.
        const LONG sectors = Format == difCUE_BIN ? other->Length
                                                  : other->PreGapLength + other->Length + other->PostGapLength;
        offset += static_cast<LONGLONG>(sectors) * other->SectorSize();
    }
    static_cast<TImageTrack&>(track).Offset = offset;
}

// Counts the free space of the image's folder in sectors of 2048 bytes, whatever the tracks'
// modes: 1 GiB gives 524288. A name without a folder means the current one, and an unknown free
// space counts as none.
LONG TImageDisc::GetCapacity() {
    std::string folder = std::filesystem::path(FileName).parent_path().string();
    if (folder.empty())
        folder.push_back('.');
    const auto free = FreeSpace(folder);
    if (!free)
        return 0;
    return static_cast<LONG>(std::min<uint64_t>(*free / 2048, INT_MAX));
}

// Adds up the data lengths without the gaps, in 64 bits so that the sum can be capped and does not
// wrap.
LONG TImageDisc::GetUsedCapacity() {
    int64_t used = 0;
    for (const auto& track : Tracks)
        used += track->Length;
    return static_cast<LONG>(std::min<int64_t>(used, INT_MAX));
}

// Tracks are released before the stream their ranges may use. When writing, the stream is opened
// on a temporary name, so an existing image stays as it is until DoClose commits the new one.
void TImageDisc::DoOpen(TDiscAccessMode mode) {
    if (mode != damRead && mode != damWriteSequential)
        throw EOleException("Access mode not supported", E_FAIL);
    ReleaseTracks();
    _image_stream.reset();
    TDisc::DoOpen(mode);
    if (mode == damRead) {
        OpenForReading();
        return;
    }
    DiscardPending();
    switch (Format) {
    case difISO:
        _image_stream = std::make_unique<THandleStream>(PendingName(FileName), fmCreate);
        break;
    // The parts are created under the temporary name, while ListPartsAs is given the name they
    // will have after CommitPending.
    case difSplitISO: {
        auto parts = std::make_unique<TFilelistStream>(PendingName(FileName), 0, fmCreate, MaxPartSize);
        parts->ListPartsAs(FileName);
        _image_stream = std::move(parts);
        break;
    }
    // Only the data file is opened here. The sheet needs the final track lengths, so WriteCueSheet
    // makes it at closing.
    case difCUE_BIN:
        _image_stream = std::make_unique<THandleStream>(
            PendingName(HasExt(FileName, ".cue") ? WithExtension(FileName, ".bin") : FileName), fmCreate);
        break;
    case difTalverne:
    default:
        _image_stream = std::make_unique<TFilelistStream>(PendingName(FileName), 1, fmCreate, MaxPartSize);
        break;
    }
}

// Makes a temporary file beside the final one and records the pair in _pending, from which
// CommitPending and DiscardPending work. If none can be made, it throws and records nothing.
std::string TImageDisc::PendingName(const std::string& name_given) {
    // Through a link, the file it names is replaced and the link stays.
    const std::string final_name = RealTarget(name_given);
    std::string error;
    std::string name = MakeTemporaryBeside(final_name, &error);
    if (name.empty())
        throw EOleException(error, E_FAIL);
    _pending.emplace_back(name, final_name);
    return name;
}

// Relies on DoOpen having recorded the image as the first pending pair. It works through a copy of
// the list, so finished pairs can be taken out of _pending on the way; after a failure the rest
// stay there for DiscardPending.
void TImageDisc::CommitPending() {
    // Parts first, the file that names them last.
    std::vector<std::pair<std::string, std::string>> moves;
    if (auto* parts = dynamic_cast<TFilelistStream*>(_image_stream.get())) {
        const std::string& base = _pending.front().first;
        for (size_t i = 0; i < parts->PartCount(); ++i) {
            const std::string& part = parts->PartName(i);
            // The base name is left out because it is in _pending already and would be moved
            // twice. A part keeps whatever follows the temporary base and gets the final name in
            // front of it.
            if (part != base && part.compare(0, base.size(), base) == 0)
                moves.emplace_back(part, _pending.front().second + part.substr(base.size()));
        }
    }
    moves.insert(moves.end(), _pending.rbegin(), _pending.rend());
    for (const auto& move : moves) {
        // Named, not bound: a lambda below takes `from`, which a structured binding cannot give
        // every compiler.
        const std::string& from = move.first;
        const std::string& to = move.second;
        std::string error;
        if (!CommitTemporary(from, to, &error))
            throw EOleException(error, STG_E_WRITEFAULT);
        // Named parts that were renamed already are no longer ours to remove.
        std::erase_if(_pending, [&](const auto& pending) { return pending.first == from; });
    }
    _pending.clear();
}

// Deletes the numbered parts of a temporary from 1 upwards and stops at the first that cannot be
// removed. Its callers close the image stream first. After a full commit the list is empty and
// nothing happens.
void TImageDisc::DiscardPending() {
    for (const auto& [temporary, final_name] : _pending) {
        DropTemporary(temporary);
        for (int n = 1; n < 100; ++n)
            if (::unlink(TFilelistStream::NumberedName(temporary, n).c_str()) != 0)
                break;
    }
    _pending.clear();
}

std::vector<std::string> TImageDisc::FilesRead() const {
    std::vector<std::string> files{FileName};
    for (const auto& track : Tracks)
        files.push_back(static_cast<const TImageTrack&>(*track).FileName);
    return files;
}

// Has to give the same names as DoOpen and WriteCueSheet: "a.cue" means a.bin and a.cue, while
// "a.img" keeps its name for the data and adds a.cue.
std::vector<std::string> TImageDisc::FilesWritten() const {
    if (Format != difCUE_BIN)
        return {FileName};
    const bool is_cue = HasExt(FileName, ".cue");
    return {is_cue ? WithExtension(FileName, ".bin") : FileName, is_cue ? FileName : WithExtension(FileName, ".cue")};
}

// The trailer is tried first, so an image with its own table is known by its content whatever its
// extension. A file shorter than the trailer skips that test. The extension decides only for cue
// sheets, and what is left must show an ISO signature.
void TImageDisc::OpenForReading() {
    _image_stream = std::make_unique<TFilelistStream>(FileName, 0, fmOpenRead | fmShareDenyWrite);
    const int64_t size = _image_stream->Seek(0, soEnd);
    if (size >= kImageTrailerSize) {
        BYTE trailer[kImageTrailerSize];
        _image_stream->Seek(size - kImageTrailerSize, soBeginning);
        _image_stream->ReadBuffer(trailer, kImageTrailerSize);
        if (std::memcmp(trailer, kImageTrailerMagic, 4) == 0) {
            Format = difTalverne;
            ReadOwnFormat(static_cast<int64_t>(GetLe(trailer + 4, 8)));
            return;
        }
    }
    if (HasExt(FileName, ".cue")) {
        _image_stream.reset();
        ReadCueSheet();
        Format = difCUE_BIN;
        return;
    }
    if (ReadIso()) {
        Format = difISO;
        return;
    }
    _image_stream.reset();
    RaiseLayerError(kErrUnknownImage);
}

// Reads what WriteTable wrote, checking each size against the bytes left before the trailer, so
// that a damaged count neither reads past the table nor allocates for data that is not there.
// Header and entries state their own size, which includes the 2 bytes of the size field; longer
// ones are accepted and the surplus is ignored.
void TImageDisc::ReadOwnFormat(int64_t table_offset) {
    TStream& in = *_image_stream;
    const int64_t end = in.Seek(0, soEnd) - kImageTrailerSize;
    if (table_offset < 0 || table_offset + 2 > end)
        BadImage(FileName, "its table lies outside the file");
    in.Seek(table_offset, soBeginning);
    const auto remaining = [&] { return end - in.Position(); };
    BYTE field[2];
    in.ReadBuffer(field, 2);
    const auto header_size = static_cast<int64_t>(GetLe(field, 2));
    if (header_size < kImageDiscHeaderSize || header_size - 2 > remaining())
        BadImage(FileName, "its table header is cut");
    std::vector<BYTE> header(static_cast<size_t>(header_size));
    // The size field is put back in front so that the indexes below equal the offsets in the file.
    header[0] = field[0];
    header[1] = field[1];
    in.ReadBuffer(header.data() + 2, header_size - 2);
    const auto entries = static_cast<int>(GetLe(&header[2], 2));
    const bool has_text = GetLe(&header[4], 2) != 0;
    if (static_cast<int64_t>(entries) * kImageTrackEntrySize > remaining())
        BadImage(FileName, "it lists more tracks than it holds");
    for (int i = 0; i < entries; ++i) {
        in.ReadBuffer(field, 2);
        const auto entry_size = static_cast<int64_t>(GetLe(field, 2));
        if (entry_size < kImageTrackEntrySize || entry_size - 2 > remaining())
            BadImage(FileName, "a track entry is cut");
        std::vector<BYTE> entry(static_cast<size_t>(entry_size));
        in.ReadBuffer(entry.data() + 2, entry_size - 2);
        const LONG mode = entry[2];
        if (!IsValidSectorMode(mode))
            BadImage(FileName, "a track has an unknown sector mode");
        TImageTrack& track = static_cast<TImageTrack&>(InternalAddTrack());
        track.SectorMode = static_cast<TSectorMode>(mode);
        track.PreGapLength = static_cast<LONG>(GetLe(&entry[5], 4));
        track.PostGapLength = static_cast<LONG>(GetLe(&entry[9], 4));
        track.Offset = static_cast<LONGLONG>(GetLe(&entry[13], 8));
        track.Length = static_cast<LONG>(GetLe(&entry[21], 4));
        track.ControlBits = entry[27];
        track.Session = entry[28];
        const auto position = static_cast<LONG>(GetLe(&entry[29], 4));
        // Zero, as WriteTable stores for a combined reserved entry, or a negative value leaves the
        // position the track already has.
        if (position > 0)
            track.Position = position;
        // Fields are stored unsigned, so one beyond the signed range turns negative here: a length
        // of 0xFFFFFFFF reads as -1.
        if (track.Length < 0 || track.Offset < 0)
            BadImage(FileName, "a track has a negative place or size");
        CheckTrackPlace(FileName, track);
        track.Status = dtsOnDisc;
        track.FileName = FileName;
        // Without a pregap before it, the first track's data begins at address 0, and so does the
        // disc.
        if (i == 0 && track.PreGapLength == 0) {
            StartAddress = 0;
            track.Position = 0;
        }
    }
    HasCDText = has_text;
    if (!HasCDText)
        return;
    // Each text is a 16-bit count of UTF-16 units followed by the units, so "Abc" takes 2 + 6
    // bytes. Nothing names the fields; their order must match put_strings in WriteTable.
    const auto read_strings = [&](TCDTextInfo& text) {
        std::u16string* fields[6] = {&text.Arranger, &text.Composer, &text.Performer,
                                     &text.Songwriter, &text.Title, &text.Message};
        for (auto* value : fields) {
            in.ReadBuffer(field, 2);
            const auto units = static_cast<int64_t>(GetLe(field, 2));
            if (units * 2 > remaining())
                BadImage(FileName, "its CD-Text is cut");
            std::vector<BYTE> bytes(static_cast<size_t>(units * 2));
            in.ReadBuffer(bytes.data(), units * 2);
            value->resize(static_cast<size_t>(units));
            for (int64_t u = 0; u < units; ++u)
                (*value)[static_cast<size_t>(u)] = static_cast<char16_t>(GetLe(&bytes[static_cast<size_t>(u * 2)], 2));
        }
    };
    read_strings(CDTextObject());
    for (auto& track : Tracks)
        read_strings(track->CDTextObject());
}

void TImageDisc::ReadCueSheet() {
    ComPtr<ICueSheetReader> reader;
    OleCheck(CreateAccessComponent(CLSID_CueSheetReader, ICueSheetReader::kIid, static_cast<void**>(&reader)));
    OleCheck(reader->LoadFromFile(Utf8ToUtf16(FileName).c_str()));
    LONG count = 0;
    OleCheck(reader->GetTrackCount(&count));
    for (LONG i = 0; i < count; ++i) {
        TImageTrack& track = static_cast<TImageTrack&>(InternalAddTrack());
        BSTR name = nullptr;
        OleCheck(reader->GetFileName(i, &name));
        SysFreeString(name);
        OleCheck(reader->GetFileName(i, &name));
        track.FileName = Utf16ToUtf8(TakeBstr(name));
        TSectorMode mode = smMode1_ISO;
        OleCheck(reader->GetSectorMode(i, &mode));
        SectorModeOf(mode);
        track.SectorMode = mode;
        LONG value = 0;
        OleCheck(reader->GetLength(i, &value));
        track.Length = value;
        OleCheck(reader->GetPreGap(i, &value));
        // A sheet leaves out the two seconds before the first track, so they are added here: 2
        // times 75 is 150 sectors. WriteCueSheet takes them off again.
        track.PreGapLength = i == 0 && value == 0 ? 150 : value;
        LONGLONG offset = 0;
        OleCheck(reader->GetDataOffset(i, &offset));
        track.Offset = offset;
        // OpenForReading has closed the image stream, so DoOpen must take the data from the
        // track's own file.
        track.OwnFile = true;
        track.Status = dtsOnDisc;
        CheckTrackPlace(FileName, track);
    }
    // The positions follow from the gaps read after the tracks were added.
    LONG position = 0;
    for (auto& track : Tracks) {
        track->Position = position;
        position += track->PreGapLength + track->Length + track->PostGapLength;
    }
}

// Looks for the volume descriptor in sector 16, in both layouts: at byte 32768 with 2048-byte
// sectors, and at 37648 with raw 2352-byte ones, where 16 bytes precede the data. A file too short
// for a place skips it. False means no signature was found; a recognised but cut image throws
// instead, so it is not reported as an unknown format.
bool TImageDisc::ReadIso() {
    TStream& in = *_image_stream;
    const int64_t size = in.Seek(0, soEnd);
    static const BYTE kSignature[6] = {1, 'C', 'D', '0', '0', '1'};
    for (const auto& [mode, at] : {std::pair{smMode1_ISO, int64_t{16} * 2048}, std::pair{smMode1_RAW, int64_t{16} * 2352 + 16}}) {
        if (at + 6 > size)
            continue;
        BYTE bytes[6];
        in.Seek(at, soBeginning);
        in.ReadBuffer(bytes, 6);
        if (std::memcmp(bytes, kSignature, 6) != 0)
            continue;
        // A plain image cut inside a sector is damaged: burnt or copied, it would silently lack its
        // tail.
        const int64_t sector = SectorSizeOf(mode);
        if (size % sector != 0)
            throw EOleException(fw::disc::Format("the image %s is cut inside a sector: its %lld bytes are no whole number of "
                                       "%d-byte sectors",
                                       FileName.c_str(), static_cast<long long>(size), static_cast<int>(sector)),
                                HRESULT_FROM_WIN32(ERROR_HANDLE_EOF));
        TImageTrack& track = static_cast<TImageTrack&>(InternalAddTrack());
        track.SectorMode = mode;
        track.Length = static_cast<LONG>(std::min<int64_t>(size / SectorSizeOf(mode), INT_MAX));
        // Position and pregap cancel out, so the data begins at address 0.
        track.Position = -150;
        track.PreGapLength = 150;
        track.Offset = 0;
        track.Status = dtsOnDisc;
        track.FileName = FileName;
        return true;
    }
    return false;
}

// The table goes into the stream before Finish, and CommitPending comes while the stream still
// exists, because it asks it for the part names. A failure is held back until the stream, the
// temporaries and the base class are closed, then raised. On a cancel nothing is committed, so
// DiscardPending deletes what was written.
void TImageDisc::DoClose(bool do_cancel) {
    std::exception_ptr error;
    if (AccessMode == damWriteSequential && _image_stream) {
        try {
            if (!do_cancel && Format == difTalverne)
                WriteTable();
            else if (!do_cancel && Format == difCUE_BIN)
                WriteCueSheet();
            // Finished here, not when freed, so that an image left unfinished is reported.
            if (auto* parts = dynamic_cast<TFilelistStream*>(_image_stream.get()))
                parts->Finish();
            if (!do_cancel)
                CommitPending();
        } catch (...) {
            error = std::current_exception();
        }
    }
    _image_stream.reset();
    DiscardPending();
    TDisc::DoClose(do_cancel);
    AccessMode = damClosed;
    if (error)
        std::rethrow_exception(error);
}

// Appends the table after the tracks' data and ends with the magic and the table's offset, so a
// reader can start from the end of the file. If one track is reserved, the whole list is stored as
// a single entry.
void TImageDisc::WriteTable() {
    TStream& out = *_image_stream;
    const int64_t table = out.Seek(0, soEnd);
    const bool reserved = std::any_of(Tracks.begin(), Tracks.end(),
                                      [](const ComPtr<TDiscTrack>& track) { return track->Status == dtsReserved; });
    std::vector<BYTE> bytes;
    PutLe(bytes, kImageDiscHeaderSize, 2);
    PutLe(bytes, reserved ? 1 : Tracks.size(), 2);
    // A combined reserved entry carries no CD-Text, so the flag must not promise any.
    PutLe(bytes, HasCDText && !reserved ? 1 : 0, 2);
    PutLe(bytes, 0, 2);
    // The fields add up to 33 bytes, and ReadOwnFormat picks them out by fixed offsets, such as 13
    // for the data offset and 21 for the length. A change of width or order has to be made in
    // both.
    const auto put_entry = [&](LONG mode, LONG pre_gap, LONG post_gap, LONGLONG offset, LONG length, BYTE control,
                               BYTE session, LONG position) {
        PutLe(bytes, kImageTrackEntrySize, 2);
        PutLe(bytes, static_cast<uint64_t>(mode), 1);
        PutLe(bytes, static_cast<uint64_t>(SectorSizeOf(mode)), 2);
        PutLe(bytes, static_cast<uint32_t>(pre_gap), 4);
        PutLe(bytes, static_cast<uint32_t>(post_gap), 4);
        PutLe(bytes, static_cast<uint64_t>(offset), 8);
        PutLe(bytes, static_cast<uint32_t>(length), 4);
        PutLe(bytes, 0, 2);
        PutLe(bytes, control, 1);
        PutLe(bytes, session, 1);
        PutLe(bytes, static_cast<uint32_t>(position), 4);
    };
    if (reserved && !Tracks.empty()) {
        const TDiscTrack& first = *Tracks.front();
        LONG total = 0;
        // Two reserved tracks of 1000 and 500 sectors become one entry of 1500, with the mode and
        // gaps of the first.
        for (const auto& track : Tracks)
            total += track->Length;
        put_entry(first.SectorMode, first.PreGapLength, first.PostGapLength, 0, total, 0, 0, 0);
    } else {
        for (const auto& track : Tracks)
            put_entry(track->SectorMode, track->PreGapLength, track->PostGapLength,
                      static_cast<TImageTrack&>(*track).Offset, track->Length, track->ControlBits,
                      static_cast<BYTE>(track->Session), track->Position);
        if (HasCDText) {
            const auto put_strings = [&](TCDTextInfo& text) {
                for (const std::u16string* value : {&text.Arranger, &text.Composer, &text.Performer,
                                                    &text.Songwriter, &text.Title, &text.Message}) {
                    // The count is 16 bits: longer text is cut.
                    const size_t units = std::min<size_t>(value->size(), 0xFFFF);
                    PutLe(bytes, units, 2);
                    for (size_t u = 0; u < units; ++u)
                        PutLe(bytes, (*value)[u], 2);
                }
            };
            put_strings(CDTextObject());
            for (auto& track : Tracks)
                put_strings(track->CDTextObject());
        }
    }
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<BYTE>(kImageTrailerMagic[i]));
    PutLe(bytes, static_cast<uint64_t>(table), 8);
    out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// The sheet names the data file without its folder, so the two can be moved together.
void TImageDisc::WriteCueSheet() {
    const bool is_cue = HasExt(FileName, ".cue");
    const std::string bin = is_cue ? WithExtension(FileName, ".bin") : FileName;
    const std::string cue = is_cue ? FileName : WithExtension(FileName, ".cue");
    std::string text = "FILE " + CueQuotedName(std::filesystem::path(bin).filename().string()) + " BINARY\r\n";
    // Counts data sectors only, as SetTrackPosition does for a BIN file: after a first track of
    // 1000 sectors the second gets INDEX 01 at 00:13:25, whatever its gaps.
    LONG at = 0;
    for (size_t i = 0; i < Tracks.size(); ++i) {
        const TDiscTrack& track = *Tracks[i];
        text += fw::disc::Format("  TRACK %.2d %s\r\n", static_cast<int>(i + 1), SectorModeOf(track.SectorMode).cue_sheet_name);
        // The first track's two seconds are implied.
        const LONG pre_gap = i == 0 ? track.PreGapLength - 150 : track.PreGapLength;
        // A first track with the usual 150 sectors comes to 0 and gets no line; one with 300 gets
        // 00:02:00.
        if (pre_gap > 0)
            text += "    PREGAP " + CueTime(pre_gap) + "\r\n";
        text += "    INDEX 01 " + CueTime(at) + "\r\n";
        if (track.PostGapLength > 0)
            text += "    POSTGAP " + CueTime(track.PostGapLength) + "\r\n";
        at += track.Length;
    }
    // PendingName records the sheet as well, so DoClose has to call this before CommitPending. The
    // stream is local and closed on return, before the file is renamed.
    THandleStream out(PendingName(cue), fmCreate);
    out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

}  // namespace fw::disc
