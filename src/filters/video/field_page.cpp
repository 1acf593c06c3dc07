/*
 * Shows a filter's settings in a dialog and, for the field filters, sends the chosen quality back.
 * The field page holds the filter's parameter interface from connect to disconnect and moves
 * values in two steps: Show reads the filter into the kept controls and ToWindow puts them in the
 * window, while applying starts from FromWindow. The variable speed page fills its kept rates and
 * enabled flags on activation, then copies them to the window; its commands change those flags and
 * nothing in the filter.
 */
#include "filters/video/field_page.h"

#include <cstdlib>
#include <algorithm>
#include <new>

#include "platform/graph/graph.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"
#include "platform/ui/wnd.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

namespace fw::video {

namespace {

constexpr int kTitleString = int(ids::kVideoPageTitle);
constexpr int kVariSpeedDialog = int(ids::kDialogVariSpeedPage);
constexpr int kVariSpeedTitle = int(ids::kVariSpeedPageTitle);
// These ids have the same values as in filter_extras.h and field_filters.h, so a renumbering there
// has to be repeated here.
constexpr LONG kParamQuality = 1, kFrameWidth = 105, kFrameHeight = 106, kFrameInterlace = 112;
constexpr int kQualityGroup[] = {page::kBest, page::kGood, page::kFair, page::kFast};
constexpr int kInterlaceGroup[] = {page::kProgressive, page::kBottomFirst, page::kTopFirst};

}  // namespace

const int FieldFilterPage::kDeIntDialog = int(ids::kDialogFieldFilterPage);
const int FieldFilterPage::kDeBlockDialog = int(ids::kDialogDeblockPage);

CUnknown* FieldFilterPage::CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* made = new (std::nothrow) FieldFilterPage(outer);
    if (made == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return made;
}

CUnknown* FieldFilterPage::CreateDeBlockInstance(IUnknown* outer, HRESULT* hr) {
    auto* made = new (std::nothrow) FieldFilterPage(outer, kDeBlockDialog);
    if (made == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return made;
}

FieldFilterPage::FieldFilterPage(IUnknown* outer, int dialog)
    : ControlPage("DeIntProp", outer, dialog, kTitleString, "ColorConvertFilter") {}

HRESULT FieldFilterPage::OnConnect(IUnknown* object) {
    // Dropped before the query, so a failed connect leaves no interface of an earlier filter
    // behind.
    _params.Reset();
    if (object == nullptr ||
        FAILED(object->QueryInterface(IGetSetParam::kIid, reinterpret_cast<void**>(_params.ReleaseAndGetAddressOf()))))
        return E_NOINTERFACE;
    Show();
    return S_OK;
}

HRESULT FieldFilterPage::OnDisconnect() {
    _params.Reset();
    _active = false;
    return S_OK;
}

HRESULT FieldFilterPage::OnActivate() {
    Show();
    ToWindow();
    _active = true;
    return S_OK;
}

void FieldFilterPage::Show() {
    if (!_params)
        return;
    LONG value = 0;
    if (SUCCEEDED(_params->GetParam(kFrameWidth, &value)))
        _controls[page::kWidth] = value;
    // The sign of a height tells the row order and not the size, so -576 is shown as 576.
    if (SUCCEEDED(_params->GetParam(kFrameHeight, &value)))
        _controls[page::kHeight] = std::abs(value);
    LONG quality = 63;
    if (FAILED(_params->GetParam(kParamQuality, &quality)))
        quality = 63;
    // Each button stands for a range of qualities. The values that applying sends fall back on the
    // same button: 63 gives kBest, 44 kGood, 30 kFair and 10 kFast.
    Check(quality > 50 ? page::kBest : quality >= 40 ? page::kGood : quality >= 20 ? page::kFair : page::kFast);
    LONG interlace = 0;
    _params->GetParam(kFrameInterlace, &interlace);
    // Codes other than 0 and 2 select kBottomFirst. The code starts at 0, so a read that writes
    // nothing shows kProgressive.
    Check(interlace == 0 ? page::kProgressive : interlace == 2 ? page::kTopFirst : page::kBottomFirst);
}

HRESULT FieldFilterPage::OnApplyChanges() {
    if (!_params)
        return E_UNEXPECTED;
    FromWindow();
    // Applying writes the button's own value, so a filter quality of 25, shown as kFair, becomes
    // 30 even when no other button was picked. Size and interlace are not sent.
    const LONG quality = Control(page::kBest) ? 63 : Control(page::kGood) ? 44 : Control(page::kFair) ? 30 : 10;
    _params->SetParam(kParamQuality, quality);
    Show();
    ToWindow();
    return S_OK;
}

void FieldFilterPage::Check(int control) {
    // Finding the control's group first lets one pass set it and clear its neighbours: checking
    // kTopFirst clears kProgressive and kBottomFirst and leaves the quality buttons alone.
    for (const auto* group : {std::begin(kQualityGroup), std::begin(kInterlaceGroup)}) {
        const auto* end = group == std::begin(kQualityGroup) ? std::end(kQualityGroup) : std::end(kInterlaceGroup);
        if (std::find(group, end, control) == end)
            continue;
        for (const int* c = group; c != end; ++c)
            _controls[*c] = *c == control ? 1 : 0;
        return;
    }
    _controls[control] = 1;
}

CUnknown* VariSpeedPage::CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* made = new (std::nothrow) VariSpeedPage(outer);
    if (made == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return made;
}

VariSpeedPage::VariSpeedPage(IUnknown* outer)
    : CBasePropertyPage("Talverne VariSpeed Properties", outer, kVariSpeedDialog, kVariSpeedTitle) {
    SetResourceLibrary("PaceShiftFilter");
}

HRESULT VariSpeedPage::OnConnect(IUnknown* object) {
    _speed.Reset();
    _filter.Reset();
    if (object == nullptr)
        return E_POINTER;
    object->QueryInterface(IVariSpeed::kIid, reinterpret_cast<void**>(_speed.ReleaseAndGetAddressOf()));
    // The result rests on this query alone: a filter without IVariSpeed still connects, and
    // OnActivate then returns before it fills anything.
    return object->QueryInterface(IBaseFilter::kIid, reinterpret_cast<void**>(_filter.ReleaseAndGetAddressOf()));
}

HRESULT VariSpeedPage::OnDisconnect() {
    _speed.Reset();
    return S_OK;
}

HRESULT VariSpeedPage::OnActivate() {
    if (!_speed)
        return S_OK;
    LONG slow = 1;
    _speed->IsSlowMotion(&slow);
    _enabled[page::kSlowMotion] = _enabled[page::kStrobe] = true;
    _enabled[page::kSlowSlider] = _enabled[page::kSlowEdit] = slow != 0;
    _enabled[page::kStrobeSlider] = _enabled[page::kStrobeEdit] = slow == 0;
    _rates = {"30", "29.97", "25", "15", "14.985", "12.5", "10"};
    LONG d = 0;
    _speed->GetFrameDuration(&d);
    // Durations are in units of 100 ns: 30 frames a second is 10,000,000 / 30 = 333333. The
    // tolerance takes up rounding and stays far below the 333 units between 30 and 29.97. A
    // duration that matches nothing, say 416667, selects index 1.
    auto near = [d](LONG value) { return std::abs(d - value) < 10; };
    _selected = near(333333)   ? 0
                : near(333666) ? 1
                : d == 400000  ? 2
                : near(666666) ? 3
                : near(667333) ? 4
                : d == 800000  ? 5
                : d == 1000000 ? 6
                               : 1;
    ShowRates();
    ShowEnabled();
    return S_OK;
}

INT_PTR VariSpeedPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND) {
        // Commands end here and do not reach the base class. OnCommand changes the kept flags, so
        // they are copied to the window after it.
        OnCommand(LOWORD(wparam), HIWORD(wparam) == CBN_SELCHANGE);
        ShowEnabled();
        return 1;
    }
    if (message == WM_HSCROLL)
        return 1;
    return CBasePropertyPage::OnReceiveMessage(hwnd, message, wparam, lparam);
}

