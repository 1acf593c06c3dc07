#pragma once

// The data track: a file-system tree with its volume texts and dates, the choice of file systems,
// an optional boot image, an autorun file and a file filter. At build time its layout preparer
// hands the tree to the file-system library and the built volume becomes the track's sector
// stream (2048-byte sectors, or 2336 in CD-ROM XA mode).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "disc/access/status_display.h"
#include "disc/access/streams.h"
#include "disc/content/content_interfaces.h"
#include "disc/content/file_tree.h"
#include "disc/content/project_item.h"
#include "disc/content/tree_interfaces.h"
#include "disc/content/udf_binding.h"

namespace fw::disc::content {

class TUDFPreparer;

struct TDataTrackRegion {
    int32_t Length = 0;
    int32_t Kind = 0;
    int32_t Start = 0;
};

// One imported session.
struct TMSImport {
    int32_t Number = 0;
    int32_t Reserved = 0;
    int32_t NextAddress = 0;
    int32_t VolumeTag = 0;
    std::u16string VolumeName;  // at most 64 characters
    TDateTime Date = 0;
};

struct TSizeEntry {
    uint32_t Start = 0, Sectors = 0, Kind = 0;
};

// The HRESULT of a failed build: facility 0x520, code 0x2502.
inline constexpr HRESULT kBuildFailed = static_cast<HRESULT>(0x85202502u);

class TDataTrack;

// The track's regions as clients read them (counted with the track).
class TDataTrackRegions : public TDiscApiObject, public IDataTrackRegions {
public:
    TDataTrackRegions(TDataTrack* track, IUnknown* outer);
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT get_Count(LONG* value) override;
    HRESULT get_Item(LONG index, IDiscTrackRegion** value) override;

private:
    TDataTrack* _track;
};

// How large the file system of the tree would be, without building an image.
class TFileSystemSizeInfo : public TDiscApiObject, public IFileSystemSizeInfo {
public:
    TFileSystemSizeInfo(TDataTrack* track, IUnknown* outer);
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT Calculate(VARIANT_BOOL skip, VARIANT_BOOL* available) override;
    HRESULT get_Count(LONG* value) override;
    HRESULT GetEntry(LONG index, LONG* start, LONG* sectors, LONG* kind) override;
    HRESULT get_TotalSectors(LONG* value) override;

private:
    TDataTrack* _track;
    std::vector<TSizeEntry> _table;
    uint32_t _total = 0;
};

// The imported sessions as clients read them.
class TImportList : public TDiscApiObject, public IImportList {
public:
    TImportList(TDataTrack* track, IUnknown* outer);
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT get_Count(LONG* value) override;
    HRESULT get_Item(LONG index, ISessionImport** value) override;

private:
    TDataTrack* _track;
};

class TDiscProject;

class TDataTrack : public TTrack, public IDataTrack, public IDiscTrack {
public:
    explicit TDataTrack(TDiscProject* project = nullptr);
    ~TDataTrack() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    TFileFolder& Root() { return *_root; }

    void StatusEvent(int32_t code, const std::u16string& parameter);

    // Builds the volume (preparer and image stream) at `start_position` with the layout settings
    // of the destination; the track's length follows.
    void OpenTrack(int32_t start_position, const TLayoutSettings& settings) override;
    // Builds the volume for no particular destination.
    void OpenTrack(int32_t start_position);
    void CloseTrack() override;
    IDiscTrack* DiscTrack() override { return this; }
    // The image's sectors, from the preparer of the last OpenTrack; raises before one.
    TStream* ImageStream();
    // Writes the image of the last OpenTrack into a file, which holds its old contents until the
    // image is whole; runs of zeros stay holes. `progress` (bytes written, bytes in all) is asked at
    // each step and stops the write by answering false. False, with the file as it was and `why`
    // set, when the image could not be written or was stopped.
    bool WriteImageFile(const std::string& path, const std::function<bool(int64_t, int64_t)>& progress,
                        std::string* why);
    // Frees the preparer (and the boot entry with boot emulation).
    void CloseImage();
    int32_t Length() const;
    // The file-system size of the tree as it stands, without building an image.
    bool Calculate(std::vector<TSizeEntry>* table, uint32_t* total);

    void ReadFrom(TVCDReader& reader, int32_t param) override;
    void WriteTo(TVCDWriter& writer) override;

    // Called by the preparer while it fills the builder's parameters.
    void CompleteParameters(kalvex::Parameters& parameters);
    void MakeAutorunFile();

