/*
 * Carries an object from allocation to its first owner and on to its deletion. operator new notes
 * the block on a stack of the current thread, and Construct recognises it there, marks the object
 * as a heap object and lets the orphan list hold it with one reference. The first AddRef takes the
 * object off that list, and the Release that reaches zero deletes it. DeleteOrphans drops the
 * list's reference on whatever is left.
 */
#include "common/graph/ref_object.h"

#include <algorithm>
#include <cstdlib>

#include "platform/object/trace.h"

namespace fw::modules {

template <class Build>
typename BasicRefObject<Build>::State& BasicRefObject<Build>::Shared() {
    static State state;
    return state;
}

template <class Build>
typename BasicRefObject<Build>::ConstructionStack& BasicRefObject<Build>::Pending() {
    thread_local ConstructionStack stack;
    return stack;
}

template <class Build>
void* BasicRefObject<Build>::operator new(std::size_t size) {
    void* block = std::malloc(size);
    // The stack only tells the constructor that the block came from here.
    ConstructionStack& pending = Pending();
    // A failed malloc is not pushed, so the throw below leaves no stale entry for a later
    // constructor.
    if (block && pending.top + 1 < kStackSize)
        pending.blocks[++pending.top] = block;
    if (!block)
        throw std::bad_alloc();
    return block;
}

template <class Build>
void BasicRefObject<Build>::operator delete(void* block) noexcept {
    std::free(block);
}

template <class Build>
void* BasicRefObject<Build>::operator new(std::size_t, void* address) {
    ConstructionStack& pending = Pending();
    if (pending.top + 1 < kStackSize)
        pending.blocks[++pending.top] = address;
    return address;
}

template <class Build>
void BasicRefObject<Build>::Construct() {
    ConstructionStack& pending = Pending();
    // Only the top entry is compared, as allocations nest: in new A(new B), B is finished and
    // popped before A's constructor runs. A RefObject member inside a heap object has another
    // address than the block on top, so it takes the other branch.
    if (pending.top >= 0 && pending.blocks[pending.top] == static_cast<void*>(this)) {
        --pending.top;
        _flags.fetch_or(kHeap);
        AddOrphan();
    } else {
        // A member or stack object: one reference that no Release ever gives back.
        ++_count;
    }
}

template <class Build>
BasicRefObject<Build>::BasicRefObject() {
    Construct();
}

template <class Build>
BasicRefObject<Build>::BasicRefObject(const BasicRefObject&) : CObject() {
    // Neither count nor flags are taken from the source; the copy gets its own from Construct.
    TracePrintf("%s", Build::kCopyText);
    Construct();
}

template <class Build>
BasicRefObject<Build>::~BasicRefObject() {
    if (!(_flags.load() & kHeap)) {
        // Gives back the reference taken in Construct. Anything left was never released: one
        // forgotten AddRef leaves 1, which is traced.
        const long left = --_count;
        if (left != 0)
            TracePrintf(Build::kDestroyText, int(left));
    }
}

template <class Build>
long BasicRefObject<Build>::AddRef() {
    // Counted before the list lets go: an orphan goes from 1 to 2 and then back to 1. The other
    // way round it would reach 0 and be deleted in the middle of its adoption.
    const long count = ++_count;
    if (_flags.load() & kOrphan)
        RemoveOrphan();
    return count;
}

template <class Build>
long BasicRefObject<Build>::Release() {
    const long count = --_count;
    if (count == 0)
        delete this;
    // Answers from the local copy, since the object may be gone by now.
    return count;
}

template <class Build>
void BasicRefObject<Build>::AddOrphan() {
    if (_flags.load() & kOrphan)
        return;
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    ++_count;  // the list's reference
    state.orphans.push_front(this);
    _flags.fetch_or(kOrphan);
}

template <class Build>
void BasicRefObject<Build>::RemoveOrphan() {
    // A quick way out without the lock. The test under the lock decides, so of two threads
    // adopting at once only one drops the list's reference.
    if (!(_flags.load() & kOrphan))
        return;
    State& state = Shared();
    bool drop = false;
    {
        std::lock_guard lock(state.mutex);
        // Cleared first, so that the reference dropped below does not come back here.
        if (!(_flags.fetch_and(~kOrphan) & kOrphan))
            return;
        auto at = std::find(state.orphans.begin(), state.orphans.end(), this);
        if (at == state.orphans.end()) {
            TracePrintf("Object missing from orphan list\n");
        } else {
            state.orphans.erase(at);
            drop = true;
        }
    }
    // Done outside the lock, because a last Release runs a destructor, and the mutex is not
    // recursive.
    if (drop)
        Release();
}

template <class Build>
BasicRefObject<Build>* BasicRefObject<Build>::Clone() const {
    // The clone starts as an orphan; the caller's first AddRef adopts it. A derived class must
    // override this to be copied whole.
    return new BasicRefObject(*this);
}

template <class Build>
void BasicRefObject<Build>::DeleteOrphans() {
    State& state = Shared();
    std::list<BasicRefObject*> orphans;
    {
        std::lock_guard lock(state.mutex);
        for (BasicRefObject* object : state.orphans) {
            TracePrintf("Deleting orphan %s\n", Build::kTypeName);
            object->_flags.fetch_and(~kOrphan);
        }
        // Taking the whole list under the lock lets the destructors below use the shared list
        // again.
        orphans.swap(state.orphans);
    }
    for (BasicRefObject* object : orphans)
        object->Release();
}

template <class Build>
std::size_t BasicRefObject<Build>::OrphanCount() {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    return state.orphans.size();
}

// The member templates are defined only in this file, so each build needs its instantiation here
// to link.
template class BasicRefObject<RefObjectBuild>;
template class BasicRefObject<CsRefObjectBuild>;

}  // namespace fw::modules
