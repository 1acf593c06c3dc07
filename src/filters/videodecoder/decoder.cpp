/*
 * Puts a DecoderEngine behind a COM object that can be called directly through IDecoder or by name
 * through IDispatch. GetIDsOfNames turns a method name into a dispatch id, and Invoke checks the
 * argument count and types for that id before it calls the same method a direct caller would use.
 * Those methods first test that the engine exists, then pass the call on. A failed decode is
 * reported through an output argument, not through the HRESULT.
 */
#include "filters/videodecoder/decoder.h"

#include <array>
#include <string_view>

namespace fw::videodecoder {
namespace {

struct Method {
    std::u16string_view name;
    DISPID id;
};
// The ids must agree with the cases in Invoke and with the order of kArgumentCounts there.
constexpr std::array<Method, 6> kMethods = {{
    {u"Init", 1}, {u"DeInit", 2}, {u"Decode", 3}, {u"SetupStride", 4}, {u"SetupHeight", 5}, {u"SetOutputFormat", 6},
}};

// Folds the letters A to Z only; other characters must match exactly.
bool SameNameIgnoringCase(std::u16string_view a, const char16_t* b) {
    size_t i = 0;
    for (; i < a.size(); ++i) {
        // Testing for the terminator first keeps a name shorter than `a` from being read past its
        // end; the final test refuses a longer one.
        if (!b[i]) return false;
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return b[i] == 0;
}

// Argument `index` of a late-bound call (given in reverse order) as a 32-bit value.
bool LongArgument(const DISPPARAMS& params, UINT index, LONG& value) {
    // With 8 arguments, index 0 is rgvarg[7]. The index must be below cArgs, which Invoke ensures
    // by checking the count first.
    const VARIANT& v = params.rgvarg[params.cArgs - 1 - index];
    switch (v.vt) {
        case VT_I4: case VT_INT: case VT_UI4: case VT_UINT: value = v.lVal; return true;
        case VT_I2: value = v.iVal; return true;
        case VT_UI1: value = v.bVal; return true;
        // VARIANT_TRUE is -1, so it is turned into a plain 1.
        case VT_BOOL: value = v.boolVal ? 1 : 0; return true;
        case VT_I4 | VT_BYREF: if (!v.byref) return false; value = *static_cast<LONG*>(v.byref); return true;
        default: return false;
    }
}

template <class T>
bool PointerArgument(const DISPPARAMS& params, UINT index, VARTYPE type, T*& pointer) {
    const VARIANT& v = params.rgvarg[params.cArgs - 1 - index];
    // An empty or null variant stands for a null pointer. Invoke lets that through for the data
    // and the bitmap, but not for the two outputs.
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) {
        pointer = nullptr;
        return true;
    }
    if (v.vt != (type | VT_BYREF)) return false;
    pointer = static_cast<T*>(v.byref);
    return true;
}

constexpr ClassEntry kClasses[] = {
    {CLSID_Decoder, "Decoder Class", &CreateAggregatable<Decoder>},
};
const NamedEntry kEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&DllRegisterServer)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&DllUnregisterServer)},
};
const ModuleRecord kModule{"VideoDecoderLib.dll", kClasses, kEntries};
// Objects in one file are initialised in the order of their definitions, so kModule has to stay
// above this line.
const ModuleRegistration kRegistration{kModule};

}  // namespace

const ModuleRecord& VideoDecoderModule() { return kModule; }

Decoder::Decoder(IUnknown* outer, HRESULT* hr) : CUnknown("Decoder", outer), _engine(DecoderEngine::Create()) {
    // Without an engine the object still exists and answers E_OUTOFMEMORY from every method.
    if (hr) *hr = S_OK;
}

