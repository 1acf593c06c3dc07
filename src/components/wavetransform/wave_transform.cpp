/*
 * Turns a stream of PCM samples into the bytes of a WAV file. The first media sample makes Receive
 * send a header with zero sizes; the sound follows it, and Finish sends the header again at
 * position 0 with the real sizes. Each output sample carries its byte range in the file as its
 * media time, so whatever takes the output must write by position, not in order of arrival.
 * StartStreaming must run before the first sample, since it takes the format and clears the
 * counters. The seeking methods report progress from the byte count and set the stop at which the
 * file is finished early.
 */
#include "components/wavetransform/wave_transform.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/graph/transform.h"
#include "platform/object/class_factory.h"

namespace fw::wavetransform {

namespace {

// The largest data chunk a RIFF size field can describe.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;
constexpr LONG kOutputBufferBytes = 65536;
constexpr LONGLONG kUnits = 10000000;  // media time per second

// Low byte first, as RIFF requires, whatever the byte order of the machine.
void Put16(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}
// Low byte first as well: 48000 (0xBB80) is stored as 80 BB 00 00.
void Put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

class WaveTransform final : public CTransformFilter, public IMediaSeeking {
public:
    WaveTransform(IUnknown* outer, HRESULT* hr) : CTransformFilter(kFilterName, outer, CLSID_WaveTransform) {
        if (hr) *hr = S_OK;
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IMediaSeeking::kIid) return GetInterface(static_cast<IMediaSeeking*>(this), object);
        return CTransformFilter::NonDelegatingQueryInterface(iid, object);
    }

    // ---- Types ------------------------------------------------------------------------------------
    HRESULT CheckInputType(const CMediaType* mt) override {
        // A PCM format block may end before cbSize, so 16 bytes are enough here, and the copy
        // below takes no more than the block holds.
        if (!mt || *mt->Type() != MEDIATYPE_Audio || *mt->FormatType() != FORMAT_WaveFormatEx ||
            mt->FormatLength() < sizeof(WAVEFORMATEX) - sizeof(WORD) || !mt->Format())
            return VFW_E_TYPE_NOT_ACCEPTED;
        WAVEFORMATEX wave{};
        std::memcpy(&wave, mt->Format(), std::min<size_t>(sizeof(wave), mt->FormatLength()));
        // StartStreaming, the header and the frame arithmetic rely on these checks; a zero
        // nBlockAlign would make the remainder in Receive divide by zero.
        if (wave.wFormatTag != WAVE_FORMAT_PCM || wave.nChannels == 0 || wave.nSamplesPerSec == 0 ||
            wave.nBlockAlign == 0 || (wave.wBitsPerSample != 8 && wave.wBitsPerSample != 16 &&
                                      wave.wBitsPerSample != 24 && wave.wBitsPerSample != 32))
            return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    }
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        if (!in || !out) return E_POINTER;
        // The output pin carries the input's PCM type unchanged, although the bytes sent are those
        // of a WAV file.
        return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        if (!m_pInput->IsConnected()) return E_UNEXPECTED;
        *mt = m_pInput->CurrentMediaType();
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        // Each value asked for by the other side is only ever raised, so a larger request stands.
        request->cBuffers = std::max<LONG>(request->cBuffers, 4);
        request->cbBuffer = std::max<LONG>(request->cbBuffer, kOutputBufferBytes);
        request->cbAlign = std::max<LONG>(request->cbAlign, 1);
        ALLOCATOR_PROPERTIES actual{};
        const HRESULT hr = allocator->SetProperties(request, &actual);
        if (FAILED(hr)) return hr;
        // DeliverHeader writes the whole header into one buffer without checking its size, so an
        // allocator with smaller buffers is refused here.
        return actual.cbBuffer < LONG(kHeaderBytes) ? E_FAIL : S_OK;
    }

    // ---- Streaming --------------------------------------------------------------------------------
    HRESULT StartStreaming() override {
        CAutoLock lock(&_position_lock);
        // Copies the 16 bytes that CheckInputType guarantees; cbSize may lie beyond the block, so
        // it is set by hand.
        std::memcpy(&_wave, m_pInput->CurrentMediaType().Format(), sizeof(WAVEFORMATEX) - sizeof(WORD));
        _wave.cbSize = 0;
        _data_bytes = 0;
        _header_sent = false;
        _ended = false;
        // Must follow the copy of the format. A stop set before the format was known gave no byte
        // limit, and it is turned into one here. The stop itself outlasts a run, unlike the
        // counters above.
        _stop_bytes = StopBytes();
        return S_OK;
    }

