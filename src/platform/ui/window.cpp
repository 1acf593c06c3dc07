// Window records, creation and destruction, geometry, painting, focus, capture and timers.

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QMoveEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <map>

#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/menu.h"
#include "platform/ui/window_record.h"

// Keeps the table of window records behind the handles and carries out the window calls on Qt
// widgets. CreateWindowFor makes a record, its object and its widget and then sends the creation
// messages; DestroyRecord sends the closing ones and takes the record out of the table. Calls look
// their handle up with Find, and many look it up again after sending a message, because a handler
// may destroy the window. A record's lock is let go before a message is sent, as handlers call
// back into the same functions. Invalid areas gather in the record until PaintNow dispatches
// WM_PAINT.
const HWND HWND_TOP = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0));
const HWND HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<std::intptr_t>(1));
const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));

namespace {

using fw::ui::WindowRecord;

// Guards the table and the handle counter, not the contents of the records, which have a lock of
// their own.
std::mutex g_table_lock;
// Ordered by handle, so that a walk over all windows meets them in the order they were made.
std::map<std::uintptr_t, std::shared_ptr<WindowRecord>> g_table;
std::uintptr_t g_next_handle = 0x10;  // small values are the special HWND_ constants

// These four are plain handles that do not keep a window alive; the getters below clear or replace
// one whose window is gone.
HWND g_focus = nullptr;
HWND g_capture = nullptr;
HWND g_active = nullptr;
HWND g_desktop = nullptr;

// The widget property that holds a window's handle. HandleOfWidget reads it to get from a widget
// back to its window, and destruction clears it.
const char* const kHandleProperty = "fw_hwnd";

// A combo box's height is that of its open list: the box itself stays one line high, and the list
// shows as many entries as the rest of the height holds (at least one).
int FitComboBox(QWidget* widget, int height) {
    auto* combo = qobject_cast<QComboBox*>(widget);
    if (!combo) return height;
    const int line = combo->sizeHint().height();
    // With no room for a list the height is taken as it is, and the number of visible entries is
    // left alone.
    if (height <= line) return height;
    const int row = combo->view() && combo->count() > 0 ? combo->view()->sizeHintForRow(0) : -1;
    const int entry = row > 0 ? row : combo->fontMetrics().height() + 4;
    // A height of 120 with a line of 24 and entries of 16 leaves 96, so six entries show and the
    // box itself becomes 24 high.
    combo->setMaxVisibleItems(std::max(1, (height - line) / std::max(1, entry)));
    return line;
}

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace

namespace fw::ui {

// The returned pointer keeps the record alive even if the window is destroyed meanwhile, so code
// that sends messages has to call Find again to learn whether the window still exists.
std::shared_ptr<WindowRecord> Find(HWND hwnd) {
    if (!hwnd) return nullptr;
    std::lock_guard guard(g_table_lock);
    auto it = g_table.find(reinterpret_cast<std::uintptr_t>(hwnd));
    return it == g_table.end() ? nullptr : it->second;
}

// True when the window and each parent up to the first window without WS_CHILD have the bit in the
// state `set`. One that differs, or a handle that is not found, makes it false.
bool StyleUpToFrame(HWND hwnd, DWORD bit, bool set) {
    for (HWND h = hwnd; h; h = ::GetParent(h)) {
        auto record = Find(h);
        if (!record) return false;
        std::lock_guard guard(record->lock);
        if (((record->style & bit) != 0) != set) return false;
        // GetParent would go on to the owner of a top-level window, whose style has no say here.
        if (!(record->style & WS_CHILD)) break;
    }
    return true;
}

// A snapshot, so that callers may paint, create or destroy windows while they walk it. Its records
// can therefore belong to windows that have been destroyed since.
std::vector<std::shared_ptr<WindowRecord>> AllWindows() {
    std::vector<std::shared_ptr<WindowRecord>> out;
    {
        std::lock_guard guard(g_table_lock);
        out.reserve(g_table.size());
        for (const auto& [id, record] : g_table) out.push_back(record);
    }
    return out;
}

HWND HandleOfWidget(const QWidget* widget) {
    // A control may be built of inner widgets that carry no handle, so the search climbs to the
    // nearest one that does.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kHandleProperty);
        if (v.isValid()) {
            HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(v.toULongLong()));
            if (Find(hwnd)) return hwnd;
        }
    }
    return nullptr;
}

QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string ToUtf8(const QString& text) { return text.toStdString(); }

// --- Widgets ------------------------------------------------------------------------------

// The WM_SIZE kind of a widget's state.
WPARAM SizeKindOf(const QWidget* widget) {
    // A child is reported as restored whatever its widget's state; minimised and maximised are
    // told of top-level windows only.
    if (!widget->isWindow()) return SIZE_RESTORED;
    if (widget->isMinimized()) return SIZE_MINIMIZED;
    return widget->isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

// Asks a top-level window for its size limits and applies the tracking limits to its widget, so
// that the user cannot drag it past them either. The limits in force are returned.
MINMAXINFO ApplySizeLimits(HWND hwnd, QWidget* widget) {
    MINMAXINFO info;
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1024, 768);
    info.ptMaxSize = {screen.width(), screen.height()};
    info.ptMaxPosition = {screen.left(), screen.top()};
    ::SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // Qt accepts sizes from 0 to QWIDGETSIZE_MAX, so what the window answered is brought into that
    // range for the widget. The returned limits stay as the window gave them.
    auto limit = [](LONG value) { return static_cast<int>(std::clamp<LONG>(value, 0, QWIDGETSIZE_MAX)); };
    const QSize smallest(limit(info.ptMinTrackSize.x), limit(info.ptMinTrackSize.y));
    const QSize largest(limit(info.ptMaxTrackSize.x), limit(info.ptMaxTrackSize.y));
    // A window that never set limits keeps whatever its widget was given.
    const bool limited = smallest != QSize(0, 0) || largest != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The property remembers that limits were applied earlier. A window that drops its limits thus
    // still gets here once more and has the widget's bounds opened again.
    if (!limited && !widget->property("fw_size_limits").toBool()) return info;
    widget->setProperty("fw_size_limits", limited);
    if (widget->minimumSize() != smallest) widget->setMinimumSize(smallest);
    if (widget->maximumSize() != largest) widget->setMaximumSize(largest);
    return info;
}

// Sends WM_WINDOWPOSCHANGING for a change about to be made; `pos` holds what the window asked for.
void NoteWindowPosChanging(WINDOWPOS& pos) { ::SendMessage(pos.hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos)); }

SurfaceWidget::SurfaceWidget(HWND hwnd, QWidget* parent) : QWidget(parent), _hwnd(hwnd) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // Without tracking, Qt reports mouse moves only while a button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);  // a click gives no focus unless the window takes it
}

// Copies the record's surface to the screen and sends no message: WM_PAINT is dispatched
// separately, by PaintNow. In a child, transparent pixels let the parent show through.
void SurfaceWidget::paintEvent(QPaintEvent* event) {
    auto record = Find(_hwnd);
    if (!record) return;
    QPainter painter(this);
    painter.setClipRegion(event->region());
    if (!parentWidget()) {
        // A top-level window has nothing below it: undrawn pixels show the window colour.
        painter.fillRect(event->rect(), ThemeColour("window"));
    }
    painter.drawImage(0, 0, record->surface);
}

