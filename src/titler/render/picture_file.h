#pragma once

// Pictures from files for textures, backgrounds and album thumbnails: FileDib decodes a file into a
// device-independent bitmap (its own bitmap reader, the host's first frame of a video file, or the
// imaging kit for every other format); PICTURE_FILE classifies a file, records its size and time
// and turns it into a frame buffer or a one-array glyph at a requested output size.

#include <cstdint>
#include <string>

#include "common/bitmap/dib.h"
#include "titler/klang/kobj.h"
#include "titler/render/size_box.h"

namespace fw::titler {

class FBUF;
class GLYPH;

// Pictures above this many bytes decoded are refused as unreadable.
inline constexpr std::int64_t kMaxPictureMemory = 32000000;
// The picture type codes.
enum : std::int32_t { kPictureBitmap = 0, kPictureTarga = 9, kPictureTiff = 10, kPictureKit = 13,
                      kPictureUnsupported = 14 };

std::int32_t PictureTypeOf(const std::string& extension, int mode, int bits_per_pixel);

// The host's first frame of a video file as a packed bitmap; empty when it has none.
using HostFrameCallback = bool (*)(const std::string& path, std::vector<std::uint8_t>* packed);
void SetHostFrameCallback(HostFrameCallback callback);

class FileDib : public fw::Dib {
public:
    // True when the picture was loaded; every failure answers false without a message.
    bool Load(const std::string& path);
    void Clear();
    // The picture as one packed bitmap (header, masks or colour table, pixels).
    std::vector<std::uint8_t> Packed() const;
};

class PICTURE_FILE {
public:
    PICTURE_FILE() = default;
    ~PICTURE_FILE();
    PICTURE_FILE(const PICTURE_FILE&) = delete;
    PICTURE_FILE& operator=(const PICTURE_FILE&) = delete;

    void Open(const std::string& path, std::int32_t album_value, bool keep_open);
    void Close();
    KPTR<FBUF> ReadIntoFbuf();
    KPTR<FBUF> ReadScaled(const SizeBox& size);
    // A complete glyph of one colour array of the picture at that size, or none (error_text says
    // why when it can).
    KPTR<GLYPH> MakeGlyph(const SizeBox& size);
    // Shrinks one of the two so that their ratio is the picture's aspect.
    void FitAspect(double* width, double* height) const;

    std::string path;
    std::int32_t type = kPictureUnsupported;
    std::int64_t file_time = 0;
    std::uint32_t file_length = 0;
    SizeBox size_record;
    std::int32_t width = 0, height = 0;
    bool has_alpha = false;
    std::int32_t album_value = 0;
    bool keep_open = false;
    std::string error_text;
    FileDib image;

private:
    bool _open = false;
};

// The reader opened last with keep-open, when its path is `path` (case ignored).
PICTURE_FILE* CurrentPicture(const std::string& path);
// The display aspect of a picture of that pixel size: the video standard's, 4:3 or 16:9 when close
// to one of them, 4:3 for video frame sizes, else width / height.
double SnapPictureAspect(int width, int height);

}  // namespace fw::titler
