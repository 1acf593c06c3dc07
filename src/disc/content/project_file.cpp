#include "disc/content/project_file.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "disc/content/data_track.h"
#include "platform/object/utf.h"
#include "platform/text/code_page.h"

namespace fw::disc::content {

namespace {

constexpr char kDamaged[] = "The project file is damaged or cut short.";
// Larger than any disc holds; the tree's sums of sizes stay far from overflowing.
constexpr int64_t kMaxFileSize = int64_t{1} << 40;

// Stored 8-bit text is written as UTF-8 and read as Windows-1252 when it is not valid UTF-8.
std::string StoredText(const std::string& bytes) { return fw::StoredTextToUtf8(bytes); }

std::vector<std::pair<std::string, ProjectClassReader>>& Registry() {
    static std::vector<std::pair<std::string, ProjectClassReader>> registry;
    return registry;
}

bool SameTag(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i]))) return false;
    return true;
}

struct Registrations {
    Registrations() {
        RegisterProjectClass("DTRK", [](TDiscProject* owner, TVCDReader& reader, int32_t param) {
            ReadDataTrack(*owner->AddDataTrack(), reader, param);
        });
    }
};
const Registrations kRegistrations;

// DOS packed date (high 16 bits) and time (low 16 bits) of a local date-time.
uint32_t DosOf(TDateTime value) {
    const time_t t = time_t(std::llround((value - 25569.0) * 86400.0));
    std::tm tm{};
    gmtime_r(&t, &tm);
    if (tm.tm_year < 80 || tm.tm_year > 207) return 0;
    const uint32_t date = uint32_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    const uint32_t time = uint32_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    return date << 16 | time;
}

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
    const time_t t = timegm(&tm);
    return 25569.0 + double(t) / 86400.0;
}

}  // namespace

void RegisterProjectClass(const std::string& tag, ProjectClassReader reader) {
    Registry().emplace_back(tag, std::move(reader));
}

const ProjectClassReader* FindProjectClass(const std::string& tag) {
    const auto& r = Registry();
    for (size_t i = r.size(); i-- > 0;)
        if (SameTag(r[i].first, tag)) return &r[i].second;
    return nullptr;
}

// ---------------------------------------------------------------- filers

TVCDFiler::TVCDFiler(TStream* stream, bool owns) : _stream(stream), _owns(owns) {}
TVCDFiler::~TVCDFiler() {
    if (_owns) delete _stream;
}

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

int32_t TVCDReader::ReadInteger() {
    uint8_t b[4];
    ReadBuffer(b, 4);
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

TDateTime TVCDReader::ReadDateTime() { return DateTimeOfDos(uint32_t(ReadInteger())); }

std::string TVCDReader::ReadString() {
    uint8_t b[2];
    ReadBuffer(b, 2);
    std::string text(size_t(b[0] | b[1] << 8), '\0');
    if (!text.empty()) ReadBuffer(text.data(), int64_t(text.size()));
    return StoredText(text);
}

std::u16string TVCDReader::ReadWideString() { return Utf8ToUtf16(ReadString()); }

bool TVCDReader::ReadChunkHeader(TChunkHeader& header) {
    header = TChunkHeader{};
    return false;
}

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
    if (body > kept) {
        std::vector<uint8_t> surplus(body - kept);
        ReadBuffer(surplus.data(), int64_t(surplus.size()));
    }
}

bool TVCDReader::ReadHeader(const char* magic) {
    char m[3];
    ReadBuffer(m, 3);
    if (std::memcmp(m, magic, 3) != 0) return false;
    uint8_t v[2];
    ReadBuffer(v, 2);
    Version = uint16_t(v[0] | v[1] << 8);
    return true;
}

std::unique_ptr<TDiscProject> TVCDReader::ReadProject() {
    _stream->Seek(0, soBeginning);
    if (!ReadHeader("VCD")) return nullptr;
    auto project = std::make_unique<TDiscProject>();
    project->ReadFrom(*this, 0);
    project->TrackCountRead = ReadInteger();
    for (int32_t i = 0; i < project->TrackCountRead; ++i) {
        if (_stream->Position() >= _stream->Size()) break;  // custom and reserved tracks leave no record
        const uint8_t kind = ReadByte();
        const char* tag = kind == 1 ? "DTRK" : kind == 5 ? "ATRK" : kind == 6 ? "ITRK" : kind == 7 ? "CTRK" : nullptr;
        const ProjectClassReader* reader = tag != nullptr ? FindProjectClass(tag) : nullptr;
        if (reader != nullptr) (*reader)(project.get(), *this, 0);
        else if (kind == 5 || kind == 6) throw EProjectFileError("The project holds tracks of a kind this program cannot read.");
    }
    return project;
}

std::unique_ptr<TDiscProject> TVCDReader::ReadProjectInfo() {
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
    auto project = std::make_unique<TDiscProject>();
    project->ReadFrom(*this, param);
    return project;
}

