#pragma once

// Audio CD images made at test time: a bin file of raw CD audio (2352-byte sectors of 16-bit stereo
// samples at 44100 Hz) and a hand-written cue sheet that lays the tracks out on it.

#include <cstdint>
#include <string>
#include <vector>

namespace fw::test {

struct CdImage {
    std::string cue;
    std::string bin;
    std::vector<int32_t> track_lbas;  // first sector of each track
    int32_t sectors = 0;              // the whole disc
};

// Tracks of these lengths in sectors (75 a second). Each sample is a sum of a tone of the track's
// own pitch and a counted ramp, so that every sector's bytes differ from every other's.
CdImage MakeCdImage(const std::string& folder, const std::vector<int32_t>& track_sectors);

// The bin file's bytes of `count` sectors from `lba`.
std::vector<uint8_t> CdImageBytes(const CdImage& image, int32_t lba, int32_t count);

}  // namespace fw::test
