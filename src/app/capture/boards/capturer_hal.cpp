/*
 * Drives a capture board through its KAL/HAL object server: it opens the board, shows the live
 * picture in the preview window, records DV to a file and grabs single frames. Control follows
 * _state: Initialize takes it from closed to idle, the Start and Stop methods move it between
 * idle, previewing, grab preview and capturing, and ReleaseInterfaces brings it back to closed.
 * Calls that touch the board test _initialised first. Audio preview and capture both run the same
 * system object, so the preview is stopped before a capture and started again after it. Two sinks
 * bring in drop counts and frames, which pass through atomics.
 */
#include "app/capture/boards/capturer_hal.h"

#include <sys/statfs.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/albums/tape_album.h"
#include "app/audio/audio_mixer.h"
#include "app/capture/boards/hal_audio_mixer.h"
#include "app/capture/boards/hal_ids.h"
#include "app/capture/boards/hal_shared.h"
#include "app/model/render/file_log.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_decoder.h"
#include "platform/object/connection.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/system/clock.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

// Ten million units to the second, so a unit is 100 ns; the capture limit and the waits for a
// board state are given in it.
constexpr int64_t kOneSecond = 10000000;
constexpr DWORD kDvsd = 0x64737664;  // "dvsd"

// The dropped-data sink: the server counts what it had to drop.
class CSinkDrop final : public ComObject<IHALSinkDroppedData> {
public:
    explicit CSinkDrop(CapturerHAL* owner) : _owner(owner) {}
    HRESULT DroppedSampes(long video, long audio, long other) override {
        _owner->OnDroppedSamples(video, audio, other);
        return S_OK;
    }

private:
    // A plain pointer, not a reference: the capturer holds the sink, and a counted reference back
    // would keep both alive. ReleaseHeld unadvises the sink before it lets the board go.
    CapturerHAL* _owner;
};

// The video buffer sink: the server offers every captured frame.
class CSinkVideoBuffer final : public ComObject<IKALSinkBuffer> {
public:
    explicit CSinkVideoBuffer(CapturerHAL* owner) : _owner(owner) {}
    HRESULT OnBuffer(IKALBuffer* buffer) override {
        _owner->OnBuffer(buffer);
        return S_OK;
    }

private:
    CapturerHAL* _owner;
};

// Connects `sink` to the connection point `iid` of `object`. A null object or a missing point
// gives E_NOINTERFACE and leaves the cookie as it was. Initialize does not look at the result, so
// a board without the point still opens, but then brings no drop counts or no frames.
HRESULT Advise(IUnknown* object, REFIID iid, IUnknown* sink, DWORD* cookie) {
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    if (!object || FAILED(object->QueryInterface(IConnectionPointContainer::kIid, &container)) ||
        FAILED(container->FindConnectionPoint(iid, &point)))
        return E_NOINTERFACE;
    return point->Advise(sink, cookie);
}

// A zero cookie stands for "not connected". It is zeroed even when the point can no longer be
// found, so a second call does nothing.
void Unadvise(IUnknown* object, REFIID iid, DWORD& cookie) {
    if (!cookie)
        return;
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    if (object && SUCCEEDED(object->QueryInterface(IConnectionPointContainer::kIid, &container)) &&
        SUCCEEDED(container->FindConnectionPoint(iid, &point)))
        point->Unadvise(cookie);
    cookie = 0;
}

// Gives an empty pointer when the parent is null, the server refuses or the object has no
// IKALObject interface, so callers need to test only the result.
ComPtr<IKALObject> SubObject(IKALObject* parent, const GUID& object_class, int index) {
    ComPtr<IUnknown> created;
    ComPtr<IKALObject> object;
    if (parent && SUCCEEDED(parent->GetSubObject(object_class, &created, index)) && created)
        created.As(&object);
    return object;
}

int32_t CaptureSetting(const char* name, int32_t fallback) {
    Settings* settings = GetSettings();
    return settings
               ? settings->GetInt(HKEY_CURRENT_USER, Settings::GetCaptureSection(), name, fallback, false)
               : fallback;
}

// Without settings the standard is 1, which InitVideoStandard takes as a 576-line one.
int SettingsVideoStandard() {
    Settings* settings = GetSettings();
    return settings ? settings->GetVideoStandard() : 1;
}

}  // namespace

IMPLEMENT_SERIAL(CapturerHAL, Capturer, VERSIONABLE_SCHEMA | 1)

CapturerHAL::CapturerHAL() {
    // The sinks are made once and kept for the capturer's whole life; Initialize connects them
    // each time the board opens, and ReleaseHeld disconnects them.
    _drop_sink = static_cast<IHALSinkDroppedData*>(new CSinkDrop(this));
    _buffer_sink = static_cast<IKALSinkBuffer*>(new CSinkVideoBuffer(this));
    _frame_height = SettingsVideoStandard() == 0 ? 480 : 576;
    // The answer is not used, only the name: the capturer, its audio device and its device name
    // all get the same text.
    IsHardwarePresent(&_audio_device_name);
    SetName(_audio_device_name);
    SetAudioDevice(_audio_device_name, "");
    SetDeviceName(_audio_device_name);
}

CapturerHAL::~CapturerHAL() {
    // The preview window holds this object as its erase handler, so it must forget it before the
    // object goes.
    LeaveEraseWindow();
    ReleaseInterfaces();
    // ReleaseInterfaces frees the picture only when it reaches ReleaseHeld. A clone that was given
    // a picture but never opened the board does not get there, so the picture is freed here.
    delete _picture.exchange(nullptr);
}

// Copies settings, names, device ids and drop counts, but no interface, cookie or _state: the copy
// holds nothing of the board and has to open it through its own Initialize.
CapturerHAL* CapturerHAL::Clone() const {
    auto* copy = new CapturerHAL;
    copy->_name = _name;
    copy->_device_name = _device_name;
    copy->_capture_format = _capture_format;
    copy->_max_capture_seconds = _max_capture_seconds;
    copy->_audio_enabled = _audio_enabled;
    copy->_video_enabled = _video_enabled;
    copy->_device_class_id = _device_class_id;
    copy->_device_instance_id = _device_instance_id;
    copy->_device_index = _device_index;
    copy->_frame_width = _frame_width;
    copy->_frame_height = _frame_height;
    copy->_dropped_video = _dropped_video.load();
    copy->_dropped_audio = _dropped_audio.load();
    copy->_audio_device_name = _audio_device_name;
    // The picture is the copy's own: each capturer frees what it holds.
    if (const std::vector<BYTE>* picture = _picture.load())
        copy->_picture = new std::vector<BYTE>(*picture);
    return copy;
}

