/*
 * Carries the common body of a capture device object: it builds a DirectShow graph around one
 * device, runs it, and answers the host's control interfaces for parameters, profiles, preview,
 * picture, sound and tuner. Prepare creates the graph on demand and has the device class fill it
 * for preview or recording; Start, Pause, Stop and Restart then move it between states. Interfaces
 * of the device and tuner are looked up at first use and dropped in ReleaseCoreResources.
 * WatchGraph and FinishCaptureFile settle what RecordingResult reports of a recording. A frame
 * grab passes through one process-wide exchange shared with the grabber's thread.
 */
#include "capture/framework/capturer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "capture/framework/cpu_probe.h"
#include "capture/framework/grab_taps.h"
#include "common/graph/device_lookup.h"
#include "common/codec/params.h"
#include "common/interfaces/frame_process.h"
#include "platform/object/memory.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/system/atomic_file.h"
#include "platform/system/clock.h"
#include "platform/ui/messages.h"

namespace fw::capture {
namespace {

constexpr DWORD kGrabWaitMs = 5000;
// The size of a BITMAPINFOHEADER. A grabbed frame starts with this header, so its pixels begin at
// byte 40 of the buffer.
constexpr LONG kBitmapHeaderBytes = 40;
constexpr LONG kWindowChild = 0x40000000;
constexpr CLSID kColourConverter = MakeGuid("{FFC1DA18-DA45-4B32-B4E6-808FF87AB21D}");
constexpr IID kSceneDetection = MakeGuid("{7A5A6A86-2706-4160-AAAD-28936E7249A9}");

// The order is that of DirectShow's VideoProcAmpProperty numbers, brightness 0 to gain 9. The
// index found here is used both as the property number in IAMVideoProcAmp calls and as the index
// into _ranges, so entries must not be reordered.
const GUID* const kVideoControls[] = {&PRMID_VideoBrightness,    &PRMID_VideoContrast,   &PRMID_VideoHue,
                                      &PRMID_VideoSaturation,    &PRMID_VideoSharpness,  &PRMID_VideoGamma,
                                      &PRMID_VideoColorEnable,   &PRMID_VideoWhiteBalance,
                                      &PRMID_VideoBacklightCompensation, &PRMID_VideoGain};

// Gives -1 for an id that is no picture control; callers test for it before they index _ranges.
int VideoControlIndex(REFGUID id) {
    for (int i = 0; i < 10; ++i)
        if (*kVideoControls[i] == id)
            return i;
    return -1;
}

// The caller owns the string and frees it with SysFreeString. The length passed counts UTF-16
// units, and an empty text gives an empty string, not a null one.
BSTR NewBstr(const std::string& text) {
    const std::u16string wide = Utf8ToUtf16(text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// The frame-grab exchange: one grab at a time in the process, filled on the grabber's thread.
struct GrabExchange {
    // Guards all the fields below, and is held during the copy of the frame as well.
    std::mutex mutex;
    std::condition_variable arrived;
    // Belongs to the caller of GrabFrame. Null means that no grab is pending, and GrabRoutine then
    // ignores the frames it is given.
    unsigned char* buffer = nullptr;
    // On the way in the capacity of the buffer, on the way out the number of bytes copied, or 0
    // when the frame did not fit.
    LONG size = 0;
    // Set by the first frame, so that later ones do not overwrite it before the caller has read
    // it.
    bool taken = false;
    // The condition that the waiter tests, so a frame that arrives before the wait begins is not
    // missed.
    bool signalled = false;
};

GrabExchange& TheExchange() {
    static GrabExchange exchange;
    return exchange;
}

// Takes the first frame after a grab was set up and lets all others pass, answering 1 in each
// case. A frame that is too long still signals, with size 0: a frame of 50000 bytes for a buffer
// of 40000 makes GrabFrame fail at once instead of waiting for the deadline.
LONG GrabRoutine(const BYTE* frame, LONG length, void*) {
    GrabExchange& exchange = TheExchange();
    // Held through the copy. GrabFrame clears the buffer pointer under the same mutex, so once it
    // has returned no late frame can be written into memory that its caller may have freed.
    std::lock_guard lock(exchange.mutex);
    if (!exchange.buffer || exchange.taken)
        return 1;
    exchange.taken = true;
    if (length > exchange.size) {
        exchange.size = 0;
    } else {
        std::memcpy(exchange.buffer, frame, static_cast<size_t>(length));
        exchange.size = length;
    }
    exchange.signalled = true;
    exchange.arrived.notify_all();
    return 1;
}

// Waits for the grabbed frame until one deadline, handling the thread's messages meanwhile.
bool WaitForFrame() {
    GrabExchange& exchange = TheExchange();
    const uint64_t deadline = Clock::TickMs64() + kGrabWaitMs;
    for (;;) {
        {
            // The lock lives only in this block. The messages below are dispatched without it, so
            // a window procedure that runs from here does not keep the grabber's thread waiting.
            std::unique_lock lock(exchange.mutex);
            if (exchange.arrived.wait_for(lock, std::chrono::milliseconds(10), [&] { return exchange.signalled; }))
                return true;
        }
        MSG message;
        // Dispatching runs window procedures on this thread, so code of the host can be entered
        // while the grab is still pending.
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&message);
        if (Clock::TickMs64() >= deadline)
            return false;
    }
}

// A pixel format as the colour converter takes it: the pair goes to ConfigureFormats unchanged.
struct ConverterFormat {
    LONG format;
    LONG sub_format;
};

// Translates the compression and depth of a bitmap header into the converter's pair. When it
// returns false, *out has not been written.
bool SourceFormat(DWORD compression, WORD bit_count, ConverterFormat* out) {
    // Packs four characters with the first in the lowest byte, the way they lie in a bitmap
    // header: "YUY2" becomes 0x32595559.
    const auto fourcc = [](const char* code) {
        return DWORD(BYTE(code[0])) | DWORD(BYTE(code[1])) << 8 | DWORD(BYTE(code[2])) << 16 |
               DWORD(BYTE(code[3])) << 24;
    };
    // Compression 0 is plain RGB, where only the depth tells the layouts apart.
    if (compression == 0) {
        switch (bit_count) {
        case 15: *out = {9, 1}; return true;
        case 16: *out = {10, 1}; return true;
        case 24: *out = {8, 1}; return true;
        case 32: *out = {11, 1}; return true;
        default: return false;
        }
    }
    if (compression == fourcc("I420") || compression == fourcc("P420") || compression == fourcc("IYUV")) {
        *out = {5, 3};
        return true;
    }
    if (compression == fourcc("P411")) {
        *out = {6, 3};
        return true;
    }
    if (compression == fourcc("P422")) {
        *out = {7, 3};
        return true;
    }
    if (compression == fourcc("YUVA")) {
        *out = {17, 1};
        return true;
    }
    if (compression == fourcc("8bpp")) {
        *out = {18, 1};
        return true;
    }
    const bool yuy2 = compression == fourcc("YUY2");
    const bool uyvy = compression == fourcc("UYVY");
    if (yuy2 || uyvy) {
        // YUY2 and UYVY hold the same samples in a different byte order, which the sub-format
        // carries as 1 or -1. The depth then picks the format: 16-bit UYVY gives 7 and -1.
        const LONG order = yuy2 ? 1 : -1;
        switch (bit_count) {
        case 16: *out = {7, order}; return true;
        case 24: *out = {12, order}; return true;
        case 32: *out = {17, order}; return true;
        default: return false;
        }
    }
    return false;
}

// Copies the bytes instead of casting the pointer, because the buffer is plain bytes and need not
// be aligned for a LONG.
LONG Read32(const unsigned char* at) {
    LONG value;
    std::memcpy(&value, at, 4);
    return value;
}
void Write32(unsigned char* at, LONG value) { std::memcpy(at, &value, 4); }

// Defined with the counters below.
int64_t AviFramesInFile(const std::string& path);

}  // namespace

CCapturer::CCapturer(const FrameworkSettings& settings) : _settings(settings) {}

// Settles a recording that was never stopped; when the file has already been settled the call does
// nothing.
CCapturer::~CCapturer() {
    FinishCaptureFile();
}

// ITlvnCaptureInit is given out only before Init has run, and ITlvnCaptureControl3 only when the
// settings ask for it. IUnknown goes through the same base each time, so that hosts can compare
// identities.
HRESULT CCapturer::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid == IUnknown::kIid || iid == ITlvnCaptureControl2::kIid ||
        (iid == ITlvnCaptureControl3::kIid && _settings.newer_build))
        *object = static_cast<ITlvnCaptureControl3*>(this);
    else if (iid == ITlvnCaptureVideoControl::kIid)
        *object = static_cast<ITlvnCaptureVideoControl*>(this);
    else if (iid == ITlvnCaptureAudioControl::kIid)
        *object = static_cast<ITlvnCaptureAudioControl*>(this);
    else if (iid == ITlvnCapturePreviewControl::kIid)
        *object = static_cast<ITlvnCapturePreviewControl*>(this);
    else if (iid == ITlvnCaptureTunerControl::kIid)
        *object = static_cast<ITlvnCaptureTunerControl*>(this);
    else if (iid == ITlvnCaptureInit::kIid && !_initialised)
        *object = static_cast<ITlvnCaptureInit*>(this);
    else if (iid == ITlvnCaptureProfileEnumerator::kIid) {
        // The list is built at the first request for the enumerator. Without profiles the
        // interface is refused instead of enumerating nothing.
        if (_profiles.empty())
            BuildProfiles();
        if (_profiles.empty())
            return E_NOINTERFACE;
        // The object has a single enumeration position, so each new request for the enumerator
        // rewinds it for earlier holders as well.
        _profile_position = 0;
        *object = static_cast<ITlvnCaptureProfileEnumerator*>(this);
    }
    if (!*object)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG CCapturer::AddRef() { return _references.fetch_add(1) + 1; }

ULONG CCapturer::Release() {
    // fetch_sub returns the count before the subtraction, hence the extra 1.
    const ULONG left = _references.fetch_sub(1) - 1;
    if (left != 0)
        return left;
    // The final release: the device's teardown, the framework's, then event 0 as the last word.
    _references = 1;  // calls made while releasing must not release again
    if (GraphCreated()) {
        // The device class takes its part down first, while the graph and the device filter still
        // exist.
        ReleaseGraph();
        ReleaseCoreResources();
    }
    _params.reset();
    // Sent after the teardown and before the sinks are dropped. The flag set next makes Notify
    // silent, so nothing can follow this event.
    Notify(kCaptureEventReleased);
    _released_event_sent = true;
    _sinks.clear();
    delete this;
    return 0;
}

// ---- initialisation and identity

HRESULT CCapturer::Init(GUID capturer_id, IMoniker* device) {
    // An object takes its device once; a second call fails and leaves the first identity in place.
    if (_initialised)
        return E_FAIL;
    _moniker = device;
    _friendly_name = MonikerText(device, u"FriendlyName");
    _capturer_id = capturer_id;
    // Asked after the moniker, the friendly name and the id are stored, so the device class can
    // rely on them when it makes up the name.
    _name = QueryName();
    _initialised = true;
    return S_OK;
}

HRESULT CCapturer::get_Name(BSTR* name) {
    if (!name)
        return E_POINTER;
    *name = NewBstr(_name);
    return S_OK;
}

HRESULT CCapturer::get_FriendlyName(BSTR* name) {
    if (!name)
        return E_POINTER;
    *name = NewBstr(_friendly_name);
    return S_OK;
}

HRESULT CCapturer::get_Id(GUID* id) {
    if (!id)
        return E_POINTER;
    *id = _capturer_id;
    return S_OK;
}

HRESULT CCapturer::get_DeviceId(GUID* id) {
    if (!id)
        return E_POINTER;
    *id = QueryDeviceId();
    return S_OK;
}

HRESULT CCapturer::get_Status(ULONG* status) {
    if (!status)
        return E_POINTER;
    // Takes waiting graph events first, so a host that only polls the status still has a stopped
    // recording noticed and its sinks told.
    WatchGraph();
    // The device is searched for at every call. While it is absent that is the answer, but _status
    // keeps its value and shows again when the device is back.
    DeviceLookup devices(CLSID_VideoInputDeviceCategory);
    *status = devices.FindByFriendlyName(_friendly_name) ? _status : kCapturerDeviceAbsent;
    return S_OK;
}

HRESULT CCapturer::get_ProfileCount(ULONG*) { return E_NOTIMPL; }

HRESULT CCapturer::get_CaptureFileName(BSTR* name) {
    if (!name)
        return E_POINTER;
    *name = NewBstr(_capture_file);
    return S_OK;
}

HRESULT CCapturer::put_CaptureFileName(BSTR name) {
    if (!name)
        return E_POINTER;
    // Only stored. It takes effect when Prepare next builds a recording, and FinishCaptureFile
    // goes by _writing_file, so a change during a recording does not redirect what is settled at
    // its end.
    _capture_file = Utf16ToUtf8(name);
    return S_OK;
}

// ---- graph life

HRESULT CCapturer::CreateGraph() {
    // Makes repeated calls cheap, which lets the methods that need a graph simply call this first.
    if (_graph_created)
        return S_OK;
    HRESULT hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                  ICaptureGraphBuilder2::kIid, _builder.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        return hr;
    if (!_graph.CoCreateInstance(0)) {
        _builder = nullptr;
        return E_FAIL;
    }
    hr = _builder->SetFiltergraph(_graph.Get());
    if (FAILED(hr))
        return hr;
    hr = AddDeviceFilter();
    if (FAILED(hr))
        return hr;
    // Set last, so that after a failure in any step above the next call builds the graph again
    // from the start.
    _graph_created = true;
    return S_OK;
}

// Uses the moniker given to Init, and only without one searches the video input devices by
// friendly name.
HRESULT CCapturer::AddDeviceFilter() {
    ComPtr<IBaseFilter> filter;
    if (_moniker) {
        if (FAILED(_moniker->BindToObject(nullptr, nullptr, IBaseFilter::kIid, filter.ReleaseAndGetVoidAddress())))
            return E_FAIL;
    } else {
        DeviceLookup devices(CLSID_VideoInputDeviceCategory);
        if (_friendly_name.empty() || !devices.FindByFriendlyName(_friendly_name) || !devices.BindFilter(&filter))
            return E_FAIL;
    }
    try {
        // Attach may throw a pointer to an exception, which the catcher has to delete. It is
        // turned into a failure result here.
        if (!_device_filter.Attach(filter.Get(), _graph, _friendly_name.c_str()))
            return E_FAIL;
    } catch (ComException* error) {
        delete error;
        return E_FAIL;
    }
    return S_OK;
}

// Builds what Start will run. The order is fixed: the graph comes first, then the parameter set,
// since it is consulted before the device class's builder runs. The status becomes prepared only
// when every step has succeeded.
HRESULT CCapturer::Prepare(ULONG operation) {
    if (operation != kCapturePreview && operation != kCaptureRecord)
        return E_FAIL;
    HRESULT hr = CreateGraph();
    if (FAILED(hr))
        return hr;
    hr = EnsureParamSet();
    if (FAILED(hr))
        return hr;
    // An output type of 1 means a recording without a file. When the parameter is unknown or
    // unavailable, the recording is taken to have one.
    LONG output_type = 0;
    const bool no_file = SUCCEEDED(GetCaptureParameter(PRMID_OutputType, &output_type)) && output_type == 1;
    // A builder that meets a filter it must have throws; the host gets a failure result.
    const auto build = [this](HRESULT (CCapturer::*builder)()) {
        try {
            return (this->*builder)();
        } catch (ComException* error) {
            delete error;
            return E_FAIL;
        }
    };
    if (operation == kCapturePreview) {
        // The modes set here are 2 for preview and 3 for recording; WatchGraph and RecordingResult
        // act only on 3.
        _mode = 2;
        hr = build(&CCapturer::BuildPreviewGraph);
        if (FAILED(hr))
            return hr;
        hr = AttachPreviewWindow();
    } else {
        _mode = 3;
        // The outcome of the previous recording is cleared before the builder runs, so nothing
        // that goes wrong from here on is mistaken for an old result.
        _stopped_by = S_OK;
        // No file has size -1, so the first comparison in FramesCaptured always leads to a fresh
        // count.
        _counted_size = _counted_frames = -1;
        _file_result = S_OK;
        _graph_completed = false;
        hr = build(&CCapturer::BuildCaptureGraph);
        // The name can be given only after the build, because it goes to the file sink that the
        // builder put into the graph.
        if (SUCCEEDED(hr) && !no_file)
            hr = ApplyCaptureFileName();
        if (FAILED(hr))
            return hr;
        // A device class that clears the preview flag builds no preview into its capture graphs,
        // so there is no window to attach.
        if (_preview_during_capture != 0 && _preview_flag)
            hr = AttachPreviewWindow();
    }
    // On failure the status keeps its earlier value.
    if (SUCCEEDED(hr))
        _status = kCapturerPrepared;
    return hr;
}

// Hands the file name to the graph's sink after checking that the file can be written. From the
// moment _writing_file is set, FinishCaptureFile is responsible for the file and for the hold on
// it.
HRESULT CCapturer::ApplyCaptureFileName() {
    ComPtr<IFileSinkFilter> sink;
    HRESULT hr = _graph.FindFilterByInterface(IFileSinkFilter::kIid, sink.ReleaseAndGetVoidAddress());
    if (FAILED(hr) || !sink)
        return FAILED(hr) ? hr : E_FAIL;
    // With no name chosen the sink is given null, and no file is tracked, held or checked at the
    // end.
    if (_capture_file.empty())
        return sink->SetFileName(nullptr, nullptr);
    // Settles a file left over from an earlier Prepare and closes its hold before the new name is
    // tested.
    FinishCaptureFile();
    // A capture is the only copy of what the device gave: it is written under its own name from
    // the first picture, so that a capture cut short by a kill, a crash or a power cut stays where
    // the user looks for it. The file is held while the capture writes it, so that a second capture
    // into the same file is refused instead of taking it over.
    if (IsHeldByAnother(_capture_file)) {
        TracePrintf("CCapturer::ApplyCaptureFileName - %s is in use by another capture\n", _capture_file.c_str());
        return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
    }
    // Without waiting: a named pipe would hold the open until something reads it. A pipe or a
    // socket is no file to keep a capture in, and is refused.
    int fd = ::open(_capture_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (struct stat opened {}; fd >= 0 && (::fstat(fd, &opened) != 0 || S_ISFIFO(opened.st_mode) || S_ISSOCK(opened.st_mode))) {
        ::close(fd);
        // Sends the refused pipe or socket down the common failure path below, where ENXIO comes
        // out as access denied.
        fd = -1;
        errno = ENXIO;
    }
    if (fd < 0) {
        // Copied at once, since the calls that follow may change errno.
        const int error = errno;
        TracePrintf("CCapturer::ApplyCaptureFileName - cannot write %s: %s\n", _capture_file.c_str(),
                    std::strerror(error));
        // A folder that is not there reads as such, and a name or path too long as that, not as
        // one that refuses.
        return error == ENOENT || error == ENOTDIR ? HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)
               : error == ENAMETOOLONG             ? HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)
                                                   : HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }
    ::close(fd);
    // The open above was only a probe: it has no O_TRUNC, so the contents of an existing file are
    // left alone. It may have created an empty file, which FinishCaptureFile removes when nothing
    // is recorded.
    _capture_hold = HoldTemporary(_capture_file);
    // Set before the sink is asked, so that a refusal by the sink lets FinishCaptureFile close the
    // hold and clear away an empty file.
    _writing_file = _capture_file;
    const std::u16string wide = Utf8ToUtf16(_writing_file);
    hr = sink->SetFileName(wide.c_str(), nullptr);
    if (FAILED(hr))
        FinishCaptureFile();
    return hr;
}

