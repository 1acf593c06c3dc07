/*
 * Turns a folder tree and its volume settings into a sector stream, which clients read through a
 * stream adapter or which is copied into an image file. Build makes a preparer that lays out the
 * volume and provides the stream. Open hands that stream to the adapter, so a successful OpenTrack
 * has to come before Open or WriteImageFile, and the adapter lets go of the stream before a close
 * frees the preparer. Property methods read and write plain fields of the track, which the next
 * build picks up. The small objects at the end show regions, sizes and imported sessions to
 * clients and reach the track through a plain pointer.
 */
#include "disc/content/data_track.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "disc/access/disc_object.h"
#include "disc/content/project_file.h"
#include "disc/content/session_import.h"
#include "disc/content/udf_preparer.h"
#include "platform/object/utf.h"
#include "platform/system/atomic_file.h"
#include "platform/system/files.h"

namespace fw::disc::content {

using namespace kalvex;

namespace {

// The same calendar day ten years later (29 February becomes 28 February), same time of day.
TDateTime TenYearsLater(TDateTime date) {
    // TDateTime counts days with the time of day as the fraction, and 25569 is the day number of 1
    // January 1970, so the difference is in Unix days.
    const double days = date - 25569.0;
    // The cast drops any part of a second; the return line adds it back.
    const time_t t = time_t(days * 86400.0);
    std::tm tm{};
    gmtime_r(&t, &tm);
    tm.tm_year += 10;
    // Ten years after a leap year is never a leap year, and timegm would turn 29 February into 1
    // March. 29 February 2024 therefore becomes 28 February 2034.
    if (tm.tm_mon == 1 && tm.tm_mday == 29) tm.tm_mday = 28;
    const time_t later = timegm(&tm);
    return 25569.0 + double(later) / 86400.0 + (days * 86400.0 - double(t)) / 86400.0;
}

// The type of the first partition in a hard-disk image's partition table; 0 without a table.
uint8_t PartitionType(const std::string& path) {
    uint8_t record[512] = {};
    std::ifstream file;
    // An image shorter than one 512-byte sector fails the read and counts as having no table.
    if (!fw::OpenFileStreamForReading(file, path) || !file.read(reinterpret_cast<char*>(record), sizeof record)) return 0;
    // A master boot record ends in the bytes 55 AA; without them the table bytes mean nothing.
    if (record[510] != 0x55 || record[511] != 0xAA) return 0;
    // The partition table starts at 0x1BE and the type is byte 4 of an entry, so this reads offset
    // 0x1C2 of the first entry.
    return record[0x1BE + 4];
}

}  // namespace

TDataTrack::TDataTrack(TDiscProject* project)
    : TTrack("TDataTrack", project, tkData), _root(std::make_unique<TFileFolder>(nullptr, this)) {
    PreGap = 150;
    CreatedDate = Now();
    ModifiedDate = CreatedDate;
    ExpirationDate = TenYearsLater(CreatedDate);
    EffectiveDate = ExpirationDate;
    _regions = new TDataTrackRegions(this, GetOwner());
    // The helper objects are built with the track's owner as their outer object. The track holds
    // them by their own, non-delegating count, because a normal AddRef would go to the owner and
    // the track would keep itself alive.
    _regions->NonDelegatingAddRef();
    _size_info = new TFileSystemSizeInfo(this, GetOwner());
    _size_info->NonDelegatingAddRef();
    _import_list = new TImportList(this, GetOwner());
    _import_list->NonDelegatingAddRef();
    _status = new TStatusDisplay(GetOwner());
    _status->NonDelegatingAddRef();
    _adapter = new TVornStreamAdapter(nullptr, TVornStreamAdapter::kReferenced, GetOwner());
    _adapter->NonDelegatingAddRef();
}

// The order matters: the adapter drops its stream before the preparer behind it goes, and the boot
// entry goes before the root folder that was given as its parent. The helpers then lose the
// references taken in the constructor.
TDataTrack::~TDataTrack() {
    _adapter->SetStream(nullptr);
    _preparer.reset();
    _boot_entry.reset();
    _root.reset();
    for (CUnknown* member : std::initializer_list<CUnknown*>{_adapter, _status, _import_list, _size_info, _regions})
        member->NonDelegatingRelease();
}

HRESULT TDataTrack::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IDataTrack::kIid) return GetInterface(static_cast<IDataTrack*>(this), object);
    if (iid == IDiscTrack::kIid) return GetInterface(static_cast<IDiscTrack*>(this), object);
    if (iid == IDataTrackRegions::kIid) return _regions->NonDelegatingQueryInterface(iid, object);
    if (iid == IStatusDisplay::kIid) return _status->NonDelegatingQueryInterface(iid, object);
    if (iid == IFileSystemSizeInfo::kIid) return _size_info->NonDelegatingQueryInterface(iid, object);
    // Stream queries reach the adapter even before Open, while it still has no stream behind it.
    if (iid == IStream::kIid || iid == ISequentialStream::kIid) return _adapter->NonDelegatingQueryInterface(iid, object);
    // The filter and the autorun settings belong to the track and are not counted.
    if (iid == IFileFilter::kIid || iid == IAutorunSettings::kIid) {
        if (object == nullptr) return E_POINTER;
        *object = iid == IFileFilter::kIid ? static_cast<IUnknown*>(FilterInterface(this))
                                           : static_cast<IUnknown*>(AutorunInterface(this));
        return S_OK;
    }
    return TTrack::NonDelegatingQueryInterface(iid, object);
}