HRESULT CapturerHAL::SetSystemState(int state) {
    return _system ? _system->SetState(state) : hal::kNoObject;
}

// Callers pass "stopped" as the fallback, so a board whose state cannot be read counts as stopped
// and is not told to stop again.
int CapturerHAL::ReadSystemState(int fallback) {
    int state = fallback;
    if (!_system || FAILED(_system->GetState(&state, 0)))
        return fallback;
    return state;
}

ComPtr<IKALClock> CapturerHAL::ControlClock() const {
    ComPtr<IKALClock> clock;
    if (_capture_control)
        _capture_control.As(&clock);
    return clock;
}

// Opens the board from the root object down to the streams. A failure returns false at once and
// leaves what was already created in the members; Activate and the Start methods then call
// ReleaseInterfaces, which cleans up such a half-open board. Calling it on an open board does
// nothing and returns true.
bool CapturerHAL::Initialize() {
    TracePrintf("INF-CapturerHAL::Initialize - Entry\n");
    if (_state != kClosed)
        return true;
    // The overlay draws into this window. The test comes before the shared mode is changed, so a
    // refusal here leaves nothing to undo.
    if (!GetPreviewWindow())
        return false;
    _initialised = false;
    _dropped_video = 0;
    _dropped_audio = 0;
    // The shared HAL object is suspended while this capturer has the board; ReleaseHeld resumes
    // it. A mode of released is left alone here, and is then not resumed there either.
    const int mode = GetSharedHalMode();
    if (mode != kHalReleased && mode != kHalSuspended)
        SetSharedHalMode(kHalSuspended);

    auto fail = [](const char* text) {
        TracePrintf("ERR-CapturerHAL::Initialize - %s\n", text);
        return false;
    };
    _root = CreateKalRoot();
    if (!_root)
        return fail("KAL Open failed!");
    {
        CHALSetupDeviceSelector selector(_root.Get(), hal_id::kCaptureDeviceClass);
        if (selector.GetCount() == 0)
            return fail("No KAL Devices!");
        // The ids of the first device found. The class instance and index go into Attach below,
        // and the index also addresses the streams in the state blocks and the video-in unit.
        selector.GetDeviceIds(_device_class_id, _device_instance_id, _device_index, 0);
    }
    ComPtr<IUnknown> created;
    if (FAILED(_root->CreateObject(hal_id::kSystemClass, &created, 0)) || !created)
        return fail("Cannot create System!");
    if (FAILED(created->QueryInterface(hal_id::kIidHalSystem, &_system)) || !_system)
        return fail("Cannot get HAL System!");
    if (FAILED(_system->Attach(hal::kCapture, _device_instance_id, _device_index, &_attach_cookie)))
        return fail("Cannot advise HAL!");
    // Kept apart from the cookie so that ReleaseHeld detaches only after an Attach that succeeded.
    _attached = true;
    if (FAILED(_system->SetStringParameter(hal_id::kVideoFormat,
                                           GuidToWideString(hal_id::kDvVideoFormat).c_str())))
        return fail("Cannot setup the proper video format!");
    if (FAILED(SetSystemState(hal::kStateInitialised)))
        return fail("Cannot go to state_initialized!");
    created.Reset();
    if (FAILED(_system->GetSubObject(hal_id::kCaptureControlClass, &created, 0)) || !created)
        return fail("Cannot create capture control!");
    if (FAILED(created->QueryInterface(hal_id::kIidCaptureControl, &_capture_control)) || !_capture_control)
        return fail("Cannot get control of KAL capture!");
    _overlay = SubObject(_capture_control.Get(), hal_id::kOverlayUnit, 0);
    if (!_overlay)
        return fail("Cannot create overlay!");
    // 1 is also the value that UpdateCaptureWindow sets to hide the overlay; showing it sets 2.
    _overlay->SetParameter(hal_id::kEnable, 1);
    Advise(_system.Get(), IHALSinkDroppedData::kIid, _drop_sink.Get(), &_drop_cookie);
    _video_stream = SubObject(_capture_control.Get(), hal_id::kVideoStream, 0);
    Advise(_video_stream.Get(), IKALSinkBuffer::kIid, _buffer_sink.Get(), &_buffer_cookie);

    // Must be set before the calls below: SetVideoInControl and InitCaptureParameters return
    // without touching the board while it is false, and the standard and the format would not
    // reach it.
    _initialised = true;
    InitVideoStandard();
    RefreshDevice();
    InitCaptureParameters();
    _state = kIdle;
    return true;
}

bool CapturerHAL::Activate(bool on) {
    TracePrintf("INF - CapturerHAL::Activate - Entry\n");
    if (!on) {
        ReleaseInterfaces();
        return true;
    }
    if (!Initialize()) {
        // Initialize may have stopped half-way, with the board attached and the shared object
        // suspended; this lets go of both.
        ReleaseInterfaces();
        return false;
    }
    return true;
}

// Lets go of the board in the reverse order of Initialize. It copes with a half-open board, since
// each step tests or tolerates an empty pointer, and ends in the closed state. Running previews or
// captures must be stopped before, because the flag cleared first turns the stopping calls into
// no-ops.
void CapturerHAL::ReleaseHeld() {
    _initialised = false;
    // -1 means that no input has been chosen since the board was opened; StartCapture then sends
    // none.
    _video_input_value = -1;
    // Unadvise finds the connection point through the object itself, so both sinks go before the
    // stream and the system are released.
    Unadvise(_system.Get(), IHALSinkDroppedData::kIid, _drop_cookie);
    Unadvise(_video_stream.Get(), IKALSinkBuffer::kIid, _buffer_cookie);
    _video_stream.Reset();
    // Comes after the sink is disconnected, to free a frame that it stored but GrabFrame did not
    // collect.
    delete _picture.exchange(nullptr);
    _overlay.Reset();
    _capture_control.Reset();
    if (_system) {
        // The system is closed and detached while its pointer is still held; after the Reset
        // neither call could reach it.
        SetSystemState(hal::kStateClosed);
        if (_attached)
            _system->Detach(_attach_cookie);
        _attached = false;
        _attach_cookie = 0;
        _system.Reset();
    }
    _root.Reset();
    _state = kClosed;
    if (GetSharedHalMode() == kHalSuspended)
        SetSharedHalMode(kHalResumed);
}

