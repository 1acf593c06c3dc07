#pragma once

// The play-out ends of the simulated MPEG boards and boxes, plugged in while they live: the LSI
// board's decoder with the proxy filter its driver brings, the Morvek box's decoder (a render
// device) and the Pelko boxes' device filter with the transformer and multiplexer their driver
// brings. Each decoder writes the stream it receives to a file of its own and logs every control
// call and state change.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/object/types.h"

namespace fw::test {

class SimulatedMpegBoards {
public:
    explicit SimulatedMpegBoards(const std::filesystem::path& folder);
    ~SimulatedMpegBoards();
    SimulatedMpegBoards(const SimulatedMpegBoards&) = delete;
    SimulatedMpegBoards& operator=(const SimulatedMpegBoards&) = delete;

    // What each decoder received on its stream input, byte for byte (from its last start of the
    // stream: a new run from the stopped state begins the file again).
    std::filesystem::path LsiFile() const;
    std::filesystem::path MorvekFile() const;
    std::filesystem::path PelkoFile() const;

    std::vector<std::string> Log() const;
    int Count(const std::string& text) const;
    // The Morvek decoder's properties 133 and 135, the Pelko box's audio level (property 2).
    LONG MorvekMode() const;
    LONG MorvekOnScreen() const;
    LONG PelkoLevel() const;

    struct State;

private:
    std::shared_ptr<State> _state;
};

}  // namespace fw::test
