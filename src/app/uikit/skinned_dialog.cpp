/*
 * Gives the program's dialogs their skinned look. The TDialog constructor cuts the background and
 * border pieces from the dialog skin into one process-wide set, and OnInitDialog hooks the window
 * so that TDialogBgdHook paints those pieces on WM_ERASEBKGND and answers the control colour
 * messages. The skin is needed only while pieces are cut and the caption painter is prepared;
 * painting works from the pieces alone. Derived dialogs must therefore call TDialog::OnInitDialog
 * to get the background.
 */
#include "app/uikit/skinned_dialog.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/foundation/astring.h"
#include "app/uikit/tip_text.h"
#include "app/uikit/ui_colors.h"
#include "app/uikit/window_texts.h"
#include "common/bitmap/xbitmap.h"
#include "platform/object/trace.h"
#include "platform/ui/controls.h"
#include "platform/ui/tooltip.h"

namespace fw {

IMPLEMENT_DYNAMIC(TDialogBgdHook, CMsgHook)

namespace {

// The shared pieces live as long as the process; a skin switch leaves them as they were cut.
struct DialogPieces {
    // Each stays invalid until it is cut; one that failed is tried again by the next dialog.
    Dib background, left, right, bottom;
};
DialogPieces& Pieces() {
    static DialogPieces* pieces = new DialogPieces;
    return *pieces;
}

// Keys looked up through ColorOf, not the colours themselves.
constexpr uint32_t kControlFace = 0x000078, kControlText = 0x00006E;
constexpr int kBorderWidth = 3;
constexpr int kDialogLookStatic = 2458;

uint32_t UiColour(uint32_t key) { return GetUi()->ColorOf(key); }

}  // namespace

// ---- SkinnedDlg ---------------------------------------------------------------------------------

bool SkinnedDlg::LoadSkin(uint32_t skin_id) {
    // The texts are translated even when the skin fails to load; the result speaks for the skin
    // only.
    const bool loaded = _skin.Load(skin_id);
    window_texts::Translate(this, static_cast<int>(skin_id));
    return loaded;
}

INT_PTR SkinnedDlg::OnToolHitTest(CPoint point, TOOLINFO* info) const {
    // Hidden controls count too: a dialog's tips follow its template, not what is shown.
    return ChildToolHitTest(*this, point, info, false);
}

// ---- TDialogBgdHook -----------------------------------------------------------------------------

TDialogBgdHook::~TDialogBgdHook() {
    // Unhooked before the brushes go, because the window may still be using handles that
    // WindowProc returned.
    if (IsHooked()) HookWindow(nullptr);
    delete _hollow;
    delete _control;
    delete _pattern;
    delete _static_palette;
}

CBrush* TDialogBgdHook::ControlBrush() {
    // Made on first use and kept as long as the hook, with the colour that was current then.
    if (!_control) _control = new CBrush(UiColour(kControlFace));
    return _control;
}

void TDialogBgdHook::ControlColours(HDC dc) {
    CDC* cdc = CDC::FromHandle(dc);
    if (!cdc) return;
    cdc->SetTextColor(UiColour(kControlText));
    // The same key as ControlBrush, so the cells behind the text match the rest of the control.
    cdc->SetBkColor(UiColour(kControlFace));
}

LRESULT TDialogBgdHook::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SIZE:
            // The borders sit at the client edges, so a new size must repaint everything or the
            // old strips would remain inside the window.
            if (Window()) Window()->Invalidate(TRUE);
            return CMsgHook::WindowProc(message, wparam, lparam);
        case WM_ERASEBKGND: {
            CWnd* window = Window();
            CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wparam));
            if (!window || !dc) return 0;
            const DialogPieces& pieces = Pieces();
            RECT clip{};
            dc->GetClipBox(&clip);
            if (pieces.background.IsValid()) pieces.background.DrawTiled(dc, &clip);
            if (!_no_borders) {
                CRect client;
                window->GetClientRect(&client);
                if (pieces.left.IsValid()) {
                    // In a client area of 400 by 300 the left strip covers x 0 to 3, the bottom
                    // one y 297 to 300 and the right one x 397 to 400. The drawing order settles
                    // the corners: bottom goes over left, and right goes over bottom.
                    const RECT strip{client.left, client.top, client.left + kBorderWidth, client.bottom};
                    const POINT from{1, 0};
                    pieces.left.Draw(dc, &strip, &from);
                }
                if (pieces.bottom.IsValid()) {
                    const RECT strip{client.left, client.bottom - kBorderWidth, client.right, client.bottom};
                    pieces.bottom.DrawTiled(dc, &strip);
                }
                if (pieces.right.IsValid()) {
                    const RECT strip{client.right - kBorderWidth, client.top, client.right, client.bottom};
                    pieces.right.Draw(dc, &strip);
                }
            }
            // Nonzero tells Windows that the background is erased, so it does not fill over the
            // pieces.
            return 1;
        }
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSCROLLBAR:
            ControlColours(reinterpret_cast<HDC>(wparam));
            // Windows fills the control with the returned brush but does not own it; the hook
            // keeps it and deletes it in its destructor.
            return reinterpret_cast<LRESULT>(ControlBrush()->m_hObject);
        case WM_CTLCOLORDLG:
            ControlColours(reinterpret_cast<HDC>(wparam));
            // A hollow brush paints nothing, so the picture drawn on WM_ERASEBKGND stays visible.
            if (!_hollow) {
                _hollow = new CBrush;
                _hollow->CreateStockObject(HOLLOW_BRUSH);
            }
            return reinterpret_cast<LRESULT>(_hollow->m_hObject);
        case WM_CTLCOLORSTATIC: {
            CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wparam));
            if (dc) dc->SetBkMode(TRANSPARENT);
            HWND control = reinterpret_cast<HWND>(lparam);
            const DWORD style = static_cast<DWORD>(::GetWindowLongPtr(control, GWL_STYLE));
            const DWORD type = style & 0xFF;
            // The low byte of the style and bit 0x200 choose the brush. Style 0x50000007 gives
            // type 7 with the bit clear and takes the pattern; 0x50000203 takes the solid face,
            // but only while the control is disabled; 0x50000207 matches neither and ends at the
            // hollow brush. The id kDialogLookStatic takes the pattern whatever its style.
            if ((type == 7 && !(style & 0x200)) || ::GetDlgCtrlID(control) == kDialogLookStatic) {
                // Displays here are never palette-based: the dialog's own picture shows through.
                if (!_pattern && Pieces().background.IsValid()) {
                    XBitmap picture(Pieces().background);
                    _pattern = new CBrush;
                    // The brush keeps its own copy of the pattern, so the local bitmap may go at
                    // the end of this block.
                    _pattern->CreatePatternBrush(&picture);
                }
                if (_pattern) return reinterpret_cast<LRESULT>(_pattern->m_hObject);
            } else if (!::IsWindowEnabled(control) && (style & 0x200) && type == 3) {
                ControlColours(reinterpret_cast<HDC>(wparam));
                return reinterpret_cast<LRESULT>(ControlBrush()->m_hObject);
            }
            // Also reached when no pattern brush could be made because the background piece is not
            // valid.
            if (!_hollow) {
                _hollow = new CBrush;
                _hollow->CreateStockObject(HOLLOW_BRUSH);
            }
            return reinterpret_cast<LRESULT>(_hollow->m_hObject);
        }
        default:
            return CMsgHook::WindowProc(message, wparam, lparam);
    }
}

