// How the MPEG file source's pins fill and deliver samples: decoding after a seek and in normal
// playback, frame dropping, black pictures of a broken group, stamping, and the repair of holes
// and overlaps in the video time stamps.
#include <algorithm>
#include <cstring>
#include <utility>

#include "common/graph/check_hresult.h"
#include "filters/sources/mpegfile/mpeg_source.h"

namespace fw::mpegfile {
namespace {

constexpr LONG kFrameMode = 3;
constexpr LONG kPictureQuality = 2;
constexpr LONG kPrimingQuality = 0;
// At 25 frames per second the frame duration is exact; other rates alternate one unit longer.
constexpr LONGLONG kPalFrameDuration = 400000;

// Times count 100 ns steps, so 10000 make a millisecond; 400000 becomes 40. Used for traces only.
int Ms(LONGLONG time) {
    return int(time / 10000);
}

}  // namespace

HRESULT CMPEGSourceOutputPin::ReadUnit(AccessUnit* unit) {
    // Takes the unit at the reader's position and moves on by one. A failure is what the callers
    // treat as the end of the stream.
    return _reader->GetNextFrame(_stream_id, &unit->flags, &unit->data, &unit->length, &unit->time_offset,
                                 &unit->start, &unit->stop);
}

// Units arrive in decoding order. Start time and flags together identify the wanted one, and
// everything read before it is dropped.
HRESULT CMPEGSourceOutputPin::ReadPositioned(const Position& at, AccessUnit* unit) {
    // The reader may start a little before the unit found, or lose it; then it is positioned
    // earlier and read forward to the unit.
    constexpr int kAttempts = 4;
    constexpr int kUnitsPerAttempt = 600;
    constexpr int kStepBackFrames = 6;
    // Start less offset grows with the reading order even where display times jump back and forth,
    // so it can show that the unit has been passed.
    const LONGLONG wanted_decode = at.start - at.time_offset;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        for (int n = 0; n < kUnitsPerAttempt; ++n) {
            const HRESULT hr = ReadUnit(unit);
            if (FAILED(hr))
                return hr;
            if (unit->start == at.start && unit->flags == at.flags)
                return S_OK;
            // The wanted unit can no longer follow, so reading on is pointless and the reader has
            // to be placed earlier.
            if (unit->start - unit->time_offset > wanted_decode)
                break;
        }
        Position earlier;
        // Each attempt goes further back. At a frame duration of 400000 the first starts 2400000
        // (240 ms) before the group and the fourth 9600000. The maximum with 1 still gives a step
        // when the frame duration is unknown.
        const LONGLONG back = at.gop_start - LONGLONG(attempt * kStepBackFrames) * std::max<LONGLONG>(_frame_duration, 1);
        // The position found is not used as the new target; the call only moves the reader, and
        // the loop goes on looking for the same unit. The time is kept from falling before the
        // first one in the file.
        if (FAILED(PositionAt(std::max(back, _first_time), &earlier)))
            return E_FAIL;
    }
    return E_FAIL;
}

HRESULT CMPEGSourceOutputPin::FillBuffer(IMediaSample* sample) {
    // The pin's lock alone: the filter lock is held by state changes that wait for this worker.
    CAutoLock lock(&_pin_lock);
    // S_FALSE ends the stream without an error in DoBufferProcessingLoop. A negative segment start
    // means there is no valid place to play from.
    if (!_reader || _segment_start < 0)
        return S_FALSE;
    // The reader may have been released since the last sample, so it is counted as held again
    // before a unit is read.
    HoldReader();
    switch (_mode) {
        case kOutputDecoded:
            return FillDecoded(sample);
        case kOutputAudio:
            return FillAudio(sample);
        default:
            return FillCompressed(sample);
    }
}

HRESULT CMPEGSourceOutputPin::DecodeUnit(LONG last_frame, const AccessUnit& unit, BYTE* buffer) {
    LONG consumed = 0, result = S_OK;
    const HRESULT hr = _decompress->Decode(last_frame, unit.data, LONG(unit.length), buffer, kFrameMode,
                                           kPictureQuality, &consumed, &result);
    if (FAILED(hr))
        return hr;
    // The decoder reports in two ways, through the call itself and through the result it fills in;
    // a failure in either reaches the caller.
    return FAILED(result) ? HRESULT(result) : S_OK;
}

