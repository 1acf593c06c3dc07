#include "app/foundation/ref_object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <typeinfo>
#include <vector>

#include "platform/object/trace.h"

namespace fw {

IMPLEMENT_SERIAL(RefObject, CObject, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(RefObject, "RefObject")

namespace {

// Blocks handed out by operator new whose RefObject constructor has not run yet, on this thread.
// Construction nests (a constructor's argument may itself be a new object), so it is a stack.
struct PendingBlock {
    const void* address;
    std::size_t size;
};

std::vector<PendingBlock>& ConstructionStack() {
    thread_local std::vector<PendingBlock> stack;
    return stack;
}

// The orphan list and its lock live until the process ends: they are never destroyed, so objects
// still on the list at exit without DeleteOrphans are left alone rather than deleted while the
// statics they use are being torn down.
struct Orphans {
    std::recursive_mutex lock;
    std::list<RefPtr<RefObject>> list;  // newest first
};

Orphans& GetOrphans() {
    static Orphans* orphans = new Orphans;
    return *orphans;
}

[[maybe_unused]] Orphans& g_orphans_at_start = GetOrphans();

std::string DynamicClassName(const RefObject& object) {
    const char* mangled = typeid(object).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? name.get() : mangled;
}

}  // namespace

void* RefObject::operator new(std::size_t size) noexcept {
    void* block = ::operator new(size, std::nothrow);
    if (block != nullptr) {
        try {
            ConstructionStack().push_back({block, size});
        } catch (...) {
            ::operator delete(block);
            return nullptr;
        }
    }
    return block;
}

void RefObject::operator delete(void* block) noexcept {
    // A block whose construction failed before the RefObject part ran is still noted; it must
    // not be taken for the next object made here.
    auto& stack = ConstructionStack();
    for (auto entry = stack.rbegin(); entry != stack.rend(); ++entry) {
        if (entry->address == block) {
            stack.erase(std::next(entry).base());
            break;
        }
    }
    ::operator delete(block);
}

void RefObject::Construct() {
    auto& stack = ConstructionStack();
    const auto* self = reinterpret_cast<const unsigned char*>(this);
    if (!stack.empty()) {
        const auto* block = static_cast<const unsigned char*>(stack.back().address);
        // Inside the block, not only at its start, so that a class that put another base before
        // RefObject is still known as a heap object.
        if (self >= block && self < block + stack.back().size) {
            stack.pop_back();
            _flags.fetch_or(kCounted, std::memory_order_acq_rel);
            AddOrphan();
            return;
        }
    }
    AddRef();
}

RefObject::RefObject() { Construct(); }

RefObject::RefObject(const RefObject& other) : CObject(other), MemObject(other) {
    TracePrintf("RefObject copy constructor invoked\n");
    Construct();
}

RefObject::~RefObject() {
    // An orphan deleted directly, or whose construction failed after this part was made, leaves
    // the orphan list without the list dropping a reference to a dead object.
    if (IsOrphan()) {
        Orphans& orphans = GetOrphans();
        std::lock_guard guard(orphans.lock);
        _flags.fetch_and(~kOrphan, std::memory_order_acq_rel);
        for (auto node = orphans.list.begin(); node != orphans.list.end(); ++node) {
            if (node->Get() == this) {
                node->Detach();
                orphans.list.erase(node);
                _ref_count.fetch_sub(1, std::memory_order_acq_rel);
                break;
            }
        }
    }
    if (!IsCounted()) _ref_count.fetch_sub(1, std::memory_order_acq_rel);
    const LONG count = GetRefCount();
    if (count != 0) TracePrintf("RefObject: destroying object with %d references\n", count);
}

LONG RefObject::AddRef() {
    _ref_count.fetch_add(1, std::memory_order_acq_rel);
    if (IsOrphan() && RemoveOrphan() && IsCounted()) GetClassInfo().AddCount(1);
    return GetRefCount();
}

LONG RefObject::Release() {
    const LONG count = _ref_count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count != 0) return count;
    // Only a heap object can be deleted; a member or local whose self-reference was released by
    // an unbalanced call stays for its owner to destroy.
    if (!IsCounted()) return 0;
    GetClassInfo().AddCount(-1);
    delete this;
    return 0;
}

void RefObject::AddOrphan() {
    if (IsOrphan()) return;
    Orphans& orphans = GetOrphans();
    std::lock_guard guard(orphans.lock);
    AddRef();  // a temporary reference
    orphans.list.emplace_front(this);
    _flags.fetch_or(kOrphan, std::memory_order_acq_rel);
    Release();
}

bool RefObject::RemoveOrphan() {
    if (!IsOrphan()) return false;
    Orphans& orphans = GetOrphans();
    std::lock_guard guard(orphans.lock);
    // Two threads may adopt the same new object at once; only one takes it off the list.
    if ((_flags.fetch_and(~kOrphan, std::memory_order_acq_rel) & kOrphan) == 0) return false;
    AddRef();  // a temporary reference, so that dropping the list's one cannot delete the object
    auto found = orphans.list.begin();
    while (found != orphans.list.end() && found->Get() != this) ++found;
    if (found != orphans.list.end()) {
        orphans.list.erase(found);
    } else {
        TracePrintf("Object missing from orphan list\n");
    }
    Release();
    return true;
}

void RefObject::DeleteOrphans() {
    Orphans& orphans = GetOrphans();
    for (;;) {
        std::list<RefPtr<RefObject>> doomed;
        {
            std::lock_guard guard(orphans.lock);
            if (orphans.list.empty()) return;
            for (auto& orphan : orphans.list) {
                TracePrintf("Deleting orphan %s\n", DynamicClassName(*orphan).c_str());
                orphan->_flags.fetch_and(~kOrphan, std::memory_order_acq_rel);
            }
            doomed.swap(orphans.list);
        }
        // Released outside the lock: a destructor may release or make other objects. Objects made
        // while this runs are new orphans, taken by the next round.
        doomed.clear();
    }
}

RefObject* RefObject::Clone() const { return new RefObject(*this); }

void RefObject::DiscardAfterFailedLoad() {
    AddRef();
    Release();
}

void SerializeRefPtr(CArchive& ar, RefPtr<RefObject>& pointer) {
    if (ar.IsStoring()) {
        ar.WriteObject(pointer.Get());
        return;
    }
    pointer = nullptr;
    pointer = ReadRefObject(ar);
}

RefObject* ReadRefObject(CArchive& ar) {
    RefObject* object = nullptr;
    ar >> object;
    // Nothing this program stores refers back to an object that encloses it. A reference to one
    // still being read is damage, and holding it would let a dropped reference delete that object
    // under the archive.
    if (object && ar.IsStillLoading(object)) CArchiveException::Throw(CArchiveException::badIndex, ar.m_strFileName);
    return object;
}

}  // namespace fw