// Ends whatever runs, quiets the board and closes it. It can be called in any state, also twice in
// a row: when closed with nothing held it only clears the flag.
void CapturerHAL::ReleaseInterfaces() {
    if (_state == kClosed) {
        // An initialisation that failed half-way still holds the board and keeps the shared object
        // suspended: let go of both.
        if (_root || _system || GetSharedHalMode() == kHalSuspended)
            ReleaseHeld();
        _initialised = false;
        return;
    }
    if (_state == kCapturing) {
        StopCapture();
        StopPreview();
    } else if (_state == kPreviewing) {
        StopPreview();
    } else if (_state == kGrabPreview) {
        StopGrabPreview();
    }
    // StopCapture and StopGrabPreview leave the audio preview running, so it is switched off here.
    // These calls need _initialised, which ReleaseHeld clears, and so have to come before it.
    if (_system) {
        EnableAudioPreview(false);
        SetVideoInControl(hal_id::kRelease, 3, false);
        SetRecordVolume(0, 0);
    }
    ReleaseHeld();
}

// Sets the frame size and tells the board the standard. Standards 1 to 4 mean 720 x 576 and are
// passed on as they are; 0 means 720 x 480. Another value, say 7, is traced and handled as 0.
void CapturerHAL::InitVideoStandard() {
    const int standard = SettingsVideoStandard();
    int value = 0;
    if (standard >= 1 && standard <= 4) {
        _frame_height = 576;
        value = standard;
    } else {
        if (standard != 0)
            TracePrintf("ERR-CapturerHAL::InitVideoStandard() called with bogus video standard\n");
        _frame_height = 480;
    }
    _frame_width = 720;
    // Switching the audio preview off stops the system, so the standard changes while the board is
    // not running; the preview comes back only if it was on.
    const bool preview = _audio_preview_on;
    if (preview)
        EnableAudioPreview(false);
    SetVideoInControl(hal_id::kVideoStandard, value, false);
    if (preview)
        EnableAudioPreview(true);
}

// Sends the capture format to the board in two state blocks, first video, then audio, so that a
// refused video block does not keep the audio settings out. It runs when the board opens, when the
// format changes and before each capture.
void CapturerHAL::InitCaptureParameters() {
    TracePrintf("INF-CapturerHAL::InitCaptureParameters - Entry\n");
    MovieFormat format;
    GetCaptureFormat(format);
    if (!_initialised)
        return;
    const int index = static_cast<int>(_device_index);
    ComPtr<IKALStateBlock> block;
    if (FAILED(_capture_control->CreateStateBlock(&block)) || !block) {
        TracePrintf("ERR-CapturerHAL::InitCaptureParameters: Cannot create Stateblock!!\n");
        return;
    }
    const bool video = format.IsVideoEnabled();
    if (video) {
        block->SetEntry(hal_id::kVideoStream, index, hal_id::kEnable, 1);
        block->SetEntry(hal_id::kVideoStream, index, hal_id::kWidth, format.GetWidth());
        block->SetEntry(hal_id::kVideoStream, index, hal_id::kHeight, format.GetHeight());
        // The source is the whole frame, such as 720 x 576, whatever size the format asks for as
        // the destination.
        block->SetEntry(hal_id::kVideoStream, index, hal_id::kSourceX, 0);
        block->SetEntry(hal_id::kVideoStream, index, hal_id::kSourceY, 0);
        block->SetEntry(hal_id::kVideoStream, index, hal_id::kSourceWidth, _frame_width);
        block->SetEntry(hal_id::kVideoStream, index, hal_id::kSourceHeight, _frame_height);
        TracePrintf(
            "INF-CapturerHAL::InitCaptureParameters - Src=(x,y,cx,cy)=(%d,%d,%d,%d), Dest(x,y)=(%d,%d)\n", 0,
            0, _frame_width, _frame_height, format.GetWidth(), format.GetHeight());
    } else {
        // The stream must be switched off explicitly: EnableAudioPreview enables both streams, and
        // a capture without video would otherwise still have it on.
        block->SetEntry(hal_id::kVideoStream, index, hal_id::kEnable, 0);
    }
    HRESULT hr = _capture_control->ApplyStateBlock(block.Get());
    if (hr != S_OK)
        TracePrintf("ERR-CapturerHAL::InitCaptureParameters - Cannot set Video parameters to KAL! (%08X)\n",
                    static_cast<unsigned>(hr));
    block.Reset();
    if (FAILED(_capture_control->CreateStateBlock(&block)) || !block) {
        TracePrintf("ERR-CapturerHAL::InitCaptureParameters: Cannot create Stateblock!!\n");
        return;
    }
    const bool audio = format.IsAudioEnabled();
    if (audio) {
        block->SetEntry(hal_id::kAudioStream, index, hal_id::kEnable, 1);
        block->SetEntry(hal_id::kAudioStream, index, hal_id::kSampleRate, format.GetSampleRate());
        block->SetEntry(hal_id::kAudioStream, index, hal_id::kBitsPerSample, format.GetBitsPerSample());
        block->SetEntry(hal_id::kAudioStream, index, hal_id::kChannels, format.GetChannels());
        TracePrintf("INF-CapturerHAL::InitCaptureParameters - Rate=%d, Bits=%d, Chans=%d\n",
                    format.GetSampleRate(), format.GetBitsPerSample(), format.GetChannels());
    } else {
        TracePrintf("INF-CapturerHAL::InitCaptureParameters - Audio Off\n");
        block->SetEntry(hal_id::kAudioStream, index, hal_id::kEnable, 0);
    }
    hr = _capture_control->ApplyStateBlock(block.Get());
    // The mixer's stored volume is sent again with the new audio settings; without a mixer the
    // board keeps the volume it has.
    if (audio)
        if (AudioMixer* mixer = GetCaptureAudioMixer()) {
            DWORD left = 0, right = 0;
            if (mixer->GetInputVolume(&left, &right))
                SetRecordVolume(left, right);
        }
    if (video) {
        // The stored picture settings run from 0 to 256 and are scaled to the board's range, so
        // the default of 128 is the middle of it.
        SetVideoInControl(hal_id::kBrightness, CaptureSetting("Video brightness", 128), true);
        SetVideoInControl(hal_id::kContrast, CaptureSetting("Video contrast", 128), true);
        SetVideoInControl(hal_id::kHue, CaptureSetting("Video hue", 128), true);
        SetVideoInControl(hal_id::kSaturation, CaptureSetting("Video saturation", 128), true);
        SetVideoInControl(hal_id::kSharpness, CaptureSetting("Video sharpness", 128), true);
    }
    if (hr != S_OK)
        TracePrintf("ERR-CapturerHAL::InitCaptureParameters - Cannot set parameters to KAL! (%08X)\n",
                    static_cast<unsigned>(hr));
}

void CapturerHAL::RefreshDevice() {
    if (AudioMixer* mixer = GetCaptureAudioMixer())
        mixer->SelectCaptureInput();
}

