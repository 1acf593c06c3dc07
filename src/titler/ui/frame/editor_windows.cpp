/*
 * Implements the window, bitmap and file helpers behind the editor frame, its dialogs and its edit
 * fields. The key handlers of the edit field move one process-wide typing deadline, which the rest
 * of the program reads through TypingDeadline. The client window takes its background and buttons
 * from the skin in CreateButtons; Stretch then records how far the frame has grown, and the
 * background erase draws the skin picture in slices from those recorded values. The bitmap view
 * computes its answers on demand from the header bytes it points at, so that memory must outlive
 * it.
 */
#include "titler/ui/frame/editor_windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/system/clock.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resource.h"
#include "titler/klang/utils.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/tracker.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/kit/skin.h"

namespace fw::titler {

namespace {

std::uint64_t g_typing_deadline = 0;
constexpr std::uint64_t kTypingWindowMs = 250;

// The editor's shared control brushes.
CBrush& ButtonFaceBrush() {
    // Made on the first call and kept for the life of the process, because the handle OnCtlColor
    // returns is still used after it has returned. The colour is the theme's at that first call.
    static CBrush brush(GetThemeColor("button"));
    return brush;
}
CBrush& WindowBrush() {
    static CBrush brush(GetThemeColor("window"));
    return brush;
}

}  // namespace

// ---- FOLIO_DIALOG ------------------------------------------------------------------------------

FOLIO_DIALOG::FOLIO_DIALOG(UINT template_id, CWnd* parent) : CDialog(template_id, parent) {}

HBRUSH FOLIO_DIALOG::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_colour) {
    // The base class runs first, so that the background colour set below is the one that stays in
    // the device context.
    HBRUSH base = CDialog::OnCtlColor(dc, wnd, ctl_colour);
    // In Windows' numbering 3 to 6 are button, dialog, scroll bar and static text; 0 to 2 below
    // are message box, edit and list box. The text background is set along with the brush, or text
    // would stand on patches of another colour.
    if (ctl_colour >= 3 && ctl_colour <= 6) {
        dc->SetBkColor(GetThemeColor("button"));
        return static_cast<HBRUSH>(ButtonFaceBrush().GetSafeHandle());
    }
    if (ctl_colour <= 2) {
        dc->SetBkColor(GetThemeColor("window"));
        return static_cast<HBRUSH>(WindowBrush().GetSafeHandle());
    }
    return base;
}

// ---- FEDIT -------------------------------------------------------------------------------------

std::uint64_t TypingDeadline() { return g_typing_deadline; }
void SetTypingDeadline(std::uint64_t deadline) { g_typing_deadline = deadline; }
// A press at tick 10000 sets the deadline to 10250, and each auto-repeat moves it on, so a held
// key keeps the window open.
void NoteKeyboardActivity(bool pressed) { SetTypingDeadline(pressed ? GetTickCount() + kTypingWindowMs : 0); }

int FEDIT::AttachToItem(UINT id, CWnd* parent) {
    SubclassDlgItem(id, parent);
    return 1;
}

int FEDIT::TextLength() const { return GetWindowTextLength(); }

void FEDIT::GetSelection(int* start, int* end) const {
    int s = 0, e = 0;
    GetSel(s, e);
    if (start)
        *start = s;
    if (end)
        *end = e;
}

void FEDIT::SelectRange(int start, int end, bool no_scroll) { SetSel(start, end, no_scroll ? TRUE : FALSE); }

// An end of -1 is the edit control's notation for the end of the text.
void FEDIT::SelectAll() { SetSel(0, -1, FALSE); }

bool FEDIT::HasSelection() const {
    int s = 0, e = 0;
    GetSel(s, e);
    return s != e;
}

// Writing equal text again would move the caret, drop the selection and send another change
// notification, hence the comparison.
void FEDIT::SetTextIfChanged(const std::string& text) {
    if (GetWindowText() != text)
        SetWindowText(text);
}

// The control reports the two ends of a selection in order, but not which of them holds the caret.
// The method therefore selects the same range again with the caret at its end and looks whether
// the caret moved.
int FEDIT::GetCaretIndex() {
    if (GetFocus() != this)
        return -1;
    POINT before{};
    ::GetCaretPos(&before);
    int start = 0, end = 0;
    GetSel(start, end);
    if (start == end)
        return start;
    SetSel(start, end, FALSE);
    POINT after{};
    ::GetCaretPos(&after);
    if (after.x == before.x)
        return end;
    // The caret moved, so it stood at the start. With 3 to 7 selected, setting (7, 3) puts it back
    // at 3, and 3 is returned.
    SetSel(end, start, FALSE);
    return start;
}

