/*
 * Wraps the shared demultiplexer and small in-place transforms as the COM classes of one module,
 * created through the factories in the table at the end. Most demultiplexer classes differ only in
 * the class id they report; the box and MicroMV ones also answer a control interface. For a file,
 * the box demultiplexer adds a pin whose own thread reads the source and delivers it alongside the
 * demultiplexed outputs. The filter's Run starts that thread, Pause stops it in place and Stop
 * also rewinds it. Status counters are shared between the data path and the control calls under a
 * mutex.
 */
#include "filters/devicefilters/device_filters.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "filters/demux/demux_filter.h"
#include "filters/devicefilters/ts_remux.h"
#include "platform/graph/buffer_request.h"
#include "platform/graph/trans_in_place.h"
#include "platform/object/class_factory.h"

namespace fw::devicefilters {
namespace {

// The program's demultiplexer under a device's class id.
class DeviceDemultiplexer : public demux::CDemuxNGFilter {
public:
    DeviceDemultiplexer(IUnknown* outer, HRESULT* hr, REFCLSID clsid)
        : CDemuxNGFilter(outer, hr), _clsid(clsid) {}
    // Answers with the id given at construction, so one demultiplexer implementation can stand
    // behind several registered classes.
    HRESULT GetClassID(CLSID* clsid) override {
        if (!clsid)
            return E_POINTER;
        *clsid = _clsid;
        return S_OK;
    }

private:
    CLSID _clsid;
};

// The program stream of a file the box demultiplexer reads itself, passed on as read for the box's
// decoder: from the start of the file after a stop, from where it was after a pause.
class ProgramPassPin final : public CBaseOutputPin {
public:
    ProgramPassPin(CBaseFilter* filter, HRESULT* hr, IAsyncReader* reader)
        : CBaseOutputPin("Program stream", filter, &_lock, hr, u"Program"), _reader(reader) {}
    // The thread uses this object's members, so it has to be joined before they are destroyed; a
    // std::thread destroyed while joinable would also terminate the process.
    ~ProgramPassPin() override { Halt(); }
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt->majortype == MEDIATYPE_Stream && mt->subtype == MEDIASUBTYPE_MPEG2_PROGRAM ? S_OK
                                                                                              : S_FALSE;
    }
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Stream);
        mt->SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
        return S_OK;
    }
    // Asks for at least four buffers of kBlock bytes; Push sizes its reads by the buffer it really
    // gets, so larger ones work too.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        return SetBuffersAtLeast(allocator, request, 4, kBlock);
    }
    // Does nothing without a connection or while an earlier thread has not been joined. A thread
    // that ran to its end still counts as joinable, so a new one can start only after Halt or
    // Rewind.
    void Start() {
        if (!IsConnected() || _pusher.joinable())
            return;
        // Cleared before the thread exists; otherwise Push could see the flag of the previous Halt
        // and leave at once.
        _halt = false;
        _pusher = std::thread([this] { Push(); });
    }
    // Push looks at the flag only between blocks, so this call waits until the read or delivery in
    // progress returns. It may be called repeatedly or without a thread.
    void Halt() {
        _halt = true;
        if (_pusher.joinable())
            _pusher.join();
    }
    // The thread is joined first because _position and _ended are plain members that Push reads
    // and writes.
    void Rewind() {
        Halt();
        _position = 0;
        _ended = false;
    }

