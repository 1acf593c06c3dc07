/*
 * Stands in for capture boxes and cards, so that graphs can be built and run without hardware and
 * what reached the devices can be checked afterwards. SimulatedBoxSinks registers a module of
 * filter classes and a set of devices; when the graph creates one, a Make function builds the
 * filter around the shared State found through g_state. The Cirrus sinks pull a byte stream on a
 * thread of their own, while the renderers are pushed samples through QuillonPin; both write what
 * they get to files in one folder. Control calls land in State's log and fields, which the
 * accessors at the end read back.
 */
#include "support/simulated_box_sinks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "capture/devices/cirrus/cirrus_driver.h"
#include "common/codec/params.h"
#include "common/interfaces/box_outputs.h"
#include "platform/graph/base_filter.h"
#include "platform/graph/capture_devices.h"
#include "platform/graph/graph.h"
#include "platform/graph/interfaces.h"
#include "platform/graph/media_type.h"
#include "platform/graph/position.h"
#include "platform/graph/uuids.h"
#include "platform/object/class_factory.h"
#include "platform/object/module.h"
#include "support/call_log.h"

namespace fw::test {

// What the filters leave behind for the test to read. SimulatedBoxSinks and each filter built by
// Make hold it through a shared_ptr, so a filter that the graph releases late can still log and
// write its fields. Streaming threads update the frame count while the test may be reading it,
// hence the atomics.
struct SimulatedBoxSinks::State {
    std::filesystem::path folder;
    mutable std::mutex lock;
    CallLog log;
    std::atomic<LONG> volume{0};
    // Taken from the video type last set on a QuillonPin. The Ostrak renderer's video pin is of
    // that class too, so its picture size and frames are recorded in these same fields.
    int quillon_width = 0, quillon_height = 0, quillon_bits = 0;
    DWORD quillon_fourcc = 0;
    std::atomic<int> quillon_frames{0};
    std::atomic<LONG> quillon_mode{0};
    std::atomic<DWORD> ostrak_enabled{0};
    // Keys returned by RegisterDevice, kept so that the destructor can take back exactly the
    // devices registered here.
    std::vector<int> devices;

    void Log(const std::string& line) { log.Add(line); }
};

namespace {

// Each of these ids appears twice below: in kClasses, where it leads to a Make function, and in a
// device registration, which has the graph ask for it. The two uses must stay the same, or the
// device would be listed but could not be created.
constexpr CLSID kClsidPelkoSource = MakeGuid("{7A3D1E52-6B4C-4F8A-9D2E-3C4B5A6F7E81}");
constexpr CLSID kClsidClipcaseSource = MakeGuid("{7A3D1E53-6B4C-4F8A-9D2E-3C4B5A6F7E81}");
constexpr CLSID kClsidQuillonRenderer = MakeGuid("{7A3D1E54-6B4C-4F8A-9D2E-3C4B5A6F7E81}");
constexpr CLSID kClsidOstrakRenderer = MakeGuid("{7A3D1E55-6B4C-4F8A-9D2E-3C4B5A6F7E81}");
// The card's audio prefilter is served under its own class.
constexpr CLSID kClsidOstrakAudio = MakeGuid("{7C1CC8B1-1371-4097-9599-54C8C277DC32}");

// The Make functions are plain function pointers with no context argument, so this is how they
// find the State of the current SimulatedBoxSinks. It is weak so that it does not itself keep a
// State alive; it holds one at a time, so two SimulatedBoxSinks should not live together.
std::weak_ptr<SimulatedBoxSinks::State> g_state;

// Joins the numbers as they stand between the brackets of a log line: {3, 7} gives "3, 7", and an
// empty list gives an empty string, so a call without arguments is logged as "Name()".
std::string Args(std::initializer_list<LONG> values) {
    std::string text;
    for (LONG value : values)
        text += (text.empty() ? "" : ", ") + std::to_string(value);
    return text;
}

// ---- the Cirrus sinks

class CirrusSink;

// Reads the whole stream from the file source while the graph runs, and ends it.
class CirrusSinkPin final : public CBasePin {
public:
    CirrusSinkPin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr)
        : CBasePin("Cirrus sink input", filter, lock, hr, u"In", PINDIR_INPUT) {}
    // The copier uses this pin's reader, file and position, so it must have ended before the
    // members go. Destroying a std::thread that is still joinable would also terminate the
    // program.
    ~CirrusSinkPin() override { Finish(); }
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
    }
    // The pin takes its data by pulling, so besides the base checks the other pin must offer
    // IAsyncReader; one that can merely push samples is refused with E_NOINTERFACE. The reader
    // obtained here is held until BreakConnect.
    HRESULT CheckConnect(IPin* pin) override {
        const HRESULT hr = CBasePin::CheckConnect(pin);
        if (FAILED(hr))
            return hr;
        _reader = nullptr;
        return SUCCEEDED(pin->QueryInterface(IAsyncReader::kIid, _reader.ReleaseAndGetVoidAddress()))
                   ? S_OK
                   : E_NOINTERFACE;
    }
    // Defined after CirrusSink, as is Run, because the cast to that class needs its full
    // definition.
    HRESULT CompleteConnect(IPin* pin) override;
    HRESULT BreakConnect() override {
        // The copier must be over before the reader is released, as it calls the reader without
        // holding a reference of its own.
        Finish();
        _reader = nullptr;
        return CBasePin::BreakConnect();
    }
    // Nothing is pushed into this pin, so there are no queued samples for a flush to throw away.
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }
    HRESULT Run(REFERENCE_TIME) override;
    HRESULT Inactive() override {
        Finish();
        return CBasePin::Inactive();
    }
    void SetFile(std::filesystem::path file) { _file = std::move(file); }

