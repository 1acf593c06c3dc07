#pragma once

// The DivX video encoder's settings as its callers reach them: one record of fixed size, read whole
// and written back whole through the encoder's settings interface. A caller changes the fields it
// owns and hands every other byte back as it read it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/object/guid.h"
#include "platform/object/unknown.h"

namespace fw::divx {

inline constexpr LONG kRecordBytes = 440;

// Byte offsets of the fields that mean something to the encoder. Rates and buffer sizes are in bits;
// a 0 leaves the value to the encoder. The two fractions are doubles, the rest 32-bit integers.
inline constexpr size_t kBitRate = 12;
inline constexpr size_t kMaxKeyDistance = 40;  // pictures from one key picture to the next, at most
inline constexpr size_t kMinKeyDistance = 44;  // and at least
inline constexpr size_t kPeakBitRate = 48;
inline constexpr size_t kBufferBits = 52;
inline constexpr size_t kInitialBufferBits = 56;
// The class of player: 4 handheld, 5 portable, 6 home theatre, 0 none. It is announced in the stream
// with the buffer's limits above.
inline constexpr size_t kProfile = 60;
inline constexpr size_t kProfileFlags = 256;  // kInterlaceAllowed: the class plays interlaced streams
inline constexpr size_t kInterlaced = 264;    // code the two fields of each picture apart
inline constexpr size_t kMaxWidth = 268;      // the widest picture the class takes
inline constexpr size_t kMaxHeight = 272;     // and the tallest
inline constexpr size_t kEffort = 292;        // motion search: 3 quick (while capturing) to 64 thorough
inline constexpr size_t kRateCompression = 304;  // how far the rate follows each picture's detail, 0 to 1
inline constexpr size_t kRateBlur = 320;         // how far the rate is smoothed from picture to picture, 0 to 1

inline constexpr int32_t kInterlaceAllowed = 2;

// The record's bytes with typed access by offset; nothing is read or written past its end.
class Record {
public:
    int32_t Int(size_t offset) const {
        int32_t value = 0;
        if (offset + sizeof value <= _bytes.size())
            std::memcpy(&value, _bytes.data() + offset, sizeof value);
        return value;
    }
    double Double(size_t offset) const {
        double value = 0;
        if (offset + sizeof value <= _bytes.size())
            std::memcpy(&value, _bytes.data() + offset, sizeof value);
        return value;
    }
    void SetInt(size_t offset, int32_t value) {
        if (offset + sizeof value <= _bytes.size())
            std::memcpy(_bytes.data() + offset, &value, sizeof value);
    }
    void SetDouble(size_t offset, double value) {
        if (offset + sizeof value <= _bytes.size())
            std::memcpy(_bytes.data() + offset, &value, sizeof value);
    }
    BYTE* Bytes() { return _bytes.data(); }
    const BYTE* Bytes() const { return _bytes.data(); }

private:
    std::array<BYTE, kRecordBytes> _bytes{};
};

inline constexpr IID IID_IDivxEncoderSettings = fw::MakeGuid("{5CDB9520-E16C-4E8A-A2A2-53977A3BC0D7}");

struct IDivxEncoderSettings : IUnknown {
    static constexpr IID kIid = IID_IDivxEncoderSettings;
    virtual HRESULT GetRecordSize(LONG* bytes) = 0;
    // `size` is the caller's buffer, which must hold kRecordBytes.
    virtual HRESULT GetSettings(BYTE* record, LONG size) = 0;
    // Refused once the output is connected, for a record of another size and for values out of range.
    virtual HRESULT SetSettings(const BYTE* record, LONG size) = 0;
};

}  // namespace fw::divx
