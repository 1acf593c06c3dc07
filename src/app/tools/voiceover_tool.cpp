/*
 * Runs the toolbox panel through which voice-over takes are started, stopped and watched.
 * InitializeSkin cuts the pictures and controls out of the skin while it is loaded; Activate then
 * arms the recorder and starts the timer. A tick reads the recorder's state afresh, so the status
 * picture, the input meter and the auto-stop follow the recorder and not a copy kept here.
 * OnRecordButton turns a press, an auto-stop or leaving the tool during a take into the matching
 * command. The count-down sleeps on the calling thread and holds back the status display through a
 * shared flag.
 */
#include "app/tools/voiceover_tool.h"

#include <algorithm>

#include "app/foundation/settings.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/player_panel.h"
#include "app/uikit/fonts.h"
#include "app/uikit/ui_colors.h"
#include "common/bitmap/dib_section.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr uint32_t kFrameKey = 0x00FF00;
constexpr uint32_t kStatusKey = 0x00FFFF;        // RGB(255, 255, 0)
constexpr uint32_t kRecordKey = 0xFF0A00;        // RGB(0, 10, 255)
constexpr uint32_t kSliderKey = 0x0000FF;        // RGB(255, 0, 0)
constexpr uint32_t kSliderThumbKey = 0xFF1400;   // RGB(0, 20, 255)
constexpr uint32_t kMeterKey = 0xFF00FF;         // RGB(255, 0, 255)
// The colour table's entries the four status texts are drawn in: standby lit, standby unlit,
// recording lit, recording unlit.
constexpr uint32_t kStandbyLitInk = 0x00001E, kUnlitInk = 0x00DC00, kRecordingLitInk = 0x005000;
// In a period of 1600 ms the picture is lit for the first 1400 ms and unlit for the last 200 ms,
// which is about two ticks of the 100 ms timer.
constexpr int kBlinkPeriodMs = 1600, kLitMs = 1400;
constexpr uint32_t kAutoStopWaitMs = 500;
constexpr int kFirstFontHeight = 23;

ClipList* MovieList() {
    return Movie::GetCurrentClipList();
}

Timecode MoviePosition() {
    PlayerPanel* player = GetPlayerPanel();
    return player ? player->GetPosition() : Timecode(0);
}

bool VoiceoverClipAt(Timecode position) {
    ClipList* list = MovieList();
    return list && list->FindClipAt(position, VoiceoverRecorder::kVoiceoverTrack) != nullptr;
}

// A skin image by its layer's name, at the layer's own bounds.
bool LoadNamedImage(Skin& skin, const char* name, Dib& image) {
    // A missing layer ends this before the image is fetched. InitializeSkin ignores the result for
    // its pictures, so a skin lacking one of these layers still loads.
    RECT bounds{};
    return skin.GetLayerBounds(name, bounds) && skin.GetLayerImage(name, image, bounds, 24, false);
}

}  // namespace

VoiceoverRecorderTool::VoiceoverRecorderTool() = default;

VoiceoverRecorderTool::~VoiceoverRecorderTool() {
    if (_timer && m_hWnd) KillTimer(kTimer);
}

BOOL VoiceoverRecorderTool::Create(CWnd* parent, int x, int y) {
    return Tool::Create(kWindowId, "Voiceover Tool", parent, x, y);
}

