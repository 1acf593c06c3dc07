#pragma once

// A frame of MPEG audio of any kind, read from its four header bytes: MPEG-1, the lower sampling
// frequencies of MPEG-2 and the MPEG 2.5 extension below them (8, 11.025 and 12 kHz), layers I-III.
// And a walk over the frames of a file, for the readers that index or count them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace fw {

struct MpaFrame {
    int version = 1;       // 1, 2, or 25 for MPEG 2.5
    int layer = 0;         // 1-3
    bool crc = false;      // a 16-bit CRC follows the header
    int bit_rate = 0;      // kbit/s; 0 in free format
    int sample_rate = 0;   // Hz
    bool padding = false;
    int mode = 0;          // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    uint32_t word = 0;     // the four header bytes, the first most significant

    int Channels() const { return mode == 3 ? 1 : 2; }
    bool LowSamplingFrequency() const { return version != 1; }
    // 384 for layer I, 576 for layer III below 32 kHz, else 1152.
    int SamplesPerFrame() const;
    // The frame's length with its header; 0 in free format.
    uint32_t Bytes() const;
    // Frames of one stream agree on the version, the layer and the sampling frequency; the bit rate may change.
    bool SameStream(const MpaFrame& other) const;
    // The side information's length, CRC excluded: where a Xing or Info header starts after the four header bytes.
    int SideInfoBytes() const;
    // "MPEG-2.5 layer II": the kind as users know it.
    std::string KindName() const;
    // The packed header word of the codec support library. It has no MPEG 2.5 flag: such a frame
    // reads there as MPEG-2 at twice its sampling frequency, so its rate must be taken from here.
    uint32_t PackedWord() const;
};

// Kbit/s for a bit-rate index (0-14) of a version (1, 2, 25) and layer (1-3); 0 for free format.
int MpaBitRateOf(int version, int layer, int index);
// Hz for a sampling-frequency index (0-2) of a version (1, 2, 25).
int MpaSampleRateOf(int version, int index);

// The frame whose header starts at `p` (four bytes): 11 sync bits, a version that is not the reserved
// one, a layer, a bit-rate index below 15 and a known sampling frequency; nothing otherwise.
std::optional<MpaFrame> ReadMpaFrame(const uint8_t* p);
// The same of the four header bytes as one word, the first most significant.
std::optional<MpaFrame> MpaFrameOf(uint32_t word);

// Up to `count` bytes of the file at `offset` into `buffer`; the number read.
using MpaByteSource = std::function<size_t(uint64_t offset, uint8_t* buffer, size_t count)>;
// Where the audio of a file of `end` bytes starts: past the ID3v2 tags at its start (a tagger may put
// its own before the one it found), each with its footer.
uint64_t SkipId3v2Tags(const MpaByteSource& read, uint64_t end);

// Each frame found, where it starts, and its length (cut at the end); false stops the walk.
using MpaFrameVisitor = std::function<bool(const MpaFrame& frame, uint64_t offset, uint32_t length)>;

// Calls `visit` for each frame of the stream that lies in [start, end), in order. The first frame
// is trusted only when the next one follows it; later frames must be of its stream. Bytes that are
// no frame of it (damage, another tag) are skipped to the next frame. Free-format frames are not
// followed. The number of frames visited.
uint64_t WalkMpaFrames(const MpaByteSource& read, uint64_t start, uint64_t end, const MpaFrameVisitor& visit);

// The first frame of a free-format stream (headers without a bit rate) among the first bytes of
// [start, end): a header with bit-rate index 0 that another of its stream follows within a frame's
// reach; nothing when there is none.
std::optional<MpaFrame> FindFreeFormatFrame(const MpaByteSource& read, uint64_t start, uint64_t end);

}  // namespace fw
