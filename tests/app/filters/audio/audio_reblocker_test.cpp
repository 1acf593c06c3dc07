// The audio reblocker in a graph: block sizes and stamps, gaps, format changes, its modes, and what
// happens when the downstream pin refuses.

#include "app/filters/audio/audio_reblocker.h"

#include <gtest/gtest.h>

#include <numeric>

#include "support/audio_test_graph.h"

namespace fw {
namespace {

// Sends timed samples through the reblocker into a recorder and checks the size, stamps and
// content of the blocks that come out. A test sets the block duration and modes it needs, then
// feeds samples whose times join up or leave a gap. Frames that do not fill a block stay pending
// in the filter, so the expected counts depend on what was fed before and on what then releases or
// drops the rest: a gap, a flush, a new format or the end of the stream.
constexpr int kFrameBytes = 4;  // stereo 16-bit

struct Reblocker {
    AudioReblockerFilter* filter;
    test::Chain chain;

    // A duration of 0 leaves the filter's own block length, which the NTSC test relies on. A
    // buffer holds 48000 * 4 bytes, one second of the default type.
    explicit Reblocker(int64_t duration = 0, const CMediaType& type = test::PcmType(2, 16, 48000))
        : filter(Make(duration)), chain(filter, type, 48000 * kFrameBytes) {
        EXPECT_TRUE(chain.Connected());
        // Off before the graph runs, so that blocks carry no type unless a test turns it on again.
        filter->SetAttachMediaType(FALSE);
        EXPECT_EQ(chain.Pause(), S_OK);
    }
    static AudioReblockerFilter* Make(int64_t duration) {
        HRESULT hr = S_OK;
        auto* made = static_cast<AudioReblockerFilter*>(AudioReblockerFilter::CreateInstance(nullptr, &hr));
        if (duration != 0)
            made->SetBlockDuration(duration);
        return made;
    }
    // Contiguous samples of `frames` frames each, from `start`; each frame's first word is its number.
    HRESULT Feed(int frames, int count, REFERENCE_TIME start = 0, int first_frame = 0) {
        for (int i = 0; i < count; ++i) {
            std::vector<int16_t> data(size_t(frames) * 2);
            for (int f = 0; f < frames; ++f)
                data[size_t(2 * f)] = int16_t(first_frame + i * frames + f);
            const REFERENCE_TIME s = start + TimeForFrames(int64_t(i) * frames, 48000);
            // Both times come from the total frame count, so each stop equals the next start.
            // Adding up rounded lengths would drift: three times 208333 is 624999, while 3000
            // frames end at 625000.
            const HRESULT hr = chain.feeder->Send(data, s, start + TimeForFrames(int64_t(i + 1) * frames, 48000));
            // S_FALSE stops the loop too and reaches the caller, so a refusal that is no error can
            // be told apart.
            if (hr != S_OK)
                return hr;
        }
        return S_OK;
    }
};

TEST(AudioReblocker, CutsNtscBlocksThatAverageExactly) {
    Reblocker r;
    // 20000 frames fill twelve blocks, 19219 frames, and leave 781 pending.
    ASSERT_EQ(r.Feed(1000, 20), S_OK);
    const auto blocks = r.chain.recorder->Samples();
    ASSERT_GE(blocks.size(), 12u);
    const int64_t expected_starts[] = {0, 333541, 667291};
    int64_t frames = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        // 1601.6016 frames a block, in whole frames: 1601, 1602, 1601, 1602, 1602, ...
        const auto upto = [](int64_t k) { return k * 16016016 / 10000; };
        // The running totals 1601, 3203, 4804, 6406 and 8008 are each cut to whole frames, and a
        // block is the difference of two, so the rounding does not pile up.
        EXPECT_EQ(int64_t(blocks[i].data.size() / kFrameBytes), upto(int64_t(i) + 1) - upto(int64_t(i)));
        if (i < 4) {
            EXPECT_EQ(blocks[i].data.size() / kFrameBytes, i % 2 == 0 ? 1601u : 1602u);
        }
        EXPECT_EQ(blocks[i].start, TimeForFrames(frames, 48000));
        if (i < 3) {
            EXPECT_EQ(blocks[i].start, expected_starts[i]);
        }
        // The sound is carried over in order.
        EXPECT_EQ(blocks[i].As<int16_t>()[0], int16_t(frames));
        frames += int64_t(blocks[i].data.size() / kFrameBytes);
        EXPECT_EQ(blocks[i].stop, TimeForFrames(frames, 48000));
    }
    // The rest waits for the end of the stream.
    ASSERT_EQ(r.chain.feeder->EndOfStream(), S_OK);
    const auto all = r.chain.recorder->Samples();
    size_t total = 0;
    for (const auto& b : all)
        total += b.data.size() / kFrameBytes;
    EXPECT_EQ(total, 20000u);
    EXPECT_EQ(r.chain.recorder->EndsOfStream(), 1);
}

TEST(AudioReblocker, TakesOneUnitOfJitterAsContiguousAndRestartsAfterAGap) {
    Reblocker r(400000);  // 1920 frames a block
    std::vector<int16_t> data(960 * 2, 1);
    ASSERT_EQ(r.chain.feeder->Send(data, 0, 200000), S_OK);
    // Starts one unit after 200000 and is still joined: 960 + 960 frames complete one block of
    // 1920.
    ASSERT_EQ(r.chain.feeder->Send(data, 200001, 400000), S_OK);
    ASSERT_EQ(r.chain.recorder->Samples().size(), 1u);
    // 100 ms later than expected: the pending part goes, and stamping restarts at the new start.
    ASSERT_EQ(r.chain.feeder->Send(data, 400000, 600000), S_OK);
    ASSERT_EQ(r.chain.feeder->Send(data, 1600000, 1800000), S_OK);
    ASSERT_EQ(r.chain.feeder->Send(data, 1800000, 2000000), S_OK);
    const auto blocks = r.chain.recorder->Samples();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1].start, 400000);
    EXPECT_EQ(blocks[1].data.size(), 960u * kFrameBytes);
    EXPECT_EQ(blocks[2].start, 1600000);
    EXPECT_EQ(blocks[2].stop, 2000000);
}

