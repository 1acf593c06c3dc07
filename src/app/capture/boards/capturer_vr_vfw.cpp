#include "app/capture/boards/capturer_vr_vfw.h"

#include <cstring>

#include "app/albums/tape_album.h"
#include "app/audio/audio_mixer.h"
#include "app/model/render/file_log.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "app/audio/standard_audio_mixer.h"
#include "common/bitmap/dib.h"
#include "platform/multimedia/wave_in.h"
#include "platform/object/trace.h"
#include "platform/system/registry.h"
#include "platform/ui/dataobject.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

std::atomic<CapturerVrVfw*> g_registered{nullptr};
std::atomic<int32_t> g_registered_user{0};
std::atomic<int32_t> g_next_user{1};

int32_t CaptureTimeTune() {
    Settings* settings = GetSettings();
    return settings ? settings->GetInt(HKEY_CURRENT_USER, Settings::GetCaptureSection(),
                                       "VR10 CaptureTimeTune", 1, false)
                    : 1;
}

// Whether the default wave input can be opened: a card that records its own sound finds it taken
// when another program holds it.
bool IsAudioInputFree() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 22050;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 22050 * 4;
    HWAVEIN input = nullptr;
    const MMRESULT result = waveInOpen(&input, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (result == MMSYSERR_NOERROR)
        waveInClose(input);
    return result != MMSYSERR_ALLOCATED;
}

// The sound card's line input, which the card's audio cable feeds. Only for a mixer the card can use.
std::string LineInputOf(AudioMixer& mixer) {
    return static_cast<StandardAudioMixer&>(mixer).GetRecordingSourceName(StandardAudioMixer::kLine);
}

}  // namespace

IMPLEMENT_SERIAL(CapturerVrVfw, Capturer, VERSIONABLE_SCHEMA | 1)

int32_t VrServerCallback(int32_t mode, int32_t value, int32_t user) {
    CapturerVrVfw* capturer = g_registered.load();
    if (!capturer || user == 0 || user != g_registered_user.load()) {
        TracePrintf("Callback unexpected user\n");
        return 1;
    }
    return capturer->OnServerCallback(mode, value);
}

CapturerVrVfw* CapturerVrVfw::GetRegistered() {
    return g_registered.load();
}

CapturerVrVfw::CapturerVrVfw() {
    SetName(AString::LoadResourceString(ids::kCapturerVr10Card));
    SetDeviceName(AString::LoadResourceString(ids::kCapturerVr10));
    std::memset(_caps, 0, sizeof _caps);
    _server.CreateDispatch();
}

CapturerVrVfw::~CapturerVrVfw() {
    ReleaseInterfaces();
    if (g_registered.load() == this)
        g_registered = nullptr;
    _server.Release();
}

CapturerVrVfw* CapturerVrVfw::Clone() const {
    auto* copy = new CapturerVrVfw;
    copy->_server.Share(_server);
    copy->_name = _name;
    copy->_device_name = _device_name;
    copy->_capture_format = _capture_format;
    copy->_default_file_name = _default_file_name;
    copy->_captured_frames = _captured_frames.load();
    copy->_dropped_frames = _dropped_frames.load();
    copy->_capture_done = _capture_done.load();
    copy->_time_limit = _time_limit;
    std::memcpy(copy->_caps, _caps, sizeof _caps);
    copy->_audio_enabled = _audio_enabled;
    return copy;
}

bool CapturerVrVfw::Initialize() {
    if (_state != kClosed)
        return true;
    CWnd* window = GetPreviewWindow();
    if (!window)
        return false;
    // The card's driver may have been switched off by another program.
    for (int n = 0; n < 16; ++n) {
        char key_name[128];
        std::snprintf(key_name, sizeof key_name,
                      "System\\CurrentControlSet\\Control\\MediaResources\\MSVIDEO\\CAPVRX.drv<%04d>", n);
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key_name, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            RegDeleteValue(key, "Disabled");
            RegCloseKey(key);
            break;
        }
    }
    if (_server.Open(static_cast<int32_t>(reinterpret_cast<uintptr_t>(window->GetSafeHwnd())), 0) != 0) {
        TracePrintf("sOCS Open failed!\n");
        return false;
    }
    if (_server.UpdateCaptureWindow(1) != 0)
        TracePrintf("CapturerVrVfw::Initialize: sOCSUpdateCaptureWindow failed\n");
    InitVideoStandard();
    RefreshDevice();
    int32_t size = kCapsBytes;
    if (const int32_t result = _server.CaptureCaps(_caps, &size))
        TracePrintf("sOCSCaptureCaps failed %d\n", result);
    _default_file_name = GetAssetManager().MakeAuxiliaryFileName(GetCaptureFileExtension());
    if (_server.SetFilename(_default_file_name) != 0)
        TracePrintf("sOCS set filename %s failed\n", _default_file_name.c_str());
    InitCaptureParameters();
    _callback_user = g_next_user++;
    g_registered = this;
    g_registered_user = _callback_user;
    if (_server.SetCallback(&VrServerCallback, _callback_user) != 0) {
        TracePrintf("sOCS SetCallback failed\n");
        g_registered = nullptr;
        g_registered_user = 0;
    }
    _state = kIdle;
    return true;
}

