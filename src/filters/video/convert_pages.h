#pragma once

// The property pages of the colour-space converter ("CSCProp") and of the image scaler
// ("GridmoldProp"). A page keeps the state of its controls; the window that shows them is the user
// interface's.

#include "common/codec/params.h"
#include "filters/video/control_page.h"
#include "platform/object/com_ptr.h"

namespace fw::video {

inline constexpr CLSID CLSID_CscPropertyPage = fw::MakeGuid("{8D6157EA-08F4-4F68-9991-8AFADA4FACEC}");
inline constexpr CLSID CLSID_ScalerPropertyPage = fw::MakeGuid("{4DD90C7B-923D-403B-B63B-F5DBA129A48E}");

class CscPage : public ControlPage {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    explicit CscPage(IUnknown* outer);
    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnApplyChanges() override;

private:
    void Show();
    ComPtr<IGetSetParam> _params;
};

class ScalerPage : public ControlPage {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    explicit ScalerPage(IUnknown* outer);
    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnApplyChanges() override;

private:
    void Show();
    ComPtr<IGetSetParam> _params, _input;
};

}  // namespace fw::video
