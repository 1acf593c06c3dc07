// The scaler's offers, the throttle's hold and release, the info changer's aspect and the button
// scaler's segments, each in a small graph or through its interface.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/filters/video/button_scaler.h"
#include "app/filters/video/scaler_filter.h"
#include "app/filters/video/seeker_filter.h"
#include "app/filters/video/video_info_changer.h"
#include "common/graph/media_type_util.h"
#include "support/audio_test_graph.h"

namespace fw {
namespace {

// Runs small DirectShow filters in test chains, where a feeder sends samples in and a recorder
// keeps what comes out. A test creates the filter, connects it by building the chain, pauses the
// chain and only then sends samples. Settings go in before or after connecting, depending on which
// behaviour is tested. The throttle tests need two chains and a second thread, because a held Send
// does not return. Times are in units of 100 ns, so the usual frame of 400000 lasts 40 ms.
CMediaType Video(WORD bits, const GUID& subtype, LONG width = 64, LONG height = 48) {
    CMediaType type;
    MediaTypeUtil::SetVideoTypeFromDib(type, width, height, bits,
                                       subtype == MEDIASUBTYPE_YUY2 ? MakeFourCC('Y', 'U', 'Y', '2') : BI_RGB,
                                       400000);
    // Set last, so that the caller's subtype stands whatever the call above filled in.
    type.subtype = subtype;
    return type;
}

// Creates a filter through its own factory and returns a bare pointer. DirectShow base class
// objects start with a reference count of zero, so somebody has to take a reference before the
// filter is used.
template <class Filter>
Filter* Make() {
    HRESULT hr = S_OK;
    return static_cast<Filter*>(Filter::CreateInstance(nullptr, &hr));
}

TEST(ScalerFilter, OffersTheSizeListOrTheConfiguredSize) {
    ScalerFilter* scaler = Make<ScalerFilter>();
    // Calls are made before any chain exists, so the test holds a reference itself. Declared ahead
    // of the chain, it is also released after it.
    ComPtr<IBaseFilter> hold(scaler);
    CMediaType offered;
    int count = 0;
    // Unconnected, the filter lists its fixed sizes: positions 0 to 9 give S_OK and position 10
    // ends the loop.
    while (scaler->GetMediaType(count, &offered) == S_OK) {
        const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(offered);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->biBitCount, 24);
        if (count == 0) {
            EXPECT_EQ(header->biWidth, 160);
            EXPECT_EQ(header->biHeight, 120);
        }
        ++count;
    }
    EXPECT_EQ(count, 10);
    const CMediaType yuy2 = Video(16, MEDIASUBTYPE_YUY2);
    // S_FALSE is a success code to SUCCEEDED, so the refusal is compared by exact value.
    EXPECT_EQ(scaler->CheckInputType(&yuy2), S_FALSE);

    // Connected, a configured size is the one offer and carries the input's frame time.
    test::Chain chain(scaler, Video(24, MEDIASUBTYPE_RGB24), 64 * 48 * 3);
    ASSERT_TRUE(chain.Connected());
    EXPECT_EQ(scaler->SetOutputSize(352, 288), S_OK);
    ASSERT_EQ(scaler->GetMediaType(0, &offered), S_OK);
    EXPECT_EQ(scaler->GetMediaType(1, &offered), VFW_S_NO_MORE_ITEMS);
    // Fetched again because the call for position 1 was given the same variable.
    scaler->GetMediaType(0, &offered);
    EXPECT_EQ(MediaTypeUtil::GetBitmapInfoHeader(offered)->biWidth, 352);
    EXPECT_EQ(MediaTypeUtil::GetBitmapInfoHeader(offered)->biHeight, 288);
    EXPECT_EQ(MediaTypeUtil::GetAvgTimePerFrame(offered), 400000);
}

TEST(ScalerFilter, ScalesEachFrame) {
    ScalerFilter* scaler = Make<ScalerFilter>();
    // A quarter of the pixels: 64 by 48 becomes 32 by 24, or 2304 bytes.
    CMediaType half = Video(24, MEDIASUBTYPE_RGB24, 32, 24);
    test::Chain chain(scaler, Video(24, MEDIASUBTYPE_RGB24), 64 * 48 * 3, &half);
    ASSERT_TRUE(chain.Connected());
    ASSERT_EQ(chain.Pause(), S_OK);
    // A uniform picture stays uniform under scaling, so any output byte must be 200 whichever way
    // pixels are blended.
    std::vector<BYTE> frame(64 * 48 * 3, 200);
    ASSERT_EQ(chain.feeder->Send(frame, 0, 400000), S_OK);
    const auto out = chain.recorder->Samples();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].data.size(), 32u * 24 * 3);
    EXPECT_EQ(out[0].data[100], 200);
    EXPECT_EQ(out[0].stop, 400000);
}

