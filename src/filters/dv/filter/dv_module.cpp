/*
 * Makes the DV classes known in two ways: to the program itself, through a static object that runs
 * at start-up, and to the system registry and filter mapper, through DllRegisterServer and
 * DllUnregisterServer. One class table drives the module record, the registry keys and their
 * removal, and two subtype lists describe the pins of decoder and encoder, swapped between input
 * and output. Registration writes the class keys and the default category first, then the
 * auxiliary category; removal follows the same order.
 */
#include "filters/dv/filter/dv_module.h"

#include "filters/dv/filter/dv_decoder_filter.h"
#include "filters/dv/filter/dv_encoder_filter.h"
#include "filters/dv/filter/dv_mux.h"
#include "filters/dv/filter/dv_property_pages.h"
#include "platform/graph/graph.h"
#include "platform/object/com_ptr.h"
#include "platform/system/registry.h"

#include <string>

namespace fw::dvfilter {
namespace {

// Below the MERIT_NORMAL of the stock decoder record, so that record ranks ahead when filters are
// tried by merit.
constexpr DWORD kMerit = 0x200000;
constexpr const char16_t* kCategoryName = u" Talverne Auxiliary Filters";
// Also the instance name in the auxiliary category, so registration and removal must use the same
// text or the entry is not found again.
constexpr const char16_t* kDecoderName = u"Talverne DV Decoder";
constexpr const char16_t* kEncoderName = u"Talverne DV Encoder";

// A new row is picked up by the module record, the registration and the removal alike. Taking a
// row out also stops DllUnregisterServer from deleting a key that was written for it earlier.
const ClassEntry kClasses[] = {
    {CLSID_DvDecoderFilter, "Talverne DV Decoder", CreateDvDecoderFilter},
    {CLSID_DvDecoderPage, "DecProp", CreateDvDecoderPage},
    {CLSID_DvEncoderFilter, "Talverne DV Encoder", CreateDvEncoderFilter},
    {CLSID_DvEncoderPage, "EncProp", CreateDvEncoderPage},
    // The system's own DV decoder is this one.
    {CLSID_DVVideoCodec, "DV Video Decoder", CreateDvDecoderFilter},
    // The analog output box's decoder, with its quality option.
    {CLSID_BsDvDecoder, "BS DV-Decoder", CreateDvDecoderFilter},
    // So is its DV multiplexer.
    {CLSID_DVMux, "DV Mux", CreateDvMux},
};

// Written to InprocServer32 as a bare file name, without a directory.
constexpr const char* kModuleFile = "DvCodecFilter.ax";

const NamedEntry kEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&DllRegisterServer)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&DllUnregisterServer)},
};

const ModuleRecord kModule{kModuleFile, kClasses, kEntries};

// Serves as the decoder's input and the encoder's output, so a code added here is announced for
// both.
const GUID kDvSubtypes[] = {
    FourccSubtype(kFourccDvsd), FourccSubtype(kFourccDvsdUpper), FourccSubtype(kFourccMdvf),
    FourccSubtype(kFourccDv25), FourccSubtype(kFourccDv50),      FourccSubtype(kFourccDvh1),
};
const GUID kPictureSubtypes[] = {
    MEDIASUBTYPE_RGB24,         MEDIASUBTYPE_RGB32,         FourccSubtype(kFourccYuy2),
    FourccSubtype(kFourccYuva), FourccSubtype(kFourccUyvy), FourccSubtype(kFourccP420),
    FourccSubtype(kFourccIyuv), FourccSubtype(kFourccP422), FourccSubtype(kFourccP411),
};

template <size_t N>
std::vector<REGPINTYPES> PinTypes(const GUID (&subtypes)[N]) {
    std::vector<REGPINTYPES> types;
    // The loop variable must be a reference: each record stores the address of a GUID in the
    // caller's array, which therefore has to outlive the result.
    for (const GUID& subtype : subtypes)
        types.push_back({&MEDIATYPE_Video, &subtype});
    return types;
}

// The mapper record of a filter with one input and one output pin of these types.
struct Setup {
    // The pin records point into these vectors, and the filter record points at pins. A copied
    // Setup would still refer to the original, so it is built in place and passed by reference.
    std::vector<REGPINTYPES> in, out;
    REGFILTERPINS pins[2];
    REGFILTER2 filter;
    Setup(std::vector<REGPINTYPES> input, std::vector<REGPINTYPES> output) : in(std::move(input)), out(std::move(output)) {
        // The sizes and addresses are read from the members, since the parameters have already
        // been moved from. The second flag marks the output pin.
        pins[0] = {u"I", FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, UINT(in.size()), in.data()};
        pins[1] = {u"O", FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, UINT(out.size()), out.data()};
        // Version 1 means that the record carries its pins in rgPins.
        filter.dwVersion = 1;
        filter.dwMerit = kMerit;
        filter.cPins = 2;
        filter.rgPins = pins;
    }
};

// The system's DV decoder takes part in intelligent connection.
graph::FilterRecord StockDecoderRecord() {
    // Unlike Setup, this record holds its GUIDs by value and so can be returned freely.
    graph::FilterRecord record;
    record.clsid = CLSID_DVVideoCodec;
    record.name = u"DV Video Decoder";
    record.merit = MERIT_NORMAL;
    graph::FilterRecord::Pin in{false, false, false, false, {}};
    for (const GUID& subtype : kDvSubtypes)
        in.types.push_back({MEDIATYPE_Video, subtype});
    graph::FilterRecord::Pin out{true, false, false, false, {}};
    for (const GUID& subtype : kPictureSubtypes)
        out.types.push_back({MEDIATYPE_Video, subtype});
    record.pins = {in, out};
    return record;
}

