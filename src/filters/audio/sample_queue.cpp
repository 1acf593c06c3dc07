#include "filters/audio/sample_queue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "filters/audio/channel_layout.h"
#include "filters/audio/resampler.h"

namespace fw::audioconv {
namespace {
constexpr int32_t kCannotQueue = static_cast<int32_t>(0xA2008002u);
}

uint8_t* BufferPool::Take(size_t size) {
    Slot* chosen = nullptr;
    for (Slot& s : _slots) {
        if (s.use != 0) continue;
        if (s.buffer && s.size == size) {
            chosen = &s;
            break;
        }
        if (!chosen) {
            chosen = &s;
            continue;
        }
        const bool fits = s.size > size, chosen_fits = chosen->size > size;
        if (fits && (!chosen_fits || s.size < chosen->size)) chosen = &s;
        else if (!fits && !chosen_fits && s.size < chosen->size) chosen = &s;
    }
    if (!chosen) return nullptr;
    if (chosen->buffer && chosen->size >= size) {
        chosen->use = 1;
        return chosen->buffer;
    }
    // The new buffer is had before the old one goes, so that a failed allocation leaves the slot free and whole.
    uint8_t* fresh = size <= _limit ? static_cast<uint8_t*>(std::malloc(size ? size : 1)) : nullptr;
    if (!fresh) return nullptr;
    std::free(chosen->buffer);
    chosen->buffer = fresh;
    chosen->size = size;
    chosen->use = 1;
    return fresh;
}

void BufferPool::GiveBack(const void* pointer) {
    const auto* p = static_cast<const uint8_t*>(pointer);
    for (Slot& s : _slots) {
        if (s.use != 0 && s.buffer && p >= s.buffer && p < s.buffer + s.size) {
            --s.use;
            return;
        }
    }
}

uint8_t* BufferPool::StartOf(const void* pointer) const {
    const auto* p = static_cast<const uint8_t*>(pointer);
    for (const Slot& s : _slots)
        if (s.buffer && p >= s.buffer && p < s.buffer + s.size) return s.buffer;
    return nullptr;
}

void BufferPool::FreeAll() {
    for (Slot& s : _slots) {
        std::free(s.buffer);
        s = Slot{};
    }
}

int BufferPool::InUse() const {
    int n = 0;
    for (const Slot& s : _slots) n += s.use != 0;
    return n;
}

bool SampleQueue::CanProduce(Resampler& resampler, int32_t wanted) const {
    int32_t w = wanted, available = _queued;
    resampler.Count(w, available);
    return w == wanted;
}

bool SampleQueue::Reserve(BufferPool& pool, uint32_t frames) {
    const size_t need = size_t(frames) * _bpf;
    const size_t history_bytes = size_t(_history) * _bpf;
    const size_t queued_bytes = size_t(_queued) * _bpf;
    if (need <= _room - queued_bytes) return true;

    uint8_t* start = _start;
    const size_t before = size_t(_read - start);
    if (before > history_bytes) {
        std::memmove(start, _read - history_bytes, history_bytes + queued_bytes);
        _read = start + history_bytes;
        _room += before - history_bytes;
    }
    if (need <= _room - queued_bytes) return true;

    const size_t size = (2 * size_t(_queued) + frames + 4 * size_t(_history)) * _bpf;
    uint8_t* fresh = pool.Take(size);
    if (!fresh) return false;  // the old buffer and its frames stay as they were
    const size_t have = std::min(history_bytes, size_t(_read - start));
    std::memset(fresh, 0, history_bytes - have);
    std::memcpy(fresh + history_bytes - have, _read - have, have + queued_bytes);
    pool.GiveBack(start);
    _start = fresh;
    _read = fresh + history_bytes;
    _room = size - history_bytes;
    return true;
}

int32_t SampleQueue::Append(BufferPool& pool, const uint8_t* data, uint32_t frames, uint32_t in_frame_bytes,
                            const MixMatrix* matrix) {
    if (!data || frames == 0) return kNothingAppended;
    const size_t history_bytes = size_t(_history) * _bpf;
    if (!_read) {
        const size_t size = 2 * (size_t(frames) + 2 * size_t(_history)) * _bpf;
        uint8_t* fresh = pool.Take(size);
        if (!fresh) return kCannotQueue;
        std::memset(fresh, 0, history_bytes);
        _start = fresh;
        _read = fresh + history_bytes;
        _room = size - history_bytes;
        _queued = 0;
    } else if (!Reserve(pool, frames)) {
        return kCannotQueue;
    }
    uint8_t* dest = _read + size_t(_queued) * _bpf;
    if (matrix)
        matrix->Mix(reinterpret_cast<const int16_t*>(data), reinterpret_cast<int16_t*>(dest), frames);
    else
        std::memcpy(dest, data, size_t(in_frame_bytes) * frames);
    _queued += int32_t(frames);
    return 0;
}

void SampleQueue::Drop(int32_t frames) {
    // The resampler can step one frame past the queue on its last output; the count never goes below empty.
    frames = std::min(frames, _queued);
    _read += size_t(frames) * _bpf;
    _room -= size_t(frames) * _bpf;
    _queued -= frames;
}

int32_t SampleQueue::Pad(BufferPool& pool, Resampler& resampler, uint32_t out_frame_bytes, uint32_t* byte_count) {
    const int32_t block = int32_t(*byte_count / out_frame_bytes);
    if (CanProduce(resampler, block)) return 0;
    int32_t wanted = block, available = _queued + _look_ahead + 2;
    resampler.Count(wanted, available);
    if (uint32_t(wanted) * out_frame_bytes < *byte_count) *byte_count = uint32_t(wanted) * out_frame_bytes;
    // Two frames more than the look-ahead are zeroed: the count above allows the filter to reach that far.
    if (!Reserve(pool, uint32_t(_look_ahead) + 2)) return kCannotQueue;
    std::memset(_read + size_t(_queued) * _bpf, 0, size_t(_look_ahead + 2) * _bpf);
    _queued += _look_ahead;
    return 0;
}

void SampleQueue::Clear(BufferPool& pool) {
    if (_start) pool.GiveBack(_start);
    _start = nullptr;
    _read = nullptr;
    _room = 0;
    _queued = 0;
}

}  // namespace fw::audioconv
