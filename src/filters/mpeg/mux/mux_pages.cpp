/*
 * Backs two property pages that edit a multiplexer through its numbered settings. Read() copies
 * the settings into members, OnClick() and Take() change only those members, and Write() sends
 * them back when OnApplyChanges() runs. The base class fixes the order of this cycle and the
 * derived pages supply the steps. Show() goes one way, from members to window, and does nothing
 * without a window, so a page can hold its state before it is shown.
 */
#include "filters/mpeg/mux/mux_pages.h"

#include <charconv>
#include <string>

#include "filters/mpeg/mux/mux_filter.h"
#include "platform/object/class_factory.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"
#include "platform/ui/wnd.h"

namespace fw::mpeg {

HRESULT CreateMuxTypePage(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<CMPEGMultiplexerProperties>(outer, iid, object);
}

HRESULT CreateMuxSettingsPage(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<CMPEGMultiplexerPropPar>(outer, iid, object);
}

namespace {

constexpr const char* kResourceLibrary = "MpegCodecFilter";
constexpr LONG kRateUnit = 1024;  // the pages show rates in units of 1024 bit/s

void SetCheck(HWND dialog, int control, bool checked) {
    ::SendMessage(::GetDlgItem(dialog, control), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Enable(HWND dialog, int control, bool enabled) { ::EnableWindow(::GetDlgItem(dialog, control), enabled); }

bool IsFixed(LONG preset) { return IsFixedPreset(uint32_t(preset)); }

}  // namespace

// Both pages ---------------------------------------------------------------------------------------

HRESULT CMuxPageBase::OnConnect(IUnknown* object) {
    if (!object)
        return E_POINTER;
    const HRESULT hr = object->QueryInterface(IGetSetParam::kIid, _params.ReleaseAndGetVoidAddress());
    if (FAILED(hr) || !_params)
        return E_NOINTERFACE;
    // Reading here already fills the members, so the accessors reflect the filter before the page
    // is activated.
    Read();
    return S_OK;
}

HRESULT CMuxPageBase::OnDisconnect() {
    _params.Reset();
    return S_OK;
}

// _initialised is set last because filling the edit fields in Show() raises WM_COMMAND
// notifications, which would otherwise mark an untouched page dirty.
HRESULT CMuxPageBase::OnActivate() {
    if (_params)
        Read();
    Show();
    _initialised = true;
    return S_OK;
}

// Collects the controls' state into the members; nothing reaches the filter until changes are
// applied.
HRESULT CMuxPageBase::OnDeactivate() {
    _initialised = false;
    Take();
    return S_OK;
}

// The filter may refuse values, so after Write() the settings are read back and shown. Write()
// uses _params unchecked and relies on the test here.
HRESULT CMuxPageBase::OnApplyChanges() {
    if (!_params)
        return E_UNEXPECTED;
    Take();
    Write();
    Read();
    Show();
    return S_OK;
}

INT_PTR CMuxPageBase::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND && _initialised) {
        if (!m_bDirty)
            SetDirty();
        // Only clicks are handled here. Other notifications, such as typing in an edit field, just
        // mark the page dirty and go on to the base class; the typed text is picked up later by
        // Take().
        if (HIWORD(wparam) == BN_CLICKED) {
            OnClick(LOWORD(wparam));
            Show();
            return TRUE;
        }
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, message, wparam, lparam);
}

void CMuxPageBase::Click(int control) {
    OnClick(control);
    if (!m_bDirty)
        SetDirty();
    Show();
}

bool CMuxPageBase::IsChecked(int control) const { return Checked(control); }
bool CMuxPageBase::IsEnabled(int control) const { return Enabled(control); }

// Any result other than S_OK counts as no answer, success codes included, and whatever was stored
// in `value` is then dropped for the fallback.
LONG CMuxPageBase::Get(LONG id, LONG fallback) const {
    LONG value = fallback;
    if (!_params || _params->GetParam(id, &value) != S_OK)
        return fallback;
    return value;
}

LONG CMuxPageBase::ReadFamily() const {
    const LONG family = Get(kMuxFamily, kFamilyProgram);
    return family == kFamilyTransport || family == kFamilyPes ? family : kFamilyProgram;
}

// "Output Type" ------------------------------------------------------------------------------------

CMPEGMultiplexerProperties::CMPEGMultiplexerProperties(IUnknown* outer, HRESULT*)
    : CMuxPageBase("MuxProp", outer, kDialogId, kTitleId) {
    SetResourceLibrary(kResourceLibrary);
}

// The family is tested first because the same preset number means different things in different
// families. Several presets share a button, so Take() returns one representative: program preset 1
// comes back as 0, and 5 comes back as 6.
int CMPEGMultiplexerProperties::SelectedFor(LONG family, LONG preset) const {
    if (family == kFamilyPes)
        return kPesAdvancedButton;
    if (family == kFamilyTransport) {
        switch (uint32_t(preset)) {
        case kSubMtrm: return kHdv1Button;
        case kSubTshv: return kHdv2Button;
        case kSubTsmv: return kMicroMvButton;
        default: return kTransportAdvancedButton;
        }
    }
    switch (preset) {
    case 0:
    case 1: return kAutoButton;
    case 2: return kVcdButton;
    case 3: return kSvcdButton;
    case 4: return kDvdButton;
    case 5:
    case 6: return kProgramAdvancedButton;
    default: return kTransportAdvancedButton;
    }
}

void CMPEGMultiplexerProperties::Read() {
    _family = ReadFamily();
    _preset = _family == kFamilyPes ? 0 : Get(kMuxPreset, 0);
    _selected = SelectedFor(_family, _preset);
}

// These three buttons can appear selected when the filter already holds such a type, but OnClick()
// ignores them, so they cannot be chosen here.
bool CMPEGMultiplexerProperties::Enabled(int control) const {
    return control != kHdv2Button && control != kMicroMvButton && control != kPesAdvancedButton;
}

void CMPEGMultiplexerProperties::Show() const {
    if (!m_hwnd)
        return;
    // The loop relies on the button ids being consecutive, from kVcdButton (122) to
    // kPesAdvancedButton (131); OnClick() tests the same range.
    for (int control = kVcdButton; control <= kPesAdvancedButton; ++control) {
        SetCheck(m_hwnd, control, control == _selected);
        Enable(m_hwnd, control, Enabled(control));
    }
}

void CMPEGMultiplexerProperties::OnClick(int control) {
    if (control >= kVcdButton && control <= kPesAdvancedButton && Enabled(control))
        _selected = control;
}

// Inverse of SelectedFor(). The default branch serves kAutoButton, which stands for the program
// family with preset 0.
void CMPEGMultiplexerProperties::Take() {
    switch (_selected) {
    case kPesAdvancedButton: _family = kFamilyPes, _preset = 0; break;
    case kHdv1Button: _family = kFamilyTransport, _preset = LONG(kSubMtrm); break;
    case kHdv2Button: _family = kFamilyTransport, _preset = LONG(kSubTshv); break;
    case kMicroMvButton: _family = kFamilyTransport, _preset = LONG(kSubTsmv); break;
    case kTransportAdvancedButton: _family = kFamilyTransport, _preset = 0; break;
    case kVcdButton: _family = kFamilyProgram, _preset = 2; break;
    case kSvcdButton: _family = kFamilyProgram, _preset = 3; break;
    case kDvdButton: _family = kFamilyProgram, _preset = 4; break;
    case kProgramAdvancedButton: _family = kFamilyProgram, _preset = 6; break;
    default: _family = kFamilyProgram, _preset = 0; break;
    }
}

// The family goes first because it decides how the preset is read. If it is refused, preset 0 is
// sent, so that a number chosen for the new family is not applied to the old one.
void CMPEGMultiplexerProperties::Write() {
    const HRESULT family = _params->SetParam(kMuxFamily, _family);
    _params->SetParam(kMuxPreset, _family == kFamilyPes || FAILED(family) ? 0 : _preset);
}

// "Settings" ---------------------------------------------------------------------------------------

const CMPEGMultiplexerPropPar::Box CMPEGMultiplexerPropPar::kBoxes[] = {
    {kFixedBox, &CMPEGMultiplexerPropPar::_fixed},
    {kCspsBox, &CMPEGMultiplexerPropPar::_csps},
    {kVariableBox, &CMPEGMultiplexerPropPar::_variable},
    {kSparseBox, &CMPEGMultiplexerPropPar::_sparse},
    {kVideoLockedBox, &CMPEGMultiplexerPropPar::_video_locked},
    {kAudioLockedBox, &CMPEGMultiplexerPropPar::_audio_locked},
};

// Read(), Show() and Take() walk this table, so a new edit field needs a row here, a case in
// Enabled(), and a control id below the size of _typed, which is indexed by id.
const CMPEGMultiplexerPropPar::Field CMPEGMultiplexerPropPar::kFields[] = {
    {kAverageField, &CMPEGMultiplexerPropPar::_average},
    {kMaximumField, &CMPEGMultiplexerPropPar::_maximum},
    {kPackSizeField, &CMPEGMultiplexerPropPar::_pack_size},
    {kPacketsField, &CMPEGMultiplexerPropPar::_packets},
    {kVideoStreamsField, &CMPEGMultiplexerPropPar::_video_streams},
    {kAudioStreamsField, &CMPEGMultiplexerPropPar::_audio_streams},
};

CMPEGMultiplexerPropPar::CMPEGMultiplexerPropPar(IUnknown* outer, HRESULT*)
    : CMuxPageBase("MuxPropPar", outer, kDialogId, kTitleId) {
    SetResourceLibrary(kResourceLibrary);
}

// A fixed preset locks every control on this page and limits Write() to the mux rate.
bool CMPEGMultiplexerPropPar::Editable() const { return !IsFixed(_preset); }

void CMPEGMultiplexerPropPar::Read() {
    _family = ReadFamily();
    _preset = _family == kFamilyPes ? 0 : Get(kMuxPreset, 0);
    // The division drops the remainder: a bound of 20080000 shows as 19609 and is written back as
    // 20079616.
    _maximum = Get(kMuxRateBound, 0) / kRateUnit;
    _average = Get(kMuxRate, 0) / kRateUnit;
    _pack_size = Get(kMuxPackSize, 2048);
    _fixed = Get(kMuxPadPacks, 1) != 0;
    _csps = Get(kMuxCsps, 0) != 0;
    _variable = Get(kMuxVariableRate, 1) != 0;
    // Variable rate implies sparse, whatever the filter has stored; Enabled() greys the box in
    // that case.
    _sparse = _variable || Get(kMuxSparse, 1) != 0;
    _video_locked = Get(kMuxVideoLock, 1) != 0;
    _audio_locked = Get(kMuxAudioLock, 1) != 0;
    _video_streams = Get(kMuxMaxVideoPins, 1);
    _audio_streams = Get(kMuxMaxAudioPins, 1);
    _packets = Get(kMuxPacketsPerPack, 3);
    for (const Field& field : kFields)
        _typed[field.control] = std::to_string(this->*field.value);
}

bool CMPEGMultiplexerPropPar::Checked(int control) const {
    for (const Box& box : kBoxes)
        if (box.control == control)
            return this->*box.value;
    return false;
}

bool CMPEGMultiplexerPropPar::Enabled(int control) const {
    switch (control) {
    case kAverageField:
    case kMaximumField:
    case kCspsBox:
    case kVariableBox:
    case kVideoStreamsField:
    case kAudioStreamsField:
    case kVideoLockedBox:
    case kAudioLockedBox: return Editable();
    case kSparseBox: return Editable() && !_variable;
    // The pack layout can be edited only in the program family.
    case kPackSizeField:
    case kFixedBox:
    case kPacketsField: return Editable() && _family == kFamilyProgram;
    default: return false;
    }
}

void CMPEGMultiplexerPropPar::Show() const {
    if (!m_hwnd)
        return;
    for (const Field& field : kFields) {
        ::SetWindowText(::GetDlgItem(m_hwnd, field.control), std::to_string(this->*field.value));
        Enable(m_hwnd, field.control, Enabled(field.control));
    }
    for (const Box& box : kBoxes) {
        SetCheck(m_hwnd, box.control, this->*box.value);
        Enable(m_hwnd, box.control, Enabled(box.control));
    }
}

// Show() runs after each click and rewrites every edit field from the members, so text not yet
// taken would be lost.
void CMPEGMultiplexerPropPar::OnClick(int control) {
    // What was typed so far stays when a box changes the page.
    Take();
    // The Enabled() test matters for clicks that arrive through Click(), where no greyed window
    // control stops them.
    for (const Box& box : kBoxes)
        if (box.control == control && Enabled(control))
            this->*box.value = !(this->*box.value);
}

void CMPEGMultiplexerPropPar::SetFieldText(int control, const std::string& text) {
    // Control ids index _typed directly; its 144 entries reach the highest id, 143, and other ids
    // are ignored.
    if (control < 0 || control >= int(std::size(_typed)))
        return;
    _typed[control] = text;
    if (m_hwnd)
        ::SetWindowText(::GetDlgItem(m_hwnd, control), text);
    if (!m_bDirty)
        SetDirty();
}

// The window's text wins while there is a window; _typed holds what Read() or SetFieldText() last
// stored.
std::string CMPEGMultiplexerPropPar::FieldText(int control) const {
    if (m_hwnd)
        return GetWindowText(::GetDlgItem(m_hwnd, control));
    return control >= 0 && control < int(std::size(_typed)) ? _typed[control] : std::string();
}

void CMPEGMultiplexerPropPar::Take() {
    for (const Field& field : kFields) {
        const std::string text = FieldText(field.control);
        LONG value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // A number counts only if it fits and uses up the whole text. "2048" is taken, while "",
        // "20x" or " 20" leaves the member at its previous value, which the next Show() puts back
        // in the field.
        if (error == std::errc() && end == text.data() + text.size() && !text.empty())
            this->*field.value = value;
    }
    // The average may not exceed the maximum: 8000 with a maximum of 6000 becomes 6000. A maximum
    // of 0 sets no limit here.
    if (_maximum > 0 && _average > _maximum)
        _average = _maximum;
}

// The bound is sent before the rate, and a refused bound stops everything after it. With a fixed
// preset the bound is skipped, only the rate is sent, and the function returns.
void CMPEGMultiplexerPropPar::Write() {
    HRESULT hr = S_OK;
    if (Editable())
        hr = _params->SetParam(kMuxRateBound, _maximum * kRateUnit);
    if (SUCCEEDED(hr) || !Editable())
        hr = _params->SetParam(kMuxRate, _average * kRateUnit);
    if (!Editable() || FAILED(hr))
        return;
    const std::pair<LONG, LONG> rest[] = {
        {kMuxPackSize, _pack_size},         {kMuxMaxVideoPins, _video_streams}, {kMuxMaxAudioPins, _audio_streams},
        {kMuxPadPacks, _fixed},             {kMuxCsps, _csps},                  {kMuxVariableRate, _variable},
        {kMuxSparse, _sparse},              {kMuxVideoLock, _video_locked},     {kMuxAudioLock, _audio_locked},
        {kMuxPacketsPerPack, _packets},
    };
    // Each only while the one before it was taken; the page then shows what the filter holds.
    for (const auto& [id, value] : rest)
        if (FAILED(_params->SetParam(id, value)))
            return;
}

}  // namespace fw::mpeg
