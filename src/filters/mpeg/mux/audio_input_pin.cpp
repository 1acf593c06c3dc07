/*
 * Takes MPEG audio into the multiplexer and writes it out as program stream or transport stream
 * packets. Bytes arrive through Receive or, in push mode, through Push; QueueBytes appends them to
 * the cache and CutFrames turns them into frame records that carry sample positions. On the output
 * side InitStream must come first, then Prepare, then BeginStream, and after that GetUrgency rates
 * the stream while the packet writers take frames from the front of the queue. The queue lock
 * guards the cache, frame records and time marks that both sides share. PtsOf turns sample
 * positions into 90 kHz time stamps, and StartFrame moves their reference point when the format
 * changes.
 */
#include "filters/mpeg/mux/audio_input_pin.h"

#include <algorithm>

#include "common/codec/mpa_header.h"
#include "filters/mpeg/mux/mux_filter.h"
#include "filters/mpeg/mux/output_pin.h"
#include "platform/system/clock.h"

namespace fw::mpeg {

namespace {

constexpr uint32_t kVcdTrailingZeros = 20;
constexpr uint32_t kVcdMinimumHeader = 13;
constexpr uint32_t kMaxHeaderStuffing = 7;
// In 90 kHz ticks, so about 0.89 s.
constexpr int64_t kSvcdLookAhead = 80000;
constexpr uint32_t kDefaultBitRate = 224000;

bool IsMpegAudioSubtype(const GUID& subtype) {
    return subtype == MEDIASUBTYPE_MPEG1Payload || subtype == MEDIASUBTYPE_MPEG1AudioPayload ||
           subtype == MEDIASUBTYPE_MPEG2_AUDIO;
}

}  // namespace

CMPEGMuxAudioInputPin::CMPEGMuxAudioInputPin(CMPEGMux* filter, HRESULT* hr, LPCWSTR name)
    : CMPEGMuxInputPin("CMPEGMuxAudioInputPin", filter, hr, name) {}

CMPEGMuxAudioInputPin::~CMPEGMuxAudioInputPin() = default;

// A value is stored when its low byte is 0 or lies in 0xC0-0xDF, the MPEG audio stream ids; other
// values and ids are ignored, still with S_OK. The whole value is kept, but InitStream uses just
// the low byte: 0x1C0 gives stream id 0xC0.
HRESULT CMPEGMuxAudioInputPin::Params::SetParam(LONG id, LONG value) {
    const uint32_t low = uint32_t(value) & 0xFF;
    if (id == kMuxProgramNumber && (value == 0 || low == 0 || (low >= 0xC0 && low <= 0xDF)))
        _pin->_requested_id = value;
    return S_OK;
}

HRESULT CMPEGMuxAudioInputPin::Params::GetParam(LONG id, LONG* value) {
    if (!value)
        return E_POINTER;
    if (id == kMuxProgramNumber)
        *value = _pin->_requested_id;
    return S_OK;
}

HRESULT CMPEGMuxAudioInputPin::CheckFormat(const AM_MEDIA_TYPE& mt, LONG preset) const {
    if (mt.majortype != MEDIATYPE_Audio || !IsMpegAudioSubtype(mt.subtype) || mt.formattype != FORMAT_WaveFormatEx ||
        !mt.pbFormat || mt.cbFormat < sizeof(WAVEFORMATEX))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    // Tag 0x50 with 22 extra bytes announces an MPEG1WAVEFORMAT, so the block must really be that
    // long before its extra fields are read.
    if (format->wFormatTag == 0x50 && format->cbSize == 22 && mt.cbFormat < sizeof(MPEG1WAVEFORMAT))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // These two presets take MPEG-1 Layer II at 44.1 kHz and nothing else. The header's layer
    // field counts backwards: 3 is Layer I, 2 is Layer II, 1 is Layer III.
    if (preset == LONG(kSubVcd) || preset == LONG(kSubSvcd)) {
        uint32_t header = 0;
        if (FAILED(WaveFormatToMpaHeader(format, &header)) || MpaGet(header, kMpaId) != 1 ||
            MpaGet(header, kMpaLayer) != 2 || MpaSampleRate(header) != 44100)
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT CMPEGMuxAudioInputPin::SetMediaType(const CMediaType* mt) {
    HRESULT hr = CheckMediaTypeImpl(mt);
    if (FAILED(hr))
        return hr;
    hr = CBaseInputPin::SetMediaType(mt);
    if (FAILED(hr))
        return hr;
    // Just the common part is kept; what the extra fields say about the stream goes into _header,
    // from which the bit rate and layer are read later.
    std::memcpy(&_format, mt->pbFormat, sizeof(WAVEFORMATEX));
    _header = 0;
    WaveFormatToMpaHeader(reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat), &_header);
    _parser = &_mpa;
    _mpa.header.word = _header;
    {
        // The cache is shared with the packet writers, so the parser is swapped and the cache
        // reset under the queue lock.
        CAutoLock lock(&_queue.lock);
        _queue.cache._parser = _parser;
        _queue.cache.Reset();
    }
    _time.SetRate(1, _format.nSamplesPerSec ? _format.nSamplesPerSec : 1);
    return S_OK;
}

HRESULT CMPEGMuxAudioInputPin::CompleteConnect(IPin* receive_pin) {
    const HRESULT hr = CBaseInputPin::CompleteConnect(receive_pin);
    if (SUCCEEDED(hr))
        _mux->EnsureFreeAudioPin();
    return hr;
}

// The pin gives itself up when it is not active and at least two audio pins are free, so one free
// pin remains for the next connection. Nothing of the pin is touched after DestroyPin.
bool CMPEGMuxAudioInputPin::OnLastOuterRelease() {
    if (IsActivePin() || _mux->AudioPins().FreePinCount() < 2)
        return false;
    _mux->DestroyPin(this);
    return true;
}

void CMPEGMuxAudioInputPin::PrepareCollector(tlvnMPEG::IBufferSink* sink) {
    {
        CAutoLock lock(&_queue.lock);
        // Bytes already in the cache are kept, and then its size is left alone too.
        if (_queue.cache.Stored() == 0) {
            _queue.cache.Reset();
            // Room for 160 seconds at the stream's bit rate, taken as at least 32000 bit/s: 224000
            // bit/s gives 4,480,000 bytes.
            const size_t wanted = size_t(std::max<uint32_t>(GetBitRate(), 32000)) * 160 / 8;
            if (_queue.cache._capacity < wanted)
                _queue.cache.Reserve(wanted);
            _queue.cache._parser = _parser;
        }
        _marks.clear();
    }
    NewSegment(0, MAX_TIME, 1.0);
    _queue.Begin(sink);
    _prepared = false;
    _discontinuity = false;
    _pts_correction = _reference_sample = _last_assigned = _push_base = 0;
}

// Call with `hold` locked; it is released during each wait for room and is locked again on return.
// S_FALSE means that a flush or stop came during a wait, and an engine error is passed on. In both
// cases the bytes appended so far stay in the cache, so the caller must not send the same data
// again.
HRESULT CMPEGMuxAudioInputPin::QueueBytes(const uint8_t* data, size_t length, CCritSec* hold) {
    while (length > 0) {
        {
            CAutoLock lock(&_queue.lock);
            size_t room = length;
            _queue.cache.MakeRoom(&room);
            room = std::min(room, length);
            if (room > 0) {
                _queue.cache.Append(data, room);
                _queue.bytes_in += int64_t(room);
                data += room;
                length -= room;
                // Cutting after each piece gives the engine whole frames to take, which is what
                // frees room for the rest of a long buffer.
                CutFrames(false);
            }
        }
        _mux->Event().Set();
        if (length == 0)
            break;
        // The cache is full: wait for the engine to take frames, without holding the pin.
        hold->Unlock();
        ::Sleep(1);
        hold->Lock();
        // The state may have changed while the lock was free, so it is checked again before
        // anything more is appended.
        if (IsFlushing() || !_queue.started)
            return S_FALSE;
        // A stopped engine takes nothing more.
        if (FAILED(_mux->EngineError()))
            return _mux->EngineError();
    }
    return S_OK;
}

// Call with the queue lock held. Parsing resumes at cache_cut, an absolute stream position; less
// cache_base it is the offset into the bytes now stored. An incomplete frame stays uncut until
// more bytes come, unless `final` is set, when whatever is left of it becomes a short last frame.
void CMPEGMuxAudioInputPin::CutFrames(bool final) {
    auto& cache = _queue.cache;
    for (;;) {
        const uint64_t offset = _queue.cache_cut - _queue.cache_base;
        if (offset >= cache.Stored())
            break;
        const uint8_t* start = cache.Data() + offset;
        const size_t available = cache.Stored() - size_t(offset);
        tlvnDataParser::FrameDescriptor frame;
        uint32_t next = 0;
        if (!_parser || FAILED(_parser->ParseFrame(start, available, &frame, &next)) || !frame.start) {
            // A sequence end code (00 00 01 B7) between frames is stepped over, as the parser
            // finds no frame there and cutting would stop for good.
            if (available >= 4 && start[0] == 0 && start[1] == 0 && start[2] == 1 && start[3] == 0xB7) {
                _queue.cache_cut += 4;
                continue;
            }
            break;
        }
        // The parser may find the frame further on than the cut; the bytes before it are skipped,
        // since the cut then moves to the frame's end.
        const uint64_t frame_offset = offset + uint64_t(frame.start - start);
        uint32_t length = frame.length;
        const size_t after = cache.Stored() - size_t(frame_offset);
        if (length == 0 || after < length) {
            if (!final || after == 0)
                break;
            length = uint32_t(after);
        }
        FrameRecord record;
        record.cache_position = _queue.cache_base + frame_offset;
        record.size = length;
        record.samples = frame.samples;
        record.sample_position = _queue.sample_cut;
        record.extra = _mpa.header.word;
        // A frame whose header differs from the stream's so far starts a new format.
        const bool new_format = _queue._frames.empty() ? record.extra != _header || _queue.sample_cut == 0
                                                       : record.extra != _queue._frames.back().extra;
        // WritePsPacket reads type 1 as the sign to repeat the P-STD fields, while StartFrame acts
        // on new_format and clears it. The two are therefore kept separately.
        record.type = new_format ? 1 : 0;
        record.sync = record.new_format = new_format;
        // A time mark that holds the frame's first byte re-anchors it.
        while (!_marks.empty() && _marks.front().position + _marks.front().bytes <= record.cache_position &&
               _marks.front().position < record.cache_position)
            _marks.pop_front();
        if (!_marks.empty() && _marks.front().position <= record.cache_position) {
            // The mark is made relative to the last format change, as _reference_sample is added
            // back below. The extra 100 units (10 microseconds) keep a time that was cut to whole
            // units on its own sample: at 48 kHz sample 1 is at 208.33 units, and 208 alone is
            // 0.998 of a sample, but 308 is 1.48.
            int64_t t = _marks.front().time - TicksToTime(_pts_correction) + 100;
            t = std::max<int64_t>(t, 0);
            int64_t samples = t;
            _time.TimeToFrame(&samples);
            const int64_t position = _reference_sample + samples;
            // A mark may move the sound forward but never back, so positions keep rising. A frame
            // whose mark gives an earlier or equal position keeps the one counted from the frames
            // before it.
            if (position > _last_assigned) {
                record.sample_position = position;
                _last_assigned = position;
                _queue.sample_cut = position;
            }
            // The mark is used up even when it moved nothing; one mark anchors at most one frame.
            _marks.pop_front();
        }
        _queue.cache_cut = record.cache_position + length;
        // The cut has already passed such a frame, so it is dropped without being parsed again.
        if (record.samples == 0 || record.size == 0)
            continue;
        // The next frame follows directly by count: a 1152-sample frame at position 4608 puts the
        // next at 5760, unless a mark moves it.
        _queue.sample_cut = record.sample_position + record.samples;
        _last_assigned = std::max(_last_assigned, record.sample_position);
        _queue.Append(record);
    }
}

// Accepts samples outside push mode. The receive lock is held for the whole call except while
// QueueBytes waits for room.
HRESULT CMPEGMuxAudioInputPin::Receive(IMediaSample* sample) {
    CAutoLock lock(&_receive_lock);
    if (_mux->PushMode() || !_parser)
        return VFW_E_WRONG_STATE;
    if (_end_of_stream)
        return VFW_E_SAMPLE_REJECTED_EOS;
    if (IsFlushing())
        return S_FALSE;
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const long length = sample->GetActualDataLength();
    if (!data || length <= 0)
        return S_OK;
    const uint8_t* from = data;
    size_t size = size_t(length);
    if (sample->IsDiscontinuity() == S_OK || _discontinuity) {
        // Resume at the next frame start; nothing is taken until one is found.
        const uint8_t* sync = FindMpaFrameStart(from, &size);
        if (!sync) {
            _discontinuity = true;
            return S_OK;
        }
        from = sync;
        _discontinuity = false;
    }
    REFERENCE_TIME start = 0, stop = 0;
    if (sample->IsSyncPoint() == S_OK && SUCCEEDED(sample->GetTime(&start, &stop)) && _mux->Setting(kMuxMce)) {
        CAutoLock queue(&_queue.lock);
        // The mark names the stream position at which the sample's first byte will be stored. It
        // has to be in place before QueueBytes, which cuts the frames that look for it.
        _marks.push_back({_queue.cache_base + _queue.cache.Stored(), start, uint32_t(size)});
    }
    return QueueBytes(from, size, &_receive_lock);
}

HRESULT CMPEGMuxAudioInputPin::OnEndOfStream() {
    {
        // The output lock is taken before the queue lock; keep that order, as taking them the
        // other way round on another thread could deadlock.
        CAutoLock out(_mux->Output().Lock());
        CAutoLock queue(&_queue.lock);
        CutFrames(true);
        // If MarkLast answers true the stream ends here; otherwise `end` is set by the packet
        // writer that takes the frame marked last.
        if (_queue.MarkLast())
            end = true;
    }
    _mux->Event().Set();
    return S_OK;
}

HRESULT CMPEGMuxAudioInputPin::SetOwner(tlvnMPEG::IBufferSink* owner) {
    if (!_mux->PushMode())
        return VFW_E_WRONG_STATE;
    PrepareCollector(owner);
    _push_started = true;
    return S_OK;
}

// Works in push mode, after SetOwner. A buffer is handed back through give_back both on refusal
// and once its bytes are queued, and the caller gets the result of QueueBytes, not that of the
// hand-back.
HRESULT CMPEGMuxAudioInputPin::Push(const uint8_t* data, const tlvnMPEG::PushDescriptor* info) {
    if (!_mux->PushMode())
        return VFW_E_WRONG_STATE;
    auto give_back = [&](HRESULT hr) {
        CAutoLock queue(&_queue.lock);
        _queue.GiveBack(data);
        return hr;
    };
    if (!_mux->Running() || !_push_started)
        return give_back(VFW_E_WRONG_STATE);
    if (!info)
        return give_back(E_POINTER);
    CAutoLock lock(&_receive_lock);
    // A push without data moves time on instead: `frames` samples are added to _push_base and the
    // sum becomes a mark for the next frame. At 48 kHz, 48000 samples put that mark at 1 s. The
    // byte count ~0u keeps the mark valid however far on the next frame starts.
    if (!data) {
        if (info->frames > 0) {
            CAutoLock queue(&_queue.lock);
            _push_base += info->frames;
            int64_t t = _push_base;
            _time.FrameToTime(&t);
            _marks.push_back({_queue.cache_base + _queue.cache.Stored(), t, ~0u});
        }
        return S_OK;
    }
    if (info->type != 1 && info->type != tlvnMPEG::kPushAudio)
        return give_back(E_INVALIDARG);
    const uint32_t mode = info->flags & 15;
    if (mode == 2 || mode == 6)
        return give_back(E_INVALIDARG);
    const HRESULT hr = QueueBytes(data, info->length, &_receive_lock);
    give_back(S_OK);
    return hr;
}

// Input stream contract ----------------------------------------------------------------------------

uint32_t CMPEGMuxAudioInputPin::GetBitRate() {
    const uint32_t rate = MpaBitRate(_header);
    return rate ? rate : kDefaultBitRate;
}

// The length of one frame in 90 kHz ticks, rounded to the nearest: 1152 samples make 2160 ticks at
// 48 kHz and 2351 at 44.1 kHz. Layer code 3 is Layer I, with 384 samples.
uint32_t CMPEGMuxAudioInputPin::FrameTicks() const {
    const uint32_t samples = MpaGet(_header, kMpaLayer) == 3 ? 384 : 1152;
    const uint32_t rate = _format.nSamplesPerSec ? _format.nSamplesPerSec : 48000;
    return uint32_t((int64_t(samples) * 90000 + rate / 2) / rate);
}

HRESULT CMPEGMuxAudioInputPin::InitStream() {
    if (!_parser)
        return E_FAIL;
    const MuxState& st = _mux->State();
    stream_id = uint32_t(_requested_id) & 0xFF;
    first_packet = true;
    end = false;
    pstd_scale = 0;
    // The size is in units of 128 bytes, so 32 stands for 4096 bytes and the 27 below for 3456.
    pstd_size = 32;
    _entry1 = EsEntry{};
    _entry2 = EsEntry{};
    pid = 0;
    if (st.family == kFamilyTransport) {
        _entry1.layer = MpaGet(_header, kMpaLayer);
        switch (st.subformat) {
        case kSubMtrm:
            pid = 4098;
            pstd_size = 27;
            _entry1.identifier_length = 3;
            _entry1.component_tag = 16;
            break;
        case kSubTshv:
            pid = 2068;
            pstd_size = 27;
            _entry1.identifier_length = 3;
            _entry1.component_tag = 16;
            // A second PID makes GetEsInfoLength and WriteEsInfo add a second entry to the
            // program's stream list.
            _entry2.pid = 2069;
            _entry2.audio_descriptor_length = 3;
            _entry2.identifier_length = 3;
            break;
        case kSubTsmv:
            pid = 2068;
            break;
        default:
            break;
        }
        _entry1.pid = pid;
    }
    uint32_t size = pstd_size * 128;
    // Leaves a margin of 4 percent in the modelled buffer: 4096 bytes become 3932. The P-STD size
    // written to the headers stays the full one.
    if (_mux->Setting(kMuxVariableRate) || st.subformat == kSubSvcd)
        size = size * 96 / 100;
    buffer.Reset(size);
    // Lets BeginStream run once more for this stream.
    last_packet_end = kNotStarted;
    _prepared = false;
    return S_OK;
}

// Fails until a frame is queued or the stream has ended, and can then be called again; once it
// succeeds, further calls do nothing until InitStream.
HRESULT CMPEGMuxAudioInputPin::Prepare() {
    if (_prepared)
        return S_OK;
    CAutoLock lock(&_queue.lock);
    if (_queue._frames.empty() && !end)
        return E_FAIL;
    MuxState& st = _mux->State();
    if (st.family == kFamilyTransport) {
        // A PID that InitStream left at 0 comes from the stream id: 0xC0 gives 4288.
        if (pid == 0)
            pid = _entry1.pid = stream_id + 4096;
        if (st.program.pcr_pid == 0)
            st.program.pcr_pid = pid;
        // WriteTsPacket puts the clock reference into this pin's own packets at each frame start,
        // so no separate one is scheduled.
        if (pid == st.program.pcr_pid)
            st.next_pcr = kNever;
    }
    const int64_t rate = GetBitRate();
    // How long before the first time stamp sending starts: one frame plus the time a full payload
    // lasts, but no more than 90 percent of the buffer or one second. The factor 720000 is 8 bits
    // times 90000 ticks. At 224000 bit/s and 48 kHz with a payload of 2000 bytes, it is 2160 +
    // 6428 = 8588 ticks, below the 11847 that a 4096-byte buffer allows.
    start_delay = FrameTicks();
    if (st.max_payload != kUnlimited)
        start_delay += int64_t(st.max_payload) * 720000 / rate;
    start_delay = std::min<int64_t>(start_delay, int64_t(buffer.Size()) * 9 / 10 * 720000 / rate);
    start_delay = std::min<int64_t>(start_delay, 90000);
    _prepared = true;
    return S_OK;
}

HRESULT CMPEGMuxAudioInputPin::BeginStream() {
    if (last_packet_end != kNotStarted)
        return S_OK;
    MuxState& st = _mux->State();
    // Needs the start_delay that Prepare works out. Setting last_packet_end also makes later calls
    // return at once.
    last_packet_end = st.pts_offset - start_delay;
    buffer.Add(last_packet_end, 1);
    if (st.family == kFamilyProgram && st.subformat == kSubVcd) {
        _mux->WritePackWithSystemHeader(this);
        st.bytes_in_pack = 0;
    }
    return S_OK;
}

int64_t CMPEGMuxAudioInputPin::PtsOf(const FrameRecord& frame) const {
    int64_t t = frame.sample_position - _reference_sample;
    // FrameToTime is called on a copy, as this method is const.
    IKALTimeCalcImpl calc = _time;
    calc.FrameToTime(&t);
    return _mux->State().pts_offset + SoundDelay() + _pts_correction + TimeToTicks(t);
}

int64_t CMPEGMuxAudioInputPin::SoundDelay() const {
    const int64_t pictures = _mux->State().sound_delay;
    if (pictures == 0)
        return 0;
    // A decoder's synthesis filter bank gives out each sample 481 samples after the one it was
    // coded from; the sound's time stamps start that much earlier, as other MPEG files' do.
    const int64_t rate = _format.nSamplesPerSec ? _format.nSamplesPerSec : 48000;
    // At 48 kHz the 481 samples round to 902 ticks, so a sound_delay of 3600 becomes 2698.
    return pictures - (481 * 90000 + rate / 2) / rate;
}

// Sets `key`, the stream's claim to the next packet: by default the ticks since its last packet
// ended, replaced by a kKey value in the special cases. As it looks ahead it also enters frames in
// the buffer model, so it changes state and is more than a query.
HRESULT CMPEGMuxAudioInputPin::GetUrgency(int64_t now, int32_t room) {
    const MuxState& st = _mux->State();
    buffer.Drain(now);
    // A packet is planned for at most 70 percent of the buffer, 2867 bytes of 4096.
    room = std::min<int32_t>(room, int32_t(buffer.Size() * 7 / 10));
    const int64_t d = _mux->ScrAt(16 * int64_t(std::max(room, 0)));
    const int e = buffer.Fits(d, uint32_t(std::max(room, 0)));
    const int64_t rate = GetBitRate();
    key = now - last_packet_end;
    if (end) {
        key = kKeyEnded;
        return S_OK;
    }
    if (e == 1) {
        key = kKeyMayNotSend;
        return S_OK;
    }
    if (e == -1)
        key = kKeyAudioUnderflow;
    else if (st.max_payload != kUnlimited && key < -(int64_t(st.max_payload) * 720000 / rate))
        key = kKeyAhead;

    CAutoLock lock(&_queue.lock);
    // Plain PES output has no packet to fill: with more than one frame queued, or after a second
    // without a packet, the key stands.
    if (st.family == kFamilyPes) {
        if (_queue._frames.size() <= 1 && key < 90000)
            key = kKeyWaiting;
        return S_OK;
    }
    if (buffer.CanKeepUp(d, st.mux_rate) == -1)
        key = kKeyAudioUnderflow;
    // Counts down the bytes needed for the next packet. The stream can send once the queued frames
    // cover them, or once the last frame is reached, which may end in a short packet.
    int64_t need = std::max<int64_t>(std::min<int64_t>(st.max_payload, room), st.min_payload);
    bool first_new = true;
    for (FrameRecord& frame : _queue._frames) {
        need -= frame.Remaining();
        if (!frame.started) {
            const int64_t pts = PtsOf(frame);
            // Sound more than the look-ahead early is held back. Testing the first frame not yet
            // entered is enough, as later ones have later time stamps.
            if (st.subformat == kSubSvcd && first_new && pts > now + kSvcdLookAhead) {
                key = kKeyMayNotSend;
                return S_OK;
            }
            first_new = false;
            // The frame counts as started whatever Add answers, so it is not entered twice.
            frame.started = buffer.Add(pts, frame.size) || true;
        }
        if (frame.last)
            return S_OK;
        if (need < 1)
            return S_OK;
    }
    // The queue ran out before the packet was covered: the stream waits for input and counts as
    // starved after one second.
    key = key >= 90000 ? kKeyStarved : kKeyWaiting;
    return S_OK;
}

// Call with the queue lock held, as CutFrames reads the same fields. The order matters: the
// frame's PTS is worked out at the old rate, then the rate changes, and then the correction is set
// so that PtsOf gives the same PTS again. Going from 48 to 44.1 kHz at sample 48000, with no
// offsets, the correction is 90000, and the frame 1152 samples later gets 92351.
void CMPEGMuxAudioInputPin::StartFrame(FrameRecord& frame) {
    if (!frame.new_format)
        return;
    const int64_t pts = PtsOf(frame);
    _mpa.header.word = frame.extra;
    _header = frame.extra;
    if (const uint32_t rate = MpaSampleRate(frame.extra)) {
        _format.nSamplesPerSec = rate;
        _time.SetRate(1, rate);
    }
    _pts_correction = pts - _mux->State().pts_offset - SoundDelay();
    _reference_sample = frame.sample_position;
    frame.new_format = false;
}

// Writes one PES packet within request.size and returns the bytes written, or 0 with no frame
// queued. The sizes are all settled first, because the header, which states the length, goes out
// before the payload.
int32_t CMPEGMuxAudioInputPin::WritePsPacket(PacketRequest& request) {
    MuxState& st = _mux->State();
    const bool vcd = st.subformat == kSubVcd && st.family == kFamilyProgram;
    const uint32_t zeros_after = vcd ? kVcdTrailingZeros : 0;
    CAutoLock lock(&_queue.lock);
    auto& frames = _queue._frames;
    if (frames.empty())
        return 0;

    const bool pstd_always = first_packet || vcd;
    // The PTS of 0 is a placeholder that makes the header's size right; the real one is filled in
    // once the frame is known. -1 means no PTS.
    auto make_header = [&](bool pts, bool pstd) {
        PesHeaderInfo h;
        h.start_code = 0x100 + stream_id;
        h.pts = pts ? 0 : -1;
        if (pstd) {
            h.pstd_scale = pstd_scale;
            h.pstd_size = int32_t(pstd_size);
        }
        return h;
    };
    auto header_size = [&](bool pts, bool pstd) {
        const uint32_t size = _mux->PesHeaderSize(make_header(pts, pstd));
        return vcd ? std::max(size, kVcdMinimumHeader) : size;
    };
    const int64_t size = request.size;
    const int64_t g = request.min_payload;
    const bool align = st.audio_alignment == 1;

    // The packet carries the rest of the frame in progress, then maybe whole frames; the PTS is
    // that of the first frame that starts in it.
    const FrameRecord& front = frames.front();
    const uint32_t rest = front.consumed > 0 ? front.Remaining() : 0;
    bool with_pts = true;
    size_t stamped = 0;
    if (rest > 0) {
        const int64_t room_plain = size - header_size(false, pstd_always) - zeros_after;
        with_pts = false;
        // After the tail of a frame, a new one may start only if the tail is below the minimum
        // payload, alignment is off and a second frame is queued. The larger header with a PTS
        // must also leave room past the tail, or it would stamp a frame that is not in the packet.
        if (!(rest >= room_plain || rest >= g || align || frames.size() < 2)) {
            const bool pstd = pstd_always || frames[1].type == 1;
            if (rest < size - header_size(true, pstd) - zeros_after) {
                with_pts = true;
                stamped = 1;
            }
        }
    }
    const bool pstd = pstd_always || (with_pts && frames[stamped].type == 1);
    const uint32_t header_bytes = header_size(with_pts, pstd);
    const int64_t room = size - header_bytes - zeros_after;
    int64_t payload = 0;
    int64_t zero_fill = 0;
    if (!with_pts) {
        payload = std::min<int64_t>(rest, room);
        if (align && payload == rest && payload < room)
            zero_fill = room - payload;
    } else {
        // With 672-byte frames, room for 2000 bytes and a minimum of 1000, the packet takes two
        // whole frames and 656 bytes of the third. With a minimum of 600, it stops after the first
        // frame.
        for (size_t i = 0; i < frames.size(); ++i) {
            payload += std::min<int64_t>(frames[i].Remaining(), room - payload);
            if (payload >= room)
                break;
            // The stream's last frame ends its packet; without alignment the packet is shortened
            // and the pack padded, as zero bytes after the last frame read as a damaged frame.
            if (i >= stamped && (align || frames[i].last)) {
                if (align) zero_fill = room - payload;
                break;
            }
            if (i == stamped && payload >= g && payload <= std::min<int64_t>(request.max_payload, room))
                break;
        }
    }
    // A shortfall of a few bytes becomes header stuffing, as long as the header's stuffing stays
    // within its limit (a VCD header already has some); more shortens the packet.
    PesHeaderInfo h = make_header(with_pts, pstd);
    const int64_t base_stuffing = int64_t(header_bytes) - _mux->PesHeaderSize(h);
    const int64_t left = room - payload - zero_fill;
    // Without stuffing in the header so far, 5 bytes left over become 5 stuffing bytes, while 8
    // are over the limit and the packet is made 8 bytes shorter.
    const int64_t stuffing = left > 0 && base_stuffing + left <= kMaxHeaderStuffing ? left : 0;
    h.stuffing = uint32_t(header_bytes - _mux->PesHeaderSize(h) + stuffing);
    if (with_pts) {
        StartFrame(frames[stamped]);
        h.pts = PtsOf(frames[stamped]);
    }
    // Taken after h.stuffing is set, so that the total includes it.
    h.total_size = _mux->PesHeaderSize(h) + uint32_t(payload + zero_fill);
    uint32_t written = _mux->WritePesHeader(h);
    first_packet = false;

    int64_t unplaced = payload;
    while (unplaced > 0 && !frames.empty()) {
        FrameRecord& frame = frames.front();
        const uint32_t take = uint32_t(std::min<int64_t>(frame.Remaining(), unplaced));
        written += _mux->WritePayload(_queue.DataOf(frame), take, 0, 0);
        frame.consumed += take;
        unplaced -= take;
        if (frame.Remaining() == 0) {
            // Read before PopFront, which takes the record out of the queue.
            const bool last = frame.last;
            _queue.PopFront();
            if (last)
                end = true;
        }
    }
    if (zero_fill > 0)
        written += _mux->WritePayload(nullptr, 0, uint32_t(zero_fill), 0);
    // A shortened VCD packet is followed by padding, so that the pack still ends in its zeros.
    if (zeros_after > 0 && left > stuffing)
        written += _mux->WritePadding(uint32_t(left - stuffing + zeros_after), zeros_after);
    else if (zeros_after > 0)
        written += _mux->WritePayload(nullptr, 0, zeros_after, 0);
    // Covers a queue that runs empty after the end of the input without a frame marked last.
    if (frames.empty() && _end_of_stream)
        end = true;
    // Only sound bytes count in the buffer model, not headers or zeros.
    buffer.Deliver(uint32_t(payload));
    last_packet_end = std::max(last_packet_end, _mux->ScrAt(0));
    return int32_t(written);
}

// Writes one 188-byte packet, plus a closing one in the case below. Each frame gets a PES packet
// of its own, so a transport packet never holds parts of two frames.
int32_t CMPEGMuxAudioInputPin::WriteTsPacket() {
    MuxState& st = _mux->State();
    CAutoLock lock(&_queue.lock);
    auto& frames = _queue._frames;
    if (frames.empty())
        return 0;
    FrameRecord& frame = frames.front();
    TsPacketInfo info;
    info.pid = pid;
    info.continuity = continuity;
    PesHeaderInfo header;
    const bool starts = frame.consumed == 0;
    if (starts) {
        StartFrame(frame);
        info.unit_start = true;
        header.start_code = 0x100 + stream_id;
        header.aligned = true;
        header.pts = PtsOf(frame);
        if (first_packet) {
            header.pstd_scale = pstd_scale;
            header.pstd_size = int32_t(pstd_size);
        }
        header.total_size = _mux->PesHeaderSize(header) + frame.size;
        if (pid == st.program.pcr_pid) {
            _mux->NewPackScr(96);
            info.pcr = _mux->ScrAt(0);
        }
        // GetUrgency may not have reached this frame yet; it must be in the buffer model before
        // its bytes are delivered.
        if (!frame.started)
            frame.started = buffer.Add(header.pts, frame.size) || true;
    }
    const uint32_t pes = starts ? _mux->PesHeaderSize(header) : 0;
    uint32_t room = 188 - _mux->TsHeaderSize(info) - pes;
    const uint32_t rest = frame.Remaining();
    const bool stuffed = rest < room;
    // The frame's tail is too short for the packet: with 184 bytes of room and 100 left, 84 go to
    // stuffing ahead of the payload.
    if (stuffed) {
        info.stuffing = room - rest;
        // With flags, the stuffing adds to the adaptation field already there.
        while (188 - _mux->TsHeaderSize(info) - pes > rest)
            ++info.stuffing;
        while (188 - _mux->TsHeaderSize(info) - pes < rest)
            --info.stuffing;
        room = rest;
    }
    uint32_t written = _mux->WriteTsHeader(info);
    // The counter has four bits and wraps from 15 to 0.
    continuity = (continuity + 1) & 15;
    if (starts) {
        written += _mux->WritePesHeader(header);
        first_packet = false;
    }
    written += _mux->WritePayload(_queue.DataOf(frame), room, 0, 0);
    frame.consumed += room;
    buffer.Deliver(room);
    bool last = false;
    if (frame.Remaining() == 0) {
        last = frame.last;
        _queue.PopFront();
    }
    if (last) {
        end = true;
        if (stuffed) {
            // The closing packet holds an empty PES packet at its end; the room before it is
            // adaptation stuffing, as bytes after a PES packet would read as more sound.
            PesHeaderInfo empty;
            empty.start_code = 0x100 + stream_id;
            empty.total_size = _mux->PesHeaderSize(empty);
            TsPacketInfo closing;
            closing.pid = pid;
            closing.unit_start = true;
            closing.continuity = continuity;
            // Fills the packet exactly: the plain header's 4 bytes, the stuffing and the empty PES
            // packet add up to 188.
            closing.stuffing = 188 - 4 - empty.total_size;
            continuity = (continuity + 1) & 15;
            written += _mux->WriteTsHeader(closing);
            written += _mux->WritePesHeader(empty);
        }
    }
    last_packet_end = std::max(last_packet_end, _mux->ScrAt(40 * int64_t(written)));
    return int32_t(written);
}

// Must match what WriteEsInfo writes. The fixed part of an entry is 8 + 3 + 13 + 4 + 12 = 40 bits,
// or 5 bytes; a second entry with both descriptors at 3 bytes takes 11.
uint32_t CMPEGMuxAudioInputPin::GetEsInfoLength() {
    uint32_t length = 5 + _entry1.audio_descriptor_length + _entry1.identifier_length;
    if (_entry2.pid && (_entry2.audio_descriptor_length || _entry2.identifier_length))
        length += 5 + _entry2.audio_descriptor_length + _entry2.identifier_length;
    return length;
}

void CMPEGMuxAudioInputPin::WriteEsInfo() {
    auto write = [&](const EsEntry& entry, uint32_t stream_type) {
        _mux->PutEsBits(stream_type, 8);
        _mux->PutEsBits(7, 3);
        _mux->PutEsBits(entry.pid, 13);
        _mux->PutEsBits(15, 4);
        _mux->PutEsBits(entry.audio_descriptor_length + entry.identifier_length, 12);
        if (entry.audio_descriptor_length) {
            // Tag, length and one byte of fields, 3 bytes in all, which is what
            // audio_descriptor_length has to say when it is not 0.
            _mux->PutEsBits(0x03, 8);
            _mux->PutEsBits(1, 8);
            _mux->PutEsBits(0, 1);
            _mux->PutEsBits(0, 1);
            _mux->PutEsBits(entry.layer, 2);
            _mux->PutEsBits(0, 1);
            _mux->PutEsBits(7, 3);
        }
        if (entry.identifier_length) {
            // The stream identifier descriptor, also 3 bytes; it carries the component tag.
            _mux->PutEsBits(0x52, 8);
            _mux->PutEsBits(1, 8);
            _mux->PutEsBits(entry.component_tag, 8);
        }
    };
    write(_entry1, 0x03);
    if (_entry2.pid && (_entry2.audio_descriptor_length || _entry2.identifier_length))
        write(_entry2, 0xA0);
}

}  // namespace fw::mpeg
