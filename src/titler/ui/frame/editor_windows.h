#pragma once

// The small window classes the editor's dialogs, edit fields and frame are built on: dialogs
// with the system's control colours, edit fields that track key activity, the skinned client
// window of the editor frame with the accept and cancel buttons, windows with tool tips, the
// bitmap-header view and the file-opening helpers of the editor's file commands.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "common/bitmap/dib.h"
#include "platform/system/file.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "titler/ui/kit/dib_button.h"

namespace fw::titler {

// The client window's commands and what they post to the host.
enum : UINT { kAcceptCommand = 3108, kCancelCommand = 3109 };
// Skin colour keys of the client window.
inline constexpr std::uint32_t kButtonAreaKey = 200;
inline constexpr std::uint32_t kAcceptKey = 0xFF3200;
inline constexpr std::uint32_t kCancelKey = 0xFF0000;
// Tool-tip texts of the two buttons.
enum : UINT { kAcceptTip = 5003, kCancelTip = 5004 };

// A dialog whose controls take the system's button-face or window colours.
class FOLIO_DIALOG : public CDialog {
public:
    FOLIO_DIALOG(UINT template_id, CWnd* parent);

protected:
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_colour) override;
};

// The application's typing deadline: the tick count until which the user counts as typing
// (a key press or character sets it 250 ms ahead, a key release clears it).
std::uint64_t TypingDeadline();
void SetTypingDeadline(std::uint64_t deadline);
// The application's keyboard-activity notice: a press (or character) opens the typing window,
// a release closes it.
void NoteKeyboardActivity(bool pressed);

// An edit field of the editor.
class FEDIT : public CEdit {
public:
    // Subclasses the parent's dialog item; 1.
    int AttachToItem(UINT id, CWnd* parent);
    int TextLength() const;
    // The selection's start and end.
    void GetSelection(int* start, int* end) const;
    void SelectRange(int start, int end, bool no_scroll = false);
    void SelectAll();
    bool HasSelection() const;
    // Sets the text only when it differs.
    void SetTextIfChanged(const std::string& text);
    // -1 without the focus; else where the caret stands (the end of a selection it was made
    // towards, otherwise its start).
    int GetCaretIndex();

protected:
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    void OnChar(UINT key, UINT repeat, UINT flags) override;
    void OnKillFocus(CWnd* next) override;

private:
    HWND _focus_taker_hwnd = nullptr;
    CWnd* _focus_taker = nullptr;
};

// The editor frame's client window: the skinned background with the accept and cancel buttons
// that end composing.
class FOLIO_CLIENT : public CWnd {
public:
    // Builds the background and the two buttons from the editor skin; false without a skin.
    bool CreateButtons();
    DibButton& AcceptButton() { return _accept; }
    DibButton& CancelButton() { return _cancel; }
    const RECT& ButtonArea() const { return _button_area; }
    // Lays the background and the buttons out for a frame `grow` larger than the skin, of which
    // the view takes `view_grow` (`view` and `column` are the skin's places of the view and the
    // album column). The left part stretches through the middle of the view, so that the view and
    // the wells below it widen and move down with it, and through the gaps beside and below it for
    // the rest; the column moves right and only its foot moves down.
    void Stretch(const RECT& view, const RECT& column, POINT grow, POINT view_grow);
    // The tool tip of one of the two buttons; empty for any other window.
    std::string TipOf(HWND button) const;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

private:
    // One row or column of the background drawn `more` pixels longer, moving what lies beyond it.
    struct Split {
        LONG at, more;
    };
    // Draws `part` of the background moved by `offset`, stretched at its splits, given in order.
    void DrawSliced(CDC* dc, const RECT& part, POINT offset, std::initializer_list<Split> columns,
                    std::initializer_list<Split> rows) const;

    Dib _background;
    DibButton _accept, _cancel;
    std::string _accept_tip, _cancel_tip;
    RECT _button_area{0, 0, 0, 0};
    RECT _view{0, 0, 0, 0}, _column{0, 0, 0, 0};
    POINT _grow{0, 0}, _view_grow{0, 0};
    bool _edge_removed = false;
};

// A view onto a packed bitmap that begins with a 40-byte BITMAPINFOHEADER.
class DIB_INFO {
public:
    explicit DIB_INFO(const void* header) : _header(static_cast<const std::uint8_t*>(header)) {}
    int Width() const;
    int Height() const;
    int BitCount() const;
    std::uint32_t Compression() const;
    int Stride() const;
    int ColourCount() const;
    int BytesPerPixel() const;
    std::uint32_t ImageSize() const;
    int PaletteSize() const { return ColourCount() * 4; }
    const std::uint8_t* Bits() const;
    // Pixel (x, y), y counted from the top; null outside the bitmap.
    const std::uint8_t* Pixel(int x, int y) const;
    std::uint32_t PackedSize() const;

private:
    std::int32_t Field(int offset) const;
    const std::uint8_t* _header;
};

// Opens the path with the flags; null (and the cause in `error`) when it cannot be opened.
std::unique_ptr<CFile> OpenEditorFile(const std::string& path, std::uint32_t open_flags, CFileException* error);
// The file's status, read from the file opened for reading while others may not write it.
bool GetEditorFileStatus(const std::string& path, CFileStatus* status);

}  // namespace fw::titler
