// Input: the toolkit's mouse and key events become messages for our windows, key and button
// state is kept for the state queries, and the program can make input of its own.

#include "platform/ui/input.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPixmap>
#include <QToolTip>
#include <QWheelEvent>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/ui/app.h"
#include "platform/ui/resource.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/window_record.h"

using fw::ui::Find;
using fw::ui::TakesInput;

namespace {

// Indexed by virtual key code, with the mouse buttons among the keys. Atomic, because the state
// queries read these without a lock and may be called from other threads than the one that handles
// events.
std::array<std::atomic<bool>, 256> g_keys{};
std::atomic<int> g_pointer_x{0}, g_pointer_y{0};
// The window the pointer last moved onto. It receives the leave message when the pointer moves to
// another one, and SetCursor applies a new shape to it when nothing holds the capture.
HWND g_hover = nullptr;
// Raised for each made event, so that two of them built one after the other at the same address
// still differ in time and Seen doesn't take the second for a repeat.
std::uint64_t g_synthetic_time = 1;

struct KeyMap {
    int qt;
    UINT vk;
};
// Several toolkit keys may share one virtual key, and the search back from a virtual key takes the
// first row that matches. The order therefore counts: VK_TAB gives Key_Tab and not Key_Backtab,
// VK_RETURN gives Key_Return and VK_OEM_PLUS gives Key_Plus.
constexpr KeyMap kKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},         {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},  {Qt::Key_Enter, VK_RETURN},    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},       {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},   {Qt::Key_PageDown, VK_NEXT},   {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},      {Qt::Key_Left, VK_LEFT},       {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},    {Qt::Key_Down, VK_DOWN},       {Qt::Key_Print, VK_SNAPSHOT},
    {Qt::Key_Insert, VK_INSERT},  {Qt::Key_Delete, VK_DELETE},   {Qt::Key_Help, VK_HELP},
    {Qt::Key_NumLock, VK_NUMLOCK}, {Qt::Key_ScrollLock, VK_SCROLL}, {Qt::Key_Semicolon, VK_OEM_1},
    {Qt::Key_Plus, VK_OEM_PLUS},  {Qt::Key_Equal, VK_OEM_PLUS},  {Qt::Key_Comma, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS}, {Qt::Key_Period, VK_OEM_PERIOD}, {Qt::Key_Slash, VK_OEM_2},
    {Qt::Key_QuoteLeft, VK_OEM_3}, {Qt::Key_BracketLeft, VK_OEM_4}, {Qt::Key_Backslash, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6}, {Qt::Key_Apostrophe, VK_OEM_7}, {Qt::Key_Asterisk, VK_MULTIPLY},
};

void SetKey(UINT vk, bool down) {
    if (vk < g_keys.size()) g_keys[vk] = down;
}

// Writes all three states from the event, cleared ones too, so a modifier released while another
// program had the keyboard is corrected at the next key event.
void NoteModifiers(Qt::KeyboardModifiers modifiers) {
    SetKey(VK_SHIFT, modifiers & Qt::ShiftModifier);
    SetKey(VK_CONTROL, modifiers & Qt::ControlModifier);
    SetKey(VK_MENU, modifiers & Qt::AltModifier);
}

// Separates the windows whose input arrives wholly as messages from toolkit controls, which still
// get the toolkit's event when no message handler takes it.
bool IsOurSurface(HWND hwnd) {
    auto record = Find(hwnd);
    return record && record->kind == fw::ui::WindowKind::kSurface;
}

// A menu bar, an open menu or a top-level window that is none of ours (the toolkit's file dialog
// and the lists that pop up from its fields) is the toolkit's own: its clicks and keys are its, not
// those of the window it belongs to or of the window that has the focus.
bool InMenu(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QMenu*>(w) || qobject_cast<const QMenuBar*>(w)) return true;
        if (const HWND hwnd = fw::ui::HandleOfWidget(w)) {
            // The walk ends at the first widget that is itself the widget of one of our windows.
            // Inner parts of a control don't match here and the search goes on to their parent.
            if (auto record = Find(hwnd); record && record->widget == w) return false;
        }
        if (w->isWindow()) return true;
    }
    return false;
}

// Any button that is neither left nor right counts as the middle one. For a move the button plays
// no part.
UINT MouseMessage(QEvent::Type type, Qt::MouseButton button) {
    const bool left = button == Qt::LeftButton, right = button == Qt::RightButton;
    switch (type) {
        case QEvent::MouseButtonPress: return left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
        case QEvent::MouseButtonRelease: return left ? WM_LBUTTONUP : right ? WM_RBUTTONUP : WM_MBUTTONUP;
        case QEvent::MouseButtonDblClick: return left ? WM_LBUTTONDBLCLK : right ? WM_RBUTTONDBLCLK : WM_MBUTTONDBLCLK;
        default: return WM_MOUSEMOVE;
    }
}

// The window that the pointer's messages over `hwnd` go to: a disabled child window passes them to
// its parent, as the pointer finds no disabled child (so the parent can show a disabled control's
// tip). A disabled top-level window keeps them, and takes none.
HWND PointerWindow(HWND hwnd) {
    // A disabled button in a disabled group in an enabled dialog climbs twice and ends at the
    // dialog. The style test stops the climb at a window that is no child.
    while (hwnd && !::IsWindowEnabled(hwnd) && (::GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD)) {
        const HWND parent = ::GetParent(hwnd);
        if (!parent) break;
        hwnd = parent;
    }
    return hwnd;
}

void SendLeave(HWND hwnd) {
    auto record = Find(hwnd);
    if (record && record->track_leave) {
        // One request brings one message: the flag is cleared before posting, and the window has
        // to ask again for the next leave.
        record->track_leave = false;
        ::PostMessage(hwnd, WM_MOUSELEAVE, 0, 0);
    }
}

