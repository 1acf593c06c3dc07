/*
 * Points standard output and error at /dev/null around a call, then restores them in a destructor,
 * which also runs when the call throws. Flushing first lets earlier buffered output reach its old
 * target.
 */
#include "platform/system/quiet_call.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace fw {

void RunQuietly(const std::function<void()>& call) {
    static std::mutex one_at_a_time;
    std::lock_guard hold(one_at_a_time);
    std::fflush(stdout);
    std::fflush(stderr);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int err = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    // Output is redirected only when both originals could be saved, as they could not be restored
    // otherwise; failing that, the call runs with its output visible.
    const bool quiet = nowhere >= 0 && out >= 0 && err >= 0;
    if (quiet) {
        ::dup2(nowhere, STDOUT_FILENO);
        ::dup2(nowhere, STDERR_FILENO);
    }
    struct Restore {
        int nowhere, out, err;
        bool quiet;
        ~Restore() {
            // What the call left in the buffers goes nowhere too.
            std::fflush(stdout);
            std::fflush(stderr);
            if (quiet) {
                ::dup2(out, STDOUT_FILENO);
                ::dup2(err, STDERR_FILENO);
            }
            for (const int fd : {nowhere, out, err})
                if (fd >= 0) ::close(fd);
        }
    } restore{nowhere, out, err, quiet};
    call();
}

}  // namespace fw
