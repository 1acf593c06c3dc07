// The A/V synchroniser: its count-based timing, the way video follows audio, and its pins and types.

#include <gtest/gtest.h>

#include <cstring>

#include "filters/audio/lip_sync_filter.h"

namespace fw::audio {
namespace {

LipSyncTiming Pal(uint32_t rate = 48000) {
    LipSyncTiming t;
    t.Stream(kVideoStream).time = VideoUnitTime(400000);
    t.Stream(kAudioStream).time = AudioUnitTime(rate);
    return t;
}

// Plans and delivers one sample the way the filter does.
int Feed(LipSyncTiming& t, int stream, int64_t start, int64_t stop, int64_t units = 1) {
    const SamplePlan plan = t.Plan(stream, start, stop, units, 48000);
    if (plan.fill_frames > 0)
        t.Advance(stream, plan.fill_frames);
    for (int i = 0; i < plan.copies; ++i)
        t.Advance(stream, units - plan.skip_frames);
    return plan.copies;
}

TEST(LipSyncTiming, CountsUnitsIntoExactTimes) {
    LipSyncTiming audio = Pal();
    // Stamps that wander do not change the output: 48000 frames end at exactly one second.
    for (int i = 0; i < 10; ++i)
        Feed(audio, kAudioStream, i * 100000 + (i % 3) * 7, i * 100000 + 100000 + 13, 4800);
    EXPECT_EQ(audio.Stream(kAudioStream).next_out, 10000000);

    struct Case {
        int64_t avg, num, den, duration;
    } cases[] = {{400003, 10000000, 25, 400000}, {399991, 10000000, 25, 400000},
                 {333667, 1001000, 3, 333666}, {333676, 1001000, 3, 333666}, {333677, 333677, 1, 333677}};
    for (const Case& c : cases) {
        const UnitTime u = VideoUnitTime(c.avg);
        EXPECT_EQ(u.numerator, c.num) << c.avg;
        EXPECT_EQ(u.denominator, c.den) << c.avg;
        EXPECT_EQ(u.duration, c.duration) << c.avg;
    }

    LipSyncTiming ntsc;
    ntsc.Stream(kVideoStream).time = VideoUnitTime(333667);
    Stamps last{};
    for (int i = 0; i < 30000; ++i)
        last = ntsc.Advance(kVideoStream, 1);
    EXPECT_EQ(last.stop, 10010000000);
    EXPECT_EQ(last.media_stop, 30000);
}

TEST(LipSyncTiming, FillsTheGapBeforeTheFirstFrameButNotWithoutEnd) {
    LipSyncTiming t = Pal();
    EXPECT_EQ(Feed(t, kVideoStream, 12000000, 12400000), 31);
    EXPECT_EQ(t.Base(), 0);
    EXPECT_EQ(t.Stream(kVideoStream).next_out, 31 * 400000);

    // A start stamp an hour away repeats at most ten seconds of the first frame.
    LipSyncTiming far = Pal();
    EXPECT_EQ(far.Plan(kVideoStream, 36000000000, 36000400000, 1, 48000).copies, 251);
}

TEST(LipSyncTiming, VideoFollowsTheAudioByRepeatingOrDroppingFrames) {
    LipSyncTiming late = Pal();
    Feed(late, kVideoStream, 0, 400000);
    // Every frame arrives a frame and a half later than its count says: one is shown twice.
    int copies = 1;
    int64_t frame = 1;
    for (; frame < 10 && copies == 1; ++frame)
        copies = Feed(late, kVideoStream, frame * 400000 + 600000, frame * 400000 + 1000000);
    EXPECT_EQ(copies, 2);
    EXPECT_LT(late.Smoothed(), 400000);

    LipSyncTiming early = Pal();
    Feed(early, kVideoStream, 0, 400000);
    copies = 1;
    // Every frame arrives a frame and a half earlier than its count says: one is dropped.
    for (frame = 1; frame < 4; ++frame)
        Feed(early, kVideoStream, frame * 400000, frame * 400000 + 400000);
    for (int i = 0; i < 10 && copies == 1; ++i) {
        const int64_t start = early.Stream(kVideoStream).next_out - 600000;
        copies = Feed(early, kVideoStream, start, start + 400000);
    }
    EXPECT_EQ(copies, 0);
    EXPECT_GT(early.Smoothed(), -400000);

    // Steady and on time: one copy each.
    LipSyncTiming steady = Pal();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(Feed(steady, kVideoStream, i * 400000, i * 400000 + 400000), 1);
}

TEST(LipSyncTiming, AudioStartsTheBaseAndTrimsTheVideoAtItsEnd) {
    LipSyncTiming t = Pal();
    Feed(t, kAudioStream, 5000000, 5100000, 480);
    EXPECT_EQ(t.Base(), 5000000);
    Feed(t, kVideoStream, 5000000, 5400000);
    Feed(t, kAudioStream, 5100000, 5200000, 480);
    t.EndOfStream(kAudioStream);
    EXPECT_EQ(t.StopLimit(), 200000);
    EXPECT_EQ(t.Plan(kVideoStream, 5400000, 5800000, 1, 48000).copies, 0);

    // Video first with a positive start sets the base to 0; audio arriving later is filled or trimmed.
    LipSyncTiming fill = Pal();
    Feed(fill, kVideoStream, 2000000, 2400000);
    SamplePlan p = fill.Plan(kAudioStream, 5000000, 5100000, 4800, 48000);
    EXPECT_EQ(p.fill_frames, 24000);
    LipSyncTiming skip = Pal();
    Feed(skip, kAudioStream, 1000000, 1100000, 4800);
    LipSyncTiming trim = skip;
    trim.ResetStream(kAudioStream);
    p = trim.Plan(kAudioStream, 900000, 1000000, 4800, 48000);
    EXPECT_EQ(p.skip_frames, 480);
    EXPECT_EQ(p.copies, 1);

    // Video ending first ends the sound with it: a block across the end keeps what lies before it.
    LipSyncTiming cut = Pal();
    Feed(cut, kAudioStream, 0, 1000000, 4800);
    Feed(cut, kVideoStream, 0, 400000);
    Feed(cut, kVideoStream, 400000, 800000);
    Feed(cut, kVideoStream, 800000, 1200000);
    cut.EndOfStream(kVideoStream);
    EXPECT_EQ(cut.StopLimit(), 1200000);
    p = cut.Plan(kAudioStream, 1000000, 2000000, 4800, 48000);
    EXPECT_EQ(p.copies, 1);
    EXPECT_EQ(p.keep_frames, 960);
    EXPECT_EQ(cut.Plan(kAudioStream, 2000000, 3000000, 4800, 48000).copies, 0);

    // The first block of sound, begun before the base and reaching past the end, keeps the frames
    // from the base to the end alone.
    LipSyncTiming early = Pal();
    Feed(early, kVideoStream, 0, 400000);
    early.EndOfStream(kVideoStream);
    p = early.Plan(kAudioStream, -200000, 800000, 4800, 48000);
    EXPECT_EQ(p.skip_frames, 960);
    EXPECT_EQ(p.keep_frames, 1920);
}

CMediaType Pcm(WORD tag = 1, ULONG length = 18) {
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    std::vector<BYTE> block(length);
    WAVEFORMATEX wfx{tag, 2, 48000, 192000, 4, 16, 0};
    std::memcpy(block.data(), &wfx, std::min<size_t>(length, sizeof wfx));
    mt.SetFormat(block.data(), length);
    return mt;
}

CMediaType Video(REFERENCE_TIME avg, bool compressed = false) {
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_YUY2);
    mt.SetFormatType(&FORMAT_VideoInfo);
    VIDEOINFOHEADER v{};
    v.AvgTimePerFrame = avg;
    mt.SetFormat(reinterpret_cast<BYTE*>(&v), sizeof v);
    mt.SetTemporalCompression(compressed);
    return mt;
}

TEST(LipSyncFilter, NamesFourPinsAndChecksEachStreamsTypes) {
    HRESULT hr = S_OK;
    auto* f = static_cast<LipSyncFilter*>(LipSyncFilter::CreateInstance(nullptr, &hr));
    f->NonDelegatingAddRef();
    EXPECT_EQ(f->GetPinCount(), 4);
    const char16_t* names[] = {u"Video In", u"Audio In", u"Video Out", u"Audio Out"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::u16string(f->GetPin(i)->Name()), names[i]);
        IPin* pin = nullptr;
        ASSERT_EQ(f->FindPin(names[i], &pin), S_OK);
        EXPECT_EQ(pin, static_cast<IPin*>(f->GetPin(i)));
        pin->Release();
    }
    IPin* pin = nullptr;
    EXPECT_EQ(f->FindPin(u"In", &pin), VFW_E_NOT_FOUND);
    CMediaType none;
    EXPECT_EQ(f->GetPin(2)->GetMediaType(0, &none), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(f->Input(kVideoStream)->BeginFlush(), VFW_E_NOT_CONNECTED);

    CMediaType audio_video = Video(400000);
    struct Case {
        int stream;
        CMediaType mt;
        HRESULT expected;
    } cases[] = {
        {kAudioStream, Pcm(), S_OK},
        {kAudioStream, Pcm(3), S_FALSE},
        {kAudioStream, Pcm(1, 16), S_FALSE},
        {kAudioStream, audio_video, S_FALSE},
        {kVideoStream, Video(400000), S_OK},
        {kVideoStream, Video(0), S_FALSE},
        {kVideoStream, Video(400000, true), E_INVALIDARG},
        {kVideoStream, Pcm(), E_INVALIDARG},
        {2, Pcm(), E_INVALIDARG},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LipSyncFilter::CheckStreamType(c.stream, &c.mt), c.expected);
    f->NonDelegatingRelease();
}

}  // namespace
}  // namespace fw::audio