// Shows the tool tip of the tool under the pointer of a window that asked for tool tips.
bool ShowToolTip(HWND hwnd, QWidget* widget, const QPoint& local, const QPoint& global) {
    CWnd* wnd = CWnd::FromHandle(hwnd);
    // The window that enabled tool tips, or the nearest parent that did, decides.
    for (CWnd* owner = wnd; owner; owner = owner->GetParent()) {
        auto record = Find(owner->m_hWnd);
        // Windows without the property are passed over, so a child's pointer position is judged by
        // the parent that enabled tips, in that parent's coordinates.
        if (!record || !record->widget || !record->widget->property("fw_tooltips").toBool()) continue;
        POINT p{global.x(), global.y()};
        ::ScreenToClient(owner->m_hWnd, &p);
        TOOLINFO info;
        const INT_PTR hit = owner->OnToolHitTest(CPoint(p.x, p.y), &info);
        // No tool here still ends the search and consumes the event, so a tip left from a
        // neighbouring tool disappears and parents further up aren't asked.
        if (hit == -1) {
            QToolTip::hideText();
            return true;
        }
        std::string text;
        // A tool either brings its text along or leaves it to be asked for. The second case sends
        // TTN_NEEDTEXT to the owner, as the system's tool tip control does.
        if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACK) {
            text = info.lpszText;
        } else {
            NMTTDISPINFO dispinfo;
            dispinfo.hdr.hwndFrom = owner->m_hWnd;
            dispinfo.hdr.idFrom = info.uId;
            dispinfo.hdr.code = TTN_NEEDTEXT;
            dispinfo.uFlags = info.uFlags;
            // Starts at the structure's own buffer, so a handler may either write into szText or
            // point lpszText at a string of its own; the line after the call reads both alike.
            dispinfo.lpszText = dispinfo.szText;
            ::SendMessage(owner->m_hWnd, WM_NOTIFY, info.uId, reinterpret_cast<LPARAM>(&dispinfo));
            if (dispinfo.lpszText && dispinfo.lpszText != LPSTR_TEXTCALLBACK) text = dispinfo.lpszText;
        }
        if (text.empty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(global, fw::ui::ToQString(text), widget);
            widget->setProperty("fw_tooltip_shown", QString::fromStdString(text));
        }
        (void)local;
        return true;
    }
    return false;
}

// Installed on the application, so it sees events before their widgets do. Returning true ends an
// event here; false lets the toolkit go on with it. Mouse, wheel and key events become messages,
// while focus, activation and leave events are noted and passed on.
class InputFilter : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget) return false;
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                // Checked ahead of everything else, so that events of menus and the toolkit's own
                // dialogs change neither the key table nor the hover window.
                if (InMenu(widget)) return false;
                break;
            default:
                break;
        }
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
                return Mouse(widget, static_cast<QMouseEvent*>(event));
            case QEvent::Wheel:
                return WheelEvent(widget, static_cast<QWheelEvent*>(event));
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                return Key(widget, static_cast<QKeyEvent*>(event));
            case QEvent::FocusIn: {
                const HWND hwnd = fw::ui::HandleOfWidget(widget);
                // Follows a focus that the toolkit moved by itself. When the window already has
                // our focus there is nothing to note, and the test avoids doing it twice.
                if (hwnd && hwnd != ::GetFocus() && widget->hasFocus()) fw::ui::SetFocusRaw(hwnd, false);
                return false;
            }
            case QEvent::WindowActivate: {
                if (widget->isWindow()) {
                    if (const HWND hwnd = fw::ui::HandleOfWidget(widget)) fw::ui::NoteActivated(hwnd);
                }
                return false;
            }
            case QEvent::Leave: {
                const HWND hwnd = fw::ui::HandleOfWidget(widget);
                // HandleOfWidget also gives a window's handle for an inner part of a control.
                // Leaving such a part isn't leaving the window, so the widget must be the window's
                // own.
                if (hwnd && Find(hwnd) && Find(hwnd)->widget == widget) SendLeave(hwnd);
                return false;
            }
            case QEvent::ToolTip: {
                const HWND hwnd = fw::ui::HandleOfWidget(widget);
                if (!hwnd) return false;
                auto* help = static_cast<QHelpEvent*>(event);
                return ShowToolTip(hwnd, widget, help->pos(), help->globalPos());
            }
            default:
                return false;
        }
    }

