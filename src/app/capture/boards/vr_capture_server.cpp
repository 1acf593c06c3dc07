/*
 * Drives an OLE automation server by late-bound calls. CreateDispatch turns a ProgID into a class
 * id through the registry and keeps the IDispatch it gets; the calls then pack their values into
 * VARIANTs and pass through Invoke, which folds COM failures and the server's answer into one
 * 32-bit result. Without a successful CreateDispatch or a shared server, calls answer kCallFailed.
 */
#include "app/capture/boards/vr_capture_server.h"

#include "platform/object/module.h"
#include "platform/object/utf.h"
#include "platform/system/registry.h"

namespace fw {
namespace {

// A failure of the call itself (no server, a refused invocation) reads as a nonzero result.
constexpr int32_t kCallFailed = -1;

// An answer of another type counts as success: a method that returns nothing leaves VT_EMPTY and
// reads as 0, while a VT_I4 of 5 reads as 5.
int32_t ResultOf(HRESULT hr, const VARIANT& result) {
    if (FAILED(hr))
        return kCallFailed;
    return result.vt == VT_I4 ? static_cast<int32_t>(result.lVal) : 0;
}

}  // namespace

bool VrCaptureServer::CreateDispatch(const char* prog_id) {
    // The old server is let go first, so that after a failure IsCreated answers false.
    _dispatch.Reset();
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, (std::string(prog_id) + "\\CLSID").c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    char text[64] = {};
    // One byte less than the buffer: registry strings may be stored without a terminator, and the
    // zeroed last byte then ends the text.
    DWORD size = sizeof text - 1;
    DWORD type = 0;
    const LONG read = RegQueryValueEx(key, "", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_SZ)
        return false;
    const std::optional<GUID> clsid = ParseGuid(Utf8ToUtf16(text));
    if (!clsid)
        return false;
    return SUCCEEDED(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                      IID_IDispatch, &_dispatch)) &&
           _dispatch;
}

int32_t VrCaptureServer::Invoke(DISPID id, WORD flags, VARIANT* arguments, UINT count) {
    if (!_dispatch)
        return kCallFailed;
    // Automation requires the new value of a property put to be passed as an argument named
    // DISPID_PROPERTYPUT; other calls have positional arguments only.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{arguments, flags == DISPATCH_PROPERTYPUT ? &named : nullptr, count,
                      flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = _dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                         flags == DISPATCH_PROPERTYPUT ? nullptr : &result, nullptr, nullptr);
    // A put has no return value, so its HRESULT alone decides.
    const int32_t answer =
        flags == DISPATCH_PROPERTYPUT ? (FAILED(hr) ? kCallFailed : 0) : ResultOf(hr, result);
    VariantClear(&result);
    return answer;
}

int32_t VrCaptureServer::Get(DISPID id) {
    return Invoke(id, DISPATCH_PROPERTYGET, nullptr, 0);
}

int32_t VrCaptureServer::Put(DISPID id, int32_t value) {
    VARIANT argument{};
    argument.vt = VT_I4;
    argument.lVal = value;
    return Invoke(id, DISPATCH_PROPERTYPUT, &argument, 1);
}

int32_t VrCaptureServer::CaptureCaps(void* buffer, int32_t* size) {
    // IDispatch takes arguments in reverse order, so the first parameter sits at the highest
    // index.
    VARIANT arguments[2] = {};
    arguments[1].vt = VT_BYREF;  // the buffer the server fills
    arguments[1].byref = buffer;
    arguments[0].vt = VT_BYREF | VT_I4;
    arguments[0].byref = size;
    return Invoke(kCaptureCaps, DISPATCH_METHOD, arguments, 2);
}

int32_t VrCaptureServer::SetFilename(const std::string& path) {
    VARIANT argument{};
    argument.vt = VT_BSTR;
    const std::u16string wide = Utf8ToUtf16(path);
    argument.bstrVal = SysAllocString(wide.c_str());
    const int32_t result = Invoke(kSetFilename, DISPATCH_METHOD, &argument, 1);
    // The caller owns the string passed in, so it is freed here once the synchronous call has
    // returned.
    SysFreeString(argument.bstrVal);
    return result;
}

int32_t VrCaptureServer::SetCallback(VrServerCallbackFunction callback, int32_t user) {
    VARIANT arguments[2] = {};
    arguments[1].vt = VT_BYREF;  // carries the function's address
    arguments[1].byref = reinterpret_cast<void*>(callback);
    arguments[0].vt = VT_I4;
    arguments[0].lVal = user;
    return Invoke(kSetCallback, DISPATCH_METHOD, arguments, 2);
}

int32_t VrCaptureServer::GetParameterValue(int32_t id, int32_t* value) {
    VARIANT arguments[2] = {};
    arguments[1].vt = VT_I4;
    arguments[1].lVal = id;
    arguments[0].vt = VT_BYREF | VT_I4;
    arguments[0].byref = value;
    return Invoke(kGetParameterValue, DISPATCH_METHOD, arguments, 2);
}

}  // namespace fw
