/*
 * Saves a disc project to a stream and rebuilds it, in a flat format 1 that starts with "VCD" or a
 * chunked format 2 that starts with "QXR". The filers turn numbers and text into little-endian
 * bytes, and the record functions below use them to write and read the fields of a project, its
 * tracks and the file tree. Both formats share these record functions; the differences sit in the
 * virtual chunk and wide-text calls and in a few tests of Format. Track records are turned into
 * objects through a registry that maps a four-letter tag to a maker. Records carry no field names,
 * so a reader has to take the fields in the order and widths in which they were written. Reading
 * past the end, or meeting a value out of range, raises EProjectFileError, and the half-read
 * project is destroyed.
 */
#include "disc/content/project_file.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "disc/access/cd_text.h"
#include "disc/access/disc_base.h"
#include "disc/content/content_helpers.h"
#include "disc/content/data_track.h"
#include "disc/content/dest_disc_provider.h"
#include "disc/content/disc_project.h"
#include "disc/content/image_track.h"
#include "platform/object/utf.h"
#include "platform/text/code_page.h"

namespace fw::disc::content {

namespace {

constexpr char kDamaged[] = "The project file is damaged or cut short.";
// Larger than any disc holds; the tree's sums of sizes stay far from overflowing.
constexpr int64_t kMaxFileSize = int64_t{1} << 40;

// Gaps and lead lengths: never negative, and no more sectors than any disc holds, so that sums of
// them stay in range.
int32_t CheckedSectors(int32_t sectors) {
    // The bound is 8388608 sectors, 16 GiB at 2048 bytes a sector, and is itself still accepted.
    // Negative values come from a stored 32-bit number with its top bit set.
    if (sectors < 0 || sectors > (1 << 23)) throw EProjectFileError(kDamaged);
    return sectors;
}

// Stored 8-bit text is written as UTF-8 and read as Windows-1252 when it is not valid UTF-8.
std::string StoredText(const std::string& bytes) { return fw::StoredTextToUtf8(bytes); }

// The list is a local static, built on the first call, so a registration made during static
// initialization finds it ready whatever the order of the source files.
std::vector<std::pair<std::string, ProjectClassMaker>>& Registry() {
    static std::vector<std::pair<std::string, ProjectClassMaker>> registry;
    return registry;
}

// Compares tags without regard to case. The casts to uint8_t matter: toupper is undefined for a
// negative char, and a damaged tag may hold bytes above 127.
bool SameTag(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i]))) return false;
    return true;
}

// The cast is unchecked: the owner handed to a track maker must be a TDiscProject or null.
// ReadTrack meets this by passing the project it is filling.
TDiscProject* ProjectOf(TProjectItem* owner) { return static_cast<TDiscProject*>(owner); }

// Its constructor enters the tags this file can read. "CTRK", which format 1 asks for at kind 7,
// is not among them, so without a registration from elsewhere ReadTrack passes over such a track.
struct Registrations {
    Registrations() {
        RegisterProjectClass("PROJ", [](TProjectItem* owner) -> TProjectItem* { return new TDiscProject(owner); });
        RegisterProjectClass("PROI", [](TProjectItem* owner) -> TProjectItem* { return new TDiscProjectInfoHelper(owner); });
        RegisterProjectClass("ITRK", [](TProjectItem* owner) -> TProjectItem* { return new TImageTrack(ProjectOf(owner)); });
        RegisterProjectClass("ATRK", [](TProjectItem* owner) -> TProjectItem* { return new TAudioTrack(ProjectOf(owner)); });
        RegisterProjectClass("DTRK", [](TProjectItem* owner) -> TProjectItem* { return new TDataTrack(ProjectOf(owner)); });
    }
};
// Exists for its constructor, which runs during static initialization, before a project is read
// from main onwards.
const Registrations kRegistrations;

// A project that is being read belongs to nobody yet: a failure frees it.
struct ProjectGuard {
    // The guard must not be copied, since both copies would destroy the same project.
    TDiscProject* project;
    ~ProjectGuard() {
        if (project != nullptr) project->Destroy();
    }
    // Gives the finished project to the caller and clears the pointer, so the destructor that
    // follows leaves it alone.
    TDiscProject* Release() {
        TDiscProject* p = project;
        project = nullptr;
        return p;
    }
};

// Returns null when the tag has no maker. The downcast is unchecked, so a class registered under a
// tag passed here has to derive from TDiscProject.
TDiscProject* MakeProject(const char* tag, TProjectItem* owner) {
    const ProjectClassMaker maker = FindProjectClass(tag);
    if (maker == nullptr) return nullptr;
    return static_cast<TDiscProject*>(maker(owner));
}

// An unregistered tag returns without consuming a byte. In format 2 the caller has already skipped
// such a chunk; in format 1 the next byte is then read as the next track's kind.
void ReadTrack(const std::string& tag, TDiscProject& project, TVCDReader& reader, int32_t param) {
    const ProjectClassMaker maker = FindProjectClass(tag);
    if (maker == nullptr) return;
    TProjectItem* item = maker(&project);
    // Only a track belongs in the project's list: a project's tag there is damage.
    if (dynamic_cast<TTrack*>(item) == nullptr) {
        item->Destroy();
        throw EProjectFileError(kDamaged);
    }
    item->ReadItem(reader, param);
}

