#pragma once

#include <memory>
#include <string>

namespace fw {

// Keeps the system from suspending or idling into sleep while it lives (a recording or a long
// render), by asking the login manager for an inhibitor lock. Best effort: where there is no login
// manager IsActive is false and Status says why.
class KeepAwake {
public:
    explicit KeepAwake(const std::string& reason);
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    bool IsActive() const;
    const std::string& Status() const { return _status; }

private:
    struct Holder;
    std::unique_ptr<Holder> _holder;
    std::string _status;
};

}  // namespace fw
