/*
 * Implements the two settings pages on a common base that moves values through three stages: the
 * filter's parameters, the page's own members and the map of control states that mirrors the
 * window. On the way out ReadValues, ShowValues and ShowInWindow run in that order; on the way
 * back TakeFromWindow, TakeValues and WriteValues. The derived pages supply the steps between
 * parameters, members and map, and the base handles the window and the order of calls.
 * _initialised is true only while changes in the window count as the user's.
 */
#include "filters/dv/filter/dv_property_pages.h"

#include <string>

#include "filters/dv/filter/dv_filter_base.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"
#include "platform/ui/wnd.h"

namespace fw::dvfilter {
namespace {

using namespace fw::dvparam;

// The ids run from 110 to 113 in this order; the decoder page turns them into parameter values by
// adding 890, so 110 stands for 1000 and 113 for 1003.
const std::initializer_list<int> kResolutions = {page::kFull, page::kHalf, page::kQuarter, page::kThumbnail};
// The order has to match kOutputValues: DvDecoderPage::WriteValues uses a button's place here as
// its index there.
const std::initializer_list<int> kOutputs = {page::kYuy2,  page::kUyvy, page::kYuv32, page::kRgb32,
                                             page::kArgb, page::kRgb24, page::kNative};
const std::initializer_list<int> kQualities = {page::kBest, page::kGood};
const std::initializer_list<int> kStandards = {page::kPal, page::kNtsc};
const std::initializer_list<int> kCompressions = {page::kDvcam, page::kDvPro25, page::kDvPro50, page::kDvHd100};

// What each output button writes to the decoder's default output, in button order.
constexpr LONG kOutputValues[] = {LONG(kFourccYuy2), LONG(kFourccUyvy), LONG(kFourccYuva), 32, 25, 24,
                                  LONG(kFourccP420)};

}  // namespace

DvPropertyPage::DvPropertyPage(const char* name, IUnknown* outer, int dialog_id)
    : CBasePropertyPage(name, outer, dialog_id, kPageTitleString) {
    SetResourceLibrary("DvCodecFilter");
}

// Reads the settings once at connection, so the members are filled before any window exists. A
// null object or one without IGetSetParam is refused.
HRESULT DvPropertyPage::OnConnect(IUnknown* object) {
    if (object == nullptr || FAILED(object->QueryInterface(IGetSetParam::kIid, _params.ReleaseAndGetVoidAddress())) ||
        !_params)
        return E_NOINTERFACE;
    ReadValues();
    _initialised = false;
    return S_OK;
}

HRESULT DvPropertyPage::OnDisconnect() {
    // Gives up the reference to the filter. From then on Get returns its fallback and
    // OnApplyChanges fails.
    _params = nullptr;
    return S_OK;
}

HRESULT DvPropertyPage::OnActivate() {
    // The window is filled while _initialised is still false, so notifications caused by filling
    // it do not mark the page dirty.
    ShowValues();
    ShowInWindow();
    _initialised = true;
    return S_OK;
}

HRESULT DvPropertyPage::OnDeactivate() {
    // Keeps the window's state in the members and leaves the filter alone; only OnApplyChanges
    // writes to it.
    _initialised = false;
    TakeFromWindow();
    TakeValues();
    return S_OK;
}

HRESULT DvPropertyPage::OnApplyChanges() {
    // Set uses _params without a test of its own, so the test has to come before WriteValues.
    if (!_params)
        return E_UNEXPECTED;
    TakeFromWindow();
    TakeValues();
    WriteValues();
    // Reads everything back, so the page shows what the filter now reports, which need not be what
    // was asked for.
    ReadValues();
    ShowValues();
    // Setting the controls is no change of the user's.
    const bool initialised = _initialised;
    _initialised = false;
    ShowInWindow();
    _initialised = initialised;
    return S_OK;
}

INT_PTR DvPropertyPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // A nonzero lparam means that the message comes from a control; menus and accelerators send 0
    // and go to the base class.
    if (message == WM_COMMAND && lparam != 0) {
        OnCommand(LOWORD(wparam));
        return TRUE;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, message, wparam, lparam);
}

void DvPropertyPage::OnCommand(int) {
    if (_initialised)
        SetDirty();
}

void DvPropertyPage::SetControl(int control, int value) {
    // Setting clears the whole group first, the control itself included, and then stores the
    // value. Clearing a button leaves the others alone, so a group can end up with none set. For
    // check boxes and edit boxes GroupOf is empty.
    if (value != 0) {
        for (int other : GroupOf(control))
            _controls[other] = 0;
    }
    _controls[control] = value;
    ShowInWindow();
}

