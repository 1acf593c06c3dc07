#include "platform/multimedia/sound_input.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/multimedia/alsa_pcm_library.h"
#include "platform/multimedia/midi_synth.h"
#include "platform/multimedia/mixer_api.h"

namespace fw {
namespace {

constexpr const char* kDefaultPcm = "default";

std::mutex g_opener_mutex;
SoundInput::Opener g_opener;

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_format_t AlsaFormat(const WAVEFORMATEX& format) {
    if (format.wFormatTag != WAVE_FORMAT_PCM)
        return SND_PCM_FORMAT_UNKNOWN;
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

// The PCM's state, the time it last started or stopped and the frames it holds, as its status
// gives them; false when it gives none.
struct PcmStatus {
    snd_pcm_state_t state = SND_PCM_STATE_OPEN;
    int64_t trigger_ns = 0;
    snd_pcm_uframes_t avail = 0;
};
bool StatusOf(snd_pcm_t* pcm, PcmStatus* out) {
    snd_pcm_status_t* status = nullptr;
    if (AlsaPcm().status_malloc(&status) < 0 || !status)
        return false;
    const bool read = AlsaPcm().status(pcm, status) == 0;
    if (read) {
        out->state = AlsaPcm().status_get_state(status);
        snd_htimestamp_t time{};
        AlsaPcm().status_get_trigger_htstamp(status, &time);
        out->trigger_ns = int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
        out->avail = AlsaPcm().status_get_avail(status);
    }
    AlsaPcm().status_free(status);
    return read;
}

// A card's capture PCM. An overrun loses what the card took while nobody read: what it held when it
// stopped and what came until it started again. That many frames of silence take their place, so
// that the sound keeps its time (it is stamped by counting samples) and stays with the picture.
class AlsaInput final : public SoundInput {
public:
    AlsaInput(snd_pcm_t* pcm, const WAVEFORMATEX& format, std::string name)
        : _pcm(pcm), _format(format), _name(std::move(name)) {
        snd_pcm_uframes_t buffer = 0, period = 0;
        if (AlsaPcm().get_params(_pcm, &buffer, &period) == 0 && period > 0)
            _chunk = period;
    }
    ~AlsaInput() override {
        AlsaPcm().drop(_pcm);
        AlsaPcm().close(_pcm);
    }
    bool Read(BYTE* data, size_t bytes) override {
        snd_pcm_uframes_t left = bytes / _format.nBlockAlign;
        while (left > 0) {
            if (_owed > 0) {
                const snd_pcm_uframes_t n = std::min<snd_pcm_uframes_t>(left, _owed);
                std::memset(data, _format.wBitsPerSample == 8 ? 0x80 : 0, size_t(n) * _format.nBlockAlign);
                data += size_t(n) * _format.nBlockAlign;
                left -= n;
                _owed -= n;
                continue;
            }
            // A read of a period does not start a card's own capture device, whose start threshold
            // snd_pcm_set_params leaves at the whole buffer: the capture is started here.
            if (!_started && !Start())
                return false;
            // No more than a period at a time: some plugins cannot hand over more than they buffer.
            const snd_pcm_sframes_t done = AlsaPcm().readi(_pcm, data, std::min(left, _chunk));
            if (done < 0) {
                if (done == -EPIPE) {
                    if (!Recover())
                        return false;
                    continue;
                }
                // A resumed or prepared PCM may not run yet.
                if (AlsaPcm().recover(_pcm, int(done), 1) < 0)
                    return false;
                _started = false;
                continue;
            }
            data += size_t(done) * _format.nBlockAlign;
            left -= snd_pcm_uframes_t(done);
        }
        return true;
    }
    void Restart() override {
        AlsaPcm().drop(_pcm);
        AlsaPcm().prepare(_pcm);
        _owed = 0;
        _started = false;
    }
    std::string Name() const override { return _name; }

private:
    // Starts the capture; one that already runs (a plugin that started it, a resumed card) is fine.
    bool Start() {
        PcmStatus status;
        if (AlsaPcm().start(_pcm) < 0 && !(StatusOf(_pcm, &status) && status.state == SND_PCM_STATE_RUNNING))
            return false;
        _started = true;
        return true;
    }

    // After an overrun: counts what was lost from the times the PCM stopped and started again, and
    // reads on.
    bool Recover() {
        PcmStatus stopped, started;
        const bool known = StatusOf(_pcm, &stopped) && stopped.state == SND_PCM_STATE_XRUN;
        if (AlsaPcm().recover(_pcm, -EPIPE, 1) < 0 || !Start())
            return false;
        if (known) {
            _owed = stopped.avail;
            if (StatusOf(_pcm, &started) && started.trigger_ns > stopped.trigger_ns && stopped.trigger_ns > 0)
                _owed += snd_pcm_uframes_t((started.trigger_ns - stopped.trigger_ns) * int64_t(_format.nSamplesPerSec) /
                                           1'000'000'000);
        }
        return true;
    }

    snd_pcm_t* _pcm;
    WAVEFORMATEX _format;
    std::string _name;
    snd_pcm_uframes_t _chunk = 1024;
    snd_pcm_uframes_t _owed = 0;  // frames of silence for what an overrun lost
    bool _started = false;        // since it was last prepared
};

bool Valid(const WAVEFORMATEX& format) {
    return AlsaFormat(format) != SND_PCM_FORMAT_UNKNOWN && format.nChannels > 0 && format.nSamplesPerSec > 0 &&
           format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8;
}

}  // namespace

void SoundInput::SetOpener(Opener opener) {
    std::lock_guard lock(g_opener_mutex);
    g_opener = std::move(opener);
}

bool SoundInput::Available() {
    {
        std::lock_guard lock(g_opener_mutex);
        if (g_opener)
            return true;
    }
    static const int quiet = snd_lib_error_set_handler(QuietAlsa);
    (void)quiet;
    snd_pcm_t* pcm = nullptr;
    if (AlsaPcm().open(&pcm, "default", SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) != 0)
        return false;
    AlsaPcm().close(pcm);
    return true;
}

std::unique_ptr<SoundInput> SoundInput::Open(const WAVEFORMATEX& format, std::string* error) {
    return OpenPcm(kDefaultPcm, format, error);
}

std::unique_ptr<SoundInput> SoundInput::OpenPcm(const std::string& pcm_name, const WAVEFORMATEX& format,
                                                std::string* error) {
    auto fail = [&](const char* why) -> std::unique_ptr<SoundInput> {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!Valid(format))
        return fail("The recording format is not one a sound card records.");
    {
        std::lock_guard lock(g_opener_mutex);
        if (g_opener) {
            std::unique_ptr<SoundInput> input = g_opener(format);
            return input ? std::move(input) : fail("The sound input is busy.");
        }
    }
    static const int quiet = snd_lib_error_set_handler(QuietAlsa);
    (void)quiet;
    snd_pcm_t* pcm = nullptr;
    if (AlsaPcm().open(&pcm, pcm_name.c_str(), SND_PCM_STREAM_CAPTURE, 0) != 0)
        return fail(pcm_name == kDefaultPcm ? "There is no sound input on this computer."
                                            : "The chosen sound input cannot be opened.");
    if (AlsaPcm().set_params(pcm, AlsaFormat(format), SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels,
                             format.nSamplesPerSec, 1, 200000) != 0) {
        AlsaPcm().close(pcm);
        return fail("The sound input does not record in this format.");
    }
    std::string name = "Sound input";
    snd_pcm_info_t* info = nullptr;
    if (AlsaPcm().info_malloc(&info) == 0) {
        if (AlsaPcm().info(pcm, info) == 0 && AlsaPcm().info_get_name(info))
            name = AlsaPcm().info_get_name(info);
        AlsaPcm().info_free(info);
    }
    return std::make_unique<AlsaInput>(pcm, format, name);
}

std::unique_ptr<SoundInput> SoundInput::OpenDevice(const std::string& device, const WAVEFORMATEX& format,
                                                   std::string* error) {
    if (device == "Software synthesiser" || SynthSelectedForRecording(device))
        return midi::OpenLoopback(format, error);
    // A card records through its own PCM, one with none of its own through the default input, as
    // no choice does. A chosen card that is not there records nothing rather than another card's sound.
    if (device.empty())
        return OpenPcm(kDefaultPcm, format, error);
    const std::optional<std::string> pcm = MixerCapturePcm(device);
    if (!pcm) {
        if (error)
            *error = "The chosen sound input is not on this computer.";
        return nullptr;
    }
    return OpenPcm(pcm->empty() ? kDefaultPcm : *pcm, format, error);
}

}  // namespace fw
