/*
 * Stands in for MPEG playback boards and boxes: it registers filter classes and devices whose end
 * filters write the MPEG stream they receive to a file and log the calls made on them. For the LSI
 * board a proxy reads the source file on its own thread and pushes it into the decoder. For the
 * Pelko box, sound and video pass through a transformer, a multiplexer that packs them into a
 * program stream, and the device filter. The pieces share one State, which the class factories
 * find through g_state, so a SimulatedMpegBoards object must be alive before a filter can be
 * created. Filters hold the State strongly and may outlive that object.
 */
#include "support/simulated_mpeg_boards.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "platform/graph/base_filter.h"
#include "platform/graph/buffer_request.h"
#include "platform/graph/capture_devices.h"
#include "platform/graph/graph.h"
#include "platform/graph/interfaces.h"
#include "platform/graph/media_type.h"
#include "platform/graph/uuids.h"
#include "platform/object/class_factory.h"
#include "platform/object/module.h"
#include "support/call_log.h"

namespace fw::test {

// The settings are atomic because a test may read them while a control call on a filter's property
// set writes them. They live here and not in the filters, so they keep their last value after a
// filter is released.
struct SimulatedMpegBoards::State {
    std::filesystem::path folder;
    mutable std::mutex lock;
    CallLog log;
    std::atomic<LONG> morvek_mode{0};
    std::atomic<LONG> morvek_on_screen{0};
    std::atomic<LONG> pelko_level{0};
    // Keys returned by RegisterDevice, kept so that the destructor can take the same devices out
    // again.
    std::vector<int> devices;

    void Log(const std::string& line) { log.Add(line); }
};

namespace {

constexpr CLSID kClsidLsiProxy = MakeGuid("{9FF14505-F708-44C5-96DB-867B65EB2A1B}");
constexpr CLSID kClsidLsiDecoder = MakeGuid("{7A3D1E60-6B4C-4F8A-9D2E-3C4B5A6F7E81}");
constexpr GUID kKsCategoryCapture = MakeGuid("{65E8773D-8F56-11D0-A3B9-00A0C9223196}");
constexpr GUID kKsCategoryRender = MakeGuid("{65E8773E-8F56-11D0-A3B9-00A0C9223196}");
constexpr CLSID kClsidMorvekDecoder = MakeGuid("{7A3D1E61-6B4C-4F8A-9D2E-3C4B5A6F7E81}");
constexpr GUID kMorvekSet = MakeGuid("{D2185A40-0398-11D3-A53E-00A0C9EF506A}");
constexpr CLSID kClsidPelkoTransformer = MakeGuid("{32485C96-7A65-44C5-B087-E1FD2698C137}");
constexpr CLSID kClsidPelkoMultiplexer = MakeGuid("{04D02403-5163-480B-9630-64433E154776}");
constexpr CLSID kClsidPelkoDevice = MakeGuid("{7A3D1E62-6B4C-4F8A-9D2E-3C4B5A6F7E81}");
constexpr GUID kPelkoSet = MakeGuid("{C662F340-BA96-11D2-B3DB-00104B946F85}");

// Weak, so that this global does not keep a State alive once its owner and its filters are gone.
// Creating a filter when nothing is behind it fails with E_FAIL.
std::weak_ptr<SimulatedMpegBoards::State> g_state;

// ---- the board side: a device filter whose stream input writes what it receives

class BoardFilter;

// Writes every sample's bytes to the board's file; its end of stream completes the graph.
class StreamInputPin final : public CBaseInputPin {
public:
    StreamInputPin(BoardFilter* filter, CCritSec* lock, HRESULT* hr, LPCWSTR name, bool takes_stream);
    // A pin that does not take the stream refuses every type, so it can be enumerated but never
    // connected. That makes a connection to the wrong input of a board fail instead of writing to
    // the file.
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return _takes_stream && mt->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
    }
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT Active() override;

private:
    // A plain back pointer: the filter owns its pins, so it is there for as long as they are.
    BoardFilter* _board;
    bool _takes_stream;
    std::ofstream _file;
};

// A board's decoder: `pin_count` inputs, of which `stream_pin` takes the MPEG stream; an optional
// property set answers the board's control requests.
class BoardFilter final : public CBaseFilter, public IKsPropertySet {
public:
    using PropertyHandler = std::function<HRESULT(bool set, DWORD id, BYTE* data, DWORD size)>;

    BoardFilter(REFCLSID clsid, std::shared_ptr<SimulatedMpegBoards::State> state, std::string model,
                std::string file, int pin_count, int stream_pin, GUID property_set, PropertyHandler handler,
                HRESULT* hr)
        : CBaseFilter("Simulated MPEG board", nullptr, &_lock, clsid, hr),
          _state(std::move(state)),
          _model(std::move(model)),
          _file(std::move(file)),
          _property_set(property_set),
          _handler(std::move(handler)) {
        // Every name is stored before the first pin is made. The pins are given pointers into
        // these strings, and growing the vector between two pins could move the strings away from
        // under a pointer already handed out. One digit is appended, so three pins are In0, In1
        // and In2; counts above ten would run past '9'.
        for (int i = 0; i < pin_count; ++i) {
            const std::u16string name = u"In" + std::u16string(1, static_cast<char16_t>(u'0' + i));
            _names.push_back(name);
        }
        for (int i = 0; i < pin_count; ++i)
            _pins.push_back(std::make_unique<StreamInputPin>(
                this, &_lock, hr, reinterpret_cast<LPCWSTR>(_names[static_cast<size_t>(i)].c_str()),
                i == stream_pin));
    }
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // The property set is offered only by a filter built with a handler. The LSI decoder has
        // none, so the query goes on to the base class, and _handler is not called empty through
        // this interface.
        if (iid == IKsPropertySet::kIid && _handler)
            return GetInterface(static_cast<IKsPropertySet*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }
    int GetPinCount() override { return static_cast<int>(_pins.size()); }
    CBasePin* GetPin(int index) override {
        return index >= 0 && index < GetPinCount() ? _pins[static_cast<size_t>(index)].get() : nullptr;
    }

