/*
 * Dresses a property sheet in the program's skin and paints its tab headers. The constructor asks
 * for owner-drawn tabs, so Windows sends WM_DRAWITEM to the sheet, and WindowProc passes those for
 * tabs to DrawTab. OnInitDialog lets the base set up first, then hooks the background, skins the
 * buttons, hooks the tab control and translates the texts. The sheet and the tab hook both paint
 * from the one dialog background that TDialog supplies.
 */
#include "app/uikit/property_sheet.h"

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/fonts.h"
#include "app/uikit/ui_colors.h"
#include "app/uikit/window_texts.h"
#include "platform/object/trace.h"
#include "platform/ui/controls.h"

namespace fw {

IMPLEMENT_DYNAMIC(CTabCtrlHook, CMsgHook)

namespace {

constexpr int kTabTextCentre = 10;
// Counted in bytes of the std::string caption, not in characters.
constexpr std::size_t kTabTextLength = 50;
constexpr int kButtonMargin = 8;

}  // namespace

TPropertySheet::TPropertySheet(UINT caption_id, CWnd* parent, UINT select_page)
    : CPropertySheet(AString::LoadResourceString(caption_id), parent, select_page), _caption_id(caption_id) {
    // Set here, before the sheet's window is created; without it no WM_DRAWITEM for tabs would
    // come and DrawTab would not run.
    _tab_style = TCS_OWNERDRAWFIXED;
}

// The hooks are members, so they are taken off their windows here, before their own destructors
// run.
TPropertySheet::~TPropertySheet() {
    if (_tab_hook.IsHooked()) _tab_hook.HookWindow(nullptr);
    if (_background_hook.IsHooked()) _background_hook.HookWindow(nullptr);
}

// Hands out the sheet's own DibButton members, the same ones OnInitDialog later skins; an id other
// than these three, Apply included, gives null.
CButton* TPropertySheet::SheetButton(int id) {
    switch (id) {
        case IDOK:
            return &_ok;
        case IDCANCEL:
            return &_cancel;
        case IDHELP:
            return &_help;
        default:
            return nullptr;
    }
}

BOOL TPropertySheet::OnInitDialog() {
    CPropertySheet::OnInitDialog();
    if (CWnd* apply = GetDlgItem(ID_APPLY_NOW)) apply->ShowWindow(SW_HIDE);
    _help.ShowWindow(SW_SHOW);
    if (!_background_hook.IsHooked()) _background_hook.HookWindow(this);

    Skin skin;
    // A skin that does not load is no failure of the dialog: the sheet opens without caption
    // painter and button skins, and the steps after this block still run.
    if (skin.Load(TDialog::kDialogSkin)) {
        _caption_painter = std::make_unique<CaptionPainter>();
        if (!_caption_painter->Initialize(this, skin)) {
            TracePrintf("TPropertySheet::OnInitDialog -- Could not initialize caption painter\n");
            _caption_painter.reset();
        }
        const Dib& background = TDialog::GetBackgroundDib();
        CRect client;
        GetClientRect(&client);
        const std::pair<DibButton*, int> buttons[] = {{&_help, kHelpSlot}, {&_cancel, kCancelSlot}, {&_ok, kOkSlot}};
        for (const auto& [button, slot] : buttons) {
            // A button without a window has nothing to skin or move.
            if (!button->m_hWnd) continue;
            button->AttachSkin(skin, kButtonKey, 1, &background, 1);
            // The row along the bottom; the slot chooses the place across.
            CRect r;
            button->GetClientRect(&r);
            // With a client height of 400 and a button 24 high, the top is 400 - 8 - 24 = 368. The
            // zero x is provisional, since PlaceInParent sets the place across.
            button->SetWindowPos(nullptr, 0, client.bottom - kButtonMargin - r.Height(), 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER);
            button->PlaceInParent(slot);
        }
        skin.Unload();
    }
    if (CTabCtrl* tabs = GetTabControl(); tabs && !_tab_hook.IsHooked()) _tab_hook.HookWindow(tabs);
    SetActivePage(GetActiveIndex());

    // Translated first, so that a product token in the translated title is replaced too.
    AString title(window_texts::TranslateString(GetWindowText(), 0));
    title.ReplaceProductToken();
    SetWindowText(title);
    window_texts::Translate(this, static_cast<int>(_caption_id));
    Invalidate(TRUE);
    return TRUE;
}

BOOL TPropertySheet::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == IDHELP && HIWORD(wparam) == BN_CLICKED) {
        // The help of the page in front, by its template.
        const CPropertyPage* page = GetActivePage();
        // Topic 0 stands for no active page. Returning TRUE keeps the click from the base class.
        ShowHelpTopic(page ? page->m_nIDHelp : 0);
        return TRUE;
    }
    return CPropertySheet::OnCommand(wparam, lparam);
}

