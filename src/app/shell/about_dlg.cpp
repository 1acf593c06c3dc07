#include "app/shell/about_dlg.h"

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/shell/kestova_app.h"
#include "app/shell/kestova_view.h"
#include "app/uikit/fonts.h"
#include "app/uikit/ui_colors.h"
#include "common/bitmap/dib_section.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// Key colours by which the skin's regions are looked up; each has to match the colour used in the
// skin.
constexpr uint32_t kBackgroundKey = 0x00FF00, kOkKey = 0xFF0000, kCreditsKey = 0xFF0A00;
constexpr uint32_t kVersionKey = 0x0A0A0A, kScrollerKey = 0x1E1E1E;
// The credits lie in the box's dark well, in the text colour: a light sheet would be the one bright
// thing in the box.
constexpr COLORREF kPaper = RGB(0x16, 0x18, 0x1D);
constexpr COLORREF kInk = RGB(0xE8, 0xEA, 0xEE);
constexpr COLORREF kVersionInk = RGB(0xE8, 0xEA, 0xEE);

// The text of a credit line with its line ends, and its font.
struct CreditLine {
    std::string text;
    // Borrowed from GetFonts(); nothing here frees it.
    CFont* font;
};

// Loads the credit strings in the order of kCredits. Only the first is the heading: it gets the
// larger font and a blank line after it, the rest a single line end.
std::vector<CreditLine> CreditLines() {
    std::vector<CreditLine> lines;
    bool heading = true;
    for (UINT id : CopyrightWnd::kCredits) {
        std::string text = AString::LoadResourceString(id);
        text += heading ? "\n\n" : "\n";
        lines.push_back({text, heading ? GetFonts()->GetText15() : GetFonts()->GetText12()});
        heading = false;
    }
    return lines;
}

}  // namespace

// ---- CopyrightWnd -------------------------------------------------------------------------------

CopyrightWnd::~CopyrightWnd() {
    if (m_hWnd) DestroyWindow();
}

// The window starts at the size of the parent's client area, which Render needs as width and
// visible height, and is then stretched to the height of the finished picture. A second call after
// success changes nothing.
bool CopyrightWnd::Create(CWnd* parent) {
    if (_created) return true;
    if (!parent) return false;
    parent->GetClientRect(&_rect);
    _visible_height = _rect.bottom - _rect.top;
    if (!CWnd::Create(WC_DEFAULT, "CopyrightWnd", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, _rect, parent, 0)) return false;
    Render();
    SetWindowPos(nullptr, 0, 0, _rect.right - _rect.left, TextHeight(), SWP_NOMOVE | SWP_NOZORDER);
    _timer = SetTimer(kTimer, kTickMs);
    _created = true;
    BringWindowToTop();
    return true;
}

