/*
 * Publishes two encoder modules to the program and carries out their COM and filter-mapper
 * registration. Static tables tie each module's file name to its class factory and to entry points
 * looked up by name, and a registration object for each record makes it known at start-up.
 * Registering writes the class keys first and then adds the filter to its mapper categories;
 * unregistering removes the mapper entries before the class keys. A separate raw entry runs
 * commands on one process-wide core under a lock and touches none of the registration state.
 */
#include "filters/ac3/encoder/ac3_encoder_module.h"

#include <mutex>
#include <string>

#include "common/interfaces/mpeg_codec.h"
#include "filters/ac3/encoder/ac3_encoder_filter.h"
#include "platform/graph/graph.h"
#include "platform/system/registry.h"

namespace fw::ac3enc {
namespace {

const REGPINTYPES kInputTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const REGPINTYPES kOutputTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_DOLBY_AC3}};
// The second flag of each row marks the output pin. Both encoders register with this one pin table
// through Setup(), so a change here alters what the mapper holds for each of them.
const REGFILTERPINS kPins[] = {
    {u"Audio In", FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, kInputTypes},
    {u"AC3 Out", FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 1, kOutputTypes},
};
constexpr const char16_t* kFilterName = u"Talverne AC3 Encoder (5.1 Channels)";
// The name by which the make-disc panel, its options and the AVI writer find the two-channel encoder.
constexpr const char16_t* kStereoFilterName = u"Talverne AC3 Encoder (2 Channels)";
constexpr const char16_t* kCategoryName = u" Talverne Auxiliary Filters";

// Declared ahead because kStereoEntries takes their addresses before the definitions below.
HRESULT DllRegisterStereo();
HRESULT DllUnregisterStereo();

// The text in each row ends up as the default value of the class's registry key, through
// RegisterClasses().
const ClassEntry kClasses[] = {
    {CLSID_TalverneAc3Encoder, "Talverne AC3 Encoder (5.1 Channels)", &CreateAc3EncoderFilter},
};
// The casts drop the signatures, so whoever looks up an entry by name must cast it back to the
// exact type before calling it.
const NamedEntry kEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&DllRegisterServer)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&DllUnregisterServer)},
    {"ExtLink", reinterpret_cast<FARPROC>(&ExtLink)},
};
const ModuleRecord kModule{kModuleFileName, kClasses, kEntries};
// Objects in one source file are constructed in order of definition, so the record has to stay
// above the registration that refers to it.
const ModuleRegistration kRegistration{kModule};

const ClassEntry kStereoClasses[] = {
    {CLSID_TalverneAc3StereoEncoder, "AC3 Stereo Encoder", &CreateAc3StereoEncoderFilter},
};
// The same public names as in kEntries, bound to the stereo functions: both modules live in one
// program, so the names are told apart by module record and not by symbol.
const NamedEntry kStereoEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&DllRegisterStereo)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&DllUnregisterStereo)},
};
const ModuleRecord kStereoModule{kStereoModuleFileName, kStereoClasses, kStereoEntries};
const ModuleRegistration kStereoRegistration{kStereoModule};

