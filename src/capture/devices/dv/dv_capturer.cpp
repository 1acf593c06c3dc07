// The DV capturers' common base: binding, parameters shared with the event thread, the tape
// transport and its time code, and the graph event thread that reports the picture's aspect.

#include "capture/devices/dv/dv_capturer.h"

#include <atomic>

#include "capture/framework/hardware_search.h"
#include "common/graph/device_lookup.h"
#include "common/interfaces/capture_filters.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/object/variant.h"
#include "platform/system/clock.h"

namespace fw::capture {
namespace {

// The last frame count that passed the plausibility guard, for every capturer of the library.
std::atomic<LONG> g_last_good_frames{0};
// At 30 frames a second this is a little under 2 hours 19 minutes, at 25 it is 2 hours 46 minutes
// 40 seconds.
constexpr LONG kMostPlausibleFrames = 250000;
constexpr int kTimecodeTries = 3;
constexpr DWORD kDropFrameFlag = 8;

// Null pointers are skipped, so callers that require all three values check them beforehand.
HRESULT WriteSourceInfo(const char* text, LONG source_type, BSTR* name, LONG* type, LONG* type_index) {
    if (name)
        *name = Utf8ToBstr(text);
    if (type)
        *type = source_type;
    if (type_index)
        *type_index = 0;
    return S_OK;
}

// A graph that stopped because the capture file's medium took no more (full, or a file too large).
bool IsWriteRefusal(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_DISK_FULL) || hr == HRESULT_FROM_WIN32(ERROR_WRITE_FAULT) ||
           hr == STG_E_MEDIUMFULL;
}

// Frames a second of a time-code format: 30, 25 or 24 for those, 29 for any other.
LONG FramesPerSecondOf(LONG format) {
    if (format == ED_FORMAT_SMPTE_30)
        return 30;
    if (format == ED_FORMAT_SMPTE_25)
        return 25;
    if (format == ED_FORMAT_SMPTE_24)
        return 24;
    return 29;
}

}  // namespace

// Reads the packed value as eight decimal digits, hours, minutes, seconds and frames, with the
// lowest digit in the lowest four bits. 0x01020304 at 30 frames a second is 1:02:03 and 4 frames:
// 3723 seconds * 30 + 4 = 111694. Digits are not checked, so a nibble above 9 is simply counted at
// its value.
LONG BcdTimecodeToFrames(LONG format, DWORD packed) {
    const LONG per_second = FramesPerSecondOf(format);
    const auto digit = [packed](int nibble) { return static_cast<LONG>((packed >> (4 * nibble)) & 0xF); };
    const LONG seconds =
        digit(2) + 10 * digit(3) + 60 * digit(4) + 600 * digit(5) + 3600 * digit(6) + 36000 * digit(7);
    return digit(0) + 10 * digit(1) + per_second * seconds;
}

// Until another plausible count has been read, an implausible one is then reported as 0.
void CCapturerBaseDV::ResetLastGoodTimecode() {
    g_last_good_frames = 0;
}

namespace {

// A function of its own because the settings are an argument to the base constructor, which runs
// before this class has members to fill.
FrameworkSettings DvSettings() {
    FrameworkSettings settings;
    settings.newer_build = true;
    settings.preview_without_video_port = true;
    settings.map_mpeg_quality = true;
    return settings;
}

}  // namespace

CCapturerBaseDV::CCapturerBaseDV() : CRawCapture(DvSettings()) {
    _device_mode = 2;
}

// The thread goes first: its loop uses this object's event interface, stop event and lock, and a
// std::thread destroyed while still joinable ends the process.
CCapturerBaseDV::~CCapturerBaseDV() {
    StopEventThread();
    ReleaseDvMembers();
}

HRESULT CCapturerBaseDV::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    // Refused before the base class is asked, so a DV capturer offers no tuner control whatever
    // the base supports.
    if (iid == ITlvnCaptureTunerControl::kIid) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    if (iid == ITlvnCaptureDeviceControl::kIid) {
        *object = static_cast<ITlvnCaptureDeviceControl*>(this);
        // The caller receives a counted reference, as COM requires, and has to release it.
        AddRef();
        return S_OK;
    }
    return CRawCapture::QueryInterface(iid, object);
}

std::unique_ptr<CCaptureParamSet> CCapturerBaseDV::CreateParamSet() {
    return std::make_unique<CCaptureDVParamSet>(this, this);
}

// ---- parameters and sinks, under the lock the event thread takes too