// Decides what became of the recording and lets go of its file. An empty _writing_file means there
// is nothing to settle, so Stop, ReleaseCoreResources and the destructor can all call this and
// only the first call acts. A file that is not AVI counts as -1 frames, not 0, so it is kept
// whenever it has any bytes.
void CCapturer::FinishCaptureFile() {
    if (_writing_file.empty())
        return;
    _file_result = S_OK;
    struct stat written {};
    // The file vanished or cannot be reached, so it is reported as a write fault.
    if (::stat(_writing_file.c_str(), &written) != 0) {
        _file_result = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    } else if (written.st_size == 0 || AviFramesInFile(_writing_file) == 0) {
        // Nothing came, or no picture did (a tape of noise gives sound but no frame): no file
        // claims a capture.
        ::unlink(_writing_file.c_str());
        _file_result = CAPTURE_E_NOTHING_RECORDED;
    } else if (const int fd = ::open(_writing_file.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    // The hold goes last, after the file has been checked and either removed or flushed to disk,
    // so no other capture takes the name in between.
    if (_capture_hold >= 0)
        ::close(_capture_hold);
    _capture_hold = -1;
    _writing_file.clear();
}

// Asks the devices to end their streams and gives the graph a limited time to work off what is
// under way. It acts only on a running graph, as no data flows in the other states.
void CCapturer::EndDeviceStreams(std::initializer_list<const EFilter*> devices) {
    if (!_graph.IsValid() || _graph.GetState() != State_Running)
        return;
    bool ended = false;
    for (const EFilter* device : devices) {
        if (!device->IsValid())
            continue;
        for (int i = 0; i < device->CountOutputPins(); ++i) {
            const EPin pin = device->GetOutputPin(i);
            ComPtr<IAMStreamControl> control;
            // A null stop time asks the pin to stop at once. Pins without stream control are
            // passed over; one pin that accepts is enough to make waiting worthwhile.
            if (pin.IsConnected() &&
                SUCCEEDED(pin.RawQueryInterface(IAMStreamControl::kIid, control.ReleaseAndGetVoidAddress())) &&
                control && SUCCEEDED(control->StopAt(nullptr, FALSE, 0)))
                ended = true;
        }
    }
    ComPtr<IMediaEvent> events;
    // WatchGraph may already have taken the completion event off the queue; waiting for it a
    // second time would last until the time limit.
    if (!ended || GraphCompleted() ||
        FAILED(_graph.RawQueryInterface(IMediaEvent::kIid, events.ReleaseAndGetVoidAddress())) || !events)
        return;
    LONG code = 0;
    // The outcome is not used: after at most kEndStreamsWaitMs the caller goes on, completed or
    // not.
    events->WaitForCompletion(kEndStreamsWaitMs, &code);
}

// Moves the graph to another state and, when it went, records the status that goes with it.
HRESULT CCapturer::MoveGraph(HRESULT (EGraphBuilder::*move)(), ULONG status) {
    if (!_graph.IsValid())
        return E_POINTER;
    // Start, Pause, Stop and Restart differ only in the member function and the status they pass.
    // A move that fails leaves the old status standing.
    const HRESULT hr = (_graph.*move)();
    if (SUCCEEDED(hr))
        _status = status;
    return hr;
}

HRESULT CCapturer::Start() {
    return MoveGraph(&EGraphBuilder::Run, kCapturerRunning);
}

HRESULT CCapturer::Pause() {
    return MoveGraph(&EGraphBuilder::Pause, kCapturerPaused);
}

HRESULT CCapturer::Stop() {
    const HRESULT hr = MoveGraph(&EGraphBuilder::Stop, kCapturerStopped);
    // The file is settled only once the graph has stopped, because until then the sink may still
    // be writing. If the stop fails, the file stays tracked and held.
    if (SUCCEEDED(hr))
        FinishCaptureFile();
    return hr;
}

HRESULT CCapturer::Restart() {
    return MoveGraph(&EGraphBuilder::Restart, kCapturerRunning);
}

HRESULT CCapturer::ReleaseCaptureResources() {
    if (!_graph.IsValid())
        return E_POINTER;
    // The device class goes first here as well, since its teardown may need the graph that the
    // next call clears.
    ReleaseGraph();
    ReleaseCoreResources();
    return S_OK;
}

// Returns the object to the state before CreateGraph. The graph is stopped first, then interfaces
// are dropped before the filters they came from, the graph goes after both, and the file is
// settled last, when no sink of this graph remains to write to it.
void CCapturer::ReleaseCoreResources() {
    if (_graph.IsValid() && SUCCEEDED(_graph.Stop()))
        _status = kCapturerStopped;
    _proc_amp = nullptr;
    _tuner = nullptr;
    _tuner_filter.Release();
    _dropped_frames = nullptr;
    // Ranges that the device class preset stay valid without a device. Those read from the device
    // count as unread, so the next request reads them again.
    _ranges_read = _ranges_preset;
    _device_filter.Release();
    _builder = nullptr;
    _graph.Clear();
    _graph_created = false;
    FinishCaptureFile();
}

// ---- parameters

CCaptureParamSet* CCapturer::ParamSet() {
    // The result is not returned, so a caller sees a failure to create the set as a null pointer.
    EnsureParamSet();
    return _params.get();
}

HRESULT CCapturer::EnsureParamSet() {
    if (!_params)
        _params = CreateParamSet();
    return _params ? S_OK : E_FAIL;
}

// Unknown and currently unavailable parameters fail alike, and *parameter is null then. The
// pointer handed out belongs to the parameter set and must not be freed.
HRESULT CCapturer::EnabledParameter(REFGUID id, CParamBase** parameter) {
    *parameter = nullptr;
    if (FAILED(EnsureParamSet()))
        return E_FAIL;
    CParamBase* found = _params->FindParameter(id);
    if (!found || !found->IsAvailable())
        return E_FAIL;
    *parameter = found;
    return S_OK;
}

LONG CCapturer::MinimumClock(LONG format, LONG level) { return CapturerCpuProbe::MinimumClockFor(format, level); }

LONG CCapturer::FramesDropped(LONG* value) {
    // The interface is kept after the first call until ReleaseCoreResources. FramesCaptured relies
    // on this: it calls this method first and then uses the pointer.
    if (!_dropped_frames) {
        if (!_device_filter.IsValid())
            return E_FAIL;
        HRESULT hr = _device_filter.RawQueryInterface(IAMDroppedFrames::kIid, _dropped_frames.ReleaseAndGetVoidAddress());
        // Some devices offer the counters on a pin and not on the filter itself; the graph
        // builder's search finds those too.
        if (FAILED(hr) && _builder)
            hr = _builder->FindInterface(nullptr, nullptr, _device_filter.Get(), IAMDroppedFrames::kIid,
                                         _dropped_frames.ReleaseAndGetVoidAddress());
        if (FAILED(hr))
            return hr;
    }
    _dropped_frames->GetNumDropped(value);
    return S_OK;
}

namespace {

// A refusal of the capture file's data by the medium, as the file sinks report it.
bool IsWriteRefusal(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_DISK_FULL) || hr == HRESULT_FROM_WIN32(ERROR_WRITE_FAULT) ||
           hr == STG_E_MEDIUMFULL;
}

// Assembles the bytes by hand, so the result does not depend on the machine's byte order. Each
// byte is widened to unsigned first, because shifting a promoted int by 24 could run into its sign
// bit.
uint32_t Le32(const unsigned char* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24; }

// The video frames whose chunks lie whole in the AVI file at `path`: its RIFF lists are walked chunk
// by chunk (a cut or unfinished file too, whose sizes may say 0 or more than the file holds); -1
// when it is no AVI file.
int64_t AviFramesInFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    const off_t size = ::fstat(fd, &info) == 0 ? info.st_size : 0;
    unsigned char head[12];
    int64_t frames = -1;
    if (::pread(fd, head, 12, 0) == 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0) {
        frames = 0;
        // The first chunk follows the 12 bytes of "RIFF", size and "AVI ".
        off_t at = 12;
        // Lists are entered (their 4-byte type skipped), other chunks stepped over; a later RIFF of an
        // extended file is entered as a list.
        while (at + 8 <= size) {
            // Twelve bytes are asked for but eight are enough, since a short last chunk may end
            // before the twelfth.
            if (::pread(fd, head, 12, at) < 8)
                break;
            const uint32_t length = Le32(head + 4);
            const bool list = std::memcmp(head, "LIST", 4) == 0 || std::memcmp(head, "RIFF", 4) == 0;
            // The size of a list is never used, which is why an unfinished file whose lists still
            // say 0 can be walked. Entering a list flattens the nesting: its chunks are simply the
            // next ones met.
            if (list) {
                at += 12;
                continue;
            }
            // Chunk data is padded to an even length: a chunk at 100 with 5 bytes of data is
            // followed by the next one at 100 + 8 + 5 + 1 = 114.
            const off_t end = at + 8 + off_t(length) + off_t(length & 1);
            // A chunk whose data runs past the end of the file was cut off; it is not counted and
            // the walk ends. The pad byte may be missing without harm to the count.
            if (at + 8 + off_t(length) > size)
                break;
            // Matches video chunk ids, two digits for the stream and then "dc" or "db", such as
            // "00dc". Sound chunks such as "01wb" are not counted.
            if ((head[2] == 'd' && (head[3] == 'c' || head[3] == 'b')) && head[0] >= '0' && head[0] <= '9' &&
                head[1] >= '0' && head[1] <= '9')
                ++frames;
            at = end;
        }
    }
    ::close(fd);
    return frames;
}

}  // namespace

