// The clipboard on the toolkit's clipboard, and drag and drop within the program as a
// blocking call with its own loop.

#include "platform/ui/dataobject.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QUrl>

#include <unordered_map>

#include "platform/ui/app.h"
#include "platform/ui/window_record.h"

namespace {

// Keeps clipboard and drag data as byte vectors keyed by format number and translates them to and
// from the toolkit's MIME types. A clipboard session gathers its changes in one pending object,
// which CloseClipboard hands over in one go. A drag hands the source's own map to the targets and
// pumps the message queue itself until drop, cancel or quit. An invisible tracker window holds the
// input meanwhile, and the nearest registered window under the pointer is the target. Format names
// are shared under a lock; the clipboard session and the drop targets are plain globals.
std::mutex g_formats_lock;
std::map<std::string, UINT> g_format_numbers;
std::map<UINT, std::string> g_format_names;

// Returns an empty string for a format that has neither a fixed type nor a registered name, and
// callers then skip it. For other numbers this takes g_formats_lock through
// GetClipboardFormatName, so it must not be called with that lock held.
QString MimeOf(UINT format) {
    switch (format) {
        case CF_TEXT:
        case CF_UNICODETEXT: return QStringLiteral("text/plain");
        case CF_HDROP: return QStringLiteral("text/uri-list");
        case CF_DIB: return QStringLiteral("application/x-framewell-dib");
        default: break;
    }
    const std::string name = GetClipboardFormatName(format);
    if (name.empty()) return {};
    // The name travels, not the number, because numbers depend on the order of registration in
    // each process. Percent encoding keeps spaces and semicolons out of the MIME type: "My Data"
    // ends as name=My%20Data.
    return QStringLiteral("application/x-framewell-format;name=") + QString::fromUtf8(QByteArray(name.data(), static_cast<qsizetype>(name.size())).toPercentEncoding());
}

// The file-list format: paths, each ended by a zero byte, the list by another.
std::vector<BYTE> PackFiles(const std::vector<std::string>& paths) {
    // The paths "/a" and "/b" give seven bytes: '/', 'a', 0, '/', 'b', 0, 0. An empty list gives a
    // single zero.
    std::vector<BYTE> out;
    for (const auto& p : paths) {
        out.insert(out.end(), p.begin(), p.end());
        out.push_back(0);
    }
    out.push_back(0);
    return out;
}

std::vector<std::string> UnpackFiles(const std::vector<BYTE>& bytes) {
    std::vector<std::string> out;
    std::string current;
    for (const BYTE b : bytes) {
        if (b == 0) {
            // A zero with nothing gathered before it is the end of the list, so bytes after it are
            // ignored. A path counts only once its own zero has been read.
            if (current.empty()) break;
            out.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(b));
        }
    }
    return out;
}

void PutInMime(QMimeData* mime, UINT format, const std::vector<BYTE>& data) {
    if (format == CF_TEXT || format == CF_UNICODETEXT) {
        // The toolkit's text has no terminator, so trailing zeros are cut here and TakeFromMime
        // adds one back: "hi" comes in as three bytes, is stored as two characters and is read as
        // three bytes again.
        std::size_t n = data.size();
        while (n > 0 && data[n - 1] == 0) --n;
        mime->setText(QString::fromUtf8(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(n)));
        return;
    }
    if (format == CF_HDROP) {
        QList<QUrl> urls;
        for (const auto& path : UnpackFiles(data)) urls << QUrl::fromLocalFile(QString::fromStdString(path));
        mime->setUrls(urls);
        return;
    }
    const QString type = MimeOf(format);
    if (!type.isEmpty()) mime->setData(type, QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())));
}

std::optional<std::vector<BYTE>> TakeFromMime(const QMimeData* mime, UINT format) {
    if (!mime) return std::nullopt;
    // Both text formats give the same UTF-8 bytes with one closing zero; CF_UNICODETEXT is not
    // UTF-16 here.
    if (format == CF_TEXT || format == CF_UNICODETEXT) {
        if (!mime->hasText()) return std::nullopt;
        const QByteArray utf8 = mime->text().toUtf8();
        std::vector<BYTE> out(utf8.begin(), utf8.end());
        out.push_back(0);
        return out;
    }
    if (format == CF_HDROP) {
        if (!mime->hasUrls()) return std::nullopt;
        std::vector<std::string> paths;
        for (const QUrl& url : mime->urls()) {
            // Web addresses and other non-local URLs have no path to give. A list made up only of
            // those counts as no file list at all.
            if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
        }
        if (paths.empty()) return std::nullopt;
        return PackFiles(paths);
    }
    const QString type = MimeOf(format);
    if (type.isEmpty() || !mime->hasFormat(type)) return std::nullopt;
    const QByteArray bytes = mime->data(type);
    return std::vector<BYTE>(bytes.begin(), bytes.end());
}

