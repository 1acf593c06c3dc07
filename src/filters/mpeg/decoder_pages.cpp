#include "filters/mpeg/decoder_pages.h"

#include "filters/mpeg/audio_decoder_filter.h"
#include "filters/mpeg/video_decoder_filter.h"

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

HRESULT ConnectParams(IUnknown* object, ComPtr<IGetSetParam>* params) {
    if (object == nullptr) return E_POINTER;
    const HRESULT hr = object->QueryInterface(IGetSetParam::kIid, params->ReleaseAndGetVoidAddress());
    return FAILED(hr) || !*params ? E_NOINTERFACE : S_OK;
}

LONG ReadOr(IGetSetParam* params, LONG id, LONG fallback) {
    LONG value = 0;
    return SUCCEEDED(params->GetParam(id, &value)) ? value : fallback;
}

}  // namespace

CMPEGDecompressorProperties::CMPEGDecompressorProperties(IUnknown* outer, HRESULT*)
    : CBasePropertyPage("DecProp", outer, kDialogId, kTitleId) {
    SetTitle(u"Settings");
    SetResourceLibrary(kResourceLibrary);
}

HRESULT CMPEGDecompressorProperties::OnConnect(IUnknown* object) { return ConnectParams(object, &_params); }

HRESULT CMPEGDecompressorProperties::OnDisconnect() {
    _params.Reset();
    return S_OK;
}

void CMPEGDecompressorProperties::Load() {
    if (!_params) return;
    _change_field_order = ReadOr(_params.Get(), kParamKeepFieldOrder, 1) == 0;
    _bottom_up = ReadOr(_params.Get(), kParamBottomUp, 0) != 0;
    _inverted = ReadOr(_params.Get(), kParamInvertRgb, 0) != 0;
    _best = ReadOr(_params.Get(), kParamQuality, kQualityBest) >= 45;
    _width = ReadOr(_params.Get(), kParamWidth, 0);
    _height = ReadOr(_params.Get(), kParamHeight, 0);
    const LONG variant = ReadOr(_params.Get(), kParamOutVariant, 1);
    switch (ReadOr(_params.Get(), kParamOutFormat, 7)) {
        case 5: _output = kYuv420pButton; break;
        case 7: _output = variant == -1 ? kUyvyButton : variant == 3 ? kYuv422pButton : kYuy2Button; break;
        case 8: _output = kRgb24Button; break;
        case 11: _output = kArgbButton; break;
        case 17: _output = kYuv32Button; break;
        default: break;  // keeps the previous selection
    }
    if (PlanarSelected()) _bottom_up = false;
}

HRESULT CMPEGDecompressorProperties::OnActivate() {
    Load();
    // Shown pages can be applied at once.
    SetDirty();
    return S_OK;
}

HRESULT CMPEGDecompressorProperties::OnDeactivate() {
    m_bDirty = FALSE;
    return S_OK;
}

HRESULT CMPEGDecompressorProperties::OnApplyChanges() {
    if (!_params) return E_UNEXPECTED;
    if (!PlanarSelected()) _params->SetParam(kParamBottomUp, _bottom_up ? 1 : 0);
    _params->SetParam(kParamKeepFieldOrder, _change_field_order ? 0 : 1);
    _params->SetParam(kParamInvertRgb, _inverted ? 1 : 0);
    _params->SetParam(kParamQuality, _best ? kQualityBest : kQualityGood);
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
    Load();
    return S_OK;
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
            if (PlanarSelected()) _bottom_up = false;
            break;
        case kBestButton: _best = true; break;
        case kGoodButton: _best = false; break;
        case kBottomUpBox:
            if (!PlanarSelected()) _bottom_up = !_bottom_up;
            break;
        case kFieldOrderBox: _change_field_order = !_change_field_order; break;
        case kInvertedRgbBox: _inverted = !_inverted; break;
        default: return;
    }
    SetDirty();
}

bool CMPEGDecompressorProperties::IsChecked(int control) const {
    switch (control) {
        case kBestButton: return _best;
        case kGoodButton: return !_best;
        case kBottomUpBox: return _bottom_up;
        case kFieldOrderBox: return _change_field_order;
        case kInvertedRgbBox: return _inverted;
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
    SetTitle(u"MPA Decoder");
    SetResourceLibrary(kResourceLibrary);
}

HRESULT CMPADecoderProp::OnConnect(IUnknown* object) { return ConnectParams(object, &_params); }

HRESULT CMPADecoderProp::OnDisconnect() {
    _params.Reset();
    return S_OK;
}

HRESULT CMPADecoderProp::OnActivate() {
    const LONG value = _params ? ReadOr(_params.Get(), Cmd_MpaChannelSelect, 0) : 0;
    _selected = value == 1 || value == 2 ? value : 0;
    return S_OK;
}

HRESULT CMPADecoderProp::OnApplyChanges() {
    if (!_params) return E_UNEXPECTED;
    return _params->SetParam(Cmd_MpaChannelSelect, _selected);
}

void CMPADecoderProp::Click(int control) {
    if (control < kBothButton || control > kRightButton) return;
    const LONG value = control - kBothButton;
    if (value == _selected) return;
    _selected = value;
    SetDirty();
}

bool CMPADecoderProp::IsChecked(int control) const { return control - kBothButton == _selected; }

}  // namespace fw::mpeg
