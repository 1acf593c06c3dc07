#pragma once

// Byte-level helpers shared by the writer and the reader: little-, big- and both-endian fields,
// the descriptor CRC, dates and the UDF compressed-unicode strings.

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace fw::kalvex::format {

inline constexpr uint32_t kSector = 2048;

inline void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
inline void Put64(uint8_t* p, uint64_t v) { for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i)); }
inline void Put16Be(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline void Put32Be(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i)); }
inline void PutBoth16(uint8_t* p, uint16_t v) { Put16(p, v); Put16Be(p + 2, v); }
inline void PutBoth32(uint8_t* p, uint32_t v) { Put32(p, v); Put32Be(p + 4, v); }

inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32; }
inline uint16_t Get16Be(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// CRC-16/XMODEM (polynomial 0x1021, initial 0): the UDF descriptor CRC.
uint16_t Crc16(const uint8_t* data, size_t size);

// FILETIME (100 ns since 1601, UTC) and Unix seconds.
inline constexpr int64_t kFiletimeUnixEpoch = 116444736000000000LL;
inline int64_t FiletimeToUnix(uint64_t filetime) {
    return (int64_t(filetime) - kFiletimeUnixEpoch) / 10000000;
}
inline uint64_t UnixToFiletime(int64_t seconds) {
    return uint64_t(seconds * 10000000 + kFiletimeUnixEpoch);
}
// Broken-down UTC time of a FILETIME; a FILETIME of 0 gives the current time.
std::tm UtcOf(uint64_t filetime);
// Seconds since 1970 of a UTC calendar time (no time zone involved).
int64_t UnixOfUtc(int year, int month, int day, int hour, int minute, int second);

// ISO 9660 directory-record date (7 bytes) and volume date (17 bytes; 0 writes "not given").
void PutIsoDate7(uint8_t* p, uint64_t filetime);
void PutIsoDate17(uint8_t* p, uint64_t filetime, bool given);
// UDF timestamp (12 bytes, UTC).
void PutUdfTimestamp(uint8_t* p, uint64_t filetime);

// UDF compressed unicode: 8 when every unit fits a byte, else 16 (big-endian units).
std::string CompressUnicode(std::u16string_view text);  // id byte followed by the characters
std::u16string UncompressUnicode(const uint8_t* data, size_t size);
// A fixed-width dstring field: compressed text, the length of the used bytes in the last byte.
void PutDString(uint8_t* p, size_t width, std::u16string_view text);

}  // namespace fw::kalvex::format