// DOS packed date (high 16 bits) and time (low 16 bits) of a local date-time.
uint32_t DosOf(TDateTime value) {
    // 25569 is the day number of 1 January 1970 counted from 30 December 1899. Rounding to the
    // nearest second keeps a fraction such as 29.9999 from dropping to 29. The value is already
    // local time, so gmtime_r is used to split it without a zone shift.
    const time_t t = time_t(std::llround((value - 25569.0) * 86400.0));
    std::tm tm{};
    gmtime_r(&t, &tm);
    // The year has seven bits counted from 1980, which reaches 2107. Anything outside gives 0,
    // which DateTimeOfDos reads back as no date because its month is 0.
    if (tm.tm_year < 80 || tm.tm_year > 207) return 0;
    // For 15 March 2024, 13:45:30: the date is 44 << 9 | 3 << 5 | 15 = 0x586F and the time is 13
    // << 11 | 45 << 5 | 15 = 0x6DAF, together 0x586F6DAF. Seconds are stored halved, so an odd
    // second comes back one lower.
    const uint32_t date = uint32_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    const uint32_t time = uint32_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    return date << 16 | time;
}

// The reverse of DosOf, returning 0 for a field out of range. The bit fields can hold more than a
// clock does, for example 31 in the seconds field gives 62, hence the test of each part.
TDateTime DateTimeOfDos(uint32_t dos) {
    const uint32_t date = dos >> 16, time = dos & 0xFFFF;
    const int year = int(date >> 9) + 1980, month = int(date >> 5 & 15), day = int(date & 31);
    const int hour = int(time >> 11), minute = int(time >> 5 & 63), second = int(time & 31) * 2;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return 0;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields without a zone shift, matching gmtime_r in DosOf. It also
    // normalizes: 30 February 2024 becomes 1 March, which the comparison below detects by day and
    // month.
    const time_t t = timegm(&tm);
    // A day the month does not have (30 February) is no date either.
    std::tm back{};
    gmtime_r(&t, &back);
    if (back.tm_mday != day || back.tm_mon != month - 1) return 0;
    return 25569.0 + double(t) / 86400.0;
}


// Lays out a fixed 50-byte block whose first two bytes are its own length, the form ReadSizedBlock
// expects. Bytes not set here stay zero. WriteProject writes the block a second time over the
// first, so its length must not depend on the contents.
void WriteSummary(const TProjectSummary& summary, TVCDWriter& w) {
    uint8_t record[50] = {};
    record[0] = 50;
    record[2] = uint8_t(summary.DataTracks);
    record[3] = uint8_t(summary.AudioTracks);
    record[4] = uint8_t(summary.OtherTracks);
    for (int i = 0; i < 8; ++i) record[8 + i] = uint8_t(uint64_t(summary.Reserved) >> (8 * i));
    record[20] = summary.ProjectType;
    w.WriteBuffer(record, 50);
}

// Track kinds as format 1 marks them.
uint8_t KindByte(uint8_t kind) {
    switch (kind) {
        case tkData: return 1;
        case tkAudio: return 5;
        case tkImage:
        case tkImageOther: return 6;
        case tkCustom: return 7;
        default: return 8;
    }
}

// The disc CD-Text in the order the record keeps it.
std::u16string* CdTextFields(TCDTextInfo& t, int i) {
    std::u16string* fields[6] = {&t.Title, &t.Performer, &t.Songwriter, &t.Composer, &t.Arranger, &t.Message};
    return fields[i];
}

}  // namespace

void RegisterProjectClass(const std::string& tag, ProjectClassMaker maker) { Registry().emplace_back(tag, maker); }

ProjectClassMaker FindProjectClass(const std::string& tag) {
    const auto& r = Registry();
    // Searches from the newest entry back, so a later registration under the same tag takes the
    // place of an earlier one.
    for (size_t i = r.size(); i-- > 0;)
        if (SameTag(r[i].first, tag)) return r[i].second;
    return nullptr;
}

// ---------------------------------------------------------------- filers

TVCDFiler::TVCDFiler(TStream* stream, bool owns) : _stream(stream), _owns(owns) {}
// With `owns` set, the stream is deleted along with the filer and the caller must not delete it
// too.
TVCDFiler::~TVCDFiler() {
    if (_owns) delete _stream;
}

// Fills the whole buffer or raises: a stream may deliver fewer bytes than asked, so the loop
// continues until `count` is reached. The other Read methods rely on this and do not test for a
// short read. A count of 0 touches nothing.
void TVCDReader::ReadBuffer(void* buffer, int64_t count) {
    auto* p = static_cast<uint8_t*>(buffer);
    int64_t got = 0;
    while (got < count) {
        const int64_t n = _stream->Read(p + got, count - got);
        if (n <= 0) throw EProjectFileError(kDamaged);
        got += n;
    }
}

uint8_t TVCDReader::ReadByte() {
    uint8_t v = 0;
    ReadBuffer(&v, 1);
    return v;
}

