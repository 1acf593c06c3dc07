// A track's sound through the whole float chain but the mixer: decoded PCM to float blocks, noise
// reduction, effects, volume and panning, the fold-down and back to PCM. At the default envelope the
// sound must come out as it went in.

#include <gtest/gtest.h>

#include "app/filters/audio/audio_process_filter.h"
#include "app/filters/audio/wave_volume_filter.h"
#include "filters/suite_audio/suite_audio.h"
#include "support/audio_test_graph.h"

namespace fw {
namespace {

// An ASSERT cannot be used in a function that returns a value, so a failed creation is recorded
// and a null pointer comes back.
ComPtr<IBaseFilter> Create(REFCLSID clsid) {
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                               filter.ReleaseAndGetVoidAddress()),
              S_OK);
    return filter;
}

IPin* Pin(IBaseFilter* filter, PIN_DIRECTION direction) {
    return test::audio_graph_detail::PinOf(filter, direction);
}

// The list has a single setting, placed at time 0, so the value has no later setting to change it.
RefPtr<PanList> Flat(int kind, int value) {
    RefPtr<PanList> list(new PanList(kind, Timecode(100000)));
    list->AddSetting(PanSetting(value, Timecode(0)));
    return list;
}

TEST(SoundChain, DefaultEnvelopeGivesBackTheSoundThatWentIn) {
    Timecode::SetStandardRate(true);
    // Both modules are registered before the first CoCreateInstance, which finds the classes by
    // their ids.
    RegisterModule(graph::RuntimeModule());
    RegisterModule(suiteaudio::SuiteAudioModule());
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                               graph.ReleaseAndGetVoidAddress()),
              S_OK);
    // One second of stereo 16-bit sound, 192000 bytes, per buffer. The 20000 frames sent below
    // take 80000 and fit in one sample.
    ComPtr<test::Feeder> feeder(new test::Feeder(test::PcmType(2, 16, 48000), 48000 * 4));
    // The raw pointer is kept because the volume and pan setters are not part of IBaseFilter. The
    // reference in the chain array keeps the filter alive.
    auto* volume = new WaveVolumeFilter("Wave Volume A", nullptr, nullptr);
    ComPtr<IBaseFilter> chain[] = {
        ComPtr<IBaseFilter>(feeder.Get()),
        Create(CLSID_PCM2FloatReblocker),
        Create(CLSID_AudioNoiseReduction),
        ComPtr<IBaseFilter>(new AudioProcessFilter(nullptr, nullptr, 2, nullptr)),
        ComPtr<IBaseFilter>(volume),
        Create(CLSID_SurroundEncode),
        Create(CLSID_Float2PCM),
    };
    ComPtr<test::Recorder> recorder(new test::Recorder());
    int n = 0;
    // Names run from f0 to f6; the single-digit arithmetic holds for up to ten filters.
    for (auto& f : chain)
        ASSERT_EQ(graph->AddFilter(f.Get(), (u"f" + std::u16string(1, char16_t(u'0' + n++))).c_str()), S_OK);
    ASSERT_EQ(graph->AddFilter(recorder.Get(), u"recorder"), S_OK);
    // Connects from the feeder downwards, so each filter has its input type before its output is
    // negotiated. Seven filters make six links here, and the recorder's is the seventh.
    for (size_t i = 0; i + 1 < std::size(chain); ++i) {
        SCOPED_TRACE(i);
        IPin* out = i == 0 ? feeder->Pin() : Pin(chain[i].Get(), PINDIR_OUTPUT);
        ASSERT_EQ(graph->ConnectDirect(out, Pin(chain[i + 1].Get(), PINDIR_INPUT), nullptr), S_OK);
    }
    ASSERT_EQ(graph->ConnectDirect(Pin(chain[6].Get(), PINDIR_OUTPUT), recorder->Pin(), nullptr), S_OK);
    volume->SetPanType(0);
    // The gain table puts 750 at 0 dB, so this volume leaves the level alone.
    volume->SetVolumeList(Flat(0, 750).Get(), 0);
    volume->SetVolumeList(Flat(1, 500).Get(), 1);
    volume->SetVolumeList(Flat(2, 0).Get(), 2);
    ComPtr<IMediaFilter> media;
    graph->QueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress());
    media->SetSyncSource(nullptr);
    ComPtr<IMediaControl> control;
    graph->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress());
    ASSERT_EQ(control->Pause(), S_OK);

    std::vector<int16_t> pcm(20000 * 2);
    // Left samples are positive or zero and right ones negative or zero: 0, -37, 74, -111 and so
    // on. Swapped channels would show as wrong signs, and magnitudes below 20000 stay within 16
    // bits.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t((i % 2 ? -1 : 1) * int((i * 37) % 20000));
    // The stop time is in units of 100 ns: 20000 frames at 48000 last 4166666 units. The LL suffix
    // keeps the product of 200000000000 in 64 bits.
    ASSERT_EQ(feeder->Send(pcm, 0, 20000LL * 10000000 / 48000), S_OK);
    ASSERT_EQ(feeder->EndOfStream(), S_OK);
    std::vector<int16_t> out;
    // The output may be cut into other sizes than the input, so the pieces are joined before
    // comparing. Nothing waits here: all of it must have arrived by the time EndOfStream returns.
    for (const auto& s : recorder->Samples()) {
        const auto values = s.As<int16_t>();
        out.insert(out.end(), values.begin(), values.end());
    }
    ASSERT_EQ(out.size(), pcm.size());
    // One step of tolerance allows for rounding on the way through float.
    for (size_t i = 0; i < pcm.size(); ++i)
        ASSERT_NEAR(out[i], pcm[i], 1) << i;
    EXPECT_EQ(recorder->EndsOfStream(), 1);
    control->Stop();
    for (auto& f : chain)
        graph->RemoveFilter(f.Get());
    graph->RemoveFilter(recorder.Get());
}

}  // namespace
}  // namespace fw
