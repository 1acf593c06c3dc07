// The window object: message cracking into virtual handlers, command routing from controls
// and menus, and the object-level forms of the handle calls.

#include <QWidget>

#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/wndproc_exception.h"
#include "platform/ui/window_record.h"

namespace fw::ui {

// Turns a handle's message into a virtual call on the window's object. A handle without a record
// answers 0. A record without an attached object gets one from FromHandle; where that gives null,
// as for a window already being destroyed that never had an automatic object, the message still
// gets the default handling.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto record = Find(hwnd);
    if (!record) return 0;
    CWnd* wnd = record->wnd ? record->wnd : CWnd::FromHandle(hwnd);
    if (!wnd) return ::DefWindowProc(hwnd, message, wparam, lparam);
    // An exception goes no further than the window it was let out of: the loop and the windows
    // that sent the message carry on.
    try {
        return wnd->WindowProc(message, wparam, lparam);
    } catch (...) {
        MSG failed{};
        // The current message is copied if it is this very one, to keep the fields the arguments
        // do not carry. A nested send may have made another message current, so the four known
        // fields are written from the arguments either way.
        if (const MSG* current = ::GetCurrentMessage(); current && current->hwnd == hwnd && current->message == message)
            failed = *current;
        failed.hwnd = hwnd;
        failed.message = message;
        failed.wParam = wparam;
        failed.lParam = lparam;
        TracePrintf("AfxWndProc - an exception out of message 0x%04X of window %p\n", message, static_cast<void*>(hwnd));
        // std::current_exception must be taken inside the catch block. What the handler returns
        // becomes the message's result for the sender.
        return HandleWndProcException(std::current_exception(), failed);
    }
}

}  // namespace fw::ui

using fw::ui::Find;

namespace fw::ui {
CWnd* MakeAutoWnd(WindowRecord& record);
}

// Lets MakeAutoWnd, a free function, set the flag that OnNcDestroy reads to decide whether
// PostNcDestroy runs.
struct WindowAccess {
    static void SetAutoDelete(CWnd* wnd, bool on) { wnd->_auto_delete = on; }
};

namespace fw::ui {
// An object of the control's own class, so that a control made from a dialog template and
// reached through GetDlgItem is the control its caller takes it for.
std::unique_ptr<CWnd> AutoWndOfKind(WindowKind kind) {
    switch (kind) {
        case WindowKind::kButton: return std::make_unique<CButton>();
        case WindowKind::kEdit: return std::make_unique<CEdit>();
        case WindowKind::kStatic: return std::make_unique<CStatic>();
        case WindowKind::kListBox: return std::make_unique<CListBox>();
        case WindowKind::kComboBox: return std::make_unique<CComboBox>();
        case WindowKind::kScrollBar: return std::make_unique<CScrollBar>();
        case WindowKind::kProgress: return std::make_unique<CProgressCtrl>();
        case WindowKind::kTrackBar: return std::make_unique<CSliderCtrl>();
        case WindowKind::kUpDown: return std::make_unique<CSpinButtonCtrl>();
        case WindowKind::kTab: return std::make_unique<CTabCtrl>();
        case WindowKind::kTree: return std::make_unique<CTreeCtrl>();
        case WindowKind::kListView: return std::make_unique<CListCtrl>();
        case WindowKind::kHotKey: return std::make_unique<CHotKeyCtrl>();
        // These kinds have no control class here and leave the switch for the plain CWnd below, so
        // the caller gets an object for them too.
        case WindowKind::kSurface:
        case WindowKind::kToolTip: break;
    }
    return std::make_unique<CWnd>();
}

// Gives the record an object of its own and returns a plain pointer to it; the record keeps
// ownership, so callers must not delete it. An automatic object already in the record would be
// replaced, which is why FromHandle calls this just when there is none. Setting record.wnd is left
// to the caller.
CWnd* MakeAutoWnd(WindowRecord& record) {
    record.auto_wnd = AutoWndOfKind(record.kind);
    // With the flag set, OnNcDestroy skips PostNcDestroy, the place where objects that own
    // themselves delete themselves; this one belongs to the record.
    WindowAccess::SetAutoDelete(record.auto_wnd.get(), true);
    record.auto_wnd->m_hWnd = record.handle;
    return record.auto_wnd.get();
}
}  // namespace fw::ui

CWnd::CWnd() = default;

CWnd::~CWnd() {
    // Deleting the object destroys a window it still holds. The look-up passes over a handle whose
    // record has already gone; after Detach or OnNcDestroy the handle is null and nothing happens.
    if (m_hWnd && Find(m_hWnd)) {
        // A copy, since m_hWnd is cleared before the window is destroyed. The derived part of the
        // object is already gone at this point, so its handlers could not answer the window's last
        // messages.
        const HWND hwnd = m_hWnd;
        // The object goes first: the window's last messages reach the plain default handling.
        if (auto record = Find(hwnd); record && record->wnd == this) record->wnd = nullptr;
        m_hWnd = nullptr;
        ::DestroyWindow(hwnd);
    }
}

// Finds the object of a window, making an automatic one of the control's class on first use. The
// order matters: an attached object wins over the automatic one, and null comes back for an
// unknown handle.
CWnd* CWnd::FromHandle(HWND hwnd) {
    auto record = Find(hwnd);
    if (!record) return nullptr;
    if (record->wnd) return record->wnd;
    // A window on its way out gets no new object, but an automatic one made earlier is still
    // handed out so that its last messages can reach it.
    if (record->destroying && !record->auto_wnd) return nullptr;
    if (!record->auto_wnd) fw::ui::MakeAutoWnd(*record);
    // Attach clears the automatic object's handle while another object holds the window. After a
    // Detach the same automatic object is used again, so its handle has to be set once more.
    record->auto_wnd->m_hWnd = hwnd;
    // Kept in the record so that later calls return at the first check. The object still counts as
    // automatic, because its address equals auto_wnd's.
    record->wnd = record->auto_wnd.get();
    return record->wnd;
}

