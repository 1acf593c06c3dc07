#pragma once

// The reference-counted base of every object of the command language and of every title object.
// A heap object starts floating (its first reference held by the floating list) until a counted
// holder takes it over; objects that live elsewhere (static, embedded, on the stack) are "not heap"
// and are never deleted by counting. One process-wide object lock guards every count and list
// change; deletion happens outside it, so objects may be counted from any thread.

#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include "platform/archive/archive.h"
#include "platform/archive/object.h"

class CDocument;

namespace fw::titler {

class ACTION;
class KOBJ;
class KNODE;

// Packs a four-character tag most significant first, as a multi-character constant would.
constexpr std::uint32_t KTag(const char (&text)[5]) {
    return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
           (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}
// Three-character tags ("sym", "var", "cpl", "pgm") have a zero top byte.
constexpr std::uint32_t KTag(const char (&text)[4]) {
    return (std::uint32_t(std::uint8_t(text[0])) << 16) | (std::uint32_t(std::uint8_t(text[1])) << 8) |
           std::uint32_t(std::uint8_t(text[2]));
}

// One static record per class, chained at static initialisation.
struct KREGISTRATION {
    KREGISTRATION(std::uint32_t tag, const CRuntimeClass* run_time_class);
    KREGISTRATION(const KREGISTRATION&) = delete;
    KREGISTRATION& operator=(const KREGISTRATION&) = delete;

    KREGISTRATION* next = nullptr;
    std::uint32_t tag;
    const CRuntimeClass* run_time_class;
    std::int32_t live_count = 0;    // heap objects of the class alive now (under the object lock)
    std::int32_t name_counter = 0;  // last number the macro recorder used to name one
};

// Object flags.
enum : std::uint32_t {
    kObjListHead = 0x02,
    kObjSystemConstant = 0x08,
    kObjNotHeap = 0x40,
    kObjKeepMemory = 0x80,
};

// The process-wide object lock.
std::recursive_mutex& ObjectLock();

// A counted pointer slot. The slot stores a KOBJ* so that the base's slot operations work on it;
// the 0x80000000 marker ("not set") is neither counted nor released.
template <class T>
class KPTR {
public:
    KPTR() = default;
    KPTR(T* object);  // takes a reference unless none or the marker
    KPTR(const KPTR& other) : KPTR(other.get()) {}
    KPTR& operator=(const KPTR& other);
    KPTR& operator=(T* object);
    ~KPTR();

    T* get() const { return IsMarker() ? nullptr : static_cast<T*>(_object); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool IsMarker() const { return reinterpret_cast<std::uintptr_t>(_object) == 0x80000000u; }
    // The raw slot, for the base's slot operations.
    KOBJ** Slot() { return &_object; }

private:
    KOBJ* _object = nullptr;
};

// A list of counted objects: every element holds one reference.
class KOBLIST {
public:
    using Position = std::list<KOBJ*>::iterator;

    KOBLIST() = default;
    KOBLIST(const KOBLIST&) = delete;
    KOBLIST& operator=(const KOBLIST&) = delete;
    ~KOBLIST();

    Position AddHead(KOBJ* object);
    Position AddTail(KOBJ* object);
    Position InsertAfter(Position position, KOBJ* object);
    Position InsertBefore(Position position, KOBJ* object);
    bool Remove(KOBJ* object);
    int RemoveHead();
    int RemoveTail();
    void SetAt(Position position, KOBJ* object);
    KOBJ* GetHead() const;
    KOBJ* GetTail() const;
    bool MoveToHead(KOBJ* object);
    bool MoveToTail(KOBJ* object);
    bool IsEmpty() const { return _items.empty(); }
    int GetCount() const { return static_cast<int>(_items.size()); }
    void RemoveAll();
    void ReleaseUnshared();
    void Serialize(CArchive& ar);

    Position begin() { return _items.begin(); }
    Position end() { return _items.end(); }
    bool Contains(const KOBJ* object) const;

private:
    friend class KOBJ;
    std::list<KOBJ*> _items;
};

class KOBJ : public CObject {
    DECLARE_SERIAL(KOBJ)
public:
    // `registration` none means KOBJ's own.
    explicit KOBJ(KREGISTRATION* registration = nullptr);
    KOBJ(const KOBJ&) = delete;
    KOBJ& operator=(const KOBJ&) = delete;
    ~KOBJ() override;

    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, void* place);  // pushes `place`
    static void operator delete(void* memory);
    static void operator delete(void* memory, void* place);

    // Operations, in slot order.
    void Serialize(CArchive& ar) override;
    virtual KREGISTRATION* GetRegistration() const;
    // The action that recreates the object as a command call, or none.
    virtual ACTION* MakeAction();
    // Called before this object's content is replaced by `other`'s.
    virtual void BeforeEdit(KOBJ* other);
    // Raises "Not allowed to edit object" against the edit command's first parameter.
    virtual void Edit();
    virtual KOBJ* Duplicate();
    // 1 when this object took `other`'s content over by itself (member by member).
    virtual int EditInPlace(KOBJ* other);
    // The embedded ring link (previous, next) of ring-listed objects, or none.
    struct RingLink { KOBJ* previous; KOBJ* next; };
    virtual RingLink* GetRingLink();
    virtual void GetTypeName(std::string& name) const;
    virtual int IsShareable(CDocument* document);
    // Same object; else same class and equal members (classes compare their own members).
    virtual int IsEqual(KOBJ* other);
    virtual int Matches(KOBJ* other) { return IsEqual(other); }
    void DiscardAfterFailedLoad() override;

    // Counting.
    void AddRef();
    static void DecrementCount(KOBJ* object);
    static void SetPtr(KOBJ** slot, KOBJ* object);
    static void UnsetPtr(KOBJ** slot);
    template <class T>
    static void SetPtr(KPTR<T>& slot, T* object) { SetPtr(slot.Slot(), object); }
    // Copy-on-write: returns the remaining count when it dropped below 2, else 0.
    static int MakeUnique(KOBJ** slot);
    static KOBJ* Dup(KOBJ* object);
    static void NewPush(void* address);
    static void PurgeFloating();
    // Moves `saved`'s contents into `live`, keeping `live`'s identity ("edit changed object type").
    static void ReplaceContents(KOBJ* live, KOBJ* saved);
    [[noreturn]] void ThrowStoreError() const;
    static void AssignSerial(KOBJ* object);

    bool SameClass(const KOBJ* other) const { return other && GetRuntimeClass() == other->GetRuntimeClass(); }
    int ClassSize() const { return GetRuntimeClass()->m_nObjectSize; }
    bool IsHeap() const { return (_flags & kObjNotHeap) == 0; }
    bool IsDestroyed() const { return _tag == 0; }

    std::uint32_t Tag() const { return _tag; }
    std::uint32_t Serial() const { return _serial; }
    std::int32_t RefCount() const { return _refs; }
    std::uint32_t Flags() const { return _flags; }
    void SetFlags(std::uint32_t flags) { _flags |= flags; }
    void ClearFlags(std::uint32_t flags) { _flags &= ~flags; }
    bool IsFloating() const { return _floating != 0; }
    // The VAR the object was last assigned to, or an odd system-variable reference, or 0.
    std::uintptr_t Holder() const { return _holder; }
    void SetHolder(std::uintptr_t holder) { _holder = holder; }

    static KREGISTRATION registration;

private:
    friend class KOBLIST;
    KREGISTRATION* _registration;
    std::uint32_t _tag = 0;
    std::uint32_t _serial = 0;
    std::int32_t _refs = 0;
    std::uint32_t _flags = 0;
    std::uint32_t _floating = 0;
    std::uintptr_t _holder = 0;
};

// What the document framework does for counted references in archives: a loaded object that is
// still floating joins the loading document's object list; a stored one may be replaced by the
// document's shared copy and is added to the document's list. Without it, nothing happens.
struct ArchiveDocumentObjects {
    virtual ~ArchiveDocumentObjects() = default;
    virtual void Keep(CDocument* document, KOBJ* object) = 0;
    virtual KOBJ* PrepareStore(CArchive& ar, KOBJ* object) = 0;
};
void SetArchiveDocumentObjects(ArchiveDocumentObjects* objects);
ArchiveDocumentObjects* GetArchiveDocumentObjects();

std::uint32_t NewObjectSerial();
KREGISTRATION* FindRegistration(std::uint32_t tag);
// The head of the registration chain.
KREGISTRATION* FirstRegistration();
const CRuntimeClass* FindClass(std::uint32_t tag);
void ClassNameOfTag(std::string& name, std::uint32_t tag);
void RegistrationName(const KREGISTRATION* registration, std::string& name);
// The handler of the command "dup".
KOBJ* dup(KOBJ* object, int keep);

// Stores or loads one counted reference, checking the class (loading: bad-class archive error;
// storing: the exception with resource 2702).
void SerializeObjectPtr(KOBJ** slot, CArchive& ar, const CRuntimeClass* required);
template <class T>
void SerializeObjectPtr(KPTR<T>& slot, CArchive& ar) {
    SerializeObjectPtr(slot.Slot(), ar, T::GetThisClass());
}

// Declares the registration of a K class; define it with KOBJ_IMPLEMENT_REGISTRATION.
#define KOBJ_DECLARE_REGISTRATION                 \
public:                                           \
    static ::fw::titler::KREGISTRATION registration; \
    ::fw::titler::KREGISTRATION* GetRegistration() const override { return &registration; }
#define KOBJ_IMPLEMENT_REGISTRATION(class_name, tag_text) \
    ::fw::titler::KREGISTRATION class_name::registration{::fw::titler::KTag(tag_text), RUNTIME_CLASS(class_name)};

template <class T>
KPTR<T>::KPTR(T* object) {
    KOBJ::SetPtr(&_object, object);
}
template <class T>
KPTR<T>& KPTR<T>::operator=(const KPTR& other) {
    KOBJ::SetPtr(&_object, other._object);
    return *this;
}
template <class T>
KPTR<T>& KPTR<T>::operator=(T* object) {
    KOBJ::SetPtr(&_object, object);
    return *this;
}
template <class T>
KPTR<T>::~KPTR() {
    if (_object && !IsMarker())
        KOBJ::UnsetPtr(&_object);
}

}  // namespace fw::titler