// Does nothing without a window, so SetControl also works on a page that is not active; OnActivate
// shows the state later.
void DvPropertyPage::ShowInWindow() const {
    if (!m_hwnd)
        return;
    for (const auto& [control, value] : _controls) {
        // The map holds only controls that have been given a value, so others in the dialog are
        // not touched.
        const HWND item = ::GetDlgItem(m_hwnd, control);
        if (control == page::kWidth || control == page::kHeight)
            ::SetWindowText(item, std::to_string(uint32_t(value)));
        else
            ::SendMessage(item, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
        ::EnableWindow(item, Enabled(control));
    }
}

// Width and height are for display only: they are not read from the window here, and neither page
// writes them to the filter.
void DvPropertyPage::TakeFromWindow() {
    if (!m_hwnd)
        return;
    for (auto& [control, value] : _controls) {
        if (control != page::kWidth && control != page::kHeight)
            value = ::SendMessage(::GetDlgItem(m_hwnd, control), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    }
}

int DvPropertyPage::Control(int control) const {
    // Looks the control up with find because operator[] would add an entry, which a const method
    // cannot do. An unknown control counts as 0.
    const auto found = _controls.find(control);
    return found == _controls.end() ? 0 : found->second;
}

bool DvPropertyPage::Enabled(int control) const {
    // _disabled holds only controls a page has ruled on; one without an entry is enabled.
    const auto found = _disabled.find(control);
    return found == _disabled.end() || !found->second;
}

LONG DvPropertyPage::Get(LONG id, LONG fallback) {
    LONG value = fallback;
    // The fallback is set again after a failure because the call may have changed value before it
    // failed.
    if (_params && FAILED(_params->GetParam(id, &value)))
        value = fallback;
    return value;
}

// Sets one button and clears the rest of the group. If chosen is not a member, the whole group is
// cleared.
void DvPropertyPage::Check(std::initializer_list<int> group, int chosen) {
    for (int control : group)
        _controls[control] = control == chosen ? 1 : 0;
}

int DvPropertyPage::Chosen(std::initializer_list<int> group) const {
    // The first button set in list order wins.
    for (int control : group) {
        if (Control(control))
            return control;
    }
    return 0;
}

// Decoder page --------------------------------------------------------------------------------------

DvDecoderPage::DvDecoderPage(IUnknown* outer, HRESULT*) : DvPropertyPage("DecProp", outer, kDecoderPageDialog) {}

// Groups are found by searching the lists, so a new button added to a list is covered without a
// change here.
std::vector<int> DvDecoderPage::GroupOf(int control) const {
    for (const auto& group : {kResolutions, kOutputs, kQualities}) {
        for (int member : group) {
            if (member == control)
                return std::vector<int>(group);
        }
    }
    return {};
}

void DvDecoderPage::ReadValues() {
    // The second argument of Get is what the page shows when the filter does not answer for that
    // parameter.
    _resolution = Get(Cmd_Resolution, kResolutionFull);
    _field_order = Get(Cmd_FieldOrder, 0) != 0;
    _bottom_up = Get(Cmd_Bottomup, 0) != 0;
    _inverted_rgb = Get(Cmd_InvertedRGB, 0) != 0;
    _quality = Get(Cmd_Quality, 63);
    _width = Get(Cmd_Width, 0);
    _height = Get(Cmd_Height, 0);
    // Three planar formats share the one native button. A value not listed leaves _output as it
    // was.
    switch (Get(Cmd_DefaultOutput, LONG(kFourccYuy2))) {
        case 24: _output = page::kRgb24; break;
        case 25: _output = page::kArgb; break;
        case 32: _output = page::kRgb32; break;
        case LONG(kFourccP420):
        case LONG(kFourccP411):
        case LONG(kFourccP422): _output = page::kNative; break;
        case LONG(kFourccYuy2): _output = page::kYuy2; break;
        case LONG(kFourccYuva): _output = page::kYuv32; break;
        case LONG(kFourccUyvy): _output = page::kUyvy; break;
        default: break;
    }
}

void DvDecoderPage::ShowValues() {
    // The reverse of adding 890: 1001 selects control 111. A value out of range leaves the buttons
    // untouched.
    if (_resolution >= kResolutionFull && _resolution <= kResolutionEighth)
        Check(kResolutions, int(_resolution) - 890);
    Check(kOutputs, _output);
    // The numeric quality is shown as one of two buttons, split at 45: 63 shows as best, 44 and 40
    // as good.
    Check(kQualities, _quality >= 45 ? page::kBest : page::kGood);
    _controls[page::kWidth] = int(uint32_t(_width));
    _controls[page::kHeight] = int(uint32_t(_height));
    _controls[page::kBottomUp] = _bottom_up;
    _controls[page::kFieldOrder] = _field_order;
    _controls[page::kInvertedRgb] = _inverted_rgb;
}

void DvDecoderPage::TakeValues() {
    // Chosen returns 0 when no button is set; the former value then stays.
    if (const int resolution = Chosen(kResolutions))
        _resolution = resolution + 890;
    if (const int output = Chosen(kOutputs))
        _output = output;
    _quality = Control(page::kBest) ? 63 : 40;
    _bottom_up = Control(page::kBottomUp) != 0;
    _field_order = Control(page::kFieldOrder) != 0;
    _inverted_rgb = Control(page::kInvertedRgb) != 0;
}

void DvDecoderPage::WriteValues() {
    Set(Cmd_Resolution, _resolution);
    Set(Cmd_Bottomup, _bottom_up);
    Set(Cmd_InvertedRGB, _inverted_rgb);
    Set(Cmd_FieldOrder, _field_order);
    Set(Cmd_Quality, _quality);
    int index = 0;
    // Finds the button's place in the list: kUyvy is second, so index is 1 and the UYVY code is
    // written. If the button for _output is not set, the filter keeps its default output.
    for (int button : kOutputs) {
        if (button == _output && Control(button)) {
            Set(Cmd_DefaultOutput, kOutputValues[index]);
            break;
        }
        ++index;
    }
}

// Encoder page --------------------------------------------------------------------------------------

DvEncoderPage::DvEncoderPage(IUnknown* outer, HRESULT*) : DvPropertyPage("EncProp", outer, kEncoderPageDialog) {}

// The quality buttons have the same ids on both pages; the other two groups belong to the encoder.
std::vector<int> DvEncoderPage::GroupOf(int control) const {
    for (const auto& group : {kStandards, kCompressions, kQualities}) {
        for (int member : group) {
            if (member == control)
                return std::vector<int>(group);
        }
    }
    return {};
}

void DvEncoderPage::ReadValues() {
    _field_order = Get(Cmd_FieldOrder, 0) != 0;
    _bottom_up = Get(Cmd_Bottomup, 0) != 0;
    _inverted_rgb = Get(Cmd_InvertedRGB, 0) != 0;
    _quality = Get(Cmd_Quality, 63);
    _standard = Get(Cmd_VideoStandard, kStandardPal);
    _compression = Get(Cmd_Compression, LONG(kFourccDvsd));
    _width = Get(Cmd_Width, 0);
    _height = Get(Cmd_Height, 0);
}

void DvEncoderPage::ShowValues() {
    Check(kStandards, _standard == kStandardNtsc ? page::kNtsc : page::kPal);
    // The HD button is the starting choice, so any compression other than the three tested below
    // shows as HD.
    int compression = page::kDvHd100;
    if (_compression == LONG(kFourccDvsd))
        compression = page::kDvcam;
    else if (_compression == LONG(kFourccDv25))
        compression = page::kDvPro25;
    else if (_compression == LONG(kFourccDv50))
        compression = page::kDvPro50;
    Check(kCompressions, compression);
    Check(kQualities, _quality >= 45 ? page::kBest : page::kGood);
    _controls[page::kWidth] = int(uint32_t(_width));
    _controls[page::kHeight] = int(uint32_t(_height));
    _controls[page::kBottomUp] = _bottom_up;
    _controls[page::kFieldOrder] = _field_order;
    _controls[page::kInvertedRgb] = _inverted_rgb;
    // The variant can change only while nothing downstream depends on it, the standard only while
    // neither side is connected.
    const bool output_connected = Get(Cmd_OutputConnected, 0) != 0;
    const bool input_connected = output_connected || Get(Cmd_InputConnected, 0) != 0;
    // With only the input connected and DVSD set, the compressions stay open and the standards are
    // locked; with DVH1 set, both groups are locked.
    const bool hd_locked = input_connected && _compression == LONG(kFourccDvh1);
    for (int control : kCompressions)
        _disabled[control] = output_connected || hd_locked;
    for (int control : kStandards)
        _disabled[control] = input_connected;
}

void DvEncoderPage::TakeValues() {
    // Good is 44 here and 40 on the decoder page; both lie below the limit of 45 in ShowValues, so
    // the same button comes back.
    _quality = Control(page::kBest) ? 63 : 44;
    _bottom_up = Control(page::kBottomUp) != 0;
    _field_order = Control(page::kFieldOrder) != 0;
    _inverted_rgb = Control(page::kInvertedRgb) != 0;
    if (const int standard = Chosen(kStandards))
        _standard = standard == page::kNtsc ? kStandardNtsc : kStandardPal;
    const int compression = Chosen(kCompressions);
    // Mirrors ShowValues: whatever is not one of the three named buttons becomes DVH1.
    _compression = compression == page::kDvcam     ? LONG(kFourccDvsd)
                   : compression == page::kDvPro25 ? LONG(kFourccDv25)
                   : compression == page::kDvPro50 ? LONG(kFourccDv50)
                                                   : LONG(kFourccDvh1);
}

void DvEncoderPage::WriteValues() {
    Set(Cmd_Quality, _quality);
    Set(Cmd_Bottomup, _bottom_up);
    Set(Cmd_InvertedRGB, _inverted_rgb);
    Set(Cmd_FieldOrder, _field_order);
    Set(Cmd_VideoStandard, _standard);
    Set(Cmd_Compression, _compression);
}

HRESULT CreateDvDecoderPage(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<DvDecoderPage>(outer, iid, object);
}

HRESULT CreateDvEncoderPage(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<DvEncoderPage>(outer, iid, object);
}

}  // namespace fw::dvfilter
