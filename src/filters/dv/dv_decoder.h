#pragma once

#include <cstdint>

// The DV frame decoder: one DV frame in, one uncompressed picture out, at full size or reduced by 2,
// 4 or 8, as planar or packed YUV. It keeps no files and starts no threads; calls on one control
// record must not overlap, different records may be used on different threads.
namespace fw::dv {

constexpr uint32_t kDvcMagic = 0xBABECAFE;

struct DvcState;

// Owned by the caller; the decoder keeps its state behind `instance` from open to close.
struct DvcControl {
    uint32_t quality = 0;            // 0..63; the open-time marker and anything above 63 count as 63
    const void* input = nullptr;     // the DV frame
    void* output = nullptr;          // the picture, at least the size that get 2 reports
    DvcState* instance = nullptr;    // null when not open
    uint8_t reserved0 = 0;
    uint8_t formatCode = 0;
    uint8_t reserved1[6] = {};
    uint16_t secondPicture = 0;      // the second picture of a 720-line frame
    uint16_t value = 0;              // parameter value of set and get
    int32_t result = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t pictureSize = 0;
};

enum DvcCommand : uint32_t {
    DVC_OPEN = 0,
    DVC_GET = 1,
    DVC_SET = 2,
    DVC_DECODE = 3,
    DVC_CLOSE = 5,
};

enum DvcParameter : uint32_t {
    DVC_INFO_IMPLEMENTATION = 0,
    DVC_INFO_OUTPUT_SIZE = 2,
    DVC_PARAM_PIXEL_FORMAT = 100,
    DVC_PARAM_PACKING = 101,
    DVC_PARAM_PITCH = 102,
    DVC_PARAM_BOTTOM_UP = 103,
    DVC_PARAM_ALPHA = 104,
    DVC_PARAM_SCALE = 105,
    DVC_PARAM_LINE_SHIFT = 106,
    DVC_PARAM_DISPLAY_MODE = 107,
};

// Results besides 1 (frame done) and 0 (other commands done).
constexpr int32_t kDvcNoMemory = -1;
constexpr int32_t kDvcNoRecord = -32;
constexpr int32_t kDvcNotOpen = -34;
constexpr int32_t kDvcRefused = -35;
constexpr int32_t kDvcUnsupported = -40;
constexpr int32_t kDvcBadCode = -64;
constexpr int32_t kDvcNoWalker = -89;
constexpr int32_t kDvcBadParameter = -96;
constexpr int32_t kDvcNoTable = -120;

// The decoder's one entry point: command, parameter number, control record.
int32_t DVC_Decode(uint32_t command, uint32_t parameter, DvcControl* record);

}  // namespace fw::dv
