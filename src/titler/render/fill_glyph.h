#pragma once

// What the fills of details and backgrounds need beside their glyph descriptors: the ramp noise
// table that dithers colour ramps, and the reading of the scrambled content pictures (".xga" holds
// a Targa picture, ".xpg" a JPEG one), which are unscrambled in memory.

#include <cstdint>
#include <string>
#include <vector>

namespace fw::titler {

inline constexpr int kRampNoiseCount = 50000;
// The first entry and the end of the table, made on first use and kept for the process.
const std::int16_t* RampNoiseBegin();
const std::int16_t* RampNoiseEnd();

// The fixed mask of content pictures.
inline constexpr std::uint32_t kContentPictureMask = 0x5A3C96E1u;
// In every whole little-endian word: the bytes of each 16-bit half swapped, then the mask
// applied. Bytes after the last whole word stay as they are.
void UnscrambleContentPicture(std::vector<std::uint8_t>& bytes);
// The inverse, for making content pictures.
void ScrambleContentPicture(std::vector<std::uint8_t>& bytes);
// Whether the name is a scrambled content picture; `plain_extension` gets ".tga" or ".jpg".
bool IsContentPicture(const std::string& path, std::string* plain_extension = nullptr);
// The picture's readable bytes: a content picture unscrambled, any other file as it is; false
// when it cannot be read.
bool ReadPictureBytes(const std::string& path, std::vector<std::uint8_t>* bytes);

// A picture file as the picture readers can take it: a content picture unscrambled into a private
// temporary file that goes with this object, any other file as it is. Path() is empty when the
// content picture cannot be read.
class ReadablePicture {
public:
    explicit ReadablePicture(const std::string& path);
    ~ReadablePicture();
    ReadablePicture(const ReadablePicture&) = delete;
    ReadablePicture& operator=(const ReadablePicture&) = delete;
    const std::string& Path() const { return _path; }

private:
    std::string _path, _made;
};

}  // namespace fw::titler