// The decoder runs one picture behind its input. This call brings out the picture it holds, and
// the dummy data only serve as an argument, since no new unit is to be decoded.
HRESULT CMPEGSourceOutputPin::FlushDecoder(BYTE* buffer) {
    AccessUnit dummy;
    dummy.data = _dummy.data();
    dummy.length = DWORD(_dummy.size());
    return DecodeUnit(kDecodeFlush, dummy, buffer);
}

HRESULT CMPEGSourceOutputPin::ResumeDecoder() {
    if (!_decompress_released)
        return S_OK;
    try {
        _decompress->Resume();
    } catch (const DecoderError& error) {
        return error.Code();
    }
    // Cleared only after Resume has succeeded, so a failed attempt leaves the decoder marked as
    // suspended and the next call tries again.
    _decompress_released = false;
    ++CMPEGSource::Counters().decoders_held;
    return S_OK;
}

// Has to be called for each unit in reading order, even when the answer is not needed, because it
// also carries _broken_gop from one picture to the next. The caller parses the unit and updates
// _gop_i_tref first.
bool CMPEGSourceOutputPin::ShowsBlack(int temporal_reference) {
    const bool black = (_parser.BrokenLink() && _parser.EmptyPicture()) ||
                       (_broken_gop && !_parser.ClosedGop() && temporal_reference < _gop_i_tref);
    // Updated after the answer is formed, so a picture is judged by the state its predecessors
    // left.
    if (!_parser.BrokenLink())
        _broken_gop = false;
    else if (_parser.EmptyPicture())
        _broken_gop = true;
    return black;
}

void CMPEGSourceOutputPin::FillBlack(BYTE* buffer, long size) const {
    if (!NativeIsMpeg2())
        return;
    if (_pixel_format == kDecoderYuy2 || _pixel_format == kDecoderUyvy) {
        // Black in these formats is not all zeros: brightness is 0, but the colour bytes need the
        // neutral value 0x80. YUY2 puts brightness first, UYVY colour first, hence the swapped
        // order.
        const BYTE pattern[4] = {BYTE(_pixel_format == kDecoderYuy2 ? 0x00 : 0x80),
                                 BYTE(_pixel_format == kDecoderYuy2 ? 0x80 : 0x00),
                                 BYTE(_pixel_format == kDecoderYuy2 ? 0x00 : 0x80),
                                 BYTE(_pixel_format == kDecoderYuy2 ? 0x80 : 0x00)};
        // Writes whole groups of four bytes, which hold two pixels; up to three bytes at the end
        // are left as they are.
        for (long i = 0; i + 4 <= size; i += 4)
            std::memcpy(buffer + i, pattern, 4);
    } else {
        std::memset(buffer, 0, size_t(size));
    }
}

HRESULT CMPEGSourceOutputPin::FillDecoded(IMediaSample* sample) {
    if (!_decompress)
        return S_FALSE;
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    const long size = sample->GetSize();
    if (!buffer)
        return E_POINTER;
    if (_sequence_header_pending) {
        // Cleared before the attempt, so the header is offered once even if the decoder cannot
        // take it. The result is ignored on purpose: playback goes on, and the sample buffer
        // serves only as a place for output.
        _sequence_header_pending = false;
        if (SUCCEEDED(ResumeDecoder())) {
            LONG consumed = 0, result = S_OK;
            _decompress->Decode(kDecodeStartWithPicture, _sequence_header.data(), LONG(_sequence_header.size()),
                                buffer, kFrameMode, kPrimingQuality, &consumed, &result);
        }
        _sequence_header.clear();
        _sequence_header.shrink_to_fit();
    }
    LONGLONG start = 0, stop = 0;
    bool black = false, sync = false;
    HRESULT hr;
    // The first sample after a seek has to work its way to the target picture; Stamp clears the
    // flag, and later calls play on from there.
    if (_seek_pending) {
        hr = StepAfterSeek(buffer, &start, &stop, &black, &sync);
    } else {
        hr = PlayOn(buffer, &start, &stop, &black, &sync);
    }
    // S_FALSE passes through as well, so the end of the data reaches the worker's loop unchanged.
    if (hr != S_OK)
        return hr;
    // Blackening comes after decoding: the decoder has still seen the unit and keeps its
    // references for the pictures that follow.
    if (black)
        FillBlack(buffer, size);
    sample->SetActualDataLength(size);
    Stamp(sample, start, stop, sync);
    return S_OK;
}

