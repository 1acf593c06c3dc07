#pragma once

#include <string>

namespace fw {

// The program's diagnostic trace, "Message.log". Every layer writes to it; the application's
// trace log opens the file at start-up and writes its header.
//
// TracePrintf formats printf-style (the caller supplies the line end; at most 511 characters are
// kept, a longer text is cut) and, while the log is open, writes the text with one write, so that
// lines from different threads never mix and the file is complete after a crash. It returns the
// length of the formatted text. While the log is closed nothing is written.
int TracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same with the local time "%H:%M:%S " put in front.
int TracePrintfTimed(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace trace {

inline constexpr int kMaxText = 511;

// Creates or truncates the log at `path`; false when it cannot be created, and the log stays
// closed. A log that was open is closed first.
bool Open(const std::string& path);
void Close();
bool IsOpen();
std::string Path();

}  // namespace trace
}  // namespace fw