std::u16string TVCDReader2::ReadWideString() {
    const int32_t n = ReadInteger();
    if (n < 0 || n > _stream->Size() - _stream->Position()) throw EProjectFileError(kDamaged);
    std::string bytes(size_t(n), '\0');
    if (n > 0) ReadBuffer(bytes.data(), n);
    return Utf8ToUtf16(bytes);
}

bool TVCDReader2::ReadChunkHeader(TChunkHeader& header) {
    uint8_t b[12];
    ReadBuffer(b, 12);
    std::memcpy(header.Tag, b, 4);
    header.Param = int32_t(uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24);
    header.Size = uint32_t(b[8]) | uint32_t(b[9]) << 8 | uint32_t(b[10]) << 16 | uint32_t(b[11]) << 24;
    if (int64_t(header.Size) > _stream->Size() - _stream->Position()) throw EProjectFileError(kDamaged);
    return true;
}

std::unique_ptr<TDiscProject> TVCDReader2::ReadProject() {
    _stream->Seek(0, soBeginning);
    if (!ReadHeader("QXR")) return nullptr;
    TChunkHeader h;
    ReadChunkHeader(h);
    if (h.TagText() != "PROJ") return nullptr;
    const int64_t end = _stream->Position() + h.Size;
    auto project = std::make_unique<TDiscProject>();
    project->ReadFrom(*this, h.Param);
    project->TrackCountRead = ReadInteger();
    // The count takes in custom and reserved tracks, which write no chunk: the tracks end with the
    // project's chunk.
    for (int32_t i = 0; i < project->TrackCountRead && _stream->Position() < end; ++i) {
        TChunkHeader t;
        ReadChunkHeader(t);
        const int64_t chunk_end = _stream->Position() + t.Size;
        if (chunk_end > end) throw EProjectFileError(kDamaged);
        const ProjectClassReader* reader = FindProjectClass(t.TagText());
        if (reader == nullptr) {
            if (t.TagText() == "ATRK" || t.TagText() == "ITRK")
                throw EProjectFileError("The project holds tracks of a kind this program cannot read.");
            _stream->Seek(chunk_end, soBeginning);  // an unknown chunk is passed over
            continue;
        }
        (*reader)(project.get(), *this, t.Param);
        if (_stream->Position() != chunk_end) throw EProjectFileError(kDamaged);
    }
    return project;
}

void TVCDWriter::WriteBuffer(const void* buffer, int64_t count) {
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
    const size_t n = std::min<size_t>(text.size(), 0xFFFF);
    const uint8_t b[2] = {uint8_t(n), uint8_t(n >> 8)};
    WriteBuffer(b, 2);
    WriteBuffer(text.data(), int64_t(n));
}
void TVCDWriter::WriteWideString(const std::u16string& text) { WriteString(text::Windows1252FromUtf8(Utf16ToUtf8(text))); }

