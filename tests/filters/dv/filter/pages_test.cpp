// The two property pages against the filters they edit, and the module's registration.

#include <gtest/gtest.h>

#include "common/codec/params.h"
#include "filters/dv/filter/dv_filter_base.h"
#include "filters/dv/filter/dv_module.h"
#include "filters/dv/filter/dv_property_pages.h"
#include "graph_support.h"
#include "platform/system/registry.h"
#include "platform/ui/ui_test.h"
#include "support/page_frame.h"

namespace fw::dvfilter {
namespace {

using namespace fw::dvparam;

// Stands in for the property frame: it counts the dirty notices a page sends, so a test can check
// that a change was reported without any frame window.
class Site final : public ComObject<IPropertyPageSite> {
public:
    HRESULT OnStatusChange(DWORD flags) override {
        // The flags are a bit mask, so a notice counts when the dirty bit is set, whatever other
        // bits come with it.
        changes += (flags & PROPPAGESTATUS_DIRTY) ? 1 : 0;
        return S_OK;
    }
    int changes = 0;
};

// Keeps alive what one page test needs. `view` is a plain pointer into the object that `page`
// owns, so it is valid only as long as `page` is held. Members go in reverse order, which releases
// the page before the filter it edits.
struct Opened {
    ComPtr<IUnknown> filter;
    ComPtr<IGetSetParam> params;
    ComPtr<IPropertyPage> page;
    DvPropertyPage* view = nullptr;
    ComPtr<Site> site{new Site};
};

// Takes the steps a property frame would: create the filter, ask it for its page class, create
// that page, then give it a site, the object to edit and a place to show itself. The checks are
// EXPECT because ASSERT can't be used in a function that returns a value; callers assert on `view`
// instead.
Opened Open(REFCLSID filter_class) {
    test::RegisterModules();
    fw::test::StartTestUi();
    Opened opened;
    CoCreateInstance(filter_class, nullptr, CLSCTX_INPROC_SERVER, IUnknown::kIid, opened.filter.ReleaseAndGetVoidAddress());
    opened.filter->QueryInterface(IGetSetParam::kIid, opened.params.ReleaseAndGetVoidAddress());
    ComPtr<ISpecifyPropertyPages> pages;
    opened.filter->QueryInterface(ISpecifyPropertyPages::kIid, pages.ReleaseAndGetVoidAddress());
    CAUUID ids{};
    EXPECT_EQ(S_OK, pages->GetPages(&ids));
    EXPECT_EQ(1u, ids.cElems);
    CoCreateInstance(ids.pElems[0], nullptr, CLSCTX_INPROC_SERVER, IPropertyPage::kIid,
                     opened.page.ReleaseAndGetVoidAddress());
    // GetPages hands the array to its caller to free, so this has to follow the last use of
    // pElems.
    CoTaskMemFree(ids.pElems);
    // Gives null if the page is of some other class, which is why the tests assert on `view`
    // before they use it.
    opened.view = dynamic_cast<DvPropertyPage*>(opened.page.Get());
    opened.page->SetPageSite(opened.site.Get());
    IUnknown* object = opened.filter.Get();
    // The object is set before Activate, so the page already has a filter to read when it fills
    // its controls.
    EXPECT_EQ(S_OK, opened.page->SetObjects(1, &object));
    const RECT area{0, 0, 350, 440};
    EXPECT_EQ(S_OK, opened.page->Activate(nullptr, &area, FALSE));
    return opened;
}

TEST(DvPages, TheDecoderPageShowsAndWritesTheDecoderSettings) {
    Opened o = Open(CLSID_DvDecoderFilter);
    ASSERT_NE(nullptr, o.view);
    // Quality 40 shows as "Good"; 45 would be "Best".
    EXPECT_EQ(1, o.view->Control(page::kGood));
    EXPECT_EQ(1, o.view->Control(page::kFull));
    EXPECT_EQ(1, o.view->Control(page::kYuy2));
    o.view->SetControl(page::kBest, 1);
    o.view->SetControl(page::kNative, 1);
    o.view->SetControl(page::kQuarter, 1);
    // SetControl stands for the user's picks and OnCommand for the click message. Three controls
    // were set but one command is sent, so the site must have counted exactly one change.
    o.view->OnCommand(page::kBest);
    EXPECT_EQ(1, o.site->changes);
    ASSERT_EQ(S_OK, o.page->Apply());
    LONG value = 0;
    o.params->GetParam(Cmd_Quality, &value);
    // "Best" is written as 63, while "Good" below is written as 40.
    EXPECT_EQ(63, value);
    o.params->GetParam(Cmd_Resolution, &value);
    EXPECT_EQ(kResolutionQuarter, value);
    o.params->GetParam(Cmd_DefaultOutput, &value);
    // The native entry, answered for the variant in force: with no input, 525/60 consumer DV.
    EXPECT_EQ(LONG(kFourccP411), value);
    o.view->SetControl(page::kGood, 1);
    o.view->OnCommand(page::kGood);
    ASSERT_EQ(S_OK, o.page->Apply());
    o.params->GetParam(Cmd_Quality, &value);
    EXPECT_EQ(40, value);
    // This 45 goes to the first filter alone. Open creates a second filter, whose page must still
    // show "Good", so one instance's settings must not leak into a new one.
    o.params->SetParam(Cmd_Quality, 45);
    Opened again = Open(CLSID_DvDecoderFilter);
    EXPECT_EQ(1, again.view->Control(page::kGood));
}

// The encoder writes 44 for "Good" where the decoder writes 40, so the two pages can't share one
// number for that button.
TEST(DvPages, TheEncoderPageWritesGoodAsFortyFourAndLocksWhatConnectionsFix) {
    Opened o = Open(CLSID_DvEncoderFilter);
    ASSERT_NE(nullptr, o.view);
    EXPECT_EQ(1, o.view->Control(page::kBest));
    EXPECT_EQ(1, o.view->Control(page::kPal));
    EXPECT_EQ(1, o.view->Control(page::kDvcam));
    // Nothing is connected yet, so the format and standard buttons must still be open to the user.
    EXPECT_TRUE(o.view->Enabled(page::kDvPro50));
    EXPECT_TRUE(o.view->Enabled(page::kNtsc));
    o.view->SetControl(page::kGood, 1);
    o.view->SetControl(page::kNtsc, 1);
    o.view->SetControl(page::kDvPro50, 1);
    o.view->OnCommand(page::kGood);
    ASSERT_EQ(S_OK, o.page->Apply());
    LONG value = 0;
    o.params->GetParam(Cmd_Quality, &value);
    EXPECT_EQ(44, value);
    o.params->GetParam(Cmd_VideoStandard, &value);
    EXPECT_EQ(kStandardNtsc, value);
    o.params->GetParam(Cmd_Compression, &value);
    EXPECT_EQ(LONG(kFourccDv50), value);
    // Apply must leave the picked format checked on the page as well as store it in the filter.
    EXPECT_EQ(1, o.view->Control(page::kDvPro50));
}

// Both pages as a user meets them: in the frame over the filter, clicked in their own windows.
TEST(DvPages, ThePagesWindowsShowTheSettingsAndTakeClicks) {
    test::RegisterModules();
    fw::test::StartTestUi();
    const struct {
        const CLSID* filter;
        const char* picture;
        int shown, clicked;  // a button shown checked, and one the user picks
        LONG id, written;    // what picking it writes
    } cases[] = {
        {&CLSID_DvDecoderFilter, "dv_decoder", page::kFull, page::kQuarter, Cmd_Resolution, kResolutionQuarter},
        {&CLSID_DvEncoderFilter, "dv_encoder", page::kPal, page::kNtsc, Cmd_VideoStandard, kStandardNtsc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        ComPtr<IUnknown> filter;
        ASSERT_EQ(S_OK, CoCreateInstance(*c.filter, nullptr, CLSCTX_INPROC_SERVER, IUnknown::kIid,
                                         filter.ReleaseAndGetVoidAddress()));
        ComPtr<IGetSetParam> params;
        filter->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
        fw::PropertyFrame frame;
        ASSERT_TRUE(fw::test::OpenPagesOf(filter.Get(), frame, "DV"));
        EXPECT_EQ("Settings", frame.PageTitle(0));
        const HWND page = frame.PageWindow();
        EXPECT_TRUE(fw::test::IsButtonChecked(page, c.shown));
        // No input is connected, so there is no picture width to show.
        EXPECT_EQ("0", GetWindowText(GetDlgItem(page, page::kWidth)));
        fw::test::SaveFramePicture(frame, c.picture);
        fw::test::ClickButton(page, c.clicked);
        // The two buttons exclude each other, so picking one must clear the one first shown.
        EXPECT_FALSE(fw::test::IsButtonChecked(page, c.shown));
        fw::test::ClickButton(page, page::kBottomUp);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(frame.Window(), ID_APPLY_NOW)));
        // Closing with OK has to write both picks without a press of Apply; the values are read
        // back only after the frame is gone.
        EXPECT_EQ(IDOK, fw::test::CloseFrameWith(frame, IDOK));
        LONG value = 0;
        params->GetParam(c.id, &value);
        EXPECT_EQ(c.written, value);
        params->GetParam(Cmd_Bottomup, &value);
        EXPECT_EQ(1, value);
    }
}

// Checks the filter records and the COM server keys after DllRegisterServer, then that
// DllUnregisterServer takes the checked ones away again.
TEST(DvPages, RegistrationListsBothFiltersInTheAuxiliaryCategory) {
    test::RegisterModules();
    ASSERT_EQ(S_OK, DllRegisterServer());
    const auto records = graph::FilterRecords(CLSID_AuxiliaryFilterCategory);
    int found = 0;
    for (const auto& record : records) {
        if (record.clsid == CLSID_DvDecoderFilter || record.clsid == CLSID_DvEncoderFilter) {
            ++found;
            EXPECT_EQ(0x200000u, record.merit);
            // An ASSERT, since the next lines index both pins.
            ASSERT_EQ(2u, record.pins.size());
            EXPECT_FALSE(record.pins[0].output);
            EXPECT_TRUE(record.pins[1].output);
            // DV enters the decoder and leaves the encoder, so the pin with the six DV types is
            // the first of one and the second of the other.
            const auto& dv_pin = record.clsid == CLSID_DvDecoderFilter ? record.pins[0] : record.pins[1];
            EXPECT_EQ(6u, dv_pin.types.size());
        }
    }
    EXPECT_EQ(2, found);
    int in_default_category = 0;
    for (const auto& record : graph::FilterRecords(CLSID_LegacyAmFilterCategory))
        in_default_category += record.clsid == CLSID_DvDecoderFilter || record.clsid == CLSID_DvEncoderFilter;
    // Both filters must also be listed once each in the default category.
    EXPECT_EQ(2, in_default_category);

    // Returns a marker text instead of failing, so a mismatch prints what was missing and the
    // check after unregistering can expect "(no key)". A null `value_name` reads the key's default
    // value.
    const auto server_value = [](REFCLSID clsid, const char* value_name) {
        HKEY key = nullptr;
        const std::string path = "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
        if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return std::string("(no key)");
        // Zero-filled, so a short value stored without its terminator still ends as a string.
        char text[64] = {};
        DWORD size = sizeof text;
        const LONG result = RegQueryValueEx(key, value_name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        return result == ERROR_SUCCESS ? std::string(text) : std::string("(no value)");
    };
    for (const GUID& clsid : {CLSID_DvDecoderFilter, CLSID_DvDecoderPage, CLSID_DvEncoderFilter, CLSID_DvEncoderPage}) {
        EXPECT_EQ("DvCodecFilter.ax", server_value(clsid, nullptr));
        EXPECT_EQ("Both", server_value(clsid, "ThreadingModel"));
    }
    ASSERT_EQ(S_OK, DllUnregisterServer());
    EXPECT_EQ("(no key)", server_value(CLSID_DvEncoderPage, nullptr));
    for (const auto& record : graph::FilterRecords(CLSID_AuxiliaryFilterCategory))
        EXPECT_NE(CLSID_DvEncoderFilter, record.clsid);
}

}  // namespace
}  // namespace fw::dvfilter
