/*
 * Builds the in-memory tree of folders and files that a data track lays out on a disc, and
 * describes each entry for the writer. A folder owns its files and subfolders in two lists kept in
 * `CompareNames` order, because lookups are binary searches that also yield the insertion point.
 * Entries reach the track through their parent and report sector changes to it, so the track total
 * follows insertions, rereads and destruction. For writing, `GetEntryInfo` fills a record and
 * `OpenDataStream` supplies the bytes from disk, memory or a COM stream. Name clashes go to the
 * track's query handler or are settled by numbering. The end of the code holds the exclusion
 * filter with its wildcard matcher and the autorun paths.
 */
#include "disc/content/file_tree.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "disc/content/content_streams.h"
#include "disc/content/data_track.h"
#include "platform/object/utf.h"

namespace fw::disc::content {

namespace fs = std::filesystem;
using namespace kalvex;

// ---------------------------------------------------------------- dates and names

namespace {

constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as days since 1899-12-30
// The Unix epoch on the FILETIME scale of 100 ns ticks. Every conversion here between that scale
// and Unix seconds adds or subtracts it.
constexpr int64_t kFiletimeUnix = 116444736000000000LL;

// Seconds east of UTC in force at instant `t`, so daylight saving follows the date being converted
// and not today's date.
int64_t LocalOffsetSeconds(time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_gmtoff;
}

std::string Utf8(std::u16string_view s) { return Utf16ToUtf8(s); }

}  // namespace

// Local wall-clock time: the zone offset is added to the UTC seconds before they become a day
// count.
TDateTime Now() {
    const auto now = std::chrono::system_clock::now();
    const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    const time_t t = time_t(seconds);
    return kUnixEpochDays + (seconds + double(LocalOffsetSeconds(t))) / 86400.0;
}

// The result stays in UTC. The signed cast before the subtraction lets times before 1970 come out
// negative instead of wrapping. Example: 864000000000 ticks past the epoch is one day, giving
// 25570.0.
TDateTime FileTimeToDateTime(uint64_t filetime) {
    return kUnixEpochDays + double(int64_t(filetime) - kFiletimeUnix) / 1e7 / 86400.0;
}

TDateTime FileTimeToLocalDateTime(uint64_t filetime) {
    const time_t t = time_t((int64_t(filetime) - kFiletimeUnix) / 10000000);
    return FileTimeToDateTime(filetime) + double(LocalOffsetSeconds(t)) / 86400.0;
}

// Inverse of `FileTimeToLocalDateTime`. A double day count resolves present-day dates to a bit
// under a microsecond, so a round trip need not return the same 100 ns tick.
uint64_t LocalDateTimeToFileTime(TDateTime time) {
    const double local_seconds = (time - kUnixEpochDays) * 86400.0;
    const time_t guess = time_t(local_seconds);
    // The offset depends on the UTC instant, which is what is being computed. The local time
    // therefore serves as a first guess, and the offset is looked up again at the corrected
    // instant. With UTC+1, local second 43200 leads to a lookup at 39600 and the result 39600.
    const double utc = local_seconds - double(LocalOffsetSeconds(guess - LocalOffsetSeconds(guess)));
    return uint64_t(int64_t(std::llround(utc * 1e7)) + kFiletimeUnix);
}

// A colon counts as a separator only when there is no slash of either kind: "C:\a\b.txt" and
// "C:b.txt" both give "b.txt". A path ending in a slash gives an empty name.
std::u16string FileNamePart(std::u16string_view path) {
    size_t cut = path.find_last_of(u"\\/");
    if (cut == std::u16string_view::npos) cut = path.rfind(u':');
    return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

// Reduces a name to 8.3 form: the base ends at the first dot or after 8 characters, and the
// extension is the last dot plus at most three characters. "My long file.name.html" becomes
// "MYLONGFI.HTM" and "a.tar.gz" becomes "A.GZ". The result is not unique by itself;
// `UniqueShortName` numbers it on insertion.
std::string DeriveShortName(std::u16string_view name) {
    std::u16string part = FileNamePart(name);
    std::string kept;
    for (char16_t c : part) {
        if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
        else if (c >= 0x80 && c < 0x100) c = char16_t(std::towupper(wint_t(c)));
        // Runs after the upper-casing because that can leave the 8-bit range: where the locale
        // maps ÿ to U+0178, the character is dropped here.
        if (c < 32 || c >= 256) continue;
        // `strchr` also finds the terminating zero, but a zero character has already been dropped
        // by the range test.
        if (std::strchr(" \"*/:<>?\\|", int(c)) != nullptr) continue;
        if (c >= u'a' && c <= u'z') continue;
        kept.push_back(char(c));
    }
    const size_t last_dot = kept.rfind('.');
    std::string ext = last_dot == std::string::npos ? "" : kept.substr(last_dot, 4);
    const size_t first_dot = kept.find('.');
    std::string base = (first_dot == std::string::npos || first_dot > 8) ? kept.substr(0, 8) : kept.substr(0, first_dot);
    if (base.size() > 8) base.resize(8);
    // Stored 8-bit text is Windows-1252; the characters kept above are its Latin-1 part.
    std::u16string wide;
    // Without the unsigned cast, a character such as 0xC4 would be sign-extended to 0xFFC4 where
    // `char` is signed.
    for (char c : base + ext) wide.push_back(char16_t(static_cast<unsigned char>(c)));
    return Utf8(wide);
}

std::string GetShortName(std::u16string_view name) { return DeriveShortName(name); }

// Defines both the order and the equality of names in a folder. Case is folded first, so "Readme"
// and "README" compare equal and count as a clash.
int CompareNames(std::u16string_view a, std::u16string_view b) {
    auto wide = [](std::u16string_view s) {
        std::wstring out;
        const std::u32string u32 = [&] {
            std::u32string r;
            for (size_t i = 0; i < s.size(); ++i) {
                char32_t c = s[i];
                // Joins a surrogate pair so that case folding sees the whole character: D83D DE00
                // gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A high surrogate at the very end is
                // kept as it is.
                if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
                r.push_back(c);
            }
            return r;
        }();
        for (char32_t c : u32) out.push_back(wchar_t(std::towlower(wint_t(c))));
        return out;
    };
    const std::wstring x = wide(a), y = wide(b);
    // Collation follows the current C locale. Lists already sorted under one locale would not suit
    // the binary searches under another, so the locale must stay the same while a tree exists.
    const int c = std::wcscoll(x.c_str(), y.c_str());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---------------------------------------------------------------- items

TFileSystemItem::~TFileSystemItem() = default;

// An entry without a parent has no track, so its size changes are reported to nobody.
TDataTrack* TFileSystemItem::Track() const { return _parent != nullptr ? _parent->DataTrack() : nullptr; }

std::u16string TFileSystemItem::Name() const {
    return ExplicitName.empty() ? FileNamePart(SourcePath) : ExplicitName;
}

// Resets the whole record first, so overrides call this before setting their own fields. The
// stored dates are local and are converted to UTC file times here.
bool TFileSystemItem::GetEntryInfo(EntryRecord& d) {
    d = EntryRecord{};
    d.item = this;
    d.one = 1;
    d.created = LocalDateTimeToFileTime(Created);
    d.modified = LocalDateTimeToFileTime(Modified);
    d.accessed = LocalDateTimeToFileTime(Accessed);
    d.attributes = Attributes;
    d.short_name = ShortName.c_str();
    // `Name()` returns a temporary, so the text is kept in a member before its data pointer goes
    // into the record. The next call on this item replaces that text.
    _descriptor_name = Name();
    d.name = _descriptor_name.data();
    // The length is in bytes. Capping at 0x7FFF units keeps the doubled value at 0xFFFE or below,
    // within 16 bits; a three-letter name gives 6.
    d.name_length = uint16_t(std::min<size_t>(_descriptor_name.size(), 0x7FFF) * 2);
    return true;
}

// Takes the entry's sectors off the track total, which requires the parent folder to be still
// alive at this point.
TBaseFile::~TBaseFile() {
    if (TDataTrack* track = Track()) track->DecreaseSize(SectorCount());
}

// Searches by identity, not by name. The result is -1 without a parent and also while another
// entry has taken this one's slot through `SwapFile`.
int32_t TBaseFile::Index() const {
    if (_parent == nullptr) return -1;
    const auto& files = _parent->Files();
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].get() == this) return int32_t(i);
    return -1;
}

void TBaseFile::SetName(const std::u16string& name) {
    // An unchanged name returns early, so a short name that was numbered on insertion is not
    // derived afresh.
    if (name == ExplicitName) return;
    ExplicitName = name;
    ShortName = GetShortName(name);
}

bool TBaseFile::Excluded() const {
    const TDataTrack* track = Track();
    return track != nullptr && track->Filter.Excluded(*this);
}

// The root's path is empty, so a file directly in it gets "\A.TXT", while one in a subfolder gets
// "\DIR\A.TXT".
std::u16string TBaseFile::Path() const {
    std::u16string folder = _parent != nullptr ? _parent->Path() : std::u16string();
    if (folder.empty() || folder.back() != u'\\') folder.push_back(u'\\');
    return folder + FileNamePart(SourcePath);
}

// Describes the file as it is on disk now, not as it was when added, and refreshes `Size` too. If
// the file cannot be examined, the record keeps what the caller had filled in.
bool TBaseFile::ReadDiskEntry(EntryRecord& d) {
    struct stat st {};
    if (::stat(Utf8(SourcePath).c_str(), &st) != 0) return false;
    // Whole seconds become 10000000 ticks each and nanoseconds are divided by 100. The values are
    // already UTC, so no zone offset is applied. POSIX `stat` offers no creation time; `st_ctim`,
    // the last status change, fills that field.
    auto filetime = [](const timespec& t) { return uint64_t(t.tv_sec) * 10000000 + uint64_t(t.tv_nsec / 100) + kFiletimeUnix; };
    d.created = filetime(st.st_ctim);
    d.modified = filetime(st.st_mtim);
    d.accessed = filetime(st.st_atim);
    d.attributes = S_ISDIR(st.st_mode) ? kAttributeDirectory : 0x20;
    Size = int64_t(st.st_size);
    d.size = uint64_t(st.st_size);
    if (FixedPosition) d.start_sector = uint32_t(StartSector);
    return true;
}

bool TBaseFile::GetEntryInfo(EntryRecord& d) {
    TFileSystemItem::GetEntryInfo(d);
    d.flags = KindFlags;
    if (EntryKind == 2) d.flags |= kFlagForm2;
    if (EntryKind == 1) d.flags |= kFlagEntryKind1;
    d.priority = Priority;
    // Both conditions are needed: the flag alone, with no entry behind it, leaves the related
    // fields at their defaults.
    if ((KindFlags & kFlagRelated) && Related != nullptr) {
        d.related = Related;
        d.start_sector = uint32_t(StartSector);
    }
    d.size = uint64_t(Size);
    // Comes last so that size and dates from the disk override the stored ones. Its result tells
    // the caller whether the source file still exists.
    return ReadDiskEntry(d);
}

TStream* TFolderFile::OpenDataStream() {
    const std::string path = Utf8(SourcePath);
    // A non-zero `RangeStart` exposes `DataLength` bytes from that offset; otherwise the file is
    // read from its beginning through the CRC stream.
    if (RangeStart != 0) return new TRangeStream(new TFilelistStream(path, 0, fmOpenRead), RangeStart, DataLength, true);
    return new TCRC32Stream(new THandleStream(path, fmOpenRead), true);
}

bool TFolderFile::GetEntryInfo(EntryRecord& d) {
    if (!TBaseFile::GetEntryInfo(d)) return false;
    // Must follow the base call, which has just put the full size of the disk file into the
    // record. A part of 2048 bytes in a larger file is thus described as 2048.
    if (DataLength != 0) d.size = uint64_t(DataLength);
    return true;
}

// Returns false and changes nothing when the path cannot be examined.
bool TFolderFile::ReadDiskInformation(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    SourcePath = Utf8ToUtf16(path);
    ShortName = DeriveShortName(SourcePath);
    // Measured before `Size` changes, so the track receives only the difference and reading the
    // same file twice does not count it twice.
    const int64_t old_sectors = SectorCount();
    Size = int64_t(st.st_size);
    // Item dates are kept in local time, unlike the record dates in `ReadDiskEntry`;
    // `TFileSystemItem::GetEntryInfo` converts them back.
    auto local = [](const timespec& t) {
        return FileTimeToLocalDateTime(uint64_t(t.tv_sec) * 10000000 + uint64_t(t.tv_nsec / 100) + kFiletimeUnix);
    };
    Created = local(st.st_ctim);
    Modified = local(st.st_mtim);
    Accessed = local(st.st_atim);
    Attributes = 0x20;
    if (TDataTrack* track = Track()) track->IncreaseSize(SectorCount() - old_sectors);
    return true;
}

bool TLinkFile::GetEntryInfo(EntryRecord& d) {
    // The result is ignored because a link need not exist on disk. The dates, size and start
    // sector are set again below, whatever the disk lookup did.
    TBaseFile::GetEntryInfo(d);
    const uint64_t now = LocalDateTimeToFileTime(Now());
    d.created = d.modified = d.accessed = now;
    d.size = uint64_t(Size);
    d.start_sector = uint32_t(StartSector);
    d.flags |= kFlagLink;
    if (EntryKind == 2) d.flags |= kFlagLinkForm2;
    return true;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // Past the end the remaining length is negative and is raised to zero. With 10 bytes stored
    // and the position at 8, a request for 5 reads 2.
    const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, int64_t(_data.size()) - _position));
    if (n > 0) std::memcpy(buffer, _data.data() + _position, size_t(n));
    _position += n;
    return n;
}