// True between a successful OpenClipboard and its CloseClipboard; the functions that change the
// clipboard refuse to work without it.
bool g_clipboard_open = false;
// What the open session will put on the clipboard, or null while nothing has been set.
std::unique_ptr<QMimeData> g_pending;
// Set by EmptyClipboard. It tells SetClipboardData not to carry old formats over, and
// CloseClipboard to clear the clipboard when nothing was set afterwards.
bool g_emptied = false;

}  // namespace

UINT RegisterClipboardFormat(const std::string& name) {
    if (name.empty()) return 0;
    std::lock_guard guard(g_formats_lock);
    // Entries are never erased, so the map's size yields a fresh number for each new name: the
    // first gets 0xC000, the second 0xC001. A known name keeps the number it has.
    auto [it, added] = g_format_numbers.try_emplace(name, 0);
    if (added) {
        it->second = 0xC000 + static_cast<UINT>(g_format_numbers.size() - 1);
        g_format_names[it->second] = name;
    }
    return it->second;
}

std::string GetClipboardFormatName(UINT format) {
    std::lock_guard guard(g_formats_lock);
    auto it = g_format_names.find(format);
    return it == g_format_names.end() ? std::string() : it->second;
}

BOOL OpenClipboard(HWND) {
    // Sessions do not nest: a second open fails until the first is closed. The toolkit's clipboard
    // belongs to the interface thread, so other threads are turned away as well.
    if (!fw::IsUiThread() || g_clipboard_open) return FALSE;
    g_clipboard_open = true;
    g_emptied = false;
    g_pending.reset();
    return TRUE;
}

BOOL CloseClipboard() {
    if (!g_clipboard_open) return FALSE;
    g_clipboard_open = false;
    if (g_pending) {
        // setMimeData takes ownership of the object, hence release. It also leaves g_pending null,
        // so later reads go to the real clipboard.
        QApplication::clipboard()->setMimeData(g_pending.release());
    } else if (g_emptied) {
        QApplication::clipboard()->clear();
    }
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!g_clipboard_open) return FALSE;
    // Formats set earlier in this session are dropped too, not only those already on the
    // clipboard.
    g_pending.reset();
    g_emptied = true;
    return TRUE;
}

BOOL SetClipboardData(UINT format, std::span<const BYTE> data) {
    if (!g_clipboard_open) return FALSE;
    // setMimeData replaces the whole content, so the first change of a session starts from a copy
    // of what is there; otherwise setting one format would lose the others.
    if (!g_pending) {
        g_pending = std::make_unique<QMimeData>();
        // Data not replaced stays, unless the clipboard was emptied.
        if (!g_emptied) {
            if (const QMimeData* current = QApplication::clipboard()->mimeData()) {
                for (const QString& type : current->formats()) g_pending->setData(type, current->data(type));
            }
        }
    }
    PutInMime(g_pending.get(), format, std::vector<BYTE>(data.begin(), data.end()));
    return TRUE;
}

std::optional<std::vector<BYTE>> GetClipboardData(UINT format) {
    if (!fw::IsUiThread()) return std::nullopt;
    // Within a session the data set so far is read back before it has reached the clipboard.
    // Reading needs no open session, only the interface thread.
    if (g_pending) return TakeFromMime(g_pending.get(), format);
    return TakeFromMime(QApplication::clipboard()->mimeData(), format);
}

// Fetches and converts the data to find out, so a caller that wants the bytes anyway can call
// GetClipboardData directly and test the result.
BOOL IsClipboardFormatAvailable(UINT format) { return GetClipboardData(format) ? TRUE : FALSE; }

// --- Data sources and objects -------------------------------------------------------------

