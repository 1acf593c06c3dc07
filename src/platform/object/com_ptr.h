#pragma once

// An owning interface pointer. Assignment and conversion never call QueryInterface: a ComPtr<T>
// takes a U* only when U converts to T, and adds one reference. Some objects refuse every query,
// even for IUnknown, and must still be holdable. Querying is explicit, through As().

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/object/unknown.h"

template <class T>
class ComPtr;

// What `&ptr` gives: the pointer emptied, as T**, void** or ComPtr<T>*.
template <class T>
class ComPtrRef {
public:
    explicit ComPtrRef(ComPtr<T>* owner) : _owner(owner) {}
    operator T**() const { return _owner->ReleaseAndGetAddressOf(); }
    operator void**() const { return _owner->ReleaseAndGetVoidAddress(); }
    operator ComPtr<T>*() const {
        _owner->Reset();
        return _owner;
    }

private:
    ComPtr<T>* _owner;
};

template <class T>
class ComPtr {
public:
    using InterfaceType = T;

    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(U* p) noexcept : _p(p) {
        AddRefHeld();
    }
    ComPtr(const ComPtr& other) noexcept : _p(other._p) { AddRefHeld(); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(const ComPtr<U>& other) noexcept : _p(other.Get()) {
        AddRefHeld();
    }
    ComPtr(ComPtr&& other) noexcept : _p(std::exchange(other._p, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(ComPtr<U>&& other) noexcept : _p(other.Detach()) {}
    ~ComPtr() { ReleaseHeld(); }

    ComPtr& operator=(std::nullptr_t) noexcept {
        Reset();
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr& operator=(U* p) noexcept {
        ComPtr(p).Swap(*this);
        return *this;
    }
    ComPtr& operator=(const ComPtr& other) noexcept {
        ComPtr(other).Swap(*this);
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr& operator=(const ComPtr<U>& other) noexcept {
        ComPtr(other).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr& operator=(ComPtr<U>&& other) noexcept {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }

    T* Get() const noexcept { return _p; }
    T* operator->() const noexcept { return _p; }
    T& operator*() const noexcept { return *_p; }
    explicit operator bool() const noexcept { return _p != nullptr; }

    // For out-parameters: the address of the held pointer, which must be empty or is released first.
    T** GetAddressOf() noexcept { return &_p; }
    T* const* GetAddressOf() const noexcept { return &_p; }
    T** ReleaseAndGetAddressOf() noexcept {
        Reset();
        return &_p;
    }
    // `&ptr` empties the pointer and converts to T**, void** or ComPtr<T>*, so it serves both
    // out-parameter styles.
    ComPtrRef<T> operator&() noexcept { return ComPtrRef<T>(this); }
    // As an untyped out-parameter for QueryInterface-like calls.
    void** ReleaseAndGetVoidAddress() noexcept { return reinterpret_cast<void**>(ReleaseAndGetAddressOf()); }

    // Takes over a reference that the caller already owns.
    void Attach(T* p) noexcept {
        ReleaseHeld();
        _p = p;
    }
    // Gives up the reference without releasing it.
    T* Detach() noexcept { return std::exchange(_p, nullptr); }
    void Reset() noexcept {
        if (T* old = std::exchange(_p, nullptr))
            old->Release();
    }
    void Swap(ComPtr& other) noexcept { std::swap(_p, other._p); }

    // A new reference in `*out`.
    HRESULT CopyTo(T** out) const noexcept {
        if (!out)
            return E_POINTER;
        *out = _p;
        AddRefHeld();
        return S_OK;
    }
    template <class U>
    HRESULT CopyTo(U** out) const noexcept {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!_p)
            return E_POINTER;
        return _p->QueryInterface(U::kIid, reinterpret_cast<void**>(out));
    }

    // The explicit query: S_OK with `*out` holding interface U, or the object's failure and `*out` empty.
    template <class U>
    HRESULT As(ComPtr<U>* out) const noexcept {
        if (!out)
            return E_POINTER;
        out->Reset();
        if (!_p)
            return E_POINTER;
        return _p->QueryInterface(U::kIid, out->ReleaseAndGetVoidAddress());
    }
    template <class U>
    HRESULT As(ComPtrRef<U> out) const noexcept {
        return As(static_cast<ComPtr<U>*>(out));
    }
    // The query result itself, empty when the object refuses.
    template <class U>
    ComPtr<U> As() const noexcept {
        ComPtr<U> out;
        As(std::addressof(out));
        return out;
    }
    HRESULT AsIid(REFIID iid, void** out) const noexcept {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!_p)
            return E_POINTER;
        return _p->QueryInterface(iid, out);
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a._p == b._p; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) noexcept { return a._p == nullptr; }
    friend bool operator==(const ComPtr& a, const T* b) noexcept { return a._p == b; }

private:
    void AddRefHeld() const noexcept {
        if (_p)
            _p->AddRef();
    }
    void ReleaseHeld() noexcept {
        if (_p)
            _p->Release();
    }

    T* _p = nullptr;
};

namespace fw {

// Queries `from` for interface T; empty when `from` is null or refuses.
template <class T>
ComPtr<T> QueryAs(IUnknown* from) {
    ComPtr<T> out;
    if (from)
        from->QueryInterface(T::kIid, out.ReleaseAndGetVoidAddress());
    return out;
}

}  // namespace fw