private:
    // One event reaches the filter once for each widget it propagates to; it is handled once.
    // Propagation goes from a widget to its parents only: the toolkit makes each of the user's
    // events in the same place, and two of them (a Shift and the letter it shifts) may carry the
    // same time, so a new event at another widget or at the same one is a new event.
    bool Seen(QInputEvent* event, QWidget* widget) {
        // A repeat is the same event object with the same time and type, now at an ancestor of the
        // widget seen last. A click in a field reaches the field and then its dialog: the second
        // visit is a repeat, while a click on a sibling isn't.
        const bool seen = event == _last && event->timestamp() == _last_time && event->type() == _last_type &&
                          _last_widget && _last_widget != widget && widget->isAncestorOf(_last_widget);
        // Stored for repeats as well, so the next parent up the chain is compared with this
        // widget.
        _last = event;
        _last_time = event->timestamp();
        _last_type = event->type();
        _last_widget = widget;
        return seen;
    }

    bool Mouse(QWidget* widget, QMouseEvent* event) {
        // A control that ignores an event has the toolkit hand a copy of it on to its parent; the
        // pointer is still over the control, which stays the window it hovers.
        const QPointF where = event->globalPosition();
        // Has to be worked out before Seen, which overwrites the time and type it compares with.
        // Otherwise a move ignored by a disabled control would make its parent the hover window
        // and send a false leave.
        const bool handed_on = event != _last && event->timestamp() == _last_time && event->type() == _last_type &&
                               where == _last_where;
        _last_where = where;
        if (Seen(event, widget)) return _last_eaten;
        // Buttons and position are noted before the message is built, because MouseKeyFlags reads
        // the key table and a handler may ask for the cursor position.
        fw::ui::NoteButtons(event->buttons());
        const QPoint global = event->globalPosition().toPoint();
        fw::ui::NotePointer(global);
        // The window with the capture gets the event wherever the pointer is. The local position
        // is taken from that window and can be negative or beyond its size.
        HWND target = ::GetCapture();
        if (!target) target = PointerWindow(fw::ui::HandleOfWidget(widget));
        if (!target) return _last_eaten = false;
        auto record = Find(target);
        if (!record || !record->widget) return _last_eaten = false;
        const QPoint local = record->widget->mapFromGlobal(global);
        if (event->type() == QEvent::MouseMove && target != g_hover && !handed_on) {
            if (g_hover) SendLeave(g_hover);
            g_hover = target;
        }
        // A window that holds the capture has the pointer whatever its state; any other window
        // takes no pointer input while it or a window it lies in is disabled, and the pointer is
        // the arrow over it: its own shape (an I-beam, a cross) would promise what it won't do.
        if (!::GetCapture() && !TakesInput(target)) {
            if (event->type() == QEvent::MouseMove) ::SetCursor(::LoadCursor(IDC_ARROW));
            return _last_eaten = true;
        }
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress) {
            const UINT mouse_message = MouseMessage(event->type(), event->button());
            // The window picks its pointer shape before it gets the move or press. During a
            // capture the question is left out, and the shape stays as the capturing window set
            // it.
            if (!::GetCapture()) {
                ::SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, static_cast<int>(mouse_message)));
            }
        }
        MSG msg;
        msg.hwnd = target;
        msg.message = MouseMessage(event->type(), event->button());
        msg.wParam = fw::ui::MouseKeyFlags();
        // Each coordinate is cut to 16 bits, so -5 arrives as FFFB in hex and the receiver has to
        // read it as a signed value.
        msg.lParam = MAKELPARAM(local.x(), local.y());
        msg.time = static_cast<DWORD>(fw::ui::NowMs());
        msg.pt = POINT{global.x(), global.y()};
        // A toolkit control that holds the capture is treated like a surface: its mouse input is
        // queued as messages and not passed on to the toolkit.
        const bool surface = IsOurSurface(target) || ::GetCapture() == target;
        if (event->type() == QEvent::MouseButtonPress && surface && record->widget->isWindow() == false) {
            // A click activates the top-level window, as a click on the system does.
            if (QWidget* top = record->widget->window(); top && !top->isActiveWindow()) top->activateWindow();
        }
        if (surface) {
            // Aimed again when it is taken, should a message queued before it move the capture.
            const HWND under = PointerWindow(fw::ui::HandleOfWidget(widget));
            fw::ui::QueuePointerMessage(msg, under && IsOurSurface(under) ? under : nullptr);
            return _last_eaten = true;
        }
        // For a toolkit control the message is offered first. If it isn't taken, false lets the
        // control handle the toolkit's event itself.
        return _last_eaten = fw::ui::DeliverInput(msg, false);
    }

    bool WheelEvent(QWidget* widget, QWheelEvent* event) {
        if (Seen(event, widget)) return _last_eaten;
        // The wheel goes to the focused window when that is a surface, and otherwise to the window
        // under the pointer. A focused toolkit control thus doesn't draw the wheel away from what
        // is pointed at.
        HWND target = ::GetFocus();
        const HWND under = fw::ui::HandleOfWidget(widget);
        if (!target || !IsOurSurface(target)) target = under;
        if (!target) return _last_eaten = false;
        if (!TakesInput(target)) return _last_eaten = true;
        const QPoint global = event->globalPosition().toPoint();
        MSG msg;
        msg.hwnd = target;
        msg.message = WM_MOUSEWHEEL;
        // The high word carries the turn and the low word the buttons. The toolkit's angle uses
        // the system's scale of 120 for one notch, so it needs no conversion.
        msg.wParam = MAKEWPARAM(static_cast<int>(fw::ui::MouseKeyFlags()), event->angleDelta().y());
        // Unlike the other mouse messages, this one carries screen coordinates.
        msg.lParam = MAKELPARAM(global.x(), global.y());
        msg.time = static_cast<DWORD>(fw::ui::NowMs());
        msg.pt = POINT{global.x(), global.y()};
        return _last_eaten = fw::ui::DeliverInput(msg, IsOurSurface(target));
    }

    bool Key(QWidget* widget, QKeyEvent* event) {
        if (Seen(event, widget)) return _last_eaten;
        const bool down = event->type() == QEvent::KeyPress;
        // Comes before NoteKey, so the event's own key has the last word: at the press of Shift
        // the event's modifiers may not include Shift yet, and NoteKey then sets it.
        NoteModifiers(event->modifiers());
        const UINT vk = fw::ui::VirtualKeyOf(event->key(), event->modifiers(), event->nativeVirtualKey());
        if (vk) fw::ui::NoteKey(vk, down);
        HWND target = ::GetFocus();
        const HWND owner = fw::ui::HandleOfWidget(widget);
        // A focused surface keeps the key even if the toolkit gave it to another widget. If a
        // toolkit control has our focus but the event came to another window, that other window
        // gets it.
        if (!target || (owner && owner != target && !IsOurSurface(target))) target = owner;
        if (target && !TakesInput(target)) {
            // The focus lies in a disabled window (the frame under a modal dialog): the key goes to
            // the window the toolkit gave it to, if that one takes input, and is dropped otherwise.
            if (!owner || !TakesInput(owner)) return _last_eaten = true;
            target = owner;
        }
        if (target && !vk && down && IsOurSurface(target) && !event->text().isEmpty()) {
            // A character with no key of its own (typed through an input method) still arrives.
            for (const QChar c : event->text()) {
                MSG chr;
                chr.hwnd = target;
                chr.message = WM_CHAR;
                chr.wParam = c.unicode();
                // The low word of lParam is the repeat count, here one.
                chr.lParam = 1;
                chr.time = static_cast<DWORD>(fw::ui::NowMs());
                fw::ui::DeliverInput(chr, true);
            }
            return _last_eaten = true;
        }
        if (target && !vk && down && !event->text().isEmpty() && event->text()[0].isPrint()) {
            // A character with no key of its own still passes pre-translation for a toolkit control.
            for (const QChar c : event->text()) {
                MSG chr;
                chr.hwnd = target;
                chr.message = WM_CHAR;
                chr.wParam = c.unicode();
                chr.lParam = 1;
                chr.time = static_cast<DWORD>(fw::ui::NowMs());
                // Once a character is taken, the whole event counts as taken, and the rest of its
                // text reaches neither the handlers nor the control.
                if (fw::ui::DeliverInput(chr, false)) return _last_eaten = true;
            }
            return _last_eaten = false;
        }
        if (!target || !vk) return _last_eaten = false;
        // Alt pressed alone counts as a plain key; it is the other keys pressed while Alt is down
        // that become system key messages.
        const bool alt = (event->modifiers() & Qt::AltModifier) && vk != VK_MENU;
        MSG msg;
        msg.hwnd = target;
        msg.message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        msg.wParam = vk;
        // Built as the system lays it out: repeat count in the low word, bit 29 for Alt, bit 30
        // for a key that was already down, bit 31 for a release. Releasing a letter with Alt held
        // gives E0000001 in hex.
        DWORD flags = 1;
        if (event->isAutoRepeat()) flags |= 1u << 30;
        if (!down) flags |= (1u << 30) | (1u << 31);
        if (alt) flags |= 1u << 29;
        msg.lParam = static_cast<LPARAM>(flags);
        msg.time = static_cast<DWORD>(fw::ui::NowMs());
        POINT pt;
        ::GetCursorPos(&pt);
        msg.pt = pt;
        if (IsOurSurface(target)) {
            fw::ui::DeliverInput(msg, true);
            const QString text = event->text();
            // Characters follow the key-down message, as a translating message loop would produce
            // them. Text that isn't printable passes for these four keys alone, so Ctrl with a
            // letter, whose text is a control character, sends no WM_CHAR.
            if (down && !text.isEmpty() && (text[0].isPrint() || vk == VK_RETURN || vk == VK_BACK || vk == VK_ESCAPE || vk == VK_TAB)) {
                for (const QChar c : text) {
                    MSG chr = msg;
                    chr.message = alt ? WM_SYSCHAR : WM_CHAR;
                    chr.wParam = c.unicode();
                    fw::ui::DeliverInput(chr, true);
                }
            }
            return _last_eaten = true;
        }
        // When a handler takes the key-down, no characters are offered after it, and the control
        // doesn't see the key either.
        if (fw::ui::DeliverInput(msg, false)) return _last_eaten = true;
        // A toolkit control's characters pass the loop's pre-translation too, as they would on the
        // system, so that a window may refuse one before the control takes it.
        const QString text = event->text();
        if (down && !text.isEmpty() && text[0].isPrint()) {
            for (const QChar c : text) {
                MSG chr = msg;
                chr.message = alt ? WM_SYSCHAR : WM_CHAR;
                chr.wParam = c.unicode();
                if (fw::ui::DeliverInput(chr, false)) return _last_eaten = true;
            }
        }
        return _last_eaten = false;
    }

    // Kept for comparing addresses and must not be dereferenced: the event may be gone by the time
    // the next one arrives.
    QEvent* _last = nullptr;
    QPointF _last_where;
    quint64 _last_time = 0;
    QEvent::Type _last_type = QEvent::None;
    // A QPointer turns null when the widget is deleted, so the ancestor test in Seen can't reach
    // into a widget that is gone.
    QPointer<QWidget> _last_widget;
    // The answer to the last event, repeated for its parents. Every return that decides an event
    // stores it here, since a parent would otherwise see the answer to an older event.
    bool _last_eaten = false;
};

