/*
 * Looks up the system's text for a failed result, traces it with the operation's name and, if
 * asked, throws. The two checks differ in their route: fw::CheckHResult writes straight to
 * TracePrintf, while modules::CheckHResult goes through Trace and so through TraceLine, which cuts
 * the text and adds a line end.
 */
#include "common/graph/check_hresult.h"

#include <cstdarg>
#include <cstdio>

#include "platform/graph/errors.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

constexpr size_t kErrorTextSize = 100;
constexpr size_t kTraceBuffer = 512;

void TraceLine(const char* format, va_list args) {
    char text[kTraceBuffer];
    // Writes at most 510 characters and a terminator, so the line end lands at index 510 at the
    // latest and the new terminator at 511, the last byte. A 600-character text keeps its first
    // 510.
    std::vsnprintf(text, sizeof text - 1, format, args);
    // Room is kept for the line end, so a long text is cut before it.
    const size_t length = std::char_traits<char>::length(text);
    text[length] = '\n';
    text[length + 1] = '\0';
    // Handed over as data: a '%' inside a traced name is not read a second time.
    TracePrintf("%s", text);
}

}  // namespace

std::string HResultErrorText(HRESULT hr) {
    char text[kErrorTextSize + 1];
    AMGetErrorTextA(hr, text, DWORD(sizeof text));
    return text;
}

bool CheckHResult(HRESULT hr, const char* operation, bool throw_on_failure) {
    if (SUCCEEDED(hr))
        return false;
    const std::string error_text = HResultErrorText(hr);
    // A null operation becomes empty text, since both "%s" and the std::string inside ComException
    // need a real string.
    const char* what = operation ? operation : "";
    TracePrintf("FAILED %08x: %s", static_cast<unsigned>(hr), what);
    TracePrintf("  %s\n", error_text.c_str());
    if (!throw_on_failure)
        return true;
    TracePrintf("***** Throwing Exception *****\n%s %s", what, error_text.c_str());
    throw new ComException(what, error_text);
}

namespace modules {

bool CheckHResult(HRESULT hr, const char* operation, bool throw_on_failure) {
    if (SUCCEEDED(hr))
        return false;
    const std::string error_text = HResultErrorText(hr);
    const char* what = operation ? operation : "";
    Trace("FAILED %08x: %s", static_cast<unsigned>(hr), what);
    Trace("  %s\n", error_text.c_str());
    if (!throw_on_failure)
        return true;
    Trace("***** Throwing Exception *****\n%s %s", what, error_text.c_str());
    throw new ComException(what, error_text);
}

}  // namespace modules

void Trace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    TraceLine(format, args);
    va_end(args);
}

// Source and level are ignored: nothing is filtered by them and neither reaches the text.
void TraceEx(unsigned, unsigned, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TraceLine(format, args);
    va_end(args);
}

}  // namespace fw
