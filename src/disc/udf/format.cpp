/*
 * Encodes dates and text into the fixed byte layouts of ISO 9660 and UDF fields, and computes the
 * checksum over descriptor bytes. The date writers all break a FILETIME down through UtcOf, so a
 * zero time becomes the current time. PutDString builds on CompressUnicode, whose leading id byte
 * tells UncompressUnicode how wide the characters are. Nothing is kept between calls, and output
 * buffers must already have the field's full size.
 */
#include "disc/udf/format.h"

#include <cstdio>

namespace fw::kalvex::format {

uint16_t Crc16(const uint8_t* data, size_t size) {
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        // Each byte enters at the top of the register, so its bits are taken most significant
        // first.
        crc ^= uint16_t(data[i]) << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? uint16_t(crc << 1 ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

std::tm UtcOf(uint64_t filetime) {
    const int64_t seconds = filetime == 0 ? int64_t(std::time(nullptr)) : FiletimeToUnix(filetime);
    const time_t t = time_t(seconds);
    std::tm result{};
    gmtime_r(&t, &result);
    return result;
}

// Years are counted from March, which puts the leap day last. For 1 January 1970, year becomes
// 1969, era 4, yoe 369, doy 306 and doe 135080, so days is 0.
int64_t UnixOfUtc(int year, int month, int day, int hour, int minute, int second) {
    // Days from the civil date (proleptic Gregorian).
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

void PutIsoDate7(uint8_t* p, uint64_t filetime) {
    const std::tm t = UtcOf(filetime);
    // One byte holds years since 1900, so dates are clamped to 1900 through 2155.
    const int year = t.tm_year < 0 ? 0 : (t.tm_year > 255 ? 255 : t.tm_year);
    p[0] = uint8_t(year);
    p[1] = uint8_t(t.tm_mon + 1);
    p[2] = uint8_t(t.tm_mday);
    p[3] = uint8_t(t.tm_hour);
    p[4] = uint8_t(t.tm_min);
    p[5] = uint8_t(t.tm_sec);
    p[6] = 0;
}

void PutIsoDate17(uint8_t* p, uint64_t filetime, bool given) {
    if (!given) {
        std::memset(p, '0', 16);
        p[16] = 0;
        return;
    }
    const std::tm t = UtcOf(filetime);
    char text[32];
    // The modulo keeps the year at four digits, so the text is exactly the 16 characters copied
    // below.
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d00", (t.tm_year + 1900) % 10000, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    std::memcpy(p, text, 16);
    p[16] = 0;
}

void PutUdfTimestamp(uint8_t* p, uint64_t filetime) {
    const std::tm t = UtcOf(filetime);
    Put16(p, uint16_t(1u << 12));  // type 1 (local time), offset 0 minutes: UTC
    Put16(p + 2, uint16_t(t.tm_year + 1900));
    p[4] = uint8_t(t.tm_mon + 1);
    p[5] = uint8_t(t.tm_mday);
    p[6] = uint8_t(t.tm_hour);
    p[7] = uint8_t(t.tm_min);
    p[8] = uint8_t(t.tm_sec);
    // A remainder of 1234567 is stored as 12, 34 and 56.
    const uint64_t sub = filetime % 10000000;  // 100 ns units within the second
    p[9] = uint8_t(sub / 100000);              // centiseconds
    p[10] = uint8_t(sub / 1000 % 100);         // hundreds of microseconds
    p[11] = uint8_t(sub / 10 % 100);           // microseconds
}

std::string CompressUnicode(std::u16string_view text) {
    bool narrow = true;
    for (char16_t c : text) narrow = narrow && c < 0x100;
    std::string out;
    out.push_back(char(narrow ? 8 : 16));
    for (char16_t c : text) {
        if (narrow) {
            out.push_back(char(c));
        } else {
            out.push_back(char(c >> 8));
            out.push_back(char(c & 0xFF));
        }
    }
    return out;
}

std::u16string UncompressUnicode(const uint8_t* data, size_t size) {
    std::u16string out;
    if (size == 0) return out;
    if (data[0] == 8) {
        for (size_t i = 1; i < size; ++i) out.push_back(char16_t(data[i]));
    } else if (data[0] == 16) {
        // An odd last byte is dropped; an unknown id gives an empty string.
        for (size_t i = 1; i + 1 < size; i += 2) out.push_back(char16_t(data[i] << 8 | data[i + 1]));
    }
    return out;
}

void PutDString(uint8_t* p, size_t width, std::u16string_view text) {
    std::memset(p, 0, width);
    if (text.empty()) return;
    std::string packed = CompressUnicode(text);
    const size_t unit = packed[0] == 8 ? 1 : 2;
    const size_t room = width - 1;
    // Cuts at a whole character: width 33 with 16-bit text leaves room for 32 bytes, but 31 are
    // kept.
    if (packed.size() > room) packed.resize(1 + (room - 1) / unit * unit);
    std::memcpy(p, packed.data(), packed.size());
    // The length includes the id byte, so "AB" stores 3.
    p[width - 1] = uint8_t(packed.size());
}

}  // namespace fw::kalvex::format
