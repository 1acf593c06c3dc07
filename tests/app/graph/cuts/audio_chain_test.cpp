#include "common/interfaces/audio_chain.h"

#include <gtest/gtest.h>

#include "../../model/model_fixture.h"
#include "app/filters/audio/audio_reblocker.h"
#include "app/filters/audio/audio_resampler.h"
#include "app/graph/cuts/audio_cut_manager.h"
#include "app/graph/mixer_wrappers.h"
#include "common/interfaces/ac3_codec.h"
#include "common/interfaces/mpeg_codec.h"
#include "platform/graph/base_filter.h"
#include "platform/object/module.h"
#include "sound_pins.h"

namespace fw::test {
namespace {

// Needs static storage, because SoundFilter below takes its class ID as a reference template
// argument.
constexpr CLSID kLpcmDecoder = MakeGuid("{1DEEAD33-EA07-4DB4-807A-F796D8AEF9BB}");

CMediaType Pcm(DWORD rate, WORD bits = 16, WORD channels = 2) {
    CMediaType mt;
    MediaTypeUtil::SetPcmAudio(mt, rate, bits, channels);
    return mt;
}

// Fields not set here stay zero from the initializer; the rate is the one that decides whether a
// resampler is needed.
CMediaType Mpeg1Audio(DWORD rate) {
    CMediaType mt;
    WAVEFORMATEX wave{};
    wave.wFormatTag = 0x50;
    wave.nChannels = 2;
    wave.nSamplesPerSec = rate;
    MediaTypeUtil::SetMpeg1Audio(mt, wave);
    return mt;
}

// Changes nothing but the subtype, so the rate can still be read from the wave format while the
// manager sees a type that needs a decoder.
CMediaType Lpcm(DWORD rate) {
    CMediaType mt = Pcm(rate);
    mt.subtype = MEDIASUBTYPE_DVD_LPCM_AUDIO;
    return mt;
}

// What the stand-in filters deliver from what they got.
enum class Turn { kPass, kToPcm, kTo48k, kToFloat };

CMediaType Turned(Turn turn, const CMediaType& in) {
    const WAVEFORMATEX* wave = MediaTypeUtil::GetWaveFormat(in);
    const DWORD rate = wave ? wave->nSamplesPerSec : 48000;
    switch (turn) {
        case Turn::kPass:
            return in;
        case Turn::kToPcm:
            return Pcm(rate);
        case Turn::kTo48k:
            return Pcm(48000);
        case Turn::kToFloat:
            // The 32-bit sample size stands for float here; rate and channels are fixed, whatever
            // came in.
            return Pcm(48000, 32, 2);
    }
    return in;
}

// A filter of the sound chains: decoders, reblockers, resampler, float converter, noise reduction.
class SoundStandIn : public CBaseFilter,
                     public IAudioReblocker,
                     public IPCM2FloatReblocker,
                     public IAudioNoiseReduction {
public:
    // With `fixed` the filter is a source: it gets no input pin and its output offers that type.
    // Without it the output type is worked out from the input by `turn`.
    SoundStandIn(const CLSID& clsid, Turn turn, const CMediaType* fixed = nullptr)
        : CBaseFilter("sound", nullptr, &_lock, clsid) {
        if (!fixed)
            _input = std::make_unique<AnyAudioInput>(this, &_lock);
        _output = std::make_unique<StandInAudioOutput>(
            this, &_lock, _input.get(), [turn](const CMediaType& in) { return Turned(turn, in); }, fixed);
    }
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // One class plays several filters, so each special interface is handed out only under the
        // class ID it belongs to. Otherwise a decoder would also answer as a reblocker or a noise
        // reduction.
        const CLSID clsid = m_clsid;
        if (iid == IAudioReblocker::kIid && clsid == CLSID_AudioReblocker)
            return GetInterface(static_cast<IAudioReblocker*>(this), object);
        if (iid == IPCM2FloatReblocker::kIid && clsid == CLSID_PCM2FloatReblocker)
            return GetInterface(static_cast<IPCM2FloatReblocker*>(this), object);
        if (iid == IAudioNoiseReduction::kIid && clsid == CLSID_AudioNoiseReduction)
            return GetInterface(static_cast<IAudioNoiseReduction*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }
    int GetPinCount() override { return _input ? 2 : 1; }
    // Pin 0 is the input and pin 1 the output, except on a source, whose single pin 0 is the
    // output. Other indexes give null.
    CBasePin* GetPin(int index) override {
        if (!_input)
            return index == 0 ? _output.get() : nullptr;
        return index == 0 ? static_cast<CBasePin*>(_input.get()) : index == 1 ? _output.get() : nullptr;
    }

    HRESULT SetBlockDuration(int64_t duration) override {
        block = duration;
        return S_OK;
    }
    HRESULT SetKeepInputTimes(BOOL) override { return S_OK; }
    HRESULT SetAttachMediaType(BOOL attach) override {
        attach_type = attach;
        return S_OK;
    }
    HRESULT Flush() override { return S_OK; }
    HRESULT SetSilence(BOOL) override { return S_OK; }
    HRESULT SetBlockFrames(LONG) override { return S_OK; }
    HRESULT GetBlockFrames(LONG*) override { return S_OK; }
    HRESULT GetInputFormat(WAVEFORMATEX*) override { return S_OK; }
    HRESULT GetFramesDelivered(LONGLONG*) override { return S_OK; }
    // Keeps whether a mixer was given, not the pointer, so no reference to the mixer is held.
    HRESULT SetMixer(IUnknown* mixer, LONG input) override {
        mixer_told = mixer != nullptr;
        mixer_input = input;
        return S_OK;
    }
    HRESULT SetAuxiliaryFolder(const char16_t*) override { return S_OK; }
    HRESULT SetProgramsFolder(const char16_t*) override { return S_OK; }
    // Counts as told only if the noise reduction effect was chosen and a callback came with it.
    HRESULT SetEffect(REFGUID effect, LONG, fw::ITalvernePluginCallback* callback) override {
        effect_told = effect == kNoiseReductionEffect && callback != nullptr;
        return S_OK;
    }

    int64_t block = 0;
    // Starts at a value that is neither TRUE nor FALSE, so a later FALSE proves that the setter
    // was called. The mixer input starts at -1 for the same reason, as 0 is the expected answer.
    BOOL attach_type = -1;
    bool mixer_told = false;
    LONG mixer_input = -1;
    bool effect_told = false;

private:
    // Declared before the pins that use it, so it is destroyed after them.
    CCritSec _lock;
    std::unique_ptr<AnyAudioInput> _input;
    std::unique_ptr<StandInAudioOutput> _output;
};

template <const CLSID& clsid, Turn turn>
class SoundFilter : public SoundStandIn {
public:
    SoundFilter(IUnknown*, HRESULT*) : SoundStandIn(clsid, turn) {}
};

// The reblocker and the noise reduction pass their input type on, the resampler gives 48 kHz and
// the decoders give PCM at the input's rate. The process, volume and mixer filters are not in this
// table.
const ClassEntry kSoundClasses[] = {
    {CLSID_TalverneMpaDecoder, "mpa",
     CreateAggregatable<SoundFilter<CLSID_TalverneMpaDecoder, Turn::kToPcm>>},
    {kLpcmDecoder, "lpcm", CreateAggregatable<SoundFilter<kLpcmDecoder, Turn::kToPcm>>},
    {CLSID_TalverneAc3Decoder, "ac3",
     CreateAggregatable<SoundFilter<CLSID_TalverneAc3Decoder, Turn::kToPcm>>},
    {CLSID_AudioReblocker, "reblock", CreateAggregatable<SoundFilter<CLSID_AudioReblocker, Turn::kPass>>},
    {CLSID_AudioResampler, "resample", CreateAggregatable<SoundFilter<CLSID_AudioResampler, Turn::kTo48k>>},
    {CLSID_PCM2FloatReblocker, "float",
     CreateAggregatable<SoundFilter<CLSID_PCM2FloatReblocker, Turn::kToFloat>>},
    {CLSID_AudioNoiseReduction, "noise",
     CreateAggregatable<SoundFilter<CLSID_AudioNoiseReduction, Turn::kPass>>},
};
const ModuleRecord kSoundTable{"soundtest.ax", kSoundClasses, {}};

// The names from the source to the mixer, each cut at its instance letter.
std::vector<std::string> ChainFrom(const EFilter& source) {
    // Follows output pin 0 from filter to filter until a pin is unconnected or a filter has no
    // output.
    std::vector<std::string> names;
    EPin pin = source.GetOutputPin(0).ConnectedTo();
    while (pin.IsValid()) {
        EFilter filter = pin.Filter();
        std::string name = filter.QueryName();
        // "Pre Audio Reblocker A" becomes "Pre Audio Reblocker", while a name whose second last
        // character is no space stays whole. The cast is needed because isupper is undefined for
        // negative values.
        if (name.size() > 2 && name[name.size() - 2] == ' ' &&
            std::isupper(static_cast<unsigned char>(name.back())))
            name.resize(name.size() - 2);
        names.push_back(name);
        pin = filter.OutputPinCount() ? filter.GetOutputPin(0).ConnectedTo() : EPin();
    }
    return names;
}

class AudioChainTest : public ModelTest {
protected:
    AudioChainTest() {
        EFilter::SetDefaultClassTable(&kSoundTable);
        EXPECT_TRUE(_graph.CoCreateInstance());
    }
    // The table is set for all filters, not for one graph, so it has to be taken back before other
    // tests create theirs.
    ~AudioChainTest() override { EFilter::SetDefaultClassTable(nullptr); }

