/*
 * Draws the credits once into a tall picture and scrolls it through the player's place in the main
 * view. CreditsDlg is modal but sits off screen, where it holds the mouse capture and the keyboard
 * focus; it owns a host window in the view and the CreditsWnd inside it. The host cuts off the
 * taller roll, so a timer tick only has to move the window up. A key press or a click leads to
 * EndRoll, which takes down the roll, the host, the capture and the dialog in that order.
 */
#include "app/shell/credits.h"

#include <algorithm>

#include "app/foundation/astring.h"
#include "app/shell/kestova_app.h"
#include "app/shell/kestova_view.h"
#include "app/uikit/fonts.h"
#include "common/bitmap/dib_section.h"
#include "platform/system/clock.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// The look's theme: headings in the accent, text in the light ink, on the window colour.
constexpr COLORREF kHeadingColour = RGB(0x2F, 0xC6, 0xA8);
constexpr COLORREF kTextColour = RGB(0xE8, 0xEA, 0xEE);
constexpr COLORREF kBackgroundColour = RGB(0x16, 0x18, 0x1D);

// The body of the credits roll: headings, the work they credit and empty lines, in order.
struct BodyLine {
    uint32_t id;
    bool heading;
};
constexpr BodyLine kBody[] = {
    {52516, true}, {53390, false}, {53391, false}, {53392, false}, {53393, false}, {53394, false},
    {53395, false}, {53396, false}, {52614, false}, {53397, true}, {53398, false}, {53399, false},
    {53400, false}, {53401, false}, {53402, false}, {53403, false}, {53404, false}, {53405, false},
    {52614, false}, {53406, true}, {53407, false}, {53408, false}, {53409, false}, {53410, false},
    {53411, false}, {53412, false}, {53413, false}, {52614, false}, {53414, true}, {53415, false},
    {53416, false}, {53417, false}, {53418, false}, {53419, false}, {53420, false}, {53421, false},
    {53422, false}, {52614, false}, {53423, true}, {53424, false}, {53425, false}, {53426, false},
    {53427, false}, {53428, false}, {53429, false}, {53430, false}, {52614, false}, {53431, true},
    {53432, false}, {53433, false}, {53434, false}, {53435, false}, {53436, false}, {53437, false},
    {53438, false}, {53439, false}, {52614, false}, {53440, true}, {53441, false}, {53442, false},
    {53443, false}, {53444, false}, {52614, false}, {53445, true}, {53446, false}, {53447, false},
    {53448, false}, {53449, false}, {53450, false}, {53451, false}, {53452, false}, {53453, false},
    {52614, false}, {53454, true}, {53455, false}, {53456, false}, {53457, false}, {53458, false},
    {53459, false}, {53460, false}, {52614, false}, {53461, true}, {53462, false}, {53463, false},
    {53464, false}, {53465, false}, {53466, false}, {53467, false}, {53468, false}, {52614, false},
    {53469, false}, {53470, false}, {53471, false}, {52614, false}, {53472, true}, {53473, false},
    {53474, false}, {53475, false}, {53476, false}, {53477, false}, {53478, false}, {53479, false},
    {53480, false}, {52614, false}, {53481, true}, {53482, false}, {53483, false}, {53484, false},
    {53485, false}, {53486, false}, {53487, false}, {53488, false}, {53489, false}, {52614, false},
    {53490, true}, {53491, false}, {53492, false}, {53493, false}, {53494, false}, {53495, false},
    {53496, false}, {53497, false}, {52614, false}, {53498, true}, {53499, false}, {53500, false},
    {53501, false}, {53502, false}, {53503, false}, {53504, false}, {53505, false}, {53506, false},
    {53507, false}, {53508, false}, {52614, false}, {52524, true}, {52579, false}, {52464, false},
    {52614, false},
};

// Measures a capital and a descender, so lines in one font are equally high whatever their text.
// Render uses it both to size the picture and to place the lines, and the two must agree. The
// result is at least 1.
int FontHeight(CFont* font) {
    const RECT r = GetFonts()->MeasureText("Ag", font, RECT{0, 0, 1000, 0}, false);
    return std::max<int>(1, r.bottom - r.top);
}

}  // namespace

