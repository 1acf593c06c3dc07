/*
 * Chain connects a feeder, the filter under test and a recorder directly, pin to pin. A test
 * builds a Chain, checks Connected, calls Pause and then pushes data with Feeder::Send; what the
 * filter passes on arrives in Recorder::InPin::Receive, which copies it into a Received. The
 * recorder's records and switches sit behind a mutex of their own, apart from the filter lock, so
 * the test can read them while a filter delivers from another thread. Chain's destructor stops the
 * graph before it takes the filters out.
 */
#pragma once

// A small graph around one filter under test (header only: several test programs use it): a feeder whose pin sends the test's samples when asked,
// on the test's own thread, and a recorder that keeps what reaches it.

#include <cstring>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graph/graph.h"

namespace fw::test {

// Planar or interleaved PCM of `channels` x `bits` at `rate`, labelled as PCM with format tag 1.
CMediaType PcmType(WORD channels, WORD bits, DWORD rate);

// One sample copied out during Receive, so it stays valid after the sample's buffer has gone back
// to its allocator.
struct Received {
    std::vector<uint8_t> data;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool timed = false;
    // The media times, when the sample carries them.
    LONGLONG media_start = -1;
    LONGLONG media_stop = -1;
    bool carries_type = false;
    bool sync_point = false;

    template <class T>
    std::vector<T> As() const {
        // The division rounds down, so bytes that do not fill a whole T are dropped: 10 bytes give
        // five int16_t or two floats. T must be trivially copyable.
        std::vector<T> values(data.size() / sizeof(T));
        std::memcpy(values.data(), data.data(), values.size() * sizeof(T));
        return values;
    }
};

class Feeder : public CBaseFilter {
public:
    // Buffers of `buffer_bytes`; the pin offers and takes only `type`.
    Feeder(const CMediaType& type, LONG buffer_bytes, LONG buffers = 16);
    ~Feeder() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;

    // Delivers one sample; `attach` rides on it when given. The downstream result.
    HRESULT Send(const void* data, size_t bytes, REFERENCE_TIME start, REFERENCE_TIME stop,
                 const CMediaType* attach = nullptr);
    template <class T>
    HRESULT Send(const std::vector<T>& values, REFERENCE_TIME start, REFERENCE_TIME stop,
                 const CMediaType* attach = nullptr) {
        return Send(values.data(), values.size() * sizeof(T), start, stop, attach);
    }
    HRESULT EndOfStream();
    CBaseOutputPin* Pin();

private:
    class OutPin;
    CCritSec _lock;
    OutPin* _pin;
};

class Recorder : public CBaseFilter {
public:
    // Takes any type unless a major type is given.
    explicit Recorder(const GUID* major = nullptr);
    ~Recorder() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;

    std::vector<Received> Samples();
    int EndsOfStream();
    int Flushes();
    // From the next sample on, every sample is refused with `result`.
    void RefuseWith(HRESULT result);
    // Keeps a reference to every sample received, as a queue would.
    void HoldSamples(bool hold);
    CBaseInputPin* Pin();
    const CMediaType& ConnectedType();

private:
    class InPin;
    friend class InPin;
    CCritSec _lock;
    InPin* _pin;
    std::mutex _mutex;
    std::vector<Received> _samples;
    // Each entry owns one reference, given back only in the destructor: HoldSamples(false) stops
    // adding but releases nothing.
    std::vector<IMediaSample*> _held;
    int _ends = 0;
    int _flushes = 0;
    // S_OK accepts samples; any other value, success codes included, is returned from Receive and
    // the sample is not recorded.
    HRESULT _refuse = S_OK;
    bool _hold = false;
};

// feeder -> filter -> recorder, paused, so that samples pass when the feeder sends them.
struct Chain {
    ComPtr<IGraphBuilder> graph;
    ComPtr<Feeder> feeder;
    ComPtr<IBaseFilter> filter;
    ComPtr<Recorder> recorder;
    // Both stay E_FAIL until tried, and the second connection is tried only after the first gave
    // S_OK.
    HRESULT connected_in = E_FAIL;
    HRESULT connected_out = E_FAIL;