    template <class Manager>
    std::vector<std::string> Build(Manager& manager, EAudioMixer& mixer, const CMediaType& data,
                                   const CMediaType& target) {
        ComPtr<IBaseFilter> filter(new SoundStandIn(GUID_NULL, Turn::kPass, &data));
        // Lets go of the source of an earlier call, since a test may build more than once.
        _source = EFilter();
        _source.Attach(filter.Get(), _graph, "Source");
        // Create comes before AddToMixer, as it makes the track elements the source is then led
        // through. The 2 is the track the volume later reports.
        manager.Create(&_graph, &mixer, true, &target, -1, 2, &_elements, nullptr, nullptr);
        _connected = manager.AddToMixer(&_source, &data, 0, &data);
        return ChainFrom(_source);
    }

    EGraphBuilder _graph;
    ElementList _elements;
    EFilter _source;
    bool _connected = false;
};

// The tail is the same for each format; just the head differs. PCM at 48 kHz needs nothing,
// another rate adds the resampler, and compressed or LPCM sound adds a decoder and a reblocker
// ahead of it.
TEST_F(AudioChainTest, EverySourceReachesTheMixerAsFloatThroughTheTracksElements) {
    const std::vector<std::string> tail{"PCM2FloatReblocker", "AudioNoiseReduction", "AudioProcess",
                                        "Wave Volume", "AudioMixer"};
    auto with_tail = [&](std::vector<std::string> head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Case {
        const char* name;
        CMediaType data;
        std::vector<std::string> chain;
    };
    const Case cases[] = {
        {"48 kHz PCM", Pcm(48000), with_tail({})},
        {"44.1 kHz PCM", Pcm(44100), with_tail({"Talverne Audio Resampler"})},
        {"48 kHz LPCM", Lpcm(48000), with_tail({"LPCM Audio Decoder", "Pre Audio Reblocker"})},
        {"32 kHz MPEG audio", Mpeg1Audio(32000),
         with_tail({"MPEG Audio Decoder", "Pre Audio Reblocker", "Talverne Audio Resampler"})},
    };
    CMediaType target = Pcm(48000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new graph per case keeps the lookups by name below from finding a filter of the case
        // before.
        _graph = EGraphBuilder();
        ASSERT_TRUE(_graph.CoCreateInstance());
        EAudioMixer mixer;
        ASSERT_TRUE(mixer.Create(_graph, 1));
        EAudioCutManager manager;
        EXPECT_EQ(Build(manager, mixer, c.data, target), c.chain);
        EXPECT_TRUE(_connected);
        ASSERT_EQ(manager.NoiseReductions().size(), 1u);
        ASSERT_EQ(manager.Volumes().size(), 1u);
        EXPECT_EQ(manager.Volumes().front().Track(), 2);
        // The source and the three track elements load clips.
        EXPECT_EQ(_elements.size(), 4u);
        auto stand_in = [&](const char* name) {
            ComPtr<IBaseFilter> filter;
            _graph.FindFilterByName(name, &filter);
            return dynamic_cast<SoundStandIn*>(filter.Get());
        };
        SoundStandIn* to_float = stand_in("PCM2FloatReblocker");
        ASSERT_NE(to_float, nullptr);
        EXPECT_TRUE(to_float->mixer_told);
        EXPECT_EQ(to_float->mixer_input, 0);
        // Conditional because the two PCM cases have no reblocker.
        if (SoundStandIn* reblocker = stand_in("Pre Audio Reblocker A")) {
            EXPECT_EQ(reblocker->block, 1200000);
            EXPECT_EQ(reblocker->attach_type, FALSE);
        }
        const std::string noise_name = manager.NoiseReductions().front().GetTypeName();
        ASSERT_NE(stand_in(noise_name.c_str()), nullptr);
        EXPECT_TRUE(stand_in(noise_name.c_str())->effect_told);
        // The list is shared by the cases, so it is emptied for the next count of four to start
        // from zero.
        _elements.clear();
    }
}

// This manager adds no float converter, noise reduction or volume. PCM already at the 44.1 kHz
// target goes directly into the mixer.
TEST_F(AudioChainTest, ThePcmVariantStopsAtTheTargetRate) {
    const CMediaType target = Pcm(44100);
    EAudioMixer mixer;
    ASSERT_TRUE(mixer.Create(_graph, 0));
    EPCMAudioCutManager manager;
    EXPECT_EQ(Build(manager, mixer, Pcm(44100), target), (std::vector<std::string>{"AudioMixer"}));
    EXPECT_TRUE(_connected);

    EPCMAudioCutManager resampled;
    EXPECT_EQ(Build(resampled, mixer, Mpeg1Audio(48000), target),
              (std::vector<std::string>{"MPEG Audio Decoder", "Pre Audio Reblocker",
                                        "Talverne Audio Resampler", "AudioMixer"}));
}

}  // namespace
}  // namespace fw::test
