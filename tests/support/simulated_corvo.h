#pragma once

// The simulated Corvo add-on: its analog output is a kernel-streaming renderer, listed among the
// render devices as "Talverne Framewell Corvo WDM Renderer" while the twin lives. Its input pin 0
// takes decoded pictures and pin 1 PCM; it takes them at their times from the start of the run,
// writes the pictures and the sound to files of their own, logs every call, and tells the graph
// when both streams have ended.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/object/types.h"

namespace fw::test {

class SimulatedCorvo {
public:
    explicit SimulatedCorvo(const std::filesystem::path& folder);
    ~SimulatedCorvo();
    SimulatedCorvo(const SimulatedCorvo&) = delete;
    SimulatedCorvo& operator=(const SimulatedCorvo&) = delete;

    std::filesystem::path VideoFile() const;
    std::filesystem::path AudioFile() const;
    // The connected picture format and the pictures received.
    int Width() const;
    int Height() const;
    int Frames() const;
    // The pictures' layout in ffmpeg's words ("bgr24", "yuyv422"...), and whether their rows run
    // from the bottom up.
    std::string PixelFormat() const;
    bool BottomUp() const;
    // Both streams reached their end.
    bool Ended() const;
    std::vector<std::string> Log() const;

    struct State;

private:
    std::shared_ptr<State> _state;
    int _key = 0;
};

}  // namespace fw::test