// The bits are assembled from the lowest byte up by shifting, so the result does not depend on the
// byte order of the machine; memcpy then reinterprets them as a double.
double TVCDReader::ReadDouble() {
    uint8_t b[8];
    ReadBuffer(b, 8);
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

int64_t TVCDReader::ReadInt64() {
    uint8_t b[8];
    ReadBuffer(b, 8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
    return int64_t(v);
}

// Lowest byte first: 2C 01 00 00 gives 300. The bytes are widened to unsigned before shifting,
// since shifting a set top bit into a signed int is to be avoided.
int32_t TVCDReader::ReadInteger() {
    uint8_t b[4];
    ReadBuffer(b, 4);
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

TDateTime TVCDReader::ReadDateTime() { return DateTimeOfDos(uint32_t(ReadInteger())); }

// The 16-bit prefix counts stored bytes, not characters, so at most 65535 bytes are allocated even
// for a damaged length. Conversion to UTF-8 comes after the read and may change the length.
std::string TVCDReader::ReadString() {
    uint8_t b[2];
    ReadBuffer(b, 2);
    std::string text(size_t(b[0] | b[1] << 8), '\0');
    if (!text.empty()) ReadBuffer(text.data(), int64_t(text.size()));
    return StoredText(text);
}

std::u16string TVCDReader::ReadWideString() { return Utf8ToUtf16(ReadString()); }

// Format 1 has no chunk headers, so no byte is consumed and the header comes back cleared. Shared
// record code can thus call this in both formats, but may test the tag only when Format is 2.
bool TVCDReader::ReadChunkHeader(TChunkHeader& header) {
    header = TChunkHeader{};
    return false;
}

// The stored length includes its own two bytes, and they are copied to the buffer as well, so
// offsets in the buffer equal offsets in the record. A shorter block leaves the rest of the buffer
// as the caller set it.
void TVCDReader::ReadSizedBlock(uint8_t* buffer, size_t capacity) {
    uint8_t b[2];
    ReadBuffer(b, 2);
    const size_t n = size_t(b[0] | b[1] << 8);
    std::memcpy(buffer, b, std::min<size_t>(2, capacity));
    if (n <= 2) return;
    const size_t body = n - 2;
    const size_t room = capacity > 2 ? capacity - 2 : 0;
    const size_t kept = std::min(body, room);
    ReadBuffer(buffer + 2, int64_t(kept));
    // A block longer than the buffer is still consumed to its end, or the following fields would
    // be read from the wrong place. With a capacity of 50 and a length of 60, 48 body bytes are
    // kept and 10 dropped.
    if (body > kept) {
        std::vector<uint8_t> surplus(body - kept);
        ReadBuffer(surplus.data(), int64_t(surplus.size()));
    }
}

// On a wrong magic, three bytes have been consumed and Version is unchanged. The version is stored
// without being judged here.
bool TVCDReader::ReadHeader(const char* magic) {
    char m[3];
    ReadBuffer(m, 3);
    if (std::memcmp(m, magic, 3) != 0) return false;
    uint8_t v[2];
    ReadBuffer(v, 2);
    Version = uint16_t(v[0] | v[1] << 8);
    return true;
}

TDiscProject* TVCDReader::ReadProject(TProjectItem* owner) {
    _stream->Seek(0, soBeginning);
    if (!ReadHeader("VCD")) return nullptr;
    ProjectGuard guard{MakeProject("PROJ", owner)};
    if (guard.project == nullptr) return nullptr;
    guard.project->ReadItem(*this, 0);
    // The project's own record stops before the track count, so it is read here, by the code that
    // also reads the tracks. A negative count makes the loop run zero times.
    guard.project->TrackCountRead = ReadInteger();
    for (int32_t i = 0; i < guard.project->TrackCountRead; ++i) {
        if (_stream->Position() >= _stream->Size()) break;  // custom and reserved tracks leave no record
        const uint8_t kind = ReadByte();
        const char* tag = kind == 1 ? "DTRK" : kind == 5 ? "ATRK" : kind == 6 ? "ITRK" : kind == 7 ? "CTRK" : nullptr;
        if (tag != nullptr) ReadTrack(tag, *guard.project, *this, 0);
    }
    return guard.Release();
}

// Reads the project's own fields into a "PROI" object and stops before the track count, so no
// track is created. It serves both formats, taking the param from the chunk header in format 2 and
// 0 in format 1.
TDiscProject* TVCDReader::ReadProjectInfo(TProjectItem* owner) {
    _stream->Seek(0, soBeginning);
    const bool ok = Format == 2 ? ReadHeader("QXR") : ReadHeader("VCD");
    if (!ok) return nullptr;
    int32_t param = 0;
    if (Format == 2) {
        TChunkHeader h;
        ReadChunkHeader(h);
        if (h.TagText() != "PROJ") return nullptr;
        param = h.Param;
    }
    ProjectGuard guard{MakeProject("PROI", owner)};
    if (guard.project == nullptr) return nullptr;
    guard.project->ReadItem(*this, param);
    return guard.Release();
}

// Format 2 stores wide text as UTF-8 behind a 32-bit byte count. The count is held against the
// bytes left before the string is allocated, so a damaged length raises an error instead of asking
// for up to 2 GB.
std::u16string TVCDReader2::ReadWideString() {
    const int32_t n = ReadInteger();
    if (n < 0 || n > _stream->Size() - _stream->Position()) throw EProjectFileError(kDamaged);
    std::string bytes(size_t(n), '\0');
    if (n > 0) ReadBuffer(bytes.data(), n);
    return Utf8ToUtf16(bytes);
}

// A header is 12 bytes: four of tag, then param and size. The size covers the body after the
// header, which is why it is compared with what is left once the header has been read.
bool TVCDReader2::ReadChunkHeader(TChunkHeader& header) {
    uint8_t b[12];
    ReadBuffer(b, 12);
    std::memcpy(header.Tag, b, 4);
    header.Param = int32_t(uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24);
    header.Size = uint32_t(b[8]) | uint32_t(b[9]) << 8 | uint32_t(b[10]) << 16 | uint32_t(b[11]) << 24;
    if (int64_t(header.Size) > _stream->Size() - _stream->Position()) throw EProjectFileError(kDamaged);
    return true;
}

TDiscProject* TVCDReader2::ReadProject(TProjectItem* owner) {
    _stream->Seek(0, soBeginning);
    if (!ReadHeader("QXR")) return nullptr;
    TChunkHeader h;
    ReadChunkHeader(h);
    if (h.TagText() != "PROJ") return nullptr;
    // Track chunks lie inside the project's chunk, so this end bounds them all; the position is
    // taken right after the header, where the body starts.
    const int64_t end = _stream->Position() + h.Size;
    ProjectGuard guard{MakeProject("PROJ", owner)};
    if (guard.project == nullptr) return nullptr;
    guard.project->ReadItem(*this, h.Param);
    guard.project->TrackCountRead = ReadInteger();
    // The count takes in custom and reserved tracks, which write no chunk: the tracks end with the
    // project's chunk.
    for (int32_t i = 0; i < guard.project->TrackCountRead && _stream->Position() < end; ++i) {
        TChunkHeader t;
        ReadChunkHeader(t);
        const int64_t chunk_end = _stream->Position() + t.Size;
        if (chunk_end > end) throw EProjectFileError(kDamaged);
        if (FindProjectClass(t.TagText()) == nullptr) {
            _stream->Seek(chunk_end, soBeginning);  // an unknown chunk is passed over
            continue;
        }
        ReadTrack(t.TagText(), *guard.project, *this, t.Param);
        // A track reader must consume its chunk exactly. A field added to a record therefore needs
        // a matching read, for instance one chosen by the header's param, or the file is refused.
        if (_stream->Position() != chunk_end) throw EProjectFileError(kDamaged);
    }
    return guard.Release();
}

void TVCDWriter::WriteBuffer(const void* buffer, int64_t count) {
    // A partial write counts as failure. Empty text passes through with a count of 0 and never
    // reaches the stream.
    if (count > 0 && _stream->Write(buffer, count) != count) throw EProjectFileError("The project file cannot be written.");
}
void TVCDWriter::WriteByte(uint8_t value) { WriteBuffer(&value, 1); }
void TVCDWriter::WriteDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    WriteInt64(int64_t(bits));
}
void TVCDWriter::WriteInt64(int64_t value) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(uint64_t(value) >> (8 * i));
    WriteBuffer(b, 8);
}
void TVCDWriter::WriteInteger(int32_t value) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = uint8_t(uint32_t(value) >> (8 * i));
    WriteBuffer(b, 4);
}
void TVCDWriter::WriteDateTime(TDateTime value) { WriteInteger(int32_t(DosOf(value))); }
void TVCDWriter::WriteString(const std::string& text) {
    // Text beyond 65535 bytes is cut, because the prefix has 16 bits. Prefix and body use the same
    // `n`, which keeps the fields after it in step.
    const size_t n = std::min<size_t>(text.size(), 0xFFFF);
    const uint8_t b[2] = {uint8_t(n), uint8_t(n >> 8)};
    WriteBuffer(b, 2);
    WriteBuffer(text.data(), int64_t(n));
}
void TVCDWriter::WriteWideString(const std::u16string& text) { WriteString(text::Windows1252FromUtf8(Utf16ToUtf8(text))); }

