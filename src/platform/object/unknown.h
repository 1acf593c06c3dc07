#pragma once

// The root interface of every object-model object, and the helpers that implementations share.
//
// An interface is a struct of pure virtual methods deriving from IUnknown with its id as a static
// member `kIid`. An interface that extends another one besides IUnknown names it as `Parent`, so
// that the implementation helpers answer a query for the parent too:
//
//     struct IStream : ISequentialStream {
//         static constexpr IID kIid = fw::MakeGuid("{0000000C-0000-0000-C000-000000000046}");
//         using Parent = ISequentialStream;
//         ...
//     };
//
// Release returns the true remaining count: some callers read it to tell whether they held the
// last reference.

#include <atomic>
#include <tuple>
#include <type_traits>

#include "platform/object/guid.h"
#include "platform/object/hresult.h"
#include "platform/object/types.h"

struct IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{00000000-0000-0000-C000-000000000046}");

    // S_OK and an added reference in `*object`, or E_NOINTERFACE with `*object` null;
    // E_POINTER when `object` is null.
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};
using LPUNKNOWN = IUnknown*;

inline constexpr const IID& IID_IUnknown = IUnknown::kIid;

namespace fw {

template <class I>
constexpr const IID& IidOf() {
    return I::kIid;
}

// Does `iid` name interface I or one of the interfaces it extends (through `Parent`)?
template <class I>
constexpr bool IsInterfaceOrParent(REFIID iid) {
    if (iid == I::kIid)
        return true;
    if constexpr (requires { typename I::Parent; }) {
        if constexpr (!std::is_same_v<typename I::Parent, I>)
            return IsInterfaceOrParent<typename I::Parent>(iid);
    }
    return false;
}

// Typed QueryInterface: `fw::Query<IStream>(unknown, &stream)`.
template <class I>
HRESULT Query(IUnknown* from, I** to) {
    if (!to)
        return E_POINTER;
    *to = nullptr;
    if (!from)
        return E_POINTER;
    return from->QueryInterface(I::kIid, reinterpret_cast<void**>(to));
}

// A plain, non-aggregatable object implementing the listed interfaces. Starts with no reference;
// the first AddRef (usually by the creator's ComPtr) takes it to one, and the last Release deletes it.
// A query for IUnknown answers the first interface.
template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid == IUnknown::kIid) {
            *object = static_cast<IUnknown*>(
                static_cast<std::tuple_element_t<0, std::tuple<Interfaces...>>*>(this));
        } else if (!(TryInterface<Interfaces>(iid, object) || ...)) {
            if (!QueryExtraInterface(iid, object)) {
                *object = nullptr;
                return E_NOINTERFACE;
            }
            return S_OK;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return _references.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        const ULONG left = _references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

    // For interfaces that the object hands out without deriving from them: true with `*object` set
    // and a reference added to whatever answers, which may be another object (an inner one, or a
    // new companion object).
    virtual bool QueryExtraInterface(REFIID, void**) { return false; }

private:
    template <class I>
    bool TryInterface(REFIID iid, void** object) {
        if (!IsInterfaceOrParent<I>(iid))
            return false;
        *object = static_cast<I*>(this);
        return true;
    }

    std::atomic<ULONG> _references{0};
};

}  // namespace fw

// The inner half of an aggregatable object: these methods always act on the object itself, while
// its IUnknown methods forward to the owner (the outer object when aggregated, else itself).
struct INonDelegatingUnknown {
    virtual HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG NonDelegatingAddRef() = 0;
    virtual ULONG NonDelegatingRelease() = 0;
};

// Base of aggregatable objects. A derived class lists its interfaces as bases, puts
// DECLARE_IUNKNOWN in its body, and overrides NonDelegatingQueryInterface, answering its own
// interfaces with GetInterface and passing everything else to the base. When `outer` is set, creation
// hands out GetInner(), and the outer object keeps it to reach the inner object's interfaces.
class CUnknown : public INonDelegatingUnknown {
public:
    // `name` is for diagnostics; `outer` is the aggregating object or null.
    explicit CUnknown(const char* name, IUnknown* outer = nullptr);
    virtual ~CUnknown() = default;

    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    ULONG NonDelegatingAddRef() override;
    // Deletes the object when the count reaches zero and returns the true count.
    ULONG NonDelegatingRelease() override;

    // The IUnknown that every interface's AddRef, Release and QueryInterface go to.
    IUnknown* GetOwner() const { return _owner; }
    // The object's own, non-delegating IUnknown: what a query for IUnknown answers, and what an
    // aggregating object keeps to reach the inner one.
    IUnknown* GetInner() { return &_inner; }
    const char* Name() const { return _name; }
    ULONG ReferenceCount() const { return _references.load(); }

    // The number of CUnknown objects alive in the process, for leak checks in tests.
    static long LiveObjects();

protected:
    std::atomic<ULONG> _references{0};

private:
    struct Inner final : IUnknown {
        explicit Inner(CUnknown* self) : _self(self) {}
        HRESULT QueryInterface(REFIID iid, void** object) override {
            return _self->NonDelegatingQueryInterface(iid, object);
        }
        ULONG AddRef() override { return _self->NonDelegatingAddRef(); }
        ULONG Release() override { return _self->NonDelegatingRelease(); }
        CUnknown* _self;
    };

    const char* _name;
    Inner _inner{this};
    IUnknown* _owner;
};

// Hands out `iface` through `*object` with a reference added (on the object's owner).
HRESULT GetInterface(IUnknown* iface, void** object);
template <class I>
HRESULT GetInterface(I* iface, void** object) requires(!std::is_same_v<I, IUnknown>) {
    return GetInterface(static_cast<IUnknown*>(iface), object);
}

// The IUnknown members of a CUnknown-derived class: all of them go to the owner.
#define DECLARE_IUNKNOWN                                         \
    HRESULT QueryInterface(REFIID iid, void** object) override { \
        return GetOwner()->QueryInterface(iid, object);          \
    }                                                            \
    ULONG AddRef() override {                                    \
        return GetOwner()->AddRef();                             \
    }                                                            \
    ULONG Release() override {                                   \
        return GetOwner()->Release();                            \
    }
