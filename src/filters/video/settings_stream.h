#pragma once

// The stored settings of the video filters: the version text of graph files (version 0), then the
// filter's fields as little-endian bytes, unpadded.

#include <cstdint>
#include <vector>

#include "platform/graph/persist_stream.h"

namespace fw::video {

class SettingsWriter {
public:
    void Byte(bool value) { _bytes.push_back(value ? 1 : 0); }
    void Word(int32_t value) {
        for (int i = 0; i < 4; ++i)
            _bytes.push_back(uint8_t(uint32_t(value) >> (8 * i)));
    }
    HRESULT WriteTo(IStream* stream) const;

private:
    std::vector<uint8_t> _bytes;
};

class SettingsReader {
public:
    // Reads the version text and `size` bytes of fields; E_FAIL when the stream holds fewer.
    HRESULT ReadFrom(IStream* stream, size_t size);
    bool Byte() { return _at < _bytes.size() && _bytes[_at++] != 0; }
    int32_t Word();

private:
    std::vector<uint8_t> _bytes;
    size_t _at = 0;
};

// Bytes of the version text in front of the fields.
inline constexpr int kVersionTextBytes = 24;

}  // namespace fw::video