// Brings any state to previewing: a closed board is opened, and a capture or grab preview is
// stopped first. True means that the board is open and the state is set; failures of the overlay
// or the audio preview are traced by the methods called, not returned.
bool CapturerHAL::StartPreview() {
    TracePrintf("INF-CapturerHAL::StartPreview - Entry\n");
    if (_state == kClosed) {
        if (!Initialize()) {
            ReleaseInterfaces();
            return false;
        }
    } else if (_state == kPreviewing) {
        return true;
    } else if (_state == kCapturing) {
        StopCapture();
    } else if (_state == kGrabPreview) {
        StopGrabPreview();
    }
    UpdateCaptureWindow(1);
    EnableAudioPreview(true);
    _state = kPreviewing;
    _level_meter.On();
    return true;
}

bool CapturerHAL::StopPreview() {
    TracePrintf("INF-CapturerHAL::StopPreview - Entry\n");
    switch (_state) {
        case kCapturing:
            TracePrintf("INF-CapturerHAL::StopPreview - Capture stopped with StopPreview!\n");
            // StopCapture switches the audio preview on again and leaves the state idle. The
            // fall-through is therefore needed to hide the picture and switch the audio off.
            StopCapture();
            [[fallthrough]];
        case kPreviewing:
            UpdateCaptureWindow(0);
            EnableAudioPreview(false);
            break;
        case kGrabPreview:
            TracePrintf("INF-CapturerHAL::StopPreview - Grab Preview stopped with StopPreview!\n");
            StopGrabPreview();
            break;
        // Idle or closed: there is nothing to stop, which counts as success.
        default:
            return true;
    }
    _state = kIdle;
    _level_meter.Off();
    return true;
}

bool CapturerHAL::StartGrabPreview() {
    TracePrintf("INF-CapturerHAL::StartGrabPreview - Entry\n");
    if (_state == kClosed) {
        if (!Initialize()) {
            ReleaseInterfaces();
            return false;
        }
    } else if (_state == kPreviewing) {
        StopPreview();
    } else if (_state == kCapturing) {
        TracePrintf(
            "WRN-CapturerHAL::StartGrabPreview - Isn't that rather silly, stopping capture with "
            "StartGrabPreview?\n");
        StopCapture();
    } else if (_state == kGrabPreview) {
        return true;
    }
    // The state is idle here in every case, so if SelectVideoInput has to open the board again, it
    // does not start a normal preview by itself.
    SelectVideoInput(CaptureSetting("Video source", 0));
    UpdateCaptureWindow(1);
    _state = kGrabPreview;
    EnableAudioPreview(true);
    return true;
}

bool CapturerHAL::StopGrabPreview() {
    TracePrintf("INF-CapturerHAL::StopGrabPreview - Entry\n");
    switch (_state) {
        case kCapturing:
            TracePrintf("WRN-CapturerHAL::StopGrabPreview - Capture stopped with StopGrabPreview!\n");
            StopCapture();
            [[fallthrough]];
        case kPreviewing:
            TracePrintf("WRN-CapturerHAL::StopGrabPreview - Preview stopped with StopGrabPreview!\n");
            StopPreview();
            break;
        case kGrabPreview:
            // Only the overlay is hidden; the audio preview stays as it is, for the caller to
            // switch off or keep using.
            UpdateCaptureWindow(0);
            break;
        default:
            return true;
    }
    _state = kIdle;
    return true;
}

// Gives the time, in units of 100 ns, for which the free space under `root` lasts at the streams'
// data rates, less a tenth kept in reserve. A missing root or a failed query counts as no space
// and gives 0, which StartCapture refuses as a full disk.
int64_t CapturerHAL::ComputeCaptureLimit(const char* root, IKALObject* capture_control, bool fat_limit) {
    // Bytes per second assumed when a stream does not report its rate. The video value is 200 MB,
    // so an unknown rate makes the limit too short rather than too long.
    int64_t video_rate = 209715200;
    int64_t audio_rate = 192000;
    if (ComPtr<IKALObject> stream = SubObject(capture_control, hal_id::kVideoStream, 0)) {
        // Bytes per frame over the divisor times the scale: 144000 / 1 * 25 gives 3600000 bytes
        // per second. A zero divisor keeps the fallback.
        double bytes = 0, divisor = 0, scale = 0;
        if (SUCCEEDED(stream->GetParameter(hal_id::kRateBytes, &bytes)) &&
            SUCCEEDED(stream->GetParameter(hal_id::kRateDivisor, &divisor)) &&
            SUCCEEDED(stream->GetParameter(hal_id::kRateScale, &scale)) && divisor != 0)
            video_rate = static_cast<int64_t>(bytes / divisor * scale);
    }
    if (ComPtr<IKALObject> stream = SubObject(capture_control, hal_id::kAudioStream, 0)) {
        // The stream's sample rate, bits and channels give its bytes per second.
        double rate = 0, bits = 0, channels = 0;
        // For instance, 48000 samples of 16 bits in 2 channels make 48000 * 16 / 8 * 2 = 192000
        // bytes per second; a channel count of 0 is taken as 1.
        if (SUCCEEDED(stream->GetParameter(hal_id::kSampleRate, &rate)) &&
            SUCCEEDED(stream->GetParameter(hal_id::kBitsPerSample, &bits)) &&
            SUCCEEDED(stream->GetParameter(hal_id::kChannels, &channels)))
            audio_rate = static_cast<int64_t>(rate * bits / 8 * std::max(1.0, channels));
    }
    uint64_t free_bytes = 0;
    if (root && *root) {
        std::error_code error;
        const std::filesystem::space_info space = std::filesystem::space(root, error);
        if (!error)
            free_bytes = space.free;
        // With `fat_limit`, 20 GB free on a FAT volume count as 4294967295 bytes, because the
        // capture goes into one file.
        struct statfs info {};
        // FAT volumes (MSDOS_SUPER_MAGIC) hold no file above 4 GB.
        if (fat_limit && statfs(root, &info) == 0 && info.f_type == 0x4d44 && free_bytes > 4294967295ull)
            free_bytes = 4294967295ull;
    }
    // At least 1, so that the division below cannot be by zero.
    const uint64_t per_second = static_cast<uint64_t>(std::max<int64_t>(1, video_rate + audio_rate));
    const uint64_t seconds = free_bytes / per_second;
    // Multiplied before it is divided, to keep the fraction. With 4294967295 bytes at 3792000 per
    // second, 1132 whole seconds fit, and nine tenths of them are 10188000000 units, or about 1018
    // s.
    return static_cast<int64_t>(seconds * 10000000ull * 9 / 10);
}

