#pragma once

// The one way bytes from outside are taken apart: a bounded, little-endian reader over a span.
// Every read past the end throws fw::FormatError, so a length check cannot be forgotten.

#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/object/guid.h"
#include "platform/object/types.h"

namespace fw {

// Bytes that do not have the layout they claim.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : _bytes(bytes) {}
    ByteReader(const void* data, std::size_t size) : _bytes(static_cast<const std::uint8_t*>(data), size) {}

    std::size_t Position() const { return _at; }
    std::size_t Size() const { return _bytes.size(); }
    std::size_t Remaining() const { return _bytes.size() - _at; }
    bool AtEnd() const { return _at == _bytes.size(); }

    // Moves to an absolute offset; at most Size().
    void Seek(std::size_t offset) {
        if (offset > _bytes.size())
            Fail("seek past the end");
        _at = offset;
    }
    void Skip(std::size_t count) { Take(count); }

    std::uint8_t U8() { return Take(1)[0]; }
    std::int8_t I8() { return static_cast<std::int8_t>(U8()); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Little(2)); }
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Little(4)); }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    std::uint64_t U64() { return Little(8); }
    std::int64_t I64() { return static_cast<std::int64_t>(U64()); }
    std::uint16_t U16BE() { return static_cast<std::uint16_t>(Big(2)); }
    std::uint32_t U32BE() { return static_cast<std::uint32_t>(Big(4)); }
    float F32() {
        const std::uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    double F64() {
        const std::uint64_t bits = U64();
        double value;
        std::memcpy(&value, &bits, 8);
        return value;
    }
    GUID Guid() { return GuidFromBytes(Take(16).data()); }

    // The next `count` bytes, consumed.
    std::span<const std::uint8_t> Bytes(std::size_t count) { return Take(count); }
    std::string_view Chars(std::size_t count) {
        const auto bytes = Take(count);
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }
    // A sub-reader over the next `count` bytes, consumed here.
    ByteReader Sub(std::size_t count) { return ByteReader(Take(count)); }

    // A 32-bit element count, refused when the remaining bytes cannot hold that many entries of
    // `entry_size` bytes each (entry_size 0 accepts any count).
    std::uint32_t Count32(std::size_t entry_size) {
        const std::uint32_t count = U32();
        CheckCount(count, entry_size);
        return count;
    }
    std::uint16_t Count16(std::size_t entry_size) {
        const std::uint16_t count = U16();
        CheckCount(count, entry_size);
        return count;
    }
    void CheckCount(std::uint64_t count, std::size_t entry_size) const {
        if (entry_size != 0 && count > Remaining() / entry_size)
            Fail("count larger than the data");
    }

    [[noreturn]] void Fail(const char* what) const {
        throw FormatError(std::string(what) + " at offset " + std::to_string(_at));
    }

private:
    std::span<const std::uint8_t> Take(std::size_t count) {
        if (count > Remaining())
            Fail("read past the end");
        const auto part = _bytes.subspan(_at, count);
        _at += count;
        return part;
    }
    std::uint64_t Little(std::size_t width) {
        const auto bytes = Take(width);
        std::uint64_t value = 0;
        for (std::size_t i = width; i-- > 0;)
            value = (value << 8) | bytes[i];
        return value;
    }
    std::uint64_t Big(std::size_t width) {
        const auto bytes = Take(width);
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value = (value << 8) | bytes[i];
        return value;
    }

    std::span<const std::uint8_t> _bytes;
    std::size_t _at = 0;
};

}  // namespace fw
