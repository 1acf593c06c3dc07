// The suite's small video filters in a graph: late frames dropped, fields moved, alpha made opaque,
// YUY2 converted both ways, ROZ1 handed on as MPEG-2 video.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/graph/media_type_util.h"
#include "filters/suite_video/suite_filters.h"
#include "support/audio_test_graph.h"

namespace fw::suitevideo {
namespace {

constexpr LONG kWidth = 4, kHeight = 4;

CMediaType Video(WORD bits, const GUID& subtype, DWORD compression = BI_RGB, LONG height = kHeight) {
    CMediaType type;
    MediaTypeUtil::SetVideoTypeFromDib(type, kWidth, height, bits, compression, 400000);
    type.subtype = subtype;
    return type;
}

template <class Filter>
Filter* Make() {
    HRESULT hr = S_OK;
    return static_cast<Filter*>(Filter::CreateInstance(nullptr, &hr));
}

TEST(QualityController, DropsFramesWhileTheRendererIsLateButKeepsThePictureMoving) {
    auto* controller = Make<QualityController>();
    test::Chain chain(controller, Video(24, MEDIASUBTYPE_RGB24), kWidth * kHeight * 3);
    ASSERT_TRUE(chain.Connected());
    ASSERT_EQ(chain.Pause(), S_OK);
    Quality late{};
    late.Late = 10 * 400000;
    controller->AlterQuality(late);
    std::vector<BYTE> frame(kWidth * kHeight * 3);
    for (int i = 0; i < 13; ++i)
        ASSERT_EQ(chain.feeder->Send(frame, i * 400000, (i + 1) * 400000), S_OK);
    // Ten frames of lateness are dropped, never more than four in a row; then all frames go.
    const auto out = chain.recorder->Samples();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].start, 4 * 400000);
    EXPECT_EQ(out[1].start, 9 * 400000);
    EXPECT_EQ(out[2].start, 12 * 400000);
    EXPECT_EQ(controller->Dropped(), 10);
}

TEST(FieldSwapper, MovesThePictureALineEitherWay) {
    struct Case {
        LONG swap;
        BYTE top, second;  // the first two rows on screen after the move (rows hold 1, 2, 3, 4 from the top)
    };
    for (const Case& c : {Case{kSwapDown, 1, 1}, Case{kSwapUp, 2, 3}, Case{kSwapNone, 1, 2}}) {
        SCOPED_TRACE(c.swap);
        auto* swapper = Make<FieldSwapper>();
        ComPtr<IFieldSwap> swap;
        swapper->NonDelegatingQueryInterface(IFieldSwap::kIid, swap.ReleaseAndGetVoidAddress());
        ASSERT_TRUE(swap);
        ASSERT_EQ(swap->SetSwapType(c.swap), S_OK);
        test::Chain chain(swapper, Video(24, MEDIASUBTYPE_RGB24), kWidth * kHeight * 3);
        ASSERT_TRUE(chain.Connected());
        ASSERT_EQ(chain.Pause(), S_OK);
        // Bottom-up storage: the stored row r is the screen row 3 - r.
        std::vector<BYTE> frame(kWidth * kHeight * 3);
        for (int r = 0; r < kHeight; ++r)
            std::fill_n(frame.begin() + r * kWidth * 3, kWidth * 3, BYTE(kHeight - r));
        ASSERT_EQ(chain.feeder->Send(frame, 0, 400000), S_OK);
        const auto out = chain.recorder->Samples();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].data[3 * kWidth * 3], c.top);
        EXPECT_EQ(out[0].data[2 * kWidth * 3], c.second);
    }
    ComPtr<IFieldSwap> refusing;
    Make<FieldSwapper>()->NonDelegatingQueryInterface(IFieldSwap::kIid, refusing.ReleaseAndGetVoidAddress());
    ASSERT_TRUE(refusing);
    EXPECT_EQ(refusing->SetSwapType(3), E_INVALIDARG);
}

