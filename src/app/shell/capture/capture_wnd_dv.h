#pragma once

#include <cstdint>
#include <memory>

#include "app/shell/capture/capture_wnd.h"
#include "app/shell/capture/space_gauge.h"

namespace fw {

class CamcorderCtrl;

// The capture window of DV camcorders: the camcorder's remote control beside the capture drive's
// meter. A capture from tape first rolls the tape until its time code moves, and ends when the tape
// stops; a preview capture also ends when the time code jumps against the clock, as its scenes must
// be found again on the tape by their time codes.
class CaptureWndDV : public CaptureWnd {
public:
    static constexpr UINT kWindowId = 10023;
    static constexpr uint32_t kCamcorderKey = 0x00FFFF, kSpaceGaugeKey = 0x0AFFFF;
    // Frames the time code must move before a capture starts: 20, or 70 with an MPEG signal.
    static constexpr int kRollFrames = 20, kRollFramesMpeg = 70;
    static constexpr int kRollTimeoutMs = 5000;
    // The most the time code may drift against the clock before a preview capture ends.
    static constexpr int kMaxTimecodeJump = 100;

    CaptureWndDV();
    ~CaptureWndDV() override;

    BOOL Create(CWnd* parent, int x, int y) override;
    bool InitializeSkin() override;
    void Deactivate(bool reopen_album) override;
    void StopCapture() override;
    void SetCaptureFile(const std::string& path) override;
    void InitializeDevice() override;
    bool InitializeForCapture() override;
    void SetBusy(bool busy) override;
    bool IsCaptureDone() override;

    // The time-code test of a preview capture, given the tape's time code and the clock in
    // milliseconds: true when the capture must end.
    bool TimecodeJumped(int32_t timecode, uint32_t now_ms);
    CamcorderCtrl* GetCamcorder() { return _camcorder.get(); }
    SpaceGauge* GetSpaceGauge() { return _space_gauge.get(); }

private:
    std::unique_ptr<CamcorderCtrl> _camcorder;
    std::unique_ptr<SpaceGauge> _space_gauge;
    POINT _camcorder_pos{};
    POINT _space_gauge_pos{};
    uint32_t _last_time = 0;
    int32_t _last_timecode = 0;
};

}  // namespace fw
