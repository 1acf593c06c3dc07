#include "layer_one_fixture.h"

#include <gtest/gtest.h>

#include "support/repeatable_random.h"

namespace fw::mpeg {

std::vector<uint8_t> HandMadeLayerOneStream(int frames) {
    // A silent frame first, which the independent tool's reader needs to recognise the stream.
    std::vector<uint8_t> stream(128, 0);
    stream[0] = 0xFF, stream[1] = 0xFF, stream[2] = 0x44;
    test::RepeatableRandom random(7);
    const auto next = [&](uint32_t range) { return (random.Next() >> 8) % range; };
    for (int f = 0; f < frames; ++f) {
        const bool joint = f % 2 == 1;
        std::vector<uint8_t> frame(128, 0);
        frame[0] = 0xFF, frame[1] = 0xFF, frame[2] = 0x44, frame[3] = joint ? 0x50 : 0x00;
        int bit = 32;
        // Writes the highest bit first and only sets ones, so the frame must start zeroed. With
        // bit at 32, put(5, 4) turns byte 4 into 0x50 and leaves bit at 36.
        const auto put = [&](uint32_t value, int count) {
            for (int i = count - 1; i >= 0; --i, ++bit) {
                if ((value >> i) & 1) frame[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
            }
        };
        const int bound = joint ? 8 : 32;
        int allocation[2][32] = {};
        for (int sb = 0; sb < 32; ++sb) {
            for (int ch = 0; ch < 2; ++ch) {
                // From the bound up both channels share one allocation, so it is copied for the
                // later loops but not written again.
                if (sb >= bound && ch == 1) {
                    allocation[1][sb] = allocation[0][sb];
                    continue;
                }
                allocation[ch][sb] = sb < 5 ? 1 + static_cast<int>(next(3)) : 0;
                put(static_cast<uint32_t>(allocation[ch][sb]), 4);
            }
        }
        for (int sb = 0; sb < 32; ++sb) {
            for (int ch = 0; ch < 2; ++ch) {
                if (allocation[ch][sb]) put(8 + next(40), 6);
            }
        }
        for (int s = 0; s < 12; ++s) {
            for (int sb = 0; sb < 32; ++sb) {
                for (int ch = 0; ch < (sb < bound ? 2 : 1); ++ch) {
                    const int a = allocation[ch][sb];
                    // An allocation of a means a + 1 bits per sample. The all-ones code is not
                    // allowed, so for a = 1 the values are 0 to 2 in two bits.
                    if (a) put(next((2u << a) - 1), a + 1);
                }
            }
        }
        // The fullest frame takes 32 + 256 + 60 + 480 = 828 bits, which leaves the rest of the
        // 1024 as zeros.
        EXPECT_LE(bit, 128 * 8);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

}  // namespace fw::mpeg