    HRESULT Run(REFERENCE_TIME start) override {
        // Logged before the base class acts, here and in Pause and Stop, so the log shows the
        // order of the requests even when a change of state then fails.
        Log("Run()");
        return CBaseFilter::Run(start);
    }
    HRESULT Pause() override {
        Log("Pause()");
        return CBaseFilter::Pause();
    }
    HRESULT Stop() override {
        Log("Stop()");
        return CBaseFilter::Stop();
    }

    // The two unnamed parameters, the instance data and its size, are ignored; the handler sees
    // just the id and the value buffer. A foreign set is turned away before the handler runs, so
    // handlers need to check ids only.
    HRESULT Set(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size) override {
        if (set != _property_set)
            return E_PROP_SET_UNSUPPORTED;
        return _handler(true, id, static_cast<BYTE*>(data), size);
    }
    HRESULT Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size, DWORD* returned) override {
        if (set != _property_set)
            return E_PROP_SET_UNSUPPORTED;
        const HRESULT hr = _handler(false, id, static_cast<BYTE*>(data), size);
        // On success the count is the caller's whole buffer size, on failure zero. The handler
        // checks that the buffer is large enough but does not report how much it wrote.
        if (returned)
            *returned = SUCCEEDED(hr) ? size : 0;
        return hr;
    }
    // The id is not looked at, so the answer is the same for each property of the set, and the
    // support value is written even when the set itself is refused.
    HRESULT QuerySupported(REFGUID set, DWORD, DWORD* support) override {
        if (support)
            *support = 3;
        return set == _property_set ? S_OK : E_PROP_SET_UNSUPPORTED;
    }

    void Log(const std::string& what) { _state->Log(_model + "." + what); }
    std::filesystem::path File() const { return _state->folder / _file; }
    bool IsRunningNow() const { return m_State == State_Running; }

private:
    CCritSec _lock;
    std::shared_ptr<SimulatedMpegBoards::State> _state;
    std::string _model;
    std::string _file;
    GUID _property_set;
    PropertyHandler _handler;
    std::vector<std::u16string> _names;
    std::vector<std::unique_ptr<StreamInputPin>> _pins;
};

StreamInputPin::StreamInputPin(BoardFilter* filter, CCritSec* lock, HRESULT* hr, LPCWSTR name,
                               bool takes_stream)
    : CBaseInputPin("Board input", filter, lock, hr, name), _board(filter), _takes_stream(takes_stream) {}

HRESULT StreamInputPin::Active() {
    // The board starts its stream over when it leaves the stopped state.
    _file.close();
    // The stream has to be closed before this, because opening an ofstream that is still open
    // fails and a second run would write nothing. Closing one that was never opened sets its fail
    // bit, which a successful open clears again. Truncating drops the bytes of the previous run.
    _file.open(_board->File(), std::ios::binary | std::ios::trunc);
    return CBaseInputPin::Active();
}

HRESULT StreamInputPin::Receive(IMediaSample* sample) {
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // Anything but S_OK goes back unchanged, so S_FALSE during a flush also keeps the bytes out of
    // the file and tells the sender to stop.
    if (hr != S_OK)
        return hr;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)))
        return S_OK;
    _file.write(reinterpret_cast<const char*>(data), sample->GetActualDataLength());
    // The file stays open after the stream ends, until the next start or the pin's destruction.
    // Flushing after each sample lets a test read what has arrived so far without waiting for the
    // close.
    _file.flush();
    return S_OK;
}

// The file is flushed and the call logged before EC_COMPLETE goes out, so a program that waits for
// completion finds the whole stream on disk. The filter is the end of its graph, and without this
// event the graph would not report completion.
HRESULT StreamInputPin::EndOfStream() {
    _file.flush();
    _board->Log("EndOfStream()");
    _board->NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
}

// ---- the LSI proxy: pulls the file from the source while running and pushes it to the decoder

class ProxyFilter;

// A pull-mode input: it derives from CBasePin and has no Receive, since the filter's own thread
// fetches the data through the source's IAsyncReader.
class ReaderInputPin final : public CBasePin {
public:
    ReaderInputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr)
        : CBasePin("Proxy input", filter, lock, hr, u"In", PINDIR_INPUT) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
    }
    HRESULT CheckConnect(IPin* pin) override {
        const HRESULT hr = CBasePin::CheckConnect(pin);
        if (FAILED(hr))
            return hr;
        // The reader of an earlier attempt is dropped first, then the new pin is asked for its
        // own. A source that only pushes samples has no IAsyncReader and is refused with
        // E_NOINTERFACE.
        reader = nullptr;
        return SUCCEEDED(pin->QueryInterface(IAsyncReader::kIid, reader.ReleaseAndGetVoidAddress()))
                   ? S_OK
                   : E_NOINTERFACE;
    }
    HRESULT BreakConnect() override {
        reader = nullptr;
        return CBasePin::BreakConnect();
    }
    // No samples come in through this pin, so there is nothing a source could flush here; the
    // calls are refused and not passed on to the output.
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }

    // Set when a connection is checked and dropped when it is broken. The pusher thread uses it
    // without a lock, so the connection may change only while that thread is not running.
    ComPtr<IAsyncReader> reader;
};

