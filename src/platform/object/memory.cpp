#include "platform/object/memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

void* CoTaskMemAlloc(SIZE_T size) {
    return std::malloc(size == 0 ? 1 : size);
}

void* CoTaskMemRealloc(void* block, SIZE_T size) {
    return std::realloc(block, size == 0 ? 1 : size);
}

void CoTaskMemFree(void* block) {
    std::free(block);
}

namespace {

// Static and never deleted; it counts the process's own reference as one.
class TaskAllocator final : public IMalloc {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = (iid == IUnknown::kIid || iid == IMalloc::kIid) ? this : nullptr;
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++_references; }
    ULONG Release() override { return _references > 1 ? --_references : 1; }
    void* Alloc(SIZE_T size) override { return CoTaskMemAlloc(size); }
    void* Realloc(void* block, SIZE_T size) override { return CoTaskMemRealloc(block, size); }
    void Free(void* block) override { CoTaskMemFree(block); }
    SIZE_T GetSize(void* block) override {
        return block ? malloc_usable_size(block) : static_cast<SIZE_T>(-1);
    }
    int DidAlloc(void* block) override { return block ? -1 : 0; }
    void HeapMinimize() override { malloc_trim(0); }

private:
    std::atomic<ULONG> _references{1};
};

// A global block: the handle is this header, which stays put while the data moves.
struct GlobalBlock {
    void* data;
    SIZE_T size;
    UINT flags;
    int locks;
};

// The live handles, so that a stale or foreign one is refused instead of followed. Both outlive
// every object of the program: one made before the first block may free its block as the program
// ends, after the objects made later are gone.
std::mutex& GlobalLockGuard() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::unordered_set<GlobalBlock*>& LiveBlocks() {
    static auto* blocks = new std::unordered_set<GlobalBlock*>;
    return *blocks;
}

GlobalBlock* Live(HGLOBAL handle) {
    auto* block = static_cast<GlobalBlock*>(handle);
    return LiveBlocks().count(block) ? block : nullptr;
}

}  // namespace

HRESULT CoGetMalloc(DWORD, IMalloc** allocator) {
    static TaskAllocator task_allocator;
    if (!allocator)
        return E_INVALIDARG;
    *allocator = &task_allocator;
    task_allocator.AddRef();
    return S_OK;
}

HGLOBAL GlobalAlloc(UINT flags, SIZE_T size) {
    void* data =
        (flags & GMEM_ZEROINIT) ? std::calloc(size == 0 ? 1 : size, 1) : std::malloc(size == 0 ? 1 : size);
    if (!data)
        return nullptr;
    auto* block = new (std::nothrow) GlobalBlock{data, size, flags, 0};
    if (!block) {
        std::free(data);
        return nullptr;
    }
    std::lock_guard lock(GlobalLockGuard());
    LiveBlocks().insert(block);
    return block;
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, SIZE_T size, UINT flags) {
    std::lock_guard lock(GlobalLockGuard());
    GlobalBlock* block = Live(handle);
    if (!block)
        return nullptr;
    void* data = std::realloc(block->data, size == 0 ? 1 : size);
    if (!data)
        return nullptr;
    if ((flags & GMEM_ZEROINIT) && size > block->size)
        std::memset(static_cast<BYTE*>(data) + block->size, 0, size - block->size);
    block->data = data;
    block->size = size;
    return block;
}

void* GlobalLock(HGLOBAL handle) {
    std::lock_guard lock(GlobalLockGuard());
    GlobalBlock* block = Live(handle);
    if (!block)
        return nullptr;
    ++block->locks;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL handle) {
    std::lock_guard lock(GlobalLockGuard());
    GlobalBlock* block = Live(handle);
    if (!block || block->locks == 0)
        return FALSE;
    return --block->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL handle) {
    std::lock_guard lock(GlobalLockGuard());
    const GlobalBlock* block = Live(handle);
    return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    if (!handle)
        return nullptr;
    std::lock_guard lock(GlobalLockGuard());
    GlobalBlock* block = Live(handle);
    if (!block)
        return handle;
    LiveBlocks().erase(block);
    std::free(block->data);
    delete block;
    return nullptr;
}
