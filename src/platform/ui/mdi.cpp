// Multiple-document frames: the client window's behaviour, child frames and their template.

#include "platform/ui/mdi.h"

#include <algorithm>
#include <map>

#include "platform/ui/app.h"
#include "platform/ui/window_record.h"

namespace fw::ui {
int MenuBarHeight(HWND hwnd);
}

namespace {

enum class Shown { kNormal, kMinimized, kMaximized };

// While a child is shown normally, its live window rectangle is what counts. `normal` is captured
// as the child leaves that state, so a frame that goes from minimised to maximised still remembers
// its original place.
struct ChildState {
    Shown shown = Shown::kNormal;
    RECT normal{};  // in the client's coordinates
};

// What the clients know of their children, and which child is active in each.
std::map<HWND, ChildState> g_children;
// Client to active child. A client without an entry has no active child, so lookups test count()
// first rather than let operator[] add an empty entry.
std::map<HWND, HWND> g_active;

constexpr int kMinimizedWidth = 160;

int CaptionHeight() { return ::GetSystemMetrics(SM_CYCAPTION); }

// GetWindowRect answers in screen coordinates, but MoveWindow expects a child's place in its
// parent's. Both corners are mapped, so the result can go straight to Place or be kept as the
// normal rectangle.
RECT RectInParent(HWND hwnd) {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    // A top-level window's place is on the screen, whoever owns it.
    if (!(::GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD)) return r;
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ::MapWindowPoints(nullptr, ::GetParent(hwnd), corners, 2);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void Place(HWND hwnd, const RECT& r) { ::MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE); }

// The client's child frames, topmost first.
std::vector<HWND> Children(HWND client, bool visible_only) {
    std::vector<HWND> out;
    for (HWND child = ::GetWindow(client, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        // Other windows under the client are passed over: only frames registered by
        // CMDIChildWnd::Create count as children here.
        if (!g_children.count(child)) continue;
        // Its own visibility: the frame itself may be hidden yet.
        if (visible_only && !(::GetWindowLongPtr(child, GWL_STYLE) & WS_VISIBLE)) continue;
        out.push_back(child);
    }
    return out;
}

void Maximize(HWND client, HWND child) {
    auto& state = g_children[child];
    // Saved only on the way out of the normal state. Maximising twice would otherwise store the
    // client-filling rectangle as the place to restore to.
    if (state.shown == Shown::kNormal) state.normal = RectInParent(child);
    state.shown = Shown::kMaximized;
    RECT area{};
    ::GetClientRect(client, &area);
    Place(child, area);
}

// Undoes both maximising and minimising. The state is set back before the move, so code that runs
// during the move already sees a normal frame and, for instance, gives it its sizing border again.
void Restore(HWND child) {
    auto found = g_children.find(child);
    if (found == g_children.end() || found->second.shown == Shown::kNormal) return;
    found->second.shown = Shown::kNormal;
    Place(child, found->second.normal);
}

void Minimize(HWND client, HWND child) {
    auto& state = g_children[child];
    if (state.shown == Shown::kNormal) state.normal = RectInParent(child);
    state.shown = Shown::kMinimized;
    // Minimised frames line up along the client's bottom edge, as wide caption strips.
    RECT area{};
    ::GetClientRect(client, &area);
    // The slot is the number of other frames already minimised in the same client. With two of
    // them the new strip gets slot 2 and runs from x = 320 to x = 480. The map holds the children
    // of all clients, hence the parent test.
    int slot = 0;
    for (const auto& [other, other_state] : g_children) {
        if (other != child && other_state.shown == Shown::kMinimized && ::GetParent(other) == client) ++slot;
    }
    const int h = CaptionHeight();
    Place(child, RECT{slot * kMinimizedWidth, area.bottom - h, (slot + 1) * kMinimizedWidth, area.bottom});
}

// Raises a child and makes it the active one, telling both the old and the new frame. Handles that
// are not registered are ignored, so a child must be in g_children before it is activated.
void Activate(HWND client, HWND child) {
    if (!child || !g_children.count(child)) return;
    const HWND old = g_active.count(client) ? g_active[client] : nullptr;
    ::SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // The raise above has been done by now, so activating the active child again still brings it
    // to the front but sends no messages.
    if (old == child) return;
    // Recorded before any message goes out: a handler that asks for the active child during the
    // switch gets the new one.
    g_active[client] = child;
    // A maximised frame hands its state on to the one that takes its place.
    if (old && g_children.count(old) && g_children[old].shown == Shown::kMaximized) {
        // The old frame goes back to its normal place first. Maximize then saves the new child's
        // own rectangle, if it was normal, before it fills the client.
        Restore(old);
        Maximize(client, child);
    }
    // The messages run window code that may destroy the old frame, so its handle is tested again
    // before each one sent to it.
    if (old && ::IsWindow(old)) ::SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    ::SendMessage(child, WM_NCACTIVATE, TRUE, 0);
    // Both frames receive the same pair, the one losing activation in wParam and the one gaining
    // it in lParam, so each can tell its part by comparing itself with them.
    if (old && ::IsWindow(old)) ::SendMessage(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    ::SendMessage(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    // Focus that already lies on the child or on a control inside it stays where it is.
    if (::GetFocus() != child && !::IsChild(child, ::GetFocus())) ::SetFocus(child);
}

// A child frame that goes: the topmost of the others takes over.
void Forget(HWND client, HWND child) {
    // The window still exists while its OnDestroy runs. Erasing the entry first keeps it out of
    // the Children list from which the successor is chosen.
    g_children.erase(child);
    if (g_active.count(client) && g_active[client] == child) {
        // With the entry gone, Activate finds no old child, so no deactivation messages go to the
        // closing frame.
        g_active.erase(client);
        const auto rest = Children(client, true);
        if (!rest.empty()) Activate(client, rest.front());
    }
}

void Cascade(HWND client) {
    RECT area{};
    ::GetClientRect(client, &area);
    auto frames = Children(client, true);
    std::reverse(frames.begin(), frames.end());  // the topmost ends up in front, as it was
    const int step = CaptionHeight();
    // Each frame gets two thirds of the client, but never less than a minimised strip's width and
    // two caption heights.
    const int w = std::max(kMinimizedWidth, (area.right - area.left) * 2 / 3);
    const int h = std::max(step * 2, (area.bottom - area.top) * 2 / 3);
    int i = 0;
    for (HWND child : frames) {
        if (g_children[child].shown == Shown::kMinimized) continue;
        // The state is set directly instead of through Restore, because the frame gets a new place
        // here and its saved one is not needed.
        g_children[child].shown = Shown::kNormal;
        // The offset wraps before a frame would pass the client's bottom edge. With a step of 20
        // in a client 600 high, h is 400 and the modulus 201, so offsets run 0, 20 and so on to
        // 200, and the twelfth frame starts at 19. The outer max keeps the modulus at one step or
        // more when the client is too small.
        const int offset = (i++ * step) % std::max(step, (area.bottom - area.top) - h + 1);
        Place(child, RECT{offset, offset, offset + w, offset + h});
    }
}

void Tile(HWND client, UINT how) {
    RECT area{};
    ::GetClientRect(client, &area);
    std::vector<HWND> frames;
    for (HWND child : Children(client, true)) {
        if (g_children[child].shown == Shown::kMinimized) continue;
        if ((how & MDITILE_SKIPDISABLED) && !::IsWindowEnabled(child)) continue;
        frames.push_back(child);
    }
    // Besides having nothing to place, an empty list would make the divisions below divide by
    // zero.
    if (frames.empty()) return;
    const int n = int(frames.size());
    const int w = area.right - area.left, h = area.bottom - area.top;
    // Multiplying before dividing makes neighbours share an edge and the last frame end exactly at
    // the client's border: a width of 1000 split in three gives edges at 0, 333, 666 and 1000.
    for (int i = 0; i < n; ++i) {
        g_children[frames[size_t(i)]].shown = Shown::kNormal;
        // Side by side for a vertical tiling, one above the other for a horizontal one.
        const RECT r = (how & MDITILE_HORIZONTAL) ? RECT{0, h * i / n, w, h * (i + 1) / n} : RECT{w * i / n, 0, w * (i + 1) / n, h};
        Place(frames[size_t(i)], r);
    }
}

}  // namespace

namespace fw::ui {

// The window procedure of the client. The frame classes reach the shared child state mainly by
// sending it messages, and whatever is not handled here goes on to PlainWindowProc.
LRESULT MdiClientProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // This is a child handle only for the messages that carry one. WM_MDITILE, for example, passes
    // its flags in wParam and reads them again below.
    const HWND child = reinterpret_cast<HWND>(wparam);
    switch (message) {
        case WM_MDIACTIVATE: Activate(hwnd, child); return 0;
        case WM_MDIGETACTIVE: {
            const HWND active = g_active.count(hwnd) ? g_active[hwnd] : nullptr;
            // The caller may pass no pointer when it does not need the maximised state.
            if (auto* maximized = reinterpret_cast<BOOL*>(lparam))
                *maximized = active && g_children[active].shown == Shown::kMaximized;
            return reinterpret_cast<LRESULT>(active);
        }
        case WM_MDINEXT: {
            auto frames = Children(hwnd, true);
            if (frames.size() < 2) return 0;
            // Without a child in wParam the walk starts from the topmost frame. A handle that is
            // not among the visible frames of this client ends the request below.
            const HWND from = child ? child : frames.front();
            auto at = std::find(frames.begin(), frames.end(), from);
            if (at == frames.end()) return 0;
            // With frames A, B, C from the top, going forwards sends A to the bottom and activates
            // B, giving B, C, A. Going backwards raises C, giving C, A, B. One step each way
            // therefore cancels out.
            if (lparam) {
                // Backwards: the bottom-most comes to the top.
                Activate(hwnd, frames.back());
            } else {
                // Forwards: the current one goes to the bottom and the next below it comes up.
                const HWND next = std::next(at) == frames.end() ? frames.front() : *std::next(at);
                ::SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                Activate(hwnd, next);
            }
            return 0;
        }
        case WM_MDIMAXIMIZE:
            // Maximize looks the child up with operator[], which would add an entry for an unknown
            // handle. Restore does its own lookup and needs no such test.
            if (g_children.count(child)) Maximize(hwnd, child);
            return 0;
        case WM_MDIRESTORE: Restore(child); return 0;
        case WM_MDICASCADE: Cascade(hwnd); return TRUE;
        case WM_MDITILE: Tile(hwnd, static_cast<UINT>(wparam)); return TRUE;
        case WM_MDIDESTROY:
            // The entries in both maps are cleared by the child's own OnDestroy, through Forget.
            if (g_children.count(child)) ::DestroyWindow(child);
            return 0;
        // Maximised frames follow the client's new size, packed in lParam with the width in the
        // low word and the height in the high word. The map covers every client, so frames of
        // others are skipped.
        case WM_SIZE:
            for (auto& [frame, state] : g_children) {
                if (::GetParent(frame) != hwnd) continue;
                if (state.shown == Shown::kMaximized) Place(frame, RECT{0, 0, LOWORD(lparam), HIWORD(lparam)});
            }
            return PlainWindowProc(hwnd, message, wparam, lparam);
        case WM_NCDESTROY: g_active.erase(hwnd); return PlainWindowProc(hwnd, message, wparam, lparam);
        default: return PlainWindowProc(hwnd, message, wparam, lparam);
    }
}

}  // namespace fw::ui

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    if (!placement || !::IsWindow(hwnd)) return FALSE;
    *placement = WINDOWPLACEMENT{};
    const auto found = g_children.find(hwnd);
    // A window that is not an MDI child counts as normal here. That is why `found` may be
    // dereferenced wherever `normal` is false.
    const bool normal = found == g_children.end() || found->second.shown == Shown::kNormal;
    placement->rcNormalPosition = normal ? RectInParent(hwnd) : found->second.normal;
    // Being hidden takes precedence over the maximised or minimised state, though the rectangle
    // reported is still the normal one.
    if (!::IsWindowVisible(hwnd)) {
        placement->showCmd = SW_HIDE;
    } else if (!normal) {
        placement->showCmd = found->second.shown == Shown::kMaximized ? SW_SHOWMAXIMIZED : SW_SHOWMINIMIZED;
    } else {
        // Reached by ordinary windows as well as by children shown normally. Their state comes
        // from the window object, since g_children has nothing more to say about them.
        CWnd* wnd = CWnd::FromHandle(hwnd);
        placement->showCmd = wnd->IsZoomed() ? SW_SHOWMAXIMIZED : wnd->IsIconic() ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
    }
    return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
    if (!placement || !::IsWindow(hwnd)) return FALSE;
    const auto found = g_children.find(hwnd);
    if (found == g_children.end()) {
        Place(hwnd, placement->rcNormalPosition);
        ::ShowWindow(hwnd, int(placement->showCmd));
        return TRUE;
    }
    const HWND client = ::GetParent(hwnd);
    // The child is first made normal and put at the given rectangle. Maximize and Minimize save
    // the current place when they leave the normal state, so rcNormalPosition becomes the place a
    // later restore returns to.
    found->second.shown = Shown::kNormal;
    Place(hwnd, placement->rcNormalPosition);
    switch (placement->showCmd) {
        case SW_HIDE: ::ShowWindow(hwnd, SW_HIDE); break;
        case SW_SHOWMAXIMIZED:
            ::ShowWindow(hwnd, SW_SHOWNA);
            // The window is shown without activation first. Maximize only sizes and records, it
            // does not make a hidden window visible.
            Maximize(client, hwnd);
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
            ::ShowWindow(hwnd, SW_SHOWNA);
            Minimize(client, hwnd);
            break;
        // Shown normally, a child minimised or maximised before is restored.
        default: ::ShowWindow(hwnd, SW_SHOWNORMAL); break;
    }
    return TRUE;
}

// --- The frame -----------------------------------------------------------------------------

int CMDIFrameWnd::OnCreate(CREATESTRUCT* cs) {
    // The base class must succeed before the client is made inside the frame. A result of -1 tells
    // the creator that the window failed.
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    return OnCreateClient(cs) ? 0 : -1;
}

BOOL CMDIFrameWnd::OnCreateClient(CREATESTRUCT*) { return CreateClient(); }

BOOL CMDIFrameWnd::CreateClient() {
    CREATESTRUCT cs;
    cs.lpszClass = WC_MDICLIENT;
    cs.style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    cs.hwndParent = m_hWnd;
    CRect client;
    GetClientRect(&client);
    // The client starts out as large as the frame's whole client area. RecalcLayout then makes
    // room for the menu bar.
    cs.cx = client.Width();
    cs.cy = client.Height();
    // The handle has to be stored before RecalcLayout is called, which returns at once while it is
    // null.
    m_hWndMDIClient = fw::ui::CreateWindowFor(nullptr, cs, AFX_IDW_PANE_FIRST);
    if (m_hWndMDIClient) RecalcLayout();
    return m_hWndMDIClient != nullptr;
}

void CMDIFrameWnd::RecalcLayout(BOOL) {
    if (!m_hWndMDIClient) return;
    CRect client;
    GetClientRect(&client);
    // The menu bar takes its height from the top of the frame's own client area. In a frame
    // shorter than the bar the height would turn negative, so it is held at zero below.
    client.top += fw::ui::MenuBarHeight(m_hWnd);
    ::MoveWindow(m_hWndMDIClient, client.left, client.top, client.Width(), std::max(0, client.Height()), TRUE);
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const {
    if (!m_hWndMDIClient) return nullptr;
    // The client writes the maximised flag through this pointer during the call. When there is no
    // client, the function returns earlier and leaves the caller's variable untouched.
    const auto active = reinterpret_cast<HWND>(::SendMessage(m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized)));
    // The cast gives null for an active window that is not a CMDIChildWnd, so callers must be
    // ready for null even while a client exists.
    return dynamic_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(active));
}

