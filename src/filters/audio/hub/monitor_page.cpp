/*
 * Runs the property page for the audio hub's output settings and exchanges values with the hub
 * through IGetSetParam. ReadValues copies the hub's settings into _values, Fill shows them,
 * ReadControls collects the user's choices, and WriteValues sends them back on apply. Choose
 * narrows the coding, sample rate and bit rate lists to suit the wave format and channel coding.
 * _shown records the lists on display, so that a change of format or coding refills only the boxes
 * whose list differs. Until OnConnect has set _params, both transfers with the hub do nothing.
 */
#include "filters/audio/hub/monitor_page.h"

#include <algorithm>

#include "filters/audio/hub/audio_codec.h"
#include "platform/object/class_factory.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"
#include "platform/ui/wnd.h"

namespace fw::audiohub {
namespace {

// The hub module's own resource library, which holds the page's dialog and title.
constexpr const char* kResourceLibrary = "SoundHubFilter";

constexpr ListEntry kWaveFormats[] = {{"PCM", 1}, {"MPEG Audio", 80}, {"Dolby AC3", 146}};
// A layout with LFE has the code of the same layout without it plus 128: 5.0 is 7, so 5.1 is 135.
constexpr ListEntry kAllCodes[] = {
    {"Mono (C)", 1},
    {"Stereo (L, R)", 2},
    {"3.0 (L, R, C)", 3},
    {"3.0 (L, R, S)", 4},
    {"4.0 (L, R, C, S)", 5},
    {"4.0 (L, R, SL, SR)", 6},
    {"5.0 (L, R, C, SL, SR)", 7},
    {"3.1 (L, R, C, LFE)", 131},
    {"3.1 (L, R, LFE, S)", 132},
    {"4.1 (L, R, C, LFE, S)", 133},
    {"4.1 (L, R, LFE, SL, SR)", 134},
    {"5.1 (L, R, C, LFE, SL, SR)", 135},
};
constexpr ListEntry kMpegCodes[] = {{"Mono (C)", 1}, {"Stereo (L, R)", 2}};
constexpr ListEntry kAc3Codes[] = {
    {"Mono (C)", 1}, {"Stereo (L, R)", 2}, {"5.0 (L, R, C, SL, SR)", 7}, {"5.1 (L, R, C, LFE, SL, SR)", 135}};
constexpr ListEntry kRates[] = {{"32000", 32000}, {"44100", 44100}, {"48000", 48000}};
constexpr ListEntry kRate48[] = {{"48000", 48000}};
constexpr ListEntry kMpegMonoRates[] = {{"32000", 32000},   {"48000", 48000},   {"56000", 56000},
                                        {"64000", 64000},   {"80000", 80000},   {"96000", 96000},
                                        {"112000", 112000}, {"128000", 128000}, {"160000", 160000},
                                        {"192000", 192000}};
constexpr ListEntry kMpegStereoRates[] = {{"64000", 64000},   {"96000", 96000},   {"112000", 112000},
                                          {"128000", 128000}, {"160000", 160000}, {"192000", 192000},
                                          {"224000", 224000}, {"256000", 256000}, {"320000", 320000},
                                          {"384000", 384000}};
constexpr ListEntry kAc3MonoRates[] = {{"64000", 64000},   {"80000", 80000},   {"96000", 96000},
                                       {"112000", 112000}, {"128000", 128000}, {"160000", 160000},
                                       {"192000", 192000}, {"224000", 224000}, {"256000", 256000}};
constexpr ListEntry kAc3StereoRates[] = {{"128000", 128000}, {"160000", 160000}, {"192000", 192000},
                                         {"224000", 224000}, {"256000", 256000}, {"320000", 320000},
                                         {"384000", 384000}, {"448000", 448000}};
constexpr ListEntry kAc3MultichannelRates[] = {{"384000", 384000}, {"448000", 448000}};

// Both defaults must stay in every coding and sample rate list that Choose can return, or FillBox
// falls through to the first entry.
constexpr LONG kDefaultCoding = 2;
constexpr LONG kDefaultRate = 48000;

// Each result occurs in the MPEG and AC3 lists that Choose pairs with that coding: 128000 for
// mono, 192000 for stereo, and 448000 in the AC3 multichannel list.
LONG DefaultBitRate(LONG coding) { return coding == 1 ? 128000 : (coding == 2 ? 192000 : 448000); }

// Compares identity, not contents: two lists match only when they view the same static table. A
// default-constructed list matches none of the tables.
bool SameList(EntryList a, EntryList b) { return a.data() == b.data() && a.size() == b.size(); }

}  // namespace

HRESULT CreateMonitorPage(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<CAudioCodecProperties>(outer, iid, object);
}

CAudioCodecProperties::CAudioCodecProperties(IUnknown* outer, HRESULT*)
    : CBasePropertyPage("MonitorProp", outer, kDialogId, kTitleId) {
    SetResourceLibrary(kResourceLibrary);
}

// Any MPEG coding other than 1 gets the stereo bit rates. AC3 with coding 135 gets only 48000 Hz
// and the bit rates 384000 and 448000.
CAudioCodecProperties::Lists CAudioCodecProperties::Choose(LONG wave_format, LONG coding, EntryList shown_bit_rates) {
    switch (wave_format) {
        case 80: return {kMpegCodes, kRates, coding == 1 ? EntryList(kMpegMonoRates) : EntryList(kMpegStereoRates)};
        case 146:
            if (coding == 1) return {kAc3Codes, kRates, kAc3MonoRates};
            if (coding == 2) return {kAc3Codes, kRates, kAc3StereoRates};
            return {kAc3Codes, kRate48, kAc3MultichannelRates};
        default:
            // PCM keeps whatever bit rate list is on display, so switching to it leaves that box
            // and its selection alone. The MPEG stereo list only serves when nothing has been
            // shown yet.
            return {kAllCodes, kRates, shown_bit_rates.empty() ? EntryList(kMpegStereoRates) : shown_bit_rates};
    }
}

HRESULT CAudioCodecProperties::OnConnect(IUnknown* object) {
    if (object == nullptr) return E_POINTER;
    // ReleaseAndGetVoidAddress drops any interface held from an earlier connection before the new
    // one is stored.
    if (FAILED(object->QueryInterface(IGetSetParam::kIid, _params.ReleaseAndGetVoidAddress())) || !_params)
        return E_NOINTERFACE;
    ReadValues();
    _initialised = false;
    return S_OK;
}

HRESULT CAudioCodecProperties::OnDisconnect() {
    _params.Reset();
    return S_OK;
}

HRESULT CAudioCodecProperties::OnActivate() {
    ReadValues();
    Fill(_values, true);
    // Set only after the first fill, because OnReceiveMessage swallows commands while this is
    // false and so does not mark the page dirty.
    _initialised = true;
    return S_OK;
}

HRESULT CAudioCodecProperties::OnDeactivate() {
    _initialised = false;
    ReadControls();
    // Forgetting the lists makes the next Fill see every one as different, so the boxes are filled
    // again on the next activation.
    _shown = Lists{};
    return S_OK;
}

// The controls must be read before OnActivate, which overwrites _values with the hub's own
// settings and refreshes the check boxes and format list from them.
HRESULT CAudioCodecProperties::OnApplyChanges() {
    ReadControls();
    WriteValues();
    m_bDirty = FALSE;
    return OnActivate();
}

void CAudioCodecProperties::ReadValues() {
    if (!_params) return;
    _params->GetParam(kParamSpdif, &_values.spdif);
    _params->GetParam(kParamFixOutput, &_values.fix_output);
    _params->GetParam(kParamWaveFormat, &_values.wave_format);
    _params->GetParam(kParamChannelCode, &_values.coding);
    _params->GetParam(kParamSampleRate, &_values.sample_rate);
    _params->GetParam(kParamBitRate, &_values.bit_rate);
}

// The output is fixed last, so that the hub reconfigures once with all of the new settings.
void CAudioCodecProperties::WriteValues() {
    if (!_params) return;
    _params->SetParam(kParamSpdif, _values.spdif);
    // Cleared even if the setting stays on: with fix_output at 1 the hub receives 0, then the four
    // format values, then 1.
    _params->SetParam(kParamFixOutput, 0);
    _params->SetParam(kParamWaveFormat, _values.wave_format);
    _params->SetParam(kParamChannelCode, _values.coding);
    _params->SetParam(kParamSampleRate, _values.sample_rate);
    _params->SetParam(kParamBitRate, _values.bit_rate);
    _params->SetParam(kParamFixOutput, _values.fix_output);
}

// Returns the value stored with the selected entry, not its index. The result is -1 without a
// window or a selection, which cannot clash with the tables, as their values are all positive.
LONG CAudioCodecProperties::Selected(Control box) const {
    if (m_hwnd == nullptr) return -1;
    CWnd* window = CWnd::FromHandle(m_hwnd);
    const LRESULT index = window->SendDlgItemMessage(box, CB_GETCURSEL);
    if (index == CB_ERR) return -1;
    return LONG(window->SendDlgItemMessage(box, CB_GETITEMDATA, WPARAM(index)));
}

int CAudioCodecProperties::Count(Control box) const {
    return m_hwnd == nullptr ? 0 : int(CWnd::FromHandle(m_hwnd)->SendDlgItemMessage(box, CB_GETCOUNT));
}

bool CAudioCodecProperties::IsEnabled(Control box) const {
    return m_hwnd != nullptr && ::IsWindowEnabled(::GetDlgItem(m_hwnd, box));
}

void CAudioCodecProperties::ReadControls() {
    if (m_hwnd == nullptr) return;
    CWnd* window = CWnd::FromHandle(m_hwnd);
    _values.spdif = window->SendDlgItemMessage(kSpdifBox, BM_GETCHECK) == BST_CHECKED ? 1 : 0;
    _values.fix_output = window->SendDlgItemMessage(kFixBox, BM_GETCHECK) == BST_CHECKED ? 1 : 0;
    const auto take = [this](Control box, LONG* value) {
        // A box without a selection leaves the earlier value in place.
        const LONG v = Selected(box);
        if (v >= 0) *value = v;
    };
    take(kWaveList, &_values.wave_format);
    take(kCodingList, &_values.coding);
    take(kRateList, &_values.sample_rate);
    take(kBitRateList, &_values.bit_rate);
}

// Selects the entry for value, else the one for fallback, else the first. The caller must have
// checked m_hwnd.
void CAudioCodecProperties::FillBox(Control box, EntryList list, LONG value, LONG fallback) {
    CWnd* window = CWnd::FromHandle(m_hwnd);
    window->SendDlgItemMessage(box, CB_RESETCONTENT);
    int chosen = -1, fallback_index = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        const LRESULT index = window->SendDlgItemMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(list[i].text));
        window->SendDlgItemMessage(box, CB_SETITEMDATA, WPARAM(index), LPARAM(list[i].value));
        if (list[i].value == value) chosen = int(index);
        if (list[i].value == fallback) fallback_index = int(index);
    }
    const int selection = chosen >= 0 ? chosen : (fallback_index >= 0 ? fallback_index : 0);
    window->SendDlgItemMessage(box, CB_SETCURSEL, WPARAM(selection));
}

