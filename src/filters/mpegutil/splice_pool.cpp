/*
 * Lends memory blocks from a fixed set of slots and counts their uses. Take starts a block at one
 * use, AddUse and Release change the count through any address inside it, and at zero the slot can
 * be taken again with its memory kept.
 */
#include "filters/mpegutil/splice_pool.h"

#include <new>

namespace fw::splice {

uint8_t* BufferPool::Take(size_t bytes) {
    std::lock_guard<std::mutex> guard(_lock);
    // With free blocks of 100, 300 and 200 bytes, a request for 150 gets the 200. A request for
    // 400 fits none, so the 100 is replaced.
    int exact = -1, larger = -1, smallest = -1;
    for (int i = 0; i < kSlots; ++i) {
        const Slot& s = _slots[i];
        if (s.uses != 0) continue;
        if (s.block && s.capacity == bytes && exact < 0) exact = i;
        if (s.block && s.capacity > bytes && (larger < 0 || s.capacity < _slots[larger].capacity)) larger = i;
        // An empty slot counts as size 0, so empty slots are filled before an existing block is
        // thrown away.
        const size_t size = s.block ? s.capacity : 0;
        if (smallest < 0 || size < (_slots[smallest].block ? _slots[smallest].capacity : 0)) smallest = i;
    }
    int chosen = exact >= 0 ? exact : larger;
    if (chosen < 0) {
        if (smallest < 0) return nullptr;
        Slot& s = _slots[smallest];
        // The old block goes first, and capacity is 0 until the new one exists, so a failed
        // allocation leaves a valid empty slot.
        s.block.reset();
        s.capacity = 0;
        s.block.reset(new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes]);
        if (!s.block) return nullptr;
        s.capacity = bytes;
        chosen = smallest;
    }
    _slots[chosen].uses = 1;
    return _slots[chosen].block.get();
}

int BufferPool::SlotOf(const uint8_t* address) const {
    if (address == nullptr) return -1;
    for (int i = 0; i < kSlots; ++i) {
        const Slot& s = _slots[i];
        // A request for 0 bytes still allocates one, so its address can be found again.
        if (s.block && address >= s.block.get() && address < s.block.get() + (s.capacity == 0 ? 1 : s.capacity))
            return i;
    }
    return -1;
}

bool BufferPool::AddUse(const uint8_t* address) {
    std::lock_guard<std::mutex> guard(_lock);
    const int i = SlotOf(address);
    if (i < 0 || _slots[i].uses == 0) return false;
    if (_slots[i].uses < kMaxUses) ++_slots[i].uses;
    return true;
}

bool BufferPool::Release(const uint8_t* address) {
    std::lock_guard<std::mutex> guard(_lock);
    const int i = SlotOf(address);
    if (i < 0 || _slots[i].uses == 0) return false;
    --_slots[i].uses;
    return true;
}

size_t BufferPool::Remaining(const uint8_t* address, uint8_t** start) const {
    std::lock_guard<std::mutex> guard(_lock);
    const int i = SlotOf(address);
    if (start != nullptr) *start = i < 0 ? nullptr : _slots[i].block.get();
    if (i < 0) return 0;
    return _slots[i].capacity - size_t(address - _slots[i].block.get());
}

void BufferPool::FreeAll() {
    std::lock_guard<std::mutex> guard(_lock);
    for (Slot& s : _slots) s.uses = 0;
}

int BufferPool::InUse() const {
    std::lock_guard<std::mutex> guard(_lock);
    int n = 0;
    for (const Slot& s : _slots) n += s.uses != 0 ? 1 : 0;
    return n;
}

}  // namespace fw::splice
