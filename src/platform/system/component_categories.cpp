/*
 * Implements the category manager on top of the registry, which holds all of its data; the object
 * itself keeps none. Registering and unregistering create and delete keys named by category under
 * a class's key. The queries read those keys back through SubKeys and CategoriesOf, and Matches
 * decides for one class, so enumeration and the single-class question follow the same rule.
 */
#include "platform/system/component_categories.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "platform/object/vector_enumerator.h"
#include "platform/system/registry.h"

namespace fw {
namespace {

constexpr char kImplemented[] = "Implemented Categories";
constexpr char kRequired[] = "Required Categories";
// The largest ULONG, so it must be tested for before a count is used as an array length.
constexpr ULONG kAny = static_cast<ULONG>(-1);

std::vector<std::string> SubKeys(HKEY key) {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[512];
        // The call overwrites size with the length of the name it found, so it is set back to the
        // full buffer for each key.
        DWORD size = sizeof name;
        if (RegEnumKeyEx(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    return names;
}

// The categories listed under CLSID\{class}\`which`.
std::vector<GUID> CategoriesOf(const std::string& class_key, const char* which) {
    std::vector<GUID> categories;
    HKEY key = nullptr;
    const std::string path = "CLSID\\" + class_key + "\\" + which;
    // A class without this subkey has an empty list, which is no error: it implements nothing and
    // requires nothing.
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return categories;
    // Subkeys whose names are not GUIDs are skipped.
    for (const std::string& name : SubKeys(key))
        if (const auto id = ParseGuid(name))
            categories.push_back(*id);
    RegCloseKey(key);
    return categories;
}

bool Contains(const std::vector<GUID>& list, REFGUID id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// The two lists are tested in opposite directions. Asked for implemented {A, B}, a class listing
// {A, B, C} passes and one listing only {A} fails. Offered required {X}, a class that needs {X, Y}
// fails and one that needs nothing passes. A required count of 0 thus lets through only classes
// without requirements, while kAny skips the test.
bool Matches(const std::string& class_key, ULONG implemented_count, const CATID* implemented, ULONG required_count,
             const CATID* required) {
    if (implemented_count != kAny) {
        const auto has = CategoriesOf(class_key, kImplemented);
        for (ULONG i = 0; i < implemented_count; ++i)
            if (!Contains(has, implemented[i]))
                return false;
    }
    if (required_count != kAny) {
        for (const GUID& needed : CategoriesOf(class_key, kRequired)) {
            bool offered = false;
            for (ULONG i = 0; i < required_count && !offered; ++i)
                offered = required[i] == needed;
            if (!offered)
                return false;
        }
    }
    return true;
}

void GiveGuid(const GUID& item, GUID* out) { *out = item; }
using GuidEnumerator = VectorEnumerator<IEnumGUID, GUID, GUID, &GiveGuid>;

class CategoryManager final : public ComObject<ICatRegister, ICatInformation> {
public:
    HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories) override {
        if (count && !categories)
            return E_POINTER;
        for (ULONG i = 0; i < count; ++i) {
            const std::string path =
                "CLSID\\" + GuidToString(clsid) + "\\" + kImplemented + "\\" + GuidToString(categories[i]);
            HKEY key = nullptr;
            // An existing key is simply opened, so registering twice succeeds. Keys made before a
            // failing one stay.
            if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
                ERROR_SUCCESS)
                return E_FAIL;
            RegCloseKey(key);
        }
        return S_OK;
    }

    HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories) override {
        if (count && !categories)
            return E_POINTER;
        const std::string base = "CLSID\\" + GuidToString(clsid) + "\\" + kImplemented;
        // The result of each delete is not looked at, so removing a category that was never
        // registered still gives S_OK. The parent "Implemented Categories" key stays.
        for (ULONG i = 0; i < count; ++i)
            RegDeleteTree(HKEY_CLASSES_ROOT, (base + "\\" + GuidToString(categories[i])).c_str());
        return S_OK;
    }

    HRESULT EnumClassesOfCategories(ULONG implemented_count, const CATID* implemented, ULONG required_count,
                                    const CATID* required, IEnumCLSID** classes) override {
        if (!classes)
            return E_POINTER;
        *classes = nullptr;
        // A null list is accepted when its count is 0 or kAny, since Matches then never reads it.
        if ((implemented_count && implemented_count != kAny && !implemented) ||
            (required_count && required_count != kAny && !required))
            return E_POINTER;
        std::vector<GUID> found;
        HKEY root = nullptr;
        // If the CLSID key cannot be opened, the caller gets an empty enumerator and S_OK.
        if (RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &root) == ERROR_SUCCESS) {
            for (const std::string& name : SubKeys(root)) {
                const auto id = ParseGuid(name);
                // The name is passed on as the registry spells it, so Matches opens the very key
                // just listed.
                if (id && Matches(name, implemented_count, implemented, required_count, required))
                    found.push_back(*id);
            }
            RegCloseKey(root);
        }
        auto* made = new (std::nothrow) GuidEnumerator(std::move(found), 0);
        if (!made)
            return E_OUTOFMEMORY;
        // This reference is the caller's, who must release it.
        made->AddRef();
        *classes = made;
        return S_OK;
    }

    HRESULT IsClassOfCategories(REFCLSID clsid, ULONG implemented_count, const CATID* implemented,
                                ULONG required_count, const CATID* required) override {
        // A class with no key at all still gives S_OK when implemented_count is 0 or kAny, as its
        // lists read as empty.
        return Matches(GuidToString(clsid), implemented_count, implemented, required_count, required) ? S_OK
                                                                                                      : S_FALSE;
    }
};

const ClassEntry kClasses[] = {
    {CLSID_StdComponentCategoriesMgr, "Component Categories Manager", &CreatePlain<CategoryManager>},
};
const ModuleRecord kModule{"comcat.dll", kClasses, {}};
// Constructed during static initialisation, after kClasses and kModule because they are defined
// above it; keep that order.
const ModuleRegistration kRegistration{kModule};

}  // namespace

const ModuleRecord& ComponentCategoriesModule() { return kModule; }

}  // namespace fw