private:
    // Asks the copier to stop and waits for it. The flag is looked at between blocks, so the wait
    // can last as long as one SyncRead. After the join the thread is no longer joinable, which is
    // what lets Run start another; with no copier the call does nothing but set the flag, and Run
    // clears it again.
    void Finish() {
        _stop = true;
        if (_copier.joinable())
            _copier.join();
    }

    ComPtr<IAsyncReader> _reader;
    std::filesystem::path _file;
    std::thread _copier;
    std::atomic<bool> _stop{false};
    // Bytes copied so far. It survives a stop, so the next Run goes on from there. It needs no
    // lock: the copier alone touches it, and a new copier starts after the old one was joined.
    LONGLONG _position = 0;
};

class CirrusSink final : public CBaseFilter, public ICirrusSinkControl {
public:
    CirrusSink(REFCLSID clsid, std::shared_ptr<SimulatedBoxSinks::State> state, const char* model,
               HRESULT* hr)
        : CBaseFilter("Simulated Cirrus sink", nullptr, &_lock, clsid, hr),
          _state(std::move(state)),
          _model(model),
          _pin(this, &_lock, hr) {
        // For the model "PelkoB" this gives "PelkoB-sink.mpg". PelkoBSinkFile and
        // ClipcaseBSinkFile spell these names out again, so a change here must be made there as
        // well.
        _pin.SetFile(_state->folder / (std::string(model) + "-sink.mpg"));
    }
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == ICirrusSinkControl::kIid)
            return GetInterface(static_cast<ICirrusSinkControl*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &_pin : nullptr; }

    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT Reserved4() override { return E_NOTIMPL; }
    HRESULT SetVolume(LONG left, LONG right) override {
        // Logged before the range check, so a refused call shows in the log too, while the stored
        // volume stays as it was.
        _state->Log(_model + ".SetVolume(" + Args({left, right}) + ")");
        if (left < 0 || left > 252 || right < 0 || right > 252)
            return E_INVALIDARG;
        // One value is kept for both channels, the louder one: SetVolume(100, 80) stores 100, and
        // GetVolume then reports 100 for left and right.
        _state->volume = std::max(left, right);
        return S_OK;
    }
    HRESULT GetVolume(LONG* left, LONG* right) override {
        _state->Log(_model + ".GetVolume()");
        if (!left || !right)
            return E_POINTER;
        *left = *right = _state->volume;
        return S_OK;
    }
    // Public because the pin logs its connection and its start through the filter, which knows the
    // model's name and the State.
    void Log(const std::string& what) { _state->Log(_model + "." + what); }

private:
    CCritSec _lock;
    std::shared_ptr<SimulatedBoxSinks::State> _state;
    std::string _model;
    // Declared last and so destroyed first: its destructor waits for the copier, and until then
    // the lock, the State and the CBaseFilter part that NotifyEvent needs are all still there.
    CirrusSinkPin _pin;
};

// Each graph the outputter builds connects the sink once.
HRESULT CirrusSinkPin::CompleteConnect(IPin* pin) {
    static_cast<CirrusSink*>(m_pFilter)->Log("Connected()");
    return CBasePin::CompleteConnect(pin);
}

HRESULT CirrusSinkPin::Run(REFERENCE_TIME) {
    // A copier stays joinable even after it has copied everything, until Finish joins it. Running
    // again after a pause therefore finds it here and leaves it alone, where a second thread would
    // write the same file. A pin that is not connected has no reader and has nothing to do.
    if (!_reader || _copier.joinable())
        return S_OK;
    static_cast<CirrusSink*>(m_pFilter)->Log("Run()");
    // Cleared before the thread starts; the Finish of an earlier stop left it set, and the new
    // copier would otherwise quit before its first block.
    _stop = false;
    _copier = std::thread([this] {
        LONGLONG total = 0, available = 0;
        if (FAILED(_reader->Length(&total, &available)))
            return;
        // A copy from the beginning replaces an old file; one resumed after a stop adds to it.
        // Stopped after 131072 bytes, the next Run opens the file for appending and reads on from
        // offset 131072.
        std::ofstream out(_file, std::ios::binary | (_position ? std::ios::app : std::ios::trunc));
        std::vector<BYTE> block(65536);
        while (!_stop && _position < total) {
            // The last block is cut to what is left, so no read goes past the end. A stream of
            // 150000 bytes is read as 65536, 65536 and 18928.
            const LONG length = static_cast<LONG>(std::min<LONGLONG>(block.size(), total - _position));
            if (FAILED(_reader->SyncRead(_position, length, block.data())))
                break;
            out.write(reinterpret_cast<const char*>(block.data()), length);
            _position += length;
        }
        // Closed before the completion event goes out, so whoever waits for that event finds all
        // the bytes in the file.
        out.close();
        // A copy that was stopped or whose read failed ends below the total and reports no
        // completion. If everything had been copied in an earlier run, the loop is skipped and the
        // event is sent again.
        if (_position >= total)
            m_pFilter->NotifyEvent(EC_COMPLETE, S_OK, 0);
    });
    return S_OK;
}

