#pragma once

// The root of archivable and run-time-typed classes.

#include "platform/archive/runtime_class.h"

class CObject {
public:
    virtual ~CObject() = default;

    virtual const CRuntimeClass* GetRuntimeClass() const;
    static const CRuntimeClass* GetThisClass();
    static const CRuntimeClass classCObject;

    // This object's class is `run_time_class` or derives from it.
    bool IsKindOf(const CRuntimeClass* run_time_class) const;
    // This object's class is exactly `run_time_class`.
    bool IsExactly(const CRuntimeClass* run_time_class) const { return GetRuntimeClass() == run_time_class; }
    bool IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

    // Stores or loads the object's own fields; the base does nothing.
    virtual void Serialize(CArchive& ar);

    // An archive made this object and its loading failed: dispose of it. The default deletes it;
    // a class whose objects live by a reference count lets go of them its own way.
    virtual void DiscardAfterFailedLoad() { delete this; }

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

// A checked downcast: null when `object` is null or not of kind T.
template <class T>
T* DynamicDowncast(CObject* object) {
    return object && object->IsKindOf(RUNTIME_CLASS(T)) ? static_cast<T*>(object) : nullptr;
}
template <class T>
const T* DynamicDowncast(const CObject* object) {
    return object && object->IsKindOf(RUNTIME_CLASS(T)) ? static_cast<const T*>(object) : nullptr;
}
