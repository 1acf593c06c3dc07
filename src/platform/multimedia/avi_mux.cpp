/*
 * Merges several connected media streams into one AVI file, written through the stream interface
 * of the pin connected to its output. Each input pin passes its samples to the filter, which hands
 * them to the AVI writer, and the writer calls back to seek and write downstream. The file begins
 * with the first sample, when the connected formats are gathered, and is finished when all
 * connected inputs have ended or the filter stops. Samples and state changes may come on different
 * threads, so one mutex guards the writer and the flags that track the file's progress.
 */
#include <memory>
#include <mutex>
#include <numeric>

#include "platform/multimedia/avi_writer.h"
#include "platform/multimedia/sound_renderer.h"

namespace fw {
namespace {

constexpr DWORD kVids = MakeFourCC('v', 'i', 'd', 's');
constexpr DWORD kAuds = MakeFourCC('a', 'u', 'd', 's');
constexpr DWORD kIavs = MakeFourCC('i', 'a', 'v', 's');

class AviMux;

// An input for one stream. Samples are written to the file on the thread that delivers them, which
// is why the pin says that receiving can block.
class MuxInput final : public CBaseInputPin {
public:
    MuxInput(AviMux* mux, CCritSec* lock, int index, LPCWSTR name);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT CompleteConnect(IPin* pin) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT ReceiveCanBlock() override { return S_OK; }
    int Index() const { return _index; }

private:
    AviMux* _mux;
    // Position in the filter's input list, also used to look up the input's slot and its ended
    // flag. Inputs are only added at the end, so it stays valid.
    int _index;
};

// Carries no samples: it holds the stream interface of the connected pin, through which the file
// is written, and passes on the end of the stream.
class MuxOutput final : public CBasePin {
public:
    MuxOutput(CBaseFilter* mux, CCritSec* lock)
        : CBasePin("avi mux output", mux, lock, nullptr, u"AVI Out", PINDIR_OUTPUT) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        // An unset subtype is accepted too, so a peer that asks only for a byte stream can
        // connect.
        return mt->majortype == MEDIATYPE_Stream &&
                       (mt->subtype == MEDIASUBTYPE_Avi || mt->subtype == GUID_NULL)
                   ? S_OK
                   : S_FALSE;
    }
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        *mt = CMediaType(&MEDIATYPE_Stream);
        mt->SetSubtype(&MEDIASUBTYPE_Avi);
        return S_OK;
    }
    // The multiplexer writes where it must: the file writer's pin has to take random writes.
    HRESULT CheckConnect(IPin* pin) override {
        const HRESULT hr = CBasePin::CheckConnect(pin);
        if (FAILED(hr))
            return hr;
        // Any interface from an earlier attempt is dropped first, so that a refused pin cannot
        // leave an old one in place.
        _stream = nullptr;
        return SUCCEEDED(pin->QueryInterface(IStream::kIid, _stream.ReleaseAndGetVoidAddress()))
                   ? S_OK
                   : E_NOINTERFACE;
    }
    HRESULT BreakConnect() override {
        _stream = nullptr;
        return S_OK;
    }
    // Flushes travel downstream and so have no business arriving at an output pin.
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }
    IStream* Stream() const { return _stream.Get(); }

private:
    ComPtr<IStream> _stream;
};

// Interleaves its inputs into one AVI file in the order the samples come.
class AviMux final : public CBaseFilter {
public:
    AviMux(IUnknown* outer, HRESULT* hr)
        : CBaseFilter("AVI Mux", outer, &_lock, CLSID_AviDest, hr), _output(this, &_lock) {
        // The first free input; further ones appear as inputs are connected.
        AddInput();
    }

    // The output is pin 0 and the inputs follow, so input 0 is pin 1. Other indices give null.
    int GetPinCount() override { return int(_inputs.size()) + 1; }
    CBasePin* GetPin(int index) override {
        if (index == 0)
            return &_output;
        return index > 0 && index <= int(_inputs.size()) ? _inputs[size_t(index - 1)].get() : nullptr;
    }

    HRESULT Pause() override {
        CAutoLock lock(&_lock);
        // Only leaving the stopped state prepares a new file. Pausing a running filter keeps the
        // flags, and the file goes on where it was.
        if (m_State == State_Stopped) {
            std::lock_guard write(_write_mutex);
            _started = false;
            _finished = false;
            _failed = false;
            _closed = false;
            _ended.assign(_inputs.size(), false);
        }
        return CBaseFilter::Pause();
    }

    HRESULT Stop() override {
        CAutoLock lock(&_lock);
        {
            // A stop before the end still leaves a readable file behind.
            std::lock_guard write(_write_mutex);
            // Finishing is skipped if no sample ever began the file or if the end of the streams
            // has already finished it.
            if (_started && !_finished)
                _finished = _writer.Finish();
            // A sample that got past the pin before the stop finds the file closed: it neither lands
            // after the index nor begins the file again over what was written.
            _closed = true;
        }
        return CBaseFilter::Stop();
    }

    void InputConnected() {
        // Always one free input for the next stream.
        if (_inputs.back()->IsConnected())
            AddInput();
    }

