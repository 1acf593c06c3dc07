// Feeds arbitrary bytes to the MPEG audio layer I-III decoding core in slices of varying size, as
// the decoder filter does, with the channel selection taken from the first byte. Damaged frames
// must be skipped or cut short, never read or written outside their buffers.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "filters/mpeg/mpeg_audio_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static constexpr int kSelections[] = {-1, 0, 1, 3};
    fw::mpeg::MpegAudioDecodingCore core;
    core.SetChannelSelection(kSelections[data[0] & 3]);
    const size_t slice = 1 + (data[0] >> 2) * 37;
    // Exactly the least output area, so that a write past it is seen.
    std::vector<uint8_t> pcm(fw::mpeg::MpegAudioDecodingCore::kMinOutputBytes);
    const uint8_t* stream = data + 1;
    const size_t length = size - 1;
    size_t at = 0;
    for (int calls = 0; calls < 8192; ++calls) {
        const size_t n = at < length ? std::min(slice, length - at) : 0;
        size_t written = 0;
        const int result = core.Decode(n ? stream + at : nullptr, n, pcm.data(), pcm.size(), &written);
        at += n;
        if (result < 0 || written > pcm.size()) __builtin_trap();
        if (result != 0 && n == 0) break;
    }
    return 0;
}
