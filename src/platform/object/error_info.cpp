#include "platform/object/error_info.h"

#include <utility>

#include "platform/object/com_ptr.h"
#include "platform/object/utf.h"

namespace {

thread_local ComPtr<IErrorInfo> t_error_info;

BSTR Copy(const std::u16string& text) {
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

class DescriptionInfo : public fw::ComObject<IErrorInfo> {
public:
    DescriptionInfo(std::string description, std::u16string source)
        : _description(std::move(description)), _source(std::move(source)) {}
    HRESULT GetGUID(GUID* guid) override {
        if (!guid)
            return E_POINTER;
        *guid = GUID_NULL;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override {
        if (!source)
            return E_POINTER;
        *source = Copy(_source);
        return S_OK;
    }
    HRESULT GetDescription(BSTR* description) override {
        if (!description)
            return E_POINTER;
        *description = Copy(fw::Utf8ToUtf16(_description));
        return S_OK;
    }
    HRESULT GetHelpFile(BSTR* help_file) override {
        if (!help_file)
            return E_POINTER;
        *help_file = Copy(u"");
        return S_OK;
    }
    HRESULT GetHelpContext(DWORD* help_context) override {
        if (!help_context)
            return E_POINTER;
        *help_context = 0;
        return S_OK;
    }

private:
    std::string _description;
    std::u16string _source;
};

}  // namespace

HRESULT SetErrorInfo(DWORD, IErrorInfo* info) {
    t_error_info = info;
    return S_OK;
}

HRESULT GetErrorInfo(DWORD, IErrorInfo** info) {
    if (!info)
        return E_POINTER;
    *info = t_error_info.Detach();
    return *info ? S_OK : S_FALSE;
}

namespace fw {

void SetErrorDescription(const std::string& description, const std::u16string& source) {
    ComPtr<IErrorInfo> info(new DescriptionInfo(description, source));
    SetErrorInfo(0, info.Get());
}

std::string TakeErrorDescription() {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return {};
    BSTR description = nullptr;
    if (FAILED(info->GetDescription(&description)) || !description)
        return {};
    std::string text = Utf16ToUtf8(std::u16string(description, SysStringLen(description)));
    SysFreeString(description);
    return text;
}

}  // namespace fw
