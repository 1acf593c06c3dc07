#pragma once

#include <string>
#include <string_view>

// Code pages. The program's narrow text is UTF-8; 8-bit text from stored files of the program's
// earlier versions is Windows-1252. Stored 8-bit text is written as UTF-8 and read as
// Windows-1252 when it is not valid UTF-8.
namespace fw::text {

bool IsValidUtf8(std::string_view text);

// Every byte to its character: the 27 printable characters of 0x80-0x9F and Latin-1 above; the
// five bytes the code page leaves unassigned become the control characters of the same value, so
// that every byte string survives the way there and back.
std::string Utf8FromWindows1252(std::string_view text);

// Characters the code page lacks become `replacement`; malformed UTF-8 bytes too.
std::string Windows1252FromUtf8(std::string_view text, char replacement = '?');

// Stored 8-bit text as UTF-8: unchanged when it is valid UTF-8, else read as Windows-1252.
std::string Utf8FromStored(std::string_view text);

// UTF-16 (stored wide text). Malformed input becomes U+FFFD: an unpaired surrogate, or, from
// UTF-8, a byte that begins no valid sequence.
std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);

// One code point from UTF-8 at `at`, moving `at` past it; U+FFFD and one byte on malformed input.
char32_t DecodeUtf8(std::string_view text, size_t& at);
void AppendUtf8(std::string& out, char32_t code);

}  // namespace fw::text