    // `output_type` is handed to the second connection (none: negotiated).
    Chain(IBaseFilter* under_test, const CMediaType& input_type, LONG buffer_bytes, const CMediaType* output_type = nullptr,
          const GUID* recorder_major = nullptr);
    ~Chain();
    bool Connected() const { return connected_in == S_OK && connected_out == S_OK; }
    HRESULT Pause();
    HRESULT Stop();
    // Seeks through the recorder's upstream pin, as a renderer would pass a seek up.
    IPin* FilterPin(int index);
};

// Stereo planar float: the left frames, then the right ones.
std::vector<float> Planar(const std::vector<float>& left, const std::vector<float>& right);

// ---- Definitions ---------------------------------------------------------------------------

namespace audio_graph_detail {

inline constexpr CLSID kFeederClsid = MakeGuid("{5A1E0A01-1111-4222-8333-444455556601}");
inline constexpr CLSID kRecorderClsid = MakeGuid("{5A1E0A02-1111-4222-8333-444455556602}");

}  // namespace audio_graph_detail

inline CMediaType PcmType(WORD channels, WORD bits, DWORD rate) {
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    const WAVEFORMATEX f = PcmWaveFormat(rate, bits, channels);
    mt.SetFormat(reinterpret_cast<const BYTE*>(&f), sizeof f);
    mt.SetSampleSize(f.nBlockAlign);
    return mt;
}

inline std::vector<float> Planar(const std::vector<float>& left, const std::vector<float>& right) {
    // Left {1, 2} and right {3, 4} give {1, 2, 3, 4}. The lengths are not compared, so the caller
    // must pass equal ones.
    std::vector<float> out(left);
    out.insert(out.end(), right.begin(), right.end());
    return out;
}

class Feeder::OutPin : public CBaseOutputPin {
public:
    OutPin(Feeder* feeder, HRESULT* hr, const CMediaType& type, LONG bytes, LONG buffers)
        : CBaseOutputPin("feeder pin", feeder, &feeder->_lock, hr, u"Out"), _type(type), _bytes(bytes),
          _buffers(buffers) {}

    // The whole type is compared, not just its major type. Refusal is S_FALSE, a success code, so
    // a caller has to compare with S_OK.
    HRESULT CheckMediaType(const CMediaType* mt) override { return *mt == _type ? S_OK : S_FALSE; }
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        *mt = _type;
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        // The downstream pin's wishes are only ever raised: a request for 4 buffers of 1000 bytes
        // becomes 16 of 4096 when the feeder was made for that, and a larger request stands.
        request->cBuffers = std::max(request->cBuffers, _buffers);
        request->cbBuffer = std::max(request->cbBuffer, _bytes);
        if (request->cbAlign < 1)
            request->cbAlign = 1;
        // The granted properties are not looked at here; Send checks the size of each buffer it
        // gets.
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }

private:
    CMediaType _type;
    LONG _bytes;
    LONG _buffers;
};

inline Feeder::Feeder(const CMediaType& type, LONG buffer_bytes, LONG buffers)
    : CBaseFilter("feeder", nullptr, &_lock, audio_graph_detail::kFeederClsid) {
    HRESULT hr = S_OK;
    _pin = new OutPin(this, &hr, type, buffer_bytes, buffers);
}

inline Feeder::~Feeder() {
    delete _pin;
}

inline CBasePin* Feeder::GetPin(int index) {
    return index == 0 ? _pin : nullptr;
}

inline CBaseOutputPin* Feeder::Pin() {
    return _pin;
}