class PushOutputPin final : public CBaseOutputPin {
public:
    PushOutputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr)
        : CBaseOutputPin("Proxy output", filter, lock, hr, u"Out") {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
    }
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        // One type is offered, at position 0. CheckMediaType is wider than the offer: it looks at
        // the major type alone, so a receiver may also propose another stream subtype.
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Stream);
        mt->SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        return SetBuffersAtLeast(allocator, request, 4, kBlock);
    }
    static constexpr LONG kBlock = 65536;
};

// _position and _ended belong to the pusher thread while it runs. The other methods touch them
// only after Halt has joined it, which is why they need no lock; _halt is atomic because both
// sides use it at once.
class ProxyFilter final : public CBaseFilter {
public:
    ProxyFilter(REFCLSID clsid, std::shared_ptr<SimulatedMpegBoards::State> state, HRESULT* hr)
        : CBaseFilter("Simulated LSI proxy", nullptr, &_lock, clsid, hr),
          _state(std::move(state)),
          _input(this, &_lock, hr),
          _output(this, &_lock, hr) {}
    // Joining comes first because the thread uses the pins and the position, and because
    // destroying a std::thread that is still joinable ends the program.
    ~ProxyFilter() override { Halt(); }
    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override {
        if (index == 0)
            return &_input;
        return index == 1 ? &_output : nullptr;
    }

    HRESULT Run(REFERENCE_TIME start) override {
        const HRESULT hr = CBaseFilter::Run(start);
        // No thread is started without a source and a connected receiver. The joinable test keeps
        // a second Run from starting a second thread; a thread that has finished by itself stays
        // joinable until Pause or Stop joins it.
        if (SUCCEEDED(hr) && _input.reader && _output.IsConnected() && !_pusher.joinable()) {
            // Cleared after the base class has agreed and just before the thread starts. Otherwise
            // the request left by the last Halt would end the new thread before its first block.
            _halt = false;
            _pusher = std::thread([this] { Push(); });
        }
        return hr;
    }
    HRESULT Pause() override {
        Halt();  // the place in the file is kept for the next run
        return CBaseFilter::Pause();
    }
    HRESULT Stop() override {
        Halt();
        // Reset after the join, when the thread can no longer write them. The next run then reads
        // the file from its start, which matches the decoder truncating its own file when it
        // leaves the stopped state.
        _position = 0;
        _ended = false;
        return CBaseFilter::Stop();
    }

private:
    // Returns once the thread has finished the block it is working on. Calling it again is
    // harmless because a joined thread is no longer joinable, but the pusher itself must not call
    // it, since a thread cannot join itself.
    void Halt() {
        _halt = true;
        if (_pusher.joinable())
            _pusher.join();
    }
    // Reads the file block by block from _position and delivers each block downstream. When the
    // length, a buffer, a read or a delivery fails, the thread ends without an end of stream and
    // _position stays behind the last delivered block, so a later run goes on from there.
    void Push() {
        LONGLONG total = 0, available = 0;
        if (FAILED(_input.reader->Length(&total, &available)))
            return;
        while (!_halt && _position < total) {
            IMediaSample* sample = nullptr;
            if (FAILED(_output.GetDeliveryBuffer(&sample, nullptr, nullptr, 0)))
                return;
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            // The last block is cut to what remains: with 65536-byte buffers a file of 150000
            // bytes goes out as 65536, 65536 and 18928 bytes.
            const LONG length = static_cast<LONG>(std::min<LONGLONG>(sample->GetSize(), total - _position));
            if (FAILED(_input.reader->SyncRead(_position, length, data))) {
                sample->Release();
                return;
            }
            sample->SetActualDataLength(length);
            const HRESULT delivered = _output.Deliver(sample);
            // Released before the result is looked at, so the buffer goes back to the allocator
            // whether or not the delivery worked.
            sample->Release();
            if (delivered != S_OK)
                return;
            // Moved on only after S_OK. A block that was refused, for example during a flush, is
            // read and sent again by the next run.
            _position += length;
        }
        // A halt in the middle of the file leaves _position below total, so no end is sent. An
        // empty file skips the loop and ends at once. _ended keeps a pause and run after the end
        // from sending it a second time.
        if (_position >= total && !_ended) {
            _ended = true;
            _output.DeliverEndOfStream();
        }
    }

    CCritSec _lock;
    std::shared_ptr<SimulatedMpegBoards::State> _state;
    ReaderInputPin _input;
    PushOutputPin _output;
    std::thread _pusher;
    std::atomic<bool> _halt{false};
    LONGLONG _position = 0;
    bool _ended = false;
};

// ---- the Pelko boxes' driver filters

// One input of a driver filter; hands each sample and the end of its stream to the filter.
class DriverFilter;
class DriverInputPin final : public CBaseInputPin {
public:
    DriverInputPin(DriverFilter* filter, CCritSec* lock, HRESULT* hr, LPCWSTR name, int index);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    int Index() const { return _index; }

private:
    DriverFilter* _driver;
    int _index;
};

