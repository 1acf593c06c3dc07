/*
 * Runs the channel field of the player: it paints the number over a background cut from the skin
 * and turns keys, clicks and step buttons into channel changes. Step and Type both fetch the
 * current capturer, tune it and then repaint, so a change takes effect at once and needs no
 * confirming key. While a capturer exists, the text painted comes from it and not from the stored
 * channel. CreateFromSkin must succeed first, because painting needs the buffer, colours and text
 * rectangle it prepares. Digits count only in the editing state, which a click on the number
 * starts.
 */
#include "app/uikit/channel_edit.h"

#include <cstdio>

#include "app/foundation/capture_services.h"
#include "app/uikit/fonts.h"
#include "app/uikit/ui_colors.h"

namespace fw {

namespace {

// These are keys that Ui::ColorOf turns into colours, not colours to paint with.
constexpr uint32_t kSelectedTextKey = 0x002800, kSelectedBackgroundKey = 0x003200, kNormalTextKey = 0x003C00,
                   kNormalBackgroundKey = 0xFA0000, kDisabledTextKey = 0x004600;
constexpr int kLargestTyped = 99;

RECT Relative(RECT r, const RECT& to) {
    r.left -= to.left, r.right -= to.left, r.top -= to.top, r.bottom -= to.top;
    return r;
}

// Accepts the main row and the numeric pad, so VK_NUMPAD0 + 7 and '7' both give 7; other keys give
// -1.
int DigitOf(UINT key) {
    if (key >= '0' && key <= '9') return static_cast<int>(key - '0');
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) return static_cast<int>(key - VK_NUMPAD0);
    return -1;
}

}  // namespace

bool ChannelEdit::CreateFromSkin(Skin& skin, CWnd* parent) {
    if (_created) return true;
    RECT r{};
    if (!skin.GetWindowReference(kControlKey, r)) return false;
    if (!m_hWnd && !CWnd::Create(kWindowName, kWindowName, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, r, parent, 0))
        return false;

    Ui* ui = GetUi();
    _selected_text = ui->ColorOf(kSelectedTextKey);
    _selected_background = ui->ColorOf(kSelectedBackgroundKey);
    _normal_text = ui->ColorOf(kNormalTextKey);
    _normal_background = ui->ColorOf(kNormalBackgroundKey);

    // The tuner's panel over the window's background, cut to the control.
    RECT whole{};
    Dib background;
    if (skin.GetWindowReference(kBackgroundKey, whole) && skin.GetLayerImage("Background", background, whole, 24, false)) {
        Dib tuner;
        if (skin.GetLayerImage("Tuner bgd", tuner, whole, 32, false)) background.Composite(&tuner, &tuner);
        // The background picture starts at the corner of the whole window, so the control's part
        // begins at the difference: a control at left 120 in a window at left 100 is copied from x
        // = 20.
        const POINT from{r.left - whole.left, r.top - whole.top};
        _background.Create(r.right - r.left, r.bottom - r.top, 24);
        _background.Copy(&background, nullptr, &from);
    } else {
        // Without a background picture the field gets a flat colour, and the step buttons below
        // get a null background.
        _background.Create(r.right - r.left, r.bottom - r.top, 24);
        _background.Set(_normal_background);
    }
    _buffer.CreateDIBSection(_background.Width(), _background.Height(), 24);
    _buffer.Copy(&_background);

    const Dib* under = background.IsValid() ? &background : nullptr;
    _up.CreateFromSkin(0x1, kUpId, kUpCaption, this, skin, kControlKey, kUpKey, under, DibButton::kNoOffset, false,
                       false);
    _down.CreateFromSkin(0x1, kDownId, kDownCaption, this, skin, kControlKey, kDownKey, under, DibButton::kNoOffset,
                         false, false);
    RECT text{};
    skin.GetWindowReference(kTextKey, text);
    // Skin marks share the skin's coordinates, while painting and hit tests use the control's own,
    // hence the shift.
    _text_rect = Relative(text, r);
    EnableWindow(TRUE);
    _channel = CurrentChannel();
    _created = true;
    return true;
}

// Falls back to the last stored channel when there is no capturer.
int ChannelEdit::CurrentChannel() const {
    const TunerCapturer* capturer = CurrentTunerCapturer();
    return capturer ? capturer->GetChannel() : _channel;
}