    // Puts one sample into the file, beginning the file if this is the first. The flags are tested
    // under the mutex, so a sample that waited while another thread stopped the filter sees the
    // closed state.
    HRESULT Write(int stream, IMediaSample* sample) {
        std::lock_guard write(_write_mutex);
        if (_failed)
            return E_FAIL;
        if (_closed || _finished)
            return VFW_E_WRONG_STATE;
        if (!_started && !Start()) {
            NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
            return E_FAIL;
        }
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const LONG length = sample->GetActualDataLength();
        // A negative slot marks an input whose format got no stream in the file. Its samples are
        // dropped with success, so the others carry on.
        const int slot = _slot_of[size_t(stream)];
        if (slot < 0)
            return S_OK;
        if (!_writer.WriteChunk(slot, data, uint32_t(std::max<LONG>(0, length)),
                                sample->IsSyncPoint() == S_OK)) {
            // The medium's own reason (a full disk, a file too large), so that the graph's owner can
            // tell it from a failing device.
            _failed = true;
            // A medium that refused a chunk still takes the sizes in the headers already written, and
            // the file is still open now: what it holds stays a file that readers take.
            _writer.Finish();
            _finished = true;
            NotifyEvent(EC_ERRORABORT, FAILED(_write_error) ? _write_error : E_FAIL, 0);
            return E_FAIL;
        }
        return S_OK;
    }

    // Records the end of one input and finishes the file after the last. Unconnected inputs do not
    // count: with inputs 0 and 1 connected and 2 free, the file ends once 0 and 1 have.
    void EndOfStream(int stream) {
        bool all = false;
        {
            std::lock_guard write(_write_mutex);
            if (size_t(stream) < _ended.size())
                _ended[size_t(stream)] = true;
            all = true;
            for (size_t i = 0; i < _inputs.size(); ++i)
                if (_inputs[i]->IsConnected() && !_ended[i])
                    all = false;
            if (all && !_failed) {
                // Streams that end without a single sample still get a file, so it has to be begun
                // here before it can be finished.
                if (!_started)
                    Start();
                if (_started && !_finished)
                    _finished = _writer.Finish();
                // The index and the final headers are written last: a file whose end could not
                // be written is no file, and the graph hears of it before the end.
                if (!_started || !_finished)
                    _failed = true;
                if (_failed)
                    NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
            }
        }
        // Passed on after the mutex is released, so the downstream call does not hold up the
        // writing state. It also goes out after a failure, once the error event has been sent.
        if (all && _output.IsConnected())
            _output.GetConnected()->EndOfStream();
    }

private:
    // The list of ended flags grows together with the inputs, so an index is good for both. The
    // new pin version tells those enumerating the pins that their list is out of date.
    void AddInput() {
        const int index = int(_inputs.size());
        const std::u16string name = u"Input " + std::u16string(1, char16_t(u'0' + index % 10));
        _inputs.push_back(std::make_unique<MuxInput>(this, &_lock, index, name.c_str()));
        _ended.push_back(false);
        IncrementPinVersion();
    }


