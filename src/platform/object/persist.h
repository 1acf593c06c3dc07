#pragma once

// Objects that save themselves to a stream or a property bag, and a property bag of our own.

#include "platform/object/dispatch.h"
#include "platform/object/stream.h"
#include "platform/object/variant.h"

struct IPersist : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{0000010C-0000-0000-C000-000000000046}");
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

struct IPersistStream : IPersist {
    static constexpr IID kIid = fw::MakeGuid("{00000109-0000-0000-C000-000000000046}");
    using Parent = IPersist;

    // S_OK when there are unsaved changes, S_FALSE when not.
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, BOOL clear_dirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
};

struct IErrorLog : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{3127CA40-446E-11CE-8135-00AA004BB851}");
    virtual HRESULT AddError(LPCOLESTR property, EXCEPINFO* error) = 0;
};

struct IPropertyBag : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{55272A00-42CB-11CE-8135-00AA004BB851}");

    // On entry `value->vt` is the wanted type, or VT_EMPTY for the stored one; the value is
    // converted to it. E_INVALIDARG when the property does not exist.
    virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) = 0;
    virtual HRESULT Write(LPCOLESTR name, VARIANT* value) = 0;
};

struct IPersistPropertyBag : IPersist {
    static constexpr IID kIid = fw::MakeGuid("{37D84F60-42CB-11CE-8135-00AA004BB851}");
    using Parent = IPersist;

    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag* bag, IErrorLog* log) = 0;
    virtual HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) = 0;
};

inline constexpr const IID& IID_IPersist = IPersist::kIid;
inline constexpr const IID& IID_IPersistStream = IPersistStream::kIid;
inline constexpr const IID& IID_IPropertyBag = IPropertyBag::kIid;
inline constexpr const IID& IID_IPersistPropertyBag = IPersistPropertyBag::kIid;

namespace fw {

// A writable property bag held in memory. Names compare without regard to ASCII case.
HRESULT CreateMemoryPropertyBag(IPropertyBag** bag);

}  // namespace fw
