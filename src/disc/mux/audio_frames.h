#pragma once

// Frame sizes of the audio that the multiplexer packs, as the disc's 48 kHz streams have them.

#include <cstdint>

namespace fw::mux {

// Bytes of an AC-3 sync frame at 48 kHz by its frame size code (the low six bits of its fifth
// byte); 0 for a code the standard does not define.
inline uint32_t Ac3FrameSize(uint8_t code) {
    static constexpr uint16_t kSizes[38] = {128,  128,  160,  160,  192,  192,  224,  224,  256,  256,
                                            320,  320,  384,  384,  448,  448,  512,  512,  640,  640,
                                            768,  768,  896,  896,  1024, 1024, 1280, 1280, 1536, 1536,
                                            1792, 1792, 2048, 2048, 2304, 2304, 2560, 2560};
    code &= 0x3F;
    return code < 38 ? kSizes[code] : 0;
}

// Bytes of an MPEG-1 audio frame from the first three bytes of its header: the bit rate in kbit/s
// for layer I, three times it for layers II and III (the 48 kHz sizes, without the padding byte);
// 0 for a free-format or invalid rate.
inline uint32_t MpegFrameSize(const uint8_t* header) {
    static constexpr uint16_t kRates[3][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    };
    const int layer = 4 - ((header[1] >> 1) & 3);
    const int index = header[2] >> 4;
    if (layer < 1 || layer > 3 || index == 0 || index == 15) {
        return 0;
    }
    const uint32_t rate = kRates[layer - 1][index];
    return layer == 1 ? rate : 3 * rate;
}

}  // namespace fw::mux