// Offers one media type: the one its filter gives for it.
class DriverOutputPin final : public CBaseOutputPin {
public:
    DriverOutputPin(DriverFilter* filter, CCritSec* lock, HRESULT* hr, LPCWSTR name, int index);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        return SetBuffersAtLeast(allocator, request, 8, kBlock);
    }
    // Copies `bytes` into one sample and sends it on, with the times given (none when start < 0).
    HRESULT Send(const BYTE* data, LONG bytes, REFERENCE_TIME start, REFERENCE_TIME stop);
    // Also the limit for one Send: bytes beyond the size of the sample are not copied, so a block
    // has to fit into one buffer, packet headers included.
    static constexpr LONG kBlock = 256 * 1024;

private:
    DriverFilter* _driver;
    int _index;
};

// Common base of the two Pelko driver filters. It routes samples, flushes and ends from the pins
// to the virtual methods. _lock guards the filter's state as in the base classes; _deliver keeps
// apart the threads that bring sound and video, so their output does not mix.
class DriverFilter : public CBaseFilter {
public:
    DriverFilter(const char* name, REFCLSID clsid, std::shared_ptr<SimulatedMpegBoards::State> state,
                 std::string model, int inputs, int outputs, HRESULT* hr)
        : CBaseFilter(name, nullptr, &_lock, clsid, hr), _state(std::move(state)), _model(std::move(model)) {
        // The pins may store `this` here but must not call back yet: Accepts and OutputType are
        // pure virtual until the derived constructor has begun.
        for (int i = 0; i < inputs; ++i)
            _inputs.push_back(
                std::make_unique<DriverInputPin>(this, &_lock, hr, i == 0 ? u"In0" : u"In1", i));
        for (int i = 0; i < outputs; ++i)
            _outputs.push_back(
                std::make_unique<DriverOutputPin>(this, &_lock, hr, i == 0 ? u"Out0" : u"Out1", i));
    }
    int GetPinCount() override { return static_cast<int>(_inputs.size() + _outputs.size()); }
    CBasePin* GetPin(int index) override {
        const size_t at = static_cast<size_t>(index);
        if (index < 0)
            return nullptr;
        if (at < _inputs.size())
            return _inputs[at].get();
        // Inputs are numbered first, then outputs. The multiplexer has two inputs and one output,
        // so index 2 is Out0 and index 3 gives null.
        return at - _inputs.size() < _outputs.size() ? _outputs[at - _inputs.size()].get() : nullptr;
    }
    HRESULT Stop() override {
        // The base class stops the pins before _deliver is taken. A streaming thread may hold
        // _deliver while it waits for a free buffer, and stopping the output releases it; taking
        // the lock first could wait for that thread forever.
        const HRESULT hr = CBaseFilter::Stop();
        std::lock_guard hold(_deliver);
        _ended.clear();
        OnStop();
        return hr;
    }

    virtual bool Accepts(int input, const CMediaType& mt) const = 0;
    virtual HRESULT OutputType(int output, CMediaType* mt) = 0;
    // Called on the streaming thread of the input without _deliver, which the implementation takes
    // itself. AllEnded and OnStop are called with _deliver already held; it is not recursive, so
    // they must not lock it again.
    virtual HRESULT Take(int input, IMediaSample* sample) = 0;
    virtual void AllEnded() = 0;
    virtual void OnStop() {}
    // An input's end; when every connected input has ended, the filter's own.
    void InputEnded(int input) {
        std::lock_guard hold(_deliver);
        _ended.insert(input);
        // Inputs that are not connected do not count, so a graph with video alone ends when the
        // video does. With both connected, the first end is only remembered and the second one
        // leads to AllEnded.
        for (const auto& pin : _inputs)
            if (pin->IsConnected() && !_ended.count(pin->Index()))
                return;
        AllEnded();
    }
    // A flush on either input goes to each connected output. _deliver is left alone on purpose: a
    // thread blocked downstream may be holding it, and this flush is what sets that thread free.
    void Flushing(bool begin) {
        for (const auto& pin : _outputs)
            if (pin->IsConnected())
                begin ? pin->DeliverBeginFlush() : pin->DeliverEndFlush();
    }
    DriverInputPin& Input(int index) { return *_inputs[static_cast<size_t>(index)]; }
    DriverOutputPin& Output(int index) { return *_outputs[static_cast<size_t>(index)]; }
    void Log(const std::string& what) { _state->Log(_model + "." + what); }

protected:
    std::mutex _deliver;

private:
    CCritSec _lock;
    std::shared_ptr<SimulatedMpegBoards::State> _state;
    std::string _model;
    std::vector<std::unique_ptr<DriverInputPin>> _inputs;
    std::vector<std::unique_ptr<DriverOutputPin>> _outputs;
    std::set<int> _ended;
};

DriverInputPin::DriverInputPin(DriverFilter* filter, CCritSec* lock, HRESULT* hr, LPCWSTR name, int index)
    : CBaseInputPin("Driver input", filter, lock, hr, name), _driver(filter), _index(index) {}

HRESULT DriverInputPin::CheckMediaType(const CMediaType* mt) {
    return _driver->Accepts(_index, *mt) ? S_OK : S_FALSE;
}

HRESULT DriverInputPin::Receive(IMediaSample* sample) {
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // The base class decides first whether the sample may be taken, for example not during a
    // flush. What Take returns goes back to the sender, so a failed delivery further down stops
    // the source too.
    return hr == S_OK ? _driver->Take(_index, sample) : hr;
}

HRESULT DriverInputPin::EndOfStream() {
    _driver->InputEnded(_index);
    return S_OK;
}

HRESULT DriverInputPin::BeginFlush() {
    // This pin starts refusing samples before the flush goes downstream, so nothing new follows
    // it. EndFlush runs the other way round: the receivers accept again before this pin does.
    const HRESULT hr = CBaseInputPin::BeginFlush();
    _driver->Flushing(true);
    return hr;
}