void COleDataSource::CacheData(UINT format, std::span<const BYTE> data) { _data[format] = std::vector<BYTE>(data.begin(), data.end()); }

void COleDataSource::CacheText(const std::string& text) {
    std::vector<BYTE> bytes(text.begin(), text.end());
    bytes.push_back(0);
    _data[CF_TEXT] = std::move(bytes);
}

// Replaces an earlier file list, as each format has one entry.
void COleDataSource::CacheFiles(const std::vector<std::string>& paths) { _data[CF_HDROP] = PackFiles(paths); }

void COleDataSource::Empty() { _data.clear(); }

void COleDataSource::SetClipboard() {
    // When a session is already open this returns without touching the clipboard, and the caller
    // gets no sign of it.
    if (!::OpenClipboard(nullptr)) return;
    ::EmptyClipboard();
    // The clipboard was emptied just before, so formats of the previous owner do not remain beside
    // these.
    for (const auto& [format, bytes] : _data) ::SetClipboardData(format, bytes);
    ::CloseClipboard();
}

BOOL COleDataObject::AttachClipboard() {
    // The formats found are copied into _own, so the object keeps showing the clipboard as it was
    // at this moment.
    _own.clear();
    const QMimeData* mime = fw::UiStarted() ? QApplication::clipboard()->mimeData() : nullptr;
    if (!mime) return FALSE;
    // Registered formats are added below, so a private format is found only if its name was
    // registered in this process before this call.
    std::vector<UINT> formats = {CF_TEXT, CF_HDROP, CF_DIB};
    {
        // The numbers are copied and the lock released before any data is read, because
        // TakeFromMime reaches GetClipboardFormatName, which takes the same non-recursive lock.
        std::lock_guard guard(g_formats_lock);
        for (const auto& [number, name] : g_format_names) formats.push_back(number);
    }
    for (const UINT format : formats) {
        if (auto data = TakeFromMime(mime, format)) _own[format] = std::move(*data);
    }
    _data = &_own;
    return TRUE;
}

// Keeps the pointer and copies nothing: the map must outlive the use of this object. During a drag
// it is the source's own map.
void COleDataObject::Attach(const std::map<UINT, std::vector<BYTE>>* data) { _data = data; }

BOOL COleDataObject::IsDataAvailable(UINT format) const {
    if (!_data) return FALSE;
    // Text is kept under CF_TEXT alone, so a question for the other text format is answered from
    // there.
    if (format == CF_UNICODETEXT) format = CF_TEXT;
    return _data->count(format) ? TRUE : FALSE;
}

std::optional<std::vector<BYTE>> COleDataObject::GetData(UINT format) const {
    if (!_data) return std::nullopt;
    if (format == CF_UNICODETEXT) format = CF_TEXT;
    auto it = _data->find(format);
    if (it == _data->end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> COleDataObject::GetText() const {
    auto bytes = GetData(CF_TEXT);
    if (!bytes) return std::nullopt;
    // The closing zero is part of the stored format but not of the text, so trailing zeros are
    // cut.
    std::size_t n = bytes->size();
    while (n > 0 && (*bytes)[n - 1] == 0) --n;
    return std::string(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(n));
}

std::vector<std::string> COleDataObject::GetFiles() const {
    auto bytes = GetData(CF_HDROP);
    return bytes ? UnpackFiles(*bytes) : std::vector<std::string>();
}

// --- Drag and drop ------------------------------------------------------------------------

namespace {

// Registered targets by window handle. A handle has one target, so registering another for the
// same window takes the place of the first.
std::unordered_map<HWND, COleDropTarget*> g_targets;

// What the drag loop hears of: the pointer moved or a button came up, a key changed, or the loop
// must end (WM_QUIT, the tracker window gone).
struct DragInput {
    // The screen position is filled in for moves, button releases and ordinary keys; for kEscape
    // and kQuit it is left zero.
    enum class Kind { kMove, kButtonUp, kEscape, kKey, kQuit } kind;
    POINT screen;
};

// Takes input from the queue, runs everything else, and waits when there is nothing.
DragInput NextDragInput(HWND tracker) {
    for (;;) {
        // Tested on every round, since a message dispatched below may have destroyed the tracker,
        // and then no more input would arrive for the drag.
        if (!::IsWindow(tracker)) return {DragInput::Kind::kQuit, {}};
        MSG msg;
        if (!::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            fw::ui::WaitForMessage();
            continue;
        }
        if (msg.message == WM_QUIT) {
            // The quit message is put back, so that the loops outside the drag see it and end as
            // well.
            fw::ui::QueueMessage(msg, true);
            return {DragInput::Kind::kQuit, {}};
        }
        if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
            if (msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONUP || msg.message == WM_MBUTTONUP) {
                return {DragInput::Kind::kButtonUp, msg.pt};
            }
            if (msg.message == WM_MOUSEMOVE) return {DragInput::Kind::kMove, msg.pt};
            // Button presses, wheel turns and other mouse messages are swallowed, so no window
            // reacts to them during the drag.
            continue;
        }
        if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP) {
            if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) return {DragInput::Kind::kEscape, {}};
            POINT p;
            ::GetCursorPos(&p);
            // Other keys are reported because Shift or Control can change the effect while the
            // pointer stands still; the caller then asks the target again at the current position.
            return {DragInput::Kind::kKey, p};
        }
        // Characters are dropped so that keys pressed during a drag type nothing. What is left,
        // such as painting and timers, is dispatched as usual.
        if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) continue;
        ::DispatchMessage(&msg);
    }
}

