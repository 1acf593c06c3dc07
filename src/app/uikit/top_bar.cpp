/*
 * Builds the strip of mode, help, undo and redo buttons from two skins and turns its clicks into
 * commands. InitializeSkin sizes the window from the client skin, loads the bar's own skin,
 * dresses the buttons, measures the fixed pieces and calls Layout. Layout places everything and
 * records whether the logo runs into the mode buttons, and that result drives the retries with
 * smaller fonts. Mode buttons compose pictures wide enough for their captions, so Layout reads the
 * widths back from the button windows.
 */
#include "app/uikit/top_bar.h"

#include <algorithm>
#include <cstring>

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/model/undoer.h"
#include "app/model/titler/titler.h"
#include "app/foundation/astring.h"
#include "app/uikit/fonts.h"
#include "app/uikit/tip_text.h"
#include "app/uikit/ui_colors.h"
#include "app/uikit/window_texts.h"
#include "platform/object/trace.h"
#include "platform/ui/tooltip.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// These keys find marked rectangles on the skins' reference layers; they are not colours to draw
// with.
constexpr uint32_t kBarKey = 0x00FFFF;
constexpr uint32_t kUndoKey = 0xFF0A00, kRedoKey = 0xFF1400, kHelpKey = 0xFF1E00;
constexpr uint32_t kLeftCapKey = 0xFF6400, kMiddleKey = 0xFF6E00, kRightCapKey = 0xFF7800;
constexpr uint32_t kLeftEndKey = 0xFFFF0A, kModeEndKey = 0xFFFF14, kLogoKey = 0xFFFF1E, kUndoLeadInKey = 0xFFFF28;
// Entry n names the skin layer for the button state in entry n of kStateIndex, so both lists must
// keep the same order and the length of five that LoadImages loops over.
constexpr const char* kStateLayers[] = {"Normal", "Down", "Checked", "Over", "Checked over"};
constexpr int kStateIndex[] = {DibButton::kNormal, DibButton::kDown, DibButton::kChecked, DibButton::kOver,
                               DibButton::kCheckedOver};

TopBar* g_top_bar = nullptr;

int SkinNumber() {
    Settings* settings = GetSettings();
    return settings ? settings->GetSkinNumber() : 0;
}

int Width(const RECT& r) { return r.right - r.left; }

}  // namespace

TopBar* GetTopBar() { return g_top_bar; }

// ---- TopBarButton -------------------------------------------------------------------------------

std::string TopBarButton::Caption() const { return window_texts::TranslateString(GetWindowText(), 0); }