HRESULT DriverInputPin::EndFlush() {
    _driver->Flushing(false);
    return CBaseInputPin::EndFlush();
}

DriverOutputPin::DriverOutputPin(DriverFilter* filter, CCritSec* lock, HRESULT* hr, LPCWSTR name, int index)
    : CBaseOutputPin("Driver output", filter, lock, hr, name), _driver(filter), _index(index) {}

HRESULT DriverOutputPin::CheckMediaType(const CMediaType* mt) {
    // The filter is asked each time, because its answer may depend on what is connected. If it
    // cannot name a type yet, the output refuses the connection; otherwise the major type and
    // subtype must match, while the format block is not compared.
    CMediaType offered;
    if (FAILED(_driver->OutputType(_index, &offered)))
        return S_FALSE;
    return mt->majortype == offered.majortype && mt->subtype == offered.subtype ? S_OK : S_FALSE;
}

HRESULT DriverOutputPin::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    return _driver->OutputType(_index, mt);
}

HRESULT DriverOutputPin::Send(const BYTE* data, LONG bytes, REFERENCE_TIME start, REFERENCE_TIME stop) {
    IMediaSample* sample = nullptr;
    // Waits until a buffer is free, and the callers hold _deliver meanwhile, so the other input
    // waits as well.
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE* target = nullptr;
    sample->GetPointer(&target);
    const LONG length = std::min<LONG>(bytes, sample->GetSize());
    std::memcpy(target, data, static_cast<size_t>(length));
    sample->SetActualDataLength(length);
    if (start >= 0)
        sample->SetTime(&start, &stop);
    hr = Deliver(sample);
    sample->Release();
    return hr;
}

// The box's transformer: the sound on input 0, the MPEG video on input 1; the video leaves on
// output 0, the sound on output 1, each as it came, for the multiplexer.
class PelkoTransformer final : public DriverFilter {
public:
    PelkoTransformer(REFCLSID clsid, std::shared_ptr<SimulatedMpegBoards::State> state, HRESULT* hr)
        : DriverFilter("Simulated Pelko transformer", clsid, std::move(state), "PelkoTransformer", 2, 2, hr) {
    }
    bool Accepts(int input, const CMediaType& mt) const override {
        return input == 0 ? mt.majortype == MEDIATYPE_Audio && mt.subtype == MEDIASUBTYPE_PCM
                          : mt.majortype == MEDIATYPE_Video;
    }
    HRESULT OutputType(int output, CMediaType* mt) override {
        // The streams cross over: output 0 carries the video from input 1, output 1 the sound from
        // input 0. An output has the type of its connected input, so the inputs must be connected
        // before the outputs.
        DriverInputPin& source = Input(output == 0 ? 1 : 0);
        if (!source.IsConnected())
            return VFW_E_NOT_CONNECTED;
        return source.ConnectionMediaType(mt);
    }
    HRESULT Take(int input, IMediaSample* sample) override {
        DriverOutputPin& out = Output(input == 0 ? 1 : 0);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        REFERENCE_TIME start = -1, stop = -1;
        // A sample without times is passed on without them; -1 is the mark by which Send leaves
        // them unset.
        if (FAILED(sample->GetTime(&start, &stop)))
            start = stop = -1;
        std::lock_guard hold(_deliver);
        // A sample for an output that is not connected is dropped with S_OK, so the other stream
        // runs on.
        return out.IsConnected() ? out.Send(data, sample->GetActualDataLength(), start, stop) : S_OK;
    }
    // Both outputs end together, once each connected input has ended, and not each with its own
    // stream.
    void AllEnded() override {
        for (int i = 0; i < 2; ++i)
            if (Output(i).IsConnected())
                Output(i).DeliverEndOfStream();
    }
};

