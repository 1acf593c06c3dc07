// The property pages of the in-place filters and of the variable speed filter.

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "filters/video/convert_pages.h"
#include "filters/video/csc_filter.h"
#include "filters/video/field_filters.h"
#include "filters/video/field_page.h"
#include "filters/video/vari_speed_filter.h"
#include "libraries_for_tests.h"
#include "platform/text/resource_library.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui_resources.h"
#include "platform/ui/ui_test.h"
#include "platform/ui/wnd.h"
#include "resources/control_ids.h"

namespace fw::video {
namespace {

// Every page's dialog is in its module's compiled resources, with the controls that the page reads.
TEST(PropertyPages, TheirDialogsHoldTheirControls) {
    HRESULT hr = S_OK;
    test::ListLibraries();
    // The template is copied out because `found` points into `source`, which ends with this call.
    // A library that does not open, resources that cannot be read and an id that is not there all
    // give nullopt, so the caller's ASSERT_TRUE covers the three cases.
    auto dialog = [](const std::string& library_name, int id) -> std::optional<DialogTemplate> {
        std::string error;
        const auto library = ResourceLibrary::Open(resources::LibraryPath(library_name), &error);
        if (!library)
            return std::nullopt;
        const auto source = ReadUiResources(*library, &error);
        const DialogTemplate* found = source ? source->FindDialog(id) : nullptr;
        return found ? std::optional<DialogTemplate>(*found) : std::nullopt;
    };
    // Returns the text of the first item with that id. "(missing)" keeps an absent control apart
    // from one with empty text: the rows below that expect "" for 133 and 134 pass only if those
    // controls exist.
    auto text_of = [](const DialogTemplate& d, int control) -> std::string {
        for (const auto& item : d.items)
            if (item.id == control)
                return item.text;
        return "(missing)";
    };
    // The order matters: entry i is checked against `numbers[i]` and the row `shown[i]`. The last
    // two entries are the same class made by two different factories, so only their dialog ids,
    // 103 and 104, and their texts tell them apart.
    ComPtr<CBasePropertyPage> pages[] = {
        ComPtr<CBasePropertyPage>(static_cast<CBasePropertyPage*>(CscPage::CreateInstance(nullptr, &hr))),
        ComPtr<CBasePropertyPage>(static_cast<CBasePropertyPage*>(ScalerPage::CreateInstance(nullptr, &hr))),
        ComPtr<CBasePropertyPage>(static_cast<CBasePropertyPage*>(FieldFilterPage::CreateInstance(nullptr, &hr))),
        ComPtr<CBasePropertyPage>(
            static_cast<CBasePropertyPage*>(FieldFilterPage::CreateDeBlockInstance(nullptr, &hr)))};
    const struct {
        int control;
        const char* text;
    } shown[][3] = {{{121, "YUY2"}, {141, "Selection exclusive"}, {149, "Inverted RGB formats"}},
                    {{132, "activate LP filtering"}, {140, "TopFirst"}, {113, "Fast"}},
                    {{135, "Progressive"}, {110, "Best"}, {133, ""}},
                    {{136, "BottomFirst"}, {112, "Fair"}, {134, ""}}};
    const int numbers[] = {101, 102, 103, 104};
    for (size_t i = 0; i < std::size(pages); ++i) {
        EXPECT_EQ(pages[i]->DialogId(), numbers[i]);
        const auto d = dialog("ColorConvertFilter", pages[i]->DialogId());
        ASSERT_TRUE(d) << numbers[i];
        for (const auto& c : shown[i])
            EXPECT_EQ(text_of(*d, c.control), c.text) << numbers[i] << " " << c.control;
    }
    // The speed page's layout is fixed in dialog units.
    ComPtr<VariSpeedPage> speed(static_cast<VariSpeedPage*>(VariSpeedPage::CreateInstance(nullptr, &hr)));
    const auto d = dialog("PaceShiftFilter", speed->DialogId());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->cx, 225);
    EXPECT_EQ(d->cy, 154);
    // The ids are listed in template order, which is also the order in which the Tab key visits
    // the controls. The two entries of -1 are plain labels without an id of their own.
    const int order[] = {-1, 1000, 1001, 1004, 1005, 1006, 1007, 1008, -1};
    // This has to be an ASSERT: the loop and the fixed indexes up to 8 below read `items` without
    // a further bounds check.
    ASSERT_EQ(d->items.size(), std::size(order));
    for (size_t i = 0; i < std::size(order); ++i)
        EXPECT_EQ(d->items[i].id, order[i]) << i;
    EXPECT_EQ(text_of(*d, 1005), "Slo-Mo Speed");
    EXPECT_EQ(text_of(*d, 1006), "Strobe Frequency");
    // Both labels have the id -1, so `text_of` would find the first of them each time. They are
    // told apart by their position instead.
    EXPECT_EQ(d->items[0].text, "Output frame rate:");
    EXPECT_EQ(d->items[8].text, "Hz");
    const auto& slider = d->items[1];
    EXPECT_EQ((std::array{slider.x, slider.y, slider.cx, slider.cy}), (std::array{81, 54, 89, 15}));
}

// In their windows: the converter's page shows the filter's settings in its controls, and what the
// user checks there is applied; the speed page switches its mode's controls.
TEST(PropertyPages, ShowAndApplyTheirSettingsInTheirWindows) {
    fw::test::StartTestUi();
    test::ListLibraries();
    CWnd parent;
    // One hidden parent hosts both pages in turn. It must outlive their windows, so it is
    // destroyed only after the second page is deactivated.
    ASSERT_TRUE(parent.CreateEx(0, WC_DIALOG, "Parent", WS_POPUP, RECT{0, 0, 600, 500}, nullptr, 0));
    const RECT area{0, 0, 500, 400};
    HRESULT hr = S_OK;

    ComPtr<ColorSpaceConverterFilter> csc(
        static_cast<ColorSpaceConverterFilter*>(ColorSpaceConverterFilter::CreateInstance(nullptr, &hr)));
    // Both values are set before the page sees the filter. Parameter 3 should come up as the
    // checked "exclusive" box and 32 in parameter 1001 as the checked RGB32 box.
    csc->SetParam(3, 1);
    csc->SetParam(1001, 32);
    ComPtr<CscPage> page(static_cast<CscPage*>(CscPage::CreateInstance(nullptr, &hr)));
    // SetObjects takes an array of IUnknown pointers. The cast names the base through which the
    // filter is handed over, and the array here is this single pointer.
    IUnknown* object = static_cast<IGetSetParam*>(csc.Get());
    // Accepts each status notice and does nothing with it. The same site serves both pages of this
    // test.
    struct Site final : ComObject<IPropertyPageSite> {
        HRESULT OnStatusChange(DWORD) override { return S_OK; }
    };
    ComPtr<Site> site(new Site);
    // The calls follow the order of a property frame: site, objects, then Activate, which creates
    // the window that shows the object's values. The end runs the other way, with Deactivate
    // before the objects are released by SetObjects(0, nullptr).
    ASSERT_EQ(page->SetPageSite(site.Get()), S_OK);
    ASSERT_EQ(page->SetObjects(1, &object), S_OK);
    ASSERT_EQ(page->Activate(parent.m_hWnd, &area, FALSE), S_OK);
    CWnd* shown = nullptr;
    // The page's window is not handed out, so it is looked for among the parent's children by a
    // control that belongs to this page.
    for (CWnd* child = parent.GetWindow(GW_CHILD); child != nullptr; child = child->GetWindow(GW_HWNDNEXT))
        if (child->GetDlgItem(ids::kControlConverterYuy2) != nullptr)
            shown = child;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->IsDlgButtonChecked(ids::kControlConverterExclusive), BST_CHECKED);  // exclusive
    EXPECT_EQ(shown->IsDlgButtonChecked(ids::kControlConverterRgb32), BST_CHECKED);      // RGB32 preferred
    EXPECT_EQ(shown->IsDlgButtonChecked(ids::kControlConverterYuy2), BST_UNCHECKED);
    // CheckDlgButton changes one box and sends no notification. The old choice is therefore
    // cleared by hand, and the WM_COMMAND below plays the user's click, after which the page must
    // report itself dirty.
    shown->CheckDlgButton(ids::kControlConverterRgb32, BST_UNCHECKED);
    shown->CheckDlgButton(ids::kControlConverterYuv420p, BST_CHECKED);   // YUV420P
    shown->CheckDlgButton(ids::kControlConverterBottomUp, BST_CHECKED);  // bottom up
    shown->SendMessage(WM_COMMAND, MAKEWPARAM(ids::kControlConverterYuv420p, BN_CLICKED), 0);
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    ASSERT_EQ(page->Apply(), S_OK);
    LONG value = 0;
    csc->GetParam(1001, &value);
    // Parameter 1001 holds either kind of format: it was the number 32 for RGB32 and is now a
    // FOURCC for YUV420P.
    EXPECT_EQ(value, LONG(MakeFourcc('P', '4', '2', '0')));
    csc->GetParam(0, &value);
    // The "bottom up" box arrives in parameter 0.
    EXPECT_EQ(value, 1);
    EXPECT_EQ(page->Deactivate(), S_OK);
    EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);

    ComPtr<VariSpeedFilter> speed(static_cast<VariSpeedFilter*>(VariSpeedFilter::CreateInstance(nullptr, &hr)));
    // Durations are in units of 100 ns, so 400000 is 40 ms, or 10,000,000 / 400000 = 25 frames a
    // second. That is why entry 2, "25", must be selected below.
    speed->SetFrameDuration(400000);
    ComPtr<VariSpeedPage> speed_page(static_cast<VariSpeedPage*>(VariSpeedPage::CreateInstance(nullptr, &hr)));
    IUnknown* speed_object = static_cast<IVariSpeed*>(speed.Get());
    ASSERT_EQ(speed_page->SetPageSite(site.Get()), S_OK);
    ASSERT_EQ(speed_page->SetObjects(1, &speed_object), S_OK);
    ASSERT_EQ(speed_page->Activate(parent.m_hWnd, &area, FALSE), S_OK);
    CWnd* speed_window = nullptr;
    for (CWnd* child = parent.GetWindow(GW_CHILD); child != nullptr; child = child->GetWindow(GW_HWNDNEXT))
        if (child->GetDlgItem(ids::kControlVariSpeedRange) != nullptr)
            speed_window = child;
    ASSERT_NE(speed_window, nullptr);
    EXPECT_EQ(speed_window->SendDlgItemMessage(ids::kControlVariSpeedRange, CB_GETCOUNT), 7);
    EXPECT_EQ(speed_window->SendDlgItemMessage(ids::kControlVariSpeedRange, CB_GETCURSEL), 2);  // "25"
    EXPECT_TRUE(
        speed_window->GetDlgItem(ids::kControlVariSpeedSlowSlider)->IsWindowEnabled());  // slow motion
    // The two modes exclude each other: while slow motion is on, the controls of the other mode
    // are disabled.
    EXPECT_FALSE(speed_window->GetDlgItem(ids::kControlVariSpeedFastSlider)->IsWindowEnabled());
    // 1006 is the "Strobe Frequency" button of the dialog checked above. The click alone must move
    // the enabled state from the slow controls to the fast ones, with no Apply in between.
    speed_window->SendMessage(WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED), 0);
    EXPECT_FALSE(speed_window->GetDlgItem(ids::kControlVariSpeedSlowSlider)->IsWindowEnabled());
    EXPECT_TRUE(speed_window->GetDlgItem(ids::kControlVariSpeedFastValue)->IsWindowEnabled());
    EXPECT_EQ(speed_page->IsPageDirty(), S_OK);
    // Each page is titled from its module's texts.
    for (IPropertyPage* p : {static_cast<IPropertyPage*>(page.Get()), static_cast<IPropertyPage*>(speed_page.Get())}) {
        PROPPAGEINFO info{};
        ASSERT_EQ(p->GetPageInfo(&info), S_OK);
        // The pointer is compared to choose the expected title, so the loop can treat both pages
        // as plain IPropertyPage.
        EXPECT_EQ(std::u16string(info.pszTitle), p == page.Get() ? u"Settings" : u"Talverne Vari-Speed Filter");
        // The page allocates the title and the caller owns it, as COM asks of GetPageInfo, so it
        // is freed once per page.
        CoTaskMemFree(info.pszTitle);
    }
    EXPECT_EQ(speed_page->Deactivate(), S_OK);
    EXPECT_EQ(speed_page->SetObjects(0, nullptr), S_OK);
    // Destroying a parent window also destroys its children, so this comes after both pages have
    // taken their own windows down.
    parent.DestroyWindow();
}

