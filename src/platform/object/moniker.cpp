#include "platform/object/moniker.h"

#include <cstring>
#include <mutex>

#include "platform/object/memory.h"
#include "platform/object/module.h"
#include "platform/object/vector_enumerator.h"

namespace {

class BindContext final : public fw::ComObject<IBindCtx> {};

class ClassMoniker final : public fw::ComObject<IMoniker> {
public:
    ClassMoniker(std::u16string display_name, REFCLSID clsid, IPropertyBag* bag)
        : _display_name(std::move(display_name)), _clsid(clsid), _bag(bag) {}

    HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        ComPtr<IUnknown> made;
        HRESULT hr = CoCreateInstance(_clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                      made.ReleaseAndGetVoidAddress());
        if (FAILED(hr))
            return hr;
        if (_bag) {
            if (auto persist = made.As<IPersistPropertyBag>()) {
                hr = persist->Load(_bag.Get(), nullptr);
                if (FAILED(hr))
                    return hr;
            }
        }
        return made->QueryInterface(iid, object);
    }

    HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!_bag)
            return E_NOINTERFACE;
        return _bag->QueryInterface(iid, object);
    }

    HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
        if (!name)
            return E_POINTER;
        *name = static_cast<LPOLESTR>(CoTaskMemAlloc((_display_name.size() + 1) * sizeof(OLECHAR)));
        if (!*name)
            return E_OUTOFMEMORY;
        std::memcpy(*name, _display_name.c_str(), (_display_name.size() + 1) * sizeof(OLECHAR));
        return S_OK;
    }

    HRESULT IsEqual(IMoniker* other) override {
        if (!other)
            return S_FALSE;
        LPOLESTR name = nullptr;
        if (FAILED(other->GetDisplayName(nullptr, nullptr, &name)) || !name)
            return S_FALSE;
        const bool same = _display_name == std::u16string_view(name);
        CoTaskMemFree(name);
        return same ? S_OK : S_FALSE;
    }

private:
    std::u16string _display_name;
    CLSID _clsid;
    ComPtr<IPropertyBag> _bag;
};

void GiveMoniker(const ComPtr<IMoniker>& moniker, IMoniker** out) { moniker.CopyTo(out); }

using MonikerEnumerator = fw::VectorEnumerator<IEnumMoniker, ComPtr<IMoniker>, IMoniker*, GiveMoniker>;

template <class T, class I>
HRESULT HandOut(T* made, I** out) {
    if (!made)
        return E_OUTOFMEMORY;
    made->AddRef();
    *out = made;
    return S_OK;
}

}  // namespace

HRESULT CreateBindCtx(DWORD, IBindCtx** context) {
    if (!context)
        return E_POINTER;
    return HandOut(new (std::nothrow) BindContext, context);
}

namespace fw {

HRESULT CreateClassMoniker(std::u16string display_name, REFCLSID clsid, IPropertyBag* bag,
                           IMoniker** moniker) {
    if (!moniker)
        return E_POINTER;
    *moniker = nullptr;
    return HandOut(new (std::nothrow) ClassMoniker(std::move(display_name), clsid, bag), moniker);
}

HRESULT CreateMonikerEnumerator(std::vector<ComPtr<IMoniker>> monikers, IEnumMoniker** enumerator) {
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    return HandOut(new (std::nothrow) MonikerEnumerator(std::move(monikers), 0), enumerator);
}

}  // namespace fw
