#pragma once

#include <atomic>
#include <cstdint>

namespace fw {

// The memory record of one accounted class: how many of its objects are alive and how many bytes
// its objects hold in data blocks. One static record per class, built before anything runs
// (constant initialisation), put on the process-wide record list on its first live-count change
// and never taken off it. Counts may change on any thread.
class MemClassInfo {
public:
    constexpr MemClassInfo(const char* class_name, int32_t object_size)
        : _class_name(class_name), _object_size(object_size) {}
    MemClassInfo(const MemClassInfo&) = delete;
    MemClassInfo& operator=(const MemClassInfo&) = delete;

    // Links the record on first use; returns the new live count.
    int32_t AddCount(int32_t delta);
    // Returns the new total of allocated bytes; does not link the record.
    int32_t AddBytes(int32_t delta);

    const char* GetClassName() const { return _class_name; }
    int32_t GetObjectSize() const { return _object_size; }
    int32_t GetCount() const { return _live_count.load(std::memory_order_relaxed); }
    int32_t GetAllocatedBytes() const { return _allocated_bytes.load(std::memory_order_relaxed); }
    const MemClassInfo* GetNext() const { return _link.load(std::memory_order_acquire); }
    bool IsLinked() const { return _linked.load(std::memory_order_acquire); }

    // The head of the record list: the most recently linked record.
    static const MemClassInfo* GetFirst();

private:
    void Link();

    std::atomic<const MemClassInfo*> _link{nullptr};
    const char* _class_name;
    int32_t _object_size;
    std::atomic<int32_t> _live_count{0};
    std::atomic<int32_t> _allocated_bytes{0};
    std::atomic<bool> _linked{false};
};

// The tag the program puts in front of its own data blocks: the bytes "FWM9" in memory order.
constexpr uint32_t kDefaultMemTag = 'F' | ('W' << 8) | ('M' << 16) | (uint32_t{'9'} << 24);

// Base of every accounted class. A class that derives from it without being reference counted
// adds 1 to its record's live count in its constructors and takes 1 away in its destructor.
class MemObject {
public:
    virtual MemClassInfo& GetClassInfo() const;

    // A data block of `size` bytes behind an 8-byte header (tag, size), counted in this object's
    // class record. Null when the heap cannot supply it even after the new-handler had its turn,
    // or when `size` is negative. Free it through an object of the same class.
    void* Alloc(int32_t size, uint32_t tag = kDefaultMemTag) const;
    void Free(void* data) const;

    static MemClassInfo class_info;

protected:
    MemObject() = default;
    MemObject(const MemObject&) = default;
    MemObject& operator=(const MemObject&) = default;
    ~MemObject() = default;
};

// Writes the memory usage report to the trace log.
void DumpMemoryUsage();

}  // namespace fw

// In a class derived from `MemObject`: its own record and the override that returns it.
#define FW_DECLARE_MEMCLASS()                                  \
public:                                                        \
    static ::fw::MemClassInfo class_info;                      \
    ::fw::MemClassInfo& GetClassInfo() const override {  \
        return class_info;                                     \
    }

// In the class's source file; `name` is the class name as the report shows it.
#define FW_IMPLEMENT_MEMCLASS(cls, name) constinit ::fw::MemClassInfo cls::class_info{name, sizeof(cls)};
