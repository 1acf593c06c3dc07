#pragma once

// The still-menu encoder: one picture, a menu page's background, as an MPEG-2 video elementary
// stream of a given number of frames that the multiplexer takes as a menu VOB's video. Main profile
// at main level, 4:2:0, 720 wide; each GOP is closed, starts with a sequence header and an intra
// picture and holds at most 15 (PAL) or 18 (NTSC) pictures; the pictures after the first of a GOP
// are predicted and refine what the intra picture left. The intra picture's quantiser is chosen so
// that it fits the decoder's buffer.

#include <cstdint>
#include <string>
#include <vector>

namespace fw::discmenu {

enum class VideoStandard { kPal, kNtsc };  // 720 x 576 at 25 Hz, 720 x 480 at 29.97 Hz
enum class DisplayAspect { k4x3, k16x9 };

// A picture of 8-bit R, G, B samples, three bytes a pixel, top row first, rows packed.
struct StillPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

struct StillMenuSettings {
    VideoStandard standard = VideoStandard::kPal;
    DisplayAspect aspect = DisplayAspect::k4x3;
    int64_t frames = 0;           // the menu's length in frames, at least 1
    uint32_t bit_rate = 8000000;  // the sequence header's rate, bit/s, at most 9,800,000
};

// The frame size of a standard.
int FrameWidth(VideoStandard standard);
int FrameHeight(VideoStandard standard);

// Reads a picture file (any format the imaging kit reads) scaled to the standard's frame size.
// False with `error` set when it cannot be read.
bool LoadMenuPicture(const std::string& path, VideoStandard standard, StillPicture* picture,
                     std::string* error);

// The elementary stream of `picture`, which must have the standard's frame size. False with
// `error` set for a wrong size, a length below one frame or a rate the disc cannot carry.
bool EncodeStillMenu(const StillPicture& picture, const StillMenuSettings& settings,
                     std::vector<uint8_t>* stream, std::string* error);

// The same into a file at `path`; a failed write leaves no file behind.
bool WriteStillMenu(const StillPicture& picture, const StillMenuSettings& settings, const std::string& path,
                    std::string* error);

}  // namespace fw::discmenu
