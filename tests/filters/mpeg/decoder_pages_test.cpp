// The decoders' pages, driven as their dialogs drive them, against real filters.

#include "filters/mpeg/decoder_pages.h"

#include <gtest/gtest.h>

#include "filters/mpeg/audio_decoder_filter.h"
#include "filters/mpeg/video_decoder_filter.h"
#include "graph_fixtures.h"
#include "platform/ui/ui_test.h"
#include "support/page_frame.h"

namespace fw::mpeg {
namespace {

// Stands in for the dialog's side of a page and counts how often the page reports a change.
class Site : public ComObject<IPropertyPageSite> {
public:
    HRESULT OnStatusChange(DWORD flags) override {
        // flags is a bit set, so the dirty bit is masked out, and reports without it are not
        // counted.
        changes += (flags & PROPPAGESTATUS_DIRTY) ? 1 : 0;
        return S_OK;
    }
    int changes = 0;
};

// Takes a page through the steps a dialog uses: create it by class, give it the site, then the
// filter, then activate it. The callers cast the result to the page's own class to work its
// controls.
template <class Page>
ComPtr<IPropertyPage> Open(REFCLSID page_class, IUnknown* filter, Site* site) {
    test::RegisterModules();
    fw::test::StartTestUi();
    ComPtr<IPropertyPage> page;
    EXPECT_EQ(S_OK, CoCreateInstance(page_class, nullptr, CLSCTX_INPROC_SERVER, IPropertyPage::kIid,
                                     page.ReleaseAndGetVoidAddress()));
    EXPECT_EQ(S_OK, page->SetPageSite(site));
    // SetObjects expects an array of objects; the address of the one pointer serves as an array of
    // length one.
    EXPECT_EQ(S_OK, page->SetObjects(1, &filter));
    const RECT rect{0, 0, 185, 168};
    EXPECT_EQ(S_OK, page->Activate(nullptr, &rect, FALSE));
    return page;
}

TEST(DecoderPages, TheVideoPageShowsAndWritesTheFiltersSettings) {
    test::RegisterModules();
    ComPtr<IGetSetParam> params;
    ASSERT_EQ(S_OK, CreateVideoDecoderFilter(nullptr, IGetSetParam::kIid, params.ReleaseAndGetVoidAddress()));
    params->SetParam(kParamQuality, 44);
    params->SetParam(kParamKeepFieldOrder, 0);
    ComPtr<Site> site(new Site);
    auto page = Open<CMPEGDecompressorProperties>(CLSID_DecProp, params.Get(), site.Get());
    auto* controls = static_cast<CMPEGDecompressorProperties*>(page.Get());
    EXPECT_TRUE(controls->IsChecked(kGoodButton));
    // The box shows the opposite of the parameter: kParamKeepFieldOrder is 0 and the box is
    // checked.
    EXPECT_TRUE(controls->IsChecked(kFieldOrderBox));
    EXPECT_TRUE(controls->IsChecked(kYuy2Button));
    EXPECT_EQ(S_OK, page->IsPageDirty());  // a shown page can be applied at once

    controls->Click(kBestButton);
    controls->Click(kYuv420pButton);
    // Choosing this format disables the bottom-up box, and the click that follows must have no
    // effect on a disabled control.
    EXPECT_FALSE(controls->IsEnabled(kBottomUpBox));
    controls->Click(kBottomUpBox);
    EXPECT_FALSE(controls->IsChecked(kBottomUpBox));
    // Several clicks were made and how many reports they give is left open; the audio page test
    // below is exact about it.
    EXPECT_GT(site->changes, 0);
    ASSERT_EQ(S_OK, page->Apply());
    LONG value = 0;
    params->GetParam(kParamQuality, &value);
    EXPECT_EQ(value, kQualityBest);
    params->GetParam(kParamOutFormat, &value);
    // One button writes two parameters: for this choice the format becomes 5 and the variant 3.
    EXPECT_EQ(value, 5);
    params->GetParam(kParamOutVariant, &value);
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(controls->IsChecked(kYuv420pButton));

    controls->Click(kUyvyButton);
    ASSERT_EQ(S_OK, page->Apply());
    params->GetParam(kParamOutVariant, &value);
    // The variant must be written for this format too; otherwise the 3 from the choice before
    // would stay in the filter.
    EXPECT_EQ(value, -1);
    // Undoes the steps of Open in reverse, so the page lets go of the filter and the site before
    // they go out of scope.
    page->Deactivate();
    page->SetObjects(0, nullptr);
    page->SetPageSite(nullptr);
}

TEST(DecoderPages, TheAudioPageSelectsTheChannels) {
    test::RegisterModules();
    ComPtr<IGetSetParam> params;
    ASSERT_EQ(S_OK, CreateAudioDecoderFilter(nullptr, IGetSetParam::kIid, params.ReleaseAndGetVoidAddress()));
    params->SetParam(Cmd_MpaChannelSelect, 2);
    ComPtr<Site> site(new Site);
    auto page = Open<CMPADecoderProp>(CLSID_MPADecProp, params.Get(), site.Get());
    auto* controls = static_cast<CMPADecoderProp*>(page.Get());
    // The parameter counts 1 for left and 2 for right, as the value read after the click on the
    // left button shows.
    EXPECT_TRUE(controls->IsChecked(kRightButton));
    // Unlike the video page, this one has nothing to apply until something is changed, and it is
    // unchanged again after Apply.
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    controls->Click(kLeftButton);
    EXPECT_EQ(S_OK, page->IsPageDirty());
    // Exactly one report for one click, so loading the settings into the page must not count as a
    // change.
    EXPECT_EQ(site->changes, 1);
    ASSERT_EQ(S_OK, page->Apply());
    LONG value = 0;
    params->GetParam(Cmd_MpaChannelSelect, &value);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    page->Deactivate();
    page->SetObjects(0, nullptr);
    page->SetPageSite(nullptr);

    // A page connected to something without the parameter interface refuses it.
    ComPtr<IPropertyPage> other;
    ASSERT_EQ(S_OK, CreateAudioDecoderPage(nullptr, IPropertyPage::kIid, other.ReleaseAndGetVoidAddress()));
    // The site is a proper COM object but has no IGetSetParam, so the page has to refuse it with
    // an error at this step, before it is ever shown.
    IUnknown* unrelated = site.Get();
    EXPECT_EQ(E_NOINTERFACE, other->SetObjects(1, &unrelated));
}

// The pages as a user meets them: in the frame over the filter, clicked in their own windows.
TEST(DecoderPages, TheVideoPagesWindowShowsTheSettingsAndTakesClicks) {
    test::RegisterModules();
    fw::test::StartTestUi();
    ComPtr<IGetSetParam> params;
    ASSERT_EQ(S_OK, CreateVideoDecoderFilter(nullptr, IGetSetParam::kIid, params.ReleaseAndGetVoidAddress()));
    // Set before the frame opens, since the test expects the page to show this value from the
    // start.
    params->SetParam(kParamOutFormat, 8);  // RGB24
    fw::PropertyFrame frame;
    ASSERT_TRUE(fw::test::OpenPagesOf(params.Get(), frame, "Talverne MPEG 2 Decoder"));
    const HWND page = frame.PageWindow();
    ASSERT_TRUE(page);
    EXPECT_EQ("Settings", frame.PageTitle(0));
    EXPECT_TRUE(fw::test::IsButtonChecked(page, kRgb24Button));
    EXPECT_FALSE(fw::test::IsButtonChecked(page, kYuy2Button));
    EXPECT_TRUE(fw::test::IsButtonChecked(page, kGoodButton));
    EXPECT_EQ("0", GetWindowText(GetDlgItem(page, kWidthField)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kBottomUpBox)));
    fw::test::SaveFramePicture(frame, "mpeg_video_decoder");

