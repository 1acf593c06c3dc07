/*
 * Registers and unregisters the demultiplexer's COM classes and publishes the static tables that
 * describe the module. One class table feeds the module record, the registry keys that
 * registration writes and the keys that unregistration removes, so a class added to it is covered
 * in all three places. Both entry points deal with the class keys first and then with the filter
 * mapper, which holds the filter's category entry and pins. COM must already be initialized on the
 * calling thread, because the mapper is made with CoCreateInstance.
 */
#include "filters/demux/demux_module.h"

#include <string>

#include "common/interfaces/mpeg_codec.h"
#include "common/interfaces/mpeg_demux.h"
#include "filters/demux/demux_filter.h"
#include "filters/demux/property_page.h"
#include "platform/graph/graph.h"
#include "platform/object/class_factory.h"
#include "platform/system/registry.h"

namespace fw::demux {
namespace {

constexpr const char16_t* kFilterName = u"Talverne MPEG Demuxer";
constexpr const char16_t* kCategoryName = u" Talverne Auxiliary Filters";

const REGPINTYPES kInputTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_TRANSPORT}};
const REGPINTYPES kVideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO}};
const REGPINTYPES kAudioTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_MpegAudioPayload}};
const REGPINTYPES kProgramTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM}};
// The registered input name is not the pin's run-time name "Input".
const REGFILTERPINS kPins[] = {
    {u"MPEG2-TS Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kInputTypes},
    {u"Video", FALSE, TRUE, TRUE, FALSE, &CLSID_NULL, nullptr, 1, kVideoTypes},
    {u"Audio", FALSE, TRUE, TRUE, FALSE, &CLSID_NULL, nullptr, 1, kAudioTypes},
    {u"ISO 13818-1", FALSE, TRUE, TRUE, FALSE, &CLSID_NULL, nullptr, 1, kProgramTypes},
};

HRESULT CreateFilter(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<CDemuxNGFilter>(outer, iid, object);
}

const ClassEntry kClasses[] = {
    {CLSID_TalverneMpegDemuxer, "Talverne MPEG Demuxer", &CreateFilter},
    {CLSID_DemuxPropertyPage, "Talverne Demux Property Page", &CFilterProperties4::Create},
};
const NamedEntry kEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&DllRegisterServer)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&DllUnregisterServer)},
};
// Objects in one source file are initialized in the order of their definitions, so the two tables
// must stay above this record and the record above kRegistration.
const ModuleRecord kModule{kModuleFileName, kClasses, kEntries};
const ModuleRegistration kRegistration{kModule};

std::string ClassKey(REFCLSID clsid) {
    return "CLSID\\" + GuidToString(clsid);
}

// Writes the key's unnamed default value, creating the key if needed. COM reads the class name
// there and, under InprocServer32, the server's file.
bool SetClassText(const std::string& path, const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                       nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // REG_SZ data must include the terminating zero, hence size + 1.
    const LONG result = RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                      static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

HRESULT CreateMapper(ComPtr<IFilterMapper2>* mapper) {
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IFilterMapper2::kIid,
                            mapper->ReleaseAndGetVoidAddress());
}

}  // namespace

const ModuleRecord& DemuxModule() {
    return kModule;
}

HRESULT DllRegisterServer() {
    for (const ClassEntry& entry : kClasses) {
        const std::string key = ClassKey(entry.clsid);
        if (!SetClassText(key, std::string(entry.name)) ||
            !SetClassText(key + "\\InprocServer32", std::string(kModuleFileName))) {
            return SELFREG_E_CLASS;
        }
    }
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateMapper(&mapper);
    if (FAILED(hr))
        return hr;
    // The category is made before the filter that is filed under it.
    mapper->CreateCategory(CLSID_TalverneAuxiliaryFilters, kDemuxMerit, kCategoryName);
    // Version 1 tells the mapper that the pins are REGFILTERPINS records, the type of kPins.
    const REGFILTER2 setup{1, kDemuxMerit, ULONG(std::size(kPins)), {kPins}};
    return mapper->RegisterFilter(CLSID_TalverneMpegDemuxer, kFilterName, nullptr, &CLSID_TalverneAuxiliaryFilters,
                                  kFilterName, &setup);
}

HRESULT DllUnregisterServer() {
    for (const ClassEntry& entry : kClasses) {
        // The whole tree goes, InprocServer32 included. A key that is already absent counts as
        // removed, so unregistering twice does not fail here.
        const LONG result = RegDeleteTree(HKEY_CLASSES_ROOT, ClassKey(entry.clsid).c_str());
        if (result != LONG(ERROR_SUCCESS) && result != LONG(ERROR_FILE_NOT_FOUND))
            return SELFREG_E_CLASS;
    }
    ComPtr<IFilterMapper2> mapper;
    const HRESULT hr = CreateMapper(&mapper);
    if (FAILED(hr))
        return hr;
    // Category and instance name must be the ones given to RegisterFilter, since together they
    // find the entry.
    return mapper->UnregisterFilter(&CLSID_TalverneAuxiliaryFilters, kFilterName, CLSID_TalverneMpegDemuxer);
}

}  // namespace fw::demux
