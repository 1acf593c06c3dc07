/*
 * Puts the video filters and their property pages into four module records, each with a class
 * table, and enters most of the filters in the filter mapper. A request for an object goes through
 * its table row to a creation function, which makes the object and queries it for the wanted
 * interface. Registration is a separate path: each call gets its own mapper, creates the auxiliary
 * category and then writes the filter entries. Removal finds an entry by category, name and class
 * id, so both directions must use the same strings. The tables are constant and no state is kept
 * between calls.
 */
#include "filters/video/video_module.h"

#include "common/interfaces/dv_codec.h"
#include "filters/video/csc_filter.h"
#include "filters/video/feed_source_filter.h"
#include "filters/video/convert_pages.h"
#include "filters/video/field_page.h"
#include "filters/video/field_filters.h"
#include "filters/video/scaler_filter.h"
#include "filters/video/scene_detect_filter.h"
#include "filters/video/vari_speed_filter.h"
#include "platform/graph/graph.h"
#include "platform/object/com_ptr.h"

namespace fw::video {
namespace {

constexpr DWORD kMerit = 0x200000;
// The leading blank is part of the description handed to the mapper; RegisterAuxiliary passes the
// same words without it.
constexpr const char16_t* kCategoryName = u" Talverne Auxiliary Filters";

// T must offer a static CreateInstance(IUnknown*, HRESULT*) that returns a CUnknown. The
// instantiated function is what a class table row points to.
template <class T>
HRESULT CreateFilter(IUnknown* outer, REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    // By COM's aggregation rule an outer object may ask only for IUnknown at creation, since it
    // needs the inner object's own unknown to control its lifetime.
    if (outer != nullptr && iid != IUnknown::kIid)
        return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    CUnknown* made = T::CreateInstance(outer, &hr);
    // Without an object the constructor's failure code is passed on; if it reported none, the
    // cause is taken to be lack of memory.
    if (made == nullptr)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // This reference keeps the object alive during the query. After a successful query the release
    // leaves the caller's reference; if construction or the query failed, the release drops the
    // last one and the object is destroyed, with *object still null.
    made->NonDelegatingAddRef();
    if (SUCCEEDED(hr))
        hr = made->NonDelegatingQueryInterface(iid, object);
    made->NonDelegatingRelease();
    return hr;
}

// FieldFilterPage serves two class ids. The local struct gives its second creation function the
// name that CreateFilter calls, so both pages share the same reference handling.
HRESULT CreateDeBlockPage(IUnknown* outer, REFIID iid, void** object) {
    struct DeBlock {
        static CUnknown* CreateInstance(IUnknown* o, HRESULT* hr) { return FieldFilterPage::CreateDeBlockInstance(o, hr); }
    };
    return CreateFilter<DeBlock>(outer, iid, object);
}

// Pages stand here beside filters because both are created by class id. Only filters are entered
// in the mapper, so a new filter needs a row in kRegistered as well.
const ClassEntry kClasses[] = {
    {CLSID_ColorSpaceConverter, "Talverne CSC", CreateFilter<ColorSpaceConverterFilter>},
    {CLSID_CscPropertyPage, "CSCProp", CreateFilter<CscPage>},
    {CLSID_ImageScaler, "Talverne Image Scaler", CreateFilter<ImageScalerFilter>},
    {CLSID_ScalerPropertyPage, "GridmoldProp", CreateFilter<ScalerPage>},
    {CLSID_VideoDeinterlacer, "Talverne Video Deinterlacer", CreateFilter<VideoDeinterlacerFilter>},
    {CLSID_DeIntPropertyPage, "DeIntProp", CreateFilter<FieldFilterPage>},
    {CLSID_VideoAntiJitter, "Talverne Video AntiJitter", CreateFilter<VideoAntiJitterFilter>},
    {CLSID_VideoBlockFilter, "Talverne Video Block Filter", CreateFilter<VideoBlockFilter>},
    {CLSID_DeBlockPropertyPage, "DeBlockProp", CreateDeBlockPage},
};

const NamedEntry kEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&DllRegisterServer)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&DllUnregisterServer)},
};

const ModuleRecord kModule{"ColorConvertFilter.ax", kClasses, kEntries};

const ClassEntry kSceneClasses[] = {
    {CLSID_SceneDetectFilter, "Talverne Scene Detect Filter", CreateFilter<SceneDetectFilter>},
};
// The entry names are the same as in kEntries, but they lead to this module's own functions, which
// therefore carry different C++ names.
const NamedEntry kSceneEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&SceneDetectRegisterServer)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&SceneDetectUnregisterServer)},
};
const ModuleRecord kSceneModule{"CutFinderFilter.ax", kSceneClasses, kSceneEntries};

const ClassEntry kSpeedClasses[] = {
    {CLSID_VariSpeedFilter, "Talverne VariSpeed Filter", CreateFilter<VariSpeedFilter>},
    {CLSID_VariSpeedPropertyPage, "Talverne VariSpeed Properties", CreateFilter<VariSpeedPage>},
};
// The entry table is empty: this module publishes no registration functions, and the variable
// speed filter is not entered in the mapper here.
const ModuleRecord kSpeedModule{"PaceShiftFilter.ax", kSpeedClasses, {}};

const ClassEntry kFeedClasses[] = {
    {CLSID_FeedSourceFilter, "Talverne Stream Source Filter", CreateFilter<FeedSourceFilter>},
};
const NamedEntry kFeedEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&FeedSourceRegisterServer)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&FeedSourceUnregisterServer)},
};
const ModuleRecord kFeedModule{"FeedSource.ax", kFeedClasses, kFeedEntries};

