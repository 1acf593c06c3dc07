#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace fw::test {

// A 16-bit mono PCM WAV file written by hand: `silent` samples of silence, then `tone` samples of a
// 1 kHz sine at half of full scale.
inline void WriteSilenceThenTone(const std::string& path, uint32_t silent, uint32_t tone, uint32_t rate) {
    std::vector<int16_t> samples(silent + tone, 0);
    for (uint32_t i = 0; i < tone; ++i)
        samples[silent + i] = static_cast<int16_t>(16384 * std::sin(2 * 3.14159265358979 * 1000.0 * i / rate));
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + data_bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(data_bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), data_bytes);
}

}  // namespace fw::test
