/*
 * Counts references to KOBJ objects and decides when they are deleted. operator new records the
 * address on a per-thread stack, and the constructor compares its own address with the top entry
 * to tell a heap object from one living elsewhere. A heap object begins on the floating list;
 * AddRef hands that first reference to a real holder, DecrementCount deletes at zero, and
 * PurgeFloating releases what nobody took over. KOBLIST, the slot operations and the archive code
 * build on these calls. Counts change under ObjectLock, while releases that may delete run after
 * this code has dropped it.
 */
#include "titler/klang/kobj.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/archive/archive.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/klang/knode.h"
#include "titler/klang/strings.h"
#include "titler/klang/utils.h"

namespace fw::titler {
namespace {

constexpr int kNewStackSize = 100;

// The addresses that operator new handed out and whose constructors have not run yet. Each
// thread has its own: a constructor runs on the thread that allocated it, and a title rendered
// on one thread must not take another thread's pending allocation for its own.
struct PendingNews {
    void* new_stack[kNewStackSize] = {};
    // Index of the newest entry, -1 when the stack is empty; usable entries run from 0 to 99.
    int new_top = -1;
};

PendingNews& Pending() {
    thread_local PendingNews pending;
    return pending;
}

// Holds only raw pointers and numbers, so nothing is torn down at exit and a static object
// destroyed late can still reach the lists.
struct Globals {
    KOBLIST* floating = nullptr;
    KOBLIST* statics = nullptr;
    std::uint32_t serial = 0;
    KREGISTRATION* chain = nullptr;
    int registrations = 0;
    KREGISTRATION* cache = nullptr;
};

// Built on the first call, because KREGISTRATION records chain themselves during static
// initialisation, whose order between source files is not fixed.
Globals& G() {
    static Globals globals;
    return globals;
}

// Creates the list on first use without locking, so the caller must already hold ObjectLock. The
// same goes for StaticList.
KOBLIST& FloatingList() {
    if (!G().floating)
        G().floating = new KOBLIST;
    return *G().floating;
}

KOBLIST& StaticList() {
    if (!G().statics)
        G().statics = new KOBLIST;
    return *G().statics;
}

ArchiveDocumentObjects* g_document_objects = nullptr;

// The address whose memory the next operator delete keeps (an object edited in place).
thread_local void* t_keep_memory = nullptr;

}  // namespace

void SetArchiveDocumentObjects(ArchiveDocumentObjects* objects) { g_document_objects = objects; }
ArchiveDocumentObjects* GetArchiveDocumentObjects() { return g_document_objects; }

std::recursive_mutex& ObjectLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Puts the record at the head of the chain, so a search meets the latest constructed record first.
KREGISTRATION::KREGISTRATION(std::uint32_t tag_value, const CRuntimeClass* run_time_class_value)
    : tag(tag_value), run_time_class(run_time_class_value) {
    std::lock_guard hold(ObjectLock());
    next = G().chain;
    G().chain = this;
    ++G().registrations;
}

KREGISTRATION KOBJ::registration{KTag("kobj"), RUNTIME_CLASS(KOBJ)};
IMPLEMENT_SERIAL(KOBJ, CObject, 1)

std::uint32_t NewObjectSerial() {
    std::lock_guard hold(ObjectLock());
    return G().serial++;
}

// Draws from the same counter as the constructor, so a renewed serial also differs from those of
// objects created earlier, until the 32-bit counter wraps.
void KOBJ::AssignSerial(KOBJ* object) {
    if (object)
        object->_serial = NewObjectSerial();
}

void* KOBJ::operator new(std::size_t size) {
    void* memory = ::operator new(size);
    // When operator new itself throws, the language frees nothing, so a failed push has to give
    // the block back here.
    try {
        NewPush(memory);
    } catch (...) {
        ::operator delete(memory);
        throw;
    }
    return memory;
}

// The caller's storage is pushed too, so an object built in place is counted and starts floating
// like one from the heap.
void* KOBJ::operator new(std::size_t, void* place) {
    NewPush(place);
    return place;
}

void KOBJ::operator delete(void* memory) {
    // The address was left by the destructor that has just run on this thread. It is cleared after
    // one match, so a later object at the same address is freed normally.
    if (memory == t_keep_memory) {
        t_keep_memory = nullptr;
        return;
    }
    ::operator delete(memory);
}

// Called by the language only when a constructor throws during placement new; the storage still
// belongs to the caller.
void KOBJ::operator delete(void*, void*) {}

void KOBJ::NewPush(void* address) {
    PendingNews& pending = Pending();
    // With new_top at 98 the push fills entry 99; the next one finds 99 + 1 >= 100 and is refused.
    // The stack is emptied first, so stale addresses are not matched afterwards.
    if (pending.new_top + 1 >= kNewStackSize) {
        pending.new_top = -1;
        k_fatal("KOBJ::NewPush stack limit");
    }
    pending.new_stack[++pending.new_top] = address;
}

KOBJ::KOBJ(KREGISTRATION* registration_record)
    : _registration(registration_record ? registration_record : &KOBJ::registration) {
    std::lock_guard hold(ObjectLock());
    _tag = _registration->tag;
    _serial = G().serial++;
    PendingNews& pending = Pending();
    // Only the top entry is compared. In new A(new B) the address of A is pushed first, then B is
    // pushed and popped by its own constructor, which leaves A on top when A is constructed. The
    // match needs the KOBJ part to lie at the start of the allocated block.
    if (pending.new_top < 0 || pending.new_stack[pending.new_top] != static_cast<void*>(this)) {
        _flags |= kObjNotHeap;
        _refs = 1;
        StaticList()._items.push_back(this);
    } else {
        --pending.new_top;
        ++_registration->live_count;
        // This first reference belongs to the floating list, not to the code that called new.
        _refs = 1;
        _floating = 1;
        FloatingList()._items.push_back(this);
    }
}

KOBJ::~KOBJ() {
    if (!IsHeap()) {
        bool statics_empty = false;
        {
            std::lock_guard hold(ObjectLock());
            KOBLIST& statics = StaticList();
            auto found = std::find(statics._items.begin(), statics._items.end(), this);
            if (found != statics._items.end()) {
                statics._items.erase(found);
                --_refs;
            }
            // Read under the lock but acted on after it, because the purge can delete objects.
            // Once the last object that is not on the heap has gone, whatever still floats is
            // released.
            statics_empty = statics._items.empty();
        }
        if (statics_empty)
            PurgeFloating();
    } else if (_floating) {
        // Deleted while still floating (a failed load): the list must not keep a dangling entry.
        std::lock_guard hold(ObjectLock());
        auto& items = FloatingList()._items;
        items.erase(std::remove(items.begin(), items.end(), this), items.end());
        _floating = 0;
    }
    // Derived destructors and their members have finished by now, so their own deletes cannot use
    // up the address before the operator delete of this object sees it.
    if (_flags & kObjKeepMemory)
        t_keep_memory = this;
    // A zero tag is what IsDestroyed tests for.
    _tag = 0;
}

void KOBJ::Serialize(CArchive&) {}
KREGISTRATION* KOBJ::GetRegistration() const { return _registration; }
ACTION* KOBJ::MakeAction() { return nullptr; }
void KOBJ::BeforeEdit(KOBJ*) {}
void KOBJ::Edit() {
    KCOMMAND* edit = k_find_command("edit");
    k_param_error(edit && edit->record ? edit->record->routine : nullptr, 0, "Not allowed to edit object");
}
KOBJ* KOBJ::Duplicate() { return nullptr; }
int KOBJ::EditInPlace(KOBJ*) { return 0; }
KOBJ::RingLink* KOBJ::GetRingLink() { return nullptr; }

void KOBJ::GetTypeName(std::string& name) const { RegistrationName(GetRegistration(), name); }

int KOBJ::IsShareable(CDocument*) { return 0; }

// The base can answer for identity and class only. It reports two distinct objects as equal only
// if their class is no larger than KOBJ itself; a larger class without an override gets 0.
int KOBJ::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    if (!other || !SameClass(other))
        return 0;
    // Classes with members of their own compare them in their override.
    return ClassSize() == static_cast<int>(sizeof(KOBJ)) ? 1 : 0;
}

