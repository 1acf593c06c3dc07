// The noise-reduction filter: short-time spectral attenuation of what lies near the noise floor, a
// rumble cut and notches for mains hum, steered by the noise-reduction effect of the clip that plays.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <new>
#include <numbers>

#include "filters/suite_audio/float_blocks.h"
#include "filters/suite_audio/suite_audio_filters.h"
#include "platform/object/utf.h"
#include "platform/system/atomic_file.h"
#include "platform/system/files.h"

namespace fw::suiteaudio {
namespace {

// Lowers steady noise in stereo float blocks in place. For each block Transform reads the effect's
// settings at its place on the timeline and sends both planes through Process, which runs the hum
// notches and gathers hops of 128 samples. A full hop goes to ProcessFrame, which weighs every bin
// against its noise floor and overlap-adds the result. Audio history lasts across blocks until
// Reset, while the floor outlives Reset: LoadFloor reads it when streaming starts and SaveFloor
// writes it at the stop, so folder and track must be set before the start.
constexpr int kParameters = 4;
constexpr uint32_t kFloorMagic = 0x464E4C52;  // "RLNF"
constexpr double kRate = 48000.0;
constexpr double kHumFrequencies[] = {50.0, 60.0, 100.0, 120.0};
constexpr double kHumQ = 30.0;

// A true VT_BOOL is -1 and becomes 1 here, so that the 0.5 thresholds in ReadSettings work for it;
// a type not listed counts as 0.
double Number(const VARIANT& v) {
    switch (v.vt) {
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    case VT_I4: return v.lVal;
    case VT_INT: return v.intVal;
    case VT_BOOL: return v.boolVal != 0 ? 1.0 : 0.0;
    case VT_I2: return v.iVal;
    case VT_UI1: return v.bVal;
    default: return 0.0;
    }
}

// An in-place radix-2 transform; `inverse` conjugates the twiddles (no scaling).
void Fft(std::array<std::complex<double>, NoiseReduction::kFrame>& z, bool inverse) {
    const int n = NoiseReduction::kFrame;
    // j follows i with its bits reversed, by adding one from the top bit down: i = 1, 2, 3 give j
    // = 128, 64, 192. The test i < j swaps each pair once; without it the second swap would undo
    // the first.
    for (int i = 0, j = 0; i < n; ++i) {
        if (i < j)
            std::swap(z[size_t(i)], z[size_t(j)]);
        int bit = n >> 1;
        for (; bit > 0 && (j & bit); bit >>= 1)
            j ^= bit;
        j |= bit;
    }
    for (int length = 2; length <= n; length <<= 1) {
        const double angle = (inverse ? 2.0 : -2.0) * std::numbers::pi / length;
        const std::complex<double> w_step(std::cos(angle), std::sin(angle));
        for (int i = 0; i < n; i += length) {
            std::complex<double> w(1.0, 0.0);
            for (int k = 0; k < length / 2; ++k) {
                const auto a = z[size_t(i + k)];
                const auto b = z[size_t(i + k + length / 2)] * w;
                z[size_t(i + k)] = a + b;
                z[size_t(i + k + length / 2)] = a - b;
                w *= w_step;
            }
        }
    }
}

// Passes seeks upstream and keeps the start of the last one.
class SeekingInPlaceOutputPin final : public CTransInPlaceOutputPin {
public:
    SeekingInPlaceOutputPin(CTransInPlaceFilter* filter, HRESULT* hr)
        : CTransInPlaceOutputPin("AudioNoiseReduction output", filter, hr, u"Out"),
          _seeking(new SeekStartPassThru("noise reduction seeking", nullptr, nullptr)) {
        _seeking->NonDelegatingAddRef();
    }
    ~SeekingInPlaceOutputPin() override { _seeking->NonDelegatingRelease(); }
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IMediaPosition::kIid || iid == IMediaSeeking::kIid) {
            _seeking->SetPin(m_pTransformFilter->m_pInput);
            return _seeking->NonDelegatingQueryInterface(iid, object);
        }
        return CTransInPlaceOutputPin::NonDelegatingQueryInterface(iid, object);
    }
    REFERENCE_TIME SeekStart() const { return _seeking->SeekStart(); }

private:
    SeekStartPassThru* _seeking;
};

}  // namespace