HRESULT CCapturerBaseDV::GetCaptureParameter(GUID id, LONG* value) {
    std::lock_guard lock(_lock);
    return CRawCapture::GetCaptureParameter(id, value);
}

HRESULT CCapturerBaseDV::PutCaptureParameter(GUID id, LONG value) {
    // TakeAspect calls this method with the lock already held, which works because the mutex is
    // recursive.
    std::lock_guard lock(_lock);
    return CRawCapture::PutCaptureParameter(id, value);
}

HRESULT CCapturerBaseDV::PutCaptureParameterWithNotify(GUID id, LONG value, GUID** changed, ULONG* count) {
    std::lock_guard lock(_lock);
    return CRawCapture::PutCaptureParameterWithNotify(id, value, changed, count);
}

HRESULT CCapturerBaseDV::GetCaptureParameterRange(GUID id, LONG* minimum, LONG* maximum, LONG* step) {
    std::lock_guard lock(_lock);
    return CRawCapture::GetCaptureParameterRange(id, minimum, maximum, step);
}

HRESULT CCapturerBaseDV::GetCaptureParameterValues(GUID id, LONG** values, ULONG* count) {
    std::lock_guard lock(_lock);
    return CRawCapture::GetCaptureParameterValues(id, values, count);
}

HRESULT CCapturerBaseDV::GetCaptureParameterDefault(GUID id, LONG* value) {
    std::lock_guard lock(_lock);
    return CRawCapture::GetCaptureParameterDefault(id, value);
}

HRESULT CCapturerBaseDV::GetCaptureParameterSet(IStream* stream) {
    std::lock_guard lock(_lock);
    return CRawCapture::GetCaptureParameterSet(stream);
}

HRESULT CCapturerBaseDV::PutCaptureParameterSet(IStream* stream) {
    std::lock_guard lock(_lock);
    return CRawCapture::PutCaptureParameterSet(stream);
}

HRESULT CCapturerBaseDV::RegisterNotificationCallback(ITlvnCaptureNotification* sink) {
    std::lock_guard lock(_lock);
    return CRawCapture::RegisterNotificationCallback(sink);
}

HRESULT CCapturerBaseDV::UnregisterNotificationCallback(ITlvnCaptureNotification* sink) {
    // TakeAspect notifies while it holds the lock, so an unregister from another thread waits
    // until that call has returned.
    std::lock_guard lock(_lock);
    return CRawCapture::UnregisterNotificationCallback(sink);
}

// ---- video sources: the IEEE 1394 input only

HRESULT CCapturerBaseDV::get_VideoSourceCount(ULONG* count) {
    if (!count)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT CCapturerBaseDV::GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) {
    // Here one wanted value is enough, whereas the current source's query needs all three
    // pointers.
    if (!name && !type && !type_index)
        return E_INVALIDARG;
    if (index != 0)
        return E_FAIL;
    return WriteSourceInfo("Video 1394", 3, name, type, type_index);
}

HRESULT CCapturerBaseDV::GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) {
    if (!name || !type || !type_index)
        return E_POINTER;
    return WriteSourceInfo("Video 1394", 3, name, type, type_index);
}

// With a single input there is nothing to switch, so a request is accepted whatever its type.
HRESULT CCapturerBaseDV::SetVideoSource(LONG, LONG) {
    return S_OK;
}

// ---- binding

