/*
 * Carries bytes from writer to reader in one circular buffer. Write and FillFromStream store at
 * the write index, Acquire hands out spans from the mark, and Release advances the read index and
 * frees the room. The stored count includes bytes handed out but not yet released, so held spans
 * are not overwritten. A side that must sleep notes how much it needs under the lock, and the
 * other side signals once that amount is there. Init must succeed before data can flow.
 */
#include "filters/demux/byte_ring.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace fw::demux {

namespace {

constexpr size_t kPageSize = 4096;

uint8_t* AllocateBytes(size_t size, bool page_memory) {
    if (page_memory) {
        // aligned_alloc expects a size that is a multiple of the alignment: 5000 bytes become
        // 8192.
        const size_t rounded = (size + kPageSize - 1) / kPageSize * kPageSize;
        return static_cast<uint8_t*>(std::aligned_alloc(kPageSize, rounded));
    }
    return static_cast<uint8_t*>(std::malloc(size));
}

// Takes a leftover signal without blocking, so that the next wait is not ended by an old event.
void Drain(Semaphore& signal) { signal.Wait(0); }

}  // namespace

bool ByteRing::Init(uint32_t capacity, uint32_t tail, bool page_memory) {
    Destroy();
    _read = _write = _mark = _handed = 0;
    _count = 0;
    _history = _wanted_data = _wanted_space = 0;
    _aborted = false;
    _waiting = 0;
    // At least 1, since the index arithmetic divides by the capacity.
    _capacity = std::max<uint32_t>(capacity, 1);
    _tail = tail;
    _page_memory = page_memory;
    return AllocateMemory();
}

void ByteRing::Destroy() {
    ReleaseMemory();
}

void ByteRing::ReleaseMemory() {
    std::free(_base);
    _base = nullptr;
}

bool ByteRing::AllocateMemory() {
    if (_base == nullptr && _capacity != 0) _base = AllocateBytes(size_t{_capacity} + _tail, _page_memory);
    return _base != nullptr;
}

uint32_t ByteRing::Count() {
    std::lock_guard hold(_lock);
    return _count;
}

void ByteRing::Abort() {
    // The flag is set before the signals, so a woken side sees the abort.
    _aborted = true;
    _space_signal.Release();
    _data_signal.Release();
}

void ByteRing::Reset() {
    _read = _write = _mark = 0;
    _count = 0;
    _history = 0;
    Rewind(0);
}

void ByteRing::Rewind(uint32_t back) {
    back = std::min(back, _capacity);
    // Adding the capacity first keeps the unsigned difference from going below zero: capacity 100,
    // write index 10 and back 30 give 80. The caller must stay within History, as only the
    // capacity is checked here.
    _read = _mark = (_write + _capacity - back) % _capacity;
    _handed = 0;
    _count = back;
    _wanted_data = _wanted_space = 0;
    _aborted = false;
    _waiting = 0;
    Drain(_space_signal);
    Drain(_data_signal);
}

bool ByteRing::WaitForSpace(uint32_t n) {
    if (!_aborted && FreeBytes() >= n) return true;
    if (!_aborted) {
        std::lock_guard hold(_lock);
        // Checked again under the lock, because the reader may have released bytes since the first
        // test. Registering the wait under the same lock means a later release sees it and
        // signals.
        if (FreeBytes() >= n) return true;
        _waiting |= kWriterWaits;
        _wanted_space = n;
        Drain(_space_signal);
    }
    if (_aborted) return false;
    if (!_space_signal.Wait()) return false;
    return !_aborted && FreeBytes() >= n;
}

bool ByteRing::WaitForData(uint32_t n) {
    // An aborted ring still hands out what it holds.
    if (_count >= n) return true;
    if (!_aborted) {
        std::lock_guard hold(_lock);
        if (_count >= n) return true;
        _waiting |= kReaderWaits;
        _wanted_data = n;
        // Drained while the lock is held: a writer signals only under this lock, so its wake-up
        // for this wait cannot be swallowed.
        Drain(_data_signal);
    }
    if (_aborted) return false;
    if (!_data_signal.Wait()) return false;
    return _count >= n;
}

void ByteRing::WakeReaderLocked() {
    if ((_waiting & kReaderWaits) && _count >= _wanted_data) {
        _waiting &= ~kReaderWaits;
        _data_signal.Release();
    }
}

void ByteRing::WakeWriterLocked() {
    if ((_waiting & kWriterWaits) && FreeBytes() >= _wanted_space) {
        _waiting &= ~kWriterWaits;
        _space_signal.Release();
    }
}

