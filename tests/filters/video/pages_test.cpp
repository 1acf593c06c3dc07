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
