#include "components/audioscene/audio_scene_analyzer.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include "platform/graph/formats.h"
#include "platform/graph/uuids.h"
#include "platform/object/trace.h"

namespace fw::audioscene {
namespace {

constexpr const char* kModuleFile = "AudioSceneAnalyzer.ax";
// A beat's strength is the strongest onset measure within this many hops (46 ms) of it.
constexpr uint64_t kStrengthHops = 4;
// Hops whose level tells silence: about two seconds.
constexpr uint64_t kLevelHops = 172;
// The tracker weighs several seconds of sound, so after a change of tempo it keeps the old beat
// for a while. A fresh tracker starts every second; when two in a row, having heard enough, hear
// another tempo, the older one replaces the running tracker. Beats wait this long (three seconds)
// so that those of a replaced tracker can still be taken back.
constexpr uint64_t kHoldHops = 258;
constexpr uint64_t kFreshEveryHops = 86;
constexpr uint64_t kFreshJudgedHops = 258;
constexpr size_t kHistoryHops = kHoldHops + kLevelHops + kStrengthHops + 1;
// A fresh tracker's tempo must differ from the running one's by this much, and agree with itself.
constexpr double kTempoChange = 0.06;
constexpr double kTempoAgree = 0.04;
// A noise floor far below hearing (-80 dB). Digital silence between sharp sounds throws the onset
// measure's compression off, and the tracker then loses beats that are plainly there.
constexpr float kDither = 1e-4f;

HRESULT CreateAnalyzer(IUnknown* outer, REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (outer != nullptr && iid != IUnknown::kIid)
        return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    CUnknown* made = AudioSceneAnalyzerFilter::CreateInstance(outer, &hr);
    if (made == nullptr)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    made->NonDelegatingAddRef();
    if (SUCCEEDED(hr))
        hr = made->NonDelegatingQueryInterface(iid, object);
    made->NonDelegatingRelease();
    return hr;
}

const ClassEntry kClasses[] = {{CLSID_AudioSceneAnalyzer, "Talverne Audio Scene Analyzer", CreateAnalyzer}};
const ModuleRecord kModule{kModuleFile, kClasses, {}};
const ModuleRegistration kRegistration{kModule};

bool PowerOfTwo(DWORD n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

class AudioSceneAnalyzerFilter::Tracker {
public:
    Tracker(int rate, int window, int hop, double threshold, double silence_db, double min_gap)
        : _rate(rate), _window(window), _hop(hop), _threshold(threshold), _min_gap(min_gap) {
        _main.tempo = NewTempo();
        _onset = new_aubio_onset("default", uint_t(window), uint_t(hop), uint_t(rate));
        _in = new_fvec(uint_t(hop));
        _beat = new_fvec(2);
        _onset_out = new_fvec(1);
        _silence_level = std::pow(10.0, silence_db / 20);
    }
    ~Tracker() {
        if (_main.tempo)
            del_aubio_tempo(_main.tempo);
        for (const Beats& fresh : _fresh)
            del_aubio_tempo(fresh.tempo);
        if (_previous.tempo)
            del_aubio_tempo(_previous.tempo);
        if (_onset)
            del_aubio_onset(_onset);
        del_fvec(_in);
        del_fvec(_beat);
        del_fvec(_onset_out);
    }
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;

    bool Ready() const { return _main.tempo && _onset && _in && _beat && _onset_out; }

    void Add(const float* mono, size_t count, std::vector<AudioScene>* found) {
        while (count > 0) {
            const size_t take = std::min(count, size_t(_hop) - _filled);
            std::copy(mono, mono + take, _in->data + _filled);
            _filled += take;
            mono += take;
            count -= take;
            if (_filled == size_t(_hop)) {
                Hop(found);
                _filled = 0;
            }
        }
    }

    // Beats still waiting for the hops after them, which hold their sound.
    void Finish(std::vector<AudioScene>* found) {
        while (!_main.pending.empty())
            Settle(found);
    }

private:
    struct Pending {
        double time;
        uint64_t hop;
        float tempo;
    };
    // A tracker and the beats it placed that are not yet settled.
    struct Beats {
        aubio_tempo_t* tempo = nullptr;
        uint64_t born = 0;
        std::deque<Pending> pending;
    };

    aubio_tempo_t* NewTempo() const {
        aubio_tempo_t* tempo = new_aubio_tempo("default", uint_t(_window), uint_t(_hop), uint_t(_rate));
        if (tempo) {
            aubio_tempo_set_threshold(tempo, smpl_t(_threshold));
            // Silence is told here, over two seconds; the tracker's own test of each hop would
            // drop every beat that falls a hop before or after its sound.
            aubio_tempo_set_silence(tempo, -1000);
        }
        return tempo;
    }

    void Track(Beats* beats) {
        aubio_tempo_do(beats->tempo, _in, _beat);
        // The tracker places a beat where it expects it, often a hop before its sound arrives.
        // It counts time from its own start.
        if (_beat->data[0] != 0)
            beats->pending.push_back({double(aubio_tempo_get_last_s(beats->tempo)) + double(beats->born) * _hop / _rate,
                                      _hops - 1, float(aubio_tempo_get_bpm(beats->tempo))});
    }

    static bool SameTempo(double a, double b, double within) {
        return std::abs(a - b) <= within * b || std::abs(a - 2 * b) <= within * 2 * b ||
               std::abs(2 * a - b) <= within * b;
    }

    // Whether a fresh tracker that has heard enough steadily hears, in sound and not silence, a
    // tempo other than the running tracker's.
    bool HearsAnotherTempo(const Beats& fresh) const {
        const std::deque<Pending>& heard = fresh.pending;
        if (heard.size() < 2 || MaxLevel(fresh.born, _hops) < _silence_level)
            return false;
        for (const Pending& beat : heard)
            if (!SameTempo(beat.tempo, heard.back().tempo, kTempoAgree))
                return false;
        return !SameTempo(heard.back().tempo, double(aubio_tempo_get_bpm(_main.tempo)), kTempoChange);
    }

    // Two fresh trackers in a row that hear the same new tempo: the older one replaces the running
    // tracker, and its beats take the place of those still held.
    void Judge(Beats judged) {
        if (_previous.tempo && HearsAnotherTempo(judged) && HearsAnotherTempo(_previous) &&
            SameTempo(judged.pending.back().tempo, _previous.pending.back().tempo, kTempoAgree)) {
            const double from = _previous.pending.front().time - 0.5 * 60 / _previous.pending.back().tempo;
            while (!_main.pending.empty() && _main.pending.back().time >= from)
                _main.pending.pop_back();
            for (const Pending& beat : _previous.pending)
                _main.pending.push_back(beat);
            del_aubio_tempo(_main.tempo);
            _main.tempo = _previous.tempo;
            _main.born = _previous.born;
            _previous = {};
            del_aubio_tempo(judged.tempo);
            return;
        }
        if (_previous.tempo)
            del_aubio_tempo(_previous.tempo);
        _previous = std::move(judged);
    }

    double MaxLevel(uint64_t from, uint64_t to) const {
        const uint64_t first = _hops - _levels.size();
        double level = 0;
        for (uint64_t h = std::max(from, first); h < std::min(to, _hops); ++h)
            level = std::max(level, _levels[size_t(h - first)]);
        return level;
    }

    void Hop(std::vector<AudioScene>* found) {
        double energy = 0;
        for (int i = 0; i < _hop; ++i) {
            energy += double(_in->data[i]) * _in->data[i];
            _noise = _noise * 1664525u + 1013904223u;
            _in->data[i] += kDither * (float(_noise >> 8) / float(1 << 24) - 0.5f);
        }
        aubio_onset_do(_onset, _in, _onset_out);
        _onsets.push_back(std::max(0.0, double(aubio_onset_get_descriptor(_onset))));
        _levels.push_back(std::sqrt(energy / _hop));
        if (_onsets.size() > kHistoryHops) {
            _onsets.pop_front();
            _levels.pop_front();
        }
        ++_hops;
        if (_hops % kFreshEveryHops == 0)
            if (aubio_tempo_t* tempo = NewTempo())
                _fresh.push_back({tempo, _hops - 1, {}});
        Track(&_main);
        for (Beats& fresh : _fresh)
            Track(&fresh);
        if (_previous.tempo)
            Track(&_previous);
        while (!_fresh.empty() && _fresh.front().born + kFreshJudgedHops <= _hops) {
            Beats judged = std::move(_fresh.front());
            _fresh.pop_front();
            Judge(std::move(judged));
        }
        while (!_main.pending.empty() && _main.pending.front().hop + kHoldHops <= _hops - 1)
            Settle(found);
    }

    // The oldest pending beat, judged by the hops around it.
    void Settle(std::vector<AudioScene>* found) {
        const Pending beat = _main.pending.front();
        _main.pending.pop_front();
        const uint64_t first = _hops - _onsets.size();
        double strength = 0;
        for (uint64_t h = std::max(first, beat.hop - std::min(beat.hop, kStrengthHops));
             h < _hops && h <= beat.hop + kStrengthHops; ++h)
            strength = std::max(strength, _onsets[size_t(h - first)]);
        const uint64_t end = beat.hop + kStrengthHops + 1;
        const double level = MaxLevel(end - std::min(end, kLevelHops), end);
        // A beat that the tracker carries on into silence marks nothing in the sound.
        if (beat.time < 0 || level < _silence_level || (_last_beat >= 0 && beat.time - _last_beat < _min_gap))
            return;
        _last_beat = beat.time;
        found->push_back({beat.time, strength > 0 ? strength : level, beat.tempo, 0});
    }

    int _rate;
    int _window;
    int _hop;
    double _threshold;
    double _min_gap;
    Beats _main;
    std::deque<Beats> _fresh;
    // The fresh tracker judged last, still listening.
    Beats _previous;
    aubio_onset_t* _onset;
    fvec_t* _in;
    fvec_t* _beat;
    fvec_t* _onset_out;
    size_t _filled = 0;
    uint64_t _hops = 0;
    // The onset measure and level of the latest hops, newest last.
    std::deque<double> _onsets, _levels;
    double _last_beat = -1;
    double _silence_level = 0;
    uint32_t _noise = 1;
};

CUnknown* AudioSceneAnalyzerFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    return new AudioSceneAnalyzerFilter(outer, hr);
}

AudioSceneAnalyzerFilter::AudioSceneAnalyzerFilter(IUnknown* outer, HRESULT* hr)
    : CTransInPlaceFilter("AudioSceneAnalyzer", outer, CLSID_AudioSceneAnalyzer, hr, false) {}

AudioSceneAnalyzerFilter::~AudioSceneAnalyzerFilter() = default;

HRESULT AudioSceneAnalyzerFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IAudioSceneAnalyzer::kIid)
        return GetInterface(static_cast<IAudioSceneAnalyzer*>(this), object);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT AudioSceneAnalyzerFilter::CheckInputType(const CMediaType* mt) {
    if (mt == nullptr)
        return E_POINTER;
    if (mt->majortype != MEDIATYPE_Audio || mt->formattype != FORMAT_WaveFormatEx || mt->Format() == nullptr ||
        mt->FormatLength() < sizeof(WAVEFORMATEX))
        return S_FALSE;
    WAVEFORMATEX wfx;
    std::memcpy(&wfx, mt->Format(), sizeof wfx);
    if (wfx.nChannels == 0 || wfx.nSamplesPerSec < 8000 || wfx.nSamplesPerSec > 192000)
        return S_FALSE;
    const bool pcm16 = wfx.wFormatTag == WAVE_FORMAT_PCM && wfx.wBitsPerSample == 16;
    const bool float32 = wfx.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && wfx.wBitsPerSample == 32;
    if (!pcm16 && !float32)
        return S_FALSE;
    return wfx.nBlockAlign == wfx.nChannels * wfx.wBitsPerSample / 8 ? S_OK : S_FALSE;
}

HRESULT AudioSceneAnalyzerFilter::GetMediaType(int position, CMediaType* mt) {
    if (position != 0 || m_pInput == nullptr || !m_pInput->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    *mt = m_pInput->CurrentMediaType();
    return S_OK;
}

HRESULT AudioSceneAnalyzerFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) {
    if (direction == PINDIR_INPUT) {
        std::lock_guard lock(_lock);
        std::memcpy(&_format, mt->Format(), sizeof _format);
        _float = _format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
        _tracker.reset();
    }
    return S_OK;
}

HRESULT AudioSceneAnalyzerFilter::StartStreaming() {
    std::lock_guard lock(_lock);
    // Each run analyses its sound from 0; the beats found so far stay until read or restarted.
    _tracker.reset();
    return S_OK;
}

HRESULT AudioSceneAnalyzerFilter::Transform(IMediaSample* sample) {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || data == nullptr)
        return S_OK;
    const long bytes = sample->GetActualDataLength();
    std::lock_guard lock(_lock);
    if (_format.nBlockAlign == 0 || bytes <= 0)
        return S_OK;
    if (!_tracker) {
        _tracker = std::make_unique<Tracker>(int(_format.nSamplesPerSec), _window, _hop, _threshold, _silence_db,
                                             _min_gap);
        if (!_tracker->Ready()) {
            TracePrintf("AudioSceneAnalyzer: can't start the beat tracker\n");
            return S_OK;
        }
    }
    const size_t frames = size_t(bytes) / _format.nBlockAlign;
    const int channels = _format.nChannels;
    _mono.resize(frames);
    for (size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) {
            const BYTE* at = data + f * _format.nBlockAlign + size_t(c) * (_float ? 4 : 2);
            if (_float) {
                float v;
                std::memcpy(&v, at, 4);
                sum += v;
            } else {
                sum += int16_t(uint16_t(at[0] | (at[1] << 8))) / 32768.0;
            }
        }
        _mono[f] = float(sum / channels);
    }
    _tracker->Add(_mono.data(), frames, &_scenes);
    return S_OK;
}

