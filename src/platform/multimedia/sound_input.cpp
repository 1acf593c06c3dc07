#include "platform/multimedia/sound_input.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <mutex>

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

class AlsaInput final : public SoundInput {
public:
    AlsaInput(snd_pcm_t* pcm, const WAVEFORMATEX& format, std::string name)
        : _pcm(pcm), _format(format), _name(std::move(name)) {
        snd_pcm_uframes_t buffer = 0, period = 0;
        if (snd_pcm_get_params(_pcm, &buffer, &period) == 0 && period > 0)
            _chunk = period;
    }
    ~AlsaInput() override {
        snd_pcm_drop(_pcm);
        snd_pcm_close(_pcm);
    }
    bool Read(BYTE* data, size_t bytes) override {
        snd_pcm_uframes_t left = bytes / _format.nBlockAlign;
        while (left > 0) {
            // No more than a period at a time: some plugins cannot hand over more than they buffer.
            const snd_pcm_sframes_t done = snd_pcm_readi(_pcm, data, std::min(left, _chunk));
            if (done < 0) {
                if (snd_pcm_recover(_pcm, int(done), 1) < 0)
                    return false;
                continue;
            }
            data += size_t(done) * _format.nBlockAlign;
            left -= snd_pcm_uframes_t(done);
        }
        return true;
    }
    void Restart() override {
        snd_pcm_drop(_pcm);
        snd_pcm_prepare(_pcm);
    }
    std::string Name() const override { return _name; }

private:
    snd_pcm_t* _pcm;
    WAVEFORMATEX _format;
    std::string _name;
    snd_pcm_uframes_t _chunk = 1024;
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
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) != 0)
        return false;
    snd_pcm_close(pcm);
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
    if (snd_pcm_open(&pcm, pcm_name.c_str(), SND_PCM_STREAM_CAPTURE, 0) != 0)
        return fail(pcm_name == kDefaultPcm ? "There is no sound input on this computer."
                                            : "The chosen sound input cannot be opened.");
    if (snd_pcm_set_params(pcm, AlsaFormat(format), SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels,
                           format.nSamplesPerSec, 1, 200000) != 0) {
        snd_pcm_close(pcm);
        return fail("The sound input does not record in this format.");
    }
    std::string name = "Sound input";
    snd_pcm_info_t* info = nullptr;
    if (snd_pcm_info_malloc(&info) == 0) {
        if (snd_pcm_info(pcm, info) == 0 && snd_pcm_info_get_name(info))
            name = snd_pcm_info_get_name(info);
        snd_pcm_info_free(info);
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