// The box's multiplexer: the sound (16-bit PCM, 48 kHz) on input 0, the MPEG video on input 1; out
// comes an MPEG-2 program stream, the video in its own packets and the sound as linear PCM in
// private-stream packets, each stamped with its time.
class PelkoMultiplexer final : public DriverFilter {
public:
    PelkoMultiplexer(REFCLSID clsid, std::shared_ptr<SimulatedMpegBoards::State> state, HRESULT* hr)
        : DriverFilter("Simulated Pelko multiplexer", clsid, std::move(state), "PelkoMultiplexer", 2, 1, hr) {
    }
    bool Accepts(int input, const CMediaType& mt) const override {
        if (input == 1)
            return mt.majortype == MEDIATYPE_Video;
        // The size of the format block is checked before it is read as a WAVEFORMATEX. Rate and
        // sample size must be exactly what the packet headers state, 48 kHz and 16 bits, because
        // Take does not convert them.
        if (mt.majortype != MEDIATYPE_Audio || mt.subtype != MEDIASUBTYPE_PCM ||
            mt.formattype != FORMAT_WaveFormatEx || mt.cbFormat < sizeof(WAVEFORMATEX))
            return false;
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
        return wave->nSamplesPerSec == 48000 && wave->wBitsPerSample == 16 && wave->nChannels >= 1 &&
               wave->nChannels <= 2;
    }
    HRESULT OutputType(int, CMediaType* mt) override {
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Stream);
        mt->SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
        return S_OK;
    }
    HRESULT Take(int input, IMediaSample* sample) override {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const LONG length = sample->GetActualDataLength();
        REFERENCE_TIME start = -1, stop = -1;
        const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
        std::lock_guard hold(_deliver);
        std::vector<BYTE> out;
        if (input == 1) {
            for (LONG offset = 0; offset < length;) {
                const LONG n = std::min<LONG>(kPayload, length - offset);
                // Only the first packet of a sample carries its time, since the time belongs to
                // the start of the sample. A timed sample of 4500 bytes becomes packets of 2000,
                // 2000 and 500 bytes, the last two without a time.
                Packet(out, 0xE0, timed && offset == 0 ? start : -1, data + offset, n, false);
                offset += n;
            }
        } else {
            CMediaType type;
            Input(0).ConnectionMediaType(&type);
            const int channels = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat)->nChannels;
            // Linear PCM travels big-endian, in whole sample frames.
            std::vector<BYTE> swapped(static_cast<size_t>(length & ~1));
            // PCM arrives with the low byte first, so each pair is swapped. An odd last byte has
            // no partner and is left out: 4097 bytes give 4096.
            for (size_t i = 0; i + 1 < swapped.size(); i += 2) {
                swapped[i] = data[i + 1];
                swapped[i + 1] = data[i];
            }
            // The step is rounded down to whole sample frames so that no frame is split between
            // packets. For stereo that is 2000 / 4 * 4 = 2000 bytes, or 500 frames.
            const LONG frame = 2 * channels, step = kPayload / frame * frame;
            // A sample without a time goes on where the previous sound ended, as kept in
            // _audio_time.
            REFERENCE_TIME time = timed ? start : _audio_time;
            for (LONG offset = 0; offset < static_cast<LONG>(swapped.size());) {
                const LONG n = std::min<LONG>(step, static_cast<LONG>(swapped.size()) - offset);
                _channels = channels;
                Packet(out, 0xBD, time, swapped.data() + offset, n, true);
                // Times are in units of 100 ns: 500 frames last 500 * 10000000 / 48000 = 104166
                // units, about 10.4 ms. Unlike the video, each sound packet gets a time of its
                // own.
                time += static_cast<REFERENCE_TIME>(n / frame) * 10000000 / 48000;
                offset += n;
            }
            _audio_time = time;
        }
        // All packets of one input sample leave as one block without sample times, because the
        // clock and the times are inside the stream. An empty sample sends nothing.
        return out.empty() ? S_OK : Output(0).Send(out.data(), static_cast<LONG>(out.size()), -1, -1);
    }
    void AllEnded() override {
        // The program end code of an MPEG stream; it has to come after the last packet and before
        // the end of stream is passed on.
        static const BYTE kEnd[] = {0x00, 0x00, 0x01, 0xB9};
        Output(0).Send(kEnd, 4, -1, -1);
        Output(0).DeliverEndOfStream();
    }
    void OnStop() override {
        _audio_time = 0;
        _lpcm_frame = 0;
    }

private:
    // Payload bytes per packet. With the 14-byte pack header, 9 bytes of packet header, 5 of time
    // and 7 of sound header, the largest packet has 2035 bytes.
    static constexpr LONG kPayload = 2000;
    static constexpr int64_t kDelay = 45000;  // 0.5 s between the clock and the first picture

    static void Put(std::vector<BYTE>& out, std::initializer_list<int> bytes) {
        for (int b : bytes)
            out.push_back(static_cast<BYTE>(b));
    }
    // A pack header with its clock at `scr` (90 kHz) and a PES packet after it.
    void Packet(std::vector<BYTE>& out, int stream, REFERENCE_TIME time, const BYTE* data, LONG n,
                bool lpcm) {
        // Converts 100 ns units to the 90 kHz clock and adds the delay. A time of one second,
        // 10000000, gives 90000 + 45000 = 135000, and the pack clock becomes 90000, so the data
        // arrives half a second before it is due. Without a time, the clock of the last timed
        // packet is repeated.
        const int64_t pts = time >= 0 ? time * 9 / 1000 + kDelay : -1;
        const int64_t scr = std::max<int64_t>(0, (pts >= 0 ? pts : _last_pts) - kDelay);
        if (pts >= 0)
            _last_pts = pts;
        const uint32_t rate = 25200;  // 10.08 Mbit/s in units of 50 bytes/s
        // The clock is 33 bits long and is spread over five bytes with fixed marker bits between
        // its parts, hence the uneven shifts. The rate takes 22 bits and two marker bits: 25200
        // becomes 0x01, 0x89, 0xC3. The final 0xF8 says that no stuffing bytes follow.
        Put(out, {0x00, 0x00, 0x01, 0xBA,
                  0x44 | static_cast<int>((scr >> 27) & 0x38) | static_cast<int>((scr >> 28) & 0x03),
                  static_cast<int>((scr >> 20) & 0xFF),
                  static_cast<int>(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03)),
                  static_cast<int>((scr >> 5) & 0xFF), static_cast<int>(((scr << 3) & 0xF8) | 0x04), 0x01,
                  static_cast<int>(rate >> 14), static_cast<int>((rate >> 6) & 0xFF),
                  static_cast<int>(((rate & 0x3F) << 2) | 0x03), 0xF8});
        const int header = pts >= 0 ? 5 : 0;
        const int extra = lpcm ? 7 : 0;
        // The length field counts what comes after it: three flag bytes, the time, the sound
        // header and the payload. A timed sound packet of 2000 bytes has 3 + 5 + 7 + 2000 = 2015.
        // If a header grows, header or extra must grow with it, or a reader loses the next packet.
        const int length = 3 + header + extra + n;
        Put(out,
            {0x00, 0x00, 0x01, stream, length >> 8, length & 0xFF, 0x81, pts >= 0 ? 0x80 : 0x00, header});
        // The 33-bit time is split into 3, 15 and 15 bits, each part closed by a marker bit of 1.
        if (pts >= 0)
            Put(out, {0x21 | static_cast<int>((pts >> 29) & 0x0E), static_cast<int>((pts >> 22) & 0xFF),
                      static_cast<int>(((pts >> 14) & 0xFE) | 1), static_cast<int>((pts >> 7) & 0xFF),
                      static_cast<int>(((pts << 1) & 0xFE) | 1)});
        // These seven bytes are the `extra` counted above. The frame number has five bits and goes
        // from 31 back to 0; the channel field holds the count less one, so 1 for stereo. Take
        // sets _channels before it calls this.
        if (lpcm) {
            // Sub-stream 0xA0: one frame header, the first access unit at once; 16-bit, 48 kHz.
            Put(out, {0xA0, 0x01, 0x00, 0x04, _lpcm_frame++ & 0x1F, _channels - 1, 0x80});
        }
        out.insert(out.end(), data, data + n);
    }

    REFERENCE_TIME _audio_time = 0;
    int64_t _last_pts = kDelay;
    int _lpcm_frame = 0;
    int _channels = 2;
};

