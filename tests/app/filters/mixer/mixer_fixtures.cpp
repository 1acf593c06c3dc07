/*
 * Supplies the two ends of a test graph: a source whose pins send prepared blocks and note the
 * seeks and quality messages they get, and a sink that copies what it receives and counts stream
 * events. Samples go from Push through the filter under test into the sink's Receive, on the
 * thread that called Push; seeks and quality messages travel the other way. Each source pin guards
 * its notes with its own mutex, and the sink uses one mutex with a condition variable, on which
 * the test thread waits for progress. Small helpers build media types, convert float data and
 * connect or disconnect pins.
 */
#include "mixer_fixtures.h"

#include <cstring>

#include "common/graph/media_type_util.h"
#include "platform/graph/uuids.h"

namespace fw::test {

namespace {
constexpr CLSID kSourceClsid = MakeGuid("{5A1E00A1-2B3C-4D5E-8F90-112233445566}");
constexpr CLSID kSinkClsid = MakeGuid("{5A1E00A2-2B3C-4D5E-8F90-112233445566}");
// Milliseconds. It limits the sink's waits, so a stalled graph gives a failed check and not an
// endless test.
constexpr DWORD kTimeout = 10000;
}  // namespace

CMediaType Rgb24Type(LONG width, LONG height, REFERENCE_TIME frame) {
    CMediaType mt;
    MediaTypeUtil::SetVideoInfo(mt, width, height, 24, BI_RGB, frame);
    return mt;
}

CMediaType Rgb32Type(LONG width, LONG height, REFERENCE_TIME frame) {
    CMediaType mt;
    MediaTypeUtil::SetVideoInfo(mt, width, height, 32, BI_RGB, frame);
    return mt;
}

CMediaType PcmType(DWORD rate, WORD bits, WORD channels) {
    CMediaType mt;
    MediaTypeUtil::SetPcmAudio(mt, rate, bits, channels);
    return mt;
}

// The type says only 32 bits and six channels; that the samples are floats in planes is an
// agreement between the tests and the filters.
CMediaType SurroundType() {
    return PcmType(48000, 32, 6);
}

std::vector<BYTE> FloatBytes(const std::vector<float>& values) {
    std::vector<BYTE> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

std::vector<float> BytesToFloats(const std::vector<BYTE>& bytes) {
    // Bytes left over after the last whole float are dropped.
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

// TestSource --------------------------------------------------------------------------------------

class TestSource::Pin : public CBaseOutputPin, public IMediaSeeking {
public:
    // The pin shares the filter's lock for its connection state and has a mutex of its own for
    // what it records, so a test can read the records without taking the filter lock.
    Pin(TestSource* source, CCritSec* lock, int index, const CMediaType& mt, LONG size, LONG buffers)
        : CBaseOutputPin("test source pin", source, lock, nullptr, u"Out"), _source(source), _index(index),
          _type(mt), _size(size), _buffers(buffers) {}

    // Both base classes bring in IUnknown; this macro supplies the one set of QueryInterface,
    // AddRef and Release that serves both.
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // Offering IMediaSeeking on the pin is what lets a seek on the mixer's output travel up to
        // this source.
        if (iid == IID_IMediaSeeking)
            return GetInterface(static_cast<IMediaSeeking*>(this), object);
        return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
    }
    // Only the exact type given to the constructor is accepted, so a test decides what the filter
    // under test is offered.
    HRESULT CheckMediaType(const CMediaType* mt) override { return *mt == _type ? S_OK : S_FALSE; }
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position != 0)
            return VFW_S_NO_MORE_ITEMS;
        *mt = _type;
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        ALLOCATOR_PROPERTIES wanted = *request, actual{};
        // The request of the downstream pin may raise these values but not lower them below what
        // the test asked for. An alignment of 0 is not valid, hence the minimum of 1.
        wanted.cBuffers = std::max(wanted.cBuffers, _buffers);
        wanted.cbBuffer = std::max(wanted.cbBuffer, _size);
        wanted.cbAlign = std::max<LONG>(wanted.cbAlign, 1);
        return allocator->SetProperties(&wanted, &actual);
    }
    HRESULT Notify(IBaseFilter*, Quality q) override {
        // Quality messages can come in on a streaming thread while the test reads the list.
        std::lock_guard lock(_mutex);
        qualities.push_back(q);
        return S_OK;
    }