// Composes each state's picture from a left cap, a tiled middle and a right cap, all at one width
// so that a change of state never resizes the button. Only the normal state is required, because
// it sets the width and height for the others.
bool TopBarButton::LoadImages(Skin& skin) {
    RECT left{}, middle{}, right{};
    skin.GetButtonReference(kLeftCapKey, left);
    skin.GetButtonReference(kMiddleKey, middle);
    skin.GetButtonReference(kRightCapKey, right);
    const std::string caption = Caption();
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    // The font has to be selected before measuring, or the width would be that of the device
    // context's default font. DT_CALCRECT then only fills the rectangle and draws nothing.
    if (_font) dc.SelectObject(_font);
    RECT measured{0, 0, 0, 0};
    dc.DrawText(caption, &measured, DT_CALCRECT | DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const int text_width = measured.right - measured.left;
    Dib pieces[5][3];
    for (int s = 0; s < 5; ++s) {
        skin.GetLayerImage(kStateLayers[s], pieces[s][0], left, 24, false);
        skin.GetLayerImage(kStateLayers[s], pieces[s][1], middle, 24, false);
        skin.GetLayerImage(kStateLayers[s], pieces[s][2], right, 24, false);
    }
    Dib* normal = pieces[0];
    if (!normal[0].IsValid() || !normal[1].IsValid() || !normal[2].IsValid()) {
        GetStateImage(kNormal).Free();
        return false;
    }
    int width = normal[0].Width() + normal[1].Width() + normal[2].Width();
    // The caption gets at least 32 pixels beyond its own width. With caps of 10 and a middle of 20
    // the pieces add up to 40, but a caption of 60 raises the width to 92, and the right cap then
    // starts at 82.
    if (width < text_width + 32) width = text_width + 32;
    const int height = normal[0].Height();
    for (int s = 0; s < 5; ++s) {
        Dib& image = GetStateImage(kStateIndex[s]);
        // The old picture goes even when no new one can be made, so a second set-up with a smaller
        // font never draws over the previous caption. A state with a piece missing is left without
        // a picture.
        image.Free();
        if (!pieces[s][0].IsValid() || !pieces[s][1].IsValid() || !pieces[s][2].IsValid()) continue;
        if (!image.Create(width, height, 24)) continue;
        // The middle is tiled over the whole picture first and the caps are copied over its ends,
        // so the order matters.
        image.Tile(&pieces[s][1]);
        const RECT at_left{0, 0, pieces[s][0].Width(), height};
        image.Copy(&pieces[s][0], &at_left);
        const RECT at_right{width - pieces[s][2].Width(), 0, width, height};
        image.Copy(&pieces[s][2], &at_right);
    }
    _caption_width = text_width;
    return true;
}

// Draws the caption into every state's picture, with the shadow one pixel right of and below the
// text. In a picture of 92 by 30 the text is anchored at (46, 17) and its shadow at (47, 18); the
// pressed state moves both down by 2. The colours are keys into Ui's table, so LoadColors has to
// have run or they come out black.
void TopBarButton::RenderCaption() {
    const std::string text = Caption();
    Ui* ui = GetUi();
    const Dib& normal = GetStateImage(kNormal);
    const POINT anchor{normal.Width() / 2, normal.Height() / 2 + 2};
    const POINT shadow{anchor.x + 1, anchor.y + 1};
    struct Look {
        int image;
        uint32_t shadow, text;
        int drop;
        bool shadow_always;
    } const kLooks[] = {{kNormal, 0x003C3C, 0x000A0A, 0, false},
                        {kOver, 0x003C3C, 0x001414, 0, true},
                        {kChecked, 0x004141, 0x002828, 0, true},
                        {kCheckedOver, 0x004141, 0x002828, 0, true},
                        {kDown, 0x003C3C, 0x001E1E, 2, true}};
    const bool first_skin = SkinNumber() == 0;
    for (const auto& look : kLooks) {
        Dib& image = GetStateImage(look.image);
        // The normal state has a shadow only in skin 0, which is also the number used when there
        // are no settings.
        if (look.shadow_always || first_skin)
            DrawTextInto(image, text, POINT{shadow.x, shadow.y + look.drop}, ui->ColorOf(look.shadow), _font);
        DrawTextInto(image, text, POINT{anchor.x, anchor.y + look.drop}, ui->ColorOf(look.text), _font);
    }
}

// The font is stored first because LoadImages measures with it. The caption is drawn only after
// the pictures exist, and _caption_width ends as the measured text width whatever the sizing and
// drawing steps do to it; on failure it keeps its former value.
bool TopBarButton::SetUp(Skin& skin, CFont* font) {
    _font = font;
    _flags = kCheckable;
    _kind = 0;
    MakeOwnerDrawn();
    const int measured_before = _caption_width;
    if (!LoadImages(skin)) {
        _caption_width = measured_before;
        return false;
    }
    const int measured = _caption_width;
    SizeToImage();
    RenderCaption();
    _caption_width = measured;
    return true;
}

// ---- TopBar -------------------------------------------------------------------------------------

TopBar::TopBar(CWnd* parent) : SkinnedDlg(kTemplate, parent) {}

TopBar::~TopBar() {
    // A newer bar may have registered itself since, so the global is cleared only when it still
    // points here. That happens before the window goes, so GetTopBar no longer returns this bar
    // while it is being destroyed.
    if (g_top_bar == this) g_top_bar = nullptr;
    if (m_hWnd) DestroyWindow();
}

void TopBar::DoDataExchange(CDataExchange* dx) {
    // The order gives _mode its meaning: capture, edit, make movie. Layout places the buttons from
    // left to right in this order and UpdateModeButtons numbers them from 1.
    DDX_Control(dx, kCaptureButton, _mode[0]);
    DDX_Control(dx, kEditButton, _mode[1]);
    DDX_Control(dx, kMakeMovieButton, _mode[2]);
    DDX_Control(dx, kHelpButton, _help);
    DDX_Control(dx, kUndoButton, _undo);
    DDX_Control(dx, kRedoButton, _redo);
    DDX_Control(dx, kHotSpot, _hot_spot);
}

BOOL TopBar::OnInitDialog() {
    SkinnedDlg::OnInitDialog();
    SetWindowText("TopBar");
    EnableToolTips(TRUE);
    g_top_bar = this;
    return TRUE;
}

bool TopBar::SetUpModeButtons(CFont* font) {
    bool all = true;
    // SetUp stands before `&& all` so that a button that fails does not keep the later ones from
    // being set up.
    for (auto& button : _mode) all = button.SetUp(_skin, font) && all;
    return all;
}

// Returns false when either skin fails to load. Without the client skin the window is left as it
// was; without the bar's skin it has already been moved and resized.
bool TopBar::InitializeSkin() {
    if (!LoadSkin(kClientSkin)) {
        TracePrintf("TopBar::InitializeSkin - Failed to load client skin\n");
        return false;
    }
    CRect bar;
    GetSkinRect("Window reference", kBarKey, bar);
    // The size must be set before Layout, which takes the bar's height from the client area. The
    // same rectangle then cuts the background out of the second skin.
    SetWindowPos(nullptr, bar.left, bar.top, bar.Width(), bar.Height(), SWP_NOZORDER | SWP_SHOWWINDOW);
    FreeSkin();
    if (!LoadSkin(kBarSkin)) {
        TracePrintf("TopBar::InitializeSkin - Failed to load skin\n");
        return false;
    }
    GetLayerImage("Background", _background, bar, 24, false);
    Fonts* fonts = GetFonts();
    SetUpModeButtons(fonts->GetTitle15Bold());
    _undo.AttachSkinAt(0x1, _skin, kUndoKey, nullptr, &_background);
    _redo.AttachSkinAt(0x1, _skin, kRedoKey, nullptr, &_background);
    _help.AttachSkinAt(0x1, _skin, kHelpKey, nullptr, &_background);
    // The widths of the fixed pieces do not depend on the font, so they are measured once here and
    // serve each Layout call below.
    RECT r{};
    GetButtonReference(kLeftEndKey, r);
    _left_end_width = Width(r);
    GetButtonReference(kLogoKey, r);
    _logo_width = Width(r);
    GetButtonReference(kModeEndKey, r);
    _mode_end_width = Width(r);
    GetButtonReference(kUndoLeadInKey, r);
    _undo_lead_in_width = Width(r);
    Layout();
    // Captions that run into the logo get smaller fonts; there is no step below 13.
    if (_logo_overlaps) {
        // A new font changes the caption widths, so the pictures are composed again and Layout has
        // to follow to refresh _logo_overlaps for the next test.
        SetUpModeButtons(fonts->GetTitle14Bold());
        Layout();
    }
    if (_logo_overlaps) {
        SetUpModeButtons(fonts->GetTitle13Bold());
        Layout();
    }
    // The logo is blended in after the last Layout, because each run may move _logo_left and
    // copies pieces over the background. If its layer is missing, the bar simply has no logo and
    // the result is still true.
    RECT logo_area{};
    GetButtonReference(kLogoKey, logo_area);
    Dib logo;
    if (GetLayerImage("Bitmap Plus", logo, logo_area, 32, false)) {
        logo.PremultiplyAlpha();
        CRect client;
        GetClientRect(&client);
        const RECT at{_logo_left, 0, _logo_left + _logo_width, client.Height()};
        _background.Composite(&logo, &logo, &at, nullptr, true);
    }
    FreeSkin();
    Invalidate(TRUE);
    return true;
}

// Needs the bar's skin loaded, as it reads marks and images from it, and the mode buttons already
// sized. Those stand edge to edge after the left end piece, while help, undo and redo stay at
// their marks in the skin.
void TopBar::Layout() {
    CRect client;
    GetClientRect(&client);
    const int h = client.Height();
    Dib left_end, mode_end, logo_area, lead_in;
    GetLayerImageAt("Background", "Button reference", kLeftEndKey, left_end, 24, false);
    GetLayerImageAt("Background", "Button reference", kModeEndKey, mode_end, 24, false);
    GetLayerImageAt("Background", "Button reference", kLogoKey, logo_area, 24, false);
    GetLayerImageAt("Background", "Button reference", kUndoLeadInKey, lead_in, 24, false);

    auto client_width = [](CWnd& w) {
        CRect r;
        if (w.m_hWnd) w.GetClientRect(&r);
        return r.Width();
    };
    const CRect m1(_left_end_width, 0, _left_end_width + client_width(_mode[0]), h);
    const CRect m2(m1.right, 0, m1.right + client_width(_mode[1]), h);
    const CRect m3(m2.right, 0, m2.right + client_width(_mode[2]), h);
    const CRect mode_end_rect(m3.right, m3.top, m3.right + _mode_end_width, m3.bottom);
    RECT undo{};
    GetButtonReference(kUndoKey, undo);
    const CRect lead_in_rect(undo.left - _undo_lead_in_width, undo.top, undo.left, undo.bottom);
    // The logo is centred between the mode end piece and the undo lead-in. If these leave the gap
    // from 350 to 750, a logo of 200 starts at 550 - 100 = 450 and fits. If the mode end reaches
    // 600, it starts at 575, left of 600, and counts as overlapping.
    const int x = (undo.left - _undo_lead_in_width + m3.right + _mode_end_width) / 2 - _logo_width / 2;
    const CRect logo_rect(x, m3.top, x + _logo_width, m3.bottom);
    _logo_left = x;
    _logo_overlaps = x < m3.right + _mode_end_width;

    // The pieces are copied into the background picture itself, so OnPaint has a single image to
    // draw. Where the skin lacks a piece, the background stays as it is.
    if (_background.IsValid()) {
        const RECT left_rect{0, 0, _left_end_width, h};
        if (left_end.IsValid()) _background.Copy(&left_end, &left_rect);
        if (mode_end.IsValid()) _background.Copy(&mode_end, &mode_end_rect);
        if (lead_in.IsValid()) _background.Copy(&lead_in, &lead_in_rect);
        if (logo_area.IsValid()) _background.Copy(&logo_area, &logo_rect);
    }

    CRect own;
    GetWindowRect(&own);
    const POINT offset = GetUi()->GetCentringOffset();
    // This replaces the position InitializeSkin took from the skin; the offset is (0, 0) unless
    // the main frame is maximised.
    SetWindowPos(nullptr, offset.x, offset.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);

    auto place = [](CWnd& w, int left, int top) {
        if (w.m_hWnd) w.SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    };
    place(_mode[0], m1.left, m1.top);
    place(_mode[1], m2.left, m2.top);
    place(_mode[2], m3.left, m3.top);
    RECT r{};
    GetButtonReference(kHelpKey, r);
    place(_help, r.left, r.top);
    GetButtonReference(kRedoKey, r);
    place(_redo, r.left, r.top);
    place(_undo, undo.left, undo.top);
    if (_hot_spot.m_hWnd) _hot_spot.ShowWindow(SW_HIDE);
}

// Modes count from 1, and any other value, such as 0, leaves all three buttons unchecked.
void TopBar::UpdateModeButtons(int mode) {
    _mode[0].SetChecked(mode == 1);
    _mode[1].SetChecked(mode == 2);
    _mode[2].SetChecked(mode == 3);
}

void TopBar::UpdateUndoRedo() {
    bool can_undo, can_redo;
    // The title editor has undo steps of its own, so while it is active the buttons reflect those
    // and not the movie's.
    if (IsTitleEditorActive()) {
        can_undo = TitlerUndoPossible();
        can_redo = TitlerRedoPossible();
    } else {
        can_undo = GetUndoer().CanUndo();
        can_redo = GetUndoer().CanRedo();
    }
    if (_undo.m_hWnd) _undo.EnableWindow(can_undo);
    if (_redo.m_hWnd) _redo.EnableWindow(can_redo);
}

void TopBar::OnPaint() {
    // The paint context is made even without a background, because it validates the window;
    // otherwise WM_PAINT would keep coming.
    CPaintDC dc(this);
    if (_background.IsValid()) _background.Draw(&dc);
}

BOOL TopBar::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    CWnd* view = GetParent();
    switch (id) {
        case kCaptureButton:
        case kEditButton:
        case kMakeMovieButton: {
            static constexpr UINT kCommands[] = {kCaptureModeCommand, kEditModeCommand, kMakeMovieModeCommand};
            // The table is indexed by the distance from the first id, so the three button ids must
            // stay consecutive: 1049 - 1047 = 2 picks the make-movie command.
            if (view) view->SendMessage(WM_COMMAND, kCommands[id - kCaptureButton], 0);
            return TRUE;
        }
        case kHelpButton:
            ShowHelpTopic(0);
            return TRUE;
        case kUndoButton:
        case kRedoButton: {
            const bool undo = id == kUndoButton;
            if (IsTitleEditorActive()) {
                // Without a titler window the click does nothing, but it still counts as handled.
                if (CWnd* titler = GetTitlerWindow())
                    titler->SendMessage(WM_COMMAND, undo ? kUndoCommand : kRedoCommand, 0);
            } else if (undo) {
                GetUndoer().OnUndo();
            } else {
                GetUndoer().OnRedo();
            }
            return TRUE;
        }
        default:
            return SkinnedDlg::OnCommand(wparam, lparam);
    }
}

