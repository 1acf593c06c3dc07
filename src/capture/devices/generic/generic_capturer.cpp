/*
 * Drives a DirectShow capture device that may have a crossbar and tuner, or may be a plain camera
 * with neither. DiscoverCrossbar runs lazily on the first source query and builds a routing table
 * of the video inputs; the source methods then list, report and switch inputs from that table.
 * PrepareSourceSubGraph rebuilds the front of the graph: it tears down the old one, enumerates
 * pins, reads capabilities, sets or matches formats, and splits video and sound into capture and
 * preview branches. These steps share member state and depend on their order, since the capability
 * records decide later formats and audio choices. ReleaseGraph forgets what was discovered, so the
 * next query looks again.
 */
#include "capture/devices/generic/generic_capturer.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "capture/framework/frame_rate_filter.h"
#include "common/graph/device_lookup.h"
#include "platform/object/utf.h"
#include "platform/system/registry.h"
#include "platform/system/user_folders.h"

namespace fw::capture {
namespace {

constexpr char kSettingsKey[] = "Software\\Talverne Systems\\IngestEngine";
constexpr size_t kLogLineBytes = 512;
// Counted without the terminator; the buffer in ApplyRegistryOverride is one character larger.
constexpr size_t kOverrideCharacters = 260;

FrameworkSettings GenericSettings() {
    FrameworkSettings settings;
    settings.newer_build = true;
    settings.preview_without_video_port = true;
    settings.map_mpeg_quality = true;
    settings.synchroniser_name = "TLVN AV Synchronizer";
    return settings;
}

// Yields 0 for a missing key, a missing value, a wrong type or a wrong size, so a caller can't
// tell these from a stored 0. For the log level, 0 means logging stays off.
DWORD ReadDword(const std::string& key_path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    const bool read = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                          ERROR_SUCCESS &&
                      type == REG_DWORD && size == sizeof value;
    RegCloseKey(key);
    return read ? value : 0;
}

// Allocates with SysAllocStringLen, so ownership passes to whoever receives the string, who must
// release it with SysFreeString.
BSTR NewBstr(const char* text) {
    const std::u16string wide = Utf8ToUtf16(text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

}  // namespace

CCapturerGeneric::CCapturerGeneric() : CRawCapture(GenericSettings()) {
    // Read once per object: a change in the registry takes effect for capturers constructed
    // afterwards.
    _log_level = static_cast<LONG>(ReadDword(kSettingsKey, "LogLevel"));
}

CCapturerGeneric::~CCapturerGeneric() {
    if (_log)
        std::fclose(_log);
}

// Hides the tuner control interface while no usable tuner is known and leaves the other interfaces
// to the base class. _tuner_available is worked out in DiscoverCrossbar, so the answer for this
// one interface depends on that having run.
HRESULT CCapturerGeneric::QueryInterface(REFIID iid, void** object) {
    if (iid == ITlvnCaptureTunerControl::kIid && !_tuner_available) {
        // COM callers expect the out pointer to be cleared on failure, and a null out pointer to
        // be reported as E_POINTER rather than as a missing interface.
        if (object)
            *object = nullptr;
        return object ? E_NOINTERFACE : E_POINTER;
    }
    return CRawCapture::QueryInterface(iid, object);
}

std::unique_ptr<CCaptureParamSet> CCapturerGeneric::CreateParamSet() {
    return std::make_unique<CCaptureGenericYUVParamSet>(this);
}

// ---- log

std::string CCapturerGeneric::SafeName(const std::string& friendly_name) {
    std::string safe;
    // The unsigned type matters: with a signed char, UTF-8 bytes from 0x80 up would be negative,
    // count as below 0x20 and be replaced. Here they pass unchanged. "USB/Cam: A" becomes
    // "USB_Cam_ A".
    for (unsigned char c : friendly_name) {
        // A device's name is outside text: keep it from naming another folder or key.
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
            c == '<' || c == '>' || c == '|')
            safe += '_';
        else
            safe += static_cast<char>(c);
    }
    // An empty name gives "_" and ".." gives "_..", so the result is never empty and never a
    // relative folder reference. ApplyRegistryOverride also uses it as the last part of a key
    // path.
    if (safe.empty() || safe == "." || safe == "..")
        safe = "_" + safe;
    return safe;
}

// A device called "USB: Cam" logs to "IngestEngine_USB_ Cam.txt" in the user's state folder.
std::string CCapturerGeneric::LogPath(const std::string& friendly_name) {
    std::string file = "IngestEngine_";
    file.append(SafeName(friendly_name));
    file.append(".txt");
    return (std::filesystem::path(GetUserFolder(UserFolder::kState, true)) / file).string();
}

void CCapturerGeneric::OpenLog() {
    // Repeated calls are harmless: an open log is kept, so a second discovery appends to it
    // instead of truncating the file.
    if (_log || _log_level == 0)
        return;
    // "wb" empties a log left by an earlier capturer for the same device name. Binary mode also
    // keeps the "\r\n" in the messages as written; text mode on Windows would turn it into
    // "\r\r\n".
    _log = std::fopen(LogPath(DeviceFriendlyName()).c_str(), "wb");
    if (_log)
        Log("Message Log Created for %s\r\n", DeviceFriendlyName().c_str());
}

// A printf-style call that does nothing until OpenLog has succeeded. Text from outside, such as
// device names, must be passed as an argument and not as the format, since a percent sign in it
// would be interpreted.
void CCapturerGeneric::Log(const char* format, ...) {
    // Any non-zero level logs.
    if (_log_level == 0 || !_log)
        return;
    char line[kLogLineBytes];
    va_list arguments;
    va_start(arguments, format);
    // Longer messages are cut at 511 characters plus the terminator; vsnprintf terminates the
    // buffer either way.
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    std::fputs(line, _log);
    // Flushing after each message keeps the last lines on disk if the process or a driver call
    // ends abruptly.
    std::fflush(_log);
}

// ---- devices

void CCapturerGeneric::SetQuirks() {
    // Matches parts of the friendly name. The flags are cleared first and the tests form one
    // else-if chain, so at most one quirk is set; a name containing two of the texts gets the
    // earlier one.
    const std::string& name = DeviceFriendlyName();
    _tuner_card_quirk = _satellite_quirk = _companion_audio_quirk = _wintv_quirk = _713x_quirk = false;
    if (name.find("ASUS TV7133") != std::string::npos)
        _tuner_card_quirk = true;
    else if (name.find("Talverne Lumo Sat Analog") != std::string::npos)
        _satellite_quirk = true;
    else if (name.find("ORVANE Corvid Stage Video Capture") != std::string::npos)
        _companion_audio_quirk = true;
    else if (name.find("Hauppauge WinTV Capture") != std::string::npos)
        _wintv_quirk = true;
    else if (name.find("713x BDA Analog Capture") != std::string::npos)
        _713x_quirk = true;
}

// Records the tuner, composite and S-Video inputs of a crossbar and notes which outputs matter for
// routing. It runs for both crossbars; main turns on most of the log messages. _found_tuner must
// already be settled, because it decides whether tuner inputs are counted.
void CCapturerGeneric::FillTable(Crossbar& crossbar, bool main) {
    // The table is capped at kMaxRoutes inputs; pins beyond that are not listed and so can't be
    // selected.
    const LONG inputs = std::min<LONG>(crossbar.inputs, static_cast<LONG>(kMaxRoutes));
    if (main && crossbar.inputs > static_cast<LONG>(kMaxRoutes))
        Log("Error: GetXBarProperties No of crossbar pins greater than supported\r\n");
    if (main)
        Log("Finding Input Video pins\r\n");
    for (LONG i = 0; i < inputs; ++i) {
        LONG related = -1;
        LONG physical = 0;
        if (FAILED(crossbar.crossbar->get_CrossbarPinInfo(TRUE, i, &related, &physical))) {
            if (main)
                Log("Error: GetXBarProperties couldn't get Crossbar info for pin %d\r\n", static_cast<int>(i));
            // A pin that can't be read is skipped without ending the scan. Entries carry their own
            // input number, so gaps in the table do no harm.
            continue;
        }
        if (physical == PhysConn_Video_Tuner) {
            // type_index numbers inputs within their own type. For composite, S-Video, composite
            // the entries get indexes 0, 0 and 1. The tuner counter advances only when a tuner
            // interface was found; otherwise the entry is recorded but tuners stays 0, which later
            // hides it.
            crossbar.table.push_back({i, kVideoSourceTuner, crossbar.tuners, related});
            if (_found_tuner) {
                ++crossbar.tuners;
                if (main)
                    Log("TV Tuner pin will be exposed\r\n");
            }
        } else if (physical == PhysConn_Video_Composite) {
            crossbar.table.push_back({i, kVideoSourceComposite, crossbar.composite++, related});
            if (main)
                Log("Composite pin found\r\n");
        } else if (physical == PhysConn_Video_SVideo) {
            crossbar.table.push_back({i, kVideoSourceSVideo, crossbar.svideo++, related});
            if (main)
                Log("S-Video pin found\r\n");
        }
    }
    // video_outputs counts the outputs offering analog video, and SetVideoSource refuses to work
    // when it is 0. If several outputs lead to an audio decoder, the last one is kept.
    for (LONG o = 0; o < crossbar.outputs; ++o) {
        EPin pin = crossbar.filter.GetOutputPin(static_cast<int>(o));
        if (pin.IsValid() && pin.OffersMajorType(MEDIATYPE_AnalogVideo))
            ++crossbar.video_outputs;
        LONG related = -1;
        LONG physical = 0;
        if (SUCCEEDED(crossbar.crossbar->get_CrossbarPinInfo(FALSE, o, &related, &physical)) &&
            physical == PhysConn_Audio_AudioDecoder)
            crossbar.audio_decoder_output = o;
    }
}

// Lets the registry correct the audio input paired with a video input, for drivers that report the
// wrong pairing. It edits entries already in the main table, so it must run after FillTable;
// inputs not in the table are ignored and the secondary table is left alone.
void CCapturerGeneric::ApplyRegistryOverride() {
    HKEY key = nullptr;
    std::string path = kSettingsKey;
    path.append("\\");
    path.append(SafeName(DeviceFriendlyName()));
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    // Registry strings need not be stored with a terminator. The zeroed extra character and the
    // bounded strnlen keep the text terminated even when the value fills all 260 characters.
    char text[kOverrideCharacters + 1] = {};
    DWORD size = kOverrideCharacters;
    DWORD type = 0;
    // A value longer than the buffer makes the query fail, so an oversized override is ignored as
    // a whole rather than applied in part.
    const bool read = RegQueryValueEx(key, "CrossbarOverride", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) ==
                          ERROR_SUCCESS &&
                      (type == REG_SZ || type == REG_EXPAND_SZ);
    RegCloseKey(key);
    const size_t length = strnlen(text, kOverrideCharacters);
    // Counting the terminator, between 3 and 260 characters.
    if (!read || length + 1 < 3)
        return;
    std::string list(text, length);
    // Entries are separated by semicolons. "2x4;3x5" yields "2x4" from position 0 to 3, then "3x5"
    // from position 4 to 7; start becomes 8, past the size of 7, and the loop ends. A trailing
    // semicolon just gives an empty piece that fails to parse.
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(';', start), list.size());
        int input = 0;
        int related = 0;
        // The format is input, the letter x, then related pin. %d reads decimal, so "0x4" means
        // input 0 with related pin 4 and not the hexadecimal number 4; %i would break this. Pieces
        // that don't give both numbers are skipped.
        if (std::sscanf(list.substr(start, end - start).c_str(), "%dx%d", &input, &related) == 2) {
            for (RoutingEntry& entry : _main.table) {
                if (entry.input != input)
                    continue;
                Log("Overriding routing table from registry input %d original %d new %d\r\n", input,
                    static_cast<int>(entry.related), related);
                // SetVideoSource routes this pin to the audio decoder whenever the input is
                // selected.
                entry.related = related;
                break;
            }
        }
        start = end + 1;
    }
}

