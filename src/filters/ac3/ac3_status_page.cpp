/*
 * A property page that shows what the decoder reports about its stream. OnConnect fetches the
 * decoder's IGetSetParam, OnActivate starts a timer, and each timer message makes Refresh read the
 * values again and rewrite the dialog's texts. Nothing is kept between refreshes but the interface
 * and the timer state, and the page only reads parameters.
 */
#include "filters/ac3/ac3_status_page.h"

#include <cstdio>

#include "common/interfaces/ac3_codec.h"
#include "platform/object/class_factory.h"
#include "platform/ui/messages.h"
#include "platform/ui/wnd.h"

namespace fw::ac3 {
namespace {

// The decoder module's own resource library, which holds the page's dialog and title.
constexpr const char* kResourceLibrary = "Ac3SoundDecoder";

// Indexed by the channel mode, 0 to 7, so the order matters. Each %s takes "LFE" or nothing.
constexpr const char* kChannelTexts[8] = {"1+1 (Ch1, Ch2) %s", "1/0 (C) %s",          "2/0 (L,R) %s",
                                          "3/0 (L,C,R) %s",    "2/1 (L,R,S) %s",      "3/1 (L,C,R,S) %s",
                                          "2/2 (L,R,SL,SR) %s", "3/2 (L,C,R,SL,SR) %s"};

// The pattern must hold one conversion for a long, such as %li; text beyond 63 characters is cut
// off.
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
    SetResourceLibrary(kResourceLibrary);
}

HRESULT PropertyPage::OnConnect(IUnknown* object) {
    if (object == nullptr) return E_POINTER;
    const HRESULT hr = object->QueryInterface(IGetSetParam::kIid, _params.ReleaseAndGetVoidAddress());
    // Whatever the query's failure was, the caller sees E_NOINTERFACE.
    return FAILED(hr) || !_params ? E_NOINTERFACE : S_OK;
}

void PropertyPage::StopTimer() {
    if (m_hwnd) ::KillTimer(m_hwnd, kTimerId);
    _timer_running = false;
}

HRESULT PropertyPage::OnDisconnect() {
    // The timer stops before the interface is released. OnDeactivate may have stopped it already;
    // a second call does no harm.
    StopTimer();
    _params.Reset();
    return S_OK;
}

HRESULT PropertyPage::OnActivate() {
    // Static texts and group boxes are built into the windowing layer: there are no control classes
    // to load first.
    _timer_running = ::SetTimer(m_hwnd, kTimerId, kRefreshMilliseconds, nullptr) != 0;
    // Fills the page at once, since the first timer message comes only after a full interval.
    Refresh();
    return S_OK;
}

HRESULT PropertyPage::OnDeactivate() {
    // The window and its timer go away together.
    StopTimer();
    return S_OK;
}

INT_PTR PropertyPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_TIMER) {
        // A hidden page skips the reads but keeps its timer, so it catches up at the first tick
        // after it is shown.
        if (::IsWindowVisible(hwnd) && _params) Refresh();
        return 1;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, message, wparam, lparam);
}

std::string PropertyPage::Text(Control control) const {
    return m_hwnd ? ::GetWindowText(::GetDlgItem(m_hwnd, control)) : std::string();
}

void PropertyPage::Refresh() {
    if (!_params || !m_hwnd) return;
    const auto show = [this](Control control, const std::string& text) {
        ::SetWindowText(::GetDlgItem(m_hwnd, control), text);
    };
    LONG value = 0;
    // A read has failed when GetParam answers anything but 0.
    const auto get = [&](LONG id) {
        // Cleared first, so that a failed read which leaves it alone shows as 0 and not as the
        // previous parameter's value.
        value = 0;
        return _params->GetParam(id, &value) == 0;
    };
    get(Cmd_AudioSampleRate);
    show(kSampleRate, value == 0 ? "Unknown" : Format("%li Hz", long(value)));
    get(Cmd_AudioBitRate);
    // Whole thousands of bits per second: 448000 shows as 448 kb/s.
    show(kBitRate, value == 0 ? "Unknown" : Format("%li kb/s", long(value / 1000)));
    if (!get(Cmd_Ac3WordOrder)) show(kByteOrder, "Unknown");
    else show(kByteOrder, value == 1 ? "Intel" : (value == 0 ? "Motorola" : "Unknown"));

    const bool channels_read = get(Cmd_AudioChannelMode);
    const LONG channels = value;
    // The low seven bits are the mode and bit 7 is the LFE flag: 0x87 gives mode 7 and shows "3/2
    // (L,C,R,SL,SR) LFE".
    const LONG mode = channels & 0x7f;
    if (!channels_read || mode >= 8) {
        show(kChannels, "Unknown");
    } else {
        char text[64];
        std::snprintf(text, sizeof text, kChannelTexts[mode], (channels & 0x80) ? "LFE" : "");
        show(kChannels, text);
    }
    // The surround flag only means something for a 2/0 stream without LFE.
    if (!channels_read || channels != 2) {
        show(kSurround, "NA");
    } else if (!get(Cmd_Ac3SurroundMode)) {
        show(kSurround, "Unknown");
    } else {
        show(kSurround, value == 0 ? "No Indication" : value == 1 ? "No" : value == 2 ? "Yes" : "Unknown");
    }
    get(Cmd_Ac3FrameCount);
    show(kFramesDecoded, Format("%li", long(value)));
    get(Cmd_Ac3ErrorCount);
    show(kDecodeErrors, Format("%li", long(value)));
}

}  // namespace fw::ac3