void SurfaceWidget::resizeEvent(QResizeEvent* event) {
    auto record = Find(_hwnd);
    if (!record) return;
    // A maximised window is no larger than its largest tracking size either. A window system that
    // maximises to the whole screen regardless (one without a window manager to read the size
    // hints) is held to it here; the window then hears the bounded size.
    if (isWindow() && isMaximized()) {
        const QSize bounded = event->size().boundedTo(maximumSize());
        if (bounded != event->size()) {
            // The resize brings a further event with the bounded size, and that one does the work
            // below.
            resize(bounded);
            return;
        }
    }
    const QSize size = event->size();
    // The surface, scroll bars and overlay take the new size before any message goes out, so that
    // a handler of WM_SIZE finds them fitted.
    FitSurface(*record, size);
    LayOutScrollBars(*record);
    if (record->overlay) record->overlay->Fit();
    {
        std::lock_guard guard(record->lock);
        record->rect.setSize(size);
        record->screen_origin = mapToGlobal(QPoint(0, 0));
        // Newly exposed parts need painting; what was there is kept.
        QRegion exposed(QRect(QPoint(0, 0), size));
        // Growing from 100x50 to 120x50 exposes the strip from x = 100 to 119. The first event has
        // an old size of -1, which is raised to an empty one, so the whole window is exposed.
        exposed -= QRegion(QRect(QPoint(0, 0), event->oldSize().expandedTo(QSize(0, 0))));
        if (!exposed.isEmpty()) {
            record->invalid += exposed;
            record->erase_pending = true;
        }
    }
    NotePaintPending();
    // While the window is still being made only the geometry is stored; CreateWindowFor sends the
    // first WM_SIZE itself.
    if (record->created) {
        ::SendMessage(_hwnd, WM_NCPAINT, 1, 0);
        ::SendMessage(_hwnd, WM_SIZE, SizeKindOf(this), MAKELPARAM(size.width(), size.height()));
    }
}

void SurfaceWidget::moveEvent(QMoveEvent* event) {
    auto record = Find(_hwnd);
    if (!record) return;
    {
        std::lock_guard guard(record->lock);
        // A window's own place is its frame's, as moving it places the frame.
        record->rect.moveTopLeft(isWindow() ? pos() : event->pos());
        record->screen_origin = mapToGlobal(QPoint(0, 0));
    }
    // For a top-level window Qt's event gives the position without the frame, so WM_MOVE carries
    // the client area's place while the record keeps the frame's.
    if (record->created) ::SendMessage(_hwnd, WM_MOVE, 0, MAKELPARAM(event->pos().x(), event->pos().y()));
}

// The message is posted, not sent, so Qt's close event is over before the window acts on it.
void SurfaceWidget::closeEvent(QCloseEvent* event) {
    // The window decides: WM_CLOSE destroys it by default.
    event->ignore();
    ::PostMessage(_hwnd, WM_CLOSE, 0, 0);
}

bool SurfaceWidget::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowStateChange && isWindow()) {
        // Maximising, minimising and restoring tell the window even when its size stays.
        if (auto record = Find(_hwnd); record && record->created)
            ::SendMessage(_hwnd, WM_SIZE, SizeKindOf(this), MAKELPARAM(width(), height()));
    }
    return handled;
}

void FitSurface(WindowRecord& record, QSize size) {
    // An image of no size cannot be painted on, so an empty window still keeps one pixel.
    size = size.expandedTo(QSize(1, 1));
    if (record.surface.size() == size) return;
    QImage grown(size, QImage::Format_ARGB32_Premultiplied);
    grown.fill(Qt::transparent);
    if (!record.surface.isNull()) {
        QPainter painter(&grown);
        // Source mode copies the old pixels with their alpha as they are. They keep their place at
        // the top left; a smaller size cuts them off, and a larger one adds transparent pixels.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, record.surface);
    }
    record.surface = grown;
}

OverlayWidget::OverlayWidget(QWidget* parent) : QWidget(parent) {
    // The overlay covers its whole window, so without this it would take the clicks meant for the
    // window below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    Fit();
    show();
    raise();
}

void OverlayWidget::Fit() {
    const QSize size = parentWidget() ? parentWidget()->size().expandedTo(QSize(1, 1)) : QSize(1, 1);
    // Both layers are replaced together and so keep the same size, which is why testing one of
    // them is enough.
    if (normal.size() != size) {
        QImage n(size, QImage::Format_ARGB32_Premultiplied);
        n.fill(Qt::transparent);
        QImage x(size, QImage::Format_ARGB32_Premultiplied);
        x.fill(Qt::transparent);
        if (!normal.isNull()) {
            QPainter p(&n);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, normal);
            QPainter q(&x);
            q.setCompositionMode(QPainter::CompositionMode_Source);
            q.drawImage(0, 0, xor_layer);
        }
        normal = n;
        xor_layer = x;
    }
    setGeometry(QRect(QPoint(0, 0), size));
}

// Empties both layers in the region, so that normal drawing and exclusive-or feedback disappear
// together.
void OverlayWidget::Clear(const QRegion& region) {
    QPainter p(&normal);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setClipRegion(region);
    p.fillRect(normal.rect(), Qt::transparent);
    QPainter q(&xor_layer);
    q.setCompositionMode(QPainter::CompositionMode_Source);
    q.setClipRegion(region);
    q.fillRect(xor_layer.rect(), Qt::transparent);
    update(region);
}

void OverlayWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(0, 0, normal);
    // The second layer is combined with what the first pass left. A zero pixel changes nothing and
    // a white one inverts: over 0x336699 it gives 0xCC9966.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.drawImage(0, 0, xor_layer);
}

// Makes the overlay on first use and raises it each time, since a widget stacked above it would
// hide what is drawn there. Null when the window has no widget.
OverlayWidget* OverlayOf(const std::shared_ptr<WindowRecord>& record) {
    if (!record->widget) return nullptr;
    if (!record->overlay) record->overlay = new OverlayWidget(record->widget);
    record->overlay->raise();
    return record->overlay;
}

void ClearOverlays(HWND hwnd, const QRegion& region) {
    auto record = Find(hwnd);
    if (!record || !record->widget) return;
    if (record->overlay) record->overlay->Clear(region);
    // The parents' overlays lie over this window too.
    QWidget* widget = record->widget;
    for (HWND parent = record->parent; parent; parent = ::GetParent(parent)) {
        auto parent_record = Find(parent);
        if (!parent_record || !parent_record->widget) break;
        if (parent_record->overlay) {
            // Each parent has coordinates of its own: for a child at (20,10), a region starting at
            // (0,0) is cleared from (20,10) in the parent.
            const QPoint offset = widget->mapTo(parent_record->widget, QPoint(0, 0));
            parent_record->overlay->Clear(region.translated(offset));
        }
    }
}

void ShowNow(HWND hwnd, const QRegion& region) {
    auto record = Find(hwnd);
    if (!record || !record->widget || !record->redraw) return;
    if (record->widget->isVisible()) {
        // repaint draws before it returns, while update on a hidden widget leaves the drawing to
        // Qt.
        record->widget->repaint(region);
    } else {
        record->widget->update(region);
    }
}

// Runs the window's paint handler at once if anything is invalid, by dispatching a WM_PAINT made
// here. It fills the surface; bringing that to the screen at once is left to ShowNow or the
// caller.
void PaintNow(HWND hwnd, bool children) {
    auto record = Find(hwnd);
    if (!record) return;
    bool invalid;
    {
        std::lock_guard guard(record->lock);
        // Only the answer is kept, so that the lock is free again when the handler runs.
        invalid = !record->invalid.isEmpty();
    }
    if (invalid) {
        MSG msg;
        msg.hwnd = hwnd;
        msg.message = WM_PAINT;
        msg.time = static_cast<DWORD>(NowMs());
        ::DispatchMessage(&msg);
    }
    if (children) {
        // Walks a copy, as a handler may add, remove or reorder children. One destroyed on the way
        // is no longer found and is skipped.
        for (HWND child : std::vector<HWND>(record->children)) PaintNow(child, true);
    }
}

