#pragma once

// Run-time classes: every archivable class has one record that names it, knows its base and its
// schema, and can make an empty object. Class names are data: they are written to archives and
// serve as element names, so a name identifies one class in the whole program and is compared exactly.
//
//     class Scene : public CObject {
//         DECLARE_SERIAL(Scene)
//     public:
//         void Serialize(CArchive& ar) override;
//     };
//     IMPLEMENT_SERIAL(Scene, CObject, VERSIONABLE_SCHEMA | 1)

#include <string>
#include <vector>

#include "platform/object/types.h"

class CArchive;
class CObject;

// A schema that may differ from the stored one: the object reads the stored schema through
// CArchive::GetObjectSchema instead of the load failing with badSchema.
inline constexpr UINT VERSIONABLE_SCHEMA = 0x80000000;
// The schema of classes that can be created but not archived.
inline constexpr UINT kNoSchema = 0xFFFF;

struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;                   // kNoSchema for classes that are not archivable
    CObject* (*m_pfnCreateObject)();  // null for classes that cannot be made empty
    const CRuntimeClass* m_pBaseClass;

    // A new, empty object of this class, or null when it has no create function.
    CObject* CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* base) const;
    bool IsSerializable() const { return m_wSchema != kNoSchema; }

    // The class registered under `name` (exact comparison), or null.
    static const CRuntimeClass* FromName(const char* name);
    static const CRuntimeClass* FromName(const std::string& name) { return FromName(name.c_str()); }
    // A new object of the class registered under `name`, or null.
    static CObject* CreateObject(const char* name);
    static CObject* CreateObject(const std::string& name) { return CreateObject(name.c_str()); }

    // Makes the class known by name. A second class under a name already taken is refused (false).
    static bool Register(const CRuntimeClass* run_time_class);
    static std::vector<const CRuntimeClass*> RegisteredClasses();

    // The archive form of a class record: WORD schema, WORD name length, the name's bytes.
    void Store(CArchive& ar) const;
    // Reads a class record and finds its class; null when the name is not registered or is not a
    // plausible class name. `*schema` receives the stored schema.
    static const CRuntimeClass* Load(CArchive& ar, UINT* schema);
};

namespace fw {
// Registers a run-time class from a static initialiser.
struct RuntimeClassRegistration {
    explicit RuntimeClassRegistration(const CRuntimeClass* run_time_class) {
        CRuntimeClass::Register(run_time_class);
    }
};
}  // namespace fw

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

#define DECLARE_DYNAMIC(class_name)               \
public:                                           \
    static const CRuntimeClass class##class_name; \
    static const CRuntimeClass* GetThisClass();   \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) \
    DECLARE_DYNCREATE(class_name)  \
    friend CArchive& operator>>(CArchive& ar, class_name*& object);

#define FW_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, create)                              \
    const CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), \
                                                         schema, create,                                    \
                                                         &base_class_name::class##base_class_name};         \
    const CRuntimeClass* class_name::GetThisClass() {                                                       \
        return &class_name::class##class_name;                                                              \
    }                                                                                                       \
    const CRuntimeClass* class_name::GetRuntimeClass() const {                                              \
        return &class_name::class##class_name;                                                              \
    }                                                                                                       \
    static const fw::RuntimeClassRegistration fw_registration_##class_name{&class_name::class##class_name};

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    FW_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, kNoSchema, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name) \
    CObject* class_name::CreateObject() {                \
        return new class_name;                           \
    }                                                    \
    FW_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, kNoSchema, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, schema)                                \
    CObject* class_name::CreateObject() {                                                    \
        return new class_name;                                                               \
    }                                                                                        \
    FW_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, class_name::CreateObject) \
    CArchive& operator>>(CArchive& ar, class_name*& object) {                                \
        object = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));         \
        return ar;                                                                           \
    }
