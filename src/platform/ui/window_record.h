#pragma once

// The layer's own record of a window and the toolkit widgets behind it. Private to this folder.

#include <QBrush>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/wnd.h"

namespace fw::ui {

class OverlayWidget;

// The kinds of window the layer makes, by class name.
enum class WindowKind {
    kSurface,  // draws on its own retained surface
    kButton,
    kEdit,
    kStatic,
    kListBox,
    kComboBox,
    kScrollBar,
    kProgress,
    kTrackBar,
    kUpDown,
    kTab,
    kTree,
    kListView,
    kToolTip,
    kHotKey,
};

struct TimerEntry {
    UINT interval_ms = 0;
    std::int64_t due_ms = 0;
    void (*proc)(HWND, UINT, UINT_PTR, DWORD) = nullptr;
};

struct WindowRecord {
    // The record goes with its window, or with the whole table when the process ends: the object
    // made for the window must not look its window up again then.
    ~WindowRecord() {
        if (auto_wnd) auto_wnd->m_hWnd = nullptr;
    }

    HWND handle = nullptr;
    std::string class_name;
    WindowKind kind = WindowKind::kSurface;
    WNDPROC proc = nullptr;        // current procedure (a hook may have replaced it)
    WNDPROC class_proc = nullptr;  // the class's own behaviour
    CWnd* wnd = nullptr;
    std::unique_ptr<CWnd> auto_wnd;  // object made for a window created without one
    HWND parent = nullptr;
    HWND owner = nullptr;
    std::vector<HWND> children;  // creation (tab) order
    LONG_PTR user_data = 0;
    HMENU menu = nullptr;
    HFONT font = nullptr;
    bool destroying = false;
    bool track_leave = false;
    bool redraw = true;
    bool created = false;
    bool has_surface = false;  // draws on `surface` (our windows and owner-drawn controls)
    bool nc_painted = false;
    WPARAM hot_key = 0;
    // Answers for exceptions out of this window's handlers and those of the windows in it.
    std::function<LRESULT(std::exception_ptr, const MSG&)> exception_handler;

    // Read from any thread under `lock`.
    mutable std::mutex lock;
    std::string text;
    DWORD style = 0;
    DWORD ex_style = 0;
    int control_id = 0;
    QRect rect;         // in the parent's client coordinates (screen for a top-level window)
    QPoint screen_origin;  // the client area's top-left on the screen
    QRegion invalid;    // client coordinates
    bool erase_pending = false;
    // The text changed: the next paint starts from the parent's background (the surface cleared
    // to transparent) instead of the pixels of the text before.
    bool wipe_pending = false;

