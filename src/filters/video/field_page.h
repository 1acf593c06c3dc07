#pragma once

// The property pages of the in-place video filters ("DeIntProp", and "DeBlockProp" of the same
// layout) and of the variable speed filter. A page keeps the state of its controls; the window that
// shows them is the user interface's.

#include <map>
#include <string>
#include <vector>

#include "common/codec/params.h"
#include "common/interfaces/vari_speed.h"
#include "filters/video/control_page.h"
#include "platform/graph/property_page.h"
#include "platform/object/com_ptr.h"

namespace fw::video {

inline constexpr CLSID CLSID_DeIntPropertyPage = fw::MakeGuid("{D8A8DB77-1487-4497-8DB5-DC0486201160}");
inline constexpr CLSID CLSID_DeBlockPropertyPage = fw::MakeGuid("{EFB31182-F113-4F66-BD5E-22C20D0C5AE7}");
inline constexpr CLSID CLSID_VariSpeedPropertyPage = fw::MakeGuid("{CD4292A5-BAFF-47CE-8455-ECB47B7B62A0}");

namespace page {
inline constexpr int kWidth = 133, kHeight = 134;
inline constexpr int kProgressive = 135, kBottomFirst = 136, kTopFirst = 137;
inline constexpr int kBest = 110, kGood = 111, kFair = 112, kFast = 113;
inline constexpr int kSlowSlider = 1000, kRate = 1001, kStrobeSlider = 1004, kSlowMotion = 1005, kStrobe = 1006;
inline constexpr int kSlowEdit = 1007, kStrobeEdit = 1008;
}  // namespace page

class FieldFilterPage : public ControlPage {
public:
    static const int kDeIntDialog, kDeBlockDialog;
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    // "DeBlockProp": the same page on its own dialog.
    static CUnknown* CreateDeBlockInstance(IUnknown* outer, HRESULT* hr);
    FieldFilterPage(IUnknown* outer, int dialog = kDeIntDialog);

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnApplyChanges() override;
    // A WM_COMMAND after activation marks the page dirty.
    void OnCommand(int) { ControlPage::OnCommand(); }

    using ControlPage::Check;
    // Checking a radio button clears the others of its group.
    void Check(int control);

private:
    void Show();
    ComPtr<IGetSetParam> _params;
};

class VariSpeedPage : public CBasePropertyPage {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    explicit VariSpeedPage(IUnknown* outer);

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    // Applying changes nothing in the filter: the page only shows its state.
    HRESULT OnApplyChanges() override { return S_OK; }
    void OnCommand(int control, bool selection_changed);
    // Commands mark the page dirty and switch the mode's controls; slider moves are taken and ignored.
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

    const std::vector<std::string>& Rates() const { return _rates; }
    int SelectedRate() const { return _selected; }  // -1: none
    bool Enabled(int control) const;

private:
    // The kept state in the page's window, when it has one.
    void ShowEnabled();
    void ShowRates();

    ComPtr<IVariSpeed> _speed;
    ComPtr<IBaseFilter> _filter;
    std::vector<std::string> _rates;
    int _selected = -1;
    std::map<int, bool> _enabled;
};

}  // namespace fw::video