// Goes through the preview from any state, then sets the file name, the limit, the format and the
// input, and only then runs the system. The state becomes capturing only when the board has
// accepted that; the failures after the preview is switched off turn it on again and return false.
bool CapturerHAL::StartCapture() {
    TracePrintf("INF-CapturerHAL::StartCapture - Entry\n");
    if (_state == kClosed) {
        if (!Initialize()) {
            ReleaseInterfaces();
            return false;
        }
        StartPreview();
    } else if (_state == kIdle) {
        StartPreview();
    } else if (_state == kCapturing) {
        return true;
    } else if (_state == kGrabPreview) {
        StopGrabPreview();
        StartPreview();
    }
    // The audio preview runs the system in capture mode 30. Switching it off stops the system and
    // sets mode 31, which has to happen before the same system is run for the capture.
    EnableAudioPreview(false);
    const std::string file = GetCaptureFileName();
    if (!_system ||
        FAILED(_system->SetStringParameter(hal_id::kCaptureFileName, Utf8ToUtf16(file).c_str()))) {
        TracePrintf("ERR-CapturerHAL::StartCapture - Cannot set capture filename!\n");
        EnableAudioPreview(true);
        return false;
    }
    if (_max_capture_seconds <= 0) {
        // The limit is worked out for the file's folder. A name without a folder gives an empty
        // root, hence a limit of 0 and a refusal.
        const std::string root =
            file.empty() ? std::string() : std::filesystem::path(file).parent_path().string();
        const int64_t limit =
            ComputeCaptureLimit(root.empty() ? nullptr : root.c_str(), _capture_control.Get(), true);
        // Less than one second of space is treated as a full disk.
        if (limit < kOneSecond) {
            TracePrintf("ERR-CapturerHAL::StartCapture - __SetCaptureLimit: DISK FULL\n");
            EnableAudioPreview(true);
            return false;
        }
        TracePrintf("INF-CapturerHAL::StartCapture - __SetCaptureLimit: %lld = %llds\n",
                    static_cast<long long>(limit), static_cast<long long>(limit / kOneSecond));
        _system->SetParameter(hal_id::kCaptureLimit, static_cast<double>(limit));
    } else {
        // The capturer stops after the user's limit itself; the board's limit is only a backstop.
        _system->SetParameter(hal_id::kCaptureLimit,
                              static_cast<double>((_max_capture_seconds + 60) * kOneSecond));
    }
    // Needed although Initialize has already done it: the audio preview has since enabled both
    // streams, and a stream that the format leaves out must be off again.
    InitCaptureParameters();
    if (TapeAlbum* album = TapeAlbum::GetTapeAlbum())
        album->SetTapeName(file);
    if (_video_input_value != -1)
        SetVideoInControl(hal_id::kVideoInput, _video_input_value, false);
    if (SUCCEEDED(SetSystemState(hal::kStateRunning))) {
        _state = kCapturing;
        // Taken after the board runs, so that the time the start itself needs is not counted by
        // IsCaptureTimeUp.
        _capture_start_time = timeGetTime();
        TracePrintf("INF-CapturerHAL::StartCapture - Successfull start capture '%s'\n", file.c_str());
        return true;
    }
    ReadSystemState(hal::kStateStopped);
    SetSystemState(hal::kStateStopped);
    TracePrintf("ERR-CapturerHAL::StartCapture - Cannot start to capture!\n");
    // A failed start may leave a file behind under the capture name. The error code form is used
    // because a file that is not there must not throw.
    std::error_code error;
    std::filesystem::remove(file, error);
    EnableAudioPreview(true);
    Clock::SleepMs(50);
    return false;
}

// Stops the system, waits for it to report so, logs the file and goes to idle. The overlay ends up
// hidden and the audio preview on, so a caller that wants the picture back has to call
// StartPreview. In any other state it does nothing and returns true.
bool CapturerHAL::StopCapture() {
    TracePrintf("INF-CapturerHAL::StopCapture - Entry\n");
    if (_state != kCapturing)
        return true;
    const int state = ReadSystemState(hal::kStateStopped);
    // The wait follows only a stop that was accepted; without one the state would not arrive and
    // the whole second would pass.
    if (state == hal::kStateRunning || state == hal::kStatePaused)
        if (SUCCEEDED(SetSystemState(hal::kStateStopped)))
            WaitForKalState(_system.Get(), ControlClock().Get(), hal::kStateStopped, kOneSecond);
    Clock::SleepMs(50);
    UpdateCaptureWindow(0);
    FileLog log;
    log.AddFile(GetCaptureFileName());
    log.Save();
    EnableAudioPreview(true);
    _state = kIdle;
    return true;
}

// 0 or less removes the user's limit and returns false; StartCapture then works out a limit from
// the free disk space.
bool CapturerHAL::SetMaxCaptureSeconds(int seconds) {
    if (seconds < 1) {
        _max_capture_seconds = 0;
        return false;
    }
    _max_capture_seconds = seconds;
    return true;
}

// Turns the program's input number into the board's value and selects it, opening the board again
// where needed. The result is the input in force, which during a capture may be the earlier one.
// Numbers without a case of their own, such as 2, go to the board as 0.
int CapturerHAL::SelectVideoInput(int kind) {
    int value = 0;
    switch (kind) {
        case 0:
            value = 3;
            break;
        case 1:
            value = 1;
            break;
        case 3:
            value = 9;
            break;
        case 4:
            value = 10;
            break;
        case 5:
            value = 4;
            break;
        case 6:
            value = 2;
            break;
        default:
            value = 0;
            break;
    }
    if (_state == kCapturing && value != _video_input_value) {
        // Another input needs the board opened again, which would start the capture again into the
        // same file: the input stays as it is until the capture ends.
        TracePrintf("WRN-CapturerHAL::SelectVideoInput - refused while capturing\n");
        return _video_input;
    }
    Capturer::SelectVideoInput(kind);
    const bool preview = _audio_preview_on;
    if (preview)
        EnableAudioPreview(false);
    // Set directly when the value stays the same or the present one is 1; otherwise the board is
    // closed and opened first. After opening, the present value is -1, so the first choice of
    // input 0, value 3, takes the longer way.
    if (value == _video_input_value || _video_input_value == 1) {
        SetVideoInControl(hal_id::kVideoInput, value, false);
    } else {
        // Remembered because ReleaseInterfaces ends a running preview and sets the state to
        // closed.
        const int state = _state;
        ReleaseInterfaces();
        Initialize();
        SetVideoInControl(hal_id::kVideoInput, value, false);
        if (state == kPreviewing || state == kGrabPreview)
            StartPreview();
    }
    // Stored only now, since closing the board above puts the value back to -1.
    _video_input_value = value;
    // The board may have failed to open again, or StartPreview may already have switched the audio
    // on; in both cases nothing is left to do.
    if (preview && _initialised && !_audio_preview_on)
        EnableAudioPreview(true);
    return _video_input;
}