// Like FromHandle, but it makes nothing and gives null for an automatic object, so a caller gets
// just the objects the program attached itself.
CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    auto record = Find(hwnd);
    if (!record || !record->wnd || record->wnd == record->auto_wnd.get()) return nullptr;
    return record->wnd;
}

// The child form of CreateEx: WS_CHILD is added whatever style the caller passes, and there are no
// extended styles.
BOOL CWnd::Create(const char* class_name, const char* window_name, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id, void* params) {
    return CreateEx(0, class_name, window_name, style | WS_CHILD, rect, parent, id, params);
}

// Fills a CREATESTRUCT, lets PreCreateWindow change or refuse it, then creates the window for this
// object. An object that already holds a live window is refused; a leftover handle without a
// record does not stand in the way.
BOOL CWnd::CreateEx(DWORD ex_style, const char* class_name, const char* window_name, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, void* params) {
    if (m_hWnd && Find(m_hWnd)) return FALSE;
    CREATESTRUCT cs;
    cs.lpCreateParams = params;
    cs.hwndParent = parent ? parent->m_hWnd : nullptr;
    cs.x = rect.left;
    cs.y = rect.top;
    // The rectangle's edges become a size: left 10 and right 110 give x 10 and cx 100.
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = window_name ? window_name : "";
    cs.lpszClass = class_name && *class_name ? class_name : WC_DEFAULT;
    cs.dwExStyle = ex_style;
    // The override gets the structure by reference before any window exists, so its changes to
    // class, style or size take effect. FALSE ends the creation here.
    if (!PreCreateWindow(cs)) return FALSE;
    return fw::ui::CreateWindowFor(this, cs, id) ? TRUE : FALSE;
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

// Ties this object to an existing window. It fails for an unknown handle, for an object that
// already has a window, and for a window held by another object the program attached; an automatic
// object gives way.
BOOL CWnd::Attach(HWND hwnd) {
    auto record = Find(hwnd);
    if (!record || m_hWnd) return FALSE;
    if (record->wnd && record->wnd != record->auto_wnd.get()) return FALSE;
    // The automatic object stays in the record for use after Detach, but without a handle, since
    // its destructor would otherwise destroy the window now held by this object.
    if (record->auto_wnd) record->auto_wnd->m_hWnd = nullptr;
    record->wnd = this;
    m_hWnd = hwnd;
    return TRUE;
}

// Parts the object from its window and leaves the window alive. With m_hWnd null the destructor
// has nothing to destroy, so the caller now looks after the returned handle.
HWND CWnd::Detach() {
    const HWND hwnd = m_hWnd;
    // The record is cleared just when it points to this object; another object attached there
    // keeps its place.
    if (auto record = Find(hwnd); record && record->wnd == this) record->wnd = nullptr;
    m_hWnd = nullptr;
    return hwnd;
}

// Attaches first, so that PreSubclassWindow can already use m_hWnd. When attaching fails the hook
// does not run.
BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (!Attach(hwnd)) return FALSE;
    PreSubclassWindow();
    return TRUE;
}

void CWnd::PreSubclassWindow() {}

// Attaches this object to a control of a dialog that already exists. A null parent or a missing
// control gives FALSE.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (!parent) return FALSE;
    const HWND hwnd = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
    return hwnd ? SubclassWindow(hwnd) : FALSE;
}

HWND CWnd::UnsubclassWindow() { return Detach(); }

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

// Moves the window in the records and in the Qt widget tree together, and returns the former
// parent. The style decides the outcome: a WS_CHILD window with a known new parent becomes its
// child, and in the other cases the window stands alone with the given parent as its owner.
CWnd* CWnd::SetParent(CWnd* parent) {
    auto record = Find(m_hWnd);
    if (!record) return nullptr;
    // Read before the links change, because GetParent would afterwards report the new parent.
    CWnd* old = GetParent();
    auto new_parent = parent ? Find(parent->m_hWnd) : nullptr;
    // Taken out of the old list before it is added to the new one. Giving a window its present
    // parent again therefore does not list it twice, but moves it to the end, and with it its
    // place in the tab order.
    if (auto old_parent = Find(record->parent)) std::erase(old_parent->children, m_hWnd);
    if (new_parent && (record->style & WS_CHILD)) {
        record->parent = parent->m_hWnd;
        new_parent->children.push_back(m_hWnd);
        if (record->widget && new_parent->widget) {
            // Qt hides a widget when its parent changes, so visibility is noted first and set
            // again afterwards. The style bit counts too, for a child whose parent was not on the
            // screen.
            const bool visible = record->widget->isVisible();
            record->widget->setParent(new_parent->widget);
            record->widget->setVisible(visible || (record->style & WS_VISIBLE));
        }
    } else {
        record->parent = nullptr;
        record->owner = parent ? parent->m_hWnd : nullptr;
        if (record->widget) {
            record->widget->setParent(nullptr);
            // Both setParent and setWindowFlags hide the widget, so it is shown again if its style
            // says it is visible.
            record->widget->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
            if (record->style & WS_VISIBLE) record->widget->show();
        }
    }
    return old;
}