// The picture is two visible heights taller than the text, so the credits start near the middle of
// the view and leave it completely before the pass ends. With a visible height of 100 and 300 of
// text, the picture is 500 high, the text runs from 42 to 342, and the last view, 400 to 500, is
// blank.
void CopyrightWnd::Render() {
    const int width = _rect.right - _rect.left;
    const std::vector<CreditLine> lines = CreditLines();
    int total = 2 * _visible_height;
    std::vector<int> heights;
    for (const CreditLine& line : lines) {
        // Measured at the width used for drawing, so that wrapped lines get the height they need.
        const RECT measured = GetFonts()->MeasureText(line.text, line.font, RECT{0, 0, width, 0}, true);
        heights.push_back(measured.bottom - measured.top);
        total += heights.back();
    }
    DibSection section;
    if (!section.CreateDIBSection(width, std::max(1, total), 24)) return;
    section.Set(kPaper);
    {
        // The inner block ends the DC's life before the section is copied into _text.
        DibSectionDC dc(&section);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(kInk);
        int y = _visible_height / 2 - 8;
        for (size_t i = 0; i < lines.size(); ++i) {
            CFont* old = dc.SelectObject(lines[i].font);
            RECT box{0, y, width, y + heights[i]};
            dc.DrawText(lines[i].text, &box, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
            dc.SelectObject(old);
            y += heights[i];
        }
    }
    _text.Create(width, std::max(1, total), 24);
    _text.Copy(&section);
}

// While _pause counts down nothing moves: the first 40 ticks of 80 ms make 3.2 s. After that each
// tick places the window at _offset and then lowers it by one.
void CopyrightWnd::Tick() {
    if (_pause > 0) {
        --_pause;
        return;
    }
    SetWindowPos(nullptr, 0, _offset, _rect.right - _rect.left, TextHeight(), SWP_NOZORDER | SWP_NOACTIVATE);
    --_offset;
    UpdateWindow();
    // The _rect.top terms cancel, leaving _visible_height - TextHeight(). For 100 and 500 the
    // window is last placed at -400, its bottom edge level with the host's; _offset then becomes
    // -401 and the pass starts over.
    if (_offset < _visible_height + _rect.top - (_rect.top + TextHeight())) {
        SetWindowPos(nullptr, _rect.left, _rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        _offset = 0;
        _pause = kLaterPause;
    }
}

void CopyrightWnd::OnTimer(UINT_PTR id) {
    if (id == kTimer) {
        Tick();
    } else {
        CWnd::OnTimer(id);
    }
}

void CopyrightWnd::OnPaint() {
    // Constructed even when there is no picture, because it is what validates the window;
    // otherwise WM_PAINT would keep coming.
    CPaintDC dc(this);
    if (_text.IsValid()) _text.Draw(&dc);
}

void CopyrightWnd::OnDestroy() {
    if (_timer) KillTimer(_timer);
    _timer = 0;
    CWnd::OnDestroy();
}

// ---- AboutDlg -----------------------------------------------------------------------------------

AboutDlg::~AboutDlg() { _scroller.reset(); }

std::string AboutDlg::ShortVersion(const std::string& version) {
    const size_t dot = version.rfind('.');
    return dot == std::string::npos ? version : version.substr(0, dot);
}

// Everything taken from the skin has to be fetched before FreeSkin. The version and scroller
// rectangles are kept in members because OnInitDialog places its windows by them afterwards.
bool AboutDlg::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("AboutDlg::InitializeSkin - Failed to load skin\n");
        return false;
    }
    RECT whole{};
    // The left side fills `whole` before the right side cuts the layer by it, so the order of the
    // two conditions matters.
    if (GetWindowReference(kBackgroundKey, whole) &&
        GetLayerImage("Background", _background_dib, whole, 24, false)) {
        _background.Release();
        _background.Create(_background_dib.Width(), _background_dib.Height(), 24);
        _background.CopyFromDib(_background_dib);
    }
    const Dib* under = _background_dib.IsValid() ? &_background_dib : nullptr;
    _ok.CreateFromSkin(0, IDOK, ids::kAboutOk, this, _skin, kBackgroundKey, kOkKey, under, DibButton::kNoOffset, false,
                       false);
    _credits.CreateFromSkin(0, kCreditsButton, ids::kAboutCredits, this, _skin, kBackgroundKey, kCreditsKey, under,
                            DibButton::kNoOffset, false, false);
    GetWindowReference(kVersionKey, _version_rect);
    GetWindowReference(kScrollerKey, _scroller_rect);
    FreeSkin();
    return true;
}

