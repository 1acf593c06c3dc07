#pragma once

// Monikers: names that bind to an object. Device enumeration hands them out, one per device, each
// carrying a property bag (friendly name, class id, device path) and the class of the object it binds to.

#include <string>
#include <vector>

#include "platform/object/com_ptr.h"
#include "platform/object/persist.h"

struct IBindCtx : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{0000000E-0000-0000-C000-000000000046}");
};

struct IMoniker : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{0000000F-0000-0000-C000-000000000046}");

    // Creates the named object and answers `iid` on it; an object that persists to a property bag
    // is loaded from the moniker's bag first.
    virtual HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID iid, void** object) = 0;
    // IID_IPropertyBag gives the moniker's property bag.
    virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID iid, void** object) = 0;
    // The display name in task memory.
    virtual HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* name) = 0;
    // S_OK when `other` names the same object, else S_FALSE.
    virtual HRESULT IsEqual(IMoniker* other) = 0;
};

struct IEnumMoniker : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{00000102-0000-0000-C000-000000000046}");

    // S_OK when `count` monikers came back, S_FALSE when fewer.
    virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMoniker** copy) = 0;
};

// The process's table of running objects, each registered under a moniker, so that a tool can find
// and attach to them by name.
struct IRunningObjectTable : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{00000010-0000-0000-C000-000000000046}");

    // The table keeps a reference to `object` until the cookie is revoked. A name may be registered
    // more than once; each registration has its own cookie.
    virtual HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) = 0;
    // E_INVALIDARG for a cookie that is not registered.
    virtual HRESULT Revoke(DWORD cookie) = 0;
    // S_OK when an object is registered under a name equal to `name`, else S_FALSE.
    virtual HRESULT IsRunning(IMoniker* name) = 0;
    // The object first registered under that name; MK_E_UNAVAILABLE when there is none.
    virtual HRESULT GetObject(IMoniker* name, IUnknown** object) = 0;
    // The names registered now, in registration order.
    virtual HRESULT EnumRunning(IEnumMoniker** enumerator) = 0;
};

inline constexpr HRESULT MK_E_UNAVAILABLE = MakeHResult(0x800401E3);

inline constexpr const IID& IID_IMoniker = IMoniker::kIid;
inline constexpr const IID& IID_IRunningObjectTable = IRunningObjectTable::kIid;
inline constexpr const IID& IID_IEnumMoniker = IEnumMoniker::kIid;
inline constexpr const IID& IID_IBindCtx = IBindCtx::kIid;

HRESULT CreateBindCtx(DWORD reserved, IBindCtx** context);
// The process's one running object table.
HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** table);
// A moniker whose display name is `delimiter` followed by `item`; it binds to the object registered
// under that name in the running object table.
HRESULT CreateItemMoniker(LPCOLESTR delimiter, LPCOLESTR item, IMoniker** moniker);

namespace fw {

// A moniker that binds by creating `clsid` (through CoCreateInstance) and loading it from `bag`.
HRESULT CreateClassMoniker(std::u16string display_name, REFCLSID clsid, IPropertyBag* bag,
                           IMoniker** moniker);
// An enumerator over a fixed list; each moniker handed out gains a reference.
HRESULT CreateMonikerEnumerator(std::vector<ComPtr<IMoniker>> monikers, IEnumMoniker** enumerator);

}  // namespace fw
