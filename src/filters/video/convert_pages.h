#pragma once

// The property pages of the colour-space converter ("CSCProp") and of the image scaler
// ("GridmoldProp"). A page keeps the state of its controls; the window that shows them is the user
// interface's.

#include <map>

#include "common/codec/params.h"
#include "platform/graph/property_page.h"
#include "platform/object/com_ptr.h"

namespace fw::video {

inline constexpr CLSID CLSID_CscPropertyPage = fw::MakeGuid("{8D6157EA-08F4-4F68-9991-8AFADA4FACEC}");
inline constexpr CLSID CLSID_ScalerPropertyPage = fw::MakeGuid("{4DD90C7B-923D-403B-B63B-F5DBA129A48E}");

// A page of numbered controls: check boxes and radio buttons hold 0 or 1, edits a number.
class ControlPage : public CBasePropertyPage {
public:
    using CBasePropertyPage::CBasePropertyPage;
    int Control(int control) const;
    void SetControl(int control, int value) { _controls[control] = value; }
    // Checks one radio button of `group` and clears the others.
    void Check(std::initializer_list<int> group, int chosen);
    int Chosen(std::initializer_list<int> group) const;  // 0 when none
    void OnCommand() {
        if (_active)
            SetDirty();
    }

protected:
    std::map<int, int> _controls;
    bool _active = false;
};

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
