#pragma once

// Sound in: PCM from a sound card's capture device through ALSA, or from a test's twin.
// With no card there is no input: Open answers null and says why.

#include <functional>
#include <memory>
#include <string>

#include "platform/graph/formats.h"

namespace fw {

class SoundInput {
public:
    virtual ~SoundInput() = default;

    // Fills `bytes` (whole blocks) as the card delivers them, blocking until they are there; false when
    // the device failed.
    virtual bool Read(BYTE* data, size_t bytes) = 0;
    // Drops what the device holds and starts again from now.
    virtual void Restart() = 0;
    // The device's name as a user knows it (at most 31 characters are shown).
    virtual std::string Name() const = 0;

    // The card's default input in `format` (PCM), else null with the reason in `error`.
    static std::unique_ptr<SoundInput> Open(const WAVEFORMATEX& format, std::string* error = nullptr);
    // The input of the mixer device of that product name: the software synthesiser's sound while the
    // synthesiser is its chosen recording source (always for the synthesiser's own device), else what
    // the card records through its own capture PCM, from the input its recording control selects. A
    // name that is no card's gives the default input, as Open does.
    static std::unique_ptr<SoundInput> OpenDevice(const std::string& device, const WAVEFORMATEX& format,
                                                  std::string* error = nullptr);
    // The ALSA capture PCM of that name in `format`, else null with the reason in `error`.
    static std::unique_ptr<SoundInput> OpenPcm(const std::string& pcm, const WAVEFORMATEX& format,
                                               std::string* error = nullptr);
    // Whether Open can give an input now.
    static bool Available();
    // What Open gives in place of the card (a test's twin); an empty one gives the card back.
    using Opener = std::function<std::unique_ptr<SoundInput>(const WAVEFORMATEX& format)>;
    static void SetOpener(Opener opener);
};

}  // namespace fw
