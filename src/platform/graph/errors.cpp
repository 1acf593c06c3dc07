/*
 * Turns a result code into text by searching a table expanded from the list in errors.h, falls
 * back to fw::HResultText, and copies what fits into the caller's buffer.
 */
#include "platform/graph/errors.h"

#include <cstring>
#include <string>

namespace {

struct ResultText {
    HRESULT hr;
    const char* text;
};

#define FW_GRAPH_RESULT_TEXT(name, value, text) {MakeHResult(value), text},
constexpr ResultText kTexts[] = {FW_GRAPH_RESULTS(FW_GRAPH_RESULT_TEXT)};
#undef FW_GRAPH_RESULT_TEXT

std::string TextOf(HRESULT hr) {
    // The whole code is compared, severity bit included, so 0x8004022D and 0x0004022D get
    // different texts.
    for (const auto& entry : kTexts)
        if (entry.hr == hr)
            return entry.text;
    return fw::HResultText(hr);
}

}  // namespace

DWORD AMGetErrorTextA(HRESULT hr, char* buffer, DWORD size) {
    if (!buffer || size == 0)
        return 0;
    const std::string text = TextOf(hr);
    const DWORD length = std::min<DWORD>(DWORD(text.size()), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return length;
}

DWORD AMGetErrorTextW(HRESULT hr, WCHAR* buffer, DWORD size) {
    if (!buffer || size == 0)
        return 0;
    const std::string text = TextOf(hr);
    const DWORD length = std::min<DWORD>(DWORD(text.size()), size - 1);
    // Going through unsigned char avoids sign extension: byte 0xE9 becomes 0x00E9.
    for (DWORD i = 0; i < length; ++i)
        buffer[i] = WCHAR(static_cast<unsigned char>(text[i]));
    buffer[length] = 0;
    return length;
}
