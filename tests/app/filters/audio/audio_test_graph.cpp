/*
 * Builds a pull-free test graph in which the test pushes samples in by hand and reads back what
 * came out. Send fills a buffer from the pin's allocator and delivers it downstream; whatever
 * reaches the recorder's pin is copied into a list under a mutex, which the query methods take as
 * well. Chain creates the graph, connects the input side before the output side and stops the
 * graph before taking its filters out. The graph has to be paused before the first sample is sent,
 * and Chain's constructor leaves that to the caller.
 */
#include "audio_test_graph.h"

#include <gtest/gtest.h>

namespace fw::test {
namespace {

constexpr CLSID kFeederClsid = MakeGuid("{5A1E0A01-1111-4222-8333-444455556601}");
constexpr CLSID kRecorderClsid = MakeGuid("{5A1E0A02-1111-4222-8333-444455556602}");

}  // namespace

CMediaType PcmType(WORD channels, WORD bits, DWORD rate) {
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    // Bytes per frame, on which the byte rate and the sample size depend. Stereo 16-bit at 48000
    // gives 2 * 16 / 8 = 4 bytes a frame and 192000 bytes a second.
    f.nBlockAlign = WORD(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    mt.SetFormat(reinterpret_cast<const BYTE*>(&f), sizeof f);
    mt.SetSampleSize(f.nBlockAlign);
    return mt;
}

std::vector<float> Planar(const std::vector<float>& left, const std::vector<float>& right) {
    std::vector<float> out(left);
    out.insert(out.end(), right.begin(), right.end());
    return out;
}

class Feeder::OutPin : public CBaseOutputPin {
public:
    OutPin(Feeder* feeder, HRESULT* hr, const CMediaType& type, LONG bytes, LONG buffers)
        : CBaseOutputPin("feeder pin", feeder, &feeder->_lock, hr, u"Out"), _type(type), _bytes(bytes),
          _buffers(buffers) {}

    // The whole type has to match, not just its major type. S_FALSE is a success code to FAILED(),
    // so a caller must compare with S_OK to see a refusal.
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
        // The feeder only raises what the downstream side asked for. With the default of 16
        // buffers, a request for 4 becomes 16 and a request for 20 stays 20.
        request->cBuffers = std::max(request->cBuffers, _buffers);
        request->cbBuffer = std::max(request->cbBuffer, _bytes);
        if (request->cbAlign < 1)
            request->cbAlign = 1;
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }

private:
    CMediaType _type;
    LONG _bytes;
    LONG _buffers;
};

Feeder::Feeder(const CMediaType& type, LONG buffer_bytes, LONG buffers)
    : CBaseFilter("feeder", nullptr, &_lock, kFeederClsid) {
    HRESULT hr = S_OK;
    _pin = new OutPin(this, &hr, type, buffer_bytes, buffers);
}

Feeder::~Feeder() {
    delete _pin;
}

CBasePin* Feeder::GetPin(int index) {
    return index == 0 ? _pin : nullptr;
}

CBaseOutputPin* Feeder::Pin() {
    return _pin;
}

// Runs the downstream filters on the calling thread, as far as they pass samples on directly, and
// returns their result. The data is copied, so the caller's memory may go once this returns.
HRESULT Feeder::Send(const void* data, size_t bytes, REFERENCE_TIME start, REFERENCE_TIME stop,
                     const CMediaType* attach) {
    IMediaSample* sample = nullptr;
    HRESULT hr = _pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    // A sample that is too big fails the test and is never delivered. The buffer must be released
    // on this path too, or it would stay out of the allocator's pool.
    if (LONG(bytes) > sample->GetSize()) {
        sample->Release();
        ADD_FAILURE() << "a test sample of " << bytes << " bytes does not fit the feeder's buffers";
        return E_FAIL;
    }
    std::memcpy(buffer, data, bytes);
    sample->SetActualDataLength(LONG(bytes));
    sample->SetTime(&start, &stop);
    if (attach != nullptr)
        sample->SetMediaType(const_cast<CMediaType*>(attach));
    hr = _pin->Deliver(sample);
    // Gives up only the feeder's own reference. A filter or recorder that added one keeps the
    // buffer out of the pool until it lets go.
    sample->Release();
    return hr;
}

HRESULT Feeder::EndOfStream() {
    return _pin->DeliverEndOfStream();
}

class Recorder::InPin : public CBaseInputPin {
public:
    InPin(Recorder* recorder, HRESULT* hr, const GUID* major)
        : CBaseInputPin("recorder pin", recorder, &recorder->_lock, hr, u"In"), _recorder(recorder),
          _major(major != nullptr ? *major : GUID{}), _any(major == nullptr) {}

