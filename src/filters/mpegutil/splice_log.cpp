/*
 * Forwards trace lines to a log library whose entry points are looked up at run time. LogWanted
 * and Log both go through Bound, which fills one shared record at first use under its lock, and
 * they treat a null check pointer as logging switched off.
 */
#include "filters/mpegutil/splice_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/object/module.h"

namespace fw::splice {
namespace {

using SetCheck = int (*)(const char* category, int level);
using Printf = int (*)(const char* format, ...);
using IsActive = int (*)();

struct Binding {
    std::mutex lock;
    bool bound = false;
    SetCheck check = nullptr;
    Printf print = nullptr;
};

Binding& TheBinding() {
    static Binding binding;
    return binding;
}

Binding& Bound() {
    Binding& b = TheBinding();
    std::lock_guard<std::mutex> guard(b.lock);
    if (b.bound) return b;
    // Set before the lookup, so a failed search is not repeated for every line; ResetLogBinding
    // clears it.
    b.bound = true;
    const ModuleRecord* module = FindModule("tlvnLog.dll");
    if (module == nullptr) return b;
    auto check = reinterpret_cast<SetCheck>(FindEntry(*module, "LOG_SetCheck"));
    auto print = reinterpret_cast<Printf>(FindEntry(*module, "LOG_printf"));
    auto active = reinterpret_cast<IsActive>(FindEntry(*module, "LOG_IsActive"));
    if (check == nullptr || print == nullptr || active == nullptr || active() == 0) return b;
    b.check = check;
    b.print = print;
    return b;
}

}  // namespace

bool LogWanted(int level) {
    Binding& b = Bound();
    return b.check != nullptr && b.check("Splice", level) != 0;
}

void Log(int level, const char* format, ...) {
    Binding& b = Bound();
    if (b.check == nullptr || b.check("Splice", level) == 0) return;
    // The text is made here so that the log library sees one finished line.
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 characters and the closing zero.
    char line[1024];
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // Passed as an argument, so that percent signs in the finished text are not read as formats.
    b.print("%s", line);
}

void ResetLogBinding() {
    Binding& b = TheBinding();
    std::lock_guard<std::mutex> guard(b.lock);
    b.bound = false;
    b.check = nullptr;
    b.print = nullptr;
}

}  // namespace fw::splice
