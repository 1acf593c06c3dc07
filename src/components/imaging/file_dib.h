#pragma once

// The Dib that pictures are read into and written from: album photos and graphics, still clips,
// grabbed frames, disc-menu backgrounds. BMP files are the Dib's own; every other format goes through
// the imaging kit. A failed load leaves a grey picture that says so, and an error id for the caller.

#include <cstdint>
#include <string>

#include "common/bitmap/dib.h"

namespace fw::imaging {

// String ids of the load failures.
inline constexpr int kIdLzwLocked = 50886;
inline constexpr int kIdFileNotFound = 50370;
inline constexpr int kIdInvalidFormat = 50889;
inline constexpr int kIdReadError = 50887;
inline constexpr int kIdNoMemory = 50885;
inline constexpr int kIdLoadFailed = 54214;
// The most memory that one picture may take once loaded; a larger one fails with kIdNoMemory.
inline constexpr std::int64_t kMaxPictureBytes = 0x8000000;
// The file dialogs' filters.
inline constexpr int kIdSaveFilter = 50762;
inline constexpr int kIdOpenFilter = 50763;

struct PictureInfo;

struct SaveFormat {
    const char* extension;
    int format;
    int bits;
    int quality;
};

class FileDib : public Dib {
    DECLARE_SERIAL(FileDib)

public:
    explicit FileDib(BITMAPINFO* info = nullptr, BYTE* bits = nullptr) : Dib(info, bits) {}

    // Width and height both non-zero ask for a resize; bit count 0 keeps the picture's depth; aspect
    // is the target display aspect (0: none); mode is a DibScale mode; aspect mode 2 stretches, 1 and
    // 3 fit with black bars, 4 fills and crops. The out parameters get the picture's own size.
    virtual bool LoadDib(const std::string& path, int width = 0, int height = 0, int bit_count = 0, double aspect = 0,
                         int mode = 6, int aspect_mode = 3, int* out_width = nullptr, int* out_height = nullptr);
    // LoadDib, except that an empty path fails at once with "file not found".
    bool Load(const std::string& path, int width, int height, int bit_count, double aspect, int mode,
              int aspect_mode, int* out_width, int* out_height);
    bool GetFileInfo(const std::string& path, int* width, int* height, int* bits_per_pixel, long* size_on_disk);
    // False, with the picture described in the log, for a picture too large to hold in memory.
    static bool CheckFileInfo(const std::string& path, const PictureInfo& info);
    // What a load of the picture would fail with: 0 when it reads, else the error id a load leaves
    // (a picture past kMaxPictureBytes gives kIdNoMemory). From its header alone, or with `decode`
    // from the whole picture. `size_in_memory` gets what the picture would take when its header
    // could be read.
    static int CheckPicture(const std::string& path, bool decode = false, std::int64_t* size_in_memory = nullptr);
    // A file of several pictures, through the kit's second load; false for any other file or a
    // failed step, with no placeholder.
    bool LoadByKit(const std::string& path);
    // The file dialogs' filters, name and pattern pairs separated by '|'.
    static std::string GetOpenFilter();
    static std::string GetSaveFilter();
    bool SaveToFile(const std::string& path) override;
    bool SaveJpeg(const std::string& path, int quality);
    int GetErrorId() const { return _error_id; }

    static bool IsSupportedExtension(const std::string& extension);
    // The save row for a path's extension; the end row (format 0) for one not in the table.
    static const SaveFormat& FindSaveFormat(const std::string& path);
    // The placeholder's size when no size was asked for: the preview size of the video standard.
    static void SetPreviewSize(int width, int height);

private:
    bool SaveByKit(const std::string& path, const SaveFormat& row);
    bool Fail(const std::string& path, const char* step, int code, int width, int height, int bit_count);
    void DrawMessage(const std::string& text);

    int _error_id = 0;
};

}  // namespace fw::imaging