private:
    static constexpr LONG kBlock = 65536;
    void Push() {
        LONGLONG total = 0, available = 0;
        if (FAILED(_reader->Length(&total, &available)))
            return;
        // The position survives leaving the loop, which is how a run after a pause goes on with
        // the next block.
        while (!_halt && _position < total) {
            IMediaSample* sample = nullptr;
            if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)))
                return;
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            // The last block is cut to what remains: with 65536-byte buffers a file of 150000
            // bytes goes out as 65536, 65536 and 18928.
            const LONG length = static_cast<LONG>(std::min<LONGLONG>(sample->GetSize(), total - _position));
            const HRESULT read = _reader->SyncRead(_position, length, data);
            sample->SetActualDataLength(length);
            // A failed read is not delivered, but its sample is still released below, so the
            // buffer returns to the allocator on both paths.
            const HRESULT delivered = SUCCEEDED(read) ? Deliver(sample) : read;
            sample->Release();
            // Anything but S_OK, S_FALSE included, ends the thread before the position moves, so
            // the next start offers the same block again.
            if (delivered != S_OK)
                return;
            _position += length;
        }
        // Sends the end of the stream once per pass: _ended stops a pause and run at the end from
        // repeating it, and Rewind clears it. An empty file comes here directly.
        if (_position >= total && !_ended) {
            _ended = true;
            DeliverEndOfStream();
        }
    }

    CCritSec _lock;
    ComPtr<IAsyncReader> _reader;
    std::thread _pusher;
    std::atomic<bool> _halt{false};
    LONGLONG _position = 0;
    bool _ended = false;
};

// The box demultiplexer notes, for the box's watchdog, whether data arrived and how many blocks the
// demultiplexer could not take since the status was last read.
class BoxDemultiplexer final : public DeviceDemultiplexer, public IBoxDemuxControl {
public:
    BoxDemultiplexer(IUnknown* outer, HRESULT* hr) : DeviceDemultiplexer(outer, hr, CLSID_BoxDemultiplexer) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IBoxDemuxControl::kIid)
            return GetInterface(static_cast<IBoxDemuxControl*>(this), object);
        return DeviceDemultiplexer::NonDelegatingQueryInterface(iid, object);
    }

    // The base connects first, since its result decides whether a program pin is made. An earlier
    // pin is dropped in either case, because it reads from the previous source.
    HRESULT ConnectSource(IStream* source, BOOL live, const CMediaType& type) override {
        const HRESULT hr = DeviceDemultiplexer::ConnectSource(source, live, type);
        if (_program)
            if (IPin* peer = _program->GetConnected()) {
                // The peer is disconnected before this pin gives up the connection through which
                // it was found; both ends must be free before the pin is destroyed.
                peer->Disconnect();
                _program->Disconnect();
            }
        _program.reset();
        ComPtr<IAsyncReader> reader;
        IPin* upstream = InputPin()->GetConnected();
        // The pin needs random access to a file: a live source, another stream type or an upstream
        // pin without IAsyncReader leaves the demultiplexer with its own pins only.
        if (SUCCEEDED(hr) && source && !live &&
            (type.subtype == MEDIASUBTYPE_MPEG2_PROGRAM || type.subtype == MEDIASUBTYPE_MPEG1System) &&
            upstream &&
            SUCCEEDED(upstream->QueryInterface(IAsyncReader::kIid, reader.ReleaseAndGetVoidAddress())) &&
            reader) {
            HRESULT made = S_OK;
            _program = std::make_unique<ProgramPassPin>(this, &made, reader.Get());
            // Makes pin enumerators that are already out notice that the set of pins has changed.
            IncrementPinVersion();
        }
        return hr;
    }
    int GetPinCount() override { return DeviceDemultiplexer::GetPinCount() + (_program ? 1 : 0); }
    // The program pin takes the index just after the base's pins: if the base has three, they keep
    // 0 to 2 and it is 3. Other indexes, out of range ones too, go to the base.
    CBasePin* GetPin(int index) override {
        const int own = DeviceDemultiplexer::GetPinCount();
        return index == own && _program ? _program.get() : DeviceDemultiplexer::GetPin(index);
    }
    // The pusher starts only once the base runs, so a failed Run leaves no thread behind.
    HRESULT Run(REFERENCE_TIME start) override {
        const HRESULT hr = DeviceDemultiplexer::Run(start);
        if (SUCCEEDED(hr) && _program)
            _program->Start();
        return hr;
    }
    HRESULT Pause() override {
        if (_program)
            _program->Halt();
        return DeviceDemultiplexer::Pause();
    }
    HRESULT Stop() override {
        if (_program)
            _program->Rewind();
        return DeviceDemultiplexer::Stop();
    }

    // The base call stays outside the lock, so a status query need not wait for demultiplexing. A
    // block that fails still counts as arrived data.
    HRESULT ReceiveData(IMediaSample* sample) override {
        const HRESULT hr = DeviceDemultiplexer::ReceiveData(sample);
        std::lock_guard lock(_mutex);
        _data = true;
        if (FAILED(hr))
            ++_errors;
        return hr;
    }

    HRESULT Control(LONG item, LONG value, LONG, LONG* out) override {
        std::lock_guard lock(_mutex);
        switch (item) {
            case kBoxPreviewStart:
                _preview = value != 0;
                return S_OK;
            case kBoxStatus:
                // Checked before the counters are touched, so a call without room for the answer
                // does not lose them.
                if (!out)
                    return E_POINTER;
                // Reading clears: after five blocks of which two failed, the first query gives 1
                // and 2, and a second one straight after gives 0 and 0.
                out[0] = _data ? 1 : 0;
                out[1] = _errors;
                _data = false;
                _errors = 0;
                return S_OK;
            case kBoxNtsc:
                _ntsc = value != 0;
                return S_OK;
            case kBoxSampleRate:
                if (value != 32000 && value != 44100 && value != 48000)
                    return E_INVALIDARG;
                _sample_rate = value;
                return S_OK;
            case kBoxRestart:
            case kBoxReset:
                // The stream starts over: what was counted belongs to the old one.
                _data = false;
                _errors = 0;
                ++_restarts;
                return S_OK;
            default:
                return E_INVALIDARG;
        }
    }