TEST(AudioReblocker, FillsGapsWithSilenceInWholeBlocks) {
    Reblocker r(400000);
    r.filter->SetSilence(TRUE);
    std::vector<int16_t> data(960 * 2, 1234);
    ASSERT_EQ(r.chain.feeder->Send(data, 0, 200000), S_OK);
    // 10 ms missing: 480 more frames in the pending block.
    ASSERT_EQ(r.chain.feeder->Send(data, 300000, 500000), S_OK);
    auto blocks = r.chain.recorder->Samples();
    ASSERT_EQ(blocks.size(), 1u);
    // The 960 frames already pending were fed as 1234, yet the whole block comes out as zeros, the
    // fed part as well as the 480 added frames.
    EXPECT_EQ(blocks[0].data.size(), (960u + 480u) * kFrameBytes);
    for (int16_t v : blocks[0].As<int16_t>())
        ASSERT_EQ(v, 0);
    // Five seconds missing: far more than one buffer holds, sent as blocks that each fit.
    ASSERT_EQ(r.chain.feeder->Send(data, 50500000, 50700000), S_OK);
    blocks = r.chain.recorder->Samples();
    size_t gap_frames = 0;
    for (size_t i = 1; i < blocks.size(); ++i) {
        EXPECT_LE(blocks[i].data.size(), 1921u * kFrameBytes);
        gap_frames += blocks[i].data.size() / kFrameBytes;
    }
    // 960 frames were pending, and 50000000 units of gap are 240000 frames. The 960 frames that
    // came after the gap are still waiting and not counted.
    EXPECT_EQ(gap_frames, 960u + 240000u);
}