// Grows the buffer as needed. If the position was moved beyond the end, the gap in between is
// filled with zeros.
int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (_position + count > int64_t(_data.size())) _data.resize(size_t(_position + count));
    std::memcpy(_data.data() + _position, buffer, size_t(count));
    _position += count;
    return count;
}

// Clamps at zero but not at the end, so a position past the data is allowed. An origin other than
// beginning or current counts from the end.
int64_t TMemoryStream::Seek(int64_t offset, int origin) {
    const int64_t base = origin == soBeginning ? 0 : (origin == soCurrent ? _position : int64_t(_data.size()));
    _position = std::max<int64_t>(0, base + offset);
    return _position;
}

// Hands out the member stream itself, not a new object, so the caller must not delete it. The
// rewind makes each opening start at the first byte.
TStream* TMemoryFile::OpenDataStream() {
    Memory.Seek(0, soBeginning);
    return &Memory;
}

// For a temporary entry this call may destroy the object itself, so the caller must not touch the
// entry afterwards.
void TMemoryFile::CloseDataStream(TStream*) {
    if (Temporary && _parent != nullptr) _parent->TakeFile(this).reset();  // deletes this entry
}

bool TMemoryFile::GetEntryInfo(EntryRecord& d) {
    // The lookup on disk may fail or find something unrelated, so its result is ignored and size,
    // dates and attributes are set again from the entry's own data.
    TBaseFile::GetEntryInfo(d);
    Size = Memory.Size();
    d.size = uint64_t(Size);
    d.created = LocalDateTimeToFileTime(Created);
    d.modified = LocalDateTimeToFileTime(Modified);
    d.accessed = LocalDateTimeToFileTime(Accessed);
    d.attributes = 0x20;
    return true;
}

