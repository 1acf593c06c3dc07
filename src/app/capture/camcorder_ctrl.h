#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "app/foundation/timecode.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/skinned_window.h"
#include "app/uikit/video_reels.h"
#include "platform/object/ref_ptr.h"
#include "common/bitmap/xbitmap.h"

namespace fw {

class Capturer;

// The remote control of a tape camcorder or deck: eight transport buttons, the deck's time code, a
// text and an icon for the transport state, and tape reels that turn with it. It sends transport
// commands to the application's tape deck and polls the deck's status on a worker of its own every
// 100 ms; a 100 ms timer redraws state and time code from the last status polled. The capture
// window reads the polled status through it.
//
// The worker and the UI thread share the polled status under a lock; the worker is always joined
// before the control goes.
class CamcorderCtrl : public SkinnedWnd {
public:
    static constexpr UINT kControlId = 10021;
    static constexpr UINT_PTR kTimer = 3039;
    static constexpr UINT kStop = 2485, kPlay = 2484, kPause = 2486, kRewind = 2487, kFastForward = 2488;
    static constexpr UINT kRecord = 2489, kStepBack = 2490, kStepForward = 2491;
    // Time codes beyond this many frames either way show no text.
    static constexpr int32_t kTimecodeLimit = 252000;

    CamcorderCtrl();
    ~CamcorderCtrl() override;

    BOOL Create(CWnd* parent, int x, int y, uint32_t skin_id);
    BOOL CreateFromSkin(CWnd* parent, Skin& skin, uint32_t origin_key, uint32_t control_key,
                        uint32_t skin_id);
    using SkinnedWnd::Create;
    bool InitializeSkin() override;

    // Starts (and stops) the 100 ms timer and the status worker.
    void SetPolling(bool on);
    bool IsPolling() const { return _running.load(); }
    void SetForwardStatus(bool forward) { _forward.exchange(forward); }
    // Disables every button while busy.
    void SetBusy(bool busy);
    // The last polled state and time code, or the deck's own while the worker does not run.
    int GetStatus(Timecode* timecode);
    Timecode GetTimecode();

    // What a transport button sends: fast forward while playing cues, rewind while playing reviews.
    static int CommandFor(int command, int current_state);
    // Sends a button's command to the deck, as a click does.
    void SendTransportCommand(int command);
    // The time code as the control shows it: empty beyond the limit; a negative one without its sign.
    static std::string TimecodeText(Timecode timecode, bool* negative);
    // The state icon of a deck state (0 stop ... 9 record pause).
    static int IconOfState(int state);
    int ShownState() const { return _shown_state; }
    // The time code the control shows now.
    const std::string& ShownTimecode() const { return _shown_timecode; }
    // Where the time code is drawn, in the control's client area.
    const RECT& TimecodeRect() const { return _timecode_rect; }

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void OnTimer(UINT_PTR id) override;
    void OnPaint() override;
    std::string ToolTipText(HWND control) override;
    void OnDestroy() override;

private:
    void WorkerMain();
    void Refresh(CDC* dc);
    void UpdateButtons();
    // Centres the shown transport buttons across the control: a deck that cannot eject hides the
    // last one, and the others would stand off to one side.
    void CentreButtonRow();
    // Restores the background under `rect` and draws `text` there, transparent, with DrawText's
    // `format`.
    void DrawText(CDC* dc, const RECT& rect, const std::string& text, CFont* font, COLORREF colour, UINT format);

    std::array<DibButton, 8> _buttons;
    std::array<XBitmap, 10> _icons;
    uint32_t _skin_id = 0;
    int _shown_state = 0;
    std::string _shown_timecode;
    UINT_PTR _timer = 0;
    VideoReelsCtrl _reels{100};
    RefPtr<Capturer> _callback;  // under _lock: the worker reads it while the owner may change it
    std::atomic<bool> _forward{false};
    std::mutex _lock;
    Timecode _polled_timecode = 0;
    int _polled_state = 0;
    std::atomic<bool> _stop{true};
    std::atomic<bool> _running{false};
    std::thread _worker;
    RECT _timecode_rect{}, _state_rect{}, _icon_rect{}, _reels_rect{};
    std::array<RECT, 8> _button_places{};  // where the skin puts each button
};

}  // namespace fw
