#pragma once

// The splicer's buffer pool: fifteen heap blocks that every buffer handed to the output sink comes
// from, found again by any address inside them. Any thread; every call takes the pool's lock.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace fw::splice {

class BufferPool {
public:
    static constexpr int kSlots = 15;
    static constexpr uint32_t kMaxUses = 0x7FFFFFF;

    // A free block of exactly `bytes`, else the smallest larger one, else the smallest block made
    // anew at `bytes`; in use once. Null when every slot is in use or memory runs out.
    uint8_t* Take(size_t bytes);
    // One more use of the block that holds `address`; false when it lies in no used block.
    bool AddUse(const uint8_t* address);
    // One use less; false when it lies in no used block.
    bool Release(const uint8_t* address);
    // Bytes of its block left from `address`, and the block's start; 0 and null outside every block.
    size_t Remaining(const uint8_t* address, uint8_t** start = nullptr) const;
    // Every slot free again; the blocks are kept.
    void FreeAll();
    int InUse() const;

private:
    struct Slot {
        std::unique_ptr<uint8_t[]> block;
        size_t capacity = 0;
        uint32_t uses = 0;
    };
    int SlotOf(const uint8_t* address) const;

    mutable std::mutex _lock;
    Slot _slots[kSlots];
};

}  // namespace fw::splice
