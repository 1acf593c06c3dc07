#pragma once

// The simulated MCI video driver of the VR10 cards, installed as "cardmci.dll" while it lives. It
// keeps the device's state (open, time format, window, exact seeking, mode and position) and its
// play list, refuses commands before the device is opened and entries whose file is no AVI, and
// plays the list by the program's clock. What it played of the list's video it writes, as it stops
// or reaches the end, to its output file as Motion-JPEG AVI. Every message is logged.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fw::test {

class SimulatedVr10Mci {
public:
    explicit SimulatedVr10Mci(const std::filesystem::path& folder);
    ~SimulatedVr10Mci();
    SimulatedVr10Mci(const SimulatedVr10Mci&) = delete;
    SimulatedVr10Mci& operator=(const SimulatedVr10Mci&) = delete;

    // What the card played out; written when a play ends.
    std::filesystem::path OutputFile() const;
    std::vector<std::string> Log() const;
    int Count(const std::string& text) const;
    void ClearLog();
    bool IsOpen() const;
    bool SeeksExactly() const;
    int PlayListSize() const;

    struct State;

private:
    std::shared_ptr<State> _state;
};

// The VR10 cards' play-out renderer, installed while it lives: Motion-JPEG pictures on its input 0
// go to the card's output (written, frame after frame, to its output file) and on, unchanged, to its
// output pin for the screen. Its output encoder takes the standards it offers, and the crossbar
// behind its input routes the card's decoder to the composite or (when the card has one) the
// S-Video output.
class SimulatedVr10Renderer {
public:
    SimulatedVr10Renderer(const std::filesystem::path& folder, bool with_svideo = true);
    ~SimulatedVr10Renderer();
    SimulatedVr10Renderer(const SimulatedVr10Renderer&) = delete;
    SimulatedVr10Renderer& operator=(const SimulatedVr10Renderer&) = delete;

    // The pictures the card put out, one JPEG after the other.
    std::filesystem::path OutputFile() const;
    int Frames() const;
    long Standard() const;
    // The output pin last routed and its input, -1 before.
    long RoutedOutput() const;
    long RoutedInput() const;
    std::vector<std::string> Log() const;

    struct State;

private:
    std::shared_ptr<State> _state;
};

}  // namespace fw::test
