/*
 * Turns incoming video into a queue of numbered pictures and writes them out as PES packets in
 * program or transport packets. Receive and Push feed QueueBytes, which copies into the cache and
 * lets CutPictures find the pictures, or QueuePicture, which queues one whole picture by
 * reference; both ways meet in OnPicture. The writing side needs InitStream, Prepare and
 * BeginStream in that order, as each builds on values the one before has set. GetUrgency then
 * rates the need to send and enters pictures in the decoder buffer model, and the two packet
 * writers drain the queue. The queue's lock guards what both sides share.
 */
#include "filters/mpeg/mux/video_input_pin.h"

#include <algorithm>
#include <cmath>

#include "common/codec/media_types.h"
#include "common/codec/video_stream.h"
#include "filters/mpeg/mux/mux_filter.h"
#include "filters/mpeg/mux/output_pin.h"
#include "platform/system/clock.h"

namespace fw::mpeg {

namespace {

// A gap of up to this many bytes at the end of a program stream packet is closed with stuffing in
// the PES header.
constexpr uint32_t kMaxHeaderStuffing = 7;
// In 90 kHz ticks, a little under 0.9 seconds.
constexpr int64_t kSvcdLookAhead = 80000;
constexpr uint8_t kSequenceEnd[4] = {0, 0, 1, 0xB7};

// Whether a picture's slices reach the bottom row of its macroblocks: a picture that a stream's end
// cut before its last row lacks the slices of the rows below the cut. `info` holds the sequence
// the picture belongs to; the picture's own headers complete it.
bool ReachesLastRow(const uint8_t* picture, size_t length, SequenceInfo info, QuantMatrixBlock matrices,
                    bool mpeg2) {
    // Preset to a frame picture, for streams whose headers do not state a structure.
    info.picture_structure = 3;
    ParseVideoHeaders(picture, length, &info, &matrices);
    const int lines = info.vertical_size;
    // Slice start codes number rows up to 0xAF, which is 175 rows of 16 lines, or 2800 lines.
    if (lines <= 0 || lines > 2800)
        return true;  // no size to judge by, or rows that the start code alone does not number
    // A field picture has half the rows, and an interlaced MPEG-2 frame an even number of them.
    // 1080 lines give 34 rows for a field and 68 for a frame; 240 lines of MPEG-1 give 15.
    const int rows = info.picture_structure != 3       ? (lines + 31) / 32
                     : mpeg2 && !info.progressive_sequence ? 2 * ((lines + 31) / 32)
                                                          : (lines + 15) / 16;
    int last = 0;
    // The fourth byte of a slice start code is its row number, so the highest one found tells how
    // far down the picture goes.
    for (size_t i = 0; i + 3 < length; ++i) {
        if (picture[i] == 0 && picture[i + 1] == 0 && picture[i + 2] == 1 && picture[i + 3] >= 0x01 &&
            picture[i + 3] <= 0xAF)
            last = std::max<int>(last, picture[i + 3]);
    }
    return last >= rows;
}

// The picture parameters a connection announces: from its stored sequence header, else from the
// bitmap header and the stated bit rate.
struct Announced {
    SequenceInfo info{};
    QuantMatrixBlock matrices{};
    bool mpeg2 = false;
    int width = 0;
    int height = 0;
    double bit_rate = 0;
};

// False means the type is not video at all. A true result may still come with a size or bit rate
// of zero, which the callers have to deal with.
bool ReadAnnounced(const AM_MEDIA_TYPE& mt, Announced* out) {
    out->mpeg2 = IsMpeg2VideoType(mt);
    if (!out->mpeg2 && !IsMpeg1VideoType(mt))
        return false;
    const uint8_t* header = nullptr;
    uint32_t length = 0;
    if (SUCCEEDED(SequenceHeaderOf(mt, &header, &length)) && length > 0 &&
        SUCCEEDED(ParseVideoHeaders(header, length, &out->info, &out->matrices)) && out->info.horizontal_size > 0) {
        out->width = out->info.horizontal_size;
        out->height = out->info.vertical_size;
        out->bit_rate = out->info.bit_rate;
        return true;
    }
    if (const BITMAPINFOHEADER* bitmap = BitmapHeaderOf(mt)) {
        out->width = bitmap->biWidth;
        // A bitmap height is negative for top-down images, and only its magnitude counts here.
        out->height = std::abs(bitmap->biHeight);
    }
    // The block's size is checked against the structure before the cast, so that a short format
    // block is not read past its end.
    if (mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER) && mt.formattype == FORMAT_MPEGVideo)
        out->bit_rate = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->dwBitRate;
    else if (mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER2) && mt.formattype == FORMAT_MPEG2Video)
        out->bit_rate = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->dwBitRate;
    return true;
}

// The rate the picture clock runs at, before the extension factor.
void RateOfCode(int code, uint32_t* numerator, uint32_t* denominator) {
    switch (code) {
    case 1: *numerator = 24000, *denominator = 1001; return;
    case 2: *numerator = 24, *denominator = 1; return;
    case 4: *numerator = 30000, *denominator = 1001; return;
    case 5: *numerator = 30, *denominator = 1; return;
    case 6: *numerator = 50, *denominator = 1; return;
    case 7: *numerator = 60000, *denominator = 1001; return;
    case 8: *numerator = 60, *denominator = 1; return;
    // Code 3 and any code not listed run at 25 pictures a second.
    default: *numerator = 25, *denominator = 1; return;
    }
}

}  // namespace

CMPEGMuxVideoInputPin::CMPEGMuxVideoInputPin(CMPEGMux* filter, HRESULT* hr, LPCWSTR name)
    : CMPEGMuxInputPin("CMPEGMuxVideoInputPin", filter, hr, name) {}

CMPEGMuxVideoInputPin::~CMPEGMuxVideoInputPin() = default;