void KOBJ::DiscardAfterFailedLoad() {
    // A floating object goes with the next purge; one already held lives on with its holders.
}

// Taking over a floating object leaves the count unchanged: it goes from 1 to 2, then back to 1 as
// the floating list gives up its share. The next holder brings it to 2.
void KOBJ::AddRef() {
    std::lock_guard hold(ObjectLock());
    ++_refs;
    if (_floating) {
        _floating = 0;
        auto& items = FloatingList()._items;
        auto found = std::find(items.begin(), items.end(), this);
        if (found != items.end()) {
            items.erase(found);
            --_refs;
        }
    }
}

// Drops one reference and deletes a heap object when the last one goes. The new count is kept in a
// local, because after the lock is released another thread may change _refs.
void KOBJ::DecrementCount(KOBJ* object) {
    if (!object)
        return;
    std::int32_t count;
    {
        std::unique_lock hold(ObjectLock());
        if (object->_refs < 1) {
            // Unlocked first so that the fatal error handling does not run while holding the
            // process-wide lock.
            hold.unlock();
            k_fatal("DecrementCount: trying to decrement a reference count of 0");
        }
        count = --object->_refs;
        if (count == 0 && object->IsHeap())
            --object->_registration->live_count;
    }
    if (count > 1)
        return;
    // One reference is left on the head of a chain that still has followers, so the chain is taken
    // apart.
    if (count == 1 && (object->_flags & kObjListHead)) {
        auto* node = dynamic_cast<KNODE*>(object);
        if (node && node->Next()) {
            // The flag goes first, so that the release of keep at the end of this block cannot
            // enter this branch again. keep holds the head alive while DetachChain works on its
            // followers.
            object->_flags &= ~kObjListHead;
            KPTR<KOBJ> keep(object);
            KNODE::DetachChain(node->Next());
        }
        return;
    }
    if (count == 0 && object->IsHeap())
        delete object;
}