void TDataTrack::StatusEvent(int32_t code, const std::u16string& parameter) {
    if (OnStatus) OnStatus(code, parameter);
}

void TDataTrack::CompleteParameters(Parameters& p) {
    p.creation_date = LocalDateTimeToFileTime(CreatedDate);
    p.modification_date = LocalDateTimeToFileTime(ModifiedDate);
    p.expiration_date = LocalDateTimeToFileTime(ExpirationDate);
    p.effective_date = LocalDateTimeToFileTime(EffectiveDate);
    // This can change the tree in the middle of a build, by adding a file to the root folder.
    MakeAutorunFile();
    p.boot_image = nullptr;
    // Both values must be nonzero, otherwise the volume gets no boot image.
    if (BootEmulation != 0 && BootEnabled != 0) {
        if (!_boot_entry) {
            _boot_entry = std::make_unique<TFolderFile>(_root.get());
            if (!_boot_entry->ReadDiskInformation(Utf16ToUtf8(BootImage)))
                throw EUDFError("The boot image \"" + Utf16ToUtf8(BootImage) + "\" cannot be found.", 0);
            // This runs only when the entry is made, so a build that reuses the entry does not
            // take its sectors off again.
            IncreaseSize(-_boot_entry->SectorCount());  // not part of the tree's size
            _boot_entry->GetEntryInfo(_boot_entry->Descriptor);
        }
        // The parameters point into the boot entry, so it must live as long as the preparer uses
        // them. The close methods free the preparer first for that reason.
        p.boot_image = &_boot_entry->Descriptor;
        p.boot_sector_count = uint32_t(_boot_entry->SectorCount());
        // BootEmulation 1 becomes 2, and any other nonzero value becomes 4. Only 4 is the
        // hard-disk case, so only then is the partition type read from the image; 1 gives a system
        // type of 0.
        p.boot_emulation = BootEmulation == 1 ? 2 : 4;
        p.boot_system_type = p.boot_emulation == 4 ? PartitionType(Utf16ToUtf8(BootImage)) : 0;
    }
}

