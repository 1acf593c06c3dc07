/*
 * Registration here is driven by two tables: one holds the classes with their factory functions,
 * the other the pins and merits of the filters that go into DirectShow categories. Registering
 * writes the class keys first and the category entries after them, and unregistering walks the
 * same tables. The rest binds two optional libraries at run time and keeps their handles, entry
 * pointers and state in one process-wide object with a mutex. Callers bind first and fetch the
 * entries afterwards; until a binding has succeeded they get null entries.
 */
#include "filters/mpeg/codec_module.h"

#include <atomic>
#include <vector>

#include "common/codec/module_loader.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/mpeg/audio_decoder_filter.h"
#include "filters/mpeg/audio/audio_encoder_filter.h"
#include "filters/mpeg/decoder_pages.h"
#include "filters/mpeg/file_writer.h"
#include "filters/mpeg/encoder/encoder_page.h"
#include "filters/mpeg/encoder/mpeg_encoder_filter.h"
#include "filters/mpeg/mux/mce_mux.h"
#include "filters/mpeg/mux/mux_filter.h"
#include "filters/mpeg/mux/mux_pages.h"
#include "filters/mpeg/splicer/splicer_filter.h"
#include "filters/mpeg/video_decoder_filter.h"
#include "platform/graph/graph.h"
#include "platform/system/registry.h"

namespace fw::mpeg {
namespace {

// Media types of the setup data.
const REGPINTYPES kMpegVideoTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO_FOURCC_RZ},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO_FOURCC},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO},
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1Video},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG1Payload},
    {&MEDIATYPE_DVD_ENCRYPTED_PACK, &MEDIASUBTYPE_MPEG2_VIDEO},
    {&MEDIATYPE_DVD_ENCRYPTED_PACK, &MEDIASUBTYPE_MPEG1Payload},
};
// Used in both directions: the video decoder offers these on its output pin and the video encoder
// accepts them on its input pin, so an edit here changes the setup data of both.
const REGPINTYPES kUncompressedVideoTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_TalverneVideo}, {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY},          {&MEDIATYPE_Video, &MEDIASUBTYPE_P422},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_YUVA},          {&MEDIATYPE_Video, &MEDIASUBTYPE_P420},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_I420},          {&MEDIATYPE_Video, &MEDIASUBTYPE_IYUV},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_YV12},          {&MEDIATYPE_Video, &MEDIASUBTYPE_P411},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},         {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
};
const REGPINTYPES kMpaInputTypes[] = {
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1Payload},
};
const REGPINTYPES kMuxVideoTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG1Payload},
};
const REGPINTYPES kMuxAudioTypes[] = {
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1Payload},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG2_AUDIO},
};
const REGPINTYPES kMuxOutputTypes[] = {
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM},
    {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_TRANSPORT},
};
const REGPINTYPES kPcmTypes[] = {
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_TalverneAudio},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM},
};

// N is deduced from the array, so the type count in the setup data cannot drift from the table.
// Only the array's address is stored, so the array has to outlive the pin; the tables above have
// static storage.
template <size_t N>
REGFILTERPINS Pin(const WCHAR* name, bool output, const REGPINTYPES (&types)[N]) {
    return {name, FALSE, output ? TRUE : FALSE, FALSE, FALSE, nullptr, nullptr, UINT(N), types};
}

// One filter's category data. The merit is the one for the standard category; the other
// registrations pass their own.
struct Setup {
    const CLSID* clsid;
    const char16_t* name;
    DWORD merit;
    std::vector<REGFILTERPINS> pins;
};

