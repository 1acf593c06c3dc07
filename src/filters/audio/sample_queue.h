#pragma once

// The converter's queue of input frames not yet resampled, kept in one buffer with the filter's history before its
// read position, and the small pool of reusable buffers that it and the mixing block come from.

#include <array>
#include <cstddef>
#include <cstdint>

namespace fw::audioconv {

class MixMatrix;
class Resampler;

class BufferPool {
public:
    static constexpr int kSlots = 4;
    BufferPool() = default;
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;
    ~BufferPool() { FreeAll(); }

    // A buffer of at least size bytes, or null when every slot is in use or memory runs out.
    uint8_t* Take(size_t size);
    void GiveBack(const void* pointer);
    // Start of the slot buffer that holds pointer, or null.
    uint8_t* StartOf(const void* pointer) const;
    void FreeAll();
    int InUse() const;

    // Makes allocations beyond this many bytes fail, so that running out of memory can be exercised.
    void SetAllocationLimit(size_t bytes) { _limit = bytes; }

private:
    struct Slot {
        int32_t use = 0;
        uint8_t* buffer = nullptr;
        size_t size = 0;
    };
    std::array<Slot, kSlots> _slots{};
    size_t _limit = SIZE_MAX;
};

class SampleQueue {
public:
    static constexpr int32_t kNothingAppended = 0x22008003;

    // Frame size of the working format and the resampler's history and look-ahead, set at each initialisation.
    void Configure(uint32_t frame_bytes, int32_t history, int32_t look_ahead) {
        _bpf = frame_bytes;
        _history = history;
        _look_ahead = look_ahead;
    }

    bool CanProduce(Resampler& resampler, int32_t wanted) const;
    // Appends input frames (copied, or mixed through matrix when it is given). 0, kNothingAppended, or
    // 0xA2008002 with the queue as it was.
    int32_t Append(BufferPool& pool, const uint8_t* data, uint32_t frames, uint32_t in_frame_bytes,
                   const MixMatrix* matrix);
    void Drop(int32_t frames);
    // Before the last block: lowers *byte_count to what the padded queue can give and appends look-ahead silence.
    int32_t Pad(BufferPool& pool, Resampler& resampler, uint32_t out_frame_bytes, uint32_t* byte_count);
    void Clear(BufferPool& pool);

    const int16_t* ReadPointer() const { return reinterpret_cast<const int16_t*>(_read); }
    int32_t Queued() const { return _queued; }
    size_t Room() const { return _room; }

private:
    // Makes room for frames more after the queued ones: compacts, then grows. False when no buffer could be had.
    bool Reserve(BufferPool& pool, uint32_t frames);

    uint8_t* _start = nullptr;  // the queue buffer; the read pointer may stand at its very end
    uint8_t* _read = nullptr;
    size_t _room = 0;
    int32_t _queued = 0;
    uint32_t _bpf = 4;
    int32_t _history = 0;
    int32_t _look_ahead = 0;
};

}  // namespace fw::audioconv