void TDataTrack::MakeAutorunFile() {
    if (!Autorun.Enabled || (Autorun.OpenPath.empty() && Autorun.IconPath.empty())) return;
    int index = 0;
    // A file or folder of that name already in the root wins, whether it came from the client or
    // from an earlier build.
    if (_root->FindFile(u"autorun.inf", &index) || _root->FindFolder(u"autorun.inf", &index)) return;
    auto file = std::make_unique<TMemoryFile>(_root.get());
    file->ExplicitName = u"Autorun.inf";
    file->SourcePath = u"Autorun.inf";
    file->ShortName = "AUTORUN.INF";
    file->Created = file->Modified = file->Accessed = Now();
    file->Temporary = true;
    std::string open = Utf16ToUtf8(Autorun.OpenPath);
    // A path with a space is quoted to stay one word: setup disc.exe is written as open="setup
    // disc.exe".
    if (open.find(' ') != std::string::npos) open = "\"" + open + "\"";
    const std::string text = "[autorun]\r\nopen=" + open + "\r\nicon=" + Utf16ToUtf8(Autorun.IconPath) + "\r\n";
    file->Memory.Data() = text;
    // Size is set by hand and has to match the text placed in Memory.
    file->Size = int64_t(text.size());
    _root->InsertFile(std::move(file));
}

void TDataTrack::OpenTrack(int32_t start_position, const TLayoutSettings& settings) {
    Build(start_position, settings.Capacity, settings.StartAddress, int8_t(settings.MediumType));
}

// Zero capacity, zero address and variant -1 stand for no particular destination; Calculate passes
// the same values.
void TDataTrack::OpenTrack(int32_t start_position) { Build(start_position, 0, 0, -1); }

void TDataTrack::Build(int32_t start_position, int32_t capacity, int32_t pass_through, int8_t variant) {
    int index = 0;
    // The field itself changes, not a copy for this build: the default 17 (0x11) becomes 0x1111,
    // and get_FileSystems reports that afterwards.
    if (_root->FindFolder(u"VIDEO_TS", &index)) FileSystems |= 0x1100;
    // The previous volume goes before the new one is built, so after a failed build the track has
    // none and Length gives 0 unless it is fixed.
    _preparer.reset();
    try {
        _preparer = std::make_unique<TUDFPreparer>(this);
        _preparer->Prepare(start_position, nullptr, capacity, pass_through, variant, 0);
    } catch (const EUDFError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        // Dropping the half-prepared volume makes a later ImageStream raise instead of handing out
        // an incomplete stream.
        _preparer.reset();
        // The event carries the library's error code first and its text second.
        throw VornException(kBuildFailed, kDefaultEventCode,
                            {TParam{error.ErrorCode, TParam::kInteger, {}}, TParam{0, TParam::kString, error.what()}});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        _preparer.reset();
        // Other exceptions have no library code, so -1 takes its place and the parameters keep the
        // same shape.
        throw VornException(kBuildFailed, kDefaultEventCode,
                            {TParam{-1, TParam::kInteger, {}}, TParam{0, TParam::kString, error.what()}});
    }
}

TStream* TDataTrack::ImageStream() {
    if (!_preparer || _preparer->ImageStream() == nullptr) RaiseContentError(kErrBuildFailed);
    return _preparer->ImageStream();
}

