// Exact-frame seeking of the MPEG file source's pins, and the group-of-pictures queries that
// share its positioning.
#include <limits>

#include "common/graph/check_hresult.h"
#include "filters/sources/mpegfile/mpeg_source.h"
#include "platform/system/clock.h"

namespace fw::mpegfile {
namespace {

constexpr DWORD kCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                                AM_SEEKING_CanGetDuration;
// How far the search for the previous group steps back each time, in frames.
constexpr int kPreviousGopStep = 5;

DWORD NowMs() {
    // The count wraps as a DWORD, but callers only subtract two readings, and unsigned subtraction
    // stays right across a wrap.
    return DWORD(graph::ClockNow() / 10000);
}

int Ms(LONGLONG time) {
    return int(time / 10000);
}

}  // namespace

HRESULT CMPEGSourceOutputPin::GetCapabilities(DWORD* capabilities) {
    if (!capabilities)
        return E_POINTER;
    CAutoLock lock(_source->FilterLock());
    *capabilities = kCapabilities;
    return S_OK;
}

HRESULT CMPEGSourceOutputPin::CheckCapabilities(DWORD* capabilities) {
    if (!capabilities)
        return E_POINTER;
    CAutoLock lock(_source->FilterLock());
    // Saved before the overwrite, because the same DWORD brings the question in and takes the full
    // set out.
    const DWORD asked = *capabilities;
    *capabilities = kCapabilities;
    if (asked == kCapabilities)
        return S_OK;
    return asked & kCapabilities ? S_FALSE : E_FAIL;
}

HRESULT CMPEGSourceOutputPin::IsFormatSupported(const GUID* format) {
    if (!format)
        return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT CMPEGSourceOutputPin::QueryPreferredFormat(GUID* format) {
    if (!format)
        return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT CMPEGSourceOutputPin::GetTimeFormat(GUID* format) {
    return QueryPreferredFormat(format);
}

HRESULT CMPEGSourceOutputPin::IsUsingTimeFormat(const GUID* format) {
    return IsFormatSupported(format);
}

HRESULT CMPEGSourceOutputPin::SetTimeFormat(const GUID* format) {
    if (!format)
        return E_POINTER;
    // An unsupported format is a failure here, whereas IsFormatSupported answers S_FALSE, which
    // FAILED() does not catch.
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT CMPEGSourceOutputPin::GetDuration(LONGLONG* duration) {
    if (!duration)
        return E_POINTER;
    CAutoLock lock(_source->FilterLock());
    // The file has to be open before _duration is read; whatever error opening gives, the caller
    // sees E_FAIL.
    if (FAILED(EnsureOpen()))
        return E_FAIL;
    *duration = _duration;
    return S_OK;
}

HRESULT CMPEGSourceOutputPin::GetCurrentPosition(LONGLONG* current) {
    if (!current)
        return E_POINTER;
    CAutoLock lock(_source->FilterLock());
    *current = _current;
    return S_OK;
}

HRESULT CMPEGSourceOutputPin::GetPositions(LONGLONG* current, LONGLONG* stop) {
    HRESULT hr = GetCurrentPosition(current);
    if (FAILED(hr))
        return hr;
    return GetStopPosition(stop);
}

HRESULT CMPEGSourceOutputPin::GetRate(double* rate) {
    if (!rate)
        return E_POINTER;
    *rate = 1.0;
    return S_OK;
}

// Takes and returns times on the stream's own clock, so callers add _stream_start to a pin time
// going in and subtract it from the results.
HRESULT CMPEGSourceOutputPin::PositionAt(LONGLONG time, Position* found) {
    return _reader->SeekFrame(_stream_id, time, &found->flags, nullptr, &found->time_offset, &found->start,
                              &found->stop, &found->gop_start);
}

// Checks the request, quiets the worker, seeks under both locks and restarts the worker. The start
// is taken as an absolute time whatever current_flags says.
HRESULT CMPEGSourceOutputPin::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop,
                                           DWORD stop_flags) {
    if (!current)
        return E_POINTER;
    (void)current_flags;
    {
        CAutoLock lock(_source->FilterLock());
        if (FAILED(EnsureOpen()) || !_reader)
            return E_FAIL;
    }
    const bool stop_given = stop && (stop_flags & AM_SEEKING_PositioningBitsMask) != 0;
    // Without a stop the duration is the limit, so a start equal to the duration is refused: with
    // a duration of 10 s, 9.9 s passes and 10 s fails.
    const LONGLONG limit = stop_given ? *stop : _duration;
    if (*current > _duration || *current >= limit)
        return E_FAIL;
    // The worker stops before the locks are taken: its fill holds the pin's lock.
    const bool streaming = !m_pFilter->IsStopped() && ThreadExists();
    if (streaming) {
        // The flush comes before Stop so that a worker blocked on delivery downstream is let go
        // and can answer the stop request.
        DeliverBeginFlush();
        Stop();
    }
    HRESULT hr;
    {
        // Filter lock first, then pin lock. GopStartTime and NextGopStartTime use the same order,
        // and reversing it in one place could deadlock.
        CAutoLock lock(_source->FilterLock());
        CAutoLock pin_lock(&_pin_lock);
        hr = Seek(*current, stop_given, limit);
    }
    // Runs after a failed seek too; otherwise downstream would stay in its flushing state and the
    // worker would stay stopped.
    if (streaming) {
        DeliverEndFlush();
        Pause();
    }
    return hr;
}

HRESULT CMPEGSourceOutputPin::Seek(LONGLONG target, bool, LONGLONG) {
    HoldReader();
    TakeFirstTimeAsStart();
    const LONGLONG first = _first_time - _stream_start;
    // The first unit may start after the stream's zero. With _stream_start at 10.0 s and
    // _first_time at 10.4 s, a target of 0 becomes 0.4 s.
    if (target < first)
        target = first;
    const DWORD began = NowMs();
    Position found;
    HRESULT hr = PositionAt(_stream_start + target, &found);
    TraceEx(701, 1, "Seek to Frame %ld took %d ms", long(Ms(target)), int(NowMs() - began));
    if (SUCCEEDED(hr)) {
        TraceEx(701, 3, "Yielding Frame %d ms in GOP %d ms frame_type %d _tref_seeked %d",
                Ms(found.start - _stream_start),
                // A unit of sound belongs to no group of pictures: its group start is the least time.
                found.gop_start == std::numeric_limits<LONGLONG>::min() ? -1 : Ms(found.gop_start - _stream_start),
                found.Type(),
                found.TemporalReference());
        _tref_sought = found.TemporalReference();
        const LONGLONG unit_start = found.start - _stream_start;
        const LONGLONG unit_stop = found.stop - _stream_start;
        // One tick past the unit's end still counts as inside, which absorbs rounding. For a unit
        // ending at 800000, a target of 800001 is inside and 800002 is outside; in the latter case
        // the picture sought is the next in display order, hence the increment below.
        _target_outside = target < unit_start || target > unit_stop + 1;
        if (target > unit_stop + 1)
            ++_tref_sought;
        // Compressed output has to begin on a picture with temporal reference 0, so the target
        // itself may move here, and _segment_start below takes the moved value.
        if (_mode == kOutputCompressed && _tref_sought != 0)
            hr = MoveToTemporalReferenceZero(&target, &found, found.start);
    }
    if (FAILED(hr)) {
        TraceEx(701, 1, "Seek failed");
        // A negative value marks that no segment is set; SeekBackToCurrent then goes to 0.
        _segment_start = -1;
        return hr;
    }
    // Kept on the stream's clock. FindPreviousGop compares against it and may set the fallback
    // flag, so both are set before that call.
    _gop_i_time = found.gop_start;
    _previous_gop_fallback = false;
    _seek_pending = true;
    _segment_start = target;
    _current = _last_reference = found.start - found.time_offset - _stream_start;
    if (found.Type() != AccessUnit::kPictureI) {
        const LONGLONG i_time = found.gop_start;
        const DWORD again = NowMs();
        hr = PositionAt(i_time, &found);
        TraceEx(701, 3, "Seek to I-Frame %ld took %d ms", long(Ms(i_time - _stream_start)), int(NowMs() - again));
        if (FAILED(hr)) {
            TraceEx(701, 1, "Seek failed");
            _segment_start = -1;
            return hr;
        }
        _current = _last_reference = found.start - _stream_start;
        const int i_reference = found.TemporalReference();
        if (_mode == kOutputDecoded && i_reference > 0 && i_reference > _tref_sought) {
            hr = FindPreviousGop(found.start, i_reference);
            found = _fallback_unit;
        }
    }
    _start_unit = found;
    TraceEx(701, 4, "IMediaSeeking::m_LastSeekPosition() : %ld", long(Ms(_segment_start)));
    TraceEx(701, 4, "IMediaSeeking::m_CurrentPosition()  : %ld", long(Ms(_current)));
    TraceEx(701, 4, "IMediaSeeking::m_LastRefPosition()  : %ld", long(Ms(_last_reference)));
    return hr;
}

HRESULT CMPEGSourceOutputPin::FindPreviousGop(LONGLONG i_time, int i_reference) {
    Position found;
    HRESULT hr = S_OK;
    for (LONGLONG at = i_time - (i_reference + 1) * _frame_duration; at > _stream_start;
         at -= kPreviousGopStep * _frame_duration) {
        const DWORD began = NowMs();
        hr = PositionAt(at, &found);
        TraceEx(701, 2, "Seek to Prev GOP Last Frame %ld took %d ms", long(Ms(at - _stream_start)),
                int(NowMs() - began));
        if (FAILED(hr))
            break;
        TraceEx(701, 3, "Yielding Frame %d ms in GOP %d ms", Ms(found.start - _stream_start),
                Ms(found.gop_start - _stream_start));
        if (found.gop_start < _gop_i_time) {
            _previous_gop_fallback = true;
            const DWORD again = NowMs();
            hr = PositionAt(found.gop_start, &found);
            TraceEx(701, 2, "Seek to Prev GOP I-Frame %ld took %d ms", long(Ms(found.start - _stream_start)),
                    int(NowMs() - again));
            _current = _last_reference = found.start - _stream_start;
            _fallback_unit = found;
            return hr;
        }
        // A zero frame duration would leave the probe time where it is and the loop would not end.
        if (_frame_duration <= 0)
            break;
    }
    // No earlier group: decode from this group's I picture, whose leading pictures come out as the
    // broken-group rule decides.
    hr = PositionAt(i_time, &found);
    // Seek copies _fallback_unit without looking at the result, so both ways out set it. Here
    // _previous_gop_fallback stays false, which tells the two outcomes apart.
    _fallback_unit = found;
    return hr;
}

// Steps one frame at a time each way from the target to the nearest pictures with temporal
// reference 0, and takes the closer. The forward search fails past _duration, the backward one
// before _first_time.
HRESULT CMPEGSourceOutputPin::MoveToTemporalReferenceZero(LONGLONG* target, Position* found, LONGLONG unit_start) {
    // With no frame duration the probe times below would not advance.
    if (_frame_duration <= 0)
        return E_FAIL;
    Position forward, backward;
    LONGLONG forward_time = *target, backward_time = *target;
    for (;;) {
        forward_time += _frame_duration;
        if (forward_time > _duration)
            return E_FAIL;
        if (FAILED(PositionAt(_stream_start + forward_time, &forward)))
            return E_FAIL;
        if (forward.TemporalReference() == 0)
            break;
    }
    for (;;) {
        backward_time -= _frame_duration;
        if (backward_time + _stream_start < _first_time)
            return E_FAIL;
        if (FAILED(PositionAt(_stream_start + backward_time, &backward)))
            return E_FAIL;
        if (backward.TemporalReference() == 0)
            break;
    }
    // Distances run from the start of the unit first found, not from the target, and a tie goes
    // forward: from 1000 ms, candidates at 800 and 1200 ms give 1200, while 900 and 1200 give 900.
    const bool take_forward = forward.start - unit_start <= unit_start - backward.start;
    *target = take_forward ? forward_time : backward_time;
    const HRESULT hr = PositionAt(_stream_start + *target, found);
    // Replaces the reference Seek worked out for the unit it has now left.
    if (SUCCEEDED(hr))
        _tref_sought = 0;
    return hr;
}

// Puts the reader and seek state back after a group query has moved them. The queries run with the
// filter stopped, so SetPositions neither flushes nor restarts a worker here.
void CMPEGSourceOutputPin::SeekBackToCurrent() {
    LONGLONG back = _segment_start >= 0 ? _segment_start : 0;
    SetPositions(&back, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

HRESULT CMPEGSourceOutputPin::GopStartTime(LONGLONG time, LONGLONG* start) {
    CAutoLock lock(_source->FilterLock());
    if (_kind != 0 || FAILED(EnsureOpen()) || !_reader || !m_pFilter->IsStopped() || time > LastFrameEnd())
        return E_FAIL;
    HRESULT hr;
    {
        CAutoLock pin_lock(&_pin_lock);
        HoldReader();
        const LONGLONG first = _first_time - _stream_start;
        if (time < first)
            time = first;
        const DWORD began = NowMs();
        Position found;
        hr = PositionAt(_stream_start + time, &found);
        LONGLONG answer = found.start;
        if (SUCCEEDED(hr) && found.TemporalReference() != 0) {
            hr = PositionAt(found.gop_start, &found);
            answer = found.start;
            // The group's first stored picture is not the first shown, so units are read in stored
            // order until reference 0 turns up.
            if (SUCCEEDED(hr) && found.TemporalReference() != 0) {
                bool first_read = true;
                for (;;) {
                    AccessUnit unit;
                    // The first read starts from the position found; later ones carry on from
                    // there.
                    hr = first_read ? ReadPositioned(found, &unit) : ReadUnit(&unit);
                    first_read = false;
                    if (FAILED(hr))
                        break;
                    if (unit.TemporalReference() == 0) {
                        answer = unit.start;
                        break;
                    }
                }
            }
        }
        TraceEx(701, 2, "GetGOPStartTime of Frame %ld took %d ms", long(Ms(time)), int(NowMs() - began));
        if (SUCCEEDED(hr))
            *start = answer - _stream_start;
    }
    // The pin lock is released by now, and the filter lock still held can be taken again by the
    // same thread inside SetPositions. The query's own result is what gets returned.
    SeekBackToCurrent();
    return hr;
}

HRESULT CMPEGSourceOutputPin::GopBeginsWithB(LONGLONG time, LONGLONG* answer) {
    CAutoLock lock(_source->FilterLock());
    if (_kind != 0 || FAILED(EnsureOpen()) || !_reader || !m_pFilter->IsStopped() || time > LastFrameEnd())
        return E_FAIL;
    HoldReader();
    const LONGLONG first = _first_time - _stream_start;
    if (time < first)
        time = first;
    Position found;
    HRESULT hr = PositionAt(_stream_start + time, &found);
    if (SUCCEEDED(hr))
        hr = PositionAt(found.gop_start, &found);
    // A nonzero reference on the group's first stored picture means others are shown before it: 2
    // gives 1, and 0 gives 0.
    if (SUCCEEDED(hr))
        *answer = found.TemporalReference() != 0 ? 1 : 0;
    SeekBackToCurrent();
    return hr;
}

HRESULT CMPEGSourceOutputPin::NextGopStartTime(LONGLONG time, LONGLONG* start) {
    CAutoLock lock(_source->FilterLock());
    if (_kind != 0 || FAILED(EnsureOpen()) || !_reader || !m_pFilter->IsStopped() || time > LastFrameEnd())
        return E_FAIL;
    HRESULT result;
    {
        CAutoLock pin_lock(&_pin_lock);
        HoldReader();
        const LONGLONG first = _first_time - _stream_start;
        if (time < first)
            time = first;
        const DWORD began = NowMs();
        Position found;
        result = PositionAt(_stream_start + time, &found);
        if (SUCCEEDED(result)) {
            LONGLONG latest_start = found.start, latest_stop = found.stop;
            bool new_group = false;
            bool first_read = true;
            for (;;) {
                AccessUnit unit;
                const HRESULT read = first_read ? ReadPositioned(found, &unit) : ReadUnit(&unit);
                if (FAILED(read)) {
                    // Past the last group: its end is the next group's start. Decode order put
                    // pictures shown later than the one asked for (its I or P picture) before it,
                    // so the whole group is read again from its first picture for its last one.
                    Position group;
                    bool group_read = false;
                    if (SUCCEEDED(PositionAt(found.gop_start, &group))) {
                        for (;;) {
                            AccessUnit unit;
                            if (FAILED(group_read ? ReadUnit(&unit) : ReadPositioned(group, &unit))) break;
                            group_read = true;
                            if (unit.start > latest_start) {
                                latest_start = unit.start;
                                latest_stop = unit.stop;
                            }
                        }
                    }
                    // A failed read counts as the end only within two picture lengths of
                    // _stream_end. With a last picture from 9960 to 10000 ms and a stream end of
                    // 10040, 40 < 80 holds and the answer is 9960 plus one frame. Farther away,
                    // the read error itself is returned.
                    if (_stream_end - latest_stop < 2 * (latest_stop - latest_start)) {
                        *start = latest_start + _frame_duration - _stream_start;
                        result = S_FALSE;
                    } else {
                        result = read;
                    }
                    break;
                }
                if (unit.start > latest_start) {
                    latest_start = unit.start;
                    latest_stop = unit.stop;
                }
                if (unit.IsI() && !(first_read && unit.start == found.start))
                    new_group = true;
                // Cleared only after the test above, which still needs to know whether this was
                // the first unit.
                first_read = false;
                if (new_group && unit.TemporalReference() == 0) {
                    *start = unit.start - _stream_start;
                    result = S_OK;
                    break;
                }
            }
        }
        TraceEx(701, 2, "GetNextGOPStartTime of Frame %ld took %d ms", long(Ms(time)), int(NowMs() - began));
    }
    SeekBackToCurrent();
    return result;
}

}  // namespace fw::mpegfile