void CAudioCodecProperties::Fill(const Values& values, bool refill_all) {
    if (m_hwnd == nullptr) return;
    CWnd* window = CWnd::FromHandle(m_hwnd);
    if (refill_all) {
        window->SendDlgItemMessage(kSpdifBox, BM_SETCHECK, values.spdif ? BST_CHECKED : BST_UNCHECKED);
        window->SendDlgItemMessage(kFixBox, BM_SETCHECK, values.fix_output ? BST_CHECKED : BST_UNCHECKED);
        // With the value as its own fallback, an unlisted format selects the first entry, PCM.
        FillBox(kWaveList, kWaveFormats, values.wave_format, values.wave_format);
    }
    // Must run before _shown is replaced below, since the PCM case hands back the bit rate list
    // currently shown.
    const Lists lists = Choose(values.wave_format, values.coding, _shown.bit_rates);
    if (!SameList(lists.coding, _shown.coding)) FillBox(kCodingList, lists.coding, values.coding, kDefaultCoding);
    // The code that the coding box now shows decides the default bit rate.
    const LONG coding = Selected(kCodingList) >= 0 ? Selected(kCodingList) : values.coding;
    if (!SameList(lists.rates, _shown.rates)) FillBox(kRateList, lists.rates, values.sample_rate, kDefaultRate);
    // Going from AC3 mono at 96000 to stereo brings in a list without 96000, so the default for
    // coding 2, 192000, is selected. The coding and sample rate lists are unchanged and keep their
    // selections.
    if (!SameList(lists.bit_rates, _shown.bit_rates))
        FillBox(kBitRateList, lists.bit_rates, values.bit_rate, DefaultBitRate(coding));
    _shown = lists;
    if (CWnd* bit_rates = window->GetDlgItem(kBitRateList)) bit_rates->EnableWindow(values.wave_format != 1);
}

INT_PTR CAudioCodecProperties::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_COMMAND) return CBasePropertyPage::OnReceiveMessage(hwnd, message, wparam, lparam);
    if (!_initialised) return 1;
    const int control = LOWORD(wparam);
    if (control == kWaveList || control == kCodingList) {
        // Works on a copy, so _values stays as it was until ReadControls runs on apply or
        // deactivation.
        Values shown = _values;
        const auto take = [this](Control box, LONG* value) {
            const LONG v = Selected(box);
            if (v >= 0) *value = v;
        };
        take(kWaveList, &shown.wave_format);
        take(kCodingList, &shown.coding);
        take(kRateList, &shown.sample_rate);
        take(kBitRateList, &shown.bit_rate);
        // Passing false leaves the check boxes and the format list untouched, so the user's new
        // choice there survives.
        Fill(shown, false);
    }
    SetDirty();
    return 1;
}

}  // namespace fw::audiohub
