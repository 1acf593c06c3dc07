#pragma once

// The decoder's read-only status page: what the input stream is (channels, rate, bit rate, the
// surround flag, word order) and how many frames were decoded and failed. It reads everything
// through the decoder's IGetSetParam every 500 ms while it is shown; the page's window comes from
// the user-interface layer, which shows the texts of the controls below.

#include <array>
#include <string>

#include "common/codec/params.h"
#include "platform/graph/property_page.h"
#include "platform/object/connection.h"

namespace fw::ac3 {

HRESULT CreateAc3StatusPage(IUnknown* outer, REFIID iid, void** object);

class PropertyPage : public CBasePropertyPage {
public:
    static constexpr int kDialogId = 107;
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
    HRESULT Show(UINT command) override;

    // The page window's timer message: refreshes when shown and connected; answers 1.
    int OnTimer(int timer_id);
    // Reads every value once and sets the controls' texts.
    void Refresh();

    bool TimerRunning() const { return _timer_running; }
    // The text a value control shows now.
    const std::string& Text(Control control) const;

private:
    ComPtr<IGetSetParam> _params;
    bool _timer_running = false;
    bool _visible = false;
    std::array<std::string, 7> _texts;
};

}  // namespace fw::ac3
