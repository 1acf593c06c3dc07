#pragma once

// The directory tree of a data track: folders that hold sub-folders and file entries, kept sorted
// by name (caseless, in the user's locale). Every item fills the entry descriptor that the
// file-system builder receives for it. File entries take their data from a disk file
// (`TFolderFile`), from an earlier session on the medium (`TLinkFile`), from memory
// (`TMemoryFile`, `TReplaceFile`) or from a client's stream (`TCustomFile`).
//
// Paths on disk are native UTF-8 paths; names and source paths are kept as UTF-16 as the
// descriptors carry them. Date-times are days since 30 December 1899 in local time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "disc/access/streams.h"
#include "disc/udf/kalvex.h"
#include "platform/object/com_ptr.h"
#include "platform/object/stream.h"

namespace fw::disc::content {

class TDataTrack;
class TFileFolder;

using TDateTime = double;
TDateTime Now();
// A FILETIME (UTC) as a local date-time, and back.
TDateTime FileTimeToLocalDateTime(uint64_t filetime);
uint64_t LocalDateTimeToFileTime(TDateTime time);
// A FILETIME taken as it is, without a time-zone conversion.
TDateTime FileTimeToDateTime(uint64_t filetime);

// The file-name part of a path or name (after the last "/" or "\", else after the last ":").
std::u16string FileNamePart(std::u16string_view path);
// The 8.3 name: derived from the name, upper case, without the characters that 8.3 names
// forbid, base of at most 8 and extension of at most 3 characters.
std::string DeriveShortName(std::u16string_view name);
// The system's short name has no counterpart here: the short name is always derived.
std::string GetShortName(std::u16string_view name);
// Caseless comparison under the user's locale.
int CompareNames(std::u16string_view a, std::u16string_view b);

// The observers' answer to a clash (Kind 1 adding a file, 2 adding a folder tree; Code 30 a file,
// 31 a folder, has the name). Handled and Result as the observer sets them.
struct TClashQuery {
    int Kind = 0;
    int Code = 0;
    int Index = 0;
    std::u16string Path;
    bool Handled = false;
    int Result = 0;
};

class TFileSystemItem {
public:
    virtual ~TFileSystemItem();

    // The entry's name: the explicit name, else the file-name part of the source path.
    std::u16string Name() const;
    // Fills the common part of the descriptor; true.
    virtual bool GetEntryInfo(kalvex::EntryRecord& descriptor);
    TFileFolder* Parent() const { return _parent; }
    TDataTrack* Track() const;

    int32_t ReservedValue = 0;
    std::u16string ExplicitName;
    kalvex::EntryRecord Descriptor;
    int32_t StartSector = 0;
    std::u16string SourcePath;
    std::string ShortName;
    uint8_t UpperCase = 0;
    TDateTime Created = 0, Accessed = 0, Modified = 0, ItemDate = 0;
    uint32_t Attributes = 0;
    // The item's client interfaces, made on first use and freed with the item.
    std::shared_ptr<void> Interfaces;

protected:
    explicit TFileSystemItem(TFileFolder* parent) : _parent(parent) {}
    friend class TFileFolder;
    TFileFolder* _parent;
    std::u16string _descriptor_name;  // the name the descriptor points at
};

class TBaseFile : public TFileSystemItem {
public:
    ~TBaseFile() override;

    virtual int64_t GetSize() const { return Size; }
    virtual void SetSize(int64_t bytes) { Size = bytes; }
    // The entry's data, or none; the caller gives it back through CloseDataStream.
    virtual TStream* OpenDataStream() { return nullptr; }
    virtual void CloseDataStream(TStream* /*stream*/) {}
    bool GetEntryInfo(kalvex::EntryRecord& descriptor) override;

    int32_t Index() const;
    int64_t SectorCount() const { return (Size + 2047) / 2048; }
    void SetName(const std::u16string& name);
    void SetStartSector(int32_t sector) {
        StartSector = sector;
        FixedPosition = true;
    }
    int32_t ChecksumValue() const { return ChecksumKnown ? int32_t(Checksum) : -1; }
    // True when the track's file filter leaves the entry out.
    bool Excluded() const;
    // The folder's path, a backslash and the file name.
    std::u16string Path() const;

    uint8_t LinkFlag = 0;
    int32_t Reserved = 0;
    int32_t Priority = 0;
    bool FixedPosition = false;
    int64_t Size = 0;
    uint8_t EntryKind = 0;
    TBaseFile* Related = nullptr;
    uint8_t KindFlags = 0;
    bool ChecksumKnown = false;
    uint32_t Checksum = 0;
    bool Temporary = false;

protected:
    explicit TBaseFile(TFileFolder* parent) : TFileSystemItem(parent) {}
    // Looks the source path up on disk: fills times, attributes and size. False when it is gone.
    bool ReadDiskEntry(kalvex::EntryRecord& descriptor);
};

class TFolderFile : public TBaseFile {
public:
    explicit TFolderFile(TFileFolder* parent) : TBaseFile(parent) {}
    int64_t GetSize() const override { return DataLength != 0 ? DataLength : Size; }
    void SetSize(int64_t bytes) override { DataLength = bytes; }
    TStream* OpenDataStream() override;
    void CloseDataStream(TStream* stream) override { delete stream; }
    bool GetEntryInfo(kalvex::EntryRecord& descriptor) override;
    // Takes the disk file's size, times and attributes; the track's size follows.
    bool ReadDiskInformation(const std::string& path);