    // IMediaSeeking.
    HRESULT GetCapabilities(DWORD* caps) override {
        *caps = 0xFF;
        return S_OK;
    }
    HRESULT CheckCapabilities(DWORD*) override { return S_OK; }
    HRESULT IsFormatSupported(const GUID* format) override {
        return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
    }
    HRESULT QueryPreferredFormat(GUID* format) override {
        *format = TIME_FORMAT_MEDIA_TIME;
        return S_OK;
    }
    HRESULT GetTimeFormat(GUID* format) override { return QueryPreferredFormat(format); }
    HRESULT IsUsingTimeFormat(const GUID* format) override { return IsFormatSupported(format); }
    HRESULT SetTimeFormat(const GUID*) override { return S_OK; }
    HRESULT GetDuration(LONGLONG* duration) override {
        *duration = _source->duration;
        return S_OK;
    }
    HRESULT GetStopPosition(LONGLONG* stop) override {
        *stop = _source->duration;
        return S_OK;
    }
    HRESULT GetCurrentPosition(LONGLONG* current) override {
        *current = 0;
        return S_OK;
    }
    HRESULT ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_NOTIMPL; }
    HRESULT SetPositions(LONGLONG* current, DWORD, LONGLONG* stop, DWORD) override {
        {
            // Notes what was passed in, whatever the flags say: a stop given with NoPositioning is
            // recorded too, and a null pointer appears as -1. The lock ends before the hooks and
            // the flush, which run code outside this pin.
            std::lock_guard lock(_mutex);
            seeks.emplace_back(current ? *current : -1, stop ? *stop : -1);
        }
        // The first hook runs before the flush and the second after it, so a test can act on
        // either side of the moment at which waiting threads are released.
        if (_source->before_seek)
            _source->before_seek(_index);
        if (IsConnected()) {
            // A seek flushes downstream at once, as a real source would. It is this pair that
            // frees a Push blocked in the filter under test.
            DeliverBeginFlush();
            DeliverEndFlush();
        }
        if (_source->on_seek)
            _source->on_seek(_index, current ? *current : 0, stop ? *stop : 0);
        // seek_result changes only the answer: the seek has been recorded and flushed even when it
        // is an error.
        return seek_result;
    }
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override {
        // The position comes from a value the test sets on the source; a seek does not move it.
        if (current)
            *current = _source->current;
        if (stop)
            *stop = _source->duration;
        return S_OK;
    }
    HRESULT GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    HRESULT SetRate(double) override { return S_OK; }
    HRESULT GetRate(double* rate) override {
        *rate = 1.0;
        return S_OK;
    }
    HRESULT GetPreroll(LONGLONG*) override { return E_NOTIMPL; }

    HRESULT Push(const Block& block) {
        IMediaSample* sample = nullptr;
        // Waits while all buffers are in use and fails once the allocator is decommitted, for
        // instance after a stop. On failure there is no sample to release.
        HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Data longer than the buffer is cut to fit. The actual length is set afterwards, because
        // a reused buffer still has the length of its last use.
        const LONG length = std::min<LONG>(static_cast<LONG>(block.data.size()), sample->GetSize());
        if (length > 0)
            std::memcpy(data, block.data.data(), length);
        sample->SetActualDataLength(length);
        REFERENCE_TIME start = block.start, stop = block.stop;
        sample->SetTime(&start, &stop);
        hr = Deliver(sample);
        // Gives up the pin's own reference. The buffer becomes free again when every filter
        // downstream has let go as well.
        sample->Release();
        return hr;
    }

    // Guards the two lists below. seek_result is not covered by it, so it has to be set before a
    // seek can run.
    std::mutex _mutex;
    std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> seeks;
    std::vector<Quality> qualities;
    HRESULT seek_result = S_OK;

private:
    TestSource* _source;
    int _index;
    CMediaType _type;
    LONG _size;
    LONG _buffers;
};

