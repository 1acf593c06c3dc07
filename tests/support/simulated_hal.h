#pragma once

// The simulated board of the hardware-abstraction server: the board driver the server's core reaches
// its boards through (and the playback root), plugged into the module list while it lives. The board has a
// capture device and a playback device. Its system keeps the server's states; while it runs in capture mode
// with a file name it writes what its input carries (a raw DV file, looped) into that file as a DV AVI, frame
// by frame at the program's clock, up to the capture limit, and offers every frame to the video stream's
// buffer sinks. In playback its two edit lists play their segments' files into a sink file of raw DV. Every
// call is logged; the parameters and the calls can be read back, and any call can be made to fail.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/object/guid.h"
#include "platform/object/hresult.h"

namespace fw::test {

struct SimulatedHalOptions {
    bool capture_device = true;
    bool playback_device = true;
    std::string capture_name = "Talverne Kanto DV";
    std::string playback_name = "Talverne Kanto DV Playback";
    // A further device of the capture class, listed before the board, that the program must skip.
    std::string foreign_capture_name;
    // The raw DV the board's input carries; without it the board writes black PAL frames.
    std::filesystem::path input;
    // Where playback writes what its video edit list plays.
    std::filesystem::path playback_sink;
    // The volume of the capture file (free bytes reported for the limit); 0 reads the real one.
    bool root_fails = false;
};

class SimulatedHal {
public:
    explicit SimulatedHal(SimulatedHalOptions options = {});
    ~SimulatedHal();
    SimulatedHal(const SimulatedHal&) = delete;
    SimulatedHal& operator=(const SimulatedHal&) = delete;

    // Every call the server answered, as "Object.Call(arguments)", in order.
    std::vector<std::string> Log() const;
    // Log lines that contain `text`.
    int Count(const std::string& text) const;
    void ClearLog();
    // A parameter of the object of class `object_class` at `index` (the system: GUID_NULL); NaN when
    // never set.
    double Parameter(const GUID& object_class, int index, const GUID& id) const;
    std::string StringParameter(const GUID& object_class, int index, const GUID& id) const;
    int SystemState() const;
    // Whether a device is still attached.
    bool Attached() const;
    // Frames written into the capture file so far.
    int64_t FramesWritten() const;
    // Makes every call whose log line contains `text` fail with `hr` (0 to stop).
    void FailCall(const std::string& text, HRESULT hr);
    // Waits until the capture writer has stopped.
    void WaitIdle();

    struct Board;

private:
    std::shared_ptr<Board> _board;
};

}  // namespace fw::test