float NoiseReduction::Biquad::Run(float x) {
    // The two past inputs and outputs stay in the object between blocks. They shift oldest first,
    // or a value would be lost.
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return float(y);
}

NoiseReduction::NoiseReduction(IUnknown* outer, HRESULT* hr)
    : CTransInPlaceFilter("AudioNoiseReduction", outer, CLSID_AudioNoiseReduction, hr, true) {
    // Square roots of a periodic Hann window, for analysis and synthesis alike: at half overlap
    // their products sum to one.
    for (int i = 0; i < kFrame; ++i)
        _window[size_t(i)] = float(std::sqrt(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / kFrame)));
    Reset();
    if (CreatePin(0) == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
}

NoiseReduction::~NoiseReduction() = default;

CBasePin* NoiseReduction::CreatePin(int index) {
    // Transform casts m_pOutput to SeekingInPlaceOutputPin to learn the seek start, so the second
    // maker must go on making that type.
    return PinOfPair(
        m_pInput, m_pOutput, index,
        [this](HRESULT* hr) { return new (std::nothrow) CTransInPlaceInputPin("AudioNoiseReduction input", this, hr, u"In"); },
        [this](HRESULT* hr) { return new (std::nothrow) SeekingInPlaceOutputPin(this, hr); });
}

HRESULT NoiseReduction::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IAudioNoiseReduction::kIid)
        return GetInterface(static_cast<IAudioNoiseReduction*>(this), object);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT NoiseReduction::SetAuxiliaryFolder(const char16_t* folder) {
    CAutoLock lock(&m_csFilter);
    _auxiliary_folder = folder != nullptr ? folder : u"";
    return S_OK;
}

HRESULT NoiseReduction::SetProgramsFolder(const char16_t* folder) {
    CAutoLock lock(&m_csFilter);
    _programs_folder = folder != nullptr ? folder : u"";
    return S_OK;
}

// The callback is held without a reference, so the caller must keep it alive while it is set. Null
// makes ReadSettings report off; the track number picks the floor file.
HRESULT NoiseReduction::SetEffect(REFGUID effect, LONG track, ITalvernePluginCallback* callback) {
    CAutoLock lock(&m_csFilter);
    _effect = effect;
    _track = track;
    _callback = callback;
    return S_OK;
}

HRESULT NoiseReduction::CheckInputType(const CMediaType* mt) {
    WAVEFORMATEX f{};
    return mt != nullptr && IsFloatBlockType(*mt) && WaveOf(*mt, &f) && f.nChannels == 2 ? S_OK
                                                                                         : VFW_E_TYPE_NOT_ACCEPTED;
}

std::string NoiseReduction::NoiseFloorFile() const {
    const std::u16string& folder = !_auxiliary_folder.empty() ? _auxiliary_folder : _programs_folder;
    if (folder.empty() || _track < 0)
        return {};
    std::string path = Utf16ToUtf8(folder);
    if (path.back() != '/')
        path += '/';
    return path + "NoiseFloor" + std::to_string(_track) + ".dat";
}

// Clears the audio history and builds the notches anew with empty state. Floor, level and
// _floor_known stay, so turning the effect off and on does not lose what was learnt.
void NoiseReduction::Reset() {
    for (Channel& c : _channels) {
        c.input.fill(0.0f);
        c.output.fill(0.0f);
        c.filled = 0;
        c.notches.clear();
        for (double f0 : kHumFrequencies) {
            // A notch of the usual biquad form.
            const double w = 2 * std::numbers::pi * f0 / kRate;
            // A notch is about f0 / Q wide: 50 Hz / 30 gives 1.7 Hz. Dividing all terms by a0
            // below lets Run do without it.
            const double alpha = std::sin(w) / (2 * kHumQ);
            const double a0 = 1 + alpha;
            Biquad q;
            q.b0 = 1 / a0;
            q.b1 = -2 * std::cos(w) / a0;
            q.b2 = 1 / a0;
            q.a1 = -2 * std::cos(w) / a0;
            q.a2 = (1 - alpha) / a0;
            c.notches.push_back(q);
        }
    }
    _was_on = false;
}

