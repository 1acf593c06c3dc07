/*
 * Turns MPEG audio bytes into timed stereo PCM samples. AppendInput puts bytes into _collector,
 * MoveFrame moves one frame at a time into _frame_buffer, and DecodeFromFrameBuffer hands that
 * buffer to _core. Receive and Drain drive these steps for the graph and attach times, while
 * Process drives them for a caller with its own buffers and keeps no times. Init or ParseFormat
 * must have succeeded before Process. The steps steer each other by their S_STREAM_ results, and
 * _end_marker cuts the input where it ends or its sample rate changes.
 */
#include "filters/mpeg/audio_decoder_filter.h"

#include <algorithm>
#include <cstring>

#include "platform/graph/graph.h"
#include "platform/object/memory.h"
#include "platform/object/property_pages.h"

namespace fw::mpeg {
namespace {

constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;
constexpr WORD kMpegTag = 0x50;
constexpr size_t kWaveFormatBytes = 18;

bool IsMpaSubtype(const GUID& subtype) {
    return subtype == MEDIASUBTYPE_MPEG1Payload || subtype == MEDIASUBTYPE_MPEG1AudioPayload ||
           subtype == MEDIASUBTYPE_MPEG2_AUDIO;
}

// Both sizes are checked before the cast to MPEG1WAVEFORMAT: cbSize is only the block's own claim,
// cbFormat is its length. The 18 bytes of WAVEFORMATEX and 22 extra ones make the 40 that the
// structure takes.
bool IsAcceptedInput(const AM_MEDIA_TYPE& mt) {
    if (mt.majortype != MEDIATYPE_Audio || !IsMpaSubtype(mt.subtype) || mt.formattype != FORMAT_WaveFormatEx ||
        mt.pbFormat == nullptr || mt.cbFormat < sizeof(WAVEFORMATEX)) {
        return false;
    }
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    if (wave->wFormatTag != kMpegTag || wave->cbSize < 22 || mt.cbFormat < sizeof(MPEG1WAVEFORMAT)) return false;
    if (wave->nSamplesPerSec != 32000 && wave->nSamplesPerSec != 44100 && wave->nSamplesPerSec != 48000) return false;
    const auto* mpeg = reinterpret_cast<const MPEG1WAVEFORMAT*>(mt.pbFormat);
    return mpeg->fwHeadLayer == 1 || mpeg->fwHeadLayer == 2 || mpeg->fwHeadLayer == 4;
}


bool SameWave(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
           a.nAvgBytesPerSec == b.nAvgBytesPerSec && a.nBlockAlign == b.nBlockAlign &&
           a.wBitsPerSample == b.wBitsPerSample && a.cbSize == b.cbSize;
}

}  // namespace

HRESULT CreateAudioDecoderFilter(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<CMPADecoder>(outer, iid, object);
}

CMPADecoder::CMPADecoder(IUnknown* outer, HRESULT* hr)
    : CDynTransformFilter("Talverne MPEG Layer-1/2 Audio Decoder", outer, CLSID_TalverneMpaDecoder),
      CPersistStream(outer, hr) {}

CMPADecoder::~CMPADecoder() { _core.Close(); }

HRESULT CMPADecoder::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == ISpecifyPropertyPages::kIid) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    if (iid == IPersistStream::kIid) return GetInterface(static_cast<IPersistStream*>(this), object);
    if (iid == IGetSetParam::kIid || iid == tlvnSeqCD::IStreamTrans::kIid) {
        return GetInterface(static_cast<tlvnSeqCD::IStreamTrans*>(this), object);
    }
    return CDynTransformFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT CMPADecoder::GetPages(CAUUID* pages) {
    return ListOnePage(pages, CLSID_MPADecProp);
}

// The new selection reaches the core only through the next Init, since the core takes a format
// only while closed; frames decoded until then keep the old one.
HRESULT CMPADecoder::SetParam(LONG id, LONG value) {
    if (id != Cmd_MpaChannelSelect || value < 0 || value > 2) return E_INVALIDARG;
    _channels = ChannelSelection(value);
    SetDirty(TRUE);
    return S_OK;
}

HRESULT CMPADecoder::GetParam(LONG id, LONG* value) {
    if (value == nullptr) return E_POINTER;
    if (id != Cmd_MpaChannelSelect) return E_INVALIDARG;
    *value = LONG(_channels);
    return S_OK;
}