// Our own cursors and icons: the standard shapes by name, and pictures with a hot spot. The
// toolkit's cursor is made when one is first shown, so that a picture may be loaded on any thread
// and before the windows start.
struct CursorRecord {
    Qt::CursorShape shape = Qt::ArrowCursor;
    QImage picture;  // ARGB32; null for a standard shape
    int hot_x = 0, hot_y = 0;
    bool shared = false;  // loaded from a resource: lives as long as the process
    QCursor Cursor() const { return picture.isNull() ? QCursor(shape) : QCursor(QPixmap::fromImage(picture), hot_x, hot_y); }
};

CursorRecord* StandardCursor(const char* name);

}  // namespace

const char* const IDC_ARROW = "arrow";
const char* const IDC_IBEAM = "ibeam";
const char* const IDC_WAIT = "wait";
const char* const IDC_CROSS = "cross";
const char* const IDC_SIZEALL = "sizeall";
const char* const IDC_SIZEWE = "sizewe";
const char* const IDC_SIZENS = "sizens";
const char* const IDC_SIZENWSE = "sizenwse";
const char* const IDC_SIZENESW = "sizenesw";
const char* const IDC_NO = "no";
const char* const IDC_HAND = "hand";
const char* const IDC_APPSTARTING = "appstarting";