// Finds the crossbars and tuner upstream of the device and fills the routing tables. Failures are
// not returned: callers see them as an empty table or a null crossbar.
void CCapturerGeneric::DiscoverCrossbar() {
    _main = Crossbar();
    _secondary = Crossbar();
    _secondary_present = false;
    _found_tuner = nullptr;
    // Called on each way out, including the failures. Setting _crossbar_known keeps a failed
    // discovery from being repeated at every query until ReleaseGraph clears it. A tuner counts as
    // available only if both a tuner interface and a tuner input on the main crossbar were found.
    const auto finish = [this] {
        _crossbar_known = true;
        _tuner_available = _main.tuners != 0 && _found_tuner;
        Log("TV Tuner interface supported? %d\r\n", _tuner_available ? 1 : 0);
    };
    if (FAILED(CreateGraph()) || !_builder) {
        Log("Error: CCapturerGeneric::GetXBarProperties InitGraph failed\r\n");
        finish();
        return;
    }
    OpenLog();
    SetQuirks();
    HRESULT hr = _builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, _device_filter.Get(),
                                         IAMStreamConfig::kIid, _stream_config.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) {
        Log("Error: GetXBarProperties Error 0x%X getting stream config\r\n", static_cast<unsigned>(hr));
        finish();
        return;
    }
    // Must come before FillTable, which reads _found_tuner. Failure is normal for a device without
    // a tuner and doesn't stop the search for a crossbar.
    hr = _builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, _device_filter.Get(), IAMTVTuner::kIid,
                                 _found_tuner.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        Log("Error: GetXBarProperties Couldn't find TV Tuner interface\r\n");
    hr = _builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, _device_filter.Get(), IAMCrossbar::kIid,
                                 _main.crossbar.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) {
        Log("Error: GetXBarProperties Error 0x%X getting crossbar assuming webcam\r\n", static_cast<unsigned>(hr));
        // Without a crossbar the device is treated as a camera: PrepareSourceSubGraph then leaves
        // its format as it is and adapts the graph through MatchKeptFormat, instead of setting a
        // video standard and size.
        _keep_device_format = true;
        finish();
        return;
    }
    // The crossbar interface alone gives no access to pins by media type, so its filter is fetched
    // too. The filter is also the starting point for finding a second crossbar further upstream.
    ComPtr<IBaseFilter> crossbar_filter;
    if (SUCCEEDED(_main.crossbar->QueryInterface(IBaseFilter::kIid, crossbar_filter.ReleaseAndGetVoidAddress())))
        _main.filter = EFilter(crossbar_filter.Get());
    hr = _main.crossbar->get_PinCounts(&_main.outputs, &_main.inputs);
    if (FAILED(hr)) {
        Log("Error: GetXBarProperties Error 0x%X getting pin counts from crossbar\r\n", static_cast<unsigned>(hr));
        finish();
        return;
    }
    FillTable(_main, true);
    ApplyRegistryOverride();
    // The conditions are checked in order: without the first crossbar's filter there is nowhere to
    // search from, and the secondary crossbar is marked present only once its pin counts are
    // known.
    if (crossbar_filter &&
        SUCCEEDED(_builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, crossbar_filter.Get(), IAMCrossbar::kIid,
                                          _secondary.crossbar.ReleaseAndGetVoidAddress())) &&
        SUCCEEDED(_secondary.crossbar->get_PinCounts(&_secondary.outputs, &_secondary.inputs))) {
        ComPtr<IBaseFilter> secondary_filter;
        if (SUCCEEDED(_secondary.crossbar->QueryInterface(IBaseFilter::kIid,
                                                          secondary_filter.ReleaseAndGetVoidAddress())))
            _secondary.filter = EFilter(secondary_filter.Get());
        _secondary_present = true;
        Log("Secondary TV Audio crossbar\r\n");
        FillTable(_secondary, false);
    }
    finish();
}