// Counterpart of TVCDReader2::ReadWideString: the prefix is the number of UTF-8 bytes, not of
// UTF-16 units. "é" is one unit but is written with the length 2.
void TVCDWriter2::WriteWideString(const std::u16string& text) {
    const std::string bytes = Utf16ToUtf8(text);
    WriteInteger(int32_t(bytes.size()));
    WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

// The tag must have at least four characters, as four bytes are taken from it. The size is not
// known yet, so a 0 holds its place and its position goes on a stack, which lets chunks nest.
void TVCDWriter2::BeginChunk(const char* tag, int32_t param) {
    WriteBuffer(tag, 4);
    WriteInteger(param);
    _open.push_back({_stream->Position(), tag});
    WriteInteger(0);
}

// Closes the chunk opened last, so calls have to pair with BeginChunk in reverse order. The stream
// must be able to seek.
void TVCDWriter2::EndChunk() {
    if (_open.empty()) return;
    const TObjectInfo info = _open.back();
    _open.pop_back();
    const int64_t here = _stream->Position();
    _stream->Seek(info.SizePosition, soBeginning);
    // The 4 leaves out the size field itself. With the size field at 13 and the end at 1017, the
    // stored size is 1000, counted from 17. The seek after it returns to the end so that writing
    // goes on there.
    WriteInteger(int32_t(here - info.SizePosition - 4));
    _stream->Seek(here, soBeginning);
}

void TVCDWriter::WriteProject(TDiscProject& project) {
    WriteBuffer(Format == 2 ? "QXR" : "VCD", 3);
    const uint8_t v[2] = {uint8_t(kProjectFileVersion), 0};
    WriteBuffer(v, 2);
    project.WriteTo(*this);
    // The file size and the summary again, now that both are known.
    const int64_t size = _stream->Size();
    project.FileSize = int32_t(size);
    // Offset 5 is just past the magic and version; format 2 adds the 12-byte chunk header, giving
    // 17. This holds only while TDiscProject::WriteTo puts the file size and the summary first, in
    // that order.
    _stream->Seek(Format == 2 ? 17 : 5, soBeginning);
    WriteInteger(project.FileSize);
    WriteSummary(project.Summary, *this);
    _stream->Seek(0, soEnd);
}

// Returns 2, 1 or 0 for neither, and rewinds the stream so a reader can start over. Five bytes are
// required because the magic is followed by a two-byte version.
int DetectProjectFormat(TStream& stream) {
    stream.Seek(0, soBeginning);
    char m[5] = {};
    const int64_t n = stream.Read(m, 5);
    stream.Seek(0, soBeginning);
    if (n < 5) return 0;
    if (std::memcmp(m, "QXR", 3) == 0) return 2;
    if (std::memcmp(m, "VCD", 3) == 0) return 1;
    return 0;
}

// For an unknown format the result is null and the stream stays with the caller, even when `owns`
// is true.
std::unique_ptr<TVCDReader> MakeReader(int format, TStream* stream, bool owns) {
    if (format == 1) return std::make_unique<TVCDReader>(stream, owns);
    if (format == 2) return std::make_unique<TVCDReader2>(stream, owns);
    return nullptr;
}

std::unique_ptr<TVCDWriter> MakeWriter(int format, TStream* stream, bool owns) {
    if (format == 1) return std::make_unique<TVCDWriter>(stream, owns);
    if (format == 2) return std::make_unique<TVCDWriter2>(stream, owns);
    return nullptr;
}

// ---------------------------------------------------------------- project


void TDiscProject::WriteTo(TVCDWriter& w) {
    w.BeginChunk("PROJ", 1);
    w.WriteInteger(FileSize);
    WriteSummary(Summary, w);
    w.WriteByte(ReservedByte);
    w.WriteString(Title);
    w.WriteString(Performer);
    w.WriteString(ReservedText);
    TCDTextInfo& cd_text = Provider().CDTextObject();
    for (int i = 0; i < 6; ++i) w.WriteString(Utf16ToUtf8(*CdTextFields(cd_text, i)));
    w.WriteInteger(int32_t(_tracks.size()));
    for (TTrack* track : _tracks) {
        // Format 1 has no tag to tell the kinds of track apart, so a kind byte goes before each
        // record. The count above includes tracks that write no record, which is why the readers
        // also stop at the end of the data.
        if (w.Format == 1) w.WriteByte(KindByte(track->Kind()));
        track->WriteTo(w);
    }
    w.EndChunk();
}

void TDiscProject::ReadFrom(TVCDReader& r, int32_t) {
    FileSize = r.ReadInteger();
    uint8_t summary[50] = {};
    r.ReadSizedBlock(summary, 50);
    Summary.DataTracks = int8_t(summary[2]);
    Summary.AudioTracks = int8_t(summary[3]);
    Summary.OtherTracks = int8_t(summary[4]);
    Summary.Reserved = 0;
    // Stored lowest byte first at offsets 8 to 15, so the loop starts with the highest.
    for (int i = 7; i >= 0; --i) Summary.Reserved = Summary.Reserved << 8 | summary[8 + i];
    Summary.ProjectType = summary[20];
    ReservedByte = r.ReadByte();
    Title = r.ReadString();
    Performer = r.ReadString();
    ReservedText = r.ReadString();
    TCDTextInfo& cd_text = Provider().CDTextObject();
    for (int i = 0; i < 6; ++i) *CdTextFields(cd_text, i) = Utf8ToUtf16(r.ReadString());
    // A project without a title of its own takes the one from its CD-Text.
    if (Title.empty()) Title = Utf16ToUtf8(cd_text.Title);
    Performer = Utf16ToUtf8(cd_text.Performer);
}

void TDiscProject::SaveTo(const std::string& path, int format) {
    auto writer = MakeWriter(format, new THandleStream(path, fmCreate), true);
    writer->WriteProject(*this);
}

// Returns null when the file is of neither format, and raises when it is damaged. Once a reader
// exists it owns the stream, so the explicit delete belongs to the failure branch alone.
TDiscProject* TDiscProject::Open(const std::string& path, TProjectItem* owner) {
    auto* stream = new THandleStream(path, fmOpenRead | fmShareDenyWrite);
    auto reader = MakeReader(DetectProjectFormat(*stream), stream, true);
    if (!reader) {
        delete stream;
        return nullptr;
    }
    return reader->ReadProject(owner);
}

// ---------------------------------------------------------------- tree and data track records

namespace {

void WriteFile(TBaseFile& f, TVCDWriter& w) {
    w.BeginChunk("FILE", 1);
    // ReadFolderBody takes this byte itself to choose the class of the file object; ReadFileBody
    // starts with the field after it.
    w.WriteByte(f.LinkFlag);
    w.WriteWideString(f.SourcePath);
    w.WriteString(f.ShortName);
    w.WriteWideString(f.ExplicitName);
    w.WriteInteger(f.ReservedValue);
    w.WriteInt64(f.Size);
    w.WriteDouble(f.ItemDate);
    w.WriteByte(f.FixedPosition ? 1 : 0);
    w.WriteInteger(f.EntryKind);
    w.WriteInteger(f.Reserved);
    // The start sector is present only for a link or a file with a fixed position. ReadFileBody
    // tests the same condition, and the two must change together.
    if (f.LinkFlag != 0 || f.FixedPosition) w.WriteInteger(f.StartSector);
    w.WriteInteger(f.Priority);
    w.EndChunk();
}

// Writes the tree depth first, subfolders before files, each list behind its count. The root has
// no parent and is written without names, which the reader mirrors with its `root` argument.
void WriteFolder(TFileFolder& folder, TVCDWriter& w) {
    w.BeginChunk("FLDR", 1);
    if (folder.Parent() != nullptr) {
        w.WriteWideString(folder.Name());
        w.WriteString(folder.ShortName);
    }
    w.WriteDateTime(folder.ItemDate);
    w.WriteInteger(int32_t(folder.Folders().size()));
    for (const auto& sub : folder.Folders()) WriteFolder(*sub, w);
    w.WriteInteger(int32_t(folder.Files().size()));
    for (const auto& f : folder.Files()) WriteFile(*f, w);
    w.EndChunk();
}

int32_t CheckedCount(TVCDReader& r) {
    const int32_t n = r.ReadInteger();
    // Every child takes at least a few bytes: a count beyond what is left is damage.
    if (n < 0 || n > r.Stream().Size() - r.Stream().Position()) throw EProjectFileError(kDamaged);
    return n;
}

void ReadFileBody(TBaseFile& f, TVCDReader& r) {
    f.SourcePath = r.ReadWideString();
    f.ShortName = r.ReadString();
    f.ExplicitName = r.ReadWideString();
    f.ReservedValue = r.ReadInteger();
    // Checked before the file holds it: a refused file is destroyed, giving back its size's sectors.
    const int64_t size = r.ReadInt64();
    if (size < 0 || size > kMaxFileSize) throw EProjectFileError(kDamaged);
    f.Size = size;
    f.ItemDate = r.ReadDouble();
    f.FixedPosition = r.ReadByte() != 0;
    f.EntryKind = uint8_t(r.ReadInteger());
    f.Reserved = r.ReadInteger();
    if (f.LinkFlag != 0 || f.FixedPosition) f.StartSector = r.ReadInteger();
    f.Priority = r.ReadInteger();
    // The record holds a single date for a file, so the other three are set to it.
    f.Created = f.Modified = f.Accessed = f.ItemDate;
}

void ReadFolderBody(TFileFolder& folder, TVCDReader& r, bool root, int depth = 0) {
    // The recursion follows the file's own nesting, so the limit keeps damaged data from
    // exhausting the stack. The root is depth 0, and depth 512 is still accepted.
    if (depth > 512) throw EProjectFileError(kDamaged);  // deeper than any disc's tree
    if (!root) {
        folder.SourcePath = r.ReadWideString();
        folder.ShortName = r.ReadString();
    }
    folder.ItemDate = folder.Created = folder.Modified = folder.Accessed = r.ReadDateTime();
    const int32_t folders = CheckedCount(r);
    for (int32_t i = 0; i < folders; ++i) {
        TChunkHeader h;
        r.ReadChunkHeader(h);
        if (r.Format == 2 && h.TagText() != "FLDR") throw EProjectFileError(kDamaged);
        // The subfolder is held by a unique_ptr until it has been read in full: an error further
        // down frees it, and the parent never takes in a half-read folder.
        auto sub = std::make_unique<TFileFolder>(&folder, nullptr);
        ReadFolderBody(*sub, r, false, depth + 1);
        folder.AdoptFolder(std::move(sub));
    }
    const int32_t files = CheckedCount(r);
    for (int32_t i = 0; i < files; ++i) {
        TChunkHeader h;
        r.ReadChunkHeader(h);
        if (r.Format == 2 && h.TagText() != "FILE") throw EProjectFileError(kDamaged);
        std::unique_ptr<TBaseFile> f;
        if (r.ReadByte() == 1) f = std::make_unique<TLinkFile>(&folder);
        else f = std::make_unique<TFolderFile>(&folder);
        ReadFileBody(*f, r);
        folder.AdoptFile(std::move(f));
    }
}

}  // namespace

void WriteDataTrack(TDataTrack& t, TVCDWriter& w) {
    w.BeginChunk("DTRK", 1);
    const TFolderInfo info = t.Root().GetInfo();
    w.WriteInteger(int32_t(info.Files));
    w.WriteInteger(int32_t(info.Folders));
    WriteFolder(t.Root(), w);
    for (const std::u16string* s : {&t.VolumeIdentifier, &t.SystemIdentifier, &t.VolumeSetIdentifier,
                                    &t.PublisherIdentifier, &t.ReservedTextA})
        w.WriteWideString(*s);
    w.WriteWideString(Utf8ToUtf16(t.ApplicationIdentifier));
    w.WriteWideString(t.CopyrightFileIdentifier);
    w.WriteWideString(t.AbstractFileIdentifier);
    w.WriteWideString(t.BibliographicFileIdentifier);
    w.WriteDouble(t.CreatedDate);
    w.WriteDouble(t.ModifiedDate);
    w.WriteDouble(t.ExpirationDate);
    w.WriteDouble(t.EffectiveDate);
    w.WriteByte(t.ReservedByteA);
    w.WriteInteger(t.FileSystems);
    // Written as two single bytes, low byte first.
    w.WriteByte(uint8_t(t.ReservedWord));
    w.WriteByte(uint8_t(t.ReservedWord >> 8));
    w.WriteByte(t.DataMode);
    w.WriteByte(t.ReservedByteB);
    w.WriteInteger(t.PreGap);
    w.WriteInteger(t.PostGap);
    w.WriteWideString(t.ReservedTextB);
    w.WriteString(t.ReservedTextC);
    w.WriteByte(t.BootEmulation);
    w.WriteByte(t.ReservedByteC);
    w.WriteByte(t.BootEnabled);
    w.WriteWideString(t.BootImage);
    w.WriteInteger(0);  // imported sessions are not kept
    w.WriteByte(t.Filter.Enabled);
    w.WriteByte(t.Filter.ExcludeHidden ? 1 : 0);
    w.WriteByte(t.Filter.ExcludeSystem ? 1 : 0);
    std::string patterns;
    // The patterns share one string, separated by CR LF, such as "*.tmp\r\n*.bak", so the
    // 65535-byte limit of WriteString applies to them together.
    for (size_t i = 0; i < t.Filter.Patterns.size(); ++i) patterns += (i ? "\r\n" : "") + t.Filter.Patterns[i];
    w.WriteString(patterns);
    w.WriteByte(t.Autorun.Enabled ? 1 : 0);
    w.WriteWideString(t.Autorun.IconPath);
    w.WriteWideString(t.Autorun.OpenPath);
    w.WriteInteger(t.ReservedValue);
    w.WriteByte(t.LengthFixed ? 1 : 0);
    w.WriteInteger(t.FixedLength);
    w.EndChunk();
}

void ReadDataTrack(TDataTrack& t, TVCDReader& r, int32_t param) {
    // The stored totals of files and folders are read past; the tree itself supplies them.
    r.ReadInteger();
    r.ReadInteger();
    TChunkHeader h;
    r.ReadChunkHeader(h);
    if (r.Format == 2 && h.TagText() != "FLDR") throw EProjectFileError(kDamaged);
    ReadFolderBody(t.Root(), r, true);
    // With param 0 one more string stands before the volume identifier. It is dropped, but has to
    // be read to reach the next field.
    if (param == 0) r.ReadString();
    t.VolumeIdentifier = r.ReadWideString();
    t.SystemIdentifier = r.ReadWideString();
    t.VolumeSetIdentifier = r.ReadWideString();
    t.PublisherIdentifier = r.ReadWideString();
    t.ReservedTextA = r.ReadWideString();
    t.ApplicationIdentifier = Utf16ToUtf8(r.ReadWideString());
    t.CopyrightFileIdentifier = r.ReadWideString();
    t.AbstractFileIdentifier = r.ReadWideString();
    t.BibliographicFileIdentifier = r.ReadWideString();
    t.CreatedDate = r.ReadDouble();
    t.ModifiedDate = r.ReadDouble();
    t.ExpirationDate = r.ReadDouble();
    t.EffectiveDate = r.ReadDouble();
    t.ReservedByteA = r.ReadByte();
    t.FileSystems = r.ReadInteger();
    t.ReservedWord = r.ReadByte();
    // The two bytes are read in separate statements, because the order of two reads inside one
    // expression would not be fixed.
    t.ReservedWord = uint16_t(t.ReservedWord | r.ReadByte() << 8);
    t.DataMode = r.ReadByte();
    t.ReservedByteB = r.ReadByte();
    t.PreGap = CheckedSectors(r.ReadInteger());
    t.PostGap = CheckedSectors(r.ReadInteger());
    t.ReservedTextB = r.ReadWideString();
    t.ReservedTextC = r.ReadString();
    t.BootEmulation = r.ReadByte();
    t.ReservedByteC = r.ReadByte();
    t.BootEnabled = r.ReadByte();
    t.BootImage = r.ReadWideString();
    const int32_t imports = CheckedCount(r);
    // Entries for imported sessions are read past field by field, as they have no length that
    // would allow a jump.
    for (int32_t i = 0; i < imports; ++i) {
        r.ReadInteger();
        r.ReadDouble();
        r.ReadWideString();
    }
    t.Filter.Enabled = r.ReadByte();
    t.Filter.ExcludeHidden = r.ReadByte() != 0;
    t.Filter.ExcludeSystem = r.ReadByte() != 0;
    const std::string patterns = r.ReadString();
    t.Filter.Patterns.clear();
    // Splits at CR LF and drops empty lines. For "*.tmp\r\n*.bak" the first end is 5 and the next
    // start 7. After a trailing CR LF, `at` equals the size, for which substr returns an empty
    // string instead of raising.
    for (size_t at = 0; at <= patterns.size();) {
        const size_t end = patterns.find("\r\n", at);
        const std::string line = patterns.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty()) t.Filter.Patterns.push_back(line);
        if (end == std::string::npos) break;
        at = end + 2;
    }
    t.Autorun.Enabled = r.ReadByte() != 0;
    t.Autorun.IconPath = r.ReadWideString();
    t.Autorun.OpenPath = r.ReadWideString();
    t.ReservedValue = r.ReadInteger();
    t.LengthFixed = r.ReadByte() != 0;
    t.FixedLength = CheckedSectors(r.ReadInteger());
    // Computed last, since it needs the finished tree.
    t.Size = t.Root().GetInfo().Sectors;
}