// Copies the source picture into a DIB section, which GDI can draw text on, and copies the
// lettered result back into target. The source stays unlettered, so one picture can serve several
// texts: the off picture is used for standby, recording and the no-input message.
bool VoiceoverRecorderTool::ComposeStatus(Dib& target, const Dib& source, const std::string& text, uint32_t colour_key) {
    if (!source.IsValid() || !target.Create(source.Width(), source.Height(), 24)) return false;
    DibSection section;
    if (!section.CreateDIBSection(source.Width(), source.Height(), 24)) return false;
    section.Copy(&source, nullptr, nullptr, true);
    {
        DibSectionDC dc(&section);
        // A margin of 6 pixels, with the box moved down by 4: a 100 by 40 picture gives left 6,
        // top 10, right 94, bottom 38.
        RECT area{6, 6 + 4, source.Width() - 6, source.Height() - 6 + 4};
        CFont* font = GetFonts() ? GetFonts()->FitBoldFont(text, area, kFirstFontHeight, false) : nullptr;
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        dc.SetBkMode(TRANSPARENT);
        Ui* ui = GetUi();
        dc.SetTextColor(ui ? ui->ColorOf(colour_key) : RGB(255, 255, 255));
        dc.DrawText(text, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        // The old font goes back before the DC is destroyed, so the fitted font is not left
        // selected in it. The DC's scope ends before the section's pixels are read below.
        if (old) dc.SelectObject(old);
    }
    target.Copy(&section, nullptr, nullptr, true);
    return true;
}

// Pictures and controls are taken while the skin is loaded, so FreeSkin comes last, and the
// failures after loading free the skin too.
bool VoiceoverRecorderTool::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("VoiceoverRecorderTool::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!Tool::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    static const char* const kCountdownNames[] = {"Countdown 1", "Countdown 2", "Countdown 3"};
    // Index 0 holds the picture for 1 and index 2 the one for 3; Countdown reads them from the
    // back.
    for (size_t i = 0; i < _countdown_images.size(); ++i) LoadNamedImage(_skin, kCountdownNames[i], _countdown_images[i]);
    LoadNamedImage(_skin, "Off", _off_image);
    LoadNamedImage(_skin, "Standby", _standby_image);
    LoadNamedImage(_skin, "Recording", _recording_image);
    const std::string standby = AString::LoadResourceString(ids::kVoiceoverStandby);
    const std::string recording = AString::LoadResourceString(ids::kVoiceoverRecording);
    ComposeStatus(_status_images[kStandbyUnlit], _off_image, standby, kUnlitInk);
    ComposeStatus(_status_images[kStandbyLit], _standby_image, standby, kStandbyLitInk);
    ComposeStatus(_status_images[kRecordingUnlit], _off_image, recording, kUnlitInk);
    ComposeStatus(_status_images[kRecordingLit], _recording_image, recording, kRecordingLitInk);
    // The fitted font has served its purpose once the four texts are part of their pictures; later
    // blinking just swaps pictures.
    if (Fonts* fonts = GetFonts()) fonts->ReleaseFitBoldFont();
    GetWindowReference(kStatusKey, _status_rect);

    _record_button.CreateFromSkin(DibButton::kCheckable, kRecordButton, ids::kVoiceoverRecordCaption, this, _skin,
                                  kFrameKey, kRecordKey, &_background_image, DibButton::kNoOffset, false, false);
    _record_button.RenderTwoTexts(AString::LoadResourceString(ids::kVoiceoverRecordButton),
                                  AString::LoadResourceString(ids::kVoiceoverStopButton));
    // The slider is the one control here whose failure ends the set-up; the button's and the
    // meter's results are not looked at.
    if (!_level_slider.CreateFromSkin(kLevelSlider, this, _skin, kSliderKey, kSliderThumbKey, true, false, false,
                                      nullptr)) {
        TracePrintf("VoiceoverRecorderTool::InitializeSkin - Failed to load skin\n");
        FreeSkin();
        return false;
    }
    // Positions run from 0 to 1000. The range is set before the recorder's level is shown, so that
    // the level is placed on this scale.
    _level_slider.SetRange(0, 1000);
    if (VoiceoverRecorder* recorder = GetVoiceoverRecorder()) _level_slider.SetPos(recorder->GetRecordLevel());
    _input_meter.CreateFromSkin(_skin, kMeterKey, this, 0, 0, false, 0);
    _input_meter.SetRange(0, 100);
    _input_meter.SetPos(0);
    Commands().On(kRecordButton, [this] { OnRecordButton(); });
    FreeSkin();
    return true;
}

// Showing the tool arms the recorder and leaving it disarms it. Arming is tried afresh at each
// showing, so an input connected in the meantime is picked up by leaving the tool and coming back.
void VoiceoverRecorderTool::Activate(bool active, bool following) {
    CWaitCursor wait;
    Tool::Activate(active, following);
    // Paints the panel now, so that it is on screen before the recorder is armed.
    if (m_hWnd) UpdateWindow();
    VoiceoverRecorder* recorder = GetVoiceoverRecorder();
    if (active) {
        if (m_hWnd) _timer = SetTimer(kTimer, kTimerMs);
        // Without an input the recorder stays off, and the status display says why.
        _no_input_text = recorder && !recorder->Arm() ? recorder->GetLastError() : std::string();
        if (!_no_input_text.empty()) {
            ComposeStatus(_no_input_image, _off_image, _no_input_text, kUnlitInk);
            if (Fonts* fonts = GetFonts()) fonts->ReleaseFitBoldFont();
        }
        UpdateDisplay();
        // Forgetting the shown type makes UpdateStatus draw even if the type is the same as
        // before. This matters for the no-input message, whose picture may have been composed anew
        // under the same type.
        _status_shown = kNoStatus;
        UpdateStatus(true);
        return;
    }
    if (_timer && m_hWnd) KillTimer(kTimer);
    _timer = 0;
    // A running take is stopped before disarming. The stop path of OnRecordButton arms the
    // recorder again, so Disarm has to come after it; the other way round the recorder would stay
    // armed with the tool hidden.
    if (recorder && recorder->GetState() == VoiceoverRecorder::kRecording) OnRecordButton();
    if (recorder) recorder->Disarm();
}

bool VoiceoverRecorderTool::IsBlocked() const {
    VoiceoverRecorder* recorder = GetVoiceoverRecorder();
    // Without a recorder the state counts as off. In the ready, busy and recording states the
    // answer is false whatever lies at the position; meeting a clip during a take is OnTick's
    // business.
    const int state = recorder ? recorder->GetState() : VoiceoverRecorder::kOff;
    return (state == VoiceoverRecorder::kOff || state == VoiceoverRecorder::kArmed) && VoiceoverClipAt(MoviePosition());
}

void VoiceoverRecorderTool::UpdateDisplay() {
    ClipList* list = MovieList();
    // Recording needs a free spot, a movie of non-zero length and an input that could be armed.
    const bool enable = !IsBlocked() && list && list->GetDuration() != 0 && _no_input_text.empty();
    if (_record_button.m_hWnd) _record_button.EnableWindow(enable);
}

void VoiceoverRecorderTool::Refresh() {
    // No timer means that the tool is not active, so there is nothing to bring up to date.
    if (!_timer) return;
    UpdateButton();
    UpdateStatus(true);
}

void VoiceoverRecorderTool::UpdateButton() {
    VoiceoverRecorder* recorder = GetVoiceoverRecorder();
    if (!recorder || !_record_button.m_hWnd) return;
    switch (recorder->GetState()) {
        case VoiceoverRecorder::kReady:
        case VoiceoverRecorder::kBusy:
            // Between the press and the actual recording the button looks pressed but takes no
            // clicks, so a second press cannot arrive while the take is being set up.
            _record_button.EnableWindow(FALSE);
            _record_button.SetChecked(true);
            break;
        case VoiceoverRecorder::kRecording:
            _record_button.EnableWindow(TRUE);
            _record_button.SetChecked(true);
            break;
        case VoiceoverRecorder::kOff:
        case VoiceoverRecorder::kArmed:
            _record_button.EnableWindow(TRUE);
            _record_button.SetChecked(false);
            break;
        default: break;
    }
}

void VoiceoverRecorderTool::UpdateStatus(bool forced) {
    // The count-down's numbers occupy the same rectangle and would be painted over.
    if (_counting_down) return;
    VoiceoverRecorder* recorder = GetVoiceoverRecorder();
    // A forced call shows the lit picture whatever the clock says. Otherwise the phase comes from
    // the system tick: 3100 % 1600 is 1500, so unlit; 3300 % 1600 is 100, so lit.
    const bool lit = forced || GetTickCount() % kBlinkPeriodMs < kLitMs;
    int type = kRecordingUnlit;
    switch (recorder ? recorder->GetState() : VoiceoverRecorder::kOff) {
        case VoiceoverRecorder::kReady:
        case VoiceoverRecorder::kBusy: type = lit ? kStandbyLit : kStandbyUnlit; break;
        case VoiceoverRecorder::kRecording: type = lit ? kRecordingLit : kRecordingUnlit; break;
        default: type = _no_input_text.empty() ? kRecordingUnlit : kNoInput; break;
    }
    // Ticks arrive far more often than the picture changes; drawing just the changes avoids
    // needless repainting.
    if (type == _status_shown) return;
    _status_shown = type;
    DrawStatus(StatusImage(type));
}

const Dib& VoiceoverRecorderTool::StatusImage(int type) const {
    static const Dib kNone;
    // kNoInput is 5 and lies above kNoStatus, so it is tested before the range check, which would
    // otherwise turn it into the empty picture.
    if (type == kNoInput) return _no_input_image;
    return type >= 0 && type < kNoStatus ? _status_images[static_cast<size_t>(type)] : kNone;
}

void VoiceoverRecorderTool::DrawStatus(const Dib& image, CDC* dc) {
    if (!m_hWnd || !image.IsValid()) return;
    // A DC is passed in while the background is being erased; without one the picture goes
    // straight to the client area.
    if (dc) {
        image.Draw(dc, &_status_rect);
        return;
    }
    CClientDC client(this);
    image.Draw(&client, &_status_rect);
}

// Shows 3, 2 and 1 for 1000, 1000 and 500 ms, so the caller is held for 2.5 seconds. No messages
// are handled here during the sleeps, which is why the numbers are drawn directly and not by
// invalidating the window.
void VoiceoverRecorderTool::Countdown() {
    _counting_down = 1;
    static const uint32_t kWaits[] = {1000, 1000, 500};
    for (int i = 0; i < 3; ++i) {
        DrawStatus(_countdown_images[static_cast<size_t>(2 - i)]);
        Clock::SleepMs(kWaits[i]);
    }
    _counting_down = 0;
}

void VoiceoverRecorderTool::SetLevelSlider(int32_t level) {
    if (_level_slider.m_hWnd) _level_slider.SetPos(level);
}

void VoiceoverRecorderTool::OnRecordButton() {
    VoiceoverRecorder* recorder = GetVoiceoverRecorder();
    if (!recorder) return;
    // The preview mode decides between stop and start, not the button's own check mark.
    if (recorder->GetPreviewMode() == VoiceoverRecorder::kRecordingPreview) {
        _record_button.SetChecked(false);
        // Repaints the button at once, so the press is visible before the command starts its work.
        _record_button.UpdateWindow();
        VoiceoverStopCommand().Execute();
        recorder->Arm();
        return;
    }
    _record_button.SetChecked(true);
    _record_button.UpdateWindow();
    VoiceoverRecordCommand().Execute();
}

void VoiceoverRecorderTool::OnTick() {
    VoiceoverRecorder* recorder = GetVoiceoverRecorder();
    if (recorder && recorder->GetState() == VoiceoverRecorder::kRecording) {
        const Timecode p = MoviePosition();
        ClipList* list = MovieList();
        // The last frame's position: a movie of 300 frames stops the take at 299. Without a clip
        // list the limit is 0, which ends the take on this tick.
        const Timecode last = list ? list->GetDuration().GetValue() - 1 : 0;
        if (p >= last || VoiceoverClipAt(p)) {
            // Holds the UI thread for half a second before the take is stopped; the status and the
            // meter stand still meanwhile.
            Clock::SleepMs(kAutoStopWaitMs);
            OnRecordButton();
        }
    }
    UpdateStatus(false);
    if (_input_meter.m_hWnd) {
        _input_meter.SetPos(recorder ? recorder->GetLevel() : 0);
        _input_meter.UpdateWindow();
    }
}

void VoiceoverRecorderTool::OnTimer(UINT_PTR id) {
    if (id == kTimer) {
        OnTick();
        return;
    }
    Tool::OnTimer(id);
}

BOOL VoiceoverRecorderTool::OnEraseBkgnd(CDC* dc) {
    Tool::OnEraseBkgnd(dc);
    // The erased background has wiped the picture, so the shown type no longer holds. UpdateStatus
    // then chooses the type afresh, and the same picture is drawn into the DC of this erase.
    _status_shown = kNoStatus;
    UpdateStatus(false);
    // The background covers the display: the picture goes on top of it in the same drawing.
    if (!_counting_down) DrawStatus(StatusImage(_status_shown), dc);
    return TRUE;
}

std::string VoiceoverRecorderTool::ToolTipText(HWND control) {
    if (::GetDlgCtrlID(control) != static_cast<int>(kRecordButton)) return Tool::ToolTipText(control);
    // The button's control id doubles as the id of its normal tip. That tip is also used for a
    // disabled button that is not blocked, for instance in an empty movie.
    UINT id = kRecordButton;
    if (_record_button.IsWindowEnabled())
        id = _record_button.IsChecked() ? ids::kVoiceoverStopTip : kRecordButton;
    else
        id = IsBlocked() ? ids::kVoiceoverBlockedTip : kRecordButton;
    return AString::LoadResourceString(id);
}

LRESULT VoiceoverRecorderTool::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // The slider sends its id in wparam and its new position in lparam; the level is changed
    // through a command.
    if (message == MSG_SLIDER_MOVED && wparam == kLevelSlider) {
        VoiceoverVolumeCommand(static_cast<int32_t>(lparam)).Execute();
        return 0;
    }
    return Tool::WindowProc(message, wparam, lparam);
}

std::unique_ptr<Tool> CreateVoiceoverTool(CWnd* toolbox, int x, int y) {
    auto tool = std::make_unique<VoiceoverRecorderTool>();
    // On failure the unique_ptr destroys the half-made tool and the caller gets null.
    if (!tool->Create(toolbox, x, y)) return nullptr;
    return tool;
}

}  // namespace fw