// Looks up by crossbar input pin number, not by position in the table. Returns null for pins that
// were skipped or are of another type, and the pointer is valid until the table is rebuilt.
const CCapturerGeneric::RoutingEntry* CCapturerGeneric::EntryForInput(LONG input) const {
    for (const RoutingEntry& entry : _main.table)
        if (entry.input == input)
            return &entry;
    return nullptr;
}

const char* CCapturerGeneric::SourceName(LONG type) const {
    switch (type) {
    case kVideoSourceComposite: return "Video Composite";
    case kVideoSourceSVideo: return "Video SVideo";
    case kVideoSourceTuner: return "Tuner";
    default: return "Invalid Pintype";
    }
}

HRESULT CCapturerGeneric::get_VideoSourceCount(ULONG* count) {
    if (!count)
        return E_POINTER;
    if (!_crossbar_known)
        DiscoverCrossbar();
    Log("Video Source Count %d\r\n", static_cast<int>(_main.table.size()));
    *count = static_cast<ULONG>(_main.table.size());
    return S_OK;
}

// On failure the three outputs are left untouched. On success the caller owns the returned name.
HRESULT CCapturerGeneric::GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) {
    if (!name || !type || !type_index) {
        Log("Error: GetVideoSourceInfo Invalid Inputs\r\n");
        return E_POINTER;
    }
    Log("Video sources --> \r\n");
    if (!_crossbar_known)
        DiscoverCrossbar();
    HRESULT hr = E_FAIL;
    for (const RoutingEntry& entry : _main.table) {
        if (entry.input != static_cast<LONG>(index))
            continue;
        // A tuner input is not offered when no tuner interface backs it or when the satellite
        // quirk is set.
        if (entry.type == kVideoSourceTuner && (_main.tuners == 0 || !_found_tuner || _satellite_quirk))
            continue;
        Log(entry.type == kVideoSourceComposite ? "Composite present \r\n"
            : entry.type == kVideoSourceSVideo  ? "S-Video present\r\n"
            : entry.type == kVideoSourceTuner   ? "Tuner present\r\n"
                                                : "unhandled source\r\n");
        *name = NewBstr(SourceName(entry.type));
        *type = entry.type;
        *type_index = entry.type_index;
        hr = S_OK;
        break;
    }
    Log("Video sources <-- 0x%X\r\n", static_cast<unsigned>(hr));
    return hr;
}

// Asks the hardware rather than remembering the last SetVideoSource call, so it also reflects
// routes made elsewhere. It fails when there is no crossbar or when the routed input is not in the
// table.
HRESULT CCapturerGeneric::GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) {
    Log("Current Video source -->\r\n");
    if (!name || !type || !type_index) {
        Log("GetCurrentVideoSourceInfo Invalid Inputs\r\n");
        return E_POINTER;
    }
    if (!_crossbar_known)
        DiscoverCrossbar();
    HRESULT hr = E_FAIL;
    if (_main.crossbar) {
        LONG routed = -1;
        bool have_routed = false;
        // Stops at the first analog video output that reports its route; further outputs are not
        // compared.
        for (LONG o = 0; o < _main.outputs && !have_routed; ++o) {
            EPin pin = _main.filter.GetOutputPin(static_cast<int>(o));
            if (pin.IsValid() && pin.OffersMajorType(MEDIATYPE_AnalogVideo) &&
                SUCCEEDED(_main.crossbar->get_IsRoutedTo(o, &routed)))
                have_routed = true;
        }
        const RoutingEntry* entry = have_routed ? EntryForInput(routed) : nullptr;
        if (entry) {
            Log(entry->type == kVideoSourceComposite ? "Composite\r\n"
                : entry->type == kVideoSourceSVideo  ? "S-Video\r\n"
                : entry->type == kVideoSourceTuner   ? "Tuner\r\n"
                                                     : "Invalid/not required pin type\r\n");
            *name = NewBstr(SourceName(entry->type));
            *type = entry->type;
            *type_index = entry->type_index;
            hr = S_OK;
        }
    }
    Log("Current Video source --> 0x%X\r\n", static_cast<unsigned>(hr));
    return hr;
}

