// The filter module: binding its libraries by name, creation through its class table, and its
// registration with the filter mapper.

#include <gtest/gtest.h>

#include "common/interfaces/dv_codec.h"
#include "filters/video/convert_pages.h"
#include "filters/video/csc_filter.h"
#include "filters/video/field_page.h"
#include "filters/video/field_filters.h"
#include "filters/video/libraries.h"
#include "filters/video/scaler_filter.h"
#include "filters/video/scene_detect_filter.h"
#include "filters/video/vari_speed_filter.h"
#include "filters/video/video_module.h"
#include "libraries_for_tests.h"
#include "platform/graph/graph.h"
#include "platform/object/com_ptr.h"

namespace fw::video {
namespace {

HRESULT Create(REFCLSID clsid) {
    // The filter is released on return; callers look only at the result code.
    ComPtr<IBaseFilter> filter;
    return fw::CreateInstance(&VideoFiltersModule(), clsid, nullptr, IBaseFilter::kIid,
                              filter.ReleaseAndGetVoidAddress());
}

// Restores the libraries that the other tests bind.
struct Rebind {
    // Being a destructor, this also runs when a failed ASSERT leaves the test early. The bindings
    // are dropped before the libraries are listed again, so nothing bound by the test stays in
    // use.
    ~Rebind() {
        lib::UnbindForTests();
        UnregisterModule(colour::ColourModule());
        test::ListLibraries();
    }
};

NamedEntry Entry(const char* name) {
    // Looks the function up in the module record itself, which works even while that module is
    // unregistered. The made-up libraries below can thus export the real functions under their
    // real names.
    return {name, FindEntry(colour::ColourModule(), name)};
}

TEST(VideoModule, FiltersExistOnlyWithTheirLibraries) {
    Rebind rebind;
    // Both steps are needed: libraries that are already bound would satisfy the filters even with
    // the modules gone.
    lib::UnbindForTests();
    UnregisterModule(colour::ColourModule());
    UnregisterModule(scaler::ScalerModule());
    EXPECT_EQ(Create(CLSID_ColorSpaceConverter), E_OUTOFMEMORY);
    EXPECT_EQ(Create(CLSID_VideoDeinterlacer), E_OUTOFMEMORY);

    // Only the last of the four colour library names: found on the fourth try.
    static const NamedEntry entries[] = {Entry("Huewright"), Entry("CSCFrameSize"), Entry("CSCCropFrame"),
                                         Entry("CSCFillFrame"), Entry("CSC_RGB_YUV"), Entry("CSC_YUV_RGB")};
    // Static, so the record and its entries outlive the registration.
    static const ModuleRecord debug_build{"ChromixD.dll", {}, entries};
    RegisterModule(debug_build);
    // The same call failed above, so a search that finds nothing must not be remembered; the next
    // creation has to look again.
    EXPECT_EQ(Create(CLSID_ColorSpaceConverter), S_OK);
    EXPECT_EQ(Create(CLSID_ImageScaler), E_OUTOFMEMORY);  // no scaler library yet
    RegisterModule(scaler::ScalerModule());
    for (const CLSID& clsid : {CLSID_ImageScaler, CLSID_VideoDeinterlacer, CLSID_VideoAntiJitter, CLSID_VideoBlockFilter})
        EXPECT_EQ(Create(clsid), S_OK);
    UnregisterModule(debug_build);
}

TEST(VideoModule, AColourLibraryWithoutItsMainEntryStopsTheSearch) {
    Rebind rebind;
    lib::UnbindForTests();
    UnregisterModule(colour::ColourModule());
    static const NamedEntry some[] = {Entry("CSCFrameSize")};
    static const ModuleRecord lacking{"Tintwell.dll", {}, some};
    static const NamedEntry all[] = {Entry("Huewright")};
    static const ModuleRecord later{"ChromixD.dll", {}, all};
    RegisterModule(lacking);
    RegisterModule(later);
    // Creation fails even though ChromixD.dll has the main entry: the name Tintwell.dll is found
    // first, and a library found without `Huewright` ends the search instead of passing it on.
    EXPECT_EQ(Create(CLSID_ColorSpaceConverter), E_OUTOFMEMORY);
    UnregisterModule(lacking);
    UnregisterModule(later);
}

// Each filter names its page, and the module makes that page.
TEST(VideoModule, EachFilterListsAPageThatTheModuleMakes) {
    test::ListLibraries();
    // The deinterlacer, the anti-jitter and the block filter share one page class; the converter
    // and the scaler have their own.
    const struct {
        CLSID filter, page;
    } cases[] = {{CLSID_ColorSpaceConverter, CLSID_CscPropertyPage},
                 {CLSID_ImageScaler, CLSID_ScalerPropertyPage},
                 {CLSID_VideoDeinterlacer, CLSID_DeIntPropertyPage},
                 {CLSID_VideoAntiJitter, CLSID_DeIntPropertyPage},
                 {CLSID_VideoBlockFilter, CLSID_DeIntPropertyPage}};
    for (const auto& c : cases) {
        ComPtr<ISpecifyPropertyPages> pages;
        ASSERT_EQ(fw::CreateInstance(&VideoFiltersModule(), c.filter, nullptr, ISpecifyPropertyPages::kIid,
                                     pages.ReleaseAndGetVoidAddress()),
                  S_OK);
        CAUUID list{};
        ASSERT_EQ(pages->GetPages(&list), S_OK);
        ASSERT_EQ(list.cElems, 1u);
        EXPECT_EQ(list.pElems[0], c.page);
        ComPtr<IPropertyPage> page;
        // Created from the id that the filter returned, not from the table, so this follows the
        // path that a host showing the page would take.
        EXPECT_EQ(fw::CreateInstance(&VideoFiltersModule(), list.pElems[0], nullptr, IPropertyPage::kIid,
                                     page.ReleaseAndGetVoidAddress()),
                  S_OK);
        // GetPages allocates the array and the caller has to free it.
        CoTaskMemFree(list.pElems);
        EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);
    }
    // The converter and the scaler take the option switch; the converter also hands out itself.
    ComPtr<IBaseFilter> csc;
    ASSERT_EQ(fw::CreateInstance(&VideoFiltersModule(), CLSID_ColorSpaceConverter, nullptr, IBaseFilter::kIid,
                                 csc.ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<IBooleanOption> option;
    ASSERT_EQ(csc->QueryInterface(IBooleanOption::kIid, option.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(option->SetOption(TRUE), S_OK);
    ComPtr<IBaseFilter> self;
    ASSERT_EQ(csc->QueryInterface(IID_IFilterSelf, self.ReleaseAndGetVoidAddress()), S_OK);
    // Both pointers are of type IBaseFilter, so equality means the query gave back this very
    // filter and not a wrapper round it.
    EXPECT_EQ(self.Get(), csc.Get());
    ComPtr<IBooleanOption> scaler_option;
    EXPECT_EQ(fw::CreateInstance(&VideoFiltersModule(), CLSID_ImageScaler, nullptr, IBooleanOption::kIid,
                                 scaler_option.ReleaseAndGetVoidAddress()),
              S_OK);
}

// A mapper that refuses the first filter it is asked to register and notes every call.
class RefusingMapper final : public ComObject<IFilterMapper2> {
public:
    // Static because registration creates the mapper itself by class id, leaving the test no
    // instance to ask. The list therefore outlives each mapper and must be cleared before a run.
    static inline std::vector<std::u16string> calls;
    HRESULT CreateCategory(REFCLSID, DWORD merit, LPCWSTR description) override {
        // An unexpected merit adds a suffix to the noted text, which makes the comparison of the
        // whole list fail.
        calls.push_back(u"category " + std::u16string(description) + (merit == 0x200000 ? u"" : u" (merit)"));
        return S_OK;
    }
    HRESULT UnregisterFilter(const CLSID*, LPCOLESTR, REFCLSID) override { return S_OK; }
    HRESULT RegisterFilter(REFCLSID, LPCWSTR name, IMoniker**, const CLSID*, LPCOLESTR,
                           const REGFILTER2* filter) override {
        calls.push_back(name);
        if (filter->dwMerit != 0x200000 || filter->cPins != 2)
            return E_INVALIDARG;
        // The call is noted before this test, so the count includes it: the category makes 1 and
        // the first filter 2, which is the one refused. The third call and later ones succeed.
        return calls.size() == 2 ? E_ACCESSDENIED : S_OK;
    }
    HRESULT EnumMatchingFilters(IEnumMoniker**, DWORD, BOOL, DWORD, BOOL, DWORD, const GUID*, const REGPINMEDIUM*,
                                const CLSID*, BOOL, BOOL, DWORD, const GUID*, const REGPINMEDIUM*,
                                const CLSID*) override {
        return E_NOTIMPL;
    }
};

HRESULT CreateRefusingMapper(IUnknown*, REFIID iid, void** object) {
    // The smart pointer holds the mapper during the query. On success the caller's reference keeps
    // it alive after this one is dropped; on failure it is destroyed here.
    ComPtr<RefusingMapper> mapper(new RefusingMapper);
    return mapper->QueryInterface(iid, object);
}

// Every filter is offered to the mapper in its order, and a refusal of an early one is what registration
// answers, not hidden by later successes.
TEST(VideoModule, RegistrationAnswersTheFirstRefusal) {
    static const ClassEntry classes[] = {{CLSID_FilterMapper2, "refusing mapper", &CreateRefusingMapper}};
    static const ModuleRecord refusing{"refusingmapper.ax", classes, {}};
    // Ahead of the runtime's own mapper while this test runs.
    const bool runtime_was_there = FindModule(graph::RuntimeModule().file_name) != nullptr;
    // Both modules offer a mapper under the same class id, and the one registered first is used.
    // Taking the runtime out and adding it again puts it behind the refusing module.
    UnregisterModule(graph::RuntimeModule());
    RegisterModule(refusing);
    RegisterModule(graph::RuntimeModule());
    RefusingMapper::calls.clear();
    const HRESULT hr = DllRegisterServer();
    // Clean-up comes before the checks, so later tests get the ordinary mapper back.
    UnregisterModule(refusing);
    if (!runtime_was_there)
        UnregisterModule(graph::RuntimeModule());
    EXPECT_EQ(hr, E_ACCESSDENIED);
    // Six calls, the category and five filters, show that registration went on after the refusal
    // of the image scaler. The two spaces after "category" are right: one is from the mapper's
    // prefix, the other begins the description itself.
    EXPECT_EQ(RefusingMapper::calls,
              (std::vector<std::u16string>{u"category  Talverne Auxiliary Filters", u"Talverne Image Scaler",
                                           u"Talverne CSC", u"Talverne Video Deinterlacer",
                                           u"Talverne Video AntiJitter", u"Talverne Video Block Filter"}));
}

TEST(VideoModule, RegistersItsFiveFiltersInTheAuxiliaryCategory) {
    // The runtime module supplies both the filter mapper and the device enumerator used below.
    RegisterModule(graph::RuntimeModule());
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ComPtr<IFilterMapper2> mapper;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IFilterMapper2::kIid,
                               mapper.ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<ICreateDevEnum> devices;
    ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, ICreateDevEnum::kIid,
                               devices.ReleaseAndGetVoidAddress()),
              S_OK);
    auto registered = [&devices] {
        ComPtr<IEnumMoniker> monikers;
        // An empty category answers S_FALSE and gives no enumerator, so anything but S_OK counts
        // as zero and the null pointer is never used.
        if (devices->CreateClassEnumerator(CLSID_AuxiliaryFilterCategory, &monikers, 0) != S_OK)
            return 0;
        int found = 0;
        for (;;) {
            // Declared inside the loop so that each moniker is released before the next is
            // fetched.
            ComPtr<IMoniker> moniker;
            ULONG fetched = 0;
            if (monikers->Next(1, &moniker, &fetched) != S_OK)
                return found;
            ++found;
        }
    };
    EXPECT_EQ(registered(), 5);
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    // The scene detection and the stream source register beside them, each from its own module.
    EXPECT_EQ(SceneDetectRegisterServer(), S_OK);
    EXPECT_EQ(FeedSourceRegisterServer(), S_OK);
    // Exactly 2 also proves the unregistration above: had any of the five filters stayed behind,
    // the count would be higher.
    EXPECT_EQ(registered(), 2);
    EXPECT_EQ(SceneDetectUnregisterServer(), S_OK);
    EXPECT_EQ(FeedSourceUnregisterServer(), S_OK);
    ComPtr<IBaseFilter> scenes, speed;
    // Each of these two filters is made from its own module's class table, not from the one that
    // holds the five.
    EXPECT_EQ(fw::CreateInstance(&SceneDetectModule(), CLSID_SceneDetectFilter, nullptr, IBaseFilter::kIid,
                                 scenes.ReleaseAndGetVoidAddress()),
              S_OK);
    EXPECT_EQ(fw::CreateInstance(&VariSpeedModule(), CLSID_VariSpeedFilter, nullptr, IBaseFilter::kIid,
                                 speed.ReleaseAndGetVoidAddress()),
              S_OK);
}

}  // namespace
}  // namespace fw::video