HRESULT Decoder::NonDelegatingQueryInterface(REFIID iid, void** object) {
    // IDispatch is answered with the IDecoder pointer too, so both ids lead to the same interface.
    if (iid == IDecoder::kIid || iid == IDispatch::kIid) {
        return GetInterface(static_cast<IDecoder*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT Decoder::Init() { return _engine ? S_OK : E_OUTOFMEMORY; }

HRESULT Decoder::DeInit() {
    if (!_engine) return E_OUTOFMEMORY;
    _engine->DeInit();
    return S_OK;
}

HRESULT Decoder::Decode(LONG lLastFrame, BYTE* pdata, LONG lDataLen, BYTE* pBitmap, LONG lFrameMode, LONG lQuality,
                        LONG* plConsumed, LONG* plResult) {
    if (!_engine) return E_OUTOFMEMORY;
    if (!plConsumed || !plResult) return E_POINTER;
    *plConsumed = -1;
    *plResult = E_FAIL;
    int32_t consumed = -1;
    // When the engine fails, the method still returns S_OK: the caller finds E_FAIL in *plResult
    // and -1 in *plConsumed, set above.
    if (_engine->Decode(lLastFrame, pdata, lDataLen, pBitmap, lFrameMode, lQuality, consumed)) {
        *plResult = S_OK;
        *plConsumed = consumed;
    }
    return S_OK;
}

HRESULT Decoder::SetupStride(LONG lStride) {
    if (!_engine) return E_OUTOFMEMORY;
    _engine->SetupStride(lStride);
    return S_OK;
}

HRESULT Decoder::SetupHeight(LONG lHeight) {
    if (!_engine) return E_OUTOFMEMORY;
    _engine->SetupHeight(lHeight);
    return S_OK;
}

HRESULT Decoder::SetOutputFormat(LONG bUseQuarterSize, LONG lPixelFormat) {
    if (!_engine) return E_OUTOFMEMORY;
    _engine->SetOutputFormat(bUseQuarterSize, lPixelFormat);
    return S_OK;
}

HRESULT Decoder::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;  // names and dispatch ids are served directly, without a type description
    return S_OK;
}

HRESULT Decoder::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT Decoder::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    // Marks all names as unknown first, so that those without a match come back that way.
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
    }
    // The first name is the method; methods take no named arguments.
    for (const Method& method : kMethods) {
        if (names[0] && SameNameIgnoringCase(method.name, names[0])) {
            ids[0] = method.id;
        }
    }
    // With more than one name the call fails, yet ids[0] still holds the method's id if the first
    // name matched.
    if (ids[0] == DISPID_UNKNOWN || count > 1) hr = DISP_E_UNKNOWNNAME;
    return hr;
}

HRESULT Decoder::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                        UINT* argument_error) {
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (!params) return E_INVALIDARG;
    if (params->cNamedArgs) return DISP_E_PARAMNOTFOUND;
    // Indexed by dispatch id; entry 0 is a filler because ids start at 1. The range test has to
    // come before the table is read.
    static constexpr UINT kArgumentCounts[7] = {0, 0, 0, 8, 1, 1, 2};
    if (id < 1 || id > 6) return DISP_E_MEMBERNOTFOUND;
    if (params->cArgs != kArgumentCounts[id]) return DISP_E_BADPARAMCOUNT;
    const auto bad = [&](UINT index) {
        if (argument_error) *argument_error = index;
        return DISP_E_TYPEMISMATCH;
    };
    HRESULT hr = E_FAIL;
    LONG a = 0, b = 0;
    switch (id) {
        case 1: hr = Init(); break;
        case 2: hr = DeInit(); break;
        case 4:
            if (!LongArgument(*params, 0, a)) return bad(0);
            hr = SetupStride(a);
            break;
        case 5:
            if (!LongArgument(*params, 0, a)) return bad(0);
            hr = SetupHeight(a);
            break;
        case 6:
            if (!LongArgument(*params, 0, a)) return bad(0);
            if (!LongArgument(*params, 1, b)) return bad(1);
            hr = SetOutputFormat(a, b);
            break;
        case 3: {
            LONG kind = 0, length = 0, frame_mode = 0, quality = 0;
            BYTE* data = nullptr;
            BYTE* bitmap = nullptr;
            LONG* consumed = nullptr;
            LONG* outcome = nullptr;
            if (!LongArgument(*params, 0, kind)) return bad(0);
            if (!PointerArgument(*params, 1, VT_UI1, data)) return bad(1);
            if (!LongArgument(*params, 2, length)) return bad(2);
            if (!PointerArgument(*params, 3, VT_UI1, bitmap)) return bad(3);
            if (!LongArgument(*params, 4, frame_mode)) return bad(4);
            if (!LongArgument(*params, 5, quality)) return bad(5);
            // A null output pointer counts as a type mismatch here, so it does not get as far as
            // the E_POINTER test in Decode.
            if (!PointerArgument(*params, 6, VT_I4, consumed) || !consumed) return bad(6);
            if (!PointerArgument(*params, 7, VT_I4, outcome) || !outcome) return bad(7);
            hr = Decode(kind, data, length, bitmap, frame_mode, quality, consumed, outcome);
            break;
        }
    }
    // The methods have no return value of their own; their HRESULT becomes the result of Invoke
    // itself.
    if (result) {
        result->vt = VT_EMPTY;
    }
    return hr;
}

}  // namespace fw::videodecoder
