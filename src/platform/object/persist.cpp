#include "platform/object/persist.h"

#include <mutex>
#include <string>
#include <vector>

#include "platform/object/class_factory.h"

namespace {

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z')
            x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    return true;
}

class MemoryPropertyBag final : public fw::ComObject<IPropertyBag> {
public:
    HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
        if (!name || !value)
            return E_POINTER;
        std::lock_guard lock(_mutex);
        for (const auto& property : _properties) {
            if (!SameName(property.name, name))
                continue;
            const VARTYPE wanted = value->vt;
            VARIANT result;
            VariantInit(&result);
            const HRESULT hr = wanted == VT_EMPTY || wanted == property.value.vt
                                   ? VariantCopy(&result, &property.value)
                                   : VariantChangeType(&result, &property.value, 0, wanted);
            if (FAILED(hr))
                return hr;
            VariantClear(value);
            *value = result;
            return S_OK;
        }
        return E_INVALIDARG;
    }

    HRESULT Write(LPCOLESTR name, VARIANT* value) override {
        if (!name || !value)
            return E_POINTER;
        COleVariant copy(*value);
        std::lock_guard lock(_mutex);
        for (auto& property : _properties) {
            if (SameName(property.name, name)) {
                property.value = std::move(copy);
                return S_OK;
            }
        }
        _properties.push_back({name, std::move(copy)});
        return S_OK;
    }

private:
    struct Property {
        std::u16string name;
        COleVariant value;
    };
    std::mutex _mutex;
    std::vector<Property> _properties;
};

}  // namespace

namespace fw {

HRESULT CreateMemoryPropertyBag(IPropertyBag** bag) {
    if (!bag)
        return E_POINTER;
    *bag = nullptr;
    return CreatePlain<MemoryPropertyBag>(nullptr, IPropertyBag::kIid, reinterpret_cast<void**>(bag));
}

}  // namespace fw