    HRESULT Receive(IMediaSample* sample) override {
        CAutoLock receive(&m_csReceive);
        // Once the file is finished, S_FALSE tells the sender that no more samples are wanted.
        if (_ended) return S_FALSE;
        if (m_pInput->SampleProps()->dwStreamId != AM_STREAM_MEDIA) return S_OK;
        HRESULT hr = S_OK;
        if (!_header_sent) {
            hr = DeliverHeader();
            if (FAILED(hr)) return hr;
            _header_sent = true;
        }
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data))) return E_POINTER;
        uint64_t length = uint64_t(std::max<LONG>(sample->GetActualDataLength(), 0));
        // Without the cap of kMaxDataBytes the sizes in the header would not fit their 32-bit
        // fields.
        const uint64_t limit = std::min(_stop_bytes, kMaxDataBytes);
        bool reached = false;
        // Reaching the limit exactly counts too, so the file is finished with this sample and does
        // not wait for another.
        if (_data_bytes + length >= limit) {
            length = limit - _data_bytes;
            reached = true;
        }
        uint64_t done = 0;
        while (done < length) {
            IMediaSample* out = nullptr;
            hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
            if (FAILED(hr)) return hr;
            // With 65536 bytes of room and frames of 6 bytes, 65532 are used and the last 4 stay
            // empty.
            const uint64_t room = uint64_t(out->GetSize());
            // Whole sample frames only, so that a cut never splits one.
            uint64_t count = std::min(length - done, room - room % _wave.nBlockAlign);
            // A buffer smaller than one frame leaves a count of 0, and the loop would never end;
            // in that case the frame is split.
            if (count == 0) count = std::min(length - done, room);
            BYTE* target = nullptr;
            out->GetPointer(&target);
            std::memcpy(target, data + done, size_t(count));
            // DeliverAt gives up the sample whether or not delivery succeeds, so out must not be
            // used after this call.
            hr = DeliverAt(out, LONGLONG(kHeaderBytes + _data_bytes), LONG(count));
            if (FAILED(hr)) return hr;
            {
                // Held for the addition alone, so that position queries from other threads need
                // not wait for a delivery. The count grows only after a successful delivery, which
                // keeps failed buffers out of the header's sizes.
                CAutoLock lock(&_position_lock);
                _data_bytes += count;
            }
            done += count;
            // A success code other than S_OK, such as S_FALSE, means downstream wants no more; the
            // copying stops and the file is finished with what was sent.
            if (hr != S_OK) {
                reached = true;
                break;
            }
        }
        if (reached) {
            hr = Finish();
            return FAILED(hr) ? hr : S_FALSE;
        }
        return S_OK;
    }

    // Does nothing if Receive has already finished the file at the stop. If no sample ever came,
    // Finish still sends a header with a data size of 0.
    HRESULT EndOfStream() override {
        CAutoLock receive(&m_csReceive);
        if (_ended) return S_OK;
        return Finish();
    }

    // Only passes the flush on. The byte count and _ended stay as they are, so sound arriving
    // afterwards continues at the same file offset.
    HRESULT BeginFlush() override {
        return m_pOutput->DeliverBeginFlush();
    }

    // ---- IMediaSeeking: the time of the written sound -------------------------------------------------
    HRESULT GetCapabilities(DWORD* capabilities) override {
        if (!capabilities) return E_POINTER;
        *capabilities = AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos;
        return S_OK;
    }
    // S_OK if everything asked for is supported, S_FALSE if only part is, E_FAIL if nothing is.
    // Asking for the current position and the duration leaves the current position and returns
    // S_FALSE.
    HRESULT CheckCapabilities(DWORD* capabilities) override {
        if (!capabilities) return E_POINTER;
        const DWORD ours = AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos;
        const DWORD asked = *capabilities;
        *capabilities &= ours;
        return *capabilities == asked ? S_OK : (*capabilities ? S_FALSE : E_FAIL);
    }
    HRESULT IsFormatSupported(const GUID* format) override {
        if (!format) return E_POINTER;
        return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
    }
    HRESULT QueryPreferredFormat(GUID* format) override {
        if (!format) return E_POINTER;
        *format = TIME_FORMAT_MEDIA_TIME;
        return S_OK;
    }
    HRESULT GetTimeFormat(GUID* format) override { return QueryPreferredFormat(format); }
    HRESULT IsUsingTimeFormat(const GUID* format) override { return IsFormatSupported(format); }
    HRESULT SetTimeFormat(const GUID* format) override {
        if (!format) return E_POINTER;
        return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
    }
    HRESULT GetDuration(LONGLONG*) override { return E_NOTIMPL; }
    HRESULT GetStopPosition(LONGLONG* stop) override {
        if (!stop) return E_POINTER;
        CAutoLock lock(&_position_lock);
        *stop = _stop;
        return S_OK;
    }
    HRESULT GetCurrentPosition(LONGLONG* current) override {
        if (!current) return E_POINTER;
        CAutoLock lock(&_position_lock);
        *current = TimeOfBytes(_data_bytes);
        return S_OK;
    }
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                              const GUID* source_format) override {
        if (!target) return E_POINTER;
        // A null format stands for the one in use, which is media time, so the conversion is a
        // plain copy.
        const bool media_in = !source_format || *source_format == TIME_FORMAT_MEDIA_TIME;
        const bool media_out = !target_format || *target_format == TIME_FORMAT_MEDIA_TIME;
        if (!media_in || !media_out) return E_INVALIDARG;
        *target = source;
        return S_OK;
    }
    // The current position can only be set to 0 (the start of the file); the stop to any time.
    HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override {
        CAutoLock lock(&_position_lock);
        const DWORD current_mode = current_flags & AM_SEEKING_PositioningBitsMask;
        const DWORD stop_mode = stop_flags & AM_SEEKING_PositioningBitsMask;
        // Checked before the stop is touched, so a refused current position changes nothing. An
        // accepted 0 is not stored and does not rewind the count; StartStreaming does that.
        if (current_mode != AM_SEEKING_NoPositioning) {
            if (!current) return E_POINTER;
            if (current_mode != AM_SEEKING_AbsolutePositioning || *current != 0) return E_INVALIDARG;
        }
        if (stop_mode != AM_SEEKING_NoPositioning) {
            if (!stop) return E_POINTER;
            LONGLONG value = *stop;
            if (stop_mode == AM_SEEKING_RelativePositioning || stop_mode == AM_SEEKING_IncrementalPositioning)
                value += _stop;
            if (value < 0) return E_INVALIDARG;
            _stop = value;
            // Keeps the byte limit in step with _stop. Before the first StartStreaming the format
            // is empty and this yields no limit.
            _stop_bytes = StopBytes();
        }
        if ((current_flags & AM_SEEKING_ReturnTime) && current) *current = TimeOfBytes(_data_bytes);
        if ((stop_flags & AM_SEEKING_ReturnTime) && stop) *stop = _stop;
        return S_OK;
    }
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override {
        CAutoLock lock(&_position_lock);
        if (current) *current = TimeOfBytes(_data_bytes);
        if (stop) *stop = _stop;
        return S_OK;
    }
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override {
        CAutoLock lock(&_position_lock);
        if (earliest) *earliest = 0;
        if (latest) *latest = TimeOfBytes(_data_bytes);
        return S_OK;
    }
    HRESULT SetRate(double rate) override { return rate == 1.0 ? S_OK : E_INVALIDARG; }
    HRESULT GetRate(double* rate) override {
        if (!rate) return E_POINTER;
        *rate = 1.0;
        return S_OK;
    }
    HRESULT GetPreroll(LONGLONG* preroll) override {
        if (!preroll) return E_POINTER;
        *preroll = 0;
        return S_OK;
    }