// Selects an input by its type and its index within that type, as reported by GetVideoSourceInfo.
// Success depends on the main crossbar alone.
HRESULT CCapturerGeneric::SetVideoSource(LONG type, LONG type_index) {
    if (!_crossbar_known)
        DiscoverCrossbar();
    if (!_main.crossbar || _main.video_outputs == 0)
        return E_FAIL;
    // Tries each analog video output against the matching entries and stops at the first route
    // that works. A failed Route is stored in last and the search goes on, so the caller gets the
    // latest driver error, or its own initial E_FAIL if nothing matched.
    const auto route = [this](Crossbar& crossbar, LONG type, LONG type_index, const char* text, HRESULT* last) {
        for (LONG o = 0; o < crossbar.outputs; ++o) {
            EPin pin = crossbar.filter.GetOutputPin(static_cast<int>(o));
            if (!pin.IsValid() || !pin.OffersMajorType(MEDIATYPE_AnalogVideo))
                continue;
            for (const RoutingEntry& entry : crossbar.table) {
                if (entry.type != type || entry.type_index != type_index)
                    continue;
                // Compared with S_OK on purpose: CanRoute answers S_FALSE for an impossible route,
                // which SUCCEEDED would accept.
                if (crossbar.crossbar->CanRoute(o, entry.input) != S_OK)
                    continue;
                const HRESULT hr = crossbar.crossbar->Route(o, entry.input);
                if (FAILED(hr)) {
                    *last = hr;
                    continue;
                }
                Log(text, static_cast<int>(o), static_cast<int>(entry.input),
                    static_cast<int>(crossbar.audio_decoder_output), static_cast<int>(entry.related));
                // The sound has to follow the picture, so the input paired with the chosen video
                // input goes to the audio decoder. Its result doesn't affect the return value: the
                // video switch still counts if the sound can't be routed.
                if (crossbar.audio_decoder_output >= 0)
                    crossbar.crossbar->Route(crossbar.audio_decoder_output, entry.related);
                return true;
            }
        }
        return false;
    };
    HRESULT last = E_FAIL;
    if (!route(_main, type, type_index, "SetVideoSource Routing out %d in %d audio decoder %d related pin %d\r\n",
               &last))
        return last;
    // The second crossbar is switched with the same type and index after the main one has
    // succeeded. Its failure is dropped because it may have no matching input.
    if (_secondary_present) {
        HRESULT ignored = E_FAIL;
        route(_secondary, type, type_index,
              "SetVideoSource Secondary Routing out %d in %d audio decoder %d related pin %d\r\n", &ignored);
    }
    return S_OK;
}

// Only remembers the choice. The graph is not touched here; PrepareSourceSubGraph passes the name
// to the base class the next time it builds.
HRESULT CCapturerGeneric::SetAudioSource(BSTR name) {
    if (!name)
        return E_POINTER;
    _audio_source_changed = true;
    _audio_source_name = Utf16ToUtf8(name);
    // A name containing this capturer's own name means the sound should come from the capture
    // device itself, not from a separate audio filter.
    _own_audio_selected = _audio_source_name.find(CapturerName()) != std::string::npos;
    return S_OK;
}

// _own_audio is only ever raised here, never cleared. EnumeratePins and ReadVideoCapabilities
// raise it too, so the answer can change from false to true once the pins have been examined.
bool CCapturerGeneric::DeviceDeliversOwnAudio() {
    if (!_crossbar_known)
        DiscoverCrossbar();
    if (_companion_audio_quirk) {
        DeviceLookup companions(AM_KSCATEGORY_CAPTURE);
        if (companions.FindByNamePrefix("ORVANE Corvid Stage Audio"))
            _own_audio = true;
    }
    return _own_audio;
}

LONG CCapturerGeneric::AudioSourceKind() { return DeviceDeliversOwnAudio() ? 3 : 1; }

// Undoes what PrepareSourceSubGraph built but keeps the routing tables, so a rebuild needs no new
// discovery. It is also the first step of that method and must cope with a graph that is partly
// built or absent, hence the validity checks.
void CCapturerGeneric::TeardownGraph() {
    EndCaptureStreams();
    _video_capture_source = _video_preview_source = _audio_capture_source = _audio_preview_source = EPin();
    _video_capture_pin = _video_port_pin = _audio_capture_pin = _audio_preview_pin = EPin();
    _pins_known = false;
    // DirectShow doesn't let pins be disconnected while filters are running, so the graph is
    // stopped before the downstream filters are removed. The qualified call runs the CCapturer
    // version directly, whatever overrides exist.
    if (_graph.IsValid())
        CCapturer::Stop();
    if (_device_filter.IsValid())
        _device_filter.RemoveDownstream();
    if (_audio_filter.IsValid())
        _audio_filter.RemoveDownstream();
    _video_tee.Release();
    _audio_tee.Release();
    CRawCapture::TeardownGraph();
}

// The deeper counterpart of TeardownGraph: it also drops the crossbar, tuner and stream config
// interfaces and clears _crossbar_known, so the next source query runs discovery again.
void CCapturerGeneric::ReleaseGraph() {
    TeardownGraph();
    _main = Crossbar();
    _secondary = Crossbar();
    _secondary_present = false;
    _stream_config = nullptr;
    _found_tuner = nullptr;
    _crossbar_known = false;
}

// ---- pins and formats

namespace {

bool IsMpegSubtype(const GUID& subtype) {
    return subtype == MEDIASUBTYPE_MPEG2_VIDEO || subtype == MEDIASUBTYPE_MPEG1System ||
           subtype == MEDIASUBTYPE_MPEG1VideoCD || subtype == MEDIASUBTYPE_MPEG1Video ||
           subtype == MEDIASUBTYPE_MPEG2_TRANSPORT || subtype == MEDIASUBTYPE_MPEG2_PROGRAM;
}

// Shares no subtype with IsMpegSubtype. A format in neither list, such as a compressed camera
// format, sets no flag and is not recorded.
bool IsUncompressedSubtype(const GUID& subtype) {
    return subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_UYVY ||
           subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_IYUV || subtype == MEDIASUBTYPE_YV12;
}

// Asks the pin itself first and falls back to the graph builder's search of the filter. The result
// is null if both fail, so callers must test it.
ComPtr<IAMStreamConfig> ConfigOf(const EPin& pin, ICaptureGraphBuilder2* builder, IBaseFilter* filter,
                                 const GUID& major) {
    ComPtr<IAMStreamConfig> config;
    if (pin.IsValid() && SUCCEEDED(pin.RawQueryInterface(IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress())))
        return config;
    if (builder && filter)
        builder->FindInterface(&PIN_CATEGORY_CAPTURE, &major, filter, IAMStreamConfig::kIid,
                               config.ReleaseAndGetVoidAddress());
    return config;
}

}  // namespace

