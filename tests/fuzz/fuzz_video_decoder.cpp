// Feeds arbitrary bytes to the MPEG video decoder as a stream of coded pictures, in every output
// format, with the bitmap sized exactly for the picture that the start announced. A damaged
// stream must be concealed or refused, never read or written outside its buffers.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "filters/videodecoder/coded_pictures.h"
#include "filters/videodecoder/decoder_engine.h"

namespace {

using namespace fw::videodecoder;

constexpr int32_t kFormats[] = {4, 5, 6, 7, 260, 261, 262, 263};
constexpr size_t kMaxBitmap = size_t{1} << 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first byte chooses the output format, frame mode and quality.
    const int32_t format_code = kFormats[data[0] & 7];
    const int32_t frame_mode = (data[0] >> 3) & 3;
    const int32_t quality = (data[0] >> 5) & 3;
    const std::span<const uint8_t> stream(data + 1, size - 1);
    auto engine = DecoderEngine::Create();
    engine->SetOutputFormat(format_code >= 256, format_code & 0xFF);
    std::vector<uint8_t> bitmap;
    int32_t consumed = 0;
    bool started = false;
    for (const auto unit : SplitCodedPictures(stream)) {
        if (!started) {
            started = engine->Decode(kind::kStartWithPicture, unit.data(), static_cast<int32_t>(unit.size()), nullptr,
                                     frame_mode, quality, consumed);
            if (started) {
                const int32_t width = engine->DisplayWidth();
                const int32_t rows = format_code >= 256 ? engine->DisplayHeight() / 2 : engine->DisplayHeight();
                const size_t bytes = static_cast<size_t>(DecoderEngine::DefaultStride(format_code, width)) * rows;
                if (bytes > kMaxBitmap) {
                    return 0;
                }
                bitmap.assign(bytes, 0);
            }
            continue;
        }
        engine->Decode(kind::kNextPicture, unit.data(), static_cast<int32_t>(unit.size()),
                       bitmap.empty() ? nullptr : bitmap.data(), frame_mode, quality, consumed);
    }
    if (started) {
        engine->Decode(kind::kFlush, nullptr, 0, bitmap.empty() ? nullptr : bitmap.data(), frame_mode, quality,
                       consumed);
    }
    return 0;
}