// Makes one pin per type, and the index of the type is the pin number used by the other methods.
TestSource::TestSource(std::vector<CMediaType> types, LONG buffer_size, LONG buffers)
    : CBaseFilter("test source", nullptr, &_lock, kSourceClsid) {
    for (size_t i = 0; i < types.size(); ++i)
        _pins.push_back(std::make_unique<Pin>(this, &_lock, int(i), types[i], buffer_size, buffers));
}

// Defined here and not in the header because destroying the pins needs the complete Pin class. The
// same goes for the sink further down.
TestSource::~TestSource() = default;

int TestSource::GetPinCount() {
    return static_cast<int>(_pins.size());
}

CBasePin* TestSource::GetPin(int index) {
    // An index out of range gives null here, while OutputPin and the other methods that take a pin
    // number do not check it.
    return index >= 0 && index < GetPinCount() ? _pins[index].get() : nullptr;
}

CBaseOutputPin* TestSource::OutputPin(int index) const {
    return _pins[index].get();
}

void TestSource::SetSeekResult(int pin, HRESULT hr) {
    _pins[pin]->seek_result = hr;
}

HRESULT TestSource::Push(int pin, const Block& block) {
    return _pins[pin]->Push(block);
}

HRESULT TestSource::PushEndOfStream(int pin) {
    return _pins[pin]->DeliverEndOfStream();
}

// Returns a running thread that owns its blocks but only points to the source, so the caller has
// to join it while the source is alive. Results of the pushes are ignored: after a refused block
// the next one is still tried.
std::thread TestSource::Feed(int pin, std::vector<Block> blocks, bool end) {
    return std::thread([this, pin, blocks = std::move(blocks), end] {
        for (const Block& block : blocks)
            Push(pin, block);
        if (end)
            PushEndOfStream(pin);
    });
}

// Returns a copy made under the lock, so the caller can go through it while more seeks arrive.
std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> TestSource::Seeks(int pin) {
    std::lock_guard lock(_pins[pin]->_mutex);
    return _pins[pin]->seeks;
}

std::vector<REFERENCE_TIME> TestSource::Qualities(int pin) {
    std::lock_guard lock(_pins[pin]->_mutex);
    std::vector<REFERENCE_TIME> late;
    for (const Quality& q : _pins[pin]->qualities)
        late.push_back(q.Late);
    return late;
}

// RecordingSink -----------------------------------------------------------------------------------

class RecordingSink::Input : public CBaseInputPin {
public:
    Input(RecordingSink* sink, CCritSec* lock) : CBaseInputPin("recording sink pin", sink, lock, nullptr, u"In"), _sink(sink) {}

    HRESULT CheckMediaType(const CMediaType* mt) override {
        // Without only_type any type is accepted.
        if (_sink->only_type && !(*mt == *_sink->only_type))
            return S_FALSE;
        return S_OK;
    }
    HRESULT Receive(IMediaSample* sample) override {
        // The base class first checks for a flush or a stop. Its S_FALSE is returned as it is, and
        // such a sample is not recorded.
        HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK)
            return hr;
        Seen seen;
        sample->GetTime(&seen.start, &seen.stop);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // The address is kept only to compare buffers. The bytes are copied, since the buffer is
        // reused after the sample is released.
        seen.buffer = data;
        seen.data.assign(data, data + sample->GetActualDataLength());
        seen.discontinuity = sample->IsDiscontinuity() == S_OK;
        std::unique_lock lock(_sink->_mutex);
        _sink->_samples.push_back(std::move(seen));
        _sink->_changed.notify_all();
        // While the test holds the sink, the streaming thread is kept here. The sample is already
        // in the list, so WaitForSamples can see it during the hold. A flush or a stop ends the
        // wait as well.
        _sink->_changed.wait(lock, [&] { return !_sink->_hold || IsFlushing() || IsStopped(); });
        // Lets a test play a downstream filter that refuses samples, though the refused sample has
        // been recorded.
        return _sink->receive_result;
    }
    HRESULT EndOfStream() override {
        // Only counts, without calling the base class, so a second end of stream is visible to the
        // test.
        std::lock_guard lock(_sink->_mutex);
        ++_sink->_eos;
        _sink->_changed.notify_all();
        return S_OK;
    }
    HRESULT BeginFlush() override {
        {
            std::lock_guard lock(_sink->_mutex);
            ++_sink->_flushes;
        }
        // The base class sets the flushing state that a held Receive checks, so the wake-up must
        // come after this call; before it the waiting thread would find nothing changed and sleep
        // on.
        const HRESULT hr = CBaseInputPin::BeginFlush();
        _sink->_changed.notify_all();
        return hr;
    }
    HRESULT EndFlush() override { return CBaseInputPin::EndFlush(); }
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        std::lock_guard lock(_sink->_mutex);
        ++_sink->_segments;
        return CBaseInputPin::NewSegment(start, stop, rate);
    }
    HRESULT ReceiveCanBlock() override { return _sink->_blocks ? S_OK : S_FALSE; }
    HRESULT Inactive() override {
        _sink->_changed.notify_all();
        return CBaseInputPin::Inactive();
    }

