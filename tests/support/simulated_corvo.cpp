/*
 * Acts as a hardware renderer in a filter graph: a filter with two input pins takes decoded
 * pictures and PCM sound, holds each sample until its time and appends its bytes to files a test
 * can inspect. The test's object creates a shared State, publishes it through g_current and
 * registers the filter's class and device. A filter copies that pointer when it is built, so the
 * test's object must exist first or nothing is recorded. Streaming calls then fill the State while
 * the test reads it through the accessors.
 */
#include "support/simulated_corvo.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>

#include "platform/graph/formats.h"
#include "platform/graph/graph.h"
#include "platform/object/class_factory.h"
#include "platform/object/utf.h"
#include "platform/system/clock.h"

namespace fw::test {

namespace {
constexpr CLSID CLSID_SimulatedCorvoRenderer = MakeGuid("{5F0C2A7E-9B41-4D36-A8E2-3C71D94B0E58}");
constexpr CLSID kKsCategoryRender = MakeGuid("{65E8773E-8F56-11D0-A3B9-00A0C9223196}");
constexpr DWORD kIdleWaitMs = 5;
}  // namespace

// Owned jointly by the test's object and the filters, so either may go first. The mutex covers the
// log, the picture format and the file appends; the two atomics are read without it.
struct SimulatedCorvo::State {
    std::filesystem::path folder;
    mutable std::mutex mutex;
    std::vector<std::string> log;
    int width = 0, height = 0;
    std::string pixel_format;
    bool bottom_up = false;
    std::atomic<int> frames{0};
    std::atomic<bool> ended{false};
    void Log(const std::string& call) {
        std::lock_guard lock(mutex);
        log.push_back(call);
    }
};

namespace {

// Guards only the g_current pointer, not the State behind it, which has its own mutex.
std::mutex g_mutex;
std::shared_ptr<SimulatedCorvo::State> g_current;

class CorvoRenderer;

class CorvoInput final : public CBaseInputPin {
public:
    CorvoInput(CorvoRenderer* renderer, CCritSec* lock, HRESULT* hr, LPCWSTR name, bool audio);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override { return CBaseInputPin::BeginFlush(); }
    HRESULT EndFlush() override { return CBaseInputPin::EndFlush(); }
    HRESULT Active() override;
    bool Ended() const { return _ended; }

private:
    CorvoRenderer* _renderer;
    const bool _audio;
    std::atomic<bool> _ended{false};
};

class CorvoRenderer final : public CBaseFilter {
public:
    CorvoRenderer(IUnknown* outer, HRESULT* hr)
        : CBaseFilter("Simulated Corvo renderer", outer, &_lock, CLSID_SimulatedCorvoRenderer, hr),
          _video(this, &_lock, hr, u"Video", false),
          _audio(this, &_lock, hr, u"Audio", true) {
        // Taken once, so a SimulatedCorvo made later does not redirect a filter that already
        // exists.
        std::lock_guard lock(g_mutex);
        _state = g_current;
    }
    DECLARE_IUNKNOWN
    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override { return index == 0 ? &_video : index == 1 ? &_audio : nullptr; }
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
    HRESULT Run(REFERENCE_TIME start) override {
        // Stamped before the base class enters the running state, so a waiting sample that sees
        // State_Running does not reckon from an earlier run's start.
        _run_start_ms = Clock::TickMs64();
        Log("IMediaFilter::Run");
        return CBaseFilter::Run(start);
    }
    HRESULT Pause() override {
        Log("IMediaFilter::Pause");
        return CBaseFilter::Pause();
    }
    HRESULT Stop() override {
        Log("IMediaFilter::Stop");
        return CBaseFilter::Stop();
    }

