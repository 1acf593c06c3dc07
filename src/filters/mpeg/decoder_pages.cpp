/*
 * Two property pages edit decoder settings through a parameter interface obtained when the page is
 * connected. Activation copies the filter's values into members, clicks change only those members,
 * and applying writes them back. The window is never read for state: it is repainted from the
 * members after each change, so the pages' logic also works without a window.
 */
#include "filters/mpeg/decoder_pages.h"

#include <string>

#include "filters/mpeg/audio_decoder_filter.h"
#include "filters/mpeg/video_decoder_filter.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"
#include "platform/ui/wnd.h"

namespace fw::mpeg {

HRESULT CreateVideoDecoderPage(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<CMPEGDecompressorProperties>(outer, iid, object);
}

HRESULT CreateAudioDecoderPage(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<CMPADecoderProp>(outer, iid, object);
}

namespace {

// The module's own resource library, which holds the pages' dialogs.
constexpr const char* kResourceLibrary = "MpegCodecFilter";

// Any failed query, or one that succeeds with a null pointer, is reported as E_NOINTERFACE. A
// previously held interface is released first, so connecting again is possible.
HRESULT ConnectParams(IUnknown* object, ComPtr<IGetSetParam>* params) {
    if (object == nullptr) return E_POINTER;
    const HRESULT hr = object->QueryInterface(IGetSetParam::kIid, params->ReleaseAndGetVoidAddress());
    return FAILED(hr) || !*params ? E_NOINTERFACE : S_OK;
}

// A parameter the filter cannot supply shows as the given default and does not fail the page.
LONG ReadOr(IGetSetParam* params, LONG id, LONG fallback) {
    LONG value = 0;
    return SUCCEEDED(params->GetParam(id, &value)) ? value : fallback;
}

// The controls with a check state, all repainted together because one click can alter several. The
// two size fields are text and are handled separately.
constexpr int kVideoButtons[] = {kYuy2Button, kUyvyButton,    kRgb24Button,   kRgb32Button,   kArgbButton,
                                 kYuv420pButton, kYuv422pButton, kYuv32Button, kBestButton,    kGoodButton,
                                 kBottomUpBox,   kFieldOrderBox, kInvertedRgbBox};

// BM_SETCHECK sends no BN_CLICKED, so repainting does not come back as another click.
void SetCheck(HWND dialog, int control, bool checked) {
    ::SendMessage(::GetDlgItem(dialog, control), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The control of a button's click, or 0 for any other message.
int ClickedButton(UINT message, WPARAM wparam) {
    // WM_COMMAND carries the notification code in the high word and the control's id in the low
    // word. A click on control 122 gives 122, and the 0 for anything else reads as false in the
    // callers' conditions.
    return message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED ? LOWORD(wparam) : 0;
}

}  // namespace

CMPEGDecompressorProperties::CMPEGDecompressorProperties(IUnknown* outer, HRESULT*)
    : CBasePropertyPage("DecProp", outer, kDialogId, kTitleId) {
    SetResourceLibrary(kResourceLibrary);
}

HRESULT CMPEGDecompressorProperties::OnConnect(IUnknown* object) { return ConnectParams(object, &_params); }

HRESULT CMPEGDecompressorProperties::OnDisconnect() {
    _params.Reset();
    return S_OK;
}

void CMPEGDecompressorProperties::Load() {
    if (!_params) return;
    // The parameter says "keep" while the box says "change", so the value is inverted here and
    // again when applying: 1 gives an unchecked box.
    _change_field_order = ReadOr(_params.Get(), kParamKeepFieldOrder, 1) == 0;
    _bottom_up = ReadOr(_params.Get(), kParamBottomUp, 0) != 0;
    _inverted = ReadOr(_params.Get(), kParamInvertRgb, 0) != 0;
    // The numeric quality becomes a two-way choice: 45 and above selects best, 44 and below
    // selects good.
    _best = ReadOr(_params.Get(), kParamQuality, kQualityBest) >= 45;
    _width = ReadOr(_params.Get(), kParamWidth, 0);
    _height = ReadOr(_params.Get(), kParamHeight, 0);
    const LONG variant = ReadOr(_params.Get(), kParamOutVariant, 1);
    switch (ReadOr(_params.Get(), kParamOutFormat, 7)) {
        case 5: _output = kYuv420pButton; break;
        // Three buttons share format 7 and are told apart by the variant: -1 is UYVY, 3 is planar
        // 4:2:2, and any other value falls to YUY2. With both parameters unreadable the defaults 7
        // and 1 give YUY2.
        case 7: _output = variant == -1 ? kUyvyButton : variant == 3 ? kYuv422pButton : kYuy2Button; break;
        case 8: _output = kRgb24Button; break;
        case 11: _output = kArgbButton; break;
        case 17: _output = kYuv32Button; break;
        default: break;  // keeps the previous selection
    }
    // Bottom-up is not offered with planar output, whatever the filter has stored.
    if (PlanarSelected()) _bottom_up = false;
}

HRESULT CMPEGDecompressorProperties::OnActivate() {
    Load();
    ShowControls();
    // Shown pages can be applied at once.
    SetDirty();
    return S_OK;
}

HRESULT CMPEGDecompressorProperties::OnDeactivate() {
    // Edits not yet applied stop counting as pending; the next activation overwrites them with the
    // filter's values while it is connected.
    m_bDirty = FALSE;
    return S_OK;
}

HRESULT CMPEGDecompressorProperties::OnApplyChanges() {
    if (!_params) return E_UNEXPECTED;
    // With planar output the filter's own bottom-up value is left alone, because the page has
    // forced its copy to false.
    if (!PlanarSelected()) _params->SetParam(kParamBottomUp, _bottom_up ? 1 : 0);
    _params->SetParam(kParamKeepFieldOrder, _change_field_order ? 0 : 1);
    _params->SetParam(kParamInvertRgb, _inverted ? 1 : 0);
    _params->SetParam(kParamQuality, _best ? kQualityBest : kQualityGood);
    // The starting pair means YUY2, and each case changes only what differs. UYVY keeps format 7
    // and sets variant -1, which Load() maps back to the UYVY button.
    LONG format = 7, variant = 1;
    switch (_output) {
        case kRgb24Button: format = 8; break;
        case kRgb32Button:
        case kArgbButton: format = 11; break;
        case kYuv420pButton: format = 5; variant = 3; break;
        case kYuv422pButton: variant = 3; break;
        case kYuv32Button: format = 17; break;
        case kUyvyButton: variant = -1; break;
        default: break;
    }
    _params->SetParam(kParamOutFormat, format);
    _params->SetParam(kParamOutVariant, variant);
    // The individual SetParam results are not checked; reading everything back makes the page show
    // what the filter now holds.
    Load();
    ShowControls();
    return S_OK;
}

INT_PTR CMPEGDecompressorProperties::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (const int control = ClickedButton(message, wparam)) {
        // Every button click ends here, including ids that Click ignores; the base class sees only
        // the other messages.
        Click(control);
        return TRUE;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, message, wparam, lparam);
}

void CMPEGDecompressorProperties::ShowControls() const {
    // Clicks and applying can come without a window; then only the members change.
    if (!m_hwnd) return;
    for (const int control : kVideoButtons) SetCheck(m_hwnd, control, IsChecked(control));
    ::EnableWindow(::GetDlgItem(m_hwnd, kBottomUpBox), IsEnabled(kBottomUpBox));
    for (const int field : {kWidthField, kHeightField})
        ::SetWindowText(::GetDlgItem(m_hwnd, field), std::to_string(FieldValue(field)));
}

void CMPEGDecompressorProperties::Click(int control) {
    switch (control) {
        case kYuy2Button:
        case kUyvyButton:
        case kRgb24Button:
        case kRgb32Button:
        case kArgbButton:
        case kYuv420pButton:
        case kYuv422pButton:
        case kYuv32Button:
            _output = control;
            // Must follow the new selection, since PlanarSelected() looks at _output.
            if (PlanarSelected()) _bottom_up = false;
            break;
        case kBestButton: _best = true; break;
        case kGoodButton: _best = false; break;
        case kBottomUpBox:
            // The box is disabled for planar output, but Click can also be called directly, so the
            // rule is checked here too.
            if (!PlanarSelected()) _bottom_up = !_bottom_up;
            break;
        case kFieldOrderBox: _change_field_order = !_change_field_order; break;
        case kInvertedRgbBox: _inverted = !_inverted; break;
        // An unknown id changes nothing and must not mark the page dirty.
        default: return;
    }
    ShowControls();
    SetDirty();
}

bool CMPEGDecompressorProperties::IsChecked(int control) const {
    switch (control) {
        case kBestButton: return _best;
        case kGoodButton: return !_best;
        case kBottomUpBox: return _bottom_up;
        case kFieldOrderBox: return _change_field_order;
        case kInvertedRgbBox: return _inverted;
        // Covers the format buttons: they act as one group because only the id stored in _output
        // compares equal.
        default: return control == _output;
    }
}

bool CMPEGDecompressorProperties::IsEnabled(int control) const {
    return control != kBottomUpBox || !PlanarSelected();
}

LONG CMPEGDecompressorProperties::FieldValue(int control) const {
    return control == kWidthField ? _width : control == kHeightField ? _height : 0;
}

CMPADecoderProp::CMPADecoderProp(IUnknown* outer, HRESULT*)
    : CBasePropertyPage("MPADecProp", outer, kDialogId, kTitleId) {
    SetResourceLibrary(kResourceLibrary);
}

HRESULT CMPADecoderProp::OnConnect(IUnknown* object) { return ConnectParams(object, &_params); }

HRESULT CMPADecoderProp::OnDisconnect() {
    // Drops the page's reference to the filter; applying after this returns E_UNEXPECTED.
    _params.Reset();
    return S_OK;
}

HRESULT CMPADecoderProp::OnActivate() {
    const LONG value = _params ? ReadOr(_params.Get(), Cmd_MpaChannelSelect, 0) : 0;
    // Only 1 and 2 are accepted as they are; a stored 5, for example, selects 0, the "both"
    // button.
    _selected = value == 1 || value == 2 ? value : 0;
    ShowControls();
    return S_OK;
}

INT_PTR CMPADecoderProp::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (const int control = ClickedButton(message, wparam)) {
        Click(control);
        return TRUE;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, message, wparam, lparam);
}

void CMPADecoderProp::ShowControls() const {
    if (!m_hwnd) return;
    for (const int control : {kBothButton, kLeftButton, kRightButton}) SetCheck(m_hwnd, control, IsChecked(control));
}

HRESULT CMPADecoderProp::OnApplyChanges() {
    if (!_params) return E_UNEXPECTED;
    return _params->SetParam(Cmd_MpaChannelSelect, _selected);
}

void CMPADecoderProp::Click(int control) {
    // The ids must stay consecutive and in the order of the parameter's values, since the value is
    // the distance from the first: 502 - 500 = 2 for the right channel.
    if (control < kBothButton || control > kRightButton) return;
    const LONG value = control - kBothButton;
    // Clicking the button already selected does not make the page dirty.
    if (value == _selected) return;
    _selected = value;
    ShowControls();
    SetDirty();
}

bool CMPADecoderProp::IsChecked(int control) const { return control - kBothButton == _selected; }

}  // namespace fw::mpeg