// The new object is counted before the old one is released, since the old one may hold the last
// other reference to it. Storing the same pointer again changes nothing.
void KOBJ::SetPtr(KOBJ** slot, KOBJ* object) {
    KOBJ* old = *slot;
    if (old == object)
        return;
    const bool real = object && reinterpret_cast<std::uintptr_t>(object) != kNoObjectMarker;
    if (real)
        object->AddRef();
    *slot = object;
    if (old && reinterpret_cast<std::uintptr_t>(old) != kNoObjectMarker)
        DecrementCount(old);
}

void KOBJ::UnsetPtr(KOBJ** slot) {
    if (!slot)
        k_fatal("KOBJ::UnsetPtr(): trying to unset NULL pointer address");
    // The slot is cleared before the release, so code run by the deletion cannot reach the dying
    // object through it.
    KOBJ* old = *slot;
    *slot = nullptr;
    if (old && reinterpret_cast<std::uintptr_t>(old) != kNoObjectMarker)
        DecrementCount(old);
}

int KOBJ::MakeUnique(KOBJ** slot) {
    KOBJ* object = *slot;
    if (!object || object->_refs < 2)
        return object ? object->_refs : 0;
    // The result of the current frame may be the only other holder. Giving it up first avoids a
    // copy: with one reference from the slot and one from the result, the count falls from 2 to 1.
    if (KFRAME* frame = k_current_frame())
        if (frame->result.kind == kObject && frame->result.u.object == object)
            k_free_val(&frame->result);
    if (object->_refs >= 2) {
        // The fresh copy is floating, so SetPtr makes the slot its holder and gives back this
        // slot's reference to the shared object.
        SetPtr(slot, object->Duplicate());
        return 0;
    }
    return object->_refs;
}

KOBJ* KOBJ::Dup(KOBJ* object) { return object ? object->Duplicate() : nullptr; }

// With keep at zero, a copied node that came out attached to a parent is detached from it.
KOBJ* dup(KOBJ* object, int keep) {
    KOBJ* copy = KOBJ::Dup(object);
    if (!keep)
        if (auto* node = dynamic_cast<KNODE*>(copy); node && node->Parent())
            node->Detach();
    return copy;
}

// Takes over the references of the floating list in one step, then drops them. Objects that start
// floating during the releases go on the emptied list and wait for the next purge.
void KOBJ::PurgeFloating() {
    std::vector<KOBJ*> released;
    {
        std::lock_guard hold(ObjectLock());
        if (!G().floating)
            return;
        for (KOBJ* object : G().floating->_items) {
            // Cleared while the list still matches, so that neither AddRef nor the destructor
            // looks for an entry that is gone.
            object->_floating = 0;
            released.push_back(object);
        }
        G().floating->_items.clear();
    }
    for (KOBJ* object : released)
        DecrementCount(object);
}