// Only records the two choices. When audio goes from off to on, the mixer's volume is sent to the
// board as well; a repeated "on" does not send it again.
void CapturerHAL::SetAudioPreview(bool video, bool audio) {
    _video_enabled = video;
    if (!_audio_enabled && audio)
        if (AudioMixer* mixer = GetCaptureAudioMixer()) {
            DWORD left = 0, right = 0;
            if (mixer->GetInputVolume(&left, &right))
                SetRecordVolume(left, right);
        }
    _audio_enabled = audio;
}

// True when nothing is being captured; a capture without a user limit is never up here and ends by
// the board's own limit. The unsigned difference stays right when timeGetTime wraps to 0: from
// 0xFFFFFF00 to 0x00000100 it is 512 ms.
bool CapturerHAL::IsCaptureTimeUp() {
    if (_state == kCapturing && _max_capture_seconds > 0)
        return timeGetTime() - _capture_start_time >= static_cast<uint32_t>(_max_capture_seconds) * 1000u;
    return _state != kCapturing;
}

// Sets one parameter of the video-in unit. With `scale`, 0 to 256 is spread over the range that
// the board reports: in a range of -100 to 100, 192 gives -100 + 0.75 * 200 = 50, and values
// outside are clamped to the ends. Without it the value goes through unchanged.
bool CapturerHAL::SetVideoInControl(const GUID& id, int value, bool scale) {
    if (!_initialised)
        return false;
    ComPtr<IKALObject> unit =
        SubObject(_capture_control.Get(), hal_id::kVideoInUnit, static_cast<int>(_device_index));
    if (!unit)
        return false;
    double set = value;
    if (scale) {
        ComPtr<IKALParameterInfo> info;
        double minimum = 0, maximum = 0;
        if (FAILED(unit->GetParameterInfo(&info)) || !info ||
            FAILED(info->GetRange(id, 0, 0, &minimum, &maximum, 0)))
            return false;
        set = std::clamp(minimum + double(value) / 256.0 * (maximum - minimum), minimum, maximum);
    }
    HRESULT hr = unit->SetParameter(id, set);
    if (FAILED(hr)) {
        TracePrintf("Failed to set VideoIn KAL Control state!\n");
        // Some parameters are refused in the present state. The system is then stopped, the value
        // set again and the former state put back; the result is that of the second attempt.
        if (hr == hal::kWrongState) {
            const int state = ReadSystemState(hal::kStateStopped);
            SetSystemState(hal::kStateStopped);
            hr = unit->SetParameter(id, set);
            if (FAILED(hr))
                TracePrintf("Second attempt failed too!\n");
            SetSystemState(state);
        }
    }
    return SUCCEEDED(hr);
}

// Runs or stops the system without writing a capture, so that sound levels can be read. The result
// says only whether the board is open: steps that fail are traced, and the flag still changes.
bool CapturerHAL::EnableAudioPreview(bool on) {
    if (!_initialised)
        return false;
    if (on) {
        TracePrintf("INF-CapturerHAL::EnableAudioPreview(TRUE) - Entry\n");
        const int index = static_cast<int>(_device_index);
        ComPtr<IKALStateBlock> block;
        HRESULT hr = _capture_control->CreateStateBlock(&block);
        if (SUCCEEDED(hr) && block) {
            block->SetEntry(hal_id::kVideoStream, index, hal_id::kEnable, 1);
            block->SetEntry(hal_id::kAudioStream, index, hal_id::kEnable, 1);
            hr = _capture_control->ApplyStateBlock(block.Get());
        }
        if (hr != S_OK)
            TracePrintf("EnableAudioPreview: Setting of Capture States has failed (%08X)!\n",
                        static_cast<unsigned>(hr));
        hr = _system->SetParameter(hal_id::kCaptureMode, 30);
        if (hr != S_OK)
            TracePrintf("EnableAudioPreview: Setting of CaptureMode failed (%08X)!\n",
                        static_cast<unsigned>(hr));
        hr = SetSystemState(hal::kStateRunning);
        if (hr != S_OK)
            TracePrintf("EnableAudioPreview: Setting of KALState failed (%08X)!\n",
                        static_cast<unsigned>(hr));
        TracePrintf("INF-CapturerHAL::EnableAudioPreview - Switched AUDIO peak preview on!\n");
        _audio_preview_on = true;
    } else {
        TracePrintf("INF-CapturerHAL::EnableAudioPreview(FALSE) - Entry\n");
        // Only a running or paused system is stopped and waited for; a stopped one goes straight
        // on to the mode change.
        const int state = ReadSystemState(hal::kStateStopped);
        if (state == hal::kStateRunning || state == hal::kStatePaused)
            if (SUCCEEDED(SetSystemState(hal::kStateStopped)))
                WaitForKalState(_system.Get(), ControlClock().Get(), hal::kStateStopped, kOneSecond);
        _system->SetParameter(hal_id::kCaptureMode, 31);
        TracePrintf("INF-CapturerHAL::EnableAudioPreview - Switched AUDIO peak preview off!\n");
        _audio_preview_on = false;
    }
    return true;
}

// Hiding and showing again sends the window and its size to the overlay anew. The hide step takes
// this handler off the window, and the show step puts it back.
void CapturerHAL::OnErase(CDC*) {
    UpdateCaptureWindow(0);
    UpdateCaptureWindow(1);
}

void CapturerHAL::LeaveEraseWindow() {
    // The window may be gone before the capturer: it is looked for by its handle.
    if (auto* picture = dynamic_cast<DibStatic*>(CWnd::FromHandlePermanent(_erase_window)))
        picture->SetEraseHandler(nullptr);
    _erase_window = nullptr;
}

