#pragma once

// The layout preparer: turns a data track's tree into a volume through the file-system library.
// It applies the DVD-Video and DVD-Audio rules first (upper-case VIDEO_TS and AUDIO_TS, their
// files in a fixed order, and in the full DVD-Video layout the sectors that the information
// files themselves give), fills the volume parameters from the track, answers the library's
// name questions, records the track's regions and makes the image stream.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disc/content/data_track.h"
#include "disc/content/udf_binding.h"

namespace fw::disc::content {

class TUDFPreparer {
public:
    explicit TUDFPreparer(TDataTrack* track);
    ~TUDFPreparer();

    static constexpr int32_t kSizeOnly = 1;  // Options bit 0: no image stream
    void Prepare(int32_t first_sector, TFileFolder* folder, int32_t capacity, int32_t pass_through,
                 int8_t file_system_variant, int32_t options);

    TUDFImageStream* ImageStream() const { return _image.get(); }
    const TUDFInfoBuffer& Info() const { return _info; }
    const kalvex::Parameters& VolumeBlock() const { return _block; }
    bool RegionsSplit() const { return _regions_split; }

    // The library's name questions.
    std::u16string MakeLongName(const TFileSystemItem& entry) const;
    std::string MakeISOName(const TFileSystemItem& entry) const;

private:
    void BuildFileSystem();
    void FillVolumeBlock();
    void SendFolder(TFileFolder& folder, uint32_t handle);
    void LayoutVideoTS(TFileFolder& folder);
    void LayoutTitleSet(TFileFolder& folder, TBaseFile* anchor, int vtsn, uint32_t start);
    std::string ReadHead(TBaseFile& file, size_t bytes, uint64_t offset = 0);

    TDataTrack* _track;
    TFileFolder* _root = nullptr;
    std::string _temp_path;
    kalvex::Parameters _block;
    TUDFCreator _creator;
    std::unique_ptr<TUDFImageStream> _image;
    TUDFInfoBuffer _info;
    uint8_t _dvd_mode = 0;
    bool _regions_split = false;
    int32_t _first_sector = 0, _capacity = 0, _pass_through = 0;
    int8_t _variant = -1;
    uint32_t _total_fixed_length = 0;
    int32_t _sector_size = 2048;
    std::vector<std::u16string> _iso_texts;
};

// The orders of the DVD folders' files (short names, caseless).
bool VideoTsBefore(const std::string& a, const std::string& b);
bool AudioTsBefore(const std::string& a, const std::string& b);
// CRC-16/XMODEM over the bytes.
uint16_t Crc16Xmodem(std::string_view bytes);

}  // namespace fw::disc::content