// Writes the key's unnamed default value, creating the key if it is absent and overwriting earlier
// text. The length passed for REG_SZ counts the terminating zero, hence the size plus one.
bool SetClassText(const std::string& path, const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                       nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const LONG result = RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                      static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

std::string ClassKey(REFCLSID clsid) {
    // Appended to the prefix rather than inserted before the class text: the same key, and a form
    // whose bounds the optimiser can follow.
    std::string key = "CLSID\\";
    key += GuidToString(clsid);
    return key;
}

// Stops at the first key that can't be written and leaves the earlier ones in place; running it
// again simply overwrites them. The server path is the bare module file name, without a directory.
HRESULT RegisterClasses(std::span<const ClassEntry> classes, const char* file) {
    for (const ClassEntry& entry : classes) {
        const std::string key = ClassKey(entry.clsid);
        if (!SetClassText(key, std::string(entry.name)) || !SetClassText(key + "\\InprocServer32", file))
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT UnregisterClasses(std::span<const ClassEntry> classes) {
    for (const ClassEntry& entry : classes) {
        const LONG result = RegDeleteTree(HKEY_CLASSES_ROOT, ClassKey(entry.clsid).c_str());
        // A key that is already gone counts as success, so unregistering twice doesn't fail.
        if (result != LONG(ERROR_SUCCESS) && result != LONG(ERROR_FILE_NOT_FOUND)) return SELFREG_E_CLASS;
    }
    return S_OK;
}

// COM must already be initialised on the calling thread.
HRESULT CreateMapper(ComPtr<IFilterMapper2>* mapper) {
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IFilterMapper2::kIid,
                            mapper->ReleaseAndGetVoidAddress());
}

// Version 1 selects the REGFILTERPINS form of the union. The structure only points at kPins, which
// has static storage, so it can be returned by value.
REGFILTER2 Setup() { return REGFILTER2{1, kEncoderMerit, ULONG(std::size(kPins)), {kPins}}; }

// If the mapper fails, the class keys already written stay behind.
HRESULT DllRegisterStereo() {
    HRESULT hr = RegisterClasses(kStereoClasses, kStereoModuleFileName);
    if (FAILED(hr)) return hr;
    ComPtr<IFilterMapper2> mapper;
    hr = CreateMapper(&mapper);
    if (FAILED(hr)) return hr;
    const REGFILTER2 setup = Setup();
    return mapper->RegisterFilter(CLSID_TalverneAc3StereoEncoder, kStereoFilterName, nullptr,
                                  &CLSID_AudioCompressorCategory, nullptr, &setup);
}

HRESULT DllUnregisterStereo() {
    ComPtr<IFilterMapper2> mapper;
    const HRESULT hr = CreateMapper(&mapper);
    if (FAILED(hr)) return hr;
    // The null instance matches the one given at registration. The outcome isn't checked, so a
    // filter missing from the category doesn't keep the class keys from being removed.
    mapper->UnregisterFilter(&CLSID_AudioCompressorCategory, nullptr, CLSID_TalverneAc3StereoEncoder);
    return UnregisterClasses(kStereoClasses);
}

struct SharedCore {
    std::mutex lock;
    Ac3EncoderCore core;
};
// Built on first use, which the language makes thread-safe, and kept until the process exits.
SharedCore& TheCore() {
    static SharedCore shared;
    return shared;
}

}  // namespace

const ModuleRecord& Ac3EncoderModule() { return kModule; }
const ModuleRecord& Ac3StereoEncoderModule() { return kStereoModule; }

CoreResult ExtLink(uint32_t command, const CoreParams* params, uint32_t value) {
    SharedCore& shared = TheCore();
    // The lock covers one command only. Core state carries over from call to call, so commands
    // from two callers can interleave between calls.
    std::lock_guard<std::mutex> guard(shared.lock);
    return shared.core.Command(command, params, value);
}

HRESULT DllRegisterServer() {
    HRESULT hr = RegisterClasses(kClasses, kModuleFileName);
    if (FAILED(hr)) return hr;
    ComPtr<IFilterMapper2> mapper;
    hr = CreateMapper(&mapper);
    if (FAILED(hr)) return hr;
    const REGFILTER2 setup = Setup();
    hr = mapper->RegisterFilter(CLSID_TalverneAc3Encoder, kFilterName, nullptr, &CLSID_AudioCompressorCategory, nullptr,
                                &setup);
    if (FAILED(hr)) return hr;
    // The category is created before the filter is registered under it. The filter thus appears in
    // two categories, here with kFilterName as its instance and above with none.
    mapper->CreateCategory(CLSID_TalverneAuxiliaryFilters, kEncoderMerit, kCategoryName);
    return mapper->RegisterFilter(CLSID_TalverneAc3Encoder, kFilterName, nullptr, &CLSID_TalverneAuxiliaryFilters,
                                  kFilterName, &setup);
}

HRESULT DllUnregisterServer() {
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateMapper(&mapper);
    if (FAILED(hr)) return hr;
    mapper->UnregisterFilter(&CLSID_AudioCompressorCategory, nullptr, CLSID_TalverneAc3Encoder);
    // Each removal has to repeat the category and instance used by DllRegisterServer(), or the
    // entry won't be found.
    mapper->UnregisterFilter(&CLSID_TalverneAuxiliaryFilters, kFilterName, CLSID_TalverneAc3Encoder);
    return UnregisterClasses(kClasses);
}

}  // namespace fw::ac3enc
