// Feeds arbitrary bytes to the picture readers: as a BMP file to the Dib's own reader, then, under
// a name of each kind the album offers, to the imaging kit (its description, a load at the
// picture's own depth or a chosen one, and a resized load). A damaged picture must be refused or
// read inside its bytes, and a picture that reads must fit the size it reports.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/bitmap/dib.h"
#include "components/imaging/imaging_kit.h"
#include "platform/object/memory.h"
#include "platform/system/file.h"
#include "scratch.h"

namespace {

using namespace fw::imaging;

constexpr const char* kExtensions[] = {".bmp", ".jpg", ".png", ".gif", ".tif", ".tga", ".ppm", ".xpm"};
constexpr int kBits[] = {0, 8, 24, 32};
constexpr int kResizes[] = {kResizeNearest, kResizeResample, kResizeBicubic, kResizeNearest};

std::string WriteInput(const char* extension, const uint8_t* data, size_t size) {
    return fw::fuzzing::WriteScratch(std::string("input") + extension, data, size);
}

// A packed picture as the kit gives it: a header and the rows behind it, all inside the block.
void CheckPacked(HGLOBAL packed) {
    const SIZE_T size = GlobalSize(packed);
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(packed));
    if (header == nullptr || size < sizeof(BITMAPINFOHEADER)) __builtin_trap();
    fw::Dib dib;
    const bool taken = dib.Create(header->biWidth, header->biHeight < 0 ? -header->biHeight : header->biHeight,
                                  header->biBitCount);
    if (taken && dib.HeaderSize() + dib.ImageSize() > size) __builtin_trap();
    GlobalUnlock(packed);
    GlobalFree(packed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* extension = kExtensions[data[0] & 7];
    const int bits = kBits[(data[0] >> 3) & 3];
    const int resize = kResizes[(data[0] >> 5) & 3];
    ++data;
    --size;

    {
        std::vector<uint8_t> bytes(data, data + size);
        bytes.push_back(0);
        CMemFile file(bytes.data(), static_cast<uint32_t>(size));
        fw::Dib dib;
        if (dib.Load(&file)) {
            // At 24 bits, and at the 32 of the movie's pictures.
            for (const int depth : {24, 32}) {
                fw::Dib copy;
                if (copy.Create(dib.Width(), dib.Height(), depth)) copy.Copy(&dib, nullptr, nullptr, true);
            }
        }
    }

    const std::string path = WriteInput(extension, data, size);
    PictureInfo info;
    FileInfo(path, &info);
    HGLOBAL packed = nullptr;
    if (LoadBitmap(path, bits, &packed) == 0) CheckPacked(packed);
    packed = nullptr;
    if (LoadBitmapResize(path, 33, 17, bits, resize, &packed) == 0) CheckPacked(packed);
    std::remove(path.c_str());
    return 0;
}