void FEDIT::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    // Noted before the base class handles the key, so that code run by the resulting change
    // already finds the typing window open.
    NoteKeyboardActivity(true);
    CEdit::OnKeyDown(key, repeat, flags);
}

void FEDIT::OnChar(UINT key, UINT repeat, UINT flags) {
    NoteKeyboardActivity(true);
    CEdit::OnChar(key, repeat, flags);
}

void FEDIT::OnKeyUp(UINT key, UINT repeat, UINT flags) {
    NoteKeyboardActivity(false);
    CEdit::OnKeyUp(key, repeat, flags);
}

void FEDIT::OnKillFocus(CWnd* next) {
    // Both fields are written together; a null `next` clears both.
    _focus_taker = next;
    _focus_taker_hwnd = next ? next->GetSafeHwnd() : nullptr;
    CEdit::OnKillFocus(next);
}

// ---- FOLIO_CLIENT ------------------------------------------------------------------------------

bool FOLIO_CLIENT::CreateButtons() {
    PhotoshopDoc* skin = GetSkinManager()->GetSkin(kSkinEditor);
    if (!skin)
        return false;
    RECT area{};
    // A skin without the button area is accepted with an empty rectangle, while a missing
    // background picture ends the build.
    if (!skin->GetColorRect(kWindowReference, kButtonAreaKey, area))
        area = RECT{0, 0, 0, 0};
    _button_area = area;
    RECT whole{0, 0, skin->Width(), skin->Height()};
    if (!skin->GetLayerImage(kBackgroundLayer, _background, whole, 24))
        return false;
    const POINT offset{0, 0};
    bool made = _accept.CreateFromSkin("", kAcceptCommand, this, 0, skin, kAcceptKey, offset, &_background);
    // The call stands before `&& made`, so the cancel button is created even when the accept
    // button failed; the result is true only when both exist.
    made = _cancel.CreateFromSkin("", kCancelCommand, this, 0, skin, kCancelKey, offset, &_background) && made;
    // The new buttons stand at the skin's own places, which is a growth of zero. A frame that has
    // already grown needs Stretch after this.
    _grow = _view_grow = POINT{0, 0};
    // The captions are in the skin's pictures; the words come as the buttons' tips.
    LoadStringRes(_accept_tip, kAcceptTip);
    LoadStringRes(_cancel_tip, kCancelTip);
    EnableToolTips(TRUE);
    Invalidate(TRUE);
    return made;
}