bool TDataTrack::WriteImageFile(const std::string& path, const std::function<bool(int64_t, int64_t)>& progress,
                                std::string* why) {
    // Output goes to the target only at Commit, so each return before it leaves the old file in
    // place.
    AtomicFile file(path);
    if (!file.IsReady()) {
        *why = file.LastError();
        return false;
    }
    // The sector count is widened before the multiplication: 1,048,576 sectors are already 2^31
    // bytes, one more than an int32_t holds.
    const int64_t total = int64_t(Length()) * 2048;
    std::vector<char> buffer(1 << 20);
    int64_t written = 0;
    try {
        TStream* stream = ImageStream();
        for (;;) {
            // The callback runs before each read, including the last one that finds no more data.
            // It therefore sees the final byte count and can still stop the write there.
            if (progress && !progress(written, total)) {
                *why = "the image was stopped";
                return false;
            }
            const int64_t n = stream->Read(buffer.data(), int64_t(buffer.size()));
            if (n <= 0) break;
            // Only a chunk that is zero throughout is skipped. With a 1 MiB buffer, one nonzero
            // byte makes the whole chunk be written.
            const bool zeros = std::all_of(buffer.begin(), buffer.begin() + n, [](char c) { return c == 0; });
            if (zeros) file.Seek(n, CFile::current);
            else file.Write(buffer.data(), uint32_t(n));
            written += n;
        }
        // Seeking past the end does not lengthen a file. Without this an image whose last chunk is
        // all zeros would come out too short.
        file.SetLength(uint64_t(written));
    } catch (const std::exception& error) {
        // A file's own failure names the file already.
        const std::string text = error.what();
        *why = text.find(file.TargetPath()) != std::string::npos ? text : "cannot write " + path + ": " + text;
        return false;
    }
    // A stream that ends early reports no error of its own, so the byte count is compared with the
    // expected length before the file is committed.
    if (written != total) {
        *why = "the image of " + path + " ended early";
        return false;
    }
    if (!file.Commit()) {
        *why = file.LastError();
        return false;
    }
    return true;
}

// Ends reading but keeps Regions, so clients can still list them. CloseTrack clears them too, and
// frees the boot entry whatever BootEmulation says.
void TDataTrack::CloseImage() {
    _adapter->SetStream(nullptr);
    _preparer.reset();
    if (BootEmulation != 0) _boot_entry.reset();
}

void TDataTrack::CloseTrack() {
    _adapter->SetStream(nullptr);
    Regions.clear();
    _preparer.reset();
    _boot_entry.reset();
}

int32_t TDataTrack::Length() const {
    // A fixed length wins over the built one and holds even before any build.
    if (LengthFixed) return FixedLength;
    return _preparer ? int32_t(_preparer->Info().Total) : 0;
}

bool TDataTrack::Calculate(std::vector<TSizeEntry>* table, uint32_t* total) {
    // A local preparer leaves the track's own built volume and its stream in place. Errors are not
    // translated as in Build; they pass to the caller.
    TUDFPreparer preparer(this);
    preparer.Prepare(0, nullptr, 0, 0, -1, TUDFPreparer::kSizeOnly);
    table->clear();
    // Kind keeps only the file-data flag, so it is nonzero for regions that hold file data and 0
    // for the others.
    for (const auto& r : preparer.Info().Regions) table->push_back({r.Start, r.Count, r.Flags & kRegionFileData});
    *total = preparer.Info().Total;
    return !table->empty();
}

void TDataTrack::ReadFrom(TVCDReader& reader, int32_t param) { ReadDataTrack(*this, reader, param); }
void TDataTrack::WriteTo(TVCDWriter& writer) { WriteDataTrack(*this, writer); }

// ---------------------------------------------------------------- IDataTrack

namespace {

BSTR Bstr(const std::u16string& text) { return AllocBstr(text); }
// Stores only a changed value.
void Store(std::u16string& field, const OLECHAR* value) {
    std::u16string text = BstrText(value);
    if (text != field) field = std::move(text);
}
void Store8(std::string& field, const OLECHAR* value) {
    std::string text = Utf16ToUtf8(BstrText(value));
    if (text != field) field = std::move(text);
}

}  // namespace

// Makes the getter and setter of one UTF-16 text field. The VolumeLabel line names the
// VolumeIdentifier field, so both properties read and write the same string.
#define FW_TEXT_PROPERTY(Name, field)                                                             \
    HRESULT TDataTrack::get_##Name(BSTR* value) {                                                \
        return SafeCall([&] { *value = Bstr(field); });                                          \
    }                                                                                            \
    HRESULT TDataTrack::put_##Name(const OLECHAR* value) {                                       \
        return SafeCall([&] { Store(field, value); });                                           \
    }