// The box's capture source as the filters list it: only its driver interface matters here.
class CirrusBoxDriver final : public CBaseFilter, public capture::ICirrusDriver {
public:
    CirrusBoxDriver(REFCLSID clsid, std::shared_ptr<SimulatedBoxSinks::State> state, const char* model,
                    HRESULT* hr)
        : CBaseFilter("Simulated Cirrus box", nullptr, &_lock, clsid, hr),
          _state(std::move(state)),
          _model(model) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == capture::ICirrusDriver::kIid)
            return GetInterface(static_cast<capture::ICirrusDriver*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }
    // Without pins the filter cannot be connected to anything; it is there to be created from the
    // device list and asked for ICirrusDriver.
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }

    HRESULT SelectInput(LONG code) override { return Logged("SelectInput", {code}); }
    HRESULT GetInput(LONG* code) override {
        Log("GetInput");
        *code = 0;
        return S_OK;
    }
    HRESULT Reserved5() override { return Logged("Reserved5"); }
    HRESULT Reserved6() override { return Logged("Reserved6"); }
    HRESULT SetStandard(LONG code) override { return Logged("SetStandard", {code}); }
    HRESULT Reserved8() override { return Logged("Reserved8"); }
    HRESULT Reserved9() override { return Logged("Reserved9"); }
    HRESULT Reserved10() override { return Logged("Reserved10"); }
    HRESULT Reserved11() override { return Logged("Reserved11"); }
    HRESULT Reserved12() override { return Logged("Reserved12"); }
    HRESULT Reserved13() override { return Logged("Reserved13"); }
    HRESULT Reserved14() override { return Logged("Reserved14"); }
    HRESULT Reserved15() override { return Logged("Reserved15"); }
    HRESULT Reserved16() override { return Logged("Reserved16"); }
    HRESULT Reserved17() override { return Logged("Reserved17"); }
    HRESULT Reserved18() override { return Logged("Reserved18"); }
    HRESULT Reserved19() override { return Logged("Reserved19"); }
    HRESULT WriteRegister(LONG bus, LONG reg, LONG value) override {
        return Logged("WriteRegister", {bus, reg, value});
    }
    HRESULT Reserved21() override { return Logged("Reserved21"); }
    HRESULT SetSampleRate(LONG code) override { return Logged("SetSampleRate", {code}); }
    HRESULT Reserved23() override { return Logged("Reserved23"); }
    HRESULT SetAudioFormat(LONG code) override { return Logged("SetAudioFormat", {code}); }
    HRESULT Reserved25() override { return Logged("Reserved25"); }
    HRESULT Reserved26() override { return Logged("Reserved26"); }
    HRESULT Reserved27() override { return Logged("Reserved27"); }
    HRESULT SetResolution(LONG code) override { return Logged("SetResolution", {code}); }
    HRESULT Reserved29() override { return Logged("Reserved29"); }
    HRESULT SetVideoBitrate(LONG bitrate) override { return Logged("SetVideoBitrate", {bitrate}); }
    HRESULT Reserved31() override { return Logged("Reserved31"); }
    HRESULT SetStreamType(LONG type) override { return Logged("SetStreamType", {type}); }
    HRESULT Reserved33() override { return Logged("Reserved33"); }
    HRESULT GetDeviceMode(LONG* mode) override {
        Log("GetDeviceMode");
        *mode = 0;
        return S_OK;
    }
    HRESULT ResetFirst() override { return Logged("ResetFirst"); }
    HRESULT Reserved36() override { return Logged("Reserved36"); }
    HRESULT ResetSecond() override { return Logged("ResetSecond"); }
    HRESULT Apply() override { return Logged("Apply"); }
    HRESULT SetVbr(LONG vbr) override { return Logged("SetVbr", {vbr}); }
    HRESULT Reserved40() override { return Logged("Reserved40"); }
    HRESULT Reserved41() override { return Logged("Reserved41"); }
    HRESULT Reserved42() override { return Logged("Reserved42"); }
    HRESULT Reserved43() override { return Logged("Reserved43"); }
    HRESULT Reserved44() override { return Logged("Reserved44"); }
    HRESULT Reserved45() override { return Logged("Reserved45"); }
    HRESULT Reserved46() override { return Logged("Reserved46"); }
    HRESULT Reserved47() override { return Logged("Reserved47"); }
    HRESULT Reserved48() override { return Logged("Reserved48"); }
    HRESULT Reserved49() override { return Logged("Reserved49"); }
    HRESULT Reserved50() override { return Logged("Reserved50"); }
    HRESULT Reserved51() override { return Logged("Reserved51"); }
    HRESULT Reserved52() override { return Logged("Reserved52"); }
    HRESULT Reserved53() override { return Logged("Reserved53"); }
    HRESULT Open() override { return Logged("Open"); }
    HRESULT Reserved55() override { return Logged("Reserved55"); }
    HRESULT Reserved56() override { return Logged("Reserved56"); }
    HRESULT Reserved57() override { return Logged("Reserved57"); }
    HRESULT SetAudioBitrateIndex(LONG index) override { return Logged("SetAudioBitrateIndex", {index}); }
    HRESULT Reserved59() override { return Logged("Reserved59"); }
    HRESULT Reserved60() override { return Logged("Reserved60"); }
    HRESULT Reserved61() override { return Logged("Reserved61"); }
    HRESULT Reserved62() override { return Logged("Reserved62"); }
    HRESULT Reserved63() override { return Logged("Reserved63"); }
    HRESULT Reserved64() override { return Logged("Reserved64"); }
    HRESULT Reserved65() override { return Logged("Reserved65"); }
    HRESULT Reserved66() override { return Logged("Reserved66"); }
    HRESULT Reserved67() override { return Logged("Reserved67"); }
    HRESULT Reserved68() override { return Logged("Reserved68"); }
    HRESULT ResumeCapture(LONG mode) override { return Logged("ResumeCapture", {mode}); }
    HRESULT Reserved70() override { return Logged("Reserved70"); }
    HRESULT Reserved71() override { return Logged("Reserved71"); }
    HRESULT Reserved72() override { return Logged("Reserved72"); }
    HRESULT Reserved73() override { return Logged("Reserved73"); }
    HRESULT Reserved74() override { return Logged("Reserved74"); }
    HRESULT Reserved75() override { return Logged("Reserved75"); }
    HRESULT Reserved76() override { return Logged("Reserved76"); }
    HRESULT Reserved77() override { return Logged("Reserved77"); }
    HRESULT Reserved78() override { return Logged("Reserved78"); }
    HRESULT Reserved79() override { return Logged("Reserved79"); }
    HRESULT Reserved80() override { return Logged("Reserved80"); }
    HRESULT Reserved81() override { return Logged("Reserved81"); }
    HRESULT Reserved82() override { return Logged("Reserved82"); }
    // The initial gains and the running gains share one stored value, and it is the left one:
    // after SetInitialGains(5, 9) both getters report 5 for left and right, while the log line
    // still shows 5 and 9.
    HRESULT SetInitialGains(LONG left, LONG right) override {
        Log("SetInitialGains", {left, right});
        _volume = left;
        return S_OK;
    }
    HRESULT GetInitialGains(LONG* left, LONG* right) override {
        Log("GetInitialGains");
        *left = _volume;
        *right = _volume;
        return S_OK;
    }
    HRESULT SetGains(LONG left, LONG right) override {
        Log("SetGains", {left, right});
        _volume = left;
        return S_OK;
    }
    HRESULT GetGains(LONG* left, LONG* right) override {
        Log("GetGains");
        *left = _volume;
        *right = _volume;
        return S_OK;
    }