// Finds the device's pins, reads their capabilities and decides where the sound comes from. It
// returns false without a device, a builder, a video capture pin or a needed audio source;
// _pins_known is set only on the path that succeeds.
bool CCapturerGeneric::EnumeratePins() {
    _stream_seen = false;
    _uncompressed_seen = false;
    Log("Enumeration Phase --> \r\n");
    if (!_device_filter.IsValid() || !_builder)
        return false;
    // On failure pin and index keep their previous values, which lets the code below test them and
    // apply fallbacks. The FALSE argument accepts pins whether or not they are already connected.
    const auto find = [this](const GUID& category, const GUID* major, EPin* pin, int* index, EFilter& filter) {
        ComPtr<IPin> found;
        if (FAILED(_builder->FindPin(filter.Get(), PINDIR_OUTPUT, &category, major, FALSE, 0, &found)) || !found)
            return false;
        *pin = EPin(found.Get());
        *index = filter.GetPinIndex(PINDIR_OUTPUT, pin->Name().c_str());
        return true;
    };
    if (find(PIN_CATEGORY_VIDEOPORT, nullptr, &_video_port_pin, &_video_port_index, _device_filter)) {
        _video_port_present = true;
        _preview_without_video_port = false;
        Log("Video port pin found Index %d\r\n", _video_port_index);
    }
    if (find(PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, &_video_capture_pin, &_video_capture_index, _device_filter))
        Log("Video capture pin found Index %d\r\n", _video_capture_index);
    if (find(PIN_CATEGORY_PREVIEW, &MEDIATYPE_Audio, &_audio_preview_pin, &_audio_preview_index, _device_filter))
        Log("Audio preview pin found Index %d\r\n", _audio_preview_index);
    const bool own_audio_pin =
        find(PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, &_audio_capture_pin, &_audio_capture_index, _device_filter);
    if (own_audio_pin)
        Log("Audio capture pin found Index %d %s\r\n", _audio_capture_index, _audio_capture_pin.Name().c_str());
    if (!_video_capture_pin.IsValid())
        return false;
    // Must precede the audio decision and ReadAudioCapabilities: an MPEG format found here raises
    // _own_audio, and PCM formats are recorded only if an uncompressed video format was seen.
    ReadVideoCapabilities();
    // Without a video port the preview is split from the capture pin, so both share one index.
    // This also lets the index check in PrepareSourceSubGraph pass.
    if (!_video_port_present)
        _video_port_index = _video_capture_index;
    if (own_audio_pin)
        _own_audio = true;
    // The device's own sound is used when it has some and the user either chose it or chose
    // nothing. Otherwise a separate audio filter supplies the sound, with the default source
    // selected if none is present.
    if (_own_audio && (_own_audio_selected || _audio_source_name.empty())) {
        if (_audio_capture_pin.IsValid() && !_audio_preview_pin.IsValid())
            _audio_preview_index = _audio_capture_index;
    } else {
        if (!_audio_filter.IsValid() && FAILED(SelectDefaultAudioSource()))
            return false;
        EPin capture, preview;
        int capture_index = -1, preview_index = -1;
        const bool has_capture = find(PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, &capture, &capture_index, _audio_filter);
        const bool has_preview = find(PIN_CATEGORY_PREVIEW, &MEDIATYPE_Audio, &preview, &preview_index, _audio_filter);
        // The separate filter's pins replace those found on the video device. If it has no preview
        // pin, the preview pin is cleared so that the device's own isn't mixed in, and the preview
        // shares the capture index.
        if (has_capture) {
            _audio_capture_pin = capture;
            _audio_capture_index = capture_index;
            _audio_preview_pin = has_preview ? preview : EPin();
            _audio_preview_index = has_preview ? preview_index : capture_index;
        } else if (!_audio_preview_pin.IsValid()) {
            _audio_preview_index = _audio_capture_index;
        }
    }
    ReadAudioCapabilities(_audio_capture_pin);
    _pins_known = true;
    Log("Enumeration Phase <-- \r\n");
    return true;
}

// Goes through the formats the capture pin offers, notes whether MPEG or raw formats occur, and
// records one raw format that SetCaptureSize later applies.
void CCapturerGeneric::ReadVideoCapabilities() {
    ComPtr<IAMStreamConfig> config =
        ConfigOf(_video_capture_pin, _builder.Get(), _device_filter.Get(), MEDIATYPE_Video);
    int count = 0, size = 0;
    const HRESULT hr = config ? config->GetNumberOfCapabilities(&count, &size) : E_NOINTERFACE;
    if (FAILED(hr)) {
        Log("Error: EnumerateVideoCapabilities Failed 0x%X-->\r\n", static_cast<unsigned>(hr));
        return;
    }
    Log("Video caps %d-->\r\n", count);
    // GetStreamCaps writes a structure of the size the driver reports. A different size would not
    // fit the local caps, so nothing is read in that case.
    if (size != sizeof(VIDEO_STREAM_CONFIG_CAPS))
        return;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* mt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        if (FAILED(config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps))) || !mt)
            continue;
        const bool mpeg = IsMpegSubtype(mt->subtype);
        if (mpeg) {
            _stream_seen = true;
            _own_audio = true;
            Log("EnumerateVideoCapabilities MPEG Subtype found\r\n");
        }
        if (IsUncompressedSubtype(mt->subtype))
            _uncompressed_seen = true;
        // Only raw formats are recorded: a stream format listed later must not become the capture format.
        if (_uncompressed_seen && !mpeg && IsUncompressedSubtype(mt->subtype) &&
            _video_record.subtype != MEDIASUBTYPE_YUY2) {
            // Later raw formats replace earlier ones until YUY2 is recorded, which then stays. For
            // RGB24, UYVY, YUY2, RGB32 the record ends as YUY2; without YUY2 in that list it would
            // end as RGB32.
            _video_record.subtype = mt->subtype;
            _video_record.standards = caps.VideoStandard;
            _video_record.max_width = caps.MaxOutputSize.cx;
            _video_record.max_height = caps.MaxOutputSize.cy;
            _video_record.min_width = caps.MinOutputSize.cx;
            _video_record.min_height = caps.MinOutputSize.cy;
            // The format block is interpreted only when its type and length agree; cbFormat guards
            // against reading past a block shorter than the header.
            const BITMAPINFOHEADER* header = nullptr;
            if (mt->formattype == FORMAT_VideoInfo && mt->cbFormat >= sizeof(VIDEOINFOHEADER))
                header = &reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
            else if (mt->formattype == FORMAT_VideoInfo2 && mt->cbFormat >= sizeof(VIDEOINFOHEADER2))
                header = &reinterpret_cast<const VIDEOINFOHEADER2*>(mt->pbFormat)->bmiHeader;
            if (header) {
                _video_record.compression = header->biCompression;
                _video_record.bit_count = header->biBitCount;
            }
        }
        // GetStreamCaps allocates the media type for the caller, so it is freed once per round,
        // after the last use of header, which points into it.
        DeleteMediaType(mt);
    }
}

