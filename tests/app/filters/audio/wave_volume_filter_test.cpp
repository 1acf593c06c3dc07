// The wave volume filter in a graph: unity at the default envelope, the centre of the six-channel
// field, envelopes that change inside a block, clamping, and the level meter.

#include "app/filters/audio/wave_volume_filter.h"

#include <gtest/gtest.h>

#include <bit>

#include "app/filters/audio/gain_table.h"
#include "support/audio_test_graph.h"

namespace fw {
namespace {

constexpr int kFrames = 1920;  // one PAL frame at 48000 Hz

// Each pair gives the frame first and the value second, while PanSetting takes them the other way
// round.
RefPtr<PanList> Envelope(int kind, std::initializer_list<std::pair<int, int>> keys) {
    RefPtr<PanList> list(new PanList(kind, Timecode(100000)));
    for (auto [frame, value] : keys)
        list->AddSetting(PanSetting(value, Timecode(frame)));
    return list;
}

// The members are initialised in the order they are declared, so filter has to stay above chain,
// whose initialiser uses it.
struct Volume {
    WaveVolumeFilter* filter;
    test::Chain chain;

    // Pan type and envelopes are set before the chain is paused. The default keys, 750 for volume,
    // 500 for left/right and 0 for front/rear, are the ones that pass sound unchanged in mode 0.
    // With lists false no envelope is set at all.
    explicit Volume(int mode, bool lists = true)
        : filter(Init(new WaveVolumeFilter("Wave Volume A", nullptr, nullptr))),
          chain(filter, test::PcmType(2, 32, 48000), kFrames * 8 * 4) {
        EXPECT_TRUE(chain.Connected());
        filter->SetPanType(mode);
        if (lists) {
            SetLists(Envelope(0, {{0, 750}}), Envelope(1, {{0, 500}}), Envelope(2, {{0, 0}}));
        }
        EXPECT_EQ(chain.Pause(), S_OK);
    }
    // Called from the initialiser list, so the frame rate is fixed before chain is built and
    // before the constructor body makes its first Timecode. The rate is a static setting that
    // outlasts this object.
    static WaveVolumeFilter* Init(WaveVolumeFilter* made) {
        Timecode::SetStandardRate(true);
        return made;
    }
    // The index given to SetVolumeList matches the kind the list was made with: 0 volume, 1
    // left/right, 2 front/rear.
    void SetLists(const RefPtr<PanList>& volume, const RefPtr<PanList>& left_right, const RefPtr<PanList>& front_rear) {
        EXPECT_EQ(filter->SetVolumeList(volume.Get(), 0), S_OK);
        EXPECT_EQ(filter->SetVolumeList(left_right.Get(), 1), S_OK);
        EXPECT_EQ(filter->SetVolumeList(front_rear.Get(), 2), S_OK);
    }
    // `frames` frames of a left and a right level from `start`.
    HRESULT Send(int frames, float left, float right, REFERENCE_TIME start) {
        const auto data = test::Planar(std::vector<float>(size_t(frames), left), std::vector<float>(size_t(frames), right));
        // 1920 frames last 1920 * 10000000 / 48000 = 400000 units. The product, 19200000000, does
        // not fit in 32 bits, hence the cast before the multiplication.
        return chain.feeder->Send(data, start, start + int64_t(frames) * UNITS / 48000);
    }
    // The sample holds six planes one after the other, so plane k starts at float k * n. With 1920
    // frames, plane 3 covers floats 5760 to 7679. k must lie between 0 and 5.
    std::vector<float> Plane(const test::Received& r, int k) {
        const auto all = r.As<float>();
        const size_t n = all.size() / 6;
        return std::vector<float>(all.begin() + long(k * n), all.begin() + long((k + 1) * n));
    }
};

TEST(WaveVolumeFilter, DefaultEnvelopeInStereoLeavesTheSoundAsItIs) {
    Volume v(0);
    ASSERT_EQ(v.Send(kFrames, 0.25f, -0.5f, 0), S_OK);
    const auto out = v.chain.recorder->Samples();
    ASSERT_EQ(out.size(), 1u);
    // Six planes of four-byte floats: 1920 * 24 = 46080 bytes for an input of two channels.
    ASSERT_EQ(out[0].data.size(), size_t(kFrames) * 8 * 3);
    for (int k = 0; k < 6; ++k) {
        const auto plane = v.Plane(out[0], k);
        for (int f = 0; f < kFrames; ++f) {
            // The two inputs land in planes 0 and 1, and the rest is silent except for the first
            // float of plane 3, which holds the marker instead of sound.
            float expected = k == 0 ? 0.25f : k == 1 ? -0.5f : 0.0f;
            if (k == 3 && f == 0)
                expected = kStereoOnlyMarker;
            ASSERT_NEAR(plane[size_t(f)], expected, 1e-6) << "plane " << k << " frame " << f;
        }
    }
    // The loop above compares with a tolerance; a reader that looks for the marker needs its exact
    // bits, so they are compared as an integer.
    EXPECT_EQ(std::bit_cast<uint32_t>(v.Plane(out[0], 3)[0]), kStereoOnlyMarkerBits);
}

// With left/right at 500 and front/rear at 0 the whole sound goes to plane 2. Each input is scaled
// by the square root of one half, so 0.5 and 0.25 give about 0.530.
TEST(WaveVolumeFilter, SurroundCentreTakesEachInputAtHalfPower) {
    Volume v(1);
    ASSERT_EQ(v.Send(kFrames, 0.5f, 0.25f, 0), S_OK);
    const auto out = v.chain.recorder->Samples();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(v.Plane(out[0], 0)[100], 0.0f, 1e-5);
    EXPECT_NEAR(v.Plane(out[0], 1)[100], 0.0f, 1e-5);
    EXPECT_NEAR(v.Plane(out[0], 2)[100], 0.70710677f * (0.5f + 0.25f), 1e-4);
    // No marker: every plane may carry sound.
    EXPECT_NEAR(v.Plane(out[0], 3)[0], 0.0f, 1e-6);
}

TEST(WaveVolumeFilter, DropsSamplesUntilAllThreeListsAreSet) {
    Volume v(0, false);
    EXPECT_EQ(v.filter->SetVolumeList(Envelope(0, {{0, 750}}).Get(), 0), S_OK);
    EXPECT_EQ(v.filter->SetVolumeList(Envelope(1, {{0, 500}}).Get(), 1), S_OK);
    // The third list is still absent: the sample is accepted with S_OK, yet nothing reaches the
    // recorder.
    ASSERT_EQ(v.Send(kFrames, 0.5f, 0.5f, 0), S_OK);
    EXPECT_TRUE(v.chain.recorder->Samples().empty());
    EXPECT_EQ(v.filter->SetVolumeList(nullptr, 3), E_INVALIDARG);
}

TEST(WaveVolumeFilter, RampsEachSegmentOfABlockFromWhereItStands) {
    Volume v(0);
    // Unity up to frame 1, then down to silence at frame 2: the second segment of the block starts
    // at the value the envelope has at its start.
    v.SetLists(Envelope(0, {{0, 750}, {1, 750}, {2, 0}}), Envelope(1, {{0, 500}}), Envelope(2, {{0, 0}}));
    // One block spans three envelope frames: a flat one at 750, a ramp from 750 to 0, and one that
    // holds 0 after the last key.
    ASSERT_EQ(v.Send(3 * kFrames, 0.5f, 0.5f, 0), S_OK);
    const auto out = v.chain.recorder->Samples();
    ASSERT_EQ(out.size(), 1u);
    const auto left = v.Plane(out[0], 0);
    const GainTable& gains = GainTable::Get();
    EXPECT_NEAR(left[100], 0.5f, 1e-5);
    EXPECT_NEAR(left[kFrames - 1], 0.5f, 1e-5);
    // Half way down the second segment: value 375.
    EXPECT_NEAR(left[kFrames + kFrames / 2], 0.5f * gains.Lookup(375), 0.5f * gains.Lookup(376) - 0.5f * gains.Lookup(374));
    EXPECT_LT(left[2 * kFrames + 10], 1e-5f);
}

TEST(WaveVolumeFilter, ClampsAfterGainButMetersThePeakBeforeIt) {
    Volume v(0);
    v.SetLists(Envelope(0, {{0, 999}}), Envelope(1, {{0, 500}}), Envelope(2, {{0, 0}}));
    ASSERT_EQ(v.Send(kFrames, 0.5f, 0.1f, 0), S_OK);
    const auto out = v.chain.recorder->Samples();
    ASSERT_EQ(out.size(), 1u);
    // An input of 0.5 reaches full scale here, so value 999 must amplify by about two or more. The
    // meter below is compared with the product before clamping.
    EXPECT_NEAR(v.Plane(out[0], 0)[10], 1.0f, 1e-6);
    float meter = 0;
    EXPECT_EQ(v.filter->GetVolumeMeter(Timecode(0), &meter), S_OK);
    EXPECT_NEAR(meter, 0.5f * GainTable::Get().Lookup(999), 1e-4);
}

TEST(WaveVolumeFilter, MeterAnswersNearTimesOnlyAndForgetsAtAJump) {
    Volume v(0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(v.Send(kFrames, 0.5f, 0.25f, int64_t(i) * 400000), S_OK);
    float meter = -1;
    // The blocks start at 0, 400000 and 800000, one frame each, so frame 1 falls on the second
    // block. The meter gives the louder channel, 0.5 rather than 0.25.
    EXPECT_EQ(v.filter->GetVolumeMeter(Timecode(1), &meter), S_OK);
    EXPECT_FLOAT_EQ(meter, 0.5f);
    // Past what has been processed.
    EXPECT_EQ(v.filter->GetVolumeMeter(Timecode(20), &meter), S_FALSE);
    EXPECT_EQ(meter, 0.0f);
    // A sample far later: the history is cleared, and an old time no longer finds its entry.
    ASSERT_EQ(v.Send(kFrames, 0.1f, 0.1f, 10 * 400000), S_OK);
    // A forgotten time still answers S_OK, with a level of 0; S_FALSE is the answer for times not
    // yet reached. The result code alone does not show whether an entry was found.
    EXPECT_EQ(v.filter->GetVolumeMeter(Timecode(1), &meter), S_OK);
    EXPECT_EQ(meter, 0.0f);
    EXPECT_EQ(v.filter->GetVolumeMeter(Timecode(10), &meter), S_OK);
    EXPECT_FLOAT_EQ(meter, 0.1f);
}

TEST(WaveVolumeFilter, OffersSixPlanesOfTheInputsSamples) {
    Volume v(0);
    WAVEFORMATEX f{};
    std::memcpy(&f, v.chain.recorder->ConnectedType().Format(), sizeof f);
    EXPECT_EQ(f.nChannels, 6);
    EXPECT_EQ(f.wBitsPerSample, 32);
    EXPECT_EQ(f.nSamplesPerSec, 48000u);
    // Six channels of 32 bits make 6 * 4 = 24 bytes per frame, although the data is laid out in
    // planes.
    EXPECT_EQ(f.nBlockAlign, 24);
}

}  // namespace
}  // namespace fw