// ---------------------------------------------------------------- image and audio track records

namespace {

// The record's type code of a sector mode: informative only.
int32_t TypeCode(const TImageTrack& t) {
    if (t.VideoMode == 1) return 5;
    const int32_t m = t.SectorMode;
    if ((m >= 4 && m <= 15) || m == 21 || m == 24 || m == 27) return 1;
    if (m >= 17 && m <= 20) return 2;
    return 0;
}

// The track CD-Text in the order the record keeps it.
std::u16string* TrackCdTextField(TCDTextInfo& t, int i) {
    std::u16string* fields[6] = {&t.Title, &t.Performer, &t.Songwriter, &t.Composer, &t.Message, &t.Arranger};
    return fields[i];
}

}  // namespace

void WriteImageTrack(TImageTrack& t, TVCDWriter& w) {
    const bool audio = t.Kind() == tkAudio;
    w.BeginChunk(audio ? "ATRK" : "ITRK", 1);
    w.WriteWideString(Utf8ToUtf16(t.FileName));
    w.WriteByte(t.ReservedA);
    w.WriteByte(t.ReservedB);
    w.WriteInteger(t.PreGap);
    w.WriteInteger(t.PostGap);
    // An empty string keeps the place of a field that ReadImageTrack reads and drops.
    w.WriteString(std::string());
    w.WriteString(t.ISRC);
    w.WriteByte(t.ExtensionFlag);
    if (t.ExtensionFlag != 0) {
        w.WriteString(t.ExtensionText);
        w.WriteInteger(t.ExtensionValue);
        w.WriteByte(t.ExtensionByte);
    }
    w.WriteInteger(int32_t(t.Indices.size()));
    for (LONG index : t.Indices) w.WriteInteger(index);
    for (int i = 0; i < 6; ++i) w.WriteWideString(*TrackCdTextField(t.CDTextObject(), i));
    w.WriteByte(t.FlagC);
    w.WriteByte(t.FlagD);
    w.WriteInteger(t.UserValue);
    if (audio) {
        // The cast relies on Kind() being tkAudio only for a TAudioTrack.
        w.WriteInteger(static_cast<TAudioTrack&>(t).AudioValue);
    } else {
        w.WriteInteger(TypeCode(t));
        w.WriteInteger(t.LeadIn);
        w.WriteInteger(t.LeadOut);
        w.WriteInteger(t.SectorMode);
        w.WriteInt64(t.StartOffset);
        w.WriteInt64(t.DataSize);
        // A list with one segment, repeating the name, offset and size written above. The reader
        // accepts any plausible number of segments and drops them.
        w.WriteInteger(1);
        w.WriteWideString(Utf8ToUtf16(t.FileName));
        w.WriteInt64(t.StartOffset);
        w.WriteInt64(t.DataSize);
    }
    w.EndChunk();
}

