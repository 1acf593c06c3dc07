#pragma once

// What the authoring engine must know of a title's streams before it lays the disc out: the video's
// picture size, standard, shape and length, and whether a sound file holds any sound. A stream that
// the disc cannot carry is refused here, with the reason, so that the information files never promise
// what the VOBs do not hold.

#include <cstdint>
#include <string>

namespace fw {

struct VideoStreamFacts {
    int width = 0;
    int height = 0;
    bool pal = true;     // 25 frames a second; else 29.97
    bool wide = false;   // 16:9
    bool mpeg2 = false;
    int64_t pictures = 0;  // pictures whose start code the stream holds
};

// Reads the first sequence header of an MPEG video elementary stream and counts its pictures. False,
// with `why` in one line naming the file, when it cannot be read, holds no sequence header or has a
// picture size or frame rate that a DVD-Video disc cannot carry.
bool ReadVideoStreamFacts(const std::string& path, VideoStreamFacts* facts, std::string* why);

// False, with `why`, for a sound file that cannot be read or holds no sound: an empty file, or a
// WAVE file whose data chunk is missing or empty.
bool CheckSoundHasSamples(const std::string& path, std::string* why);

}  // namespace fw
