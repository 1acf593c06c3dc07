// The audio push source over clips of real WAV files: gaps jumped, ends shortened, and its seeking.

#include "app/filters/audio/audio_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../../media/wav_writer.h"
#include "app/filters/audio/audio_reblocker.h"
#include "app/model/assets/asset_fixture.h"
#include "app/model/assets/wave_asset.h"
#include "app/media/files/media_file.h"
#include "app/model/track_info.h"
#include "support/audio_test_graph.h"

namespace fw {
namespace {

// Runs the audio source in a real filter graph, connected straight to a recorder, over clips of
// WAV files written for the test. SetUp builds the graph without a clock; a playing test then
// makes its clips, prepares their times, connects, gives the source the list, runs the graph and
// waits for the end of the stream before it reads the samples. The seeking tests talk to the
// source's stream pin, whose position object holds the times and rate that the seeking interfaces
// read and change.
class AudioSourceTest : public test::AssetFixture {
protected:
    void SetUp() override {
        AssetFixture::SetUp();
        Timecode::SetStandardRate(true);
        // Comes before CoCreateInstance, which looks the filter graph class up among the
        // registered ones.
        RegisterModule(graph::RuntimeModule());
        source = new AudioSource(nullptr, nullptr);
        recorder = new test::Recorder();
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                                         graph.ReleaseAndGetVoidAddress()));
        graph->AddFilter(source.Get(), u"source");
        graph->AddFilter(recorder.Get(), u"recorder");
        graph->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress());
        ComPtr<IMediaFilter> media;
        graph->QueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress());
        // With no clock, samples are passed on as fast as they are made and the tests do not wait
        // in real time.
        media->SetSyncSource(nullptr);
    }
    void TearDown() override {
        // Streaming has to end before the filters leave the graph and the file cache is cleared.
        control->Stop();
        graph->RemoveFilter(recorder.Get());
        graph->RemoveFilter(source.Get());
        MediaFile::ClearCache();
        AssetFixture::TearDown();
    }
    // A clip of a one-second 48000 Hz tone at `frame` (25 a second).
    RefPtr<Clip> ToneClip(const std::string& name, int frame) {
        const std::string path = (root / name).string();
        test::WriteSilenceThenTone(path, 0, 48000, 48000);
        RefPtr<Asset> asset(new WaveAsset(path));
        return RefPtr<Clip>(new Clip(asset.Get(), Timecode(frame), track::kMusic));
    }
    // The type is set on the source first: without one it refuses to connect, as a later test
    // shows.
    HRESULT Connect() {
        const CMediaType type = test::PcmType(1, 16, 48000);
        source->SetMediaType(&type);
        return graph->ConnectDirect(source->Stream(), recorder->Pin(), &type);
    }
    // The samples arrive on another thread, so this polls every 10 ms, 500 times at most, about
    // five seconds. False means the end did not come in that time.
    bool WaitForEnd() {
        for (int i = 0; i < 500 && recorder->EndsOfStream() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return recorder->EndsOfStream() > 0;
    }

    ComPtr<AudioSource> source;
    ComPtr<test::Recorder> recorder;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
};

TEST_F(AudioSourceTest, WalksTheClipsAndJumpsOverTheGapBetweenThem) {
    // The source keeps a reference to its list past the test body: the list is a heap object.
    RefPtr<ClipList> clips = new ClipList;
    clips->AddTail(ToneClip("a.wav", 0).Get());
    clips->AddTail(ToneClip("b.wav", 50).Get());
    clips->PrepareTimes();
    ASSERT_EQ(Connect(), S_OK);
    source->SetClipList(clips.Get());
    // The second clip starts at frame 50, 2 s, and lasts 1 s, so the stop is 3 s in 100 ns units.
    EXPECT_EQ(source->Stream()->Position()->Stop(), 30000000);
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(WaitForEnd());
    const auto samples = recorder->Samples();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].start, 0);
    EXPECT_EQ(samples[0].stop, 10000000);
    // No sample for the gap: the times show the jump.
    EXPECT_EQ(samples[1].start, 20000000);
    EXPECT_EQ(samples[1].stop, 30000000);
    EXPECT_EQ(samples[1].data.size(), 96000u);
    // The file's own sound: a 1 kHz tone at half scale, starting at 0.
    const auto values = samples[0].As<int16_t>();
    EXPECT_EQ(values[0], 0);
    // A 1 kHz tone has 48 samples a period at 48000 Hz, so sample 12 is at the quarter, the peak:
    // half of 32768.
    EXPECT_NEAR(values[12], 16384, 2);
}

TEST_F(AudioSourceTest, ShortensTheLastSampleToTheClipsEnd) {
    RefPtr<ClipList> clips = new ClipList;
    RefPtr<Clip> clip = ToneClip("a.wav", 0);
    clip->SetDuration(Timecode(10), false);  // 0.4 s of the second
    clips->AddTail(clip.Get());
    clips->PrepareTimes();
    ASSERT_EQ(Connect(), S_OK);
    source->SetClipList(clips.Get());
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(WaitForEnd());
    const auto samples = recorder->Samples();
    ASSERT_EQ(samples.size(), 1u);
    // 0.4 s * 48000 = 19200 frames of two bytes: the data is cut as well as the stop time.
    EXPECT_EQ(samples[0].data.size(), 19200u * 2);
    EXPECT_EQ(samples[0].stop, 4000000);
}