TReplaceFile::~TReplaceFile() { Restore(); }

// Takes over the slot of `Replaced` in the folder. The list gives up ownership of the replaced
// entry, which must stay alive until `Restore` puts it back.
void TReplaceFile::PutInPlace() {
    // Has to be read before the swap, since `Replaced` has no index afterwards. `Restore` reuses
    // the number, so the folder's file list must not gain, lose or reorder entries in between.
    ReplacedIndex = Replaced->Index();
    if (ReplacedIndex < 0) throw std::logic_error("The replaced entry is not in its folder");
    _parent->SwapFile(ReplacedIndex, this);
}

// Gives the slot back to `Replaced`; the list then no longer owns this object. Setting the index
// to -1 turns further calls into no-ops, which lets both the stream close and the destructor call
// it.
void TReplaceFile::Restore() {
    if (ReplacedIndex == -1 || _parent == nullptr) return;
    _parent->SwapFile(ReplacedIndex, Replaced);
    ReplacedIndex = -1;
}

void TReplaceFile::CloseDataStream(TStream* stream) {
    Restore();
    TMemoryFile::CloseDataStream(stream);
}

bool TReplaceFile::GetEntryInfo(EntryRecord& d) {
    // Name, dates, flags and position come from the replaced entry. Item and size are overwritten
    // afterwards, so the record leads to the bytes in memory.
    Replaced->GetEntryInfo(d);
    d.item = this;
    d.size = uint64_t(Memory.Size());
    return true;
}