namespace {

// The records are built once, in the order of kShapes, and are found by the same index. They
// aren't in g_made_cursors, so DestroyCursor and GetIconPixels return FALSE for them.
CursorRecord* StandardCursor(const char* name) {
    static const std::pair<const char*, Qt::CursorShape> kShapes[] = {
        {IDC_ARROW, Qt::ArrowCursor},   {IDC_IBEAM, Qt::IBeamCursor},     {IDC_WAIT, Qt::WaitCursor},
        {IDC_CROSS, Qt::CrossCursor},   {IDC_SIZEALL, Qt::SizeAllCursor}, {IDC_SIZEWE, Qt::SizeHorCursor},
        {IDC_SIZENS, Qt::SizeVerCursor}, {IDC_SIZENWSE, Qt::SizeFDiagCursor}, {IDC_SIZENESW, Qt::SizeBDiagCursor},
        {IDC_NO, Qt::ForbiddenCursor},   {IDC_HAND, Qt::PointingHandCursor},
        {IDC_APPSTARTING, Qt::BusyCursor},
    };
    static std::vector<std::unique_ptr<CursorRecord>> records = [] {
        std::vector<std::unique_ptr<CursorRecord>> out;
        for (const auto& [n, shape] : kShapes) {
            auto record = std::make_unique<CursorRecord>();
            record->shape = shape;
            out.push_back(std::move(record));
        }
        return out;
    }();
    for (std::size_t i = 0; i < std::size(kShapes); ++i) {
        // The pointer comparison settles the usual case of a caller passing the IDC constant
        // itself, and also lets a null name through to the end without a crash in strcmp.
        if (name == kShapes[i].first || (name && std::strcmp(name, kShapes[i].first) == 0)) return records[i].get();
    }
    return nullptr;
}

// Guards the list below, which owns the cursors and icons made from pictures. An HCURSOR or HICON
// is the address of its record.
std::mutex g_cursor_lock;
std::vector<std::unique_ptr<CursorRecord>> g_made_cursors;
HCURSOR g_cursor = nullptr;

}  // namespace

namespace fw::ui {

// Does nothing before the application object exists, and a later call can then still install it. A
// second filter would deliver input twice.
void InstallInputFilter() {
    static InputFilter* filter = nullptr;
    if (filter || !qApp) return;
    filter = new InputFilter;
    qApp->installEventFilter(filter);
}

// A left or right modifier also sets the general one, so that a query for VK_SHIFT answers after
// VK_LSHIFT was noted.
void NoteKey(UINT virtual_key, bool down) {
    SetKey(virtual_key, down);
    if (virtual_key == VK_LSHIFT || virtual_key == VK_RSHIFT) SetKey(VK_SHIFT, down);
    if (virtual_key == VK_LCONTROL || virtual_key == VK_RCONTROL) SetKey(VK_CONTROL, down);
}

void NoteButtons(Qt::MouseButtons buttons) {
    SetKey(VK_LBUTTON, buttons & Qt::LeftButton);
    SetKey(VK_RBUTTON, buttons & Qt::RightButton);
    SetKey(VK_MBUTTON, buttons & Qt::MiddleButton);
}

void NotePointer(QPoint global) {
    g_pointer_x = global.x();
    g_pointer_y = global.y();
}

// Letters and digits have the same codes on both sides, and function keys differ by a fixed
// distance: Key_F5 is four after Key_F1 and gives VK_F5. Zero means no virtual key, which sends
// Key down its path for bare characters.
UINT VirtualKeyOf(int qt_key, Qt::KeyboardModifiers, quint32) {
    if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return static_cast<UINT>(qt_key);
    if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return static_cast<UINT>(qt_key);
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F12) return VK_F1 + static_cast<UINT>(qt_key - Qt::Key_F1);
    for (const KeyMap& k : kKeys) {
        if (k.qt == qt_key) return k.vk;
    }
    return 0;
}

// The way back, for made input. Keys that share a virtual key come back as the first of their
// rows, and an unknown code gives 0.
int QtKeyOf(UINT vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return static_cast<int>(vk);
    if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
    for (const KeyMap& k : kKeys) {
        if (k.vk == vk) return k.qt;
    }
    return 0;
}

// Reads the noted state and not the toolkit, so the buttons of the current event have to be noted
// before this is called.
WPARAM MouseKeyFlags() {
    WPARAM flags = 0;
    if (g_keys[VK_LBUTTON]) flags |= MK_LBUTTON;
    if (g_keys[VK_RBUTTON]) flags |= MK_RBUTTON;
    if (g_keys[VK_MBUTTON]) flags |= MK_MBUTTON;
    if (g_keys[VK_SHIFT]) flags |= MK_SHIFT;
    if (g_keys[VK_CONTROL]) flags |= MK_CONTROL;
    return flags;
}

}  // namespace fw::ui

namespace {
// The place in this table is the bit in a snapshot. KeySnapshot writes the bits and GetKeyState
// reads them by the same table: Shift with the left button down gives bits 0 and 3, the value 9.
constexpr UINT kSnapshotKeys[] = {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
// The keys as they stood when the message in hand was made, kept for each thread. Without them a
// handler that runs late would see a Shift that has been released since.
thread_local std::uint32_t t_message_keys = 0;
thread_local bool t_message_keys_valid = false;
}  // namespace

namespace fw::ui {

std::uint32_t KeySnapshot() {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < std::size(kSnapshotKeys); ++i) {
        if (g_keys[kSnapshotKeys[i]]) bits |= 1u << i;
    }
    return bits;
}

// From the first call on a thread, GetKeyState answers there from the snapshot for the keys in the
// table.
void SetMessageKeys(std::uint32_t keys) {
    t_message_keys = keys;
    t_message_keys_valid = true;
}

}  // namespace fw::ui

