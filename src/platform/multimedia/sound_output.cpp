/*
 * Plays PCM through an ALSA device or through an output that only keeps time. Open prefers an
 * installed opener, then the default card, then the silent output. Both outputs count the frames
 * written and derive the frames played from that count, one by the clock, the other by the
 * device's delay. A mutex guards the counts but is not held while Write blocks, so another thread
 * can ask for the position meanwhile.
 */
#include "platform/multimedia/sound_output.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/system/clock.h"

namespace fw {
namespace {

bool Playable(const WAVEFORMATEX& format) {
    const bool pcm = format.wFormatTag == WAVE_FORMAT_PCM || format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    return pcm && format.nChannels > 0 && format.nSamplesPerSec > 0 && format.nBlockAlign > 0;
}

// Takes samples at the format's rate on the program's clock, so that play takes as long as on a card.
class SilentOutput final : public SoundOutput {
public:
    explicit SilentOutput(const WAVEFORMATEX& format) : _format(format), _start_ms(Clock::TickMs64()) {}

    bool Write(const BYTE*, size_t bytes) override {
        const uint64_t frames = bytes / _format.nBlockAlign;
        uint64_t due_ms;
        {
            std::lock_guard lock(_mutex);
            // A gap (a pause, a starved stream) does not let later samples go through faster.
            const uint64_t now = Clock::TickMs64();
            // Once everything written has played, the timeline restarts at now, with
            // `_base_frames` holding the frames that came before it.
            if (EndMsLocked() < now) {
                _start_ms = now;
                _base_frames = _written;
            }
            _written += frames;
            due_ms = EndMsLocked();
        }
        // Like a card with a 100 ms buffer: a writer waits once the buffer is full.
        const uint64_t now = Clock::TickMs64();
        // At 44100 Hz, 22050 frames written to an idle output end 500 ms from now, so the writer
        // sleeps 400 ms.
        if (due_ms > now + kBufferMs)
            Clock::SleepMs(uint32_t(due_ms - now - kBufferMs));
        return true;
    }

    void Flush() override {
        std::lock_guard lock(_mutex);
        // Must come before the other two change, as it is worked out from them. The count falls
        // back to what has played, not to zero, so the position carries on.
        _written = PlayedLocked();
        _base_frames = _written;
        _start_ms = Clock::TickMs64();
    }

    uint64_t PlayedFrames() override {
        std::lock_guard lock(_mutex);
        return PlayedLocked();
    }

    bool IsSilent() const override { return true; }

private:
    static constexpr uint64_t kBufferMs = 100;
    uint64_t EndMsLocked() const {
        return _start_ms + (_written - _base_frames) * 1000 / _format.nSamplesPerSec;
    }
    uint64_t PlayedLocked() const {
        const uint64_t elapsed = Clock::TickMs64() - _start_ms;
        // The cap holds the position still when the stream starves: one second after 22050 frames
        // at 44100 Hz it is 22050, not 44100.
        return std::min(_written, _base_frames + elapsed * _format.nSamplesPerSec / 1000);
    }

    WAVEFORMATEX _format;
    std::mutex _mutex;
    uint64_t _start_ms;
    uint64_t _base_frames = 0;
    uint64_t _written = 0;
};

class AlsaOutput final : public SoundOutput {
public:
    // Takes over an opened and configured PCM, which the destructor stops without playing out its
    // queue and then closes.
    AlsaOutput(snd_pcm_t* pcm, const WAVEFORMATEX& format) : _pcm(pcm), _format(format) {}
    ~AlsaOutput() override {
        snd_pcm_drop(_pcm);
        snd_pcm_close(_pcm);
    }