// Stores the selection as four bytes, lowest first, whatever the machine's byte order: kRight, 2,
// becomes 02 00 00 00. A short write that reports success is turned into STG_E_MEDIUMFULL.
HRESULT CMPADecoder::WriteToStream(IStream* stream) {
    const int32_t value = int32_t(_channels);
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(uint32_t(value) >> (8 * i));
    ULONG written = 0;
    const HRESULT hr = stream->Write(bytes, sizeof bytes, &written);
    return FAILED(hr) ? hr : (written == sizeof bytes ? S_OK : STG_E_MEDIUMFULL);
}

HRESULT CMPADecoder::ReadFromStream(IStream* stream) {
    uint8_t bytes[4];
    ULONG read = 0;
    const HRESULT hr = stream->Read(bytes, sizeof bytes, &read);
    if (FAILED(hr)) return hr;
    if (read != sizeof bytes) return E_FAIL;
    int32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= int32_t(uint32_t(bytes[i]) << (8 * i));
    // A stored selection this filter does not know plays both channels.
    _channels = value >= 0 && value <= 2 ? ChannelSelection(value) : ChannelSelection::kBoth;
    return S_OK;
}

// The stream transform.

HRESULT CMPADecoder::GetInfo(int* frame_bytes, int* variable_size, int* pcm_bytes, int* reserved) {
    return _core.GetInfo(frame_bytes, variable_size, pcm_bytes, reserved);
}

// Sets the collector up once per filter object. _collector_open is never cleared, so later calls
// return at once and bytes already gathered survive; ParseFormat depends on this when it calls
// Init in mid-stream.
HRESULT CMPADecoder::OpenCollector() {
    if (_collector_open) return S_OK;
    if (_collector._readers > 0) return E_STREAM_FAIL;
    if (_collector._capacity < kCollectorSize && _collector.Reserve(kCollectorSize) == nullptr) return E_STREAM_FAIL;
    _collector._parser = &_parser;
    if (FAILED(_collector.Reset())) return E_STREAM_FAIL;
    _appended = 0;
    _collector_open = true;
    return S_OK;
}

// Opens the core for a pair of formats and resets the frame buffer, end marker and frame count,
// but leaves collected bytes and times alone. The output rate must equal the input's, as nothing
// here resamples. _output_format changes only after the core has opened, so a failed call keeps
// the old one, though the core may by then be closed.
HRESULT CMPADecoder::Init(const void* input_format, LONG input_size, const void* output_format, LONG output_size,
                          int64_t first_frame) {
    if (FAILED(OpenCollector())) return E_STREAM_FAIL;
    if (input_format == nullptr || output_format == nullptr || input_size < LONG(sizeof(MPEG1WAVEFORMAT)) ||
        output_size < LONG(kWaveFormatBytes)) {
        return E_STREAM_INVALIDARG;
    }
    MPEG1WAVEFORMAT input{};
    std::memcpy(&input, input_format, sizeof input);
    WAVEFORMATEX output{};
    std::memcpy(&output, output_format, kWaveFormatBytes);
    if (input.wfx.cbSize < 22 || input.wfx.wFormatTag != kMpegTag || output.wFormatTag != WAVE_FORMAT_PCM ||
        output.nChannels != 2 || output.wBitsPerSample != 16 || output.nSamplesPerSec != input.wfx.nSamplesPerSec) {
        return E_STREAM_INVALIDARG;
    }
    if (_core.IsOpen()) _core.Close();
    if (FAILED(_core.SetFormat(&input, _channels))) return E_INVALIDARG;
    const HRESULT hr = _core.Open();
    if (FAILED(hr)) return hr;
    _output_format = output;
    _end_marker = -1;
    _frame_fill = 0;
    _frames_buffered = 0;
    _frame_counter = first_frame;
    int pcm_bytes = 0;
    _core.GetInfo(nullptr, nullptr, &pcm_bytes, nullptr);
    _samples_per_frame = pcm_bytes / 4;
    return S_OK;
}

// A null argument means the end of the input: the marker goes to the count of bytes so far, and a
// second such call does not move it. While a marker is set no bytes are taken, so position and
// length stay put and the caller still holds the data that follows.
HRESULT CMPADecoder::AppendInput(const BYTE* data, LONG* position, LONG* length) {
    if (data == nullptr || position == nullptr || length == nullptr) {
        if (!EndMarked()) _end_marker = _appended;
        return S_STREAM_OUTPUT_READY;
    }
    if (EndMarked()) return S_STREAM_OUTPUT_READY;
    if (*length <= 0) return S_STREAM_NEED_INPUT;
    size_t n = size_t(*length);
    // MakeRoom gets n by pointer, and position and length move by its value afterwards; whatever
    // length still shows has to be offered again.
    if (_collector.MakeRoom(&n) == E_FAIL) return S_STREAM_NEED_INPUT;
    if (n > 0 && SUCCEEDED(_collector.Append(data + *position, n))) {
        *position += LONG(n);
        *length -= LONG(n);
        _appended += int64_t(n);
    }
    return S_STREAM_NEED_INPUT;
}