LONG CCapturer::FramesCaptured(LONG* value) {
    LONG ignored = 0;
    const HRESULT hr = FramesDropped(&ignored);
    if (FAILED(hr))
        return hr;
    _dropped_frames->GetNumNotDropped(value);
    // After the disk refused the file's data, what was captured is what the file holds: the frame
    // that the refused write carried, and any after it, are not kept.
    if (IsWriteRefusal(_stopped_by.load()) && !_capture_file.empty()) {
        struct stat info {};
        // Walking a large file is slow, so it is counted again only when its size has changed
        // since the last count.
        if (::stat(_capture_file.c_str(), &info) == 0 && info.st_size != _counted_size) {
            _counted_size = info.st_size;
            _counted_frames = AviFramesInFile(_capture_file);
        }
        // The lower number wins: 500 frames delivered with 480 whole in the file gives 480. A
        // count of -1, for a file that is not AVI, leaves the device's number as it is.
        if (_counted_frames >= 0 && _counted_frames < *value)
            *value = LONG(_counted_frames);
    }
    return S_OK;
}

// Ids that the capturer works out itself are tried first, then the stored fields, then the
// parameter set. An id that none of them knows, or whose parameter is unavailable, gives E_FAIL
// and leaves *value untouched.
HRESULT CCapturer::GetCaptureParameter(GUID id, LONG* value) {
    if (!value)
        return E_POINTER;
    if (id == PRMID_FramesDropped)
        return FramesDropped(value);
    if (id == PRMID_FramesCaptured) {
        // Brings _stopped_by up to date first, since FramesCaptured corrects its count only after
        // a write refusal has been noted.
        WatchGraph();
        return FramesCaptured(value);
    }
    if (id == PRMID_RecordingResult) {
        *value = static_cast<LONG>(RecordingResult());
        return S_OK;
    }
    if (id == PRMID_CapabilityFlags) {
        *value = static_cast<LONG>(_capabilities);
        return S_OK;
    }
    if (id == PRMID_MinimumCpuMpeg2Level3 || id == PRMID_MinimumCpuMpeg2Level2 || id == PRMID_MinimumCpuDv) {
        *value = id == PRMID_MinimumCpuDv ? MinimumClock(1, 0) : MinimumClock(4, id == PRMID_MinimumCpuMpeg2Level3 ? 3 : 2);
        return S_OK;
    }
    if (id == PRMID_AudioSourceKind) {
        *value = AudioSourceKind();
        return S_OK;
    }
    // Values kept in plain fields, outside the parameter set, so they can be read even when no set
    // can be created.
    const std::pair<const GUID*, LONG*> stored[] = {
        {&PRMID_DeviceValue, &_device_value}, {&PRMID_HostFlag, &_host_flag},
        {&PRMID_HostLevel, &_host_level},     {&PRMID_DeviceMode, &_device_mode}};
    for (const auto& [key, field] : stored) {
        if (*key == id) {
            *value = *field;
            return S_OK;
        }
    }
    if (id == PRMID_IntraFrameFormat) {
        // Stays -1 when the encoding format cannot be read, and that is the value then tested.
        LONG format = -1;
        GetCaptureParameter(PRMID_VideoEncodingFormat, &format);
        *value = IsIntraFrameFormat(format) ? 1 : 0;
        return S_OK;
    }
    if (id == PRMID_CpuSufficientMpeg2Level3 || id == PRMID_CpuSufficientMpeg2Level2 || id == PRMID_CpuSufficientDv) {
        const LONG needed = id == PRMID_CpuSufficientDv ? MinimumClock(1, 0)
                                                         : MinimumClock(4, id == PRMID_CpuSufficientMpeg2Level3 ? 3 : 2);
        // Vendor class 2 passes whatever its clock speed; the others need at least the minimum
        // clock for the format.
        const bool sufficient = CapturerCpuProbe::VendorClass() == 2 || CapturerCpuProbe::ClockMhz() >= needed;
        *value = sufficient ? 1 : 0;
        return S_OK;
    }
    CParamBase* parameter = nullptr;
    if (FAILED(EnabledParameter(id, &parameter)))
        return E_FAIL;
    *value = parameter->Value();
    return S_OK;
}

