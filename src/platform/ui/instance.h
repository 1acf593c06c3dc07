#pragma once

// The per-user channel through which a second start of the program hands its command line to
// the first and ends. Its socket lies in the user's state folder, readable by the user alone,
// and a message from a process of another user is refused.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fw {

class InstanceChannel {
public:
    using Receiver = std::function<void(const std::vector<std::string>& args)>;

    // Becomes the first instance and listens: each message is handed to `receiver` on the UI
    // thread (through its loop). Null when another instance listens already or the socket
    // cannot be made; `error` says which.
    static std::unique_ptr<InstanceChannel> Listen(Receiver receiver, std::string* error = nullptr);
    // Hands `args` to the first instance; false when none listens or it did not take them.
    static bool SendToFirst(const std::vector<std::string>& args, std::string* error = nullptr);
    // Where the socket lies for the current HOME.
    static std::string SocketPath();

    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

private:
    struct State;
    explicit InstanceChannel(std::unique_ptr<State> state);
    std::unique_ptr<State> _state;
};

}  // namespace fw