short GetKeyState(int virtual_key) {
    if (virtual_key < 0 || virtual_key >= static_cast<int>(g_keys.size())) return 0;
    // The modifiers and mouse buttons come from the message's snapshot, other keys from the live
    // table. A pressed key sets the top bit, so the result is negative; the toggle bit is not
    // reported, even for Caps Lock.
    if (t_message_keys_valid) {
        for (std::size_t i = 0; i < std::size(kSnapshotKeys); ++i) {
            if (static_cast<int>(kSnapshotKeys[i]) == virtual_key) return (t_message_keys >> i) & 1 ? static_cast<short>(0x8000) : 0;
        }
    }
    return g_keys[static_cast<std::size_t>(virtual_key)] ? static_cast<short>(0x8000) : 0;
}

// Reads the live table in every case, so it can differ from GetKeyState while an older message is
// being handled.
short GetAsyncKeyState(int virtual_key) {
    if (virtual_key < 0 || virtual_key >= static_cast<int>(g_keys.size())) return 0;
    return g_keys[static_cast<std::size_t>(virtual_key)] ? static_cast<short>(0x8000) : 0;
}

// Gives the position of the last mouse event noted, real or made, and doesn't ask the system.
// Before the first one it is 0, 0.
BOOL GetCursorPos(POINT* p) {
    if (!p) return FALSE;
    p->x = g_pointer_x;
    p->y = g_pointer_y;
    return TRUE;
}

HCURSOR LoadCursor(const char* standard) { return reinterpret_cast<HCURSOR>(StandardCursor(standard)); }

HCURSOR CreateCursorFromPixels(int width, int height, const std::uint32_t* argb, int hot_x, int hot_y) {
    // Stricter than MakePictureCursor, which allows 2048 and works before the windows start.
    if (!argb || width <= 0 || height <= 0 || width > 256 || height > 256 || !fw::UiStarted()) return nullptr;
    return fw::ui::MakePictureCursor(width, height, argb, hot_x, hot_y, false);
}

namespace fw::ui {

HCURSOR MakePictureCursor(int width, int height, const std::uint32_t* argb, int hot_x, int hot_y, bool shared) {
    // Also the pictures of image lists, which grow with the screen.
    if (!argb || width <= 0 || height <= 0 || width > 2048 || height > 2048) return nullptr;
    auto record = std::make_unique<CursorRecord>();
    // An image built on the caller's memory is a mere view of it. The copy gives the record pixels
    // of its own, so the caller may free or reuse the buffer at once.
    record->picture = QImage(reinterpret_cast<const uchar*>(argb), width, height, width * 4, QImage::Format_ARGB32).copy();
    // The hot spot has to lie inside the picture: in one 32 wide, 40 becomes 31 and -3 becomes 0.
    record->hot_x = std::clamp(hot_x, 0, width - 1);
    record->hot_y = std::clamp(hot_y, 0, height - 1);
    record->shared = shared;
    std::lock_guard guard(g_cursor_lock);
    g_made_cursors.push_back(std::move(record));
    // The list holds pointers to the records, so a handle stays valid while the list grows or
    // other entries are erased.
    return reinterpret_cast<HCURSOR>(g_made_cursors.back().get());
}

}  // namespace fw::ui

// Finds the record by comparing addresses and doesn't look behind the handle until it matches, so
// an unknown or destroyed handle gives FALSE. The outputs are optional, and the lock is held until
// the copy is done, so no other thread can destroy the picture midway.
BOOL GetIconPixels(HICON icon, int* width, int* height, std::vector<std::uint32_t>* argb, POINT* hot_spot) {
    std::lock_guard guard(g_cursor_lock);
    const auto it = std::find_if(g_made_cursors.begin(), g_made_cursors.end(),
                                 [&](const auto& c) { return reinterpret_cast<HICON>(c.get()) == icon; });
    if (it == g_made_cursors.end() || (*it)->picture.isNull()) return FALSE;
    const QImage& picture = (*it)->picture;
    if (width) *width = picture.width();
    if (height) *height = picture.height();
    if (hot_spot) *hot_spot = POINT{(*it)->hot_x, (*it)->hot_y};
    if (argb) {
        argb->resize(std::size_t(picture.width()) * std::size_t(picture.height()));
        for (int y = 0; y < picture.height(); ++y)
            std::memcpy(argb->data() + std::size_t(y) * picture.width(), picture.constScanLine(y), std::size_t(picture.width()) * 4);
    }
    return TRUE;
}

// The handle is stored on any thread, but the shape on screen changes on the UI thread alone. A
// null cursor hides the pointer over the window.
HCURSOR SetCursor(HCURSOR cursor) {
    const HCURSOR old = g_cursor;
    g_cursor = cursor;
    if (!fw::IsUiThread()) return old;
    auto* record = reinterpret_cast<CursorRecord*>(cursor);
    // With a capture the pointer belongs to the capturing window wherever it is, so that window's
    // shape is the one to change.
    const HWND over = ::GetCapture() ? ::GetCapture() : g_hover;
    if (auto window = Find(over); window && window->widget) {
        if (record) {
            window->widget->setCursor(record->Cursor());
        } else {
            window->widget->setCursor(Qt::BlankCursor);
        }
    }
    return old;
}

