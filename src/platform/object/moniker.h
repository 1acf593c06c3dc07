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

inline constexpr const IID& IID_IMoniker = IMoniker::kIid;
inline constexpr const IID& IID_IEnumMoniker = IEnumMoniker::kIid;
inline constexpr const IID& IID_IBindCtx = IBindCtx::kIid;

HRESULT CreateBindCtx(DWORD reserved, IBindCtx** context);

namespace fw {

// A moniker that binds by creating `clsid` (through CoCreateInstance) and loading it from `bag`.
HRESULT CreateClassMoniker(std::u16string display_name, REFCLSID clsid, IPropertyBag* bag,
                           IMoniker** moniker);
// An enumerator over a fixed list; each moniker handed out gains a reference.
HRESULT CreateMonikerEnumerator(std::vector<ComPtr<IMoniker>> monikers, IEnumMoniker** enumerator);

}  // namespace fw
