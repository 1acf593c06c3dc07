// Feeds arbitrary bytes to the DVD menu kit's picture loaders: as a highlight bitmap (an 8-bit
// BMP) and, under a name of each kind the imaging kit reads, as a menu's background picture for
// either standard. A damaged picture must be refused with a reason or read inside its bytes, and
// what is read must fill exactly the size it reports.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "disc/author/menu/still_menu_encoder.h"
#include "disc/author/menu/subpicture_encoder.h"
#include "scratch.h"

namespace {

using namespace fw::discmenu;

constexpr const char* kExtensions[] = {".bmp", ".jpg", ".png", ".gif", ".tif", ".tga", ".ppm", ".xpm"};

std::string WriteInput(const char* extension, const uint8_t* data, size_t size) {
    return fw::fuzzing::WriteScratch(std::string("input") + extension, data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* extension = kExtensions[data[0] & 7];
    const VideoStandard standard = (data[0] & 8) != 0 ? VideoStandard::kNtsc : VideoStandard::kPal;
    ++data;
    --size;

    std::string error;
    const std::string bmp = WriteInput(".bmp", data, size);
    SubpictureMenu menu;
    if (LoadHighlightBitmap(bmp, &menu, &error)) {
        if (menu.width <= 0 || menu.height <= 0 ||
            menu.bitmap.size() != static_cast<size_t>(menu.width) * static_cast<size_t>(menu.height))
            __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    std::remove(bmp.c_str());

    error.clear();
    const std::string path = WriteInput(extension, data, size);
    StillPicture picture;
    if (LoadMenuPicture(path, standard, &picture, &error)) {
        if (picture.width != FrameWidth(standard) || picture.height != FrameHeight(standard) ||
            picture.rgb.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3)
            __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    std::remove(path.c_str());
    return 0;
}
