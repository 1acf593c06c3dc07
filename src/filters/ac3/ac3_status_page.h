#pragma once

// The decoder's read-only status page: what the input stream is (channels, rate, bit rate, the
// surround flag, word order) and how many frames were decoded and failed. It reads everything
// through the decoder's IGetSetParam every 500 ms while its window is shown, and writes each text
// straight into the window's controls. The page has nothing to apply.

#include <string>

#include "common/codec/params.h"
#include "platform/graph/property_page.h"
#include "platform/object/connection.h"
#include "resources/dialog_ids.h"

namespace fw::ac3 {

HRESULT CreateAc3StatusPage(IUnknown* outer, REFIID iid, void** object);

class PropertyPage : public CBasePropertyPage {
public:
    static constexpr int kDialogId = ids::kDialogAc3DecoderStatus;
    static constexpr int kTitleId = 202;
    static constexpr int kTimerId = 1;
    static constexpr int kRefreshMilliseconds = 500;
    // The value controls, in the order the refresh fills them.
    enum Control : int {
        kSampleRate = 1005, kBitRate = 1008, kByteOrder = 1019, kChannels = 1012, kSurround = 1011,
        kFramesDecoded = 1014, kDecodeErrors = 1015
    };

    PropertyPage(IUnknown* outer, HRESULT* hr);

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    // WM_TIMER refreshes when the window is visible and connected, and answers 1.
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

    // Reads every value once and writes the controls' texts; nothing without a window.
    void Refresh();

    bool TimerRunning() const { return _timer_running; }
    // The text a value control of the window shows now; empty without a window.
    std::string Text(Control control) const;

private:
    void StopTimer();

    ComPtr<IGetSetParam> _params;
    bool _timer_running = false;
};

}  // namespace fw::ac3
