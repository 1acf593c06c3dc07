/*
 * Scans for 00 00 01 start codes and closes a unit when a sequence, GOP or picture start code
 * follows a picture. The returned spans point into the caller's buffer, which must outlive them.
 */
#include "filters/videodecoder/coded_pictures.h"

namespace fw::videodecoder {

std::vector<std::span<const uint8_t>> SplitCodedPictures(std::span<const uint8_t> stream) {
    std::vector<std::span<const uint8_t>> units;
    size_t unit_start = 0;
    bool unit_has_picture = false;
    for (size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1) {
            continue;
        }
        const uint8_t code = stream[i + 3];
        const bool opens_unit = code == 0x00 || code == 0xB3 || code == 0xB8;
        if (opens_unit && unit_has_picture) {
            units.push_back(stream.subspan(unit_start, i - unit_start));
            unit_start = i;
            unit_has_picture = false;
        }
        if (code == 0x00) {
            unit_has_picture = true;
        }
        // Together with ++i this passes all four bytes of the start code.
        i += 3;
    }
    if (unit_start < stream.size()) {
        units.push_back(stream.subspan(unit_start));
    }
    return units;
}

}  // namespace fw::videodecoder
