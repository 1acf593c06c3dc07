#pragma once

// Component categories: which classes implement which category, kept in the registry under each
// class key's "Implemented Categories" subkey, and the standard category manager
// (CLSID_StdComponentCategoriesMgr) that registers and enumerates them.
//
// Classes of a category are listed in the order of their class keys in the registry (ordered by
// the key's name, case ignored).

#include "platform/object/module.h"
#include "platform/object/unknown.h"

using CATID = GUID;
using REFCATID = const GUID&;

inline constexpr CLSID CLSID_StdComponentCategoriesMgr = fw::MakeGuid("{0002E005-0000-0000-C000-000000000046}");

struct IEnumGUID : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{0002E000-0000-0000-C000-000000000046}");
    virtual HRESULT Next(ULONG count, GUID* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumGUID** copy) = 0;
};
using IEnumCLSID = IEnumGUID;

struct ICatRegister : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{0002E012-0000-0000-C000-000000000046}");
    virtual HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories) = 0;
    virtual HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories) = 0;
};

struct ICatInformation : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{0002E013-0000-0000-C000-000000000046}");
    // The classes that implement every one of `implemented` and whose required categories all lie
    // in `required`; a count of (ULONG)-1 means "any" for either list.
    virtual HRESULT EnumClassesOfCategories(ULONG implemented_count, const CATID* implemented,
                                            ULONG required_count, const CATID* required,
                                            IEnumCLSID** classes) = 0;
    // S_OK when the class implements all of `implemented`, else S_FALSE.
    virtual HRESULT IsClassOfCategories(REFCLSID clsid, ULONG implemented_count, const CATID* implemented,
                                        ULONG required_count, const CATID* required) = 0;
};

namespace fw {

// The category manager's module record ("comcat.dll").
const ModuleRecord& ComponentCategoriesModule();

}  // namespace fw