bool CapturerVrVfw::Activate(bool on) {
    if (on)
        return Initialize();
    ReleaseInterfaces();
    return true;
}

void CapturerVrVfw::ReleaseInterfaces() {
    if (_state == kClosed)
        return;
    if (_state == kCapturing) {
        StopCapture();
        StopPreview();
    } else if (_state == kPreviewing) {
        StopPreview();
    } else if (_state == kGrabPreview) {
        StopGrabPreview();
    }
    if (_server.Close() != 0)
        TracePrintf("sOCS close failed\n");
    _state = kClosed;
}

void CapturerVrVfw::InitVideoStandard() {
    Settings* settings = GetSettings();
    const int standard = settings ? settings->GetVideoStandard() : 0;
    int32_t code = 1, whole = 29, thousandths = 970;
    if (standard == 1) {
        code = 0;
        whole = 25;
        thousandths = 0;
    } else if (standard == 2) {
        code = 4;
        whole = 25;
        thousandths = 0;
    } else if (standard != 0) {
        TracePrintf("CapturerVrVfw::InitVideoStandard() called with bogus video standard\n");
    }
    if (_server.CaptureSetVideoStandard(code, 3) != 0)
        TracePrintf("sOCS CaptureSetVideoStandard failed\n");
    if (_server.CaptureSetFramerate(whole, thousandths) != 0)
        TracePrintf("sOCS CaptureSetFramerate failed\n");
}

void CapturerVrVfw::InitCaptureParameters() {
    MovieFormat format;
    GetCaptureFormat(format);
    if (_server.CaptureSetCropping(0, 0, format.GetWidth(), format.GetHeight()) != 0)
        TracePrintf("sOCSCaptureSetCropping failed\n");
    _server.SetDataRate(static_cast<int32_t>(format.GetStoredVideoDataRate() / 1000));
    SetAudioPreview(format.IsVideoEnabled(), format.IsAudioEnabled());
    if (format.IsAudioEnabled())
        if (_server.CaptureSetAudioformat(format.GetSampleRate(), format.GetBitsPerSample(),
                                          format.GetChannels()) != 0)
            TracePrintf("sOCSCaptureSetAudioformat failed\n");
}

void CapturerVrVfw::RefreshDevice() {
    if (AudioMixer* mixer = GetCaptureAudioMixer())
        mixer->SelectCaptureInput();
}

bool CapturerVrVfw::StartPreview() {
    if (_state == kClosed) {
        if (!Initialize())
            return false;
    } else if (_state == kPreviewing) {
        return true;
    } else if (_state == kCapturing) {
        StopCapture();
    } else if (_state == kGrabPreview) {
        StopGrabPreview();
    }
    _server.SetOverlay(0);
    _server.SetOverlay(1);
    if (_server.UpdateCaptureWindow(2) != 0)
        TracePrintf("sOCSUpdateCaptureWindow: Failed\n");
    _state = kPreviewing;
    _level_meter.On();
    return true;
}

bool CapturerVrVfw::StopPreview() {
    switch (_state) {
        case kCapturing:
            TracePrintf("Capture stopped with StopPreview!\n");
            StopCapture();
            [[fallthrough]];
        case kPreviewing:
            _server.SetOverlay(0);
            _server.UpdateCaptureWindow(1);
            break;
        case kGrabPreview:
            TracePrintf("Grab Preview stopped with StopPreview!\n");
            StopGrabPreview();
            break;
        default:
            return true;
    }
    _state = kIdle;
    _level_meter.Off();
    return true;
}

bool CapturerVrVfw::StartGrabPreview() {
    if (_state == kClosed) {
        if (!Initialize())
            return false;
    } else if (_state == kPreviewing) {
        StopPreview();
    } else if (_state == kCapturing) {
        StopCapture();
    } else if (_state == kGrabPreview) {
        return true;
    }
    Settings* settings = GetSettings();
    const int standard = settings ? settings->GetVideoStandard() : 0;
    if (_server.CaptureSetCropping(0, 0, Settings::GetFrameWidthFor(standard),
                                   Settings::GetFrameHeightFor(standard)) != 0)
        TracePrintf("sOCSCaptureSetCropping failed\n");
    // The server takes thousands of bytes a second; the drive's usable rate is in bytes.
    if (settings)
        _server.SetDataRate(settings->GetUsableDiskRate(settings->GetCapturedVideoFile()) / 1000);
    _server.SetOverlay(0);
    _server.SetOverlay(1);
    _server.UpdateCaptureWindow(2);
    _state = kGrabPreview;
    return true;
}

