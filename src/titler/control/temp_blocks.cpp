#include "titler/control/temp_blocks.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "titler/model/geometry/user_messages.h"

namespace fw::titler {
namespace {

struct Pool {
    std::mutex mutex;
    void* slots[kTempPoolSlots] = {};
    int count = 0;
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

}  // namespace

void* CheckedAlloc(long size, unsigned flags) {
    if (size <= 0)
        ThrowError("Tried to allocate %ld bytes", size);
    const std::size_t rounded = (std::size_t(size) + 3) & ~std::size_t(3);
    void* block = std::malloc(rounded);
    if (!block) {
        if (flags & kAllocRaise)
            ThrowError("Could not allocate %ld bytes", size);
        return nullptr;
    }
    if (flags & kAllocZeroed)
        std::memset(block, 0, std::size_t(size));
    if (flags & kAllocTemporary) {
        try {
            RegisterTempAllocation(block);
        } catch (...) {
            std::free(block);
            throw;
        }
    }
    return block;
}

void RegisterTempAllocation(void* block) {
    Pool& pool = ThePool();
    int slot = -1;
    {
        std::lock_guard hold(pool.mutex);
        for (int i = 0; i < pool.count; ++i)
            if (pool.slots[i] == block)
                return;
        for (int i = 0; i < pool.count && slot < 0; ++i)
            if (!pool.slots[i])
                slot = i;
        if (slot < 0 && pool.count < kTempPoolSlots)
            slot = pool.count;
        if (slot >= 0) {
            pool.slots[slot] = block;
            if (slot >= pool.count)
                pool.count = slot + 1;
            return;
        }
    }
    ThrowErrorBox("too many temp allocations");
}

void FreeTempAllocations() {
    Pool& pool = ThePool();
    std::lock_guard hold(pool.mutex);
    for (int i = pool.count - 1; i >= 0; --i) {
        std::free(pool.slots[i]);
        pool.slots[i] = nullptr;
    }
    pool.count = 0;
}

void ResetTempPool() {
    Pool& pool = ThePool();
    std::lock_guard hold(pool.mutex);
    for (void*& slot : pool.slots)
        slot = nullptr;
    pool.count = 0;
}

bool IsTempBlock(const void* block) {
    Pool& pool = ThePool();
    std::lock_guard hold(pool.mutex);
    for (int i = 0; i < pool.count; ++i)
        if (block && pool.slots[i] == block)
            return true;
    return false;
}

int RemoveTempBlock(const void* block) {
    Pool& pool = ThePool();
    std::lock_guard hold(pool.mutex);
    for (int i = 0; i < pool.count; ++i) {
        if (block && pool.slots[i] == block) {
            pool.slots[i] = nullptr;
            if (i == pool.count - 1)
                --pool.count;
            return i;
        }
    }
    return pool.count;
}

int CheckedFree(void* block) {
    if (!block)
        return 0;
    RemoveTempBlock(block);
    std::free(block);
    return 1;
}

int TempPoolCount() {
    Pool& pool = ThePool();
    std::lock_guard hold(pool.mutex);
    return pool.count;
}

}  // namespace fw::titler
