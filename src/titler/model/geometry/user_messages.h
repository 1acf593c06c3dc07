#pragma once

// How model code reports to the user: a message is formatted into one shared buffer (at most
// 2,047 characters) and shown on the status line when the running K frame is quiet, else in a
// warning box; the throwing forms then raise FOLIO_EXCEPTION with the buffer's text.

#include <string>

#include "titler/klang/kerror.h"

namespace fw::titler {

inline constexpr int kMessageBufferSize = 2048;

void ReportMessage(const char* format, ...) FW_K_PRINTF(1, 2);
void ReportText(const char* text);
// A null or empty format shows nothing and raises with the buffer as it is.
[[noreturn]] void ThrowError(const char* format, ...) FW_K_PRINTF(1, 2);
// Always a box; raised with code 4.
[[noreturn]] void ThrowErrorBox(const char* format, ...) FW_K_PRINTF(1, 2);
// 0 when it went to the status line, 1 when to a box.
int ShowBufferedMessage();
// The last message.
const char* MessageBuffer();

}  // namespace fw::titler