// Records the limits of the PCM formats the pin offers; if there are several, the last one wins.
// SetAudioSampleRate compares against these limits, and the 713x connection uses the maximum
// values.
void CCapturerGeneric::ReadAudioCapabilities(const EPin& pin) {
    Log("EnumerateAudioCapabilities -->\r\n");
    ComPtr<IAMStreamConfig> config;
    if (pin.IsValid())
        pin.RawQueryInterface(IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress());
    int count = 0, size = 0;
    if (config && SUCCEEDED(config->GetNumberOfCapabilities(&count, &size)) &&
        size == sizeof(AUDIO_STREAM_CONFIG_CAPS)) {
        for (int i = 0; i < count; ++i) {
            AM_MEDIA_TYPE* mt = nullptr;
            AUDIO_STREAM_CONFIG_CAPS caps{};
            if (FAILED(config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps))) || !mt)
                continue;
            if (_uncompressed_seen && mt->subtype == MEDIASUBTYPE_PCM) {
                // The values are matched to the record by position, so reordering its fields would
                // silently swap limits.
                _audio_record = {mt->subtype,
                                 caps.MaximumChannels,
                                 caps.MinimumBitsPerSample,
                                 caps.MaximumBitsPerSample,
                                 caps.BitsPerSampleGranularity,
                                 caps.MinimumSampleFrequency,
                                 caps.MaximumSampleFrequency,
                                 caps.SampleFrequencyGranularity};
            }
            DeleteMediaType(mt);
        }
    }
    Log("EnumerateAudioCapabilities <--\r\n");
}

// ---- the analog set-up

HRESULT CCapturerGeneric::SetVideoStandard(LONG standard) {
    // Prefers the decoder interface on the device filter and falls back to the builder's search on
    // the analog video input. The translated standard and the VCR setting are then passed to the
    // decoder.
    if (!_device_filter.IsValid()) {
        Log("SetVideoStandard Capture pointer is Invalid()\r\n");
        return E_POINTER;
    }
    ComPtr<IAMAnalogVideoDecoder> decoder;
    if (FAILED(_device_filter.RawQueryInterface(IAMAnalogVideoDecoder::kIid, decoder.ReleaseAndGetVoidAddress()))) {
        Log("SetVideoStandard Couldn't find decoder interface, falling back\r\n");
        if (!_builder || FAILED(_builder->FindInterface(&PIN_CATEGORY_ANALOGVIDEOIN, &MEDIATYPE_Video,
                                                        _device_filter.Get(), IAMAnalogVideoDecoder::kIid,
                                                        decoder.ReleaseAndGetVoidAddress()))) {
            Log("Error: SetVideoStandard Couldn't find decoder interface\r\n");
            return E_FAIL;
        }
    }
    const LONG format = TvFormatFor(standard);
    const HRESULT hr = decoder->put_TVFormat(format);
    // The VCR parameter is optional: if it can't be read, horizontal locking is turned off instead
    // of failing the whole set-up.
    LONG vcr = 0;
    if (FAILED(GetCaptureParameter(PRMID_VcrInput, &vcr)))
        vcr = 0;
    decoder->put_VCRHorizontalLocking(vcr);
    Log("SetVideoStandard Supported %d Set %d hr 0x%X\r\n", static_cast<int>(_video_record.standards),
        static_cast<int>(format), static_cast<unsigned>(hr));
    // A standard the decoder refuses would capture a picture of the wrong lines or without colour.
    return FAILED(hr) ? hr : S_OK;
}

// Asks the device for the recorded raw format at the requested size, reduced to what it can
// deliver, and leaves any remaining scaling to the graph. ReadVideoCapabilities must have run
// first.
HRESULT CCapturerGeneric::SetCaptureSize(LONG resolution) {
    Log("SetCaptureSize -->\r\n");
    if (!_device_filter.IsValid())
        return E_FAIL;
    LONG width = ResolutionWidth(resolution);
    LONG height = ResolutionHeight(resolution);
    // Scaling stays on when the device's limits are unknown. With limits of 640 by 480, a request
    // for 720 by 576 turns the scaler on and asks the device for 640 by 480; a request for 320 by
    // 240 turns it off and passes unchanged.
    bool use_scaler = true;
    if (_video_record.max_width > 0 && _video_record.max_height > 0) {
        use_scaler = width > _video_record.max_width || height > _video_record.max_height;
        width = std::min(width, _video_record.max_width);
        height = std::min(height, _video_record.max_height);
    }
    Log("SetCaptureSize maxhres %d max vres %d reqwidth %d reqheight %d usescaler %d\r\n",
        static_cast<int>(_video_record.max_width), static_cast<int>(_video_record.max_height), static_cast<int>(width),
        static_cast<int>(height), use_scaler ? 1 : 0);
    _scale_capture = use_scaler;
    ComPtr<IAMStreamConfig> config =
        ConfigOf(_video_capture_pin, _builder.Get(), _device_filter.Get(), MEDIATYPE_Video);
    if (!config)
        return E_NOINTERFACE;
    AM_MEDIA_TYPE* mt = nullptr;
    HRESULT hr = config->GetFormat(&mt);
    if (FAILED(hr) || !mt) {
        Log("Error: SetCaptureSize GetFormat failed\r\n");
        return FAILED(hr) ? hr : E_FAIL;
    }
    // The current format is copied and the driver's allocation freed at once, so the early return
    // above is the last point where ownership matters. Fields not changed below keep the device's
    // values.
    CMediaType wanted(*mt);
    DeleteMediaType(mt);
    wanted.SetSubtype(&_video_record.subtype);
    if (*wanted.FormatType() == FORMAT_VideoInfo && wanted.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(wanted.pbFormat);
        info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->bmiHeader.biCompression = _video_record.compression;
        info->bmiHeader.biBitCount = _video_record.bit_count;
        info->bmiHeader.biPlanes = 1;
        info->bmiHeader.biWidth = width;
        info->bmiHeader.biHeight = height;
        // Bytes per line times lines: 16 bits at 720 by 480 gives 1440 bytes a line and 691200
        // bytes a picture. The sample size set below has to agree with it.
        info->bmiHeader.biSizeImage = static_cast<DWORD>(_video_record.bit_count * width / 8 * height);
        LONG standard = 0;
        GetCaptureParameter(PRMID_VideoStandard, &standard);
        // Intervals are in units of 100 nanoseconds: 333667 is about 29.97 pictures a second,
        // 400000 is 25. If the standard can't be read it stays 0 and the shorter interval is used.
        info->AvgTimePerFrame = (standard == 0 || standard == 3) ? 333667 : 400000;
        wanted.SetSampleSize(info->bmiHeader.biSizeImage);
        wanted.SetTemporalCompression(FALSE);
    } else if (*wanted.FormatType() == FORMAT_VideoInfo2) {
        Log("**** SetCaptureSize FormatVideoInfo2 *****\n");
    }
    hr = config->SetFormat(&wanted);
    Log("SetCaptureSize 0x%X <--\r\n", static_cast<unsigned>(hr));
    return hr;
}