std::string ChannelEdit::ShownText() const {
    const int channel = CurrentChannel();
    if (channel < 0) return "--";
    // The two digits are a minimum width: 7 shows as "07", while 123 would still show whole.
    char text[16];
    std::snprintf(text, sizeof text, "%02d", channel);
    return text;
}

void ChannelEdit::Repaint() {
    if (!m_hWnd) return;
    Invalidate(TRUE);
    UpdateWindow();
}

void ChannelEdit::Step(int delta) {
    TunerCapturer* capturer = CurrentTunerCapturer();
    if (!capturer) return;
    // A capturer without a tuner is set to channel 0, whatever the delta.
    _channel = capturer->HasTuner() ? capturer->GetChannel() + delta : 0;
    capturer->SetChannel(_channel);
    Repaint();
}

void ChannelEdit::Type(int digit) {
    TunerCapturer* capturer = CurrentTunerCapturer();
    if (!capturer) return;
    // Digits build up a number and each one tunes: 4 tunes 4, then 2 tunes 42. A further 7 would
    // make 427, which is above 99, so the entry starts again at 7.
    _typed = _typed < 0 ? digit : _typed * 10 + digit;
    if (_typed > kLargestTyped) _typed = digit;
    _channel = _typed;
    capturer->SetChannel(_channel);
    Repaint();
}

// Nothing has to be tuned here, since Type has already done so for each digit.
void ChannelEdit::EndEditing() {
    _editing = false;
    Repaint();
}

void ChannelEdit::Reread() {
    _editing = false;
    // With -1 the next digit starts a new number instead of extending the old one.
    _typed = -1;
    _channel = CurrentChannel();
    Repaint();
}

BOOL ChannelEdit::PreTranslateMessage(MSG* msg) {
    // Keys must reach the field also inside a dialog, which would take arrows and Enter itself.
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
        ::TranslateMessage(msg);
        ::DispatchMessage(msg);
        // TRUE marks the message as handled; it was dispatched just above and must not be
        // dispatched a second time.
        return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

LRESULT ChannelEdit::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == MSG_STEP) {
        if (wparam == kUpId) Step(1);
        else if (wparam == kDownId) Step(-1);
        else return 0;
        return 1;
    }
    // Tells a dialog manager that asks that this control wants arrows, characters and all other
    // keys.
    if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS;
    return CWnd::WindowProc(message, wparam, lparam);
}

void ChannelEdit::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    switch (key) {
        case VK_UP:
        case VK_ADD:
            Step(1);
            break;
        case VK_DOWN:
        case VK_SUBTRACT:
            Step(-1);
            break;
        case VK_RETURN:
        case VK_ESCAPE:
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_RIGHT:
            EndEditing();
            break;
        default:
            // Outside editing a digit changes nothing here, whereas the step keys above work in
            // either state.
            if (const int digit = DigitOf(key); digit >= 0 && _editing) Type(digit);
            break;
    }
    CWnd::OnKeyDown(key, repeat, flags);
}

void ChannelEdit::OnLButtonDown(UINT flags, CPoint point) {
    if (CRect(_text_rect).PtInRect(point)) {
        SetFocus();
        _editing = true;
        Repaint();
    } else {
        Reread();
    }
    CWnd::OnLButtonDown(flags, point);
}

void ChannelEdit::OnKillFocus(CWnd* next) {
    Reread();
    CWnd::OnKillFocus(next);
}

void ChannelEdit::OnPaint() {
    // Constructed before the early return, because it validates the update region; without that
    // Windows would keep sending WM_PAINT.
    CPaintDC paint(this);
    if (!_buffer.IsValid()) return;
    // Starts from the clean background each time, which removes the previous number and the
    // selection colour.
    _buffer.Copy(&_background);
    {
        DibSectionDC dc(&_buffer, &paint);
        if (_editing) dc.FillSolidRect(&_text_rect, _selected_background);
        CFont* old_font = dc.SelectObject(GetFonts()->GetFixedFont());
        const COLORREF ink = !IsWindowEnabled() ? GetUi()->ColorOf(kDisabledTextKey)
                                                : (_editing ? _selected_text : _normal_text);
        dc.SetTextColor(ink);
        dc.SetBkMode(TRANSPARENT);
        RECT text = _text_rect;
        dc.DrawText(std::string_view(ShownText()), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // The font belongs to the shared font set, so it is taken out of the context before the
        // context ends.
        dc.SelectObject(old_font);
    }
    _buffer.Draw(&paint);
}

}  // namespace fw