// Reads and decodes from the start unit until the decoder puts out the picture with temporal
// reference _tref_sought. Its times come from the target unit, although the picture may appear
// only when a later unit is decoded.
HRESULT CMPEGSourceOutputPin::StepAfterSeek(BYTE* buffer, LONGLONG* start, LONGLONG* stop, bool* black, bool* sync) {
    int count = 0;
    bool counting = !_previous_gop_fallback;
    bool have_target = false;
    bool last_was_i = false;
    bool first_read = true;
    for (;;) {
        AccessUnit unit;
        const HRESULT read = first_read ? ReadPositioned(_start_unit, &unit) : ReadUnit(&unit);
        first_read = false;
        if (FAILED(read)) {
            // The decoder still holds the last picture.
            const HRESULT hr = FlushDecoder(buffer);
            // At the end of the file the target may be the picture the decoder still holds, so it
            // is brought out. If the target was never read, the test after the loop turns this
            // into a failure.
            if (FAILED(hr))
                return hr;
            break;
        }
        ++count;
        TraceEx(701, 4, "After Seek to Frame %ld Stepping through Frame %ld", long(Ms(_segment_start)),
                long(Ms(unit.start - _stream_start)));
        if (unit.IsI())
            _gop_i_tref = unit.TemporalReference();
        last_was_i = unit.IsI();
        if (_decompress_released && unit.IsI()) {
            HRESULT hr = ResumeDecoder();
            if (FAILED(hr))
                return hr;
            hr = DecodeUnit(kDecodeStartWithPicture, unit, buffer);
            if (FAILED(hr))
                return hr;
        }
        _parser.Parse(unit.data, unit.length, true);
        if (!counting) {
            if (unit.IsI() && unit.start >= _gop_i_time) {
                counting = true;
            } else {
                count = 0;
            }
        }
        const bool target = counting && !have_target && unit.TemporalReference() == _tref_sought;
        if (target) {
            have_target = true;
            *start = unit.start - _stream_start;
            *stop = unit.stop - _stream_start;
            *black = ShowsBlack(unit.TemporalReference());
            if (*black)
                TraceEx(701, 3,
                        "GOP Broken(Seek) Output Black %d Frame Type %d Curr TRef %d IFrame Tref %d rtStart %d rtEnd %d\n",
                        1, unit.Type(), unit.TemporalReference(), _gop_i_tref, Ms(*start), Ms(*stop));
        } else {
            ShowsBlack(unit.TemporalReference());
        }
        // No other picture is built from a B picture, so those that are not wanted can be skipped
        // without harm and the target is reached sooner.
        if (unit.IsB() && !target)
            continue;
        const HRESULT hr = DecodeUnit(kDecodeNextPicture, unit, buffer);
        if (FAILED(hr))
            return hr;
        TraceEx(701, 4, "FillBuffer num_frame: %d _tref_seeked: %d", count, _tref_sought + 2);
        // Two more than the reference allows for the decoder's delay. In the order I0 P3 B1 B2 P6,
        // target 3 stops at count 5, where decoding P6 brings out P3; target 1 stops at count 3,
        // on B1 itself.
        if (counting && count >= _tref_sought + 2)
            break;
    }
    if (!have_target)
        return E_FAIL;
    *sync = last_was_i;
    return S_OK;
}

