#pragma once

#include <functional>
#include <vector>

#include "common/interfaces/hosted_control.h"
#include "platform/object/com_ptr.h"
#include "platform/object/connection.h"
#include "platform/ui/wnd.h"

namespace fw {

// The window through which a panel hosts a control by class id: the control's own window fills
// it, calls go by dispatch id, and the control's events reach the handler the owner sets. The
// wrappers keep no state of the control's.
class HostedControlWnd : public CWnd {
public:
    using EventHandler = std::function<void(DISPID event, const std::vector<VARIANT>& args)>;

    HostedControlWnd() = default;
    ~HostedControlWnd() override;

    // False, with nothing made, when the class is not served or its window cannot be opened.
    bool CreateControl(REFCLSID clsid, const char* window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetEventHandler(EventHandler handler) { _handler = std::move(handler); }
    bool HasControl() const { return _control.Get() != nullptr; }

    // Late-bound calls; arguments in the order of the member's signature.
    HRESULT InvokeHelper(DISPID id, WORD flags, VARIANT* result, std::vector<VARIANT> args);
    int GetIntProperty(DISPID id);
    void SetIntProperty(DISPID id, VARTYPE type, int value);
    bool GetBoolProperty(DISPID id);
    void SetBoolProperty(DISPID id, bool value);

    BOOL DestroyWindow() override;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    class Sink;
    void Close();

    ComPtr<IHostedControl> _control;
    ComPtr<IDispatch> _dispatch;
    ComPtr<IConnectionPoint> _point;
    ComPtr<IDispatch> _sink;
    DWORD _cookie = 0;
    HWND _control_window = nullptr;
    EventHandler _handler;
};

// The knob: property 1 is its value.
class Rotorix : public HostedControlWnd {
public:
    int GetValue() { return GetIntProperty(1); }
    void SetValue(int value) { SetIntProperty(1, VT_I4, value); }
    void SetProperty2(int value) { SetIntProperty(2, VT_I4, value); }
    void SetProperty3(int value) { SetIntProperty(3, VT_I4, value); }
    int GetProperty3() { return GetIntProperty(3); }
    void SetProperty4(int value) { SetIntProperty(4, VT_I2, value); }
    void SetProperty6(int value) { SetIntProperty(6, VT_I4, value); }
    void Method7(int first, int second);
};

// The surround panner; values are on the 0-1000 scale of the key-frame lists.
class SpacePanControl : public HostedControlWnd {
public:
    void SetBalance(int channel, int value);
    int GetBalance(int channel);
    void SetFrontBack(int channel, int value);
    int GetFrontBack(int channel);
    void Enable(int channel, int flag);
    void SetPanningMode(int mode);
    void SetCurrentTrack(int track);
    void SetNumChannels(int count);
    int GetProperty(DISPID id) { return GetIntProperty(id); }
};

// The spectrum display.
class SpectrumControl : public HostedControlWnd {
public:
    void SetSliderValue(int index, float value);
    // `levels` holds 32 values.
    void SetMeterArray(const float* levels);
};

}  // namespace fw