bool ResourceStringTable::Add(uint32_t string_id, CFont* font, COLORREF colour) {
    // A full table refuses the line and keeps the entries it has.
    if (_count >= kCapacity) return false;
    _entries[static_cast<size_t>(_count++)] = {string_id, font, colour};
    return true;
}

void BuildCreditLines(ResourceStringTable& table, uint32_t tick, CFont* title_font, CFont* heading_font,
                      CFont* text_font, COLORREF heading, COLORREF text) {
    // The title has to be the first entry: Render gives entry 0 a page of its own and stacks the
    // rest below it.
    table.Add(ids::kCreditsTitle, title_font, heading);
    for (int i = 0; i < 4; ++i) table.Add(ids::kCreditsEmptyLine, text_font, text);
    table.Add(ids::kCreditsSubtitle, title_font, heading);
    table.Add(ids::kCreditsEmptyLine, text_font, text);
    table.Add(ids::kCreditsEmptyLine, text_font, text);
    struct Block {
        uint32_t heading, name;
    };
    const Block x{ids::kCreditsBlockEditing, ids::kCreditsBlockEditingWork};
    const Block y{ids::kCreditsBlockPlayback, ids::kCreditsBlockPlaybackWork};
    const Block z{ids::kCreditsBlockMaking, ids::kCreditsBlockMakingWork};
    const Block orders[3][3] = {{x, y, z}, {y, x, z}, {z, x, y}};
    // The clock picks which of the three blocks leads: tick 1000 gives 1000 / 16 = 62 and 62 % 3 =
    // 2, so the order is z, x, y.
    for (const Block& block : orders[(tick / 16) % 3]) {
        table.Add(block.heading, heading_font, heading);
        table.Add(block.name, text_font, text);
        table.Add(ids::kCreditsEmptyLine, text_font, text);
    }
    for (const BodyLine& line : kBody)
        table.Add(line.id, line.heading ? heading_font : text_font, line.heading ? heading : text);
}

// ---- CreditsWnd ---------------------------------------------------------------------------------

CreditsWnd::~CreditsWnd() {
    if (m_hWnd) DestroyWindow();
}

// A second call on a finished roll changes nothing and returns true. The steps build on each
// other: the host's size gives the page height, the lines give the picture, and the picture gives
// the window's final height.
bool CreditsWnd::Create(CWnd* host) {
    if (_created) return true;
    if (!host) return false;
    host->GetClientRect(&_host_rect);
    _visible_height = _host_rect.bottom - _host_rect.top;
    if (!CWnd::Create(WC_DEFAULT, "CreditsWnd", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, _host_rect, host, 0))
        return false;
    Fonts* fonts = GetFonts();
    BuildCreditLines(_lines, timeGetTime(), fonts->GetText20(), fonts->GetText14(), fonts->GetText20(), kHeadingColour,
                     kTextColour);
    Render();
    // The window was created at the host's size, because its full height is known only after
    // Render.
    SetWindowPos(nullptr, 0, 0, _host_rect.right - _host_rect.left, _total_height, SWP_NOMOVE | SWP_NOZORDER);
    _timer = SetTimer(kTimer, kTickMs);
    _created = true;
    BringWindowToTop();
    return true;
}