BOOL AboutDlg::OnInitDialog() {
    SkinnedDlg::OnInitDialog();
    AString title = GetWindowText();
    title.ReplaceProductToken();
    SetWindowText(title);
    // Has to come before the label and the scroller host, which use the rectangles and the
    // background it sets.
    InitializeSkin();
    Settings* settings = GetSettings();
    // The version text: the product's name and the file version, cut before its build number.
    _version = ShortVersion(settings ? settings->GetProductVersion() : AString::LoadResourceString(ids::kProductName));
    // The template's own control makes way for the label, unless that control already is the
    // label.
    if (CWnd* item = GetDlgItem(kVersionText); item && item != &_version_label) item->DestroyWindow();
    _version_label.CreateAtRect(_version, this, _version_rect);
    _version_label.SetImage(_version_rect, &_background);
    _version_label.SetTextFont(GetFonts()->FitBoldFont(_version, _version_rect, 24, false));
    _version_label.SetColors(kVersionInk, kVersionInk, kNoColor);
    _version_label.SetFormat(DT_CENTER);
    _version_label.SetWindowText(_version);
    // The scroller's own host takes the template's place for it.
    if (CWnd* place = GetDlgItem(kScrollerPlace)) place->DestroyWindow();
    // The host is the clipping frame: the scroller inside it is taller than the host and moves
    // behind its edges.
    if (_scroller_host.Create(WC_DEFAULT, "CopyrightHost", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, _scroller_rect, this,
                              kScrollerPlace)) {
        // The scroller has to be destroyed before its host. Members die in reverse order of
        // declaration, which would take the host first, so the destructor resets the scroller
        // explicitly.
        _scroller = std::make_unique<CopyrightWnd>();
        if (!_scroller->Create(&_scroller_host)) _scroller.reset();
    }
    if (_background.IsValid()) {
        // Hidden while it takes the background's size and is centred, so that the box does not
        // visibly jump.
        ShowWindow(SW_HIDE);
        SetWindowPos(nullptr, 0, 0, _background.Width(), _background.Height(), SWP_NOMOVE | SWP_NOZORDER);
    }
    CenterWindow();
    ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL AboutDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    switch (LOWORD(wparam)) {
        case IDOK: EndDialog(IDOK); return TRUE;
        case kCreditsButton: {
            EndDialog(IDOK);
            KestovaApp* app = GetApp();
            // Posted rather than sent, so this handler returns before the view acts on the
            // message.
            if (app && app->GetMainView()) app->GetMainView()->PostMessage(KestovaView::kCreditsMessage, 0, 0);
            return TRUE;
        }
        default: return SkinnedDlg::OnCommand(wparam, lparam);
    }
}

BOOL AboutDlg::OnEraseBkgnd(CDC* dc) {
    if (_background.IsValid()) {
        _background.Draw(dc);
        return TRUE;
    }
    return SkinnedDlg::OnEraseBkgnd(dc);
}

// ---- BackgroundWnd ------------------------------------------------------------------------------

bool BackgroundWnd::Create(CWnd* reference, UINT id) {
    // The reference window only lends its client size; the backdrop is a popup without a parent.
    // Without a reference it starts empty, and Show gives it the full screen size later.
    RECT rect{};
    if (reference) reference->GetClientRect(&rect);
    return CWnd::CreateEx(WS_EX_TOOLWINDOW, WC_DEFAULT, "Background", WS_POPUP | WS_VISIBLE, rect, nullptr, id) != FALSE;
}

void BackgroundWnd::Show(UINT size_type) {
    if (size_type == SIZE_MINIMIZED) {
        ShowWindow(SW_HIDE);
        return;
    }
    SetWindowPos(nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    BringToFront();
}

// Raises the backdrop to the top without activating it and then lifts the owner above it. The
// order matters: the other way round the backdrop would cover its owner.
void BackgroundWnd::BringToFront() {
    Invalidate();
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (_owner && _owner->m_hWnd) _owner->BringWindowToTop();
}

BOOL BackgroundWnd::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, RGB(0, 0, 0));
    return TRUE;
}

void BackgroundWnd::OnLButtonDown(UINT /*flags*/, CPoint /*point*/) {
    // A click on the backdrop restacks the two windows only when the owner is not the active
    // window.
    if (_owner && CWnd::GetActiveWindow() != _owner) BringToFront();
}

}  // namespace fw