    // UI thread only.
    QPointer<QWidget> widget;
    QImage surface;  // premultiplied ARGB, client size
    QPointer<OverlayWidget> overlay;
    std::map<UINT_PTR, TimerEntry> timers;
    // Scroll-bar state of a window with WS_HSCROLL / WS_VSCROLL.
    SCROLLINFO scroll[2];
    int bar_size[2] = {0, 0};  // the shown height of the horizontal bar and width of the vertical one
};

// Records by handle. Every lookup checks that the handle is live; a record is kept alive by
// the shared pointer while a caller uses it.
std::shared_ptr<WindowRecord> Find(HWND hwnd);
// Whether the window and every window it lies in, up to its frame or popup, have the style `bit`
// set (`set`) or clear; false for a window that is gone.
bool StyleUpToFrame(HWND hwnd, DWORD bit, bool set);
// A window takes pointer, key and focus input only while it and every window it lies in are
// enabled: a modal dialog disables its owner's frame, and with it the bars and views inside that frame.
inline bool TakesInput(HWND hwnd) { return StyleUpToFrame(hwnd, WS_DISABLED, false); }
std::vector<std::shared_ptr<WindowRecord>> AllWindows();
HWND HandleOfWidget(const QWidget* widget);  // the window a widget (or its nearest ancestor) stands for

// The loop's internals.
std::int64_t NowMs();
void WakeLoop();
// Waits until a message, a timer or a paint is due, running the toolkit's events meanwhile.
void WaitForMessage();
void NotePaintPending();
void AssertUiThread(const char* what);
// Paints every window with an invalid area (WM_PAINT). Returns whether anything was painted.
bool PaintPending();
// Paints one window now if it has an invalid area; with children, its descendants too.
void PaintNow(HWND hwnd, bool children);
// Copies the given client area of the window to the screen at once.
void ShowNow(HWND hwnd, const QRegion& region);
// Clears the overlay of `hwnd` and of its ancestors over `region` (client coordinates of hwnd).
void ClearOverlays(HWND hwnd, const QRegion& region);
// The overlay above `hwnd`'s children, made on first use.
OverlayWidget* OverlayOf(const std::shared_ptr<WindowRecord>& record);
// A context on an owner-drawn control's surface for one item, inside its paint.
std::unique_ptr<CDC> MakeItemDC(HWND hwnd, const QRect& area);
// Makes the surface of a window match its widget's size, keeping what it holds.
void FitSurface(WindowRecord& record, QSize size);
// The interface face at the size, weight and style a logical font asks for: what a device
// context draws text with, and what a control given the font by WM_SETFONT shows.
QFont InterfaceFont(const LOGFONT& font);
// Places the scroll bars of a window with WS_HSCROLL or WS_VSCROLL along its edges.
void LayOutScrollBars(WindowRecord& record);

// Input bookkeeping shared by the event filter and the key-state calls.
void NoteKey(UINT virtual_key, bool down);
void NoteButtons(Qt::MouseButtons buttons);
void NotePointer(QPoint global);
UINT VirtualKeyOf(int qt_key, Qt::KeyboardModifiers modifiers, quint32 native_key);
int QtKeyOf(UINT virtual_key);
WPARAM MouseKeyFlags();
// The modifier keys and buttons held now, and those of the message a loop took last, which
// GetKeyState answers with.
std::uint32_t KeySnapshot();
void SetMessageKeys(std::uint32_t keys);
// Hands a message made from input to the window: queued for windows of our own, run at once
// through the hooks and pre-translation for the toolkit's controls. Returns true when the
// toolkit must not see the event.
bool DeliverInput(const MSG& msg, bool queue);
void QueueMessage(const MSG& msg, bool front = false);
// Drops what was posted to a window being destroyed (its pointer messages are aimed anew when
// taken, so they stay).
void DiscardPosted(HWND hwnd);
// Queues a message of the pointer for the window chosen now; `under` is the window beneath the
// pointer. Should the capture change before the message is taken, the message goes where it would
// go then: to the new holder of the capture, or with none to `under`.
void QueuePointerMessage(const MSG& msg, HWND under);
void SetCaptureRaw(HWND hwnd);
void SetFocusRaw(HWND hwnd, bool move_widget_focus);
void NoteActivated(HWND hwnd);

// Creation and destruction of records. `wnd` may be null: the window then gets an object of
// its own that lives as long as it does.
HWND CreateWindowFor(CWnd* wnd, CREATESTRUCT& cs, UINT id);
CWnd* MakeAutoWnd(WindowRecord& record);
void DestroyRecord(HWND hwnd);
// The procedure every window starts with: it hands messages to the attached object.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Standard control behaviour: makes the widget for a control class and handles its messages.
QWidget* MakeControlWidget(WindowRecord& record, QWidget* parent);
LRESULT ControlProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// The plain window's behaviour, and the multiple-document client's, which adds its messages.
LRESULT PlainWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT MdiClientProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
WindowKind KindOfClass(const std::string& class_name);

// How a brush fills an area, or false for a hollow or unknown brush.
bool BrushFill(HBRUSH brush, QBrush* fill);

// Makes the program's resource chain a source of dialogs, menus and keys, once.
void EnsureResourceChain();
// Picture `index` of an image list, or null when the list is gone or has no such picture.
HICON ImageListPicture(HIMAGELIST list, int index);
// A cursor or icon of an ARGB picture; a shared one is never destroyed.
HCURSOR MakePictureCursor(int width, int height, const std::uint32_t* argb, int hot_x, int hot_y, bool shared);

// The interface theme, applied to the application once.
void ApplyTheme();
QColor ThemeColour(const char* role);
// An icon of the look's icon font: `glyph` drawn 18 pixels high in the colour of `role`, and in
// the disabled colour when disabled, and in the colour of text on the accent when selected.
QIcon ThemeGlyphIcon(char16_t glyph, const char* role = "text");

// `r` moved, keeping its size, so that as much of it as fits lies in the work area of the screen
// nearest its centre; a window larger than the area keeps its top left corner in it.
RECT KeptInWorkArea(const RECT& r);

// Converts between the layer's and the toolkit's types.
inline QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
inline RECT ToRect(const QRect& r) {
    RECT out;
    out.left = r.left();
    out.top = r.top();
    out.right = r.left() + r.width();
    out.bottom = r.top() + r.height();
    return out;
}
inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF ToColorRef(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }
QString ToQString(std::string_view text);
std::string ToUtf8(const QString& text);

// The region currently drawn into by painting and the surface's drawing hooks.
struct PaintTarget;

// A widget of a surface window: Qt's paint event only copies the retained surface out.
class SurfaceWidget : public QWidget {
public:
    SurfaceWidget(HWND hwnd, QWidget* parent);
    HWND Handle() const { return _hwnd; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    HWND _hwnd;
};

// A transparent layer above a window's children, for drawing that lies over them.
class OverlayWidget : public QWidget {
public:
    explicit OverlayWidget(QWidget* parent);
    QImage normal;  // premultiplied ARGB
    QImage xor_layer;  // RGB bits to exclusive-or onto what lies below; alpha 0
    void Clear(const QRegion& region);
    void Fit();

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace fw::ui