inline HRESULT Feeder::Send(const void* data, size_t bytes, REFERENCE_TIME start, REFERENCE_TIME stop,
                     const CMediaType* attach) {
    IMediaSample* sample = nullptr;
    // This fails until Chain::Pause has committed the allocator, and waits while all buffers are
    // in use. If the filter passes the feeder's own samples through and the recorder holds them, a
    // pool of 16 is used up after 16 sends and the next one blocks.
    HRESULT hr = _pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    if (LONG(bytes) > sample->GetSize()) {
        // The early return must give the buffer back too, or the pool would be one short from then
        // on.
        sample->Release();
        ADD_FAILURE() << "a test sample of " << bytes << " bytes does not fit the feeder's buffers";
        return E_FAIL;
    }
    std::memcpy(buffer, data, bytes);
    sample->SetActualDataLength(LONG(bytes));
    sample->SetTime(&start, &stop);
    // A type on a sample announces a format change that starts with that sample.
    if (attach != nullptr)
        sample->SetMediaType(const_cast<CMediaType*>(attach));
    hr = _pin->Deliver(sample);
    sample->Release();
    return hr;
}

inline HRESULT Feeder::EndOfStream() {
    return _pin->DeliverEndOfStream();
}

class Recorder::InPin : public CBaseInputPin {
public:
    // A missing major type is kept as a flag, since the all-zero GUID stored in its place is
    // itself a value to compare with.
    InPin(Recorder* recorder, HRESULT* hr, const GUID* major)
        : CBaseInputPin("recorder pin", recorder, &recorder->_lock, hr, u"In"), _recorder(recorder),
          _major(major != nullptr ? *major : GUID{}), _any(major == nullptr) {}

    HRESULT CheckMediaType(const CMediaType* mt) override { return _any || mt->majortype == _major ? S_OK : S_FALSE; }
    HRESULT Receive(IMediaSample* sample) override {
        // The base class goes first, so that samples arriving while the pin is flushing or stopped
        // are not recorded. Flushing is reported as S_FALSE, which is why the check is against
        // S_OK and not FAILED.
        HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK)
            return hr;
        std::lock_guard lock(_recorder->_mutex);
        if (_recorder->_refuse != S_OK)
            return _recorder->_refuse;
        Received r;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        r.data.assign(data, data + sample->GetActualDataLength());
        r.timed = sample->GetTime(&r.start, &r.stop) == S_OK;
        // Both go back to -1 together, so a test never sees a pair that is half filled.
        if (sample->GetMediaTime(&r.media_start, &r.media_stop) != S_OK)
            r.media_start = r.media_stop = -1;
        // GetMediaType hands out an allocated copy that the caller must free; only the fact that
        // there was one is kept.
        AM_MEDIA_TYPE* mt = nullptr;
        if (sample->GetMediaType(&mt) == S_OK && mt != nullptr) {
            r.carries_type = true;
            DeleteMediaType(mt);
        }
        r.sync_point = sample->IsSyncPoint() == S_OK;
        _recorder->_samples.push_back(std::move(r));
        if (_recorder->_hold) {
            sample->AddRef();
            _recorder->_held.push_back(sample);
        }
        return S_OK;
    }
    // Ends are only counted: nothing here tells the graph that playback is complete.
    HRESULT EndOfStream() override {
        std::lock_guard lock(_recorder->_mutex);
        ++_recorder->_ends;
        return S_OK;
    }
    HRESULT BeginFlush() override { return CBaseInputPin::BeginFlush(); }
    HRESULT EndFlush() override {
        {
            // A flush counts once, when it ends, and the samples recorded before it stay in the
            // list. The inner block lets go of the mutex before the base class runs, so the two
            // never hold each other's locks.
            std::lock_guard lock(_recorder->_mutex);
            ++_recorder->_flushes;
        }
        return CBaseInputPin::EndFlush();
    }

private:
    Recorder* _recorder;
    GUID _major;
    bool _any;
};

inline Recorder::Recorder(const GUID* major) : CBaseFilter("recorder", nullptr, &_lock, audio_graph_detail::kRecorderClsid) {
    HRESULT hr = S_OK;
    _pin = new InPin(this, &hr, major);
}

inline Recorder::~Recorder() {
    // Held samples go back before the pin is deleted, as the pin may be what keeps their allocator
    // alive.
    for (IMediaSample* s : _held)
        s->Release();
    delete _pin;
}