std::string TopBar::ToolTipText(HWND control) {
    const int id = ::GetDlgCtrlID(control);
    if (id == kHelpButton) return AString::LoadResourceString(ids::kTopBarHelpTip);
    AString loaded;
    if (id == kUndoButton || id == kRedoButton) {
        const bool undo = id == kUndoButton;
        std::string step;
        // The undoer fills in `step` as it answers, and that text is appended to the loaded
        // lead-in.
        if (undo ? GetUndoer().CanUndo(&step) : GetUndoer().CanRedo(&step)) {
            loaded.LoadString(undo ? ids::kTopBarUndoTip : ids::kTopBarRedoTip, true);
            return loaded + step;
        }
        loaded.LoadString(undo ? ids::kTopBarNothingToUndo : ids::kTopBarNothingToRedo, true);
        return loaded;
    }
    // Any other control's tip is the string of its id, loaded here rather than handed over as a
    // number in the text pointer.
    loaded.LoadString(static_cast<UINT>(id), true);
    return loaded;
}

BOOL TopBar::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    // The text is built when the tip is requested, so it follows the current undo step. Other
    // notifications go to the base dialog.
    if (header && header->code == TTN_NEEDTEXT)
        return AnswerToolTip(lparam, [this](HWND control) { return ToolTipText(control); });
    return SkinnedDlg::OnNotify(wparam, lparam, result);
}

}  // namespace fw