// The Pelko box's device filter: the stream on its input 0; property 2 is the audio level, 20
// starts the box, 8 stops it. Requests are 32-byte blocks with the value at byte 24.
HRESULT PelkoProperty(const std::weak_ptr<SimulatedMpegBoards::State>& weak, bool set, DWORD id, BYTE* data,
                      DWORD size) {
    std::shared_ptr<SimulatedMpegBoards::State> box = weak.lock();
    if (!box)
        return E_FAIL;
    LONG value = 0;
    // Handled before the buffer is checked, because stopping carries no value and may come with no
    // data at all. Reading it is refused.
    if (id == 8) {
        if (!set)
            return E_PROP_ID_UNSUPPORTED;
        box->Log("Pelko.StopBox()");
        return S_OK;
    }
    if (id != 2 && id != 20)
        return E_PROP_ID_UNSUPPORTED;
    if (!data || size < 32)
        return E_INVALIDARG;
    if (!set) {
        // The level can be read back, but 20 is a command and can only be set.
        if (id != 2)
            return E_PROP_ID_UNSUPPORTED;
        value = box->pelko_level;
        std::memcpy(data + 24, &value, 4);
        return S_OK;
    }
    std::memcpy(&value, data + 24, 4);
    if (id == 20) {
        box->Log("Pelko.StartBox(" + std::to_string(value) + ")");
        return S_OK;
    }
    // Logged before the range is checked, so a refused request shows in the log too. Values from
    // -50 to 0 are stored; -51 or 1 gives E_INVALIDARG and leaves the old level in place.
    box->Log("Pelko.SetAudio(" + std::to_string(value) + ")");
    if (value < -50 || value > 0)
        return E_INVALIDARG;
    box->pelko_level = value;
    return S_OK;
}

std::shared_ptr<SimulatedMpegBoards::State> LiveState() {
    return g_state.lock();
}

// Shared body of the class factories: `make` builds the filter and the requested interface is
// queried from it. The reference taken around the query keeps the filter alive meanwhile.
// Releasing it leaves the caller's reference from a successful query, or destroys the filter when
// the constructor or the query failed.
template <class Make>
HRESULT Create(IUnknown* outer, REFIID iid, void** object, Make make) {
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    std::shared_ptr<SimulatedMpegBoards::State> state = LiveState();
    if (!state)
        return E_FAIL;
    HRESULT hr = S_OK;
    CBaseFilter* filter = make(state, &hr);
    filter->NonDelegatingAddRef();
    if (SUCCEEDED(hr))
        hr = filter->NonDelegatingQueryInterface(iid, object);
    filter->NonDelegatingRelease();
    return hr;
}

HRESULT MakeLsiProxy(IUnknown* outer, REFIID iid, void** object) {
    return Create(outer, iid, object, [](auto state, HRESULT* hr) -> CBaseFilter* {
        return new ProxyFilter(kClsidLsiProxy, std::move(state), hr);
    });
}

// The LSI board's decoder: its video input is pin 0, the proxy's stream comes to pin 1.
HRESULT MakeLsiDecoder(IUnknown* outer, REFIID iid, void** object) {
    return Create(outer, iid, object, [](auto state, HRESULT* hr) -> CBaseFilter* {
        return new BoardFilter(kClsidLsiDecoder, std::move(state), "Lsi", "lsi-decoder.mpg", 2, 1, GUID{},
                               nullptr, hr);
    });
}