void CMDIFrameWnd::MDIActivate(CWnd* child) {
    if (child) ::SendMessage(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child->m_hWnd), 0);
}
void CMDIFrameWnd::MDINext() { ::SendMessage(m_hWndMDIClient, WM_MDINEXT, 0, 0); }
// A nonzero lParam asks for the backward step; wParam 0 starts from the topmost frame in both
// directions.
void CMDIFrameWnd::MDIPrev() { ::SendMessage(m_hWndMDIClient, WM_MDINEXT, 0, 1); }
void CMDIFrameWnd::MDIMaximize(CWnd* child) {
    if (child) ::SendMessage(m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child->m_hWnd), 0);
}
void CMDIFrameWnd::MDIRestore(CWnd* child) {
    if (child) ::SendMessage(m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child->m_hWnd), 0);
}
void CMDIFrameWnd::MDICascade() { ::SendMessage(m_hWndMDIClient, WM_MDICASCADE, 0, 0); }
void CMDIFrameWnd::MDITile(UINT how) { ::SendMessage(m_hWndMDIClient, WM_MDITILE, how, 0); }

CDocument* CMDIFrameWnd::GetActiveDocument() {
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveDocument() : nullptr;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT id, int code, void* extra) {
    // The active document window has the first say, then the frame as usual.
    if (CMDIChildWnd* child = MDIGetActive(); child && child->OnCmdMsg(id, code, extra)) return TRUE;
    return CFrameWnd::OnCmdMsg(id, code, extra);
}

