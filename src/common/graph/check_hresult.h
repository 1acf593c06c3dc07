#pragma once

// The one check that every call into objects and graphs hands its result to, and the trace lines of
// the graph wrappers.

#include <string>

#include "platform/object/hresult.h"

namespace fw {

// Thrown (as a pointer made with new; the catcher deletes it) when a checked call fails and the caller
// asked for an exception.
class ComException {
public:
    ComException(std::string operation, std::string error_text)
        : _operation(std::move(operation)), _error_text(std::move(error_text)) {}

    // The failed operation as the caller named it, e.g. "SetPositions".
    const std::string& Operation() const { return _operation; }
    // The system's text for the result, at most 100 characters.
    const std::string& ErrorText() const { return _error_text; }

private:
    std::string _operation;
    std::string _error_text;
};

// False for a success code (nothing traced). For a failure: traces "FAILED %08x: %s" with the result
// and `operation` and then "  %s\n" with the system's text, on one line; then returns true, or, with
// `throw_on_failure`, traces "***** Throwing Exception *****\n%s %s" and throws a new ComException.
bool CheckHResult(HRESULT hr, const char* operation, bool throw_on_failure = false);

// The text of a result, at most 100 characters, as the graph layer gives it.
std::string HResultErrorText(HRESULT hr);

// The graph wrappers' trace: printf-style, cut to 511 characters, with "\n" appended. `source` and
// `level` say who traces and how much it matters (the wrappers use 700 and 1; filters 701 and 1 to 5).
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TraceEx(unsigned source, unsigned level, const char* format, ...) __attribute__((format(printf, 3, 4)));

namespace modules {

// The filter modules' check: as fw::CheckHResult, but every text goes through Trace, which ends each with
// a line break, so a failure reads as two lines, the operation and then the system's text.
bool CheckHResult(HRESULT hr, const char* operation, bool throw_on_failure = false);

}  // namespace modules
}  // namespace fw