HRESULT CCapturerBaseDV::AddDeviceFilter() {
    // A filter that is already bound is kept, which makes a repeated call harmless.
    if (_device_filter.IsValid())
        return S_OK;
    // The chosen device's display name goes into the search; without a moniker the name is empty.
    const int index = FindDvDevice(WantsBox(), _moniker ? MonikerDisplayName(_moniker.Get()) : std::string());
    DeviceLookup devices(CLSID_VideoInputDeviceCategory);
    ComPtr<IBaseFilter> filter;
    if (!devices.MoveTo(index) || !devices.BindFilter(&filter))
        return E_FAIL;
    _friendly_name = devices.GetFriendlyName();
    try {
        if (!_device_filter.Attach(filter.Get(), _graph, DeviceFilterName()))
            return E_FAIL;
    } catch (ComException* error) {
        // The exception is thrown by pointer, so whoever catches it has to delete it. It becomes
        // an ordinary failure code here and does not reach the COM caller.
        delete error;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CCapturerBaseDV::CreateGraph() {
    // Noted before the base call, since afterwards the graph exists in either case. The pin is
    // looked up just for a graph that this call created.
    const bool existed = GraphCreated();
    HRESULT hr = CRawCapture::CreateGraph();
    if (FAILED(hr) || existed)
        return hr;
    // Cleared first, so a failed search does not leave a pin of an earlier graph behind.
    _capture_pin = EPin();
    ComPtr<IPin> pin;
    // Interleaved is the DV type that carries picture and sound in one stream. The FALSE lets a
    // pin match even if it is already connected, and 0 takes the first match.
    hr = _builder->FindPin(_device_filter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved,
                           FALSE, 0, &pin);
    if (FAILED(hr))
        return hr;
    _capture_pin = EPin(pin.Get());
    return S_OK;
}

// Gives a figure for MPEG-2 at levels 2 and 3, a higher one when the USB device is present: level
// 3 asks for 2600 with it and 2000 without. Other formats and levels have no minimum.
LONG CCapturerBaseDV::MinimumClock(LONG format, LONG level) {
    if (format != kVideoMpeg2)
        return 0;
    static const std::string kDeviceWithEncoder = "VID_" + std::string(kClipcaseUsbVendor) + "&PID_0206";
    const bool device = IsUsbHardwarePresent("USB", kDeviceWithEncoder);
    if (level == 3)
        return device ? 2600 : 2000;
    if (level == 2)
        return device ? 1980 : 1680;
    return 0;
}

// ---- start and stop

HRESULT CCapturerBaseDV::Start() {
    const HRESULT hr = CRawCapture::Start();
    // The thread follows the base start because it takes its event interface from the graph, and
    // without a valid graph it is not started. Capturers without transport services run no thread.
    if (UsesTransportServices())
        StartEventThread();
    return hr;
}

HRESULT CCapturerBaseDV::Stop() {
    if (!_graph.IsValid())
        return E_POINTER;
    ComPtr<IMediaControl> control;
    if (FAILED(_graph.Get()->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress())) ||
        !control)
        return E_FAIL;
    // A recording through a multiplexer writes its headers and index when its streams end: the
    // graph stops its file writer before the multiplexer, so the streams are ended first.
    if (_avi_mux.IsValid() || _mpeg_mux.IsValid())
        EndCaptureStreams();
    // Stopping can finish later than this call returns, hence the wait below.
    control->Stop();
    // The graph gets a bounded time to say it stopped: a graph that never does cannot hang the caller.
    HRESULT result = S_OK;
    // The deadline is tested after each state query, so the state is asked for at least once, and
    // the wait can run over the limit by about one query and one pause.
    const uint64_t deadline = Clock::TickMs64() + kStopWaitMs;
    for (;;) {
        OAFilterState state = State_Running;
        const HRESULT hr = control->GetState(100, &state);
        // The intermediate code is a success code that means the change is still under way, so the
        // state by itself does not prove that the graph has stopped.
        if (state == State_Stopped && hr != VFW_S_STATE_INTERMEDIATE)
            break;
        if (Clock::TickMs64() >= deadline) {
            result = HRESULT_FROM_WIN32(ERROR_TIMEOUT);
            break;
        }
        Clock::SleepMs(10);
    }
    // The thread runs until the wait is over, so events raised while the graph winds down can
    // still be handled. It is stopped after a timeout too.
    if (UsesTransportServices())
        StopEventThread();
    // After a timeout the graph may still be writing, so the status stays as it was and the file
    // is not finished.
    if (SUCCEEDED(result)) {
        _status = kCapturerStopped;
        FinishCaptureFile();
    }
    return result;
}

HRESULT CCapturerBaseDV::GetOutputPins(IPin** video, IPin** audio) {
    if (!video || !audio)
        return E_POINTER;
    LONG output_type = 0;
    // The pins are offered for output type 1 alone, and both must exist before either is handed
    // out.
    if (FAILED(GetCaptureParameter(PRMID_OutputType, &output_type)) || output_type != 1)
        return E_NOTIMPL;
    if (!_video_output || !_audio_output)
        return E_FAIL;
    _video_output.CopyTo(video);
    _audio_output.CopyTo(audio);
    return S_OK;
}

// ---- the tape transport

#define FW_DV_TRANSPORT(Interface, check, call) \
    do {                                        \
        if (!(check))                           \
            return E_POINTER;                   \
        ComPtr<Interface> device;               \
        if (FAILED(DeviceInterface(device)))    \
            return E_FAIL;                      \
        return device->call;                    \
    } while (0)

// The macro returns from the method in every branch: E_POINTER for a null result pointer, E_FAIL
// without the device interface, otherwise the device's own result. The interface is fetched at
// each call, so none is kept past a change of device filter.
HRESULT CCapturerBaseDV::get_Mode(LONG* mode) {
    FW_DV_TRANSPORT(IAMExtTransport, mode, get_Mode(mode));
}
// A setter has no result pointer to test, so true stands in for the check.
HRESULT CCapturerBaseDV::put_Mode(LONG mode) {
    FW_DV_TRANSPORT(IAMExtTransport, true, put_Mode(mode));
}
HRESULT CCapturerBaseDV::get_MediaState(LONG* state) {
    FW_DV_TRANSPORT(IAMExtTransport, state, get_MediaState(state));
}
HRESULT CCapturerBaseDV::put_MediaState(LONG state) {
    FW_DV_TRANSPORT(IAMExtTransport, true, put_MediaState(state));
}
HRESULT CCapturerBaseDV::GetCapability(LONG item, LONG* value) {
    // The device call also fills in a floating-point value, which this interface has no place for.
    double ignored = 0;
    FW_DV_TRANSPORT(IAMExtDevice, value, GetCapability(item, value, &ignored));
}
HRESULT CCapturerBaseDV::GetStatus(LONG item, LONG* value) {
    FW_DV_TRANSPORT(IAMExtTransport, value, GetStatus(item, value));
}
HRESULT CCapturerBaseDV::GetTransportAudioParameter(LONG param, LONG* value) {
    FW_DV_TRANSPORT(IAMExtTransport, value, GetTransportAudioParameters(param, value));
}
HRESULT CCapturerBaseDV::GetTransportVideoParameter(LONG param, LONG* value) {
    FW_DV_TRANSPORT(IAMExtTransport, value, GetTransportVideoParameters(param, value));
}
HRESULT CCapturerBaseDV::GetTransportBasicParameter(LONG param, LONG* value) {
    // The null is the place for a text result, so this method returns the numeric part of a
    // parameter.
    FW_DV_TRANSPORT(IAMExtTransport, value, GetTransportBasicParameters(param, value, nullptr));
}
HRESULT CCapturerBaseDV::SetTransportAudioParameter(LONG param, LONG value) {
    FW_DV_TRANSPORT(IAMExtTransport, true, SetTransportAudioParameters(param, value));
}
HRESULT CCapturerBaseDV::SetTransportVideoParameter(LONG param, LONG value) {
    FW_DV_TRANSPORT(IAMExtTransport, true, SetTransportVideoParameters(param, value));
}
HRESULT CCapturerBaseDV::SetTransportBasicParameter(LONG param, LONG value) {
    FW_DV_TRANSPORT(IAMExtTransport, true, SetTransportBasicParameters(param, value, nullptr));
}

#undef FW_DV_TRANSPORT

HRESULT CCapturerBaseDV::GetTimecode(LONG* frame_count, LONG* drop_frame, LONG* frame_rate) {
    if (!frame_count || !drop_frame || !frame_rate)
        return E_POINTER;
    ComPtr<IAMTimecodeReader> reader;
    if (FAILED(DeviceInterface(reader)))
        return E_FAIL;
    TIMECODE_SAMPLE sample{};
    sample.dwFlags = ED_DEVCAP_TIMECODE_READ;
    // The starting value stands if the parameter cannot be read.
    LONG standard = kNtsc;
    GetCaptureParameter(PRMID_VideoStandard, &standard);
    // The request carries the capture standard's format, but the reader may replace it, and the
    // count below uses what is in the sample afterwards.
    sample.timecode.wFrameRate =
        static_cast<WORD>(standard == kNtsc ? ED_FORMAT_SMPTE_30 : ED_FORMAT_SMPTE_25);
    *frame_rate = standard == kNtsc ? 30 : 25;
    bool read = false;
    for (int attempt = 0; attempt < kTimecodeTries && !read; ++attempt)
        read = reader->GetTimecode(&sample) == S_OK;
    if (!read)
        return E_FAIL;
    // The count is the tape's own time code, read at the rate the camcorder answered with: a tape of
    // the other standard than the capture's keeps its frames, whatever rate is reported.
    LONG frames = BcdTimecodeToFrames(sample.timecode.wFrameRate, sample.timecode.dwFrames);
    *drop_frame = (sample.dwFlags & kDropFrameFlag) ? 1 : 0;
    // Catches damaged readings: a time code with every bit set works out at 18122115 frames at 30
    // a second. The last plausible count is reported instead, and the call still succeeds.
    if (frames > kMostPlausibleFrames)
        frames = g_last_good_frames;
    else
        g_last_good_frames = frames;
    *frame_count = frames;
    return S_OK;
}

// ---- the graph event thread

void CCapturerBaseDV::StartEventThread() {
    // An earlier loop has to be gone before its event interface is replaced, and assigning to a
    // std::thread that is still joinable would end the process.
    StopEventThread();
    _media_event = nullptr;
    if (!_graph.IsValid() ||
        FAILED(_graph.Get()->QueryInterface(IMediaEvent::kIid, _media_event.ReleaseAndGetVoidAddress())) ||
        !_media_event)
        return;
    // The handle belongs to the graph and must not be closed here. Without it no loop starts, so
    // EventLoop can rely on both the handle and the interface.
    if (FAILED(_media_event->GetEventHandle(&_event_handle)) || !_event_handle) {
        _media_event = nullptr;
        return;
    }
    // The stop event stays set after an earlier stop, and the new loop would end at its first wait
    // if it were not reset.
    _stop_event.Reset();
    _thread = std::thread([this] { EventLoop(); });
}

// Does nothing when no thread is running, so it may be called repeatedly. Do not call it with the
// lock held: the join would wait for a loop that may itself be waiting for the lock in TakeAspect.
// Nor may the event thread call it, since it cannot join itself.
void CCapturerBaseDV::StopEventThread() {
    if (!_thread.joinable())
        return;
    _stop_event.Set();
    _thread.join();
}

void CCapturerBaseDV::EventLoop() {
    CAMEvent* events[] = {CAMEvent::FromHandle(reinterpret_cast<HEVENT>(_event_handle)), &_stop_event};
    for (;;) {
        // Anything but the graph's own handle ends the loop, a failed wait included.
        if (WaitForEvents(events, 2, INFINITE) != WAIT_OBJECT_0)
            return;
        LONG code = 0;
        LONG_PTR first = 0, second = 0;
        // The zero timeout keeps the loop from blocking where the stop event could not wake it.
        // One event is taken per round; the graph's handle stays signalled while more are queued.
        if (FAILED(_media_event->GetEvent(&code, &first, &second, 0)))
            continue;
        if (code == kEventAspectChanged || code == kEventAspectAnnounced)
            TakeAspect(code, first, second);
        else if (code == EC_ERRORABORT || code == EC_DEVICE_LOST) {
            TracePrintf("CCapturerBaseDV: the graph stopped: event %ld, result 0x%08lx\n", long(code),
                        static_cast<unsigned long>(uint32_t(first)));
            // An abort carries its failure code in the first parameter, while a lost device does
            // not, so that case gets a fixed code. The result is noted before the sinks are told,
            // so it is in place when they hear of the stop.
            NoteGraphStopped(code == EC_ERRORABORT ? HRESULT(first) : CAPTURE_E_DEVICE_STOPPED);
            Notify(code == EC_ERRORABORT && IsWriteRefusal(HRESULT(first)) ? kCaptureEventWriteRefused
                                                                           : kCaptureEventStreamStopped);
        }
        // Events that were not handled must be freed as well, since their parameters can own
        // memory or references.
        _media_event->FreeEventParams(code, first, second);
    }
}

void CCapturerBaseDV::TakeAspect(LONG code, LONG_PTR horizontal, LONG_PTR vertical) {
    // Anything other than exactly 16 by 9 counts as not wide and is stored as 0.
    const bool wide = horizontal == 16 && vertical == 9;
    // Held from the comparison to the notification, so no parameter access from another thread
    // comes in between.
    std::lock_guard lock(_lock);
    // A change to the aspect already known is dropped, while an announcement is stored and
    // reported even if it brings nothing new.
    if (code == kEventAspectChanged && wide == _wide)
        return;
    _wide = wide;
    PutCaptureParameter(PRMID_AspectRatio, wide ? 1 : 0);
    Notify(code == kEventAspectChanged ? kCaptureEventAspectChanged : kCaptureEventAspectReported);
}

// ---- the two capturers

CCapturerDV::CCapturerDV() {
    _capabilities = kCapabilitiesDv;
}

std::string CCapturerDV::QueryName() {
    const std::string description = MonikerText(_moniker.Get(), u"Description");
    // A device without a description gets a fixed name, so the result is not empty.
    return description.empty() ? "1394 DV" : description;
}

}  // namespace fw::capture