inline CBasePin* Recorder::GetPin(int index) {
    return index == 0 ? _pin : nullptr;
}

inline CBaseInputPin* Recorder::Pin() {
    return _pin;
}

inline const CMediaType& Recorder::ConnectedType() {
    // This refers to the pin's own type, so it is valid only while the recorder lives and changes
    // with the connection.
    return _pin->CurrentMediaType();
}

inline std::vector<Received> Recorder::Samples() {
    std::lock_guard lock(_mutex);
    // The copy is made under the lock, so a test can walk it while more samples arrive.
    return _samples;
}

inline int Recorder::EndsOfStream() {
    std::lock_guard lock(_mutex);
    return _ends;
}

inline int Recorder::Flushes() {
    std::lock_guard lock(_mutex);
    return _flushes;
}

inline void Recorder::RefuseWith(HRESULT result) {
    std::lock_guard lock(_mutex);
    _refuse = result;
}

inline void Recorder::HoldSamples(bool hold) {
    std::lock_guard lock(_mutex);
    _hold = hold;
}

namespace audio_graph_detail {

// The first pin of that direction, connected or not, without a reference for the caller; null when
// the filter has none.
inline IPin* PinOf(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    ComPtr<IPin> pin;
    ULONG fetched = 0;
    while (pins->Next(1, &pin, &fetched) == S_OK) {
        PIN_DIRECTION d;
        pin->QueryDirection(&d);
        if (d == direction)
            return pin.Get();  // the filter keeps its pins alive
    }
    return nullptr;
}

}  // namespace audio_graph_detail

// The graph is left stopped: the test has to call Pause before it sends anything.
inline Chain::Chain(IBaseFilter* under_test, const CMediaType& input_type, LONG buffer_bytes, const CMediaType* output_type,
             const GUID* recorder_major)
    : feeder(new Feeder(input_type, buffer_bytes)), filter(under_test), recorder(new Recorder(recorder_major)) {
    RegisterModule(graph::RuntimeModule());
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                                     graph.ReleaseAndGetVoidAddress()));
    graph->AddFilter(feeder.Get(), u"feeder");
    graph->AddFilter(filter.Get(), u"under test");
    graph->AddFilter(recorder.Get(), u"recorder");
    // ConnectDirect puts no converter in between, so a type the filter refuses shows as a failed
    // connection. The input goes first because a transform filter usually derives its output types
    // from it.
    connected_in = graph->ConnectDirect(feeder->Pin(), audio_graph_detail::PinOf(filter.Get(), PINDIR_INPUT), &input_type);
    if (connected_in == S_OK)
        connected_out = graph->ConnectDirect(audio_graph_detail::PinOf(filter.Get(), PINDIR_OUTPUT), recorder->Pin(), output_type);
}

inline Chain::~Chain() {
    if (graph) {
        // Pins can be disconnected only while their filters are stopped, so this comes before the
        // removals.
        Stop();
        graph->RemoveFilter(recorder.Get());
        graph->RemoveFilter(filter.Get());
        graph->RemoveFilter(feeder.Get());
    }
}

inline IPin* Chain::FilterPin(int index) {
    return audio_graph_detail::PinOf(filter.Get(), index == 0 ? PINDIR_INPUT : PINDIR_OUTPUT);
}

inline HRESULT Chain::Pause() {
    ComPtr<IMediaFilter> media;
    graph->QueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress());
    // Without a clock nothing waits for a sample's time stamp. It is set before pausing, as a
    // graph takes a new clock only while stopped.
    if (media)
        media->SetSyncSource(nullptr);
    ComPtr<IMediaControl> control;
    graph->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress());
    return control ? control->Pause() : E_NOINTERFACE;
}

inline HRESULT Chain::Stop() {
    ComPtr<IMediaControl> control;
    graph->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress());
    return control ? control->Stop() : E_NOINTERFACE;
}

}  // namespace fw::test