// Paints each window that has an invalid area and tells whether there was one. The table's order
// means that a window is painted before those made after it, so a parent comes before its
// children.
bool PaintPending() {
    bool any = false;
    for (const auto& record : AllWindows()) {
        bool invalid;
        {
            std::lock_guard guard(record->lock);
            invalid = !record->invalid.isEmpty();
        }
        // A window still inside its creation messages is left for a later round.
        if (invalid && record->created) {
            PaintNow(record->handle, false);
            any = true;
        }
    }
    return any;
}

// Changes the capture without telling the window that loses it, unlike SetCapture.
void SetCaptureRaw(HWND hwnd) { g_capture = hwnd; }

WindowKind KindOfClass(const std::string& name) {
    static const std::pair<const char*, WindowKind> kKinds[] = {
        {WC_BUTTON, WindowKind::kButton},       {WC_EDIT, WindowKind::kEdit},
        {WC_STATIC, WindowKind::kStatic},       {WC_LISTBOX, WindowKind::kListBox},
        {WC_COMBOBOX, WindowKind::kComboBox},   {WC_SCROLLBAR, WindowKind::kScrollBar},
        {PROGRESS_CLASS, WindowKind::kProgress}, {TRACKBAR_CLASS, WindowKind::kTrackBar},
        {UPDOWN_CLASS, WindowKind::kUpDown},    {WC_TABCONTROL, WindowKind::kTab},
        {WC_TREEVIEW, WindowKind::kTree},       {WC_LISTVIEW, WindowKind::kListView},
        {TOOLTIPS_CLASS, WindowKind::kToolTip}, {HOTKEY_CLASS, WindowKind::kHotKey},
    };
    // Names are compared without regard to case. One not in the list makes a plain surface, which
    // is not an error.
    for (const auto& [class_name, kind] : kKinds) {
        if (QString::fromUtf8(class_name).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) return kind;
    }
    return WindowKind::kSurface;
}

// Makes the window for `wnd` (which may be null: the window then gets an object of its own).
HWND CreateWindowFor(CWnd* wnd, CREATESTRUCT& cs, UINT id) {
    if (!fw::IsUiThread()) {
        fw::TracePrintf("CreateWindow - windows are made on the UI thread only\n");
        return nullptr;
    }
    auto parent = Find(cs.hwndParent);
    // Null is allowed, for a top-level window without an owner; a handle that names no window is
    // not.
    if (cs.hwndParent && !parent) return nullptr;
    if ((cs.style & WS_CHILD) && !parent) {
        fw::TracePrintf("CreateWindow - a child window needs a parent\n");
        return nullptr;
    }
    auto record = std::make_shared<WindowRecord>();
    {
        std::lock_guard guard(g_table_lock);
        // The counter only grows, so the handle of a destroyed window is not given to a later one.
        // The record enters the table before any message is sent, because handlers look it up.
        record->handle = reinterpret_cast<HWND>(g_next_handle++);
        g_table[reinterpret_cast<std::uintptr_t>(record->handle)] = record;
    }
    const HWND hwnd = record->handle;
    record->class_name = cs.lpszClass.empty() ? WC_DEFAULT : cs.lpszClass;
    record->kind = KindOfClass(record->class_name);
    record->proc = &AfxWndProc;
    // `proc` can be replaced through SetWindowLongPtr, while class_proc is the default behaviour
    // that DefWindowProc falls back to.
    record->class_proc = record->kind != WindowKind::kSurface ? &ControlProc
                         : record->class_name == WC_MDICLIENT ? &MdiClientProc
                                                              : &PlainProc;
    record->text = cs.lpszName;
    record->style = static_cast<DWORD>(cs.style);
    record->ex_style = cs.dwExStyle;
    record->control_id = (cs.style & WS_CHILD) ? static_cast<int>(id) : 0;
    // The one handle in hwndParent means a parent for a child and an owner for any other window,
    // so at most one of the two fields is set.
    record->parent = (cs.style & WS_CHILD) ? cs.hwndParent : nullptr;
    record->owner = (cs.style & WS_CHILD) ? nullptr : cs.hwndParent;
    record->rect = QRect(cs.x, cs.y, std::max(cs.cx, 0), std::max(cs.cy, 0));
    // Remembered before an object is made for the window, because only a caller's own object gets
    // PreSubclassWindow below.
    const bool attached_object = wnd != nullptr;
    if (!wnd) wnd = MakeAutoWnd(*record);
    record->wnd = wnd;
    wnd->m_hWnd = hwnd;

    QWidget* parent_widget = nullptr;
    if (parent) {
        parent_widget = parent->widget;
    }
    QWidget* widget = nullptr;
    if (record->kind == WindowKind::kSurface) {
        // A top-level widget is made without a parent here; if it has an owner, it is put under
        // the owner's window further down.
        widget = new SurfaceWidget(hwnd, (cs.style & WS_CHILD) ? parent_widget : nullptr);
    } else {
        widget = MakeControlWidget(*record, (cs.style & WS_CHILD) ? parent_widget : nullptr);
    }
    widget->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(reinterpret_cast<std::uintptr_t>(hwnd)));
    if (!(cs.style & WS_CHILD)) {
        Qt::WindowFlags flags = Qt::Window;
        if (!(cs.style & WS_CAPTION)) flags |= Qt::FramelessWindowHint;
        if (cs.dwExStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
        if (cs.dwExStyle & WS_EX_TOOLWINDOW) flags |= Qt::Tool;
        if (parent && parent->widget) {
            // An owned window stays above its owner.
            widget->setParent(parent->widget->window(), flags | Qt::Dialog);
        } else {
            widget->setWindowFlags(flags);
        }
        widget->setWindowTitle(ToQString(record->text));
    }
    record->widget = widget;
    record->has_surface = record->has_surface || record->kind == WindowKind::kSurface;
    if (record->has_surface) {
        record->surface = QImage(record->rect.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        record->surface.fill(Qt::transparent);
    }
    // Has to wait until the widget exists, since the height of one line comes from it.
    if (record->kind == WindowKind::kComboBox) record->rect.setHeight(FitComboBox(widget, record->rect.height()));
    if (widget->isWindow()) {
        // A top-level window is made with its frame at the place given, as it is moved later.
        widget->resize(record->rect.size());
        widget->move(record->rect.topLeft());
    } else {
        widget->setGeometry(record->rect);
    }
    // A child made without WS_VISIBLE stays hidden until it is shown, also when its parent is shown
    // for the first time after it was made.
    if ((cs.style & WS_CHILD) && !(cs.style & WS_VISIBLE)) widget->hide();
    if (cs.style & WS_DISABLED) widget->setEnabled(false);
    if (parent && (cs.style & WS_CHILD)) {
        // A new child goes below its older siblings, as the controls of a template stack.
        parent->children.push_back(hwnd);
        // `children` runs from the topmost to the lowest, so adding at the end and lowering the
        // widget keep the list and the stacking alike.
        widget->lower();
        if (parent->overlay) parent->overlay->raise();
    }
    {
        std::lock_guard guard(record->lock);
        record->screen_origin = widget->mapToGlobal(QPoint(0, 0));
        // The window system may have placed the window elsewhere than asked, so the place is read
        // back from the widget.
        if (!(cs.style & WS_CHILD)) record->rect.moveTopLeft(widget->pos());
    }

    if (attached_object) wnd->PreSubclassWindow();
    if (!::SendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        ::SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        ::DestroyWindow(hwnd);
        return nullptr;
    }
    // Up to here the widget's resize and move events stored geometry but sent nothing. The
    // window's first WM_SIZE and WM_MOVE therefore follow by hand.
    record->created = true;
    ::SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(record->rect.width(), record->rect.height()));
    ::SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(cs.x, cs.y));
    if (!Find(hwnd)) return nullptr;  // the window destroyed itself while it was made
    if (cs.style & WS_VISIBLE) {
        // Cleared so that ShowWindow sees a change from hidden to visible; otherwise it would send
        // no WM_SHOWWINDOW and invalidate nothing.
        record->style &= ~WS_VISIBLE;
        ::ShowWindow(hwnd, SW_SHOW);
    }
    return hwnd;
}

