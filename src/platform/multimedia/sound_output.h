#pragma once

// Sound out: PCM to the sound card through ALSA, or, with no card, to a silent output that takes the
// samples at the rate a card would, timed by the program's clock.

#include <functional>
#include <memory>
#include <string>

#include "platform/graph/formats.h"

namespace fw {

class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // Blocks while the device has no room, as a card does; false when the device failed.
    virtual bool Write(const BYTE* data, size_t bytes) = 0;
    // Drops what is queued and not yet played.
    virtual void Flush() = 0;
    // Frames handed to the device that it has played so far.
    virtual uint64_t PlayedFrames() = 0;
    virtual bool IsSilent() const = 0;

    // The card's default device, else the silent output. Null only for a format that cannot be played
    // (not PCM or float, no channels or rate).
    static std::unique_ptr<SoundOutput> Open(const WAVEFORMATEX& format);
    // Always the silent output.
    static std::unique_ptr<SoundOutput> OpenSilent(const WAVEFORMATEX& format);
    // Whether Open may use the card (true unless a test turned it off, to play as if there were none).
    static void SetCardAllowed(bool allowed);
    // What Open gives in place of the card and the silent output, for a playable format: a test's
    // twin of the device. An empty one gives the card back.
    using Opener = std::function<std::unique_ptr<SoundOutput>(const WAVEFORMATEX& format)>;
    static void SetOpener(Opener opener);
};

}  // namespace fw