private:
    // Adds "Box" to the model, which keeps the driver's calls apart from those of the sink of the
    // same model: "PelkoBBox.SetGains(5, 5)" comes from here, "PelkoB.SetVolume(5, 5)" from
    // CirrusSink.
    void Log(const char* what, std::initializer_list<LONG> args = {}) {
        _state->Log(_model + "Box." + what + "(" + Args(args) + ")");
    }
    // Most of the driver's calls are only noted and succeed.
    HRESULT Logged(const char* what, std::initializer_list<LONG> args = {}) {
        Log(what, args);
        return S_OK;
    }

    CCritSec _lock;
    std::shared_ptr<SimulatedBoxSinks::State> _state;
    std::string _model;
    LONG _volume = 0;
};

// ---- the Quillon renderer

class QuillonRenderer;

// What a box renderer's pins need of their filter.
class BoxRenderer : public CBaseFilter {
public:
    using CBaseFilter::CBaseFilter;
    // A pin calls this once it has marked itself ended. The filter decides whether that completes
    // the whole stream, since a single pin does not know about its neighbours.
    virtual void PinEnded() = 0;
    virtual SimulatedBoxSinks::State& GetState() = 0;
    // Null for a renderer that keeps no stream position; QuillonPin::Receive checks for that
    // before it reports a sample's time.
    virtual CRendererPosPassThru* Position() { return nullptr; }

    // Run, Pause and Stop let the base class change m_State first and wake the streaming thread
    // after it. Woken earlier, the thread would still see the old state and go back to waiting.
    HRESULT Run(REFERENCE_TIME start) override {
        const HRESULT hr = CBaseFilter::Run(start);
        Wake();
        return hr;
    }
    HRESULT Pause() override {
        const HRESULT hr = CBaseFilter::Pause();
        Wake();
        return hr;
    }
    HRESULT Stop() override {
        const HRESULT hr = CBaseFilter::Stop();
        Wake();
        return hr;
    }
    // Holds a streaming thread while paused; false when the sample is to be dropped.
    virtual bool WaitToRender(CBaseInputPin& pin) {
        std::unique_lock hold(_wait_lock);
        // Ends when the state leaves paused or the pin begins to flush, and after 30 seconds at
        // the latest, so that a graph left paused cannot hang a test run for good. If it is still
        // paused by then, the sample is dropped like one caught by a stop or a flush.
        _wake.wait_for(hold, std::chrono::seconds(30),
                       [&] { return m_State != State_Paused || pin.IsFlushing(); });
        return m_State == State_Running && !pin.IsFlushing();
    }
    virtual void Wake() { _wake.notify_all(); }

private:
    std::mutex _wait_lock;
    std::condition_variable _wake;
};