// All or nothing: the values go to a local array first and reach the channels only when both are
// complete and valid. On any failure the flag stays false, and ProcessFrame then starts without a
// floor.
void NoiseReduction::LoadFloor() {
    _floor_known = false;
    const std::string path = NoiseFloorFile();
    if (path.empty())
        return;
    std::ifstream in;
    fw::OpenFileStreamForReading(in, path);
    uint32_t magic = 0, bins = 0;
    in.read(reinterpret_cast<char*>(&magic), 4);
    in.read(reinterpret_cast<char*>(&bins), 4);
    if (!in || magic != kFloorMagic || bins != kBins)
        return;
    std::array<std::array<float, kBins>, 2> floors{};
    for (auto& f : floors)
        in.read(reinterpret_cast<char*>(f.data()), kBins * sizeof(float));
    if (!in)
        return;
    // A NaN would never leave a tracked floor: level < floor is false for it, and NaN times 1.002
    // is NaN again. A negative floor would lie below every level and never be pulled back to one.
    for (const auto& f : floors)
        for (float v : f)
            if (!std::isfinite(v) || v < 0)
                return;
    for (int c = 0; c < 2; ++c)
        _channels[size_t(c)].floor = floors[size_t(c)];
    _floor_known = true;
}

void NoiseReduction::SaveFloor() const {
    const std::string path = NoiseFloorFile();
    if (path.empty() || !_floor_known)
        return;
    // Written aside and renamed, so that a reader never sees half a file, nor two programs one.
    AtomicFile out(path);
    try {
        const uint32_t header[2] = {kFloorMagic, kBins};
        out.Write(header, sizeof header);
        for (const Channel& c : _channels)
            out.Write(c.floor.data(), uint32_t(kBins * sizeof(float)));
    } catch (const CFileException&) {
        return;
    }
    out.Commit();
}

HRESULT NoiseReduction::StartStreaming() {
    Reset();
    LoadFloor();
    return S_OK;
}

HRESULT NoiseReduction::StopStreaming() {
    SaveFloor();
    return S_OK;
}

// Parameters 0 to 3 are strength, tracking, rumble and hum. `on` is set only after all four were
// read, so a missing callback or one failed read returns the defaults and the block passes
// unprocessed.
NoiseReduction::Settings NoiseReduction::ReadSettings(REFERENCE_TIME timeline_time) {
    Settings s;
    if (_callback == nullptr)
        return s;
    double values[kParameters] = {};
    for (int i = 0; i < kParameters; ++i) {
        VARIANT v{};
        if (FAILED(_callback->GetParameterValue(_effect, int(_track), timeline_time, i, &v)))
            return s;
        values[i] = Number(v);
    }
    s.on = true;
    s.strength = float(std::clamp(values[0], 0.0, 1.0));
    s.tracking = values[1] >= 0.5;
    s.rumble = float(std::clamp(values[2], 0.0, 1.0));
    s.hum = values[3] >= 0.5;
    return s;
}

