#pragma once

// The byte queue through which all data of the demultiplexer flows: one writer and one reader, which
// may be on different threads. The reader works on spans of the ring in place, keeps what it read
// until it releases it, and can step back over released bytes that were not overwritten yet. A
// writer without room and a reader without data block until the other side acts or the ring is
// aborted; an aborted ring drops what is written and hands out only what it holds.

#include <atomic>
#include <cstdint>

#include "platform/object/stream.h"
#include "platform/system/sync.h"

namespace fw::demux {

class ByteRing {
public:
    ByteRing() = default;
    ~ByteRing() { Destroy(); }
    ByteRing(const ByteRing&) = delete;
    ByteRing& operator=(const ByteRing&) = delete;

    // `tail` extra bytes follow the ring so that a span that wraps can be mirrored there and read in
    // one piece. Page memory is page-aligned, as unbuffered file reads need. False without memory.
    bool Init(uint32_t capacity, uint32_t tail, bool page_memory);
    void Destroy();
    // Gives the memory back / takes it again; the indices stay.
    void ReleaseMemory();
    bool AllocateMemory();
    bool HasMemory() const { return _base != nullptr; }

    uint32_t Count();
    uint32_t Capacity() const { return _capacity; }
    // Bytes that can be stored before the write index wraps to the ring's start.
    uint32_t SpaceToEnd() const { return _capacity - _write; }
    uint32_t History() const { return _history; }

    // Wakes both sides; every wait fails until Rewind or Reset.
    void Abort();
    // Only while neither side runs.
    void Reset();
    // Makes the last `back` bytes written readable again; clears an abort.
    void Rewind(uint32_t back);

    bool WaitForSpace(uint32_t n);
    bool WaitForData(uint32_t n);

    // False (nothing stored) when the ring was aborted while waiting for room.
    bool Write(const void* bytes, uint32_t n);
    // Reads up to `n` bytes of `stream` straight into the ring; the bytes stored. `result` receives
    // the last Read's result.
    uint32_t FillFromStream(ISequentialStream* stream, uint32_t n, HRESULT* result = nullptr);

    // A span of up to `*n` bytes at the mark, never crossing the ring's end; waits until it is there
    // or the ring is aborted. `*n` becomes the span's length; null when it is 0.
    uint8_t* Acquire(uint32_t* n);
    // Bytes that the reader may step back (as a negative number) and forward from the mark.
    void Window(int64_t* back, int64_t* ahead);
    bool MoveMark(int64_t d);
    // Gives back the oldest `n` bytes handed out; false (nothing changed) when fewer were handed out.
    bool Release(uint32_t n);

    // From the read index to the mark; counted, since a full ring's mark may stand on the read index.
    uint32_t HandedOut() const { return _handed; }
    uint32_t NotHandedOut() const { return _count - HandedOut(); }

    // `n` stored bytes at the read index as one piece, mirroring the part that wrapped into the
    // tail. Null when fewer are stored or the piece would not fit the tail.
    const uint8_t* PeekContiguous(uint32_t n);

private:
    void WakeReaderLocked();
    void WakeWriterLocked();
    uint32_t FreeBytes() const { return _capacity - _count; }

    uint8_t* _base = nullptr;
    uint32_t _read = 0;
    uint32_t _write = 0;
    uint32_t _mark = 0;
    uint32_t _handed = 0;
    uint32_t _capacity = 0;
    std::atomic<uint32_t> _count{0};
    uint32_t _history = 0;
    uint32_t _wanted_data = 0;
    uint32_t _wanted_space = 0;
    std::atomic<bool> _aborted{false};
    // Which side sleeps; with one reader and one writer both may, on a ring full of held bytes.
    static constexpr uint8_t kReaderWaits = 1;
    static constexpr uint8_t kWriterWaits = 2;
    uint8_t _waiting = 0;
    Semaphore _space_signal{0, 1};
    Semaphore _data_signal{0, 1};
    CriticalSection _lock;
    uint32_t _tail = 0;
    bool _page_memory = false;
};

}  // namespace fw::demux