FW_TEXT_PROPERTY(VolumeIdentifier, VolumeIdentifier)
FW_TEXT_PROPERTY(SystemIdentifier, SystemIdentifier)
FW_TEXT_PROPERTY(VolumeSetIdentifier, VolumeSetIdentifier)
FW_TEXT_PROPERTY(PublisherIdentifier, PublisherIdentifier)
FW_TEXT_PROPERTY(CopyrightFileIdentifier, CopyrightFileIdentifier)
FW_TEXT_PROPERTY(BibliographicFileIdentifier, BibliographicFileIdentifier)
FW_TEXT_PROPERTY(AbstractFileIdentifier, AbstractFileIdentifier)
FW_TEXT_PROPERTY(BootImage, BootImage)
FW_TEXT_PROPERTY(VolumeLabel, VolumeIdentifier)
#undef FW_TEXT_PROPERTY

HRESULT TDataTrack::get_ApplicationIdentifier(BSTR* value) {
    // This text is kept as UTF-8, unlike those of the macro, and is converted on the way in and
    // out.
    return SafeCall([&] { *value = Bstr(Utf8ToUtf16(ApplicationIdentifier)); });
}
HRESULT TDataTrack::put_ApplicationIdentifier(const OLECHAR* value) {
    return SafeCall([&] { Store8(ApplicationIdentifier, value); });
}
HRESULT TDataTrack::get_ReservedTextB(BSTR* value) {
    return SafeCall([&] { *value = Bstr(ReservedTextB); });
}
HRESULT TDataTrack::get_ReservedTextC(BSTR* value) {
    return SafeCall([&] { *value = Bstr(Utf8ToUtf16(ReservedTextC)); });
}
HRESULT TDataTrack::put_ReservedTextC(const OLECHAR* value) {
    return SafeCall([&] { Store8(ReservedTextC, value); });
}
HRESULT TDataTrack::get_BootEmulation(BYTE* value) {
    *value = BootEmulation;
    return S_OK;
}
HRESULT TDataTrack::put_BootEmulation(BYTE value) {
    // Setting this alone adds no boot image, as CompleteParameters also needs BootEnabled.
    BootEmulation = value;
    return S_OK;
}
HRESULT TDataTrack::get_DataMode(BYTE* value) {
    *value = DataMode;
    return S_OK;
}
HRESULT TDataTrack::put_DataMode(BYTE value) {
    DataMode = value;
    return S_OK;
}
HRESULT TDataTrack::get_FileSystems(LONG* value) {
    *value = FileSystems;
    return S_OK;
}
HRESULT TDataTrack::put_FileSystems(LONG value) {
    // Replaces the whole value, including bits that Build added for a VIDEO_TS folder; the next
    // build adds them again while the folder exists.
    FileSystems = value;
    return S_OK;
}
HRESULT TDataTrack::get_FixedLength(LONG* value) {
    *value = FixedLength;
    return S_OK;
}
HRESULT TDataTrack::put_FixedLength(LONG value) {
    FixedLength = value;
    // Set for any value, so a fixed length of 0 means a length of 0 and not a return to the built
    // length.
    LengthFixed = true;
    return S_OK;
}
HRESULT TDataTrack::get_RootFolder(IFileSystemFolder** value) {
    if (value == nullptr) return E_POINTER;
    *value = FolderInterface(_root.get());
    return S_OK;
}
HRESULT TDataTrack::ImportSession(IDisc* disc, IDiscTrack* track, LONG, LONG*) {
    // The namespace is needed because the plain name would find this method itself. The last two
    // arguments are ignored, and nothing is written to the result.
    return SafeCall([&] { content::ImportSession(*this, disc, track); });
}
HRESULT TDataTrack::get_DvdVideoLayout(BYTE* value) {
    *value = DvdVideoLayout;
    return S_OK;
}
HRESULT TDataTrack::put_DvdVideoLayout(BYTE value) {
    DvdVideoLayout = value;
    return S_OK;
}
HRESULT TDataTrack::get_Imports(IImportList** value) {
    return _import_list->NonDelegatingQueryInterface(IImportList::kIid, reinterpret_cast<void**>(value));
}
HRESULT TDataTrack::get_IsoNameLevel(BYTE* value) {
    *value = IsoNameLevel;
    return S_OK;
}
HRESULT TDataTrack::put_IsoNameLevel(BYTE value) {
    IsoNameLevel = value;
    return S_OK;
}