// Appends the next frame to _frame_buffer and reports its position among all appended bytes. S_OK
// means one frame was moved, S_STREAM_NEED_INPUT that none is confirmed yet, S_STREAM_OUTPUT_READY
// that the buffer is full or the marked input has no further whole frame, and S_STREAM_END_PENDING
// that the sample rate changes at the next frame.
HRESULT CMPADecoder::MoveFrame(int64_t* frame_position) {
    tlvnDataParser::FrameDescriptor frame;
    uint32_t next = 0;
    // The collector holds the tail of everything appended: 10000 appended with 1000 stored puts
    // its first byte at 9000. Consume moves this value, so a frame's position is taken before the
    // frame is consumed.
    const auto collected_start = [this] { return _appended - int64_t(_collector.Stored()); };
    if (EndMarked()) {
        // At the end of the input a whole last frame has no successor to confirm it; it is decoded.
        if (_collector.Stored() == 0 ||
            FAILED(_parser.ParseFrame(_collector.Data(), _collector.Stored(), &frame, &next)) ||
            frame.start == nullptr || frame.length == 0) {
            return S_STREAM_OUTPUT_READY;
        }
        const size_t offset = size_t(frame.start - _collector.Data());
        const int64_t end = collected_start() + int64_t(offset + frame.length);
        // A frame that runs past the marker is left alone: with the marker at 5000, one of 576
        // bytes from 4500 would end at 5076.
        if (end > _end_marker || offset + frame.length > _collector.Stored() ||
            _frame_fill + frame.length > kFrameBufferSize) {
            return S_STREAM_OUTPUT_READY;
        }
        if (frame_position != nullptr) *frame_position = collected_start() + int64_t(offset);
        std::memcpy(_frame_buffer + _frame_fill, frame.start, frame.length);
        _frame_fill += frame.length;
        ++_frames_buffered;
        _collector.Consume(int64_t(offset + frame.length));
        return S_OK;
    }
    for (;;) {
        const size_t stored = _collector.Stored();
        if (stored == 0 || FAILED(_parser.ParseFrame(_collector.Data(), stored, &frame, &next)) ||
            frame.start == nullptr || frame.length == 0) {
            // The last four bytes stay because a frame header is four bytes long and may be split
            // between two inputs.
            if (stored > 4) _collector.Consume(int64_t(stored - 4));
            return S_STREAM_NEED_INPUT;
        }
        const size_t offset = size_t(frame.start - _collector.Data());
        // Four bytes beyond the frame are needed to see the next header: a 576-byte frame at
        // offset 100 waits until 680 are stored. Only the bytes before it are dropped, so the next
        // call finds it at offset 0.
        if (offset + frame.length + 4 > stored) {
            _collector.Consume(int64_t(offset));
            return S_STREAM_NEED_INPUT;
        }
        // With no header behind it, the match is taken as a chance sync pattern. Searching on from
        // one byte later still finds a real frame that starts inside the false one.
        if (next == 0) {
            _collector.Consume(int64_t(offset + 1));
            continue;
        }
        if (MpaSampleRate(_parser.header.word) != _output_format.nSamplesPerSec) {
            // After this the collector starts with the first frame of the new rate, so
            // collected_start is exactly where the old stream ends. Frames already in
            // _frame_buffer are still decoded with the old format.
            _collector.Consume(int64_t(offset));
            _end_marker = collected_start();
            return S_STREAM_END_PENDING;
        }
        // Returning before Consume leaves the frame in the collector until the buffer has been
        // decoded.
        if (_frame_fill + frame.length > kFrameBufferSize) return S_STREAM_OUTPUT_READY;
        if (frame_position != nullptr) *frame_position = collected_start() + int64_t(offset);
        std::memcpy(_frame_buffer + _frame_fill, frame.start, frame.length);
        _frame_fill += frame.length;
        ++_frames_buffered;
        _collector.Consume(int64_t(offset + frame.length));
        return S_OK;
    }
}

