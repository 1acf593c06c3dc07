/*
 * Answers the capture code's questions about the machine and the program's state, and holds two
 * process-wide hooks, a shell pointer and a window getter, that link capture code to the
 * application. Both hooks start null and are kept as plain pointers, so the shell must outlive its
 * time here.
 */
#include "app/capture/capture_machine.h"

#include "app/capture/capture_window_link.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/foundation/trace_log.h"
#include "capture/framework/cpu_probe.h"

namespace fw {

namespace {

int SettingOverride(const char* name) {
    Settings* settings = GetSettings();
    return settings ? settings->GetInt(HKEY_CURRENT_USER, Settings::GetCaptureSection(), name, 0, false) : 0;
}

CaptureShell* g_shell = nullptr;
CaptureWindowGetter g_window_getter = nullptr;

}  // namespace

int CaptureMachine::SystemKind() {
    const int set = SettingOverride("System kind");
    return set > 0 ? set : TraceLog::OperatingSystemKind();
}

// The first positive value wins: the setting, then the trace log's speed, then a measurement made
// on the spot. With the setting at 0 and a traced 2400, the result is 2400 and nothing is
// measured; 0 means no source gave a clock.
int CaptureMachine::ProcessorMhz() {
    const int set = SettingOverride("Processor MHz");
    if (set > 0)
        return set;
    if (const int traced = TraceLog::ProcessorSpeed(); traced > 0)
        return traced;
    capture::CapturerCpuProbe::Measure();
    const auto mhz = capture::CapturerCpuProbe::ClockMhz();
    return mhz > 0 ? static_cast<int>(mhz) : 0;
}

bool CaptureMachine::IsApplicationInitializing() {
    return g_shell && g_shell->IsInitializing();
}

void SetCaptureWindowGetter(CaptureWindowGetter getter) {
    g_window_getter = getter;
}

CaptureWindowGetter GetCaptureWindowGetter() {
    return g_window_getter;
}

void SetCaptureShell(CaptureShell* shell) {
    g_shell = shell;
}

CaptureShell* GetCaptureShell() {
    return g_shell;
}

CaptureWindowLink* GetCaptureWindowLink(bool create) {
    return g_shell ? g_shell->GetCaptureWindow(create) : nullptr;
}

}  // namespace fw
