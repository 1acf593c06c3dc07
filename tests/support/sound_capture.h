#pragma once

// The sound card's twin for tests (header only: several test programs use it): while one exists,
// every sound renderer that opens its device gets an output that takes the samples at a card's
// pace, as the silent output does, and keeps every byte handed to it.

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/multimedia/sound_output.h"

namespace fw::test {

class SoundCapture {
public:
    SoundCapture() : _shared(std::make_shared<Shared>()) {
        std::shared_ptr<Shared> shared = _shared;
        SoundOutput::SetOpener([shared](const WAVEFORMATEX& format) -> std::unique_ptr<SoundOutput> {
            std::unique_ptr<SoundOutput> paced = SoundOutput::OpenSilent(format);
            if (!paced)
                return nullptr;
            {
                std::lock_guard lock(shared->mutex);
                shared->format = format;
            }
            return std::make_unique<Output>(shared, std::move(paced));
        });
    }
    ~SoundCapture() { SoundOutput::SetOpener({}); }
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    // Forgets what was captured so far.
    void Clear() {
        std::lock_guard lock(_shared->mutex);
        _shared->bytes.clear();
    }
    // The captured bytes as 16-bit values (the preview plays 16-bit PCM).
    std::vector<int16_t> Samples16() {
        std::lock_guard lock(_shared->mutex);
        std::vector<int16_t> values(_shared->bytes.size() / 2);
        std::memcpy(values.data(), _shared->bytes.data(), values.size() * 2);
        return values;
    }
    size_t Bytes() {
        std::lock_guard lock(_shared->mutex);
        return _shared->bytes.size();
    }
    // The format of the device opened last.
    WAVEFORMATEX Format() {
        std::lock_guard lock(_shared->mutex);
        return _shared->format;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::vector<uint8_t> bytes;
        WAVEFORMATEX format{};
    };

    class Output final : public SoundOutput {
    public:
        Output(std::shared_ptr<Shared> shared, std::unique_ptr<SoundOutput> paced)
            : _shared(std::move(shared)), _paced(std::move(paced)) {}
        bool Write(const BYTE* data, size_t bytes) override {
            {
                std::lock_guard lock(_shared->mutex);
                _shared->bytes.insert(_shared->bytes.end(), data, data + bytes);
            }
            return _paced->Write(data, bytes);
        }
        void Flush() override { _paced->Flush(); }
        uint64_t PlayedFrames() override { return _paced->PlayedFrames(); }
        bool IsSilent() const override { return true; }

    private:
        std::shared_ptr<Shared> _shared;
        std::unique_ptr<SoundOutput> _paced;
    };

    std::shared_ptr<Shared> _shared;
};

}  // namespace fw::test