// Decodes at most one frame and translates the core's result into the codes that the callers'
// loops turn on. left goes in as the bytes available and comes back as those not consumed, which
// are the last ones: with 1152 in the buffer and 576 used, the second half moves to the front.
HRESULT CMPADecoder::DecodeFromFrameBuffer(BYTE* output, size_t* output_position, size_t output_size) {
    size_t left = _frame_fill;
    const int result = _core.DecodeFrame(_frame_buffer, &left, EndMarked(), output, output_position, output_size);
    // Leaving before the move keeps a partial frame in place, so the next bytes join on behind it.
    if (result == kFrameIncomplete || result == kNoFrameFound) return S_STREAM_NEED_INPUT;
    // Keeps the subtraction below from wrapping.
    left = std::min(left, _frame_fill);
    std::memmove(_frame_buffer, _frame_buffer + (_frame_fill - left), left);
    _frame_fill = left;
    switch (result) {
        case kFrameDecoded:
        case kFrameConcealed:
            // A concealed frame counts like a decoded one because it also fills its share of time;
            // without it later frames would start too early.
            ++_frame_counter;
            _frames_output = _frame_counter;
            if (_frames_buffered > 0) --_frames_buffered;
            return S_STREAM_OUTPUT_READY;
        case kEndOfInput:
            // Clearing the marker lets AppendInput take bytes again. Bytes still collected lie
            // behind the marker and may begin a stream of another rate, hence
            // S_STREAM_END_PENDING.
            _end_marker = -1;
            _frame_fill = 0;
            _frames_buffered = 0;
            return _collector.Stored() > 0 ? S_STREAM_END_PENDING : S_OK;
        case kNotOpen:
        case -1003:
            return E_STREAM_FAIL;
        default:
            return S_STREAM_OUTPUT_READY;
    }
}

// Searches for the first frame confirmed by a following header and prepares the decoder for its
// rate, without decoding anything. That frame stays first in the collector, where the next
// MoveFrame finds it. If none is confirmed the result is S_STREAM_NEED_INPUT, and the next call
// goes on with the bytes kept.
HRESULT CMPADecoder::ParseFormat(const BYTE* data, LONG* position, LONG* length, void* output_format,
                                 LONG output_size, int64_t first_frame) {
    if (data == nullptr || position == nullptr || length == nullptr || output_format == nullptr || output_size <= 17) {
        return E_STREAM_INVALIDARG;
    }
    if (FAILED(OpenCollector())) return E_STREAM_FAIL;
    bool confirmed = false;
    tlvnDataParser::FrameDescriptor frame;
    uint32_t next = 0;
    for (;;) {
        AppendInput(data, position, length);
        for (;;) {
            const size_t stored = _collector.Stored();
            if (stored == 0 || FAILED(_parser.ParseFrame(_collector.Data(), stored, &frame, &next)) ||
                frame.start == nullptr || frame.length == 0) {
                if (stored > 4) _collector.Consume(int64_t(stored - 4));
                break;
            }
            const size_t offset = size_t(frame.start - _collector.Data());
            if (offset + frame.length + 4 > stored) {
                _collector.Consume(int64_t(offset));
                break;
            }
            if (next != 0) {
                _collector.Consume(int64_t(offset));
                confirmed = true;
                break;
            }
            _collector.Consume(int64_t(offset + 1));
        }
        if (confirmed || *length <= 0 || EndMarked()) break;
    }
    if (!confirmed) return S_STREAM_NEED_INPUT;
    MPEG1WAVEFORMAT input{};
    HRESULT hr = _parser.header.ToMpegFormat(&input);
    if (FAILED(hr)) return hr;
    const DWORD rate = MpaSampleRate(_parser.header.word);
    // At an unchanged rate the core stays open and keeps its synthesis state; only the frame count
    // is set anew.
    if (_core.IsOpen() && rate == _output_format.nSamplesPerSec) {
        _frame_counter = first_frame;
        _detected_format = _output_format;
    } else {
        // This pair comes from the frame header and replaces what the connected type claimed. Init
        // keeps the collector, and with it the frame just found.
        const WAVEFORMATEX output = PcmWaveFormat(rate, 16, 2);
        _core.Close();
        hr = Init(&input, sizeof input, &output, sizeof output, first_frame);
        if (FAILED(hr)) return hr;
        _input_format = input;
        _detected_format = output;
    }
    std::memcpy(output_format, &_detected_format, kWaveFormatBytes);
    return S_OK;
}

