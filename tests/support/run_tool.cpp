/*
 * Starts programs with posix_spawnp and gathers their output through one pipe, looks for programs
 * in PATH, and filters lines out of captured text. RunTool blocks until the output ends and the
 * child has been reaped.
 */
#include "support/run_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace fw::test {

ToolResult RunTool(const std::vector<std::string>& argv) {
    ToolResult result;
    if (argv.empty()) {
        result.output = "no program given";
        return result;
    }
    int pipe_fds[2];
    // Close-on-exec leaves the child only the copies made by dup2 as its output and error.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        result.output = std::string("cannot make a pipe: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    std::vector<char*> args;
    // The spawn call wants writable strings. All copies exist before pointers to them are taken,
    // so none of them moves afterwards.
    std::vector<std::string> copies(argv);
    for (auto& text : copies) {
        args.push_back(text.data());
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The parent's write end must be closed before reading, or the read loop would never see the
    // end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (failed != 0) {
        ::close(pipe_fds[0]);
        result.output = "cannot start " + argv[0] + ": " + std::strerror(failed);
        return result;
    }
    char buffer[65536];
    // Drains the pipe before waiting: a child blocked on a full pipe would never exit.
    while (true) {
        const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        result.output.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by signal 9 gives 137.
    result.exit_code = WIFEXITED(status)     ? WEXITSTATUS(status)
                       : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                             : -1;
    return result;
}

std::string WithoutLinesContaining(const std::string& output, const std::string& remark) {
    std::string kept;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        // The line keeps its newline, and a last line without one is handled too.
        end = end == std::string::npos ? output.size() : end + 1;
        const std::string_view line(output.data() + at, end - at);
        if (line.find(remark) == std::string_view::npos) {
            kept.append(line);
        }
        at = end;
    }
    return kept;
}

bool HaveTool(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return ::access(name.c_str(), X_OK) == 0;
    }
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    // Using <= lets an empty last entry count: "/bin:" also searches the current folder.
    while (at <= rest.size()) {
        size_t colon = rest.find(':', at);
        if (colon == std::string::npos) {
            colon = rest.size();
        }
        const std::string folder = rest.substr(at, colon - at);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        struct stat info {};
        // Directories can pass the execute check as well, hence the test for a regular file.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        at = colon + 1;
    }
    return false;
}

}  // namespace fw::test