private:
    std::unique_ptr<ProgramPassPin> _program;
    std::mutex _mutex;
    bool _data = false;
    LONG _errors = 0;
    bool _preview = false;
    bool _ntsc = false;
    LONG _sample_rate = 48000;
    LONG _restarts = 0;
};

// The MicroMV demultiplexer: the program's demultiplexer, whose transport-stream pass-through pin
// appears on request as its third output.
class MicroMvDemultiplexer final : public DeviceDemultiplexer, public IBoxDemuxControl {
public:
    MicroMvDemultiplexer(IUnknown* outer, HRESULT* hr) : DeviceDemultiplexer(outer, hr, CLSID_MicroMvDemux) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IBoxDemuxControl::kIid)
            return GetInterface(static_cast<IBoxDemuxControl*>(this), object);
        return DeviceDemultiplexer::NonDelegatingQueryInterface(iid, object);
    }

    // Values other than 1 succeed without effect; this control does not take the pass-through pin
    // away again.
    HRESULT Control(LONG item, LONG value, LONG, LONG*) override {
        if (item != kMicroMvPassThrough)
            return E_INVALIDARG;
        return value == 1 ? EnableTsPassthrough() : S_OK;
    }
};

// Passes MPEG-2 video on; a sample whose start lies before the one before it is marked as a
// discontinuity.
class KivRepair final : public CTransInPlaceFilter {
public:
    KivRepair(IUnknown* outer, HRESULT* hr)
        : CTransInPlaceFilter("Kiv Repair", outer, CLSID_KivRepair, hr, false) {}