// Writes as many whole frames as fit while the input lasts. There must be room for at least one
// behind output_position. In layer II, 10000 bytes take two frames of 4608; a third would need
// 13824.
HRESULT CMPADecoder::Process(const BYTE* data, LONG* position, LONG* length, BYTE* output, LONG* output_position,
                             LONG output_size, int64_t* frames) {
    if (output == nullptr || output_position == nullptr) return E_STREAM_INVALIDARG;
    if (!_collector_open) return E_STREAM_WRONG_STATE;
    int pcm_bytes = 0;
    if (FAILED(_core.GetInfo(nullptr, nullptr, &pcm_bytes, nullptr))) return E_STREAM_WRONG_STATE;
    if (*output_position < 0 || output_size - *output_position < pcm_bytes) return E_STREAM_INVALIDARG;
    size_t out = size_t(*output_position);
    HRESULT hr = DecodeFromFrameBuffer(output, &out, size_t(output_size));
    for (;;) {
        if (hr == S_STREAM_NEED_INPUT) {
            AppendInput(data, position, length);
            const HRESULT moved = MoveFrame(nullptr);
            // The other results, S_STREAM_END_PENDING among them, go on to decoding, which first
            // uses up the buffer and then reports the end itself.
            if (moved == S_STREAM_NEED_INPUT || FAILED(moved)) {
                hr = moved;
                break;
            }
            hr = DecodeFromFrameBuffer(output, &out, size_t(output_size));
            continue;
        }
        if (hr == S_STREAM_OUTPUT_READY && LONG(out) + pcm_bytes <= output_size) {
            hr = DecodeFromFrameBuffer(output, &out, size_t(output_size));
            continue;
        }
        break;
    }
    *output_position = LONG(out);
    if (frames != nullptr) *frames = _frame_counter;
    if (hr == S_STREAM_OUTPUT_READY && length != nullptr && *length == 0) return S_STREAM_OUTPUT_READY_INPUT_DONE;
    return hr;
}

// Byte positions start again at zero here, so the streaming methods empty the time queues along
// with this call; old records would otherwise match the wrong frames.
HRESULT CMPADecoder::Close() {
    _core.Close();
    _collector.Reset();
    _appended = 0;
    _end_marker = -1;
    _frame_fill = 0;
    _frames_buffered = 0;
    return S_OK;
}

// Types.

