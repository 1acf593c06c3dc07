/*
 * Starts other programs through posix_spawn and learns when they end, and moves this process's
 * threads between scheduling classes. Start leaves the child to a detached thread that waits for
 * it and records the exit code in a shared State, which IsRunning, ExitCode and TryTakeLocked
 * read. StateLock guards that State and its link back to the Process, so the object may go while
 * the child still runs. The priority functions are separate and share the recorded class under a
 * lock of their own.
 */
#include "platform/system/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/system/thread.h"

extern char** environ;

namespace fw {

// Shared with the thread that reaps the child, which may outlive the Process object.
struct Process::State {
    bool running = true;
    DWORD exit_code = STILL_ACTIVE;
    Process* owner = nullptr;  // to wake its waiters; cleared when the object goes
};

namespace {

// Turns a waitpid status into one number: an exit with 3 gives 3, an end by SIGTERM (15) gives
// 143. A status of neither kind gives 0xFFFFFFFF.
DWORD ExitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return static_cast<DWORD>(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return static_cast<DWORD>(128 + WTERMSIG(status));
    }
    return static_cast<DWORD>(-1);
}

}  // namespace

Process::~Process() {
    if (_state) {
        // Clearing the owner under the lock keeps the reaper from waking an object that is being
        // destroyed. The State itself lives on through the reaper's own reference.
        std::lock_guard lock(StateLock());
        _state->owner = nullptr;
    }
}

bool Process::Start(const std::string& program, const std::vector<std::string>& arguments,
                    const Options& options) {
    if (_state) {
        _error = "a program was already started";
        return false;
    }
    std::vector<std::string> argv_text;
    argv_text.push_back(program);
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers are taken only once argv_text is complete: another insertion could move the
    // strings and leave them dangling.
    for (auto& text : argv_text) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view existing(*entry);
        const auto name_end = existing.find('=');
        bool replaced = false;
        for (const auto& added : options.environment) {
            // The comparison includes the "=", so an added "PATH=x" replaces "PATH=..." but leaves
            // "PATHS=..." alone.
            if (added.compare(0, name_end + 1, existing.substr(0, name_end + 1)) == 0) {
                replaced = true;
            }
        }
        if (!replaced) {
            env_text.emplace_back(existing);
        }
    }
    env_text.insert(env_text.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (auto& text : env_text) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.working_folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.working_folder.c_str());
    }
    if (options.quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts with default signal handling whatever this process ignores.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // The child would inherit the calling thread's signal mask; an empty one keeps a SIGTERM from
    // Terminate from being blocked at its start.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const bool has_slash = program.find('/') != std::string::npos;
    // Both calls return the error number itself, which is why strerror gets `failed` and not
    // errno.
    const int failed =
        has_slash ? posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data())
                  : posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        _error = "cannot start " + program + ": " + std::strerror(failed);
        return false;
    }
    _pid = pid;
    // The State is made only after a successful start, so an object whose start failed may try
    // again.
    _state = std::make_shared<State>();
    _state->owner = this;
    // The thread captures the shared State and the pid by value, never `this`, as the Process may
    // be gone when the child ends.
    std::thread([state = _state, pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Code, flag and wake-up happen under one lock, so a reader that sees `running` false also
        // sees the final exit code.
        std::lock_guard lock(StateLock());
        state->exit_code = ExitCodeOf(status);
        state->running = false;
        if (state->owner) {
            state->owner->WakeLocked();
        }
    }).detach();
    return true;
}

bool Process::IsRunning() const {
    if (!_state) {
        return false;
    }
    std::lock_guard lock(StateLock());
    return _state->running;
}

std::optional<DWORD> Process::ExitCode() const {
    if (!_state) {
        return std::nullopt;
    }
    std::lock_guard lock(StateLock());
    return _state->exit_code;
}

bool Process::Terminate() {
    if (!IsRunning()) {
        return false;
    }
    // The reaper has not collected it yet, so the id still names our child.
    return ::kill(_pid, SIGTERM) == 0;
}

// Reads the State without locking, so the caller must hold StateLock. A Process that never started
// counts as ended, and taking it uses nothing up: later waits succeed as well.
bool Process::TryTakeLocked() {
    return !_state || !_state->running;
}

std::optional<DWORD> RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                                const Process::Options& options) {
    Process process;
    if (!process.Start(program, arguments, options)) {
        return std::nullopt;
    }
    process.Wait();
    return process.ExitCode();
}

namespace {

struct PriorityClassLevel {
    DWORD priority_class;
    int niceness;  // of the class's normal level
};
// The strongest class is only the strongest niceness: a real-time policy could starve the system.
constexpr PriorityClassLevel kPriorityClassLevels[] = {
    {NORMAL_PRIORITY_CLASS, 0}, {HIGH_PRIORITY_CLASS, -10}, {REALTIME_PRIORITY_CLASS, -20}};
constexpr int kLeastNiceness = -20, kMostNiceness = 19;

std::mutex g_priority_lock;
PriorityClassLevel g_priority_class = kPriorityClassLevels[0];

// The niceness of a thread of this process, or nothing when it is gone.
std::optional<int> NicenessOf(id_t thread) {
    // -1 is a valid niceness, so only errno, cleared beforehand, tells a failure from a result.
    errno = 0;
    const int niceness = ::getpriority(PRIO_PROCESS, thread);
    if (errno != 0) return std::nullopt;
    return niceness;
}

}  // namespace

bool SetProcessPriorityClass(DWORD priority_class) {
    const auto level = std::find_if(std::begin(kPriorityClassLevels), std::end(kPriorityClassLevels),
                                    [&](const PriorityClassLevel& l) { return l.priority_class == priority_class; });
    if (level == std::end(kPriorityClassLevels)) return false;
    std::lock_guard guard(g_priority_lock);
    // From normal to high the step is -10, so a thread at 5 goes to -5. A step of -20 would take
    // one at -5 to -25, which is clamped to -20.
    const int step = level->niceness - g_priority_class.niceness;
    const id_t caller = static_cast<id_t>(CurrentThreadId());
    // Kept so that a refusal half-way through can be undone thread by thread.
    std::vector<std::pair<id_t, int>> changed;  // thread, niceness before
    bool refused = false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto thread = static_cast<id_t>(std::stoul(name));
        const std::optional<int> before = NicenessOf(thread);
        if (!before) continue;
        const int wanted = thread == caller ? level->niceness : std::clamp(*before + step, kLeastNiceness, kMostNiceness);
        if (wanted == *before) continue;
        if (::setpriority(PRIO_PROCESS, thread, wanted) != 0) {
            if (errno == ESRCH) continue;
            refused = true;
            break;
        }
        changed.emplace_back(thread, *before);
    }
    // An unreadable task folder means that no thread was visited, which must not pass for success.
    if (error) refused = true;
    if (refused) {
        for (const auto& [thread, before] : changed) ::setpriority(PRIO_PROCESS, thread, before);
        return false;
    }
    g_priority_class = *level;
    return true;
}

// Returns the class last set successfully, normal at first; the threads' actual niceness is not
// looked at.
DWORD GetProcessPriorityClass() {
    std::lock_guard guard(g_priority_lock);
    return g_priority_class.priority_class;
}

int CurrentThreadNiceness() { return NicenessOf(static_cast<id_t>(CurrentThreadId())).value_or(0); }

}  // namespace fw