HCURSOR GetCursor() { return g_cursor; }

BOOL DestroyCursor(HCURSOR cursor) {
    std::lock_guard guard(g_cursor_lock);
    auto it = std::find_if(g_made_cursors.begin(), g_made_cursors.end(),
                           [&](const auto& c) { return reinterpret_cast<HCURSOR>(c.get()) == cursor; });
    if (it == g_made_cursors.end()) return FALSE;
    // Reports success but keeps the record, because the same handle may be in use elsewhere.
    if ((*it)->shared) return TRUE;
    g_made_cursors.erase(it);
    return TRUE;
}

// The toolkit keeps override cursors on a stack. The constructor pushes one and the destructor
// pops one, so both have to run on the UI thread for the pair to match.
CWaitCursor::CWaitCursor() {
    if (fw::IsUiThread()) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}
CWaitCursor::~CWaitCursor() {
    if (fw::IsUiThread()) QApplication::restoreOverrideCursor();
}
// Changes the top of the stack and pushes nothing, so the single pop in the destructor is still
// enough.
void CWaitCursor::Restore() {
    if (fw::IsUiThread()) QApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
}

// --- Made input ---------------------------------------------------------------------------

namespace {

Qt::KeyboardModifiers CurrentModifiers() {
    Qt::KeyboardModifiers m;
    if (g_keys[VK_SHIFT]) m |= Qt::ShiftModifier;
    if (g_keys[VK_CONTROL]) m |= Qt::ControlModifier;
    if (g_keys[VK_MENU]) m |= Qt::AltModifier;
    return m;
}

Qt::MouseButtons CurrentButtons() {
    Qt::MouseButtons b;
    if (g_keys[VK_LBUTTON]) b |= Qt::LeftButton;
    if (g_keys[VK_RBUTTON]) b |= Qt::RightButton;
    if (g_keys[VK_MBUTTON]) b |= Qt::MiddleButton;
    return b;
}

Qt::MouseButton QtButton(fw::input::Button button) {
    switch (button) {
        case fw::input::Button::kRight: return Qt::RightButton;
        case fw::input::Button::kMiddle: return Qt::MiddleButton;
        default: return Qt::LeftButton;
    }
}

UINT ButtonKey(fw::input::Button button) {
    switch (button) {
        case fw::input::Button::kRight: return VK_RBUTTON;
        case fw::input::Button::kMiddle: return VK_MBUTTON;
        default: return VK_LBUTTON;
    }
}

// The widget that receives a pointer event at a screen point.
QWidget* WidgetAt(QPoint global) {
    const HWND hwnd = ::WindowFromPoint(POINT{global.x(), global.y()});
    auto record = Find(hwnd);
    if (!record || !record->widget) return nullptr;
    // childAt passes parts that ignore the mouse, such as overlays, up to their parent below. A
    // part that belongs to another of our windows is refused at the end, and the window's own
    // widget gets the event.
    QWidget* widget = record->widget;
    // Inside a control, its innermost part (a combo box's field) gets the event.
    QWidget* inner = widget->childAt(widget->mapFromGlobal(global));
    while (inner && inner->testAttribute(Qt::WA_TransparentForMouseEvents)) inner = inner->parentWidget();
    return inner && fw::ui::HandleOfWidget(inner) == hwnd ? inner : widget;
}

// Takes a point in the client coordinates of hwnd and sends a toolkit event synchronously, so it
// runs through InputFilter like the user's. The receiver is the capturing window, then the widget
// that took the press, then the one at the point.
void SendMouse(QEvent::Type type, HWND hwnd, POINT point, Qt::MouseButton button) {
    POINT screen = point;
    if (!::ClientToScreen(hwnd, &screen)) return;
    const QPoint global(screen.x, screen.y);
    QWidget* widget = nullptr;
    if (const HWND capture = ::GetCapture()) {
        if (auto record = Find(capture)) widget = record->widget;
    }
    if (!widget) widget = WidgetAt(global);
    if (!widget) return;
    // A button keeps the pointer's events until it is released, as the toolkit's own grab does.
    static QPointer<QWidget> grabbed;
    // A press looks for its receiver afresh; moves and releases follow the widget pressed. That
    // widget may have been deleted meanwhile, in which case the pointer is null and the widget at
    // the point is used.
    if (type != QEvent::MouseButtonPress && grabbed && !::GetCapture()) widget = grabbed;
    Qt::MouseButtons buttons = CurrentButtons();
    // The toolkit counts a button as down in its own press event and as up in its own release
    // event, so the noted state is adjusted by the button at hand.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) buttons |= button;
    if (type == QEvent::MouseButtonRelease) buttons &= ~button;
    QMouseEvent event(type, QPointF(widget->mapFromGlobal(global)), QPointF(global), button, buttons, CurrentModifiers());
    event.setTimestamp(++g_synthetic_time);
    if (type == QEvent::MouseButtonPress) grabbed = widget;
    // With two buttons down, releasing the first keeps the grab; it ends with the last of the
    // three.
    if (type == QEvent::MouseButtonRelease && !(buttons & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton))) grabbed = nullptr;
    fw::ui::NotePointer(global);
    QApplication::sendEvent(widget, &event);
    fw::ui::NoteButtons(buttons);
}

QWidget* KeyTarget() {
    // An open menu takes the keys, as it does the user's.
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    if (auto record = Find(::GetFocus()); record && record->widget) {
        QWidget* w = record->widget;
        // A control such as a combo box may hold the focus in an inner field, and keys have to go
        // to that field to have an effect.
        if (QWidget* inner = w->focusWidget(); inner && (inner == w || w->isAncestorOf(inner))) return inner;
        return w;
    }
    if (QWidget* focus = QApplication::focusWidget()) return focus;
    return QApplication::activeWindow();
}