void CreditsWnd::Render() {
    const int width = std::max<int>(1, _host_rect.right - _host_rect.left);
    // One page for the title, one empty page at the end, and the lines between them. With a page
    // of 400 and 100 lines of 20 the picture is 800 + 2000 = 2800 high; the lines fill rows 400 to
    // 2399.
    int content = 2 * _visible_height;
    for (int i = 1; i < _lines.Count(); ++i) content += FontHeight(_lines.At(i).font);
    DibSection section;
    // Without a section the picture is not made, and OnPaint draws only a valid one.
    if (!section.CreateDIBSection(width, content, 24)) return;
    section.Set(kBackgroundColour);
    {
        // The DC lives only in this block, so it is gone before the section is copied into the
        // picture.
        DibSectionDC dc(&section);
        dc.SetBkMode(TRANSPARENT);
        for (int i = 0; i < _lines.Count(); ++i) {
            const auto& line = _lines.At(i);
            const std::string text = AString::LoadResourceString(line.string_id);
            CFont* old = dc.SelectObject(line.font);
            dc.SetTextColor(line.colour);
            if (i == 0) {
                RECT box{0, 0, width, _visible_height};
                dc.DrawText(text, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            }
            dc.SelectObject(old);
        }
        int y = _visible_height;
        for (int i = 1; i < _lines.Count(); ++i) {
            const auto& line = _lines.At(i);
            const int height = FontHeight(line.font);
            CFont* old = dc.SelectObject(line.font);
            dc.SetTextColor(line.colour);
            RECT box{0, y, width, y + height};
            dc.DrawText(AString::LoadResourceString(line.string_id), &box, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
            dc.SelectObject(old);
            y += height;
        }
    }
    _picture.Create(width, content, 24);
    _picture.Copy(&section);
    _total_height = content + _host_rect.top;
}

// Waits out the pause, then moves the roll up by one pixel a tick until it has run through and
// starts again at the title.
void CreditsWnd::Tick() {
    if (_pause > 0) {
        --_pause;
        return;
    }
    --_position;
    SetWindowPos(nullptr, 0, _position, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateWindow();
    // For a picture of 2800 and a page of 400 the limit is -2400, where the empty last page fills
    // the host. The next step, -2401, puts the roll back to 0, and the title stands for
    // kLaterPause ticks.
    if (_position < _visible_height - _total_height) {
        _position = 0;
        _pause = kLaterPause;
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CreditsWnd::OnTimer(UINT_PTR id) {
    if (id == kTimer) {
        Tick();
    } else {
        CWnd::OnTimer(id);
    }
}

void CreditsWnd::OnPaint() {
    CPaintDC dc(this);
    if (_picture.IsValid()) _picture.Draw(&dc);
}

void CreditsWnd::OnLButtonDown(UINT flags, CPoint point) {
    if (auto* dialog = dynamic_cast<CreditsDlg*>(CWnd::GetCapture())) {
        // EndRoll destroys the roll, which is this window, so no member may be used after the
        // call.
        dialog->EndRoll();
        return;
    }
    CWnd::OnLButtonDown(flags, point);
}

// ---- CreditsDlg ---------------------------------------------------------------------------------

CreditsDlg::~CreditsDlg() {
    // The roll is a child of the host and goes first, as in EndRoll; this covers a dialog
    // destroyed without it.
    _roll.reset();
    if (_host && _host->m_hWnd) _host->DestroyWindow();
}

BOOL CreditsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The roll runs in the player's place of the main view.
    KestovaApp* app = GetApp();
    KestovaView* view = app ? app->GetMainView() : nullptr;
    // The template's own item is not used; the real host gets the same id but is a child of the
    // main view.
    if (CWnd* item = GetDlgItem(kHost)) item->DestroyWindow();
    if (view) {
        _host = std::make_unique<CWnd>();
        const RECT place = view->PlayerRect();
        if (_host->Create(WC_DEFAULT, "CreditsHost", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, place, view, kHost)) {
            // A new child goes below its siblings; the roll covers the player.
            _host->BringWindowToTop();
            _roll = std::make_unique<CreditsWnd>();
            // If the roll or the view is not available the dialog still runs, and a key or click
            // ends it as usual.
            if (!_roll->Create(_host.get())) _roll.reset();
        }
    }
    // With the capture, clicks over the program's other windows also come to this dialog, although
    // it is off screen.
    SetCapture();
    _captured = true;
    SetWindowPos(nullptr, -1000, -1000, 1, 1, SWP_NOZORDER | SWP_NOACTIVATE);
    // The dialog has no control left to take the focus; it takes the keys itself, so any key ends the roll.
    SetFocus();
    return FALSE;
}

BOOL CreditsDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
        // Only a key going down ends the roll. Other key messages are swallowed, so releasing the
        // key that opened the credits does not close them.
        if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) EndRoll();
        return TRUE;
    }
    if (msg->message == WM_LBUTTONDOWN) {
        EndRoll();
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CreditsDlg::OnLButtonDown(UINT /*flags*/, CPoint /*point*/) { EndRoll(); }

// The roll goes before its host, since destroying the host would also destroy the roll's window.
// The _captured flag keeps a later call from releasing a capture that this dialog no longer holds.
void CreditsDlg::EndRoll() {
    _roll.reset();
    if (_host && _host->m_hWnd) _host->DestroyWindow();
    _host.reset();
    if (_captured) {
        ::ReleaseCapture();
        _captured = false;
    }
    EndDialog(1);
}

}  // namespace fw
