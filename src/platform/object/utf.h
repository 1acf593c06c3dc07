#pragma once

// The conversions between the program's UTF-8 text and the UTF-16 text of objects and files.

#include <string>
#include <string_view>

namespace fw {

// A byte that starts no valid sequence (a file name in another encoding) becomes the unpaired
// surrogate U+DC80-U+DCFF, which Utf16ToUtf8 turns back into that byte: a path keeps its bytes.
std::u16string Utf8ToUtf16(std::string_view text);
// Unpaired surrogates other than those become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

bool IsValidUtf8(std::string_view text);
// Stored 8-bit text: kept when it is valid UTF-8, else read as Windows-1252.
std::string StoredTextToUtf8(std::string_view bytes);
std::string Windows1252ToUtf8(std::string_view bytes);

}  // namespace fw
