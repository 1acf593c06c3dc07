/*
 * Implements a property page that edits an audio encoder's bit rate, mode, CRC and precision
 * settings. The page works on its own copies of these values: activation loads them through the
 * connected IGetSetParam interface and draws the controls, user commands change the copies and
 * mark the page dirty, and applying writes them back. Lists on screen and the vectors that
 * interpret a selection are built in the same order, so a list index maps straight to a value.
 */
#include <string>

#include "filters/mpeg/audio/audio_encoder_filter.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"
#include "platform/ui/wnd.h"

namespace fw::mpeg {
namespace {

constexpr const char* kResourceLibrary = "MpegCodecFilter";

struct ModeName {
    LONG mode;
    const char* name;
};
constexpr ModeName kSingleModes[] = {{kMpaSingleChannel, "Single Channel"}};
constexpr ModeName kTwoChannelModes[] = {
    {kMpaDualMono, "Dual Mono"}, {kMpaJointStereo, "Joint Stereo"}, {kMpaStereo, "Stereo"}};

}  // namespace

HRESULT CreateAudioEncoderPage(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<CMPAEncoderProp>(outer, iid, object);
}

CMPAEncoderProp::CMPAEncoderProp(IUnknown* outer, HRESULT*)
    : CBasePropertyPage("MPAEncProp", outer, kDialogId, kTitleId) {
    SetResourceLibrary(kResourceLibrary);
}

HRESULT CMPAEncoderProp::OnConnect(IUnknown* object) {
    if (object == nullptr) return E_POINTER;
    // Any failure code from QueryInterface is reported as E_NOINTERFACE, and a success that yields
    // no pointer as E_POINTER.
    const HRESULT hr = object->QueryInterface(IGetSetParam::kIid, _params.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return E_NOINTERFACE;
    return _params ? S_OK : E_POINTER;
}

HRESULT CMPAEncoderProp::OnDisconnect() {
    _params.Reset();
    return S_OK;
}

// Without a connected object the earlier copies stay as they are. Mode and rate must be read
// before FillRates, which filters by the one and may replace the other.
void CMPAEncoderProp::Load() {
    if (!_params) return;
    _params->GetParam(Cmd_MpaBitrate, &_rate);
    _params->GetParam(Cmd_MpaCrc, &_crc);
    _params->GetParam(Cmd_MpaPrecise, &_precise);
    _params->GetParam(Cmd_MpaMode, &_mode);
    FillRates();
}

void CMPAEncoderProp::FillRates() {
    _rates.clear();
    for (const MpaRate& r : kMpaRates) {
        if (_mode == kMpaSingleChannel ? r.single : r.two) _rates.push_back(r.rate);
    }
    // A rate the mode does not offer falls back to the first listed one. This needs at least one
    // row of kMpaRates to match the mode, since front() requires a vector that is not empty.
    if (std::find(_rates.begin(), _rates.end(), _rate) == _rates.end()) _rate = _rates.front();
}

// The current mode picks the group, so a two channel setting is never offered single channel, nor
// the reverse.
std::vector<LONG> CMPAEncoderProp::ListedModes() const {
    std::vector<LONG> modes;
    if (_mode == kMpaSingleChannel) {
        for (const ModeName& m : kSingleModes) modes.push_back(m.mode);
    } else {
        for (const ModeName& m : kTwoChannelModes) modes.push_back(m.mode);
    }
    return modes;
}

HRESULT CMPAEncoderProp::OnActivate() {
    Load();
    ShowControls();
    return S_OK;
}

// Redraws the controls from the copies. Setting a selection or check mark by message raises no
// CBN_SELCHANGE or BN_CLICKED, so a command handler can call this without looping.
void CMPAEncoderProp::ShowControls() const {
    CWnd* window = m_hwnd ? CWnd::FromHandle(m_hwnd) : nullptr;
    if (window == nullptr) return;
    window->SendDlgItemMessage(kRateList, CB_RESETCONTENT);
    for (size_t i = 0; i < _rates.size(); ++i) {
        const std::string text = std::to_string(_rates[i]);
        window->SendDlgItemMessage(kRateList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (_rates[i] == _rate) window->SendDlgItemMessage(kRateList, CB_SETCURSEL, WPARAM(i));
    }
    window->SendDlgItemMessage(kModeList, CB_RESETCONTENT);
    const bool single = _mode == kMpaSingleChannel;
    int index = 0;
    for (const ModeName& m : single ? std::span<const ModeName>(kSingleModes) : std::span<const ModeName>(kTwoChannelModes)) {
        window->SendDlgItemMessage(kModeList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m.name));
        if (m.mode == _mode) window->SendDlgItemMessage(kModeList, CB_SETCURSEL, WPARAM(index));
        ++index;
    }
    if (CWnd* modes = window->GetDlgItem(kModeList)) modes->EnableWindow(single ? FALSE : TRUE);
    window->SendDlgItemMessage(kCrcBox, BM_SETCHECK, _crc != 0 ? BST_CHECKED : BST_UNCHECKED);
    window->SendDlgItemMessage(kPreciseButton, BM_SETCHECK, _precise != 0 ? BST_CHECKED : BST_UNCHECKED);
    window->SendDlgItemMessage(kFastButton, BM_SETCHECK, _precise != 0 ? BST_UNCHECKED : BST_CHECKED);
}

// Values outside the current list and a repeat of the present rate are ignored and do not mark the
// page dirty.
void CMPAEncoderProp::ChooseRate(LONG rate) {
    if (std::find(_rates.begin(), _rates.end(), rate) == _rates.end() || rate == _rate) return;
    _rate = rate;
    SetDirty();
}

void CMPAEncoderProp::ChooseMode(LONG mode) {
    const std::vector<LONG> modes = ListedModes();
    if (std::find(modes.begin(), modes.end(), mode) == modes.end() || mode == _mode) return;
    _mode = mode;
    SetDirty();
}

void CMPAEncoderProp::ClickCrc() {
    _crc = _crc != 0 ? 0 : 1;
    SetDirty();
}

// The two buttons show one flag from opposite sides, so the redraw checks one and clears the
// other.
void CMPAEncoderProp::ClickQuality(int control) {
    _precise = control == kPreciseButton ? 1 : 0;
    ShowControls();
    SetDirty();
}

INT_PTR CMPAEncoderProp::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND) {
        const int control = LOWORD(wparam);
        const UINT code = HIWORD(wparam);
        CWnd* window = m_hwnd ? CWnd::FromHandle(m_hwnd) : nullptr;
        // CB_ERR is -1, so a missing window or an empty selection fails the i >= 0 tests below.
        const auto selected = [&](int list) {
            return window != nullptr ? int(window->SendDlgItemMessage(list, CB_GETCURSEL)) : CB_ERR;
        };
        if (control == kRateList && code == CBN_SELCHANGE) {
            const int i = selected(kRateList);
            if (i >= 0 && size_t(i) < _rates.size()) ChooseRate(_rates[size_t(i)]);
            return TRUE;
        }
        if (control == kModeList && code == CBN_SELCHANGE) {
            const std::vector<LONG> modes = ListedModes();
            const int i = selected(kModeList);
            if (i >= 0 && size_t(i) < modes.size()) ChooseMode(modes[size_t(i)]);
            return TRUE;
        }
        if (code == BN_CLICKED && control == kCrcBox) {
            ClickCrc();
            return TRUE;
        }
        if (code == BN_CLICKED && (control == kFastButton || control == kPreciseButton)) {
            ClickQuality(control);
            return TRUE;
        }
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, message, wparam, lparam);
}

// Stops at the first SetParam that fails and returns its code; parameters written before it stay
// written.
HRESULT CMPAEncoderProp::OnApplyChanges() {
    if (!_params) return E_UNEXPECTED;
    HRESULT hr = _params->SetParam(Cmd_MpaMode, _mode);
    if (SUCCEEDED(hr)) hr = _params->SetParam(Cmd_MpaBitrate, _rate);
    if (SUCCEEDED(hr)) hr = _params->SetParam(Cmd_MpaCrc, _crc);
    if (SUCCEEDED(hr)) hr = _params->SetParam(Cmd_MpaPrecise, _precise);
    m_bDirty = FALSE;
    return hr;
}

}  // namespace fw::mpeg
