#pragma once

// Checked allocations and the pool of temporary blocks: a block may be entered in a pool of 100
// so that, after a failure left it behind, it is freed with the others at once.

#include <cstddef>

namespace fw::titler {

enum : unsigned {
    kAllocTemporary = 1,  // enter the block in the pool
    kAllocZeroed = 2,
    kAllocRaise = 4,  // raise "Could not allocate %d bytes" instead of answering null
};
inline constexpr int kTempPoolSlots = 100;

// A block of at least `size` bytes (rounded up to 4), or null; a size of 0 or less raises
// "Tried to allocate %d bytes". Release it with CheckedFree.
void* CheckedAlloc(long size, unsigned flags);
// Enters a block in the pool, once; a 101st live block raises "too many temp allocations".
void RegisterTempAllocation(void* block);
// Frees every block of the pool and empties it.
void FreeTempAllocations();

// Forgets the pool's blocks without freeing them.
void ResetTempPool();
bool IsTempBlock(const void* block);
// Clears the first slot that holds the block; the slot's index, or the count of slots in use
// when no slot holds it.
int RemoveTempBlock(const void* block);
// Releases the block and takes it out of the pool; 0 for none.
int CheckedFree(void* block);
// Slots in use: the highest used slot + 1.
int TempPoolCount();

}  // namespace fw::titler