HRESULT AudioSceneAnalyzerFilter::EndOfStream() {
    {
        std::lock_guard lock(_lock);
        if (_tracker && _tracker->Ready())
            _tracker->Finish(&_scenes);
    }
    return CTransInPlaceFilter::EndOfStream();
}

HRESULT AudioSceneAnalyzerFilter::SetWindowSize(DWORD samples) {
    if (!PowerOfTwo(samples) || samples < 256 || samples > 8192)
        return E_INVALIDARG;
    std::lock_guard lock(_lock);
    _window = int(samples);
    _hop = std::min(_hop, _window);
    return S_OK;
}

HRESULT AudioSceneAnalyzerFilter::SetHopSize(DWORD samples) {
    std::lock_guard lock(_lock);
    if (samples < 64 || int(samples) > _window)
        return E_INVALIDARG;
    _hop = int(samples);
    return S_OK;
}

HRESULT AudioSceneAnalyzerFilter::NextScene(AudioScene* scene) {
    if (scene == nullptr)
        return E_POINTER;
    std::lock_guard lock(_lock);
    if (_next >= _scenes.size())
        return kAudioSceneNoMore;
    *scene = _scenes[_next++];
    return S_OK;
}

HRESULT AudioSceneAnalyzerFilter::SetParameters(double threshold, double silence_db, double min_gap, double, double,
                                                double) {
    if (!(threshold > 0 && threshold < 10) || !(silence_db < 0) || !(min_gap >= 0 && min_gap < 10))
        return E_INVALIDARG;
    std::lock_guard lock(_lock);
    _threshold = threshold;
    _silence_db = silence_db;
    _min_gap = min_gap;
    return S_OK;
}

HRESULT AudioSceneAnalyzerFilter::SetParameters(DWORD restart, DWORD, DWORD, DWORD, DWORD, DWORD) {
    if (restart)
        Restart();
    return S_OK;
}

void AudioSceneAnalyzerFilter::Restart() {
    std::lock_guard lock(_lock);
    _tracker.reset();
    _scenes.clear();
    _next = 0;
}

std::vector<AudioScene> AudioSceneAnalyzerFilter::Analyse(const float* samples, size_t count, int rate) {
    Tracker tracker(rate, 1024, 512, 0.3, -70, 0.2);
    std::vector<AudioScene> found;
    if (tracker.Ready()) {
        tracker.Add(samples, count, &found);
        tracker.Finish(&found);
    }
    return found;
}

const ModuleRecord& AudioSceneModule() { return kModule; }

}  // namespace fw::audioscene