HRESULT CCapturerGeneric::SetAudioSampleRate(LONG rate) {
    // A rate outside the device's PCM range is reached by resampling in the graph: 48000 against a
    // range of 8000 to 44100 sets the flag. The unsigned comparison makes a negative rate look
    // huge, so it counts as above the range.
    if (static_cast<ULONG>(rate) < _audio_record.min_rate || static_cast<ULONG>(rate) > _audio_record.max_rate)
        _resample_audio = true;
    return CRawCapture::SetAudioSampleRate(rate);
}

// A device that keeps its own format (a camera with no standard to set) is not told what to send;
// the capture still has the parameters' picture size, frame rate and sound rate, so the graph scales
// the pictures, converts their rate and resamples the sound wherever the device's own differ.
void CCapturerGeneric::MatchKeptFormat() {
    LONG size = 0, rate = 0;
    // Both flags start out false, so if a parameter or format can't be read, no conversion is
    // planned for that stream.
    _scale_capture = false;
    _resample_audio = false;
    ComPtr<IAMStreamConfig> video =
        ConfigOf(_video_capture_pin, _builder.Get(), _device_filter.Get(), MEDIATYPE_Video);
    AM_MEDIA_TYPE* mt = nullptr;
    if (SUCCEEDED(GetCaptureParameter(PRMID_CaptureSize, &size)) && video && SUCCEEDED(video->GetFormat(&mt)) && mt) {
        if (mt->formattype == FORMAT_VideoInfo && mt->pbFormat && mt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
            const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
            // The height may be negative for pictures stored top-down, so its absolute value is
            // compared; otherwise such a device would be scaled to the size it already has.
            _scale_capture =
                header.biWidth != ResolutionWidth(size) || std::abs(header.biHeight) != ResolutionHeight(size);
        }
        DeleteMediaType(mt);
        // The same pointer receives the audio format below, so it must not keep the freed address.
        mt = nullptr;
    }
    ComPtr<IAMStreamConfig> audio;
    // Takes the rate from the separate audio filter if there is one, otherwise from the device's
    // own audio pin. PrepareSourceSubGraph calls this after EnumeratePins, which has already
    // checked that _builder exists.
    if (_audio_filter.IsValid()) {
        _builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, _audio_filter.Get(), IAMStreamConfig::kIid,
                                audio.ReleaseAndGetVoidAddress());
    } else {
        const EPin pin = _device_filter.GetOutputPin(AudioCapturePinIndex());
        if (pin.IsValid())
            pin.RawQueryInterface(IAMStreamConfig::kIid, audio.ReleaseAndGetVoidAddress());
    }
    if (SUCCEEDED(GetCaptureParameter(PRMID_AudioSampleRate, &rate)) && rate > 0 && audio &&
        SUCCEEDED(audio->GetFormat(&mt)) && mt) {
        if (mt->formattype == FORMAT_WaveFormatEx && mt->pbFormat && mt->cbFormat >= sizeof(WAVEFORMATEX))
            _resample_audio = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat)->nSamplesPerSec != DWORD(rate);
        DeleteMediaType(mt);
    }
    Log("MatchKeptFormat usescaler %d resample %d\r\n", _scale_capture ? 1 : 0, _resample_audio ? 1 : 0);
}

// Whether the device's pictures come at the capture's frame rate; where they do not, the graph
// converts them to it.
void CCapturerGeneric::MatchFrameRate() {
    // Reads the format back from the device, so it must run after SetCaptureSize, which may have
    // changed the frame interval. The early returns leave conversion off.
    _convert_frame_rate = false;
    LONG rate = 0;
    if (FAILED(GetCaptureParameter(PRMID_Framerate, &rate)))
        return;
    const REFERENCE_TIME wanted = FrameIntervalOfRate(rate);
    ComPtr<IAMStreamConfig> video =
        ConfigOf(_video_capture_pin, _builder.Get(), _device_filter.Get(), MEDIATYPE_Video);
    AM_MEDIA_TYPE* mt = nullptr;
    if (wanted <= 0 || !video || FAILED(video->GetFormat(&mt)) || !mt)
        return;
    if (mt->formattype == FORMAT_VideoInfo && mt->pbFormat && mt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        // For a wanted interval of 333667, a given 333333 differs by 334, and 334000 exceeds
        // 333667, so the rate is converted. A given 333666 differs by 1, and 1000 doesn't. A
        // device that states no interval (0) is not converted.
        const REFERENCE_TIME given = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->AvgTimePerFrame;
        // Within a thousandth the rates are one: 30 and 29.97 differ, 29.97 as 333666 or 333667 do not.
        _convert_frame_rate = given > 0 && std::llabs(given - wanted) * 1000 > wanted;
    }
    DeleteMediaType(mt);
    Log("MatchFrameRate convert %d\r\n", _convert_frame_rate ? 1 : 0);
}

// ---- the source sub-graph