    int64_t RangeStart = 0;
    int64_t DataLength = 0;
};

class TLinkFile : public TBaseFile {
public:
    explicit TLinkFile(TFileFolder* parent) : TBaseFile(parent) { LinkFlag = 1; }
    bool GetEntryInfo(kalvex::EntryRecord& descriptor) override;
    int32_t ImportNumber = 0;
};

// An in-memory byte stream.
class TMemoryStream : public TStream {
public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    void SetSize(int64_t size) override { _data.resize(size_t(size)); }
    int64_t Size() override { return int64_t(_data.size()); }
    std::string& Data() { return _data; }

private:
    std::string _data;
    int64_t _position = 0;
};

class TMemoryFile : public TBaseFile {
public:
    explicit TMemoryFile(TFileFolder* parent) : TBaseFile(parent) {}
    TStream* OpenDataStream() override;
    void CloseDataStream(TStream* stream) override;
    bool GetEntryInfo(kalvex::EntryRecord& descriptor) override;
    TMemoryStream Memory;
};

class TReplaceFile : public TMemoryFile {
public:
    TReplaceFile(TFileFolder* parent, TBaseFile* replaced) : TMemoryFile(parent), Replaced(replaced) {}
    ~TReplaceFile() override;
    void PutInPlace();
    void Restore();
    void CloseDataStream(TStream* stream) override;
    bool GetEntryInfo(kalvex::EntryRecord& descriptor) override;
    TBaseFile* Replaced;
    int32_t ReplacedIndex = -1;
};

class TCustomFile : public TBaseFile {
public:
    explicit TCustomFile(TFileFolder* parent);
    TStream* OpenDataStream() override;
    void CloseDataStream(TStream* stream) override { delete stream; }
    bool GetEntryInfo(kalvex::EntryRecord& descriptor) override;
    ComPtr<IStream> Stream;
};

struct TFolderInfo {
    int64_t Folders = 0, Files = 0, Bytes = 0, Sectors = 0;
};

class TFileFolder : public TFileSystemItem {
public:
    // A folder of `parent`, or the root of `track` when parent is none.
    TFileFolder(TFileFolder* parent, TDataTrack* track);
    ~TFileFolder() override;
    bool GetEntryInfo(kalvex::EntryRecord& descriptor) override;

    const std::vector<std::unique_ptr<TBaseFile>>& Files() const { return _files; }
    const std::vector<std::unique_ptr<TFileFolder>>& Folders() const { return _folders; }
    TDataTrack* DataTrack() const { return _track; }

    // Bisection by the file-name part of `name`: true on a hit, `index` where it is or would go.
    bool FindFile(std::u16string_view name, int* index) const;
    bool FindFolder(std::u16string_view name, int* index) const;
    // The first file whose short name equals the file-name part of `name` (caseless), or none.
    TBaseFile* FindByShortName(std::string_view name) const;
    TFileFolder* Folder(std::u16string_view name) const;
    TBaseFile* File(std::u16string_view name) const;

    TBaseFile* AddFile(const std::u16string& path);
    TBaseFile* AddFileEntry(const TBaseFile& source);
    TFileFolder* AddFolderTree(const std::u16string& path);
    TFileFolder* AddFolderEntry(const TFileFolder& source);
    TBaseFile* AddLink(const std::u16string& name);
    TFileFolder* AddFolder(const std::u16string& name);
    TBaseFile* AddCustomFile(const std::u16string& name);
    bool MoveFolder(TFileFolder* folder);
    // Entries and folders read from a project file, taken as they come.
    void AdoptFile(std::unique_ptr<TBaseFile> file) { InsertSorted(std::move(file)); }
    TFileFolder* AdoptFolder(std::unique_ptr<TFileFolder> folder) {
        TFileFolder* made = folder.get();
        InsertFolder(std::move(folder));
        return made;
    }
    // Takes an entry made elsewhere (memory and link entries); false on a clash.
    bool InsertFile(std::unique_ptr<TBaseFile> file);
    void DeleteFile(int index);
    void RemoveFolder(TFileFolder* folder);
    std::unique_ptr<TBaseFile> TakeFile(TBaseFile* file);
    // Puts `file` at `index` in place of the entry there, which is handed back unfreed.
    TBaseFile* SwapFile(int index, TBaseFile* file);
    // Reorders the file list in place (the DVD folders' order); the list is no longer by name.
    void SortFiles(const std::function<bool(const TBaseFile&, const TBaseFile&)>& less);
    TFolderInfo GetInfo() const;
    int32_t Index() const;
    std::u16string Path() const;
    void SetName(const std::u16string& name);

    // Asked when an added item clashes with one of the folder; the data track's observers.
    std::function<void(TClashQuery&)>* Query() const;

private:
    TFileFolder* AddFolderList(const std::u16string& name);
    void InsertFolder(std::unique_ptr<TFileFolder> folder);
    void InsertSorted(std::unique_ptr<TBaseFile> file);
    std::u16string UniqueFolderName(const std::u16string& name) const;
    std::string UniqueShortName(const std::string& name, const TFileSystemItem* self) const;
    std::unique_ptr<TFileFolder> CopyOf(const TFileFolder& source);
    std::vector<std::unique_ptr<TBaseFile>> _files;
    std::vector<std::unique_ptr<TFileFolder>> _folders;
    TDataTrack* _track;
};

// Which entries of the tree are left out of the image.
class TFileFilter {
public:
    TFileFilter();
    bool Excluded(const TBaseFile& file) const;
    uint8_t Enabled = 1;
    bool ExcludeHidden = false;
    bool ExcludeSystem = false;
    std::vector<std::string> Patterns;
};

// Name against a pattern of "*" and "?": the edit distance, 80 when over the limit.
int WildcardDistance(std::string_view name, std::string_view pattern, int limit);

struct TAutorunSettings {
    bool Enabled = false;
    std::u16string OpenPath;
    std::u16string IconPath;
    void SetOpenFile(const TBaseFile* file);
    void SetIconFile(const TBaseFile* file);
};

}  // namespace fw::disc::content