// One input of the box: writes every sample's bytes to its file. While the graph is paused the
// box holds the sample it was given, as a renderer does, until it runs, flushes or stops.
class QuillonPin final : public CBaseInputPin {
public:
    // Here `name` is the pin's name in the graph and `file` the name of its output file. `video`
    // decides which media types the pin takes and whether it records picture size, frames and
    // times.
    QuillonPin(BoxRenderer* filter, CCritSec* lock, HRESULT* hr, bool video, LPCWSTR name, std::string file);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT Inactive() override;
    // A new start must wait for a new end of stream; a mark left from the last run would let the
    // other pin complete the graph too early.
    HRESULT Active() override {
        _ended = false;
        return CBaseInputPin::Active();
    }
    bool Ended() const { return _ended; }

private:
    // Not owned: the pin is a member of this filter, so the filter outlives it.
    BoxRenderer* _renderer;
    bool _video;
    // The output file's name inside State::folder, not the pin's name.
    std::string _name;
    // Opened by the first sample and left open as long as the pin lives. A stop and a new run
    // therefore go on writing behind the earlier bytes, and a new filter's first sample empties
    // the file.
    std::ofstream _file;
    // Atomic because the two inputs may be fed by different threads, and each one's end of stream
    // looks at the other's mark through PinEnded.
    std::atomic<bool> _ended{false};
};

class QuillonRenderer final : public BoxRenderer, public IGetSetParam {
public:
    // The unnamed parameter is the model name, unused here; it is kept so that Make can construct
    // each filter class with the same arguments.
    QuillonRenderer(REFCLSID clsid, std::shared_ptr<SimulatedBoxSinks::State> state, const char*, HRESULT* hr)
        : BoxRenderer("Simulated Quillon renderer", nullptr, &_lock, clsid, hr),
          _state(std::move(state)),
          _video(this, &_lock, hr, true, u"Video", "quillon-video.raw"),
          _audio(this, &_lock, hr, false, u"Audio", "quillon-audio.pcm"),
          _position("Quillon position", GetOwner(), hr, &_video) {
        // The State outlives single filters, so a newly created renderer starts its mode and frame
        // count afresh. The recorded picture size is left as it was.
        _state->quillon_mode = 0;
        _state->quillon_frames = 0;
    }
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IGetSetParam::kIid)
            return GetInterface(static_cast<IGetSetParam*>(this), object);
        // Seeking and position requests go to the pass-through object, which hands them upstream
        // through the video pin. It was given GetOwner() as its outer object, so the interfaces it
        // returns belong to this filter's identity.
        if (iid == IMediaSeeking::kIid || iid == IMediaPosition::kIid)
            return _position.NonDelegatingQueryInterface(iid, object);
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }
    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override { return index == 0 ? &_video : index == 1 ? &_audio : nullptr; }

    HRESULT SetParam(LONG id, LONG value) override {
        _state->Log("Quillon.SetParam(" + Args({id, value}) + ")");
        if (id != 0)
            return E_INVALIDARG;
        // The mode can be changed only while the filter is stopped. The id is checked first, so a
        // wrong id gives E_INVALIDARG in any state.
        if (m_State != State_Stopped)
            return VFW_E_WRONG_STATE;
        // The value is translated, not stored: SetParam(0, 1) makes GetParam(0) and QuillonMode
        // return 17, and any other value makes them return 0.
        _state->quillon_mode = value == 1 ? 17 : 0;
        return S_OK;
    }
    HRESULT GetParam(LONG id, LONG* value) override {
        if (!value)
            return E_POINTER;
        if (id != 0)
            return E_INVALIDARG;
        *value = _state->quillon_mode;
        return S_OK;
    }

    void PinEnded() override {
        // The video must have ended, and the sound as well if it is connected. With both connected
        // and the video ending first, its call does nothing and the audio's later call sends the
        // event; with the video alone, its own end is enough.
        if (_video.Ended() && (_audio.Ended() || !_audio.IsConnected()))
            NotifyEvent(EC_COMPLETE, S_OK, 0);
    }
    SimulatedBoxSinks::State& GetState() override { return *_state; }
    CRendererPosPassThru* Position() override { return &_position; }

private:
    CCritSec _lock;
    std::shared_ptr<SimulatedBoxSinks::State> _state;
    QuillonPin _video;
    QuillonPin _audio;
    CRendererPosPassThru _position;
};

QuillonPin::QuillonPin(BoxRenderer* filter, CCritSec* lock, HRESULT* hr, bool video, LPCWSTR name,
                       std::string file)
    : CBaseInputPin(video ? "Box video" : "Box audio", filter, lock, hr, name),
      _renderer(filter),
      _video(video),
      _name(std::move(file)) {}

// Video is limited to the two format blocks that SetMediaType can read; another format type would
// have its bytes taken for the wrong header.
HRESULT QuillonPin::CheckMediaType(const CMediaType* mt) {
    if (_video)
        return mt->majortype == MEDIATYPE_Video &&
                       (mt->formattype == FORMAT_VideoInfo || mt->formattype == FORMAT_VideoInfo2)
                   ? S_OK
                   : S_FALSE;
    return mt->majortype == MEDIATYPE_Audio && mt->subtype == MEDIASUBTYPE_PCM ? S_OK : S_FALSE;
}

