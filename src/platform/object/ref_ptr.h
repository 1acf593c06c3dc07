#pragma once

#include <cstddef>
#include <utility>

namespace fw {

// Holds one reference to an object that counts its own references: anything with AddRef() and
// Release() (the model's reference-counted objects, the XML wrappers). It never queries for an
// interface. Assignment takes the new reference before it drops the old one, so assigning an
// object to a pointer that already holds it is harmless.
template <class T>
class RefPtr {
public:
    RefPtr() noexcept = default;
    RefPtr(std::nullptr_t) noexcept {}
    RefPtr(T* object) noexcept : _object(object) {
        if (_object) _object->AddRef();
    }
    RefPtr(const RefPtr& other) noexcept : RefPtr(other._object) {}
    template <class U>
    RefPtr(const RefPtr<U>& other) noexcept : RefPtr(other.Get()) {}
    RefPtr(RefPtr&& other) noexcept : _object(std::exchange(other._object, nullptr)) {}
    ~RefPtr() {
        if (_object) _object->Release();
    }

    RefPtr& operator=(const RefPtr& other) noexcept { return Assign(other._object); }
    RefPtr& operator=(T* object) noexcept { return Assign(object); }
    RefPtr& operator=(std::nullptr_t) noexcept { return Assign(nullptr); }
    RefPtr& operator=(RefPtr&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(_object, std::exchange(other._object, nullptr));
            if (old) old->Release();
        }
        return *this;
    }

    T* Get() const noexcept { return _object; }
    operator T*() const noexcept { return _object; }
    T* operator->() const noexcept { return _object; }
    T& operator*() const noexcept { return *_object; }
    explicit operator bool() const noexcept { return _object != nullptr; }

    // Gives up the reference without releasing it.
    T* Detach() noexcept { return std::exchange(_object, nullptr); }

private:
    RefPtr& Assign(T* object) noexcept {
        if (object) object->AddRef();
        T* old = std::exchange(_object, object);
        if (old) old->Release();
        return *this;
    }

    T* _object = nullptr;
};

template <class T, class U>
bool operator==(const RefPtr<T>& a, const RefPtr<U>& b) noexcept {
    return a.Get() == b.Get();
}
template <class T>
bool operator==(const RefPtr<T>& a, std::nullptr_t) noexcept {
    return a.Get() == nullptr;
}

}  // namespace fw
