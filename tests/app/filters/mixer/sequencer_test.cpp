/*
 * Drives the sequencer between a test source and a recording sink and checks which media ranges it
 * asks for and what arrives downstream. Track builds the clip list, a seek on the sequencer makes
 * it position the source, and the source's callbacks start a feeder thread that pushes numbered
 * frames for that range. At the end of a range the sequencer moves on to the next clip, which
 * seeks the source again. The clip list has to be set before the first seek, and the sink's
 * samples, flushes and ends of stream are the evidence.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/filters/mixer/sequencer.h"
#include "app/model/model_fixture.h"
#include "mixer_fixtures.h"

namespace fw {
namespace {

using test::Block;
using test::RecordingSink;
using test::TestSource;

constexpr REFERENCE_TIME kSecond = 10000000;
constexpr REFERENCE_TIME kFrame = 400000;

// A clip of the track at `start` seconds for `length` seconds, from media second `media`.
RefPtr<Clip> SceneClip(int start, int length, int media) {
    // Seconds become frames at 25 a second: SceneClip(5, 3, 30) lies at timeline frame 125 and
    // plays 75 frames from media frame 750.
    RefPtr<Asset> asset = new test::KindAsset(asset_type::kScene, "/media/scene.avi", media * 25, length * 25);
    return new Clip(asset.Get(), start * 25, track::kVideo1);
}

RefPtr<ClipList> Track(std::vector<RefPtr<Clip>> clips) {
    RefPtr<ClipList> list = new ClipList();
    for (auto& clip : clips)
        list->AddTail(clip.Get());
    // The times of the list are settled first and the reference times of the clips after them; the
    // filter is given the list only when both are done.
    list->UpdateTimes();
    for (auto& clip : clips)
        clip->UpdateRefTimes();
    return list;
}

bool WaitFor(const std::function<bool()>& done) {
    // At most 2000 waits of 5 ms, about 10 s. The condition is asked once more at the end, so a
    // change during the last wait still counts.
    for (int i = 0; i < 2000 && !done(); ++i)
        fw::Clock::SleepMs(5);
    return done();
}

int32_t FrameNumber(const std::vector<BYTE>& data) {
    // Reads back the number that StartFeeding wrote into the first four bytes; the copy avoids
    // reading an int through a byte pointer.
    int32_t number = 0;
    std::memcpy(&number, data.data(), 4);
    return number;
}

// A source that plays whatever range it is positioned to as 40 ms frames numbered by media frame,
// stream times from 0, and an end of stream; the sequencer between it and a sink.
struct SequencerRig {
    explicit SequencerRig(CMediaType type = test::Rgb24Type(4, 4), REFERENCE_TIME step = kFrame,
                          std::function<std::vector<BYTE>(REFERENCE_TIME)> content = nullptr)
        : _step(step), _content(std::move(content)) {
        // The standard rate is set before any filter or clip is made, as the tests count 25 frames
        // to the second.
        Timecode::SetStandardRate(true);
        HRESULT hr = S_OK;
        sequencer = new SequencerFilter(nullptr, &hr);
        ref = ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(sequencer));
        source = ComPtr<TestSource>(new TestSource({type}, 400000, 4));
        sink = ComPtr<RecordingSink>(new RecordingSink());
        // The old feeder is stopped before the seek takes effect and a new one starts after it, so
        // blocks of the old range do not mix with those of the new.
        source->before_seek = [this](int) { StopFeeding(); };
        source->on_seek = [this](int, REFERENCE_TIME current, REFERENCE_TIME stop) { StartFeeding(current, stop); };
        EXPECT_EQ(S_OK, test::ConnectPins(source->OutputPin(), sequencer->GetPin(0)));
        EXPECT_EQ(S_OK, test::ConnectPins(static_cast<IPin*>(sequencer->GetPin(1)), sink->Pin()));
        // Started from the sink upwards, so that a filter is ready to receive before the one above
        // it can deliver.
        sink->Pause();
        sequencer->Pause();
        source->Pause();
    }
    ~SequencerRig() {
        // Feeders capture `this` and push through the source, so they have to end before the
        // filters stop and the members go.
        StopFeeding();
        source->Stop();
        sequencer->Stop();
        sink->Stop();
        test::DisconnectAll(ref.Get());
    }
    void StopFeeding() {
        // Raising the generation makes running feeders leave at their next check. The list is
        // swapped out under the lock but joined outside it, so the mutex is not held while waiting
        // for a thread. A feeder can get here itself when its push leads to a seek; it cannot join
        // itself, so it is detached.
        ++_generation;
        std::vector<std::thread> feeders;
        {
            std::lock_guard lock(_mutex);
            feeders.swap(_feeders);
        }
        for (auto& feeder : feeders)
            if (feeder.get_id() != std::this_thread::get_id())
                feeder.join();
            else
                feeder.detach();
    }
    void StartFeeding(REFERENCE_TIME current, REFERENCE_TIME stop) {
        // The feeder carries the generation it was started under, and any later StopFeeding makes
        // the two differ.
        const int generation = _generation.load();
        std::lock_guard lock(_mutex);
        _feeders.emplace_back([this, generation, current, stop] {
            for (REFERENCE_TIME t = current; t < stop; t += _step) {
                if (_generation.load() != generation)
                    return;
                // Times count from the start of the range, and the last block is cut at the stop.
                // For a range from 10 s, the block at 10.04 s is stamped 0.04 s to 0.08 s.
                Block block{t - current, std::min(t + _step, stop) - current, {}};
                if (_content) {
                    block.data = _content(t);
                } else {
                    block.data.resize(16);
                    // The number is the media frame, so a test can tell where a sample came from:
                    // 10 s is 100000000 / 400000 = 250.
                    const int32_t number = int32_t(t / kFrame);
                    std::memcpy(block.data.data(), &number, 4);
                }
                source->Push(0, block);
            }
            // A range that was given up must not end the stream, as the end would be taken for
            // that of the range now playing.
            if (_generation.load() == generation)
                source->PushEndOfStream(0);
        });
    }
    ISequencer* Interface() { return sequencer; }
    HRESULT Seek(REFERENCE_TIME time) {
        ComPtr<IMediaSeeking> seeking;
        // Seeking is asked of the output pin; the filter itself does not offer the interface, as
        // the last test shows.
        HRESULT hr = sequencer->GetPin(1)->QueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress());
        if (FAILED(hr))
            return hr;
        LONGLONG current = time, none = 0;
        return seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &none, AM_SEEKING_NoPositioning);
    }

    SequencerFilter* sequencer = nullptr;
    ComPtr<IBaseFilter> ref;
    ComPtr<TestSource> source;
    ComPtr<RecordingSink> sink;

private:
    REFERENCE_TIME _step;
    std::function<std::vector<BYTE>(REFERENCE_TIME)> _content;
    std::atomic<int> _generation{0};
    std::mutex _mutex;
    std::vector<std::thread> _feeders;
};

TEST(Sequencer, PlaysTheClipsOfAFileOneAfterTheOtherWithoutAGap) {
    SequencerRig rig;
    auto clips = Track({SceneClip(0, 5, 10), SceneClip(5, 3, 30)});
    rig.Interface()->SetClipList(clips.Get());
    ASSERT_EQ(S_OK, rig.Interface()->InitialSeek());
    ASSERT_TRUE(rig.sink->WaitForEndOfStream());

    const auto seeks = rig.source->Seeks();
    ASSERT_EQ(2u, seeks.size());
    // Both pairs are media positions, not timeline ones: the clip at 5 s on the timeline plays
    // media from 30 s to 33 s.
    EXPECT_EQ(std::make_pair(10 * kSecond, 15 * kSecond), seeks[0]);
    EXPECT_EQ(std::make_pair(30 * kSecond, 33 * kSecond), seeks[1]);

    const auto seen = rig.sink->Samples();
    // Eight seconds of 40 ms frames are 200 samples, 125 of the first clip. That clip runs from
    // media frame 250 to 374, and sample 125 opens the second clip at 30 * 25 = 750.
    ASSERT_EQ(200u, seen.size());
    REFERENCE_TIME expected = 0;
    for (const auto& sample : seen) {
        // Every sample has to start where the last one stopped, also across the change of clip,
        // although the source stamps each range from 0.
        ASSERT_EQ(expected, sample.start);
        expected = sample.stop;
    }
    EXPECT_EQ(8 * kSecond, expected);
    EXPECT_EQ(250, FrameNumber(seen[0].data));
    EXPECT_EQ(374, FrameNumber(seen[124].data));
    EXPECT_EQ(750, FrameNumber(seen[125].data));
    // Only the initial positioning flushed downstream: the change of clip did not.
    EXPECT_EQ(1, rig.sink->BeginFlushes());
    EXPECT_EQ(1, rig.sink->EndOfStreams());
}

TEST(Sequencer, ASeekFromDownstreamFindsTheClipAndMediaPosition) {
    SequencerRig rig;
    auto clips = Track({SceneClip(0, 5, 10), SceneClip(5, 3, 30)});
    rig.Interface()->SetClipList(clips.Get());
    // Six seconds is one second into the second clip, so the source is sent to media second 31.
    // Two seconds remain, which are 50 frames from number 31 * 25 = 775, and their stream times
    // begin at 0.
    ASSERT_EQ(S_OK, rig.Seek(6 * kSecond));
    ASSERT_TRUE(rig.sink->WaitForEndOfStream());
    const auto seeks = rig.source->Seeks();
    ASSERT_EQ(1u, seeks.size());
    EXPECT_EQ(std::make_pair(31 * kSecond, 33 * kSecond), seeks[0]);
    const auto seen = rig.sink->Samples();
    ASSERT_EQ(50u, seen.size());
    EXPECT_EQ(0, seen[0].start);
    EXPECT_EQ(775, FrameNumber(seen[0].data));
    EXPECT_EQ(2 * kSecond, seen.back().stop);
}

TEST(Sequencer, KeepsAGapBeforeAClipInStreamTime) {
    SequencerRig rig;
    auto clips = Track({SceneClip(4, 2, 10)});
    rig.Interface()->SetClipList(clips.Get());
    // The seek lands two seconds before the only clip. The source still plays the clip from its
    // first frame, and the gap appears as the 2 s start of the first sample.
    ASSERT_EQ(S_OK, rig.Seek(2 * kSecond));
    ASSERT_TRUE(rig.sink->WaitForEndOfStream());
    EXPECT_EQ(std::make_pair(10 * kSecond, 12 * kSecond), rig.source->Seeks()[0]);
    const auto seen = rig.sink->Samples();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(2 * kSecond, seen[0].start);
    EXPECT_EQ(250, FrameNumber(seen[0].data));
}

TEST(Sequencer, ASeekPastTheLastClipDeliversNothingAndEndsTheStream) {
    SequencerRig rig;
    auto clips = Track({SceneClip(0, 2, 10), SceneClip(2, 2, 20)});
    rig.Interface()->SetClipList(clips.Get());
    ASSERT_EQ(S_OK, rig.Seek(9 * kSecond));
    ASSERT_TRUE(rig.sink->WaitForEndOfStream());
    // The list ends at 4 s. The source is still positioned, to a range of 5 ms at media 0, and the
    // block it feeds for that range does not reach the sink.
    EXPECT_EQ(std::make_pair(REFERENCE_TIME(0), REFERENCE_TIME(50000)), rig.source->Seeks()[0]);
    // The stream ends there rather than playing the first clip again.
    EXPECT_EQ(1u, rig.source->Seeks().size());
    EXPECT_TRUE(rig.sink->Samples().empty());
}

TEST(Sequencer, AppliesTheVolumeEnvelopeToEveryPieceOfASample) {
    // 16-bit mono at 48 kHz; each sample holds 2 s (50 frames of video) of a constant 10000.
    const REFERENCE_TIME step = 2 * kSecond;
    auto content = [](REFERENCE_TIME) {
        // 96000 values are 2 s at 48000 a second, exactly one feeder step, so a clip of 2 s
        // arrives as a single sample.
        std::vector<int16_t> values(96000, 10000);
        std::vector<BYTE> bytes(values.size() * 2);
        std::memcpy(bytes.data(), values.data(), bytes.size());
        return bytes;
    };
    struct Case {
        std::vector<std::pair<int, int>> keys;  // value, frame
        std::vector<std::pair<int, int>> expected;  // sample index, value (with a tolerance of 1%)
    };
    // A key value of 750 leaves the signal as it was and 0 silences it, with a straight line
    // between keys. Frame 25 is 1 s, or index 48000, so in the last case index 24000 is halfway up
    // and 72000 halfway down, both 5000.
    const std::vector<Case> cases = {
        {{{750, 0}, {750, 50}}, {{0, 10000}, {48000, 10000}, {95999, 10000}}},
        {{{0, 0}, {0, 50}}, {{0, 0}, {48000, 0}, {95999, 0}}},
        {{{0, 0}, {750, 50}}, {{0, 0}, {48000, 5000}, {95999, 10000}}},
        // A key frame inside the sample: the ramp up and the ramp down both apply.
        {{{0, 0}, {750, 25}, {0, 50}}, {{0, 0}, {24000, 5000}, {48000, 10000}, {72000, 5000}, {95999, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.size());
        // Each case gets a rig of its own, so no position or envelope carries over from the case
        // before.
        SequencerRig rig(test::PcmType(48000, 16, 1), step, content);
        RefPtr<PanList> volume = new PanList(0, 100);
        for (auto [value, frame] : c.keys)
            volume->AddSetting(PanSetting(value, frame));
        rig.Interface()->SetVolumeList(volume.Get());
        auto clips = Track({SceneClip(0, 2, 0)});
        rig.Interface()->SetClipList(clips.Get());
        ASSERT_EQ(S_OK, rig.Interface()->InitialSeek());
        ASSERT_TRUE(rig.sink->WaitForEndOfStream());
        const auto seen = rig.sink->Samples();
        ASSERT_EQ(1u, seen.size());
        for (auto [index, value] : c.expected) {
            int16_t got = 0;
            // The index counts 16-bit values, hence twice as many bytes.
            std::memcpy(&got, seen[0].data.data() + 2 * index, 2);
            EXPECT_NEAR(value, got, 150) << "at " << index;
        }
    }
}

TEST(Sequencer, WaitsForItsWorkerBeforeItGoes) {
    // Declared outside the block, so that they outlive the rig whose callback writes to them.
    std::atomic<bool> seeking{false}, finished{false};
    {
        auto rig = std::make_unique<SequencerRig>();
        auto clips = Track({SceneClip(0, 1, 10), SceneClip(1, 1, 20)});
        rig->Interface()->SetClipList(clips.Get());
        // The worker's move to the second clip blocks in the source for a while.
        auto feed = rig->source->on_seek;
        // The replacement holds a copy of the rig's own handler and calls it for the first clip,
        // which starts at media second 10. The second starts at 20 s, so it takes the slow path
        // and feeds nothing.
        rig->source->on_seek = [&, feed](int pin, REFERENCE_TIME current, REFERENCE_TIME stop) {
            if (current < 20 * 10000000LL) {
                feed(pin, current, stop);
                return;
            }
            seeking = true;
            fw::Clock::SleepMs(200);
            // Set only after the sleep, so it is true after the rig is gone only if the
            // destruction waited for the callback to return.
            finished = true;
        };
        ASSERT_EQ(S_OK, rig->Interface()->InitialSeek());
        // Without this wait the rig could be destroyed before the worker had begun the move, and
        // the test would prove nothing.
        ASSERT_TRUE(WaitFor([&] { return seeking.load(); }));
        rig.reset();
    }
    EXPECT_TRUE(finished.load());
}

TEST(Sequencer, PassesNoNewSegmentAndRefusesAnotherTypeOnceOneIsSuggested) {
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> filter(new SequencerFilter(nullptr, &hr));
    // The cast goes down by way of CBaseFilter, the base that the interface pointer belongs to.
    auto* sequencer = static_cast<SequencerFilter*>(static_cast<CBaseFilter*>(filter.Get()));
    const CMediaType rgb = test::Rgb24Type(4, 4), pcm = test::PcmType(48000, 16, 2);
    static_cast<ISequencer*>(sequencer)->SetSuggestedMediaType(&rgb);
    EXPECT_EQ(S_OK, sequencer->Input()->CheckMediaType(&rgb));
    EXPECT_EQ(S_FALSE, sequencer->Input()->CheckMediaType(&pcm));
    // Nothing is connected downstream, so S_OK here does not depend on another pin's answer.
    EXPECT_EQ(S_OK, sequencer->Input()->NewSegment(0, 10, 1.0));
    ComPtr<IMediaSeeking> seeking;
    EXPECT_EQ(E_NOINTERFACE, filter->QueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress()));
}

}  // namespace
}  // namespace fw