// An owner set explicitly comes first, the parent otherwise; SetOwner with null therefore makes
// this fall back to the parent.
CWnd* CWnd::GetOwner() const {
    auto record = Find(m_hWnd);
    if (!record) return nullptr;
    return FromHandle(record->owner ? record->owner : record->parent);
}

void CWnd::SetOwner(CWnd* owner) {
    if (auto record = Find(m_hWnd)) record->owner = owner ? owner->m_hWnd : nullptr;
}

// Climbs while the window has WS_CHILD and a parent. For a button in a child panel of a dialog it
// passes the panel and stops at the dialog; a window that is no child gives itself.
CWnd* CWnd::GetTopLevelParent() const {
    HWND h = m_hWnd;
    while (h) {
        auto record = Find(h);
        if (!record || !(record->style & WS_CHILD) || !record->parent) break;
        h = record->parent;
    }
    return FromHandle(h);
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
int CWnd::SetDlgCtrlID(int id) { return static_cast<int>(::SetWindowLongPtr(m_hWnd, GWLP_ID, id)); }
CWnd* CWnd::GetWindow(UINT relation) const { return FromHandle(::GetWindow(m_hWnd, relation)); }

namespace {

// Looks at the control's own style bits alone. A control with all the right bits inside a hidden
// panel passes here and is turned down by ShownWithin.
bool TabStopUsable(HWND h) {
    const DWORD style = static_cast<DWORD>(::GetWindowLongPtr(h, GWL_STYLE));
    return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// Visible as far as the dialog goes, which may itself not be shown yet.
bool ShownWithin(HWND control, HWND dialog) {
    // Starts at the control's parent, as TabStopUsable has checked the control itself, and stops
    // before the dialog.
    for (HWND h = ::GetParent(control); h && h != dialog; h = ::GetParent(h)) {
        if (!(::GetWindowLongPtr(h, GWL_STYLE) & WS_VISIBLE)) return false;
    }
    return true;
}

// Every descendant that takes part in the dialog's navigation, in order; children of a
// WS_EX_CONTROLPARENT child count as the dialog's own.
void CollectControls(HWND parent, std::vector<HWND>& out) {
    // Depth first, a parent before its children. With children A, P and D, where P has
    // WS_EX_CONTROLPARENT and holds B and C, the list becomes A, P, B, C, D. Without that style B
    // and C are left out.
    auto record = Find(parent);
    if (!record) return;
    for (HWND child : record->children) {
        out.push_back(child);
        const DWORD ex = static_cast<DWORD>(::GetWindowLongPtr(child, GWL_EXSTYLE));
        if (ex & WS_EX_CONTROLPARENT) CollectControls(child, out);
    }
}

}  // namespace

// Walks the flat list from CollectControls, wrapping at either end, to the next control that can
// take the focus by Tab. Null means that no control qualifies.
CWnd* CWnd::GetNextDlgTabItem(CWnd* from, BOOL previous) const {
    std::vector<HWND> controls;
    CollectControls(m_hWnd, controls);
    if (controls.empty()) return nullptr;
    const std::size_t n = controls.size();
    // With no starting control a forward search begins at the last place, so that its first step,
    // (n - 1 + 1) % n, lands on index 0.
    std::size_t start = n - 1;
    if (from) {
        HWND f = from->m_hWnd;
        // A control inside a composite child stands for itself; find its place.
        auto it = std::find(controls.begin(), controls.end(), f);
        // A control that is not listed is replaced by its nearest listed ancestor. The climb ends
        // when the parents run out, and start then keeps its value.
        while (it == controls.end() && f) {
            f = ::GetParent(f);
            it = std::find(controls.begin(), controls.end(), f);
        }
        if (it != controls.end()) start = static_cast<std::size_t>(it - controls.begin());
    } else if (previous) {
        // The mirror of the forward case: going back one step from 0 lands on n - 1, the last
        // control.
        start = 0;
    }
    // With n = 4 and start = 1 the order is 2, 3, 0, 1 forward and 0, 3, 2, 1 backward. The last
    // step returns to the start itself, so a lone tab stop is its own successor. Adding n before
    // subtracting keeps the unsigned index from wrapping below zero.
    for (std::size_t step = 1; step <= n; ++step) {
        const std::size_t i = previous ? (start + n - step) % n : (start + step) % n;
        if (TabStopUsable(controls[i]) && ShownWithin(controls[i], m_hWnd)) return FromHandle(controls[i]);
    }
    return nullptr;
}

// The arrow-key counterpart of the tab search, kept within one group. It looks at direct children
// alone: a null control or one deeper in the tree gives null.
CWnd* CWnd::GetNextDlgGroupItem(CWnd* from, BOOL previous) const {
    auto record = Find(m_hWnd);
    if (!record || !from) return nullptr;
    const auto& children = record->children;
    auto it = std::find(children.begin(), children.end(), from->m_hWnd);
    if (it == children.end()) return nullptr;
    auto is_group = [](HWND h) { return (::GetWindowLongPtr(h, GWL_STYLE) & WS_GROUP) != 0; };
    // The group runs from a WS_GROUP control up to the next one.
    auto first = it;
    while (first != children.begin() && !is_group(*first)) --first;
    // The search for the group's end begins after the control, since a control that itself carries
    // WS_GROUP starts its own group and must not end it.
    auto last = std::next(it);
    while (last != children.end() && !is_group(*last)) ++last;
    std::vector<HWND> group(first, last);
    const auto pos = static_cast<std::size_t>(std::find(group.begin(), group.end(), from->m_hWnd) - group.begin());
    const std::size_t n = group.size();
    // Among a, b and c, the step forward from c wraps to a. Hidden and disabled controls are
    // passed over, and the n-th step comes back to the starting control.
    for (std::size_t step = 1; step < n + 1; ++step) {
        const std::size_t i = previous ? (pos + n - step) % n : (pos + step) % n;
        const DWORD style = static_cast<DWORD>(::GetWindowLongPtr(group[i], GWL_STYLE));
        if ((style & WS_VISIBLE) && !(style & WS_DISABLED)) return FromHandle(group[i]);
    }
    // Nothing in the group is usable, so the selection stays where it is.
    return from;
}

BOOL CWnd::IsChild(const CWnd* wnd) const { return wnd ? ::IsChild(m_hWnd, wnd->m_hWnd) : FALSE; }

// Compares in screen coordinates and takes the first child in list order that contains the point,
// whether shown or not. When no child contains it, the result is this window, without a check that
// the point lies inside it.
CWnd* CWnd::ChildWindowFromPoint(POINT client_point) const {
    auto record = Find(m_hWnd);
    if (!record) return nullptr;
    for (HWND child : record->children) {
        RECT r;
        ::GetWindowRect(child, &r);
        POINT p = client_point;
        ::ClientToScreen(m_hWnd, &p);
        if (CRect(r).PtInRect(p)) return FromHandle(child);
    }
    return const_cast<CWnd*>(this);
}

CWnd* CWnd::GetDescendantWindow(int id) const {
    HWND found = nullptr;
    EnumChildWindows(m_hWnd, [&](HWND h) {
        if (::GetDlgCtrlID(h) == id) {
            // Returning false ends the enumeration, so the first window with the id is the one
            // found.
            found = h;
            return false;
        }
        return true;
    });
    return FromHandle(found);
}

// Sends to the children one by one and, when deep, to a child's own descendants before its next
// sibling.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wparam, LPARAM lparam, BOOL deep) {
    auto record = Find(m_hWnd);
    if (!record) return;
    // Iterates over a copy, because a handler may create, destroy or move children, which would
    // invalidate iterators into the record's list.
    for (HWND child : std::vector<HWND>(record->children)) {
        ::SendMessage(child, message, wparam, lparam);
        if (deep) {
            // Looked up after the send: if the message destroyed the child, its handle has no
            // record any more and the descent is skipped.
            if (CWnd* c = FromHandle(child)) c->SendMessageToDescendants(message, wparam, lparam, TRUE);
        }
    }
}

std::string CWnd::GetClassName() const { return ::GetClassName(m_hWnd); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_EXSTYLE)); }