HRESULT CMPEGMuxVideoInputPin::Params::SetParam(LONG id, LONG value) {
    const uint32_t low = uint32_t(value) & 0xFF;
    // Accepts 0 or a value whose low byte is a video stream id, E0 to EF. Anything else leaves the
    // setting as it was, still with S_OK. InitStream uses the low byte alone.
    if (id == kMuxProgramNumber && (value == 0 || (low >= 0xE0 && low <= 0xEF)))
        _pin->_requested_id = value;
    return S_OK;
}

HRESULT CMPEGMuxVideoInputPin::Params::GetParam(LONG id, LONG* value) {
    if (!value)
        return E_POINTER;
    // An id that is not handled here leaves the caller's value untouched and still returns S_OK.
    if (id == kMuxProgramNumber)
        *value = _pin->_requested_id;
    return S_OK;
}

HRESULT CMPEGMuxVideoInputPin::Params::GetParamDouble(LONG id, double* value) {
    if (!value)
        return E_POINTER;
    if (id == kMuxFrameRate)
        *value = _pin->_frame_rate;
    return S_OK;
}

// Compares the announced size and bit rate with what the preset allows. MPEG-1 and MPEG-2 have
// separate rules, and presets not named here accept any size and any rate above zero.
HRESULT CMPEGMuxVideoInputPin::CheckFormat(const AM_MEDIA_TYPE& mt, LONG preset) const {
    Announced a;
    if (!ReadAnnounced(mt, &a))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Every time stamp and start delay is measured at the stream's rate.
    if (a.bit_rate <= 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const uint32_t s = uint32_t(preset);
    if (!a.mpeg2) {
        if (s == kSubVcd || s == kSubDvd) {
            const bool size_ok = a.width == 352 && (a.height == 240 || a.height == 288);
            // The comparison below is "at or above", so a rate of exactly 1152000 or 1856000 still
            // passes.
            const double limit = s == kSubVcd ? 1152001 : 1856001;
            if (!size_ok || a.bit_rate >= limit)
                return VFW_E_TYPE_NOT_ACCEPTED;
        }
        return S_OK;
    }
    // These two presets take MPEG-1 video only.
    if (s == kSubVcd || s == kSubMpeg1)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (s == kSubSvcd) {
        if (a.bit_rate > 2600000 || a.width != 480 || (a.height != 480 && a.height != 576))
            return VFW_E_TYPE_NOT_ACCEPTED;
    } else if (s == kSubDvd) {
        // The small sizes are 352x240 and 352x288; the full ones are 480 or 576 lines at a width
        // of 720, 704 or 352.
        const bool small = a.width == 352 && (a.height == 240 || a.height == 288);
        const bool full = (a.width == 720 || a.width == 704 || a.width == 352) && (a.height == 480 || a.height == 576);
        if (a.bit_rate > 9800000 || !(small || full))
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

void CMPEGMuxVideoInputPin::SetRateFrom(const SequenceInfo& info) {
    RateOfCode(info.frame_rate_code, &_rate_num, &_rate_den);
    // The extension fields hold the factor less one: code 5 with n = 1 and d = 0 gives 60/1, and
    // zeros leave the coded rate as it is.
    _rate_num *= uint32_t(info.frame_rate_extension_n + 1);
    _rate_den *= uint32_t(info.frame_rate_extension_d + 1);
    _frame_rate = double(_rate_num) / double(_rate_den);
    // The denominator goes first here, the reverse of the division above.
    _time.SetRate(_rate_den, _rate_num);
}

HRESULT CMPEGMuxVideoInputPin::SetMediaType(const CMediaType* mt) {
    CAutoLock lock(&_pin_lock);
    HRESULT hr = CBaseInputPin::SetMediaType(mt);
    if (FAILED(hr))
        return hr;
    Announced a;
    if (!ReadAnnounced(*mt, &a))
        return VFW_E_TYPE_NOT_ACCEPTED;
    _sequence = a.info;
    _matrices = a.matrices;
    // A type without a usable sequence header leaves the rate at zero, so the one from the format
    // block stands in. GetBitRate and all delays derived from it depend on this value.
    if (_sequence.bit_rate <= 0)
        _sequence.bit_rate = a.bit_rate;
    _mpeg2 = a.mpeg2;
    SetRateFrom(_sequence);
    // With these subtypes each sample is taken as one whole picture: it is queued by reference,
    // and CutPictures is not used on it.
    _picture_per_sample = mt->subtype == MEDIASUBTYPE_MP2_FOURCC || mt->subtype == MEDIASUBTYPE_MPEG2_VIDEO_FOURCC_RZ;
    return S_OK;
}

HRESULT CMPEGMuxVideoInputPin::CompleteConnect(IPin* receive_pin) {
    const HRESULT hr = CBaseInputPin::CompleteConnect(receive_pin);
    // Each successful connection asks the filter for another free video pin, so that a further
    // stream can be connected.
    if (SUCCEEDED(hr))
        _mux->EnsureFreeVideoPin();
    return hr;
}

bool CMPEGMuxVideoInputPin::OnLastOuterRelease() {
    // The pin stays while it is in use or while it is the only free one left. After DestroyPin the
    // method touches no member.
    if (IsActivePin() || _mux->VideoPins().FreePinCount() < 2)
        return false;
    _mux->DestroyPin(this);
    return true;
}

void CMPEGMuxVideoInputPin::PrepareCollector(tlvnMPEG::IBufferSink* sink) {
    {
        // The lock is held just for the cache and the marks; Begin takes it again by itself.
        CAutoLock lock(&_queue.lock);
        // The cache is resized only while it holds nothing. By rate it gets two seconds of the
        // stream, with 1 Mbit/s as the least: 1000000 / 8 * 2 is 250000 bytes. For whole pictures
        // without a sink it gets at least 112 * 4096, or 458752 bytes.
        if (_queue.cache.Stored() == 0) {
            const size_t by_rate = size_t(std::max(GetBitRate(), 1000000u)) / 8 * 2;
            const size_t wanted =
                _picture_per_sample && !sink ? size_t(std::max(_sequence.vbv_buffer_size, 112)) * 4096 : by_rate;
            if (_queue.cache._capacity < wanted)
                _queue.cache.Reserve(wanted);
        }
        _marks.clear();
    }
    NewSegment(0, MAX_TIME, 100.0);
    _queue.Begin(sink);
    _prepared = false;
    _discontinuity = false;
    _time_offset = _base_number = _last_i_number = _picture_count = 0;
    // One below the first picture number, so that a time mark may still assign number 0 in
    // OnPicture.
    _last_given = -1;
    _stream_position = 0;
    _sequence_end_sent = false;
    _sequence_seen = _end_seen = _no_sequence = false;
}

// S_OK means the stream can be set up, S_FALSE that its sequence header may still come, and E_FAIL
// that it will not come or states no bit rate. A connected pin has its parameters from the media
// type already.
HRESULT CMPEGMuxVideoInputPin::SequenceKnown() {
    if (IsConnected())
        return S_OK;
    CAutoLock lock(&_queue.lock);
    if (_sequence_seen)
        return _sequence.bit_rate > 0 ? S_OK : E_FAIL;
    return _end_seen || _no_sequence ? E_FAIL : S_FALSE;
}

// Reads a picture's headers and fills in its record: type, number, stamping data and sequence
// flags. The queue's lock must be held, since marks, counters and the current sequence change
// here.
void CMPEGMuxVideoInputPin::OnPicture(FrameRecord& frame, const uint8_t* data) {
    // Parsing works on copies, so a picture without a sequence header cannot alter the stored
    // sequence.
    SequenceInfo info = _sequence;
    QuantMatrixBlock matrices = _matrices;
    // Cleared so that data without a picture header does not inherit a type; it ends up as type 6
    // below.
    info.picture_coding_type = 0;
    ParseVideoHeaders(data, frame.size, &info, &matrices);
    frame.sequence_header = frame.size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0xB3;
    // The comparison has to come before the new header replaces the stored one, or no change would
    // ever show.
    frame.sequence_changed = frame.sequence_header && CompareSequenceInfo(info, matrices, _sequence, _matrices) != 0;
    if (frame.sequence_header) {
        _sequence = info;
        _matrices = matrices;
        _sequence_seen = true;
    }
    frame.extra = uint32_t(info.temporal_reference);
    frame.vbv_delay = uint32_t(info.vbv_delay);
    frame.sample_position = _picture_count++;
    frame.samples = 1;
    // Drops marks that a later one has overtaken. With marks at 0, 500 and 900 and a picture at
    // 600, the mark at 0 goes and the one at 500 applies.
    while (!_marks.empty() && _marks.front().position < frame.cache_position &&
           (_marks.size() > 1 && _marks[1].position <= frame.cache_position))
        _marks.pop_front();
    const TimeMark* mark = nullptr;
    if (!_marks.empty() && _marks.front().position <= frame.cache_position)
        mark = &_marks.front();
    switch (info.picture_coding_type) {
    case 1:
        frame.type = 1;
        break;
    case 2:
        frame.type = 2;
        break;
    default:
        frame.type = 6;
        break;
    }
    if (mark) {
        if (frame.type == 1) {
            // Times are in 100 ns units, so the added 100 is 10 microseconds of slack against
            // rounding.
            int64_t t = mark->time - TicksToTime(_time_offset) + 100;
            t = std::max<int64_t>(t, 0);
            int64_t pictures = t;
            _time.TimeToFrame(&pictures);
            const int64_t number = _base_number + pictures;
            // Numbers taken from marks must rise, or decoding times would run backwards. At 25
            // pictures a second a mark at 2 seconds gives number 50 and the count goes on at 51;
            // had 50 been given already, the running count would stand.
            if (number > _last_given) {
                frame.sample_position = number;
                _last_given = number;
                _picture_count = number + 1;
            }
        }
        // The mark is spent on this picture whatever its type. It is removed last because the
        // pointer above refers into the queue.
        _marks.pop_front();
    }
    // Pictures come in coded order here; packets stamp only some of them, so an I picture is
    // remembered whether its own packet carries its times or not.
    if (frame.type == 1)
        _last_i_number = frame.sample_position;
    frame.last_i = _last_i_number;
}

// Cuts the stored bytes from cache_cut on into picture records; the bytes stay where they are
// until PopFront frees them. The caller holds the queue's lock. With `final` set, the unfinished
// rest is cut or dropped too.
void CMPEGMuxVideoInputPin::CutPictures(bool final) {
    auto& cache = _queue.cache;
    for (;;) {
        const size_t offset = size_t(_queue.cache_cut - _queue.cache_base);
        if (offset >= cache.Stored())
            break;
        const uint8_t* data = cache.Data() + offset;
        size_t length = cache.Stored() - offset;
        // A sequence end code between pictures is stepped over, so that it does not become part of
        // one.
        if (length >= 4 && std::equal(kSequenceEnd, kSequenceEnd + 4, data)) {
            _queue.cache_cut += 4;
            continue;
        }
        int state = kUnitNone;
        int type = 0;
        const uint8_t* unit = ScanAccessUnit(data, &length, 0, &state, &type);
        if (!unit) {
            // The rest holds no picture and no more bytes will follow, so it counts as cut.
            if (final)
                _queue.cache_cut = _queue.cache_base + cache.Stored();
            break;
        }
        // The picture may go on in bytes still to come; cache_cut stays, and the next call scans
        // it again from its start.
        if (state != kUnitComplete && !final)
            break;
        // The stream's last picture, which no start code closes: one that its end cut short (a
        // capture stopped mid-tape) is left out, so that the stream ends on a whole picture rather
        // than one a decoder shows damaged.
        if (state != kUnitComplete && !ReachesLastRow(unit, length, _sequence, _matrices, _mpeg2)) {
            _queue.cache_cut = _queue.cache_base + cache.Stored();
            break;
        }
        FrameRecord record;
        // The unit may begin some way into the data; the bytes skipped before it belong to no
        // picture.
        record.cache_position = _queue.cache_cut + uint64_t(unit - data);
        record.size = uint32_t(length);
        OnPicture(record, unit);
        _queue.cache_cut = record.cache_position + length;
        if (record.size > 0)
            _queue.Append(record);
        if (state != kUnitComplete)
            break;
    }
}

// Copies bytes into the cache, in pieces if need be, and waits while the cache is full. The caller
// must hold _receive_lock, because it is given up and taken again during the wait.
HRESULT CMPEGMuxVideoInputPin::QueueBytes(const uint8_t* data, size_t length) {
    while (length > 0) {
        {
            CAutoLock lock(&_queue.lock);
            size_t room = length;
            _queue.cache.MakeRoom(&room);
            room = std::min(room, length);
            if (room > 0) {
                _queue.cache.Append(data, room);
                _queue.bytes_in += int64_t(room);
                _stream_position += room;
                data += room;
                length -= room;
                // Pictures are cut after every piece: the engine can send only what is queued as a
                // frame, and sending is what makes room again.
                CutPictures(false);
            }
        }
        // Wakes the engine with the queue's lock already released, so that it can take the lock at
        // once.
        _mux->Event().Set();
        if (length == 0)
            break;
        {
            // A full cache with no sequence header in it will never be taken: the stream cannot be set up.
            CAutoLock lock(&_queue.lock);
            if (!_sequence_seen && !IsConnected()) {
                _no_sequence = true;
                _mux->Event().Set();
                return VFW_E_INVALIDMEDIATYPE;
            }
        }
        // Waiting with the receive lock held would shut out a flush or a stop. Either may have
        // happened by the time the lock is back, hence the tests that follow.
        _receive_lock.Unlock();
        ::Sleep(1);
        _receive_lock.Lock();
        if (IsFlushing() || !_queue.started)
            return S_FALSE;
        // A stopped engine takes nothing more.
        if (FAILED(_mux->EngineError()))
            return _mux->EngineError();
    }
    return S_OK;
}

// Queues one picture without copying it. The record keeps the sample or the pushed buffer until
// PopFront releases it, so `data` must stay valid until then.
HRESULT CMPEGMuxVideoInputPin::QueuePicture(const uint8_t* data, size_t length, IMediaSample* sample,
                                            const uint8_t* pushed) {
    CAutoLock lock(&_queue.lock);
    FrameRecord record;
    record.size = uint32_t(length);
    record.data = data;
    record.sample = sample;
    record.pushed = pushed;
    // No bytes enter the cache here, but the position still advances so that pictures keep a place
    // in stream order.
    record.cache_position = _stream_position;
    _stream_position += length;
    // This reference is the one that PopFront drops.
    if (sample)
        sample->AddRef();
    OnPicture(record, data);
    _queue.Append(record);
    _mux->Event().Set();
    return S_OK;
}

HRESULT CMPEGMuxVideoInputPin::Receive(IMediaSample* sample) {
    CAutoLock lock(&_receive_lock);
    if (_mux->PushMode())
        return VFW_E_WRONG_STATE;
    if (_end_of_stream)
        return VFW_E_SAMPLE_REJECTED_EOS;
    if (IsFlushing())
        return S_FALSE;
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    const long actual = sample->GetActualDataLength();
    if (!buffer || actual <= 0)
        return S_OK;
    const uint8_t* data = buffer;
    size_t length = size_t(actual);
    const bool discontinuity = sample->IsDiscontinuity() == S_OK;
    const bool splice = sample->IsSyncPoint() == S_OK;
    // A break in the stream that is not a sync point gives nothing to start from. The sample is
    // dropped, and later ones are searched until a random access point turns up.
    if (discontinuity && !splice) {
        _discontinuity = true;
        return S_OK;
    }
    if (_discontinuity || (discontinuity && splice)) {
        // The search gets pointers to both values, so that they can move on to the point where the
        // stream may resume.
        const HRESULT found = FindRandomAccessPoint(&data, &length);
        if (FAILED(found)) {
            _discontinuity = true;
            return S_OK;
        }
        // Here the connection's stored sequence header is queued ahead of the data, so that a
        // decoder can start on it. A pin that takes a picture per sample waits for a later sample
        // instead.
        if (found == S_FALSE) {
            if (_picture_per_sample) {
                _discontinuity = true;
                return S_OK;
            }
            const uint8_t* header = nullptr;
            uint32_t header_length = 0;
            if (SUCCEEDED(SequenceHeaderOf(m_mt, &header, &header_length)) && header_length > 0) {
                hr = QueueBytes(header, header_length);
                if (hr != S_OK)
                    return hr;
            }
        }
        _discontinuity = false;
    }
    REFERENCE_TIME start = 0, stop = 0;
    if (SUCCEEDED(sample->GetTime(&start, &stop)) && start >= 0 && _mux->Setting(kMuxMce)) {
        CAutoLock queue(&_queue.lock);
        // A mark at 0 lies at or before any picture, so the picture queued next takes it. In a
        // byte stream the mark carries the position where this sample's bytes begin.
        _marks.push_back({_picture_per_sample ? 0 : _stream_position, start, 0});
    }
    if (_picture_per_sample)
        return QueuePicture(data, length, data == buffer ? sample : nullptr, nullptr);
    return QueueBytes(data, length);
}

HRESULT CMPEGMuxVideoInputPin::OnEndOfStream() {
    {
        // The output's lock is taken before the queue's. Code that needs both must keep to this
        // order, or two threads could block each other.
        CAutoLock out(_mux->Output().Lock());
        CAutoLock queue(&_queue.lock);
        // Cutting comes before marking, as the last picture may still be sitting uncut in the
        // cache.
        if (!_picture_per_sample)
            CutPictures(true);
        _end_seen = true;
        // An empty queue means everything was sent, so the stream ends here. Otherwise the packet
        // writer sets `end` once it has popped the marked frame.
        if (_queue.MarkLast())
            end = true;
    }
    _mux->Event().Set();
    return S_OK;
}

HRESULT CMPEGMuxVideoInputPin::SetOwner(tlvnMPEG::IBufferSink* owner) {
    if (!_mux->PushMode())
        return VFW_E_WRONG_STATE;
    const bool per_sample = _picture_per_sample;
    // A pushing owner may send plain bytes too, so the flag is cleared for the call to have the
    // cache sized by bit rate, and then restored.
    _picture_per_sample = false;
    PrepareCollector(owner);
    _picture_per_sample = per_sample;
    _push_started = true;
    return S_OK;
}

HRESULT CMPEGMuxVideoInputPin::Push(const uint8_t* data, const tlvnMPEG::PushDescriptor* info) {
    if (!_mux->PushMode())
        return VFW_E_WRONG_STATE;
    // Returns the buffer to its owner together with the result, so that a refused push does not
    // keep it. The lock is needed because EndCollect may drop the sink.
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
    if (!data) {
        // A null buffer with a picture count announces a gap: the sequence is closed and a mark
        // sets the time at which pictures resume. At 25 pictures a second, 100 pictures so far and
        // a gap of 50 give 6 seconds.
        if (info->frames > 0) {
            const HRESULT hr = QueueBytes(kSequenceEnd, 4);
            CAutoLock queue(&_queue.lock);
            int64_t t = _picture_count + info->frames;
            _time.FrameToTime(&t);
            _marks.push_back({_stream_position, t, 4});
            return hr;
        }
        return S_OK;
    }
    if (info->type != tlvnMPEG::kPushVideo)
        return give_back(E_INVALIDARG);
    const uint32_t mode = info->flags & 15;
    // These modes mean one whole picture, which stays queued by reference; its buffer goes back
    // when PopFront removes it.
    if (mode == 1 || mode == 2 || mode == 6)
        return QueuePicture(data, info->length, nullptr, data);
    const HRESULT hr = QueueBytes(data, info->length);
    // The bytes were copied into the cache, so the buffer can go back at once.
    give_back(S_OK);
    return hr;
}

// Input stream contract ----------------------------------------------------------------------------

uint32_t CMPEGMuxVideoInputPin::GetBitRate() { return uint32_t(std::max(0.0, _sequence.bit_rate)); }

// Resets the writing state for a run and picks the transport PID and descriptor lengths for the
// chosen subformat. GetEsInfoLength and WriteEsInfo later go by these entries.
HRESULT CMPEGMuxVideoInputPin::InitStream() {
    const MuxState& st = _mux->State();
    SetRateFrom(_sequence);
    stream_id = uint32_t(_requested_id) & 0xFF;
    first_packet = true;
    end = false;
    SizeBuffer();
    _entry1 = EsEntry{};
    _entry2 = EsEntry{};
    // A PID still 0 after the switch is assigned in Prepare.
    pid = 0;
    if (st.family == kFamilyTransport) {
        _entry1.video_descriptor_length = 5;
        _entry1.identifier_length = 3;
        switch (st.subformat) {
        case kSubMtrm:
            pid = 4096;
            break;
        case kSubTshv:
            pid = 2064;
            _entry2.pid = 2065;
            _entry2.identifier_length = 3;
            _entry2.component_tag = 1;
            break;
        case kSubTsmv:
            pid = 2064;
            _entry1.video_descriptor_length = 0;
            _entry1.identifier_length = 0;
            break;
        default:
            _entry1.identifier_length = 0;
            break;
        }
        _entry1.pid = pid;
    }
    // BeginStream tests for this value and does its work only while it is set.
    last_packet_end = kNotStarted;
    _prepared = false;
    return S_OK;
}

void CMPEGMuxVideoInputPin::SizeBuffer() {
    const MuxState& st = _mux->State();
    pstd_scale = 1;
    if (st.family == kFamilyProgram && st.subformat == kSubVcd)
        pstd_size = 46;
    else if (st.family == kFamilyProgram && st.subformat == kSubSvcd)
        pstd_size = 230;
    else
        pstd_size = uint32_t(std::max(2 * _sequence.vbv_buffer_size, 2));
    // At a constant rate 46 units give 46 * 1024 - 256, or 46848 bytes. At a variable rate the
    // model gets 96 percent: 230 units give 226099 bytes.
    const uint32_t size = _mux->Setting(kMuxVariableRate) ? pstd_size * 98304 / 100 : pstd_size * 1024 - 256;
    // This empties the model as well, so the size has to be settled before pictures are entered.
    buffer.Reset(size);
}

// Turns a number of pictures into 90 kHz ticks at the current rate: at 25 a second, one picture is
// 3600. It works on a copy of the clock because the method is const.
int64_t CMPEGMuxVideoInputPin::PictureTicks(int64_t pictures) const {
    IKALTimeCalcImpl calc = _time;
    calc.FrameToTime(&pictures);
    return TimeToTicks(pictures);
}

// Settles what depends on the first queued picture: PID, buffer size and start delay. It fails
// until a picture is queued or the stream has ended, and can be called again until it succeeds.
HRESULT CMPEGMuxVideoInputPin::Prepare() {
    if (_prepared)
        return S_OK;
    CAutoLock lock(&_queue.lock);
    if (_queue._frames.empty() && !end)
        return E_FAIL;
    MuxState& st = _mux->State();
    if (st.family == kFamilyTransport) {
        // Stream id E0 gives 224 + 4096, or PID 4320.
        if (pid == 0)
            pid = _entry1.pid = stream_id + 4096;
        // Video carries the clock reference only when there is no active audio pin and no PID was
        // chosen before.
        if (st.program.pcr_pid == 0 && !_mux->AudioPins().FirstActive())
            st.program.pcr_pid = pid;
        // WriteTsPacket puts a clock reference in the first packet of each picture, so none is
        // scheduled apart from that.
        if (pid == st.program.pcr_pid)
            st.next_pcr = kNever;
    }
    // A live source announces its type before any picture has passed (a device's demultiplexer
    // offers a standard-definition header then): the buffer is the one that the stream's own first
    // sequence header asks for. A picture larger than a buffer sized from the announced header
    // would never fit, and the multiplex would pad on without end.
    if (_sequence_seen)
        SizeBuffer();
    const int64_t rate = std::max<int64_t>(GetBitRate(), 1);
    start_delay = PictureTicks(1);
    // Bytes times 720000 (8 bits times 90000 ticks) over the bit rate give ticks: 2000 bytes at 8
    // Mbit/s take 180.
    if (st.max_payload != kUnlimited)
        start_delay += int64_t(st.max_payload) * 720000 / rate;
    const uint32_t vbv = _queue._frames.empty() ? 0xFFFF : _queue._frames.front().vbv_delay;
    // 0xFFFF means that the picture states no delay, and the time to fill 97 percent of the buffer
    // is used.
    start_delay += vbv == 0xFFFF ? int64_t(buffer.Size()) * 97 / 100 * 720000 / rate : int64_t(vbv);
    // Capped at one second and at the time to fill 90 percent of the buffer, so that the buffer is
    // not full before decoding starts. A buffer of 229120 bytes at 8 Mbit/s allows 18558 ticks.
    start_delay = std::min<int64_t>({start_delay, 90000, int64_t(buffer.Size()) * 9 / 10 * 720000 / rate});
    _prepared = true;
    return S_OK;
}

HRESULT CMPEGMuxVideoInputPin::BeginStream() {
    if (last_packet_end != kNotStarted)
        return S_OK;
    MuxState& st = _mux->State();
    // Sending starts this long before the time of the first picture, so that its data can arrive
    // ahead of decoding.
    last_packet_end = st.pts_offset - start_delay;
    // Set only if no other stream has set it already.
    if (st.sound_delay == 0)
        st.sound_delay = PictureTicks(1);
    buffer.Add(last_packet_end, 1);
    if (st.family == kFamilyProgram && st.subformat == kSubVcd) {
        _mux->WritePackWithSystemHeader(this);
        st.bytes_in_pack = 0;
    }
    return S_OK;
}

// Rates how badly this stream needs the next packet and leaves the answer in `key`; the return
// value is S_OK in all cases. It also enters queued pictures in the buffer model, so it must run
// before they are sent.
HRESULT CMPEGMuxVideoInputPin::GetUrgency(int64_t now, int32_t room) {
    MuxState& st = _mux->State();
    buffer.Drain(now);
    const int64_t d = _mux->ScrAt(16 * int64_t(std::max(room, 0)));
    const int e = buffer.Fits(d, uint32_t(std::max(room, 0)));
    const int64_t rate = std::max<int64_t>(GetBitRate(), 1);
    // The longer ago the last packet ended, the larger the key.
    key = now - last_packet_end;
    if (end) {
        key = kKeyEnded;
        return S_OK;
    }
    // The decoder's buffer has no room for the bytes, so nothing may be sent until it has drained.
    if (e == 1) {
        key = kKeyMayNotSend;
        return S_OK;
    }
    // A picture is due before its data would be complete. Short of that, a stream more than one
    // full payload ahead of the clock is marked as being ahead.
    if (e == -1)
        key = kKeyVideoUnderflow;
    else if (st.max_payload != kUnlimited && key < -(int64_t(st.max_payload) * 720000 / rate))
        key = kKeyAhead;

    CAutoLock lock(&_queue.lock);
    if (st.family == kFamilyPes) {
        // A lone picture does not count as enough, since the one after it is not yet there.
        if (_queue._frames.size() <= 1)
            key = key == kKeyVideoUnderflow ? kKeyStarved : kKeyWaiting;
        return S_OK;
    }
    // At the present rate a picture would come too late, so a rise of a tenth is requested and the
    // stream is put forward as underflowing.
    if (buffer.CanKeepUp(d, st.mux_rate) == -1) {
        st.rate_adjustment += int32_t(st.mux_rate / 10);
        key = kKeyVideoUnderflow;
    }
    // Counts down the payload of the next packet over the queued pictures, to see whether the
    // queue can fill it.
    int64_t left = std::clamp<int64_t>(room, st.min_payload, st.max_payload);
    for (FrameRecord& frame : _queue._frames) {
        // `started` makes sure that a picture enters the model once, however often this runs.
        if (!frame.started) {
            const int64_t dts = PictureTicks(frame.sample_position - _base_number) + _time_offset + st.pts_offset;
            // An SVCD picture waits until its decoding time is within the look-ahead: one due at
            // 200000 may not go before 120000.
            if (st.subformat == kSubSvcd && dts > now + kSvcdLookAhead) {
                key = kKeyMayNotSend;
                return S_OK;
            }
            buffer.Add(dts, frame.size);
            frame.started = true;
        }
        left -= frame.Remaining();
        if (frame.last || left <= 0)
            return S_OK;
    }
    // The queue ran out before the packet was full and no last picture was among them, so the
    // stream has to wait for input.
    key = key == kKeyVideoUnderflow ? kKeyStarved : kKeyWaiting;
    return S_OK;
}

void CMPEGMuxVideoInputPin::Stamp(FrameRecord& frame, PesHeaderInfo& header) {
    const MuxState& st = _mux->State();
    if (frame.sequence_changed) {
        SetRateFrom(_sequence);
        _time_offset = PictureTicks(frame.sample_position - _base_number) + _time_offset;
        _base_number = frame.sample_position;
        frame.sequence_changed = false;
        frame.new_format = true;
    }
    // The clock counts pictures from the base number: number 10 at 25 a second, with base 0, lies
    // 36000 ticks after the two offsets.
    const int64_t decoding = PictureTicks(frame.sample_position - _base_number) + _time_offset + st.pts_offset;
    // A B picture is shown when it is decoded, so one stamp serves for both.
    if (frame.type == 6) {
        header.pts = decoding;
        header.dts = -1;
    } else {
        header.dts = decoding;
        header.pts = PictureTicks(int64_t(frame.extra) + frame.last_i - _base_number + 1) + _time_offset +
                     st.pts_offset;
        if (header.pts == header.dts)
            header.dts = -1;
    }
    frame.stamped = true;
}

// Writes one PES packet of at most request.size bytes and returns the bytes written, or 0 when
// nothing is queued. The header size is fixed first, then the payload is measured against what is
// left, and only then are both written.
int32_t CMPEGMuxVideoInputPin::WritePsPacket(PacketRequest& request) {
    MuxState& st = _mux->State();
    const bool vcd = st.family == kFamilyProgram && st.subformat == kSubVcd;
    const bool svcd = st.family == kFamilyProgram && st.subformat == kSubSvcd;
    CAutoLock lock(&_queue.lock);
    auto& frames = _queue._frames;
    if (frames.empty())
        return 0;

    // A new packet starts at the pictures the alignment mode names.
    auto must_start_packet = [&](const FrameRecord& f) {
        switch (st.video_alignment) {
        case 3: return true;
        case 2: return f.type == 1;
        case 1: return f.sequence_header;
        default: return false;
        }
    };
    auto header_size = [&](bool stamped_pts_dts, bool pstd) {
        PesHeaderInfo h;
        // Only presence matters for the size: 0 stands for a field that is there, -1 for one that
        // is not.
        h.pts = stamped_pts_dts ? 0 : -1;
        h.dts = stamped_pts_dts ? 0 : -1;
        h.pstd_size = pstd ? 0 : -1;
        return _mux->PesHeaderSize(h);
    };
    const FrameRecord& front = frames.front();
    const bool in_progress = front.consumed > 0;
    // The picture whose times the header carries, if one starts here.
    size_t stamped = in_progress ? 1 : 0;
    bool with_times = stamped < frames.size();
    if (in_progress) {
        const int64_t room_plain = request.size - header_size(false, first_packet);
        // The times are dropped if the front picture fills the packet or the next may not share
        // it. The test of with_times comes before frames[1], which exists only when it is true.
        if (front.Remaining() >= room_plain || !with_times || must_start_packet(frames[1]))
            with_times = false;
    }
    const bool pstd = first_packet || (with_times && frames[stamped].sequence_changed);
    // The header is sized for a PTS and a DTS; a B picture's lone PTS leaves five bytes of stuffing.
    uint32_t header_bytes = header_size(with_times, pstd);
    // The longer header may itself push the next picture out. With 2000 bytes and headers of 9 and
    // 19, a rest of 1985 fits under 1991 but not under 1981, so no picture starts here and the
    // times go.
    if (in_progress && with_times && front.Remaining() >= request.size - header_bytes) {
        with_times = false;
        header_bytes = header_size(false, first_packet);
    }
    // VCD packets get a header of even length; the odd byte becomes stuffing below.
    if (vcd && header_bytes % 2 == 1)
        ++header_bytes;
    const int64_t room = request.size - header_bytes;
    int64_t payload = 0;
    for (size_t i = 0; i < frames.size() && payload < room; ++i) {
        // Without times no further picture may begin in this packet, as its stamps would be lost.
        if (i > 0 && (must_start_packet(frames[i]) || (!with_times && i >= 1)))
            break;
        payload += std::min<int64_t>(frames[i].Remaining(), room - payload);
        if (frames[i].last)
            break;
    }
    const int64_t left = room - payload;
    PesHeaderInfo h;
    h.start_code = 0x100 + stream_id;
    // Tested before Stamp runs, because Stamp clears sequence_changed.
    if (pstd || (with_times && frames[stamped].sequence_changed)) {
        h.pstd_scale = pstd_scale;
        h.pstd_size = int32_t(pstd_size);
    }
    if (with_times)
        Stamp(frames[stamped], h);
    const uint32_t natural = _mux->PesHeaderSize(h);
    int64_t stuffing = int64_t(header_bytes) - natural;
    // A small gap is absorbed in the header; a larger one is not filled here.
    if (left > 0 && left <= kMaxHeaderStuffing)
        stuffing += left;
    h.stuffing = uint32_t(std::max<int64_t>(stuffing, 0));
    h.total_size = _mux->PesHeaderSize(h) + uint32_t(payload);
    uint32_t written = _mux->WritePesHeader(h);
    first_packet = false;
    const uint64_t payload_bits = _mux->Output().BitPosition();
    int64_t unplaced = payload;
    bool first_piece = true;
    while (unplaced > 0 && !frames.empty()) {
        FrameRecord& frame = frames.front();
        if (svcd && frame.consumed == 0 && frame.type == 1) {
            const uint64_t at = first_piece ? payload_bits : _mux->Output().BitPosition();
            _mux->ScanTrackerAddIFrame(at, h.pts >= 0 ? h.pts : 0);
        }
        first_piece = false;
        const uint32_t take = uint32_t(std::min<int64_t>(frame.Remaining(), unplaced));
        written += _mux->WritePayload(_queue.DataOf(frame), take, 0, 0);
        frame.consumed += take;
        unplaced -= take;
        if (frame.Remaining() == 0) {
            // Copied first, since PopFront destroys the record that `frame` refers to.
            const bool last = frame.last;
            _queue.PopFront();
            if (last)
                end = true;
        }
    }
    buffer.Deliver(uint32_t(payload));
    // The maximum keeps this time from moving backwards.
    last_packet_end = std::max(last_packet_end, _mux->ScrAt(0));
    return int32_t(written);
}

// Writes one 188-byte transport packet from the front picture. Each picture gets a PES packet of
// its own, so a picture's end is padded out and the next one starts in a fresh packet.
int32_t CMPEGMuxVideoInputPin::WriteTsPacket() {
    MuxState& st = _mux->State();
    CAutoLock lock(&_queue.lock);
    auto& frames = _queue._frames;
    TsPacketInfo info;
    info.pid = pid;
    info.continuity = continuity;
    if (frames.empty())
        return 0;
    FrameRecord& frame = frames.front();
    PesHeaderInfo header;
    const bool starts = frame.consumed == 0;
    if (starts) {
        info.unit_start = true;
        header.start_code = 0x100 + stream_id;
        header.aligned = true;
        if (first_packet || frame.sequence_header) {
            header.pstd_scale = pstd_scale;
            header.pstd_size = int32_t(pstd_size);
        }
        Stamp(frame, header);
        const uint32_t total = _mux->PesHeaderSize(header) + frame.size;
        // The length field does not count the first six bytes and holds 16 bits. A picture of
        // 70000 bytes does not fit, so a total of 6 makes the field 0.
        header.total_size = total - 6 <= 0xFFFF ? total : 6;  // 0: unbounded
        if (pid == st.program.pcr_pid) {
            // The clock is renewed before it is read, so that the reference matches this packet.
            _mux->NewPackScr(96);
            info.pcr = _mux->ScrAt(0);
        }
    }
    const uint32_t pes = starts ? _mux->PesHeaderSize(header) : 0;
    uint32_t room = 188 - _mux->TsHeaderSize(info) - pes;
    const uint32_t rest = frame.Remaining();
    const bool stuffed = rest < room;
    if (stuffed) {
        info.stuffing = room - rest;
        // Stuffing brings extra header bytes with it, so the first guess can miss. If 100 bytes
        // remain and the header came to 90, only 98 would fit, and the loop takes stuffing away
        // until all 100 do.
        while (188 - _mux->TsHeaderSize(info) - pes < rest)
            --info.stuffing;
        while (188 - _mux->TsHeaderSize(info) - pes > rest)
            ++info.stuffing;
        room = rest;
    }
    uint32_t written = _mux->WriteTsHeader(info);
    // A four-bit counter: 15 is followed by 0.
    continuity = (continuity + 1) & 15;
    if (starts) {
        written += _mux->WritePesHeader(header);
        first_packet = false;
    }
    written += _mux->WritePayload(_queue.DataOf(frame), room, 0, 0);
    frame.consumed += room;
    buffer.Deliver(room);
    if (frame.Remaining() == 0) {
        const bool last = frame.last;
        _queue.PopFront();
        if (last) {
            end = true;
            if (stuffed && !_sequence_end_sent) {
                // The picture ended short of a packet: the sequence end code follows on its own.
                TsPacketInfo closing;
                closing.pid = pid;
                closing.continuity = continuity;
                // A packet carries 184 bytes after its four-byte header; all but the four of the
                // end code are requested as stuffing.
                closing.stuffing = 184 - 4;
                written += _mux->WriteTsHeader(closing);
                written += _mux->WritePayload(kSequenceEnd, 4, 0, 0);
                continuity = (continuity + 1) & 15;
                _sequence_end_sent = true;
            }
        }
    }
    last_packet_end = std::max(last_packet_end, _mux->ScrAt(40 * int64_t(written)));
    return int32_t(written);
}

uint32_t CMPEGMuxVideoInputPin::GetEsInfoLength() {
    // Five bytes are fixed for each entry (8 + 3 + 13 + 4 + 12 bits). With both descriptors the
    // first takes 13, and a second with just an identifier adds 8. The result must match what
    // WriteEsInfo writes.
    uint32_t length = 5 + _entry1.video_descriptor_length + _entry1.identifier_length;
    if (_entry2.pid && (_entry2.video_descriptor_length || _entry2.identifier_length))
        length += 5 + _entry2.video_descriptor_length + _entry2.identifier_length;
    return length;
}

void CMPEGMuxVideoInputPin::WriteEsInfo() {
    auto write = [&](const EsEntry& entry, uint32_t stream_type) {
        _mux->PutEsBits(stream_type, 8);
        _mux->PutEsBits(7, 3);
        _mux->PutEsBits(entry.pid, 13);
        _mux->PutEsBits(15, 4);
        _mux->PutEsBits(entry.video_descriptor_length + entry.identifier_length, 12);
        if (entry.video_descriptor_length) {
            _mux->PutEsBits(2, 8);
            // The length byte counts neither the tag nor itself: of 5 bytes in all, 3 follow.
            _mux->PutEsBits(entry.video_descriptor_length - 2, 8);
            _mux->PutEsBits(0, 1);
            _mux->PutEsBits(uint32_t(_sequence.frame_rate_code), 4);
            _mux->PutEsBits(0, 1);
            _mux->PutEsBits(1, 1);
            _mux->PutEsBits(0, 1);
            _mux->PutEsBits(uint32_t(_sequence.profile_and_level_indication), 8);
            _mux->PutEsBits(uint32_t(_sequence.chroma_format), 2);
            _mux->PutEsBits(0, 1);
            _mux->PutEsBits(31, 5);
        }
        if (entry.identifier_length) {
            _mux->PutEsBits(82, 8);
            _mux->PutEsBits(1, 8);
            _mux->PutEsBits(entry.component_tag, 8);
        }
    };
    write(_entry1, 2);
    // The same test as in GetEsInfoLength; if the two differed, the announced length would be
    // wrong.
    if (_entry2.pid && (_entry2.video_descriptor_length || _entry2.identifier_length))
        write(_entry2, 0xA1);
}

}  // namespace fw::mpeg
