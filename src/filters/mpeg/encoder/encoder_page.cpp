/*
 * Shows an EncoderRecord in the dialog and passes the user's changes to the model. OnConnect
 * obtains the filter's interfaces, and OnActivate reads the settings, writes them back in
 * consistent form and fills the controls. After that a dialog message goes from OnReceiveMessage
 * through OnControl to the model's Change, and Show redraws the controls from the resulting
 * record, so a change that alters other settings appears at once. The filter itself gets edited
 * values only in OnApplyChanges. The lists translate between combo rows and record values through
 * one shared table.
 */
#include "filters/mpeg/encoder/encoder_page.h"

#include <cstdio>
#include <span>

#include "platform/graph/graph.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"
#include "platform/ui/wnd.h"

namespace fw::mpeg {
namespace {

constexpr const char* kResourceLibrary = "MpegCodecFilter";
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTimerMilliseconds = 2000;

struct Entry {
    const char* text;
    LONG value;
};
constexpr Entry kQualities[] = {{"Super Fast", 0}, {"Extra Fast", 1},     {"Faster", 2},         {"Fast", 3},
                                {"Medium Quality", 4}, {"Good Quality", 5}, {"Better Quality", 6}, {"Best Quality", 7}};
constexpr Entry kAspects[] = {{"4:3", 0}, {"16:9", 1}, {"1:1", 2}, {"2.21:1", 3}};
constexpr Entry kConstraints[] = {{"Off", 0}, {"VCD", 1}, {"SVCD", 2}, {"DVD", 3}};
constexpr Entry kProfiles[] = {
    {"Simple Profile", kProfileSimple}, {"Main Profile", kProfileMain}, {"422 Profile", kProfile422}, {"High Profile", kProfileHigh}};
constexpr Entry kLevels[] = {
    {"Low Level", kLevelLow}, {"Main Level", kLevelMain}, {"H1440 Level", kLevelHigh1440}, {"High Level", kLevelHigh}};

// The number lists: their values, shown as they are.
std::vector<LONG> Numbers(LONG from, LONG to) {
    std::vector<LONG> values;
    for (LONG v = from; v <= to; ++v) values.push_back(v);
    return values;
}

// One combo box: row i shows texts[i] and stands for values[i], so the two vectors must keep the
// same length and order.
struct List {
    int control;
    std::vector<Entry> named;
    std::vector<LONG> numbers;
    std::vector<std::string> texts;
    std::vector<LONG> values;
};

// Built on the first call and shared by all pages afterwards; a list added here also needs a case
// in ValueOf, whose default would show it as 0.
std::vector<List>& Lists() {
    static std::vector<List> lists = [] {
        std::vector<List> made;
        auto named = [&](int control, std::span<const Entry> entries) {
            List l{control, {entries.begin(), entries.end()}, {}, {}, {}};
            for (const Entry& e : entries) {
                l.texts.emplace_back(e.text);
                l.values.push_back(e.value);
            }
            made.push_back(l);
        };
        auto numbers = [&](int control, std::vector<LONG> values) {
            List l{control, {}, values, {}, values};
            for (const LONG v : values) l.texts.push_back(std::to_string(v));
            made.push_back(l);
        };
        named(kQualityList, kQualities);
        named(kAspectList, kAspects);
        named(kConstraintList, kConstraints);
        named(kProfileList, kProfiles);
        named(kLevelList, kLevels);
        numbers(kGopList, Numbers(1, 25));
        numbers(kPDistanceList, Numbers(1, 3));
        std::vector<LONG> search = Numbers(0, 10);
        search.push_back(20);
        numbers(kSearchList, search);
        numbers(kMinQList, Numbers(1, 16));
        numbers(kDcList, Numbers(8, 11));
        return made;
    }();
    return lists;
}

const List* ListOf(int control) {
    for (const List& l : Lists()) {
        if (l.control == control) return &l;
    }
    return nullptr;
}

LONG ValueOf(const EncoderRecord& r, int control) {
    switch (control) {
        case kQualityList: return r.quality;
        case kAspectList: return r.aspect;
        case kConstraintList: return LONG(r.constraint);
        case kProfileList: return r.profile;
        case kLevelList: return r.level;
        case kGopList: return r.gop;
        case kPDistanceList: return r.p_distance;
        case kSearchList: return r.search;
        case kMinQList: return r.min_q;
        case kDcList: return r.dc;
        default: return 0;
    }
}

}  // namespace

HRESULT CreateVideoEncoderPage(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<CMPEGEncProperties>(outer, iid, object);
}

CMPEGEncProperties::CMPEGEncProperties(IUnknown* outer, HRESULT*)
    : CBasePropertyPage("Talverne MPEG Encoder Properties", outer, kDialogId, kTitleId) {
    SetResourceLibrary(kResourceLibrary);
}

// Only the parameter interface is required. Without IMediaFilter the page still works and takes
// the filter as stopped.
HRESULT CMPEGEncProperties::OnConnect(IUnknown* object) {
    if (object == nullptr) return E_POINTER;
    if (FAILED(object->QueryInterface(IGetSetParam::kIid, _params.ReleaseAndGetVoidAddress())) || !_params) {
        return E_NOINTERFACE;
    }
    object->QueryInterface(IMediaFilter::kIid, _filter.ReleaseAndGetVoidAddress());
    _model.Attach(_params.Get());
    return S_OK;
}

HRESULT CMPEGEncProperties::OnDisconnect() {
    if (!_params) return E_UNEXPECTED;
    _params.Reset();
    _filter.Reset();
    _model.Attach(nullptr);
    return S_OK;
}

// The zero timeout keeps the dialog from waiting on a state change in progress; with no filter or
// a failed call the state counts as 0, stopped.
void CMPEGEncProperties::ReadFilterState() {
    FILTER_STATE state = State_Stopped;
    _state = _filter && SUCCEEDED(_filter->GetState(0, &state)) ? LONG(state) : 0;
}

HRESULT CMPEGEncProperties::OnActivate() {
    ReadFilterState();
    _resolution = "resolution unknown";
    ComPtr<IBaseFilter> filter;
    if (_filter && SUCCEEDED(_filter->QueryInterface(IBaseFilter::kIid, filter.ReleaseAndGetVoidAddress()))) {
        ComPtr<IEnumPins> pins;
        filter->EnumPins(&pins);
        for (ComPtr<IPin> pin; pins && pins->Next(1, &pin, nullptr) == S_OK;) {
            PIN_DIRECTION direction;
            AM_MEDIA_TYPE type{};
            pin->QueryDirection(&direction);
            // An unconnected input fails this call and leaves the resolution text unknown; a type
            // that was obtained has to be freed whether or not it is video.
            if (direction == PINDIR_INPUT && SUCCEEDED(pin->ConnectionMediaType(&type))) {
                if (type.majortype == MEDIATYPE_Video) {
                    // The size and rate must be in the model before Read below, because its
                    // consistency rules depend on them: a height of 288 or less, for instance,
                    // clears interlacing.
                    _model.ReadInput();
                    char text[64];
                    std::snprintf(text, sizeof text, "%4dx%4d, %2.2f fps", int(_model.Width()), int(_model.Height()),
                                  _model.Rate());
                    _resolution = text;
                }
                FreeMediaType(type);
            }
            pin.Reset();
        }
    }
    // Opening the page makes the filter's settings consistent at once.
    _model.Read();
    _model.Write();
    // Writing back at opening isn't a user's change, so the page doesn't start out with something
    // to apply.
    _model.changed = false;
    if (m_hwnd != nullptr) _timer = ::SetTimer(m_hwnd, kTimerId, kTimerMilliseconds, nullptr) != 0;
    _status.clear();
    // Filling empties the combos and so drops their selection, which Show then sets.
    FillLists();
    Show();
    return S_OK;
}

// Reached both from the page's deactivation and from WM_DESTROY; the _timer flag makes the second
// call do nothing.
HRESULT CMPEGEncProperties::OnDeactivate() {
    if (m_hwnd != nullptr && _timer) ::KillTimer(m_hwnd, kTimerId);
    _timer = false;
    return S_OK;
}

HRESULT CMPEGEncProperties::OnApplyChanges() {
    const HRESULT hr = _model.Write();
    // Reading back brings the record to what the filter holds after the write, which may differ if
    // a parameter was refused.
    _model.Read();
    _model.changed = false;
    m_bDirty = FALSE;
    return hr;
}

bool CMPEGEncProperties::IsEnabled(int control) const {
    const EncoderRecord& r = _model.Record();
    const bool streaming = _state != 0;
    switch (control) {
        case kAverageEdit: return r.vbr;
        case kInterlacedBox:
            if (streaming) return false;
            // A progressive record can be switched to interlaced only above 288 lines, the same
            // bound at which MakeConsistent clears interlacing: 576 lines enable the box, 288
            // don't.
            return r.interlace != 0 ? r.mpeg == 2 : _model.Height() > 288;
        case kYuv422Box: case kDcList: case kProfileList: case kLevelList:
            return !streaming && r.mpeg == 2;
        case kTopFirstBox: case kFieldOrderBox2: return !streaming && r.interlace != 0;
        case kMpeg1Button: case kMpeg2Button: case kOfflineButton: case kRealtimeButton: case kVbvSizeEdit:
        case kVbvLevelEdit: case kAspectList:
            return !streaming;
        default: return true;
    }
}

void CMPEGEncProperties::FillLists() {
    CWnd* window = m_hwnd ? CWnd::FromHandle(m_hwnd) : nullptr;
    if (window == nullptr) return;
    for (const List& l : Lists()) {
        window->SendDlgItemMessage(l.control, CB_RESETCONTENT);
        for (const std::string& text : l.texts) {
            window->SendDlgItemMessage(l.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
    }
}

// Setting a selection, a check mark or an edit's number from here sends none of the notifications
// OnReceiveMessage acts on, so a redraw doesn't come back as a change.
void CMPEGEncProperties::Show() {
    CWnd* window = m_hwnd ? CWnd::FromHandle(m_hwnd) : nullptr;
    if (window == nullptr) return;
    const EncoderRecord& r = _model.Record();
    for (const List& l : Lists()) {
        const LONG value = ValueOf(r, l.control);
        for (size_t i = 0; i < l.values.size(); ++i) {
            if (l.values[i] == value) window->SendDlgItemMessage(l.control, CB_SETCURSEL, WPARAM(i));
        }
    }
    const std::pair<int, bool> checks[] = {
        {kOfflineButton, !r.realtime}, {kRealtimeButton, r.realtime}, {kMpeg1Button, r.mpeg == 1},
        {kMpeg2Button, r.mpeg == 2},   {kVbrButton, r.vbr},           {kCbrButton, !r.vbr},
        {kClosedGopButton, r.closed_gop}, {kOpenGopButton, !r.closed_gop}, {kYuv422Box, r.yuv422},
        {kInterlacedBox, r.interlace != 0}, {kTopFirstBox, r.interlace == 2}, {kFieldOrderBox2, r.swap_fields},
    };
    for (const auto& [control, on] : checks) window->CheckDlgButton(control, on ? BST_CHECKED : BST_UNCHECKED);
    window->SetDlgItemInt(kPeakEdit, UINT(r.peak), TRUE);
    window->SetDlgItemInt(kAverageEdit, UINT(r.average), TRUE);
    window->SetDlgItemInt(kVbvSizeEdit, UINT(r.vbv_size), TRUE);
    window->SetDlgItemInt(kVbvLevelEdit, UINT(r.vbv_level), TRUE);
    // Goes through the ids from kOfflineButton to kLevelList, so a control has to lie in that
    // range to be locked while streaming; ids without a control are skipped.
    for (int control = kOfflineButton; control <= kLevelList; ++control) {
        if (CWnd* item = window->GetDlgItem(control)) item->EnableWindow(IsEnabled(control) ? TRUE : FALSE);
    }
    if (CWnd* item = window->GetDlgItem(kResolutionText)) item->SetWindowText(_resolution);
    if (CWnd* item = window->GetDlgItem(kStatusText)) item->SetWindowText(_status);
}

void CMPEGEncProperties::OnControl(int control, LONG value) {
    const std::string message = _model.Change(control, value);
    // A change without remarks comes back as one space, which clears an older warning; an empty
    // string means nothing happened and keeps it.
    if (!message.empty()) _status = message;
    if (_model.changed && !m_bDirty) SetDirty();
    // Redrawn even when the model refused the change, so the control returns to the record's
    // value.
    Show();
}

INT_PTR CMPEGEncProperties::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    CWnd* window = m_hwnd ? CWnd::FromHandle(m_hwnd) : nullptr;
    if (message == WM_COMMAND && window != nullptr) {
        const int control = LOWORD(wparam);
        const UINT code = HIWORD(wparam);
        if (const List* list = ListOf(control)) {
            if (code == CBN_SELCHANGE) {
                const int i = int(window->SendDlgItemMessage(control, CB_GETCURSEL));
                if (i >= 0 && size_t(i) < list->values.size()) OnControl(control, list->values[size_t(i)]);
            }
            return TRUE;
        }
        if (control == kPeakEdit || control == kAverageEdit || control == kVbvSizeEdit || control == kVbvLevelEdit) {
            // An edit counts when it loses focus, not at each key: typing 6000000 would otherwise
            // be judged as 6, then 60, and so on. Text that is no number arrives as 0.
            if (code == EN_KILLFOCUS) OnControl(control, LONG(window->GetDlgItemInt(control, nullptr, TRUE)));
            return TRUE;
        }
        if (code == BN_CLICKED) {
            const bool box = control == kYuv422Box || control == kInterlacedBox || control == kTopFirstBox ||
                             control == kFieldOrderBox2;
            // Check boxes pass their new state; other buttons pass 1, and an id the model doesn't
            // know changes nothing.
            OnControl(control, box ? (window->IsDlgButtonChecked(control) == BST_CHECKED ? 1 : 0) : 1);
            return TRUE;
        }
    }
    if (message == WM_TIMER) {
        const LONG before = _state;
        ReadFilterState();
        // Redrawing only on a state change leaves a number being typed alone, since Show
        // overwrites the edits.
        if (_state != before) Show();
        return TRUE;
    }
    if (message == WM_DESTROY) OnDeactivate();
    return CBasePropertyPage::OnReceiveMessage(hwnd, message, wparam, lparam);
}

}  // namespace fw::mpeg