HRESULT QuillonPin::SetMediaType(const CMediaType* mt) {
    const HRESULT hr = CBaseInputPin::SetMediaType(mt);
    // Recorded only once the base class has taken the type, so a failed call leaves the last good
    // values in place.
    if (SUCCEEDED(hr) && _video) {
        const BITMAPINFOHEADER& header =
            mt->formattype == FORMAT_VideoInfo2
                ? reinterpret_cast<const VIDEOINFOHEADER2*>(mt->pbFormat)->bmiHeader
                : reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
        SimulatedBoxSinks::State& state = _renderer->GetState();
        state.quillon_width = header.biWidth;
        // A bitmap header marks a picture stored top row first by a negative height, so -576 is
        // recorded as 576.
        state.quillon_height = std::abs(header.biHeight);
        state.quillon_bits = header.biBitCount;
        state.quillon_fourcc = header.biCompression;
    }
    return hr;
}

HRESULT QuillonPin::Receive(IMediaSample* sample) {
    // The base class looks at the sample and the pin's state first. Its answer is passed on unless
    // it is S_OK; S_FALSE, for instance, means a flush is under way and is no error.
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    // While paused, the call blocks here with the sample in hand. If the sample is not to be
    // rendered, S_FALSE tells the sender to stop sending, and nothing is written or counted.
    if (!_renderer->WaitToRender(*this))
        return S_FALSE;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)))
        return S_OK;
    // Tells the pass-through object the time of the picture now being shown, from which it answers
    // position queries. This comes after the wait, so a picture held by a pause does not count as
    // shown yet.
    if (_video && _renderer->Position())
        _renderer->Position()->RegisterMediaTime(sample);
    SimulatedBoxSinks::State& state = _renderer->GetState();
    if (!_file.is_open())
        _file.open(state.folder / _name, std::ios::binary | std::ios::trunc);
    _file.write(reinterpret_cast<const char*>(data), sample->GetActualDataLength());
    // The file stays open between samples, so without the flush a test reading it while the filter
    // lives could miss the last bytes.
    _file.flush();
    // Counted after the write, so when the counter reads 5, the bytes of five pictures have been
    // handed to the file.
    if (_video)
        ++state.quillon_frames;
    return S_OK;
}

HRESULT QuillonPin::EndOfStream() {
    _ended = true;
    _renderer->PinEnded();
    return S_OK;
}

HRESULT QuillonPin::BeginFlush() {
    // The base class sets the flushing mark first; the thread held in WaitToRender is then woken,
    // sees the mark and lets go of its sample. Woken in the other order, it could go back to
    // sleep.
    const HRESULT hr = CBaseInputPin::BeginFlush();
    _renderer->Wake();
    return hr;
}

HRESULT QuillonPin::EndFlush() {
    // After a flush new data may follow, from a seek for instance, so an end of stream reached
    // before it no longer counts.
    _ended = false;
    return CBaseInputPin::EndFlush();
}

HRESULT QuillonPin::Inactive() {
    _renderer->Wake();
    return CBaseInputPin::Inactive();
}

// The Ostrak cards' render device: video on its input pin 1 (pin 0 is the card's own sound path,
// unused here); the card's private property set answers enable and volume requests.
class OstrakRenderer final : public BoxRenderer, public IKsPropertySet {
public:
    OstrakRenderer(REFCLSID clsid, std::shared_ptr<SimulatedBoxSinks::State> state, const char*, HRESULT* hr)
        : BoxRenderer("Simulated Ostrak renderer", nullptr, &_lock, clsid, hr),
          _state(std::move(state)),
          _sound(this, &_lock, hr, false, u"Sound", "ostrak-unused.pcm"),
          _video(this, &_lock, hr, true, u"Video", "ostrak-video.raw"),
          _position("Ostrak position", GetOwner(), hr, &_video) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IKsPropertySet::kIid)
            return GetInterface(static_cast<IKsPropertySet*>(this), object);
        if (iid == IMediaSeeking::kIid || iid == IMediaPosition::kIid)
            return _position.NonDelegatingQueryInterface(iid, object);
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }
    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override { return index == 0 ? &_sound : index == 1 ? &_video : nullptr; }

    // Requests come as a block of at least 40 bytes: the command is at offset 24, a result field
    // at 28, and the arguments from 32 on. A null or shorter block is refused before anything is
    // read. The fields are copied with memcpy, as the caller's buffer need not be aligned for a
    // DWORD.
    HRESULT Set(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size) override {
        if (set != kOstrakSet || !data || size < 40)
            return E_PROP_SET_UNSUPPORTED;
        auto* block = static_cast<BYTE*>(data);
        DWORD command = 0;
        std::memcpy(&command, block + 24, 4);
        const DWORD done = 0;
        // The result field is cleared before the command is looked at, so a block with an unknown
        // command comes back with it zeroed as well.
        std::memcpy(block + 28, &done, 4);
        if (id == 4 && command == 0x103) {
            DWORD value = 0;
            std::memcpy(&value, block + 36, 4);
            _state->Log("Ostrak.Enable(" + std::to_string(value) + ")");
            _state->ostrak_enabled = value;
            return S_OK;
        }
        if (id == 4 && command == 0x101) {
            DWORD mute = 0;
            std::memcpy(&mute, block + 36, 4);
            // With 10 at offset 32, 12 at 33 and 1 at 36 the line reads "Ostrak.SetVolume(10, 12,
            // mute 1)". Of the three, the byte at 32 is the one kept for Get to report.
            _state->Log("Ostrak.SetVolume(" + std::to_string(block[32]) + ", " + std::to_string(block[33]) +
                        ", mute " + std::to_string(mute) + ")");
            _attenuation = block[32];
            return S_OK;
        }
        if (id == 9 && command == 2) {
            uint16_t word = 0;
            // This command's value is two bytes wide, unlike the four bytes the other commands
            // have at the same offset.
            std::memcpy(&word, block + 36, 2);
            _state->Log("Ostrak.SetLevel(" + std::to_string(block[32]) + ", " + std::to_string(word) + ")");
            return S_OK;
        }
        return E_PROP_ID_UNSUPPORTED;
    }
    // Uses the same block layout as Set and answers inside the caller's buffer. Command 0x102
    // succeeds with nothing but the result field changed; 0x100 puts the byte last stored by
    // SetVolume at offset 32. Gets are not logged.
    HRESULT Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size, DWORD* returned) override {
        if (set != kOstrakSet || !data || size < 40)
            return E_PROP_SET_UNSUPPORTED;
        auto* block = static_cast<BYTE*>(data);
        DWORD command = 0;
        std::memcpy(&command, block + 24, 4);
        const DWORD done = 0;
        std::memcpy(block + 28, &done, 4);
        if (returned)
            *returned = 40;
        if (id == 4 && command == 0x102)
            return S_OK;
        if (id == 4 && command == 0x100) {
            block[32] = _attenuation;
            return S_OK;
        }
        return E_PROP_ID_UNSUPPORTED;
    }
    // The support flags are filled in for a foreign set too, so the return value is what tells the
    // caller whether the set is known.
    HRESULT QuerySupported(REFGUID set, DWORD, DWORD* support) override {
        if (support)
            *support = 3;
        return set == kOstrakSet ? S_OK : E_PROP_SET_UNSUPPORTED;
    }

    void PinEnded() override {
        // The sound pin has no say here: the end of the video alone completes the stream.
        if (_video.Ended())
            NotifyEvent(EC_COMPLETE, S_OK, 0);
    }
    SimulatedBoxSinks::State& GetState() override { return *_state; }
    CRendererPosPassThru* Position() override { return &_position; }