// ---------------------------------------------------------------- IDiscTrack

HRESULT TDataTrack::Open() {
    // ImageStream is evaluated first and raises when nothing is built, so on failure the adapter
    // keeps what it had.
    return SafeCall([&] { _adapter->SetStream(ImageStream()); });
}

HRESULT TDataTrack::Close() {
    // This also frees the built volume, so another Open needs a new OpenTrack first.
    return SafeCall([&] { CloseImage(); });
}

HRESULT TDataTrack::get_Length(LONG* value) {
    *value = Length();
    return S_OK;
}
HRESULT TDataTrack::get_PostGapLength(LONG* value) {
    *value = PostGap;
    return S_OK;
}
HRESULT TDataTrack::get_PreGapLength(LONG* value) {
    *value = PreGap;
    return S_OK;
}
HRESULT TDataTrack::get_SectorMode(TSectorMode* value) {
    *value = TSectorMode(SectorMode);
    return S_OK;
}
HRESULT TDataTrack::get_SectorSize(LONG* value) {
    *value = SectorSize;
    return S_OK;
}
HRESULT TDataTrack::put_PostGapLength(LONG value) {
    PostGap = value;
    return S_OK;
}
HRESULT TDataTrack::put_PreGapLength(LONG value) {
    PreGap = value;
    return S_OK;
}
HRESULT TDataTrack::get_Session(LONG* value) {
    *value = 1;
    return S_OK;
}
HRESULT TDataTrack::get_Position(LONG* value) {
    *value = -1;
    return S_OK;
}
HRESULT TDataTrack::GetISRC(BYTE*, VARIANT_BOOL* valid) {
    *valid = VARIANT_FALSE;
    return S_OK;
}
HRESULT TDataTrack::get_Indexes(std::vector<LONG>* value) {
    value->clear();
    return S_OK;
}

// ---------------------------------------------------------------- members

namespace {

class TRegionObject : public ComObject<IDiscTrackRegion> {
public:
    explicit TRegionObject(const TDataTrackRegion& region) : _region(region) {}
    HRESULT get_Length(LONG* value) override {
        *value = _region.Length;
        return S_OK;
    }
    HRESULT get_Kind(LONG* value) override {
        *value = _region.Kind;
        return S_OK;
    }
    HRESULT get_Start(LONG* value) override {
        *value = _region.Start;
        return S_OK;
    }

private:
    // A copy, so an object a client still holds stays valid after CloseTrack empties the track's
    // list.
    TDataTrackRegion _region;
};

class TSessionImportObject : public ComObject<ISessionImport> {
public:
    explicit TSessionImportObject(const TMSImport& import) : _import(import) {}
    HRESULT get_Number(LONG* value) override {
        *value = _import.Number;
        return S_OK;
    }
    HRESULT get_Date(DATE* value) override {
        *value = _import.Date;
        return S_OK;
    }
    HRESULT get_NextAddress(LONG* value) override {
        *value = _import.NextAddress;
        return S_OK;
    }
    HRESULT get_Reserved(LONG* value) override {
        *value = 0;
        return S_OK;
    }
    HRESULT get_VolumeTag(LONG* value) override {
        *value = _import.VolumeTag;
        return S_OK;
    }
    HRESULT get_VolumeName(BSTR* value) override {
        // The name is cut to 64 characters and then at the first null character: DATA followed by
        // null padding comes out as DATA. A name without a null keeps up to 64 characters.
        std::u16string name = _import.VolumeName.substr(0, 64);
        const size_t zero = name.find(u'\0');
        if (zero != std::u16string::npos) name.resize(zero);
        *value = AllocBstr(name);
        return S_OK;
    }

private:
    TMSImport _import;
};

template <class I, class T, class... Args>
HRESULT HandOutNew(I** value, Args&&... args) {
    if (value == nullptr) return E_POINTER;
    auto* made = new T(std::forward<Args>(args)...);
    // This reference belongs to the caller, who has to release it.
    made->AddRef();
    *value = made;
    return S_OK;
}

}  // namespace