private:
    // Bytes of sound up to the stop, in whole sample frames; no limit before the format is known.
    uint64_t StopBytes() const {
        // Both callers hold _position_lock. A stop of 15000000 (1.5 s) at 44100 Hz with 4-byte
        // frames gives 66150 frames, or 264600 bytes. Rounding is done on frames, before the
        // multiplication, so the result is always a multiple of nBlockAlign.
        if (_stop == kNoStop || _wave.nAvgBytesPerSec == 0 || _wave.nBlockAlign == 0) return UINT64_MAX;
        const long double frames = (long double)_stop * _wave.nSamplesPerSec / kUnits;
        return uint64_t(frames + 0.5L) * _wave.nBlockAlign;
    }
    LONGLONG TimeOfBytes(uint64_t bytes) const {
        // The rate is zero until the first StartStreaming, and CheckInputType lets a zero rate
        // through. Otherwise 88200 bytes at 176400 bytes per second give 5000000, half a second.
        if (_wave.nAvgBytesPerSec == 0) return 0;
        return LONGLONG((long double)bytes * kUnits / _wave.nAvgBytesPerSec + 0.5L);
    }

    // Takes over the caller's reference to the sample. The position is a byte offset in the file,
    // passed on as media time; the stream times are cleared, so the sample carries no presentation
    // time.
    HRESULT DeliverAt(IMediaSample* out, LONGLONG position, LONG length) {
        out->SetActualDataLength(length);
        LONGLONG end = position + length;
        out->SetMediaTime(&position, &end);
        out->SetTime(nullptr, nullptr);
        out->SetSyncPoint(TRUE);
        const HRESULT hr = m_pOutput->Deliver(out);
        out->Release();
        return hr;
    }

    // The header with the sizes of the sound written so far.
    HRESULT DeliverHeader() {
        IMediaSample* out = nullptr;
        HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr)) return hr;
        BYTE* head = nullptr;
        out->GetPointer(&head);
        const uint32_t data = uint32_t(_data_bytes);
        std::memcpy(head, "RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes but includes the pad byte, which the data
        // size below does not. For 1001 bytes of sound and a 44-byte header it is 36 + 1001 + 1 =
        // 1038, and the data size is 1001.
        Put32(head + 4, kHeaderBytes - 8 + data + (data & 1));
        std::memcpy(head + 8, "WAVEfmt ", 8);
        // The fmt chunk is the six fields that follow, 16 bytes in all, without cbSize.
        Put32(head + 16, 16);
        Put16(head + 20, _wave.wFormatTag);
        Put16(head + 22, _wave.nChannels);
        Put32(head + 24, _wave.nSamplesPerSec);
        Put32(head + 28, _wave.nAvgBytesPerSec);
        Put16(head + 32, _wave.nBlockAlign);
        Put16(head + 34, _wave.wBitsPerSample);
        std::memcpy(head + 36, "data", 4);
        Put32(head + 40, data);
        return DeliverAt(out, 0, LONG(kHeaderBytes));
    }

    // Writes the final header (and the pad byte of an odd data chunk), then ends the stream.
    HRESULT Finish() {
        // Set first, so that a failure below is not retried by a later sample or by EndOfStream.
        _ended = true;
        HRESULT hr = S_OK;
        // Chunks in RIFF are padded to an even length. The pad byte goes right after the sound and
        // is not added to _data_bytes, so the data size stays the true one.
        if (_data_bytes & 1) {
            IMediaSample* out = nullptr;
            hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
            if (SUCCEEDED(hr)) {
                BYTE* pad = nullptr;
                out->GetPointer(&pad);
                pad[0] = 0;
                hr = DeliverAt(out, LONGLONG(kHeaderBytes + _data_bytes), 1);
            }
        }
        if (SUCCEEDED(hr)) hr = DeliverHeader();
        if (FAILED(hr)) {
            // A failure here also goes to the graph as an event, and downstream then gets no end
            // of stream from this call.
            NotifyEvent(EC_ERRORABORT, hr, 0);
            return hr;
        }
        return m_pOutput->DeliverEndOfStream();
    }

    // Also the value reported as the stop position while none has been set.
    static constexpr LONGLONG kNoStop = INT64_MAX;

    // Guards the stop and the byte count between the streaming thread and callers of the seeking
    // methods. Receive takes it while holding m_csReceive, so code that holds this lock must not
    // go on to take m_csReceive.
    CCritSec _position_lock;
    // All zero until the first StartStreaming, which StopBytes and TimeOfBytes test for.
    WAVEFORMATEX _wave{};
    LONGLONG _stop = kNoStop;
    uint64_t _stop_bytes = UINT64_MAX;
    // Sound delivered in this run, without the header or the pad byte.
    uint64_t _data_bytes = 0;
    bool _header_sent = false;
    bool _ended = false;
};

constexpr const char* kModuleFile = "WaveTransform.ax";
// This table, the record and the registration each use the one before, so their order matters.
const ClassEntry kClasses[] = {{CLSID_WaveTransform, kFilterName, CreateWaveTransform}};
const ModuleRecord kModule{kModuleFile, kClasses, {}};
const ModuleRegistration kRegistration{kModule};

}  // namespace

HRESULT CreateWaveTransform(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<WaveTransform>(outer, iid, object);
}

const ModuleRecord& WaveTransformModule() {
    return kModule;
}

}  // namespace fw::wavetransform
