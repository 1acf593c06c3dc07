/*
 * Static tables describe the module's classes and entry points, and the two registration functions
 * write that description to the registry and the filter mapper or take it out again. Registration
 * writes the class keys first and then enters the decoder under two filter categories; removal has
 * to name the same categories and instances. Apart from this, ExtLink runs single commands on one
 * process-wide decoding core, which a mutex guards.
 */
#include "filters/ac3/ac3_module.h"

#include <mutex>
#include <string>
#include <vector>

#include "common/interfaces/ac3_codec.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/ac3/ac3_decoder_filter.h"
#include "filters/ac3/ac3_status_page.h"
#include "platform/graph/graph.h"
#include "platform/system/registry.h"

namespace fw::ac3 {
namespace {

const REGPINTYPES kInputTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_DOLBY_AC3}};
const REGPINTYPES kOutputTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const REGFILTERPINS kPins[] = {
    {u"", FALSE, FALSE, FALSE, FALSE, nullptr, u"Output", 1, kInputTypes},
    {u"", FALSE, TRUE, FALSE, FALSE, nullptr, u"Input", 1, kOutputTypes},
};
constexpr const char16_t* kFilterName = u"Talverne AC3 Decoder";
constexpr const char16_t* kCategoryName = u" Talverne Auxiliary Filters";

// DllRegisterServer and DllUnregisterServer walk this table too, so a class added here also gets
// its registry keys written and removed.
const ClassEntry kClasses[] = {
    {CLSID_TalverneAc3Decoder, "Talverne AC3 Decoder", &CreateAc3DecoderFilter},
    {CLSID_Ac3DecoderStatus, "AC3 Decoder Status", &CreateAc3StatusPage},
};
const NamedEntry kEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&DllRegisterServer)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&DllUnregisterServer)},
    {"ExtLink", reinterpret_cast<FARPROC>(&ExtLink)},
};
const ModuleRecord kModule{kModuleFileName, kClasses, kEntries};
// Built from kModule, so it must stay below it: objects in one source file are constructed in the
// order they are defined.
const ModuleRegistration kRegistration{kModule};

bool SetClassText(const std::string& path, const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                       nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // A null value name sets the key's default value. The size counts the terminating zero, as
    // REG_SZ data requires.
    const LONG result = RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                      static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

std::string ClassKey(REFCLSID clsid) { return "CLSID\\" + GuidToString(clsid); }

HRESULT CreateMapper(ComPtr<IFilterMapper2>* mapper) {
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IFilterMapper2::kIid,
                            mapper->ReleaseAndGetVoidAddress());
}

REGFILTER2 Setup(DWORD merit) { return REGFILTER2{1, merit, ULONG(std::size(kPins)), {kPins}}; }

struct SharedCore {
    std::mutex lock;
    Ac3DecodeCore core;
};
// A local static is constructed once, at the first call, even if several threads or another file's
// static initialiser get here first.
SharedCore& TheCore() {
    static SharedCore shared;
    return shared;
}
// Constructed when the module loads, as callers of the entry expect.
[[maybe_unused]] const SharedCore& kCoreAtLoad = TheCore();

}  // namespace

const ModuleRecord& Ac3DecoderModule() { return kModule; }

ExtLinkResult ExtLink(uint32_t command, const Ac3CoreRequest* request) {
    SharedCore& shared = TheCore();
    // The lock covers one command, so commands from different callers can alternate on the same
    // core and its state.
    std::lock_guard<std::mutex> guard(shared.lock);
    const Ac3CoreResult result = shared.core.Command(command, request);
    // Each half is cut to 16 bits before it is widened, so a negative status cannot spill over:
    // version 0x0203 with status -1 gives 0xFFFF0203.
    return {uint32_t(uint16_t(result.version)) | uint32_t(uint16_t(result.status)) << 16, result.info};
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
    if (FAILED(hr)) return hr;
    const REGFILTER2 standard = Setup(kFilterMerit);
    // The null instance name here, and kFilterName in the auxiliary category below, are what
    // DllUnregisterServer passes to find the two entries again.
    hr = mapper->RegisterFilter(CLSID_TalverneAc3Decoder, kFilterName, nullptr, &CLSID_LegacyAmFilterCategory,
                                nullptr, &standard);
    if (FAILED(hr)) return hr;
    hr = mapper->CreateCategory(CLSID_TalverneAuxiliaryFilters, kAuxiliaryMerit, kCategoryName);
    const REGFILTER2 auxiliary = Setup(kFilterMerit);
    hr = mapper->RegisterFilter(CLSID_TalverneAc3Decoder, kFilterName, nullptr, &CLSID_TalverneAuxiliaryFilters,
                                kFilterName, &auxiliary);
    return hr;
}

HRESULT DllUnregisterServer() {
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateMapper(&mapper);
    if (FAILED(hr)) return hr;
    mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, CLSID_TalverneAc3Decoder);
    for (const ClassEntry& entry : kClasses) {
        const LONG result = RegDeleteTree(HKEY_CLASSES_ROOT, ClassKey(entry.clsid).c_str());
        // A key that is already gone counts as removed, so this step can be repeated.
        if (result != LONG(ERROR_SUCCESS) && result != LONG(ERROR_FILE_NOT_FOUND)) return SELFREG_E_CLASS;
    }
    return mapper->UnregisterFilter(&CLSID_TalverneAuxiliaryFilters, kFilterName, CLSID_TalverneAc3Decoder);
}

}  // namespace fw::ac3