HRESULT CCapturer::PutCaptureParameter(GUID id, LONG value) {
    if (id == PRMID_HostFlag) {
        // Any non-zero value is stored as 1.
        _host_flag = value != 0 ? 1 : 0;
        return S_OK;
    }
    if (id == PRMID_HostLevel) {
        // Only the upper end is limited: 5 is stored as 2, and a negative value is stored as
        // given.
        _host_level = value > 2 ? 2 : value;
        return S_OK;
    }
    CParamBase* parameter = nullptr;
    if (FAILED(EnabledParameter(id, &parameter)))
        return E_FAIL;
    // The dependents are re-derived at once; the changed list is not wanted here.
    GUID* changed = nullptr;
    ULONG count = 0;
    const HRESULT hr = parameter->SetValueAndCollect(value, &changed, &count);
    // The list comes from the task allocator. It may still be null here, which CoTaskMemFree
    // accepts.
    CoTaskMemFree(changed);
    return hr;
}

// Does the work of PutCaptureParameter for ids in the parameter set, but hands over the ids of the
// parameters that changed. The caller then owns the array and frees it with CoTaskMemFree. Ids
// held in plain fields, such as PRMID_HostFlag, are not handled here.
HRESULT CCapturer::PutCaptureParameterWithNotify(GUID id, LONG value, GUID** changed, ULONG* count) {
    if (!changed || !count)
        return E_POINTER;
    CParamBase* parameter = nullptr;
    if (FAILED(EnabledParameter(id, &parameter)))
        return E_FAIL;
    return parameter->SetValueAndCollect(value, changed, count);
}

HRESULT CCapturer::GetCaptureParameterRange(GUID id, LONG* minimum, LONG* maximum, LONG* step) {
    if (!minimum || !maximum || !step)
        return E_POINTER;
    CParamBase* parameter = nullptr;
    if (FAILED(EnabledParameter(id, &parameter)))
        return E_FAIL;
    return parameter->GetRange(minimum, maximum, step);
}

// The caller frees the block with CoTaskMemFree. The out pointers are written only on success.
HRESULT CCapturer::GetCaptureParameterValues(GUID id, LONG** values, ULONG* count) {
    if (!values || !count)
        return E_POINTER;
    CParamBase* parameter = nullptr;
    if (FAILED(EnabledParameter(id, &parameter)))
        return E_FAIL;
    std::vector<LONG> list;
    const HRESULT hr = parameter->GetValidValues(list);
    if (FAILED(hr))
        return hr;
    // At least one element is allocated, so an empty list still gives a real block together with a
    // count of 0.
    auto* block = static_cast<LONG*>(CoTaskMemAlloc(std::max<size_t>(1, list.size()) * sizeof(LONG)));
    if (!block)
        return E_OUTOFMEMORY;
    std::copy(list.begin(), list.end(), block);
    *values = block;
    *count = static_cast<ULONG>(list.size());
    return S_OK;
}

HRESULT CCapturer::GetCaptureParameterDefault(GUID id, LONG* value) {
    if (!value)
        return E_POINTER;
    CParamBase* parameter = nullptr;
    if (FAILED(EnabledParameter(id, &parameter)))
        return E_FAIL;
    *value = parameter->Default();
    return S_OK;
}

HRESULT CCapturer::GetCaptureResolutionValues(LONG value, LONG* width, LONG* height) {
    if (!width || !height)
        return E_POINTER;
    *width = ResolutionWidth(value);
    *height = ResolutionHeight(value);
    return S_OK;
}

HRESULT CCapturer::GetCaptureResolutionEnumeration(LONG width, LONG height, LONG* value) {
    if (!value)
        return E_POINTER;
    *value = PackResolution(width, height);
    return S_OK;
}

HRESULT CCapturer::GetCaptureParameterSet(IStream* stream) {
    if (!stream)
        return E_POINTER;
    if (FAILED(EnsureParamSet()))
        return E_FAIL;
    return _params->WriteXml(stream);
}

HRESULT CCapturer::PutCaptureParameterSet(IStream* stream) {
    if (!stream)
        return E_POINTER;
    if (FAILED(EnsureParamSet()))
        return E_FAIL;
    return _params->ReadXml(stream);
}

// ---- parameter host

bool CCapturer::IsDivxCaptureAvailable() {
    // Only modules of the program's own list load; none is searched for on the disk.
    for (const char* module : {"divxenc.ax", "DivXaviwriter.ax", "TlvnMP3Encoder.ax"}) {
        // Loading serves only as a test and the module is released straight away. All three have
        // to load; the first that does not ends the test.
        HMODULE handle = LoadLibraryA(module);
        if (!handle)
            return false;
        FreeLibrary(handle);
    }
    return true;
}

void CCapturer::GetResolutionValues(LONG value, LONG* width, LONG* height) {
    GetCaptureResolutionValues(value, width, height);
}

// A size without an entry gives an empty list, not whatever the vector held before.
void CCapturer::LookUpSizeFormats(LONG size, std::vector<LONG>& formats) {
    formats.clear();
    if (const auto found = _size_formats.find(size); found != _size_formats.end())
        formats = found->second;
}

// Drops the sizes for which LookUpSizeFormats would find no entry; the rest keep their order.
void CCapturer::FilterBySizeFormats(std::vector<LONG>& sizes) {
    std::erase_if(sizes, [this](LONG size) { return !_size_formats.contains(size); });
}

// ---- profiles

void CCapturer::BuildProfiles() {
    // The position is an index into this list, so the two are reset together. Without a profile
    // library the list stays empty.
    _profiles.clear();
    _profile_position = 0;
    const ProfileResources* resources = ProfileLibrary();
    if (resources)
        _profiles = BuildProfileList(ProfileResourceIds(), *resources);
}

// Hands out one profile and moves on. Only the id is required; the other out pointers may be null.
// The strings belong to the caller. The end of the list is reported as E_FAIL.
HRESULT CCapturer::Next(GUID* profile_id, ULONG* video_standard, BSTR* profile_class, BSTR* name, ULONG* rank) {
    if (!profile_id)
        return E_POINTER;
    if (_profile_position >= _profiles.size())
        return E_FAIL;
    const CaptureProfile& profile = _profiles[_profile_position++];
    *profile_id = profile.id;
    if (video_standard)
        *video_standard = profile.video_standard;
    if (profile_class)
        *profile_class = NewBstr(profile.profile_class);
    if (name)
        *name = NewBstr(profile.name);
    if (rank)
        *rank = profile.rank;
    return S_OK;
}

