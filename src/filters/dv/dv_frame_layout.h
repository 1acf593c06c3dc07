#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The DV frame as both frame libraries see it: variants and sizes, DIF blocks and sequences, the
// order of video segments, the compressed macroblock, the few header bytes read, and where every
// macroblock lies on the picture.
namespace fw::dv {

constexpr int kDifBlockBytes = 80;
constexpr int kDifSequenceBytes = 12000;
constexpr int kSegmentsPerSequence = 27;
constexpr int kMacroblocksPerSegment = 5;
constexpr int kMacroblocksPerSequence = kSegmentsPerSequence * kMacroblocksPerSegment;
// Header, two subcode, three VAUX blocks and the first audio block precede the first segment.
constexpr int kFirstSegmentOffset = 560;

constexpr uint32_t kHeaderMask = 0xBFFFFFF0;
constexpr uint32_t kHeader625 = 0xBF000710;
constexpr uint32_t kHeader525 = 0x3F000710;
constexpr uint32_t kChannel1Header625 = 0xBF000F10;
constexpr uint32_t kChannel1Header525 = 0x3F000F10;
constexpr uint32_t kChannel2Header625 = 0xBF000310;
constexpr uint32_t kChannel2Header525 = 0x3F000310;
constexpr int kSignalTypeOffset = 451;     // VAUX source pack, bits 4-0
constexpr int kSignal720Lines = 0x18;
constexpr int kDisplayModeOffset = 455;    // VAUX source control pack, bits 2-0

// Format codes of the frame libraries.
enum FormatCode : int {
    kNtscConsumer = 0,
    kPalConsumer = 1,
    kDetect = 2,
    kNtscEighth = 3,
    kPalEighth = 4,
    kNtsc25 = 5,
    kPal25 = 6,
    kPal50 = 7,
    kNtsc50 = 8,
    kHd1080At50 = 9,
    kHd1080At60 = 10,
    kHd720 = 11,
};

struct FrameFormat {
    int width, height;
    int sequences;       // per channel
    int channels;
    int frame_bytes;
};

// The frame geometry of a format code, or null for codes 2 and 12 and above.
const FrameFormat* FindFrameFormat(int code);

struct DetectedFormat {
    int code = kDetect;    // kDetect when nothing matched
    int frame_bytes = 0;
};

// Recognises a frame from its header bytes; `available` bytes may be read at `frame`.
DetectedFormat DetectFormat(const uint8_t* frame, size_t available);

// Display select mode from the VAUX source control pack: 0, 1, 2 or 5.
int ReadDisplayMode(const uint8_t* frame, size_t available);

// Offset of video segment `segment` (0-26) inside its DIF sequence.
constexpr int SegmentOffset(int segment) {
    return kFirstSegmentOffset + segment * 5 * kDifBlockBytes + (segment / 3) * kDifBlockBytes;
}

// Macroblock families of the placement tables.
enum class Family { k411, k420, k50Mbps };

// Layout kinds of the placement tables: 0 planar 4:2:2, 1 native planar, 2..4 packed at 2, 3 or 4 bytes a pixel.
constexpr int kLayoutPlanar422 = 0;
constexpr int kLayoutNative = 1;
constexpr int kLayoutKinds = 5;

// Where one macroblock lies at full picture size. Columns are in bytes of the layout kind.
struct Placement {
    int16_t luma_line, luma_column, chroma_line, chroma_column;
};

// Which macroblock of the picture a stream macroblock is: row and column in the family's units,
// and whether it is a 16 x 16 right-edge macroblock of a 4:1:1 picture.
struct MacroblockSpot {
    int row, column;
    bool right_edge;
};

// The picture spot of macroblock `k` (0-4) of segment `segment` of sequence `sequence` in `channel`,
// for the families of the 25 and 50 Mb/s formats.
MacroblockSpot PlaceMacroblock(Family family, int rows_per_channel, int channel, int sequence, int segment, int k);

// Family of a standard-definition format code, or false when the code has none.
bool FamilyOf(int code, Family& family);

// Placement of every macroblock of a frame of `code` in stream order, for `layout` (0..4), with or
// without the one-line shift. Empty when the format or the layout has no placement. Code 11 lists
// both pictures of its frame, the second on the positions of the first; code 9 has none yet.
std::vector<Placement> BuildPlacementTable(int code, int layout, bool line_shift);

}  // namespace fw::dv
