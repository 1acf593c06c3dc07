/*
 * Recognises MPEG start codes in plain and byte-reversed 32-bit words, and reverses words in
 * place. The functions keep no state, so a caller has to remember the verdict and swap each later
 * buffer itself.
 */
#include "filters/mpeg/stream_words.h"

#include <utility>

#include "common/codec/video_stream.h"

namespace fw::mpeg {
namespace {

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

bool BeginsUnit(const uint8_t* data, size_t length) {
    if (data == nullptr || length < 4) return false;
    const uint32_t be = Be32(data);
    const uint32_t le = be >> 24 | (be >> 8 & 0xFF00) | (be << 8 & 0xFF0000) | be << 24;
    return be == 0x100 || be == 0x1B3 || le == 0x100 || le == 0x1B3;
}

bool LooksWordSwapped(const uint8_t* data, size_t length) {
    if (data == nullptr) return false;
    const uint8_t* plain = data;
    size_t plain_length = length;
    // With no plain access point the scan covers the whole input.
    const size_t plain_at = SUCCEEDED(FindRandomAccessPoint(&plain, &plain_length)) ? size_t(plain - data) : length;
    for (size_t at = 0; at + 4 <= length && at < plain_at; at += 4) {
        const uint8_t* p = data + at;
        // The sequence header code 00 00 01 B3, reversed, reads B3 01 00 00.
        if (p[1] == 0x01 && p[2] == 0x00 && p[3] == 0x00 && (p[0] == 0xB3 || p[0] == 0xB8 || p[0] == 0x00)) {
            return true;
        }
    }
    return false;
}

void SwapWords(uint8_t* data, size_t length) {
    // One to three bytes left over at the end stay as they are.
    for (size_t at = 0; at + 4 <= length; at += 4) {
        std::swap(data[at], data[at + 3]);
        std::swap(data[at + 1], data[at + 2]);
    }
}

}  // namespace fw::mpeg
