#pragma once

// Keeps the sound card's wave input running while a capture device shows its preview, so that the
// card's recording meter (read through the audio mixer) moves: one short buffer cycles on a thread of
// its own and its sound is thrown away. It measures nothing itself.

#include <memory>
#include <thread>

#include "platform/multimedia/wave_in.h"
#include "platform/system/sync.h"

namespace fw {

class WaveMeter {
public:
    static constexpr DWORD kBufferBytes = 882;  // 10 ms of 22050 Hz 16-bit stereo

    WaveMeter();
    ~WaveMeter();
    WaveMeter(const WaveMeter&) = delete;
    WaveMeter& operator=(const WaveMeter&) = delete;

    // False when already on or when the input cannot be opened.
    bool On();
    // False when already off.
    bool Off();

private:
    void ThreadMain();

    HWAVEIN _input = nullptr;
    Event _buffer_done{Event::Reset::kAuto};
    Event _stop{Event::Reset::kAuto};
    Event _stopped{Event::Reset::kAuto};
    WAVEHDR _header{};
    std::unique_ptr<std::thread> _thread;
    char _buffer[kBufferBytes] = {};
};

}  // namespace fw
