/*
 * Keeps per-class memory accounts and reports them. Objects allocate data blocks through a header
 * that remembers the size, so that freeing can subtract what allocating added to the class record.
 * Records join a lock-free, push-only list on their first live-count change, and the report walks
 * that list from its newest entry. Byte changes alone do not put a record there.
 */
#include "app/foundation/mem_object.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/object/trace.h"

namespace fw {

namespace {

std::atomic<const MemClassInfo*> g_first_record{nullptr};

constexpr size_t kHeaderSize = 8;
constexpr double kBytesPerMegabyte = 1048576.0;

// A C-heap block; like `operator new`, a failure gives the new-handler (the memory monitor's
// reserve) its turn before giving up.
void* AllocateWithRetry(size_t bytes) {
    // Ends when malloc succeeds, no handler is installed or the handler throws bad_alloc; a
    // handler that returns has asked for another try.
    for (;;) {
        if (void* block = std::malloc(bytes)) return block;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) return nullptr;
        try {
            handler();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
}

}  // namespace

// Serves classes that do not override GetClassInfo; constinit makes it usable by constructors that
// run during static initialisation.
constinit MemClassInfo MemObject::class_info{"MemObject", sizeof(MemObject)};

void MemClassInfo::Link() {
    if (_linked.exchange(true, std::memory_order_acq_rel)) return;
    for (const MemClassInfo* record = GetFirst(); record != nullptr; record = record->GetNext()) {
        if (record == this) return;
    }
    const MemClassInfo* head = g_first_record.load(std::memory_order_acquire);
    do {
        // Set before the record is published, so a reader never meets a record with an unset link.
        // A failed exchange reloads head, so the link must be stored again on each try.
        _link.store(head, std::memory_order_release);
    } while (!g_first_record.compare_exchange_weak(head, this, std::memory_order_acq_rel));
}

int32_t MemClassInfo::AddCount(int32_t delta) {
    if (!_linked.load(std::memory_order_acquire)) Link();
    // fetch_add returns the old count, hence the second addition.
    return _live_count.fetch_add(delta, std::memory_order_relaxed) + delta;
}

int32_t MemClassInfo::AddBytes(int32_t delta) {
    return _allocated_bytes.fetch_add(delta, std::memory_order_relaxed) + delta;
}

const MemClassInfo* MemClassInfo::GetFirst() { return g_first_record.load(std::memory_order_acquire); }

MemClassInfo& MemObject::GetClassInfo() const { return class_info; }

void* MemObject::Alloc(int32_t size, uint32_t tag) const {
    if (size < 0) return nullptr;
    // The header is extra and not counted: a size of 100 takes 108 bytes from the heap and adds
    // 100 to the record. The caller's pointer lies 8 bytes into the block, so only Free can
    // release it.
    auto* block = static_cast<unsigned char*>(AllocateWithRetry(kHeaderSize + static_cast<size_t>(size)));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &tag, 4);
    std::memcpy(block + 4, &size, 4);
    GetClassInfo().AddBytes(size);
    return block + kHeaderSize;
}

void MemObject::Free(void* data) const {
    if (data == nullptr) return;
    auto* block = static_cast<unsigned char*>(data) - kHeaderSize;
    int32_t size = 0;
    std::memcpy(&size, block + 4, 4);
    GetClassInfo().AddBytes(-size);
    std::free(block);
}

void DumpMemoryUsage() {
    TracePrintf("\nCount, object mem,  allocated, object name, Memory Usage:\n");
    TracePrintf("------------------------------\n");
    int32_t total_count = 0;
    double total_object_mb = 0;
    double total_allocated_mb = 0;
    for (const MemClassInfo* record = MemClassInfo::GetFirst(); record != nullptr; record = record->GetNext()) {
        const int32_t count = record->GetCount();
        const int32_t allocated = record->GetAllocatedBytes();
        // Small classes are left out of the totals too: 9 objects with 1023 bytes are skipped,
        // while 10 objects or 1024 bytes earn a row.
        if (count < 10 && allocated < 1024) continue;
        const double object_mb = static_cast<double>(count) * record->GetObjectSize() / kBytesPerMegabyte;
        const double allocated_mb = allocated / kBytesPerMegabyte;
        TracePrintf("%5d, %7.3f MB, %7.3f MB, %s\n", count, object_mb, allocated_mb, record->GetClassName());
        total_count += count;
        total_object_mb += object_mb;
        total_allocated_mb += allocated_mb;
    }
    TracePrintf("------------------------------\n");
    TracePrintf("%5d, %7.3f MB, %7.3f MB, TOTAL!\n\n", total_count, total_object_mb, total_allocated_mb);
}

}  // namespace fw
