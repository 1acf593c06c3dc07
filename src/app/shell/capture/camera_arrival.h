#pragma once

#include <string>

namespace fw {

// An AutoPlay event of the system and the program's handler for it. The handler is registered
// under the AutoPlay root of the local machine: its description under "Handlers", and its name as
// a value of the event under "EventHandlers", beside whatever other programs listed there.
class XPEventHandler {
public:
    static constexpr const char* kAutoPlayRoot =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers";

    XPEventHandler(std::string event_name, std::string handler_name)
        : _event_name(std::move(event_name)), _handler_name(std::move(handler_name)) {}
    virtual ~XPEventHandler() = default;

    // Writes the handler's description.
    virtual void Register() = 0;
    // Lists the handler for the event. Other programs' handlers of the event stay listed.
    void SetAsHandler();

    const std::string& GetEventName() const { return _event_name; }
    const std::string& GetHandlerName() const { return _handler_name; }

protected:
    std::string _event_name;
    std::string _handler_name;
};

// The program as the handler of a digital video camera being plugged in.
class VideoCameraArrivalEventHandler : public XPEventHandler {
public:
    static constexpr const char* kEventName = "VideoCameraArrival";
    static constexpr const char* kHandlerName = "TLVNVideoCameraArrival";
    static constexpr const char* kFriendlyName = "Talverne Framewell";
    static constexpr const char* kProgId = "Shell.HWEventHandlerShellExecute";

    VideoCameraArrivalEventHandler() : XPEventHandler(kEventName, kHandlerName) {}
    // The icon and the start command are the running program's path, so a moved program is
    // repaired at its next start.
    void Register() override;
};

// At start-up: registers the camera handler and makes it a handler of the event. Registry
// failures are ignored.
void RegisterVideoCameraArrivalHandler();

}  // namespace fw
