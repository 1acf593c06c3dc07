/*
 * Keeps a process-wide table of run-time class records by name and uses it to turn names,
 * including those read from an archive, back into records and new objects. Static registration
 * objects fill the table through Register, and FromName serves both CreateObject by name and Load.
 * Kind tests don't use the table: they follow the base pointers from record to record. One mutex
 * guards every access to the table.
 */
#include "platform/archive/runtime_class.h"

#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/archive/archive.h"
#include "platform/archive/object.h"
#include "platform/object/trace.h"

namespace {

// Class names stored in an archive are at most this long, so a bad file cannot make us read a
// long name before we know it is nothing.
constexpr WORD kMaxClassNameLength = 64;

struct ClassRegistry {
    // The keys view the records' own name characters without copying them, so a registered record
    // and its name must outlive the table.
    std::mutex mutex;
    std::unordered_map<std::string_view, const CRuntimeClass*> by_name;
    std::vector<const CRuntimeClass*> in_order;
};

ClassRegistry& Registry() {
    // Built on first use, so registrations from static initialisers in other source files work
    // whatever order they run in.
    static ClassRegistry registry;
    return registry;
}

}  // namespace

CObject* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    // A class counts as derived from itself; a null `base` gives false, as the loop ends before
    // comparing null.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base)
            return true;
    return false;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* name) {
    if (!name)
        return nullptr;
    auto& registry = Registry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.by_name.find(std::string_view(name));
    return found == registry.by_name.end() ? nullptr : found->second;
}

CObject* CRuntimeClass::CreateObject(const char* name) {
    const CRuntimeClass* found = FromName(name);
    // FromName has released the lock by now, so a create function may use the registry itself.
    return found ? found->CreateObject() : nullptr;
}

bool CRuntimeClass::Register(const CRuntimeClass* run_time_class) {
    if (!run_time_class || !run_time_class->m_lpszClassName)
        return false;
    auto& registry = Registry();
    std::lock_guard lock(registry.mutex);
    const bool added =
        registry.by_name.emplace(std::string_view(run_time_class->m_lpszClassName), run_time_class).second;
    if (added)
        registry.in_order.push_back(run_time_class);
    return added;
}

std::vector<const CRuntimeClass*> CRuntimeClass::RegisteredClasses() {
    auto& registry = Registry();
    std::lock_guard lock(registry.mutex);
    return registry.in_order;
}

void CRuntimeClass::Store(CArchive& ar) const {
    const auto length = static_cast<WORD>(std::strlen(m_lpszClassName));
    // The cast keeps the low 16 bits: VERSIONABLE_SCHEMA | 1 (0x80000001) is stored as 1.
    ar << static_cast<WORD>(m_wSchema) << length;
    ar.Write(m_lpszClassName, length);
}

const CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* schema) {
    WORD stored_schema, length;
    ar >> stored_schema >> length;
    if (length >= kMaxClassNameLength)
        return nullptr;
    char name[kMaxClassNameLength + 1];
    ar.ReadExact(name, length);
    name[length] = 0;
    // An embedded zero byte makes strlen stop early, so five stored bytes "AB\0CD" measure 2 and
    // are refused.
    if (std::strlen(name) != length)
        return nullptr;
    // Set before the lookup, so the caller gets the stored schema even for an unregistered class.
    if (schema)
        *schema = stored_schema;
    const CRuntimeClass* found = FromName(name);
    if (!found)
        fw::TracePrintf("CArchive: cannot load class %s, it is not defined\n", name);
    return found;
}

// CObject's own record: the root of every run-time class, never archived.
const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), kNoSchema, nullptr,
                                             nullptr};

const CRuntimeClass* CObject::GetThisClass() {
    return &CObject::classCObject;
}

const CRuntimeClass* CObject::GetRuntimeClass() const {
    return &CObject::classCObject;
}

bool CObject::IsKindOf(const CRuntimeClass* run_time_class) const {
    return GetRuntimeClass()->IsDerivedFrom(run_time_class);
}

void CObject::Serialize(CArchive&) {}

static const fw::RuntimeClassRegistration fw_registration_CObject{&CObject::classCObject};