    void Log(const std::string& call) {
        if (_state)
            _state->Log(call);
    }
    SimulatedCorvo::State* TheState() { return _state.get(); }
    // Held while paused; then at its time from the run's start.
    bool WaitFor(REFERENCE_TIME start, const CorvoInput& pin) {
        for (;;) {
            // Tested on each pass, so a flush or a stop frees a blocked sample after about one
            // short sleep instead of at its due time.
            if (pin.IsFlushing() || m_State == State_Stopped)
                return false;
            if (m_State == State_Running) {
                // Reference times count 100 ns units, so 10000 make a millisecond: with the run
                // begun at tick 1000, a start of 400000 is due at tick 1040. A negative start is
                // raised to 0 before the unsigned cast, which would otherwise wrap to a huge wait.
                const uint64_t due =
                    _run_start_ms + static_cast<uint64_t>(std::max<REFERENCE_TIME>(start, 0) / 10000);
                const uint64_t now = Clock::TickMs64();
                if (now >= due)
                    return true;
                Clock::SleepMs(static_cast<uint32_t>(std::min<uint64_t>(due - now, kIdleWaitMs)));
                continue;
            }
            Clock::SleepMs(kIdleWaitMs);
        }
    }
    void Write(bool audio, const BYTE* data, size_t size) {
        if (!_state)
            return;
        // Both pins append under this one mutex. The file is reopened in append mode for each
        // sample, so a second run into the same folder adds to what is there.
        std::lock_guard lock(_state->mutex);
        std::ofstream out(_state->folder / (audio ? "corvo.pcm" : "corvo.video"),
                          std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!audio)
            ++_state->frames;
    }
    void StreamEnded() {
        // An unconnected pin counts as finished: a graph with video alone completes at the video's
        // end, while with both pins connected the first end does nothing and the second completes.
        // The flag is set before the event goes out, so a test woken by EC_COMPLETE finds Ended()
        // true.
        if ((_video.Ended() || !_video.IsConnected()) && (_audio.Ended() || !_audio.IsConnected())) {
            if (_state)
                _state->ended = true;
            NotifyEvent(EC_COMPLETE, S_OK, 0);
        }
    }

private:
    CCritSec _lock;
    CorvoInput _video;
    CorvoInput _audio;
    std::shared_ptr<SimulatedCorvo::State> _state;
    std::atomic<uint64_t> _run_start_ms{0};
};

CorvoInput::CorvoInput(CorvoRenderer* renderer, CCritSec* lock, HRESULT* hr, LPCWSTR name, bool audio)
    : CBaseInputPin(audio ? "Corvo audio" : "Corvo video", renderer, lock, hr, name),
      _renderer(renderer),
      _audio(audio) {}

HRESULT CorvoInput::CheckMediaType(const CMediaType* mt) {
    if (_audio)
        return mt->majortype == MEDIATYPE_Audio && mt->subtype == MEDIASUBTYPE_PCM ? S_OK
                                                                                   : VFW_E_TYPE_NOT_ACCEPTED;
    // Decoded pictures only: the box has no decoder of its own.
    if (mt->majortype != MEDIATYPE_Video || mt->formattype != FORMAT_VideoInfo ||
        mt->FormatLength() < sizeof(VIDEOINFOHEADER))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // SetMediaType names these same four subtypes and takes its last case to be UYVY, so a subtype
    // added here needs a name there too.
    const bool picture = mt->subtype == MEDIASUBTYPE_RGB24 || mt->subtype == MEDIASUBTYPE_RGB32 ||
                         mt->subtype == MEDIASUBTYPE_YUY2 || mt->subtype == MEDIASUBTYPE_UYVY;
    return picture ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CorvoInput::SetMediaType(const CMediaType* mt) {
    // Reads the format block as a VIDEOINFOHEADER without checking it, relying on CheckMediaType
    // having tested its type and length.
    if (!_audio && _renderer->TheState()) {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt->Format());
        SimulatedCorvo::State& state = *_renderer->TheState();
        std::lock_guard lock(state.mutex);
        state.width = info->bmiHeader.biWidth;
        state.height = std::abs(info->bmiHeader.biHeight);
        const bool rgb = mt->subtype == MEDIASUBTYPE_RGB24 || mt->subtype == MEDIASUBTYPE_RGB32;
        // A positive height means bottom row first only for RGB; YUV pictures run top down
        // whatever the sign. RGB24 at 480 gives true, RGB24 at -480 and YUY2 at 480 give false,
        // and the height is stored as 480 in all three.
        state.bottom_up = rgb && info->bmiHeader.biHeight > 0;
        state.pixel_format = mt->subtype == MEDIASUBTYPE_RGB24   ? "bgr24"
                             : mt->subtype == MEDIASUBTYPE_RGB32 ? "bgra"
                             : mt->subtype == MEDIASUBTYPE_YUY2  ? "yuyv422"
                                                                 : "uyvy422";
    }
    return CBaseInputPin::SetMediaType(mt);
}

HRESULT CorvoInput::Active() {
    // Clears the ends left by an earlier run, so that a restarted graph reports its own
    // completion.
    _ended = false;
    if (_renderer->TheState())
        _renderer->TheState()->ended = false;
    return CBaseInputPin::Active();
}

HRESULT CorvoInput::Receive(IMediaSample* sample) {
    // The base class turns samples away while the pin is flushing or stopped, and its answer goes
    // back upstream unchanged.
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    REFERENCE_TIME start = 0, stop = 0;
    // A sample without a time counts as due at the start of the run, so it is written as soon as
    // the filter runs.
    if (FAILED(sample->GetTime(&start, &stop)))
        start = 0;
    // Blocks the delivering thread, which paces the source to the run; S_FALSE tells it to stop
    // sending.
    if (!_renderer->WaitFor(start, *this))
        return S_FALSE;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data)
        return E_POINTER;
    _renderer->Write(_audio, data, static_cast<size_t>(std::max<LONG>(sample->GetActualDataLength(), 0)));
    return S_OK;
}

HRESULT CorvoInput::EndOfStream() {
    // An end that arrives during a flush or after a stop is not counted.
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    _ended = true;
    _renderer->StreamEnded();
    return S_OK;
}

HRESULT CreateCorvoRenderer(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<CorvoRenderer>(outer, iid, object);
}

const ClassEntry kCorvoClasses[] = {
    {CLSID_SimulatedCorvoRenderer, "Simulated Corvo renderer", CreateCorvoRenderer}};
const ModuleRecord kCorvoModule{"SimulatedCorvo.ax", kCorvoClasses, {}};

}  // namespace

