#pragma once

// The simulated OLE capture server of the VR10 cards, registered under its ProgID while it lives.
// It keeps the card's properties, opens the card on a window, and records while capturing: frame by
// frame at the program's clock it reports progress through the registered callback, and at the
// time limit (or on stop) it ends the capture, reports it done and writes the frames into the file
// it was given as Motion-JPEG AVI, taken from its input. It refuses a file name while capturing and
// one whose folder does not exist, and calls before Open. Every call is logged.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/object/hresult.h"

namespace fw::test {

struct SimulatedVr10Options {
    // A Motion-JPEG AVI that the card's input carries; the capture takes its frames (looped when
    // the capture is longer).
    std::filesystem::path input;
    double frames_per_second = 25;
};

class SimulatedVr10Server {
public:
    explicit SimulatedVr10Server(SimulatedVr10Options options = {});
    ~SimulatedVr10Server();
    SimulatedVr10Server(const SimulatedVr10Server&) = delete;
    SimulatedVr10Server& operator=(const SimulatedVr10Server&) = delete;

    std::vector<std::string> Log() const;
    int Count(const std::string& text) const;
    void ClearLog();
    // A property by its dispatch id; 0 when never set.
    int32_t Property(int id) const;
    std::string FileName() const;
    bool IsOpen() const;
    bool IsCapturing() const;
    // Makes the member of this dispatch id answer `result` (0 to stop).
    void FailMember(int id, int32_t result);
    // Calls the registered callback as the server would, with another user value when `user` is
    // given.
    int32_t CallBack(int32_t mode, int32_t value, std::optional<int32_t> user = std::nullopt);
    // Waits until a capture that ended has written its file.
    void WaitIdle();

    struct State;

private:
    std::shared_ptr<State> _state;
};

}  // namespace fw::test