TCustomFile::TCustomFile(TFileFolder* parent) : TBaseFile(parent) {
    char name[32];
    const auto ticks = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
    // The millisecond counter is cut to 32 bits, hence exactly eight hex digits; with the prefix
    // that is 19 characters. Every such name shortens to "CUSTOMFI", which is numbered on
    // insertion if taken.
    std::snprintf(name, sizeof name, "CUSTOMFILE_%.8x", ticks);
    ExplicitName = Utf8ToUtf16(name);
    ShortName = DeriveShortName(ExplicitName);
}

TStream* TCustomFile::OpenDataStream() { return Stream ? new TComStream(Stream.Get()) : nullptr; }

// Calls the item version directly and repeats the flag handling, because the `TBaseFile` version
// would look for a file on disk. Without a stream it returns false and leaves the size unset.
bool TCustomFile::GetEntryInfo(EntryRecord& d) {
    TFileSystemItem::GetEntryInfo(d);
    d.flags = KindFlags;
    if (EntryKind == 2) d.flags |= kFlagForm2;
    if (EntryKind == 1) d.flags |= kFlagEntryKind1;
    d.priority = Priority;
    if (!Stream) return false;
    TComStream measure(Stream.Get());
    // The size is found by seeking to the end. The position is saved and restored because the
    // wrapper works on the same underlying stream that is read later.
    const int64_t here = measure.Seek(0, soCurrent);
    d.size = uint64_t(measure.Seek(0, soEnd));
    measure.Seek(here, soBeginning);
    Size = int64_t(d.size);
    return true;
}

// ---------------------------------------------------------------- folders

TFileFolder::TFileFolder(TFileFolder* parent, TDataTrack* track)
    : TFileSystemItem(parent), _track(parent != nullptr ? parent->DataTrack() : track) {
    Attributes = kAttributeDirectory;
    ItemDate = Created = Accessed = Modified = Now();
}

// Children are destroyed inside the body, while this folder and its track pointer are still
// usable: each file's destructor reaches the track through its parent. Leaving it to member
// destruction would also move the size changes outside the update bracket.
TFileFolder::~TFileFolder() {
    if (_track != nullptr) _track->BeginUpdate();
    _folders.clear();
    _files.clear();
    if (_track != nullptr) _track->EndUpdate();
}

bool TFileFolder::GetEntryInfo(EntryRecord& d) {
    TFileSystemItem::GetEntryInfo(d);
    d.kind = 1;
    d.attributes = kAttributeDirectory;
    return true;
}

// Null both without a track and without a handler, so callers need a single test. The pointer
// refers into the track and is not owned.
std::function<void(TClashQuery&)>* TFileFolder::Query() const {
    return _track != nullptr && _track->OnQuery ? &_track->OnQuery : nullptr;
}

// Binary search that relies on `CompareNames` order. On a miss, `index` is where the name belongs:
// in A, C, E a search for D passes C, then E, and ends with 2. An empty list gives 0.
bool TFileFolder::FindFile(std::u16string_view name, int* index) const {
    const std::u16string key = FileNamePart(name);
    int low = 0, high = int(_files.size()) - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int c = CompareNames(_files[size_t(middle)]->Name(), key);
        if (c == 0) {
            *index = middle;
            return true;
        }
        if (c < 0) low = middle + 1;
        else high = middle - 1;
    }
    *index = low;
    return false;
}

// Same contract as `FindFile`, on the separate folder list. A name can be absent here and present
// there, so code that wants it unique must ask both.
bool TFileFolder::FindFolder(std::u16string_view name, int* index) const {
    const std::u16string key = FileNamePart(name);
    int low = 0, high = int(_folders.size()) - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int c = CompareNames(_folders[size_t(middle)]->Name(), key);
        if (c == 0) {
            *index = middle;
            return true;
        }
        if (c < 0) low = middle + 1;
        else high = middle - 1;
    }
    *index = low;
    return false;
}

// The lists are ordered by full name, not by short name, so this has to be a linear scan. Any path
// before the name is cut off, and only ASCII letters are folded.
TBaseFile* TFileFolder::FindByShortName(std::string_view name) const {
    std::string key(name.substr(name.find_last_of("\\/") == std::string_view::npos ? 0 : name.find_last_of("\\/") + 1));
    auto upper = [](std::string s) {
        for (auto& c : s)
            if (c >= 'a' && c <= 'z') c = char(c - 32);
        return s;
    };
    key = upper(key);
    for (const auto& f : _files)
        if (upper(f->ShortName) == key) return f.get();
    return nullptr;
}

TFileFolder* TFileFolder::Folder(std::u16string_view name) const {
    int i = 0;
    return FindFolder(name, &i) ? _folders[size_t(i)].get() : nullptr;
}

TBaseFile* TFileFolder::File(std::u16string_view name) const {
    int i = 0;
    return FindFile(name, &i) ? _files[size_t(i)].get() : nullptr;
}

namespace {

std::string UpperAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

}  // namespace