    HRESULT CheckInputType(const CMediaType* mt) override {
        return mt && mt->majortype == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Forgets the previous run's time, so the first sample of a new run is not compared with it.
    HRESULT StartStreaming() override {
        _last_start = kNone;
        return S_OK;
    }
    // Each start is compared with the one just before, not with the highest so far: 100, 200, 50,
    // 80 marks only the 50. Equal starts are not marked, and a sample without a time passes and
    // leaves the remembered start alone.
    HRESULT Transform(IMediaSample* sample) override {
        REFERENCE_TIME start = 0, stop = 0;
        if (SUCCEEDED(sample->GetTime(&start, &stop))) {
            if (_last_start != kNone && start < _last_start)
                sample->SetDiscontinuity(TRUE);
            _last_start = start;
        }
        return S_OK;
    }

private:
    static constexpr REFERENCE_TIME kNone = INT64_MIN;
    REFERENCE_TIME _last_start = kNone;
};

// The id is a template parameter, so each splitter is a type of its own with the two-argument
// constructor that the other filters here have too.
template <const CLSID& kClass>
class Splitter final : public DeviceDemultiplexer {
public:
    Splitter(IUnknown* outer, HRESULT* hr) : DeviceDemultiplexer(outer, hr, kClass) {}
};

class StreamFlowControl final : public CTransInPlaceFilter, public IStreamFlowControl {
public:
    StreamFlowControl(IUnknown* outer, HRESULT* hr)
        : CTransInPlaceFilter("Stream flow control", outer, CLSID_StreamFlowControl, hr, false) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IStreamFlowControl::kIid)
            return GetInterface(static_cast<IStreamFlowControl*>(this), object);
        return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
    }

    // The three reserved methods hold their places in the interface's method table, which keeps
    // SetFlowControl the fourth after IUnknown's.
    HRESULT Reserved1() override { return E_NOTIMPL; }
    HRESULT Reserved2() override { return E_NOTIMPL; }
    HRESULT Reserved3() override { return E_NOTIMPL; }
    // Accepts exactly 0 and 1; another value is refused and the previous setting stays.
    HRESULT SetFlowControl(LONG enable) override {
        if (enable != 0 && enable != 1)
            return E_INVALIDARG;
        _enabled = enable == 1;
        return S_OK;
    }

    HRESULT CheckInputType(const CMediaType* mt) override {
        return mt && (mt->majortype == MEDIATYPE_Video || mt->majortype == MEDIATYPE_Audio)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The stream passes as the device sends it; the control only switches the flow on.
    HRESULT Transform(IMediaSample*) override { return S_OK; }

private:
    std::atomic<bool> _enabled{false};
};

HRESULT CreateBoxDemultiplexer(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<BoxDemultiplexer>(outer, iid, object);
}
HRESULT CreateFlowControl(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<StreamFlowControl>(outer, iid, object);
}
HRESULT CreateMicroMvDemux(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<MicroMvDemultiplexer>(outer, iid, object);
}
HRESULT CreateKivRepair(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<KivRepair>(outer, iid, object);
}
// Each instantiation is a plain function with the signature the class table stores.
template <const CLSID& kClass>
HRESULT CreateSplitter(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<Splitter<kClass>>(outer, iid, object);
}

// Each entry joins a class id, a display name and a factory; a splitter's id appears twice in its
// row, and both must agree or the object would report another class than the one requested.
const ClassEntry kClasses[] = {
    {CLSID_BoxDemultiplexer, "Box Demultiplexer", CreateBoxDemultiplexer},
    {CLSID_StreamFlowControl, "Stream Flow Control", CreateFlowControl},
    {CLSID_PelkoBSplitter, "PelkoB Splitter", CreateSplitter<CLSID_PelkoBSplitter>},
    {CLSID_WickamSplitter, "Wickam Splitter", CreateSplitter<CLSID_WickamSplitter>},
    {CLSID_ClipcaseBSplitter, "Clipcase-B Splitter", CreateSplitter<CLSID_ClipcaseBSplitter>},
    {CLSID_MicroMvDemux, "Demux2", CreateMicroMvDemux},
    {CLSID_KivRepair, "Kiv Repair", CreateKivRepair},
    {CLSID_TsRemux, "mpeg ts remux", CreateTsRemux},
};
const ModuleRecord kModule{"TlvnDeviceFilters.ax", kClasses, {}};

}  // namespace

const ModuleRecord& DeviceFiltersModule() {
    return kModule;
}

}  // namespace fw::devicefilters
