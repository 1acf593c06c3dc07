// The colour converter follows a new picture size that arrives with a sample, as a live decoder
// announces the size its stream really has.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/multimedia/avi_splitter.h"
#include "support/audio_test_graph.h"

namespace fw {
namespace {

CMediaType Yuy2(LONG width, LONG height) {
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_YUY2);
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    *vih = VIDEOINFOHEADER{};
    vih->AvgTimePerFrame = 400000;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 16;
    vih->bmiHeader.biCompression = MakeFourCC('Y', 'U', 'Y', '2');
    vih->bmiHeader.biSizeImage = DWORD(width * height * 2);
    mt.SetSampleSize(vih->bmiHeader.biSizeImage);
    return mt;
}

// A flat picture: every pixel has luma `y` and no colour.
std::vector<BYTE> Flat(LONG width, LONG height, BYTE y) {
    std::vector<BYTE> picture(size_t(width) * size_t(height) * 2);
    for (size_t i = 0; i < picture.size(); i += 2) {
        picture[i] = y;
        picture[i + 1] = 128;
    }
    return picture;
}

TEST(ColourConverter, FollowsAPictureSizeThatArrivesWithASample) {
    ComPtr<IBaseFilter> converter;
    ASSERT_EQ(S_OK, CreateColourConverter(nullptr, IBaseFilter::kIid, converter.ReleaseAndGetVoidAddress()));
    test::Chain chain(converter.Get(), Yuy2(64, 48), 96 * 72 * 2, nullptr, &MEDIATYPE_Video);
    ASSERT_TRUE(chain.Connected());
    ASSERT_EQ(chain.recorder->ConnectedType().subtype, MEDIASUBTYPE_RGB32);
    ASSERT_EQ(S_OK, chain.Pause());

    // Smaller, as a 480-line stream behind a 576-line guess; then larger, which needs new buffers.
    const struct {
        LONG width, height;
        BYTE luma;
        bool announced;
    } steps[] = {{64, 48, 40, true}, {32, 24, 120, true}, {32, 24, 200, false}, {96, 72, 90, true}};
    REFERENCE_TIME start = 0;
    for (const auto& step : steps) {
        const CMediaType type = Yuy2(step.width, step.height);
        const bool first = &step == &steps[0];
        ASSERT_EQ(S_OK, chain.feeder->Send(Flat(step.width, step.height, step.luma), start, start + 400000,
                                           step.announced && !first ? &type : nullptr))
            << step.width << "x" << step.height;
        start += 400000;
    }
    const auto out = chain.recorder->Samples();
    ASSERT_EQ(out.size(), std::size(steps));
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& step = steps[i];
        ASSERT_EQ(out[i].data.size(), size_t(step.width) * size_t(step.height) * 4);
        EXPECT_EQ(out[i].carries_type, i > 0 && step.announced);
        // Every pixel converted, none left over from a buffer of another size.
        const int grey = (int(step.luma) - 16) * 255 / 219;
        for (size_t p = 0; p < out[i].data.size(); p += 4)
            ASSERT_NEAR(out[i].data[p + 1], grey, 3) << "pixel " << p / 4;
    }
    const auto* now = reinterpret_cast<const VIDEOINFOHEADER*>(chain.recorder->ConnectedType().pbFormat);
    EXPECT_EQ(now->bmiHeader.biWidth, 96);
    EXPECT_EQ(std::abs(now->bmiHeader.biHeight), 72);
    EXPECT_EQ(chain.recorder->ConnectedType().subtype, MEDIASUBTYPE_RGB32);
}

}  // namespace
}  // namespace fw