    // IDataTrack.
    HRESULT get_VolumeIdentifier(BSTR* value) override;
    HRESULT put_VolumeIdentifier(const OLECHAR* value) override;
    HRESULT get_SystemIdentifier(BSTR* value) override;
    HRESULT put_SystemIdentifier(const OLECHAR* value) override;
    HRESULT get_VolumeSetIdentifier(BSTR* value) override;
    HRESULT put_VolumeSetIdentifier(const OLECHAR* value) override;
    HRESULT get_PublisherIdentifier(BSTR* value) override;
    HRESULT put_PublisherIdentifier(const OLECHAR* value) override;
    HRESULT get_ApplicationIdentifier(BSTR* value) override;
    HRESULT put_ApplicationIdentifier(const OLECHAR* value) override;
    HRESULT get_CopyrightFileIdentifier(BSTR* value) override;
    HRESULT put_CopyrightFileIdentifier(const OLECHAR* value) override;
    HRESULT get_BibliographicFileIdentifier(BSTR* value) override;
    HRESULT put_BibliographicFileIdentifier(const OLECHAR* value) override;
    HRESULT get_AbstractFileIdentifier(BSTR* value) override;
    HRESULT put_AbstractFileIdentifier(const OLECHAR* value) override;
    HRESULT get_ReservedTextB(BSTR* value) override;
    HRESULT Reserved18(const OLECHAR*) override { return S_OK; }
    HRESULT get_ReservedTextC(BSTR* value) override;
    HRESULT put_ReservedTextC(const OLECHAR* value) override;
    HRESULT get_BootEmulation(BYTE* value) override;
    HRESULT put_BootEmulation(BYTE value) override;
    HRESULT get_BootImage(BSTR* value) override;
    HRESULT put_BootImage(const OLECHAR* value) override;
    HRESULT Reserved25(LONG) override { return S_OK; }
    HRESULT Reserved26(LONG) override { return S_OK; }
    HRESULT get_DataMode(BYTE* value) override;
    HRESULT get_FileSystems(LONG* value) override;
    HRESULT get_FixedLength(LONG* value) override;
    HRESULT get_RootFolder(IFileSystemFolder** value) override;
    HRESULT get_VolumeLabel(BSTR* value) override;
    HRESULT put_DataMode(BYTE value) override;
    HRESULT put_FileSystems(LONG value) override;
    HRESULT put_FixedLength(LONG value) override;
    HRESULT put_VolumeLabel(const OLECHAR* value) override;
    HRESULT ImportSession(IDisc* disc, IDiscTrack* track, LONG mode, LONG* result) override;
    HRESULT get_DvdVideoLayout(BYTE* value) override;
    HRESULT put_DvdVideoLayout(BYTE value) override;
    HRESULT get_Imports(IImportList** value) override;
    HRESULT get_IsoNameLevel(BYTE* value) override;
    HRESULT put_IsoNameLevel(BYTE value) override;

    // IDiscTrack.
    HRESULT Open() override;
    HRESULT Assign(IDiscTrack*) override { return S_OK; }
    HRESULT Close() override;
    HRESULT get_Length(LONG* value) override;
    HRESULT get_PostGapLength(LONG* value) override;
    HRESULT get_PreGapLength(LONG* value) override;
    HRESULT get_SectorMode(TSectorMode* value) override;
    HRESULT get_SectorSize(LONG* value) override;
    HRESULT get_Status(TDiscTrackStatus*) override { return S_OK; }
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

    std::u16string VolumeIdentifier, SystemIdentifier, VolumeSetIdentifier, PublisherIdentifier;
    std::string ApplicationIdentifier;
    std::u16string CopyrightFileIdentifier, AbstractFileIdentifier, BibliographicFileIdentifier;
    std::u16string ReservedTextA, ReservedTextB;
    std::string ReservedTextC;
    TDateTime CreatedDate = 0, ModifiedDate = 0, ExpirationDate = 0, EffectiveDate = 0;
    int32_t FileSystems = 17;
    uint8_t DvdVideoLayout = 2;
    uint8_t IsoNameLevel = 1;
    int32_t FixedLength = 0;
    bool LengthFixed = false;
    uint8_t BootEmulation = 0;
    uint8_t BootEnabled = 0;
    // Reserved values of the saved record, written back as they were read.
    uint8_t ReservedByteA = 0, ReservedByteB = 0, ReservedByteC = 0;
    uint16_t ReservedWord = 0;
    int32_t ReservedValue = 0;
    std::u16string BootImage;
    uint8_t DataMode = 0;
    int32_t SectorMode = 0;
    int32_t SectorSize = 2048;
    TFileFilter Filter;
    TAutorunSettings Autorun;
    std::vector<TDataTrackRegion> Regions;
    std::vector<TMSImport> Imports;
    bool LaidOutForDvd = false;
    std::function<void(TClashQuery&)> OnQuery;
    std::function<void(int32_t code, const std::u16string& parameter)> OnStatus;
    // The track's client interfaces (filter, autorun), made on first use.
    std::shared_ptr<void> Interfaces;

private:
    void Build(int32_t start_position, int32_t capacity, int32_t pass_through, int8_t variant);

    std::unique_ptr<TFileFolder> _root;
    std::unique_ptr<TUDFPreparer> _preparer;
    std::unique_ptr<TFolderFile> _boot_entry;
    TDataTrackRegions* _regions = nullptr;
    TFileSystemSizeInfo* _size_info = nullptr;
    TImportList* _import_list = nullptr;
    TStatusDisplay* _status = nullptr;
    TVornStreamAdapter* _adapter = nullptr;
};

}  // namespace fw::disc::content
