/*
 * Checks how a seeking pass-through answers for the inputs of a multiplexor. PassThruRig connects
 * a test source to each input and then hands the pins to the pass-through, so that positions and
 * seeks travel from it to the sources. The tests compare the answers that come back with what the
 * sources hold or recorded. The last test stands apart and copies times and flags between two
 * samples of a memory allocator.
 */
#include <gtest/gtest.h>

#include "app/filters/mixer/keyer.h"
#include "app/filters/mixer/seeking_pass_thru.h"
#include "mixer_fixtures.h"

namespace fw {
namespace {

using test::TestSource;

constexpr REFERENCE_TIME kSecond = 10000000;

// A pass-through over the inputs of a multiplexor, each fed by a source of its own.
struct PassThruRig {
    // Each pair gives a source its current position and its stop, the second being stored as the
    // source's duration. SetPins comes last because it expects S_OK only once the inputs are
    // connected.
    explicit PassThruRig(std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> positions) {
        HRESULT hr = S_OK;
        mux = new MultiplexorFilter(nullptr, &hr);
        keep = ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(mux));
        for (auto [current, stop] : positions) {
            mux->AddPin();
            sources.emplace_back(new TestSource({test::Rgb24Type(4, 4)}));
            sources.back()->current = current;
            sources.back()->duration = stop;
            // The pin just added is the last one, so InputCount() - 1 pairs every source with an
            // input of its own.
            EXPECT_EQ(S_OK, test::ConnectPins(sources.back()->OutputPin(), mux->Input(mux->InputCount() - 1)));
        }
        pass_thru = new SeekingPassThru();
        // The rig keeps a raw pointer, so it takes a reference by hand; the destructor gives it
        // back.
        pass_thru->AddRef();
        std::vector<CBasePin*> pins;
        for (int i = 0; i < mux->InputCount(); ++i)
            pins.push_back(mux->Input(i));
        EXPECT_EQ(S_OK, pass_thru->SetPins(pins.data(), nullptr, int(pins.size())));
    }
    ~PassThruRig() {
        // The pass-through goes while the multiplexor is still held by `keep` and the pins it was
        // given still exist.
        pass_thru->Release();
        test::DisconnectAll(keep.Get());
    }
    MultiplexorFilter* mux = nullptr;
    ComPtr<IBaseFilter> keep;
    std::vector<ComPtr<TestSource>> sources;
    SeekingPassThru* pass_thru = nullptr;
};

TEST(SeekingPassThru, AnUnconnectedInputHasNoPositionsAndSeeksNobody) {
    HRESULT hr = S_OK;
    auto* mux = new MultiplexorFilter(nullptr, &hr);
    ComPtr<IBaseFilter> keep(static_cast<IBaseFilter*>(mux));
    mux->AddPin();
    ComPtr<SeekingPassThru> pass_thru(new SeekingPassThru());
    CBasePin* pins[] = {mux->Input(0)};
    // The failure does not make the object unusable: the calls below still answer on it.
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pass_thru->SetPins(pins, nullptr, 1));
    EXPECT_EQ(E_POINTER, pass_thru->SetPins(nullptr, nullptr, 1));
    LONGLONG current = 0, stop = 0;
    EXPECT_EQ(E_FAIL, pass_thru->GetPositions(&current, &stop));
    current = 10 * kSecond;
    // With no upstream to seek the call still succeeds and the start is remembered, here 10 s.
    EXPECT_EQ(S_OK, pass_thru->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_NoPositioning));
    EXPECT_EQ(10 * kSecond, pass_thru->GetSeekStart());
}

TEST(SeekingPassThru, KeepsTheSeekStartAndStopByTheirFlags) {
    PassThruRig rig({{0, 30 * kSecond}});
    struct Step {
        LONGLONG current;
        DWORD current_flags;
        LONGLONG stop;
        DWORD stop_flags;
        REFERENCE_TIME start_after, stop_after;
    };
    // The rows run on one pass-through, so each begins from the state the row before left. Start
    // goes 10 s, then 10 + 2 = 12 s, then back to 10 s. An incremental stop counts from the start,
    // 10 + 5 = 15 s, and an incremental current position leaves the start at 10 s.
    const Step steps[] = {
        {10 * kSecond, AM_SEEKING_AbsolutePositioning, 0, AM_SEEKING_NoPositioning, 10 * kSecond, 0},
        {2 * kSecond, AM_SEEKING_RelativePositioning, 0, AM_SEEKING_NoPositioning, 12 * kSecond, 0},
        {10 * kSecond, AM_SEEKING_AbsolutePositioning, 5 * kSecond, AM_SEEKING_IncrementalPositioning, 10 * kSecond,
         15 * kSecond},
        {1, AM_SEEKING_IncrementalPositioning, 20 * kSecond, AM_SEEKING_AbsolutePositioning, 10 * kSecond,
         20 * kSecond},
    };
    for (const Step& step : steps) {
        // Fresh copies, because SetPositions takes pointers and the table is const.
        LONGLONG current = step.current, stop = step.stop;
        EXPECT_EQ(S_OK, rig.pass_thru->SetPositions(&current, step.current_flags, &stop, step.stop_flags));
        EXPECT_EQ(step.start_after, rig.pass_thru->GetSeekStart());
        EXPECT_EQ(step.stop_after, rig.pass_thru->GetSeekStop());
    }
    // The upstream got the caller's values and flags as they were: +2 s relative, not 12 s.
    EXPECT_EQ(2 * kSecond, rig.sources[0]->Seeks()[1].first);
}