// Returns TRUE if the style changed. Bits are removed before they are added, so a bit in both
// masks ends up set: style 0x5 with 0x4 removed and 0x2 added gives 0x3.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swp_flags) {
    const DWORD old = GetStyle();
    const DWORD now = (old & ~remove) | add;
    if (now == old) return FALSE;
    ::SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(now));
    // The zeros are placeholders; the added flags keep place, size and order as they are. With
    // swp_flags 0 the new style is stored without this call, and a changed frame has to be
    // refreshed by the caller.
    if (swp_flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, swp_flags | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swp_flags) {
    const DWORD old = GetExStyle();
    const DWORD now = (old & ~remove) | add;
    if (now == old) return FALSE;
    ::SetWindowLongPtr(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(now));
    if (swp_flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, swp_flags | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    return TRUE;
}

BOOL CWnd::ShowWindow(int how) { return ::ShowWindow(m_hWnd, how); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }

// Asks the Qt widget for its state, so a window without a widget is reported as not minimized.
BOOL CWnd::IsIconic() const {
    auto record = Find(m_hWnd);
    return record && record->widget && record->widget->isMinimized() ? TRUE : FALSE;
}

BOOL CWnd::IsZoomed() const {
    auto record = Find(m_hWnd);
    return record && record->widget && record->widget->isMaximized() ? TRUE : FALSE;
}

void CWnd::SetWindowText(const std::string& text) { ::SetWindowText(m_hWnd, text); }
std::string CWnd::GetWindowText() const { return ::GetWindowText(m_hWnd); }
int CWnd::GetWindowTextLength() const { return static_cast<int>(::SendMessage(m_hWnd, WM_GETTEXTLENGTH, 0, 0)); }

void CWnd::SetFont(CFont* font, BOOL redraw) {
    ::SendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const {
    // The object is a view of the window's font for the caller's use; it is never deleted.
    static thread_local CFont view;
    // One view per thread serves all windows: the next GetFont on the same thread changes what an
    // earlier returned pointer shows. A caller that needs two fonts at once must keep their
    // handles. Null means the window reports no font.
    view.m_hObject = reinterpret_cast<HGDIOBJ>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0));
    return view.m_hObject ? &view : nullptr;
}

void CWnd::SetRedraw(BOOL redraw) {
    if (auto record = Find(m_hWnd)) {
        record->redraw = redraw != FALSE;
        // With updates off Qt holds back the widget's painting; turning them on again makes Qt
        // schedule a repaint.
        if (record->widget) record->widget->setUpdatesEnabled(redraw != FALSE);
    }
    ::SendMessage(m_hWnd, WM_SETREDRAW, redraw, 0);
}

void CWnd::MoveWindow(int x, int y, int w, int h, BOOL repaint) { ::MoveWindow(m_hWnd, x, y, w, h, repaint); }

BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int w, int h, UINT flags) {
    return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, w, h, flags);
}

void CWnd::GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::ClientToScreen(POINT* p) const { ::ClientToScreen(m_hWnd, p); }

