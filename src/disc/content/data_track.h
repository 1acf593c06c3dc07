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

#include "disc/content/file_tree.h"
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

class TDataTrack {
public:
    TDataTrack();
    ~TDataTrack();

    TFileFolder& Root() { return *_root; }

    // Size bookkeeping of the tree, in 2048-byte sectors.
    void IncreaseSize(int64_t sectors) { Size += sectors; }
    void DecreaseSize(int64_t sectors) { Size -= sectors; }
    void BeginUpdate() { ++_updates; }
    void EndUpdate() {
        if (_updates > 0) --_updates;
    }
    void StatusEvent(int32_t code, const std::u16string& parameter);

    // Builds the volume (preparer and image stream); the track's length follows.
    void OpenTrack(int32_t start_position, int32_t capacity = 0, int32_t pass_through = 0, int8_t variant = -1);
    // The image's sectors, from the preparer of the last OpenTrack.
    TStream* Open();
    void Close();
    void CloseTrack();
    int32_t Length() const;
    // The file-system size of the tree as it stands, without building an image.
    bool Calculate(std::vector<TSizeEntry>* table, uint32_t* total);

    // Called by the preparer while it fills the builder's parameters.
    void CompleteParameters(kalvex::Parameters& parameters);
    void MakeAutorunFile();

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
    std::u16string BootImage;
    uint8_t DataMode = 0;
    int32_t SectorMode = 0;
    int32_t SectorSize = 2048;
    int32_t PreGap = 150;
    int32_t PostGap = 0;
    int64_t Size = 0;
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
    std::unique_ptr<TFileFolder> _root;
    std::unique_ptr<TUDFPreparer> _preparer;
    std::unique_ptr<TFolderFile> _boot_entry;
    int _updates = 0;
};

}  // namespace fw::disc::content
