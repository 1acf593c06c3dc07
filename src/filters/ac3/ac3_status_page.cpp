#include "filters/ac3/ac3_status_page.h"

#include <cstdio>

#include "common/interfaces/ac3_codec.h"
#include "platform/object/class_factory.h"

namespace fw::ac3 {
namespace {

constexpr PropertyPage::Control kOrder[7] = {PropertyPage::kSampleRate, PropertyPage::kBitRate,
                                             PropertyPage::kByteOrder,  PropertyPage::kChannels,
                                             PropertyPage::kSurround,   PropertyPage::kFramesDecoded,
                                             PropertyPage::kDecodeErrors};
constexpr const char* kChannelTexts[8] = {"1+1 (Ch1, Ch2) %s", "1/0 (C) %s",          "2/0 (L,R) %s",
                                          "3/0 (L,C,R) %s",    "2/1 (L,R,S) %s",      "3/1 (L,C,R,S) %s",
                                          "2/2 (L,R,SL,SR) %s", "3/2 (L,C,R,SL,SR) %s"};
constexpr UINT kShow = 5;  // SW_SHOW

int Slot(PropertyPage::Control control) {
    for (int i = 0; i < 7; ++i) {
        if (kOrder[i] == control) return i;
    }
    return 0;
}

std::string Format(const char* pattern, long value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

}  // namespace

HRESULT CreateAc3StatusPage(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<PropertyPage>(outer, iid, object);
}

PropertyPage::PropertyPage(IUnknown* outer, HRESULT*) : CBasePropertyPage("PropertyPage", outer, kDialogId, kTitleId) {
    SetTitle(u"AC3 Decoder Status");
    _texts = {"Unknown", "Unknown", "Unknown", "Unknown", "Unknown", "0", "0"};
}

HRESULT PropertyPage::OnConnect(IUnknown* object) {
    if (object == nullptr) return E_POINTER;
    const HRESULT hr = object->QueryInterface(IGetSetParam::kIid, _params.ReleaseAndGetVoidAddress());
    return FAILED(hr) || !_params ? E_NOINTERFACE : S_OK;
}

HRESULT PropertyPage::OnDisconnect() {
    _timer_running = false;
    _params.Reset();
    return S_OK;
}

HRESULT PropertyPage::OnActivate() {
    _timer_running = true;
    Refresh();
    return S_OK;
}

HRESULT PropertyPage::Show(UINT command) {
    _visible = command == kShow || command == 1 || command == 8;
    return CBasePropertyPage::Show(command);
}

int PropertyPage::OnTimer(int timer_id) {
    if (timer_id == kTimerId && _visible && _params) Refresh();
    return 1;
}

const std::string& PropertyPage::Text(Control control) const { return _texts[Slot(control)]; }

void PropertyPage::Refresh() {
    if (!_params) return;
    LONG value = 0;
    auto& t = _texts;
    // A read has failed when GetParam answers anything but 0.
    const auto get = [&](LONG id) {
        value = 0;
        return _params->GetParam(id, &value) == 0;
    };
    get(Cmd_AudioSampleRate);
    t[Slot(kSampleRate)] = value == 0 ? "Unknown" : Format("%li Hz", long(value));
    get(Cmd_AudioBitRate);
    t[Slot(kBitRate)] = value == 0 ? "Unknown" : Format("%li kb/s", long(value / 1000));
    if (!get(Cmd_Ac3WordOrder)) t[Slot(kByteOrder)] = "Unknown";
    else t[Slot(kByteOrder)] = value == 1 ? "Intel" : (value == 0 ? "Motorola" : "Unknown");

    const bool channels_read = get(Cmd_AudioChannelMode);
    const LONG channels = value;
    const LONG mode = channels & 0x7f;
    if (!channels_read || mode >= 8) {
        t[Slot(kChannels)] = "Unknown";
    } else {
        char text[64];
        std::snprintf(text, sizeof text, kChannelTexts[mode], (channels & 0x80) ? "LFE" : "");
        t[Slot(kChannels)] = text;
    }
    if (!channels_read || channels != 2) {
        t[Slot(kSurround)] = "NA";
    } else if (!get(Cmd_Ac3SurroundMode)) {
        t[Slot(kSurround)] = "Unknown";
    } else {
        t[Slot(kSurround)] = value == 0 ? "No Indication" : value == 1 ? "No" : value == 2 ? "Yes" : "Unknown";
    }
    get(Cmd_Ac3FrameCount);
    t[Slot(kFramesDecoded)] = Format("%li", long(value));
    get(Cmd_Ac3ErrorCount);
    t[Slot(kDecodeErrors)] = Format("%li", long(value));
}

}  // namespace fw::ac3