bool CapturerVrVfw::StopGrabPreview() {
    switch (_state) {
        case kCapturing:
            TracePrintf("Capture stopped with StopGrabPreview!\n");
            StopCapture();
            [[fallthrough]];
        case kPreviewing:
            TracePrintf("Preview stopped with StopGrabPreview!\n");
            StopPreview();
            break;
        case kGrabPreview:
            _server.UpdateCaptureWindow(1);
            break;
        default:
            return true;
    }
    _state = kIdle;
    return true;
}

void CapturerVrVfw::OnPreviewMoved(int, int) {
    if (_state < kPreviewing || _state > kGrabPreview)
        return;
    _server.UpdateCaptureWindow(8);
    _server.SetOverlay(0);
    _server.SetOverlay(1);
}

void CapturerVrVfw::OnPreviewPainted(int, int) {
    if (_state >= kPreviewing && _state <= kGrabPreview)
        _server.UpdateCaptureWindow(16);
}

void CapturerVrVfw::GrabFrame(RefPtr<Dib>& out) {
    out = nullptr;
    if (!StartGrabPreview())
        return;
    _server.GrabFrame();
    CWnd* window = GetPreviewWindow();
    if (!OpenClipboard(window ? window->GetSafeHwnd() : nullptr))
        return;
    std::optional<std::vector<BYTE>> packed = GetClipboardData(CF_DIB);
    CloseClipboard();
    if (!packed)
        return;
    out = CreateDibFromPackedDib(packed->data(), packed->size());
    _server.SetOverlay(0);
    _server.SetOverlay(1);
}

bool CapturerVrVfw::StartCapture() {
    if (!IsAudioInputFree())
        TracePrintf("CapturerVrVfw::StartCapture() - Audio device already allocated\n");
    if (_state == kClosed) {
        if (!Initialize())
            return false;
        StartPreview();
    } else if (_state == kIdle) {
        StartPreview();
    } else if (_state == kCapturing) {
        return true;
    } else if (_state == kGrabPreview) {
        StopGrabPreview();
        StartPreview();
    }
    InitCaptureParameters();
    if (TapeAlbum* album = TapeAlbum::GetTapeAlbum())
        album->SetTapeName(GetCaptureFileName());
    _server.SetTimeLimit(_time_limit > 0 ? _time_limit - CaptureTimeTune() : -1);
    const std::string file = GetCaptureFileName();
    if (_server.SetFilename(file) != 0) {
        // The server would record into the file it had before: the capture the user asked for
        // cannot be made.
        TracePrintf("sOCS set filename %s failed\n", file.c_str());
        return false;
    }
    _captured_frames = 0;
    _dropped_frames = 0;
    _capture_done = false;
    if (_server.StartCapture() != 0) {
        TracePrintf("sOCS StartCapture failed\n");
        return false;
    }
    _state = kCapturing;
    TracePrintf("StartCapture %s\n", file.c_str());
    return true;
}

bool CapturerVrVfw::StopCapture() {
    if (_state != kCapturing)
        return true;
    if (_server.StopCapture() != 0) {
        TracePrintf("sOCS StopCapture failed\n");
        // A capture the server ended itself, at its limit, is over all the same: staying in the
        // capturing state would make the next StartCapture succeed without recording.
        if (!_capture_done)
            return false;
    }
    TracePrintf("StopCapture, dropped: %d\n", _server.GetDroppedFrames());
    if (_server.UpdateCaptureWindow(1) != 0)
        TracePrintf("sOCSUpdateCaptureWindow failed\n");
    FileLog log;
    log.AddFile(GetCaptureFileName());
    log.Save();
    _state = kIdle;
    return true;
}

bool CapturerVrVfw::GetCaptureCounters(int32_t& frames, int32_t& dropped) {
    frames = _captured_frames.load();
    dropped = _dropped_frames.load();
    return true;
}

bool CapturerVrVfw::SetMaxCaptureSeconds(int seconds) {
    if (seconds < 1) {
        _time_limit = 0;
        return false;
    }
    _time_limit = seconds;
    return true;
}

int CapturerVrVfw::SelectVideoInput(int kind) {
    const int result = Capturer::SelectVideoInput(kind);
    if (kind >= 0 && kind <= 6)
        _server.SetVideoInput(kind);
    return result;
}

void CapturerVrVfw::SetAudioPreview(bool video, bool audio) {
    _audio_enabled = audio ? 1 : 0;
    _server.SetAudioMode((audio ? 2 : 0) + (video ? 1 : 0));
}