HRESULT CMPADecoder::CheckInputType(const CMediaType* mt) {
    if (mt == nullptr) return E_POINTER;
    return IsAcceptedInput(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMPADecoder::CheckTransform(const CMediaType* in, const CMediaType* out) {
    if (in == nullptr || out == nullptr) return E_POINTER;
    if (!IsAcceptedInput(*in) || out->majortype != MEDIATYPE_Audio || out->subtype != MEDIASUBTYPE_PCM ||
        out->formattype != FORMAT_WaveFormatEx || out->pbFormat == nullptr || out->cbFormat < kWaveFormatBytes) {
        return E_FAIL;
    }
    const auto* pcm = reinterpret_cast<const WAVEFORMATEX*>(out->pbFormat);
    const auto* mpeg = reinterpret_cast<const WAVEFORMATEX*>(in->pbFormat);
    if (pcm->wFormatTag != WAVE_FORMAT_PCM || pcm->nChannels != 2 || pcm->wBitsPerSample != 16 ||
        pcm->nSamplesPerSec != mpeg->nSamplesPerSec) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CMPADecoder::GetMediaType(int position, CMediaType* mt) {
    if (mt == nullptr) return E_POINTER;
    if (m_pInput == nullptr || !m_pInput->IsConnected()) return E_UNEXPECTED;
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    const auto* mpeg = reinterpret_cast<const WAVEFORMATEX*>(m_pInput->CurrentMediaType().pbFormat);
    if (mpeg == nullptr) return E_UNEXPECTED;
    const WAVEFORMATEX pcm = PcmWaveFormat(mpeg->nSamplesPerSec, 16, 2);
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&MEDIASUBTYPE_PCM);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    mt->SetTemporalCompression(FALSE);
    mt->SetSampleSize(pcm.nBlockAlign);
    if (!mt->SetFormat(reinterpret_cast<const BYTE*>(&pcm), sizeof pcm)) return E_OUTOFMEMORY;
    return S_OK;
}

HRESULT CMPADecoder::SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) {
    if (mt == nullptr) return E_POINTER;
    if (direction == PINDIR_INPUT) {
        if (!IsAcceptedInput(*mt)) return E_UNEXPECTED;
        // This fixed-size copy relies on IsAcceptedInput having checked that cbFormat covers a
        // whole MPEG1WAVEFORMAT.
        std::memcpy(&_input_format, mt->pbFormat, sizeof _input_format);
        return S_OK;
    }
    if (mt->formattype != FORMAT_WaveFormatEx || mt->pbFormat == nullptr || mt->cbFormat < kWaveFormatBytes) {
        return E_UNEXPECTED;
    }
    WAVEFORMATEX pcm{};
    std::memcpy(&pcm, mt->pbFormat, kWaveFormatBytes);
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    _output_format = pcm;
    _detected_format = pcm;
    return S_OK;
}

// Streaming.

void CMPADecoder::EmptyQueues() {
    _input_times.clear();
    _input_media_times.clear();
    _frame_times.clear();
    _frame_media_times.clear();
}

// The -1 in _offset makes the next Receive set a new time base. The counts go to zero with it
// because DeliverOutput derives its times from all of them.
void CMPADecoder::ResetTimeBase() {
    _offset = -1;
    _last_stop = 0;
    _last_media_stop = 0;
    _frame_counter = 0;
    _frames_output = 0;
    _delivered_samples = 0;
    EmptyQueues();
}

// Opens the core with the negotiated formats, but _format_unknown makes the first Receive check
// them against the real frames. _stopped is cleared only after Init has succeeded.
HRESULT CMPADecoder::StartStreaming() {
    ResetTimeBase();
    Close();
    const HRESULT hr = Init(&_input_format, sizeof _input_format, &_output_format, sizeof _output_format, 0);
    if (FAILED(hr)) return hr;
    _stopped = false;
    _discontinuity_pending = true;
    _format_unknown = true;
    return S_OK;
}

// Receive also calls this after a failure; later samples then come back with S_FALSE until
// StartStreaming or EndFlush clears _stopped. Nothing is drained, so collected bytes are dropped.
HRESULT CMPADecoder::StopStreaming() {
    if (!_stopped) {
        _stopped = true;
        EmptyQueues();
        Close();
    }
    return S_OK;
}

// Turns times given for input bytes into times for frames. A record goes to the first frame that
// starts within its bytes: one covering 1000 to 1499 is taken by a frame at 1200, dropped by one
// at 1500 and left waiting by one at 900. Call it right after MoveFrame, with the position that
// gave.
void CMPADecoder::AdvanceQueues(int64_t frame_position) {
    // MoveFrame has already counted the frame, hence the minus one: with 10 frames decoded and 1
    // buffered it gets number 10, counted from 0. DeliverOutput looks for the same number once
    // _frames_output is 11.
    const int64_t index = _frame_counter + _frames_buffered - 1;
    const auto advance = [&](std::deque<ByteTime>& in, std::deque<FrameTime>& out) {
        while (!in.empty()) {
            const ByteTime& record = in.front();
            if (record.position + int64_t(record.length) <= frame_position) {
                in.pop_front();
            } else if (record.position <= frame_position) {
                out.push_back({index, record.time});
                in.pop_front();
            } else {
                break;
            }
        }
    };
    advance(_input_times, _frame_times);
    advance(_input_media_times, _frame_media_times);
}

HRESULT CMPADecoder::NewOutputSample(IMediaSample** sample) {
    *sample = nullptr;
    return m_pOutput->GetDeliveryBuffer(sample, nullptr, nullptr, 0);
}

// Stamps and delivers the frame just decoded; the caller still releases the sample. Times come
// from the running total of samples, not from added durations, so rounding does not build up: at
// 44100 Hz, 1152 samples last 261224.49 units of 100 ns.
HRESULT CMPADecoder::DeliverOutput(IMediaSample* sample, size_t length) {
    const REFERENCE_TIME rate = std::max<REFERENCE_TIME>(_output_format.nSamplesPerSec, 1);
    sample->SetActualDataLength(LONG(length));
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(_discontinuity_pending);
    _discontinuity_pending = false;
    sample->SetPreroll(FALSE);
    const int64_t frame = _frames_output - 1;
    REFERENCE_TIME start = _delivered_samples * kUnitsPerSecond / rate + _offset;
    // Entries for earlier frames are discarded. One for this frame overrides the counted time, and
    // _offset moves with it: a counted start of 240000 against an entry of 250000 raises _offset
    // by 10000, so the following frames count on from there.
    while (!_frame_times.empty() && _frame_times.front().frame <= frame) {
        if (_frame_times.front().frame == frame && _frame_times.front().time != start) {
            start = _frame_times.front().time;
            _offset = start - _delivered_samples * kUnitsPerSecond / rate;
        }
        _frame_times.pop_front();
    }
    // The new total already includes this frame, so stop falls at its end.
    _delivered_samples = _samples_per_frame * _frames_output;
    REFERENCE_TIME stop = _delivered_samples * kUnitsPerSecond / rate + _offset;
    LONGLONG media_start = _last_media_stop;
    while (!_frame_media_times.empty() && _frame_media_times.front().frame <= frame) {
        if (_frame_media_times.front().frame == frame) media_start = _frame_media_times.front().time;
        _frame_media_times.pop_front();
    }
    LONGLONG media_stop = media_start + (stop - start);
    sample->SetTime(&start, &stop);
    sample->SetMediaTime(&media_start, &media_stop);
    _last_stop = stop;
    _last_media_stop = media_stop;
    return m_pOutput->Deliver(sample);
}

HRESULT CMPADecoder::AdoptOutputType() {
    if (SameWave(_detected_format, reinterpret_cast<const WAVEFORMATEX&>(*m_pOutput->CurrentMediaType().pbFormat))) {
        return S_OK;
    }
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetTemporalCompression(FALSE);
    mt.SetSampleSize(_detected_format.nBlockAlign);
    if (!mt.SetFormat(reinterpret_cast<const BYTE*>(&_detected_format), sizeof _detected_format)) return E_OUTOFMEMORY;
    const HRESULT hr = ChangeOutputFormat(mt);
    if (FAILED(hr)) return hr;
    // Times go on from where the old rate left off.
    const REFERENCE_TIME rate = std::max<REFERENCE_TIME>(_detected_format.nSamplesPerSec, 1);
    // With 441000 samples delivered at 44100 Hz from time 0, _last_stop is 100000000. At 48000 Hz
    // the same count gives only 91875000, so _offset becomes 8125000 and the next start is again
    // 100000000.
    if (_offset >= 0 || _last_stop != 0) _offset = _last_stop - _delivered_samples * kUnitsPerSecond / rate;
    return S_OK;
}

// Delivers what is still buffered when the input ends or breaks off. The marker at the last byte
// received lets MoveFrame take frames that no header follows.
HRESULT CMPADecoder::Drain() {
    if (_format_unknown || !_core.IsOpen()) return S_OK;
    IMediaSample* out = nullptr;
    HRESULT hr = NewOutputSample(&out);
    if (FAILED(hr)) return hr;
    if (!EndMarked()) _end_marker = _appended;
    for (;;) {
        if (_frame_fill == 0) {
            int64_t position = 0;
            if (MoveFrame(&position) == S_OK) AdvanceQueues(position);
        }
        BYTE* buffer = nullptr;
        out->GetPointer(&buffer);
        size_t written = 0;
        hr = DecodeFromFrameBuffer(buffer, &written, size_t(out->GetSize()));
        if (hr == S_STREAM_OUTPUT_READY) {
            hr = DeliverOutput(out, written);
            out->Release();
            out = nullptr;
            if (FAILED(hr)) return hr;
            hr = NewOutputSample(&out);
            if (FAILED(hr)) return hr;
            continue;
        }
        if (hr == S_STREAM_NEED_INPUT) {
            int64_t position = 0;
            if (MoveFrame(&position) == S_OK) {
                AdvanceQueues(position);
                continue;
            }
            hr = S_OK;
        }
        break;
    }
    if (out != nullptr) out->Release();
    return FAILED(hr) ? hr : S_OK;
}

// Takes one input sample and delivers the PCM frames it completes. S_OK is returned where more
// input is needed; the main loop itself ends only on a failure, so the code behind it returns
// S_FALSE.
HRESULT CMPADecoder::Receive(IMediaSample* sample) {
    if (_stopped) return S_FALSE;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    LONG position = 0;
    LONG length = std::max<LONG>(sample->GetActualDataLength(), 0);

    // What came before the gap is delivered first, then detection starts afresh. With a
    // discontinuity still pending, nothing has been delivered since the last one and the drain is
    // left out.
    if (sample->IsDiscontinuity() == S_OK && !_discontinuity_pending) {
        const HRESULT hr = Drain();
        if (FAILED(hr) && hr != VFW_E_NOT_COMMITTED) {
            StopStreaming();
            return S_FALSE;
        }
        _discontinuity_pending = true;
        _format_unknown = true;
    }

    LONGLONG media_start = 0, media_stop = 0;
    if (SUCCEEDED(sample->GetMediaTime(&media_start, &media_stop))) {
        // _appended is read before this sample's bytes are added, so it is the position of the
        // first of them. Recording later would tie the time to the wrong bytes.
        _input_media_times.push_back({_appended, media_start, uint32_t(length)});
    }
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);
    // The first sample after a reset sets the base directly and needs no queue entry; if it has no
    // time, _last_stop serves. Later times are queued until a frame starts within their bytes.
    if (_offset == -1) {
        _offset = _last_stop;
        if (timed == S_OK || timed == VFW_S_NO_STOP_TIME) _offset = start;
    } else if (timed == S_OK || timed == VFW_S_NO_STOP_TIME) {
        _input_times.push_back({_appended, start, uint32_t(length)});
    }

    WAVEFORMATEX detected{};
    if (_format_unknown) {
        // Without a confirmed frame the bytes wait in the collector for the next sample. Passing
        // _frames_output keeps frame numbers running across a format change, which the queued
        // times depend on.
        if (ParseFormat(data, &position, &length, &detected, sizeof detected, _frames_output) != S_OK) return S_OK;
        _format_unknown = false;
        if (FAILED(AdoptOutputType())) {
            StopStreaming();
            return S_FALSE;
        }
    }

    IMediaSample* out = nullptr;
    HRESULT hr = NewOutputSample(&out);
    const auto decode = [&]() -> HRESULT {
        BYTE* buffer = nullptr;
        out->GetPointer(&buffer);
        size_t written = 0;
        const HRESULT result = DecodeFromFrameBuffer(buffer, &written, size_t(out->GetSize()));
        out->SetActualDataLength(LONG(written));
        return result;
    };
    if (SUCCEEDED(hr)) hr = decode();
    while (SUCCEEDED(hr)) {
        if (hr == S_STREAM_NEED_INPUT) {
            AppendInput(data, &position, &length);
            int64_t frame_position = 0;
            const HRESULT moved = MoveFrame(&frame_position);
            if (FAILED(moved)) {
                hr = moved;
                break;
            }
            if (moved == S_STREAM_NEED_INPUT) {
                out->Release();
                return S_OK;
            }
            // With other results no frame was moved, and the position would be meaningless.
            if (moved == S_OK) AdvanceQueues(frame_position);
            hr = decode();
        } else if (hr == S_STREAM_OUTPUT_READY) {
            hr = DeliverOutput(out, size_t(out->GetActualDataLength()));
            out->Release();
            // Cleared at once, because a failed delivery leaves the loop and the check behind it
            // would release the sample again.
            out = nullptr;
            if (FAILED(hr)) break;
            hr = NewOutputSample(&out);
            if (SUCCEEDED(hr)) hr = decode();
        } else {
            // A new sample rate, or the end of what the old one left: decode on in the new format.
            _discontinuity_pending = true;
            out->Release();
            out = nullptr;
            if (ParseFormat(data, &position, &length, &detected, sizeof detected, _frames_output) != S_OK) {
                _format_unknown = true;
                return S_OK;
            }
            hr = AdoptOutputType();
            if (SUCCEEDED(hr)) hr = NewOutputSample(&out);
            if (SUCCEEDED(hr)) hr = decode();
        }
    }
    if (out != nullptr) out->Release();
    // VFW_E_NOT_COMMITTED says the output allocator was decommitted, as on a stop or flush, so it
    // is not treated as a decoding failure.
    if (FAILED(hr) && hr != VFW_E_NOT_COMMITTED) StopStreaming();
    return S_FALSE;
}