void SendKey(QEvent::Type type, UINT vk, UINT modifiers, const QString& text) {
    QWidget* target = KeyTarget();
    if (!target) return;
    Qt::KeyboardModifiers m;
    if (modifiers & fw::input::kShift) m |= Qt::ShiftModifier;
    if (modifiers & fw::input::kControl) m |= Qt::ControlModifier;
    if (modifiers & fw::input::kAlt) m |= Qt::AltModifier;
    int key = fw::ui::QtKeyOf(vk);
    // The toolkit reports Shift with Tab as a key of its own, and the table would give plain Tab.
    if (vk == VK_TAB && (modifiers & fw::input::kShift)) key = Qt::Key_Backtab;
    QString shown = text;
    if (shown.isEmpty() && type == QEvent::KeyPress && !(modifiers & (fw::input::kControl | fw::input::kAlt))) {
        // A caller that passes no text gets the character the key would type: 65 without Shift
        // gives 97, the letter a. With Ctrl or Alt held, no text is filled in.
        if (vk >= 'A' && vk <= 'Z') shown = QChar((modifiers & fw::input::kShift) ? vk : vk + 32);
        if (vk >= '0' && vk <= '9') shown = QChar(vk);
        if (vk == VK_SPACE) shown = QStringLiteral(" ");
        if (vk == VK_RETURN) shown = QStringLiteral("\r");
        if (vk == VK_TAB) shown = QStringLiteral("\t");
        if (vk == VK_BACK) shown = QChar(8);
        if (vk == VK_ESCAPE) shown = QChar(27);
    }
    QKeyEvent event(type, key, m, 0, vk, 0, shown);
    event.setTimestamp(++g_synthetic_time);
    QApplication::sendEvent(target, &event);
}

}  // namespace

namespace fw::input {

void MoveTo(HWND hwnd, POINT point) { SendMouse(QEvent::MouseMove, hwnd, point, Qt::NoButton); }
void Press(HWND hwnd, POINT point, Button button) {
    SendMouse(QEvent::MouseButtonPress, hwnd, point, QtButton(button));
    // Set after the event. It also marks the button as down when no widget was found, so the key
    // state stays in step with the calls made.
    SetKey(ButtonKey(button), true);
}
void Release(HWND hwnd, POINT point, Button button) {
    SendMouse(QEvent::MouseButtonRelease, hwnd, point, QtButton(button));
    SetKey(ButtonKey(button), false);
}
void Click(HWND hwnd, POINT point, Button button) {
    Press(hwnd, point, button);
    Release(hwnd, point, button);
}
void DoubleClick(HWND hwnd, POINT point) {
    Click(hwnd, point);
    // The double-click event takes the place of the second press, as it does for the user: the
    // window sees press, release, double-click, release.
    SendMouse(QEvent::MouseButtonDblClick, hwnd, point, Qt::LeftButton);
    SetKey(VK_LBUTTON, true);
    Release(hwnd, point);
}

// The event goes to the widget at the point, but WheelEvent may still hand it to a focused
// surface. One notch is a delta of 120, and a positive one turns away from the user.
void Wheel(HWND hwnd, POINT point, int delta) {
    POINT screen = point;
    if (!::ClientToScreen(hwnd, &screen)) return;
    const QPoint global(screen.x, screen.y);
    QWidget* widget = WidgetAt(global);
    if (!widget) return;
    QWheelEvent event(QPointF(widget->mapFromGlobal(global)), QPointF(global), QPoint(), QPoint(0, delta), CurrentButtons(),
                      CurrentModifiers(), Qt::NoScrollPhase, false);
    event.setTimestamp(++g_synthetic_time);
    QApplication::sendEvent(widget, &event);
}

void KeyDown(UINT virtual_key, UINT modifiers) {
    // Set before the event so that handlers find the modifiers down, and cleared in KeyUp after
    // its event for the same reason. The modifiers have no key events of their own here.
    if (modifiers & kShift) SetKey(VK_SHIFT, true);
    if (modifiers & kControl) SetKey(VK_CONTROL, true);
    if (modifiers & kAlt) SetKey(VK_MENU, true);
    SendKey(QEvent::KeyPress, virtual_key, modifiers, {});
}

void KeyUp(UINT virtual_key, UINT modifiers) {
    SendKey(QEvent::KeyRelease, virtual_key, modifiers, {});
    if (modifiers & kShift) SetKey(VK_SHIFT, false);
    if (modifiers & kControl) SetKey(VK_CONTROL, false);
    if (modifiers & kAlt) SetKey(VK_MENU, false);
}

void Key(UINT virtual_key, UINT modifiers) {
    KeyDown(virtual_key, modifiers);
    KeyUp(virtual_key, modifiers);
}

void Type(const std::string& text) {
    // Goes by UTF-16 units. "H" is sent as key 72 with Shift, and "5" as key 53. Punctuation and
    // letters beyond ASCII have key 0 and arrive through their text alone, on the path for
    // characters without a key.
    for (const QChar c : fw::ui::ToQString(text)) {
        UINT vk = 0;
        UINT modifiers = 0;
        if (c.isLetter() && c.unicode() < 128) {
            vk = c.toUpper().unicode();
            if (c.isUpper()) modifiers = kShift;
        } else if (c.isDigit() && c.unicode() < 128) {
            vk = c.unicode();
        } else if (c == ' ') {
            vk = VK_SPACE;
        }
        SendKey(QEvent::KeyPress, vk, modifiers, QString(c));
        SendKey(QEvent::KeyRelease, vk, modifiers, QString(c));
    }
}

}  // namespace fw::input
