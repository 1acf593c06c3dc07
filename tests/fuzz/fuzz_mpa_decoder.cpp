// Feeds arbitrary bytes to the MPEG audio layer I/II decoder, frame by frame as the filter does,
// with the starting format and channel selection taken from the first byte. A damaged stream must
// be concealed or skipped, never read or written outside its buffers.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "filters/mpeg/audio_decoder_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static constexpr DWORD kRates[] = {32000, 44100, 48000, 22050};
    MPEG1WAVEFORMAT format{};
    format.wfx = {0x50, WORD((data[0] & 1) + 1), kRates[(data[0] >> 1) & 3], 24000, 1, 0, 22};
    format.fwHeadLayer = (data[0] & 8) ? 1 : 2;
    const auto selection = static_cast<fw::mpeg::ChannelSelection>((data[0] >> 4) % 3);
    fw::mpeg::CAudLIIDecompCtrl core;
    if (FAILED(core.SetFormat(&format, selection)) || FAILED(core.Open())) return 0;
    // Exactly one frame of room, so that a write past it is seen.
    std::vector<uint8_t> pcm(fw::mpeg::CAudLIIDecompCtrl::kLayer2PcmBytes);
    const uint8_t* stream = data + 1;
    const size_t length = size - 1;
    size_t at = 0;
    for (int calls = 0; calls < 4096 && at < length; ++calls) {
        size_t left = length - at;
        size_t written = 0;
        const int result = core.DecodeFrame(stream + at, &left, calls % 7 == 6, pcm.data(), &written, pcm.size());
        if (left > length - at) return 0;
        const size_t next = length - left;
        if (result == fw::mpeg::kEndOfInput || result < 0 || next == at) break;
        at = next;
    }
    return 0;
}