// The filters this module serves, with their setup data, in table order.
const std::vector<Setup>& Setups() {
    // Built on the first call and constant afterwards, so references to its elements and the
    // pins.data() pointers handed to the filter mapper stay valid. The splicer and the property
    // pages have rows in kClasses only, so they get class keys but no category entry.
    static const std::vector<Setup> setups = {
        {&CLSID_TalverneMpeg2Decoder, u"Talverne MPEG 2 Decoder", 0x400000,
         {Pin(u"I", false, kMpegVideoTypes), Pin(u"O", true, kUncompressedVideoTypes)}},
        {&CLSID_TalverneMpaDecoder, u"Talverne MPEG Layer-1/2 Audio Decoder", 0x400000,
         {Pin(u"I", false, kMpaInputTypes), Pin(u"O", true, kPcmTypes)}},
        {&CLSID_TalverneMpaEncoder, u"Talverne MPEG Layer-2 Audio Encoder", 0x200000,
         {Pin(u"I", false, kPcmTypes), Pin(u"O", true, kMpaInputTypes)}},
        {&CLSID_TalverneMpeg2Encoder, kVideoEncoderName, 0x200000,
         {Pin(u"Input", false, kUncompressedVideoTypes), Pin(u"Output", true, kMpegVideoTypes)}},
        {&CLSID_TalverneMpeg2Multiplexer, u"Talverne MPEG 2 Multiplexer", 0x200000,
         {Pin(u"VideoIn", false, kMuxVideoTypes), Pin(u"AudioIn", false, kMuxAudioTypes),
          Pin(u"MPEG PS", true, kMuxOutputTypes)}},
        {&CLSID_TalverneMceMultiplexer, u"Talverne MCE Multiplexer", 0x200000,
         {Pin(u"VideoIn", false, kMuxVideoTypes), Pin(u"AudioIn", false, kMuxAudioTypes),
          Pin(u"MPEG PS", true, kMuxOutputTypes)}},
    };
    return setups;
}

// A new class needs a row here to get its class keys; a filter that should also be listed in the
// categories needs a second row in Setups() with the same CLSID.
const ClassEntry kClasses[] = {
    {CLSID_TalverneMpeg2Decoder, "Talverne MPEG 2 Decoder", &CreateVideoDecoderFilter},
    {CLSID_DecProp, "DecProp", &CreateVideoDecoderPage},
    {CLSID_TalverneMpaDecoder, "Talverne MPEG Layer-1/2 Audio Decoder", &CreateAudioDecoderFilter},
    {CLSID_MPADecProp, "MPADecProp", &CreateAudioDecoderPage},
    {CLSID_TalverneMpaEncoder, "Talverne MPEG Layer-2 Audio Encoder", &CreateAudioEncoderFilter},
    {CLSID_MPAEncProp, "MPAEncProp", &CreateAudioEncoderPage},
    {CLSID_TalverneMpeg2Encoder, "Talverne MPEG 2 Encoder", &CreateVideoEncoderFilter},
    {CLSID_TalverneEncoderProperties, "Talverne MPEG Encoder Properties", &CreateVideoEncoderPage},
    {CLSID_TalverneMpeg2Multiplexer, "Talverne MPEG 2 Multiplexer", &CreateMultiplexerFilter},
    {CLSID_TalverneMceMultiplexer, "Talverne MCE Multiplexer", &CreateMceMultiplexerFilter},
    {CLSID_MuxProp, "MuxProp", &CreateMuxTypePage},
    {CLSID_MuxPropPar, "MuxPropPar", &CreateMuxSettingsPage},
    {CLSID_TalverneMpeg2Splicer, "Talverne MPEG 2 Splicer", &CreateSplicerFilter},
    {CLSID_SplicerProp, "SplicerProp", &CreateSplicerPage},
};
// The functions are stored with their signatures erased, so whoever looks one up by name must cast
// it back to its exact type before calling it.
const NamedEntry kEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&DllRegisterServer)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&DllUnregisterServer)},
    {kCreateFileWriterEntry, reinterpret_cast<FARPROC>(&CreateInternalFileWriter)},
};
const ModuleRecord kModule{kModuleFileName, kClasses, kEntries};

