#pragma once

// Small RIFF files written byte by byte, so that each test shows exactly what it feeds the reader.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fw::test {

class RiffBytes {
public:
    RiffBytes& Tag(const char (&text)[5]) {
        _bytes.insert(_bytes.end(), text, text + 4);
        return *this;
    }
    RiffBytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            _bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    RiffBytes& U16(uint16_t v) {
        _bytes.push_back(uint8_t(v));
        _bytes.push_back(uint8_t(v >> 8));
        return *this;
    }
    RiffBytes& Bytes(const std::vector<uint8_t>& bytes) {
        _bytes.insert(_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    RiffBytes& Zeros(size_t count) {
        _bytes.insert(_bytes.end(), count, 0);
        return *this;
    }
    // A "fmt " chunk of `size` bytes: PCM with the given layout, padded with zeros.
    RiffBytes& Format(uint32_t size, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t tag = 1) {
        Tag("fmt ").U32(size);
        const size_t start = _bytes.size();
        const uint16_t align = uint16_t(channels * bits / 8);
        U16(tag).U16(channels).U32(rate).U32(rate * align).U16(align).U16(bits);
        while (_bytes.size() - start < size)
            _bytes.push_back(0);
        _bytes.resize(start + size);
        return *this;
    }
    size_t Size() const { return _bytes.size(); }
    const std::vector<uint8_t>& Get() const { return _bytes; }

    // Wrapped as "RIFF" <size of the rest> <form> <body>; `claimed` replaces the true size.
    std::vector<uint8_t> Riff(const char (&form)[5], int64_t claimed = -1) const {
        RiffBytes out;
        out.Tag("RIFF").U32(claimed >= 0 ? uint32_t(claimed) : uint32_t(_bytes.size() + 4)).Tag(form).Bytes(_bytes);
        return out.Get();
    }

private:
    std::vector<uint8_t> _bytes;
};

inline std::filesystem::path WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

}  // namespace fw::test