// The Morvek box's decoder: the stream comes to its pin 2; property 133 sets its mode, 135 whether
// it shows the picture itself. Both take a 4-byte value.
HRESULT MakeMorvekDecoder(IUnknown* outer, REFIID iid, void** object) {
    return Create(outer, iid, object, [](auto state, HRESULT* hr) -> CBaseFilter* {
        // Taken before `state` is moved into the filter below; afterwards the shared pointer would
        // be empty and the handler would fail each time.
        std::weak_ptr<SimulatedMpegBoards::State> weak = state;
        auto handler = [weak](bool set, DWORD id, BYTE* data, DWORD size) -> HRESULT {
            std::shared_ptr<SimulatedMpegBoards::State> board = weak.lock();
            if (!board)
                return E_FAIL;
            if (id != 133 && id != 135)
                return E_PROP_ID_UNSUPPORTED;
            if (!data || size < 4)
                return E_INVALIDARG;
            // Both properties share the code below and differ only in the field they reach. Any
            // 4-byte number is accepted, and only writes are logged: setting 133 to 1 gives
            // "Morvek.Set(133, 1)".
            std::atomic<LONG>& value = id == 133 ? board->morvek_mode : board->morvek_on_screen;
            LONG number = 0;
            if (set) {
                std::memcpy(&number, data, 4);
                value = number;
                board->Log("Morvek.Set(" + std::to_string(id) + ", " + std::to_string(number) + ")");
            } else {
                number = value;
                std::memcpy(data, &number, 4);
            }
            return S_OK;
        };
        return new BoardFilter(kClsidMorvekDecoder, std::move(state), "Morvek", "morvek-decoder.mpg", 3, 2,
                               kMorvekSet, handler, hr);
    });
}

HRESULT MakePelkoTransformer(IUnknown* outer, REFIID iid, void** object) {
    return Create(outer, iid, object, [](auto state, HRESULT* hr) -> CBaseFilter* {
        return new PelkoTransformer(kClsidPelkoTransformer, std::move(state), hr);
    });
}

HRESULT MakePelkoMultiplexer(IUnknown* outer, REFIID iid, void** object) {
    return Create(outer, iid, object, [](auto state, HRESULT* hr) -> CBaseFilter* {
        return new PelkoMultiplexer(kClsidPelkoMultiplexer, std::move(state), hr);
    });
}

HRESULT MakePelkoDevice(IUnknown* outer, REFIID iid, void** object) {
    return Create(outer, iid, object, [](auto state, HRESULT* hr) -> CBaseFilter* {
        std::weak_ptr<SimulatedMpegBoards::State> weak = state;
        // Adapts the free function to the handler's signature by adding the state. The stream
        // arrives at this filter's single pin, number 0.
        auto handler = [weak](bool set, DWORD id, BYTE* data, DWORD size) {
            return PelkoProperty(weak, set, id, data, size);
        };
        return new BoardFilter(kClsidPelkoDevice, std::move(state), "Pelko", "pelko-device.mpg", 1, 0,
                               kPelkoSet, handler, hr);
    });
}

// The proxy, the transformer and the multiplexer appear here but not among the devices registered
// below, so they are reached by class id and not by enumerating a category.
const ClassEntry kClasses[] = {
    {kClsidLsiProxy, "Simulated LSI proxy", &MakeLsiProxy},
    {kClsidLsiDecoder, "Simulated LSI decoder", &MakeLsiDecoder},
    {kClsidMorvekDecoder, "Simulated Morvek decoder", &MakeMorvekDecoder},
    {kClsidPelkoTransformer, "Simulated Pelko transformer", &MakePelkoTransformer},
    {kClsidPelkoMultiplexer, "Simulated Pelko multiplexer", &MakePelkoMultiplexer},
    {kClsidPelkoDevice, "Simulated Pelko device", &MakePelkoDevice},
};
const ModuleRecord kModule{"simulated_mpeg_boards.dll", kClasses, {}};

}  // namespace

SimulatedMpegBoards::SimulatedMpegBoards(const std::filesystem::path& folder)
    : _state(std::make_shared<State>()) {
    _state->folder = folder;
    // Published before the module is registered, so a class that can be created also finds its
    // State. The devices come last because they name those classes. There is one g_state, so one
    // such object should be alive at a time.
    g_state = _state;
    RegisterModule(kModule);
    _state->devices.push_back(
        graph::RegisterDevice({kKsCategoryCapture, u"Talverne LSI Logic 8100 Codec", kClsidLsiDecoder, {}}));
    _state->devices.push_back(graph::RegisterDevice(
        {kKsCategoryRender, u"Talverne Clipcase USB Decoder", kClsidMorvekDecoder, {}}));
    _state->devices.push_back(graph::RegisterDevice(
        {kKsCategoryCapture, u"Brisca Pelko 100 Video Capture Box", kClsidPelkoDevice, {}}));
}

// Undoes the constructor: devices, then classes, then the State's global pointer. Filters still
// held elsewhere keep the State, and with it the log, until they are released.
SimulatedMpegBoards::~SimulatedMpegBoards() {
    for (int key : _state->devices)
        graph::UnregisterDevice(key);
    UnregisterModule(kModule);
    g_state.reset();
}

// The names here and in the two methods below must match those given to the filters in their Make
// functions. The file exists only after the board's stream pin has been started once.
std::filesystem::path SimulatedMpegBoards::LsiFile() const {
    return _state->folder / "lsi-decoder.mpg";
}
std::filesystem::path SimulatedMpegBoards::MorvekFile() const {
    return _state->folder / "morvek-decoder.mpg";
}
std::filesystem::path SimulatedMpegBoards::PelkoFile() const {
    return _state->folder / "pelko-device.mpg";
}

std::vector<std::string> SimulatedMpegBoards::Log() const {
    return _state->log.Lines();
}

int SimulatedMpegBoards::Count(const std::string& text) const {
    return _state->log.Count(text);
}

// Zero until property 133 is first written.
LONG SimulatedMpegBoards::MorvekMode() const {
    return _state->morvek_mode;
}
LONG SimulatedMpegBoards::MorvekOnScreen() const {
    return _state->morvek_on_screen;
}
// Holds accepted levels only, so it lies between -50 and 0 and starts at 0.
LONG SimulatedMpegBoards::PelkoLevel() const {
    return _state->pelko_level;
}

}  // namespace fw::test
