// Feeds arbitrary bytes to the DV frame decoder as one frame of a format code, in every output
// kind, packing, size and quality it offers, with a picture buffer exactly the size it reports,
// and to the frame metadata readers. A damaged frame must decode inside its buffers or be refused.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/dv/dv_util.h"
#include "filters/dv/dv_decoder.h"
#include "filters/dv/dv_frame_layout.h"

namespace {

using namespace fw::dv;

constexpr int kCodes[] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2};
constexpr int kKinds[] = {0, 5, 6, 7, 8, 11, 17, 7};
constexpr int kPackings[] = {-1, 1, 3, 1};
constexpr int kScales[] = {1, 2, 4, 8};

int32_t Set(DvcControl& record, uint32_t parameter, int value) {
    record.value = uint16_t(value);
    return DVC_Decode(DVC_SET, parameter, &record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const int code = kCodes[data[0] % 12];
    const int kind = kKinds[(data[0] >> 4) & 7];
    const int packing = kPackings[data[1] & 3];
    const int scale = kScales[(data[1] >> 2) & 3];
    const uint32_t quality = data[1] >> 4 << 2;
    const bool bottom_up = data[2] & 1;
    const bool line_shift = data[2] & 2;
    const uint16_t second = data[2] & 4;
    data += 3;
    size -= 3;

    // The readers see exactly the bytes given.
    std::vector<uint8_t> exact(data, data + size);
    fw::DvUtil util;
    int a, b, c, d;
    util.GetFrameAspectRatio(&a, exact.data(), exact.size());
    util.GetFrameTimecode(exact.data(), exact.size(), &a, &b, &c, &d);
    util.GetRecordingTime(exact.data(), exact.size(), &a, &b, &c, &d);
    util.GetRecordingDate(exact.data(), exact.size(), &a, &b, &c);

    // The decoder reads a whole frame of its code: the bytes given, then zeros.
    const FrameFormat* format = FindFrameFormat(code == 3 ? 0 : code == 4 ? 1 : code);
    std::vector<uint8_t> frame(format ? size_t(format->frame_bytes) * 2 : 1 << 20);
    std::memcpy(frame.data(), data, size < frame.size() ? size : frame.size());
    DvcControl record;
    record.formatCode = uint8_t(code);
    record.input = frame.data();
    record.result = int32_t(size < frame.size() ? size : frame.size());
    if (DVC_Decode(DVC_OPEN, 0, &record) == 0) {
        Set(record, DVC_PARAM_PIXEL_FORMAT, kind);
        Set(record, DVC_PARAM_PACKING, packing);
        Set(record, DVC_PARAM_BOTTOM_UP, bottom_up);
        Set(record, DVC_PARAM_LINE_SHIFT, line_shift);
        Set(record, DVC_PARAM_SCALE, scale);
        record.quality = quality;
        record.secondPicture = second;
        if (DVC_Decode(DVC_GET, DVC_INFO_OUTPUT_SIZE, &record) == 0 && record.result > 0) {
            std::vector<uint8_t> picture(size_t(uint32_t(record.result)));
            record.output = picture.data();
            DVC_Decode(DVC_DECODE, 0, &record);
        }
    }
    DVC_Decode(DVC_CLOSE, 0, &record);
    return 0;
}