// Produces the next picture to deliver, reading over those that the drop mode leaves out. The
// modes are compared by order: below DROP_NO_FRAME B pictures go, and below DROP_B_FRAME P
// pictures go too.
HRESULT CMPEGSourceOutputPin::PlayOn(BYTE* buffer, LONGLONG* start, LONGLONG* stop, bool* black, bool* sync) {
    const int drop_mode = _source->DropMode();
    bool dropped = false;
    LONGLONG dropped_start = 0;
    for (;;) {
        AccessUnit unit;
        if (FAILED(ReadUnit(&unit))) {
            // The end: the decoder still holds the last picture shown.
            *start = _last_start + _segment_start + _frame_duration;
            *stop = *start + _frame_duration;
            // Only the picture that the decoder still holds, and only once. While frames are
            // dropped it holds a picture that was either delivered already or is to be dropped.
            if (_frame_duration <= 0 || *start + _frame_duration / 2 > _duration ||
                drop_mode < int(mpegsource::DROP_NO_FRAME))
                return S_FALSE;
            const HRESULT hr = FlushDecoder(buffer);
            // A decoder that fails here fails the stream; it is no normal end of data.
            if (FAILED(hr))
                return hr;
            *sync = false;
            return S_OK;
        }
        // Start less offset is the unit's place in reading order, and the decoder's output lags
        // one picture behind that. A place 800000 after the stream start at 400000 a frame
        // therefore gets the start time 400000.
        const LONGLONG unit_start = unit.start - unit.time_offset - _frame_duration - _stream_start;
        const LONGLONG unit_stop = unit.stop - unit.time_offset - _frame_duration - _stream_start;
        _parser.Parse(unit.data, unit.length, true);
        if (unit.IsI())
            _gop_i_tref = unit.TemporalReference();
        // Saved because ShowsBlack may change the flag; the test below needs to know whether the
        // group was broken before this unit.
        const bool broken_before = _broken_gop;
        *black = ShowsBlack(unit.TemporalReference());
        if (broken_before && _parser.BrokenLink()) {
            const HRESULT hr = DecodeUnit(kDecodeFlush, unit, buffer);
            if (FAILED(hr))
                return hr;
        }
        if (*black)
            TraceEx(701, 3, "GOP Broken Output Black %d Frame Type %d Curr TRef %d IFrame Tref %d rtStart %d rtEnd %d\n",
                    1, unit.Type(), unit.TemporalReference(), _gop_i_tref, Ms(unit_start), Ms(unit_stop));
        const bool drop_b = unit.IsB() && drop_mode < int(mpegsource::DROP_NO_FRAME);
        const bool drop_p = unit.Type() == AccessUnit::kPictureP && drop_mode < int(mpegsource::DROP_B_FRAME);
        if (drop_b || drop_p) {
            // Remembers where the gap begins, so the next picture delivered can start there and
            // leave no hole.
            if (!dropped)
                dropped_start = unit_start;
            dropped = true;
            // A dropped P picture is still decoded, since later pictures are built on it. A
            // dropped B picture is not, which is where the time is saved.
            if (drop_p) {
                const HRESULT hr = DecodeUnit(kDecodeNextPicture, unit, buffer);
                if (FAILED(hr))
                    return hr;
            }
            continue;
        }
        HRESULT hr = DecodeUnit(kDecodeNextPicture, unit, buffer);
        if (FAILED(hr))
            return hr;
        // With the pictures in between dropped, the decoder shows this anchor only when asked
        // for the reference it holds.
        if (drop_mode < int(mpegsource::DROP_NO_FRAME)) {
            hr = FlushDecoder(buffer);
            if (FAILED(hr))
                return hr;
        }
        *start = dropped ? dropped_start : unit_start;
        *stop = unit_stop;
        *sync = unit.IsI();
        // Tells DeliverFilled that the long duration is meant. With pictures dropped at 400000 and
        // 800000 and the next one running from 1200000 to 1600000, the sample covers 400000 to
        // 1600000.
        _covers_dropped = dropped;
        return S_OK;
    }
}

void CMPEGSourceOutputPin::Stamp(IMediaSample* sample, LONGLONG start, LONGLONG stop, bool sync) {
    TraceEx(701, 4, "FillBuffer start: %d end: %d\r\n", Ms(start), Ms(stop));
    // The sample time counts from the start of the segment, the media time from the start of the
    // stream. With a segment at 10000000, a picture at 12000000 is stamped 2000000.
    LONGLONG stamp_start = start - _segment_start, stamp_stop = stop - _segment_start;
    sample->SetTime(&stamp_start, &stamp_stop);
    sample->SetMediaTime(&start, &stop);
    // Reads and clears the flag in one step, so the first sample after a seek, and no other, is
    // marked as a discontinuity.
    if (_seek_pending.exchange(false)) {
        TraceEx(701, 5, "SetDiscontinuity()");
        sample->SetDiscontinuity(TRUE);
    } else {
        sample->SetDiscontinuity(FALSE);
    }
    sample->SetSyncPoint(sync ? TRUE : FALSE);
    _current = stamp_start;
}