// The object keeps its address and count, so existing holders see the new contents. BeforeEdit
// runs while the old contents are still in place.
void KOBJ::ReplaceContents(KOBJ* live, KOBJ* saved) {
    if (!live || !saved || live == saved)
        return;
    if (!live->SameClass(saved))
        k_error("edit changed object type");
    live->BeforeEdit(saved);
    if (!live->EditInPlace(saved))
        k_error("Not allowed to edit object");
    // The neighbours named by the link are pointed back at the live object, in case they still
    // refer to another one.
    if (RingLink* link = live->GetRingLink()) {
        if (RingLink* before = link->previous ? link->previous->GetRingLink() : nullptr)
            before->next = live;
        if (RingLink* after = link->next ? link->next->GetRingLink() : nullptr)
            after->previous = live;
    }
    // Same address but changed contents: a serial remembered from before the edit no longer
    // matches.
    AssignSerial(live);
}

void KOBJ::ThrowStoreError() const {
    std::string type;
    GetTypeName(type);
    throw FOLIO_EXCEPTION(LoadFormattedString(kStringCannotStoreObject, type.c_str()), kErrorShown);
}

KREGISTRATION* FirstRegistration() {
    std::lock_guard hold(ObjectLock());
    return G().chain;
}

// Remembers the last record found, so repeated lookups of one tag skip the walk. Tag 0 marks a
// destroyed object and has no record; a failed search leaves the cache as it was.
KREGISTRATION* FindRegistration(std::uint32_t tag) {
    if (tag == 0)
        return nullptr;
    std::lock_guard hold(ObjectLock());
    if (G().cache && G().cache->tag == tag)
        return G().cache;
    for (KREGISTRATION* at = G().chain; at; at = at->next) {
        if (at->tag == tag) {
            G().cache = at;
            return at;
        }
    }
    return nullptr;
}

const CRuntimeClass* FindClass(std::uint32_t tag) {
    KREGISTRATION* found = FindRegistration(tag);
    return found ? found->run_time_class : nullptr;
}

void ClassNameOfTag(std::string& name, std::uint32_t tag) { RegistrationName(FindRegistration(tag), name); }

void RegistrationName(const KREGISTRATION* registration, std::string& name) {
    name = registration && registration->run_time_class ? registration->run_time_class->m_lpszClassName : "";
}

// On loading, the slot is written only after every check has passed, so an exception leaves its
// old object in place.
void SerializeObjectPtr(KOBJ** slot, CArchive& ar, const CRuntimeClass* required) {
    if (ar.IsLoading()) {
        CObject* read = ar.ReadObject(RUNTIME_CLASS(KOBJ));
        auto* object = static_cast<KOBJ*>(read);
        if (object && required && !object->IsKindOf(required))
            throw CArchiveException(CArchiveException::badClass, ar.m_strFileName);
        // No object refers to one that holds it: a reference back to an object still being read is
        // damage, and holding it would keep that object alive through itself after the document goes.
        if (object && ar.IsStillLoading(object))
            throw CArchiveException(CArchiveException::badIndex, ar.m_strFileName);
        // Has to come before SetPtr, which ends the floating state and would make this test fail.
        if (object && object->IsFloating())
            if (ArchiveDocumentObjects* keeper = GetArchiveDocumentObjects())
                keeper->Keep(ar.m_pDocument, object);
        KOBJ::SetPtr(slot, object);
        return;
    }
    KOBJ* object = *slot;
    // The marker is stored as no object, so a slot that was not set loads back as null.
    if (reinterpret_cast<std::uintptr_t>(object) == kNoObjectMarker)
        object = nullptr;
    if (object && required && !object->IsKindOf(required)) {
        std::string type;
        object->GetTypeName(type);
        throw FOLIO_EXCEPTION(
            LoadFormattedString(kStringWrongObjectClass, required->m_lpszClassName, type.c_str()), kErrorShown);
    }
    if (object)
        if (ArchiveDocumentObjects* keeper = GetArchiveDocumentObjects())
            object = keeper->PrepareStore(ar, object);
    ar << static_cast<const CObject*>(object);
}

// KOBLIST

KOBLIST::~KOBLIST() { RemoveAll(); }

// The reference is taken before the insertion, so the object is already counted when it appears in
// the list. Null entries are allowed and carry no reference.
KOBLIST::Position KOBLIST::AddHead(KOBJ* object) {
    if (object)
        object->AddRef();
    std::lock_guard hold(ObjectLock());
    return _items.insert(_items.begin(), object);
}

KOBLIST::Position KOBLIST::AddTail(KOBJ* object) {
    if (object)
        object->AddRef();
    std::lock_guard hold(ObjectLock());
    return _items.insert(_items.end(), object);
}

