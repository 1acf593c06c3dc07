#pragma once

// Converts a picture for the engine in horizontal bands, on the calling thread and a few helpers of
// its own, so that the thread that delivers the pictures is not held up by the conversion. Each
// band is converted by the same conversion entry on the same lines as the whole picture would be:
// the bytes are those of one call over the whole picture.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/video/frame_descriptor.h"

namespace fw::mpeg {

class BandConverter {
public:
    using Convert = int32_t (*)(const FrameDescriptor* source, const FrameDescriptor* target, int32_t quality);

    // `helpers` threads besides the caller; 0 converts every picture whole on the caller's thread.
    explicit BandConverter(int helpers);
    ~BandConverter();
    BandConverter(const BandConverter&) = delete;
    BandConverter& operator=(const BandConverter&) = delete;

    // One call of `convert`, or one per band when the picture can be cut: an RGB source (24 or 32
    // bits, its planes filled) into a planar 4:2:0 target whose planes are all given and whose
    // height is a multiple of four lines a band. The result is the first failure, else the last
    // call's.
    int32_t Run(Convert convert, const FrameDescriptor& from, const FrameDescriptor& to, int32_t quality);

    // The bands a picture of `lines` lines is cut into, each a multiple of four lines.
    static std::vector<std::pair<int, int>> Bands(int lines, int count);

private:
    void Loop();

    std::vector<std::thread> _threads;
    std::mutex _lock;
    std::condition_variable _wake, _done;
    std::function<void(int)> _job;
    int _count = 0;        // jobs of the current picture
    int _next = 0;         // next job to be taken
    int _remaining = 0;    // jobs not yet finished
    uint64_t _picture = 0; // numbers the pictures, so that a helper takes each one once
    bool _quit = false;
};

}  // namespace fw::mpeg
