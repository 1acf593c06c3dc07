#pragma once

// The splicer's lines in the trace log, category "Splice". The log library is bound by name once
// per process; without it nothing is written and nothing fails.

namespace fw::splice {

// True when a line of `level` would be written.
bool LogWanted(int level);
// Writes one line at `level` (formats as the log library takes them).
void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Tests only: binds again at the next line.
void ResetLogBinding();

}  // namespace fw::splice