struct Registration {
    // Runs during static initialisation, so the classes and the stock decoder are known without
    // any call from the program.
    Registration() {
        RegisterModule(kModule);
        graph::RegisterFilterRecord(StockDecoderRecord());
    }
};
// Must stay below kModule and the subtype lists: objects in one source file are initialised in
// order of definition, and the constructor reads them.
const Registration kRegistration;

// The alias of the system's decoder belongs to the system, not to this module's registration.
bool OwnClass(const ClassEntry& entry) {
    // Registration and removal both ask this, so the system's key is neither overwritten nor
    // deleted here.
    return entry.clsid != CLSID_DVVideoCodec;
}

std::string ClassKey(REFCLSID clsid) {
    return "CLSID\\" + GuidToString(clsid);
}

bool SetClassText(const std::string& path, const char* value_name, const std::string& text) {
    HKEY key = nullptr;
    // Opens the key when it already exists and creates missing parents, so registering again
    // simply overwrites. A null value name addresses the key's default value.
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                       nullptr) != ERROR_SUCCESS)
        return false;
    // REG_SZ data includes its terminating zero, hence the extra byte.
    const LONG result = RegSetValueEx(key, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                      DWORD(text.size() + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

HRESULT CreateMapper(ComPtr<IFilterMapper2>* mapper) {
    // COM must already be initialised on the calling thread.
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IFilterMapper2::kIid,
                            mapper->ReleaseAndGetVoidAddress());
}

// Every class of the table as an in-process server, and the filters in the default category.
HRESULT RegisterClasses(const Setup& decoder, const Setup& encoder) {
    for (const ClassEntry& entry : kClasses) {
        if (!OwnClass(entry))
            continue;
        const std::string key = ClassKey(entry.clsid);
        // Stops at the first failed write; keys written up to then stay in place.
        if (!SetClassText(key, nullptr, std::string(entry.name)) ||
            !SetClassText(key + "\\InprocServer32", nullptr, kModuleFile) ||
            !SetClassText(key + "\\InprocServer32", "ThreadingModel", "Both"))
            return SELFREG_E_CLASS;
    }
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateMapper(&mapper);
    if (FAILED(hr))
        return hr;
    // No instance name is given in this category, and UnregisterClasses passes null to match.
    hr = mapper->RegisterFilter(CLSID_DvDecoderFilter, kDecoderName, nullptr, &CLSID_LegacyAmFilterCategory, nullptr,
                                &decoder.filter);
    if (FAILED(hr))
        return hr;
    return mapper->RegisterFilter(CLSID_DvEncoderFilter, kEncoderName, nullptr, &CLSID_LegacyAmFilterCategory, nullptr,
                                  &encoder.filter);
}

HRESULT UnregisterClasses() {
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateMapper(&mapper);
    if (FAILED(hr))
        return hr;
    // The results are ignored, so a filter that is not registered does not keep the class keys
    // from being removed.
    mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, CLSID_DvDecoderFilter);
    mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, CLSID_DvEncoderFilter);
    for (const ClassEntry& entry : kClasses) {
        if (!OwnClass(entry))
            continue;
        const LONG result = RegDeleteTree(HKEY_CLASSES_ROOT, ClassKey(entry.clsid).c_str());
        // A key that is already gone counts as removed, so running the removal twice does not fail
        // here.
        if (result != LONG(ERROR_SUCCESS) && result != LONG(ERROR_FILE_NOT_FOUND))
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

}  // namespace

const ModuleRecord& DvCodecModule() {
    return kModule;
}

HRESULT DllRegisterServer() {
    // Both must live until the last RegisterFilter call, as the mapper is handed pointers into
    // them.
    const Setup decoder(PinTypes(kDvSubtypes), PinTypes(kPictureSubtypes));
    const Setup encoder(PinTypes(kPictureSubtypes), PinTypes(kDvSubtypes));
    HRESULT hr = RegisterClasses(decoder, encoder);
    if (FAILED(hr))
        return hr;
    ComPtr<IFilterMapper2> mapper;
    hr = CreateMapper(&mapper);
    if (FAILED(hr))
        return hr;
    // The category is created before the filters are entered in it.
    mapper->CreateCategory(CLSID_AuxiliaryFilterCategory, kMerit, kCategoryName);
    mapper->RegisterFilter(CLSID_DvDecoderFilter, kDecoderName, nullptr, &CLSID_AuxiliaryFilterCategory, kDecoderName,
                           &decoder.filter);
    return mapper->RegisterFilter(CLSID_DvEncoderFilter, kEncoderName, nullptr, &CLSID_AuxiliaryFilterCategory,
                                  kEncoderName, &encoder.filter);
}

HRESULT DllUnregisterServer() {
    HRESULT hr = UnregisterClasses();
    if (FAILED(hr))
        return hr;
    ComPtr<IFilterMapper2> mapper;
    hr = CreateMapper(&mapper);
    if (FAILED(hr))
        return hr;
    // Found by category, instance name and class together, the same three that DllRegisterServer
    // used.
    mapper->UnregisterFilter(&CLSID_AuxiliaryFilterCategory, kDecoderName, CLSID_DvDecoderFilter);
    return mapper->UnregisterFilter(&CLSID_AuxiliaryFilterCategory, kEncoderName, CLSID_DvEncoderFilter);
}

}  // namespace fw::dvfilter