// Works without a window: SetObjects loads the filter's values into the page's control states,
// which Control reads and Check changes. OnApplyChanges is called directly and writes them back.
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
    // The page turns a button into a number: "Fair" stood for 30 when loaded, and "Best" is
    // written as 63.
    EXPECT_EQ(quality, 63);
    EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
}

// The page displays the filter's rate. Picking another entry makes the page dirty, yet applying it
// must leave the frame duration as it was.
TEST(VariSpeedPage, ShowsTheRateAndModeAndChangesNothing) {
    HRESULT hr = S_OK;
    // Each row pairs a duration in 100 ns units with the list entry to select. 333667 is about
    // 29.97 frames a second and 1000000 is 10. The match for 25 is exact: 400000 selects entry 2,
    // but 400001, one unit longer, selects entry 1.
    const struct {
        int64_t duration;
        int shown;
    } cases[] = {{333667, 1}, {400001, 1}, {333340, 0}, {400000, 2}, {1000000, 6}};
    for (const auto& c : cases) {
        ComPtr<VariSpeedFilter> filter(static_cast<VariSpeedFilter*>(VariSpeedFilter::CreateInstance(nullptr, &hr)));
        filter->SetFrameDuration(c.duration);
        // The mode is set before the page reads the filter, so the strobe slider must come up
        // enabled and the slow one disabled.
        filter->SetFastMotion();
        ComPtr<VariSpeedPage> page(static_cast<VariSpeedPage*>(VariSpeedPage::CreateInstance(nullptr, &hr)));
        IUnknown* object = static_cast<IVariSpeed*>(filter.Get());
        ASSERT_EQ(page->SetObjects(1, &object), S_OK);
        page->OnActivate();
        EXPECT_EQ(page->SelectedRate(), c.shown) << c.duration;
        EXPECT_TRUE(page->Enabled(page::kStrobeSlider));
        EXPECT_FALSE(page->Enabled(page::kSlowSlider));
        // The page is told of a selection in the rate list. That alone counts as a change,
        // although the selection itself stays the same.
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

// The same round trip as in the windowed test, but on the pages' control states alone, then once
// more for the scaler's page.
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
    // The list names the whole group of format buttons and 127 the one to pick. Button 124,
    // checked on loading because parameter 1001 was 32, belongs to the same group.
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
    // Controls 130 and 144 are number fields. They are written to parameters 105 and 115, which
    // are read back below.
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
