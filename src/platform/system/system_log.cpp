/*
 * Passes each line to the installed sink or, without one, to standard error; one lock covers both
 * replacing and calling the sink.
 */
#include "platform/system/system_log.h"

#include <cstdio>
#include <mutex>

namespace fw {
namespace {

std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}

SystemLogSink& Sink() {
    static SystemLogSink sink;
    return sink;
}

}  // namespace

void SetSystemLogSink(SystemLogSink sink) {
    std::lock_guard guard(SinkLock());
    Sink() = std::move(sink);
}

void SystemLog(std::string_view line) {
    std::lock_guard guard(SinkLock());
    if (Sink()) {
        // Runs with the lock held, so a sink must not log through here itself.
        Sink()(line);
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace fw