// Converts the two corners as separate points, so width and height stay the same when the
// conversion is a plain shift.
void CWnd::ClientToScreen(RECT* r) const {
    POINT a{r->left, r->top}, b{r->right, r->bottom};
    ::ClientToScreen(m_hWnd, &a);
    ::ClientToScreen(m_hWnd, &b);
    *r = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ScreenToClient(POINT* p) const { ::ScreenToClient(m_hWnd, p); }

void CWnd::ScreenToClient(RECT* r) const {
    POINT a{r->left, r->top}, b{r->right, r->bottom};
    ::ScreenToClient(m_hWnd, &a);
    ::ScreenToClient(m_hWnd, &b);
    *r = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::MapWindowPoints(CWnd* to, POINT* points, UINT count) const {
    ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, points, count);
}

// Hands the rectangle over as two points, which relies on left, top, right and bottom lying in
// memory in that order like two POINTs.
void CWnd::MapWindowPoints(CWnd* to, RECT* rect) const {
    ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, reinterpret_cast<POINT*>(rect), 2);
}

// Centres over the given window, else over the owner or parent, else over the screen. The sum is
// done in screen coordinates and turned into the parent's for a child at the end.
void CWnd::CenterWindow(CWnd* alternate) {
    CRect mine;
    GetWindowRect(&mine);
    CRect area(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    CWnd* over = alternate ? alternate : GetOwner();
    // A window of its own is owned by the top-level window of a child it names, as its owner is.
    if (over && over->m_hWnd && !(GetStyle() & WS_CHILD) && (over->GetStyle() & WS_CHILD)) over = over->GetTopLevelParent();
    // A window that is not visible is no reference for the eye, so the screen's rectangle stays in
    // force.
    if (over && over->m_hWnd && over->IsWindowVisible()) over->GetWindowRect(&area);
    // An area from 100 to 500 and a window 200 wide give 100 + (400 - 200) / 2 = 200. A window 600
    // wide gives 100 - 100 = 0 and sticks out evenly on both sides.
    int x = area.left + (area.Width() - mine.Width()) / 2;
    int y = area.top + (area.Height() - mine.Height()) / 2;
    if (!(GetStyle() & WS_CHILD)) {
        // Centred on a small owner near the screen's edge, a large window would start off the screen.
        const RECT kept = fw::ui::KeptInWorkArea(RECT{x, y, x + mine.Width(), y + mine.Height()});
        x = kept.left;
        y = kept.top;
    } else {
        // A child's position is relative to its parent's client area, so the screen point is
        // converted before SetWindowPos.
        POINT p{x, y};
        ::ScreenToClient(::GetParent(m_hWnd), &p);
        x = p.x;
        y = p.y;
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::BringWindowToTop() { ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// Raising and activating concern the top-level widget, so a child brings its whole window forward.
// Without a widget there is nothing to activate and the answer is FALSE.
BOOL CWnd::SetForegroundWindow() {
    auto record = Find(m_hWnd);
    if (!record || !record->widget) return FALSE;
    record->widget->window()->raise();
    record->widget->window()->activateWindow();
    // The handle noted is that of the top-level window, which is the one activated, not that of
    // the child this was called on.
    fw::ui::NoteActivated(fw::ui::HandleOfWidget(record->widget->window()));
    return TRUE;
}

void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(const RECT* rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }
void CWnd::InvalidateRgn(CRgn* region, BOOL erase) {
    ::InvalidateRgn(m_hWnd, region ? static_cast<HRGN>(region->m_hObject) : nullptr, erase);
}
void CWnd::ValidateRect(const RECT* rect) { ::ValidateRect(m_hWnd, rect); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }

BOOL CWnd::RedrawWindow(const RECT* rect, CRgn* region, UINT flags) {
    return ::RedrawWindow(m_hWnd, rect, region ? static_cast<HRGN>(region->m_hObject) : nullptr, flags);
}

// Reports the bounds of the area waiting to be painted, and FALSE when there is none. The area is
// read and not cleared here.
BOOL CWnd::GetUpdateRect(RECT* rect, BOOL erase) {
    auto record = Find(m_hWnd);
    if (!record) return FALSE;
    QRect bounds;
    {
        // The lock covers just the reading of the region. It is released before WM_ERASEBKGND is
        // sent, so that no handler runs while it is held.
        std::lock_guard guard(record->lock);
        bounds = record->invalid.boundingRect();
    }
    if (rect) *rect = fw::ui::ToRect(bounds);
    if (erase && !bounds.isEmpty()) ::SendMessage(m_hWnd, WM_ERASEBKGND, 0, 0);
    return bounds.isEmpty() ? FALSE : TRUE;
}

CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

int CWnd::ReleaseDC(CDC* dc) { return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse_ms, void (*proc)(HWND, UINT, UINT_PTR, DWORD)) {
    return ::SetTimer(m_hWnd, id, elapse_ms, proc);
}
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
CWnd* CWnd::WindowFromPoint(POINT screen_point) { return FromHandle(::WindowFromPoint(screen_point)); }
CWnd* CWnd::GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }

BOOL CWnd::EnableToolTips(BOOL enable) {
    auto record = Find(m_hWnd);
    if (!record || !record->widget) return FALSE;
    // The switch is a dynamic property on the Qt widget, so it can be set once the widget exists;
    // earlier calls return FALSE.
    record->widget->setProperty("fw_tooltips", enable ? true : false);
    return TRUE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wparam, LPARAM lparam) const {
    return ::SendMessage(m_hWnd, message, wparam, lparam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wparam, LPARAM lparam) const {
    return ::PostMessage(m_hWnd, message, wparam, lparam);
}
LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wparam, LPARAM lparam) const {
    return ::SendMessage(::GetDlgItem(m_hWnd, id), message, wparam, lparam);
}
void CWnd::SetDlgItemText(int id, const std::string& text) { ::SetWindowText(::GetDlgItem(m_hWnd, id), text); }
std::string CWnd::GetDlgItemText(int id) const { return ::GetWindowText(::GetDlgItem(m_hWnd, id)); }

void CWnd::SetDlgItemInt(int id, UINT value, BOOL is_signed) {
    // The same bits read two ways: 0xFFFFFFFF is written as -1 when signed and as 4294967295 when
    // not.
    SetDlgItemText(id, is_signed ? std::to_string(static_cast<int>(value)) : std::to_string(value));
}

// Reads a control's text as a decimal number. Failure and a real zero both return 0, so a caller
// that must tell them apart has to pass translated.
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL is_signed) const {
    const std::string text = GetDlgItemText(id);
    // Set to FALSE first, so that each early return below reports failure without further work.
    if (translated) *translated = FALSE;
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    try {
        std::size_t used = 0;
        // stoll stops at the first character that is no digit and stores the length it used. It
        // throws when there are no digits or the value exceeds long long; the catch below turns
        // both into 0.
        const long long v = std::stoll(text.substr(pos), &used, 10);
        const std::string rest = text.substr(pos + used);
        // Trailing spaces are accepted and anything else is not: "42 " gives 42, while "42x"
        // fails.
        if (rest.find_first_not_of(' ') != std::string::npos) return 0;
        if (!is_signed && v < 0) return 0;
        // Parsing in 64 bits makes the 32-bit limits testable: 3000000000 is refused as a signed
        // number and accepted as an unsigned one.
        if (is_signed ? (v < INT32_MIN || v > INT32_MAX) : v > UINT32_MAX) return 0;
        if (translated) *translated = TRUE;
        // A negative number comes back as its bit pattern, -1 as 0xFFFFFFFF, and the caller casts
        // it to int.
        return static_cast<UINT>(v);
    } catch (const std::exception&) {
        return 0;
    }
}

void CWnd::CheckDlgButton(int id, UINT check) { SendDlgItemMessage(id, BM_SETCHECK, check, 0); }
UINT CWnd::IsDlgButtonChecked(int id) const { return static_cast<UINT>(SendDlgItemMessage(id, BM_GETCHECK, 0, 0)); }

// Checks one button of an id range and clears the others. Ids without a control are skipped, and a
// check value outside the range clears them all.
void CWnd::CheckRadioButton(int first, int last, int check) {
    for (int id = first; id <= last; ++id) {
        if (::GetDlgItem(m_hWnd, id)) CheckDlgButton(id, id == check ? BST_CHECKED : BST_UNCHECKED);
    }
}

// The first checked button in id order, or 0 when none is checked.
int CWnd::GetCheckedRadioButton(int first, int last) const {
    for (int id = first; id <= last; ++id) {
        if (::GetDlgItem(m_hWnd, id) && IsDlgButtonChecked(id) == BST_CHECKED) return id;
    }
    return 0;
}

CMenu* CWnd::GetMenu() const {
    auto record = Find(m_hWnd);
    return record ? CMenu::FromHandle(record->menu) : nullptr;
}

// Passes the message being handled to DefWindowProc with the parameters it arrived with. Outside
// any message there is nothing to pass on and the result is 0.
LRESULT CWnd::Default() {
    MSG* current = ::GetCurrentMessage();
    if (!current) return 0;
    return DefWindowProc(current->message, current->wParam, current->lParam);
}

// A message that OnWndMsg declines goes to the default procedure. One it took does not go there
// again from here, since the base handlers have already done so through Default.
LRESULT CWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wparam, lparam, &result)) result = DefWindowProc(message, wparam, lparam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    return ::DefWindowProc(m_hWnd, message, wparam, lparam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }
BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }
void CWnd::PostNcDestroy() {}

