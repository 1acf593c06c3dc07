/*
 * Passes a run's errors, log lines and progress to the engine when there is one, and copes without
 * it: errors are then dropped, log lines still find a folder, and Progress answers 1, go on.
 * Report and Fail give 0, so a failing step can return their result as its own.
 */
#include "disc/mux/mux_context.h"

#include <cstdarg>

#include "disc/author/project.h"
#include "disc/mux/mux_steps.h"
#include "disc/mux/title_feed_supplier.h"

namespace fw {

MuxVob::MuxVob() { time_stamps.fill(kMuxStartPts); }
MuxVob::~MuxVob() = default;

MuxContext::MuxContext() = default;
MuxContext::~MuxContext() = default;

MuxLogTarget MuxContext::LogTarget() const {
    if (engine != nullptr && !engine->log_root.empty()) {
        return {engine->LogRoot(), engine};
    }
    // The run's root comes before the engine's LogRoot() when the engine has no log_root set;
    // LogRoot() is the last resort.
    if (!root.empty()) {
        return {root, engine};
    }
    return {engine != nullptr ? engine->LogRoot() : CDiscAuth_Project().LogRoot(), engine};
}

int ReportEngineError(MuxContext& ctx, int32_t code, const std::string& text) {
    if (ctx.engine != nullptr) {
        ctx.engine->Error(code, text.c_str(), 0, 0);
    }
    return 0;
}

int MuxContext::Report(int32_t code, const std::string& text) { return ReportEngineError(*this, code, text); }

int MuxContext::Report(int32_t code) {
    if (engine != nullptr) {
        engine->Error(code, nullptr, 0, 0);
    }
    return 0;
}

void MuxContext::Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    MuxErrorReportV(LogTarget(), format, args);
    va_end(args);
}

int MuxContext::Fail(int32_t code, const std::string& text, const char* format, ...) {
    Report(code, text);
    va_list args;
    va_start(args, format);
    MuxErrorReportV(LogTarget(), format, args);
    va_end(args);
    return 0;
}

int MuxContext::Progress(const std::string& text) {
    if (engine == nullptr) {
        return 1;
    }
    // The product is formed in 64 bits, and an uncounted input gives 0 instead of a division by
    // zero: 300 of 1200 bytes is 25.
    const int32_t percent = total_input != 0 ? static_cast<int32_t>(processed * 100 / total_input) : 0;
    return engine->SetProgress(6, 100, percent, text.c_str());
}

bool MuxContext::EngineStopped() const { return engine != nullptr && engine->stop != 0; }

}  // namespace fw