// ---- TDialog ------------------------------------------------------------------------------------

TDialog::TDialog(UINT template_id, CWnd* parent)
    : SkinnedDlg(template_id, parent), _parent_window(parent), _template(template_id) {
    // Named with its class because a derived InitializeSkin cannot run yet: the derived part is
    // not built. The window does not exist at this point either.
    TDialog::InitializeSkin();
}

TDialog::~TDialog() {
    delete _caption_painter;
    // Unhooked here, while the window part of the object is still whole; the hook's own destructor
    // runs later and then finds nothing to undo.
    if (_background_hook.IsHooked()) _background_hook.HookWindow(nullptr);
}

BOOL TDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    _background_hook.HookWindow(this);
    return TRUE;
}

void TDialog::FillPieces() {
    // A dialog that is never shown cuts the pieces from the skin as every dialog does.
    TDialog filler(100, nullptr);
}

bool TDialog::InitializeSkin() {
    // Only a skin loaded here is freed here. A caller that loaded one first keeps it and frees it
    // itself, as SkinChangeDlg does. False means that no skin could be loaded; a missing piece or
    // a failed caption painter still returns true.
    const bool loaded_here = !_skin.IsLoaded();
    if (loaded_here && !LoadSkin(kDialogSkin)) {
        TracePrintf("TDialog::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!_caption_painter) {
        // Kept even when Initialize fails, so a second call does not try again.
        _caption_painter = new CaptionPainter;
        if (!_caption_painter->Initialize(this, _skin))
            TracePrintf("TDialog::InitializeSkin() -- Could not initialize caption painter\n");
    }
    DialogPieces& pieces = Pieces();
    if (!pieces.background.IsValid())
        GetWindowImage("Background", 0x00FF00, pieces.background, 24, false);
    // Left and right come from the same layer; only the key colour in the reference layer tells
    // the two rectangles apart.
    if (!pieces.left.IsValid())
        GetLayerImageAt("Dialog Border Left and Right", "Dialog Border Reference", 0x14FFFF, pieces.left, 24, false);
    if (!pieces.right.IsValid())
        GetLayerImageAt("Dialog Border Left and Right", "Dialog Border Reference", 0x1EFFFF, pieces.right, 24, false);
    if (!pieces.bottom.IsValid()) GetWindowImage("Dialog Border Bottom", 0x28FFFF, pieces.bottom, 24, false);
    if (loaded_here) FreeSkin();
    return true;
}

const Dib& TDialog::GetBackgroundDib() {
    // Cuts on demand when no dialog has done so yet. The reference stays good for the life of the
    // process, but the Dib can still be invalid if the cutting failed.
    if (!Pieces().background.IsValid()) FillPieces();
    return Pieces().background;
}
const Dib& TDialog::GetLeftBorderDib() {
    if (!Pieces().left.IsValid()) FillPieces();
    return Pieces().left;
}
const Dib& TDialog::GetRightBorderDib() {
    if (!Pieces().right.IsValid()) FillPieces();
    return Pieces().right;
}
const Dib& TDialog::GetBottomBorderDib() {
    if (!Pieces().bottom.IsValid()) FillPieces();
    return Pieces().bottom;
}

void TDialog::ShowControlText(int control_id, const char* text) {
    CWnd* control = GetDlgItem(control_id);
    if (!control) return;
    control->ShowWindow(SW_SHOW);
    // Null keeps the present text and only shows the control.
    if (text) control->SetWindowText(text);
    CRect area;
    control->GetWindowRect(&area);
    ScreenToClient(&area);
    // Statics draw their text transparently, so the dialog's background must be erased beneath
    // them or the old text would show through the new. RedrawWindow wants client coordinates,
    // hence the conversion above.
    RedrawWindow(&area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TDialog::ReplaceProductTokenInControl(int control_id) {
    CWnd* control = GetDlgItem(control_id);
    if (!control) return;
    AString text(control->GetWindowText());
    // Written back only when a token was replaced, which spares the other controls a repaint.
    if (text.ReplaceProductToken()) control->SetWindowText(text);
}

BOOL TDialog::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (header && header->code == TTN_NEEDTEXT) {
        const BOOL answered = AnswerToolTip(lparam, [](HWND control) {
            const int id = ::GetDlgCtrlID(control);
            AString text;
            // A control's id doubles as the id of its tip string. Ids up to 9, IDOK and IDCANCEL
            // among them, give an empty text.
            if (id > 9) text.LoadString(static_cast<UINT>(id), true);
            return std::string(text);
        });
        if (answered) {
            if (result) *result = 0;
            return TRUE;
        }
    }
    return SkinnedDlg::OnNotify(wparam, lparam, result);
}

LRESULT TDialog::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kCloseMessage) {
        // OnCancel does nothing in SkinnedDlg, so this message ends the dialog directly.
        EndDialog(IDCANCEL);
        return 0;
    }
    return SkinnedDlg::WindowProc(message, wparam, lparam);
}

}  // namespace fw
