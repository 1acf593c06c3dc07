#include "app/graph/cuts/audio_tail.h"

#include <gtest/gtest.h>

#include "../../model/model_fixture.h"
#include "app/model/movie_format.h"
#include "app/model/track_info.h"
#include "common/interfaces/audio_chain.h"
#include "platform/graph/base_filter.h"
#include "platform/object/module.h"
#include "sound_pins.h"

namespace fw::test {
namespace {

// What the stand-ins of the tail were told.
struct Told {
    // Duration and surround mode start at -1, so a test can tell "never set" from a real 0.
    LONG sample_size = 0;
    LONGLONG duration = -1;
    LONG surround_mode = -1;
    LONG output_rate = 0;
};
// Global because the class table creates the filters and a test gets no pointer to them.
Told g_told;

// One filter of the tail, or the mixer in front of it (`has_input` false: a source of `type`).
class TailStandIn : public CBaseFilter, public IFloat2PCM, public ISurroundEncode, public IAudioVariSpeed {
public:
    // Either pin can be left out: a source has no input, and the last converter has no output.
    // `type` is what a source offers.
    TailStandIn(const CLSID& clsid, bool has_input, bool has_output, const CMediaType* type = nullptr)
        : CBaseFilter("tail", nullptr, &_lock, clsid) {
        if (has_input)
            _input = std::make_unique<AnyAudioInput>(this, &_lock);
        if (has_output)
            _output = std::make_unique<StandInAudioOutput>(this, &_lock, _input.get(), nullptr, type);
    }
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // As one class plays three filters, each interface is given out only under its own class
        // ID.
        const CLSID clsid = m_clsid;
        if (iid == IFloat2PCM::kIid && clsid == CLSID_Float2PCM)
            return GetInterface(static_cast<IFloat2PCM*>(this), object);
        if (iid == ISurroundEncode::kIid && clsid == CLSID_SurroundEncode)
            return GetInterface(static_cast<ISurroundEncode*>(this), object);
        if (iid == IAudioVariSpeed::kIid && clsid == CLSID_AudioVariSpeed)
            return GetInterface(static_cast<IAudioVariSpeed*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }
    int GetPinCount() override { return int(bool(_input)) + int(bool(_output)); }
    CBasePin* GetPin(int index) override {
        // Lists just the pins that exist, so a filter with a single pin has it at index 0, be it
        // input or output. An index outside the list, negative ones included, gives null.
        std::vector<CBasePin*> pins;
        if (_input)
            pins.push_back(_input.get());
        if (_output)
            pins.push_back(_output.get());
        return index >= 0 && index < int(pins.size()) ? pins[size_t(index)] : nullptr;
    }
    HRESULT SetSampleSize(LONG bits) override {
        g_told.sample_size = bits;
        return S_OK;
    }
    HRESULT SetDuration(LONGLONG duration) override {
        g_told.duration = duration;
        return S_OK;
    }
    HRESULT SetMode(LONG mode) override {
        g_told.surround_mode = mode;
        return S_OK;
    }
    HRESULT GetMode(LONG*) override { return S_OK; }
    HRESULT SetSpeed(double) override { return S_OK; }
    HRESULT GetSpeed(double*) override { return S_OK; }
    HRESULT SetOutputRate(LONG rate) override {
        g_told.output_rate = rate;
        return S_OK;
    }
    HRESULT GetOutputRate(LONG*) override { return S_OK; }

private:
    CCritSec _lock;
    std::unique_ptr<AnyAudioInput> _input;
    std::unique_ptr<StandInAudioOutput> _output;
};

template <const CLSID& clsid, bool has_output>
class TailFilter : public TailStandIn {
public:
    // Always has an input, as the filters made from the table sit behind the mixer.
    TailFilter(IUnknown*, HRESULT*) : TailStandIn(clsid, true, has_output) {}
};

// The PCM converter is the one entry without an output, which makes it the end of the chain and of
// the walk in Chain.
const ClassEntry kTailClasses[] = {
    {CLSID_Float2PCM, "pcm", CreateAggregatable<TailFilter<CLSID_Float2PCM, false>>},
    {CLSID_SurroundEncode, "surround", CreateAggregatable<TailFilter<CLSID_SurroundEncode, true>>},
    {CLSID_AudioVariSpeed, "rate", CreateAggregatable<TailFilter<CLSID_AudioVariSpeed, true>>},
};
const ModuleRecord kTailTable{"tailtest.ax", kTailClasses, {}};

class AudioTailTest : public ModelTest {
protected:
    AudioTailTest() {
        EFilter::SetDefaultClassTable(&kTailTable);
        // Clears what the filters of an earlier test left behind.
        g_told = Told{};
        // The mixing type is 48 kHz with six channels, and the formats in the tests are measured
        // against it: another rate needs a rate converter, fewer channels a fold-down.
        MediaTypeUtil::SetPcmAudio(_mixing, 48000, 32, 6);
        EXPECT_TRUE(_graph.CoCreateInstance());
        ComPtr<IBaseFilter> source(new TailStandIn(GUID_NULL, false, true, &_mixing));
        ComPtr<IBaseFilter> mixer(new TailStandIn(GUID_NULL, true, true));
        _source.Attach(source.Get(), _graph, "Source");
        _mixer.Attach(mixer.Get(), _graph, "AudioMixer");
        EXPECT_TRUE(_source.ConnectTo(_mixer, 0, 0, nullptr, 0));
    }
    ~AudioTailTest() override { EFilter::SetDefaultClassTable(nullptr); }