    bool Write(const BYTE* data, size_t bytes) override {
        snd_pcm_uframes_t left = bytes / _format.nBlockAlign;
        while (left > 0) {
            const snd_pcm_sframes_t done = snd_pcm_writei(_pcm, data, left);
            if (done < 0) {
                // After an underrun, a suspend or an interrupted call the same samples are tried
                // again, since `data` and `left` have not moved. Other errors end the write.
                if (snd_pcm_recover(_pcm, int(done), 1) < 0)
                    return false;
                continue;
            }
            // The device may take fewer frames than offered, so the loop goes on from the first
            // one it left.
            data += size_t(done) * _format.nBlockAlign;
            left -= snd_pcm_uframes_t(done);
            std::lock_guard lock(_mutex);
            _written += uint64_t(done);
        }
        return true;
    }

    void Flush() override {
        snd_pcm_drop(_pcm);
        snd_pcm_prepare(_pcm);
        std::lock_guard lock(_mutex);
        _written = _played_base = PlayedLocked();
    }

    uint64_t PlayedFrames() override {
        std::lock_guard lock(_mutex);
        return PlayedLocked();
    }

    bool IsSilent() const override { return false; }

private:
    uint64_t PlayedLocked() {
        snd_pcm_sframes_t delay = 0;
        // A failed or negative delay counts as an empty queue, so every frame written then counts
        // as played.
        if (snd_pcm_delay(_pcm, &delay) < 0 || delay < 0)
            delay = 0;
        // The cap keeps the position from falling below `_played_base`: with 1000 written, a base
        // of 800 and a delay of 500, 200 count as queued and 800 as played.
        const uint64_t queued = std::min<uint64_t>(uint64_t(delay), _written - _played_base);
        return _written - queued;
    }

    snd_pcm_t* _pcm;
    WAVEFORMATEX _format;
    std::mutex _mutex;
    uint64_t _written = 0;
    uint64_t _played_base = 0;
};

snd_pcm_format_t AlsaFormat(const WAVEFORMATEX& format) {
    if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT)
        return SND_PCM_FORMAT_FLOAT_LE;
    switch (format.wBitsPerSample) {
        case 8:
            return SND_PCM_FORMAT_U8;
        case 16:
            return SND_PCM_FORMAT_S16_LE;
        case 24:
            return SND_PCM_FORMAT_S24_3LE;
        case 32:
            return SND_PCM_FORMAT_S32_LE;
        default:
            return SND_PCM_FORMAT_UNKNOWN;
    }
}

std::atomic<bool> g_card_allowed{true};

// ALSA reports a missing card on standard error; the fallback is the answer to that.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void SoundOutput::SetCardAllowed(bool allowed) {
    g_card_allowed = allowed;
}

namespace {
std::mutex g_opener_mutex;
SoundOutput::Opener g_opener;
}  // namespace

void SoundOutput::SetOpener(Opener opener) {
    std::lock_guard lock(g_opener_mutex);
    g_opener = std::move(opener);
}

std::unique_ptr<SoundOutput> SoundOutput::OpenSilent(const WAVEFORMATEX& format) {
    if (!Playable(format))
        return nullptr;
    return std::make_unique<SilentOutput>(format);
}

std::unique_ptr<SoundOutput> SoundOutput::Open(const WAVEFORMATEX& format) {
    if (!Playable(format))
        return nullptr;
    {
        std::lock_guard lock(g_opener_mutex);
        // The opener runs with the mutex held, so it must not call Open or SetOpener itself.
        if (g_opener)
            return g_opener(format);
    }
    const snd_pcm_format_t alsa_format = AlsaFormat(format);
    snd_pcm_t* pcm = nullptr;
    static const int quiet = snd_lib_error_set_handler(QuietAlsa);
    (void)quiet;
    if (g_card_allowed && alsa_format != SND_PCM_FORMAT_UNKNOWN &&
        snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) == 0) {
        // The 1 lets ALSA resample a rate the card lacks; 200000 is the wanted latency in
        // microseconds, 8820 frames at 44100 Hz. If this fails, no AlsaOutput owns the PCM yet, so
        // it is closed here.
        if (snd_pcm_set_params(pcm, alsa_format, SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels,
                               format.nSamplesPerSec, 1, 200000) == 0)
            return std::make_unique<AlsaOutput>(pcm, format);
        snd_pcm_close(pcm);
    }
    return OpenSilent(format);
}

}  // namespace fw
