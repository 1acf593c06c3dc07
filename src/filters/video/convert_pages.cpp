/*
 * Connects two property pages, one for the colour converter and one for the scaler, to a filter's
 * numbered parameters. On connection each page obtains the parameter interface, and Show copies
 * the parameters into the kept control values. Activation refreshes those values and writes them
 * to the window. Applying goes the other way: window to kept values, kept values to the filter,
 * then Show and ToWindow again, so that the page displays what the filter really holds.
 */
#include "filters/video/convert_pages.h"

#include <cstdlib>
#include <initializer_list>
#include <new>

#include "common/interfaces/frame_process.h"
#include "common/video/frame_descriptor.h"
#include "filters/video/libraries.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

namespace fw::video {

namespace {

constexpr int kTitleString = int(ids::kVideoPageTitle);
constexpr int kCscDialog = int(ids::kDialogConverterPage), kScalerDialog = int(ids::kDialogScalerPage);
constexpr const char* kResourceLibrary = "ColorConvertFilter";

// CSCProp controls.
constexpr int kYuy2 = 121, kUyvy = 122, kRgb24 = 123, kRgb32 = 124, kArgb = 125, kP422 = 126, kP420 = 127,
              kP411 = 128, kYuva = 129;
// The bottom-up and inverted RGB ids serve the scaler page as well.
constexpr int kExclusive = 141, kBottomUp = 114, kInvertedRgb = 149;
// Must list every radio of the output format, since Check clears only the buttons named here.
const std::initializer_list<int> kFormats = {kYuy2, kUyvy, kRgb24, kRgb32, kArgb, kP422, kP420, kP411, kYuva};

struct FormatRadio {
    int control;
    LONG value;
};
// Used in both directions: Show looks up the button for a value, OnApplyChanges the value for a
// button. YUV layouts are given by FOURCC, RGB ones by a small number, with 25 for the ARGB
// button.
const FormatRadio kFormatValues[] = {
    {kYuy2, LONG(MakeFourcc('Y', 'U', 'Y', '2'))}, {kUyvy, LONG(MakeFourcc('U', 'Y', 'V', 'Y'))},
    {kRgb24, 24},
    {kRgb32, 32},
    {kArgb, 25},
    {kP422, LONG(MakeFourcc('P', '4', '2', '2'))},
    {kP420, LONG(MakeFourcc('P', '4', '2', '0'))},
    {kP411, LONG(MakeFourcc('P', '4', '1', '1'))},
    {kYuva, LONG(MakeFourcc('Y', 'U', 'V', 'A'))},
};

// GridmoldProp controls.
constexpr int kInWidth = 133, kInHeight = 134, kInProgressive = 135, kInBottomFirst = 136, kInTopFirst = 137;
constexpr int kOutWidth = 130, kOutHeight = 131, kOutProgressive = 138, kOutBottomFirst = 139, kOutTopFirst = 140;
constexpr int kCentreX = 142, kCentreY = 143, kVisibleWidth = 144, kVisibleHeight = 145, kRed = 146, kGreen = 147,
              kBlue = 148;
constexpr int kBest = 110, kGood = 111, kFair = 112, kFast = 113, kLowPass = 132;

// Sorts any quality into four bands: above 50, 40 to 50, 20 to 39, and below. OnApplyChanges
// writes 63, 44, 30 or 10, each inside its own band, so the same button comes back. A value
// between these is not kept: 55 shows as best and is applied as 63.
int Quality(LONG q) {
    return q > 50 ? kBest : q >= 40 ? kGood : q >= 20 ? kFair : kFast;
}

template <class T>
CUnknown* Made(IUnknown* outer, HRESULT* hr) {
    // The nothrow form gives null instead of an exception. `hr` is written only on that failure
    // and may itself be null.
    auto* made = new (std::nothrow) T(outer);
    if (made == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return made;
}

LONG Get(IGetSetParam* params, LONG id, LONG fallback) {
    LONG value = fallback;
    // The fallback also covers a missing interface and a failed call, even if that call had
    // already changed `value`.
    return params != nullptr && SUCCEEDED(params->GetParam(id, &value)) ? value : fallback;
}

}  // namespace

CUnknown* CscPage::CreateInstance(IUnknown* outer, HRESULT* hr) {
    return Made<CscPage>(outer, hr);
}

CscPage::CscPage(IUnknown* outer) : ControlPage("CSCProp", outer, kCscDialog, kTitleString, kResourceLibrary) {
    // Gives the format group a choice before any filter is connected, which Show keeps when the
    // filter's preferred output has no button.
    Check(kFormats, kYuy2);
}

HRESULT CscPage::OnConnect(IUnknown* object) {
    _params.Reset();
    if (object == nullptr ||
        FAILED(object->QueryInterface(IGetSetParam::kIid, reinterpret_cast<void**>(_params.ReleaseAndGetAddressOf()))))
        return E_NOINTERFACE;
    Show();
    return S_OK;
}

HRESULT CscPage::OnDisconnect() {
    _params.Reset();
    _active = false;
    return S_OK;
}

HRESULT CscPage::OnActivate() {
    // The parameters are read again because they may have changed since the page was connected.
    Show();
    ToWindow();
    // Set last, so that commands sent while the window is being filled do not mark the page dirty.
    _active = true;
    return S_OK;
}

void CscPage::Show() {
    SetControl(kExclusive, Get(_params.Get(), 3, 0) != 0);
    SetControl(kBottomUp, Get(_params.Get(), 0, 0) != 0);
    SetControl(kInvertedRgb, Get(_params.Get(), 119, 0) != 0);
    // An unmapped preferred output keeps the radio shown before.
    const LONG preferred = Get(_params.Get(), 1001, LONG(MakeFourcc('Y', 'U', 'Y', '2')));
    for (const FormatRadio& f : kFormatValues)
        if (f.value == preferred)
            Check(kFormats, f.control);
}

HRESULT CscPage::OnApplyChanges() {
    if (!_params)
        return E_UNEXPECTED;
    // Does nothing when the page has no window; the values that OnDeactivate saved are then
    // applied.
    FromWindow();
    _params->SetParam(0, Control(kBottomUp) ? 1 : 0);
    _params->SetParam(3, Control(kExclusive) ? 1 : 0);
    _params->SetParam(119, Control(kInvertedRgb) ? 1 : 0);
    // Gives 0 when no button is checked; no table entry matches that, and the preferred output
    // stays untouched.
    const int chosen = Chosen(kFormats);
    for (const FormatRadio& f : kFormatValues)
        if (f.control == chosen)
            _params->SetParam(1001, f.value);
    Show();
    ToWindow();
    return S_OK;
}

CUnknown* ScalerPage::CreateInstance(IUnknown* outer, HRESULT* hr) {
    return Made<ScalerPage>(outer, hr);
}

ScalerPage::ScalerPage(IUnknown* outer)
    : ControlPage("GridmoldProp", outer, kScalerDialog, kTitleString, kResourceLibrary) {}

HRESULT ScalerPage::OnConnect(IUnknown* object) {
    _params.Reset();
    _input.Reset();
    if (object == nullptr ||
        FAILED(object->QueryInterface(IGetSetParam::kIid, reinterpret_cast<void**>(_params.ReleaseAndGetAddressOf()))))
        return E_NOINTERFACE;
    ComPtr<IFrameProcessDirect> direct;
    // The input side has parameters of its own, reached through GetParamInterface(1). The page
    // needs both sets, so connecting fails without either.
    if (FAILED(object->QueryInterface(IFrameProcessDirect::kIid, reinterpret_cast<void**>(direct.ReleaseAndGetAddressOf()))) ||
        FAILED(direct->GetParamInterface(1, _input.ReleaseAndGetAddressOf())) || !_input)
        return E_NOINTERFACE;
    Show();
    return S_OK;
}

HRESULT ScalerPage::OnDisconnect() {
    _params.Reset();
    _input.Reset();
    _active = false;
    return S_OK;
}

HRESULT ScalerPage::OnActivate() {
    Show();
    ToWindow();
    // Without crop support these controls are greyed, and Show and OnApplyChanges skip their
    // parameters too.
    for (const int crop : {kCentreX, kCentreY, kVisibleWidth, kVisibleHeight, kRed, kGreen, kBlue})
        EnableControl(crop, lib::HasCropSupport());
    _active = true;
    return S_OK;
}

void ScalerPage::Show() {
    auto interlace = [](LONG code, int progressive, int top, int bottom) {
        // Code 0 is progressive and 2 is top field first; any other code shows as bottom field
        // first.
        return code == 0 ? progressive : code == 2 ? top : bottom;
    };
    SetControl(kOutWidth, Get(_params.Get(), 105, 0));
    // The height may be negative, and the page shows its size only: -480 appears as 480.
    SetControl(kOutHeight, std::abs(Get(_params.Get(), 106, 0)));
    SetControl(kBottomUp, Get(_params.Get(), 0, 0) != 0);
    Check({kBest, kGood, kFair, kFast}, Quality(Get(_params.Get(), 1, 63)));
    SetControl(kLowPass, Get(_params.Get(), 2, 0) != 0);
    SetControl(kInvertedRgb, Get(_params.Get(), 119, 0) != 0);
    Check({kOutProgressive, kOutTopFirst, kOutBottomFirst},
          interlace(Get(_params.Get(), 112, 0), kOutProgressive, kOutTopFirst, kOutBottomFirst));
    if (lib::HasCropSupport()) {
        const LONG rgb = Get(_params.Get(), 117, 0);
        // Red is in the third byte, green in the second, blue in the lowest: 0x102030 shows as 16,
        // 32 and 48. The mask also drops the sign bits that shifting a negative value brings in.
        SetControl(kRed, (rgb >> 16) & 0xFF);
        SetControl(kGreen, (rgb >> 8) & 0xFF);
        SetControl(kBlue, rgb & 0xFF);
        SetControl(kCentreX, Get(_params.Get(), 113, 0));
        SetControl(kCentreY, Get(_params.Get(), 114, 0));
        SetControl(kVisibleWidth, Get(_params.Get(), 115, 0));
        SetControl(kVisibleHeight, Get(_params.Get(), 116, 0));
    }
    SetControl(kInWidth, Get(_input.Get(), 105, 0));
    SetControl(kInHeight, std::abs(Get(_input.Get(), 106, 0)));
    Check({kInProgressive, kInTopFirst, kInBottomFirst},
          interlace(Get(_input.Get(), 112, 0), kInProgressive, kInTopFirst, kInBottomFirst));
}

HRESULT ScalerPage::OnApplyChanges() {
    if (!_params || !_input)
        return E_UNEXPECTED;
    FromWindow();
    // The reverse of the mapping in Show: when neither progressive nor top first is checked, the
    // code is 3.
    auto code = [this](int progressive, int top) { return Control(progressive) ? 0 : Control(top) ? 2 : 3; };
    const int quality = Chosen({kBest, kGood, kFair, kFast});
    _params->SetParam(1, quality == kBest ? 63 : quality == kGood ? 44 : quality == kFair ? 30 : 10);
    _params->SetParam(105, Control(kOutWidth));
    _params->SetParam(106, Control(kOutHeight));
    _params->SetParam(2, Control(kLowPass) ? 1 : 0);
    _params->SetParam(0, Control(kBottomUp) ? 1 : 0);
    _params->SetParam(119, Control(kInvertedRgb) ? 1 : 0);
    _params->SetParam(112, code(kOutProgressive, kOutTopFirst));
    if (lib::HasCropSupport()) {
        // Each colour keeps its low 8 bits, so an entry of 300 becomes 44. The top byte is always
        // set to 0xFF, which Show ignores when reading the value back.
        const LONG rgb = LONG(0xFF000000u | uint32_t(Control(kRed) & 0xFF) << 16 |
                              uint32_t(Control(kGreen) & 0xFF) << 8 | uint32_t(Control(kBlue) & 0xFF));
        _params->SetParam(117, rgb);
        _params->SetParam(113, Control(kCentreX));
        _params->SetParam(114, Control(kCentreY));
        _params->SetParam(115, Control(kVisibleWidth));
        _params->SetParam(116, Control(kVisibleHeight));
    }
    // Of the input side only the interlace code is written; its width and height are there for
    // display, and edits to them are replaced by the Show below.
    _input->SetParam(112, code(kInProgressive, kInTopFirst));
    Show();
    ToWindow();
    return S_OK;
}

}  // namespace fw::video
