#include "platform/system/keep_awake.h"

#include <sys/stat.h>

#include "platform/system/process.h"

namespace fw {
namespace {

// How long the inhibitor gets to refuse before it counts as holding its lock.
constexpr DWORD kRefusalWaitMs = 300;

bool LoginManagerRuns() {
    struct stat info {};
    return ::stat("/run/systemd/seats", &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// The login manager's inhibitor lock, held by a child process that lives exactly as long as we want it.
struct KeepAwake::Holder {
    Process inhibitor;
};

KeepAwake::KeepAwake(const std::string& reason) {
    if (!LoginManagerRuns()) {
        _status = "no login manager runs here; the system may suspend";
        return;
    }
    auto holder = std::make_unique<Holder>();
    Process::Options options;
    options.quiet = true;
    const bool started = holder->inhibitor.Start(
        "systemd-inhibit",
        {"--what=sleep:idle", "--who=Framewell", "--why=" + reason, "--mode=block", "sleep", "infinity"},
        options);
    if (!started) {
        _status = "cannot ask the login manager: " + holder->inhibitor.LastError();
        return;
    }
    if (holder->inhibitor.Wait(kRefusalWaitMs)) {
        _status = "the login manager refused the inhibitor lock (exit code " +
                  std::to_string(holder->inhibitor.ExitCode().value_or(0)) + ")";
        return;
    }
    _holder = std::move(holder);
    _status = "the system stays awake";
}

KeepAwake::~KeepAwake() {
    if (_holder) {
        _holder->inhibitor.Terminate();
        _holder->inhibitor.Wait(2000);
    }
}

bool KeepAwake::IsActive() const {
    return _holder && _holder->inhibitor.IsRunning();
}

}  // namespace fw
