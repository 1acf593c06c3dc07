// The second-start channel: a Unix socket in the user's state folder. A message is the
// argument count and each argument as a length and its bytes; the first instance answers one
// byte when it has taken them.

#include "platform/ui/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/object/trace.h"
#include "platform/system/user_folders.h"
#include "platform/ui/app.h"

namespace fw {

namespace {

constexpr std::uint32_t kMaxArgs = 256;
constexpr std::uint32_t kMaxArgBytes = 64 * 1024;
constexpr int kTimeoutMs = 5000;
constexpr char kAccepted = 1;

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof(address->sun_path)) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Reads exactly `size` bytes, waiting at most the time-out for each part.
bool ReadAll(int fd, void* buffer, std::size_t size) {
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kTimeoutMs) <= 0) return false;
        const ssize_t n = read(fd, out, size);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const void* buffer, std::size_t size) {
    const auto* in = static_cast<const char*>(buffer);
    while (size > 0) {
        const ssize_t n = send(fd, in, size, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        in += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadArgs(int fd, std::vector<std::string>* args) {
    std::uint32_t count = 0;
    if (!ReadAll(fd, &count, sizeof(count)) || count > kMaxArgs) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t length = 0;
        if (!ReadAll(fd, &length, sizeof(length)) || length > kMaxArgBytes) return false;
        std::string arg(length, '\0');
        if (length && !ReadAll(fd, arg.data(), length)) return false;
        args->push_back(std::move(arg));
    }
    return true;
}

// Only a process of the same user may speak to us.
bool SameUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == getuid();
}

}  // namespace

struct InstanceChannel::State {
    int listen_fd = -1;
    int lock_fd = -1;
    int wake[2] = {-1, -1};
    std::string path;
    Receiver receiver;
    std::thread thread;
    std::atomic<bool> stop{false};

    void Serve() {
        while (!stop) {
            pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (stop || (fds[1].revents & POLLIN)) break;
            if (!(fds[0].revents & POLLIN)) continue;
            const int client = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::vector<std::string> args;
            if (!SameUser(client)) {
                fw::TracePrintf("InstanceChannel - refused a message from another user\n");
            } else if (ReadArgs(client, &args)) {
                WriteAll(client, &kAccepted, 1);
                Receiver handler = receiver;
                fw::RunOnUiThread([handler, args] {
                    if (handler) handler(args);
                });
            } else {
                fw::TracePrintf("InstanceChannel - a malformed message was refused\n");
            }
            close(client);
        }
    }
};

std::string InstanceChannel::SocketPath() { return GetUserFolder(UserFolder::kState) + "/instance.socket"; }

std::unique_ptr<InstanceChannel> InstanceChannel::Listen(Receiver receiver, std::string* error) {
    const std::string folder = GetUserFolder(UserFolder::kState, true);
    if (folder.empty()) {
        SetError(error, "The state folder cannot be made.");
        return nullptr;
    }
    chmod(folder.c_str(), 0700);
    auto state = std::make_unique<State>();
    state->path = SocketPath();
    sockaddr_un address;
    if (!FillAddress(state->path, &address)) {
        SetError(error, "The socket path is too long: " + state->path);
        return nullptr;
    }
    // Two starts at once: the lock decides which one listens.
    const std::string lock_path = folder + "/instance.lock";
    state->lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (state->lock_fd < 0 || flock(state->lock_fd, LOCK_EX | LOCK_NB) != 0) {
        if (state->lock_fd >= 0) close(state->lock_fd);
        SetError(error, "Another instance is running.");
        return nullptr;
    }
    // A socket left by an instance that died is removed; one that answers means another runs.
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe >= 0) {
        const bool answered = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        close(probe);
        if (answered) {
            close(state->lock_fd);
            SetError(error, "Another instance is running.");
            return nullptr;
        }
    }
    unlink(state->path.c_str());
    state->listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const mode_t old_mask = umask(0077);
    const bool bound = state->listen_fd >= 0 && bind(state->listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    umask(old_mask);
    if (!bound || listen(state->listen_fd, 8) != 0 || pipe2(state->wake, O_CLOEXEC) != 0) {
        SetError(error, std::string("The instance socket cannot be made: ") + std::strerror(errno));
        if (state->listen_fd >= 0) close(state->listen_fd);
        close(state->lock_fd);
        return nullptr;
    }
    state->receiver = std::move(receiver);
    State* raw = state.get();
    state->thread = std::thread([raw] { raw->Serve(); });
    return std::unique_ptr<InstanceChannel>(new InstanceChannel(std::move(state)));
}

InstanceChannel::InstanceChannel(std::unique_ptr<State> state) : _state(std::move(state)) {}

InstanceChannel::~InstanceChannel() {
    _state->stop = true;
    const char byte = 0;
    if (write(_state->wake[1], &byte, 1) < 0) {
        fw::TracePrintf("InstanceChannel - could not wake the listener\n");
    }
    if (_state->thread.joinable()) _state->thread.join();
    close(_state->listen_fd);
    close(_state->wake[0]);
    close(_state->wake[1]);
    unlink(_state->path.c_str());
    close(_state->lock_fd);
}

bool InstanceChannel::SendToFirst(const std::vector<std::string>& args, std::string* error) {
    sockaddr_un address;
    const std::string path = SocketPath();
    if (!FillAddress(path, &address)) {
        SetError(error, "The socket path is too long: " + path);
        return false;
    }
    if (args.size() > kMaxArgs) {
        SetError(error, "Too many arguments.");
        return false;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        if (fd >= 0) close(fd);
        SetError(error, "No instance is running.");
        return false;
    }
    if (!SameUser(fd)) {
        close(fd);
        SetError(error, "The instance socket belongs to another user.");
        return false;
    }
    bool ok = true;
    const auto count = static_cast<std::uint32_t>(args.size());
    ok = WriteAll(fd, &count, sizeof(count));
    for (const auto& arg : args) {
        if (!ok) break;
        if (arg.size() > kMaxArgBytes) {
            ok = false;
            break;
        }
        const auto length = static_cast<std::uint32_t>(arg.size());
        ok = WriteAll(fd, &length, sizeof(length)) && WriteAll(fd, arg.data(), arg.size());
    }
    char answer = 0;
    ok = ok && ReadAll(fd, &answer, 1) && answer == kAccepted;
    close(fd);
    if (!ok) SetError(error, "The running instance did not take the message.");
    return ok;
}

}  // namespace fw