private:
    static constexpr GUID kOstrakSet = MakeGuid("{D07910E5-2D6C-11D4-861B-00500448E60F}");
    CCritSec _lock;
    std::shared_ptr<SimulatedBoxSinks::State> _state;
    QuillonPin _sound;
    QuillonPin _video;
    CRendererPosPassThru _position;
    BYTE _attenuation = 0;
};

// The Ostrak card's audio prefilter: where the sound of the model with audio control ends.
class OstrakAudio final : public BoxRenderer {
public:
    OstrakAudio(REFCLSID clsid, std::shared_ptr<SimulatedBoxSinks::State> state, const char*, HRESULT* hr)
        : BoxRenderer("Simulated Ostrak audio", nullptr, &_lock, clsid, hr),
          _state(std::move(state)),
          _audio(this, &_lock, hr, false, u"Audio", "ostrak-audio.pcm") {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &_audio : nullptr; }
    // Sound is not held back by a pause: samples that arrive while paused are written at once. As
    // no thread ever waits in this filter, Wake has nothing to do.
    bool WaitToRender(CBaseInputPin&) override { return m_State == State_Running || m_State == State_Paused; }
    void Wake() override {}
    void PinEnded() override { NotifyEvent(EC_COMPLETE, S_OK, 0); }
    SimulatedBoxSinks::State& GetState() override { return *_state; }

private:
    CCritSec _lock;
    std::shared_ptr<SimulatedBoxSinks::State> _state;
    QuillonPin _audio;
};

// Shared body of the Make functions. The result pointer is cleared first, so each failure leaves
// the caller with null. Aggregation is refused, and once no State is alive the call gives E_FAIL.
template <class Filter>
HRESULT Make(REFCLSID clsid, const char* model, IUnknown* outer, REFIID iid, void** object) {
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    std::shared_ptr<SimulatedBoxSinks::State> state = g_state.lock();
    if (!state)
        return E_FAIL;
    HRESULT hr = S_OK;
    auto* filter = new Filter(clsid, state, model, &hr);
    // A new filter starts with no references, so one is held while the interface is asked for. On
    // success the query adds the caller's own, and the release drops the count from 2 to 1; if
    // construction or the query failed, the release takes it from 1 to 0 and deletes the filter.
    filter->NonDelegatingAddRef();
    if (SUCCEEDED(hr))
        hr = filter->NonDelegatingQueryInterface(iid, object);
    filter->NonDelegatingRelease();
    return hr;
}

HRESULT MakePelkoBSink(IUnknown* outer, REFIID iid, void** object) {
    return Make<CirrusSink>(CLSID_PelkoBSink, "PelkoB", outer, iid, object);
}
HRESULT MakeClipcaseBSink(IUnknown* outer, REFIID iid, void** object) {
    return Make<CirrusSink>(CLSID_ClipcaseBSink, "ClipcaseB", outer, iid, object);
}
HRESULT MakePelkoSource(IUnknown* outer, REFIID iid, void** object) {
    return Make<CirrusBoxDriver>(kClsidPelkoSource, "PelkoB", outer, iid, object);
}
HRESULT MakeClipcaseSource(IUnknown* outer, REFIID iid, void** object) {
    return Make<CirrusBoxDriver>(kClsidClipcaseSource, "ClipcaseB", outer, iid, object);
}
HRESULT MakeOstrakRenderer(IUnknown* outer, REFIID iid, void** object) {
    return Make<OstrakRenderer>(kClsidOstrakRenderer, "Ostrak", outer, iid, object);
}
HRESULT MakeOstrakAudio(IUnknown* outer, REFIID iid, void** object) {
    return Make<OstrakAudio>(kClsidOstrakAudio, "Ostrak", outer, iid, object);
}
HRESULT MakeQuillonRenderer(IUnknown* outer, REFIID iid, void** object) {
    return Make<QuillonRenderer>(kClsidQuillonRenderer, "Quillon", outer, iid, object);
}