void TVCDWriter2::WriteWideString(const std::u16string& text) {
    const std::string bytes = Utf16ToUtf8(text);
    WriteInteger(int32_t(bytes.size()));
    WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

void TVCDWriter2::BeginChunk(const char* tag, int32_t param) {
    WriteBuffer(tag, 4);
    WriteInteger(param);
    _open.push_back({_stream->Position(), tag});
    WriteInteger(0);
}

void TVCDWriter2::EndChunk() {
    if (_open.empty()) return;
    const TObjectInfo info = _open.back();
    _open.pop_back();
    const int64_t here = _stream->Position();
    _stream->Seek(info.SizePosition, soBeginning);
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
    _stream->Seek(Format == 2 ? 17 : 5, soBeginning);
    WriteInteger(project.FileSize);
    uint8_t summary[50] = {};
    summary[0] = 50;
    summary[2] = uint8_t(project.Summary.DataTracks);
    summary[3] = uint8_t(project.Summary.AudioTracks);
    summary[4] = uint8_t(project.Summary.OtherTracks);
    for (int i = 0; i < 8; ++i) summary[8 + i] = uint8_t(uint64_t(project.Summary.Reserved) >> (8 * i));
    summary[20] = project.Summary.ProjectType;
    WriteBuffer(summary, 50);
    _stream->Seek(0, soEnd);
}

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

TDataTrack* TDiscProject::AddDataTrack() {
    Tracks.push_back(std::make_unique<TDataTrack>());
    return Tracks.back().get();
}

void TDiscProject::WriteTo(TVCDWriter& w) {
    w.BeginChunk("PROJ", 1);
    w.WriteInteger(FileSize);
    uint8_t summary[50] = {};
    summary[0] = 50;
    summary[2] = uint8_t(Summary.DataTracks);
    summary[3] = uint8_t(Summary.AudioTracks);
    summary[4] = uint8_t(Summary.OtherTracks);
    for (int i = 0; i < 8; ++i) summary[8 + i] = uint8_t(uint64_t(Summary.Reserved) >> (8 * i));
    summary[20] = Summary.ProjectType;
    w.WriteBuffer(summary, 50);
    w.WriteByte(ReservedByte);
    w.WriteString(Title);
    w.WriteString(Performer);
    w.WriteString(ReservedText);
    for (const auto& t : CdText) w.WriteString(t);
    w.WriteInteger(int32_t(Tracks.size()));
    for (auto& track : Tracks) {
        if (w.Format == 1) w.WriteByte(1);
        WriteDataTrack(*track, w);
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
    for (int i = 7; i >= 0; --i) Summary.Reserved = Summary.Reserved << 8 | summary[8 + i];
    Summary.ProjectType = summary[20];
    ReservedByte = r.ReadByte();
    Title = r.ReadString();
    Performer = r.ReadString();
    ReservedText = r.ReadString();
    for (auto& t : CdText) t = r.ReadString();
    if (Title.empty()) Title = CdText[0];
    Performer = CdText[1];
}

void TDiscProject::Save(const std::string& path) {
    auto writer = MakeWriter(2, new THandleStream(path, fmCreate), true);
    writer->WriteProject(*this);
}

std::unique_ptr<TDiscProject> TDiscProject::Open(const std::string& path) {
    auto* stream = new THandleStream(path, fmOpenRead | fmShareDenyWrite);
    auto reader = MakeReader(DetectProjectFormat(*stream), stream, true);
    if (!reader) {
        delete stream;
        throw EProjectFileError("The file is not a disc project.");
    }
    auto project = reader->ReadProject();
    if (!project) throw EProjectFileError("The file is not a disc project.");
    return project;
}

// ---------------------------------------------------------------- tree and data track records

namespace {

void WriteFile(TBaseFile& f, TVCDWriter& w) {
    w.BeginChunk("FILE", 1);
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
    if (f.LinkFlag != 0 || f.FixedPosition) w.WriteInteger(f.StartSector);
    w.WriteInteger(f.Priority);
    w.EndChunk();
}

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
    f.Size = r.ReadInt64();
    if (f.Size < 0 || f.Size > kMaxFileSize) throw EProjectFileError(kDamaged);
    f.ItemDate = r.ReadDouble();
    f.FixedPosition = r.ReadByte() != 0;
    f.EntryKind = uint8_t(r.ReadInteger());
    f.Reserved = r.ReadInteger();
    if (f.LinkFlag != 0 || f.FixedPosition) f.StartSector = r.ReadInteger();
    f.Priority = r.ReadInteger();
    f.Created = f.Modified = f.Accessed = f.ItemDate;
}

void ReadFolderBody(TFileFolder& folder, TVCDReader& r, bool root, int depth = 0) {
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
    w.WriteByte(0);
    w.WriteInteger(t.FileSystems);
    w.WriteByte(0);
    w.WriteByte(0);
    w.WriteByte(t.DataMode);
    w.WriteByte(0);
    w.WriteInteger(t.PreGap);
    w.WriteInteger(t.PostGap);
    w.WriteWideString(t.ReservedTextB);
    w.WriteString(t.ReservedTextC);
    w.WriteByte(t.BootEmulation);
    w.WriteByte(0);
    w.WriteByte(t.BootEnabled);
    w.WriteWideString(t.BootImage);
    w.WriteInteger(0);  // imported sessions are not kept
    w.WriteByte(t.Filter.Enabled);
    w.WriteByte(t.Filter.ExcludeHidden ? 1 : 0);
    w.WriteByte(t.Filter.ExcludeSystem ? 1 : 0);
    std::string patterns;
    for (size_t i = 0; i < t.Filter.Patterns.size(); ++i) patterns += (i ? "\r\n" : "") + t.Filter.Patterns[i];
    w.WriteString(patterns);
    w.WriteByte(t.Autorun.Enabled ? 1 : 0);
    w.WriteWideString(t.Autorun.IconPath);
    w.WriteWideString(t.Autorun.OpenPath);
    w.WriteInteger(0);
    w.WriteByte(t.LengthFixed ? 1 : 0);
    w.WriteInteger(t.FixedLength);
    w.EndChunk();
}

void ReadDataTrack(TDataTrack& t, TVCDReader& r, int32_t param) {
    r.ReadInteger();
    r.ReadInteger();
    TChunkHeader h;
    r.ReadChunkHeader(h);
    if (r.Format == 2 && h.TagText() != "FLDR") throw EProjectFileError(kDamaged);
    ReadFolderBody(t.Root(), r, true);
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
    r.ReadByte();
    t.FileSystems = r.ReadInteger();
    r.ReadByte();
    r.ReadByte();
    t.DataMode = r.ReadByte();
    r.ReadByte();
    t.PreGap = r.ReadInteger();
    t.PostGap = r.ReadInteger();
    t.ReservedTextB = r.ReadWideString();
    t.ReservedTextC = r.ReadString();
    t.BootEmulation = r.ReadByte();
    r.ReadByte();
    t.BootEnabled = r.ReadByte();
    t.BootImage = r.ReadWideString();
    const int32_t imports = CheckedCount(r);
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
    r.ReadInteger();
    t.LengthFixed = r.ReadByte() != 0;
    t.FixedLength = r.ReadInteger();
    t.Size = t.Root().GetInfo().Sectors;
}

}  // namespace fw::disc::content