HRESULT CCapturer::Reset() {
    _profile_position = 0;
    return S_OK;
}

HRESULT CCapturer::Skip(ULONG count) {
    // Skipping must land on an existing profile: with 5 profiles and the position at 3, a skip of
    // 1 goes to the last one, while a skip of 2 fails and leaves the position at 3.
    if (_profile_position + count >= _profiles.size())
        return E_FAIL;
    _profile_position += count;
    return S_OK;
}

HRESULT CCapturer::GetCaptureParameterProfile(GUID profile_id, IStream* stream) {
    if (!stream)
        return E_POINTER;
    // Searches the list that asking for the enumerator has built, so before that request no
    // profile can be found here. The id only locates the entry; the text is fetched by resource
    // id.
    const auto found = std::find_if(_profiles.begin(), _profiles.end(),
                                    [&](const CaptureProfile& profile) { return profile.id == profile_id; });
    const ProfileResources* resources = ProfileLibrary();
    if (found == _profiles.end() || !resources)
        return E_FAIL;
    const std::string* text = resources->Find(found->resource);
    if (!text)
        return E_FAIL;
    return WriteProfileText(*text, stream);
}

// ---- notification

HRESULT CCapturer::RegisterNotificationCallback(ITlvnCaptureNotification* sink) {
    if (!sink)
        return E_POINTER;
    // Registering the same sink twice succeeds but keeps it once, so it gets each event once and a
    // single unregistration removes it.
    for (const auto& held : _sinks)
        if (held.Get() == sink)
            return S_OK;
    _sinks.emplace_back(sink);
    return S_OK;
}

HRESULT CCapturer::UnregisterNotificationCallback(ITlvnCaptureNotification* sink) {
    if (!sink)
        return E_POINTER;
    std::erase_if(_sinks, [sink](const ComPtr<ITlvnCaptureNotification>& held) { return held.Get() == sink; });
    return S_OK;
}

// Replaces only S_OK, so the first cause is kept: a full disk followed by a lost device still
// reads as a full disk. A success code passed as the reason is recorded as
// CAPTURE_E_DEVICE_STOPPED. Prepare clears the value for the next recording.
void CCapturer::NoteGraphStopped(HRESULT why) {
    HRESULT none = S_OK;
    _stopped_by.compare_exchange_strong(none, FAILED(why) ? why : CAPTURE_E_DEVICE_STOPPED);
}

// Collects the graph's events during a running recording. There is no thread behind it: it runs
// when the host asks for the status, the frame count or the result. A device class that watches
// the events itself is left alone, since an event taken from the queue is gone for other readers.
void CCapturer::WatchGraph() {
    if (_mode != 3 || _status != kCapturerRunning || !_graph.IsValid() || WatchesGraphEvents())
        return;
    ComPtr<IMediaEvent> events;
    if (FAILED(_graph.Get()->QueryInterface(IMediaEvent::kIid, events.ReleaseAndGetVoidAddress())) || !events)
        return;
    LONG code = 0;
    LONG_PTR first = 0, second = 0;
    // A wait time of 0 empties the queue without blocking.
    while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
        if (code == EC_COMPLETE) {
            // Remembered because the event has now left the queue and cannot be waited for any
            // more.
            _graph_completed = true;
        } else if ((code == EC_ERRORABORT || code == EC_DEVICE_LOST) && _stopped_by == S_OK) {
            // An abort carries its result in the first parameter. A lost device carries none, so a
            // fixed result stands in for it.
            const HRESULT why = code == EC_ERRORABORT ? HRESULT(first) : CAPTURE_E_DEVICE_STOPPED;
            TracePrintf("CCapturer: the recording's graph stopped: event %ld, result 0x%08lx\n", long(code),
                        static_cast<unsigned long>(uint32_t(why)));
            NoteGraphStopped(why);
            // A full or failing disk gets an event of its own, so the host can tell it from a
            // device that stopped sending.
            Notify(code == EC_ERRORABORT && IsWriteRefusal(why) ? kCaptureEventWriteRefused : kCaptureEventStreamStopped);
        }
        // Done for each event, including those ignored above, because its parameters may own
        // memory or references. They must not be used after this.
        events->FreeEventParams(code, first, second);
    }
}

// A noted cause for the stop comes first. Otherwise a recording still running or paused is
// reported as good, and once it has ended the verdict is the one FinishCaptureFile left.
HRESULT CCapturer::RecordingResult() {
    WatchGraph();
    if (FAILED(_stopped_by))
        return _stopped_by;
    // A recording whose device sent nothing left no byte in its file: that is no capture.
    if (_mode != 3 || _status == kCapturerRunning || _status == kCapturerPaused)
        return S_OK;
    return _file_result;
}

void CCapturer::Notify(ULONG event) {
    if (_released_event_sent)
        return;
    // A copy is walked, so a sink may register or unregister from inside its callback without
    // upsetting the loop, and the copy keeps the sinks alive until all have been called.
    const auto sinks = _sinks;
    for (const auto& sink : sinks)
        sink->OnEvent(_capturer_id, event);
}

// ---- frames

HRESULT CCapturer::GrabFrame(LONG size, unsigned char* buffer) {
    // Fetches one frame from the running graph and converts it to 24-bit RGB in the caller's
    // buffer, behind its bitmap header. The exchange is armed first, then the callback is set, the
    // wait runs, and the callback is removed before the frame is read.
    GrabExchange& exchange = TheExchange();
    {
        std::lock_guard lock(exchange.mutex);
        exchange.buffer = buffer;
        exchange.size = size;
        exchange.taken = false;
        exchange.signalled = false;
    }
    // Used on the ways out before the wait. It disarms the exchange, so that no frame is written
    // to a buffer whose caller has already been told of a failure.
    const auto forget = [&exchange] {
        std::lock_guard lock(exchange.mutex);
        exchange.buffer = nullptr;
    };
    if (size <= 0 || !buffer) {
        forget();
        return E_POINTER;
    }
    ComPtr<IVideoGrabFrame> grabber;
    HRESULT hr = _graph.IsValid() ? _graph.FindFilterByInterface(IVideoGrabFrame::kIid, grabber.ReleaseAndGetVoidAddress())
                                  : E_POINTER;
    if (FAILED(hr) || !grabber) {
        forget();
        return FAILED(hr) ? hr : E_FAIL;
    }
    // Set only after the exchange is armed, because the first frame may arrive at once on another
    // thread.
    grabber->SetGrabCallback(&GrabRoutine, nullptr);
    const bool arrived = WaitForFrame();
    grabber->SetGrabCallback(nullptr, nullptr);
    LONG grabbed = 0;
    {
        // The callback may be in the middle of a copy even now; taking the mutex lets it finish
        // before the size is read and the buffer is taken away.
        std::lock_guard lock(exchange.mutex);
        grabbed = exchange.size;
        exchange.buffer = nullptr;
    }
    // Fewer than 40 bytes means that there is no complete header, which includes the 0 left by a
    // frame that was too long.
    if (!arrived || grabbed < kBitmapHeaderBytes)
        return E_FAIL;

    // These are the fixed offsets in a BITMAPINFOHEADER: width at 4, height at 8, bit count at 14
    // and compression at 16.
    const LONG width = Read32(buffer + 4);
    const LONG signed_height = Read32(buffer + 8);
    // A negative height marks a picture stored from the top down; the sizes need only its
    // magnitude.
    const LONG height = signed_height < 0 ? -signed_height : signed_height;
    WORD bit_count = 0;
    std::memcpy(&bit_count, buffer + 14, 2);
    DWORD compression = 0;
    std::memcpy(&compression, buffer + 16, 4);
    ConverterFormat source{};
    if (width <= 0 || height <= 0 || !SourceFormat(compression, bit_count, &source))
        return E_NOTIMPL;
    const long long converted = static_cast<long long>(width) * height * 3;
    // The converted frame must fit the caller's buffer; a smaller one fails before anything is written.
    if (converted + kBitmapHeaderBytes > size)
        return E_FAIL;
    // Rows are padded to a multiple of four bytes: 10 pixels of 24 bits take 30 bytes and become
    // 32.
    const LONG source_stride = ((width * bit_count / 8) + 3) & ~3;
    // Only for plain RGB does this stride give the frame's true length, so other formats are not
    // tested against it.
    if (static_cast<long long>(source_stride) * height + kBitmapHeaderBytes > grabbed &&
        compression == 0)
        return E_FAIL;

    ComPtr<IColorConvertDirect> converter;
    hr = CoCreateInstance(kColourConverter, nullptr, CLSCTX_INPROC_SERVER, IColorConvertDirect::kIid,
                          converter.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        return hr;
    // The converter writes into the caller's buffer, which still holds the source, so it reads
    // from this copy.
    const std::vector<unsigned char> scratch(buffer, buffer + grabbed);
    const LONG target_stride = ((width * 3) + 3) & ~3;
    // The target pair 8 and 1 is the one that SourceFormat gives for 24-bit RGB.
    hr = converter->ConfigureFormats(source.format, source.sub_format, source_stride, width, height, 8, 1, target_stride);
    if (SUCCEEDED(hr) && compression != 0) {
        ComPtr<IGetSetParam> params;
        if (SUCCEEDED(converter->GetParamInterface(0, &params)) && params)
            params->SetParam(0, 1);
    }
    if (SUCCEEDED(hr))
        hr = converter->ConvertFrame(const_cast<unsigned char*>(scratch.data()) + kBitmapHeaderBytes,
                                     buffer + kBitmapHeaderBytes);
    // Runs after a failure too, so the converter drops its formats in either case.
    converter->ReleaseFormats();
    // The header is made to describe the converted pixels: 24 bits, no compression, the new image
    // size, and zero in the four fields after it. Width and height stay. This happens even when
    // the conversion failed, so the caller has to go by the result and not by the header.
    WORD twenty_four = 24;
    std::memcpy(buffer + 14, &twenty_four, 2);
    Write32(buffer + 16, 0);
    Write32(buffer + 20, static_cast<LONG>(converted));
    for (int offset : {24, 28, 32, 36})
        Write32(buffer + offset, 0);
    return hr;
}

// ---- interfaces of the graph

HRESULT CCapturer::FindInterface(const GUID* iid, IUnknown** object) {
    if (!iid || !object)
        return E_POINTER;
    *object = nullptr;
    if (!_graph.IsValid())
        return E_NOINTERFACE;
    // The graph is not one of its own filters, so it is answered directly, with a reference that
    // the caller releases.
    if (*iid == IGraphBuilder::kIid) {
        _graph.Get()->AddRef();
        *object = _graph.Get();
        return S_OK;
    }
    // Asked for only when a filter named "SceneDetector" is in the graph; the search itself then
    // starts at the device filter.
    if (*iid == kSceneDetection) {
        ComPtr<IBaseFilter> detector;
        if (FAILED(_graph.FindFilterByName("SceneDetector", &detector)) || !detector || !_builder)
            return E_NOINTERFACE;
        return _builder->FindInterface(nullptr, nullptr, _device_filter.Get(), *iid, reinterpret_cast<void**>(object));
    }
    // The tuner sits before the capture filter in the signal path, so the search goes upstream
    // from the device.
    if (*iid == IAMTVTuner::kIid) {
        if (!_builder)
            return E_NOINTERFACE;
        return _builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, _device_filter.Get(), *iid,
                                       reinterpret_cast<void**>(object));
    }
    // Any other interface is looked for on the filters of the graph.
    return _graph.FindFilterByInterface(*iid, reinterpret_cast<void**>(object));
}