void NoiseReduction::ProcessFrame(Channel& channel, const Settings& settings) {
    std::array<std::complex<double>, kFrame> z;
    for (int i = 0; i < kFrame; ++i)
        z[size_t(i)] = double(channel.input[size_t(i)]) * _window[size_t(i)];
    Fft(z, false);
    // The cut lies between 40 and 200 Hz, while bins are 48000 / 256 = 187.5 Hz apart. So a rumble
    // above 0 silences bin 0, and bin 1 goes too only above about 0.92.
    const double rumble_cut = settings.rumble > 0 ? 40.0 + 160.0 * settings.rumble : 0.0;
    // At strength 0.5, over is 2 and least is 0.5: with a floor of 1, a magnitude of 8 gets gain 1
    // - 2 / 8 = 0.75, and one of 3 would get 0.33 but is held at 0.5. At strength 0 least is 1, so
    // the gain stays 1.
    const double over = 1.0 + 2.0 * settings.strength;
    const double least = 1.0 - settings.strength;
    for (int k = 0; k < kBins; ++k) {
        const double magnitude = std::abs(z[size_t(k)]);
        float& floor = channel.floor[size_t(k)];
        float& level = channel.level[size_t(k)];
        level = _floor_known ? float(0.8 * level + 0.2 * magnitude) : float(magnitude);
        // The floor is updated before the gain that uses it. Rising by 1.002 per hop, at 375 hops
        // a second, it takes about a second to double; the added 1e-9 lets a floor of zero rise at
        // all.
        if (settings.tracking) {
            // The floor follows the smoothed level down at once and up only slowly, so that speech
            // and music do not count as noise.
            floor = !_floor_known || level < floor ? level : float(floor * 1.002 + 1e-9);
        } else {
            floor = float(settings.strength * 0.02);
        }
        double gain = magnitude > 0 ? std::max(least, 1.0 - over * floor / magnitude) : least;
        gain = std::clamp(gain, 0.0, 1.0);
        if (k * kRate / kFrame < rumble_cut)
            gain = 0;
        z[size_t(k)] *= gain;
        // The upper half must mirror the lower as conjugates, or the inverse would not be real.
        // Bins 0 and 128 are their own mirrors, and the loop never reads the places written here.
        if (k > 0 && k < kFrame / 2)
            z[size_t(kFrame - k)] = std::conj(z[size_t(k)]);
    }
    _floor_known = true;
    Fft(z, true);
    // Dividing by kFrame makes up for the unscaled transforms; the sum adds to the tail that the
    // frame before left.
    for (int i = 0; i < kFrame; ++i)
        channel.output[size_t(i)] += float(z[size_t(i)].real() / kFrame) * _window[size_t(i)];
}

// `filled` carries over between calls, so a block need not be a multiple of the hop. Each position
// takes in a new sample and gives out a finished one from two hops earlier: the sound is 256
// samples late, and the first 256 after a Reset are silent.
void NoiseReduction::Process(Channel& channel, float* samples, int frames, const Settings& settings) {
    for (int i = 0; i < frames; ++i) {
        float x = samples[i];
        if (settings.hum)
            for (Biquad& notch : channel.notches)
                x = notch.Run(x);
        // The newest hop of input goes behind the last one; a full hop makes a frame.
        channel.input[size_t(kHop + channel.filled)] = x;
        samples[i] = channel.output[size_t(channel.filled)];
        if (++channel.filled == kHop) {
            channel.filled = 0;
            // The half just played makes way before ProcessFrame adds to the output. The input
            // shifts only afterwards, because the frame still needs the older hop in its first
            // half.
            std::memmove(channel.output.data(), channel.output.data() + kHop, kHop * sizeof(float));
            std::fill(channel.output.begin() + kHop, channel.output.end(), 0.0f);
            ProcessFrame(channel, settings);
            std::memmove(channel.input.data(), channel.input.data() + kHop, kHop * sizeof(float));
        }
    }
}

HRESULT NoiseReduction::Transform(IMediaSample* sample) {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || data == nullptr)
        return S_OK;
    const int frames = sample->GetActualDataLength() / 8;
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    // The callback finds the clip on the timeline: the stream time plus where the last seek started.
    const REFERENCE_TIME seek_start = static_cast<SeekingInPlaceOutputPin*>(m_pOutput)->SeekStart();
    const Settings settings = ReadSettings(start + seek_start);
    if (!settings.on) {
        // Off: the sound passes untouched, and the filter starts afresh when it is next turned on.
        if (_was_on)
            Reset();
        return S_OK;
    }
    _was_on = true;
    // The planes lie one after the other: 8192 bytes are 1024 frames, with the right channel
    // starting at float 1024.
    auto* planes = reinterpret_cast<float*>(data);
    Process(_channels[0], planes, frames, settings);
    Process(_channels[1], planes + frames, frames, settings);
    return S_OK;
}

}  // namespace fw::suiteaudio