private:
    RecordingSink* _sink;
};

RecordingSink::RecordingSink(bool blocks)
    : CBaseFilter("recording sink", nullptr, &_lock, kSinkClsid), _input(std::make_unique<Input>(this, &_lock)),
      _blocks(blocks) {}

RecordingSink::~RecordingSink() = default;

CBasePin* RecordingSink::GetPin(int index) {
    return index == 0 ? _input.get() : nullptr;
}

// The pin stays owned by the sink, and no reference is added for the caller.
IPin* RecordingSink::Pin() const {
    return _input.get();
}

std::vector<Seen> RecordingSink::Samples() {
    std::lock_guard lock(_mutex);
    return _samples;
}

int RecordingSink::EndOfStreams() {
    std::lock_guard lock(_mutex);
    return _eos;
}

int RecordingSink::BeginFlushes() {
    std::lock_guard lock(_mutex);
    return _flushes;
}

int RecordingSink::NewSegments() {
    std::lock_guard lock(_mutex);
    return _segments;
}

// An end of stream also ends the wait with true, even when fewer samples came, so a caller that
// needs the exact count has to check it. False means that the time ran out.
bool RecordingSink::WaitForSamples(size_t count) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, std::chrono::milliseconds(kTimeout),
                             [&] { return _samples.size() >= count || _eos > 0; });
}

bool RecordingSink::WaitForEndOfStream(int count) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, std::chrono::milliseconds(kTimeout), [&] { return _eos >= count; });
}

void RecordingSink::Hold(bool hold) {
    std::lock_guard lock(_mutex);
    _hold = hold;
    // Wakes a Receive that is being held, which then finds the hold lifted and returns.
    _changed.notify_all();
}

// Sends the message the way a renderer does, to the output pin connected to it. The sink's mutex
// is not taken, so the receiver may call back into the sink.
HRESULT RecordingSink::SendQuality(REFERENCE_TIME late) {
    IPin* peer = _input->GetConnected();
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    ComPtr<IQualityControl> quality;
    HRESULT hr = peer->QueryInterface(IQualityControl::kIid, quality.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        return hr;
    // A proportion of 1000 stands for the normal rate, so only the lateness varies between calls.
    Quality q{Famine, 1000, late, 0};
    return quality->Notify(this, q);
}

// A connection is held by both pins, so each side has to be disconnected. Base class pins refuse
// this while their filter is not stopped, so the filters must be stopped beforehand.
void DisconnectAll(IBaseFilter* filter) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)) || !pins)
        return;
    IPin* pin = nullptr;
    ULONG fetched = 0;
    while (pins->Next(1, &pin, &fetched) == S_OK && pin) {
        IPin* peer = nullptr;
        if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
            peer->Disconnect();
            // ConnectedTo and Next both hand out a reference, and each is released here.
            peer->Release();
        }
        pin->Disconnect();
        pin->Release();
        pin = nullptr;
    }
}

// With a null type the two pins agree on one between themselves.
HRESULT ConnectPins(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) {
    return out->Connect(in, mt);
}

}  // namespace fw::test