DWORD KeyState() {
    DWORD state = 0;
    // The state of the message the loop took last.
    if (GetKeyState(VK_LBUTTON) < 0) state |= MK_LBUTTON;
    if (GetKeyState(VK_RBUTTON) < 0) state |= MK_RBUTTON;
    if (GetKeyState(VK_MBUTTON) < 0) state |= MK_MBUTTON;
    if (GetKeyState(VK_SHIFT) < 0) state |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) state |= MK_CONTROL;
    return state;
}

COleDropTarget* TargetAt(POINT screen, HWND* window) {
    // Goes from the innermost window at the point out through its parents, so a registered child
    // wins over a registered frame around it. With no match, both results are null.
    for (HWND h = ::WindowFromPoint(screen); h; h = ::GetParent(h)) {
        auto it = g_targets.find(h);
        if (it != g_targets.end()) {
            *window = h;
            return it->second;
        }
    }
    *window = nullptr;
    return nullptr;
}

// An invisible window that holds the capture and the focus while a drag runs, so that every
// pointer and key message reaches the drag loop.
class DragTracker {
public:
    DragTracker() {
        // Remembered before the tracker takes the focus, so that it can be given back.
        _focus = ::GetFocus();
        _capture = ::GetCapture();
        CREATESTRUCT cs;
        cs.lpszClass = "FwDragTracker";
        cs.style = static_cast<LONG>(WS_POPUP);
        cs.cx = 1;
        cs.cy = 1;
        _hwnd = fw::ui::CreateWindowFor(nullptr, cs, 0);
        if (_hwnd) {
            ::SetCapture(_hwnd);
            ::SetFocus(_hwnd);
        }
    }
    ~DragTracker() {
        if (_hwnd && ::IsWindow(_hwnd)) {
            // The capture is released only while the tracker still holds it; another window may
            // have taken it since, and must keep it.
            if (::GetCapture() == _hwnd) ::ReleaseCapture();
            ::DestroyWindow(_hwnd);
        }
        if (_focus && ::IsWindow(_focus)) ::SetFocus(_focus);
    }
    HWND Handle() const { return _hwnd; }
    // Gives back the mouse and the keys before the drop is delivered: a target may open a dialog
    // there, which must take its clicks.
    void Release() {
        if (!_hwnd || !::IsWindow(_hwnd)) return;
        if (::GetCapture() == _hwnd) ::ReleaseCapture();
        if (::GetFocus() == _hwnd && _focus && ::IsWindow(_focus)) ::SetFocus(_focus);
    }

private:
    HWND _hwnd = nullptr;
    HWND _focus = nullptr;
    HWND _capture = nullptr;
};

// Lets the drop source's virtual functions reach the running drag, as they have no parameter for
// it. Null outside DoDragDrop.
thread_local DragTracker* t_tracker = nullptr;

}  // namespace