// Checks files and folders together, since both share one set of short names. `self` is left out
// so that an entry already in the list does not clash with itself.
std::string TFileFolder::UniqueShortName(const std::string& name, const TFileSystemItem* self) const {
    auto taken = [&](const std::string& candidate) {
        const std::string key = UpperAscii(candidate);
        for (const auto& f : _files)
            if (f.get() != self && UpperAscii(f->ShortName) == key) return true;
        for (const auto& d : _folders)
            if (d.get() != self && UpperAscii(d->ShortName) == key) return true;
        return false;
    };
    if (name.empty() || !taken(name)) return name;
    const size_t dot = name.rfind('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    for (int n = 1;; ++n) {
        const std::string digits = std::to_string(n);
        // The number replaces the end of the base so that it stays within 8 characters:
        // "MYLONGFI.HTM" becomes "MYLONGF1.HTM", and from 10 on "MYLONG10.HTM".
        const std::string candidate = base.substr(0, 8 - std::min<size_t>(8, digits.size())) + digits + ext;
        if (!taken(candidate)) return candidate;
    }
}

void TFileFolder::InsertSorted(std::unique_ptr<TBaseFile> file) {
    // Short names stay unique within a folder: a taken one is numbered.
    file->ShortName = UniqueShortName(file->ShortName, file.get());
    int index = 0;
    // Only the position matters here; the result is ignored. Callers settle clashes of full names
    // beforehand, and an equal name would simply land next to the existing one.
    FindFile(file->Name(), &index);
    file->_parent = this;
    _files.insert(_files.begin() + index, std::move(file));
}

void TFileFolder::InsertFolder(std::unique_ptr<TFileFolder> folder) {
    folder->ShortName = UniqueShortName(folder->ShortName, folder.get());
    int index = 0;
    FindFolder(folder->Name(), &index);
    folder->_parent = this;
    _folders.insert(_folders.begin() + index, std::move(folder));
}

// Ownership passes in either way: when the name is taken by a file or folder, the entry is
// destroyed on returning false.
bool TFileFolder::InsertFile(std::unique_ptr<TBaseFile> file) {
    int index = 0;
    if (FindFile(file->Name(), &index) || FindFolder(file->Name(), &index)) return false;
    InsertSorted(std::move(file));
    return true;
}

