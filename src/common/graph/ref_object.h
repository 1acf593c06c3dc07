#pragma once

// The filter modules' reference-counted base: an atomic count, and an orphan list that holds each new
// heap object until its first reference takes it, so that objects nobody adopted can be deleted at the
// end. Heap objects are told from members and stack objects by a small construction stack that
// operator new feeds. Two builds exist, with their own lists and texts: RefObject and CsRefObject.

#include <atomic>
#include <cstddef>
#include <list>
#include <mutex>
#include <new>

#include "platform/archive/object.h"
#include "platform/object/ref_ptr.h"

namespace fw::modules {

template <class Build>
class BasicRefObject : public CObject {
public:
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, void* address);
    static void operator delete(void* block) noexcept;
    static void operator delete(void*, void*) noexcept {}

    BasicRefObject();
    BasicRefObject(const BasicRefObject& other);
    ~BasicRefObject() override;
    BasicRefObject& operator=(const BasicRefObject&) { return *this; }

    // Both return the count after the change; the last Release deletes the object.
    long AddRef();
    long Release();
    long ReferenceCount() const { return _count.load(); }
    bool IsOrphan() const { return _flags.load() & kOrphan; }
    bool IsHeapObject() const { return _flags.load() & kHeap; }

    // A new heap object made with the copy constructor.
    virtual BasicRefObject* Clone() const;

    // Deletes every object still waiting on the orphan list, tracing "Deleting orphan %s\n" for each.
    static void DeleteOrphans();
    static std::size_t OrphanCount();

private:
    static constexpr unsigned kOrphan = 1;
    static constexpr unsigned kHeap = 2;
    static constexpr int kStackSize = 10;

    struct State {
        std::mutex mutex;
        std::list<BasicRefObject*> orphans;  // each holds one reference
    };
    // The blocks that operator new handed out and whose constructor has not run yet. A block is
    // made and constructed on one thread, and several threads make objects at once: each has its own.
    struct ConstructionStack {
        void* blocks[kStackSize] = {};
        int top = -1;
    };
    static State& Shared();
    static ConstructionStack& Pending();
    void Construct();
    void AddOrphan();
    void RemoveOrphan();

    std::atomic<long> _count{0};
    std::atomic<unsigned> _flags{0};
};

struct RefObjectBuild {
    static constexpr const char* kCopyText = "RefObject copy constructor invoked\n";
    static constexpr const char* kDestroyText = "RefObject: destroying object with %d references\n";
    static constexpr const char* kTypeName = "class RefObject *";
};
struct CsRefObjectBuild {
    static constexpr const char* kCopyText = "CsRefObject copy constructor invoked\n";
    static constexpr const char* kDestroyText = "CsRefObject: destroying object with %d references\n";
    static constexpr const char* kTypeName = "class CsRefObject *";
};

using RefObject = BasicRefObject<RefObjectBuild>;
using CsRefObject = BasicRefObject<CsRefObjectBuild>;
template <class T>
using CsRefPtr = fw::RefPtr<T>;

extern template class BasicRefObject<RefObjectBuild>;
extern template class BasicRefObject<CsRefObjectBuild>;

}  // namespace fw::modules
