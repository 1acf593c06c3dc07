#pragma once

// Puts a tool tip's text into the notification's own buffer: at most 79 bytes and the terminator,
// cut before a character that would not fit whole.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/ui/tooltip.h"

namespace fw {

inline void SetTipText(NMTTDISPINFO* tip, std::string_view text) {
    std::size_t length = std::min(text.size(), sizeof tip->szText - 1);
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    std::memset(tip->szText, 0, sizeof tip->szText);
    std::memcpy(tip->szText, text.data(), length);
    tip->lpszText = tip->szText;
}

}  // namespace fw
