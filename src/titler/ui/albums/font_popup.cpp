/*
 * Shows the installed typefaces in a popup grid and passes a pick to the current style. Creation
 * runs through CreateContents, which sizes the window from its skin, builds and shows the grid,
 * lists the names and marks the style's typeface. The pictures come later, one per ThumbnailStep,
 * called from idle time on the window's own thread. While shown, the popup holds the mouse
 * capture, so OnWndMsg sees clicks anywhere and either hands them to the grid or hides the popup.
 * Hiding keeps the window and its finished pictures for the next Show.
 */
#include "titler/ui/albums/font_popup.h"

#include <algorithm>
#include <strings.h>

#include "titler/klang/frame.h"
#include "titler/model/dnode.h"
#include "titler/model/style_doc.h"
#include "titler/render/typeface.h"
#include "titler/ui/albums/kiro_library.h"
#include "titler/ui/albums/look_album.h"

namespace fw::titler {
namespace {

constexpr uint32_t kSizeMarker = SkinColor(255, 255, 0);
constexpr const char* kSymbolSample = "AbCd";

bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

KiroFontPopup::KiroFontPopup(const RECT& rect, CWnd* frame) : _rect(rect), _frame(frame) {}

KiroFontPopup::~KiroFontPopup() {
    // A newer popup may have registered itself since, so the shared pointer is cleared only while
    // it still names this one; left set, idle stepping would reach a destroyed object.
    if (KiroLibrary::FontPopup() == this)
        KiroLibrary::SetFontPopup(nullptr);
}

bool KiroFontPopup::Open() {
    // A failed creation still counts as open when a window already exists, but that path does not
    // register the popup again.
    if (!CreateFromTemplate(WS_POPUP, false, nullptr))
        return m_hWnd != nullptr;
    KiroLibrary::SetFontPopup(this);
    return true;
}

BOOL KiroFontPopup::OnInitDialog() {
    KiroAlbum::OnInitDialog();
    SetWindowText("KiroFontPopup");
    CreateContents();
    return TRUE;
}

void KiroFontPopup::Place() {
    RECT frame{};
    if (_frame && _frame->m_hWnd)
        _frame->GetWindowRect(&frame);
    // _rect is relative to the frame, so the frame's screen origin is added: a frame at (100, 50)
    // and a _rect starting at (20, 30) put the popup at (120, 80). Without a frame window the
    // origin stays (0, 0).
    MoveWindow(frame.left + _rect.left, frame.top + _rect.top, _rect.right - _rect.left, _rect.bottom - _rect.top);
}

BOOL KiroFontPopup::CreateContents() {
    CWaitCursor wait;
    PhotoshopDoc* skin = GetSkinManager()->GetSkin(kSkinFontPopup);
    if (!skin)
        return FALSE;
    RECT size{};
    skin->GetColorRect(kWindowReference, kSizeMarker, size);
    // The caller's rectangle supplies just the top left corner; the size comes from the marked
    // area of the skin. With left at 40 and a mark from 10 to 210, right becomes 240.
    _rect.right = _rect.left + (size.right - size.left);
    _rect.bottom = _rect.top + (size.bottom - size.top);
    Place();
    const POINT offset{-size.left, -size.top};
    _list.Create(this, kListId, kSkinFontPopup, &offset, true);
    _thumbnail_size = CSize(_list.ThumbWidth(), _list.ThumbHeight());
    Show(true);
    FillList();
    SelectCurrentFont();
    // Set last, because OnItemChanged and ThumbnailStep do nothing before it: no notice sent while
    // the grid is being filled can apply a typeface or hide the popup.
    _contents_loaded = 1;
    return TRUE;
}

void KiroFontPopup::FillList() {
    std::string error;
    // If the expression fails or yields something other than a LOOK, _preview_look stays null; the
    // names are still listed, but ThumbnailStep then draws no pictures.
    KVAL made = k_execute_safe("look (face (rgb 0. 0. 0.))", error);
    if (auto* look = dynamic_cast<LOOK*>(k_object_or_null(&made)))
        _preview_look = look;
    _fallback_font = MakeSampleFont();
    std::vector<std::string> names = FontList::Get().Names();
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    _files = names;
    _list.SetItemCount(int(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i)
        _list.SetItemText(int(i), names[i]);
}

void KiroFontPopup::RenderFontPreview(int index) {
    const std::string name = _list.GetItemText(index);
    _preview_font = new FONT(name, kPreviewSize);
    const bool symbol = FontList::Get().ContainsSymbol(name);
    Dib picture(_thumbnail_size.cx, _thumbnail_size.cy, 32);
    if (symbol) {
        std::u16string sample;
        for (const char* c = kSymbolSample; *c; ++c)
            sample += char16_t(*c);
        _preview.SetUp(name, _preview_font.get(), _preview_look.get(), &picture, sample, _fallback_font.get());
    } else {
        _preview.SetUp(name, _preview_font.get(), _preview_look.get(), &picture);
    }
    // A name stays on one line and shrinks to fit its cell when it is long.
    if (FIELD* field = _preview.sample.Field()) {
        field->wordwrap = 0;
        field->auto_size = kShrinkToFit;
        field->Reformat();
    }
    RenderPreview(_preview, kPreviewScale);
    _list.SetItemImage(index, &picture);
}

int KiroFontPopup::ThumbnailStep() {
    if (!_contents_loaded || !_preview_look)
        return 0;
    const int index = _list.GetNextToLoad();
    if (index < 0)
        return 0;
    RenderFontPreview(index);
    _list.InvalidateItem(index, false);
    return 1;
}

void KiroFontPopup::SelectCurrentFont() {
    STYLE_DOC* style = GetStyleDoc(false);
    FONT* font = style ? style->FontSlot() : nullptr;
    if (!font)
        return;
    int shown = _list.GetSelection();
    if (shown < 0 && _list.GetItemCount() > 0)
        shown = 0;
    // An exact match ends the search early, which matters as this runs on every idle update. The
    // loop below ignores case, so a style naming "arial" still finds "Arial".
    if (shown >= 0 && font->typeface == _list.GetItemText(shown))
        return;
    for (int i = 0; i < _list.GetItemCount(); ++i)
        if (SameName(_list.GetItemText(i), font->typeface)) {
            // Selected without a notice, since a notice would reach OnItemChanged, apply the
            // typeface again and hide the popup.
            _list.SelectItem(i, false);
            _list.EnsureVisible(i);
            return;
        }
}

BOOL KiroFontPopup::Show(bool show) {
    if (show) {
        // Resuming also clears the library's pause flag, which holds back idle steps as well as
        // the worker, so without it the popup's pictures would not be drawn.
        if (KiroLibrary* library = GetLibrary())
            library->ResumeWorker();
        SelectCurrentFont();
        Place();
        ShowWindow(SW_SHOW);
        if (GetCapture() != this)
            SetCapture();
        RequestIdle();
    } else {
        // Released only if this window still has it, so that another window's capture is left
        // alone.
        if (GetCapture() == this)
            ReleaseCapture();
        ShowWindow(SW_HIDE);
    }
    return TRUE;
}

int KiroFontPopup::UpdateFromDocument() {
    SelectCurrentFont();
    return 0;
}

BOOL KiroFontPopup::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (message >= WM_MOUSEMOVE && message <= WM_MOUSELAST && GetCapture() == this) {
        // The macros keep the sign, which is needed because a captured pointer may lie left of or
        // above the popup and give negative coordinates.
        POINT screen{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        ClientToScreen(&screen);
        HWND under = ::WindowFromPoint(screen);
        const bool ours = under == m_hWnd || ::IsChild(m_hWnd, under);
        if (ours && _list.m_hWnd) {
            POINT at = screen;
            _list.ScreenToClient(&at);
            ::SendMessage(_list.m_hWnd, message, wparam, MAKELPARAM(at.x, at.y));
            *result = 0;
            return TRUE;
        }
        // The click that closes the popup is consumed here and does not go on to the base class.
        // Other mouse messages outside the popup do.
        if (!ours && message == WM_LBUTTONDOWN) {
            Show(false);
            *result = 0;
            return TRUE;
        }
    }
    return KiroAlbum::OnWndMsg(message, wparam, lparam, result);
}

LRESULT KiroFontPopup::OnItemChanged(int item, UINT new_state, UINT old_state) {
    // Acts on the change from unselected to selected alone; the notice for the item losing the
    // selection is ignored. The popup closes even when there is no style to take the typeface.
    if (_contents_loaded && (new_state & LVIS_SELECTED) && !(old_state & LVIS_SELECTED) && item >= 0) {
        if (STYLE_DOC* style = GetStyleDoc(false); style && style->FontSlot())
            style->ApplyFont(_list.GetItemText(item), 0.0);
        Show(false);
    }
    return 0;
}

void KiroFontPopup::FreePreviewData() { _preview.sample.Free(); }

}  // namespace fw::titler
