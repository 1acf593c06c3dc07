/*
 * Shows a camcorder's transport as a skinned panel, with buttons, timecode, state name, icon and
 * reels, and sends button presses to the deck. While polling is on, a worker thread reads the
 * deck, pausing 100 ms between passes, and stores state and timecode under _lock; a window timer
 * redraws from that stored pair, so painting need not wait for the deck. With no worker running,
 * GetStatus reads the deck directly. InitializeSkin has to fill the rectangles and button places
 * before anything is drawn or centred, and polling must stop before the window or the object goes.
 */
#include "app/capture/camcorder_ctrl.h"

#include <algorithm>
#include <climits>

#include "app/capture/capture_manager.h"
#include "app/capture/deck.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/uikit/fonts.h"
#include "app/uikit/ui_colors.h"
#include "platform/object/module.h"
#include "platform/system/clock.h"
#include "platform/system/thread.h"

namespace fw {

namespace {

struct ButtonRow {
    UINT id;
    bool checkable;
    uint32_t key;
    int command;
};

// The order matters: _buttons and _button_places are indexed in step with this table. The kRecord
// button sends Deck::kEject, and UpdateButtons shows it only for a deck that can do that.
const ButtonRow kButtons[8] = {
    {CamcorderCtrl::kStop, true, 0xFF0000, Deck::kStop},
    {CamcorderCtrl::kPlay, true, 0xFF1400, Deck::kPlay},
    {CamcorderCtrl::kPause, true, 0xFF2800, Deck::kPause},
    {CamcorderCtrl::kRewind, true, 0xFF0A00, Deck::kRewind},
    {CamcorderCtrl::kFastForward, true, 0xFF1E00, Deck::kFastForward},
    {CamcorderCtrl::kRecord, true, 0xFF4600, Deck::kEject},
    {CamcorderCtrl::kStepBack, false, 0xFF3C00, Deck::kStepBack},
    {CamcorderCtrl::kStepForward, false, 0xFF3200, Deck::kStepForward},
};

// Indexed by IconOfState, so a layer may not move without changing the numbers there.
const char* const kIconLayers[10] = {
    "Icon Stop", "Icon Play",   "Icon Pause",   "Icon Fast Reverse", "Icon Fast Forward",
    "Icon Cue",  "Icon Review", "Icon Reverse", "Icon Record",       "Icon Record Pause"};

constexpr uint32_t kWindowKey = 0xFF00;
constexpr uint32_t kTimecodeKey = 0x000000, kStateKey = 0x0A0A0A, kIconKey = 0x0AFFFF, kReelsKey = 0x00FFFF;
constexpr uint32_t kInkKey = 0x00003C, kNegativeInkKey = 0x000046;

// Tells whether a button is shown pressed in a deck state. Several states can hold one button
// down: 4 and 7 both check Rewind. The step buttons are not checkable and fall to the default.
bool CheckedIn(UINT id, int state) {
    switch (id) {
        case CamcorderCtrl::kStop:
            return state == 1;
        case CamcorderCtrl::kPlay:
            return state == 2 || state == 13;
        case CamcorderCtrl::kPause:
            return state == 3 || state == 23;
        case CamcorderCtrl::kRewind:
            return state == 4 || state == 7;
        case CamcorderCtrl::kFastForward:
            return state == 5 || state == 6;
        case CamcorderCtrl::kRecord:
            return state == 21;
        default:
            return false;
    }
}

// The deck's status, or (0, 0) without a deck or a status.
int ReadDeck(Timecode* timecode) {
    *timecode = 0;
    Deck* deck = GetDeck(false, false);
    if (!deck || !deck->IsPolled())
        return 0;
    int state = 0;
    deck->GetStatus(timecode, &state, 0);
    return state;
}

}  // namespace

CamcorderCtrl::CamcorderCtrl() = default;

CamcorderCtrl::~CamcorderCtrl() {
    // The worker uses this object's members, so it must be joined before they are destroyed;
    // destroying a thread that is still joinable would end the process.
    SetPolling(false);
}

BOOL CamcorderCtrl::Create(CWnd* parent, int x, int y, uint32_t skin_id) {
    // InitializeSkin loads the skin by this id, so it is stored before the window is made.
    _skin_id = skin_id;
    return SkinnedWnd::Create(kControlId, "CamcorderCtrl", parent, x, y, WS_CHILD | WS_CLIPSIBLINGS);
}

BOOL CamcorderCtrl::CreateFromSkin(CWnd* parent, Skin& skin, uint32_t origin_key, uint32_t control_key,
                                   uint32_t skin_id) {
    RECT origin{}, control{};
    if (!skin.GetWindowReference(origin_key, origin) || !skin.GetWindowReference(control_key, control))
        return FALSE;
    // Both references are in the skin's coordinates, so their difference is the place within the
    // parent: an origin at left 100 and a control at left 340 give x = 240.
    return Create(parent, control.left - origin.left, control.top - origin.top, skin_id);
}

bool CamcorderCtrl::InitializeSkin() {
    if (!LoadSkin(_skin_id) || !SkinnedWnd::InitializeSkin())
        return false;
    for (size_t i = 0; i < _buttons.size(); ++i) {
        const ButtonRow& row = kButtons[i];
        if (!_buttons[i].CreateFromSkin(row.checkable ? DibButton::kCheckable : 0, row.id, row.id, this,
                                        _skin, kWindowKey, row.key, nullptr, DibButton::kNoOffset, false,
                                        false))
            return false;
    }
    // Keeps the places as the skin laid them out, in client coordinates. CentreButtonRow shifts
    // from these and not from the current positions, so repeated centring does not add up.
    for (size_t i = 0; i < _buttons.size(); ++i) {
        CRect place;
        _buttons[i].GetWindowRect(&place);
        ScreenToClient(&place);
        _button_places[i] = place;
    }
    RECT icon{};
    GetWindowReference(kIconKey, icon);
    for (size_t i = 0; i < _icons.size(); ++i)
        GetLayerBitmap(kIconLayers[i], _icons[i], icon, 24, false);
    RECT window{};
    GetWindowReference(kWindowKey, window);
    // Turns a skin rectangle into one relative to this window: with the window at left 100, a
    // reference from 130 to 180 becomes 30 to 80.
    auto relative = [&](uint32_t key, RECT& out) {
        GetWindowReference(key, out);
        out.left -= window.left, out.right -= window.left, out.top -= window.top, out.bottom -= window.top;
    };
    relative(kTimecodeKey, _timecode_rect);
    relative(kStateKey, _state_rect);
    relative(kIconKey, _icon_rect);
    relative(kReelsKey, _reels_rect);
    FreeSkin();
    _reels.Create(this, _reels_rect.left, _reels_rect.top);
    return true;
}

// ---- Polling --------------------------------------------------------------------------------------

void CamcorderCtrl::SetPolling(bool on) {
    // Turning polling on again keeps the running timer and worker and only fetches the current
    // capturer anew. Without a window the worker still starts, but no timer does.
    if (on) {
        if (m_hWnd && !_timer)
            _timer = SetTimer(kTimer, 100);
        {
            std::lock_guard lock(_lock);
            _callback = GetCurrentCapturer(false);
        }
        if (!_worker.joinable()) {
            // Cleared before the worker starts, so that a stop asked at once is never lost.
            _stop = false;
            // Set before the thread exists, so that GetStatus turns to the stored pair at once;
            // until the first pass ends it answers what was stored before.
            _running = true;
            _worker = std::thread([this] { WorkerMain(); });
        }
        return;
    }
    if (_timer) {
        if (m_hWnd)
            KillTimer(kTimer);
        _timer = 0;
    }
    if (_worker.joinable()) {
        _stop = true;
        // Joined without holding _lock, because the worker takes that lock in each pass and would
        // otherwise deadlock with this wait. The wait can last for a deck read, a capturer call
        // and the sleep. _stop stays true afterwards, which sends GetStatus back to direct reads.
        _worker.join();
    }
    std::lock_guard lock(_lock);
    _callback = nullptr;
}

void CamcorderCtrl::WorkerMain() {
    SetCurrentThreadName("CamcorderCtrl");
    // COM is initialised per thread, so the worker needs its own call, paired with CoUninitialize
    // at its end.
    CoInitialize(nullptr);
    while (!_stop) {
        Timecode timecode = 0;
        const int state = ReadDeck(&timecode);
        // A counted copy taken under the lock keeps the capturer alive through the call below,
        // even if SetPolling(true) replaces _callback meanwhile.
        RefPtr<Capturer> callback;
        {
            std::lock_guard lock(_lock);
            if (_forward)
                callback = _callback;
        }
        // Outside the lock: the capturer may take its time.
        if (callback)
            callback->OnTransportStatus(state, timecode);
        {
            std::lock_guard lock(_lock);
            _polled_timecode = timecode;
            _polled_state = state;
        }
        Sleep(100);
    }
    CoUninitialize();
    _running = false;
}

int CamcorderCtrl::GetStatus(Timecode* timecode) {
    Timecode scratch = 0;
    if (!timecode)
        timecode = &scratch;
    // With the worker running, the answer is the last stored pair and can be a pass old; otherwise
    // the deck is read on the caller's thread.
    if (_stop || !_running)
        return ReadDeck(timecode);
    std::lock_guard lock(_lock);
    *timecode = _polled_timecode;
    return _polled_state;
}

Timecode CamcorderCtrl::GetTimecode() {
    Timecode timecode = 0;
    GetStatus(&timecode);
    return timecode;
}

void CamcorderCtrl::SetBusy(bool busy) {
    for (size_t i = 0; i < _buttons.size(); ++i) {
        if (!_buttons[i].m_hWnd)
            continue;
        // A hidden record button is skipped, so its enabled state stays as it was.
        if (kButtons[i].id == kRecord && !_buttons[i].IsWindowVisible())
            continue;
        _buttons[i].EnableWindow(!busy);
    }
}

// ---- Commands -----------------------------------------------------------------------------------

int CamcorderCtrl::CommandFor(int command, int state) {
    // Winding becomes a picture search when the tape is playing (2) or paused (3), or is searching
    // the other way. Fast Forward in state 2 gives kSearchForward, while in state 1 it stays
    // kFastForward.
    if (command == Deck::kFastForward && (state == 2 || state == 3 || state == 7))
        return Deck::kSearchForward;
    if (command == Deck::kRewind && (state == 2 || state == 3 || state == 6))
        return Deck::kSearchReverse;
    return command;
}

void CamcorderCtrl::SendTransportCommand(int command) {
    // Read before anything is sent, because CommandFor chooses by the state the deck was in when
    // the button was pressed.
    const int current = GetStatus(nullptr);
    // Command numbers double as state numbers here, so the pressed button goes down before the
    // deck has answered.
    _shown_state = command;
    UpdateButtons();
    Deck* deck = GetDeck(true, true);
    if (!deck)
        return;
    GetDeckHolder()->ExecuteSource(CommandFor(command, current));
    if (deck->IsPolled()) {
        // A polled deck reports its state through Refresh; 0 differs from every state drawn there,
        // which forces a redraw. For an unpolled deck ReadDeck answers 0 and Refresh draws
        // nothing, so the other branch asks the deck itself.
        _shown_state = 0;
    } else {
        Timecode timecode = 0;
        int state = 0;
        deck->GetStatus(&timecode, &state, 0);
        _shown_state = state;
        UpdateButtons();
    }
}

BOOL CamcorderCtrl::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    for (const ButtonRow& row : kButtons) {
        if (row.id == id) {
            SendTransportCommand(row.command);
            return TRUE;
        }
    }
    return SkinnedWnd::OnCommand(wparam, lparam);
}