TEST(SeekingPassThru, SpansThePositionsOfAllUpstreamSeekers) {
    PassThruRig rig({{0, 30 * kSecond}, {2 * kSecond, 40 * kSecond}});
    LONGLONG current = -1, stop = -1, duration = -1;
    // The span runs from the earliest current position, the lesser of 0 and 2 s, to the latest
    // stop, the greater of 30 s and 40 s.
    EXPECT_EQ(S_OK, rig.pass_thru->GetPositions(&current, &stop));
    EXPECT_EQ(0, current);
    EXPECT_EQ(40 * kSecond, stop);
    EXPECT_EQ(S_OK, rig.pass_thru->GetDuration(&duration));
    EXPECT_EQ(40 * kSecond, duration);
    EXPECT_EQ(S_OK, rig.pass_thru->SetRate(2.0));
    EXPECT_EQ(2.0, rig.pass_thru->Rate());
}

TEST(SeekingPassThru, KnowsOnlyMediaTimeAndItsOwnCapabilities) {
    PassThruRig rig({{0, 30 * kSecond}});
    DWORD caps = 0;
    // A query that asks for no capability at all is a failure, not an empty success.
    EXPECT_EQ(E_FAIL, rig.pass_thru->CheckCapabilities(&caps));
    caps = AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanSeekAbsolute;
    // When only some of the capabilities asked for exist, the answer is S_FALSE and the mask is
    // cut down to those that do.
    EXPECT_EQ(S_FALSE, rig.pass_thru->CheckCapabilities(&caps));
    EXPECT_EQ(DWORD(AM_SEEKING_CanSeekAbsolute), caps);
    rig.pass_thru->GetCapabilities(&caps);
    EXPECT_EQ(SeekingPassThru::kCapabilities, caps);
    EXPECT_EQ(E_INVALIDARG, rig.pass_thru->SetTimeFormat(&TIME_FORMAT_FRAME));
    EXPECT_EQ(S_FALSE, rig.pass_thru->IsFormatSupported(&TIME_FORMAT_FRAME));
    LONGLONG converted = 0;
    // The target format comes before the value and the source format after it, so this asks for
    // media time to become frames.
    EXPECT_EQ(E_INVALIDARG, rig.pass_thru->ConvertTimeFormat(&converted, &TIME_FORMAT_FRAME, 5, &TIME_FORMAT_MEDIA_TIME));
    EXPECT_EQ(S_OK, rig.pass_thru->ConvertTimeFormat(&converted, &TIME_FORMAT_MEDIA_TIME, 5, &TIME_FORMAT_MEDIA_TIME));
    EXPECT_EQ(5, converted);
}

TEST(SeekingPassThru, CopiesTimesAndFlagsBetweenSamples) {
    ComPtr<IMemAllocator> allocator;
    CreateMemoryAllocator(&allocator);
    // Two buffers of 16 bytes: source and target are held at the same time, and with a single
    // buffer the second GetBuffer would wait for the first to come back.
    ALLOCATOR_PROPERTIES wanted{2, 16, 1, 0}, actual{};
    allocator->SetProperties(&wanted, &actual);
    allocator->Commit();
    ComPtr<IMediaSample> source, target;
    ASSERT_EQ(S_OK, allocator->GetBuffer(&source, nullptr, nullptr, 0));
    ASSERT_EQ(S_OK, allocator->GetBuffer(&target, nullptr, nullptr, 0));
    REFERENCE_TIME start = 100, stop = 200;
    LONGLONG media_start = 7, media_stop = 8;
    source->SetTime(&start, &stop);
    source->SetMediaTime(&media_start, &media_stop);
    source->SetSyncPoint(TRUE);
    source->SetDiscontinuity(TRUE);
    // Preroll is set on the target alone, so that the copy has to clear a flag and not merely add
    // the source's flags.
    target->SetPreroll(TRUE);
    EXPECT_EQ(S_OK, CopySampleProperties(source.Get(), target.Get()));
    REFERENCE_TIME a = 0, b = 0;
    EXPECT_EQ(S_OK, target->GetTime(&a, &b));
    EXPECT_EQ(std::make_pair(REFERENCE_TIME(100), REFERENCE_TIME(200)), std::make_pair(a, b));
    EXPECT_EQ(S_OK, target->GetMediaTime(&a, &b));
    EXPECT_EQ(7, a);
    EXPECT_EQ(S_OK, target->IsSyncPoint());
    EXPECT_EQ(S_FALSE, target->IsPreroll());
    EXPECT_EQ(S_OK, target->IsDiscontinuity());
    // Both samples go back to the allocator before it is decommitted.
    source.Reset();
    target.Reset();
    allocator->Decommit();
}

}  // namespace
}  // namespace fw
