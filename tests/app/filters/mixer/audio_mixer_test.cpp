/*
 * Checks how a mixer for six planes of float samples and a mixer for 8 and 16 bit PCM combine
 * timed blocks from several inputs. Each mixing test builds a rig, hands Run one list of blocks
 * per input and compares the times and samples that come back. Two things are followed throughout:
 * where a block lands on the time line, and whether the result carries the stereo marker, a bit
 * pattern in the first float of plane 3 that says only planes 0 and 1 hold sound. End times and
 * seeks have to be set before Run, because the silence that fills gaps is worked out from them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/filters/mixer/audio_mixer.h"
#include "mixer_fixtures.h"

namespace fw {
namespace {

using test::Block;
using test::RecordingSink;
using test::TestSource;

// The exact length is 213333.33 units, cut to a whole number. Turned back into frames it gives
// 1023.998, so a frame count taken from these times has to be rounded, not truncated.
constexpr REFERENCE_TIME kBlock = 213333;  // 1024 frames at 48 kHz

// A float block of `frames` frames: six planes of `value`, or stereo planes with the marker.
std::vector<BYTE> SurroundBlock(int frames, float value, bool stereo = false) {
    // A stereo block starts out as silence; only its first two planes are filled below.
    std::vector<float> floats(6 * frames, stereo ? 0.0f : value);
    if (stereo) {
        std::fill(floats.begin(), floats.begin() + 2 * frames, value);
        // The marker is a bit pattern, not a sound level, so its bytes are copied instead of being
        // converted to float. For 1024 frames it lies at float 3072. A stereo block needs at least
        // one frame to have room for it.
        std::memcpy(&floats[3 * frames], &kStereoMarker, 4);
    }
    return test::FloatBytes(floats);
}

std::vector<BYTE> Pcm16(std::vector<int16_t> values) {
    std::vector<BYTE> bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// A mixer of `inputs` inputs of `type`, added on request.
template <class Filter>
struct AudioRig : test::FedMixer<Filter> {
    AudioRig(int inputs, const CMediaType& type)
        : test::FedMixer<Filter>(std::vector<CMediaType>(inputs, type), inputs) {}
};

TEST(AudioMixer, SumsBlocksOfTheSameTimeWithClamping) {
    struct Case {
        float a, b, sum;
    };
    // The sums are 1.25, -1.25 and 0.75: one beyond each end of the range, and one inside it that
    // must come through unclamped.
    for (const Case& c : {Case{0.75f, 0.5f, 1.0f}, Case{-0.75f, -0.5f, -1.0f}, Case{0.25f, 0.5f, 0.75f}}) {
        AudioRig<AudioMixerFilter> rig(2, test::SurroundType());
        const auto seen = rig.Run({{{0, kBlock, SurroundBlock(1024, c.a)}}, {{0, kBlock, SurroundBlock(1024, c.b)}}});
        ASSERT_EQ(1u, seen.size());
        const auto floats = test::BytesToFloats(seen[0].data);
        ASSERT_EQ(6144u, floats.size());
        EXPECT_FLOAT_EQ(c.sum, floats[0]);
        // Float 0 opens plane 0 and float 6143 closes plane 5, so both ends of the block have to
        // be mixed.
        EXPECT_FLOAT_EQ(c.sum, floats[6143]);
        EXPECT_TRUE(rig.mixer->SurroundFlag());
    }
}

// Only input 0 is marked, and that is enough to make the whole result stereo: the 0.5 that input 1
// carries in planes 2 to 5 is dropped.
TEST(AudioMixer, MixesOnlyTheStereoPlanesOfAMarkedBlockAndMarksTheSilenceAfterIt) {
    AudioRig<AudioMixerFilter> rig(2, test::SurroundType());
    // The inputs end after one block, so two more block lengths are left for the mixer to fill
    // with silence.
    rig.mixer->SetEndTime(3 * kBlock);
    const auto seen = rig.Run({{{0, kBlock, SurroundBlock(1024, 0.25f, true)}},
                               {{0, kBlock, SurroundBlock(1024, 0.5f, false)}}});
    ASSERT_GE(seen.size(), 2u);
    const auto mixed = test::BytesToFloats(seen[0].data);
    EXPECT_FLOAT_EQ(0.75f, mixed[0]);
    EXPECT_FLOAT_EQ(0.75f, mixed[2047]);
    // Float 2047 is the last of plane 1 and float 2048 the first of plane 2, where the unmarked
    // input's sound must not show.
    EXPECT_FLOAT_EQ(0.0f, mixed[2048]);
    DWORD marker = 0;
    std::memcpy(&marker, &mixed[3072], 4);
    EXPECT_EQ(kStereoMarker, marker);
    EXPECT_FALSE(rig.mixer->SurroundFlag());
    // The silence up to the end time carries the marker too.
    const auto silence = test::BytesToFloats(seen[1].data);
    // The length of a silent block is not assumed: the frame count comes from its size, and the
    // marker is looked for at the start of plane 3 for that count.
    const size_t frames = silence.size() / 6;
    std::memcpy(&marker, &silence[3 * frames], 4);
    EXPECT_EQ(kStereoMarker, marker);
    EXPECT_EQ(3 * kBlock, seen.back().stop);
}

TEST(AudioMixer, LaysPlanesOutByTheBlocksRealLength) {
    // Blocks of 1601 frames (an NTSC video frame of sound) keep their planes at 4 x 1601 bytes apart.
    constexpr int kFrames = 1601;
    AudioRig<AudioMixerFilter> rig(2, test::SurroundType());
    // 1601 frames give 333541.67 units, cut to 333541. The cast is needed because 1601 * 10000000
    // does not fit in an int.
    const REFERENCE_TIME stop = REFERENCE_TIME(kFrames) * 10000000 / 48000;
    const auto seen = rig.Run({{{0, stop, SurroundBlock(kFrames, 0.25f, true)}},
                               {{0, stop, SurroundBlock(kFrames, 0.25f, true)}}});
    ASSERT_EQ(1u, seen.size());
    const auto floats = test::BytesToFloats(seen[0].data);
    ASSERT_EQ(6u * kFrames, floats.size());
    // Plane 1 ends at float 3201, plane 2 begins at 3202 and plane 3, with the marker, at 4803.
    // Planes spaced for any other frame count would put sound or silence on the wrong side of
    // these borders.
    EXPECT_FLOAT_EQ(0.5f, floats[2 * kFrames - 1]);
    EXPECT_FLOAT_EQ(0.0f, floats[2 * kFrames]);
    DWORD marker = 0;
    std::memcpy(&marker, &floats[3 * kFrames], 4);
    EXPECT_EQ(kStereoMarker, marker);
}

TEST(AudioMixer, AddsABlockOfAnotherGridWhereItLiesAndKeepsWhatReachesPastTheChosenOne) {
    // A clip's sound that starts halfway into a block of the music: its first half is heard in the
    // music's block from the middle on, its second half right after, nothing early or lost.
    for (const bool stereo : {false, true}) {
        SCOPED_TRACE(stereo);
        AudioRig<AudioMixerFilter> rig(2, test::SurroundType());
        // 512 frames are 106666.67 units, cut to 106666. That time is 511.997 frames, and the
        // checks below expect the second block to begin at frame 512 exactly, so the mixer has to
        // round to the nearest frame.
        constexpr REFERENCE_TIME half = 512 * REFERENCE_TIME(10000000) / 48000;
        const auto seen = rig.Run({{{0, kBlock, SurroundBlock(1024, 0.25f, stereo)}},
                                   {{half, half + kBlock, SurroundBlock(1024, 0.5f, stereo)}}});
        ASSERT_EQ(2u, seen.size());
        const auto mixed = test::BytesToFloats(seen[0].data);
        ASSERT_EQ(6144u, mixed.size());
        for (const int plane : {0, 1}) {
            // Frame 511 still has the first input alone, 0.25; from frame 512 to the end of the
            // block both are heard, 0.25 + 0.5 = 0.75.
            EXPECT_FLOAT_EQ(0.25f, mixed[size_t(plane) * 1024 + 511]);
            EXPECT_FLOAT_EQ(0.75f, mixed[size_t(plane) * 1024 + 512]);
            EXPECT_FLOAT_EQ(0.75f, mixed[size_t(plane) * 1024 + 1023]);
        }
        // Plane 5 tells the two runs apart: unmarked blocks are summed in it as well, marked ones
        // leave it silent.
        EXPECT_FLOAT_EQ(stereo ? 0.0f : 0.75f, mixed[5 * 1024 + 512]);
        EXPECT_EQ(kBlock, seen[1].start);
        // The remainder runs from 213333 to 319999, which is 106666 units or, rounded, 512 frames.
        // It is a full six-plane block of its own, with planes 512 floats apart.
        EXPECT_EQ(half + kBlock, seen[1].stop);
        const auto rest = test::BytesToFloats(seen[1].data);
        ASSERT_EQ(6u * 512, rest.size());
        EXPECT_FLOAT_EQ(0.5f, rest[0]);
        EXPECT_FLOAT_EQ(0.5f, rest[2 * 512 - 1]);
        DWORD marker = 0;
        std::memcpy(&marker, &rest[3 * 512], 4);
        // The remainder has to keep the marker of the block it was cut from, and must not gain one
        // if that block had none.
        EXPECT_EQ(stereo, marker == kStereoMarker);
    }
}

TEST(AudioMixer, FillsTheTimeBeforeTheFirstBlockWithSilence) {
    AudioRig<AudioMixerFilter> rig(1, test::SurroundType());
    const auto seen = rig.Run({{{10000000, 10000000 + kBlock, SurroundBlock(1024, 0.5f)}}});
    ASSERT_GE(seen.size(), 2u);
    size_t silent_frames = 0;
    REFERENCE_TIME expected_start = 0;
    // Everything but the last block is silence. Each one must begin exactly where the previous one
    // stopped, starting from 0, so a gap or an overlap fails here.
    for (size_t i = 0; i + 1 < seen.size(); ++i) {
        EXPECT_EQ(expected_start, seen[i].start);
        expected_start = seen[i].stop;
        // A frame takes 24 bytes, six planes of four-byte floats.
        silent_frames += seen[i].data.size() / 24;
        for (size_t k = 0; k < 2048 && k < seen[i].data.size() / 4; ++k)
            ASSERT_EQ(0.0f, test::BytesToFloats(seen[i].data)[k]);
    }
    // The sound starts after 10000000 units, one second, which is 48000 frames; losing a fraction
    // in each block would show in this sum.
    EXPECT_EQ(48000u, silent_frames);
    EXPECT_EQ(10000000, seen[seen.size() - 2].stop);
    EXPECT_EQ(10000000, seen.back().start);
}

TEST(AudioMixer, EndsTheStreamWithSilenceUpToTheEndTime) {
    // The float mixer counts the end time on the timeline, the PCM mixer in stream time.
    for (bool surround : {true, false}) {
        SCOPED_TRACE(surround);
        // A generic lambda, because the two rigs are different types. The seek to 40000000 comes
        // before Run, and no block is sent, so the output consists of silence only.
        auto check = [](auto& rig) {
            rig.mixer->SetEndTime(100000000);
            ComPtr<IMediaSeeking> seeking;
            rig.mixer->Output(0)->QueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress());
            LONGLONG current = 40000000, none = 0;
            seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &none, AM_SEEKING_NoPositioning);
            return rig.Run({{}});
        };
        std::vector<test::Seen> seen;
        if (surround) {
            AudioRig<AudioMixerFilter> rig(1, test::SurroundType());
            seen = check(rig);
        } else {
            AudioRig<PCMAudioMixerFilter> rig(1, test::PcmType(48000, 16, 2));
            seen = check(rig);
        }
        ASSERT_FALSE(seen.empty());
        // The end time is 100000000 and playing starts at 40000000. The float mixer delivers the
        // difference, 60000000; the PCM mixer takes the end time as it is and delivers up to
        // 100000000.
        EXPECT_EQ(surround ? 60000000 : 100000000, seen.back().stop);
    }
}

TEST(AudioMixer, StopsFillingSilenceWhenTheDownstreamTakesNoMoreAndStillEndsTheStream) {
    // A flushing downstream answers S_FALSE: the 6 s of silence up to the end time are not all
    // offered to it block after block, and the end of the stream still comes.
    for (bool surround : {true, false}) {
        SCOPED_TRACE(surround);
        auto check = [](auto& rig) {
            // The recording sink stores a sample before it returns this result, so the one refused
            // block still shows up in what Run returns.
            rig.sink->receive_result = S_FALSE;
            rig.mixer->SetEndTime(100000000);
            ComPtr<IMediaSeeking> seeking;
            rig.mixer->Output(0)->QueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress());
            LONGLONG current = 40000000, none = 0;
            seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &none, AM_SEEKING_NoPositioning);
            const auto seen = rig.Run({{}});
            EXPECT_EQ(1, rig.sink->EndOfStreams());
            return seen;
        };
        std::vector<test::Seen> seen;
        if (surround) {
            AudioRig<AudioMixerFilter> rig(1, test::SurroundType());
            seen = check(rig);
        } else {
            AudioRig<PCMAudioMixerFilter> rig(1, test::PcmType(48000, 16, 2));
            seen = check(rig);
        }
        // One block is offered, starting at 0, and the S_FALSE it gets stops the filling.
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(0, seen[0].start);
    }
}

TEST(PcmAudioMixer, SumsWithClampingAtEitherDepth) {
    struct Case {
        WORD bits;
        int a, b, sum;
    };
    // 16 bit sums are clamped to the same distance on both sides, so the lower limit is -32767 and
    // not -32768. 8 bit samples are unsigned with silence at 128, so the sum is a + b - 128: 200 +
    // 200 gives 272 and is clamped to 255, 50 + 50 gives -28 and is clamped to 0.
    for (const Case& c : {Case{16, 30000, 10000, 32767}, Case{16, -30000, -10000, -32767}, Case{8, 200, 200, 255},
                          Case{8, 50, 50, 0}}) {
        SCOPED_TRACE(c.a);
        AudioRig<PCMAudioMixerFilter> rig(2, test::PcmType(48000, c.bits, 1));
        // 480 frames last 100000 units, 10 ms.
        const REFERENCE_TIME stop = 480 * 10000000LL / 48000;
        auto block = [&](int value) {
            return c.bits == 16 ? Pcm16(std::vector<int16_t>(480, int16_t(value)))
                                : std::vector<BYTE>(480, BYTE(value));
        };
        const auto seen = rig.Run({{{0, stop, block(c.a)}}, {{0, stop, block(c.b)}}});
        ASSERT_EQ(1u, seen.size());
        if (c.bits == 16) {
            int16_t value = 0;
            std::memcpy(&value, seen[0].data.data(), 2);
            EXPECT_EQ(c.sum, value);
        } else {
            EXPECT_EQ(c.sum, seen[0].data[0]);
        }
    }
}

TEST(PcmAudioMixer, DeliversTheSecondHalfOfABlockThatOverlapsDeliveredTime) {
    AudioRig<PCMAudioMixerFilter> rig(2, test::PcmType(48000, 16, 1));
    // Ten milliseconds are 480 mono samples, so input 1 begins at sample 240 of input 0's block.
    const REFERENCE_TIME ten_ms = 100000;
    // Input 1's block starts halfway into input 0's and goes on past it.
    const auto seen = rig.Run({{{0, ten_ms, Pcm16(std::vector<int16_t>(480, 100))}},
                               {{ten_ms / 2, ten_ms + ten_ms / 2, Pcm16(std::vector<int16_t>(480, 10))}}});
    ASSERT_EQ(2u, seen.size());
    int16_t first = 0, middle = 0;
    std::memcpy(&first, seen[0].data.data(), 2);
    // Sample 300 lies past the middle, where both inputs are heard: 100 + 10.
    std::memcpy(&middle, seen[0].data.data() + 2 * 300, 2);
    EXPECT_EQ(100, first);
    EXPECT_EQ(110, middle);
    EXPECT_EQ(ten_ms, seen[1].start);
    EXPECT_EQ(ten_ms + ten_ms / 2, seen[1].stop);
    // The second output block holds only the 240 samples not delivered yet, two bytes each.
    // Sending input 1's block whole would play its first half twice.
    EXPECT_EQ(2u * 240, seen[1].data.size());
}

TEST(AudioMixer, RefusesTypesOutsideItsFormat) {
    HRESULT hr = S_OK;
    // The smart pointers own the filters. The plain pointers made from them below only give access
    // to the concrete classes and are good for as long as these two live.
    ComPtr<IBaseFilter> surround(new AudioMixerFilter(nullptr, &hr));
    ComPtr<IBaseFilter> pcm(new PCMAudioMixerFilter(nullptr, &hr));
    auto* s = static_cast<AudioMixerFilter*>(static_cast<CBaseFilter*>(surround.Get()));
    auto* p = static_cast<PCMAudioMixerFilter*>(static_cast<CBaseFilter*>(pcm.Get()));
    // A new mixer is given its input here, before Input(0) is asked for.
    s->AddPin();
    p->AddPin();
    const CMediaType six = test::SurroundType(), stereo16 = test::PcmType(48000, 16, 2),
                     stereo32 = test::PcmType(48000, 32, 2), video = test::Rgb24Type(4, 4);
    EXPECT_EQ(S_OK, s->Input(0)->CheckMediaType(&six));
    // An unsuitable type is answered with S_FALSE, which is a success code: a caller that tests
    // with SUCCEEDED would take it for acceptance. Only the null pointer gives an error code.
    EXPECT_EQ(S_FALSE, s->Input(0)->CheckMediaType(&stereo16));
    EXPECT_EQ(S_FALSE, s->Output(0)->CheckMediaType(&stereo16));
    EXPECT_EQ(S_OK, p->Input(0)->CheckMediaType(&stereo16));
    EXPECT_EQ(S_FALSE, p->Input(0)->CheckMediaType(&stereo32));
    EXPECT_EQ(S_FALSE, p->Input(0)->CheckMediaType(&video));
    EXPECT_EQ(E_POINTER, p->Input(0)->CheckMediaType(nullptr));
}

}  // namespace
}  // namespace fw
