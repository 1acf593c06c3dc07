/*
 * Runs a capture from a DV camcorder by adding a remote control and a disk space gauge to the base
 * capture window. InitializeSkin records where the two children belong, and Create places them
 * there. InitializeDevice starts both and Deactivate stops both. For a capture,
 * InitializeForCapture gets the tape moving and clears the time code history, IsCaptureDone then
 * reads the deck state and time code through the remote control, and StopCapture halts the deck.
 * The children may be null, so methods outside Create test them before use.
 */
#include "app/shell/capture/capture_wnd_dv.h"

#include <cstdlib>

#include "app/albums/tape_album.h"
#include "app/capture/camcorder_ctrl.h"
#include "app/capture/capturer.h"
#include "app/capture/deck.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/foundation/timecode.h"
#include "app/foundation/trace_log.h"
#include "app/model/source_tape.h"
#include "platform/system/clock.h"
#include "resources/skin_ids.h"
#include "resources/string_ids.h"

namespace fw {

CaptureWndDV::CaptureWndDV() = default;

CaptureWndDV::~CaptureWndDV() {
    // Shutdown is needed only while a window exists. Called from a destructor, it cannot reach an
    // override in a further derived class.
    if (GetSafeHwnd())
        Shutdown();
}

bool CaptureWndDV::InitializeSkin() {
    if (!LoadSkin(ids::kSkinCaptureDv)) {
        TracePrintf("CaptureWndDV::InitializeSkin - Failed to load skin\n");
        return false;
    }
    SkinnedWnd::InitializeSkin();
    // The positions are copied out of the skin before FreeSkin. A mark missing from the skin
    // leaves its position unchanged, which is 0,0 at first.
    RECT rect{};
    if (GetWindowReference(kCamcorderKey, rect))
        _camcorder_pos = POINT{rect.left, rect.top};
    if (GetWindowReference(kSpaceGaugeKey, rect))
        _space_gauge_pos = POINT{rect.left, rect.top};
    FreeSkin();
    return true;
}

BOOL CaptureWndDV::Create(CWnd* parent, int x, int y) {
    if (!CaptureWnd::Create(kWindowId, "CaptureWndDV", parent, x, y)) {
        TracePrintf("CaptureWndDV::Create - Failed to create window\n");
        return FALSE;
    }
    _camcorder = std::make_unique<CamcorderCtrl>();
    _space_gauge = std::make_unique<SpaceGauge>(*this);
    if (!_camcorder->Create(this, _camcorder_pos.x, _camcorder_pos.y, ids::kSkinCamcorder)) {
        TracePrintf("CaptureWndDV::Create - Failed to create Camcorder\n");
        return FALSE;
    }
    if (!_space_gauge->Create(this, _space_gauge_pos)) {
        TracePrintf("CaptureWndDV::Create - Failed to create SpaceGauge\n");
        return FALSE;
    }
    _camcorder->ShowWindow(SW_SHOW);
    _space_gauge->ShowWindow(SW_SHOW);
    return TRUE;
}

void CaptureWndDV::Deactivate(bool reopen_album) {
    TracePrintf("CaptureWndDV::Deactivate() START\n");
    // The children go quiet before the base class deactivates, in reverse of InitializeDevice,
    // where the base goes first.
    if (_space_gauge)
        _space_gauge->Activate(false);
    TracePrintf("CaptureWndDV::Deactivate() after _space_gauge->Activate(FALSE) \n");
    if (_camcorder)
        _camcorder->SetPolling(false);
    TracePrintf("CaptureWndDV::Deactivate() after _camcorder->Activate(FALSE) \n");
    CaptureWnd::Deactivate(reopen_album);
    TracePrintf("CaptureWndDV::Deactivate() STOP\n");
}

void CaptureWndDV::StopCapture() {
    CaptureWnd::StopCapture();
    if (_camcorder)
        _camcorder->SetForwardStatus(false);
    if (Deck* deck = GetDeck(false, false))
        deck->Execute(Deck::kStop);
}

void CaptureWndDV::SetCaptureFile(const std::string& path) {
    CaptureWnd::SetCaptureFile(path);
}

void CaptureWndDV::InitializeDevice() {
    CaptureWnd::InitializeDevice();
    if (_space_gauge)
        _space_gauge->Activate(true);
    if (_camcorder)
        _camcorder->SetPolling(true);
}

void CaptureWndDV::SetBusy(bool busy) {
    CaptureWnd::SetBusy(busy);
    if (_camcorder)
        _camcorder->SetBusy(busy);
    if (_space_gauge)
        _space_gauge->SetBusy(busy);
}

bool CaptureWndDV::InitializeForCapture() {
    if (!CaptureWnd::InitializeForCapture())
        return false;
    // Any other kind of deck, or none, skips the tape handling, and the capture is still allowed
    // to start.
    auto* deck = dynamic_cast<DvDeck*>(GetDeck(false, false));
    if (deck) {
        if (TapeAlbum* album = TapeAlbum::GetTapeAlbum())
            if (SourceTape* tape = album->GetSourceTape()) {
                Settings* settings = GetSettings();
                tape->SetFlags(SourceTape::kPalCapture, settings && settings->GetVideoStandard() != 0);
                tape->SetFlags(SourceTape::kDropFrame, deck->IsDropFrameTimecode());
            }
        if (!deck->IsCamera(true)) {
            Timecode counter = 0;
            int state = 0;
            deck->GetStatus(&counter, &state, 0);
            TracePrintf("CaptureWndDV::InitializeForCapture(): counter=%d, state=%d\n", counter.GetValue(),
                        state);
            // A deck in states 4 to 7 is stopped and given half a second. The state is then set by
            // hand rather than read again, so the test below goes on to play.
            if (state >= 4 && state <= 7) {
                deck->Execute(Deck::kStop);
                ::Sleep(500);
                state = Deck::kStop;
            }
            if (state == 0 || state == Deck::kStop || state == Deck::kPause) {
                if (_camcorder)
                    _camcorder->SetForwardStatus(true);
                TracePrintf("CaptureWndDV::InitializeForCapture(): Playing before capture\n");
                deck->Execute(Deck::kPlay);
                ::Sleep(1000);
                deck->GetStatus(&counter, &state, 0);
                // The target counts from the reading taken one second after play. A counter of
                // 1000 must reach 1020, or 1070 with an MPEG stream.
                const int32_t target =
                    counter.GetValue() + (deck->IsMpegStream() ? kRollFramesMpeg : kRollFrames);
                const uint32_t start = ::timeGetTime();
                bool timed_out = false;
                while (counter.GetValue() < target) {
                    deck->GetStatus(&counter, &state, 0);
                    ::Sleep(100);
                    // Unsigned subtraction keeps the wait correct when the millisecond clock
                    // wraps. A timeout is only logged; the method still returns true. The calling
                    // thread is blocked throughout.
                    if (::timeGetTime() - start > static_cast<uint32_t>(kRollTimeoutMs)) {
                        timed_out = true;
                        break;
                    }
                }
                ::Sleep(200);
                if (timed_out)
                    TracePrintf(
                        "CaptureWndDV::InitializeForCapture(): Timed out while waiting for timecode to "
                        "change!\n");
            }
        }
    }
    // Zero marks the history as empty, so the first time code of the new capture becomes the
    // baseline and is not compared with the previous capture.
    _last_timecode = 0;
    _last_time = 0;
    return true;
}

bool CaptureWndDV::TimecodeJumped(int32_t timecode, uint32_t now_ms) {
    // A zero time code counts as no reading and leaves the history alone, so the next reading is
    // measured from the last one that was not zero.
    if (timecode == 0)
        return false;
    Settings* settings = GetSettings();
    const int fps = settings && settings->GetVideoStandard() == 0 ? 30 : 25;
    const bool first = _last_time == 0;
    // Clock time becomes frames: 500 ms is 15 frames at 30 fps. The 64-bit product matters on the
    // first call, when the whole clock value is multiplied.
    const int32_t elapsed = static_cast<int32_t>(static_cast<int64_t>(now_ms - _last_time) * fps / 1000);
    const int32_t difference = timecode - _last_timecode;
    _last_time = now_ms;
    _last_timecode = timecode;
    // The history is already updated here, so an unchanged time code still moves the clock
    // baseline forward.
    if (first || difference == 0)
        return false;
    // With 15 frames elapsed, a step of 115 still passes (115 - 15 = 100), while 116 ends the
    // capture. Backward jumps count too, through the absolute value.
    if (std::abs(difference - elapsed) <= kMaxTimecodeJump)
        return false;
    TracePrintf(
        "CaptureWndDV::IsCaptureDone(): Stopping capture due to discontinuous timecode: tc_dif=%d, "
        "time_dif=%d\n",
        difference, elapsed);
    SetStopReason(AString::LoadResourceString(ids::kCaptureStoppedByTimecode));
    return true;
}

bool CaptureWndDV::IsCaptureDone() {
    if (CaptureWnd::IsCaptureDone())
        return true;
    Timecode timecode = 0;
    // Without a remote control, the state and time code stay 0, which neither reads as a stopped
    // tape nor triggers the jump test.
    const int state = _camcorder ? _camcorder->GetStatus(&timecode) : 0;
    if (state == Deck::kStop) {
        // The tape stopped under the capture, at its end or on the camcorder: the user is told why
        // the capture is shorter than asked.
        if (GetState() == kCapturing && _stop_reason.empty())
            SetStopReason(AString::LoadResourceString(ids::kCaptureStoppedByTape));
        return true;
    }
    Capturer* capturer = GetCapturer();
    if (!capturer || !capturer->IsProxyMjpeg())
        return false;
    return TimecodeJumped(timecode.GetValue(), ::timeGetTime());
}

}  // namespace fw