SimulatedCorvo::SimulatedCorvo(const std::filesystem::path& folder) : _state(std::make_shared<State>()) {
    _state->folder = folder;
    std::filesystem::create_directories(folder);
    // The class and g_current are in place before the device is registered, so a filter created
    // through the device finds both.
    RegisterModule(kCorvoModule);
    {
        std::lock_guard lock(g_mutex);
        g_current = _state;
    }
    graph::DeviceRecord device;
    device.category = kKsCategoryRender;
    device.friendly_name = u"Talverne Framewell Corvo WDM Renderer";
    device.clsid = CLSID_SimulatedCorvoRenderer;
    _key = graph::RegisterDevice(device);
}

SimulatedCorvo::~SimulatedCorvo() {
    // The device goes first, so it can no longer be found by the time the State is withdrawn. The
    // comparison spares a State that a later SimulatedCorvo has published, and existing filters
    // keep their own reference.
    graph::UnregisterDevice(_key);
    std::lock_guard lock(g_mutex);
    if (g_current == _state)
        g_current.reset();
}

std::filesystem::path SimulatedCorvo::VideoFile() const {
    return _state->folder / "corvo.video";
}
std::filesystem::path SimulatedCorvo::AudioFile() const {
    return _state->folder / "corvo.pcm";
}
// Stays 0 until the video pin has been given a media type.
int SimulatedCorvo::Width() const {
    std::lock_guard lock(_state->mutex);
    return _state->width;
}
int SimulatedCorvo::Height() const {
    std::lock_guard lock(_state->mutex);
    return _state->height;
}
int SimulatedCorvo::Frames() const {
    return _state->frames.load();
}
std::string SimulatedCorvo::PixelFormat() const {
    std::lock_guard lock(_state->mutex);
    return _state->pixel_format;
}
bool SimulatedCorvo::BottomUp() const {
    std::lock_guard lock(_state->mutex);
    return _state->bottom_up;
}
bool SimulatedCorvo::Ended() const {
    return _state->ended.load();
}
std::vector<std::string> SimulatedCorvo::Log() const {
    // The copy is made under the lock, so calls logged later do not appear in it.
    std::lock_guard lock(_state->mutex);
    return _state->log;
}

}  // namespace fw::test
