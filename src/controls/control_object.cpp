/*
 * Carries dispatch calls into a derived control and its events back out. Invoke wraps the raw
 * parameters in Arguments, which undoes their reversed order and converts a value when Call asks
 * for it; Fire reverses its own list before handing it to the sinks. The window has a life of its
 * own between CreateControlWindow and DestroyControlWindow, and Repaint does nothing while there
 * is none, so a control can take calls and keep its state without a window.
 */
#include "controls/control_object.h"

#include "platform/object/vector_enumerator.h"

namespace fw::controls {

// Null parameters count as an empty list, so At returns before it would touch _params.
Arguments::Arguments(const DISPPARAMS* params) : _params(params), _count(params ? params->cArgs : 0) {}

const VARIANT* Arguments::At(size_t index) const {
    if (index >= _count) return nullptr;
    // Dispatch arguments arrive last first.
    const VARIANT* v = &_params->rgvarg[_count - 1 - index];
    // One level of variant reference is followed here, so the readers below see the variant it
    // refers to and not the wrapper.
    if (v->vt == (VT_VARIANT | VT_BYREF) && v->byref) v = static_cast<const VARIANT*>(v->byref);
    return v;
}

bool Arguments::Int(size_t index, int* value) const {
    const VARIANT* v = At(index);
    if (!v) return false;
    VARIANT converted{};
    // The conversion goes into a separate variant: the caller's argument stays as it was, and the
    // output is written only on success.
    if (FAILED(VariantChangeType(&converted, v, 0, VT_I4))) return false;
    *value = converted.lVal;
    return true;
}

bool Arguments::Float(size_t index, float* value) const {
    const VARIANT* v = At(index);
    if (!v) return false;
    VARIANT converted{};
    if (FAILED(VariantChangeType(&converted, v, 0, VT_R4))) return false;
    *value = converted.fltVal;
    return true;
}

bool Arguments::Bool(size_t index, bool* value) const {
    int number = 0;
    // VARIANT_TRUE converts to -1, so the test below is for nonzero, not for 1.
    if (!Int(index, &number)) return false;
    *value = number != 0;
    return true;
}

void* Arguments::Pointer(size_t index) const {
    const VARIANT* v = At(index);
    if (!v || !(v->vt & VT_BYREF)) return nullptr;
    return v->byref;
}

VARIANT ShortValue(int value) {
    VARIANT v{};
    v.vt = VT_I2;
    v.iVal = static_cast<SHORT>(value);
    return v;
}
VARIANT LongValue(int value) {
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}
VARIANT FloatValue(float value) {
    VARIANT v{};
    v.vt = VT_R4;
    v.fltVal = value;
    return v;
}
VARIANT BoolValue(bool value) {
    VARIANT v{};
    v.vt = VT_BOOL;
    // Automation's true is -1, all bits set, so the C++ bool can't be stored as it is.
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

ControlObject::ControlObject() : _events(new ConnectionPoint(DIID_HostedControlEvents, this)) {}

ControlObject::~ControlObject() {
    if (_window && _window->m_hWnd) _window->DestroyWindow();
}

HRESULT ControlObject::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT ControlObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT ControlObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) {
    // Names are not resolved; callers have to use the numeric dispatch ids.
    for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

HRESULT ControlObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                              UINT*) {
    // VariantClear frees what the variant holds, so a caller must pass an initialised one. Members
    // that return nothing then leave it empty.
    if (result) VariantClear(result);
    const Arguments args(params);
    return Call(id, flags, args, result);
}

HRESULT ControlObject::CreateControlWindow(HWND parent, const RECT& rect, UINT id, HWND* window) {
    if (window) *window = nullptr;
    // One live window at a time; an object whose handle is already gone does not block a new one.
    if (_window && _window->m_hWnd) return E_UNEXPECTED;
    _window = MakeWindow();
    if (!_window) return E_OUTOFMEMORY;
    if (!_window->Create(WC_DEFAULT, "", WS_CHILD | WS_VISIBLE, rect, CWnd::FromHandle(parent), id)) {
        _window.reset();
        return E_FAIL;
    }
    if (window) *window = _window->m_hWnd;
    return S_OK;
}

HRESULT ControlObject::DestroyControlWindow() {
    if (!_window || !_window->m_hWnd) return S_FALSE;
    // The handle goes first, while the CWnd object still exists to receive its last messages.
    _window->DestroyWindow();
    _window.reset();
    return S_OK;
}

namespace {
// The enumerator's copy step: the pointer handed out carries its own reference, which the receiver
// must release.
void GivePoint(const ComPtr<IConnectionPoint>& item, IConnectionPoint** out) {
    *out = item.Get();
    item->AddRef();
}
}  // namespace

HRESULT ControlObject::EnumConnectionPoints(IEnumConnectionPoints** points) {
    if (!points) return E_POINTER;
    using Enumerator = VectorEnumerator<IEnumConnectionPoints, ComPtr<IConnectionPoint>, IConnectionPoint*, GivePoint>;
    auto* made = new Enumerator({ComPtr<IConnectionPoint>(_events.Get())}, 0);
    made->AddRef();
    *points = made;
    return S_OK;
}

HRESULT ControlObject::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (iid != DIID_HostedControlEvents) return CONNECT_E_NOCONNECTION;
    *point = _events.Get();
    _events->AddRef();
    return S_OK;
}

void ControlObject::Fire(DISPID event, std::vector<VARIANT> args) {
    // The mirror of Arguments::At: an event given as {index, fraction} is sent as {fraction,
    // index}, the order DISPPARAMS requires.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // A sink may release this control from its handler.
    AddRef();
    for (const auto& sink : _events->Sinks()) {
        // A sink without IDispatch is skipped, and a failure returned by one sink does not keep
        // the event from the next.
        ComPtr<IDispatch> dispatch;
        if (SUCCEEDED(sink->QueryInterface(IID_IDispatch, &dispatch)))
            dispatch->Invoke(event, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    }
    Release();
}

void ControlObject::Repaint() {
    if (_window && _window->m_hWnd) _window->Invalidate(FALSE);
}

}  // namespace fw::controls
