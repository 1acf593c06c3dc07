#include "filters/video/dv_frame_info.h"

namespace fw::video {

namespace {

constexpr size_t kSequenceBytes = 12000;
constexpr size_t kBlockBytes = 80;

int Sequences(const uint8_t* frame, size_t size) {
    if (size < 4)
        return 0;
    const int sequences = (frame[3] & 0x80) ? 12 : 10;
    // A short frame carries no packs.
    return size >= kSequenceBytes * size_t(sequences) ? sequences : 0;
}

ClockReading Decode(const uint8_t* data) {
    const uint32_t v = (uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                        uint32_t(data[3]) << 24) &
                       0x3F7F7F3Fu;
    auto byte = [v](int i) { return int((v >> (8 * i)) & 0xFF); };
    return {(byte(3) & 0x0F) + 10 * ((byte(3) >> 4) & 0x3), (byte(2) & 0x0F) + 10 * ((byte(2) >> 4) & 0x7),
            (byte(1) & 0x0F) + 10 * ((byte(1) >> 4) & 0x7), (byte(0) & 0x0F) + 10 * ((byte(0) >> 4) & 0x3)};
}

}  // namespace

std::optional<ClockReading> ReadTimeCode(const uint8_t* frame, size_t size) {
    const int sequences = Sequences(frame, size);
    for (int i = 0; i < sequences; ++i)
        for (int j = 0; j < 12; ++j) {
            const uint8_t* sync = frame + size_t(i) * kSequenceBytes + kBlockBytes * (1 + j / 6) + 3 + 8 * (j % 6);
            if (sync[3] != 0x13)
                continue;
            const ClockReading r = Decode(sync + 4);
            if (r.frames <= 30 && r.seconds <= 60 && r.minutes <= 60 && r.hours <= 3)
                return r;
            return std::nullopt;
        }
    return std::nullopt;
}

std::optional<ClockReading> ReadRecordingTime(const uint8_t* frame, size_t size) {
    const int sequences = Sequences(frame, size);
    for (int i = 0; i < sequences; ++i)
        for (int k = 0; k < 3; ++k)
            for (int p = 0; p < 15; ++p) {
                const uint8_t* pack = frame + size_t(i) * kSequenceBytes + 243 + kBlockBytes * k + 5 * p;
                if (pack[0] != 0x63)
                    continue;
                ClockReading r = Decode(pack + 1);
                if (r.frames == 45)
                    r.frames = 0;
                return r;
            }
    return std::nullopt;
}

int32_t DropFrameCorrected(int32_t a, int rate) {
    if (rate != 30)
        return a;
    return a + 2 * (a / 18000 - a / 1800);
}

}  // namespace fw::video
