#pragma once

// The thread's error information: a callee that fails sets it just before it returns the failure
// code, and its caller takes it (which clears it) to tell the user why. Interfaces whose methods
// return only a result code carry their reasons this way without changing their signatures.

#include <string>

#include "platform/object/unknown.h"
#include "platform/object/variant.h"

struct IErrorInfo : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{1CF2B120-547D-101B-8E65-08002B2BA953}");
    virtual HRESULT GetGUID(GUID* guid) = 0;
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* help_file) = 0;
    virtual HRESULT GetHelpContext(DWORD* help_context) = 0;
};

struct ISupportErrorInfo : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{DF0B3D60-548F-101B-8E65-08002B2BA953}");
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;
};

// Set replaces the thread's information (null clears it); Get hands it over and clears it, S_FALSE
// when there is none.
HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* info);
HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** info);

namespace fw {

// Sets the thread's error information to a plain description from `source`.
void SetErrorDescription(const std::string& description, const std::u16string& source = u"");
// Takes the thread's error information and gives its description; empty when there is none.
std::string TakeErrorDescription();

}  // namespace fw
