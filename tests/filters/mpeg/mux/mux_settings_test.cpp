// The multiplexer's numbered settings, its pages, and what a fixed preset locks.

#include <gtest/gtest.h>

#include "../encoder/encoder_fixtures.h"
#include "../graph_fixtures.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/mpeg/mux/mce_mux.h"
#include "filters/mpeg/mux/mux_filter.h"
#include "filters/mpeg/mux/mux_pages.h"
#include "mux_fixtures.h"
#include "platform/ui/ui_test.h"

namespace fw::mpeg::test {
namespace {

// The returned interface holds the last reference once `filter` goes out of scope, so the
// multiplexer lives exactly as long as the caller keeps it. Only the plain multiplexer can be set
// up this way, as the MCE variant refuses this interface.
ComPtr<IGetSetParam> NewMux() {
    auto filter = NewFilter(CLSID_TalverneMpeg2Multiplexer);
    ComPtr<IGetSetParam> params;
    filter->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
    return params;
}

// The start value is one no test expects, so a GetParam that writes nothing also fails the
// caller's comparison. A failed expectation is reported with the setting's id and the test goes
// on.
LONG Read(IGetSetParam* params, LONG id) {
    LONG value = -12345;
    EXPECT_EQ(S_OK, params->GetParam(id, &value)) << id;
    return value;
}

// One row: the `before` pairs are set in order and must all succeed, then `id` is set to `value`
// and must give `result`. The setting read back afterwards may be a different one, which is how a
// row shows a side effect.
struct SetCase {
    const char* what;
    std::vector<std::pair<LONG, LONG>> before;
    LONG id, value;
    HRESULT result;
    LONG read_id, read_value;
};

TEST(MpegMuxSettings, AcceptsRefusesAndLocksAsTheirRulesSay) {
    // Accepted does not mean stored as given. Under preset 4 a bound of 5000000 returns S_OK yet
    // reads back 10080000, while 20000000 is refused. Without a preset, a rate of 6000000 followed
    // by a bound of 4000000 leaves the rate at 4000000. Refused rows read the setting back to show
    // that it kept its earlier value.
    const SetCase cases[] = {
        {"bare PES only through a block", {}, kMuxFamily, 5, E_INVALIDARG, kMuxFamily, 3},
        {"transport puts its values in place", {}, kMuxFamily, 4, S_OK, kMuxPackSize, 188},
        {"transport pads", {}, kMuxFamily, 4, S_OK, kMuxPadPacks, 1},
        {"transport has no packets per pack", {}, kMuxFamily, 4, S_OK, kMuxPacketsPerPack, 0},
        {"transport PMT PID", {}, kMuxFamily, 4, S_OK, kMuxPmtPid, 16},
        {"DVD lowers nothing above its bound", {{kMuxPreset, 4}}, kMuxRateBound, 5000000, S_OK, kMuxRateBound,
         10080000},
        {"DVD refuses a higher bound", {{kMuxPreset, 4}}, kMuxRateBound, 20000000, E_INVALIDARG, kMuxRateBound,
         10080000},
        {"DVD takes its own pack size", {{kMuxPreset, 4}}, kMuxPackSize, 2048, S_OK, kMuxPackSize, 2048},
        {"DVD refuses another pack size", {{kMuxPreset, 4}}, kMuxPackSize, 4096, E_INVALIDARG, kMuxPackSize, 2048},
        {"rate above the bound", {}, kMuxRate, 30000000, E_INVALIDARG, kMuxRate, 0},
        {"a lower bound lowers the rate", {{kMuxRate, 6000000}}, kMuxRateBound, 4000000, S_OK, kMuxRate, 4000000},
        {"PID past 8190", {}, kMuxPmtPid, 8191, E_INVALIDARG, kMuxPmtPid, 110},
        {"table interval too short", {}, kMuxPatInterval, 9999, E_INVALIDARG, kMuxPatInterval, 6000000},
        {"PCR interval too long", {}, kMuxPcrInterval, 7000001, E_INVALIDARG, kMuxPcrInterval, 900000},
        {"program number 0", {}, kMuxProgramNumber, 0, E_INVALIDARG, kMuxProgramNumber, 1},
        {"booleans read back as 0 or 1", {}, kMuxCsps, 7, S_OK, kMuxCsps, 1},
        {"VCD before connecting limits the audio pins", {}, kMuxPreset, 2, S_OK, kMuxMaxAudioPins, 1},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new multiplexer for each row keeps one row's preset from locking the settings of the
        // next.
        auto params = NewMux();
        for (const auto& [id, value] : c.before)
            ASSERT_EQ(S_OK, params->SetParam(id, value));
        EXPECT_EQ(c.result, params->SetParam(c.id, c.value));
        EXPECT_EQ(c.read_value, Read(params.Get(), c.read_id));
    }
    auto params = NewMux();
    LONG untouched = 77;
    // S_FALSE is a success code, so a caller testing only for failure would miss an unknown id.
    // The output must stay as it was; setting an unknown id, by contrast, is an error.
    EXPECT_EQ(S_FALSE, params->GetParam(999, &untouched));
    EXPECT_EQ(77, untouched);
    EXPECT_EQ(E_POINTER, params->GetParam(kMuxFamily, nullptr));
    EXPECT_EQ(E_INVALIDARG, params->SetParam(999, 1));
}

TEST(MpegMuxSettings, StartsWithOneOutputOneVideoAndOneAudioPin) {
    auto filter = NewFilter(CLSID_TalverneMpeg2Multiplexer);
    const auto names = PinNames(filter.Get());
    EXPECT_EQ((std::vector<std::u16string>{u"MPEG PS", u"VideoIn1", u"AudioIn1"}), names);
    ComPtr<IPin> output = PinNamed(filter.Get(), u"MPEG PS");
    PIN_DIRECTION direction;
    output->QueryDirection(&direction);
    EXPECT_EQ(PINDIR_OUTPUT, direction);
    // The output pin answers the filter's parameters.
    ComPtr<IGetSetParam> through_pin;
    EXPECT_EQ(S_OK, output->QueryInterface(IGetSetParam::kIid, through_pin.ReleaseAndGetVoidAddress()));
    EXPECT_EQ(3, Read(through_pin.Get(), kMuxFamily));
}

TEST(MpegMuxSettings, TheMceVariantHidesItsSettingsAndIsFixedToDvd) {
    auto filter = NewFilter(CLSID_TalverneMceMultiplexer);
    ASSERT_TRUE(filter);
    // Starts as a non-null dummy so that the null check below proves QueryInterface cleared it on
    // refusal.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, filter->QueryInterface(IGetSetParam::kIid, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(E_NOINTERFACE, filter->QueryInterface(ISpecifyPropertyPages::kIid, &object));
    // With the settings interface refused, values can only be read from the object itself. The
    // unchecked casts step down from the interface through the base filter, and hold only because
    // the filter was created from the MCE class.
    auto* mce = static_cast<CMCEMPEGMux*>(static_cast<CBaseFilter*>(static_cast<IBaseFilter*>(filter.Get())));
    EXPECT_EQ(4, mce->Setting(kMuxPreset));
    EXPECT_EQ(10080000, mce->Setting(kMuxRateBound));
    EXPECT_EQ(1, mce->Setting(kMuxMaxAudioPins));
    EXPECT_EQ(1, mce->Setting(kMuxMce));
    EXPECT_EQ(0x9000u, mce->DeliveryThreshold());
}

TEST(MpegMuxSettings, TheMceVariantBringsItsEncodersIntoTheGraphAndTakesThemAway) {
    // Must come before AddFilter, since joining the graph is what makes the multiplexer bring in
    // its encoders.
    RegisterEncoderModules();
    auto graph = NewGraph();
    auto mce = NewFilter(CLSID_TalverneMceMultiplexer);
    ASSERT_EQ(S_OK, graph->AddFilter(mce.Get(), u"MCE"));
    auto count = [&] {
        ComPtr<IEnumFilters> filters;
        graph->EnumFilters(&filters);
        int n = 0;
        for (ComPtr<IBaseFilter> f; filters->Next(1, &f, nullptr) == S_OK; f.Reset())
            ++n;
        return n;
    };
    ComPtr<IBaseFilter> audio, video;
    EXPECT_EQ(S_OK, graph->FindFilterByName(kMceAudioEncoderName, &audio));
    EXPECT_EQ(S_OK, graph->FindFilterByName(kMceVideoEncoderName, &video));
    // The multiplexer itself and its two encoders.
    EXPECT_EQ(3, count());
    ComPtr<IUnknown> encoder;
    EXPECT_EQ(S_OK, mce->QueryInterface(IID_IVideoEncoder, encoder.ReleaseAndGetVoidAddress()));
    // The test gives up its own encoder references before the removal. Only the multiplexer is
    // then removed by hand, and the count still has to fall from 3 to 0.
    audio.Reset();
    video.Reset();
    ASSERT_EQ(S_OK, graph->RemoveFilter(mce.Get()));
    EXPECT_EQ(0, count());

    // A graph that already has an audio encoder of that name gets nothing more.
    auto second = NewGraph();
    auto stand_in = NewFilter(CLSID_TalverneMpeg2Multiplexer);
    second->AddFilter(stand_in.Get(), kMceAudioEncoderName);
    auto other = NewFilter(CLSID_TalverneMceMultiplexer);
    ASSERT_EQ(S_OK, second->AddFilter(other.Get(), u"MCE"));
    ComPtr<IBaseFilter> none;
    EXPECT_NE(S_OK, second->FindFilterByName(kMceVideoEncoderName, &none));
}

// The pages, as their windows drive them.
class Site : public ComObject<IPropertyPageSite> {
public:
    HRESULT OnStatusChange(DWORD flags) override {
        // Counts only notices that carry the dirty flag; other status changes are accepted and
        // ignored.
        changes += (flags & PROPPAGESTATUS_DIRTY) ? 1 : 0;
        return S_OK;
    }
    int changes = 0;
};

// `Page` must be the class that `page_class` creates, since the cast at the end is unchecked. The
// returned pointer is borrowed: it stays valid only while `*page` holds the object. Site and
// object are given before Activate, so that the page has both when its window is made.
template <class Page>
Page* Open(REFCLSID page_class, IUnknown* filter, Site* site, ComPtr<IPropertyPage>* page) {
    fw::test::StartTestUi();
    EXPECT_EQ(S_OK, CoCreateInstance(page_class, nullptr, CLSCTX_INPROC_SERVER, IPropertyPage::kIid,
                                     page->ReleaseAndGetVoidAddress()));
    EXPECT_EQ(S_OK, (*page)->SetPageSite(site));
    EXPECT_EQ(S_OK, (*page)->SetObjects(1, &filter));
    const RECT rect{0, 0, 220, 178};
    EXPECT_EQ(S_OK, (*page)->Activate(nullptr, &rect, FALSE));
    return static_cast<Page*>(page->Get());
}

// Undoes Open in reverse order: the window goes first, then the page's hold on the filter, then
// the site. The caller's pointer still keeps the page object until it is reset or reused.
void Close(ComPtr<IPropertyPage>& page) {
    page->Deactivate();
    page->SetObjects(0, nullptr);
    page->SetPageSite(nullptr);
}

TEST(MpegMuxPages, TheOutputTypePageChoosesFamilyAndPreset) {
    auto params = NewMux();
    ComPtr<Site> site(new Site);
    ComPtr<IPropertyPage> page;
    auto* type = Open<CMPEGMultiplexerProperties>(CLSID_MuxProp, params.Get(), site.Get(), &page);
    EXPECT_TRUE(type->IsChecked(kAutoButton));
    for (int disabled : {kHdv2Button, kMicroMvButton, kPesAdvancedButton})
        EXPECT_FALSE(type->IsEnabled(disabled));
    // A click only marks the page as changed; the settings are read after Apply has written them.
    type->Click(kDvdButton);
    EXPECT_GT(site->changes, 0);
    ASSERT_EQ(S_OK, page->Apply());
    EXPECT_EQ(4, Read(params.Get(), kMuxPreset));
    type->Click(kHdv1Button);
    ASSERT_EQ(S_OK, page->Apply());
    EXPECT_EQ(4, Read(params.Get(), kMuxFamily));
    EXPECT_EQ(LONG(kSubMtrm), Read(params.Get(), kMuxPreset));
    EXPECT_TRUE(type->IsChecked(kHdv1Button));
    Close(page);
}

TEST(MpegMuxPages, TheSettingsPageWritesTypedRatesAndKeepsFixedPresetsLocked) {
    auto params = NewMux();
    ComPtr<Site> site(new Site);
    ComPtr<IPropertyPage> page;
    auto* settings = Open<CMPEGMultiplexerPropPar>(CLSID_MuxPropPar, params.Get(), site.Get(), &page);
    EXPECT_TRUE(settings->IsEnabled(kAverageField));
    // Rates are typed in units of 1024. An average of 8000 above a maximum of 6000 is brought down
    // to it, so both settings read 6000 * 1024 = 6144000.
    settings->SetFieldText(kAverageField, "8000");
    settings->SetFieldText(kMaximumField, "6000");
    settings->SetFieldText(kPackSizeField, "");  // left empty: keeps the value
    ASSERT_EQ(S_OK, page->Apply());
    EXPECT_EQ(6000 * 1024, Read(params.Get(), kMuxRateBound));
    EXPECT_EQ(6000 * 1024, Read(params.Get(), kMuxRate));
    EXPECT_EQ(2048, Read(params.Get(), kMuxPackSize));
    Close(page);

    ASSERT_EQ(S_OK, params->SetParam(kMuxPreset, 4));
    settings = Open<CMPEGMultiplexerPropPar>(CLSID_MuxPropPar, params.Get(), site.Get(), &page);
    EXPECT_FALSE(settings->IsEnabled(kAverageField));
    EXPECT_FALSE(settings->IsEnabled(kMaximumField));
    // The division truncates: 10080000 / 1024 shows as 9843, which would be 10079232 if written
    // back. The bound is therefore checked again after Apply, to show that it is still exactly
    // 10080000.
    EXPECT_EQ(std::to_string(10080000 / 1024), settings->FieldText(kMaximumField));
    // The preset fixes the bound but not the rate: 4000 * 1024 = 4096000 lies below the bound and
    // is taken.
    settings->SetFieldText(kAverageField, "4000");
    ASSERT_EQ(S_OK, page->Apply());
    EXPECT_EQ(4000 * 1024, Read(params.Get(), kMuxRate));
    EXPECT_EQ(10080000, Read(params.Get(), kMuxRateBound));
    Close(page);
}

}  // namespace
}  // namespace fw::mpeg::test
