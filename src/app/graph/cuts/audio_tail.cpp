/*
 * Mixed float audio becomes the movie's integer PCM through a filter chain grown from the mixer
 * towards a converter, which the object itself wraps as an EFilter. Create makes that converter
 * first and keeps its control interface, then adds a surround encoder and a rate converter as the
 * format requires, and finishes with the link into the converter. LoadClips uses the kept
 * interface to report the playing time, so it has an effect only once Create has obtained it.
 */
#include "app/graph/cuts/audio_tail.h"

#include "app/foundation/timecode.h"
#include "app/model/clip_list.h"
#include "app/model/movie_format.h"
#include "app/model/track_info.h"
#include "common/interfaces/audio_chain.h"

namespace fw {

namespace {

// The full-quality render mode, in which a surround playback setting does not matter.
constexpr int kRenderMode = 2;
constexpr const char* kSixChannelCompression = "AC3 5.1";

IFloat2PCM* Converter(const ComPtr<IUnknown>& control) {
    return static_cast<IFloat2PCM*>(control.Get());
}

}  // namespace

EAudioTail::EAudioTail() = default;
// A copy holds a reference to the same converter interface, so a duration set through one object
// reaches the filter that both share.
EAudioTail::EAudioTail(const EAudioTail& other) : EFilter(other), _control(other._control) {}
EAudioTail& EAudioTail::operator=(const EAudioTail& other) {
    EFilter::operator=(other);
    _control = other._control;
    return *this;
}
EAudioTail::~EAudioTail() = default;

// Once the control is dropped, LoadClips returns 1 without doing anything until Create succeeds in
// fetching a new one.
void EAudioTail::Reset() {
    _control = nullptr;
    EFilter::Reset();
}

int EAudioTail::Create(EGraphBuilder& graph, EFilter& mixer, const MovieFormat& format, int mode) {
    if (!mixer.IsValid())
        return 0;
    if (!CoCreateInstance(graph, CLSID_Float2PCM, "Float2PCM", 0))
        return 0;
    ComPtr<IFloat2PCM> converter;
    if (!QueryInterface(IFloat2PCM::kIid, &converter, "IFloat2PCM", 0) || !converter)
        return 0;
    _control = converter;
    // Told always, not only behind a rate converter: a format of another sample size must not get
    // 16-bit samples.
    converter->SetSampleSize(format.GetBitsPerSample());

    EFilter* upstream = &mixer;
    EFilter surround;
    // Six-channel AC3 rules the encoder out in each mode. For other compressions, surround
    // playback in mode 0 skips it, while the same format in mode 2 gets it.
    bool want_surround = format.GetAudioCompression() != kSixChannelCompression;
    if (format.IsSurroundPlayback() && mode != kRenderMode)
        want_surround = false;
    if (want_surround) {
        if (!surround.CoCreateInstance(graph, CLSID_SurroundEncode, "SurroundEncode", 0))
            return 0;
        // The interface is optional: without it the encoder stays in the chain with its mode
        // unset, whereas a missing encoder or a failed link ends Create.
        ComPtr<ISurroundEncode> encode;
        if (surround.QueryInterface(ISurroundEncode::kIid, &encode, "ISurroundEncode", 0) && encode &&
            format.GetPanningMode() == 1)
            encode->SetMode(1);
        if (!upstream->ConnectTo(surround, 0, 0, nullptr, 0))
            return 0;
        upstream = &surround;
    }

    // The mixing rate is read from the connected input pin of the last filter, so the surround
    // link above has to be made first.
    CMediaType mixing;
    if (!upstream->GetInputPin(0).ConnectionMediaType(&mixing))
        return 0;
    const WAVEFORMATEX* mixing_format = MediaTypeUtil::GetWaveFormat(mixing);
    if (!mixing_format)
        return 0;
    if (static_cast<int32_t>(mixing_format->nSamplesPerSec) == format.GetSampleRate())
        return upstream->ConnectTo(*this, 0, 0, nullptr, 0) ? 1 : 0;

    EFilter rate_converter;
    if (!rate_converter.CoCreateInstance(graph, CLSID_AudioVariSpeed, "AudioVariSpeed", 0))
        return 0;
    ComPtr<IAudioVariSpeed> speed;
    if (!rate_converter.QueryInterface(IAudioVariSpeed::kIid, &speed, "IAudioVariSpeed", 0) || !speed)
        return 0;
    speed->SetOutputRate(format.GetSampleRate());
    if (!upstream->ConnectTo(rate_converter, 0, 0, nullptr, 0))
        return 0;
    // Starts from the mixing type, so the sample width stays and only rate, channels and the
    // derived sizes change. With 32-bit samples, 2 channels and 44100 Hz, the block is 2 * 32 / 8
    // = 8 bytes and the byte rate 352800.
    CMediaType output(mixing);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(output.pbFormat);
    wave->nSamplesPerSec = static_cast<DWORD>(format.GetSampleRate());
    wave->nChannels = static_cast<WORD>(format.GetChannels());
    wave->nBlockAlign = static_cast<WORD>(wave->nChannels * wave->wBitsPerSample / 8);
    wave->nAvgBytesPerSec = wave->nSamplesPerSec * wave->nBlockAlign;
    return rate_converter.ConnectTo(*this, 0, 0, &output, 0) ? 1 : 0;
}

int EAudioTail::LoadClips(ClipList* clips) {
    if (!clips || !_control)
        return 1;
    // The clips are cloned into a private list so that leaving out the menu and updating the times
    // does not touch the caller's list.
    RefPtr<ClipList> without_menus(new ClipList);
    for (const auto& clip : clips->Clips()) {
        if (clip->MatchesTrack(track::kNotMenu))
            without_menus->AddTail(clip->Clone());
    }
    without_menus->UpdateTimes(true);
    const Timecode duration = without_menus->GetDuration();
    Converter(_control)->SetDuration(duration.ToReferenceTime());
    return 1;
}

}  // namespace fw
