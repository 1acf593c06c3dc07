/*
 * Drives one capture device through the engine behind ITlvnCaptureManager2, from describing its
 * formats to recording a file. Initialize creates the engine capturer if there is none, reads its
 * capabilities and moves _state from kClosed to kIdle; previews and captures start from there and
 * return there. InitCaptureParameters turns _capture_format, the file the user wants, into engine
 * parameters and into _intermediate_format, the file the engine writes. Where the two differ,
 * StopCapture renders the recording into the target and records which of the files stays. The
 * engine manager is shared by all capturers, and engine events are passed to the capture window as
 * posted messages.
 */
#include "app/capture/capturer_tlvncap.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/capture/capture_machine.h"
#include "app/capture/capture_manager.h"
#include "app/capture/capture_window_link.h"
#include "app/capture/deck.h"
#include "app/capture/transcoder.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/progress_job.h"
#include "app/foundation/settings.h"
#include "app/foundation/timecode.h"
#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/model/render/file_log.h"
#include "app/uikit/message_box.h"
#include "common/bitmap/dib.h"
#include "platform/object/hresult.h"
#include "platform/object/memory.h"
#include "platform/object/stream.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "resources/string_ids.h"

namespace fw {

// MFC archives create the object through its default constructor, so that constructor has to stay
// usable on its own. VERSIONABLE_SCHEMA lets a Serialize method find out the schema number stored
// in the archive instead of having other numbers rejected.
IMPLEMENT_SERIAL(CapturerTlvnCap, Capturer, VERSIONABLE_SCHEMA | 1)

namespace {

// CreateEngineCapturer refuses this device type: a generic capturer can be created from its
// capturer id, but not from a device type and index.
constexpr GUID kCapturerGeneric = MakeGuid("{D3D9F7D4-38D8-467A-8B57-CFA2454A1D28}");
// This and the next are engine parameter ids, one for large and one for small frames. A value of 0
// makes NeedsTranscoding choose an intermediate recording on a DV device, and makes
// NeedsMpegWarning answer true on other devices.
constexpr GUID kRealTimeMpegLarge = MakeGuid("{DA0418C1-1576-454B-8F8B-7186A8A8D544}");
constexpr GUID kRealTimeMpegSmall = MakeGuid("{01318291-D0FD-4081-8F48-CB66CFEC5392}");
// GetSceneDetectMode looks only at whether this parameter can be read; the value itself is not
// used.
constexpr GUID kVr10SceneFlag = MakeGuid("{68C700F0-103B-43A9-9CFB-9B51238A12AB}");
constexpr size_t kGrabBytes = 1769472;

// A row of kClasses, matched by NameFromTable on id against _device_type. The name is a string
// resource id, not a text, so it is loaded when the capturer is named.
struct CapturerClass {
    GUID id;
    UINT name;
    int hardware;
};

// The capture libraries' capturer classes: their display names and whether the device is hardware
// of its own (a board or box) rather than a camcorder on the bus.
const CapturerClass kClasses[] = {
    {MakeGuid("{0CF4DBB2-DA36-4BB0-80D5-2BFD61A8CEEB}"), 52361, 0},
    {MakeGuid("{32521103-2F9E-4DAF-B58E-B6A415DC9746}"), 52910, 1},
    {MakeGuid("{06FC019B-6EC5-45C1-943C-8A7918B09E91}"), 52911, 1},
    {MakeGuid("{CCE7DEE6-11CF-411C-B612-1AB71E397DDE}"), 52924, 1},
    {MakeGuid("{79462875-C9F9-47D5-B6F8-748210F32B55}"), 52927, 1},
    {MakeGuid("{1CB4D7F4-C6F7-42AB-A3CA-BA40095D20BF}"), 52926, 1},
    {MakeGuid("{6E99FB87-D838-48D3-AC9E-C08712CC4A69}"), 52928, 1},
    {MakeGuid("{DA4AA9A4-55C1-48CA-871C-7FE48FD25413}"), 52923, 1},
    {MakeGuid("{EFF87451-EA90-4332-B6A2-5113356E10FA}"), 52929, 1},
    {MakeGuid("{6BD3B2BD-351E-4909-B33D-7975D6786E92}"), 52909, 1},
    {MakeGuid("{3836F205-AD30-4979-9CB8-1E2ABE19F7ED}"), 52918, 1},
    {MakeGuid("{2F67C8D7-0CE9-4152-94D7-9422D5993910}"), 52919, 1},
    {MakeGuid("{B7759FC4-E3A8-4A20-83A5-6B54E2A5C39D}"), 52906, 1},
    {MakeGuid("{82522046-78AD-4A12-B234-C3361FABFA5D}"), 52628, 1},
    {MakeGuid("{E68DB32F-6589-4A8B-83AE-21F9A1A71A8A}"), 52630, 1},
    {MakeGuid("{C365BCE2-EE03-4CAA-B4E7-16854A8041B7}"), 52920, 1},
    {MakeGuid("{F3CFCE3A-56F0-4450-945A-DE54DDCF5D94}"), 52921, 1},
    {MakeGuid("{3BBB3A8C-B7BA-4218-9832-6845605D03DC}"), 52922, 1},
    {MakeGuid("{CEB2D584-BB89-4244-A4E4-65FCFDF76063}"), 52908, 1},
    {MakeGuid("{2B963AB9-029D-49CC-987A-FCEA156982E7}"), 52907, 1},
    {MakeGuid("{1E1F1EDC-64E9-4EAD-B840-355741DA52DB}"), 52932, 1},
    {MakeGuid("{0C16FB2C-A745-4ECF-94EA-1828AE014606}"), 52930, 1},
    {MakeGuid("{85F3F9D9-8A26-455C-824A-23B7339BBDEB}"), 52931, 1},
    {MakeGuid("{34AABAFD-57C0-4F36-998B-D8B78701C903}"), 52912, 1},
    {MakeGuid("{57414B1F-40C5-4985-BC63-C4634A9CB4AE}"), 52784, 0},
};

// The video control parameters by video parameter index.
const GUID kVideoParameters[] = {
    PRMID_VideoBrightness,  PRMID_VideoContrast,     PRMID_VideoHue,
    PRMID_VideoSaturation,  PRMID_VideoSharpness,    PRMID_VideoGamma,
    PRMID_VideoColorEnable, PRMID_VideoWhiteBalance, PRMID_VideoBacklightCompensation,
    PRMID_VideoGain};

// The one engine manager, shared by all capturers. GetTlvnCapture creates it on first use and
// hands out the pointer without adding a reference, so callers must not release it;
// ReleaseTlvnCapture gives up the single reference held here.
ITlvnCaptureManager2* g_engine = nullptr;

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

// What the user is told when rendering the recording into the MPEG file failed: the file that could
// not be made, why (a full disk, or what the writer reported), and the recording that stays.
std::string TranscodeFailureText(const std::string& target, HRESULT error, const std::string& recording) {
    // The reason is empty when error is a success code, for example when rendering reported no
    // failure but left no target file.
    const std::string reason = error == HRESULT_FROM_WIN32(ERROR_DISK_FULL) ? Text(ids::kFileReasonDiskFull)
                               : FAILED(error)                             ? HResultText(error)
                                                                           : std::string();
    std::string text = Text(ids::kCaptureTranscodeFailed);
    size_t at = 0;
    // The placeholders are filled in the order target, reason, recording, so a translated text has
    // to keep that order. The search goes on behind the inserted text: a target called "a%s.mpg"
    // keeps its own "%s", and the reason goes to the next placeholder of the message. A text with
    // fewer placeholders just ends the loop.
    for (const std::string* argument : {&target, &reason, &recording}) {
        at = text.find("%s", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, *argument);
        at += argument->size();
    }
    return text;
}

// Takes over the string and frees it, so the caller must not use or free it afterwards. A null
// string gives an empty result, and SysFreeString accepts null.
std::string FromBstr(BSTR text) {
    std::string out = text ? Utf16ToUtf8(text) : std::string();
    SysFreeString(text);
    return out;
}

// Without a settings object the standard is taken to be PAL.
int SettingsStandard() {
    Settings* settings = GetSettings();
    return settings ? settings->GetVideoStandard() : MovieFormat::kPal;
}

// Standards 0 and 3 form the non-PAL group and all other numbers count as PAL.
// WantedProfileStandard makes the same split for the engine's profiles, so the two must change
// together.
bool StandardIsPal(int standard) {
    return standard != 0 && standard != 3;
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

std::string Lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which the
    // bytes of non-ASCII UTF-8 text would be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // A text of blanks alone ends here, so the search for the last character below is bound to
    // find one. For " Line In " first is 1 and last is 7, which gives the 7 characters "Line In".
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The values that a parameter may take.
std::vector<LONG> ValuesOf(ITlvnCaptureControl2* control, const GUID& id, bool* read = nullptr) {
    // The engine allocates the array and this function frees it with CoTaskMemFree, also when the
    // call failed but left an array. An empty result can mean an empty list or a failed query;
    // callers that must tell these apart pass read.
    std::vector<LONG> values;
    LONG* array = nullptr;
    ULONG count = 0;
    const bool ok = control && SUCCEEDED(control->GetCaptureParameterValues(id, &array, &count));
    if (ok && array)
        values.assign(array, array + count);
    if (array)
        CoTaskMemFree(array);
    if (read)
        *read = ok;
    return values;
}

bool Has(const std::vector<LONG>& values, LONG value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

// ---- Construction -----------------------------------------------------------------------------------

CapturerTlvnCap::CapturerTlvnCap() {
    ClearFields();
}

CapturerTlvnCap::CapturerTlvnCap(ITlvnCaptureControl2* control) {
    // The engine object already exists here. GetInterfaces has to run before the other two calls:
    // it fills _device_type, which NameFromTable looks up, and _control, which ReadCapabilities
    // queries. The engine's name is read first because NameFromTable falls back on it for a type
    // that is not in the table. With a null control only the defaults remain.
    ClearFields();
    _custom_entry = 1;
    if (control) {
        control->get_Id(&_capturer_id);
        BSTR name = nullptr;
        if (SUCCEEDED(control->get_Name(&name)))
            _engine_name = FromBstr(name);
    }
    GetInterfaces(control);
    ReadCapabilities();
    NameFromTable();
}

CapturerTlvnCap::CapturerTlvnCap(const GUID& device_type, int device_index) {
    // No engine object is made here; Initialize creates it later from the type and index. That
    // keeps listing a device cheap, and the table gives it a name meanwhile.
    ClearFields();
    _device_type = device_type;
    _device_index = device_index;
    NameFromTable();
    // A DV device is described by these assumed values until ReadCapabilities replaces them with
    // what the engine reports.
    if (IsType(CLSID_CapturerDV)) {
        _mpeg = _proxy = _dv = 1;
        _avi = 0;
        _custom_entry = 1;
        _avi_profiles = 0;
        _mpeg_profiles = 3;
        _proxy_profiles = 3;
    }
}

CapturerTlvnCap::~CapturerTlvnCap() {
    // The tuner channel outlives the capturer through the settings, where InitTuner picks it up
    // again.
    if (Settings* settings = GetSettings(); settings && HasTunerInput())
        settings->SetCurrentTvChannel(_channel);
    ReleaseInterfaces();
}

CapturerTlvnCap* CapturerTlvnCap::Clone() const {
    return new CapturerTlvnCap;
}

void CapturerTlvnCap::ClearFields() {
    _name.clear();
    _device_name.clear();
    _avi = 1;
    _mpeg = _proxy = _dv = 0;
}

// Chooses the name by _device_type, so the type must be known before the call. A type that is not
// in the table gets the engine's name, which is empty as long as no engine capturer has been
// asked.
void CapturerTlvnCap::NameFromTable() {
    for (const CapturerClass& row : kClasses) {
        if (!IsEqualGUID(row.id, _device_type))
            continue;
        UINT name = row.name;
        _hardware = row.hardware;
        // A DV device on its own 1394 adapter gets a different name and counts as hardware,
        // although its table row says 0.
        if (IsType(CLSID_CapturerDV) && HasOwn1394Adapter()) {
            name = 52413;
            _hardware = 1;
        }
        SetName(Text(name));
        SetDeviceName(Text(name));
        return;
    }
    SetName(_engine_name);
    SetDeviceName(_engine_name);
}

// ---- The engine -------------------------------------------------------------------------------------

ITlvnCaptureManager2* CapturerTlvnCap::GetTlvnCapture() {
    // A failed creation is not remembered, so the next call tries again. Callers have to handle a
    // null result.
    if (!g_engine) {
        void* object = nullptr;
        if (FAILED(CoCreateInstance(CLSID_CaptureManager, nullptr, CLSCTX_INPROC_SERVER,
                                    ITlvnCaptureManager2::kIid, &object)) ||
            !object) {
            TracePrintf("CapturerTlvnCap::GetTlvnCapture - Cannot create CaptureManager instance\n");
            return nullptr;
        }
        g_engine = static_cast<ITlvnCaptureManager2*>(object);
    }
    return g_engine;
}

// After this the next GetTlvnCapture creates a new manager, so pointers obtained earlier must no
// longer be used.
void CapturerTlvnCap::ReleaseTlvnCapture() {
    if (g_engine) {
        g_engine->Release();
        g_engine = nullptr;
    }
}

// Creates the engine capturer in one of two ways. With an empty _capturer_id it goes by device
// type and index, and then remembers the id the engine gave; a later call goes by that id. Old
// interfaces are dropped first, which also sets _state to kClosed.
bool CapturerTlvnCap::CreateEngineCapturer() {
    ReleaseInterfaces();
    ITlvnCaptureManager2* engine = GetTlvnCapture();
    if (!engine)
        return false;
    ComPtr<ITlvnCaptureControl2> control;
    if (IsEqualGUID(_capturer_id, GUID{})) {
        if (IsEqualGUID(_device_type, GUID{}) || IsEqualGUID(_device_type, kCapturerGeneric)) {
            TracePrintf("CapturerTlvnCap::GetInterfaces - invalid device type for creation by device\n");
            return false;
        }
        if (FAILED(engine->CreateDevice(_device_type, static_cast<ULONG>(_device_index),
                                        control.GetAddressOf())) ||
            !control) {
            TracePrintf("CapturerTlvnCap::GetInterfaces - cannot create capturer for device %s\n",
                        GetName().c_str());
            return false;
        }
        control->get_Id(&_capturer_id);
        BSTR name = nullptr;
        if (SUCCEEDED(control->get_Name(&name)))
            _engine_name = FromBstr(name);
        // A name that came from the table is kept; the engine's name only fills a gap.
        if (GetName().empty()) {
            SetName(_engine_name);
            SetDeviceName(_engine_name);
        }
    } else if (FAILED(engine->Create(_capturer_id, control.GetAddressOf())) || !control) {
        TracePrintf("CapturerTlvnCap::GetInterfaces - cannot create capturer for device %s\n",
                    _engine_name.c_str());
        return false;
    }
    return GetInterfaces(control.Get());
}

// Adopts the engine control and collects its further interfaces. Only a null control makes this
// fail. The other interfaces are optional: a missing one is traced and its holder stays null,
// which is why the methods below test the holder they use.
bool CapturerTlvnCap::GetInterfaces(ITlvnCaptureControl2* control) {
    if (!control)
        return false;
    _control = control;
    // The type the engine reports takes the place of the one the capturer was created with, and
    // all later IsType answers follow it.
    control->get_DeviceId(&_device_type);
    auto query = [&](auto& holder, const char* what) {
        using Interface = typename std::remove_reference_t<decltype(holder)>::InterfaceType;
        holder = nullptr;
        if (FAILED(control->QueryInterface(Interface::kIid, holder.ReleaseAndGetVoidAddress())) || !holder)
            TracePrintf("CapturerTlvnCap::GetInterfaces - cannot obtain %s\n", what);
    };
    query(_control3, "an extended capture control interface");
    query(_video_control, "a video control interface");
    query(_audio_control, "an audio control interface");
    query(_preview_control, "a preview control interface");
    query(_profiles, "a profile enumerator interface");
    query(_device_control, "a device control interface");
    query(_tuner_control, "a TV Tuner interface");
    // The engine is given a pointer to a member of this object. ReleaseInterfaces has to
    // unregister it before the object goes, or the engine could call into freed memory.
    if (FAILED(control->RegisterNotificationCallback(&_notification)))
        TracePrintf("CapturerTlvnCap::GetInterfaces - cannot register callback notification\n");
    return true;
}

// The value is zeroed before anything else, so a default that the caller put in the variable does
// not survive. Where 0 has a meaning of its own, as the mux format has in IsAviMux, the returned
// bool has to be tested.
bool CapturerTlvnCap::ReadParameter(const GUID& id, LONG& value) {
    value = 0;
    return _control && SUCCEEDED(_control->GetCaptureParameter(id, &value));
}

int CapturerTlvnCap::WantedProfileStandard() {
    const int standard = SettingsStandard();
    return standard == 0 || standard == 3 ? 0 : 1;
}

// Counts the engine's profiles by class, taking just those of the current standard group. The
// counts are 0 when the engine offers no profile enumerator.
void CapturerTlvnCap::CountProfiles() {
    _avi_profiles = _mpeg_profiles = _proxy_profiles = 0;
    if (!_profiles)
        return;
    const ULONG wanted = static_cast<ULONG>(WantedProfileStandard());
    _profiles->Reset();
    GUID id{};
    ULONG standard = 0, rank = 0;
    BSTR profile_class = nullptr, name = nullptr;
    while (_profiles->Next(&id, &standard, &profile_class, &name, &rank) == S_OK) {
        const std::string kind = FromBstr(profile_class);
        // Next hands over both strings on each round. FromBstr has freed the class and this call
        // frees the name; both pointers are then cleared so that no freed string is carried into
        // the next round.
        SysFreeString(name);
        profile_class = name = nullptr;
        if (standard != wanted)
            continue;
        TracePrintf("Profile class %s \n", kind.c_str());
        if (kind == "AVI")
            ++_avi_profiles;
        else if (kind == "MPEG")
            ++_mpeg_profiles;
        else if (kind == "Proxy")
            ++_proxy_profiles;
    }
}

// Works in two stages. The flags are first guessed from the device type, and those guesses stay,
// with a false result, when there is no engine control. Otherwise the engine's answers replace
// them. The steps depend on each other: _dv decides about _avi, and _avi and _proxy decide whether
// encodings are listed.
bool CapturerTlvnCap::ReadCapabilities() {
    _avi = IsType(CLSID_CapturerDV) ? 0 : 1;
    _mpeg = _dv = _proxy = IsType(CLSID_CapturerDV) ? 1 : 0;
    _avi_profiles = _mpeg_profiles = _proxy_profiles = 0;
    _encodings.clear();
    if (!_control)
        return false;
    CountProfiles();
    LONG word = 0;
    if (ReadParameter(PRMID_CapabilityFlags, word)) {
        // The flags are single bits of one word. For 0x120000 bits 17 and 20 are set, so _dv and
        // _proxy become 1; bit 21 is clear, and since it is read inverted, _custom_entry becomes 1
        // as well. If the word cannot be read, the guesses from the device type stay.
        _dv = (word >> 17) & 1;
        _proxy = (word >> 20) & 1;
        _custom_entry = ((word >> 21) & 1) ? 0 : 1;
        _capability22 = (word >> 22) & 1;
    }
    LONG kind = 0;
    ReadParameter(PRMID_DeviceMode, kind);
    _kind2 = kind == 2;
    _kind0 = kind == 0;
    _avi = 0;
    // Mux format 0 stands for AVI and counts only on a device that is not DV. With the values 0
    // and 2, a device with _dv 0 gets _avi 1 and _mpeg 1; with _dv 1 it gets _avi 0 and _mpeg 1.
    // _mpeg is only ever raised here, so a DV device keeps it even if the list has neither 1 nor
    // 2.
    for (const LONG value : ValuesOf(_control.Get(), PRMID_MuxFormat)) {
        if (!_dv && value == 0)
            _avi = 1;
        if (value == 1 || value == 2)
            _mpeg = 1;
    }
    if (_avi || _proxy) {
        // The encodings are listed with the AVI mux selected, and that selection stays in the
        // engine afterwards. InitCaptureParameters sets the mux again before a recording.
        _control->PutCaptureParameter(PRMID_MuxFormat, 0);
        for (const LONG value : ValuesOf(_control.Get(), PRMID_VideoEncodingFormat))
            _encodings.push_back(value);
    }
    // The counters start from 0 because this method runs again whenever the device is opened. A
    // source whose information cannot be read is left out, and the name is freed unused.
    _composite_inputs = _svideo_inputs = _tuner_inputs = 0;
    ULONG sources = 0;
    if (_video_control && SUCCEEDED(_video_control->get_VideoSourceCount(&sources))) {
        for (ULONG i = 0; i < sources; ++i) {
            BSTR name = nullptr;
            LONG type = -1, index = 0;
            if (FAILED(_video_control->GetVideoSourceInfo(i, &name, &type, &index)))
                continue;
            SysFreeString(name);
            if (type == kVideoSourceComposite)
                ++_composite_inputs;
            else if (type == kVideoSourceSVideo)
                ++_svideo_inputs;
            else if (type == kVideoSourceTuner)
                ++_tuner_inputs;
        }
    }
    return true;
}

// Loads the first engine profile that fits the current standard group, the class and the rank, and
// returns false when there is none, so that the caller can build a preset of its own. A profile
// that cannot be fetched or parsed is passed over and the search goes on.
bool CapturerTlvnCap::GetProfileFormat(MovieFormat& format, const std::string& profile_class, int rank) {
    if (!_profiles || !_control)
        return false;
    const ULONG wanted = static_cast<ULONG>(WantedProfileStandard());
    _profiles->Reset();
    GUID id{};
    ULONG standard = 0, profile_rank = 0;
    BSTR kind = nullptr, name = nullptr;
    while (_profiles->Next(&id, &standard, &kind, &name, &profile_rank) == S_OK) {
        const std::string kind_text = FromBstr(kind);
        SysFreeString(name);
        kind = name = nullptr;
        if (standard != wanted || static_cast<int>(profile_rank) != rank || kind_text != profile_class)
            continue;
        ComPtr<IStream> stream;
        if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf())) || !stream)
            continue;
        if (FAILED(_control->GetCaptureParameterProfile(id, stream.Get())))
            continue;
        std::string xml;
        LARGE_INTEGER zero{};
        // Writing the profile leaves the stream position at its end; without going back to the
        // start the loop below would read nothing.
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        char buffer[4096];
        ULONG read = 0;
        while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
            xml.append(buffer, read);
        // The text is cut at the first zero byte, since the stream may carry a terminator that the
        // XML parser should not see.
        if (const size_t end = xml.find('\0'); end != std::string::npos)
            xml.resize(end);
        if (!format.LoadProfileXml(xml))
            continue;
        // The engine's profiles know just two groups of standards, so the exact standard of the
        // settings is put in after loading.
        format.SetVideoStandard(SettingsStandard());
        return true;
    }
    return false;
}

// ---- Formats ----------------------------------------------------------------------------------------

int CapturerTlvnCap::GetFrameWidth(bool pal, bool half, bool maximum, int size_index) {
    // A size index of 0 or more decides alone, and half and maximum are then ignored: 0 gives 352,
    // 1 gives 480, anything higher 720.
    if (size_index >= 0)
        return size_index == 0 ? 352 : size_index == 1 ? 480 : 720;
    // This device type has sizes of its own. PAL with maximum and half set gives 720 / 2 = 360;
    // without maximum the full PAL width is 768. GetFrameHeight must offer the matching heights.
    if (IsType(CLSID_CapturerVR10)) {
        const int width = maximum ? (pal ? 720 : 608) : (pal ? 768 : 640);
        return half ? width / 2 : width;
    }
    return Capturer::GetFrameWidth(pal, half, maximum, size_index);
}

int CapturerTlvnCap::GetFrameHeight(bool pal, bool half, bool maximum, int size_index) {
    // Only size index 0 halves the height. Index 1 keeps the full height although GetFrameWidth
    // narrows the picture to 480.
    if (size_index >= 0) {
        const int height = Settings::GetFrameHeightFor(pal ? 1 : 0);
        return size_index == 0 ? height / 2 : height;
    }
    if (IsType(CLSID_CapturerVR10)) {
        const int height = maximum ? (pal ? 540 : 464) : (pal ? 576 : 480);
        return half ? height / 2 : height;
    }
    return Capturer::GetFrameHeight(pal, half, maximum, size_index);
}

// The types are tested in the order in which the format list holds them. As no earlier type is
// available, the preset number of the first one found is also its index in the whole list.
int CapturerTlvnCap::GetDefaultFormatIndex() {
    if (_dv)
        return 0;
    if (_avi)
        return 2;
    if (_mpeg)
        return GetDefaultMpegIndex();
    if (_proxy)
        return 1;
    return 0;
}

int CapturerTlvnCap::GetFormatCount() {
    return DvCount() + AviCount() + MpegCount() + ProxyCount();
}

// Gives 0 when neither MPEG nor proxy is available, so a device with AVI alone reports 0 types
// rather than 1. A DV device with MPEG and proxy but no AVI reports 3.
int CapturerTlvnCap::GetFormatTypeCount() {
    if (!_mpeg && !_proxy)
        return 0;
    return (_dv ? 1 : 0) + (_avi ? 1 : 0) + (_mpeg ? 1 : 0) + (_proxy ? 1 : 0);
}

// Splits a position in the whole format list into a type and a preset within that type;
// JoinFormatIndex goes the other way. The default type and preset are filled in first, so an index
// out of range still gives a usable pair.
void CapturerTlvnCap::SplitFormatIndex(int index, int& type, int& preset) {
    if (_dv) {
        type = kTypeDv;
        preset = 0;
    } else if (_avi) {
        type = kTypeAvi;
        preset = 2;
    } else if (_mpeg) {
        type = kTypeMpeg;
        preset = GetDefaultMpegIndex();
    } else if (_proxy) {
        type = kTypeProxy;
        preset = 1;
    } else {
        type = kTypeAvi;
        preset = 0;
    }
    if (index < 0 || index >= GetFormatCount())
        return;
    // The loop stores t directly as the type, so the order of this array must match the numbers of
    // the kType constants. With counts of 1, 0, 4 and 0, index 3 becomes 2 after the DV entry,
    // stays 2 after AVI, and is below 4: type 2, preset 2.
    const int counts[] = {DvCount(), AviCount(), MpegCount(), ProxyCount()};
    for (int t = 0; t < 4; ++t) {
        if (index < counts[t]) {
            type = t;
            preset = index;
            return;
        }
        index -= counts[t];
    }
}

// Adds up the entries of the types that come before the wanted one. The result is -1 for a type
// the device lacks, and any unknown type is treated as DV. The preset itself is not checked
// against the type's count.
int CapturerTlvnCap::JoinFormatIndex(int type, int preset) {
    switch (type) {
        case kTypeAvi:
            return _avi ? DvCount() + preset : -1;
        case kTypeMpeg:
            return _mpeg ? DvCount() + AviCount() + preset : -1;
        case kTypeProxy:
            return _proxy ? DvCount() + AviCount() + MpegCount() + preset : -1;
        default:
            return _dv ? preset : -1;
    }
}

bool CapturerTlvnCap::IsFormatTypeAvailable(int type) {
    switch (type) {
        case kTypeDv:
            return _dv != 0;
        case kTypeAvi:
            return _avi != 0;
        case kTypeMpeg:
            return _mpeg != 0;
        case kTypeProxy:
            return _proxy != 0;
        default:
            return false;
    }
}

void CapturerTlvnCap::GetCurrentPreset(MovieFormat& format) {
    if (IsType(CLSID_CapturerDV))
        BuildDvPreset(format);
    else
        Capturer::GetCurrentPreset(format);
}

// Fills format from the engine's profile where there is one and otherwise from a built-in preset.
// Presets 0 to 2 are the ready-made ones and 3 is the custom one. An index out of range leaves
// format untouched.
void CapturerTlvnCap::GetFormatPreset(MovieFormat& format, int index) {
    if (index < 0 || index >= GetFormatCount())
        return;
    int type = 0, p = 0;
    SplitFormatIndex(index, type, p);
    switch (type) {
        case kTypeDv:
            if (!GetProfileFormat(format, "AVI", 3))
                BuildDvPreset(format);
            break;
        case kTypeAvi:
            if (p == 3) {
                format.SetDefaults();
                BuildCustomPreset(format);
            } else if (p < 3 && !GetProfileFormat(format, "AVI", p + 1)) {
                // Without an engine profile, the highest AVI preset is built from the DV preset on
                // processors from 1580 MHz, then renamed so that it still shows as the high
                // preset. GetNativeCompressionName uses the same limit, and the two have to agree.
                if (p == 2 && CaptureMachine::ProcessorMhz() > 1579) {
                    BuildDvPreset(format);
                    format.SetProfileName(Text(ids::kCapturePresetHigh));
                    format.SetProfileDescription(Text(ids::kCaptureDvHighText));
                } else {
                    GetTypePreset(format, p);
                }
            }
            break;
        case kTypeMpeg:
            if (p == 3) {
                // The ranks run the other way for MPEG. Preset 0 asks for rank 3 and preset 2 for
                // rank 1, whereas AVI and proxy use the preset number plus 1. The fallback types
                // follow the preset order: 5, 6, 2.
                BuildMpegCustomPreset(format);
            } else if (p < 3 && !GetProfileFormat(format, "MPEG", 3 - p)) {
                const int types[] = {5, 6, 2};
                BuildMpegPreset(format, types[p]);
            }
            break;
        case kTypeProxy:
            if (p == 3) {
                format.SetDefaults();
                GetProxyPreset(format, 3);
            } else if (p < 3) {
                if (GetProfileFormat(format, "Proxy", p + 1))
                    format.SetProfileDescription(Text(ids::kCaptureProxyText));
                else
                    GetProxyPreset(format, p);
            }
            break;
        default:
            break;
    }
}

bool CapturerTlvnCap::IsProxyMjpeg() {
    return _proxy && Contains(_capture_format.GetVideoCompression(false), "MJPEG");
}
// The compression tests search for a part of the name and mind the case, so "DivX" does not pass
// as "DV".
bool CapturerTlvnCap::IsDvFormat() {
    return Contains(_capture_format.GetVideoCompression(false), "DV");
}
// "MJPEG" does not contain "MPEG", because the J stands in between, so motion JPEG is not taken
// for MPEG here.
bool CapturerTlvnCap::IsMpegFormat() {
    return Contains(_capture_format.GetVideoCompression(false), "MPEG");
}
bool CapturerTlvnCap::IsVr10WdmCapturer() {
    return IsType(CLSID_CapturerVR10);
}

void CapturerTlvnCap::ReleaseSceneDetector() {
    _scene_detector = nullptr;
}

// Drops the engine objects and returns the capturer to kClosed, so that the next Initialize starts
// afresh. The capturer id stays, and CreateEngineCapturer uses it to get the same capturer again.
void CapturerTlvnCap::ReleaseInterfaces() {
    _video_control = nullptr;
    _audio_control = nullptr;
    _preview_control = nullptr;
    _control3 = nullptr;
    // The callback has to be unregistered while _control is still held; afterwards there is no way
    // left to tell the engine.
    if (_control)
        _control->UnregisterNotificationCallback(&_notification);
    _control = nullptr;
    _profiles = nullptr;
    _tuner_control = nullptr;
    _device_control = nullptr;
    _scene_detector = nullptr;
    _transcoder.reset();
    _state = kClosed;
}

// ---- Capture parameters ---------------------------------------------------------------------------

void CapturerTlvnCap::InitVideoStandard() {
    if (!_control)
        return;
    const int standard = SettingsStandard();
    // Only standards 1 to 4 are passed on; any other setting becomes 0. FitFrameSize uses the same
    // rule.
    _control->PutCaptureParameter(PRMID_VideoStandard, standard >= 1 && standard <= 4 ? standard : 0);
}

// Decides whether a DV device first records DV and renders the MPEG file afterwards. Capture mode
// 2 asks for that in every case, and other modes except 0 rule it out. In mode 0 it happens only
// for MPEG-1 whose real-time parameter reads 0. If that parameter cannot be read, the answer is
// no.
bool CapturerTlvnCap::NeedsTranscoding(const MovieFormat& format) {
    if (!IsType(CLSID_CapturerDV))
        return false;
    Settings* settings = GetSettings();
    const int mode = settings ? settings->GetMpegCaptureMode() : 0;
    if (mode == 2)
        return true;
    if (mode != 0 || format.GetMpegType() != MovieFormat::kMpeg1 || !_control ||
        !Contains(format.GetVideoCompression(false), "MPEG"))
        return false;
    LONG live = 1;
    // The width picks the parameter: 480 and less uses the small one, 720 the large one.
    if (!ReadParameter(format.GetWidth() > 480 ? kRealTimeMpegLarge : kRealTimeMpegSmall, live))
        return false;
    return live == 0;
}

// Finds the engine's capture size closest to _intermediate_format, which must be filled in before.
// Returns false, leaving value alone, if the engine lists no sizes.
bool CapturerTlvnCap::FindNearestCaptureSize(LONG& value) {
    bool read = false;
    const std::vector<LONG> values = ValuesOf(_control.Get(), PRMID_CaptureSize, &read);
    if (!read || values.empty())
        return false;
    const int want_w = _intermediate_format.GetWidth(), want_h = _intermediate_format.GetHeight();
    LONG best = values[0];
    LONG best_w = 0, best_h = 0;
    _control->GetCaptureResolutionValues(best, &best_w, &best_h);
    int dw = std::abs(best_w - want_w), dh = std::abs(best_h - want_h);
    for (size_t i = 1; i < values.size() && !(dw == 0 && dh == 0); ++i) {
        LONG w = 0, h = 0;
        if (FAILED(_control->GetCaptureResolutionValues(values[i], &w, &h)))
            continue;
        const int cw = std::abs(w - want_w), ch = std::abs(h - want_h);
        // The width counts first and the height only decides between sizes of the same width. For
        // 352x288 with 720x576, 352x576 and 352x288 on offer, the second wins by its width, the
        // third then by its height, and the exact hit ends the loop.
        if (cw < dw || (w == best_w && ch < dh)) {
            best = values[i];
            best_w = w;
            best_h = h;
            dw = cw;
            dh = ch;
        }
    }
    value = best;
    return true;
}

// A quality stored in the settings wins unless it is -1. Otherwise the number grows with processor
// speed and falls with frame size: at 2400 MHz a 352x288 picture gets 5 and a 720x576 one gets 1.
int CapturerTlvnCap::GetMpegEncodeQuality(int width, int height) {
    Settings* settings = GetSettings();
    if (settings)
        if (const int set = settings->GetMpegEncodeQuality(true); set != -1)
            return set;
    const int mhz = CaptureMachine::ProcessorMhz();
    if (mhz < 1000)
        return 0;
    if (mhz < 2000)
        return width <= 352 ? (height <= 288 ? 2 : 1) : 0;
    if (mhz <= 2500)
        return width <= 352 ? (height <= 288 ? 5 : 3) : (width <= 704 ? 2 : 1);
    if (mhz < 3000)
        return width <= 352 ? (height <= 288 ? 5 : 3) : (width <= 704 ? 3 : 2);
    return width < 704 ? 5 : 3;
}

// Translates _capture_format into engine parameters. The format is copied into
// _intermediate_format, which describes what the engine records; _capture_format stays the final
// target. The local name steers the rest: it remains "MPEG" for direct MPEG recording, while
// transcoding changes it to that of the intermediate recording. Also sets _transcode, which
// StartCapture and StopCapture rely on.
void CapturerTlvnCap::InitCaptureParameters() {
    if (!_control)
        return;
    _intermediate_format = _capture_format;
    InitVideoStandard();
    const bool pal = StandardIsPal(SettingsStandard());
    LONG mux = 0, constraint = 0, encoding = 1, colour = -1, audio_encoding = 0, frame_format = 0,
         rate_control = 1;
    LONG quality = 0, bitrate = 0, peak = 0, audio_bitrate = 0;
    Compressor* compressor = _capture_format.GetVideoCompressor();
    std::string name = compressor ? _capture_format.GetVideoCompression(false) : std::string();
    _transcode = 0;
    if (name == "MPEG") {
        _transcode = NeedsTranscoding(_capture_format) ? 1 : 0;
        if (_transcode) {
            // The file name is kept aside while a preset is built into _intermediate_format, and
            // put back below.
            const std::string target = _capture_format.GetName();
            if (IsType(CLSID_CapturerDV)) {
                BuildDvPreset(_intermediate_format);
                name = "DV";
            } else {
                BuildAviHighPreset(_intermediate_format);
                _intermediate_format.SetFrameSize(_capture_format.GetWidth(), _capture_format.GetHeight());
                name = "MJPEG";
            }
            _intermediate_format.SetName(target);
        } else {
            const int preset = _capture_format.GetMpegPreset();
            const int disc = _capture_format.GetDiscType();
            if (_capture_format.GetMpegType() != 0) {
                mux = 2;
                encoding = 4;
                if (preset == 6 || disc == 2)
                    constraint = 2;
                // This test comes after the one for constraint 2, so it wins when the preset asks
                // for one and the disc type for the other.
                if (preset == 5 || disc == 3)
                    constraint = 3;
            } else {
                mux = 1;
                encoding = 3;
                frame_format = 1;
                if (preset == 2 || disc == 1) {
                    constraint = 1;
                    rate_control = 0;
                }
            }
            // The format holds bytes per second and the engine takes bits, hence the factor:
            // 375000 becomes 3000000.
            audio_bitrate = _capture_format.GetAudioDataRate() * 8;
            bitrate = static_cast<LONG>(_capture_format.GetVideoDataRate() * 8);
            audio_encoding = 3;
            peak = _capture_format.GetPeakVideoDataRate() * 8;
        }
    }
    // Reached for plain AVI recordings and also for an MPEG target that is transcoded, because
    // name was changed above.
    if (name != "MPEG") {
        if (_intermediate_format.IsUseQuality())
            quality = _intermediate_format.GetVideoQuality();
        else
            bitrate = static_cast<LONG>(_intermediate_format.GetVideoDataRate() * 8);
        if (name == "DV") {
            encoding = 1;
            // DV takes a fixed quality by processor speed, replacing whatever the format asked
            // for.
            quality = CaptureMachine::ProcessorMhz() < 2000 ? 25 : 43;
        } else if (Contains(name, "MJPEG")) {
            encoding = 2;
            // Brings the format's quality down to a fifth, rounded, and never below 1: 75 gives 77
            // / 5 = 15, 78 gives 16 and 0 gives 1. So a quality is sent for motion JPEG even when
            // the format goes by data rate.
            quality = std::max<LONG>(1, (quality + 2) / 5);
        } else if (name == "DivX") {
            encoding = 13;
            audio_encoding =
                Contains(_intermediate_format.GetAudioCompression(), "Talverne MP3 Encoder") ? 4 : 3;
        } else if (name == "ROZ1") {
            encoding = 8;
        } else if (name == "INDEO") {
            encoding = 11;
        } else if (name == "YUV2" || name == "YUY2") {
            encoding = 0;
            colour = 6;
        } else {
            encoding = 1;
        }
    }
    ITlvnCaptureControl2* c = _control.Get();
    // The mux and encoding are sent before FindNearestCaptureSize asks for the capture sizes, so
    // the list is read with the new format in place. MuxAndEncoding holds the same mux and
    // encoding numbers for FitFrameSize and should be kept in step.
    c->PutCaptureParameter(PRMID_MuxFormat, mux);
    c->PutCaptureParameter(PRMID_FormatConstraint, constraint);
    c->PutCaptureParameter(PRMID_VideoEncodingFormat, encoding);
    c->PutCaptureParameter(PRMID_Framerate, pal ? 2 : 3);
    // For the rates and the quality 0 means not specified; the parameter is then not sent and the
    // engine keeps the value it has.
    if (bitrate != 0)
        c->PutCaptureParameter(PRMID_VideoBitrate, bitrate);
    if (peak != 0)
        c->PutCaptureParameter(PRMID_PeakVideoBitrate, peak);
    if (quality != 0)
        c->PutCaptureParameter(PRMID_VideoEncodingQuality, quality);
    if (LONG size = 0; FindNearestCaptureSize(size))
        c->PutCaptureParameter(PRMID_CaptureSize, size);
    c->PutCaptureParameter(PRMID_ColorFormat, colour);
    c->PutCaptureParameter(PRMID_FrameFormat, frame_format);
    Settings* settings = GetSettings();
    c->PutCaptureParameter(PRMID_AspectRatio, settings && settings->IsCaptureWideScreen() ? 1 : 0);
    c->PutCaptureParameter(PRMID_VcrInput, settings ? settings->GetVcrInput() : 0);
    c->PutCaptureParameter(PRMID_AudioEncodingFormat, audio_encoding);
    // The sound is taken from _intermediate_format, as the engine writes that file; the target's
    // sound format comes into play when it is rendered.
    c->PutCaptureParameter(PRMID_AudioChannel, _intermediate_format.GetChannels());
    c->PutCaptureParameter(PRMID_AudioSampleSize, _intermediate_format.GetBitsPerSample());
    c->PutCaptureParameter(PRMID_AudioCodingMode, _intermediate_format.GetChannels() == 2 ? 1 : 0);
    c->PutCaptureParameter(PRMID_AudioSampleRate, _intermediate_format.GetSampleRate());
    if (audio_bitrate != 0)
        c->PutCaptureParameter(PRMID_AudioBitrate, audio_bitrate);
    // These parameters go only with direct MPEG recording. The encoding quality depends on the
    // frame size, so the size the engine has accepted is read back; the size of the format is the
    // fallback.
    if (name == "MPEG") {
        c->PutCaptureParameter(PRMID_RateControlMode, rate_control);
        c->PutCaptureParameter(PRMID_GopLength, pal ? 12 : 15);
        c->PutCaptureParameter(PRMID_GopIPDistance, 3);
        c->PutCaptureParameter(PRMID_CloseGop, 0);
        LONG size = 0, width = _capture_format.GetWidth(), height = _capture_format.GetHeight();
        if (SUCCEEDED(c->GetCaptureParameter(PRMID_CaptureSize, &size)))
            c->GetCaptureResolutionValues(size, &width, &height);
        c->PutCaptureParameter(PRMID_VideoEncodingQuality, GetMpegEncodeQuality(width, height));
    }
}

double CapturerTlvnCap::GetDataRate() {
    double rate = _capture_format.GetTotalDataRate();
    if (NeedsTranscoding(_capture_format)) {
        MovieFormat recording;
        if (IsType(CLSID_CapturerDV)) {
            BuildDvPreset(recording);
        } else {
            BuildAviHighPreset(recording);
            recording.SetFrameSize(_capture_format.GetWidth(), _capture_format.GetHeight());
        }
        // The recording is still on disk while the target is rendered from it, so a transcoded
        // capture needs room for both.
        rate += recording.GetTotalDataRate();
    }
    return rate;
}

// Asks the engine which container and encoding are set. With mux format 0 the encoding gives the
// name, and unknown encodings count as DV; 1 to 3 are MPEG. Without a usable answer the name is
// chosen by processor speed and device type.
std::string CapturerTlvnCap::GetNativeCompressionName() {
    LONG mux = -1, encoding = 0;
    if (_control && ReadParameter(PRMID_MuxFormat, mux)) {
        if (mux == 0) {
            ReadParameter(PRMID_VideoEncodingFormat, encoding);
            switch (encoding) {
                case 2:
                    return "PICVIDEO MJPEG";
                case 8:
                    return "ROZ1";
                case 9:
                    return "VR10 MJPEG";
                default:
                    return "DV";
            }
        }
        if (mux >= 1 && mux <= 3)
            return "MPEG";
    }
    return CaptureMachine::ProcessorMhz() < 1580 && !IsType(CLSID_CapturerDV) ? "PICVIDEO MJPEG" : "DV";
}

bool CapturerTlvnCap::IsCompressorSupported(Compressor* compressor) {
    return compressor && std::find(_encodings.begin(), _encodings.end(), compressor->GetEncodingFormat()) !=
                             _encodings.end();
}

// Before the engine capturer exists, standards 0 to 2 are accepted. With it, the engine's list
// decides, but 3 and 4 are refused even if listed.
bool CapturerTlvnCap::IsVideoStandardSupported(int standard) {
    if (!_control)
        return standard >= 0 && standard <= 2;
    bool read = false;
    const std::vector<LONG> values = ValuesOf(_control.Get(), PRMID_VideoStandard, &read);
    return read && Has(values, standard) && standard != 3 && standard != 4;
}

// Without an engine control any rate is accepted. A list that cannot be read counts as not
// supported.
bool CapturerTlvnCap::IsAudioSampleRateSupported(int rate, const std::string& compression) {
    if (!_control)
        return true;
    // The audio encoding is switched only while the device is idle, so that a question from the
    // user interface does not disturb a running preview or capture. In other states the answer is
    // for the encoding already set. The value 3 for MPEG is the one InitCaptureParameters sends.
    if (_state == kIdle)
        _control->PutCaptureParameter(PRMID_AudioEncodingFormat, compression == "MPEG" ? 3 : 0);
    bool read = false;
    const std::vector<LONG> values = ValuesOf(_control.Get(), PRMID_AudioSampleRate, &read);
    return read && Has(values, rate);
}

bool CapturerTlvnCap::IsAudioFormatSupported(int channels, int bits, const std::string& compression) {
    if (!_control)
        return true;
    if (_state == kIdle)
        _control->PutCaptureParameter(PRMID_AudioEncodingFormat, compression == "MPEG" ? 3 : 0);
    bool read_channels = false, read_bits = false;
    const std::vector<LONG> channel_values = ValuesOf(_control.Get(), PRMID_AudioChannel, &read_channels);
    const std::vector<LONG> bit_values = ValuesOf(_control.Get(), PRMID_AudioSampleSize, &read_bits);
    return read_channels && read_bits && Has(channel_values, channels) && Has(bit_values, bits);
}

namespace {

// The container and encoding of a compressor class.
void MuxAndEncoding(const std::string& compression, LONG& mux, LONG& encoding) {
    // An empty or unknown compression keeps these defaults, an AVI container with encoding 1. The
    // tests go by the compressor's kind first and by name after that, and the numbers are those
    // InitCaptureParameters sends.
    mux = 0;
    encoding = 1;
    Compressor* compressor = compression.empty() ? nullptr : GetCompressors().FindByName(compression);
    if (!compressor)
        return;
    if (compressor->IsMpeg()) {
        mux = 2;
        encoding = 4;
    } else if (compressor->IsDv()) {
        encoding = 1;
    } else if (compressor->IsKindOf(RUNTIME_CLASS(MjpegSwCompressor))) {
        encoding = 2;
    } else if (compression == "ROZ1") {
        encoding = 8;
    } else if (Contains(compression, "INDEO") || Contains(compression, "Indeo")) {
        encoding = 11;
    } else if (compression == "YUV2" || compression == "YUY2") {
        encoding = 0;
    } else if (Contains(Lower(compression), "divx")) {
        encoding = 13;
    }
}

}  // namespace

void CapturerTlvnCap::FitFrameWidth(int& width, int& height, int wanted, const std::string& compression) {
    FitFrameSize(width, height, wanted, compression, true);
}

void CapturerTlvnCap::FitFrameHeight(int& width, int& height, int wanted, const std::string& compression) {
    FitFrameSize(width, height, wanted, compression, false);
}

// Shared by FitFrameWidth and FitFrameHeight. On entry width and height hold the current size, on
// return the size the engine can capture. The engine's standard, mux, constraint and encoding are
// changed to get the right list and not restored; InitCaptureParameters sets them again before a
// recording.
void CapturerTlvnCap::FitFrameSize(int& width, int& height, int wanted, const std::string& compression,
                                   bool by_width) {
    bool read = false;
    std::vector<LONG> values;
    if (_control) {
        const int standard = GetVideoStandard();
        _control->PutCaptureParameter(PRMID_VideoStandard, standard >= 1 && standard <= 4 ? standard : 0);
        LONG mux = 0, encoding = 1;
        MuxAndEncoding(compression, mux, encoding);
        _control->PutCaptureParameter(PRMID_MuxFormat, mux);
        _control->PutCaptureParameter(PRMID_FormatConstraint, 0);
        _control->PutCaptureParameter(PRMID_VideoEncodingFormat, encoding);
        values = ValuesOf(_control.Get(), PRMID_CaptureSize, &read);
    }
    // Without an engine control or a list of sizes, the base class does the fitting.
    if (!read || values.empty()) {
        if (by_width)
            Capturer::FitFrameWidth(width, height, wanted, compression);
        else
            Capturer::FitFrameHeight(width, height, wanted, compression);
        return;
    }
    // The wanted dimension is `main`; the other one, `other`, breaks ties.
    int& main = by_width ? width : height;
    int& other = by_width ? height : width;
    LONG best_main = 0, best_other = 0;
    bool have = false;
    for (const LONG value : values) {
        LONG w = 0, h = 0;
        if (FAILED(_control->GetCaptureResolutionValues(value, &w, &h)))
            continue;
        const LONG m = by_width ? w : h, o = by_width ? h : w;
        if (!have) {
            best_main = m;
            best_other = o;
            have = true;
            continue;
        }
        // A size that hits the wanted dimension and keeps the other one ends the search at once,
        // with other left as it is.
        if (m == wanted && o == other) {
            main = wanted;
            return;
        }
        const int distance = std::abs(m - wanted), best_distance = std::abs(best_main - wanted);
        // The nearest value of the wanted dimension wins. For a wanted width of 500 with 352, 480
        // and 720 on offer, the distances are 148, 20 and 220, so 480 is taken.
        if (distance < best_distance) {
            best_main = m;
            best_other = o;
        } else if (distance == best_distance && std::abs(o - other) < std::abs(best_other - other)) {
            best_other = o;
        }
    }
    if (have) {
        main = best_main;
        other = best_other;
    }
}

// Mode 2, which records DV first, needs a DV device. The other modes need MPEG support and are
// refused on system kind 6 below 2000 MHz.
bool CapturerTlvnCap::IsMpegCaptureModeAvailable(int mode) {
    if (mode == 2)
        return _dv != 0;
    if (CaptureMachine::SystemKind() == 6 && CaptureMachine::ProcessorMhz() < 2000)
        return false;
    return _mpeg != 0;
}

// The counterpart of NeedsTranscoding for devices other than DV: they do not record an
// intermediate file, so the user is warned instead. Here a data rate above 375000 also counts as
// large, even with a narrow frame.
bool CapturerTlvnCap::NeedsMpegWarning(const MovieFormat& format) {
    if (!_control || IsType(CLSID_CapturerDV) || !Contains(format.GetVideoCompression(false), "MPEG") ||
        format.GetMpegType() != MovieFormat::kMpeg1)
        return false;
    const bool large = format.GetWidth() > 480 || format.GetVideoDataRate() > 375000;
    LONG live = 1;
    if (!ReadParameter(large ? kRealTimeMpegLarge : kRealTimeMpegSmall, live))
        return false;
    return live == 0;
}

bool CapturerTlvnCap::IsAviMux() {
    LONG mux = -1;
    return _control && ReadParameter(PRMID_MuxFormat, mux) && mux == 0;
}

bool CapturerTlvnCap::IsSlowMachine() {
    return CaptureMachine::ProcessorMhz() < 1000;
}

void CapturerTlvnCap::GetDataRateLimits(int type, int& minimum, int& maximum) {
    Capturer::GetDataRateLimits(type, minimum, maximum);
}

std::string CapturerTlvnCap::GetCaptureFileExtension() {
    return Capturer::GetCaptureFileExtension();
}

// ---- Run time -------------------------------------------------------------------------------------

namespace {
// IsSlowMachine compares with the same limit written as a number, so a change here has to be made
// there too.
constexpr int kSlowProcessorMhz = 1000;
}  // namespace

bool CapturerTlvnCap::OnSelected() {
    // On a slow processor the preview during capture is switched off in the settings, and the
    // warning about it is switched on.
    if (CaptureMachine::ProcessorMhz() < kSlowProcessorMhz) {
        if (Settings* settings = GetSettings()) {
            settings->SetPreviewDuringCapture(0);
            settings->SetWarnCapturePreview(1);
        }
        SetOption(0);
    }
    return true;
}

// Answers true until an engine control exists, since it is not known before then whether the
// device has a preview interface.
bool CapturerTlvnCap::CanPreviewDuringCapture() {
    return !_control || _preview_control;
}

bool CapturerTlvnCap::NeedsPreviewWarning() {
    return CaptureMachine::ProcessorMhz() < kSlowProcessorMhz;
}

// Opens the device, and does nothing if it is already open. An engine control left over from an
// earlier Close is used again. The order matters: GetFormatPreset works on the formats that
// ReadCapabilities has found. A tuner that cannot be set up does not stop the device from opening.
bool CapturerTlvnCap::Initialize() {
    if (_state != kClosed)
        return true;
    if (!_control && !CreateEngineCapturer())
        return false;
    _state = kIdle;
    ReadCapabilities();
    InitTuner();
    // A preset is loaded only when no format has been chosen yet, so reopening the device keeps
    // the user's format.
    if (_capture_format.GetVideoCompression(false).empty()) {
        Settings* settings = GetSettings();
        GetFormatPreset(_capture_format,
                        settings ? settings->GetCaptureFormatIndex() : GetDefaultFormatIndex());
    }
    InitVideoStandard();
    if (_device_control)
        GetDeckHolder()->AttachSourceDeviceControl(_device_control.Get(), _control3.Get(), false, false);
    return true;
}

void CapturerTlvnCap::ShowConnectionHint() {
    const UINT text = (_kind2 || IsType(CLSID_CapturerDV)) ? 52255 : _kind0 ? 52305 : 50582;
    ShowMessageBox(Text(text), Text(ids::kCaptureHintCaption), 16);
}

// The engine control itself is kept, so that Initialize can reopen the device without creating it
// again; ReleaseInterfaces is what lets go of it. The deck is detached before the capture
// resources are released.
void CapturerTlvnCap::Close() {
    StopPreview();
    if (_device_control)
        GetDeckHolder()->AttachSourceDeviceControl(nullptr, nullptr, false, false);
    if (_control3)
        _control3->ReleaseCaptureResources();
    ReleaseSceneDetector();
    _state = kClosed;
}

bool CapturerTlvnCap::Activate(bool on) {
    if (on) {
        if (!Initialize())
            return false;
        InitCaptureParameters();
    } else {
        Close();
    }
    return true;
}

// Common to the normal preview and the grab preview, which differ in the host flag. _state changes
// only after both Prepare and Start have succeeded; StartGrabPreview then replaces kPreviewing by
// its own state.
bool CapturerTlvnCap::StartPreviewMode(bool grab) {
    if (!Initialize())
        return false;
    // A running capture is ended properly first, which may include rendering its file, before the
    // engine is set up for preview.
    StopCapture();
    _control->PutCaptureParameter(PRMID_HostFlag, grab ? 1 : 0);
    ReleaseSceneDetector();
    if (IsType(CLSID_CapturerDV) && _preview_control) {
        Settings* settings = GetSettings();
        _preview_control->PutPreviewParameter(PRMID_PreviewDuringCapture,
                                              settings && settings->GetDvAudioPreviewEnable() ? 2 : 1);
    }
    if (FAILED(_control->Prepare(kCapturePreview)))
        return false;
    if (FAILED(_control->Start()))
        return false;
    RedrawPreview();
    _state = kPreviewing;
    return true;
}

bool CapturerTlvnCap::StartPreview() {
    if (_state == kPreviewing)
        return true;
    if (!_preview_window)
        return false;
    return StartPreviewMode(false);
}

bool CapturerTlvnCap::StopPreview() {
    if (_state == kIdle)
        return true;
    if (!_control)
        return false;
    _control->Stop();
    _state = kIdle;
    return true;
}

bool CapturerTlvnCap::StopGrabPreview() {
    return StopPreview();
}

// Grabbing works with the high preset, which overwrites _capture_format. InitCaptureParameters has
// to follow to bring that format to the engine before the preview starts.
bool CapturerTlvnCap::StartGrabPreview() {
    if (_state == kGrabPreview)
        return true;
    if (!Initialize())
        return false;
    BuildHighPreset(_capture_format);
    InitCaptureParameters();
    if (!StartPreviewMode(true))
        return false;
    _state = kGrabPreview;
    return true;
}

// The name of the intermediate recording of a capture that is transcoded afterwards: the target's
// name with the extension ".avi", made unique so that no file of the user's is written over (and
// later deleted). The number goes in brackets: a title ending in "_" and digits names a further
// file of a split capture, which the capture's own files would then count and delete.
std::string IntermediateCaptureName(const std::string& target) {
    // "film.mpg" gives "film.avi"; if that exists, "film (1).avi" is tried, then "film (2).avi"
    // and so on.
    std::filesystem::path path(target);
    path.replace_extension(".avi");
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return path.string();
    const std::filesystem::path stem = path.parent_path() / path.stem();
    for (int n = 1;; ++n) {
        std::filesystem::path candidate = stem;
        // The number is appended to the stem with +=, so dots in the title survive: "film.v2"
        // becomes "film.v2 (1).avi".
        candidate += " (" + std::to_string(n) + ").avi";
        if (!std::filesystem::exists(candidate, error))
            return candidate.string();
    }
}

// Sets up and starts a recording. InitCaptureParameters must come before the file name is chosen,
// since it decides about _transcode. The scene detector and the frame baselines can only follow
// once the engine runs, and _state becomes kCapturing at the very end. Any failure before that
// returns false with the device idle.
bool CapturerTlvnCap::StartCapture() {
    if (!Initialize())
        return false;
    StopPreview();
    Settings* settings = GetSettings();
    const bool preview = settings && settings->GetPreviewDuringCapture() != 0;
    if (!preview)
        if (CaptureShell* shell = GetCaptureShell())
            shell->ShowPlayerVideo(false);
    InitCaptureParameters();
    if (_preview_control) {
        LONG mode = 0;
        // A DV device has three settings: 0 without preview, 1 for picture alone and 2 when its
        // sound is to be heard as well. Other devices use 2 or 0.
        if (IsType(CLSID_CapturerDV))
            mode = !preview ? 0 : (settings && settings->GetDvAudioPreviewEnable() ? 2 : 1);
        else
            mode = preview ? 2 : 0;
        _preview_control->PutPreviewParameter(PRMID_PreviewDuringCapture, mode);
    }
    std::string name = GetCaptureFileName();
    // _capture_format keeps the name of the final file and _intermediate_format gets the file the
    // engine writes. The two names are the same unless the capture is transcoded.
    _capture_format.SetName(name);
    if (_transcode)
        name = IntermediateCaptureName(name);
    _intermediate_format.SetName(name);
    const std::u16string wide = Utf8ToUtf16(name);
    BSTR engine_name = SysAllocString(wide.c_str());
    _control->put_CaptureFileName(engine_name);
    SysFreeString(engine_name);
    _transcode_cancelled = 0;
    // The name of an earlier intermediate file is forgotten here, so DeleteTemporaryFile has to be
    // called before the next capture starts.
    _temporary_file.clear();
    _control->PutCaptureParameter(PRMID_HostFlag, 0);
    ReleaseSceneDetector();
    if (const HRESULT prepared = _control->Prepare(kCaptureRecord); FAILED(prepared)) {
        TracePrintf("CapturerTlvnCap::StartCapture - the engine cannot prepare the recording (%08X)\n",
                    static_cast<unsigned>(prepared));
        return false;
    }
    // A recording that does not start is a failed capture: the device stays idle.
    if (FAILED(_control->Start())) {
        TracePrintf("CapturerTlvnCap::StartCapture - the engine did not start recording\n");
        _control->Stop();
        return false;
    }
    if (SUCCEEDED(_control->FindInterface(
            &ISceneDetect::kIid, reinterpret_cast<IUnknown**>(_scene_detector.ReleaseAndGetAddressOf()))) &&
        _scene_detector) {
        // Scene detection stays off unless the engine reports a nonzero value for the parameter
        // read below and there are settings to take the mode from.
        LONG mode = kSceneOff;
        LONG by_content = 0;
        if (ReadParameter(PRMID_IntraFrameFormat, by_content) && by_content != 0 && settings) {
            mode = settings->GetSceneDetect();
            // Mode 0 on a device that cannot do it is replaced by mode 1, in the settings too, so
            // that the user sees the mode really in use.
            if (mode == 0 && !IsSceneDetectModeSupported(0)) {
                settings->SetSceneDetect(1);
                mode = 1;
            }
        }
        _scene_detector->SetMode(mode);
        const int seconds = settings ? settings->GetSubdivideSeconds() : 10;
        // The detector counts in frames: 10 seconds at 25 frames per second make an interval of
        // 250.
        _scene_detector->SetInterval(seconds * Timecode::GetFramesPerSecond());
        _scene_detector->Reset(1);
    } else {
        _scene_detector = nullptr;
    }
    RedrawPreview();
    _start_time = timeGetTime();
    // The baselines must be 0 for this call, because GetCaptureCounters subtracts them; its result
    // then becomes the new baseline. If the engine starts with 120 captured and 3 lost, these are
    // 123 and 3. At 620 captured and 5 lost, the capture has 625 - 123 = 502 frames, 2 of them
    // dropped. _start_time is set before, as the fallback count uses it.
    _frames_baseline = _dropped_baseline = 0;
    int32_t frames = 0, dropped = 0;
    GetCaptureCounters(frames, dropped);
    _frames_baseline = frames;
    _dropped_baseline = dropped;
    _state = kCapturing;
    return true;
}

// Ends the recording and, if it was an intermediate one, renders the target before returning, so
// the call can take long. False means that the engine control is gone, the recording was not found
// or the rendering could not start. A rendering that fails or is cancelled later still returns
// true, with the recording as the captured file.
bool CapturerTlvnCap::StopCapture() {
    if (_state != kCapturing)
        return true;
    if (!_control)
        return false;
    if (_scene_detector)
        _scene_detector->Reset(0);
    _control->Stop();
    _state = kIdle;
    if (_transcode) {
        const std::string recording = _intermediate_format.GetName();
        std::error_code error;
        if (!std::filesystem::exists(recording, error))
            return false;
        // A rendering that cannot start leaves the recording as the user's capture, as a failed one does.
        const auto keep_recording = [&] {
            _transcoder.reset();
            _capture_file_name = recording;
            _capture_format.SetName(recording);
            FileLog log;
            log.AddFile(recording);
            log.Save();
            return false;
        };
        _transcoder = std::make_unique<Transcoder>();
        if (!_transcoder->Start(_intermediate_format, _capture_format))
            return keep_recording();
        TracePrintf("CapturerTlvnCap::StopCapture - Starting Transcoder\n");
        _transcode_cancelled = 0;
        _transcode_failure_told = false;
        if (!_transcoder->Run())
            return keep_recording();
        // A short rendering may finish within this pause, and then no progress dialog appears.
        Sleep(200);
        if (_transcoder->IsRunning()) {
            TracePrintf("CapturerTlvnCap::StopCapture - Transcoder running\n");
            ProgressDlg dialog(Text(ids::kCaptureTranscodeTitle), Text(ids::kCaptureTranscodeText), this,
                               nullptr);
            dialog.DoModal();
            // Where no dialog could be shown (or it closed early), the rendering still runs: it is
            // waited for, and only a cancel cuts it short.
            while (!_transcode_cancelled && _transcoder->IsRunning())
                Sleep(100);
        }
        // The outcome has to be read before the transcoder is destroyed in the lines below.
        const bool failed = _transcoder->HasFailed();
        const HRESULT failure = _transcoder->GetError();
        _transcoder.reset();
        const std::string target = _capture_format.GetName();
        const bool cancelled = _transcode_cancelled != 0;
        // The rendering counts as done only if it was not cancelled, reported no failure and the
        // target file exists. In every other case the recording takes over as the capture.
        if (cancelled || failed || !std::filesystem::exists(target, error)) {
            // The recording stays the user's capture; only what the transcoding left of the target goes.
            std::filesystem::remove(target, error);
            // A rendering that failed before its dialog could tell it is told here.
            if (!cancelled && !_transcode_failure_told)
                ShowMessageBox(TranscodeFailureText(target, failure, recording), Text(ids::kCaptureTranscodeTitle),
                               MB_OK | MB_ICONERROR);
            _capture_file_name = recording;
            _capture_format.SetName(recording);
            // Set for a failure as well as for a cancel; GetSceneDetectMode then answers 0.
            _transcode_cancelled = 1;
        } else {
            // The recording is only noted here and not deleted yet; DeleteTemporaryFile removes it
            // later.
            _temporary_file = recording;
        }
    }
    FileLog log;
    // The log gets the file the user keeps, so this comes after the rendering has settled whether
    // that is the target or the recording.
    log.AddFile(GetCaptureFileName());
    log.Save();
    return true;
}

void CapturerTlvnCap::DeleteTemporaryFile() {
    if (_temporary_file.empty())
        return;
    // Windows does not delete a file that is open without delete sharing, so the shell first has
    // to let go of its media files.
    if (CaptureShell* shell = GetCaptureShell())
        shell->ReleaseMediaFiles();
    std::error_code error;
    std::filesystem::remove(_temporary_file, error);
    _temporary_file.clear();
}

// Called for the progress dialog that StopCapture opens. It polls the transcoder ten times a
// second, until the rendering ends or is cancelled, and measures progress against the number of
// captured frames.
void CapturerTlvnCap::TranscoderProgress(ProgressDlg* dialog) {
    if (_transcoder) {
        int32_t frames = 0, dropped = 0;
        GetCaptureCounters(frames, dropped);
        dialog->SetRange(0, frames);
        TracePrintf("TranscoderProgress: Captured count is %d\n", frames);
        while (_transcoder->IsRunning() && !_transcode_cancelled) {
            dialog->SetProgress(_transcoder->GetPosition());
            Sleep(100);
        }
        // A rendering that failed is told over the dialog, which then closes as a cancel.
        if (!_transcode_cancelled && _transcoder->HasFailed()) {
            SetJobText(dialog, TranscodeFailureText(_capture_format.GetName(), _transcoder->GetError(),
                                                    _intermediate_format.GetName()));
            // Tells StopCapture that the user has already seen the failure, so that no second
            // message appears. ReportJobDone takes the place of the message posted below.
            _transcode_failure_told = true;
            ReportJobDone(dialog, true);
            return;
        }
    }
    dialog->PostMessage(MSG_PROGRESS_DONE, 0, 0);
}

void CapturerTlvnCap::SetCaptureFileName(const std::string& name) {
    _capture_file_name = name;
}

bool CapturerTlvnCap::SetMaxCaptureSeconds(int seconds) {
    // A negative number means no limit and is stored as INT32_MAX. Zero is stored as it is, but
    // IsCaptureTimeUp takes it as no limit as well.
    _time_limit = seconds < 0 ? INT32_MAX : seconds;
    return true;
}

// Also true when nothing is being captured, so a loop that waits for the time to be up ends when
// the capture has stopped for another reason.
bool CapturerTlvnCap::IsCaptureTimeUp() {
    if (_state != kCapturing)
        return true;
    if (_time_limit <= 0 || _time_limit == INT32_MAX)
        return false;
    // The product is worked out in 64 bits, because limits above 2147483 seconds would not fit
    // into 32 bits as milliseconds. A limit of 90 seconds is reached at 90000.
    return static_cast<int64_t>(timeGetTime() - _start_time) >= static_cast<int64_t>(_time_limit) * 1000;
}

// S_OK is also the answer when there is no engine control or the result cannot be read, so it does
// not prove that a recording went well.
HRESULT CapturerTlvnCap::GetRecordingResult() {
    LONG result = S_OK;
    return _control && SUCCEEDED(_control->GetCaptureParameter(PRMID_RecordingResult, &result)) ? HRESULT(result)
                                                                                                   : S_OK;
}

// Counts since StartCapture: frames includes the dropped ones. False, with both outputs untouched,
// when there is no engine control.
bool CapturerTlvnCap::GetCaptureCounters(int32_t& frames, int32_t& dropped) {
    if (!_control)
        return false;
    LONG captured = 0, lost = 0;
    _control->GetCaptureParameter(PRMID_FramesCaptured, &captured);
    if (FAILED(_control->GetCaptureParameter(PRMID_FramesDropped, &lost))) {
        // An engine that does not report dropped frames gets an estimate from the time elapsed,
        // without the baselines and with no losses.
        frames = Timecode::MillisecondsToFrames(static_cast<int32_t>(timeGetTime() - _start_time));
        dropped = 0;
    } else {
        dropped = lost - _dropped_baseline;
        frames = captured + lost - _frames_baseline;
    }
    return true;
}

void CapturerTlvnCap::GrabFrame(RefPtr<Dib>& out) {
    // The result is cleared first, so the caller gets null on any failure. The engine fills a
    // packed bitmap into a buffer of kGrabBytes, and the picture is marked 16:9 or 4:3 by the
    // engine's aspect setting.
    out = nullptr;
    if (!_control)
        return;
    std::vector<unsigned char> buffer(kGrabBytes);
    if (FAILED(_control->GrabFrame(static_cast<LONG>(buffer.size()), buffer.data())))
        return;
    LONG aspect = 0;
    ReadParameter(PRMID_AspectRatio, aspect);
    RefPtr<Dib> dib = CreateDibFromPackedDib(buffer.data(), buffer.size());
    if (!dib)
        return;
    dib->SetAspectRatio(aspect == 1 ? 16.0 / 9.0 : 4.0 / 3.0, true);
    out = dib;
}

// The base class keeps the window, which StartPreview requires. The engine draws from the top left
// corner of that window, so only the width and height of rect are sent. A null window takes the
// owner away from the engine.
void CapturerTlvnCap::SetPreviewWindow(CWnd* window, const RECT& rect) {
    Capturer::SetPreviewWindow(window, rect);
    if (!_preview_control)
        return;
    _preview_control->put_OwnerWnd(reinterpret_cast<OAHWND>(window ? window->GetSafeHwnd() : nullptr));
    _preview_control->PutPreviewParameter(PRMID_PreviewLeft, 0);
    _preview_control->PutPreviewParameter(PRMID_PreviewTop, 0);
    _preview_control->PutPreviewParameter(PRMID_PreviewWidth, rect.right - rect.left);
    _preview_control->PutPreviewParameter(PRMID_PreviewHeight, rect.bottom - rect.top);
}

void CapturerTlvnCap::RedrawPreview() {
    if (_preview_control)
        _preview_control->Redraw();
}

void CapturerTlvnCap::OnPreviewMoved(int, int) {
    // Redrawing makes sense only while the engine runs, so closed and idle states are left out
    // here and in OnPreviewPainted.
    if (_state != kClosed && _state != kIdle)
        RedrawPreview();
}

void CapturerTlvnCap::OnPreviewPainted(int, int) {
    if (_state != kClosed && _state != kIdle)
        RedrawPreview();
}

void CapturerTlvnCap::GetStartTimecode(int32_t& out) {
    out = 0;
    LONG frames = 0;
    if (_scene_detector && SUCCEEDED(_scene_detector->GetStartTimecode(&frames)))
        out = frames;
}

// Gives 0 for no detection, 2 for a device that knows the scene flag parameter and 1 for the rest.
// A detector whose mode cannot be read counts as switched on.
int CapturerTlvnCap::GetSceneDetectMode() {
    if (!_scene_detector || _transcode_cancelled)
        return 0;
    LONG flag = 0;
    if (ReadParameter(kVr10SceneFlag, flag))
        return 2;
    LONG mode = 0;
    if (SUCCEEDED(_scene_detector->GetMode(&mode)) && mode == kSceneOff)
        return 0;
    return 1;
}

bool CapturerTlvnCap::SplitScene() {
    return _scene_detector && SUCCEEDED(_scene_detector->MarkScene());
}

// Takes the next detected scene from the engine: its picture goes into dib and its frame number
// into scene. The bits belong to the detector, so they are copied before NextScene moves on. The
// scene is used up even if the bitmap could not be created.
bool CapturerTlvnCap::GetNextSceneFrame(Dib* dib, int32_t& scene) {
    if (!_scene_detector || !dib)
        return false;
    BITMAPINFOHEADER* header = nullptr;
    BYTE* bits = nullptr;
    LONG frame = -1;
    if (_scene_detector->GetScene(&header, &bits, &frame) != S_OK || !header || !bits)
        return false;
    // The height of a bitmap header is negative for pictures stored top down, hence the absolute
    // value.
    const bool loaded = dib->Create(header->biWidth, std::abs(header->biHeight), header->biBitCount);
    // biSizeImage may be 0 for an uncompressed bitmap, and the size of dib is used then. Taking
    // the smaller size keeps the copy within the destination.
    if (loaded)
        std::memcpy(
            dib->Bits(), bits,
            std::min<size_t>(header->biSizeImage ? header->biSizeImage : dib->ImageSize(), dib->ImageSize()));
    scene = frame;
    _scene_detector->NextScene();
    return loaded;
}

bool CapturerTlvnCap::IsSceneDetectModeSupported(int mode) {
    if (mode == 3)
        return true;
    // The settings and the engine number the methods differently: modes 0, 1, 2 and 4 are the
    // engine's 1, 2, 3 and 4. Mode 3 was answered above, and an unknown mode becomes -1, which is
    // not supported.
    const LONG wanted = mode == 0 ? 1 : mode == 1 ? 2 : mode == 2 ? 3 : mode == 4 ? 4 : -1;
    if (_control)
        return wanted > 0 && Has(ValuesOf(_control.Get(), PRMID_SceneDetectMethod), wanted);
    return IsType(CLSID_CapturerDV) && (mode == 0 || mode == 1 || mode == 2 || mode == 4);
}

// ---- Audio ------------------------------------------------------------------------------------------

void CapturerTlvnCap::SetAudioPreview(bool, bool audio) {
    _capture_format.SetAudioEnabled(audio);
    _intermediate_format.SetAudioEnabled(audio);
    if (_control)
        _control->PutCaptureParameter(PRMID_HostLevel, audio ? 2 : 0);
}

bool CapturerTlvnCap::SetAudioDevice(const std::string& device, const std::string& input) {
    // Without an audio interface the choice is remembered, but the result is false because nothing
    // was switched.
    if (!_audio_control) {
        _audio_device = device;
        _audio_input = input;
        return false;
    }
    // The engine knows the device by its own name, so the displayed name is exchanged for it. The
    // input follows after " : ", the form that GetAudioInputInfo takes apart again.
    std::string source = device == GetDeviceName() ? _engine_name : device;
    if (!input.empty())
        source += " : " + input;
    const std::u16string wide = Utf8ToUtf16(source);
    BSTR text = SysAllocString(wide.c_str());
    const bool done = SUCCEEDED(_audio_control->SetAudioSource(text));
    SysFreeString(text);
    if (done) {
        _audio_device = device;
        _audio_input = input;
    }
    return done;
}

// Without an audio interface the device counts as its own single input, which GetAudioInputInfo
// describes at index 0. A failed query gives 0.
int CapturerTlvnCap::GetAudioInputCount() {
    ULONG count = 0;
    if (!_audio_control)
        return 1;
    if (FAILED(_audio_control->get_AudioSourceCount(&count)))
        return 0;
    return static_cast<int>(count);
}

bool CapturerTlvnCap::GetAudioInputInfo(int index, std::string& device, std::string& input, int& id) {
    if (!_audio_control) {
        if (index != 0)
            return false;
        device = GetDeviceName();
        input.clear();
        id = 0;
        return true;
    }
    BSTR name = nullptr;
    ULONG type = 0;
    if (index < 0 || FAILED(_audio_control->GetAudioSourceInfo(static_cast<ULONG>(index), &name, &type)))
        return false;
    const std::string text = FromBstr(name);
    // The last colon separates device and input, so a device name may contain one itself: "Card: A
    // : Line" gives "Card: A" and "Line". Without a colon the whole text is the device and the
    // input is empty.
    const size_t colon = text.rfind(':');
    device = Trim(colon == std::string::npos ? text : text.substr(0, colon));
    input = colon == std::string::npos ? std::string() : Trim(text.substr(colon + 1));
    if (device == _engine_name)
        device = GetDeviceName();
    id = static_cast<int>(type);
    return true;
}

// Picks the sound source for a newly chosen device. The device itself is used when there is no
// engine control yet or when the source kind reads 2 or 3. Otherwise the inputs are searched by
// name, and the first input is the last resort.
void CapturerTlvnCap::SelectDefaultAudioInput() {
    std::string device, input;
    LONG mode = 0;
    if (!_control) {
        device = GetDeviceName();
    } else if (ReadParameter(PRMID_AudioSourceKind, mode) && (mode == 2 || mode == 3)) {
        device = GetDeviceName();
    } else {
        const int count = GetAudioInputCount();
        int chosen = -1;
        std::vector<std::pair<std::string, std::string>> inputs;
        for (int i = 0; i < count; ++i) {
            std::string d, in;
            int id = 0;
            if (!GetAudioInputInfo(i, d, in, id))
                d.clear(), in.clear();
            // An input that cannot be read is added as an empty pair, so positions in this list
            // stay equal to the engine's input numbers. If such an entry gets chosen, the empty
            // device means that nothing is set.
            inputs.emplace_back(d, in);
        }
        for (size_t i = 0; i < inputs.size() && chosen < 0; ++i) {
            const std::string lower = Lower(inputs[i].second);
            // A line input comes first, but one that also mentions "phone" is skipped; "aux" is
            // tried only if no line input was found.
            if (Contains(lower, "line") && !Contains(lower, "phone"))
                chosen = static_cast<int>(i);
        }
        for (size_t i = 0; i < inputs.size() && chosen < 0; ++i)
            if (Contains(Lower(inputs[i].second), "aux"))
                chosen = static_cast<int>(i);
        if (chosen < 0 && !inputs.empty())
            chosen = 0;
        if (chosen >= 0) {
            device = inputs[static_cast<size_t>(chosen)].first;
            input = inputs[static_cast<size_t>(chosen)].second;
        }
    }
    if (!device.empty())
        SetAudioDevice(device, input);
}

// Both meters are read before anything is stored, so on failure left and right keep their old
// values. GetBalanceAndVolume works the same way.
bool CapturerTlvnCap::GetRecordLevels(int& left, int& right) {
    LONG l = 0, r = 0;
    if (!_audio_control || FAILED(_audio_control->GetAudioControlParameter(PRMID_AudioMeterValue1, &l)) ||
        FAILED(_audio_control->GetAudioControlParameter(PRMID_AudioMeterValue2, &r)))
        return false;
    left = l;
    right = r;
    return true;
}

bool CapturerTlvnCap::GetBalanceAndVolume(int& balance, int& volume) {
    LONG b = 0, v = 0;
    if (!_audio_control || FAILED(_audio_control->GetAudioControlParameter(PRMID_AudioPan, &b)) ||
        FAILED(_audio_control->GetAudioControlParameter(PRMID_AudioMixLevel, &v)))
        return false;
    balance = b;
    volume = v;
    return true;
}

void CapturerTlvnCap::SetAudioBalanceAndVolume(int balance, int volume) {
    if (!_audio_control)
        return;
    _audio_control->PutAudioControlParameter(PRMID_AudioMixLevel, volume);
    if (FAILED(_audio_control->PutAudioControlParameter(PRMID_AudioPan, balance)))
        TracePrintf("CapturerTlvnCap::SetAudioBalanceAndVolume failed\n");
}

// Adjustable means that the engine reports 0 for the mono parameter and that the pan can be read;
// a parameter that cannot be read makes the answer no.
bool CapturerTlvnCap::IsRecordLevelAdjustable() {
    LONG fixed = 1, balance = 0;
    return _audio_control && SUCCEEDED(_audio_control->GetAudioControlParameter(PRMID_AudioMono, &fixed)) &&
           fixed == 0 && SUCCEEDED(_audio_control->GetAudioControlParameter(PRMID_AudioPan, &balance));
}

bool CapturerTlvnCap::HasVolumeControl() {
    LONG volume = 0;
    return _audio_control &&
           SUCCEEDED(_audio_control->GetAudioControlParameter(PRMID_AudioMixLevel, &volume));
}

// ---- Video ------------------------------------------------------------------------------------------

int CapturerTlvnCap::SelectVideoInput(int kind) {
    Capturer::SelectVideoInput(kind);
    if (_video_control) {
        // Kinds 0 to 2 are passed on unchanged, 5 is the second source of type 0, 7 is type 3, and
        // anything else is sent as type 4. The kind is returned even if the engine refused the
        // source.
        LONG type = 4, index = 0;
        switch (kind) {
            case 0:
            case 1:
            case 2:
                type = kind;
                break;
            case 5:
                type = 0, index = 1;
                break;
            case 7:
                type = 3;
                break;
            default:
                break;
        }
        _video_control->SetVideoSource(type, index);
    }
    return kind;
}

// Asks by reading the value: a parameter the device lacks fails. The limit of 10 in this and the
// following methods is the number of entries in kVideoParameters and has to grow with that table.
bool CapturerTlvnCap::IsVideoParameterAvailable(int k) {
    LONG value = 0;
    return k >= 0 && k < 10 && _video_control &&
           SUCCEEDED(_video_control->GetVideoControlParameter(kVideoParameters[k], &value));
}

// Returns the value that was set, or 0 if the index is out of range, there is no video interface
// or the engine refused it.
int CapturerTlvnCap::SetVideoParameter(int k, int value) {
    if (k < 0 || k >= 10 || !_video_control)
        return 0;
    if (FAILED(_video_control->PutVideoControlParameter(kVideoParameters[k], value)))
        return 0;
    return value;
}

int CapturerTlvnCap::GetVideoParameterMax(int k) {
    LONG minimum = 0, maximum = 0, step = 0;
    if (k >= 0 && k < 10 && _video_control &&
        SUCCEEDED(
            _video_control->GetVideoControlParameterRange(kVideoParameters[k], &minimum, &maximum, &step)))
        return maximum;
    // The base class supplies the limit when the engine cannot, as in the minimum and default
    // methods below.
    return Capturer::GetVideoParameterMax(k);
}

int CapturerTlvnCap::GetVideoParameterMin(int k) {
    LONG minimum = 0, maximum = 0, step = 0;
    if (k >= 0 && k < 10 && _video_control &&
        SUCCEEDED(
            _video_control->GetVideoControlParameterRange(kVideoParameters[k], &minimum, &maximum, &step)))
        return minimum;
    return Capturer::GetVideoParameterMin(k);
}

int CapturerTlvnCap::GetVideoParameterDefault(int k) {
    LONG value = 0;
    if (k >= 0 && k < 10 && _video_control &&
        SUCCEEDED(_video_control->GetVideoControlParameterDefault(kVideoParameters[k], &value)))
        return value;
    return Capturer::GetVideoParameterDefault(k);
}

// An open device is judged by whether it has a device control interface; before that only the type
// can be asked.
bool CapturerTlvnCap::IsDvDevice() {
    if (_state != kClosed)
        return _device_control != nullptr;
    return IsType(CLSID_CapturerDV) || IsType(CLSID_CapturerMicroMV);
}

bool CapturerTlvnCap::IsDeviceAvailable() {
    // With an engine control its status decides. Otherwise the manager is asked by device type,
    // which creates the engine if this is its first use.
    if (_control) {
        ULONG status = 0;
        return SUCCEEDED(_control->get_Status(&status)) && status != kCapturerDeviceAbsent;
    }
    ITlvnCaptureManager2* engine = GetTlvnCapture();
    LONG available = 0;
    return engine && SUCCEEDED(engine->IsAvailable(_device_type, &available)) && available != 0;
}

bool CapturerTlvnCap::SupportsVcrInput() {
    LONG value = 0;
    return ReadParameter(PRMID_VcrInput, value);
}

// ---- The TV tuner -----------------------------------------------------------------------------------

bool CapturerTlvnCap::InitTuner() {
    // Prepares the tuner with the stored country and channel. Each step needs the one before, and
    // any failure returns false; _channel is changed only once the engine has accepted the
    // channel.
    if (!HasTunerInput())
        return false;
    if (!_tuner_control && _control)
        _control->QueryInterface(ITlvnCaptureTunerControl::kIid, _tuner_control.ReleaseAndGetVoidAddress());
    if (!_tuner_control)
        return false;
    Settings* settings = GetSettings();
    int country = 1;
    if (settings) {
        const std::string text =
            settings->GetString(HKEY_LOCAL_MACHINE, "Software\\Talverne Systems", "TVCountry", "1", false);
        // atoi gives 0 for a text that is not a number, and country 1 is then used, the same as
        // when no value is stored.
        country = std::atoi(text.c_str());
        if (country == 0)
            country = 1;
    }
    if (FAILED(_tuner_control->SetTunerMode(1)) || FAILED(_tuner_control->SetCountryCode(country)))
        return false;
    LONG minimum = 0, maximum = 0;
    if (FAILED(_tuner_control->GetAvailableChannelRange(&minimum, &maximum)))
        return false;
    _min_channel = minimum;
    _max_channel = maximum;
    int channel = settings ? settings->GetCurrentTvChannel() : minimum;
    // The stored channel may come from another device or country, so a number outside the range
    // found just now is replaced by the lowest channel.
    if (!IsTvChannelInRange(channel))
        channel = minimum;
    if (FAILED(_tuner_control->SetChannel(channel)))
        return false;
    _channel = channel;
    return true;
}

// A channel out of range is not sent to the tuner. The result tells whether the wanted channel is
// the current one, and a new channel is stored in the settings for the next session.
bool CapturerTlvnCap::SetTvChannel(int channel) {
    if (!_tuner_control)
        return false;
    if (IsTvChannelInRange(channel)) {
        if (FAILED(_tuner_control->SetChannel(channel)))
            return false;
        _channel = channel;
        if (Settings* settings = GetSettings())
            settings->SetCurrentTvChannel(channel);
    }
    return _channel == channel;
}

// The tuner's own property pages are a dialog of the platform's tuner filter, which this system's
// tuners do not have; the stored settings are applied again instead.
void CapturerTlvnCap::ShowTunerProperties() {
    if (_tuner_control)
        InitTuner();
}

// ---- Notifications ----------------------------------------------------------------------------------

HRESULT CapturerTlvnCap::Notification::QueryInterface(REFIID iid, void** object) {
    // Follows the COM rules: a successful query adds a reference, and an unknown interface clears
    // the caller's pointer.
    if (!object)
        return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, ITlvnCaptureNotification::kIid)) {
        *object = static_cast<ITlvnCaptureNotification*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// Receives the engine's events and hands them on with PostMessage, which does not wait, so the
// engine is not held up by the window's work. wParam is 1 for a 16:9 picture and 0 otherwise;
// lParam tells what happened. A missing window just means that the event is dropped.
HRESULT CapturerTlvnCap::OnEvent(GUID, ULONG event_id) {
    if (event_id == kCaptureEventStreamStopped || event_id == kCaptureEventWriteRefused) {
        // The capture graph stopped by itself: the window ends the capture and says why.
        if (_state != kCapturing)
            return S_OK;
        LONG aspect = 0;
        ReadParameter(PRMID_AspectRatio, aspect);
        if (CaptureWindowLink* link = GetCaptureWindowLink(false))
            if (CWnd* window = link->GetMessageWindow())
                window->PostMessage(kEventMessage, aspect == 1 ? 1 : 0,
                                    event_id == kCaptureEventWriteRefused ? kEngineWriteRefused : kEngineStopCondition);
        return S_OK;
    }
    if (event_id != 1 && event_id != 2)
        return S_OK;
    LONG aspect = 0;
    // Unlike for the stop events above, nothing is posted here if the aspect ratio cannot be read,
    // since the message is of use only with it.
    if (!ReadParameter(PRMID_AspectRatio, aspect))
        return S_OK;
    if (CaptureWindowLink* link = GetCaptureWindowLink(false))
        if (CWnd* window = link->GetMessageWindow())
            window->PostMessage(kEventMessage, aspect == 1 ? 1 : 0,
                                event_id == 1 && _state == kCapturing ? 1 : 0);
    return S_OK;
}

}  // namespace fw