// --- Child frames --------------------------------------------------------------------------

BOOL CMDIChildWnd::Create(const char* title, DWORD style, const RECT& rect, CMDIFrameWnd* parent) {
    if (!parent || !parent->m_hWndMDIClient) return FALSE;
    // Visibility is held back from CreateEx, so that the child is in g_children before it is first
    // shown.
    const DWORD visible = style & WS_VISIBLE;
    CWnd* client = CWnd::FromHandle(parent->m_hWndMDIClient);
    if (!CreateEx(0, WC_DEFAULT, title, (style & ~WS_VISIBLE) | WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect, client, 0))
        return FALSE;
    // Must come before MDIActivate, because the client ignores handles it has no entry for. During
    // CreateEx the entry does not exist yet, so code that runs then must look the window up with
    // find.
    g_children[m_hWnd] = ChildState{Shown::kNormal, rect};
    if (visible) ShowWindow(SW_SHOW);
    MDIActivate();
    return TRUE;
}

BOOL CMDIChildWnd::LoadFrame(UINT, DWORD style, CWnd* parent) {
    // Without a parent the application's main window is tried. Either must be an MDI frame that
    // already has its client.
    auto* frame = dynamic_cast<CMDIFrameWnd*>(parent ? parent : AfxGetMainWnd());
    if (!frame || !frame->m_hWndMDIClient) return FALSE;
    // A new window lies one caption below the last one made, within the client.
    RECT area{};
    ::GetClientRect(frame->m_hWndMDIClient, &area);
    const int step = CaptionHeight();
    // Hidden frames count too, so several windows created before any is shown still get different
    // offsets.
    const int count = int(Children(frame->m_hWndMDIClient, false).size());
    const int w = std::max(kMinimizedWidth, (area.right - area.left) * 2 / 3);
    const int h = std::max(step * 2, (area.bottom - area.top) * 2 / 3);
    // Wraps in the same way as Cascade: with a step of 20, the fourth window lies at 60 as long as
    // the client has room.
    const int offset = (count * step) % std::max(step, (area.bottom - area.top) - h + 1);
    const std::string title = AfxGetApp() ? AfxGetApp()->m_pszAppName : std::string();
    // WS_VISIBLE is removed, so the frame starts hidden and its caller has to show it.
    return Create(title.c_str(), (style & ~(WS_POPUP | WS_VISIBLE)) | WS_CAPTION, RECT{offset, offset, offset + w, offset + h}, frame);
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const {
    const HWND client = ::GetParent(m_hWnd);
    // The direct parent is the MDI client; the frame is one level further up.
    return dynamic_cast<CMDIFrameWnd*>(CWnd::FromHandlePermanent(::GetParent(client)));
}

void CMDIChildWnd::MDIActivate() {
    if (const HWND client = ::GetParent(m_hWnd)) ::SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}
void CMDIChildWnd::MDIMaximize() {
    if (const HWND client = ::GetParent(m_hWnd)) ::SendMessage(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}
void CMDIChildWnd::MDIRestore() {
    if (const HWND client = ::GetParent(m_hWnd)) ::SendMessage(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}
void CMDIChildWnd::MDIDestroy() {
    if (const HWND client = ::GetParent(m_hWnd)) ::SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

// Yields the system's frame width for a sizing frame, 1 for a frame with just a caption and 0 for
// neither. A maximised sizing frame drops to the caption's one-pixel line, which also keeps
// SizingEdge from offering it for resizing.
int CMDIChildWnd::GetBorderWidth() const {
    const auto found = g_children.find(m_hWnd);
    const bool maximized = found != g_children.end() && found->second.shown == Shown::kMaximized;
    if ((GetStyle() & WS_THICKFRAME) && !maximized) return ::GetSystemMetrics(SM_CXFRAME);
    return (GetStyle() & WS_CAPTION) ? 1 : 0;
}

// The caption is painted inside the client area, so this rectangle is in client coordinates and
// can be compared with mouse points directly. It is empty for a frame without WS_CAPTION.
CRect CMDIChildWnd::GetCaptionRect() const {
    if (!(GetStyle() & WS_CAPTION)) return CRect(0, 0, 0, 0);
    CRect r;
    GetClientRect(&r);
    // A one-line border runs under the caption; a sizing frame runs round it.
    const int border = GetBorderWidth() > 1 ? GetBorderWidth() : 0;
    r.DeflateRect(border, border);
    // In a window too low for a full caption the band is cut at the inner bottom edge, and it
    // never ends above its own top.
    r.bottom = std::max<LONG>(r.top, std::min<LONG>(r.bottom, r.top + CaptionHeight()));
    return r;
}

// Tells which edge or corner a client point would drag, as a hit-test code. HTNOWHERE means none,
// which includes points outside the window and frames that are maximised or minimised.
LRESULT CMDIChildWnd::SizingEdge(CPoint point) const {
    if (!(GetStyle() & WS_THICKFRAME) || GetBorderWidth() <= 1) return HTNOWHERE;
    const auto found = g_children.find(m_hWnd);
    if (found != g_children.end() && found->second.shown != Shown::kNormal) return HTNOWHERE;
    CRect r;
    GetClientRect(&r);
    if (!r.PtInRect(point)) return HTNOWHERE;
    // The corners reach a caption's height along each edge, so that they are easy to take.
    const int edge = GetBorderWidth(), corner = CaptionHeight();
    const bool left = point.x < r.left + edge, right = point.x >= r.right - edge;
    const bool top = point.y < r.top + edge, bottom = point.y >= r.bottom - edge;
    // With an edge of 4 and a corner reach of 20, the point (10, 2) is on the top edge and near
    // the left, so it takes the top-left corner, while (50, 2) takes the top edge alone.
    const bool near_left = point.x < r.left + corner, near_right = point.x >= r.right - corner;
    const bool near_top = point.y < r.top + corner, near_bottom = point.y >= r.bottom - corner;
    // Corners are tested before plain edges, because a corner point lies on an edge as well and
    // would otherwise resize in one direction only.
    if ((top && near_left) || (left && near_top)) return HTTOPLEFT;
    if ((top && near_right) || (right && near_top)) return HTTOPRIGHT;
    if ((bottom && near_left) || (left && near_bottom)) return HTBOTTOMLEFT;
    if ((bottom && near_right) || (right && near_bottom)) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
    return HTNOWHERE;
}

// Sizing measures in the parent's coordinates because they stay put while the window's own origin
// moves with a dragged left or top edge.
CPoint CMDIChildWnd::InParentOf(CPoint point) const {
    POINT p = point;
    ::MapWindowPoints(m_hWnd, ::GetParent(m_hWnd), &p, 1);
    return CPoint(p.x, p.y);
}

BOOL CMDIChildWnd::OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) {
    // A pointer over a pane inside the frame is left to the base class, and during a resize the
    // cursor keeps the shape it had at the start.
    if (wnd == this && !_sizing) {
        POINT at{};
        ::GetCursorPos(&at);
        ::ScreenToClient(m_hWnd, &at);
        const char* shape = nullptr;
        switch (SizingEdge(CPoint(at.x, at.y))) {
            case HTLEFT: case HTRIGHT: shape = IDC_SIZEWE; break;
            case HTTOP: case HTBOTTOM: shape = IDC_SIZENS; break;
            case HTTOPLEFT: case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
            case HTTOPRIGHT: case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
            default: break;
        }
        if (shape) {
            ::SetCursor(::LoadCursor(shape));
            return TRUE;
        }
    }
    return CFrameWnd::OnSetCursor(wnd, hit_test, message);
}

CRect CMDIChildWnd::CloseBoxRect() const {
    const CRect band = GetCaptionRect();
    // A square at the right end of the caption: a band from 0 to 300 that is 20 high gives a box
    // from 280 to 300. In a band narrower than its height the box stops at the band's left edge.
    return CRect(std::max(band.left, band.right - band.Height()), band.top, band.right, band.bottom);
}

void CMDIChildWnd::DrawCaption(BOOL active) {
    const CRect band = GetCaptionRect();
    if (band.IsRectEmpty()) return;
    CClientDC dc(this);
    const COLORREF face = fw::ui::ToColorRef(fw::ui::ThemeColour(active ? "accent" : "button"));
    const COLORREF ink = fw::ui::ToColorRef(fw::ui::ThemeColour(active ? "on_accent" : "secondary"));
    dc.FillSolidRect(&band, face);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(ink);
    CRect text = band;
    text.left += 8;
    // The title ends 4 pixels before the close box and is shortened with an ellipsis. DT_NOPREFIX
    // keeps an ampersand in a document name from being read as a mnemonic mark.
    text.right = CloseBoxRect().left - 4;
    dc.DrawText(GetWindowText(), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    CRect box = CloseBoxRect();
    // The cross is drawn in the middle third of the box, so a box of 21 pixels leaves 7 for it.
    box.DeflateRect(box.Width() / 3, box.Height() / 3);
    CPen pen;
    pen.CreatePen(PS_SOLID, 2, ink);
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(box.left, box.top);
    dc.LineTo(box.right, box.bottom);
    dc.MoveTo(box.right, box.top);
    dc.LineTo(box.left, box.bottom);
    // The pen is destroyed before the device context, being declared after it, so it must be
    // deselected first.
    dc.SelectObject(old);
}

void CMDIChildWnd::OnNcPaint() {
    // The frame is opaque, so that windows behind never show through, and a thin border keeps
    // windows apart where they overlap; a sizing frame is a band of the button colour inside that
    // line. The caption is drawn over the top.
    if (GetStyle() & WS_CAPTION) {
        CClientDC dc(this);
        CRect all;
        GetClientRect(&all);
        dc.FillSolidRect(&all, fw::ui::ToColorRef(fw::ui::ThemeColour("window")));
        if (const int border = GetBorderWidth(); border > 1) {
            CBrush band(fw::ui::ToColorRef(fw::ui::ThemeColour("button")));
            CRect ring = all;
            // FrameRect draws a line one pixel thick. The band is therefore built from nested
            // rings, each one pixel further in, as many as the border is wide.
            for (int i = 0; i < border; ++i, ring.DeflateRect(1, 1)) dc.FrameRect(&ring, &band);
        }
        // Drawn after the band, so the outermost pixel shows the line colour rather than the
        // button colour.
        CBrush line(fw::ui::ToColorRef(fw::ui::ThemeColour("line")));
        dc.FrameRect(&all, &line);
    }
    DrawCaption(_active);
}

LRESULT CMDIChildWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCACTIVATE) {
        // Activate sends this message to the frame that loses and the one that gains activation.
        // The flag must be set before the repaint, which picks the caption colours by it.
        _active = wparam != 0;
        ::SendMessage(m_hWnd, WM_NCPAINT, 1, 0);
        return TRUE;
    }
    if (message == WM_SETTEXT) {
        // The base class takes in the new title first, since the repaint reads the text back
        // through GetWindowText.
        const LRESULT result = CFrameWnd::WindowProc(message, wparam, lparam);
        ::SendMessage(m_hWnd, WM_NCPAINT, 1, 0);
        return result;
    }
    return CFrameWnd::WindowProc(message, wparam, lparam);
}

void CMDIChildWnd::RecalcLayout(BOOL) {
    CRect client;
    GetClientRect(&client);
    // Inside the border, under the caption.
    client.DeflateRect(GetBorderWidth(), GetBorderWidth());
    if (GetStyle() & WS_CAPTION) client.top = GetCaptionRect().bottom;
    // The active view fills the frame. Without one, the window with the first pane's identifier
    // takes its place, and a frame with neither just repaints its border.
    CWnd* pane = GetActiveView() ? static_cast<CWnd*>(GetActiveView()) : GetDlgItem(static_cast<int>(AFX_IDW_PANE_FIRST));
    if (pane && pane->m_hWnd) pane->MoveWindow(client.left, client.top, client.Width(), std::max<LONG>(0, client.Height()));
    ::SendMessage(m_hWnd, WM_NCPAINT, 1, 0);
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG* msg) {
    // A click anywhere in a document window brings it forward first.
    if ((msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN || msg->message == WM_MBUTTONDOWN) && !_active)
        MDIActivate();
    // Activation does not use up the click: the message continues through the usual
    // pre-translation.
    return CFrameWnd::PreTranslateMessage(msg);
}

void CMDIChildWnd::OnLButtonDown(UINT flags, CPoint point) {
    if (const LRESULT edge = SizingEdge(point); edge != HTNOWHERE) {
        _sizing = edge;
        // For a resize the grab point is kept in the parent's coordinates, unlike the client point
        // kept for a drag further down. OnMouseMove depends on this difference.
        _grab = InParentOf(point);
        _start = RectInParent(m_hWnd);
        SetCapture();
        return;
    }
    // The close box lies within the caption, so it has to be tested before the caption starts a
    // drag. The close is posted and so handled after this mouse handler has returned.
    if (CloseBoxRect().PtInRect(point)) {
        PostMessage(WM_CLOSE);
        return;
    }
    if (!GetCaptionRect().PtInRect(point) || g_children[m_hWnd].shown == Shown::kMaximized) {
        CFrameWnd::OnLButtonDown(flags, point);
        return;
    }
    _dragging = true;
    _grab = point;
    SetCapture();
}

// A double click on the caption maximises a normal frame and restores one that is maximised or
// minimised.
void CMDIChildWnd::OnLButtonDblClk(UINT flags, CPoint point) {
    if (!GetCaptionRect().PtInRect(point)) {
        CFrameWnd::OnLButtonDblClk(flags, point);
        return;
    }
    if (g_children[m_hWnd].shown == Shown::kNormal) {
        MDIMaximize();
    } else {
        MDIRestore();
    }
}

void CMDIChildWnd::OnMouseMove(UINT flags, CPoint point) {
    if (_sizing) {
        // The dragged edges follow the pointer; the window keeps room for its caption and border.
        const CPoint at = InParentOf(point);
        // The distance is taken from where the drag began and applied to the starting rectangle,
        // so limited moves do not add up to a drift between edge and pointer.
        const int dx = at.x - _grab.x, dy = at.y - _grab.y;
        const int min_w = kMinimizedWidth, min_h = CaptionHeight() + 2 * GetBorderWidth();
        // Only the edges that belong to the grabbed side move, and each stops where the minimum
        // size is reached. A frame from 100 to 400 dragged by its left edge stops at 240, leaving
        // 160.
        RECT r = _start;
        if (_sizing == HTLEFT || _sizing == HTTOPLEFT || _sizing == HTBOTTOMLEFT)
            r.left = std::min<LONG>(_start.left + dx, _start.right - min_w);
        if (_sizing == HTRIGHT || _sizing == HTTOPRIGHT || _sizing == HTBOTTOMRIGHT)
            r.right = std::max<LONG>(_start.right + dx, _start.left + min_w);
        if (_sizing == HTTOP || _sizing == HTTOPLEFT || _sizing == HTTOPRIGHT)
            r.top = std::min<LONG>(_start.top + dy, _start.bottom - min_h);
        if (_sizing == HTBOTTOM || _sizing == HTBOTTOMLEFT || _sizing == HTBOTTOMRIGHT)
            r.bottom = std::max<LONG>(_start.bottom + dy, _start.top + min_h);
        ::SetWindowPos(m_hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    if (!_dragging) {
        CFrameWnd::OnMouseMove(flags, point);
        return;
    }
    // The point is relative to the window, which moves along, so its difference from the grab
    // point is just the step still missing. Grabbed at x = 30 and now at 35, the frame moves by 5
    // and the pointer is at 30 again.
    const RECT now = RectInParent(m_hWnd);
    ::SetWindowPos(m_hWnd, nullptr, now.left + point.x - _grab.x, now.top + point.y - _grab.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMDIChildWnd::OnLButtonUp(UINT flags, CPoint point) {
    if (_dragging || _sizing) {
        _dragging = false;
        // HTNOWHERE is zero, so the plain tests of `_sizing` read it as no resize in progress.
        _sizing = HTNOWHERE;
        ::ReleaseCapture();
        g_children[m_hWnd].normal = RectInParent(m_hWnd);
        return;
    }
    CFrameWnd::OnLButtonUp(flags, point);
}

void CMDIChildWnd::OnDestroy() {
    CDocument* document = GetActiveDocument();
    // Needs the parent handle and the child's entry, so it runs before the base class tears the
    // window down. Another frame may be activated from within this call.
    Forget(::GetParent(m_hWnd), m_hWnd);
    CFrameWnd::OnDestroy();
    // The document of a closed window goes with its last view.
    if (auto* doc_template = document ? dynamic_cast<CMultiDocTemplate*>(document->GetDocTemplate()) : nullptr) {
        // The frame lets go of its active view before the views are removed, so it does not keep a
        // pointer to one that is gone.
        SetActiveView(nullptr, FALSE);
        // Iterates over a copy, because RemoveView changes the document's own list.
        for (CView* view : std::vector<CView*>(document->Views())) {
            if (view->GetParent() == this) document->RemoveView(view);
        }
        // A document that still has views in other frames stays open. Otherwise the template drops
        // it here, and `document` must not be used afterwards.
        if (document->Views().empty()) doc_template->RemoveDocument(document);
    }
}

// --- The template --------------------------------------------------------------------------

CMultiDocTemplate::~CMultiDocTemplate() { CloseAllDocuments(FALSE); }

CDocument* CMultiDocTemplate::OpenDocumentFile(const std::string& path, BOOL make_visible) {
    auto fresh = _make_document ? _make_document() : nullptr;
    if (!fresh) return nullptr;
    // Set before the document is filled, so that its OnNewDocument or OnOpenDocument can already
    // reach the template.
    fresh->_template = this;
    // An empty path means a new document. On failure `fresh` still owns the document and releases
    // it on return, before it was ever listed.
    if (path.empty() ? !fresh->OnNewDocument() : !fresh->OnOpenDocument(path)) return nullptr;
    CDocument* document = fresh.get();
    // The template takes ownership before the frame is made, and `document` remains as a plain
    // pointer to it. If no frame results, the entry is taken out again and the document goes with
    // it.
    _documents.push_back(std::move(fresh));
    CFrameWnd* frame = MakeFrame(document);
    if (!frame) {
        _documents.pop_back();
        return nullptr;
    }
    document->SetPathName(path, !path.empty());
    // Whatever was set while the document was filled does not count as a user's change.
    document->SetModifiedFlag(FALSE);
    InitialUpdateFrame(frame, document, make_visible);
    return document;
}

void CMultiDocTemplate::CloseAllDocuments(BOOL) {
    // The list is emptied before anything closes. A frame destroyed in the loop may call
    // RemoveDocument, which then finds nothing, so the document is not closed a second time.
    auto documents = std::move(_documents);
    _documents.clear();
    for (auto& document : documents) {
        std::vector<CFrameWnd*> frames;
        for (CView* view : std::vector<CView*>(document->Views())) {
            document->RemoveView(view);
            // The frames are collected while the views can still name their parents, and destroyed
            // only after the document has been told that it closes.
            if (auto* frame = dynamic_cast<CFrameWnd*>(view->GetParent())) frames.push_back(frame);
        }
        document->OnCloseDocument();
        for (CFrameWnd* frame : frames)
            if (frame->m_hWnd) frame->DestroyWindow();
    }
}

BOOL CMultiDocTemplate::SaveAllModified() {
    // Stops at the first document that refuses. Those before it have already been through
    // SaveModified, and nothing is undone for them.
    for (const auto& document : _documents)
        if (!document->SaveModified()) return FALSE;
    return TRUE;
}

// The pointers do not own anything: the template keeps the documents, and a pointer is good only
// until its document is removed.
std::vector<CDocument*> CMultiDocTemplate::GetDocuments() const {
    std::vector<CDocument*> out;
    for (const auto& document : _documents) out.push_back(document.get());
    return out;
}

void CMultiDocTemplate::RemoveDocument(CDocument* document) {
    const auto found = std::find_if(_documents.begin(), _documents.end(), [&](const auto& d) { return d.get() == document; });
    if (found == _documents.end()) return;
    // Ownership moves to a local and the entry is erased before OnCloseDocument runs, so a nested
    // call for the same document returns early. The document itself lives until this function
    // ends.
    auto gone = std::move(*found);
    _documents.erase(found);
    gone->OnCloseDocument();
}