    // Builds the stream list from the connected inputs and begins the file. Callers hold the write
    // mutex, as the slots, the writer and the flags change here.
    bool Start() {
        IStream* stream = _output.Stream();
        if (!stream)
            return false;
        std::vector<AviWriter::Stream> streams;
        // Maps inputs to streams of the file, which have no gaps. If input 0 is free and inputs 1
        // and 2 carry video and sound, the slots are -1, 0 and 1.
        _slot_of.assign(_inputs.size(), -1);
        DWORD usec = 0;
        for (size_t i = 0; i < _inputs.size(); ++i) {
            if (!_inputs[i]->IsConnected())
                continue;
            const CMediaType& mt = _inputs[i]->CurrentMediaType();
            AviWriter::Stream s;
            if (mt.majortype == MEDIATYPE_Video && mt.formattype == FORMAT_VideoInfo &&
                mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
                const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
                s.type = kVids;
                s.handler = vih->bmiHeader.biCompression;
                // Without a usable frame time 400000 units of 100 nanoseconds are assumed, 25
                // pictures a second.
                REFERENCE_TIME frame = vih->AvgTimePerFrame > 0 ? vih->AvgTimePerFrame : 400000;
                uint32_t scale = 1, rate = 1;
                AviFrameRate(frame, scale, rate);
                s.scale = scale;
                s.rate = rate;
                s.width = vih->bmiHeader.biWidth;
                s.height = vih->bmiHeader.biHeight;
                // Copies everything from the bitmap header to the end of the block, so that data
                // following the header reaches the file with it.
                s.format.assign(mt.pbFormat + offsetof(VIDEOINFOHEADER, bmiHeader),
                                mt.pbFormat + mt.cbFormat);
                // The first picture stream sets the frame time for the whole file, in
                // microseconds: 400000 becomes 40000.
                if (!usec)
                    usec = DWORD(frame / 10);
            } else if (mt.majortype == MEDIATYPE_Audio && mt.formattype == FORMAT_WaveFormatEx &&
                       mt.cbFormat >= 16) {
                const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
                s.type = kAuds;
                // For PCM the rate over the scale gives samples per second: 176400 bytes a second
                // in blocks of 4 make 44100. The floor of 1 keeps both from being zero.
                s.scale = std::max<WORD>(1, wave->nBlockAlign);
                s.rate = std::max<DWORD>(1, wave->nAvgBytesPerSec);
                s.sample_size =
                    wave->wFormatTag == WAVE_FORMAT_PCM ? std::max<WORD>(1, wave->nBlockAlign) : 0;
                if (!s.sample_size) {
                    // Compressed sound: one chunk is one frame of the codec.
                    s.scale = 1;
                    s.rate = std::max<DWORD>(1, wave->nSamplesPerSec);
                }
                s.format.assign(mt.pbFormat, mt.pbFormat + mt.cbFormat);
            } else if (mt.majortype == MEDIATYPE_Interleaved) {
                s.type = kIavs;
                s.handler = MakeFourCC('d', 'v', 's', 'd');
                s.scale = 1;
                s.rate = 25;
                s.format.assign(mt.pbFormat, mt.pbFormat + mt.cbFormat);
                if (!usec)
                    usec = 40000;
            } else {
                // The slot stays at -1, and samples of this input are dropped when they arrive.
                continue;
            }
            // Taken before the stream is added, when the list's size is the index the stream is
            // about to get.
            _slot_of[i] = int(streams.size());
            streams.push_back(std::move(s));
        }
        // Cleared before the writer can call back, so that a refusal from an earlier run is not
        // reported for this one.
        _write_error = S_OK;
        // Every write seeks to its own offset first, which lets the writer return to headers
        // already written. A short write counts as failure but records no reason, so the event
        // then carries the general error.
        auto write = [this, stream](uint64_t offset, const void* data, uint32_t size) {
            LARGE_INTEGER at{LONGLONG(offset)};
            if (FAILED(stream->Seek(at, STREAM_SEEK_SET, nullptr)))
                return false;
            ULONG written = 0;
            const HRESULT hr = stream->Write(data, size, &written);
            if (FAILED(hr))
                _write_error = hr;
            return SUCCEEDED(hr) && written == size;
        };
        _started = _writer.Begin(write, std::move(streams), usec);
        _finished = false;
        // Later samples are then refused at once instead of trying to begin the file again.
        if (!_started)
            _failed = true;
        return _started;
    }

    // Shared with the pins by address, and declared before them so that it outlives them.
    CCritSec _lock;
    MuxOutput _output;
    std::vector<std::unique_ptr<MuxInput>> _inputs;
    // Guards the writer, the slots and the flags below. Pausing and stopping take it after the
    // filter lock, so code that holds it must not go on to wait for that lock.
    std::mutex _write_mutex;
    AviWriter _writer;
    std::vector<int> _slot_of;
    std::vector<bool> _ended;
    bool _started = false;
    bool _finished = false;
    bool _failed = false;
    bool _closed = false;  // stopped: the file takes no more chunks
    HRESULT _write_error = S_OK;  // the last write's refusal
};

MuxInput::MuxInput(AviMux* mux, CCritSec* lock, int index, LPCWSTR name)
    : CBaseInputPin("avi mux input", mux, lock, nullptr, name), _mux(mux), _index(index) {}

// Accepts the same three kinds of format that the file's start knows how to describe. Video and
// sound are judged by their format block, whatever the subtype.
HRESULT MuxInput::CheckMediaType(const CMediaType* mt) {
    if (mt->majortype == MEDIATYPE_Video && mt->formattype == FORMAT_VideoInfo)
        return S_OK;
    if (mt->majortype == MEDIATYPE_Audio && mt->formattype == FORMAT_WaveFormatEx)
        return S_OK;
    if (mt->majortype == MEDIATYPE_Interleaved && mt->subtype == MEDIASUBTYPE_dvsd)
        return S_OK;
    return S_FALSE;
}

HRESULT MuxInput::CompleteConnect(IPin* pin) {
    const HRESULT hr = CBaseInputPin::CompleteConnect(pin);
    // Only a completed connection uses up the free input, so a failed one adds no pin.
    if (SUCCEEDED(hr))
        _mux->InputConnected();
    return hr;
}

HRESULT MuxInput::Receive(IMediaSample* sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    // Anything but plain success from the base class, such as a refusal during a flush, ends here,
    // and the sample does not reach the file.
    if (hr != S_OK)
        return hr;
    // Preroll samples only prepare decoders for the start position and are not meant to be shown,
    // so they are accepted but left out of the file.
    if (sample->IsPreroll() == S_OK)
        return S_OK;
    return _mux->Write(_index, sample);
}

HRESULT MuxInput::EndOfStream() {
    // An end that arrives while the pin is not streaming is not counted, so it cannot finish the
    // file early.
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    _mux->EndOfStream(_index);
    return S_OK;
}

}  // namespace

HRESULT CreateAviMux(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<AviMux>(outer, iid, object);
}

}  // namespace fw