// Destroys the window, its children first, and sends the messages that tell the objects.
void DestroyRecord(HWND hwnd) {
    auto record = Find(hwnd);
    // A handler of the messages below may ask for the destruction again; the flag ends such a
    // nested call at once.
    if (!record || record->destroying) return;
    record->destroying = true;
    if (g_capture == hwnd) ::ReleaseCapture();
    if (g_focus == hwnd) {
        // Cleared before the message, so that a handler asking for the focus no longer gets this
        // window.
        g_focus = nullptr;
        ::SendMessage(hwnd, WM_KILLFOCUS, 0, 0);
    }
    if (record->widget) record->widget->hide();
    ::SendMessage(hwnd, WM_DESTROY, 0, 0);
    // Walks a copy, because each child removes itself from this list as it goes.
    for (HWND child : std::vector<HWND>(record->children)) DestroyRecord(child);
    // Owned top-level windows go with their owner.
    for (const auto& other : AllWindows()) {
        if (other->owner == hwnd && !other->destroying) DestroyRecord(other->handle);
    }
    // Dropped before WM_NCDESTROY, so no timer set earlier is left to fire for an object that may
    // delete itself there.
    record->timers.clear();
    if (auto parent = Find(record->parent)) {
        std::erase(parent->children, hwnd);
    }
    ::SendMessage(hwnd, WM_NCDESTROY, 0, 0);
    // Nothing posted to it is taken from the queue any more, as the system flushes them.
    DiscardPosted(hwnd);
    if (g_active == hwnd) g_active = nullptr;
    if (record->widget) {
        // The widget lives on until Qt reaches the deferred deletion; without the property it no
        // longer leads to this handle. Deleting it at once could pull it away under an event it is
        // still handling.
        record->widget->setProperty(kHandleProperty, QVariant());
        record->widget->deleteLater();
    }
    {
        std::lock_guard guard(g_table_lock);
        // The record leaves the table this late so that the handlers of all the messages above
        // could still find it. The local pointer keeps it alive for the lines that follow.
        g_table.erase(reinterpret_cast<std::uintptr_t>(hwnd));
    }
    // The object may have deleted itself on WM_NCDESTROY: it is not touched again.
    record->wnd = nullptr;
    // The object made for a window without one goes with it.
    record->auto_wnd.reset();
}

// Moves the focus between windows and tells both. With `move_widget_focus` false only the record
// of it and the messages change, and Qt's keyboard focus stays where it is.
void SetFocusRaw(HWND hwnd, bool move_widget_focus) {
    if (hwnd == g_focus) {
        // Focus asked for again: the toolkit's keyboard focus may have gone elsewhere meanwhile.
        auto record = hwnd ? Find(hwnd) : nullptr;
        if (record && record->widget && move_widget_focus && !record->widget->hasFocus())
            record->widget->setFocus(Qt::OtherFocusReason);
        return;
    }
    const HWND old = g_focus;
    // Stored before the messages go out, so handlers already see the new focus.
    g_focus = hwnd;
    if (old && Find(old)) ::SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The handler of WM_KILLFOCUS may have given the focus to yet another window; then this one is
    // neither focused nor told.
    if (hwnd && g_focus == hwnd) {
        auto record = Find(hwnd);
        if (record && record->widget && move_widget_focus) {
            QWidget* top = record->widget->window();
            if (top && !top->isActiveWindow()) top->activateWindow();
            record->widget->setFocus(Qt::OtherFocusReason);
        }
        ::SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
}

void NoteActivated(HWND hwnd) {
    // Activation can be reported more than once for one change, so a repeat for the active window
    // sends nothing.
    if (hwnd == g_active) return;
    const HWND old = g_active;
    g_active = hwnd;
    // The new window is already stored, so a handler that asks for the active window gets the one
    // taking over.
    if (old && Find(old)) ::SendMessage(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    if (hwnd) ::SendMessage(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
}

}  // namespace fw::ui

namespace fw::ui {
LRESULT PlainWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) { return PlainProc(hwnd, message, wparam, lparam); }
}  // namespace fw::ui

namespace {

using namespace fw::ui;

// The behaviour of a plain window that nothing else handles.
LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        // Creation fails when this answers zero. WM_CREATE falls to the default, and its 0 lets
        // the creation go on, as only -1 stops it.
        case WM_NCCREATE:
            return TRUE;
        case WM_CLOSE:
            ::DestroyWindow(hwnd);
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 0;
        case WM_SETTEXT: {
            auto record = Find(hwnd);
            if (!record) return FALSE;
            const char* text = reinterpret_cast<const char*>(lparam);
            {
                std::lock_guard guard(record->lock);
                // A null text counts as an empty one.
                record->text = text ? text : "";
            }
            if (record->widget && record->widget->isWindow()) record->widget->setWindowTitle(ToQString(record->text));
            return TRUE;
        }
        case WM_GETTEXT: {
            auto record = Find(hwnd);
            // With a buffer of size zero there is no room even for the terminator, so nothing is
            // written.
            if (!record || wparam == 0) return 0;
            std::string text;
            {
                std::lock_guard guard(record->lock);
                text = record->text;
            }
            // The size given includes the terminator: a buffer of 5 takes "wind" from "window",
            // and 4 is returned.
            const std::size_t n = std::min<std::size_t>(text.size(), wparam - 1);
            std::memcpy(reinterpret_cast<char*>(lparam), text.data(), n);
            reinterpret_cast<char*>(lparam)[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH: {
            auto record = Find(hwnd);
            if (!record) return 0;
            std::lock_guard guard(record->lock);
            // Counts bytes, without the terminator, so a caller has to add one for its buffer.
            return static_cast<LRESULT>(record->text.size());
        }
        case WM_SETFONT: {
            // Only the handle is stored here. A repaint happens if lparam asks for it.
            if (auto record = Find(hwnd)) record->font = reinterpret_cast<HFONT>(wparam);
            if (lparam) ::InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case WM_GETFONT: {
            auto record = Find(hwnd);
            return record ? reinterpret_cast<LRESULT>(record->font) : 0;
        }
        case WM_SETCURSOR: {
            // The parent may choose first; otherwise the arrow.
            const HWND parent = ::GetParent(hwnd);
            // The parent's default does the same with its own parent, so the question climbs to
            // the top and the outermost window chooses first.
            if (parent && ::SendMessage(parent, WM_SETCURSOR, wparam, lparam)) return TRUE;
            if (LOWORD(static_cast<DWORD_PTR>(lparam)) == HTCLIENT) {
                ::SetCursor(::LoadCursor(IDC_ARROW));
                return TRUE;
            }
            return FALSE;
        }
        case WM_NCHITTEST:
            return HTCLIENT;
        case WM_MOUSEACTIVATE:
            return MA_ACTIVATE;
        case WM_GETDLGCODE:
            return 0;
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            return 0;
        case WM_MOUSEWHEEL: {
            // Wheel messages nobody wants go to the parent.
            const HWND parent = ::GetParent(hwnd);
            // A parent with the same default passes the message on again, so it climbs until a
            // window takes it or no parent is left.
            return parent ? ::SendMessage(parent, message, wparam, lparam) : 0;
        }
        case WM_CONTEXTMENU: {
            const HWND parent = ::GetParent(hwnd);
            return parent ? ::SendMessage(parent, message, wparam, lparam) : 0;
        }
        // The packed coordinates are signed 16-bit values: 0xFFFB means -5, a point just left of
        // the window, not 65531.
        case WM_RBUTTONUP: {
            // A right click asks the window under it for its menu, at the screen point.
            POINT at{static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lparam))),
                     static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lparam)))};
            ::ClientToScreen(hwnd, &at);
            ::SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(at.x, at.y));
            return 0;
        }
        default:
            return 0;
    }
}

}  // namespace

