// The property pages of the in-place filters and of the variable speed filter.

#include <gtest/gtest.h>

#include "filters/video/field_filters.h"
#include "filters/video/field_page.h"
#include "filters/video/vari_speed_filter.h"
#include "libraries_for_tests.h"

namespace fw::video {
namespace {

TEST(FieldFilterPage, ShowsQualityAndFieldOrderAndAppliesTheChosenQuality) {
    test::ListLibraries();
    HRESULT hr = S_OK;
    ComPtr<VideoAntiJitterFilter> filter(
        static_cast<VideoAntiJitterFilter*>(VideoAntiJitterFilter::CreateInstance(nullptr, &hr)));
    ComPtr<FieldFilterPage> page(static_cast<FieldFilterPage*>(FieldFilterPage::CreateInstance(nullptr, &hr)));
    IUnknown* object = static_cast<IGetSetParam*>(filter.Get());
    ASSERT_EQ(page->SetObjects(1, &object), S_OK);
    EXPECT_EQ(page->Control(page::kFair), 1);         // quality 30
    EXPECT_EQ(page->Control(page::kProgressive), 1);  // the anti-jitter input is progressive
    page->Check(page::kBest);
    ASSERT_EQ(page->OnApplyChanges(), S_OK);
    LONG quality = 0;
    filter->GetParam(1, &quality);
    EXPECT_EQ(quality, 63);
    EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
}

TEST(VariSpeedPage, ShowsTheRateAndModeAndChangesNothing) {
    HRESULT hr = S_OK;
    const struct {
        int64_t duration;
        int shown;
    } cases[] = {{333667, 1}, {400001, 1}, {333340, 0}, {400000, 2}, {1000000, 6}};
    for (const auto& c : cases) {
        ComPtr<VariSpeedFilter> filter(static_cast<VariSpeedFilter*>(VariSpeedFilter::CreateInstance(nullptr, &hr)));
        filter->SetFrameDuration(c.duration);
        filter->SetFastMotion();
        ComPtr<VariSpeedPage> page(static_cast<VariSpeedPage*>(VariSpeedPage::CreateInstance(nullptr, &hr)));
        IUnknown* object = static_cast<IVariSpeed*>(filter.Get());
        ASSERT_EQ(page->SetObjects(1, &object), S_OK);
        page->OnActivate();
        EXPECT_EQ(page->SelectedRate(), c.shown) << c.duration;
        EXPECT_TRUE(page->Enabled(page::kStrobeSlider));
        EXPECT_FALSE(page->Enabled(page::kSlowSlider));
        page->OnCommand(page::kRate, true);
        EXPECT_EQ(page->IsPageDirty(), S_OK);
        page->OnApplyChanges();
        LONG d = 0;
        filter->GetFrameDuration(&d);
        EXPECT_EQ(d, c.duration);
        page->SetObjects(0, nullptr);
    }
}

}  // namespace
}  // namespace fw::video

#include "filters/video/convert_pages.h"
#include "filters/video/csc_filter.h"
#include "filters/video/scaler_filter.h"

namespace fw::video {
namespace {

TEST(ConvertPages, ShowAndApplyTheConverterAndScalerSettings) {
    test::ListLibraries();
    HRESULT hr = S_OK;
    ComPtr<ColorSpaceConverterFilter> csc(
        static_cast<ColorSpaceConverterFilter*>(ColorSpaceConverterFilter::CreateInstance(nullptr, &hr)));
    csc->SetParam(1001, 32);
    ComPtr<CscPage> page(static_cast<CscPage*>(CscPage::CreateInstance(nullptr, &hr)));
    IUnknown* object = static_cast<IGetSetParam*>(csc.Get());
    ASSERT_EQ(page->SetObjects(1, &object), S_OK);
    EXPECT_EQ(page->Control(124), 1);  // "RGB32"
    page->Check({121, 122, 123, 124, 125, 126, 127, 128, 129}, 127);  // "YUV420P"
    page->SetControl(114, 1);
    ASSERT_EQ(page->OnApplyChanges(), S_OK);
    LONG value = 0;
    csc->GetParam(1001, &value);
    EXPECT_EQ(value, LONG(MakeFourcc('P', '4', '2', '0')));
    csc->GetParam(0, &value);
    EXPECT_EQ(value, 1);
    page->SetObjects(0, nullptr);

    ComPtr<ImageScalerFilter> scaler(static_cast<ImageScalerFilter*>(ImageScalerFilter::CreateInstance(nullptr, &hr)));
    ComPtr<ScalerPage> spage(static_cast<ScalerPage*>(ScalerPage::CreateInstance(nullptr, &hr)));
    IUnknown* sobject = static_cast<IGetSetParam*>(scaler.Get());
    ASSERT_EQ(spage->SetObjects(1, &sobject), S_OK);
    EXPECT_EQ(spage->Control(112), 1);  // quality 30 shows "Fair"
    spage->SetControl(130, 352);
    spage->SetControl(144, 300);
    ASSERT_EQ(spage->OnApplyChanges(), S_OK);
    scaler->GetParam(105, &value);
    EXPECT_EQ(value, 352);
    scaler->GetParam(115, &value);
    EXPECT_EQ(value, 300);
    spage->SetObjects(0, nullptr);
}

}  // namespace
}  // namespace fw::video
