#pragma once

// The signal that a simulated device's analog input receives when it plays a file: the file's
// pictures and sound, decoded once through the program's own demultiplexer and decoders, then
// sampled as the device digitises them, at its own picture size, frame rate and sound rate.

#include <memory>
#include <string>
#include <vector>

#include "platform/graph/graph.h"

namespace fw::test {

class SimulatedSignal {
public:
    // The pictures and sound of an MPEG program stream, the first `most_seconds` of them; null with
    // `error` set when the file cannot be read or holds no pictures.
    static std::shared_ptr<const SimulatedSignal> Decode(const std::string& path, double most_seconds,
                                                         std::string* error);

    // The picture of the frame that starts at `time` and lasts `interval` (100 ns units, from the
    // start), scaled into a `width` x `height` YUY2 picture, top row first: the last picture of the
    // file that started by the middle of the frame; black once the file has ended.
    void DrawPicture(REFERENCE_TIME time, REFERENCE_TIME interval, BYTE* yuy2, LONG width, LONG height) const;
    // Sample `sample` of channel `channel` (0 or 1) at `rate` Hz; silence once the file has ended.
    int16_t SoundSample(LONGLONG sample, LONG rate, int channel) const;

    struct Picture {
        REFERENCE_TIME start = 0;
        std::vector<BYTE> yuy2;
    };

    LONG width = 0, height = 0;
    std::vector<Picture> pictures;  // in time order
    LONG sound_rate = 0;
    std::vector<int16_t> sound;  // interleaved stereo
};

}  // namespace fw::test