TEST(AudioReblocker, DropsThePendingFramesOfAnOldFormat) {
    Reblocker r(400000);
    ASSERT_EQ(r.Feed(1000, 1), S_OK);
    const CMediaType faster = test::PcmType(2, 16, 96000);
    std::vector<int16_t> data(4000 * 2, 7);
    ASSERT_EQ(r.chain.feeder->Send(data, TimeForFrames(1000, 48000), TimeForFrames(1000, 48000) + 416666, &faster),
              S_OK);
    const auto blocks = r.chain.recorder->Samples();
    // A single block shows that the 1000 old frames were not sent; 160 of the 4000 new ones are
    // still pending.
    ASSERT_EQ(blocks.size(), 1u);
    // Block 0 of the new format: 3840 frames at 96000 Hz, all of the new sound.
    EXPECT_EQ(blocks[0].data.size(), 3840u * kFrameBytes);
    EXPECT_EQ(blocks[0].As<int16_t>()[0], 7);
}

TEST(AudioReblocker, KeepsInputTimesWhenAsked) {
    Reblocker r(400000);
    r.filter->SetKeepInputTimes(TRUE);
    std::vector<int16_t> data(2500 * 2, 3);
    ASSERT_EQ(r.chain.feeder->Send(data, 5000000, 5520833), S_OK);
    const auto blocks = r.chain.recorder->Samples();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].start, 5000000);
    EXPECT_EQ(blocks[0].data.size(), 1920u * kFrameBytes);
    EXPECT_EQ(blocks[1].start, 5000000 + 400000);
    // 2500 - 1920 = 580 frames go out with their own sample instead of waiting for the next.
    EXPECT_EQ(blocks[1].data.size(), 580u * kFrameBytes);
}

TEST(AudioReblocker, PassesEveryPieceOnAfterAFlush) {
    Reblocker r(400000);
    ASSERT_EQ(r.Feed(1000, 1), S_OK);
    EXPECT_EQ(r.filter->Flush(), S_OK);
    ASSERT_EQ(r.chain.recorder->Samples().size(), 1u);
    // Without the flush these 100 frames would wait for a block of 1920.
    ASSERT_EQ(r.Feed(100, 1, TimeForFrames(1000, 48000), 1000), S_OK);
    const auto blocks = r.chain.recorder->Samples();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].data.size(), 100u * kFrameBytes);
    EXPECT_EQ(blocks[1].start, TimeForFrames(1000, 48000));
}

TEST(AudioReblocker, ReportsARefusedDelivery) {
    Reblocker r(400000);
    r.chain.recorder->RefuseWith(E_FAIL);
    // 2000 frames are more than a block, so a delivery takes place within this call and its result
    // can come back from Send.
    EXPECT_EQ(r.Feed(2000, 1), E_FAIL);
    r.chain.recorder->RefuseWith(S_FALSE);
    EXPECT_EQ(r.Feed(2000, 1, 10000000), S_FALSE);
}

TEST(AudioReblocker, AttachesTheTypeToTheFirstBlockOfEachBase) {
    Reblocker r(400000);
    r.filter->SetAttachMediaType(TRUE);
    ASSERT_EQ(r.Feed(4000, 1), S_OK);
    const auto blocks = r.chain.recorder->Samples();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_TRUE(blocks[0].carries_type);
    EXPECT_FALSE(blocks[1].carries_type);
}

TEST(AudioReblocker, AsksForTheInputsAlignment) {
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> filter(static_cast<AudioReblockerFilter*>(AudioReblockerFilter::CreateInstance(nullptr, &hr)));
    ComPtr<IPin> input;
    ASSERT_EQ(filter->FindPin(u"In", &input), S_OK);
    ComPtr<IMemInputPin> memory;
    ASSERT_EQ(input->QueryInterface(IMemInputPin::kIid, memory.ReleaseAndGetVoidAddress()), S_OK);
    ALLOCATOR_PROPERTIES props{};
    EXPECT_EQ(memory->GetAllocatorRequirements(&props), S_OK);
    EXPECT_EQ(props.cbAlign, 4);
    // Zeroed first because the result of the query is not checked: pFilter stays null if nothing
    // is filled in. On success it holds a reference the caller must release.
    PIN_INFO info{};
    input->QueryPinInfo(&info);
    EXPECT_EQ(std::u16string(info.achName), u"Reblocker In");
    if (info.pFilter)
        info.pFilter->Release();
}

}  // namespace
}  // namespace fw
