/*
 * Turns a plain dialog into one painted picture with two clickable areas and a live check box.
 * InitializeSkin reads the texts from the dialog's own controls, hides those controls, draws the
 * texts into the skin picture and records the rectangles that AreaAt later tests. The mouse
 * handlers map a point to an area and end in OnOK or OnCancel, as the keyboard does, and both pass
 * through Close. If the skin cannot be loaded, the ordinary controls stay in use.
 */
#include "app/uikit/guided_tour_dialog.h"

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/uikit/fonts.h"
#include "app/uikit/ui_colors.h"
#include "platform/object/trace.h"
#include "platform/ui/controls.h"
#include "resources/control_ids.h"

namespace fw {
namespace {

constexpr int kCheck = 2588;
constexpr uint32_t kCaptionKey = 0x6E6E6E, kHeadingKey = 0x787878, kCheckKey = 0xAAAAAA;
// One row per area, in the order of _areas: the key of its window mark, of its title and of its
// description.
constexpr uint32_t kAreaKeys[2][3] = {{0x0AFFFF, 0x828282, 0x8C8C8C}, {0x14FFFF, 0x969696, 0xA0A0A0}};

std::string TokenReplaced(const std::string& text) {
    AString copy(text);
    copy.ReplaceProductToken();
    return copy;
}

}  // namespace

BOOL GuidedTourDlg::OnInitDialog() {
    SkinnedDlg::OnInitDialog();
    // OnEraseBkgnd relies on this result to choose between the picture and the base class's
    // background.
    _skinned = InitializeSkin();
    return TRUE;
}

bool GuidedTourDlg::InitializeSkin() {
    // The product token is replaced before the skin is tried, so the texts are right in the plain
    // dialog too, and the painting code below reads them back finished.
    SetWindowText(TokenReplaced(GetWindowText()));
    for (int id : {2586, 2585, 2587, IDOK, IDCANCEL}) SetDlgItemText(id, TokenReplaced(GetDlgItemText(id)));
    if (!LoadSkin(kSkin)) {
        TracePrintf("GuidedTourDlg::InitializeSkin - Failed to load welcome screen skin\n");
        return false;
    }
    RECT picture{};
    Dib background;
    if (!GetWindowReference(0x00FF00, picture) || !GetLayerImage("Background", background, picture, 24, false)) {
        TracePrintf("GuidedTourDlg::InitializeSkin - Failed to load welcome screen skin\n");
        FreeSkin();
        return false;
    }
    // Both failure exits lie above this step, so a dialog without its skin keeps its visible
    // controls. Hidden controls still hold their texts, which are fetched further down. The check
    // box is not in the list and stays visible.
    for (int id : {2589, 2586, 2585, 2587, IDOK, IDCANCEL})
        if (CWnd* item = GetDlgItem(id)) item->ShowWindow(SW_HIDE);
    _picture.Create(&background);
    // The client area becomes the picture.
    RECT window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    // The difference between window and client size is the frame, which is added to the picture. A
    // window 406 wide with a client width of 400 and a picture of 500 becomes 506 wide.
    SetWindowPos(nullptr, 0, 0, (window.right - window.left) - client.right + background.Width(),
                 (window.bottom - window.top) - client.bottom + background.Height(), SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    Ui* ui = GetUi();
    Fonts* fonts = GetFonts();
    auto text_rect = [&](uint32_t key) {
        RECT r{};
        GetSkinRect("Text reference", key, r);
        return r;
    };
    {
        DibSectionDC dc(&_picture);
        const std::string caption = GetWindowText();
        const RECT caption_rect = text_rect(kCaptionKey);
        // The caption may wrap and starts at height 36; the heading below starts at 24 and must
        // fit on one line. Both shrink to 10 at the least.
        dc.SelectObject(fonts->FitBoldFont(caption, caption_rect, 36, true));
        DrawSkinText(&dc, caption, caption_rect, ui->GetColor20560(), kNoColor, DT_WORDBREAK);
        const std::string heading = GetDlgItemText(ids::kControlWelcomeHeading);
        const RECT heading_rect = text_rect(kHeadingKey);
        dc.SelectObject(fonts->FitBoldFont(heading, heading_rect, 24, false));
        DrawSkinText(&dc, heading, heading_rect, ui->GetColor23130(), kNoColor, 0);
        // The hidden buttons supply the area titles: IDOK belongs to area 0 and IDCANCEL to area
        // 1, the same pairing OnLButtonDown uses.
        const int titles[2] = {IDOK, IDCANCEL}, descriptions[2] = {2585, 2587};
        for (int a = 0; a < 2; ++a) {
            GetWindowReference(kAreaKeys[a][0], _areas[a][0]);
            _areas[a][1] = text_rect(kAreaKeys[a][1]);
            _areas[a][2] = text_rect(kAreaKeys[a][2]);
            dc.SelectObject(fonts->GetText16Bold());
            DrawSkinText(&dc, GetDlgItemText(titles[a]), _areas[a][1], ui->GetColor23130(), kNoColor, 0);
            dc.SelectObject(fonts->GetText16());
            DrawSkinText(&dc, GetDlgItemText(descriptions[a]), _areas[a][2], ui->GetColor25700(), kNoColor, DT_WORDBREAK);
        }
    }
    _picture_bitmap.Release();
    _picture_bitmap.Create(_picture.Width(), _picture.Height(), 24);
    // The copy is taken after the block above has ended its DC, so it includes the painted texts.
    // The check box uses it as its background.
    _picture_bitmap.CopyFromDib(_picture);
    if (CWnd* box = GetDlgItem(kCheck)) {
        _check.SubclassWindow(box->m_hWnd);
        const RECT r = text_rect(kCheckKey);
        _check.SetFont(fonts->GetText16());
        _check.SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
        _check.SetBackground(r, _picture_bitmap);
    }
    FreeSkin();
    return true;
}

// A point counts if it lies in one of the three rectangles of an area; area 0 wins where they
// overlap. Without a skin the rectangles are empty and contain no point, so the result is -1 and
// clicks do nothing.
int GuidedTourDlg::AreaAt(POINT point) const {
    for (int a = 0; a < 2; ++a)
        for (const RECT& r : _areas[a])
            if (CRect(r).PtInRect(point)) return a;
    return -1;
}

BOOL GuidedTourDlg::OnEraseBkgnd(CDC* dc) {
    if (!_skinned) return SkinnedDlg::OnEraseBkgnd(dc);
    _picture.Draw(dc);
    return TRUE;
}

// The result is stored because OnSetCursor is not given a point to test.
void GuidedTourDlg::OnMouseMove(UINT, CPoint point) { _hover = AreaAt(point) >= 0; }

BOOL GuidedTourDlg::OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) {
    if (_hover) {
        static HCURSOR hand = ::LoadCursor(IDC_HAND);
        ::SetCursor(hand);
        // TRUE ends the processing, otherwise the default handling would set the arrow again.
        return TRUE;
    }
    return SkinnedDlg::OnSetCursor(wnd, hit_test, message);
}

void GuidedTourDlg::OnLButtonDown(UINT, CPoint point) {
    const int area = AreaAt(point);
    if (area == 0) OnOK();
    else if (area == 1) OnCancel();
}

// The check box text is drawn without a background of its own. The brush is a stock object, so
// nobody has to free it.
HBRUSH GuidedTourDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_colour) {
    if (wnd && wnd->GetDlgCtrlID() == kCheck) {
        dc->SetTextColor(GetUi()->GetColor25700());
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }
    return SkinnedDlg::OnCtlColor(dc, wnd, ctl_colour);
}

// An unchecked box writes nothing, so an earlier stored value stays as it is.
void GuidedTourDlg::Close(int result) {
    if (IsDlgButtonChecked(kCheck))
        if (Settings* settings = GetSettings()) settings->SetGuidedTourRun(1);
    EndDialog(result);
}

void GuidedTourDlg::OnOK() { Close(IDOK); }
void GuidedTourDlg::OnCancel() { Close(IDCANCEL); }

}  // namespace fw