// Writes the default value of a key under HKEY_CLASSES_ROOT. The key is created when absent and
// opened when present, so registering again simply overwrites the text.
bool SetClassText(const std::string& path, const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                       nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // The size of a REG_SZ value includes its terminating null: "DecProp" has 7 characters and is
    // written as 8 bytes.
    const LONG result = RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                      static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

std::string ClassKey(REFCLSID clsid) { return "CLSID\\" + GuidToString(clsid); }

// The class entries of the whole table and the filters in the standard filter category.
HRESULT RegisterTable(IFilterMapper2* mapper) {
    for (const ClassEntry& entry : kClasses) {
        const std::string key = ClassKey(entry.clsid);
        if (!SetClassText(key, std::string(entry.name)) ||
            !SetClassText(key + "\\InprocServer32", std::string(kModuleFileName))) {
            return SELFREG_E_CLASS;
        }
    }
    for (const Setup& setup : Setups()) {
        // Version 1 of REGFILTER2 describes pins with REGFILTERPINS, the type Setup stores. The
        // structure only points into the setup table.
        const REGFILTER2 filter{1, setup.merit, ULONG(setup.pins.size()), {setup.pins.data()}};
        const HRESULT hr =
            mapper->RegisterFilter(*setup.clsid, setup.name, nullptr, &CLSID_LegacyAmFilterCategory, nullptr, &filter);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Results of the mapper calls are ignored, so a filter that is missing from the category does not
// keep the class keys from being removed.
HRESULT UnregisterTable(IFilterMapper2* mapper) {
    for (const Setup& setup : Setups()) {
        mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *setup.clsid);
    }
    for (const ClassEntry& entry : kClasses) {
        const LONG result = RegDeleteTree(HKEY_CLASSES_ROOT, ClassKey(entry.clsid).c_str());
        // A key that is already gone counts as removed, which lets unregistering succeed after a
        // partial registration or a second time.
        if (result != LONG(ERROR_SUCCESS) && result != LONG(ERROR_FILE_NOT_FOUND)) return SELFREG_E_CLASS;
    }
    return S_OK;
}

// Categories through which the capture and make-movie code find encoders and multiplexers.
constexpr CLSID kMediaEncoderCategory = fw::MakeGuid("{7D22E920-5CA9-4787-8C2B-A6779BD11781}");
constexpr CLSID kMediaMultiplexerCategory = fw::MakeGuid("{236C9559-ADCE-4736-BF72-BAB34E392196}");
// The capability value written for the video encoder in the standard and the encoder category.
constexpr GUID kEncoderCapability = fw::MakeGuid("{BB4FAA02-596C-4129-8FB3-74E75421FA02}");

// Marks `filter`'s entry in `category` with a capability; a failure leaves the entry as it was.
void WriteCapabilityFlag(REFCLSID category, REFCLSID filter, REFGUID flag, DWORD value) {
    // The path names the instance by the filter's GUID, so it fits entries registered with a null
    // instance name, not those registered under a text name.
    const std::string path =
        "CLSID\\" + GuidToString(category) + "\\Instance\\" + GuidToString(filter) + "\\Capabilities";
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                       nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    RegSetValueEx(key, GuidToString(flag).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// An unknown CLSID yields the first row, so the result always refers to a real element. The
// callers below pass only CLSIDs that are in the table.
const Setup& SetupOf(REFCLSID clsid) {
    for (const Setup& setup : Setups())
        if (*setup.clsid == clsid) return setup;
    return Setups().front();
}

// The encoders and the MCE multiplexer in the categories that find them by their work. A failure
// here does not stop registration.
void RegisterInWorkCategories(IFilterMapper2* mapper) {
    // Relies on RegisterTable having run before, since that call makes the encoder's entry in the
    // standard category.
    WriteCapabilityFlag(CLSID_LegacyAmFilterCategory, CLSID_TalverneMpeg2Encoder, kEncoderCapability, 1);
    // Merit is a parameter because it differs by category: the video encoder has 0x200000 in the
    // standard category and 0x600000 in the encoder category. Name and pins still come from the
    // setup table.
    const auto reg = [&](REFCLSID clsid, REFCLSID category, DWORD merit, const char16_t* instance) {
        const Setup& setup = SetupOf(clsid);
        const REGFILTER2 filter{1, merit, ULONG(setup.pins.size()), {setup.pins.data()}};
        return mapper->RegisterFilter(clsid, setup.name, nullptr, &category, instance, &filter);
    };
    // The flag is written only after the entry was made; otherwise WriteCapabilityFlag would
    // create a bare key for a filter that is not registered there.
    if (SUCCEEDED(reg(CLSID_TalverneMpeg2Encoder, kMediaEncoderCategory, 0x600000, nullptr)))
        WriteCapabilityFlag(kMediaEncoderCategory, CLSID_TalverneMpeg2Encoder, kEncoderCapability, 1);
    reg(CLSID_TalverneMceMultiplexer, kMediaMultiplexerCategory, 0x600000, nullptr);
    reg(CLSID_TalverneMpaEncoder, CLSID_AudioCompressorCategory, 0x200000, SetupOf(CLSID_TalverneMpaEncoder).name);
    reg(CLSID_TalverneMpeg2Encoder, CLSID_VideoCompressorCategory, 0x200000, kVideoEncoderName);
}

// COM must already be initialised on the calling thread, or CoCreateInstance fails and that error
// goes back to the caller.
HRESULT CreateMapper(ComPtr<IFilterMapper2>* mapper) {
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IFilterMapper2::kIid,
                            mapper->ReleaseAndGetVoidAddress());
}

// The module-wide bindings. The first bindings run on whichever thread builds a filter first.
struct Bindings {
    std::mutex lock;
    CHoldDLL colour_holder;
    CHoldDLL log_holder;
    ColourConverter converter;
    std::atomic<bool> converter_bound{false};
    int log_state = -1;  // -1 not yet bound, 1 off, 0 on
    LogSetCheck log_check = nullptr;
    LogPrintf log_print = nullptr;
};

// Created on first use; its destruction at exit runs the holders' destructors, which free the
// libraries.
Bindings& TheBindings() {
    static Bindings bindings;
    return bindings;
}

// Keeps the previous directory for the length of a run of loads.
class ModuleFolder {
public:
    ModuleFolder() { EnterModuleFolder(_saved, kModuleFileName); }
    ~ModuleFolder() { LeaveModuleFolder(_saved); }
    ModuleFolder(const ModuleFolder&) = delete;
    ModuleFolder& operator=(const ModuleFolder&) = delete;

private:
    char _saved[260] = {};
};

template <class F>
F Cast(FARPROC address) {
    return reinterpret_cast<F>(address);
}

}  // namespace

const ModuleRecord& CodecModule() { return kModule; }

// Inside a destructor the virtual call resolves to this class's own Free, even if a derived class
// overrides it.
CHoldDLL::~CHoldDLL() { Free(); }

// The old library goes first, so a failed load leaves the holder empty and not with its former
// module. Addresses taken from the old library must not be used after this call.
bool CHoldDLL::Load(const char* file_name) {
    Free();
    _module = LoadCodecModule(file_name, nullptr);
    return _module != nullptr;
}

void CHoldDLL::Free() {
    if (_module != nullptr) FreeLibrary(_module);
    // Clearing the handle makes a second Free, or the destructor after an explicit Free, do
    // nothing.
    _module = nullptr;
}

FARPROC ProcSlot::Find(const CHoldDLL& holder, const char* name) {
    // Compares pointers, not text: an equal name stored at another address is searched for again.
    if (name != nullptr && name == _name) return _address;
    if (holder.Handle() == nullptr || name == nullptr) return nullptr;
    FARPROC address = GetProcAddress(holder.Handle(), name);
    // Only hits are remembered. A name that is not found leaves the previous entry in place and is
    // searched for again next time.
    if (address != nullptr) {
        _name = name;
        _address = address;
    }
    return address;
}

// Only a failure to create the mapper or to register the main table ends this early; the work
// categories are optional.
HRESULT DllRegisterServer() {
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateMapper(&mapper);
    if (FAILED(hr)) return hr;
    hr = RegisterTable(mapper.Get());
    if (FAILED(hr)) return hr;
    RegisterInWorkCategories(mapper.Get());
    hr = mapper->CreateCategory(CLSID_TalverneAuxiliaryFilters, kAuxiliaryMerit, kAuxiliaryCategoryName);
    for (const Setup& setup : Setups()) {
        // The auxiliary category lists the same filters with one common merit: the video decoder
        // has 0x400000 in the standard category and 0x200000 here.
        const REGFILTER2 filter{1, kAuxiliaryMerit, ULONG(setup.pins.size()), {setup.pins.data()}};
        hr = mapper->RegisterFilter(*setup.clsid, setup.name, nullptr, &CLSID_TalverneAuxiliaryFilters, setup.name,
                                    &filter);
    }
    return hr;
}

HRESULT DllUnregisterServer() {
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateMapper(&mapper);
    if (FAILED(hr)) return hr;
    hr = UnregisterTable(mapper.Get());
    if (FAILED(hr)) return hr;
    // The compressor categories' entries and the capability values stay: other programs' lists
    // may have picked them up.
    mapper->UnregisterFilter(&kMediaEncoderCategory, nullptr, CLSID_TalverneMpeg2Encoder);
    mapper->UnregisterFilter(&kMediaMultiplexerCategory, nullptr, CLSID_TalverneMceMultiplexer);
    for (const Setup& setup : Setups()) {
        // Entries in this category were registered with the filter's name as instance name, so the
        // same name has to be passed to find them again.
        hr = mapper->UnregisterFilter(&CLSID_TalverneAuxiliaryFilters, setup.name, *setup.clsid);
    }
    return hr;
}

int BindColorConverter() {
    Bindings& b = TheBindings();
    // The common case after the first success: no lock is taken.
    if (b.converter_bound) return 1;
    std::lock_guard<std::mutex> guard(b.lock);
    // Another thread may have finished binding while this one waited for the mutex; loading again
    // would free the library whose entries are already in use.
    if (b.converter_bound) return 1;
    // Declared after the guard and therefore destroyed before it, so the directory, which is
    // shared by the whole process, is restored while other binders are still kept out.
    ModuleFolder folder;
    FARPROC convert = nullptr;
    for (const char* file : kColourConverterFiles) {
        if (!b.colour_holder.Load(file)) continue;
        convert = GetProcAddress(b.colour_holder.Handle(), "Huewright");
        if (convert != nullptr) break;
        // A file that loads but lacks the main entry is dropped and the next name is tried. If
        // none fits, the holder is empty and the flag still false, so a later call starts afresh.
        b.colour_holder.Free();
    }
    if (convert == nullptr) return 0;
    HMODULE module = b.colour_holder.Handle();
    // These entries are optional: one that is missing stays null without failing the bind, so
    // callers must test each before use.
    b.converter.frame_size = Cast<ColourConverter::FrameSize>(GetProcAddress(module, "CSCFrameSize"));
    b.converter.fill = Cast<ColourConverter::Fill>(GetProcAddress(module, "CSCFillFrame"));
    b.converter.crop = Cast<ColourConverter::Crop>(GetProcAddress(module, "CSCCropFrame"));
    b.converter.rgb_to_yuv = Cast<ColourConverter::Colour>(GetProcAddress(module, "CSC_RGB_YUV"));
    b.converter.yuv_to_rgb = Cast<ColourConverter::Colour>(GetProcAddress(module, "CSC_YUV_RGB"));
    b.converter.convert = Cast<ColourConverter::Convert>(convert);
    // Set last, so a thread that sees true without holding the mutex also sees the completed
    // table.
    b.converter_bound = true;
    return 1;
}

bool ColorConverterAvailable() { return TheBindings().converter_bound; }

const ColourConverter& Converter() {
    // An empty table stands in before binding, so callers always get a valid reference and need to
    // check only its entries.
    static const ColourConverter none{};
    Bindings& b = TheBindings();
    return b.converter_bound ? b.converter : none;
}

int BindLogLibrary() {
    Bindings& b = TheBindings();
    std::lock_guard<std::mutex> guard(b.lock);
    // The stored state and the result run opposite ways: state 0 means on and answers 1, state 1
    // means off and answers 0.
    if (b.log_state != -1) return b.log_state == 0 ? 1 : 0;
    // Recorded as off before anything is tried, so every early return below is final and the load
    // is not repeated, unlike the converter's.
    b.log_state = 1;
    ModuleFolder folder;
    if (!b.log_holder.Load("tlvnLog.dll")) return 0;
    HMODULE module = b.log_holder.Handle();
    auto check = Cast<LogSetCheck>(GetProcAddress(module, "LOG_SetCheck"));
    if (check == nullptr) return 0;
    b.log_check = check;
    // This entry may be null even when logging turns out to be on; only LOG_SetCheck is required.
    b.log_print = Cast<LogPrintf>(GetProcAddress(module, "LOG_printf"));
    auto active = Cast<int (*)()>(GetProcAddress(module, "LOG_IsActive"));
    // A library without LOG_IsActive, or one that reports 0, leaves logging off although it stays
    // loaded.
    if (active != nullptr && active() != 0) b.log_state = 0;
    return b.log_state == 0 ? 1 : 0;
}

// The state is tested because log_check is also filled in when the library reports itself
// inactive.
LogSetCheck LogCheckEntry() { return TheBindings().log_state == 0 ? TheBindings().log_check : nullptr; }
LogPrintf LogPrintEntry() { return TheBindings().log_state == 0 ? TheBindings().log_print : nullptr; }

void ResetBindingsForTest() {
    Bindings& b = TheBindings();
    std::lock_guard<std::mutex> guard(b.lock);
    // The flag is cleared before the table and the libraries go, so Converter() hands out the
    // empty table from here on. Setting log_state to -1 lets the next BindLogLibrary try again.
    b.converter_bound = false;
    b.converter = {};
    b.colour_holder.Free();
    b.log_holder.Free();
    b.log_state = -1;
    b.log_check = nullptr;
    b.log_print = nullptr;
}

}  // namespace fw::mpeg