void ReadImageTrack(TImageTrack& t, TVCDReader& r) {
    const bool audio = t.Kind() == tkAudio;
    // Assigned directly instead of through SetFileName, which would consult the file for its size
    // or length and, for audio, raise if it cannot be opened. Loading the record thus does not
    // need the file to exist.
    t.FileName = Utf16ToUtf8(r.ReadWideString());
    t.ReservedA = r.ReadByte();
    t.ReservedB = r.ReadByte();
    t.PreGap = CheckedSectors(r.ReadInteger());
    t.PostGap = CheckedSectors(r.ReadInteger());
    r.ReadString();
    t.ISRC = r.ReadString();
    t.ExtensionFlag = r.ReadByte();
    if (t.ExtensionFlag != 0) {
        t.ExtensionText = r.ReadString();
        t.ExtensionValue = r.ReadInteger();
        t.ExtensionByte = r.ReadByte();
    }
    const int32_t indices = CheckedCount(r);
    t.Indices.clear();
    for (int32_t i = 0; i < indices; ++i) t.Indices.push_back(r.ReadInteger());
    for (int i = 0; i < 6; ++i) *TrackCdTextField(t.CDTextObject(), i) = r.ReadWideString();
    t.FlagC = r.ReadByte();
    t.FlagD = r.ReadByte();
    t.UserValue = r.ReadInteger();
    if (audio) {
        static_cast<TAudioTrack&>(t).AudioValue = r.ReadInteger();
        // An audio record ends here. The track's length is not part of it, so DataSize keeps the
        // value it had.
        return;
    }
    r.ReadInteger();
    t.LeadIn = CheckedSectors(r.ReadInteger());
    t.LeadOut = CheckedSectors(r.ReadInteger());
    const int32_t mode = r.ReadInteger();
    t.StartOffset = r.ReadInt64();
    t.DataSize = r.ReadInt64();
    // With both values at most 1 << 40, their sum stays far inside 64 bits.
    if (t.StartOffset < 0 || t.DataSize < 0 || t.StartOffset > kMaxFileSize || t.DataSize > kMaxFileSize)
        throw EProjectFileError(kDamaged);
    // A stored size of 0 with a file name takes the size the file has now; if none above 0 is
    // found, it stays 0.
    if (t.DataSize == 0 && !t.FileName.empty()) {
        const int64_t size = FileSize64(t.FileName);
        if (size > 0) t.DataSize = size;
    }
    const int32_t segments = CheckedCount(r);
    for (int32_t i = 0; i < segments; ++i) {
        r.ReadWideString();
        r.ReadInt64();
        r.ReadInt64();
    }
    // A mode this system does not know is kept as read; the track refuses it when it is written.
    t.SectorMode = mode;
    // An unknown mode gets sector size 0, so SectorSizeOf is called only for a mode that passed
    // IsValidSectorMode.
    t.ModeSectorSize = IsValidSectorMode(mode) ? SectorSizeOf(mode) : 0;
}

}  // namespace fw::disc::content