// --- Handle calls -------------------------------------------------------------------------

BOOL IsWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

HWND GetParent(HWND hwnd) {
    auto record = Find(hwnd);
    if (!record) return nullptr;
    // Gives the owner when there is no parent, so a walk that must stay among children has to stop
    // at the first window without WS_CHILD.
    return record->parent ? record->parent : record->owner;
}

HWND GetDlgItem(HWND parent, int id) {
    auto record = Find(parent);
    if (!record) return nullptr;
    // Looks at direct children only, and on duplicate ids the topmost one is returned.
    for (HWND child : record->children) {
        if (::GetDlgCtrlID(child) == id) return child;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    auto record = Find(hwnd);
    if (!record) return 0;
    std::lock_guard guard(record->lock);
    return record->control_id;
}

HWND GetWindow(HWND hwnd, UINT relation) {
    auto record = Find(hwnd);
    if (!record) return nullptr;
    if (relation == GW_CHILD) return record->children.empty() ? nullptr : record->children.front();
    if (relation == GW_OWNER) return record->owner;
    auto parent = Find(record->parent);
    // A top-level window has no parent record, so it has no siblings here, even when it has an
    // owner.
    if (!parent) return nullptr;
    const auto& siblings = parent->children;
    auto it = std::find(siblings.begin(), siblings.end(), hwnd);
    if (it == siblings.end()) return nullptr;
    switch (relation) {
        case GW_HWNDFIRST:
            return siblings.front();
        case GW_HWNDLAST:
            return siblings.back();
        case GW_HWNDNEXT:
            // The list runs from the top downwards: "next" is the window just below and "previous"
            // the one just above.
            return std::next(it) == siblings.end() ? nullptr : *std::next(it);
        case GW_HWNDPREV:
            return it == siblings.begin() ? nullptr : *std::prev(it);
        default:
            return nullptr;
    }
}

BOOL IsWindowVisible(HWND hwnd) {
    // A window whose own style says visible still counts as hidden when a parent up to its frame
    // is.
    return hwnd && fw::ui::StyleUpToFrame(hwnd, WS_VISIBLE, true) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    auto record = Find(hwnd);
    if (!record) return FALSE;
    std::lock_guard guard(record->lock);
    // Looks at the window's own style only, so a child of a disabled window can still report that
    // it is enabled.
    return (record->style & WS_DISABLED) ? FALSE : TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    auto record = Find(hwnd);
    if (!record) return FALSE;
    bool was_disabled;
    {
        std::lock_guard guard(record->lock);
        was_disabled = (record->style & WS_DISABLED) != 0;
        if (enable) {
            record->style &= ~WS_DISABLED;
        } else {
            record->style |= WS_DISABLED;
        }
    }
    // Nothing changes, so no message is sent. For an enabled window and TRUE both sides are false,
    // and the answer is FALSE: it was not disabled before.
    if (was_disabled == !enable) return was_disabled ? TRUE : FALSE;
    if (record->widget) {
        record->widget->setEnabled(enable != FALSE);
        // The toolkit disables a widget's windows with it; an owned window (a dialog whose owner
        // waits for it) keeps its own state, and only a window disabled itself stays so.
        if (!enable) {
            for (const auto& other : AllWindows()) {
                if (!other->widget || other == record || !other->widget->isWindow()) continue;
                bool below = false;
                // Climbs the widget parents to see whether the other window lies under the one
                // just disabled, at whatever depth.
                for (QWidget* up = other->widget->parentWidget(); up && !below; up = up->parentWidget())
                    below = up == record->widget;
                bool own_disabled;
                {
                    std::lock_guard guard(other->lock);
                    own_disabled = (other->style & WS_DISABLED) != 0;
                }
                if (below && !own_disabled) other->widget->setEnabled(true);
            }
        }
    }
    // A disabled window must not keep the focus, or keys would still go to it.
    if (!enable && g_focus == hwnd) fw::ui::SetFocusRaw(nullptr, false);
    ::SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    ::InvalidateRect(hwnd, nullptr, TRUE);
    return was_disabled ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int how) {
    auto record = Find(hwnd);
    if (!record || !record->widget) return FALSE;
    const bool show = how != SW_HIDE;
    bool was_visible;
    {
        std::lock_guard guard(record->lock);
        // The answer returned at the end is the state before the call, so it is read before the
        // style is changed.
        was_visible = (record->style & WS_VISIBLE) != 0;
        if (show) {
            record->style |= WS_VISIBLE;
        } else {
            record->style &= ~WS_VISIBLE;
        }
    }
    if (was_visible != show) ::SendMessage(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    // The handler of WM_SHOWWINDOW may have destroyed the window.
    if (!Find(hwnd)) return FALSE;
    if (show) {
        QWidget* widget = record->widget;
        const bool top_level = widget->isWindow();
        // Applied before the widget is shown, so that the first size it appears with, maximised or
        // not, already respects the limits.
        if (top_level) fw::ui::ApplySizeLimits(hwnd, widget);
        const Qt::WindowStates before = widget->windowState();
        if (how == SW_SHOWMAXIMIZED) {
            widget->showMaximized();
        } else if (how == SW_MINIMIZE || how == SW_SHOWMINIMIZED) {
            widget->showMinimized();
        } else if (how == SW_RESTORE && top_level) {
            widget->showNormal();
        } else if ((how == SW_SHOWNORMAL || how == SW_RESTORE) && !top_level &&
                   (widget->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
            // A minimised or maximised child shown normally is restored first.
            widget->setWindowState(widget->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
            widget->show();
        } else {
            widget->show();
        }
        if (top_level && widget->windowState() != before) {
            // A new show state: the window may place itself for it before it is drawn.
            const QRect now = widget->geometry();
            WINDOWPOS pos{hwnd, nullptr, widget->pos().x(), widget->pos().y(), now.width(), now.height(),
                          SWP_NOZORDER | SWP_FRAMECHANGED};
            // Kept for comparison: only what the handler changed is applied, so an untouched
            // request does not resize or move the widget out of its new state.
            const WINDOWPOS asked = pos;
            fw::ui::NoteWindowPosChanging(pos);
            if (!Find(hwnd) || !record->widget) return FALSE;
            if (!(pos.flags & SWP_NOSIZE) && (pos.cx != asked.cx || pos.cy != asked.cy))
                widget->resize(std::max(pos.cx, 0), std::max(pos.cy, 0));
            if (!(pos.flags & SWP_NOMOVE) && (pos.x != asked.x || pos.y != asked.y)) widget->move(pos.x, pos.y);
            std::lock_guard guard(record->lock);
            record->rect = QRect(widget->pos(), widget->size());
            record->screen_origin = widget->mapToGlobal(QPoint(0, 0));
        }
        if (record->overlay) record->overlay->raise();
        // The two excluded commands show a window without taking the activation from the one that
        // has it.
        if (record->widget->isWindow() && how != SW_SHOWNOACTIVATE && how != SW_SHOWNA) {
            record->widget->activateWindow();
            record->widget->raise();
            fw::ui::NoteActivated(hwnd);
        }
        if (!was_visible) ::InvalidateRect(hwnd, nullptr, TRUE);
        // The first show paints the frame, which some windows lay themselves out from.
        if (!record->nc_painted) {
            // Set before the message, so that a handler which shows the window again does not have
            // the frame painted twice.
            record->nc_painted = true;
            ::SendMessage(hwnd, WM_NCPAINT, 1, 0);
        }
    } else {
        // The focus must not stay on a window that cannot be seen, whether it is the hidden one
        // itself or one inside it.
        if (g_focus == hwnd || (g_focus && ::IsChild(hwnd, g_focus))) fw::ui::SetFocusRaw(nullptr, false);
        record->widget->hide();
    }
    return was_visible ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND hwnd) {
    // Starts from the parent, so a window is not its own child.
    for (HWND h = ::GetParent(hwnd); h; h = ::GetParent(h)) {
        if (h == parent) return TRUE;
        auto record = Find(h);
        if (!record || !(record->style & WS_CHILD)) break;
    }
    return FALSE;
}

BOOL DestroyWindow(HWND hwnd) {
    if (!Find(hwnd)) return FALSE;
    if (!fw::IsUiThread()) {
        fw::TracePrintf("DestroyWindow - windows are destroyed on the UI thread only\n");
        return FALSE;
    }
    fw::ui::DestroyRecord(hwnd);
    return TRUE;
}

namespace {

// A window's owned windows stand above it, as with a window manager that keeps a dialog above the
// window it belongs to; without one, a window raised would cover the box that it waits for, which
// could then be neither seen nor answered. They are raised after it, each with its own owned windows
// above it, and the enabled ones last: the owner of a modal dialog is disabled while it runs.
void RaiseOwnedWindows(HWND owner, int depth) {
    // Ends the recursion should the windows ever own each other in a circle.
    if (depth > 16) return;
    std::vector<std::shared_ptr<WindowRecord>> owned;
    for (const auto& other : AllWindows()) {
        if (other->owner == owner && !other->destroying && other->widget && other->widget->isWindow() &&
            other->widget->isVisible())
            owned.push_back(other);
    }
    // Disabled windows move to the front and the order is otherwise kept: enabled A, disabled B,
    // enabled C become B, A, C, so C ends on top.
    std::stable_partition(owned.begin(), owned.end(), [](const auto& record) { return !record->widget->isEnabled(); });
    for (const auto& record : owned) {
        record->widget->raise();
        RaiseOwnedWindows(record->handle, depth + 1);
    }
}

}  // namespace

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int w, int h, UINT flags) {
    auto record = Find(hwnd);
    if (!record || !record->widget) return FALSE;
    QWidget* widget = record->widget;
    {
        // The window may change what is about to happen.
        WINDOWPOS pos{hwnd, after, x, y, w, h, flags};
        fw::ui::NoteWindowPosChanging(pos);
        if (!Find(hwnd) || !record->widget) return FALSE;
        // From here on the handler's values count, including the flags, with which it can cancel
        // the move or the resize.
        after = pos.hwndInsertAfter;
        x = pos.x, y = pos.y, w = pos.cx, h = pos.cy;
        flags = pos.flags;
    }
    if (widget->isWindow() && !(flags & SWP_NOSIZE)) {
        const MINMAXINFO limits = fw::ui::ApplySizeLimits(hwnd, widget);
        // If the limits contradict each other the smallest size wins: a minimum of 300 with a
        // maximum of 200 gives a width of 300.
        w = std::clamp<int>(w, std::max<LONG>(limits.ptMinTrackSize.x, 0), std::max(limits.ptMaxTrackSize.x, limits.ptMinTrackSize.x));
        h = std::clamp<int>(h, std::max<LONG>(limits.ptMinTrackSize.y, 0), std::max(limits.ptMaxTrackSize.y, limits.ptMinTrackSize.y));
    }
    // The height asked for includes the open list, as at creation, so it is turned into the height
    // of the box again.
    if (record->kind == WindowKind::kComboBox && !(flags & SWP_NOSIZE)) h = FitComboBox(widget, h);
    if (!(flags & SWP_NOZORDER)) {
        auto parent = Find(record->parent);
        // Keeps the parent's list in step with the stacking of the widgets. An index past the end,
        // such as SIZE_MAX, means the last place.
        auto move_in_order = [&](std::size_t index) {
            if (!parent) return;
            std::erase(parent->children, hwnd);
            parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(std::min(index, parent->children.size())), hwnd);
        };
        // HWND_TOP is the null handle, so a null `after` also raises the window unless
        // SWP_NOZORDER is given.
        if (after == HWND_TOP || after == HWND_TOPMOST) {
            widget->raise();
            if (widget->isWindow()) RaiseOwnedWindows(hwnd, 0);
            move_in_order(0);
            if (after == HWND_TOPMOST && widget->isWindow()) widget->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        } else if (after == HWND_BOTTOM) {
            widget->lower();
            move_in_order(SIZE_MAX);
        } else if (after == HWND_NOTOPMOST) {
            if (widget->isWindow()) widget->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        } else if (auto other = Find(after); other && other->widget) {
            widget->stackUnder(other->widget);
            if (parent) {
                // The window goes directly below `after`, which is the place behind it in the
                // list. If `after` is not a sibling, it goes to the end.
                std::erase(parent->children, hwnd);
                auto it = std::find(parent->children.begin(), parent->children.end(), after);
                parent->children.insert(it == parent->children.end() ? it : std::next(it), hwnd);
            }
        }
        // A raised child would otherwise cover what is drawn on its parent's overlay.
        if (parent && parent->overlay) parent->overlay->raise();
    }
    QRect geometry = widget->geometry();
    // Qt's geometry leaves the frame out, while pos and move count from the frame's corner; the
    // top-left is switched to the latter for the move below.
    if (widget->isWindow()) geometry.moveTopLeft(widget->pos());
    if (!(flags & SWP_NOMOVE)) geometry.moveTopLeft(QPoint(x, y));
    if (!(flags & SWP_NOSIZE)) geometry.setSize(QSize(std::max(w, 0), std::max(h, 0)));
    if (geometry != widget->geometry()) {
        if (widget->isWindow()) {
            widget->resize(geometry.size());
            widget->move(geometry.topLeft());
        } else {
            widget->setGeometry(geometry);
        }
        {
            // Qt holds back the resize and move events of a hidden widget until it is shown, so
            // the record is brought up to date here instead of waiting for them.
            std::lock_guard guard(record->lock);
            record->rect = geometry;
            record->screen_origin = widget->mapToGlobal(QPoint(0, 0));
        }
    }
    // Comes after the geometry, so that the window appears at its new place and not first at the
    // old one.
    if (flags & SWP_SHOWWINDOW) ::ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ::ShowWindow(hwnd, SW_HIDE);
    if (flags & SWP_FRAMECHANGED) ::SendMessage(hwnd, WM_NCPAINT, 1, 0);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL repaint) {
    if (!SetWindowPos(hwnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE)) return FALSE;
    // Without `repaint` nothing more is invalidated here, but the parts that a larger size exposes
    // still are, by the resize event.
    if (repaint) ::InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    auto record = Find(hwnd);
    if (!record || !rect) return FALSE;
    // The client area starts at (0,0): a window 200 wide with a vertical bar of 12 has a client
    // width of 188.
    std::lock_guard guard(record->lock);
    // The window's scroll bars lie inside it, beside the client area.
    *rect = RECT{0, 0, std::max(0, record->rect.width() - record->bar_size[SB_VERT]),
                 std::max(0, record->rect.height() - record->bar_size[SB_HORZ])};
    return TRUE;
}

namespace {

// Where the window's client area starts on the screen.
bool ClientOrigin(HWND hwnd, QPoint* origin) {
    auto record = Find(hwnd);
    if (!record) return false;
    // Widgets may be touched on the UI thread only. There the origin is refreshed; other threads
    // get the place stored last.
    if (fw::IsUiThread() && record->widget) {
        // Asked for before the lock is taken, so the lock covers only the store.
        const QPoint now = record->widget->mapToGlobal(QPoint(0, 0));
        std::lock_guard guard(record->lock);
        record->screen_origin = now;
    }
    std::lock_guard guard(record->lock);
    *origin = record->screen_origin;
    return true;
}

}  // namespace

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    auto record = Find(hwnd);
    if (!record || !rect) return FALSE;
    QPoint origin;
    if (!ClientOrigin(hwnd, &origin)) return FALSE;
    // A top-level window starts where its frame does, which is where moving it puts it back; its
    // size is the one it is given. A window system that draws no frame makes the two places one.
    if (fw::IsUiThread() && record->widget && record->widget->isWindow()) {
        const QPoint frame = record->widget->pos();
        std::lock_guard guard(record->lock);
        record->rect.moveTopLeft(frame);
    }
    std::lock_guard guard(record->lock);
    // A child keeps the screen position of its own corner, as its record holds a place relative to
    // the parent.
    if (record->widget && record->widget->isWindow()) origin = record->rect.topLeft();
    *rect = ToRect(QRect(origin, record->rect.size()));
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* p) {
    QPoint origin;
    if (!p || !ClientOrigin(hwnd, &origin)) return FALSE;
    p->x += origin.x();
    p->y += origin.y();
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* p) {
    QPoint origin;
    if (!p || !ClientOrigin(hwnd, &origin)) return FALSE;
    p->x -= origin.x();
    p->y -= origin.y();
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    // A null handle stands for the screen, with its origin at (0,0).
    QPoint a, b;
    if (from) ClientOrigin(from, &a);
    if (to) ClientOrigin(to, &b);
    // From a window at (100,50) to one at (30,20) the shift is (70,30), so the point (5,5) becomes
    // (75,35). The same shift is packed into the result.
    const int dx = a.x() - b.x(), dy = a.y() - b.y();
    for (UINT i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    auto record = Find(hwnd);
    if (!record) return FALSE;
    {
        std::lock_guard guard(record->lock);
        const QRect client(QPoint(0, 0), record->rect.size());
        // Null means the whole window. A given rectangle is cut to the window, and one that lies
        // wholly outside adds no area.
        const QRect area = rect ? ToQRect(*rect).intersected(client) : client;
        if (!area.isEmpty()) record->invalid += area;
        if (erase) record->erase_pending = true;
    }
    // Only notes that painting is due; several invalidations before the next round are painted
    // together.
    NotePaintPending();
    return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);  // in gdi.cpp

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    auto record = Find(hwnd);
    if (!record) return FALSE;
    std::lock_guard guard(record->lock);
    if (rect) {
        record->invalid -= ToQRect(*rect);
    } else {
        record->invalid = QRegion();
    }
    // As long as some area is still invalid, the erase asked for earlier stays due.
    if (record->invalid.isEmpty()) record->erase_pending = false;
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    auto record = Find(hwnd);
    if (!record) return FALSE;
    if (!fw::IsUiThread()) return FALSE;
    QRegion region;
    {
        std::lock_guard guard(record->lock);
        // Copied before painting, which may empty the record's region; the copy says what to bring
        // to the screen afterwards.
        region = record->invalid;
    }
    if (region.isEmpty()) return TRUE;
    fw::ui::PaintNow(hwnd, false);
    fw::ui::ShowNow(hwnd, region);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
    auto record = Find(hwnd);
    if (!record) return FALSE;
    // A lambda cannot name itself, so it receives itself as `self` to recurse into the children.
    auto apply = [&](auto&& self, HWND h, bool top) -> void {
        if (flags & RDW_INVALIDATE) {
            if (top && region) {
                ::InvalidateRgn(h, region, (flags & RDW_ERASE) ? TRUE : FALSE);
            } else {
                ::InvalidateRect(h, top ? rect : nullptr, (flags & RDW_ERASE) ? TRUE : FALSE);
            }
        }
        // The rectangle is in the top window's coordinates, so it applies to that one alone;
        // children are handled whole.
        if (flags & RDW_VALIDATE) ::ValidateRect(h, top ? rect : nullptr);
        if (flags & RDW_FRAME) ::SendMessage(h, WM_NCPAINT, 1, 0);
        if (flags & RDW_ALLCHILDREN) {
            if (auto r = Find(h)) {
                for (HWND child : std::vector<HWND>(r->children)) self(self, child, false);
            }
        }
    };
    apply(apply, hwnd, true);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        // The invalid areas are gathered before painting, since the paint handlers may clear them.
        std::vector<std::pair<HWND, QRegion>> shown;
        auto collect = [&](auto&& self, HWND h) -> void {
            auto r = Find(h);
            if (!r) return;
            {
                std::lock_guard guard(r->lock);
                if (!r->invalid.isEmpty()) shown.emplace_back(h, r->invalid);
            }
            if (flags & RDW_ALLCHILDREN) {
                for (HWND child : std::vector<HWND>(r->children)) self(self, child);
            }
        };
        collect(collect, hwnd);
        fw::ui::PaintNow(hwnd, (flags & RDW_ALLCHILDREN) != 0);
        // One copy to the screen for the whole tree.
        QRegion all;
        for (const auto& [h, r] : shown) {
            if (auto rec = Find(h); rec && rec->widget && record->widget) {
                // Areas from different windows can be joined only in common coordinates, so each
                // is moved into those of the top-level window.
                all += r.translated(rec->widget->mapTo(record->widget->window(), QPoint(0, 0)));
            }
        }
        if (record->widget && !all.isEmpty()) {
            QWidget* top = record->widget->window();
            if (top->isVisible()) {
                top->repaint(all);
            } else {
                top->update(all);
            }
        }
    }
    return TRUE;
}

