// Feeds arbitrary bytes to the AC-3 decoder's stream transform in pieces, with the settings taken
// from the first byte. A damaged stream must be concealed or muted, never read or written outside
// its buffers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/interfaces/mpeg_codec.h"
#include "filters/ac3/ac3_decoder_filter.h"
#include "platform/object/connection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    ComPtr<tlvnSeqCD::IStreamTrans> decoder;
    if (FAILED(fw::ac3::CreateAc3DecoderFilter(nullptr, tlvnSeqCD::IStreamTrans::kIid,
                                               decoder.ReleaseAndGetVoidAddress()))) {
        return 0;
    }
    decoder->SetParam(1004, data[0] % 3);
    decoder->SetParam(1310, (data[0] >> 2) % 3);
    decoder->SetParam(1314, (data[0] >> 4) % 4);
    static constexpr DWORD kRates[] = {48000, 44100, 32000, 24000};
    const DWORD rate = kRates[data[0] >> 6];
    const WAVEFORMATEX in{0x0092, 2, rate, rate * 4, 4, 16, 0}, out{1, 2, rate, rate * 4, 4, 16, 0};
    if (FAILED(decoder->Init(&in, sizeof in, &out, sizeof out, 0))) return 0;
    // Exactly one frame of room, so that a write past it is seen.
    std::vector<BYTE> pcm(6144);
    const BYTE* stream = data + 1;
    LONG position = 0, length = LONG(size - 1);
    for (int calls = 0; calls < 4096; ++calls) {
        LONG written = 0;
        LONG piece = std::min<LONG>(length, 1 + (calls * 977) % 3000);
        const LONG before = piece;
        const HRESULT hr = decoder->Process(stream, &position, &piece, pcm.data(), &written, LONG(pcm.size()), nullptr);
        length -= before - piece;
        if (written > LONG(pcm.size()) || FAILED(hr) || hr == S_STREAM_END_PENDING) break;
        if (length == 0 && hr != S_STREAM_OUTPUT_READY) break;
    }
    decoder->Close();
    return 0;
}