    // The filters from the mixer's output to the converter, and the rate the converter gets.
    std::vector<std::string> Chain(DWORD* rate) {
        std::vector<std::string> names;
        EPin pin = _mixer.GetOutputPin(0).ConnectedTo();
        while (pin.IsValid()) {
            EFilter filter = pin.Filter();
            names.push_back(filter.QueryName());
            CMediaType type;
            // Overwritten at each connected filter, so the value left at the end is the rate going
            // into the last one.
            if (pin.ConnectionMediaType(&type))
                *rate = MediaTypeUtil::GetWaveFormat(type)->nSamplesPerSec;
            pin = filter.OutputPinCount() ? filter.GetOutputPin(0).ConnectedTo() : EPin();
        }
        return names;
    }

    // The format is 16-bit stereo; surround playback is off unless asked for.
    MovieFormat Format(const std::string& compression, int32_t rate, bool surround_playback = false) {
        MovieFormat format;
        format.SetAudioCompression(compression);
        format.SetPcm(rate, 16, 2);
        format.SetSurroundPlayback(surround_playback);
        return format;
    }

    CMediaType _mixing;
    EGraphBuilder _graph;
    EFilter _source, _mixer;
    EAudioTail _tail;
};

// The compression keeps six channels, so no fold-down is needed, and 48 kHz is the mixing rate, so
// no rate converter is either.
TEST_F(AudioTailTest, SixChannelSoundAtTheMixingRateGoesStraightToTheConverter) {
    MovieFormat format = Format("AC3 5.1", 48000);
    // Replaces the 16 bits set by the helper, so the 24 checked below must come from this format.
    format.SetPcm(48000, 24, 2);
    ASSERT_EQ(_tail.Create(_graph, _mixer, format, 1), 1);
    DWORD rate = 0;
    EXPECT_EQ(Chain(&rate), (std::vector<std::string>{"Float2PCM"}));
    EXPECT_EQ(rate, 48000u);
    // Told also when no rate converter is needed.
    EXPECT_EQ(g_told.sample_size, 24);
}

// Stereo PCM at 44.1 kHz differs from the mix in channels and in rate, so both optional filters
// appear, the fold-down first. Panning mode 1 is handed on to the encoder as its mode.
TEST_F(AudioTailTest, OtherRatesAreFoldedDownAndConverted) {
    MovieFormat format = Format("PCM", 44100);
    format.SetPanningMode(1);
    ASSERT_EQ(_tail.Create(_graph, _mixer, format, 1), 1);
    DWORD rate = 0;
    EXPECT_EQ(Chain(&rate), (std::vector<std::string>{"SurroundEncode", "AudioVariSpeed", "Float2PCM"}));
    // The rate is checked twice: here on the connection into the last converter, and below as the
    // value the rate converter was told.
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(g_told.output_rate, 44100);
    EXPECT_EQ(g_told.surround_mode, 1);
    EXPECT_EQ(g_told.sample_size, 16);
}

// The last argument of Create decides: the same format with surround playback gives no fold-down
// for 1, and gets it back for 2, the rendering case.
TEST_F(AudioTailTest, SurroundPlaybackLeavesTheFoldDownOutExceptWhenRendering) {
    ASSERT_EQ(_tail.Create(_graph, _mixer, Format("PCM", 48000, true), 1), 1);
    DWORD rate = 0;
    EXPECT_EQ(Chain(&rate), (std::vector<std::string>{"Float2PCM"}));

    // The second tail gets a graph of its own, and source and mixer are attached anew, because the
    // first mixer's output is already taken.
    EGraphBuilder render;
    ASSERT_TRUE(render.CoCreateInstance());
    ComPtr<IBaseFilter> source(new TailStandIn(GUID_NULL, false, true, &_mixing));
    ComPtr<IBaseFilter> mixer(new TailStandIn(GUID_NULL, true, true));
    _source.Attach(source.Get(), render, "Source");
    _mixer.Attach(mixer.Get(), render, "AudioMixer");
    ASSERT_TRUE(_source.ConnectTo(_mixer, 0, 0, nullptr, 0));
    EAudioTail tail;
    ASSERT_EQ(tail.Create(render, _mixer, Format("PCM", 48000, true), 2), 1);
    EXPECT_EQ(Chain(&rate), (std::vector<std::string>{"SurroundEncode", "Float2PCM"}));
    // The value is still the one from the reset, so the encoder was inserted without a mode being
    // passed to it.
    EXPECT_EQ(g_told.surround_mode, -1) << "the panning mode asks for no matrix";
}

// The menu runs for 400 frames and the video for 100, yet the converter is told the time of 100
// frames, so menu clips do not lengthen the sound.
TEST_F(AudioTailTest, TheConverterIsToldTheMovieWithoutItsMenus) {
    ASSERT_EQ(_tail.Create(_graph, _mixer, Format("AC3 5.1", 48000), 1), 1);
    ClipList list;
    // The temporary reference lasts until the end of the statement, so the clip is still alive
    // while AddTail takes it.
    list.AddTail(MakeClip(asset_type::kVideo, 0, 100, track::kVideo1).Get());
    list.AddTail(MakeClip(asset_type::kDiscMenu, 0, 400, track::kMenu).Get());
    list.UpdateTimes();
    EXPECT_EQ(_tail.LoadClips(&list), 1);
    EXPECT_EQ(g_told.duration, Timecode(100).ToReferenceTime());

    EAudioTail empty;
    // A mixer wrapper with no filter in it makes Create return 0, where the successful calls above
    // return 1.
    EXPECT_EQ(empty.Create(_graph, *std::make_unique<EFilter>(), Format("PCM", 48000), 1), 0);
}

}  // namespace
}  // namespace fw::test