// These names serve as both display name and instance name in the mapper. Removal looks the entry
// up by the same string, so a changed name no longer matches an entry made under the old one.
constexpr const char16_t* kSceneName = u"Talverne Scene Detect Filter";
constexpr const char16_t* kFeedName = u"Talverne Stream Source Filter";

struct Registered {
    CLSID clsid;
    const char16_t* name;
};

// The mapper's order.
const Registered kRegistered[] = {
    {CLSID_ImageScaler, u"Talverne Image Scaler"},
    {CLSID_ColorSpaceConverter, u"Talverne CSC"},
    {CLSID_VideoDeinterlacer, u"Talverne Video Deinterlacer"},
    {CLSID_VideoAntiJitter, u"Talverne Video AntiJitter"},
    {CLSID_VideoBlockFilter, u"Talverne Video Block Filter"},
};

// On failure *hr holds the code and the pointer must not be used, so callers test hr first. COM
// must already be initialised on the calling thread.
ComPtr<IFilterMapper2> Mapper(HRESULT* hr) {
    ComPtr<IFilterMapper2> mapper;
    *hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IFilterMapper2::kIid,
                           mapper.ReleaseAndGetVoidAddress());
    return mapper;
}

}  // namespace

const ModuleRecord& VideoFiltersModule() {
    return kModule;
}

const ModuleRecord& SceneDetectModule() {
    return kSceneModule;
}

const ModuleRecord& FeedSourceModule() {
    return kFeedModule;
}

const ModuleRecord& VariSpeedModule() {
    return kSpeedModule;
}

namespace {

// A filter of a module of its own, in the auxiliary category under the description without the
// leading blank, with no pins.
HRESULT RegisterAuxiliary(REFCLSID clsid, const char16_t* name) {
    HRESULT hr = S_OK;
    auto mapper = Mapper(&hr);
    if (FAILED(hr))
        return hr;
    // The category comes first, as the filter is then entered under it; a failure here returns
    // before any filter entry is written.
    hr = mapper->CreateCategory(CLSID_AuxiliaryFilterCategory, kMerit, u"Talverne Auxiliary Filters");
    if (FAILED(hr))
        return hr;
    REGFILTER2 setup{};
    // Version 1 selects the REGFILTERPINS form of the structure, the one that cPins and rgPins
    // belong to.
    setup.dwVersion = 1;
    setup.dwMerit = kMerit;
    setup.cPins = 0;
    setup.rgPins = nullptr;
    return mapper->RegisterFilter(clsid, name, nullptr, &CLSID_AuxiliaryFilterCategory, name, &setup);
}

// The category stays: other modules register in it too.
HRESULT UnregisterAuxiliary(REFCLSID clsid, const char16_t* name) {
    HRESULT hr = S_OK;
    auto mapper = Mapper(&hr);
    if (FAILED(hr))
        return hr;
    return mapper->UnregisterFilter(&CLSID_AuxiliaryFilterCategory, name, clsid);
}

}  // namespace

HRESULT SceneDetectRegisterServer() {
    return RegisterAuxiliary(CLSID_SceneDetectFilter, kSceneName);
}

HRESULT SceneDetectUnregisterServer() {
    return UnregisterAuxiliary(CLSID_SceneDetectFilter, kSceneName);
}

HRESULT FeedSourceRegisterServer() {
    return RegisterAuxiliary(CLSID_FeedSourceFilter, kFeedName);
}

HRESULT FeedSourceUnregisterServer() {
    return UnregisterAuxiliary(CLSID_FeedSourceFilter, kFeedName);
}

HRESULT DllRegisterServer() {
    HRESULT hr = S_OK;
    auto mapper = Mapper(&hr);
    if (FAILED(hr))
        return hr;
    hr = mapper->CreateCategory(CLSID_AuxiliaryFilterCategory, kMerit, kCategoryName);
    if (FAILED(hr))
        return hr;
    // GUID_NULL as the subtype stands for any subtype, so the mapper entry does not list the
    // formats the filters really take; they check those on connection.
    const REGPINTYPES any_video{&MEDIATYPE_Video, &GUID_NULL};
    // The four flags are rendered, output, zero and many; only the second differs, making "I" the
    // input and "O" the output.
    const REGFILTERPINS pins[2] = {{u"I", FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, &any_video},
                                   {u"O", FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 1, &any_video}};
    REGFILTER2 setup{};
    setup.dwVersion = 1;
    setup.dwMerit = kMerit;
    setup.cPins = 2;
    // The setup points at local arrays, which stay alive until the loop has made its last call.
    // All five filters share it.
    setup.rgPins = pins;
    // Every filter is tried; a failure of an early one is not hidden by later successes.
    HRESULT first_failure = S_OK;
    for (const Registered& r : kRegistered) {
        const HRESULT one =
            mapper->RegisterFilter(r.clsid, r.name, nullptr, &CLSID_AuxiliaryFilterCategory, r.name, &setup);
        // If the second and fourth registrations fail, the second one's code is returned, while
        // the first, third and fifth filters are registered all the same.
        if (FAILED(one) && SUCCEEDED(first_failure))
            first_failure = one;
    }
    return first_failure;
}

HRESULT DllUnregisterServer() {
    HRESULT hr = S_OK;
    auto mapper = Mapper(&hr);
    if (FAILED(hr))
        return hr;
    // A failure does not stop the loop, so the remaining entries are still removed; hr ends with
    // the result for the table's last row.
    for (const Registered& r : kRegistered)
        hr = mapper->UnregisterFilter(&CLSID_AuxiliaryFilterCategory, r.name, r.clsid);
    return hr;
}

}  // namespace fw::video
