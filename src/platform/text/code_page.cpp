/*
 * Converts between UTF-8, Windows-1252 and UTF-16 one code point at a time. The UTF-8 readers
 * share one decoder, which moves its caller's index and reports malformed input as U+FFFD; those
 * that must tell this from a real U+FFFD look at how many bytes were consumed. The writers of
 * UTF-8 share one encoder, which replaces values that are no valid code point.
 */
#include "platform/text/code_page.h"

namespace fw::text {
namespace {

// Windows-1252 bytes 0x80-0x9F; the unassigned five keep their own value.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

// `at` must be inside the text on entry. It moves by at least one byte, so callers' loops end. The
// lead byte tells how many bytes follow: E2 82 AC has two, and its bits 0x2, 0x02 and 0x2C join to
// 0x20AC.
char32_t DecodeUtf8(std::string_view text, size_t& at) {
    const auto c = uint8_t(text[at]);
    size_t extra;
    char32_t code;
    if (c < 0x80) {
        ++at;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, code = c & 0x07;
    } else {
        ++at;
        return kReplacement;
    }
    // The sequence would run past the end. Just its lead byte is consumed, and the bytes after it
    // are judged on their own.
    if (at + extra >= text.size()) {
        ++at;
        return kReplacement;
    }
    for (size_t k = 1; k <= extra; ++k) {
        const auto next = uint8_t(text[at + k]);
        if ((next & 0xC0) != 0x80) {
            ++at;
            return kReplacement;
        }
        code = code << 6 | (next & 0x3F);
    }
    constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // Indexed by the number of following bytes, kLeast rejects sequences longer than needed: C0 AF
    // would give 0x2F, below the 0x80 that two bytes must reach. Surrogates and values above
    // 0x10FFFF are no characters either.
    if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += extra + 1;
    return code;
}

// Six bits go into each following byte and the rest into the lead byte: 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t code) {
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = kReplacement;
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | code >> 18);
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

bool IsValidUtf8(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = at;
        if (DecodeUtf8(text, at) == kReplacement) {
            // U+FFFD itself is valid: three bytes EF BF BD.
            if (at - start != 3) return false;
        }
    }
    return true;
}

std::string Utf8FromWindows1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char byte : text) {
        const auto c = uint8_t(byte);
        if (c < 0x80) {
            out += byte;
        } else if (c < 0xA0) {
            AppendUtf8(out, kHighControls[c - 0x80]);
        } else {
            // From 0xA0 up, the byte's value is its code point.
            AppendUtf8(out, c);
        }
    }
    return out;
}

std::string Windows1252FromUtf8(std::string_view text, char replacement) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = at;
        const char32_t code = DecodeUtf8(text, at);
        if (code < 0x80) {
            out += char(code);
        } else if (code >= 0xA0 && code <= 0xFF) {
            out += char(code);
        } else if (code == kReplacement && at - start != 3) {
            // Each malformed byte gives one replacement. A genuine U+FFFD goes on to the table, is
            // not found there, and becomes a replacement as well.
            out += replacement;
        } else {
            char mapped = replacement;
            for (int i = 0; i < 32; ++i) {
                // The table read backwards: 0x20AC is entry 0 and gives byte 0x80. The unassigned
                // five find themselves, as 0x81 does at entry 1.
                if (kHighControls[i] == code) mapped = char(0x80 + i);
            }
            out += mapped;
        }
    }
    return out;
}

// Plain ASCII is valid UTF-8 and passes unchanged. A lone byte E9 before an ASCII letter is not,
// so that whole text is read as Windows-1252.
std::string Utf8FromStored(std::string_view text) {
    return IsValidUtf8(text) ? std::string(text) : Utf8FromWindows1252(text);
}

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const char32_t code = DecodeUtf8(text, at);
        if (code >= 0x10000) {
            // Code points past 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
            // whose upper bits give D83D and whose lower ten give DE00.
            out += char16_t(0xD800 + ((code - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += char16_t(code);
        }
    }
    return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate counts as half of a pair only with a low one right after it; both units
        // are then consumed.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + (char32_t(unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, unit);  // a lone surrogate becomes U+FFFD
        }
    }
    return out;
}

}  // namespace fw::text