void VariSpeedPage::ShowRates() {
    CWnd* window = m_hwnd ? CWnd::FromHandle(m_hwnd) : nullptr;
    if (window == nullptr)
        return;
    window->SendDlgItemMessage(page::kRate, CB_RESETCONTENT);
    for (const std::string& rate : _rates)
        window->SendDlgItemMessage(page::kRate, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rate.c_str()));
    // The search starts after the first entry, as the page has always done it.
    if (_selected >= 0)
        window->SendDlgItemMessage(page::kRate, CB_SELECTSTRING, 0,
                                   reinterpret_cast<LPARAM>(_rates[size_t(_selected)].c_str()));
}

void VariSpeedPage::ShowEnabled() {
    CWnd* window = m_hwnd ? CWnd::FromHandle(m_hwnd) : nullptr;
    if (window == nullptr)
        return;
    for (const auto& [control, enabled] : _enabled)
        if (CWnd* item = window->GetDlgItem(control))
            item->EnableWindow(enabled);
}

void VariSpeedPage::OnCommand(int control, bool selection_changed) {
    if (control == page::kRate && selection_changed) {
        SetDirty();
    } else if (control == page::kSlowMotion || control == page::kStrobe) {
        SetDirty();
        const bool slow = control == page::kSlowMotion;
        _enabled[page::kSlowSlider] = _enabled[page::kSlowEdit] = slow;
        _enabled[page::kStrobeSlider] = _enabled[page::kStrobeEdit] = !slow;
    }
}

bool VariSpeedPage::Enabled(int control) const {
    // An id that no activation or command has entered counts as disabled; find does not add it to
    // the map, as operator[] would.
    const auto found = _enabled.find(control);
    return found != _enabled.end() && found->second;
}

}  // namespace fw::video