    // Only the major type is compared; subtype and format pass unchecked. Without a major type
    // given, _any accepts everything and _major is not looked at.
    HRESULT CheckMediaType(const CMediaType* mt) override { return _any || mt->majortype == _major ? S_OK : S_FALSE; }
    HRESULT Receive(IMediaSample* sample) override {
        HRESULT hr = CBaseInputPin::Receive(sample);
        // Anything but S_OK, such as the S_FALSE of a pin that is flushing, goes back upstream and
        // the sample is not recorded.
        if (hr != S_OK)
            return hr;
        std::lock_guard lock(_recorder->_mutex);
        // Checked before the copy, so a refused sample neither appears in Samples() nor is held.
        if (_recorder->_refuse != S_OK)
            return _recorder->_refuse;
        Received r;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        r.data.assign(data, data + sample->GetActualDataLength());
        // A sample with a start but no stop answers with a different success code, so it counts as
        // untimed here.
        r.timed = sample->GetTime(&r.start, &r.stop) == S_OK;
        AM_MEDIA_TYPE* mt = nullptr;
        // GetMediaType hands out a copy that the caller has to free. Only the fact that a type was
        // attached is kept.
        if (sample->GetMediaType(&mt) == S_OK && mt != nullptr) {
            r.carries_type = true;
            DeleteMediaType(mt);
        }
        r.sync_point = sample->IsSyncPoint() == S_OK;
        _recorder->_samples.push_back(std::move(r));
        if (_recorder->_hold) {
            // This reference keeps the buffer in use after the feeder releases its own, so
            // upstream filters see a sample that is still shared.
            sample->AddRef();
            _recorder->_held.push_back(sample);
        }
        return S_OK;
    }
    HRESULT EndOfStream() override {
        std::lock_guard lock(_recorder->_mutex);
        ++_recorder->_ends;
        return S_OK;
    }
    HRESULT BeginFlush() override { return CBaseInputPin::BeginFlush(); }
    HRESULT EndFlush() override {
        {
            // The inner block gives up the mutex before the base class runs. A flush is counted
            // when it ends, so one that has only begun does not show.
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

Recorder::Recorder(const GUID* major) : CBaseFilter("recorder", nullptr, &_lock, kRecorderClsid) {
    HRESULT hr = S_OK;
    _pin = new InPin(this, &hr, major);
}

Recorder::~Recorder() {
    // Held samples go back while the pin still exists.
    for (IMediaSample* s : _held)
        s->Release();
    delete _pin;
}

CBasePin* Recorder::GetPin(int index) {
    return index == 0 ? _pin : nullptr;
}

CBaseInputPin* Recorder::Pin() {
    return _pin;
}

const CMediaType& Recorder::ConnectedType() {
    return _pin->CurrentMediaType();
}

// Returns a copy made under the mutex, so the caller can walk it while more samples arrive.
std::vector<Received> Recorder::Samples() {
    std::lock_guard lock(_mutex);
    return _samples;
}

int Recorder::EndsOfStream() {
    std::lock_guard lock(_mutex);
    return _ends;
}

int Recorder::Flushes() {
    std::lock_guard lock(_mutex);
    return _flushes;
}

// Passing S_OK ends the refusal, since Receive takes that value to mean none is set.
void Recorder::RefuseWith(HRESULT result) {
    std::lock_guard lock(_mutex);
    _refuse = result;
}

// Turning this off stops further holding but releases nothing; samples already held stay until the
// recorder is destroyed.
void Recorder::HoldSamples(bool hold) {
    std::lock_guard lock(_mutex);
    _hold = hold;
}

namespace {

// Gives the first pin of the wanted direction, or null if there is none. The pointer carries no
// reference for the caller to release.
IPin* PinOf(IBaseFilter* filter, PIN_DIRECTION direction) {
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

}  // namespace

Chain::Chain(IBaseFilter* under_test, const CMediaType& input_type, LONG buffer_bytes, const CMediaType* output_type,
             const GUID* recorder_major)
    : feeder(new Feeder(input_type, buffer_bytes)), filter(under_test), recorder(new Recorder(recorder_major)) {
    // The runtime module has to be registered before the filter graph can be created by its class
    // id.
    RegisterModule(graph::RuntimeModule());
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                                     graph.ReleaseAndGetVoidAddress()));
    graph->AddFilter(feeder.Get(), u"feeder");
    graph->AddFilter(filter.Get(), u"under test");
    graph->AddFilter(recorder.Get(), u"recorder");
    connected_in = graph->ConnectDirect(feeder->Pin(), PinOf(filter.Get(), PINDIR_INPUT), &input_type);
    // The output is tried only once the input is connected, because a filter's output type
    // commonly depends on its input. Otherwise connected_out keeps its initial E_FAIL.
    if (connected_in == S_OK)
        connected_out = graph->ConnectDirect(PinOf(filter.Get(), PINDIR_OUTPUT), recorder->Pin(), output_type);
}

Chain::~Chain() {
    if (graph) {
        Stop();
        graph->RemoveFilter(recorder.Get());
        graph->RemoveFilter(filter.Get());
        graph->RemoveFilter(feeder.Get());
    }
}

// Index 0 means the input pin; any other index gives the output pin.
IPin* Chain::FilterPin(int index) {
    return PinOf(filter.Get(), index == 0 ? PINDIR_INPUT : PINDIR_OUTPUT);
}

HRESULT Chain::Pause() {
    ComPtr<IMediaFilter> media;
    graph->QueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress());
    // Without a reference clock nothing waits for a sample's start time, so samples can pass as
    // fast as they are sent.
    if (media)
        media->SetSyncSource(nullptr);
    ComPtr<IMediaControl> control;
    graph->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress());
    return control ? control->Pause() : E_NOINTERFACE;
}

HRESULT Chain::Stop() {
    ComPtr<IMediaControl> control;
    graph->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress());
    return control ? control->Stop() : E_NOINTERFACE;
}

}  // namespace fw::test
