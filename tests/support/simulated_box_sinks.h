#pragma once

// The play-out ends of the simulated external boxes, plugged in while they live: the sink filters
// of the two Cirrus box models, each box's capture source (found by name among the filters, which
// answers the box's driver interface), and the Quillon box's renderer, listed among the render
// devices. Each sink writes what it receives to a file of its own (video on pin 0, audio on pin 1)
// and logs every control call; the renderer takes its parameter 0 only while stopped.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/object/types.h"

namespace fw::test {

class SimulatedBoxSinks {
public:
    explicit SimulatedBoxSinks(const std::filesystem::path& folder);
    ~SimulatedBoxSinks();
    SimulatedBoxSinks(const SimulatedBoxSinks&) = delete;
    SimulatedBoxSinks& operator=(const SimulatedBoxSinks&) = delete;

    // What the Cirrus sinks received: the MPEG program stream, byte for byte.
    std::filesystem::path PelkoBSinkFile() const;
    std::filesystem::path ClipcaseBSinkFile() const;
    // What the Quillon renderer received: raw video frames (as their media type says) and PCM.
    std::filesystem::path QuillonVideoFile() const;
    std::filesystem::path QuillonAudioFile() const;
    // The video format a box's renderer last connected with.
    int VideoWidth() const;
    int VideoHeight() const;
    DWORD VideoFourcc() const;
    int VideoBitCount() const;
    int QuillonFrames() const;
    LONG QuillonMode() const;
    // What the Ostrak card's render device received on its video input, and its audio prefilter.
    std::filesystem::path OstrakVideoFile() const;
    std::filesystem::path OstrakAudioFile() const;
    DWORD OstrakEnabled() const;

    std::vector<std::string> Log() const;
    int Count(const std::string& text) const;
    // The volume the sinks were last given (left, right).
    LONG Volume() const;

    struct State;

private:
    std::shared_ptr<State> _state;
};

}  // namespace fw::test