bool ByteRing::Write(const void* bytes, uint32_t n) {
    if (_base == nullptr) return false;
    const auto* in = static_cast<const uint8_t*>(bytes);
    // A piece larger than the ring could never find room at once: it goes in halves.
    const uint32_t piece_limit = std::max<uint32_t>(_capacity / 2, 1);
    while (n > 0) {
        const uint32_t piece = n > _capacity ? piece_limit : n;
        if (!WaitForSpace(piece)) return false;
        const uint32_t first = std::min(piece, _capacity - _write);
        std::memcpy(_base + _write, in, first);
        if (piece > first) std::memcpy(_base, in + first, piece - first);
        // The copy runs outside the lock; the reader cannot be handed these bytes until the count
        // grows here.
        std::lock_guard hold(_lock);
        _count += piece;
        _write = (_write + piece) % _capacity;
        _history = std::min(_history + piece, _capacity);
        WakeReaderLocked();
        in += piece;
        n -= piece;
    }
    return true;
}

uint32_t ByteRing::FillFromStream(ISequentialStream* stream, uint32_t n, HRESULT* result) {
    if (result != nullptr) *result = S_OK;
    if (_base == nullptr || stream == nullptr || n == 0 || n > _capacity) return 0;
    // Waits for room for the full request even if the stream then delivers less.
    if (!WaitForSpace(n)) return 0;
    const uint32_t first = std::min(n, _capacity - _write);
    ULONG got = 0;
    HRESULT hr = stream->Read(_base + _write, first, &got);
    got = std::min<ULONG>(got, first);
    uint32_t total = got;
    // The part after the wrap is read only when the first part came in full; otherwise a gap would
    // remain before the ring's end.
    if (got == first && n > first) {
        ULONG second = 0;
        hr = stream->Read(_base, n - first, &second);
        total += std::min<ULONG>(second, n - first);
    }
    if (result != nullptr) *result = hr;
    std::lock_guard hold(_lock);
    _count += total;
    _write = (_write + total) % _capacity;
    _history = std::min(_history + total, _capacity);
    WakeReaderLocked();
    return total;
}

uint8_t* ByteRing::Acquire(uint32_t* n) {
    if (_base == nullptr) {
        *n = 0;
        return nullptr;
    }
    uint32_t want = std::min(*n, _capacity - _mark);
    const uint32_t handed = HandedOut();
    // The count includes bytes already handed out, so the wait is for both together: with 40 held
    // and 60 wanted, 100 must be stored. If the wait fails, the span shrinks to what is left,
    // possibly nothing.
    if (!WaitForData(handed + want)) want = std::min(_count - handed, _capacity - _mark);
    *n = want;
    if (want == 0) return nullptr;
    uint8_t* span = _base + _mark;
    std::lock_guard hold(_lock);
    _mark = (_mark + want) % _capacity;
    _handed += want;
    WakeWriterLocked();
    return span;
}

void ByteRing::Window(int64_t* back, int64_t* ahead) {
    std::lock_guard hold(_lock);
    *back = -static_cast<int64_t>(HandedOut());
    *ahead = static_cast<int64_t>(NotHandedOut());
}

bool ByteRing::MoveMark(int64_t d) {
    std::lock_guard hold(_lock);
    if (d < -static_cast<int64_t>(HandedOut()) || d > static_cast<int64_t>(NotHandedOut())) return false;
    // The capacity is added so that a step back over the ring's start stays positive: mark 5, step
    // -20 and capacity 100 give 85.
    _mark = static_cast<uint32_t>((static_cast<int64_t>(_mark) + _capacity + d) % _capacity);
    _handed = static_cast<uint32_t>(_handed + d);
    return true;
}

bool ByteRing::Release(uint32_t n) {
    std::lock_guard hold(_lock);
    if (n > HandedOut()) return false;
    // Only the indices move; the bytes stay in place for Rewind until new data overwrites them.
    _read = (_read + n) % _capacity;
    _handed -= n;
    _count -= n;
    WakeWriterLocked();
    return true;
}

const uint8_t* ByteRing::PeekContiguous(uint32_t n) {
    std::lock_guard hold(_lock);
    if (_base == nullptr || _count < n || uint64_t{_read} + n > uint64_t{_capacity} + _tail) return nullptr;
    // Capacity 100, tail 20, read index 90 and n 25 end at 115, so the first 15 bytes are copied
    // behind the ring. The copy is made anew on each call, since the ring's start may have
    // changed.
    if (_read + n > _capacity) std::memcpy(_base + _capacity, _base, _read + n - _capacity);
    return _base + _read;
}

}  // namespace fw::demux