LRESULT TPropertySheet::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // Lets other code end the sheet by a message, with the same result as Cancel.
    if (message == kCloseMessage) {
        EndDialog(IDCANCEL);
        return 0;
    }
    if (message == WM_DRAWITEM) {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
        // Other owner-drawn items go on to the base class.
        if (item && item->CtlType == ODT_TAB) {
            DrawTab(item);
            return TRUE;
        }
    }
    return CPropertySheet::WindowProc(message, wparam, lparam);
}

// Both adjustments can apply together: large fonts on a Korean system give 10 + 2 - 1 = 11.
int TPropertySheet::TabTextCentre(const Fonts& fonts) {
    constexpr int kLargeFontsDrop = 2, kKoreanRise = 1;
    return kTabTextCentre + (fonts.LargeFonts() ? kLargeFontsDrop : 0) - (fonts.Korean() ? kKoreanRise : 0);
}

void TPropertySheet::DrawTab(DRAWITEMSTRUCT* item) {
    CDC* target = CDC::FromHandle(item->hDC);
    if (!target) return;
    const CRect r(item->rcItem);
    if (r.Width() <= 0 || r.Height() <= 0) return;
    // The header is composed off screen and copied in one go, which avoids flicker. The canvas is
    // kept between calls and made anew only when a tab of another size is drawn.
    if (!_canvas.IsValid() || _canvas.Width() != r.Width() || _canvas.Height() != r.Height())
        _canvas.CreateDIBSection(r.Width(), r.Height(), 24);
    {
        // The inner block ends this DC before the canvas is copied to the target below.
        DibSectionDC dc(&_canvas, target);
        const RECT all{0, 0, r.Width(), r.Height()};
        const Dib& background = TDialog::GetBackgroundDib();
        if (background.IsValid())
            background.DrawTiled(&dc, &all);
        else
            dc.FillSolidRect(&all, GetUi()->ColorOf(0x000078));
        const CPropertyPage* page = GetPage(static_cast<int>(item->itemID));
        std::string text = page ? page->m_strCaption : std::string();
        // Cut before translation, so the lookup uses the shortened caption and the translated text
        // may be longer.
        if (text.size() > kTabTextLength) text.resize(kTabTextLength);
        text = window_texts::TranslateString(text, 0);
        CFont* old = dc.SelectObject(GetFonts()->GetControlFont());
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(GetUi()->ColorOf(kTabTextKey));
        const CSize extent = dc.GetTextExtent(text);
        const int centre = TabTextCentre(*GetFonts());
        // A text 13 high centred on row 10 runs from 10 - 6 = 4 to 17.
        RECT line{0, centre - extent.cy / 2, r.Width(), centre - extent.cy / 2 + extent.cy};
        dc.DrawText(std::string_view(text), &line, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
        // The old font goes back before the DC is destroyed, as GDI expects.
        dc.SelectObject(old);
    }
    const RECT at = item->rcItem;
    _canvas.Draw(target, &at);
}

LRESULT CTabCtrlHook::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_ERASEBKGND) {
        CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wparam));
        CWnd* window = Window();
        const Dib& background = TDialog::GetBackgroundDib();
        if (dc && window && background.IsValid()) {
            CRect client;
            window->GetClientRect(&client);
            background.DrawTiled(dc, &client);
        }
        // Claims the erase even when no background was drawn, so the control's default erase does
        // not run.
        return 1;
    }
    return CMsgHook::WindowProc(message, wparam, lparam);
}

}  // namespace fw