HRESULT CCapturer::GetOutputPins(IPin**, IPin**) { return E_NOTIMPL; }

// ---- video control

HRESULT CCapturer::get_VideoSourceCount(ULONG* count) {
    if (!count)
        return E_POINTER;
    *count = 0;
    // Zero sources is the right answer only for a device that has none; for a device with sources
    // this body reports failure.
    return HasVideoSources() ? E_FAIL : S_OK;
}

// A device without video sources answers success with no source: an empty name and type -1.
HRESULT CCapturer::GetVideoSourceInfo(ULONG, BSTR* name, LONG* type, LONG* type_index) {
    if (!name || !type || !type_index)
        return E_POINTER;
    *name = nullptr;
    *type = *type_index = -1;
    return HasVideoSources() ? E_FAIL : S_OK;
}

HRESULT CCapturer::GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) {
    if (!name || !type || !type_index)
        return E_POINTER;
    *name = nullptr;
    *type = *type_index = -1;
    return HasVideoSources() ? E_FAIL : S_OK;
}

HRESULT CCapturer::SetVideoSource(LONG, LONG) { return HasVideoSources() ? E_FAIL : S_OK; }

// Lets the device class state a range without asking the device; a property outside 0 to 9 is
// ignored. One preset marks the whole table as read, so the range queries no longer go to the
// device, and the mark outlives ReleaseCoreResources.
void CCapturer::PresetVideoRange(int property, LONG minimum, LONG maximum, LONG default_value, LONG value) {
    if (property < 0 || property >= 10)
        return;
    _ranges[property] = {maximum, minimum, 1, default_value, value, true};
    _ranges_read = _ranges_preset = true;
}

HRESULT CCapturer::ReadVideoRanges() {
    HRESULT hr = CreateGraph();
    if (FAILED(hr))
        return hr;
    if (!_proc_amp) {
        hr = _device_filter.RawQueryInterface(IAMVideoProcAmp::kIid, _proc_amp.ReleaseAndGetVoidAddress());
        if (FAILED(hr))
            return hr;
    }
    // A property the device does not support is skipped and its entry left alone. If none answers,
    // the result is still S_OK but _ranges_read stays false, so the next request asks the device
    // again.
    for (LONG property = 0; property < 10; ++property) {
        VideoProcRange& range = _ranges[property];
        LONG minimum = 0, maximum = 0, step = 0, default_value = 0, flags = 0, value = 0;
        if (FAILED(_proc_amp->GetRange(property, &minimum, &maximum, &step, &default_value, &flags)) ||
            FAILED(_proc_amp->Get(property, &value, &flags)))
            continue;
        // The maximum comes before the minimum in VideoProcRange, the reverse of the order in
        // GetRange.
        range = {maximum, minimum, step, default_value, value, true};
        _ranges_read = true;
    }
    return S_OK;
}

HRESULT CCapturer::GetVideoControlParameter(GUID id, LONG* value) {
    if (!value)
        return E_POINTER;
    if (!_ranges_read) {
        const HRESULT hr = ReadVideoRanges();
        if (FAILED(hr))
            return hr;
    }
    const int index = VideoControlIndex(id);
    if (index < 0 || !_ranges[index].supported)
        return E_FAIL;
    *value = _ranges[index].value;
    // The answer is the remembered value, set when the ranges were read or preset and at each
    // successful change. The device is not asked again.
    return S_OK;
}

HRESULT CCapturer::PutVideoControlParameter(GUID id, LONG value) {
    if (!_ranges_read) {
        const HRESULT hr = ReadVideoRanges();
        if (FAILED(hr))
            return hr;
    }
    const int index = VideoControlIndex(id);
    if (index < 0 || !_ranges[index].supported)
        return E_FAIL;
    // Ranges the device class filled leave the amplifier to be found at the first change.
    if (!_proc_amp && SUCCEEDED(CreateGraph()) && _device_filter.IsValid())
        _device_filter.RawQueryInterface(IAMVideoProcAmp::kIid, _proc_amp.ReleaseAndGetVoidAddress());
    if (!_proc_amp)
        return E_FAIL;
    VideoProcRange& range = _ranges[index];
    // Values outside the range are pulled in and not refused: with a range of 0 to 255, 300 is set
    // as 255. The inner max is there because std::clamp requires its upper bound not to lie below
    // the lower one.
    const LONG clamped = std::clamp(value, range.minimum, std::max(range.minimum, range.maximum));
    const HRESULT hr = _proc_amp->Set(index, clamped, VideoProcAmp_Flags_Manual);
    // The remembered value follows only a change that the device accepted, and it holds the
    // clamped number.
    if (SUCCEEDED(hr))
        range.value = clamped;
    return hr;
}

HRESULT CCapturer::GetVideoControlParameterRange(GUID id, LONG* minimum, LONG* maximum, LONG* step) {
    if (!minimum || !maximum || !step)
        return E_POINTER;
    if (!_ranges_read) {
        const HRESULT hr = ReadVideoRanges();
        if (FAILED(hr))
            return hr;
    }
    const int index = VideoControlIndex(id);
    if (index < 0 || !_ranges[index].supported)
        return E_FAIL;
    *minimum = _ranges[index].minimum;
    *maximum = _ranges[index].maximum;
    *step = _ranges[index].step;
    return S_OK;
}

HRESULT CCapturer::GetVideoControlParameterDefault(GUID id, LONG* value) {
    if (!value)
        return E_POINTER;
    if (!_ranges_read) {
        const HRESULT hr = ReadVideoRanges();
        if (FAILED(hr))
            return hr;
    }
    const int index = VideoControlIndex(id);
    if (index < 0 || !_ranges[index].supported)
        return E_FAIL;
    *value = _ranges[index].default_value;
    return S_OK;
}

// ---- audio control

namespace {

// Joins a device name and one of its input pins into a source name, such as "Card : Line In".
// SetAudioSource splits the name at the first place where this text occurs.
constexpr char kSourceSeparator[] = " : ";

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char of a UTF-8 text can be. Bytes are compared one by one.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// A null filter, or one that cannot list its pins, gives an empty list.
std::vector<ComPtr<IPin>> InputPins(IBaseFilter* filter) {
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> enumerator;
    if (!filter || FAILED(filter->EnumPins(&enumerator)) || !enumerator)
        return pins;
    for (;;) {
        IPin* pin = nullptr;
        ULONG fetched = 0;
        if (enumerator->Next(1, &pin, &fetched) != S_OK || fetched == 0)
            break;
        ComPtr<IPin> held;
        // Attach takes over the reference that Next returned, so the pin is released even when it
        // is not an input.
        held.Attach(pin);
        PIN_DIRECTION direction = PINDIR_OUTPUT;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT)
            pins.push_back(held);
    }
    return pins;
}

}  // namespace

// Case matters: "Card : Line In" qualifies, "Card : Phone Line" and "Card : line in" do not.
bool IsDefaultAudioSourceText(const std::string& text) {
    return text.find("Line") != std::string::npos && text.find("Phone") == std::string::npos;
}

// Lists the sound sources once and keeps the list. Kind 1 stands for separate audio devices, 2 for
// the capture device's own sound and 3 for both. The built flag is set at the end, so after a
// failure the next call starts over, which is why the lists are cleared first.
HRESULT CCapturer::BuildAudioSources() {
    if (_audio_sources_built)
        return S_OK;
    _audio_sources.clear();
    _default_audio_source.clear();
    const LONG kind = AudioSourceKind();
    if (kind == 1 || kind == 3) {
        ComPtr<ICreateDevEnum> enumerator;
        const HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                            ICreateDevEnum::kIid, enumerator.ReleaseAndGetVoidAddress());
        if (FAILED(hr))
            return hr;
        DeviceLookup devices(CLSID_AudioInputDeviceCategory);
        for (int index = 0; devices.MoveTo(index); ++index) {
            const std::string device = devices.GetFriendlyName();
            ComPtr<IBaseFilter> filter;
            if (device.empty() || !devices.BindFilter(&filter))
                continue;
            for (const ComPtr<IPin>& pin : InputPins(filter.Get())) {
                const std::string text = device + kSourceSeparator + EPin(pin.Get()).Name();
                _audio_sources.push_back(text);
                // Each later match replaces the earlier one, so the last line input found becomes
                // the default.
                if (IsDefaultAudioSourceText(text))
                    _default_audio_source = text;
            }
        }
    }
    if (kind == 2 || kind == 3) {
        // When the device delivers sound itself, that source takes over as default and goes under
        // the capturer's own name, after any separate devices.
        _default_audio_source = _name;
        _audio_sources.push_back(_name);
    }
    _audio_sources_built = true;
    return S_OK;
}