HRESULT CMPEGSourceOutputPin::FillAudio(IMediaSample* sample) {
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    const long size = sample->GetSize();
    AccessUnit unit;
    LONGLONG start = 0, stop = 0;
    for (;;) {
        if (FAILED(ReadUnit(&unit)))
            return S_FALSE;
        start = unit.start - _stream_start;
        stop = unit.stop - _stream_start;
        // After a seek, sound that begins before the segment is read over. The flag stays set
        // during this, as only Stamp clears it, so the test holds for each unit until one is late
        // enough.
        if (_seek_pending && _segment_start != 0 && start < _segment_start)
            continue;
        break;
    }
    // Nothing is written past the buffer.
    const long length = std::min<long>(long(unit.length), size);
    std::memcpy(buffer, unit.data, size_t(length));
    sample->SetActualDataLength(length);
    Stamp(sample, start, stop, true);
    return S_OK;
}

HRESULT CMPEGSourceOutputPin::FillCompressed(IMediaSample* sample) {
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    const size_t size = size_t(sample->GetSize());
    // A seek makes the saved rest of the old unit worthless; a new unit is read and the leftover
    // counters are overwritten.
    if (_leftover_left == 0 || _seek_pending) {
        AccessUnit unit;
        if (FAILED(_seek_pending ? ReadPositioned(_start_unit, &unit) : ReadUnit(&unit)))
            return S_FALSE;
        const size_t taken = std::min<size_t>(unit.length, size);
        std::memcpy(buffer, unit.data, taken);
        sample->SetActualDataLength(long(taken));
        // Times follow the reading order, as in PlayOn, but no frame is taken off because no
        // decoder delays the output.
        LONGLONG media_start = unit.start - unit.time_offset - _stream_start;
        LONGLONG media_stop = unit.stop - unit.time_offset - _stream_start;
        LONGLONG stamp_start = media_start - _segment_start, stamp_stop = media_stop - _segment_start;
        sample->SetTime(&stamp_start, &stamp_stop);
        sample->SetMediaTime(&media_start, &media_stop);
        sample->SetSyncPoint(unit.IsI() ? TRUE : FALSE);
        sample->SetDiscontinuity(_seek_pending.exchange(false) ? TRUE : FALSE);
        _current = stamp_start;
        // A unit of 250000 bytes with a buffer of 100000 leaves 150000 here; the next two samples
        // carry 100000 and 50000.
        _leftover_left = unit.length - taken;
        _leftover_read = 0;
        if (_leftover_left > 0) {
            // The store only grows, so its size says nothing about the valid bytes; _leftover_left
            // and _leftover_read do.
            if (_leftover.size() < _leftover_left)
                _leftover.resize(_leftover_left);
            std::memcpy(_leftover.data(), unit.data + taken, _leftover_left);
            TraceEx(701, 3, "Outputbuffer too small !!! Saving Data for reuse!!!");
        }
        return S_OK;
    }
    const size_t taken = std::min(_leftover_left, size);
    std::memcpy(buffer, _leftover.data() + _leftover_read, taken);
    _leftover_read += taken;
    _leftover_left -= taken;
    sample->SetActualDataLength(long(taken));
    // A continued piece gets no duration of its own. It sits at the end time of the sample before
    // it, and DeliverFilled recognises equal start and stop and leaves the stamps alone.
    LONGLONG stamp = _last_stop;
    LONGLONG media = _last_stop + _segment_start;
    sample->SetTime(&stamp, &stamp);
    sample->SetMediaTime(&media, &media);
    sample->SetSyncPoint(FALSE);
    sample->SetDiscontinuity(FALSE);
    if (_leftover_left > 0)
        TraceEx(701, 3, "Output buffer too small !!! Reuse later!!!");
    return S_OK;
}

// Delivery.