BOOL SetWindowText(HWND hwnd, const std::string& text) {
    // Sent as a message so that a window procedure can see or refuse the text; a refusal ends the
    // call here.
    if (!::SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()))) return FALSE;
    // A child that draws its text with nothing behind it would draw the new text over the old
    // one: what lies under it is the parent's background, shown again before the child paints.
    if (auto record = Find(hwnd); record && record->kind == WindowKind::kSurface && record->parent) {
        {
            std::lock_guard guard(record->lock);
            record->invalid += QRect(QPoint(0, 0), record->rect.size());
            record->wipe_pending = true;
        }
        NotePaintPending();
    }
    return TRUE;
}

std::string GetWindowText(HWND hwnd) {
    const LRESULT length = ::SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return {};
    // One more for the terminator that WM_GETTEXT writes.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const LRESULT got = ::SendMessage(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    // Cut to what was really copied, which drops the terminator and allows for a text that became
    // shorter between the two messages.
    text.resize(static_cast<std::size_t>(std::max<LRESULT>(got, 0)));
    return text;
}

std::string GetClassName(HWND hwnd) {
    auto record = Find(hwnd);
    return record ? record->class_name : std::string();
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    auto record = Find(hwnd);
    if (!record) return 0;
    std::lock_guard guard(record->lock);
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(record->proc);
        case GWLP_ID:
            return record->control_id;
        case GWL_STYLE:
            return static_cast<LONG_PTR>(record->style);
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(record->ex_style);
        case GWLP_USERDATA:
            return record->user_data;
        default:
            return 0;
    }
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    auto record = Find(hwnd);
    if (!record) return 0;
    LONG_PTR old = 0;
    bool visible_changed = false, enabled_changed = false;
    {
        std::lock_guard guard(record->lock);
        switch (index) {
            case GWLP_WNDPROC:
                old = reinterpret_cast<LONG_PTR>(record->proc);
                // A null procedure is not stored, so messages always have somewhere to go; the
                // current one is still returned.
                if (value) record->proc = reinterpret_cast<WNDPROC>(value);
                break;
            case GWLP_ID:
                old = record->control_id;
                record->control_id = static_cast<int>(value);
                break;
            case GWL_STYLE:
                old = static_cast<LONG_PTR>(record->style);
                // Exclusive-or leaves the bits that differ, so the flag is set when WS_VISIBLE is
                // turned on as well as when it is turned off.
                visible_changed = ((record->style ^ static_cast<DWORD>(value)) & WS_VISIBLE) != 0;
                enabled_changed = ((record->style ^ static_cast<DWORD>(value)) & WS_DISABLED) != 0;
                record->style = static_cast<DWORD>(value);
                break;
            case GWL_EXSTYLE:
                old = static_cast<LONG_PTR>(record->ex_style);
                record->ex_style = static_cast<DWORD>(value);
                break;
            case GWLP_USERDATA:
                old = record->user_data;
                record->user_data = value;
                break;
            default:
                break;
        }
    }
    // Done after the lock is released, because the widget's own events take it. Here the widget
    // follows the style without WM_SHOWWINDOW or WM_ENABLE being sent.
    if (record->widget && fw::IsUiThread()) {
        if (visible_changed) record->widget->setVisible((value & WS_VISIBLE) != 0);
        if (enabled_changed) record->widget->setEnabled((value & WS_DISABLED) == 0);
    }
    return old;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return proc ? proc(hwnd, message, wparam, lparam) : 0;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto record = Find(hwnd);
    // Every kind of window keeps its hot key.
    if (record && message == WM_SETHOTKEY) {
        // Handled before the class procedure, so controls and plain windows share one place for
        // it. Only the low 16 bits are kept.
        record->hot_key = wparam & 0xFFFF;
        return 1;
    }
    if (record && message == WM_GETHOTKEY) return LRESULT(record->hot_key);
    if (!record || !record->class_proc) return 0;
    return record->class_proc(hwnd, message, wparam, lparam);
}