BOOL CWnd::OnCmdMsg(UINT id, int code, void* extra) { return CCmdTarget::OnCmdMsg(id, code, extra); }

// FALSE says the control did not deal with its own notification, which then goes on to the
// parent's handlers.
BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

namespace {

// A control may handle its own notification first (reflection).
bool ReflectToChild(HWND child, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    // Just an object the program attached is asked. An automatic object is passed over, so such a
    // control's notification goes straight to the parent.
    CWnd* wnd = CWnd::FromHandlePermanent(child);
    return wnd && wnd->OnChildNotify(message, wparam, lparam, result);
}

// An update query for a command from a menu or key: a disabled command is not run.
class StateQuery : public CCmdUI {
public:
    // Starts as true, so a command that has no update handler can still run.
    bool enabled = true;
    void Enable(BOOL on) override {
        enabled = on != FALSE;
        m_bEnableChanged = true;
    }
    // An update handler may also set a check mark or text. The query stands for no visible item,
    // so these calls are dropped.
    void SetCheck(int) override {}
    void SetText(const std::string&) override {}
};

}  // namespace

// Splits commands by source. With a control's handle in lparam the high word is a notification
// code: wparam 0x03000065 is EN_CHANGE from control 101. Without a handle the command comes from a
// menu or key and is routed as CN_COMMAND.
BOOL CWnd::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    const UINT code = HIWORD(wparam);
    const HWND control = reinterpret_cast<HWND>(lparam);
    if (control) {
        LRESULT ignored = 0;
        // The control's own object goes first; if it takes the notification, the parent's handlers
        // do not see it.
        if (ReflectToChild(control, WM_COMMAND, wparam, lparam, &ignored)) return TRUE;
        return OnCmdMsg(id, static_cast<int>(code), nullptr);
    }
    StateQuery query;
    query.m_nID = id;
    // The same route as the command itself, with the update code. The return value is not needed:
    // without a handler the query keeps its initial state.
    OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &query);
    // A disabled command counts as taken, so the sender does not offer it to another window.
    if (!query.enabled) return TRUE;
    return OnCmdMsg(id, CN_COMMAND, nullptr);
}

