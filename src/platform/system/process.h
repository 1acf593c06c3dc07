#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/sync.h"

namespace fw {

// Another program, started directly with its arguments (no shell sees them). Waiting for a Process
// waits for it to end. Destroying the object neither waits for the program nor ends it.
class Process : public Waitable {
public:
    struct Options {
        std::string working_folder;            // "" keeps ours
        std::vector<std::string> environment;  // "NAME=value" added to ours
        bool quiet = false;                    // standard output and error go nowhere
    };

    Process() = default;
    ~Process() override;

    // `program` is a path, or a name looked up in PATH. False, with the reason in LastError, when it
    // could not be started (or this object already started one).
    bool Start(const std::string& program, const std::vector<std::string>& arguments, const Options& options);
    bool Start(const std::string& program, const std::vector<std::string>& arguments) {
        return Start(program, arguments, Options{});
    }

    bool Wait(DWORD timeout_ms = INFINITE) { return WaitFor(*this, timeout_ms) == WAIT_OBJECT_0; }
    bool IsRunning() const;
    // Asks the program to end (SIGTERM); false when it is not running.
    bool Terminate();
    // The exit code once it has ended: its status, or 128 + the signal that ended it. STILL_ACTIVE
    // (259) while it runs; nothing when it never started.
    std::optional<DWORD> ExitCode() const;
    int Id() const { return _pid; }
    const std::string& LastError() const { return _error; }

protected:
    bool TryTakeLocked() override;

private:
    struct State;
    std::shared_ptr<State> _state;
    int _pid = 0;
    std::string _error;
};

// The scheduling classes of this process, by their usual numbers.
inline constexpr DWORD NORMAL_PRIORITY_CLASS = 0x20;
inline constexpr DWORD HIGH_PRIORITY_CLASS = 0x80;
inline constexpr DWORD REALTIME_PRIORITY_CLASS = 0x100;

// Puts this process in a scheduling class: every thread moves by the step between the classes,
// keeping its place against the others, and the calling thread takes the class's normal level.
// A hint: false, with nothing changed, for an unknown class or when the system refuses (raising
// needs the right to do so); a thread that is gone meanwhile is passed over. Any thread.
bool SetProcessPriorityClass(DWORD priority_class);
DWORD GetProcessPriorityClass();
// The scheduler's niceness of the calling thread: 0 normal, lower runs first.
int CurrentThreadNiceness();

// Starts, waits and returns the exit code; nothing when it could not start.
std::optional<DWORD> RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                                const Process::Options& options = {});

}  // namespace fw