// Two throttles as a file writer pairs them, each driven by a thread of its own.
struct ThrottlePair {
    // The filters are declared before the chains because members are initialised in this order and
    // the chains take the filters.
    ThrottleFilter* video = Make<ThrottleFilter>();
    ThrottleFilter* audio = Make<ThrottleFilter>();
    test::Chain video_chain{video, Video(24, MEDIASUBTYPE_RGB24, 8, 8), 8 * 8 * 3};
    test::Chain audio_chain{audio, test::PcmType(2, 16, 48000), 4096};
    ThrottlePair() {
        // Each filter is told of the other before either chain is paused, so both are paired when
        // the first sample arrives.
        video->SetPartner(audio);
        audio->SetPartner(video);
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_EQ(video_chain.Pause(), S_OK);
        EXPECT_EQ(audio_chain.Pause(), S_OK);
    }
};

TEST(ThrottleFilter, HoldsAStreamThatRunsAheadUntilItsPartnerCatchesUp) {
    ThrottlePair pair;
    std::vector<BYTE> picture(8 * 8 * 3), sound(4096);
    ASSERT_EQ(pair.audio_chain.feeder->Send(sound, 0, 200000), S_OK);
    // Equal times pass at once.
    ASSERT_EQ(pair.video_chain.feeder->Send(picture, 0, 400000), S_OK);
    // Video 0.6 s ahead of the sound waits.
    std::atomic<bool> sent{false};
    // Send blocks while the throttle holds the sample, so it needs its own thread; the flag is set
    // only once Send has returned.
    std::thread video([&] {
        pair.video_chain.feeder->Send(picture, 6000000, 6400000);
        sent = true;
    });
    // Polls for up to about a second (200 times 5 ms) and leaves as soon as the hold begins.
    for (int i = 0; i < 200 && !pair.video->IsHolding(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(pair.video->IsHolding());
    EXPECT_FALSE(sent.load());
    // Sound later than the video's last start releases it.
    ASSERT_EQ(pair.audio_chain.feeder->Send(sound, 6100000, 6300000), S_OK);
    // Joined before the recorder is read, so the held sample has gone through by then.
    video.join();
    EXPECT_TRUE(sent.load());
    EXPECT_EQ(pair.video_chain.recorder->Samples().size(), 2u);
}

TEST(ThrottleFilter, AnEndedPartnerOrAStopReleasesTheHeldStream) {
    // Two ways out of a hold: the partner's stream ends, or the held chain itself is stopped.
    for (const bool end : {true, false}) {
        SCOPED_TRACE(end ? "end of stream" : "stop");
        ThrottlePair pair;
        std::vector<BYTE> picture(8 * 8 * 3), sound(4096);
        ASSERT_EQ(pair.audio_chain.feeder->Send(sound, 0, 200000), S_OK);
        // The sound has only reached 20 ms, so a picture at 0.9 s is held.
        std::thread video([&] { pair.video_chain.feeder->Send(picture, 9000000, 9400000); });
        for (int i = 0; i < 200 && !pair.video->IsHolding(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(pair.video->IsHolding());
        if (end)
            pair.audio_chain.feeder->EndOfStream();
        else
            pair.video_chain.Stop();
        // Returns only if the hold was released; a throttle that stayed shut would hang the test
        // here.
        video.join();
        EXPECT_FALSE(pair.video->IsHolding());
    }
}

TEST(VideoInfoChanger, AnnouncesTheAspectOnTheNextSampleOnly) {
    VideoInfoChanger* changer = Make<VideoInfoChanger>();
    // Before the output connects the values are only stored, and the offer carries them.
    EXPECT_EQ(changer->SetAspectRatio(16, 9), S_OK);
    test::Chain chain(changer, Video(24, MEDIASUBTYPE_RGB24), 64 * 48 * 3);
    ASSERT_TRUE(chain.Connected());
    const CMediaType& connected = chain.recorder->ConnectedType();
    // FORMAT_VideoInfo2 is the form that has fields for the aspect ratio; plain FORMAT_VideoInfo
    // has none.
    ASSERT_EQ(connected.formattype, FORMAT_VideoInfo2);
    DWORD x = 0, y = 0;
    ASSERT_TRUE(MediaTypeUtil::GetAspectRatio(connected, &x, &y));
    EXPECT_EQ(x, 16u);
    EXPECT_EQ(y, 9u);
    ASSERT_EQ(chain.Pause(), S_OK);
    // The same values change nothing.
    EXPECT_EQ(changer->SetAspectRatio(16, 9), S_OK);
    // Made while the chain is connected, so the change has to travel downstream with a sample.
    EXPECT_EQ(changer->SetAspectRatio(4, 3), S_OK);
    std::vector<BYTE> frame(64 * 48 * 3, 1);
    ASSERT_EQ(chain.feeder->Send(frame, 0, 400000), S_OK);
    ASSERT_EQ(chain.feeder->Send(frame, 400000, 800000), S_OK);
    const auto out = chain.recorder->Samples();
    ASSERT_EQ(out.size(), 2u);
    // The first sample after the change carries the new type; the second goes without one, as
    // nothing has changed since.
    EXPECT_TRUE(out[0].carries_type);
    EXPECT_FALSE(out[1].carries_type);
}

TEST(VideoInfoChanger, FollowsAPictureSizeThatArrivesWithASample) {
    VideoInfoChanger* changer = Make<VideoInfoChanger>();
    EXPECT_EQ(changer->SetAspectRatio(16, 9), S_OK);
    test::Chain chain(changer, Video(16, MEDIASUBTYPE_YUY2, 64, 48), 64 * 48 * 2);
    ASSERT_TRUE(chain.Connected());
    ASSERT_EQ(chain.Pause(), S_OK);
    std::vector<BYTE> frame(64 * 48 * 2, 1);
    ASSERT_EQ(chain.feeder->Send(frame, 0, 400000), S_OK);
    // Only the height changes: 40 lines at two bytes per pixel make 5120 bytes instead of 6144.
    const CMediaType smaller = Video(16, MEDIASUBTYPE_YUY2, 64, 40);
    frame.resize(64 * 40 * 2);
    // The new type is attached to this sample, as an upstream decoder does when its picture size
    // changes in mid-stream.
    ASSERT_EQ(chain.feeder->Send(frame, 400000, 800000, &smaller), S_OK);
    ASSERT_EQ(chain.feeder->Send(frame, 800000, 1200000), S_OK);
    const auto out = chain.recorder->Samples();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(out[1].carries_type);
    EXPECT_FALSE(out[2].carries_type);
    // The output keeps its own form and aspect, at the new size.
    const CMediaType& now = chain.recorder->ConnectedType();
    ASSERT_EQ(now.formattype, FORMAT_VideoInfo2);
    EXPECT_EQ(MediaTypeUtil::GetBitmapInfoHeader(now)->biWidth, 64);
    // The sign of biHeight only gives the row order, so either one is accepted.
    EXPECT_EQ(std::abs(MediaTypeUtil::GetBitmapInfoHeader(now)->biHeight), 40);
    DWORD x = 0, y = 0;
    ASSERT_TRUE(MediaTypeUtil::GetAspectRatio(now, &x, &y));
    EXPECT_EQ(x, 16u);
    EXPECT_EQ(y, 9u);
}

TEST(ButtonScaler, PutsThePictureIntoTheActiveButtonByTimelineTime) {
    ButtonScalerFilter* scaler = Make<ButtonScalerFilter>();
    // The right and bottom edges are exclusive: the first button is 16 by 12 at the top left, the
    // second fills the bottom right quarter of the 64 by 48 frame.
    const RECT first{0, 0, 16, 12}, second{32, 24, 64, 48};
    // A segment without a rectangle is refused and leaves nothing behind that the segments below
    // could collide with.
    EXPECT_EQ(scaler->AddSegment(0, 1000, nullptr, nullptr), E_FAIL);
    ASSERT_EQ(scaler->AddSegment(0, 800000, &first, nullptr), S_OK);
    ASSERT_EQ(scaler->AddSegment(800000, 1600000, &second, nullptr), S_OK);
    // Segments that touch: the boundary belongs to the next one.
    EXPECT_EQ(scaler->FindSegment(800000)->rect.left, 32);
    // Past the end of the last segment at 1600000 there is no active button.
    EXPECT_EQ(scaler->FindSegment(2000000), nullptr);

    test::Chain chain(scaler, Video(24, MEDIASUBTYPE_RGB24), 64 * 48 * 3);
    ASSERT_TRUE(chain.Connected());
    ASSERT_EQ(chain.Pause(), S_OK);
    std::vector<BYTE> frame(64 * 48 * 3, 90);
    ASSERT_EQ(chain.feeder->Send(frame, 0, 400000), S_OK);
    // Starts at 2000000, outside both segments, yet still produces an output frame.
    ASSERT_EQ(chain.feeder->Send(frame, 2000000, 2400000), S_OK);
    const auto out = chain.recorder->Samples();
    ASSERT_EQ(out.size(), 2u);
    // The output has four bytes per pixel where the input had three; the fourth is alpha.
    ASSERT_EQ(out[0].data.size(), 64u * 48 * 4);
    // Bottom-up rows: the first rectangle's top-left pixel lies in row 47.
    const size_t inside = size_t(47) * 64 * 4;
    EXPECT_EQ(out[0].data[inside], 90);
    // Alpha 255 makes the button's picture fully opaque.
    EXPECT_EQ(out[0].data[inside + 3], 255);
    // Outside every segment the frame is black and fully transparent.
    for (BYTE value : out[1].data)
        ASSERT_EQ(value, 0);
}

}  // namespace
}  // namespace fw