BOOL COleDropSource::OnBeginDrag(CWnd*) {
    if (!t_tracker) return FALSE;
    POINT now;
    ::GetCursorPos(&now);
    // The pointer may have left the rectangle before the tracker took the capture, so its position
    // is tested before waiting for a move.
    if (!m_rectStartDrag.PtInRect(now)) {
        m_bDragStarted = TRUE;
        return TRUE;
    }
    for (;;) {
        const DragInput input = NextDragInput(t_tracker->Handle());
        switch (input.kind) {
            case DragInput::Kind::kMove:
                if (!m_rectStartDrag.PtInRect(input.screen)) {
                    m_bDragStarted = TRUE;
                    return TRUE;
                }
                break;
            case DragInput::Kind::kButtonUp:
            case DragInput::Kind::kEscape:
            case DragInput::Kind::kQuit:
                return FALSE;
            case DragInput::Kind::kKey:
                break;
        }
    }
}

SCODE COleDropSource::QueryContinueDrag(BOOL escape_pressed, DWORD key_state) {
    if (escape_pressed) return DRAGDROP_S_CANCEL;
    // The drop comes once none of the buttons in m_dwButtonDrop is down. Escape is tested first,
    // so it wins over a release.
    if (!(key_state & m_dwButtonDrop)) return DRAGDROP_S_DROP;
    return S_OK_DRAG;
}

SCODE COleDropSource::GiveFeedback(DROPEFFECT effect) {
    if (!t_tracker) return DRAGDROP_S_USEDEFAULTCURSORS;
    const char* shape = effect == DROPEFFECT_NONE ? IDC_NO : IDC_ARROW;
    ::SetCursor(::LoadCursor(shape));
    return S_OK_DRAG;
}

