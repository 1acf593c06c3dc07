#pragma once

// The clipboard and drag and drop, both within the program and with other programs. Data is
// kept by format: the standard text and file-list formats, and formats registered by name.
// Dragging is a blocking call with a nested loop; it begins only once the pointer leaves the
// start rectangle, so a caller can tell a drag that never started from one that was cancelled.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/wnd.h"

constexpr UINT CF_TEXT = 1, CF_BITMAP = 2, CF_DIB = 8, CF_UNICODETEXT = 13, CF_HDROP = 15;

// The same number for the same name for the life of the process, from 0xC000 up.
UINT RegisterClipboardFormat(const std::string& name);
std::string GetClipboardFormatName(UINT format);

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// Between OpenClipboard and CloseClipboard. CF_TEXT is UTF-8 text; CF_HDROP is a list of
// paths, each ended by a zero byte, the list by another.
BOOL SetClipboardData(UINT format, std::span<const BYTE> data);
std::optional<std::vector<BYTE>> GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

using DROPEFFECT = DWORD;
constexpr DROPEFFECT DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4,
                     DROPEFFECT_SCROLL = 0x80000000;
constexpr SCODE DRAGDROP_S_DROP = 0x00040100, DRAGDROP_S_CANCEL = 0x00040101,
                DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;
constexpr SCODE S_OK_DRAG = 0;

// A set of data by format, for the clipboard or a drag.
class COleDataSource {
public:
    virtual ~COleDataSource() = default;
    void CacheData(UINT format, std::span<const BYTE> data);
    void CacheText(const std::string& text);
    void CacheFiles(const std::vector<std::string>& paths);
    void Empty();
    // Puts the data on the clipboard.
    void SetClipboard();
    const std::map<UINT, std::vector<BYTE>>& Formats() const { return _data; }

    // Runs the drag: returns the effect of the drop, or DROPEFFECT_NONE when the drag was
    // cancelled or never left `start_rect` (screen coordinates; null: the drag distance of the
    // system around the pointer). The drop source decides when it starts and ends.
    DROPEFFECT DoDragDrop(DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE, const RECT* start_rect = nullptr,
                          class COleDropSource* source = nullptr);

private:
    std::map<UINT, std::vector<BYTE>> _data;
};

// Data offered to a drop target or on the clipboard.
class COleDataObject {
public:
    // Reads the clipboard.
    BOOL AttachClipboard();
    void Attach(const std::map<UINT, std::vector<BYTE>>* data);
    BOOL IsDataAvailable(UINT format) const;
    std::optional<std::vector<BYTE>> GetData(UINT format) const;
    std::optional<std::string> GetText() const;
    std::vector<std::string> GetFiles() const;

private:
    const std::map<UINT, std::vector<BYTE>>* _data = nullptr;
    std::map<UINT, std::vector<BYTE>> _own;
};

// Decides how a drag goes. The base starts it when the pointer leaves the start rectangle,
// gives up when the button is released before that or Escape is pressed, drops on release.
class COleDropSource {
public:
    virtual ~COleDropSource() = default;
    // Waits, with a nested loop, for the drag to start; false when it never does.
    virtual BOOL OnBeginDrag(CWnd* wnd);
    virtual SCODE QueryContinueDrag(BOOL escape_pressed, DWORD key_state);
    virtual SCODE GiveFeedback(DROPEFFECT effect);
    // Set when the pointer left the start rectangle.
    BOOL m_bDragStarted = FALSE;
    CRect m_rectStartDrag;
    // Buttons that must stay down during the drag, as MK_ flags.
    DWORD m_dwButtonDrop = MK_LBUTTON;
};

// A window that accepts drops. Register it once the window exists; the registration ends with
// Revoke or the window.
class COleDropTarget {
public:
    virtual ~COleDropTarget();
    BOOL Register(CWnd* wnd);
    void Revoke();
    CWnd* Window() const { return _wnd; }

    // Points are in the window's client coordinates; key_state holds MK_ flags.
    virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD key_state, CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD key_state, CPoint point);
    virtual void OnDragLeave(CWnd* wnd);
    virtual BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point);
    // -1 lets OnDrop decide.
    virtual DROPEFFECT OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, DROPEFFECT list, CPoint point);
    virtual DROPEFFECT OnDragScroll(CWnd* wnd, DWORD key_state, CPoint point);

private:
    CWnd* _wnd = nullptr;
};