TEST(AlphaTransform, MakesEveryPixelOpaque) {
    auto* alpha = Make<AlphaTransform>();
    test::Chain chain(alpha, Video(32, MEDIASUBTYPE_RGB32), kWidth * kHeight * 4);
    ASSERT_TRUE(chain.Connected());
    ASSERT_EQ(chain.Pause(), S_OK);
    std::vector<BYTE> frame(kWidth * kHeight * 4, 7);
    ASSERT_EQ(chain.feeder->Send(frame, 0, 400000), S_OK);
    const auto out = chain.recorder->Samples();
    ASSERT_EQ(out.size(), 1u);
    for (size_t i = 0; i < out[0].data.size(); ++i)
        EXPECT_EQ(out[0].data[i], i % 4 == 3 ? 255 : 7);
}

TEST(Yuy2ToRgb24, ConvertsStudioRangeToFullRange) {
    auto* converter = Make<Yuy2ToRgb24>();
    test::Chain chain(converter, Video(16, MEDIASUBTYPE_YUY2, MakeFourCC('Y', 'U', 'Y', '2')), kWidth * kHeight * 2);
    ASSERT_TRUE(chain.Connected());
    ASSERT_EQ(chain.Pause(), S_OK);
    // Black (16) in the top row, white (235) below it, grey chroma.
    std::vector<BYTE> frame;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            frame.push_back(y == 0 ? 16 : 235);
            frame.push_back(128);
        }
    ASSERT_EQ(chain.feeder->Send(frame, 0, 400000), S_OK);
    const auto out = chain.recorder->Samples();
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].data.size(), size_t(kWidth * kHeight * 3));
    // Bottom-up: the top row is stored last.
    EXPECT_EQ(out[0].data[3 * kWidth * 3], 0);
    EXPECT_EQ(out[0].data[0], 255);
}

TEST(Yuy2ToRgb24, PacksBottomUpRgbAsTopDownYuy2) {
    auto* converter = Make<Yuy2ToRgb24>();
    test::Chain chain(converter, Video(24, MEDIASUBTYPE_RGB24), kWidth * kHeight * 3);
    ASSERT_TRUE(chain.Connected());
    ASSERT_EQ(chain.Pause(), S_OK);
    // Bottom-up: the first stored row is the bottom one, white; the others black; the top row's
    // right half pure red.
    std::vector<BYTE> frame(kWidth * kHeight * 3, 0);
    std::fill(frame.begin(), frame.begin() + kWidth * 3, 255);
    for (int x = 2; x < kWidth; ++x) frame[size_t((kHeight - 1) * kWidth + x) * 3 + 2] = 255;
    ASSERT_EQ(chain.feeder->Send(frame, 0, 400000), S_OK);
    const auto out = chain.recorder->Samples();
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].data.size(), size_t(kWidth * kHeight * 2));
    const std::vector<BYTE>& yuv = out[0].data;
    // Top row: black then red (Y 82, U 90, V 240); bottom row white.
    EXPECT_EQ(std::vector<BYTE>(yuv.begin(), yuv.begin() + 8), (std::vector<BYTE>{16, 128, 16, 128, 82, 90, 82, 240}));
    const size_t bottom = size_t(kHeight - 1) * kWidth * 2;
    EXPECT_EQ(std::vector<BYTE>(yuv.begin() + long(bottom), yuv.begin() + long(bottom) + 4),
              (std::vector<BYTE>{235, 128, 235, 128}));
}

TEST(AviPass, HandsRoz1OnAsMpeg2Video) {
    auto* pass = Make<AviPass>();
    const CMediaType roz1 = Video(24, GUID{}, MakeFourCC('R', 'O', 'Z', '1'));
    EXPECT_EQ(pass->CheckInputType(&roz1), S_OK);
    const CMediaType rgb = Video(24, MEDIASUBTYPE_RGB24);
    EXPECT_NE(pass->CheckInputType(&rgb), S_OK);
    test::Chain chain(pass, roz1, 4096);
    ASSERT_TRUE(chain.Connected());
    EXPECT_TRUE(MediaTypeUtil::IsMpeg2Video(chain.recorder->ConnectedType()));
    ASSERT_EQ(chain.Pause(), S_OK);
    const std::vector<BYTE> picture{0, 0, 1, 0xB3, 1, 2, 3};
    ASSERT_EQ(chain.feeder->Send(picture, 0, 400000), S_OK);
    const auto out = chain.recorder->Samples();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].data, picture);
}

}  // namespace
}  // namespace fw::suitevideo