void CapturerVrVfw::SetCaptureFormat(const MovieFormat& format) {
    Capturer::SetCaptureFormat(format);
    if (_state != kClosed)
        InitCaptureParameters();
}

int CapturerVrVfw::GetFrameWidth(bool pal, bool half, bool maximum, int) {
    const int width = maximum ? GetMaxFrameWidth(pal) : GetSquareFrameWidth(pal);
    return half ? width / 2 : width;
}

int CapturerVrVfw::GetFrameHeight(bool pal, bool half, bool maximum, int) {
    const int height = maximum ? GetMaxFrameHeight(pal) : GetSquareFrameHeight(pal);
    return half ? height / 2 : height;
}

void CapturerVrVfw::BuildPreset(MovieFormat& format, bool half_width, bool half_height, bool maximum,
                                int name, int rate) {
    format.SetVideoStandard(GetVideoStandard());
    SetFrameSize(format, half_width, half_height, maximum);
    format.SetPcm(44100, 16, 2);
    format.SetName(AString::LoadResourceString(name));
    format.SetVideoCompression("VR10 MJPEG");
    format.SetVideoQuality(100);
    format.SetVideoDataRate(rate);
    format.SetUseQuality(false);
}

void CapturerVrVfw::BuildLowPreset(MovieFormat& format) {
    BuildPreset(format, true, true, false, ids::kVr10PresetLow, 800000);
}

void CapturerVrVfw::BuildMediumPreset(MovieFormat& format) {
    BuildPreset(format, true, false, true, ids::kVr10PresetMedium, 1800000);
}

void CapturerVrVfw::BuildHighPreset(MovieFormat& format) {
    BuildPreset(format, false, false, true, ids::kVr10PresetHigh, 3000000);
}

bool CapturerVrVfw::CanUseAudioMixer(AudioMixer* mixer) {
    // The card records from a sound card's line input, never from another board's mixer.
    if (!dynamic_cast<StandardAudioMixer*>(mixer))
        return false;
    AudioMixerList* mixers = GetAudioMixers();
    if (mixers && mixers->CountStandard() == 1)
        return true;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Microsoft\\Multimedia\\Sound Mapper", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        TracePrintf("VR10 CanUseAudioMixer:: could not open SoundMapper registry key\n");
        return true;
    }
    char record[256] = {};
    DWORD size = sizeof record - 1, type = 0;
    const LONG read = RegQueryValueEx(key, "Record", nullptr, &type, reinterpret_cast<BYTE*>(record), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS)
        return false;
    return std::string(record).find(mixer->GetName().substr(0, 5)) != std::string::npos;
}

void CapturerVrVfw::SelectDefaultAudioInput() {
    AudioMixerList* mixers = GetAudioMixers();
    if (!mixers)
        return;
    Settings* settings = GetSettings();
    if (settings)
        if (AudioMixer* chosen = mixers->Find(settings->GetString(
                HKEY_CURRENT_USER, Settings::GetCaptureSection(), "Audio device", "", false)))
            if (CanUseAudioMixer(chosen)) {
                SetAudioDevice(chosen->GetName(), LineInputOf(*chosen));
                return;
            }
    for (int i = 0; i < mixers->GetCount(); ++i)
        if (AudioMixer* mixer = mixers->GetAt(i); CanUseAudioMixer(mixer))
            SetAudioDevice(mixer->GetName(), LineInputOf(*mixer));
}

bool CapturerVrVfw::IsAudioSampleRateSupported(int rate, const std::string& compression) {
    if (!compression.empty() && compression != "PCM")
        return false;
    return rate == 11025 || rate == 22050 || rate == 44100;
}

int CapturerVrVfw::ParameterMax(int id) {
    int32_t value = 255;
    _server.GetParameterValue(id, &value);
    return value > 0 ? value : 255;
}

int32_t CapturerVrVfw::OnServerCallback(int32_t mode, int32_t value) {
    switch (mode) {
        case 0:
            TracePrintf("SOCS_CALLBACK_ERR (%d)\n", value);
            break;
        case 1:
            TracePrintf("SOCS_CALLBACK_CAPTUREDONE (%d)\n", value);
            _captured_frames = value;
            _dropped_frames = _server.GetDroppedFrames();
            _capture_done = true;
            break;
        case 2:
            TracePrintf("SOCS_CALLBACK_FRAMESDROPPED (%d)\n", value);
            _dropped_frames = value;
            break;
        case 3:
            _captured_frames = value;
            break;
        case 4:
            TracePrintf("SOCS_CALLBACK_CAPTURERUNNING (%d)\n", value);
            break;
        default:
            TracePrintf("Callback unknown request (Mode=%d, Value=%d)\n", mode, value);
            break;
    }
    return 0;
}

}  // namespace fw