BOOL EnumChildWindows(HWND parent, const std::function<bool(HWND)>& visit) {
    auto record = Find(parent);
    if (!record) return FALSE;
    // Visits a child before its own children, over a copy of the list. A false answer ends the
    // whole walk, and the nested calls pass it upwards.
    for (HWND child : std::vector<HWND>(record->children)) {
        if (!visit(child)) return FALSE;
        if (!EnumChildWindows(child, visit)) return FALSE;
    }
    return TRUE;
}

HWND WindowFromPoint(POINT screen_point) {
    if (!fw::IsUiThread()) return nullptr;
    QWidget* widget = QApplication::widgetAt(QPoint(screen_point.x, screen_point.y));
    if (!widget) {
        // Offscreen, the toolkit knows no stacking of top-level windows: ask each visible one.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            const QPoint local = top->mapFromGlobal(QPoint(screen_point.x, screen_point.y));
            if (!top->rect().contains(local)) continue;
            widget = top->childAt(local);
            if (!widget) widget = top;
            // Several windows may contain the point: the active one settles it, otherwise the last
            // one found is kept.
            if (top->isActiveWindow()) break;
        }
    }
    while (widget && widget->testAttribute(Qt::WA_TransparentForMouseEvents)) widget = widget->parentWidget();
    return HandleOfWidget(widget);
}