DROPEFFECT COleDataSource::DoDragDrop(DWORD allowed, const RECT* start_rect, COleDropSource* source) {
    if (!fw::IsUiThread()) return DROPEFFECT_NONE;
    COleDropSource standard;
    if (!source) source = &standard;
    // Cleared for each drag, as a source can be used again. DROPEFFECT_NONE is returned both for a
    // drag that never began and for one that failed; this flag tells them apart.
    source->m_bDragStarted = FALSE;
    POINT start;
    ::GetCursorPos(&start);
    if (start_rect) {
        source->m_rectStartDrag = *start_rect;
    } else {
        const int dx = ::GetSystemMetrics(SM_CXDRAG), dy = ::GetSystemMetrics(SM_CYDRAG);
        // PtInRect leaves out the right and bottom edges, hence the extra 1. With a start x of 100
        // and a distance of 4, the rectangle runs from 96 to 105 and holds 96 to 104, four pixels
        // on either side.
        source->m_rectStartDrag = CRect(start.x - dx, start.y - dy, start.x + dx + 1, start.y + dy + 1);
    }
    // The button that began the drag must stay down.
    if (GetKeyState(VK_RBUTTON) < 0 && GetKeyState(VK_LBUTTON) >= 0) source->m_dwButtonDrop = MK_RBUTTON;
    DragTracker tracker;
    if (!tracker.Handle()) return DROPEFFECT_NONE;
    DragTracker* outer = t_tracker;
    t_tracker = &tracker;
    // A target may start a drag of its own, so the outer tracker is put back on every way out.
    // Declared after the tracker, this is destroyed first, and t_tracker never points to a dead
    // object.
    struct Restore {
        DragTracker* outer;
        ~Restore() { t_tracker = outer; }
    } restore{outer};
    if (!source->OnBeginDrag(nullptr)) return DROPEFFECT_NONE;

    COleDataObject data;
    data.Attach(&_data);
    COleDropTarget* current = nullptr;
    HWND current_window = nullptr;
    DROPEFFECT effect = DROPEFFECT_NONE;
    POINT at;
    ::GetCursorPos(&at);
    // Keeps enter, over and leave in order: a change of target or window sends leave to the old
    // one and enter to the new one, and otherwise the target hears over.
    auto over = [&](POINT screen) {
        HWND window = nullptr;
        COleDropTarget* target = TargetAt(screen, &window);
        POINT client = screen;
        if (target != current || window != current_window) {
            // The window may have been destroyed by a message run in the loop, so it is tested
            // before the target hears of it.
            if (current && ::IsWindow(current_window)) current->OnDragLeave(CWnd::FromHandle(current_window));
            current = target;
            current_window = window;
            if (current) {
                ::ScreenToClient(window, &client);
                // The target's wish is cut down to what the source allows: with copy and move
                // allowed (3), an answer of link (4) becomes none. The scroll bit passes through
                // and is taken off before feedback and drop.
                effect = current->OnDragEnter(CWnd::FromHandle(window), &data, KeyState(), CPoint(client)) & (allowed | DROPEFFECT_SCROLL);
            } else {
                effect = DROPEFFECT_NONE;
            }
        } else if (current) {
            ::ScreenToClient(window, &client);
            effect = current->OnDragOver(CWnd::FromHandle(window), &data, KeyState(), CPoint(client)) & (allowed | DROPEFFECT_SCROLL);
        }
        source->GiveFeedback(effect & ~DROPEFFECT_SCROLL);
    };
    // The window already under the pointer is entered at once, so a release without any further
    // move still has a target.
    over(at);
    for (;;) {
        const DragInput input = NextDragInput(tracker.Handle());
        if (input.kind == DragInput::Kind::kQuit) {
            if (current && ::IsWindow(current_window)) current->OnDragLeave(CWnd::FromHandle(current_window));
            return DROPEFFECT_NONE;
        }
        const bool escape = input.kind == DragInput::Kind::kEscape;
        DWORD state = KeyState();
        // A button-up message counts as the release of the dragging button, whatever the key state
        // still reports.
        if (input.kind == DragInput::Kind::kButtonUp) state &= ~source->m_dwButtonDrop;
        const SCODE decision = source->QueryContinueDrag(escape ? TRUE : FALSE, state);
        if (decision == DRAGDROP_S_CANCEL) {
            if (current && ::IsWindow(current_window)) current->OnDragLeave(CWnd::FromHandle(current_window));
            return DROPEFFECT_NONE;
        }
        if (decision == DRAGDROP_S_DROP) {
            const DROPEFFECT offered = effect & ~DROPEFFECT_SCROLL;
            // The last answer of the target decides. One that refused, or whose window has gone,
            // gets no drop; if its window still stands, it hears leave instead.
            if (!current || offered == DROPEFFECT_NONE || !::IsWindow(current_window)) {
                if (current && ::IsWindow(current_window)) current->OnDragLeave(CWnd::FromHandle(current_window));
                return DROPEFFECT_NONE;
            }
            POINT client = input.screen;
            ::ScreenToClient(current_window, &client);
            CWnd* wnd = CWnd::FromHandle(current_window);
            tracker.Release();
            DROPEFFECT done = current->OnDropEx(wnd, &data, offered, allowed, CPoint(client));
            // The marker is compared before the mask below, which would turn -1 into an ordinary
            // set of effects.
            if (done == static_cast<DROPEFFECT>(-1)) {
                done = current->OnDrop(wnd, &data, offered, CPoint(client)) ? offered : DROPEFFECT_NONE;
            }
            return done & allowed;
        }
        over(input.screen);
    }
}

COleDropTarget::~COleDropTarget() { Revoke(); }

BOOL COleDropTarget::Register(CWnd* wnd) {
    // One window per target: Revoke must come before a second Register.
    if (!wnd || !wnd->m_hWnd || _wnd) return FALSE;
    _wnd = wnd;
    g_targets[wnd->m_hWnd] = this;
    return TRUE;
}

void COleDropTarget::Revoke() {
    if (!_wnd) return;
    // Searches by target and not by handle, because the CWnd may have lost its handle by now, and
    // a stale entry would leave a pointer to a dead target.
    for (auto it = g_targets.begin(); it != g_targets.end();) {
        it = it->second == this ? g_targets.erase(it) : std::next(it);
    }
    _wnd = nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD key_state, CPoint point) {
    // A target that overrides only OnDragOver thereby answers on entry too. The base refuses
    // everything, so a target must override one of them to get a drop.
    return OnDragOver(wnd, data, key_state, point);
}
DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
void COleDropTarget::OnDragLeave(CWnd*) {}
BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }
DROPEFFECT COleDropTarget::OnDropEx(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint) {
    return static_cast<DROPEFFECT>(-1);
}
DROPEFFECT COleDropTarget::OnDragScroll(CWnd*, DWORD, CPoint) { return DROPEFFECT_NONE; }
