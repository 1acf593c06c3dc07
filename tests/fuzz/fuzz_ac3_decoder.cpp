// Feeds arbitrary bytes to the AC-3 decoder's stream transform in pieces, with the settings taken
// from the first byte. A damaged stream must be concealed or muted, never read or written outside
// its buffers. A frame that fails its CRCs is concealed without being read, and almost every change
// to a frame fails them: so half of the mutated inputs have the CRCs of each of their frames mended,
// and the decoder reads the damage.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/interfaces/mpeg_codec.h"
#include "filters/ac3/ac3_decode_core.h"
#include "filters/ac3/ac3_decoder_filter.h"
#include "filters/ac3/ac3_tables.h"
#include "platform/object/connection.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

// Sets words[unknown] so that the CRC of words[first, first + count) comes to zero. The CRC is
// linear in its words: each bit of the unknown word flips a fixed pattern of the register, and the
// patterns that make up the register of the rest are found by elimination.
void MendCrc(std::vector<uint16_t>& words, size_t first, size_t count, size_t unknown) {
    using fw::ac3::Ac3DecodeCore;
    words[unknown] = 0;
    uint16_t rest = Ac3DecodeCore::Crc(0, words.data() + first, static_cast<int>(count));
    std::vector<uint16_t> alone(first + count - unknown, 0);
    uint16_t basis[16] = {}, made_of[16] = {};
    for (int bit = 0; bit < 16; ++bit) {
        alone[0] = static_cast<uint16_t>(1u << bit);
        uint16_t pattern = Ac3DecodeCore::Crc(0, alone.data(), static_cast<int>(alone.size()));
        uint16_t of = alone[0];
        for (int top = 15; top >= 0 && pattern != 0; --top) {
            if (((pattern >> top) & 1) == 0) continue;
            if (basis[top] == 0) {
                basis[top] = pattern;
                made_of[top] = of;
                break;
            }
            pattern ^= basis[top];
            of ^= made_of[top];
        }
    }
    uint16_t value = 0;
    for (int top = 15; top >= 0; --top) {
        if (((rest >> top) & 1) == 0) continue;
        if (basis[top] == 0) return;
        rest ^= basis[top];
        value ^= made_of[top];
    }
    words[unknown] = value;
}

// Gives every whole frame in the stream (in either byte order) CRCs that pass.
void MendFrames(uint8_t* stream, size_t size) {
    for (size_t at = 0; at + 6 <= size;) {
        const bool swapped = stream[at] == 0x77 && stream[at + 1] == 0x0B;
        if (!swapped && !(stream[at] == 0x0B && stream[at + 1] == 0x77)) {
            ++at;
            continue;
        }
        const int fscod = stream[at + (swapped ? 5 : 4)] >> 6, frmsizecod = stream[at + (swapped ? 5 : 4)] & 63;
        if (fscod == 3 || frmsizecod >= fw::ac3::kFrameSizeCodes) {
            ++at;
            continue;
        }
        const size_t length = fw::ac3::FrameWords(fscod, frmsizecod);
        if (at + 2 * length > size) break;
        std::vector<uint16_t> words(length);
        const int high = swapped ? 1 : 0;
        for (size_t i = 0; i < length; ++i) {
            words[i] = static_cast<uint16_t>(stream[at + 2 * i + high] << 8 | stream[at + 2 * i + 1 - high]);
        }
        const size_t span = (length >> 3) + (length >> 1) - 1;
        MendCrc(words, 1, span, 1);
        MendCrc(words, 1 + span, length - 1 - span, length - 1);
        for (size_t i = 0; i < length; ++i) {
            stream[at + 2 * i + high] = static_cast<uint8_t>(words[i] >> 8);
            stream[at + 2 * i + 1 - high] = static_cast<uint8_t>(words[i] & 0xff);
        }
        at += 2 * length;
    }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, max_size);
    if ((seed & 1) != 0 && size > 1) MendFrames(data + 1, size - 1);
    return size;
}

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