void CamcorderCtrl::UpdateButtons() {
    Deck* deck = GetDeck(false, false);
    if (!deck)
        return;
    for (size_t i = 0; i < _buttons.size(); ++i) {
        DibButton& button = _buttons[i];
        if (!button.m_hWnd)
            continue;
        const UINT id = kButtons[i].id;
        // Decks of kind 3 keep their check marks untouched.
        if (deck->GetKind() != 3 && kButtons[i].checkable)
            button.SetChecked(CheckedIn(id, _shown_state));
        if (id == kStepForward)
            button.EnableWindow(deck->IsEnabled(Deck::kStepForward));
        else if (id == kStepBack)
            button.EnableWindow(deck->IsEnabled(Deck::kStepBack));
        else if (id == kRecord)
            button.ShowWindow(deck->CanDo(Deck::kEject) ? SW_SHOW : SW_HIDE);
    }
    // Showing or hiding the record button changes the width of the row, so it is centred again.
    CentreButtonRow();
}

void CamcorderCtrl::CentreButtonRow() {
    if (!m_hWnd)
        return;
    LONG left = INT_MAX, right = INT_MIN;
    for (size_t i = 0; i < _buttons.size(); ++i) {
        // The button's own style bit is tested, not IsWindowVisible, which would answer false for
        // each button while a parent is hidden.
        if (!_buttons[i].m_hWnd || !(_buttons[i].GetStyle() & WS_VISIBLE))
            continue;
        left = std::min(left, _button_places[i].left);
        right = std::max(right, _button_places[i].right);
    }
    // No button was visible, so the limits still hold their starting values and there is nothing
    // to centre.
    if (left > right)
        return;
    CRect client;
    GetClientRect(&client);
    // In a client area 300 wide, buttons spanning 20 to 220 give (300 - 200) / 2 - 20 = 30, which
    // puts the first at 50 and the end at 250. Hidden buttons are shifted by the same amount,
    // which keeps the skin's spacing.
    const LONG shift = (client.Width() - (right - left)) / 2 - left;
    for (size_t i = 0; i < _buttons.size(); ++i) {
        const RECT& place = _button_places[i];
        if (_buttons[i].m_hWnd)
            _buttons[i].SetWindowPos(nullptr, place.left + shift, place.top, 0, 0,
                                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

std::string CamcorderCtrl::ToolTipText(HWND control) {
    Settings* settings = GetSettings();
    if (settings && !settings->GetToolTips())
        return {};
    const UINT id = static_cast<UINT>(::GetDlgCtrlID(control));
    Deck* deck = GetDeck(false, false);
    // The control id is also the id of the tip's string; a step button the deck does not enable,
    // or that has no deck, gets a different text.
    UINT text = id;
    if (id == kStepForward && !(deck && deck->IsEnabled(Deck::kStepForward)))
        text = 2493;
    else if (id == kStepBack && !(deck && deck->IsEnabled(Deck::kStepBack)))
        text = 2492;
    const std::string tip = AString::LoadResourceString(text);
    return tip.size() > 80 ? tip.substr(0, 80) : tip;
}

// ---- Drawing ------------------------------------------------------------------------------------

int CamcorderCtrl::IconOfState(int state) {
    switch (state) {
        case 2:
        case 13:
            return 1;
        case 3:
            return 2;
        case 4:
            return 3;
        case 5:
            return 4;
        case 6:
        case 9:
        case 10:
        case 11:
        case 12:
            return 5;
        case 7:
        case 17:
        case 18:
        case 19:
        case 20:
            return 6;
        case 15:
            return 7;
        case 22:
            return 8;
        case 23:
            return 9;
        default:
            // Other states fall back to the stop icon, so the result is a valid index into _icons
            // for whatever number the deck reports.
            return 0;
    }
}

std::string CamcorderCtrl::TimecodeText(Timecode timecode, bool* negative) {
    if (negative)
        *negative = false;
    // Out of range gives an empty text, for which Refresh draws nothing, so the digits already on
    // screen remain.
    if (timecode < -kTimecodeLimit || timecode > kTimecodeLimit)
        return {};
    const std::string text = timecode.Format();
    const bool minus = !text.empty() && text.front() == '-';
    if (negative)
        *negative = minus;
    // The sign is cut off and reported through negative, because Refresh shows it by the ink
    // colour instead of a character.
    return minus ? text.substr(1) : text;
}

void CamcorderCtrl::DrawText(CDC* dc, const RECT& rect, const std::string& text, CFont* font,
                             COLORREF colour, UINT format) {
    const XBitmap& background = BackgroundBitmap();
    RECT area = rect;
    POINT source{rect.left, rect.top};
    // Copies the matching patch of background over the old text first; the new text is drawn
    // transparently and would otherwise pile up on it.
    const_cast<XBitmap&>(background).Draw(dc, &area, &source);
    CFont* old = font ? dc->SelectObject(font) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(colour);
    dc->DrawText(std::string_view(text), &area, format);
    if (old)
        dc->SelectObject(old);
}

void CamcorderCtrl::Refresh(CDC* dc) {
    Timecode timecode = 0;
    const int state = GetStatus(&timecode);
    // State 0 means no deck or no status, and the last picture is left standing.
    if (state == 0)
        return;
    Ui* ui = GetUi();
    const COLORREF ink = ui ? ui->ColorOf(kInkKey) : 0;
    if (state != _shown_state) {
        // Stored before UpdateButtons, which takes the check marks from _shown_state.
        _shown_state = state;
        UpdateButtons();
        Deck* deck = GetDeck(false, false);
        // The deck's own name for the state comes first, with the general name as the fallback.
        std::string text = deck ? deck->GetCommandName(state) : std::string();
        if (text.empty())
            text = GetDeckCommandName(state);
        DrawText(dc, _state_rect, text, GetFonts() ? GetFonts()->GetControlFont() : nullptr, ink, DT_BOTTOM);
        RECT icon = _icon_rect;
        _icons[static_cast<size_t>(IconOfState(state))].Draw(dc, &icon);
    }
    bool negative = false;
    const std::string text = TimecodeText(timecode, &negative);
    // Runs on each timer tick, so unchanged digits are not drawn again, which avoids flicker.
    if (text == _shown_timecode)
        return;
    _shown_timecode = text;
    if (!text.empty())
        // Centred in its frame: the fixed font does not grow with the frame at every screen size.
        DrawText(dc, _timecode_rect, text, GetFonts() ? GetFonts()->GetFixedFont() : nullptr,
                 negative && ui ? ui->ColorOf(kNegativeInkKey) : ink, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CamcorderCtrl::OnTimer(UINT_PTR id) {
    if (id != kTimer) {
        SkinnedWnd::OnTimer(id);
        return;
    }
    CClientDC dc(this);
    Refresh(&dc);
    // Called on every tick, changed state or not, and after Refresh, so that the reels get the
    // state just shown.
    _reels.Update(_shown_state);
}

void CamcorderCtrl::OnPaint() {
    CPaintDC dc(this);
    const_cast<XBitmap&>(BackgroundBitmap()).Draw(&dc);
    // The background has just covered everything, so the remembered values are reset to make
    // Refresh draw the state and timecode again. A zero timecode counts as already shown.
    _shown_timecode = Timecode(0).Format();
    _shown_state = 0;
    Refresh(&dc);
}

void CamcorderCtrl::OnDestroy() {
    // Done while the window handle still exists, since KillTimer needs it.
    SetPolling(false);
    SkinnedWnd::OnDestroy();
}

}  // namespace fw
