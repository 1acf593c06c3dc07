/*
 * Connects the bit reader to the ring and runs the parse on the caller's thread or its own.
 * FillBuffer takes the next span as the window, after reading the source itself when there is one
 * and streaming is off. Bytes stay held in the ring until ReleaseUpTo gives them back, which is
 * what lets SeekRelative step backwards. Received, consumed and released positions share one
 * origin, set by Restart, and time stamps are queued by that same scale.
 */
#include "filters/demux/bitstream_parser.h"

#include <algorithm>

namespace fw::demux {

CBitstreamParser::CBitstreamParser(ByteRing* input) : CBitstreamParser(input, nullptr) {}

CBitstreamParser::CBitstreamParser(ByteRing* input, IStream* source)
    : _input(input), _source(source), _stamps(kTimeStampCapacity) {}

CBitstreamParser::~CBitstreamParser() {
    // Derived parsers stop their thread first; this is the last guard against a thread left running.
    if (_thread) {
        // Wakes a thread that sleeps in the ring; without this the endless wait in Join might not
        // return.
        _input->Abort();
        Join();
    }
}

int CBitstreamParser::FillBuffer() {
    uint32_t n = ReadChunkSize();
    // Runs before new data is fetched, so the released bytes can make room for it. With 1000 bytes
    // consumed and 200 kept back, everything before position 800 is given back.
    if (_keep_back != 0 && _byte_count > _keep_back) ReleaseUpTo(_byte_count - _keep_back);
    if (_source != nullptr && _streaming == 0) {
        const uint32_t free = _input->Capacity() - _input->Count();
        n = std::min(n, free);
        if (_input->NotHandedOut() < n) {
            // One read up to the ring's end at most: a source that hands time stamps to this parser
            // while it is read counts them from the bytes already received, which a second piece of
            // the same fill would not include. A span never crosses the end anyway.
            const uint32_t got = _input->FillFromStream(_source, std::min(n, _input->SpaceToEnd()));
            _bytes_received += got;
        }
        // Capped at what is already stored, the request lets Acquire return without waiting for a
        // writer.
        n = std::min(n, _input->NotHandedOut());
        if (n == 0) {
            _start = _current = _end = nullptr;
            _at_end = 1;
            return 0;
        }
    }
    uint8_t* span = _input->Acquire(&n);
    if (span == nullptr) {
        _start = _current = _end = nullptr;
        _at_end = 1;
        return 0;
    }
    _start = _current = span;
    _end = span + n;
    return 1;
}

void CBitstreamParser::ReleaseUpTo(uint64_t position) {
    if (position <= _released) return;
    // Position counts from the restart and the ring counts from its read index, hence the
    // difference. The clamp keeps Release from refusing the whole amount when the position lies
    // beyond the bytes handed out.
    const uint64_t n = std::min<uint64_t>(position - _released, _input->HandedOut());
    if (n != 0 && _input->Release(static_cast<uint32_t>(n))) _released += n;
}

uint64_t CBitstreamParser::ReadBytes(uint64_t n, void* destination) {
    // Stamps up to the start of the copied bytes are used up; the newest of them stays available
    // to LookupAnchor.
    DropTimeStamps(_byte_count);
    CopyBytes(destination, n);
    ReleaseUpTo(_byte_count);
    return _byte_count;
}

uint64_t CBitstreamParser::SeekRelative(int64_t d) {
    if (d >= 0) {
        Skip(static_cast<uint64_t>(d));
        ReleaseUpTo(_byte_count);
        return _byte_count;
    }
    Align(1);
    const uint64_t back = static_cast<uint64_t>(-d);
    // Short steps stay inside the window and leave the ring untouched.
    if (_current != nullptr && static_cast<uint64_t>(_current - _start) >= back) {
        _current -= back;
        _byte_count -= back;
        _at_end = 0;
        return _byte_count;
    }
    // Past the window's start: the ring's mark moves back to the target and the window is taken anew.
    const int64_t ahead = _current == nullptr ? 0 : _end - _current;
    // The mark stands at the window's end, not at the reader, so the unread rest is added to the
    // step. Going back 100 with 30 bytes unread moves the mark by -130. If the ring no longer
    // holds that much, nothing changes and the old position is returned.
    if (_input->MoveMark(d - ahead)) {
        _byte_count -= back;
        _start = _current = _end = nullptr;
        _at_end = 0;
    }
    return _byte_count;
}

bool CBitstreamParser::CanReposition(uint64_t position) {
    const uint64_t received = _bytes_received;
    // With 1000 bytes received and a history of 600, positions 400 to 1000 qualify.
    return position <= received && position + _input->History() >= received;
}

// Rewinds the ring so that the byte at the position is the next one read, without a source read.
// Read and release positions both move there because the ring then has nothing handed out. Out of
// reach, the position stays and only the pending skip and the end flag are cleared.
void CBitstreamParser::RepositionInBuffer(uint64_t position) {
    if (CanReposition(position)) {
        _input->Rewind(static_cast<uint32_t>(_bytes_received - position));
        _byte_count = position;
        _released = position;
        _bit_offset = 0;
        _start = _current = _end = nullptr;
    }
    pending_skip = 0;
    _at_end = 0;
}

// Sets the received and consumed counts to the same value, which fits only an empty ring; Execute
// therefore resets the ring right after. Queued stamps go too, since their positions belong to the
// old count.
void CBitstreamParser::Restart(uint64_t position) {
    _byte_count = position;
    _bytes_received = position;
    _command.start_position = position;
    _released = position;
    _bit_offset = 0;
    _start = _current = _end = nullptr;
    _at_end = 0;
    {
        std::lock_guard hold(_stamp_lock);
        _stamp_head = _stamp_count = 0;
        _dropped_any = false;
    }
    pending_skip = 0;
}

// Returns the previous flag. While it is nonzero, FillBuffer leaves the source alone and waits for
// bytes that are fed.
uint32_t CBitstreamParser::SetStreaming(uint32_t flag) { return _streaming.exchange(flag); }

bool CBitstreamParser::Feed(const void* buffer, uint32_t n) {
    if (!_input->Write(buffer, n)) return false;
    _bytes_received += n;
    return true;
}

uint32_t CBitstreamParser::FeedFromStream(ISequentialStream* stream, uint32_t n) {
    const uint32_t got = _input->FillFromStream(stream, n);
    _bytes_received += got;
    return got;
}

// Runs on the caller's thread and bypasses Execute, so command fields not set here, such as the
// end position, keep their earlier values. A restart flag that is set makes the current position
// the new start and is then cleared.
void CBitstreamParser::NextFrame(ParserState* out, uint32_t* restart, uint32_t key, uint32_t skip) {
    _command.thread_flag = 0;
    _command.mode = mode::kNextFrame;
    _command.reserved1[0] = _command.reserved1[1] = 0;
    _command.reserved2 = 0;
    if (restart != nullptr && *restart) {
        _command.start_position = _byte_count;
        _command.skip_window = skip;
        *restart = 0;
    }
    _command.selected_key = key;
    _command.output_sink = nullptr;
    Run();
    GetState(out);
}

int CBitstreamParser::Execute(const ParserCommand& command, bool restart) {
    _command = command;
    if (restart) {
        Restart(command.start_position);
        _input->Reset();
    }
    if (!command.thread_flag) return Run();
    // The thread object remains after Run has returned, until Join removes it; a new threaded run
    // needs that first.
    if (_thread) return 1;
    auto thread = std::make_unique<Thread>();
    if (!thread->Start("demux parser", [this](Thread&) -> DWORD { return static_cast<DWORD>(Run()); })) return 0;
    _thread = std::move(thread);
    return 1;
}

int CBitstreamParser::Stop(bool wait) {
    // The request comes before the abort, so a thread woken by the abort already finds it set.
    if (wait && _thread) _thread->RequestStop();
    _input->Abort();
    return wait ? Join() : 0;
}

int CBitstreamParser::Join() {
    if (!_thread) return 0;
    _thread->Join(INFINITE);
    _thread.reset();
    return 1;
}

void CBitstreamParser::GetState(ParserState* out) {
    std::lock_guard hold(_state_lock);
    *out = static_cast<const ParserState&>(*this);
}

// The offset counts from the bytes received so far, so the stamp must be added before its payload
// is fed: after 5000 bytes, offset 12 means position 5012. When the queue is full the new stamp is
// discarded.
void CBitstreamParser::AddTimeStamp(uint64_t offset, int64_t pts, int64_t dts, uint64_t anchor) {
    std::lock_guard hold(_stamp_lock);
    if (_stamp_count == kTimeStampCapacity) return;
    _stamps[(_stamp_head + _stamp_count) % kTimeStampCapacity] = {pts, dts, _bytes_received + offset, anchor};
    ++_stamp_count;
}

bool CBitstreamParser::LookupTimeStamp(uint64_t position, TimeStampEntry* entry, uint64_t* offset) {
    std::lock_guard hold(_stamp_lock);
    const TimeStampEntry* found = nullptr;
    for (uint32_t i = 0; i < _stamp_count; ++i) {
        const TimeStampEntry& candidate = _stamps[(_stamp_head + i) % kTimeStampCapacity];
        // The early exit relies on stamps being queued in rising position. With stamps at 100, 300
        // and 700, position 450 finds 300 and offset 150.
        if (candidate.position > position) break;
        found = &candidate;
    }
    if (found == nullptr) return false;
    *entry = *found;
    if (offset != nullptr) *offset = position - found->position;
    return true;
}

bool CBitstreamParser::LookupAnchor(uint64_t position, TimeStampEntry* entry, uint64_t* offset) {
    // This call takes the stamp lock itself, and the mutex is not recursive, so the lock below may
    // only be taken after it returns.
    if (LookupTimeStamp(position, entry, offset)) return true;
    std::lock_guard hold(_stamp_lock);
    if (!_dropped_any || _last_dropped.position > position) return false;
    *entry = _last_dropped;
    if (offset != nullptr) *offset = position - _last_dropped.position;
    return true;
}

void CBitstreamParser::DropTimeStamps(uint64_t position) {
    std::lock_guard hold(_stamp_lock);
    while (_stamp_count > 0 && _stamps[_stamp_head].position <= position) {
        // Remembers the newest dropped stamp, because a later frame may begin in the same packet.
        _last_dropped = _stamps[_stamp_head];
        _dropped_any = true;
        _stamp_head = (_stamp_head + 1) % kTimeStampCapacity;
        --_stamp_count;
    }
}

}  // namespace fw::demux