// Adds a disk file under its own name, or after a clash under a numbered one. Null means the query
// handler dealt with the clash itself.
TBaseFile* TFileFolder::AddFile(const std::u16string& path) {
    const std::u16string name = FileNamePart(path);
    int folder_index = 0, file_index = 0;
    const bool folder_clash = FindFolder(name, &folder_index);
    const bool file_clash = FindFile(name, &file_index);
    auto entry = std::make_unique<TFolderFile>(this);
    if (!folder_clash && !file_clash) {
        // The entry already has this folder as parent, so its sectors are reported to the track in
        // this call. If the file cannot be examined, the lines below still give it a path and a
        // short name.
        entry->ReadDiskInformation(Utf8(path));
        entry->SourcePath = path;
        entry->ShortName = GetShortName(name);
        // Size -1 marks a source that does not exist and tells it apart from a file that is really
        // empty.
        if (entry->Size == 0 && !fs::exists(fs::u8path(Utf8(path)))) entry->Size = -1;
    } else {
        TClashQuery query{1, folder_clash ? 31 : 30, folder_clash ? folder_index : file_index, path, false, 0};
        if (auto* handler = Query()) (*handler)(query);
        if (query.Handled) return nullptr;
        std::u16string ext;
        std::u16string base = name;
        const size_t dot = name.rfind(u'.');
        // A dot at the very start does not begin an extension, so ".profile" is numbered
        // ".profile(1)" and not "(1).profile".
        if (dot != std::u16string::npos && dot > 0) {
            base = name.substr(0, dot);
            ext = name.substr(dot);
        }
        std::u16string numbered = name;
        // Tries numbers until no file has the name: with "a.txt" and "a(1).txt" present, the
        // result is "a(2).txt".
        for (int n = 1; FindFile(numbered, &file_index); ++n) numbered = base + u"(" + Utf8ToUtf16(std::to_string(n)) + u")" + ext;
        entry->SourcePath = path;
        struct stat st {};
        entry->Size = ::stat(Utf8(path).c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
        // This branch does not go through `ReadDiskInformation`, so the sectors must be reported
        // here to balance what the destructor takes off later.
        if (_track != nullptr && entry->Size > 0) _track->IncreaseSize(entry->SectorCount());
        // Only the name on the disc carries the number; `SourcePath` still leads to the file on
        // disk.
        entry->ExplicitName = numbered;
        entry->ShortName = GetShortName(numbered);
    }
    TBaseFile* made = entry.get();
    InsertSorted(std::move(entry));
    return made;
}

// Makes an entry that refers to a start sector and not to a disk file: `SourcePath` is a bare
// name, and neither size nor dates are copied. Returns null if a file or folder has the name.
TBaseFile* TFileFolder::AddFileEntry(const TBaseFile& source) {
    int index = 0;
    const std::u16string name = FileNamePart(source.SourcePath);
    if (FindFolder(name, &index) || FindFile(name, &index)) return nullptr;
    auto entry = std::make_unique<TFolderFile>(this);
    entry->SourcePath = FileNamePart(source.SourcePath);
    entry->ShortName = source.ShortName;
    entry->LinkFlag = 0;  // what `Linked` reports
    entry->EntryKind = source.EntryKind;
    entry->SetStartSector(source.StartSector);
    TBaseFile* made = entry.get();
    InsertSorted(std::move(entry));
    return made;
}

// Numbering starts at 2: a second "Extras" becomes "Extras (2)". Only folders are checked, not
// files.
std::u16string TFileFolder::UniqueFolderName(const std::u16string& name) const {
    std::u16string candidate = name;
    int index = 0;
    for (int n = 2; FindFolder(candidate, &index); ++n)
        candidate = name + u" (" + Utf8ToUtf16(std::to_string(n)) + u")";
    return candidate;
}

// Returns the existing folder when the name is present, whereas `AddFolder` first picks a free
// name and so creates a new one.
TFileFolder* TFileFolder::AddFolderList(const std::u16string& name) {
    int index = 0;
    if (FindFolder(name, &index)) return _folders[size_t(index)].get();
    auto folder = std::make_unique<TFileFolder>(this, _track);
    folder->SourcePath = name;
    folder->ShortName = GetShortName(name);
    TFileFolder* made = folder.get();
    InsertFolder(std::move(folder));
    return made;
}

TFileFolder* TFileFolder::AddFolder(const std::u16string& name) { return AddFolderList(UniqueFolderName(name)); }

// Copies a disk folder into the tree recursively, taking its name from the last part of the path.
// A path without such a part, for example "/", gives null.
TFileFolder* TFileFolder::AddFolderTree(const std::u16string& path) {
    std::u16string trimmed = path;
    while (trimmed.size() > 1 && (trimmed.back() == u'/' || trimmed.back() == u'\\')) trimmed.pop_back();
    std::u16string name = FileNamePart(trimmed);
    if (trimmed.size() == 3 && trimmed[1] == u':' && (trimmed[2] == u'\\' || trimmed[2] == u'/')) name = trimmed.substr(0, 1);
    if (name.empty()) return nullptr;
    if (_track != nullptr) _track->BeginUpdate();
    // Closes the update on every way out, including the early null return and exceptions.
    // Recursive calls nest their own pairs.
    struct EndUpdate {
        TDataTrack* track;
        ~EndUpdate() {
            if (track != nullptr) track->EndUpdate();
        }
    } end_update{_track};

    int folder_index = 0, file_index = 0;
    const bool folder_clash = FindFolder(name, &folder_index);
    // Searched only when no folder matches, so exactly one of the two indexes describes the clash.
    const bool file_clash = !folder_clash && FindFile(name, &file_index);
    if (folder_clash || file_clash) {
        TClashQuery query{2, folder_clash ? 31 : 30, folder_clash ? folder_index : file_index, path, false, 0};
        if (auto* handler = Query()) (*handler)(query);
        // Result 6 removes the existing entry, with its whole content if it is a folder, and the
        // new folder takes its name. Any other handled result abandons the addition.
        if (query.Handled && query.Result == 6) {
            if (folder_clash) _folders.erase(_folders.begin() + folder_index);
            else _files.erase(_files.begin() + file_index);
        } else if (query.Handled) {
            return nullptr;
        } else {
            // Names stay unique within a folder: the new folder is numbered.
            name = UniqueFolderName(name);
            while (FindFile(name, &file_index)) name = UniqueFolderName(name + u"_");
        }
    }
    auto folder = std::make_unique<TFileFolder>(this, _track);
    folder->SourcePath = name;
    folder->ShortName = GetShortName(name);
    const std::string disk = Utf8(trimmed);
    struct stat st {};
    // When the folder cannot be examined, it keeps the creation moment set by the constructor.
    if (::stat(disk.c_str(), &st) == 0) {
        auto local = [](const timespec& t) {
            return FileTimeToLocalDateTime(uint64_t(t.tv_sec) * 10000000 + uint64_t(t.tv_nsec / 100) + kFiletimeUnix);
        };
        folder->ItemDate = folder->Modified = local(st.st_mtim);
        folder->Created = local(st.st_ctim);
        folder->Accessed = local(st.st_atim);
    }
    TFileFolder* made = folder.get();
    // Inserting before the content is read is fine for `made`: the list moves the owning pointer,
    // not the folder itself.
    InsertFolder(std::move(folder));
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // The listing is finished before any recursion, so no directory handle stays open per level.
    // An unreadable folder yields an empty list, and an error midway keeps what was read so far.
    for (fs::directory_iterator it(fs::u8path(disk), ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    for (const auto& entry : entries) {
        const std::string child = entry.path().string();
        // A link to a folder is a shortcut, not a part of this tree (and may lead back into it).
        if (entry.is_symlink(ec) && entry.is_directory(ec)) continue;
        if (entry.is_directory(ec)) {
            made->AddFolderTree(Utf8ToUtf16(child));
            if (_track != nullptr) _track->StatusEvent(0x3001, Utf8ToUtf16(entry.path().filename().string()));
        } else {
            auto file = std::make_unique<TFolderFile>(made);
            file->ReadDiskInformation(child);
            file->ShortName = GetShortName(file->SourcePath);
            // There is no query at this level. On a case-sensitive disk, two names that differ
            // only in case both go in, side by side.
            made->InsertSorted(std::move(file));
        }
    }
    return made;
}

// Deep copy whose parent is already this folder, although it enters the list only when the caller
// inserts it.
std::unique_ptr<TFileFolder> TFileFolder::CopyOf(const TFileFolder& source) {
    auto folder = std::make_unique<TFileFolder>(this, _track);
    folder->SourcePath = source.Name();
    folder->ShortName = source.ShortName;
    folder->Created = source.Created;
    folder->Modified = source.Modified;
    folder->Accessed = source.Accessed;
    folder->ItemDate = source.ItemDate;
    folder->UpperCase = source.UpperCase;
    // The call is made on the new folder, not on this one, so that each level of the copy gets the
    // right parent.
    for (const auto& sub : source._folders) folder->InsertFolder(folder->CopyOf(*sub));
    for (const auto& f : source._files) {
        std::unique_ptr<TBaseFile> copy;
        // Links stay links; other kinds become disk-file entries reading from the same
        // `SourcePath`, with the byte range carried over if there was one.
        if (const auto* link = dynamic_cast<const TLinkFile*>(f.get())) {
            auto l = std::make_unique<TLinkFile>(folder.get());
            l->ImportNumber = link->ImportNumber;
            copy = std::move(l);
        } else {
            auto d = std::make_unique<TFolderFile>(folder.get());
            if (const auto* disk = dynamic_cast<const TFolderFile*>(f.get())) {
                d->RangeStart = disk->RangeStart;
                d->DataLength = disk->DataLength;
            }
            copy = std::move(d);
        }
        copy->ReservedValue = f->ReservedValue;
        copy->ExplicitName = f->ExplicitName;
        copy->SourcePath = f->SourcePath;
        copy->ShortName = f->ShortName;
        copy->Created = f->Created;
        copy->Modified = f->Modified;
        copy->Accessed = f->Accessed;
        copy->ItemDate = f->ItemDate;
        copy->Attributes = f->Attributes;
        copy->StartSector = f->StartSector;
        copy->Reserved = f->Reserved;
        copy->Priority = f->Priority;
        copy->FixedPosition = f->FixedPosition;
        copy->Size = f->Size;
        copy->EntryKind = f->EntryKind;
        // The size was assigned directly, so the copy's sectors have to be counted here; its
        // destructor will take them off again.
        if (_track != nullptr) _track->IncreaseSize(copy->SectorCount());
        folder->InsertSorted(std::move(copy));
    }
    return folder;
}

TFileFolder* TFileFolder::AddFolderEntry(const TFileFolder& source) {
    int index = 0;
    if (FindFile(source.Name(), &index) || FindFolder(source.Name(), &index)) return nullptr;
    // The new folder gets copies of the source's entries: each list keeps its own owner.
    auto folder = CopyOf(source);
    TFileFolder* made = folder.get();
    // Inserted only once the copy is complete. If the source is this folder or one above it, the
    // copying therefore does not run into its own result.
    InsertFolder(std::move(folder));
    return made;
}

TBaseFile* TFileFolder::AddLink(const std::u16string& name) {
    int index = 0;
    if (FindFile(name, &index)) return nullptr;
    auto link = std::make_unique<TLinkFile>(this);
    link->SourcePath = name;
    link->ShortName = GetShortName(name);
    TBaseFile* made = link.get();
    InsertSorted(std::move(link));
    return made;
}

TBaseFile* TFileFolder::AddCustomFile(const std::u16string& name) {
    int index = 0;
    if (FindFile(name, &index)) return nullptr;
    auto custom = std::make_unique<TCustomFile>(this);
    // The constructor generated a name. Clearing it makes `Name()` fall back to the path set next.
    custom->ExplicitName.clear();
    custom->SourcePath = name;
    custom->ShortName = GetShortName(name);
    TBaseFile* made = custom.get();
    InsertSorted(std::move(custom));
    return made;
}

bool TFileFolder::MoveFolder(TFileFolder* folder) {
    int index = 0;
    // The root cannot be moved, nor can a folder whose name is taken here. Moving a folder to the
    // parent it already has also returns false, because the search finds the folder itself.
    if (folder == nullptr || folder->_parent == nullptr || FindFile(folder->Name(), &index) ||
        FindFolder(folder->Name(), &index))
        return false;
    auto& old = folder->_parent->_folders;
    auto it = std::find_if(old.begin(), old.end(), [&](const auto& p) { return p.get() == folder; });
    if (it == old.end()) return false;
    // Ownership must leave the slot before the erase, which would otherwise destroy the folder
    // with all its content.
    std::unique_ptr<TFileFolder> moved = std::move(*it);
    old.erase(it);
    InsertFolder(std::move(moved));
    return true;
}

void TFileFolder::DeleteFile(int index) {
    if (index < 0 || size_t(index) >= _files.size()) throw std::out_of_range("List index out of bounds");
    // Erasing destroys the entry, and its destructor reduces the track total.
    _files.erase(_files.begin() + index);
}

// Compares pointers and ignores a folder that is not a direct child. After a match the pointer
// passed in is no longer valid.
void TFileFolder::RemoveFolder(TFileFolder* folder) {
    for (size_t i = _folders.size(); i-- > 0;) {
        if (_folders[i].get() == folder) {
            _folders.erase(_folders.begin() + long(i));
            return;
        }
    }
}

// Hands ownership to the caller but leaves the entry's parent set. Destroying the entry afterwards
// still corrects the track total, provided the folder is alive.
std::unique_ptr<TBaseFile> TFileFolder::TakeFile(TBaseFile* file) {
    for (size_t i = 0; i < _files.size(); ++i) {
        if (_files[i].get() == file) {
            std::unique_ptr<TBaseFile> taken = std::move(_files[i]);
            _files.erase(_files.begin() + long(i));
            return taken;
        }
    }
    return nullptr;
}

// The list takes ownership of `file`, and the caller becomes responsible for the returned entry.
// The index must be valid, and neither order nor names are checked.
TBaseFile* TFileFolder::SwapFile(int index, TBaseFile* file) {
    // Releasing first is essential, since `reset` would delete the entry still held in the slot.
    TBaseFile* old = _files[size_t(index)].release();
    _files[size_t(index)].reset(file);
    return old;
}

// `FindFile` and the sorted insertion assume `CompareNames` order, so lookups by name remain
// reliable only if `less` agrees with it.
void TFileFolder::SortFiles(const std::function<bool(const TBaseFile&, const TBaseFile&)>& less) {
    std::stable_sort(_files.begin(), _files.end(), [&](const auto& a, const auto& b) { return less(*a, *b); });
}

TFolderInfo TFileFolder::GetInfo() const {
    TFolderInfo info;
    for (const auto& f : _files) {
        ++info.Files;
        info.Bytes += f->Size;
        // Rounds each file up to whole 2048-byte sectors: 2048 bytes take 1, 2049 take 2, an empty
        // file none.
        info.Sectors += (f->Size + 2047) / 2048;
    }
    for (const auto& sub : _folders) {
        const TFolderInfo s = sub->GetInfo();
        // The 1 stands for the subfolder itself, so the folder this is called on is not part of
        // its own count.
        info.Folders += 1 + s.Folders;
        info.Files += s.Files;
        info.Bytes += s.Bytes;
        info.Sectors += s.Sectors;
    }
    return info;
}

int32_t TFileFolder::Index() const {
    if (_parent == nullptr) return -1;
    const auto& folders = _parent->Folders();
    for (size_t i = 0; i < folders.size(); ++i)
        if (folders[i].get() == this) return int32_t(i);
    return -1;
}

// The root contributes an empty string, so the first level reads "\DIR" and the next "\DIR\SUB".
std::u16string TFileFolder::Path() const {
    if (_parent == nullptr) return {};
    return _parent->Path() + u"\\" + Name();
}

void TFileFolder::SetName(const std::u16string& name) {
    if (name == SourcePath) return;
    SourcePath = name;
}

// ---------------------------------------------------------------- filter and autorun

int WildcardDistance(std::string_view name, std::string_view pattern, int limit) {
    // Edit distance between name and pattern, where "?" matches any one character and "*" any run
    // at no cost. This value reports a distance proven to exceed `limit`, so limits have to stay
    // below it.
    constexpr int kNoMatch = 80;
    const auto stars = size_t(std::count(pattern.begin(), pattern.end(), '*'));
    const size_t fixed = pattern.size() - stars;
    // Each fixed pattern character that finds no counterpart costs at least 1. With 12 fixed
    // characters, a name of 3 and limit 8, 12 > 11 rules out a match before any table is built.
    if (fixed > name.size() + size_t(limit)) return kNoMatch;
    // The opposite bound: surplus characters in the name cost 1 each, unless a star can absorb
    // them.
    if (stars == 0 && fixed + size_t(limit) < name.size()) return kNoMatch;
    // row[j]: distance between the pattern so far and the first j characters of the name.
    const size_t n = name.size();
    std::vector<int> row(n + 1), next(n + 1);
    for (size_t j = 0; j <= n; ++j) row[j] = int(j);
    for (char p : pattern) {
        if (p == '*') {
            next[0] = row[0];
            // The star either matches nothing, taking the value from the row above, or swallows
            // one more character, taking the value to the left; both are free.
            for (size_t j = 1; j <= n; ++j) next[j] = std::min(row[j], next[j - 1]);
        } else {
            next[0] = row[0] + 1;
            for (size_t j = 1; j <= n; ++j) {
                // For "AB" against "A?", the row goes from 0 1 2 to 1 0 1 after "A" and to 2 1 0
                // after "?", so the distance is 0.
                const int substitute = row[j - 1] + ((p == '?' || p == name[j - 1]) ? 0 : 1);
                next[j] = std::min({substitute, row[j] + 1, next[j - 1] + 1});
            }
        }
        row.swap(next);
        // The smallest value of a row never falls in later rows, so the search can stop here. The
        // final value may still exceed `limit` when only some other cell was within it.
        if (*std::min_element(row.begin(), row.end()) > limit) return kNoMatch;
    }
    return row[n];
}

TFileFilter::TFileFilter()
    : Patterns{"WIN386.SWP", "PAGEFILE.SYS", "EA DATA. SF", "SWAPPER.DAT", "NET.ACC", "NET.AUD",
               "WIN386.SWP", "386SPART.PAR", "NETLOGON.CHG", "HIBERFIL.SYS", "VMMHIBER.W9X"} {}

// The attribute switches work independently of `Enabled`, which governs only the pattern list.
// Patterns are compared with the source file name, so an explicit name on the disc has no
// influence.
bool TFileFilter::Excluded(const TBaseFile& file) const {
    bool included = true;
    if (ExcludeHidden && (file.Attributes & 2)) included = false;
    if (included && ExcludeSystem && (file.Attributes & 4)) included = false;
    if (!included || Enabled != 1) return !included;
    auto upper = [](std::string s) {
        for (auto& c : s)
            if (c >= 'a' && c <= 'z') c = char(c - 32);
        return s;
    };
    const std::string name = upper(Utf8(FileNamePart(file.SourcePath)));
    // Only distance 0 excludes, so a pattern without wildcards must equal the name apart from
    // ASCII case. Near matches within the limit count as different.
    for (const std::string& pattern : Patterns)
        if (WildcardDistance(name, upper(pattern), 60) == 0) return true;
    return false;
}

namespace {
// Path relative to the disc root without the leading backslash: "\DIR\A.ICO" becomes "DIR\A.ICO".
// A null file gives an empty path.
std::u16string DiscPath(const TBaseFile* file) {
    std::u16string path = file != nullptr ? file->Path() : std::u16string();
    if (!path.empty() && path[0] == u'\\') path.erase(0, 1);
    return path;
}
}  // namespace

// Stores the path as text at the time of the call, so moving the file later does not update it.
// Null clears the setting.
void TAutorunSettings::SetOpenFile(const TBaseFile* file) { OpenPath = DiscPath(file); }
void TAutorunSettings::SetIconFile(const TBaseFile* file) { IconPath = DiscPath(file); }

}  // namespace fw::disc::content