// Mode 0 hides the overlay; 1 and 2 take the same path, which fits it to the window's present
// client area and shows it. Another mode, or a board that is not open, is refused.
bool CapturerHAL::UpdateCaptureWindow(int mode) {
    if (!_initialised || !_overlay || (mode != 0 && mode != 1 && mode != 2)) {
        TracePrintf("ERR-CapturerHAL::UpdateCaptureWindow - Failed\n");
        return false;
    }
    // The capture window gives the player's video window as the preview window.
    CWnd* window = GetPreviewWindow();
    if (mode == 0) {
        // Must come before the redraw below, which erases at once: with the handler still in
        // place, that erase would call OnErase, which hides and redraws again.
        LeaveEraseWindow();
        TracePrintf("INF-CapturerHAL::UpdateCaptureWindow(HIDE) - Entry\n");
        const HRESULT hr = _overlay->SetParameter(hal_id::kEnable, 1);
        if (window)
            window->RedrawWindow(
                &GetPreviewRect(), nullptr,
                RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_UPDATENOW | RDW_ERASENOW);
        if (FAILED(hr))
            TracePrintf("ERR-CapturerHAL::UpdateCaptureWindow - Failed\n");
        return SUCCEEDED(hr);
    }
    TracePrintf("INF-CapturerHAL::UpdateCaptureWindow(SHOW) - Entry\n");
    if (auto* picture = dynamic_cast<DibStatic*>(window)) {
        // When the preview has moved to another window, the old one must drop its pointer to this
        // object first, as only one handle is remembered.
        if (_erase_window != picture->GetSafeHwnd())
            LeaveEraseWindow();
        picture->SetEraseHandler(this);
        _erase_window = picture->GetSafeHwnd();
    }
    RECT client{0, 0, 0, 0};
    if (window)
        window->GetClientRect(&client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    double standard = 1;
    if (ComPtr<IKALObject> unit =
            SubObject(_capture_control.Get(), hal_id::kVideoInUnit, static_cast<int>(_device_index)))
        if (FAILED(unit->GetParameter(hal_id::kVideoStandard, &standard)))
            standard = 1;
    ComPtr<IKALStateBlock> block;
    HRESULT hr = _overlay->CreateStateBlock(&block);
    if (SUCCEEDED(hr) && block) {
        block->SetEntry(hal_id::kOverlayUnit, 0, hal_id::kVideoStandard, standard);
        // State block entries are numbers, so the handle travels as a double.
        block->SetEntry(
            hal_id::kOverlayUnit, 0, hal_id::kWindowHandle,
            static_cast<double>(reinterpret_cast<uintptr_t>(window ? window->GetSafeHwnd() : nullptr)));
        block->SetEntry(hal_id::kOverlayUnit, 0, hal_id::kLeft, client.left);
        block->SetEntry(hal_id::kOverlayUnit, 0, hal_id::kTop, client.top);
        block->SetEntry(hal_id::kOverlayUnit, 0, hal_id::kWidth, width);
        block->SetEntry(hal_id::kOverlayUnit, 0, hal_id::kHeight, height);
        // The window's shape relative to the frame's: 720 x 576 showing a 720 x 576 frame gives
        // 1.0, and 640 x 480 gives 1.333 * 576 / 720 = 1.067. A window without height gives 1.0
        // instead of a division by zero.
        block->SetEntry(hal_id::kOverlayUnit, 0, hal_id::kAspect,
                        height > 0 ? double(width) / double(height) * _frame_height / _frame_width : 1.0);
        block->SetEntry(hal_id::kOverlayUnit, 0, hal_id::kPreviewMode, HalPreviewMode());
        block->SetEntry(hal_id::kOverlayUnit, 0, hal_id::kEnable, 2);
        hr = _overlay->ApplyStateBlock(block.Get());
        // A refused block is tried once more before the call counts as failed.
        if (FAILED(hr))
            hr = _overlay->ApplyStateBlock(block.Get());
    }
    if (FAILED(hr))
        TracePrintf("ERR-CapturerHAL::UpdateCaptureWindow - Failed\n");
    return SUCCEEDED(hr);
}

// Takes two channel volumes of 0 to 100, but the board has one volume and one balance: the louder
// channel gives the volume and HalBalance the balance. With the board closed it does nothing and
// returns true.
bool CapturerHAL::SetRecordVolume(unsigned left, unsigned right) {
    if (!_initialised)
        return true;
    TracePrintf("INF-CapturerHAL::SetRecordVolume - Entry\n");
    ComPtr<IKALObject> unit = SubObject(_capture_control.Get(), hal_id::kAudioInUnit, 0);
    ComPtr<IKALParameterInfo> info;
    if (!unit || FAILED(unit->GetParameterInfo(&info)) || !info)
        return false;
    double minimum = 0, maximum = 0;
    if (SUCCEEDED(info->GetRange(hal_id::kVolume, 0, 0, &minimum, &maximum, 0))) {
        const unsigned v = std::max(left, right);
        double value = minimum;
        if (v >= 100) {
            value = maximum;
        } else if (v > 0) {
            const double range = maximum - minimum;
            // Between the ends, the volume starts at 35 % of the range and stops at 85 %: 20 gives
            // 55 %, and 50 up to 99 all give 85 %. Only 0 reaches the minimum and only 100 or more
            // the maximum.
            const double lower = minimum + 0.35 * range, upper = maximum - 0.15 * range;
            value = std::clamp(lower + v * 0.01 * range, lower, upper);
        }
        unit->SetParameter(hal_id::kVolume, value);
    }
    if (SUCCEEDED(info->GetRange(hal_id::kBalance, 0, 0, &minimum, &maximum, 0))) {
        // A balance of -100 to 100 is mapped to the board's range: 0 gives (0 + 100) * 0.005 =
        // 0.5, the middle.
        const double d = HalBalance(left, right);
        unit->SetParameter(hal_id::kBalance,
                           std::clamp(minimum + (d + 100) * 0.005 * (maximum - minimum), minimum, maximum));
    }
    return true;
}

bool CapturerHAL::GetRecordLevels(int& left, int& right) {
    left = right = 0;
    if (_initialised)
        ReadHalPeaks(_system.Get(), left, right);
    return true;
}

// Asks the buffer sink for one frame, waits for it and decodes it from DV to a 24-bit picture.
// `out` is null on return if the board is closed, no frame comes within the wait or decoding
// fails. The calling thread is blocked meanwhile.
void CapturerHAL::GrabFrame(RefPtr<Dib>& out) {
    out = nullptr;
    if (!_initialised)
        return;
    // An old frame goes first: OnBuffer takes nothing while one is stored, and the loop below
    // would return the stale one.
    delete _picture.exchange(nullptr);
    _picture_requests = 1;
    std::vector<BYTE>* picture = nullptr;
    // Up to 1000 waits of 1 ms, so about a second or a little more. The exchange takes the frame
    // over, and this method then has to delete it.
    for (int i = 0; i < 1000 && !(picture = _picture.exchange(nullptr)); ++i)
        Clock::SleepMs(1);
    if (!picture) {
        // The request is withdrawn, so that a frame arriving later is not stored for nobody.
        _picture_requests = 0;
        TracePrintf("Picture has not arrived!\n");
        return;
    }
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = _frame_width;
    header.biHeight = _frame_height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = kDvsd;
    // The frame's own size: a PAL frame is 144000 bytes, an NTSC one 120000.
    header.biSizeImage = static_cast<DWORD>(picture->size());
    RefPtr<Dib> input = CreateDibFromMediaType(&header, picture->data(), picture->size());
    delete picture;
    DibDecoder decoder;
    if (!input || !decoder.Open(kDvsd))
        return;
    RefPtr<Dib> decoded = new Dib(_frame_width, _frame_height, 24);
    if (decoder.Decompress(decoded.Get(), input.Get()))
        out = decoded;
}

// Adds to the totals, which run until Initialize sets them to zero; `other` is only traced.
void CapturerHAL::OnDroppedSamples(long video, long audio, long other) {
    TracePrintf("INF-CapturerHAL::DroppedSampes - video=%ld audio=%ld other=%ld", video, audio, other);
    _dropped_audio += static_cast<int>(audio);
    _dropped_video += static_cast<int>(video);
}

// Runs for each frame the server offers, so it returns quickly unless GrabFrame has asked for one
// and the slot is empty.
void CapturerHAL::OnBuffer(IKALBuffer* buffer) {
    if (!buffer || _picture.load() || _picture_requests.load() <= 0)
        return;
    --_picture_requests;
    long size = 0;
    BYTE* data = nullptr;
    if (FAILED(buffer->GetSize(&size)) || size <= 0 || FAILED(buffer->GetPointer(&data)) || !data)
        return;
    // The data belongs to the server's buffer, so the frame is copied before it is handed over.
    auto* copy = new std::vector<BYTE>(data, data + size);
    std::vector<BYTE>* expected = nullptr;
    // Stores the copy only if the slot is still empty; otherwise the copy is deleted here, as
    // nobody else knows of it.
    if (!_picture.compare_exchange_strong(expected, copy))
        delete copy;
}

void CapturerHAL::OnPreviewMoved(int, int) {
    // A range test, so it depends on the order of the state values; idle and closed must stay
    // outside it.
    if (_state >= kPreviewing && _state <= kGrabPreview)
        UpdateCaptureWindow(2);
}

void CapturerHAL::OnPreviewPainted(int, int) {
    if (_state >= kPreviewing && _state <= kGrabPreview)
        UpdateCaptureWindow(2);
}

// Captured frames come from the board and dropped ones from the sink's total; both are 0 while the
// board is closed.
bool CapturerHAL::GetCaptureCounters(int32_t& frames, int32_t& dropped) {
    frames = dropped = 0;
    if (!_initialised)
        return true;
    double captured = 0;
    _system->GetParameter(hal_id::kFramesCaptured, &captured);
    frames = static_cast<int32_t>(captured);
    dropped = _dropped_video.load();
    return true;
}

bool CapturerHAL::IsCompressorSupported(Compressor* compressor) {
    return compressor && compressor->IsDv();
}

void CapturerHAL::SetCaptureFormat(const MovieFormat& format) {
    Capturer::SetCaptureFormat(format);
    // An open board gets the new format at once; a closed one gets it when Initialize runs.
    if (_initialised)
        InitCaptureParameters();
}

// Index 0 is the DV preset, and other indexes give the custom one. The standard follows the
// present capture format, not the settings.
void CapturerHAL::GetFormatPreset(MovieFormat& format, int index) {
    if (index != 0) {
        BuildCustomPreset(format);
        return;
    }
    const bool pal = _capture_format.IsPal();
    format.SetVideoStandard(pal ? 1 : 0);
    format.SetStandardFrameRate(pal);
    format.SetVideoDataRate(3600000);
    format.SetPcm(48000, 16, 2);
    format.SetVideoCompression("DV");
    format.SetVideoQuality(100);
    // If the DV compressor is in the list, its own rate replaces the 3600000 set above. A format
    // without a rate scale is counted as 25 frames per second, which also avoids dividing by zero.
    if (Compressor* compressor = GetCompressors().FindByName(format.GetVideoCompression()))
        format.SetVideoDataRate(compressor->GetDataRate(
            format.GetWidth(), format.GetHeight(),
            format.GetVideoScale() ? double(format.GetVideoRate()) / format.GetVideoScale() : 25.0,
            format.GetStoredVideoDataRate()));
    SetFrameSize(format, false, false, false);
    const std::string text = AString::LoadResourceString(ids::kCaptureDvHighText);
    format.SetProfileName(text);
    format.SetProfileDescription(text);
}

// Accepts only the board's own mixer and gives it the board's name. For another mixer, or null,
// the audio device is set back to the board.
bool CapturerHAL::CanUseAudioMixer(AudioMixer* mixer) {
    if (auto* board = dynamic_cast<HALAudioMixer*>(mixer)) {
        board->SetName(_audio_device_name);
        return true;
    }
    SetAudioDevice(_audio_device_name, "");
    return false;
}

// The board offers a single audio input, at index 0, with no input name; any other index returns
// false, which ends a caller's count.
bool CapturerHAL::GetAudioInputInfo(int index, std::string& device, std::string& input, int& id) {
    if (index != 0)
        return false;
    device = _audio_device_name;
    input.clear();
    id = 0;
    return true;
}

bool CapturerHAL::IsVideoParameterAvailable(int k) {
    if (k > 4)
        return false;
    // Hue can be adjusted only with standard 0, the 480-line one.
    if (k == kHue)
        return SettingsVideoStandard() == 0;
    return true;
}

// Like the four setters below, takes 0 to 256 and returns 1 when the board accepted the value, 0
// when it refused or is closed.
int CapturerHAL::SetBrightness(int value) {
    return SetVideoInControl(hal_id::kBrightness, value, true);
}
int CapturerHAL::SetContrast(int value) {
    return SetVideoInControl(hal_id::kContrast, value, true);
}
int CapturerHAL::SetSharpness(int value) {
    return SetVideoInControl(hal_id::kSharpness, value, true);
}
int CapturerHAL::SetHue(int value) {
    return SetVideoInControl(hal_id::kHue, value, true);
}
int CapturerHAL::SetSaturation(int value) {
    return SetVideoInControl(hal_id::kSaturation, value, true);
}

bool CapturerHAL::IsNativeFrameRate(double rate) {
    // Compared exactly: the second rate is 30000 / 1001 as a double, so a rounded 29.97 does not
    // count as native.
    return _capture_format.IsPal() ? rate == 25.0 : rate == 29.97002997002997;
}

bool CapturerHAL::IsAudioSampleRateSupported(int rate, const std::string& compression) {
    // An empty compression name is taken as PCM.
    return (rate == 32000 || rate == 44100 || rate == 48000) && (compression == "PCM" || compression.empty());
}

}  // namespace fw