HRESULT CMPEGSourceOutputPin::DeliverFilled(IMediaSample* sample) {
    LONGLONG start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    if (_mode == kOutputAudio) {
        // Until something with a positive end time has gone out, the length of the sound sample
        // serves as the frame duration.
        if (_last_stop <= 0)
            _frame_duration = stop - start;
    } else if (start != stop) {
        const LONGLONG length = stop - start;
        // A picture that stands for the dropped ones before it keeps their time: cut to one frame,
        // the holes behind it would be filled with the pictures that follow, before their time.
        const bool covers_dropped = std::exchange(_covers_dropped, false);
        if (!covers_dropped && length != _frame_duration && length != _frame_duration + 1) {
            stop = start + _frame_duration;
            // Whole steps of 100 ns cannot express some rates, so two pictures in three get one
            // more. With 333666 this gives 3 * 333666 + 2 = 1001000 for three pictures, which
            // matches 29.97 per second.
            if (_frame_duration != kPalFrameDuration && _delivered % 3 != 0)
                stop += 1;
        }
        if (_mode == kOutputCompressed && sample->IsDiscontinuity() != S_OK && start < _last_stop) {
            // A compressed sample must not start before the last one ended. It still has to reach
            // the decoder downstream, so it is sent with no duration.
            start = stop = std::max(_last_stop, stop);
        }
        sample->SetTime(&start, &stop);
    }
    // Decoded pictures go through the repair below, except the first after a seek whose target
    // lies inside the stream: it has no predecessor to be joined to.
    const bool direct = _mode != kOutputDecoded || (sample->IsDiscontinuity() == S_OK && !_target_outside);
    if (direct) {
        _last_stop = stop;
        _last_start = start;
        const HRESULT hr = Deliver(sample);
        // A negative count stands for nothing delivered yet, so the first sample makes it 1.
        _delivered = _delivered < 0 ? 1 : _delivered + 1;
        return hr;
    }
    return DeliverRepaired(sample, start, stop);
}

HRESULT CMPEGSourceOutputPin::DeliverRepaired(IMediaSample* sample, LONGLONG start, LONGLONG stop) {
    if (start < _last_stop) {
        // An overlap moves the picture back without shortening it. With the last end at 1200000, a
        // picture from 1000000 to 1400000 becomes 1200000 to 1600000.
        stop += _last_stop - start;
        start = _last_stop;
    }
    // Before the first delivery there is no earlier end to measure from, so the picture's own
    // start is used and no hole can appear.
    const LONGLONG fill_start = _delivered < 0 ? start : _last_stop;
    const LONGLONG half = _frame_duration / 2;
    // A gap under half a frame is only rounding, so the picture is pulled forward to close it. A
    // frame duration of zero also has to end here, since the filling loop below would not advance.
    if (_frame_duration <= 0 || start - fill_start < half) {
        LONGLONG copy_start = fill_start, copy_stop = fill_start + (stop - start);
        sample->SetTime(&copy_start, &copy_stop);
        const HRESULT hr = Deliver(sample);
        if (FAILED(hr))
            return hr;
        _delivered = _delivered < 0 ? 1 : _delivered + 1;
        _last_start = copy_start;
        _last_stop = copy_stop;
        return hr;
    }
    LONGLONG media_start = 0, media_stop = 0;
    sample->GetMediaTime(&media_start, &media_stop);
    TraceEx(701, 2, "\nmissing time hole start:%d end:%d with gap:%dms at media time:%dms", Ms(fill_start), Ms(start),
            Ms(start - fill_start), Ms(media_start));
    LONGLONG at = fill_start;
    bool first = true;
    // Fills a hole by sending the same picture again, one frame at a time. With the last end at
    // 800000 and a picture from 2000000 to 2400000 at 400000 a frame, copies start at 800000,
    // 1200000, 1600000 and 2000000.
    for (;;) {
        LONGLONG copy_start = at, copy_stop = at + _frame_duration;
        sample->SetTime(&copy_start, &copy_stop);
        if (!first) {
            TraceEx(701, 3, "reseting discontinuity flag for seeked discontinous sample");
            // Only the first copy may carry the mark; the repeats follow on from it without a
            // break.
            sample->SetDiscontinuity(FALSE);
        }
        first = false;
        TraceEx(701, 3, "delivering sample start:%d end:%d", Ms(copy_start), Ms(copy_stop));
        const HRESULT hr = Deliver(sample);
        if (FAILED(hr))
            return hr;
        _delivered = _delivered < 0 ? 1 : _delivered + 1;
        _last_start = copy_start;
        // A seek has arrived during the filling, so the remaining copies are out of date. S_OK
        // keeps the worker's loop running to serve the new position.
        if (_seek_pending)
            return S_OK;
        if (hr == S_FALSE) {
            _last_stop = copy_stop;
            return hr;
        }
        if (copy_stop >= stop) {
            _last_stop = copy_stop;
            return S_OK;
        }
        // What remains is less than half a frame and not worth another copy. The end is recorded
        // as stop, so the next picture is measured from where this one should have ended.
        if (stop - copy_stop < half) {
            _last_stop = stop;
            return S_OK;
        }
        at = copy_stop;
    }
}

}  // namespace fw::mpegfile