void FOLIO_CLIENT::Stretch(const RECT& view, const RECT& column, POINT grow, POINT view_grow) {
    // `grow` is the total growth over the skin, not a step, so the buttons move by the change
    // since the last call: going from 40 to 100 moves them by 60, and a second call with 100
    // leaves them in place.
    const LONG dx = grow.x - _grow.x;
    _view = view;
    _column = column;
    _grow = grow;
    _view_grow = view_grow;
    // Both buttons stand in the album column.
    for (DibButton* button : {&_accept, &_cancel})
        if (button->m_hWnd && dx != 0) {
            CRect place;
            button->GetWindowRect(&place);
            // GetWindowRect answers in screen coordinates, but a child window is placed in its
            // parent's client coordinates.
            ScreenToClient(&place);
            button->SetWindowPos(nullptr, place.left + dx, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    if (m_hWnd)
        Invalidate(TRUE);
}

void FOLIO_CLIENT::DrawSliced(CDC* dc, const RECT& part, POINT offset, std::initializer_list<Split> columns,
                             std::initializer_list<Split> rows) const {
    struct Band {
        LONG from, to, at, length;
    };
    // The source bands between the splits, each with the place and length it is drawn at.
    const auto bands = [](LONG from, LONG to, LONG shift, std::initializer_list<Split> splits) {
        // For 0 to 100 with splits {50, 20} and {99, 10} the bands are 0-50 drawn at 0, pixel 50
        // drawn 21 long at 50, 51-99 drawn at 71 and pixel 99 drawn 11 long at 119. They end at
        // 130, the old length plus both growths.
        std::vector<Band> out;
        LONG start = from, at = from + shift;
        for (const Split& split : splits) {
            // Splits outside the part, without growth, or before the end of the previous one are
            // skipped, which is why they must come in order. Of two splits on one pixel only the
            // first counts.
            if (split.at < start || split.at >= to || split.more <= 0)
                continue;
            if (split.at > start)
                out.push_back(Band{start, split.at, at, split.at - start});
            at += split.at - start;
            out.push_back(Band{split.at, split.at + 1, at, 1 + split.more});
            at += 1 + split.more;
            start = split.at + 1;
        }
        if (to > start)
            out.push_back(Band{start, to, at, to - start});
        return out;
    };
    // The bands form a grid: cells off every split keep their size, and only those on a split are
    // stretched.
    for (const Band& column : bands(part.left, part.right, offset.x, columns))
        for (const Band& row : bands(part.top, part.bottom, offset.y, rows)) {
            const RECT source{column.from, row.from, column.to, row.to};
            const RECT target{column.at, row.at, column.at + column.length, row.at + row.length};
            _background.StretchDraw(dc, &target, &source);
        }
}

std::string FOLIO_CLIENT::TipOf(HWND button) const {
    // A button that was never created has a null handle, so without the first test a null argument
    // would match it.
    if (button && button == _accept.GetSafeHwnd())
        return _accept_tip;
    if (button && button == _cancel.GetSafeHwnd())
        return _cancel_tip;
    return {};
}

BOOL FOLIO_CLIENT::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (header && header->code == TTN_NEEDTEXT) {
        auto* info = reinterpret_cast<NMTTDISPINFO*>(lparam);
        // Only with TTF_IDISHWND is idFrom a window handle; otherwise it is a plain number and no
        // tip is looked up.
        const std::string tip = (info->uFlags & TTF_IDISHWND) ? TipOf(reinterpret_cast<HWND>(header->idFrom)) : "";
        if (!tip.empty())
            SetTipText(info, tip);
        *result = tip.empty() ? 0 : 1;
        return TRUE;
    }
    return CWnd::OnNotify(wparam, lparam, result);
}

BOOL FOLIO_CLIENT::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    if (id == kAcceptCommand || id == kCancelCommand) {
        // The click counts as handled even when there is no frame, control or host to tell. The
        // message is posted, not sent, so the button finishes its click before the host reacts.
        FOLIO_FRAME* frame = FOLIO_FRAME::Get();
        if (frame && frame->GetControl())
            if (HWND host = frame->HostWindow())
                ::PostMessage(host, WM_COMMAND, id == kAcceptCommand ? kHostAccept : kHostCancel, 0);
        return TRUE;
    }
    return CWnd::OnCommand(wparam, lparam);
}

