/*
 * Formats diagnostic text on the stack and appends it to a log file through a descriptor that
 * threads read without locking. Both print functions go through Emit, the timed one with a clock
 * prefix. Open and Close swap the atomic descriptor under a mutex that also guards the path; -1
 * means closed.
 */
#include "platform/object/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace fw {
namespace {

std::atomic<int> g_log{-1};
std::mutex g_open_lock;  // guards opening, closing and the path; writers take no lock
std::string g_path;

int Emit(const char* prefix, const char* format, va_list args) {
    char text[trace::kMaxText + 1 + 16];
    size_t prefix_length = 0;
    if (prefix) {
        prefix_length = std::strlen(prefix);
        std::memcpy(text, prefix, prefix_length);
    }
    // vsnprintf returns the full length even when it cuts the text. With a 9-character stamp and
    // 600 characters of text, 520 bytes are kept and 609 is returned.
    const int length = std::vsnprintf(text + prefix_length, trace::kMaxText + 1, format, args);
    if (length < 0) return length;
    const size_t kept = prefix_length + std::min<size_t>(size_t(length), trace::kMaxText);
    const int fd = g_log.load(std::memory_order_acquire);
    if (fd >= 0) {
        size_t written = 0;
        while (written < kept) {
            // A short write continues where it stopped and EINTR retries; another error drops the
            // rest.
            const ssize_t n = ::write(fd, text + written, kept - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            written += size_t(n);
        }
    }
    return int(prefix_length) + length;
}

}  // namespace

int TracePrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = Emit(nullptr, format, args);
    va_end(args);
    return length;
}

int TracePrintfTimed(const char* format, ...) {
    char stamp[16];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%H:%M:%S ", &local);
    va_list args;
    va_start(args, format);
    const int length = Emit(stamp, format, args);
    va_end(args);
    return length;
}

namespace trace {

bool Open(const std::string& path) {
    std::lock_guard guard(g_open_lock);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    // Swapped before the old one is closed, so later writers load the new descriptor. A failed
    // open stores -1, which leaves the log closed.
    const int old = g_log.exchange(fd, std::memory_order_acq_rel);
    if (old >= 0) ::close(old);
    g_path = fd >= 0 ? path : std::string();
    return fd >= 0;
}

void Close() {
    std::lock_guard guard(g_open_lock);
    const int old = g_log.exchange(-1, std::memory_order_acq_rel);
    if (old >= 0) ::close(old);
    g_path.clear();
}

bool IsOpen() { return g_log.load(std::memory_order_acquire) >= 0; }

std::string Path() {
    std::lock_guard guard(g_open_lock);
    return g_path;
}

}  // namespace trace
}  // namespace fw