HRESULT CCapturer::get_AudioSourceCount(ULONG* count) {
    if (!count)
        return E_POINTER;
    const HRESULT hr = BuildAudioSources();
    if (FAILED(hr))
        return hr;
    *count = static_cast<ULONG>(_audio_sources.size());
    return S_OK;
}

HRESULT CCapturer::GetAudioSourceInfo(ULONG index, BSTR* name, ULONG* type) {
    if (!name || !type)
        return E_POINTER;
    const HRESULT hr = BuildAudioSources();
    if (FAILED(hr))
        return hr;
    if (index >= _audio_sources.size())
        return E_FAIL;
    *name = NewBstr(_audio_sources[index]);
    // The kind of sound the capturer takes: 2 the device's own, 1 a separate audio device.
    *type = static_cast<ULONG>(AudioSourceKind());
    return S_OK;
}

HRESULT CCapturer::SetAudioSource(BSTR name) {
    if (!name)
        return E_POINTER;
    HRESULT hr = CreateGraph();
    if (FAILED(hr))
        return hr;
    hr = BuildAudioSources();
    if (FAILED(hr))
        return hr;
    const std::string text = Utf16ToUtf8(name);
    // Remembered before it is checked, so SelectStoredAudioSource later repeats the host's last
    // request, including one that failed.
    _selected_audio_source = text;
    if (std::find(_audio_sources.begin(), _audio_sources.end(), text) == _audio_sources.end())
        return E_FAIL;
    // The device's own sound needs no audio filter, so there is nothing to add to the graph.
    if (EqualNoCase(text, _name))
        return S_OK;
    // "Card : Line In" gives the device "Card" and the line "Line In". Without a separator the
    // whole text is the device and no line is selected.
    const size_t separator = text.find(kSourceSeparator);
    const std::string device = separator == std::string::npos ? text : text.substr(0, separator);
    const std::string line =
        separator == std::string::npos ? std::string() : text.substr(separator + std::strlen(kSourceSeparator));
    // A filter of another device is taken out of the graph before it is released, and its mixer
    // pointer goes with it. For the same device the filter stays and only the line changes.
    if (device != _audio_device_name) {
        _audio_device_name = device;
        if (_audio_filter.IsValid()) {
            _audio_filter.RemoveFromGraph();
            _audio_filter.Release();
            _line_mixer = nullptr;
        }
    }
    if (!_audio_filter.IsValid()) {
        DeviceLookup devices(CLSID_AudioInputDeviceCategory);
        ComPtr<IBaseFilter> filter;
        if (!devices.FindByFriendlyName(device) || !devices.BindFilter(&filter))
            return E_FAIL;
        try {
            if (!_audio_filter.Attach(filter.Get(), _graph, device.c_str()))
                return E_FAIL;
        } catch (ComException* error) {
            delete error;
            return E_FAIL;
        }
    }
    if (line.empty())
        return S_OK;
    _audio_line = line;
    return SelectLine(line);
}

// Enables the named input and disables the others that have a mixer, since a sound card may
// otherwise mix several together. The chosen pin's mixer is kept for FindMixer. If no pin carries
// the name, the result is S_OK and _line_mixer stays null.
HRESULT CCapturer::SelectLine(const std::string& line) {
    HRESULT result = S_OK;
    _line_mixer = nullptr;
    for (const ComPtr<IPin>& pin : InputPins(_audio_filter.Get())) {
        ComPtr<IAMAudioInputMixer> mixer;
        if (FAILED(pin->QueryInterface(IAMAudioInputMixer::kIid, mixer.ReleaseAndGetVoidAddress())))
            continue;
        const bool chosen = EqualNoCase(EPin(pin.Get()).Name(), line);
        const HRESULT hr = mixer->put_Enable(chosen ? TRUE : FALSE);
        if (chosen) {
            _line_mixer = mixer;
            result = hr;
        }
    }
    return result;
}

// Goes through SetAudioSource so that a default gets the same checks as a host's choice. The
// string made for the call is freed here.
HRESULT CCapturer::SelectDefaultAudioSource() {
    const HRESULT hr = BuildAudioSources();
    if (FAILED(hr))
        return hr;
    if (_default_audio_source.empty())
        return E_FAIL;
    const std::u16string wide = Utf8ToUtf16(_default_audio_source);
    BSTR name = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    const HRESULT result = SetAudioSource(name);
    SysFreeString(name);
    return result;
}

// Applies the last requested source again; E_FAIL when none was ever requested.
HRESULT CCapturer::SelectStoredAudioSource() {
    if (_selected_audio_source.empty())
        return E_FAIL;
    const std::u16string wide = Utf8ToUtf16(_selected_audio_source);
    BSTR name = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    const HRESULT result = SetAudioSource(name);
    SysFreeString(name);
    return result;
}

// Gives the mixer of the capture device when it delivers its own sound, otherwise that of the
// selected input line. The caller owns the reference. The result can be S_OK with a null mixer
// when no pin matches the line, so callers have to test both.
HRESULT CCapturer::FindMixer(IAMAudioInputMixer** mixer) {
    *mixer = nullptr;
    if (DeviceDeliversOwnAudio()) {
        if (!_device_filter.IsValid())
            return E_FAIL;
        return _device_filter.RawQueryInterface(IAMAudioInputMixer::kIid, reinterpret_cast<void**>(mixer));
    }
    if (!_audio_filter.IsValid())
        return E_FAIL;
    if (!_line_mixer) {
        for (const ComPtr<IPin>& pin : InputPins(_audio_filter.Get()))
            if (EqualNoCase(EPin(pin.Get()).Name(), _audio_line))
                pin->QueryInterface(IAMAudioInputMixer::kIid, _line_mixer.ReleaseAndGetVoidAddress());
    }
    if (_line_mixer) {
        // The member keeps its own reference; this one is for the caller.
        _line_mixer->AddRef();
        *mixer = _line_mixer.Get();
    }
    return S_OK;
}

HRESULT CCapturer::GetAudioControlParameter(GUID id, LONG* value) {
    if (!value)
        return E_POINTER;
    // Meter values come from a level filter in the graph and not from a mixer, so they are handled
    // before a mixer is looked for.
    if (id == PRMID_AudioMeterValue1 || id == PRMID_AudioMeterValue2) {
        ComPtr<IAudioGrabLevel> level;
        if (!_graph.IsValid() ||
            FAILED(_graph.FindFilterByInterface(IAudioGrabLevel::kIid, level.ReleaseAndGetVoidAddress())) || !level)
            return E_NOTIMPL;
        LONG first = 0, second = 0;
        const HRESULT hr = level->GetLevels(&first, &second);
        if (SUCCEEDED(hr))
            *value = id == PRMID_AudioMeterValue1 ? first : second;
        return hr;
    }
    ComPtr<IAMAudioInputMixer> mixer;
    const HRESULT found = FindMixer(&mixer);
    if (FAILED(found) || !mixer)
        return FAILED(found) ? found : E_FAIL;
    double level = 0;
    HRESULT hr = E_FAIL;
    if (id == PRMID_AudioMono) {
        BOOL mono = FALSE;
        hr = mixer->get_Mono(&mono);
        if (SUCCEEDED(hr))
            *value = mono ? 1 : 0;
        return hr;
    }
    if (id == PRMID_AudioMixLevel)
        hr = mixer->get_MixLevel(&level);
    else if (id == PRMID_AudioPan)
        hr = mixer->get_Pan(&level);
    else if (id == PRMID_AudioTreble)
        hr = mixer->get_Treble(&level);
    else if (id == PRMID_AudioBass)
        hr = mixer->get_Bass(&level);
    // The mixer works in fractions and the host in hundredths: 0.5 is returned as 50, and the cast
    // drops whatever is left after the point. For an id that none of the branches matched, hr is
    // still E_FAIL.
    if (SUCCEEDED(hr))
        *value = static_cast<LONG>(level * 100);
    return hr;
}

HRESULT CCapturer::PutAudioControlParameter(GUID id, LONG value) {
    ComPtr<IAMAudioInputMixer> mixer;
    const HRESULT found = FindMixer(&mixer);
    if (FAILED(found))
        return found;
    // With no mixer for the line this returns FindMixer's success and sets nothing, unlike the
    // getters, which answer E_FAIL here.
    if (!mixer)
        return found;
    if (id == PRMID_AudioMono)
        return mixer->put_Mono(value);
    // The reverse of the scaling in GetAudioControlParameter: 50 becomes 0.5.
    const double level = value * 0.01;
    if (id == PRMID_AudioMixLevel)
        return mixer->put_MixLevel(level);
    if (id == PRMID_AudioPan)
        return mixer->put_Pan(level);
    if (id == PRMID_AudioTreble)
        return mixer->put_Treble(level);
    if (id == PRMID_AudioBass)
        return mixer->put_Bass(level);
    return E_FAIL;
}