// Drain has to deliver the remaining frames before the base class handles the end. Afterwards no
// samples are taken until a flush or a new start.
HRESULT CMPADecoder::EndOfStream() {
    if (!_stopped) {
        Drain();
        EmptyQueues();
        Close();
        _stopped = true;
    }
    return CDynTransformFilter::EndOfStream();
}

// The base call comes before the lock: a Receive blocked downstream could hold the lock until the
// flush frees it, and waiting for it first would deadlock.
HRESULT CMPADecoder::BeginFlush() {
    const HRESULT hr = CDynTransformFilter::BeginFlush();
    // Downstream flushes now, so a sample still in Receive returns soon; its state is ours after.
    CAutoLock receive(&m_csReceive);
    if (!_stopped) {
        EmptyQueues();
        Close();
        _stopped = true;
    }
    return hr;
}

// Init does not empty the collector; BeginFlush or an earlier stop has done that through Close. In
// a stopped filter only the time base and flags are reset, and StartStreaming opens the core
// later.
HRESULT CMPADecoder::EndFlush() {
    CAutoLock receive(&m_csReceive);
    ResetTimeBase();
    // The filter's state decides: a flush while paused or running goes on decoding afterwards.
    if (!IsStopped()) {
        const HRESULT hr = Init(&_input_format, sizeof _input_format, &_output_format, sizeof _output_format, 0);
        if (FAILED(hr)) return hr;
        _stopped = false;
    }
    _discontinuity_pending = true;
    _format_unknown = true;
    return CDynTransformFilter::EndFlush();
}

}  // namespace fw::mpeg