    fw::test::ClickButton(page, kYuv420pButton);
    EXPECT_TRUE(fw::test::IsButtonChecked(page, kYuv420pButton));
    EXPECT_FALSE(fw::test::IsButtonChecked(page, kRgb24Button));
    // The same rule as in the test above, seen here on the real window: the box was enabled for
    // RGB24 and is disabled by the new format.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kBottomUpBox)));
    fw::test::ClickButton(page, kBestButton);
    // The inversion is stored as 1 below although the chosen output is not RGB, so the setting is
    // kept apart from the format.
    fw::test::ClickButton(page, kInvertedRgbBox);
    LONG value = 0;
    params->GetParam(kParamOutFormat, &value);
    EXPECT_EQ(8, value);  // nothing is applied before OK
    EXPECT_EQ(IDOK, fw::test::CloseFrameWith(frame, IDOK));
    params->GetParam(kParamOutFormat, &value);
    EXPECT_EQ(5, value);
    params->GetParam(kParamOutVariant, &value);
    EXPECT_EQ(3, value);
    params->GetParam(kParamQuality, &value);
    EXPECT_EQ(kQualityBest, value);
    params->GetParam(kParamInvertRgb, &value);
    EXPECT_EQ(1, value);
}

TEST(DecoderPages, TheAudioPagesWindowSelectsTheChannelsAndCancelKeepsThem) {
    test::RegisterModules();
    fw::test::StartTestUi();
    ComPtr<IGetSetParam> params;
    ASSERT_EQ(S_OK, CreateAudioDecoderFilter(nullptr, IGetSetParam::kIid, params.ReleaseAndGetVoidAddress()));
    params->SetParam(Cmd_MpaChannelSelect, 1);
    // The order matters. Cancel comes first and must leave the 1 in the filter, so the second
    // round finds the left button checked again; after OK the value is 2 and that check would
    // fail.
    for (const int close : {IDCANCEL, IDOK}) {
        fw::PropertyFrame frame;
        ASSERT_TRUE(fw::test::OpenPagesOf(params.Get(), frame, "Talverne MPEG Layer-1/2 Audio Decoder"));
        const HWND page = frame.PageWindow();
        EXPECT_EQ("MPA Decoder", frame.PageTitle(0));
        EXPECT_TRUE(fw::test::IsButtonChecked(page, kLeftButton));
        if (close == IDOK) fw::test::SaveFramePicture(frame, "mpeg_audio_decoder");
        fw::test::ClickButton(page, kRightButton);
        EXPECT_TRUE(fw::test::IsButtonChecked(page, kRightButton));
        EXPECT_FALSE(fw::test::IsButtonChecked(page, kLeftButton));
        // The frame's Apply button is enabled once the page's change has reached the frame, so
        // this checks the path from the click through the page site.
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(frame.Window(), ID_APPLY_NOW)));
        fw::test::CloseFrameWith(frame, close);
        LONG value = 0;
        params->GetParam(Cmd_MpaChannelSelect, &value);
        // Cancel keeps the 1 set before the loop, and OK writes the 2 of the right button.
        EXPECT_EQ(close == IDOK ? 2 : 1, value);
    }
}

}  // namespace
}  // namespace fw::mpeg
