/*
 * Converts text between UTF-8, UTF-16 and Windows-1252; bad input is replaced or carried through,
 * not reported as an error. DecodeUtf8 reads one code point and moves the caller's index on.
 * Utf8ToUtf16 and IsValidUtf8 loop over it and tell a genuine U+FFFD from a failure by how far the
 * index moved. AppendUtf8 writes for both conversions to UTF-8. StoredTextToUtf8 validates first
 * and picks one encoding for the whole text.
 */
#include "platform/object/utf.h"

#include <array>
#include <cstdint>

namespace fw {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// A byte 0x80-0xFF that starts no valid sequence travels in UTF-16 as U+DC80-U+DCFF.
constexpr char32_t kEscapedByte = 0xDC00;

// Decodes one sequence at `at`; an invalid one gives U+FFFD and consumes one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    int length;
    char32_t value;
    // Smallest value that needs the chosen length. C0 80 decodes to 0, below 0x80, and is refused
    // as overlong.
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++at;
        return kReplacement;
    }
    // Also keeps the reads in the loop below within the text.
    if (at + static_cast<std::size_t>(length) > text.size()) {
        ++at;
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so E2 41 42 gives one error and then A and B.
            ++at;
            return kReplacement;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // Refusing encoded surrogates keeps the escape range unambiguous: ED B2 80 would be U+DC80,
    // but becomes three escaped bytes instead.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += static_cast<std::size_t>(length);
    return value;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Windows-1252 bytes 0x80-0x9F; the rest of the upper half is Latin-1. Undefined bytes keep
// their C1 control value, so that nothing is lost.
constexpr std::array<char16_t, 32> kWindows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input, since no sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t before = at;
        const char32_t c = DecodeUtf8(text, at);
        if (c == kReplacement && at - before == 1) {
            // A byte of no sequence: kept as an unpaired surrogate that the way back turns into it again.
            out.push_back(static_cast<char16_t>(kEscapedByte + static_cast<unsigned char>(text[before])));
        } else if (c >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction, which splits into D83D and DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // Skips the low half. In U+10080 it is DC80, which would otherwise be taken for an
            // escaped byte.
            ++i;
        } else if (c >= kEscapedByte + 0x80 && c <= kEscapedByte + 0xFF) {
            // Written raw, not through AppendUtf8, so the output may be invalid UTF-8, just as the
            // original bytes were.
            out.push_back(static_cast<char>(c - kEscapedByte));
            continue;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t before = at;
        if (DecodeUtf8(text, at) == kReplacement) {
            // A genuine U+FFFD is three bytes long; an invalid sequence consumed one.
            if (at - before != 3)
                return false;
        }
    }
    return true;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        const auto byte = static_cast<unsigned char>(b);
        // Other bytes equal their code point: E9 is U+00E9, while 80 becomes U+20AC through the
        // table.
        const char32_t c = (byte >= 0x80 && byte < 0xA0) ? kWindows1252High[byte - 0x80] : byte;
        AppendUtf8(out, c);
    }
    return out;
}

// One invalid sequence makes the whole text Windows-1252, including parts that would decode as
// UTF-8.
std::string StoredTextToUtf8(std::string_view bytes) {
    return IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
}

}  // namespace fw