TEST_F(AudioSourceTest, EndsAtOnceWithoutClips) {
    RefPtr<ClipList> clips = new ClipList;
    ASSERT_EQ(Connect(), S_OK);
    source->SetClipList(clips.Get());
    EXPECT_EQ(source->Stream()->Position()->Stop(), 0);
    ASSERT_EQ(control->Run(), S_OK);
    // The end of the stream must come even when there is nothing to play, or a graph waiting for
    // it would hang.
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(recorder->Samples().empty());
}

TEST_F(AudioSourceTest, RefusesToConnectWithoutAType) {
    EXPECT_NE(graph->ConnectDirect(source->Stream(), recorder->Pin(), nullptr), S_OK);
}

TEST_F(AudioSourceTest, SeeksByTheRulesOfItsFlags) {
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(source->Stream()->QueryInterface(IMediaSeeking::kIid, seeking.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(Connect(), S_OK);
    LONGLONG start = 10000000, stop = 50000000;
    EXPECT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning),
              S_OK);
    LONGLONG more = 5000000, stop_delta = 20000000;
    // The start moves on by 5000000 to 15000000 first, and the stop is then counted from there:
    // 15000000 + 20000000 = 35000000.
    EXPECT_EQ(seeking->SetPositions(&more, AM_SEEKING_RelativePositioning, &stop_delta,
                                    AM_SEEKING_IncrementalPositioning),
              S_OK);
    LONGLONG current = 0, end = 0;
    seeking->GetPositions(&current, &end);
    EXPECT_EQ(current, 15000000);
    EXPECT_EQ(end, 35000000);  // from the new start
    // Incremental on the start keeps it.
    EXPECT_EQ(seeking->SetPositions(&more, AM_SEEKING_IncrementalPositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    seeking->GetPositions(&current, &end);
    EXPECT_EQ(current, 15000000);

    ComPtr<IMediaPosition> position;
    ASSERT_EQ(source->Stream()->QueryInterface(IMediaPosition::kIid, position.ReleaseAndGetVoidAddress()), S_OK);
    REFTIME seconds = 0;
    position->get_CurrentPosition(&seconds);
    // The same position in seconds: 15000000 units of 100 ns.
    EXPECT_DOUBLE_EQ(seconds, 1.5);
    position->get_StopTime(&seconds);
    EXPECT_DOUBLE_EQ(seconds, 3.5);
    DWORD caps = 0;
    seeking->GetCapabilities(&caps);
    EXPECT_EQ(caps, 0x7Fu);

    // Seconds are truncated on the way in, not rounded.
    EXPECT_EQ(position->put_CurrentPosition(1.00000009), S_OK);
    seeking->GetPositions(&current, &end);
    EXPECT_EQ(current, 10000000);
    // A call that positions only the stop also moves the current position back to the start.
    source->Stream()->Position()->SetCurrent(12000000);
    // The current position now stands at 12000000, away from the start, so its return to 10000000
    // can be seen; the stop, 30000000.9 units, is cut to 30000000.
    EXPECT_EQ(position->put_StopTime(3.00000009), S_OK);
    seeking->GetPositions(&current, &end);
    EXPECT_EQ(current, 10000000);
    EXPECT_EQ(end, 30000000);
}

TEST_F(AudioSourceTest, StreamTimesCountFromTheSeekAndFollowTheRate) {
    RefPtr<ClipList> clips = new ClipList;
    clips->AddTail(ToneClip("a.wav", 0).Get());
    clips->PrepareTimes();
    ASSERT_EQ(Connect(), S_OK);
    source->SetClipList(clips.Get());
    ASourcePosition* position = source->Stream()->Position();
    position->SetRate(0.5);
    // A rate below 1 slows the stream's times down.
    EXPECT_EQ(position->ToStreamTime(1000000), 2000000);
    position->SetRate(2.0);
    EXPECT_EQ(position->ToStreamTime(1000000), 500000);
    // Back to 1, so that the sample times checked below are not scaled.
    position->SetRate(1.0);

    ComPtr<IMediaSeeking> seeking;
    source->Stream()->QueryInterface(IMediaSeeking::kIid, seeking.ReleaseAndGetVoidAddress());
    LONGLONG start = 5000000;
    ASSERT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(WaitForEnd());
    const auto samples = recorder->Samples();
    ASSERT_FALSE(samples.empty());
    // The seek to 0.5 s is the zero of the stream's times, so the clip's remaining half second
    // ends at 5000000 and not at 10000000.
    EXPECT_EQ(samples[0].start, 0);
    EXPECT_EQ(samples.back().stop, 5000000);
}

}  // namespace
}  // namespace fw