// The position must name an element; end() has no successor. InsertBefore accepts end() and then
// appends.
KOBLIST::Position KOBLIST::InsertAfter(Position position, KOBJ* object) {
    if (object)
        object->AddRef();
    std::lock_guard hold(ObjectLock());
    return _items.insert(std::next(position), object);
}

KOBLIST::Position KOBLIST::InsertBefore(Position position, KOBJ* object) {
    if (object)
        object->AddRef();
    std::lock_guard hold(ObjectLock());
    return _items.insert(position, object);
}

// Removes the first match only. An object listed twice holds two references, and one call gives
// back one of them.
bool KOBLIST::Remove(KOBJ* object) {
    {
        std::lock_guard hold(ObjectLock());
        auto found = std::find(_items.begin(), _items.end(), object);
        if (found == _items.end())
            return false;
        _items.erase(found);
    }
    KOBJ::DecrementCount(object);
    return true;
}

int KOBLIST::RemoveHead() {
    KOBJ* object;
    {
        std::lock_guard hold(ObjectLock());
        if (_items.empty())
            return 0;
        object = _items.front();
        _items.pop_front();
    }
    KOBJ::DecrementCount(object);
    return 1;
}

int KOBLIST::RemoveTail() {
    KOBJ* object;
    {
        std::lock_guard hold(ObjectLock());
        if (_items.empty())
            return 0;
        object = _items.back();
        _items.pop_back();
    }
    KOBJ::DecrementCount(object);
    return 1;
}

// Counting the new object first makes it harmless to set an entry to the object it already holds:
// 1 to 2 and back to 1.
void KOBLIST::SetAt(Position position, KOBJ* object) {
    if (object)
        object->AddRef();
    KOBJ* old = *position;
    *position = object;
    KOBJ::DecrementCount(old);
}

// The pointer comes back uncounted, so a caller that keeps it past a change of the list needs its
// own reference. Null means an empty list or a null entry.
KOBJ* KOBLIST::GetHead() const { return _items.empty() ? nullptr : _items.front(); }
KOBJ* KOBLIST::GetTail() const { return _items.empty() ? nullptr : _items.back(); }

bool KOBLIST::MoveToHead(KOBJ* object) {
    std::lock_guard hold(ObjectLock());
    auto found = std::find(_items.begin(), _items.end(), object);
    if (found == _items.end())
        return false;
    // splice relinks the existing element, so the count stays the same and positions remain valid.
    _items.splice(_items.begin(), _items, found);
    return true;
}

bool KOBLIST::MoveToTail(KOBJ* object) {
    std::lock_guard hold(ObjectLock());
    auto found = std::find(_items.begin(), _items.end(), object);
    if (found == _items.end())
        return false;
    _items.splice(_items.end(), _items, found);
    return true;
}

bool KOBLIST::Contains(const KOBJ* object) const {
    return std::find(_items.begin(), _items.end(), object) != _items.end();
}

// The elements are moved out first, so a destructor that looks at this list finds it empty.
void KOBLIST::RemoveAll() {
    std::list<KOBJ*> items;
    {
        std::lock_guard hold(ObjectLock());
        items.swap(_items);
    }
    for (KOBJ* object : items)
        KOBJ::DecrementCount(object);
}

// Drops the objects that nobody but this list holds. With counts 1, 2 and 1 the middle one stays.
// It is a single pass: an object whose count falls to 1 through these releases stays until the
// next call.
void KOBLIST::ReleaseUnshared() {
    std::vector<KOBJ*> released;
    {
        std::lock_guard hold(ObjectLock());
        for (auto at = _items.begin(); at != _items.end();) {
            if (*at && (*at)->RefCount() == 1) {
                released.push_back(*at);
                at = _items.erase(at);
            } else {
                ++at;
            }
        }
    }
    for (KOBJ* object : released)
        KOBJ::DecrementCount(object);
}

// Stores a schema word, the count and then the objects in list order. Loading appends to the
// entries already present.
void KOBLIST::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<WORD>(1);
        ar.WriteCount(_items.size());
        for (KOBJ* object : _items)
            ar << static_cast<const CObject*>(object);
        return;
    }
    WORD schema = 0;
    ar >> schema;
    const ULONGLONG count = ar.ReadCount();
    for (ULONGLONG i = 0; i < count; ++i) {
        // Every element read so far keeps its reference even when a later one fails.
        auto* object = static_cast<KOBJ*>(ar.ReadObject(RUNTIME_CLASS(KOBJ)));
        AddTail(object);
    }
}

}  // namespace fw::titler