HRESULT CCapturerGeneric::PrepareSourceSubGraph() {
    // Rebuilds the source side of the graph from scratch. On an early failure the parts already
    // created stay in place until the next TeardownGraph, which this method calls before building
    // again.
    if (!_device_filter.IsValid()) {
        Log("Error: PrepareSourceSubGraph Capture pointer is Invalid()\r\n");
        return E_POINTER;
    }
    TeardownGraph();
    if (!_crossbar_known)
        DiscoverCrossbar();
    // Applies the choice stored by SetAudioSource. It has to happen before EnumeratePins, which
    // looks for audio pins on the filter selected here.
    if (_audio_source_changed) {
        const std::u16string wide = Utf8ToUtf16(_audio_source_name);
        BSTR name = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        CCapturer::SetAudioSource(name);
        SysFreeString(name);
        _audio_source_changed = false;
    }
    // With the device's own sound chosen, the separate filter must go, because a valid
    // _audio_filter takes precedence when the sound is connected further down. If the device turns
    // out to have no sound of its own, EnumeratePins selects the default source again.
    if (_own_audio_selected && _audio_filter.IsValid()) {
        _audio_filter.RemoveFromGraph();
        _audio_filter.Release();
    }
    if (!EnumeratePins() || _video_capture_index == -1 || _video_port_index == -1) {
        Log("Error: PrepareSourceSubGraph Invalid video pin indexes()\r\n");
        return E_FAIL;
    }
    // The formats are set before anything is connected, so that the connections below are
    // negotiated with them. The standard comes before the size.
    if (!_keep_device_format) {
        LONG standard = 0, size = 0, rate = 0;
        HRESULT hr = GetCaptureParameter(PRMID_VideoStandard, &standard);
        if (FAILED(hr)) {
            Log("Error: PrepareSourceSubGraph Error getting video standard\r\n");
            return hr;
        }
        hr = SetVideoStandard(standard);
        if (FAILED(hr)) {
            Log("Error: PrepareSourceSubGraph Error setting video standard\r\n");
            return hr;
        }
        hr = GetCaptureParameter(PRMID_CaptureSize, &size);
        if (FAILED(hr)) {
            Log("Error: PrepareSourceSubGraph Error getting capture size\r\n");
            return hr;
        }
        hr = SetCaptureSize(size);
        if (FAILED(hr)) {
            Log("Error: PrepareSourceSubGraph Error setting capture size\r\n");
            return hr;
        }
        hr = GetCaptureParameter(PRMID_AudioSampleRate, &rate);
        if (FAILED(hr)) {
            Log("Error: PrepareSourceSubGraph Error getting sampling rate\r\n");
            return hr;
        }
        SetAudioSampleRate(rate);
    } else {
        MatchKeptFormat();
    }
    MatchFrameRate();
    // Framework errors are thrown as pointers, so the handler deletes the object and reports plain
    // failure. Although the filter names say InfTee, the class created is the Smart Tee.
    const auto make_tee = [this](EFilter& tee, const char* name) {
        try {
            return tee.CoCreateInstance(_graph, CLSID_SmartTee, name, 0);
        } catch (ComException* error) {
            delete error;
            return false;
        }
    };
    // A device without a video port has one video stream, which a tee splits into capture (output
    // 0) and preview (output 1). With a video port the two pins are used directly.
    if (!_video_port_present) {
        if (!make_tee(_video_tee, "Video InfTee")) {
            Log("Error: PrepareSourceSubGraph Error creating video inf tee\r\n");
            return E_FAIL;
        }
        if (!_graph.Connect(_video_capture_pin, _video_tee.GetInputPin(0), 0)) {
            Log(" Source Sub Graph : Video capture pin couldn't connect to Video inf tee falling back\r\n");
            // RenderStream lets the graph builder look for its own path from the device to the tee
            // when the pins don't connect directly.
            if (FAILED(_builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, _device_filter.Get(), nullptr,
                                              _video_tee.Get()))) {
                Log("Error: PrepareSourceSubGraph couldn't connect capture filter to video inf tee\r\n");
                return E_FAIL;
            }
        }
        _video_capture_source = _video_tee.GetOutputPin(0);
        _video_preview_source = _video_tee.GetOutputPin(1);
        Log("PrepareSourceSubGraph video pins 0x%p 0x%p\r\n", static_cast<void*>(_video_capture_source.Get()),
            static_cast<void*>(_video_preview_source.Get()));
    } else {
        _video_capture_source = _video_capture_pin;
        _video_preview_source = _video_port_pin;
    }
    // Sound is split by a tee whether it comes from a separate filter or from the device, because
    // both cases have to feed capture and preview.
    if (!make_tee(_audio_tee, "Audio InfTee"))
        return E_FAIL;
    HRESULT result = E_FAIL;
    if (_audio_filter.IsValid()) {
        const int output = _audio_filter.FindAudioOutput();
        // If no audio output is identified, the filter's first output pin is tried.
        if (!_graph.Connect(_audio_filter.GetOutputPin(output < 0 ? 0 : output), _audio_tee.GetInputPin(0), 0)) {
            Log("Source Sub Graph Audio capture pin couldn't connect to Audio inf tee\r\n");
            if (FAILED(_builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, _audio_filter.Get(), nullptr,
                                              _audio_tee.Get()))) {
                Log("Error: PrepareSourceSubGraph couldn't connect audio capture filter to audio inf tee\r\n");
                return E_FAIL;
            }
        }
        result = S_OK;
    } else {
        // Prefers the capture pin and falls back to the preview pin. With neither valid, result
        // stays E_FAIL and the method fails.
        const EPin& own = _audio_capture_pin.IsValid() ? _audio_capture_pin : _audio_preview_pin;
        if (own.IsValid()) {
            bool connected = false;
            // For this device family the connection is made directly with an explicit PCM format
            // built from the recorded maximums, instead of letting the pins negotiate. It needs a
            // filled audio record, hence the channel check.
            if (_713x_quirk && _audio_record.max_channels > 0) {
                CMediaType pcm;
                pcm.InitMediaType();
                pcm.SetType(&MEDIATYPE_Audio);
                pcm.SetSubtype(&MEDIASUBTYPE_PCM);
                pcm.SetFormatType(&FORMAT_WaveFormatEx);
                WAVEFORMATEX wave{};
                wave.wFormatTag = 1;
                wave.nChannels = static_cast<WORD>(_audio_record.max_channels);
                wave.nSamplesPerSec = _audio_record.max_rate;
                wave.wBitsPerSample = static_cast<WORD>(_audio_record.max_bits);
                // Two channels of 16 bits give 4 bytes per sample frame; at 48000 frames a second
                // that is 192000 bytes a second. Both derived fields must agree with the others,
                // or a PCM format may be rejected.
                wave.nBlockAlign = static_cast<WORD>(wave.wBitsPerSample * wave.nChannels / 8);
                wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;
                pcm.SetFormat(reinterpret_cast<const BYTE*>(&wave), sizeof wave);
                connected = _graph.ConnectDirect(own, _audio_tee.GetInputPin(0), &pcm, 0);
            } else {
                connected = _graph.Connect(own, _audio_tee.GetInputPin(0), 0);
            }
            result = connected ? S_OK : E_FAIL;
        }
    }
    if (SUCCEEDED(result)) {
        _audio_capture_source = _audio_tee.GetOutputPin(0);
        _audio_preview_source = _audio_tee.GetOutputPin(1);
        Log("Source Sub Graph audio pins 0x%p 0x%p\r\n", static_cast<void*>(_audio_capture_source.Get()),
            static_cast<void*>(_audio_preview_source.Get()));
        // The four output pins are handed over together and only after both video and sound are
        // connected, so these members are not updated by a build that failed halfway.
        _video_capture = _video_capture_source;
        _video_preview = _video_preview_source;
        _audio_capture = _audio_capture_source;
        _audio_preview = _audio_preview_source;
    }
    Log("Source Sub Graph <-- 0x%X\r\n", static_cast<unsigned>(result));
    return result;
}

}  // namespace fw::capture