// Links each class id to the function that creates it. The two sinks and the Ostrak audio filter
// appear here but are not registered as devices, so they are reached by class id and not through a
// device list.
const ClassEntry kClasses[] = {
    {CLSID_PelkoBSink, "Simulated PelkoB sink", &MakePelkoBSink},
    {CLSID_ClipcaseBSink, "Simulated ClipcaseB sink", &MakeClipcaseBSink},
    {kClsidPelkoSource, "Simulated Pelko source", &MakePelkoSource},
    {kClsidClipcaseSource, "Simulated Clipcase source", &MakeClipcaseSource},
    {kClsidQuillonRenderer, "Simulated Quillon renderer", &MakeQuillonRenderer},
    {kClsidOstrakRenderer, "Simulated Ostrak renderer", &MakeOstrakRenderer},
    {kClsidOstrakAudio, "Simulated Ostrak audio prefilter", &MakeOstrakAudio},
};
const ModuleRecord kModule{"simulated_box_sinks.dll", kClasses, {}};

}  // namespace

SimulatedBoxSinks::SimulatedBoxSinks(const std::filesystem::path& folder)
    : _state(std::make_shared<State>()) {
    _state->folder = folder;
    // Set before the module and the devices are registered, so that a filter requested as soon as
    // they are visible already finds its State.
    g_state = _state;
    RegisterModule(kModule);
    _state->devices.push_back(graph::RegisterDevice(
        {CLSID_LegacyAmFilterCategory, u"Talverne Pelko Source", kClsidPelkoSource, {}}));
    _state->devices.push_back(graph::RegisterDevice(
        {CLSID_LegacyAmFilterCategory, u"Talverne Clipcase USB Source", kClsidClipcaseSource, {}}));
    // The render devices of the Quillon box and of an Ostrak card with sound.
    const GUID render = MakeGuid("{65E8773E-8F56-11D0-A3B9-00A0C9223196}");
    _state->devices.push_back(
        graph::RegisterDevice({render, u"Talverne Clipcase Deluxe Renderer", kClsidQuillonRenderer, {}}));
    _state->devices.push_back(
        graph::RegisterDevice({render, u"Talverne Tollard Renderer", kClsidOstrakRenderer, {}}));
}

// Undoes the constructor in reverse: the devices go first, so none is listed whose class can no
// longer be created, then the module, then the pointer. Filters still alive keep the State through
// their own shared_ptr.
SimulatedBoxSinks::~SimulatedBoxSinks() {
    for (int key : _state->devices)
        graph::UnregisterDevice(key);
    UnregisterModule(kModule);
    g_state.reset();
}

// These paths repeat the names the filters write to and are returned whether or not the file
// exists. A sink's file appears once its copier has started, a renderer's with the first sample it
// writes.
std::filesystem::path SimulatedBoxSinks::PelkoBSinkFile() const {
    return _state->folder / "PelkoB-sink.mpg";
}
std::filesystem::path SimulatedBoxSinks::ClipcaseBSinkFile() const {
    return _state->folder / "ClipcaseB-sink.mpg";
}
std::filesystem::path SimulatedBoxSinks::QuillonVideoFile() const {
    return _state->folder / "quillon-video.raw";
}
std::filesystem::path SimulatedBoxSinks::QuillonAudioFile() const {
    return _state->folder / "quillon-audio.pcm";
}
// Zero until a video type has been set on a renderer's pin; the height, bit count and format code
// behave the same way.
int SimulatedBoxSinks::VideoWidth() const {
    return _state->quillon_width;
}
int SimulatedBoxSinks::VideoHeight() const {
    return _state->quillon_height;
}
DWORD SimulatedBoxSinks::VideoFourcc() const {
    return _state->quillon_fourcc;
}
int SimulatedBoxSinks::VideoBitCount() const {
    return _state->quillon_bits;
}
int SimulatedBoxSinks::QuillonFrames() const {
    return _state->quillon_frames;
}
std::filesystem::path SimulatedBoxSinks::OstrakVideoFile() const {
    return _state->folder / "ostrak-video.raw";
}
std::filesystem::path SimulatedBoxSinks::OstrakAudioFile() const {
    return _state->folder / "ostrak-audio.pcm";
}
DWORD SimulatedBoxSinks::OstrakEnabled() const {
    return _state->ostrak_enabled;
}
LONG SimulatedBoxSinks::QuillonMode() const {
    return _state->quillon_mode;
}

std::vector<std::string> SimulatedBoxSinks::Log() const {
    return _state->log.Lines();
}

int SimulatedBoxSinks::Count(const std::string& text) const {
    return _state->log.Count(text);
}

// The louder channel of the last SetVolume accepted by either Cirrus sink, or 0 before any. The
// box driver's gains and the Ostrak volume are kept elsewhere and do not show here.
LONG SimulatedBoxSinks::Volume() const {
    return _state->volume;
}

}  // namespace fw::test