BOOL FOLIO_CLIENT::OnEraseBkgnd(CDC* dc) {
    if (!_edge_removed && (GetExStyle() & WS_EX_CLIENTEDGE)) {
        // Set before the style changes, because the frame change below can cause another erase
        // while this one is running.
        _edge_removed = true;
        ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
        // Windows applies a changed border style only once the frame is recalculated, which
        // SWP_FRAMECHANGED asks for.
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CRect client;
    GetClientRect(&client);
    if (_background.IsValid()) {
        dc->FillSolidRect(&client, GetThemeColor("panel"));
        const LONG width = _background.Width(), height = _background.Height();
        // Each limit is computed before the value it bounds: `column` lies within the picture and
        // `middle_x` within `column`, so the slices stay inside the bitmap.
        const LONG column = std::clamp<LONG>(_column.left, 0, width);
        const LONG middle_x = std::clamp<LONG>((_view.left + _view.right) / 2, 0, column);
        const LONG middle_y = std::clamp<LONG>((_view.top + _view.bottom) / 2, 0, height);
        const LONG foot = std::clamp<LONG>(_column.bottom, 0, height);
        // The left part widens through the view's middle and, for the room the view leaves, the
        // gap before the column; the column moves right and stretches below its own panel, so that
        // the frame's edge reaches the new bottom.
        DrawSliced(dc, RECT{0, 0, column, height}, POINT{0, 0},
                   {{middle_x, _view_grow.x}, {column - 1, _grow.x - _view_grow.x}},
                   {{middle_y, _view_grow.y}, {foot, _grow.y - _view_grow.y}});
        // Of a growth of 100 with 70 for the view, the left part gains 70 at the view's middle and
        // 30 before the column, so it ends where the column, moved by 100, begins.
        DrawSliced(dc, RECT{column, 0, width, height}, POINT{_grow.x, 0}, {}, {{foot, _grow.y}});
    } else {
        dc->FillSolidRect(&client, GetThemeColor("panel"));
    }
    return TRUE;
}

// ---- DIB_INFO ----------------------------------------------------------------------------------

std::int32_t DIB_INFO::Field(int offset) const {
    std::int32_t value = 0;
    // Copied because a packed bitmap need not be aligned for a 32-bit read. Field does not test
    // for a null header; its callers do.
    std::memcpy(&value, _header + offset, 4);
    return value;
}

int DIB_INFO::Width() const { return _header ? Field(4) : 0; }
// The sign is kept: a negative height marks rows stored from the top down, so row counts need the
// absolute value.
int DIB_INFO::Height() const { return _header ? Field(8) : 0; }
int DIB_INFO::BitCount() const {
    if (!_header)
        return 0;
    std::uint16_t bits = 0;
    std::memcpy(&bits, _header + 14, 2);
    return bits;
}
std::uint32_t DIB_INFO::Compression() const { return _header ? std::uint32_t(Field(16)) : 0; }

int DIB_INFO::Stride() const {
    if (!_header)
        return 0;
    const std::uint32_t compression = Compression();
    // Only uncompressed rows (0) and those with colour masks (3) have a fixed length; other
    // formats give 0.
    if (compression != 0 && compression != 3)
        return 0;
    const int width = Width();
    switch (BitCount()) {
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, and (15 + 3) &
    // ~3 gives 16.
    case 1: return ((width + 7) / 8 + 3) & ~3;
    case 4: return ((width + 1) / 2 + 3) & ~3;
    case 16: return (width * 2 + 3) & ~3;
    case 24: return (width * 3 + 3) & ~3;
    case 32: return width * 4;
    default: return (width + 3) & ~3;
    }
}

int DIB_INFO::ColourCount() const {
    if (!_header)
        return 0;
    // A count in the header takes precedence over the one that follows from the depth.
    if (const std::int32_t used = Field(32); used != 0)
        return used;
    switch (BitCount()) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    case 16:
    // With compression 3, three 4-byte colour masks stand where a palette would. Counting them as
    // three colours makes PaletteSize 12, so that Bits skips them.
    case 32: return Compression() == 3 ? 3 : 0;
    default: return 0;
    }
}

int DIB_INFO::BytesPerPixel() const {
    switch (BitCount()) {
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 1;
    }
}

std::uint32_t DIB_INFO::ImageSize() const {
    if (!_header)
        return 0;
    const std::uint32_t compression = Compression();
    // The size of compressed data can only be read from the header. For the other formats it is
    // computed, since the header may leave that field zero.
    if (compression != 0 && compression != 3)
        return std::uint32_t(Field(20));
    return std::uint32_t(std::abs(Height())) * std::uint32_t(Stride());
}

const std::uint8_t* DIB_INFO::Bits() const {
    if (!_header)
        return nullptr;
    // The first field is the header's own length: with 40 bytes and 256 colours the pixels begin
    // at 40 + 1024 = 1064.
    return _header + Field(0) + PaletteSize();
}

const std::uint8_t* DIB_INFO::Pixel(int x, int y) const {
    if (!_header)
        return nullptr;
    const int height = std::abs(Height());
    if (x < 0 || y < 0 || x >= Width() || y >= height)
        return nullptr;
    // With a height of 10, the top line is stored row 9; with -10 it is row 0.
    const int row = Height() < 0 ? y : height - 1 - y;
    return Bits() + std::ptrdiff_t(row) * Stride() + std::ptrdiff_t(x) * BytesPerPixel();
}

std::uint32_t DIB_INFO::PackedSize() const {
    if (!_header)
        return 0;
    // A 2 by 2 bitmap of 24 bits has rows of 8 bytes and no palette, which makes 16 + 0 + 40 = 56.
    return ImageSize() + std::uint32_t(PaletteSize()) + 40;
}

// ---- files -------------------------------------------------------------------------------------

std::unique_ptr<CFile> OpenEditorFile(const std::string& path, std::uint32_t open_flags, CFileException* error) {
    auto file = std::make_unique<CFile>();
    if (!file->Open(path, open_flags, error))
        return nullptr;
    return file;
}

bool GetEditorFileStatus(const std::string& path, CFileStatus* status) {
    CFile file;
    if (!status || !file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return false;
    const bool read = file.GetStatus(*status);
    // Abort closes the file without throwing, unlike Close, and nothing was written that could be
    // lost.
    file.Abort();
    return read;
}

}  // namespace fw::titler
