#include "platform/object/moniker.h"

#include <cstring>
#include <mutex>

#include "platform/object/memory.h"
#include "platform/object/module.h"
#include "platform/object/vector_enumerator.h"

namespace {

std::u16string DisplayNameOf(IMoniker* moniker) {
    LPOLESTR name = nullptr;
    if (!moniker || FAILED(moniker->GetDisplayName(nullptr, nullptr, &name)) || !name)
        return {};
    std::u16string text(name);
    CoTaskMemFree(name);
    return text;
}

HRESULT CopyDisplayName(const std::u16string& text, LPOLESTR* name) {
    if (!name)
        return E_POINTER;
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!*name)
        return E_OUTOFMEMORY;
    std::memcpy(*name, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
    return S_OK;
}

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
        return CopyDisplayName(_display_name, name);
    }

    HRESULT IsEqual(IMoniker* other) override {
        LPOLESTR name = nullptr;
        if (!other || FAILED(other->GetDisplayName(nullptr, nullptr, &name)) || !name)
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

class ItemMoniker final : public fw::ComObject<IMoniker> {
public:
    explicit ItemMoniker(std::u16string display_name) : _display_name(std::move(display_name)) {}

    HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        ComPtr<IRunningObjectTable> table;
        ComPtr<IUnknown> running;
        HRESULT hr = GetRunningObjectTable(0, table.ReleaseAndGetAddressOf());
        if (SUCCEEDED(hr))
            hr = table->GetObject(this, running.ReleaseAndGetAddressOf());
        return FAILED(hr) ? hr : running->QueryInterface(iid, object);
    }

    HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
        return CopyDisplayName(_display_name, name);
    }

    HRESULT IsEqual(IMoniker* other) override {
        return other && DisplayNameOf(other) == _display_name ? S_OK : S_FALSE;
    }

private:
    std::u16string _display_name;
};

class RunningObjectTable final : public fw::ComObject<IRunningObjectTable> {
public:
    HRESULT Register(DWORD, IUnknown* object, IMoniker* name, DWORD* cookie) override {
        if (!object || !name || !cookie)
            return E_POINTER;
        std::lock_guard lock(_lock);
        *cookie = ++_last_cookie;
        _entries.push_back({*cookie, ComPtr<IUnknown>(object), ComPtr<IMoniker>(name), DisplayNameOf(name)});
        return S_OK;
    }

    HRESULT Revoke(DWORD cookie) override {
        ComPtr<IUnknown> released;  // let go outside the lock: the object's destructor may use the table
        std::lock_guard lock(_lock);
        for (auto at = _entries.begin(); at != _entries.end(); ++at) {
            if (at->cookie == cookie) {
                released = std::move(at->object);
                _entries.erase(at);
                return S_OK;
            }
        }
        return E_INVALIDARG;
    }

    HRESULT IsRunning(IMoniker* name) override {
        const std::u16string text = DisplayNameOf(name);
        std::lock_guard lock(_lock);
        for (const auto& entry : _entries)
            if (entry.display_name == text)
                return S_OK;
        return S_FALSE;
    }

    HRESULT GetObject(IMoniker* name, IUnknown** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        const std::u16string text = DisplayNameOf(name);
        std::lock_guard lock(_lock);
        for (const auto& entry : _entries) {
            if (entry.display_name == text) {
                entry.object.CopyTo(object);
                return S_OK;
            }
        }
        return MK_E_UNAVAILABLE;
    }

    HRESULT EnumRunning(IEnumMoniker** enumerator) override {
        std::vector<ComPtr<IMoniker>> names;
        {
            std::lock_guard lock(_lock);
            for (const auto& entry : _entries)
                names.push_back(entry.name);
        }
        return fw::CreateMonikerEnumerator(std::move(names), enumerator);
    }

private:
    struct Entry {
        DWORD cookie;
        ComPtr<IUnknown> object;
        ComPtr<IMoniker> name;
        std::u16string display_name;
    };
    std::mutex _lock;
    DWORD _last_cookie = 0;
    std::vector<Entry> _entries;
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

HRESULT GetRunningObjectTable(DWORD, IRunningObjectTable** table) {
    if (!table)
        return E_POINTER;
    // Made once and kept for the life of the process, like the system's own table.
    static RunningObjectTable* const kTable = [] {
        auto* made = new RunningObjectTable;
        made->AddRef();
        return made;
    }();
    kTable->AddRef();
    *table = kTable;
    return S_OK;
}

HRESULT CreateItemMoniker(LPCOLESTR delimiter, LPCOLESTR item, IMoniker** moniker) {
    if (!moniker)
        return E_POINTER;
    *moniker = nullptr;
    std::u16string name = delimiter ? std::u16string(delimiter) : std::u16string();
    if (item)
        name += item;
    return HandOut(new (std::nothrow) ItemMoniker(std::move(name)), moniker);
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