HRESULT CCapturer::GetAudioControlParameterRange(GUID id, LONG* minimum, LONG* maximum) {
    if (!minimum || !maximum)
        return E_POINTER;
    ComPtr<IAMAudioInputMixer> mixer;
    const HRESULT found = FindMixer(&mixer);
    if (FAILED(found) || !mixer)
        return FAILED(found) ? found : E_FAIL;
    double level = 0;
    if (id == PRMID_AudioMixLevel || id == PRMID_AudioPan) {
        // The level read here is not used. The call only finds out whether the mixer supports the
        // control, because the limits themselves are fixed.
        const HRESULT hr = id == PRMID_AudioMixLevel ? mixer->get_MixLevel(&level) : mixer->get_Pan(&level);
        if (FAILED(hr))
            return hr;
        *minimum = id == PRMID_AudioMixLevel ? 0 : -100;
        *maximum = 100;
        return S_OK;
    }
    if (id == PRMID_AudioTreble || id == PRMID_AudioBass) {
        const HRESULT hr = id == PRMID_AudioTreble ? mixer->get_TrebleRange(&level) : mixer->get_BassRange(&level);
        if (FAILED(hr))
            return hr;
        *minimum = static_cast<LONG>(-level * 100);
        *maximum = static_cast<LONG>(level * 100);
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CCapturer::GetAudioControlParameterDefault(GUID id, LONG* value) {
    if (!value)
        return E_POINTER;
    LONG minimum = 0, maximum = 0;
    // The mixer interface has no call for a default, so it is derived from the range: -100 to 100
    // gives 0, and 0 to 100 gives 50.
    const HRESULT hr = GetAudioControlParameterRange(id, &minimum, &maximum);
    if (FAILED(hr))
        return hr;
    // The midpoint of the range: the centre for the pan, half way for the levels.
    *value = minimum + (maximum - minimum) / 2;
    return S_OK;
}

// ---- preview control

HRESULT CCapturer::get_OwnerWnd(OAHWND* window) {
    if (!window)
        return E_POINTER;
    *window = _owner;
    return S_OK;
}

HRESULT CCapturer::put_OwnerWnd(OAHWND window) {
    // Only stored. A window already attached keeps its old owner until Prepare attaches the
    // preview again.
    _owner = window;
    return S_OK;
}

HRESULT CCapturer::GetPreviewParameter(GUID id, LONG* value) {
    if (!value)
        return E_POINTER;
    // The device class is asked first and can override any of the ids below.
    if (GetDevicePreviewParameter(id, value))
        return S_OK;
    const std::pair<const GUID*, LONG> stored[] = {
        {&PRMID_PreviewDuringCapture, _preview_during_capture}, {&PRMID_PreviewLeft, _preview_left},
        {&PRMID_PreviewTop, _preview_top},         {&PRMID_PreviewWidth, _preview_width},
        {&PRMID_PreviewHeight, _preview_height},   {&PRMID_PreviewVisible, _preview_visible},
        {&PRMID_PreviewFullScreen, _preview_full_screen}, {&PRMID_PreviewFlag, _preview_flag}};
    for (const auto& [key, field] : stored) {
        if (*key == id) {
            *value = field;
            return S_OK;
        }
    }
    if (_settings.preview_without_video_port && id == PRMID_PreviewWithoutVideoPort) {
        *value = _preview_without_video_port ? 1 : 0;
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CCapturer::PutPreviewParameter(GUID id, LONG value) {
    // PRMID_PreviewFlag is absent here although GetPreviewParameter reports it, so the host can
    // read the flag but not set it.
    const std::pair<const GUID*, LONG*> stored[] = {
        {&PRMID_PreviewDuringCapture, &_preview_during_capture}, {&PRMID_PreviewLeft, &_preview_left},
        {&PRMID_PreviewTop, &_preview_top},         {&PRMID_PreviewWidth, &_preview_width},
        {&PRMID_PreviewHeight, &_preview_height},   {&PRMID_PreviewVisible, &_preview_visible},
        {&PRMID_PreviewFullScreen, &_preview_full_screen}};
    for (const auto& [key, field] : stored) {
        if (*key == id) {
            *field = value;
            // A preview on screen takes its new place at once, as its owner's window changes shape.
            if (id == PRMID_PreviewLeft || id == PRMID_PreviewTop || id == PRMID_PreviewWidth || id == PRMID_PreviewHeight)
                PlacePreviewWindow();
            return S_OK;
        }
    }
    return E_FAIL;
}

void CCapturer::PlacePreviewWindow() {
    // Before there is an owner or a prepared graph nothing is moved; the stored numbers are used
    // when the window is attached.
    if (!_owner || !_graph.IsValid() || _status == kCapturerCreated)
        return;
    ComPtr<IVideoWindow> window;
    if (SUCCEEDED(_graph.RawQueryInterface(IVideoWindow::kIid, window.ReleaseAndGetVoidAddress())))
        window->SetWindowPosition(_preview_left, _preview_top, _preview_width, _preview_height);
}

// Without an owner window this fails, and a Prepare that wants a preview fails with it.
HRESULT CCapturer::AttachPreviewWindow() {
    if (!_owner)
        return E_FAIL;
    if (!_graph.IsValid())
        return E_POINTER;
    ComPtr<IVideoWindow> window;
    const HRESULT hr = _graph.RawQueryInterface(IVideoWindow::kIid, window.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        return hr;
    // Ownership and the child style come before the position, since a child window is placed in
    // coordinates of its owner's client area.
    window->put_Owner(_owner);
    window->put_WindowStyle(kWindowChild);
    window->put_Visible(_preview_visible);
    window->put_FullScreenMode(_preview_full_screen);
    window->SetWindowPosition(_preview_left, _preview_top, _preview_width, _preview_height);
    return hr;
}

// ---- tuner control: every out pointer is checked before the tuner is asked.

HRESULT CCapturer::FindTuner() {
    // The tuner is looked up once and kept until ReleaseCoreResources. An empty device name means
    // that the device has no tuner.
    if (_tuner)
        return S_OK;
    const std::string name = TunerDeviceName();
    if (name.empty())
        return E_FAIL;
    DeviceLookup tuners(AM_KSCATEGORY_TVTUNER);
    ComPtr<IBaseFilter> filter;
    if (!tuners.FindByFriendlyName(name) || !tuners.BindFilter(&filter))
        return E_FAIL;
    try {
        // The tuner filter has to join the graph before the graph builder can search from it
        // below.
        if (!_tuner_filter.Attach(filter.Get(), _graph, name.c_str()))
            return E_FAIL;
    } catch (ComException* error) {
        delete error;
        return E_FAIL;
    }
    if (!_builder)
        return E_FAIL;
    return _builder->FindInterface(nullptr, nullptr, _tuner_filter.Get(), IAMTVTuner::kIid,
                                   _tuner.ReleaseAndGetVoidAddress());
}

// Each path through this macro returns from the method that uses it, so nothing placed after it
// runs. The condition is the check of the out pointers; setters pass true. The do-while makes it
// act as a single statement.
#define FW_TUNER_CALL(condition, call)      \
    do {                                    \
        if (!_graph.IsValid() || !(condition)) \
            return E_POINTER;               \
        const HRESULT found = FindTuner();  \
        if (FAILED(found))                  \
            return found;                   \
        return _tuner->call;                \
    } while (false)

HRESULT CCapturer::GetAvailableChannelRange(LONG* minimum, LONG* maximum) {
    // Each given limit is cleared first, so a caller reads 0 and not an old value when the call
    // fails.
    if (minimum)
        *minimum = 0;
    if (maximum)
        *maximum = 0;
    FW_TUNER_CALL(minimum && maximum, ChannelMinMax(minimum, maximum));
}
HRESULT CCapturer::GetCurrentChannel(LONG* channel) {
    // DirectShow returns the sub-channels together with the channel; they are needed for the call
    // but not passed on.
    LONG video = 0, audio = 0;
    FW_TUNER_CALL(channel, get_Channel(channel, &video, &audio));
}
HRESULT CCapturer::SetChannel(LONG channel) { FW_TUNER_CALL(true, put_Channel(channel, 0, 0)); }
// Written out because a second call follows the tuning. The frequency is stored only when tuning
// succeeded and the host asked for it, and the result returned is that of the tuning.
HRESULT CCapturer::AutoTune(LONG channel, LONG* found, LONG store) {
    if (!_graph.IsValid() || !found)
        return E_POINTER;
    HRESULT hr = FindTuner();
    if (FAILED(hr))
        return hr;
    hr = _tuner->AutoTune(channel, found);
    if (SUCCEEDED(hr) && store)
        _tuner->StoreAutoTune();
    return hr;
}
HRESULT CCapturer::GetAvailableTunerModeTypes(LONG* modes) { FW_TUNER_CALL(modes, GetAvailableModes(modes)); }
HRESULT CCapturer::GetTunerMode(LONG* mode) { FW_TUNER_CALL(mode, get_Mode(mode)); }
HRESULT CCapturer::SetTunerMode(LONG mode) { FW_TUNER_CALL(true, put_Mode(mode)); }
HRESULT CCapturer::GetTuningSpace(LONG* space) { FW_TUNER_CALL(space, get_TuningSpace(space)); }
HRESULT CCapturer::SetTuningSpace(LONG space) { FW_TUNER_CALL(true, put_TuningSpace(space)); }
HRESULT CCapturer::GetCountryCode(LONG* code) { FW_TUNER_CALL(code, get_CountryCode(code)); }
HRESULT CCapturer::SetCountryCode(LONG code) { FW_TUNER_CALL(true, put_CountryCode(code)); }
HRESULT CCapturer::GetInputType(LONG index, LONG* type) { FW_TUNER_CALL(type, get_InputType(index, type)); }
HRESULT CCapturer::SetInputType(LONG index, LONG type) { FW_TUNER_CALL(true, put_InputType(index, type)); }
// What the host receives is SignalPresent's answer, which is a code for presence and not a graded
// strength.
HRESULT CCapturer::GetSignalStrength(LONG* strength) { FW_TUNER_CALL(strength, SignalPresent(strength)); }
HRESULT CCapturer::GetSupportedTVFormats(LONG* formats) { FW_TUNER_CALL(formats, get_AvailableTVFormats(formats)); }
HRESULT CCapturer::GetTVFormat(LONG* format) { FW_TUNER_CALL(format, get_TVFormat(format)); }
HRESULT CCapturer::GetAudioFrequency(LONG* frequency) { FW_TUNER_CALL(frequency, get_AudioFrequency(frequency)); }
HRESULT CCapturer::GetVideoFrequency(LONG* frequency) { FW_TUNER_CALL(frequency, get_VideoFrequency(frequency)); }
HRESULT CCapturer::GetConnectInput(LONG* input) { FW_TUNER_CALL(input, get_ConnectInput(input)); }
HRESULT CCapturer::SetConnectInput(LONG input) { FW_TUNER_CALL(true, put_ConnectInput(input)); }

#undef FW_TUNER_CALL

}  // namespace fw::capture