// Offers the notification to the control's own object, then routes it by the id in the header.
// FALSE leaves the message to the default procedure.
BOOL CWnd::OnNotify(WPARAM, LPARAM lparam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (!header) return FALSE;
    if (header->hwndFrom && ReflectToChild(header->hwndFrom, WM_NOTIFY, header->idFrom, lparam, result)) return TRUE;
    // The codes are counted down from zero as unsigned values, so the cast makes them small
    // negative numbers, NM_CLICK becoming -2. The result pointer travels as the extra argument, so
    // a handler can write the answer the control receives.
    return OnCmdMsg(static_cast<UINT>(header->idFrom), static_cast<int>(header->code), result);
}

// Finds the tool under a client point: the first visible child containing it. The result is the
// child's control id, or -1 for none; a null info asks for the id alone.
INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFO* info) const {
    auto record = Find(m_hWnd);
    if (!record) return -1;
    for (HWND child : record->children) {
        if (!::IsWindowVisible(child)) continue;
        CRect r;
        ::GetWindowRect(child, &r);
        CPoint p = point;
        ::ClientToScreen(m_hWnd, &p);
        if (!r.PtInRect(p)) continue;
        if (info) {
            info->hwnd = m_hWnd;
            // With this flag uId holds a window handle rather than a number, so the child itself
            // is the tool. The flags are added to those the caller already set.
            info->uFlags |= TTF_IDISHWND;
            info->uId = reinterpret_cast<UINT_PTR>(child);
            // No text is stored; it is asked for when the tip is about to be shown.
            info->lpszText = LPSTR_TEXTCALLBACK;
            // The control says through its dialog code whether it is a button; the others get two
            // extra flags.
            if (!(::SendMessage(child, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)) info->uFlags |= TTF_NOTBUTTON | TTF_CENTERTIP;
        }
        return ::GetDlgCtrlID(child);
    }
    return -1;
}

// Unpacks the message's parameters for the matching handler. TRUE means it was handled and *result
// holds the answer; FALSE sends WindowProc on to DefWindowProc. Handlers that return nothing
// answer 0. A new message needs a case here as well as a handler.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    LRESULT r = 0;
    // Unpacked once for all cases, though it is a position just for the mouse and context-menu
    // messages that pass it on.
    const CPoint point(lparam);
    const UINT flags = static_cast<UINT>(wparam);
    switch (message) {
        case WM_CREATE:
            r = OnCreate(reinterpret_cast<CREATESTRUCT*>(lparam));
            break;
        case WM_DESTROY:
            OnDestroy();
            break;
        case WM_NCDESTROY:
            // A PostNcDestroy override called from here may delete the object, so the case returns
            // at once and no member may be used after this call.
            OnNcDestroy();
            *result = 0;
            return TRUE;
        case WM_CLOSE:
            OnClose();
            break;
        case WM_SIZE:
            OnSize(flags, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
            break;
        case WM_MOVE:
            OnMove(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
            break;
        case WM_SHOWWINDOW:
            OnShowWindow(static_cast<BOOL>(wparam), static_cast<UINT>(lparam));
            break;
        case WM_PAINT:
            OnPaint();
            break;
        case WM_NCPAINT:
            OnNcPaint();
            break;
        case WM_ERASEBKGND:
            r = OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wparam)));
            break;
        case WM_TIMER:
            // Takes the full wparam, not the shortened flags, because a timer id is as wide as a
            // pointer.
            OnTimer(wparam);
            break;
        case WM_MOUSEMOVE:
            OnMouseMove(flags, point);
            break;
        case WM_LBUTTONDOWN:
            OnLButtonDown(flags, point);
            break;
        case WM_LBUTTONUP:
            OnLButtonUp(flags, point);
            break;
        case WM_LBUTTONDBLCLK:
            OnLButtonDblClk(flags, point);
            break;
        case WM_RBUTTONDOWN:
            OnRButtonDown(flags, point);
            break;
        case WM_RBUTTONUP:
            OnRButtonUp(flags, point);
            break;
        case WM_MBUTTONDOWN:
            OnMButtonDown(flags, point);
            break;
        case WM_MBUTTONUP:
            OnMButtonUp(flags, point);
            break;
        case WM_MOUSEWHEEL:
            // The wheel's distance is a signed 16-bit number: a high word of 0xFF88 is -120, a
            // turn towards the user.
            r = OnMouseWheel(LOWORD(wparam), static_cast<short>(HIWORD(wparam)), point);
            break;
        case WM_MOUSELEAVE:
            OnMouseLeave();
            break;
        case WM_SETCURSOR:
            r = OnSetCursor(FromHandle(reinterpret_cast<HWND>(wparam)), LOWORD(static_cast<DWORD_PTR>(lparam)),
                            HIWORD(static_cast<DWORD_PTR>(lparam)));
            break;
        case WM_CAPTURECHANGED:
            OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(lparam)));
            break;
        case WM_KEYDOWN:
            OnKeyDown(flags, LOWORD(static_cast<DWORD_PTR>(lparam)), HIWORD(static_cast<DWORD_PTR>(lparam)));
            break;
        case WM_KEYUP:
            OnKeyUp(flags, LOWORD(static_cast<DWORD_PTR>(lparam)), HIWORD(static_cast<DWORD_PTR>(lparam)));
            break;
        case WM_CHAR:
            OnChar(flags, LOWORD(static_cast<DWORD_PTR>(lparam)), HIWORD(static_cast<DWORD_PTR>(lparam)));
            break;
        case WM_SYSKEYDOWN:
            OnSysKeyDown(flags, LOWORD(static_cast<DWORD_PTR>(lparam)), HIWORD(static_cast<DWORD_PTR>(lparam)));
            break;
        case WM_GETDLGCODE:
            r = OnGetDlgCode();
            break;
        case WM_SETFOCUS:
            OnSetFocus(FromHandle(reinterpret_cast<HWND>(wparam)));
            break;
        case WM_KILLFOCUS:
            OnKillFocus(FromHandle(reinterpret_cast<HWND>(wparam)));
            break;
        case WM_ACTIVATE:
            OnActivate(LOWORD(wparam), FromHandle(reinterpret_cast<HWND>(lparam)), HIWORD(wparam));
            break;
        case WM_ENABLE:
            OnEnable(static_cast<BOOL>(wparam));
            break;
        case WM_HSCROLL:
        case WM_VSCROLL: {
            // Null when the window's own scroll bar moved; there is then no control to ask first.
            const HWND control = reinterpret_cast<HWND>(lparam);
            if (control && ReflectToChild(control, message, wparam, lparam, &r)) break;
            // A slider or spin control scrolls too: the handler gets the control's object as the
            // scroll bar argument and tells it apart by address, so no cast may assume its class.
            auto* bar = reinterpret_cast<CScrollBar*>(FromHandle(control));
            if (message == WM_HSCROLL) {
                // The position travels in 16 bits and keeps its sign through the cast, 0xFFFB
                // becoming -5. A position above 32767 does not fit and has to be read from the
                // control.
                OnHScroll(LOWORD(wparam), static_cast<short>(HIWORD(wparam)), bar);
            } else {
                OnVScroll(LOWORD(wparam), static_cast<short>(HIWORD(wparam)), bar);
            }
            break;
        }
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            // The colour messages are numbered in a row from the message-box one, so the
            // difference is the control type: 0 for a message box, 1 for an edit field, 6 for a
            // static. The brush the handler returns is the message's result.
            r = reinterpret_cast<LRESULT>(OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wparam)),
                                                     FromHandle(reinterpret_cast<HWND>(lparam)),
                                                     message - WM_CTLCOLORMSGBOX));
            break;
        case WM_DRAWITEM: {
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
            // A menu item has no control window to ask, so it goes straight to this window's
            // handler. For a control its own object may draw first.
            if (item && item->CtlType != ODT_MENU && ReflectToChild(item->hwndItem, message, wparam, lparam, &r)) {
                r = TRUE;
                break;
            }
            OnDrawItem(static_cast<int>(wparam), item);
            r = TRUE;
            break;
        }
        case WM_MEASUREITEM: {
            auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
            // Unlike the drawing structure this one is searched by control id, so the control is
            // looked up among this window's children.
            const HWND control = item && item->CtlType != ODT_MENU ? ::GetDlgItem(m_hWnd, static_cast<int>(item->CtlID)) : nullptr;
            if (control && ReflectToChild(control, message, wparam, lparam, &r)) {
                r = TRUE;
                break;
            }
            OnMeasureItem(static_cast<int>(wparam), item);
            r = TRUE;
            break;
        }
        case WM_CONTEXTMENU:
            OnContextMenu(FromHandle(reinterpret_cast<HWND>(wparam)), point);
            break;
        case WM_INITMENUPOPUP:
            OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wparam)), LOWORD(static_cast<DWORD_PTR>(lparam)),
                            HIWORD(static_cast<DWORD_PTR>(lparam)));
            break;
        case WM_COPYDATA:
            r = OnCopyData(FromHandle(reinterpret_cast<HWND>(wparam)), reinterpret_cast<COPYDATASTRUCT*>(lparam));
            break;
        case WM_COMMAND:
            // A command nobody took leaves by FALSE, so the default procedure gets it and its
            // answer is the one returned.
            if (!OnCommand(wparam, lparam)) return FALSE;
            // A sent command answers whether it was taken: a window that hands commands on asks
            // the next one only when this one did not take it.
            r = 1;
            break;
        case WM_NOTIFY:
            if (!OnNotify(wparam, lparam, &r)) return FALSE;
            break;
        default:
            return FALSE;
    }
    *result = r;
    return TRUE;
}

// The handlers' defaults pass the message on.
int CWnd::OnCreate(CREATESTRUCT*) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }

// The order matters: the default handling still needs the handle, clearing it keeps the destructor
// from destroying the window again, and PostNcDestroy comes last because an override may delete
// the object.
void CWnd::OnNcDestroy() {
    Default();
    m_hWnd = nullptr;
    // An automatic object belongs to its window's record, so it is not offered the chance to
    // delete itself.
    if (!_auto_delete) PostNcDestroy();
}

void CWnd::OnClose() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnNcPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
// The parameters are unused because Default takes the current message again. An override that
// passes a shifted point to this base handler changes nothing in what the default handling sees.
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnMouseLeave() { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
// The default handling's answer is itself a brush handle, so an override that wants just new text
// colours can call this and return its brush.
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
void CWnd::OnDrawItem(int, DRAWITEMSTRUCT*) { Default(); }
void CWnd::OnMeasureItem(int, MEASUREITEMSTRUCT*) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }
