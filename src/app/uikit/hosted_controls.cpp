/*
 * Hosts a COM control inside a wrapper window and lets C++ code call it through IDispatch.
 * CreateControl makes the object, then the wrapper window, then the control's window in it, and
 * finally connects a Sink that forwards events to the wrapper's handler. Properties and methods go
 * through InvokeHelper, and the small classes at the end merely bind dispatch ids and argument
 * types to it. Close undoes the setup and can be run repeatedly, since DestroyWindow and the
 * destructor both call it.
 */
#include "app/uikit/hosted_controls.h"

#include "platform/object/module.h"
#include "platform/object/trace.h"

namespace fw {
namespace {

// VT_I2 keeps the low 16 bits of the value; each other type is stored in the 32-bit member, so
// type should be one that reads lVal, such as VT_I4.
VARIANT Number(VARTYPE type, int value) {
    VARIANT v{};
    v.vt = type;
    if (type == VT_I2) v.iVal = static_cast<SHORT>(value);
    else v.lVal = value;
    return v;
}

}  // namespace

// Hands the control's events to the wrapper's handler, as long as the wrapper lives.
class HostedControlWnd::Sink : public ComObject<IDispatch> {
public:
    // The owner pointer is not counted. The control may hold a reference to the sink for longer
    // than the wrapper lives, which is why Detach exists.
    explicit Sink(HostedControlWnd* owner) : _owner(owner) {}
    void Detach() { _owner = nullptr; }
    // The control asks for the event interface by its own id, and the sink answers with its
    // IDispatch. The caller receives a counted reference, hence the AddRef.
    bool QueryExtraInterface(REFIID iid, void** object) override {
        if (iid != DIID_HostedControlEvents) return false;
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return true;
    }
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        if (!_owner || !_owner->_handler) return S_OK;
        std::vector<VARIANT> args;
        // IDispatch passes arguments last to first, so the loop runs backwards and the handler
        // sees them in their natural order. With three arguments i takes 2, 1 and 0; with none, or
        // without params, the list stays empty. The copies are shallow: strings and pointers in
        // them still belong to the caller.
        for (UINT i = params ? params->cArgs : 0; i-- > 0;) args.push_back(params->rgvarg[i]);
        _owner->_handler(id, args);
        return S_OK;
    }

private:
    HostedControlWnd* _owner;
};

HostedControlWnd::~HostedControlWnd() { Close(); }

bool HostedControlWnd::CreateControl(REFCLSID clsid, const char* window_name, DWORD style, const RECT& rect,
                                     CWnd* parent, UINT id) {
    ComPtr<IHostedControl> control;
    // The object is created before the window, so a control that is not installed leaves nothing
    // to clean up.
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IHostedControl, &control))) {
        TracePrintf("HostedControlWnd::CreateControl - the control %s is not available\n", window_name ? window_name : "");
        return false;
    }
    if (!CWnd::Create(WC_DEFAULT, window_name ? window_name : "", style | WS_CHILD, rect, parent, id)) return false;
    // The control's window is placed in the client coordinates of the wrapper: a rect from (10,
    // 20) to (110, 70) becomes (0, 0) to (100, 50).
    const RECT inside{0, 0, rect.right - rect.left, rect.bottom - rect.top};
    if (FAILED(control->CreateControlWindow(m_hWnd, inside, id, &_control_window))) {
        CWnd::DestroyWindow();
        return false;
    }
    _control = control;
    _control->QueryInterface(IID_IDispatch, &_dispatch);
    ComPtr<IConnectionPointContainer> container;
    // Events are optional. A control without this connection point is still usable, and the method
    // returns true.
    if (SUCCEEDED(_control->QueryInterface(IID_IConnectionPointContainer, &container)) &&
        SUCCEEDED(container->FindConnectionPoint(DIID_HostedControlEvents, &_point))) {
        _sink = ComPtr<IDispatch>(new Sink(this));
        // A cookie of 0 stands for "not connected" and keeps Close from calling Unadvise.
        if (FAILED(_point->Advise(_sink.Get(), &_cookie))) _cookie = 0;
    }
    return true;
}

void HostedControlWnd::Close() {
    // Detaching comes first, so an event fired during the steps below finds no owner and is
    // dropped. The cast holds because CreateControl stores nothing but a Sink in _sink.
    if (_sink) static_cast<Sink*>(_sink.Get())->Detach();
    if (_point && _cookie) _point->Unadvise(_cookie);
    _cookie = 0;
    _point = nullptr;
    _sink = nullptr;
    // The control has to remove its window while the reference to it is still held.
    if (_control) _control->DestroyControlWindow();
    _control_window = nullptr;
    _dispatch = nullptr;
    _control = nullptr;
}

// The control's window is a child of the wrapper, so the control gets to close it before the
// wrapper's own window goes.
BOOL HostedControlWnd::DestroyWindow() {
    Close();
    return CWnd::DestroyWindow();
}

void HostedControlWnd::OnSize(UINT, int cx, int cy) {
    // Size messages can arrive while the wrapper is being created, before there is a control
    // window to move.
    if (_control_window) ::MoveWindow(_control_window, 0, 0, cx, cy, TRUE);
}

// Takes the arguments in natural order and reverses them for IDispatch, so {channel, value}
// arrives with value in rgvarg[0]. Returns E_UNEXPECTED when there is no control or it offers no
// IDispatch.
HRESULT HostedControlWnd::InvokeHelper(DISPID id, WORD flags, VARIANT* result, std::vector<VARIANT> args) {
    if (!_dispatch) return E_UNEXPECTED;
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // A property put must name its value argument with DISPID_PROPERTYPUT; other calls pass no
    // named arguments.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), (flags & DISPATCH_PROPERTYPUT) ? &named : nullptr,
                      static_cast<UINT>(reversed.size()), (flags & DISPATCH_PROPERTYPUT) ? 1u : 0u};
    const HRESULT hr = _dispatch->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
    if (FAILED(hr)) TracePrintf("HostedControlWnd::InvokeHelper - dispatch id %d failed: %08x\n", id, static_cast<unsigned>(hr));
    return hr;
}

// A failed call or conversion gives 0, which callers cannot tell from a real 0. The conversion
// accepts other types too: a true VT_BOOL becomes -1, which GetBoolProperty still reads as true.
int HostedControlWnd::GetIntProperty(DISPID id) {
    VARIANT result{};
    if (FAILED(InvokeHelper(id, DISPATCH_PROPERTYGET, &result, {}))) return 0;
    VARIANT converted{};
    if (FAILED(VariantChangeType(&converted, &result, 0, VT_I4))) return 0;
    return converted.lVal;
}

void HostedControlWnd::SetIntProperty(DISPID id, VARTYPE type, int value) {
    InvokeHelper(id, DISPATCH_PROPERTYPUT, nullptr, {Number(type, value)});
}

bool HostedControlWnd::GetBoolProperty(DISPID id) { return GetIntProperty(id) != 0; }

void HostedControlWnd::SetBoolProperty(DISPID id, bool value) {
    VARIANT v{};
    v.vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so the C++ bool cannot be stored directly.
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    InvokeHelper(id, DISPATCH_PROPERTYPUT, nullptr, {v});
}

void Rotorix::Method7(int first, int second) {
    InvokeHelper(7, DISPATCH_METHOD, nullptr, {Number(VT_I2, first), Number(VT_I2, second)});
}

void SpacePanControl::SetBalance(int channel, int value) {
    InvokeHelper(2, DISPATCH_METHOD, nullptr, {Number(VT_I2, channel), Number(VT_I4, value)});
}
// The result starts as VT_EMPTY, so a failed call yields 0, as does an answer of a type other than
// VT_I2. GetFrontBack follows the same rule.
int SpacePanControl::GetBalance(int channel) {
    VARIANT result{};
    InvokeHelper(3, DISPATCH_METHOD, &result, {Number(VT_I2, channel)});
    return result.vt == VT_I2 ? result.iVal : 0;
}
void SpacePanControl::SetFrontBack(int channel, int value) {
    InvokeHelper(4, DISPATCH_METHOD, nullptr, {Number(VT_I2, channel), Number(VT_I4, value)});
}
int SpacePanControl::GetFrontBack(int channel) {
    VARIANT result{};
    InvokeHelper(5, DISPATCH_METHOD, &result, {Number(VT_I2, channel)});
    return result.vt == VT_I2 ? result.iVal : 0;
}
void SpacePanControl::Enable(int channel, int flag) {
    InvokeHelper(6, DISPATCH_METHOD, nullptr, {Number(VT_I2, channel), Number(VT_I2, flag)});
}
void SpacePanControl::SetPanningMode(int mode) { InvokeHelper(7, DISPATCH_METHOD, nullptr, {Number(VT_I2, mode)}); }
void SpacePanControl::SetCurrentTrack(int track) { InvokeHelper(8, DISPATCH_METHOD, nullptr, {Number(VT_I2, track)}); }
void SpacePanControl::SetNumChannels(int count) { InvokeHelper(9, DISPATCH_METHOD, nullptr, {Number(VT_I2, count)}); }

// The level is built by hand because Number makes integers only.
void SpectrumControl::SetSliderValue(int index, float value) {
    VARIANT level{};
    level.vt = VT_R4;
    level.fltVal = value;
    InvokeHelper(1, DISPATCH_METHOD, nullptr, {Number(VT_I2, index), level});
}

// Passes the address of the first level, not a copy, so the array must stay valid during the call.
// No count goes with it: the caller has to supply as many levels as the control reads.
void SpectrumControl::SetMeterArray(const float* levels) {
    VARIANT pointer{};
    pointer.vt = VT_BYREF | VT_R4;
    pointer.byref = const_cast<float*>(levels);
    InvokeHelper(5, DISPATCH_METHOD, nullptr, {pointer});
}

}  // namespace fw
