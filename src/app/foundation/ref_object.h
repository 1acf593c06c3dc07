#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>

#include "app/foundation/mem_object.h"
#include "platform/archive/archive.h"
#include "platform/archive/object.h"
#include "platform/object/ref_ptr.h"

namespace fw {

// The base of the program's model objects: an intrusive reference count, memory accounting per
// class, and an orphan list that holds every object made with `new` until its first reference is
// taken, so that objects nobody adopted are found and deleted at exit.
//
// Every class derived from it has RefObject as its first base. A heap object is told from a member,
// static or local one by its address: `operator new` notes the block on the constructing thread,
// and the constructor finds itself there. A heap object starts with count 1, held by the orphan
// list; its first AddRef adopts it (a new object held by one RefPtr has count 1), and the Release
// that brings the count to 0 deletes it. A member, static or local object holds one reference to
// itself for its whole life and is destroyed by its owner, never by Release.
//
// References may be taken and dropped on any thread. Arrays of RefObjects cannot be made with new[].
class RefObject : public CObject, public MemObject {
    DECLARE_SERIAL(RefObject)
    FW_DECLARE_MEMCLASS()

public:
    // Null when the heap cannot supply the block; nothing is noted then.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void* operator new[](std::size_t size) = delete;

    RefObject();
    // The count and the flags are not copied: a copy made with new is a new orphan, a copy made
    // as a member or local holds its own reference. Traces "RefObject copy constructor invoked".
    RefObject(const RefObject& other);
    RefObject& operator=(const RefObject&) { return *this; }
    ~RefObject() override;

    // Both return the count after the step; Release returns 0 when it deleted the object.
    LONG AddRef();
    LONG Release();

    // A new heap object that copies this one; null when the heap cannot supply it. Each derived
    // class returns a copy of its own class.
    virtual RefObject* Clone() const;

    // A freshly read object that failed to load is taken off the orphan list and released, so that
    // it goes now and is not found again at exit.
    void DiscardAfterFailedLoad() override;

    // At exit, after the application's singletons are gone: deletes every object still on the
    // orphan list, tracing "Deleting orphan <class>" for each.
    static void DeleteOrphans();

    LONG GetRefCount() const { return _ref_count.load(std::memory_order_acquire); }
    bool IsOrphan() const { return (_flags.load(std::memory_order_acquire) & kOrphan) != 0; }
    // Made with new and counted in its class's memory record.
    bool IsCounted() const { return (_flags.load(std::memory_order_acquire) & kCounted) != 0; }

    static constexpr uint32_t kOrphan = 1;
    static constexpr uint32_t kCounted = 2;

private:
    void Construct();
    void AddOrphan();
    // True when this call took the object off the list.
    bool RemoveOrphan();

    std::atomic<LONG> _ref_count{0};
    std::atomic<uint32_t> _flags{0};
};

// Stores or loads one reference-holding pointer as an object reference. Loading releases the held
// object, reads an object of a class derived from RefObject (one that is not a T is the archive's
// badClass) and takes a reference to it, which adopts a freshly read object.
void SerializeRefPtr(CArchive& ar, RefPtr<RefObject>& pointer);
// Reads one object reference for the above; no reference is taken yet.
RefObject* ReadRefObject(CArchive& ar);

template <class T>
void SerializeRefPtr(CArchive& ar, RefPtr<T>& pointer) {
    if (ar.IsStoring()) {
        ar.WriteObject(pointer.Get());
        return;
    }
    pointer = nullptr;
    RefObject* read = ReadRefObject(ar);
    if (read == nullptr) return;
    T* typed = dynamic_cast<T*>(read);
    if (typed == nullptr) {
        // A refused object goes (unless something read before holds it too).
        RefPtr<RefObject> dropped(read);
        CArchiveException::Throw(CArchiveException::badClass, ar.m_strFileName);
    }
    pointer = typed;
}

// A list of pointers: the element count (the archive's count form), then each element. Loading
// appends at the tail.
template <class T>
void SerializeRefList(CArchive& ar, std::list<RefPtr<T>>& list) {
    if (ar.IsStoring()) {
        ar.WriteCount(list.size());
        for (auto& element : list) SerializeRefPtr(ar, element);
        return;
    }
    const ULONGLONG count = ar.ReadCount();
    for (ULONGLONG i = 0; i < count; ++i) {
        RefPtr<T> element;
        SerializeRefPtr(ar, element);
        list.push_back(element);
    }
}

}  // namespace fw