HWND SetFocus(HWND hwnd) {
    // The handle that had the focus before is what the caller gets back, so it is read before
    // anything moves.
    const HWND old = g_focus;
    if (hwnd && !Find(hwnd)) return nullptr;
    // A disabled window takes no focus, nor one inside a disabled window: the owner of a modal
    // dialog stays behind it and the dialog stays the active window.
    if (!fw::ui::TakesInput(hwnd)) return nullptr;
    fw::ui::SetFocusRaw(hwnd, true);
    return old;
}

HWND GetFocus() {
    if (g_focus && !Find(g_focus)) g_focus = nullptr;
    return g_focus;
}

HWND SetCapture(HWND hwnd) {
    const HWND old = g_capture;
    if (!Find(hwnd)) return old;
    // Stored before the old holder is told, so that its handler already sees the new one. Setting
    // the capture again to the same window sends nothing.
    g_capture = hwnd;
    if (old && old != hwnd) ::SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL ReleaseCapture() {
    const HWND old = g_capture;
    // Cleared before the message, for the same reason. A drag in CRectTracker notices the loss
    // because it asks GetCapture on each pass.
    g_capture = nullptr;
    if (old) ::SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    if (g_capture && !Find(g_capture)) g_capture = nullptr;
    return g_capture;
}

HWND GetActiveWindow() {
    if (g_active && !Find(g_active)) g_active = nullptr;
    return g_active;
}

HWND GetDesktopWindow() {
    // Made on first request and again if it has been destroyed. It has no WS_VISIBLE, so creating
    // it puts nothing on the screen.
    if (g_desktop && Find(g_desktop)) return g_desktop;
    if (!fw::IsUiThread()) return nullptr;
    CREATESTRUCT cs;
    cs.lpszClass = "FwDesktop";
    cs.style = static_cast<LONG>(WS_POPUP);
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    cs.x = 0;
    cs.y = 0;
    cs.cx = screen.width();
    cs.cy = screen.height();
    g_desktop = fw::ui::CreateWindowFor(nullptr, cs, 0);
    return g_desktop;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, void (*proc)(HWND, UINT, UINT_PTR, DWORD)) {
    auto record = Find(hwnd);
    if (!record) return 0;
    if (!fw::IsUiThread()) {
        // The timers are changed on the UI thread only, so the call is handed over and the id is
        // returned without its outcome. The handle is looked up again there.
        fw::RunOnUiThread([hwnd, id, elapse_ms, proc] { ::SetTimer(hwnd, id, elapse_ms, proc); });
        return id ? id : 1;
    }
    // An id already in use has its timer replaced and starts counting anew.
    auto& timer = record->timers[id];
    timer.interval_ms = std::max<UINT>(elapse_ms, 1);
    timer.due_ms = fw::ui::NowMs() + timer.interval_ms;
    timer.proc = proc;
    // The loop may be asleep until a later deadline and has to take the new one into account.
    fw::ui::WakeLoop();
    return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    auto record = Find(hwnd);
    if (!record) return FALSE;
    if (!fw::IsUiThread()) {
        // From another thread the answer is TRUE once the request is handed over, whether or not
        // such a timer exists.
        fw::RunOnUiThread([hwnd, id] { ::KillTimer(hwnd, id); });
        return TRUE;
    }
    return record->timers.erase(id) ? TRUE : FALSE;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (!track) return FALSE;
    auto record = Find(track->hwndTrack);
    if (!record) return FALSE;
    // One flag per window: a request to be told of the leaving sets it, and a cancel or a request
    // without TME_LEAVE clears it.
    record->track_leave = (track->dwFlags & TME_LEAVE) && !(track->dwFlags & TME_CANCEL);
    return TRUE;
}

int GetSystemMetrics(int index) {
    // Before the toolkit has started there is no screen to ask, so a fixed size stands in.
    const QRect screen = fw::UiStarted() && QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                                            : QRect(0, 0, 1024, 768);
    switch (index) {
        case SM_CXSCREEN:
        case SM_CXFULLSCREEN:
            return screen.width();
        case SM_CYSCREEN:
        case SM_CYFULLSCREEN:
            return screen.height();
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
            return 12;
        case SM_CYCAPTION:
            return 26;
        // A caption button: as high as the caption bar and as wide.
        case SM_CXSIZE:
        case SM_CYSIZE:
            return 26;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3;
        case SM_CXFRAME:
        case SM_CYFRAME:
            return 4;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return 32;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        case SM_CYMENU:
            return 26;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
            return 4;
        case SM_CXDRAG:
        case SM_CYDRAG:
            return QApplication::startDragDistance() > 0 ? QApplication::startDragDistance() : 4;
        case SM_CMONITORS:
            return static_cast<int>(QGuiApplication::screens().size());
        default:
            return 0;
    }
}

UINT GetDoubleClickTime() {
    // The toolkit's interval can be asked for only once it has started; until then half a second
    // is used.
    return fw::UiStarted() ? static_cast<UINT>(QApplication::doubleClickInterval()) : 500;
}

BOOL MessageBeep(UINT) {
    if (fw::UiStarted()) QApplication::beep();
    return TRUE;
}