// The track pointer is not counted. The track makes and releases this object, and outside
// references count on the track's owner, which keeps the pointer valid while a client holds the
// object.
TDataTrackRegions::TDataTrackRegions(TDataTrack* track, IUnknown* outer)
    : TDiscApiObject("TDataTrackRegions", outer), _track(track) {}

HRESULT TDataTrackRegions::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IDataTrackRegions::kIid) return GetInterface(static_cast<IDataTrackRegions*>(this), object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}
HRESULT TDataTrackRegions::get_Count(LONG* value) {
    *value = LONG(_track->Regions.size());
    return S_OK;
}
HRESULT TDataTrackRegions::get_Item(LONG index, IDiscTrackRegion** value) {
    *value = nullptr;
    // An index out of range is not an error: the caller gets S_OK with a null item and has to test
    // the pointer.
    if (index < 0 || size_t(index) >= _track->Regions.size()) return S_OK;
    return HandOutNew<IDiscTrackRegion, TRegionObject>(value, _track->Regions[size_t(index)]);
}

TFileSystemSizeInfo::TFileSystemSizeInfo(TDataTrack* track, IUnknown* outer)
    : TDiscApiObject("TFileSystemSizeInfo", outer), _track(track) {}

HRESULT TFileSystemSizeInfo::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IFileSystemSizeInfo::kIid) return GetInterface(static_cast<IFileSystemSizeInfo*>(this), object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}
HRESULT TFileSystemSizeInfo::Calculate(VARIANT_BOOL skip, VARIANT_BOOL* available) {
    return SafeCall([&] {
        *available = VARIANT_FALSE;
        // A skipped call succeeds with available set to false and leaves the earlier table and
        // total as they were.
        if (skip != VARIANT_FALSE) return;
        // Cleared before the work starts, so a calculation that raises leaves an empty table and
        // not the figures of an older tree.
        _table.clear();
        _total = 0;
        *available = ToVariantBool(_track->Calculate(&_table, &_total));
    });
}
HRESULT TFileSystemSizeInfo::get_Count(LONG* value) {
    *value = LONG(_table.size());
    return S_OK;
}
HRESULT TFileSystemSizeInfo::GetEntry(LONG index, LONG* start, LONG* sectors, LONG* kind) {
    *start = *sectors = *kind = 0;
    // An index out of range still succeeds, with all three values 0.
    if (index >= 0 && size_t(index) < _table.size()) {
        const TSizeEntry& e = _table[size_t(index)];
        *start = LONG(e.Start);
        *sectors = LONG(e.Sectors);
        *kind = LONG(e.Kind);
    }
    return S_OK;
}
HRESULT TFileSystemSizeInfo::get_TotalSectors(LONG* value) {
    *value = LONG(_total);
    return S_OK;
}

TImportList::TImportList(TDataTrack* track, IUnknown* outer) : TDiscApiObject("TImportList", outer), _track(track) {}

HRESULT TImportList::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IImportList::kIid) return GetInterface(static_cast<IImportList*>(this), object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}
HRESULT TImportList::get_Count(LONG* value) {
    *value = LONG(_track->Imports.size());
    return S_OK;
}
HRESULT TImportList::get_Item(LONG index, ISessionImport** value) {
    *value = nullptr;
    if (index < 0 || size_t(index) >= _track->Imports.size()) return S_OK;
    // Each call makes a new object with its own copy of the session, so asking twice for one index
    // gives two different pointers.
    return HandOutNew<ISessionImport, TSessionImportObject>(value, _track->Imports[size_t(index)]);
}

}  // namespace fw::disc::content
