// The standard controls on the toolkit's own widgets: their messages, their notifications to
// the parent and the owner-drawn forms.

#include "platform/ui/controls.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QKeySequenceEdit>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>

#include <cstring>
#include <map>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/menu.h"
#include "platform/ui/resource.h"
#include "platform/ui/window_record.h"

using fw::ui::Find;
using fw::ui::ToQString;
using fw::ui::ToUtf8;
using fw::ui::WindowKind;
using fw::ui::WindowRecord;

// Implements the standard window controls on Qt widgets behind a window-message interface.
// MakeControlWidget builds the widget for a window record and connects its signals, so that user
// actions reach the parent as WM_COMMAND, WM_NOTIFY or scroll messages. In the other direction
// ControlProc answers messages sent to a control and hands those particular to a kind to a
// function that reads or changes the widget, mostly with signals blocked so the program's own
// changes are not reported back. The wrapper classes mostly send these messages, while the tree,
// scroll bar and check list also reach their widget directly. The window record holds the state
// both sides share.
const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
// These handles are marks, not item pointers. They have to be recognised by value before a handle
// is followed as a QTreeWidgetItem.
const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));

namespace {

// The caller's own value for an item lives under a role of its own, so Qt's text, check and size
// roles keep their meaning. Lists, combo boxes, list views and trees share this role.
constexpr int kItemDataRole = Qt::UserRole + 1;
// The check state of a checklist item as last set or reported. Comparing with it tells a change of
// the check from any other change of the item.
constexpr int kCheckRole = Qt::UserRole + 2;

// Sends WM_COMMAND with the control's id in the low word, the notification code in the high word
// and the control's handle in lparam. A control without a parent notifies nobody.
void Notify(HWND control, UINT code) {
    const HWND parent = ::GetParent(control);
    if (!parent) return;
    const int id = ::GetDlgCtrlID(control);
    ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(id, static_cast<int>(code)), reinterpret_cast<LPARAM>(control));
}

// Fills in the common header and sends it as WM_NOTIFY. The header must be the first part of the
// caller's larger structure, since the parent gets its address and casts it back. The parent's
// answer is returned, and 0 when there is no parent.
LRESULT NotifyHeader(HWND control, UINT code, NMHDR* header) {
    const HWND parent = ::GetParent(control);
    if (!parent) return 0;
    header->hwndFrom = control;
    header->idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(control));
    header->code = code;
    return ::SendMessage(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

// Reports a scroll step to the parent with the code in the low word and the position in the high
// word. The control's handle in lparam tells the parent that a control scrolled and not its own
// window bar.
void Scroll(HWND control, bool vertical, int code, int pos) {
    const HWND parent = ::GetParent(control);
    if (!parent) return;
    ::SendMessage(parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(control));
}

// Owner-drawn item painting: the item is drawn through WM_DRAWITEM on the control's surface and
// then copied to the screen.
void DrawOwnerItem(HWND hwnd, QPainter& painter, const QRect& item, UINT type, UINT item_id, UINT state, UINT_PTR data) {
    // The record is looked up at each paint, so a window that is already gone is simply not drawn.
    auto record = Find(hwnd);
    if (!record) return;
    const QWidget* widget = record->widget;
    // The surface covers the whole widget, not one item, because the owner draws at the item's
    // real place in client coordinates.
    fw::ui::FitSurface(*record, widget ? widget->size() : item.size());
    {
        // This painter lives in its own block so that it has ended before the item's DC is made:
        // an image takes one active painter at a time.
        QPainter clear(&record->surface);
        // Source mode replaces the pixels. With the default blending a transparent fill would
        // change nothing and the last drawing would show through.
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        clear.fillRect(item, Qt::transparent);
    }
    auto dc = fw::ui::MakeItemDC(hwnd, item);
    DRAWITEMSTRUCT dis;
    dis.CtlType = type;
    dis.CtlID = static_cast<UINT>(::GetDlgCtrlID(hwnd));
    dis.itemID = item_id;
    // The request is always for the whole item, so an owner gets no separate notice for a change
    // of focus or selection and reads those from itemState.
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = state;
    dis.hwndItem = hwnd;
    dis.hDC = dc->m_hDC;
    dis.rcItem = fw::ui::ToRect(item);
    dis.itemData = data;
    // The send is synchronous, so the owner has finished drawing, and the local structure is still
    // alive, when the call returns.
    if (const HWND parent = ::GetParent(hwnd)) ::SendMessage(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    // The DC goes before the surface is read, so nothing is still drawing on it during the copy.
    dc.reset();
    // Source and target are the same rectangle, as surface and widget share their coordinates.
    // Pixels the owner left transparent let the widget's background show.
    painter.drawImage(item, record->surface, item);
}

// A push button. While its style says owner-drawn, also after a BM_SETSTYLE made it so, its owner
// draws it (WM_DRAWITEM); otherwise the toolkit does.
class PushButton : public QPushButton {
public:
    PushButton(HWND hwnd, const QString& text, QWidget* parent) : QPushButton(text, parent), _hwnd(hwnd) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        // The style is read from the window at each paint and not kept from creation, which is how
        // a later BM_SETSTYLE takes effect without a new widget.
        if ((::GetWindowLongPtr(_hwnd, GWL_STYLE) & BS_TYPEMASK) != BS_OWNERDRAW) {
            QPushButton::paintEvent(event);
            return;
        }
        QPainter painter(this);
        // Translates Qt's view of the button into the ODS flags an owner expects. Several can hold
        // at once, such as selected and focus while the space bar is down.
        UINT state = 0;
        if (isDown()) state |= ODS_SELECTED;
        if (hasFocus()) state |= ODS_FOCUS;
        if (!isEnabled()) state |= ODS_DISABLED;
        if (isChecked()) state |= ODS_CHECKED;
        if (underMouse()) state |= ODS_HOTLIGHT;
        // A button is a single item, so its item id and its item data are both 0.
        DrawOwnerItem(_hwnd, painter, rect(), ODT_BUTTON, 0, state, 0);
    }

private:
    HWND _hwnd;
};

// A label whose owner paints all of it; the base class's own painting is never called. It still
// reports clicks like the other labels.
class OwnerDrawStatic : public QLabel {
public:
    OwnerDrawStatic(HWND hwnd, QWidget* parent) : QLabel(parent), _hwnd(hwnd) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        DrawOwnerItem(_hwnd, painter, rect(), ODT_STATIC, 0, isEnabled() ? 0 : ODS_DISABLED, 0);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Clicks are reported just when the style asks for them with SS_NOTIFY. The base handler
        // still runs afterwards.
        if (::GetWindowLongPtr(_hwnd, GWL_STYLE) & SS_NOTIFY) Notify(_hwnd, STN_CLICKED);
        QLabel::mousePressEvent(event);
    }

private:
    HWND _hwnd;
};

// Asks the parent how a control looks (WM_CTLCOLOR*): the brush under it and its text colour.
// A hollow brush leaves the parent's pixels showing.
void PaintControlColours(HWND hwnd, QWidget* widget, UINT message) {
    const HWND parent = ::GetParent(hwnd);
    if (!parent) return;
    // This DC is not for drawing on the widget. It carries the text colour to the parent and back:
    // the standard colour is put in first, so a parent that sets none leaves the standard one.
    CDC dc;
    const COLORREF standard = fw::ui::ToColorRef(fw::ui::ThemeColour(::IsWindowEnabled(hwnd) ? "text" : "disabled"));
    dc.SetTextColor(standard);
    const auto brush = reinterpret_cast<HBRUSH>(::SendMessage(parent, message, reinterpret_cast<WPARAM>(dc.m_hDC), reinterpret_cast<LPARAM>(hwnd)));
    QBrush fill;
    // A null brush, or one that yields no fill, skips the painting, and what lies behind the
    // control stays visible.
    if (brush && fw::ui::BrushFill(brush, &fill)) {
        QPainter painter(widget);
        painter.fillRect(widget->rect(), fill);
    }
    const QColor text = fw::ui::ToQColor(dc.GetTextColor());
    // The palette is replaced just when the colour differs. This runs inside a paint event and a
    // new palette asks for another paint, so setting it every time could keep the control
    // repainting.
    if (widget->palette().color(QPalette::WindowText) != text) {
        QPalette palette = widget->palette();
        // All three roles get the colour because labels, text fields and buttons each take their
        // text from a different one.
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::ButtonText, text);
        widget->setPalette(palette);
    }
}

// Check boxes, radio buttons and group boxes take their colours from the parent as labels do.
template <typename Base>
class ColouredButton : public Base {
public:
    ColouredButton(HWND hwnd, const QString& text, QWidget* parent) : Base(text, parent), _hwnd(hwnd) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        // The background has to be filled before the base class paints, or it would cover the text
        // and the mark.
        PaintControlColours(_hwnd, this, WM_CTLCOLORSTATIC);
        Base::paintEvent(event);
    }

private:
    HWND _hwnd;
};

// A label that asks its parent for colours at each paint and, with SS_NOTIFY, reports single and
// double clicks. Text and icon statics both use it.
class NotifyingLabel : public QLabel {
public:
    NotifyingLabel(HWND hwnd, QWidget* parent) : QLabel(parent), _hwnd(hwnd) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        PaintControlColours(_hwnd, this, WM_CTLCOLORSTATIC);
        QLabel::paintEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (::GetWindowLongPtr(_hwnd, GWL_STYLE) & SS_NOTIFY) Notify(_hwnd, STN_CLICKED);
        QLabel::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (::GetWindowLongPtr(_hwnd, GWL_STYLE) & SS_NOTIFY) Notify(_hwnd, STN_DBLCLK);
        QLabel::mouseDoubleClickEvent(event);
    }

private:
    HWND _hwnd;
};

// Stands between a Qt item view and a parent that draws the items: painting becomes WM_DRAWITEM
// and measuring becomes WM_MEASUREITEM. It serves list boxes and combo boxes, told apart by the
// control type given to it.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    OwnerDrawDelegate(HWND hwnd, UINT type, QObject* parent) : QStyledItemDelegate(parent), _hwnd(hwnd), _type(type) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        UINT state = 0;
        if (option.state & QStyle::State_Selected) state |= ODS_SELECTED;
        if (option.state & QStyle::State_HasFocus) state |= ODS_FOCUS;
        if (!(option.state & QStyle::State_Enabled)) state |= ODS_DISABLED;
        // The item data is read back through the same role LB_SETITEMDATA and CB_SETITEMDATA
        // write, so the owner sees the value the program stored. An item without data gives 0.
        const UINT_PTR data = static_cast<UINT_PTR>(index.data(kItemDataRole).toULongLong());
        DrawOwnerItem(_hwnd, *painter, option.rect, _type, static_cast<UINT>(index.row()), state, data);
    }

    // The width comes from Qt. The height starts from the one set by message or else Qt's own, and
    // the parent may replace it in the WM_MEASUREITEM answer.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        MEASUREITEMSTRUCT mis;
        mis.CtlType = _type;
        mis.CtlID = static_cast<UINT>(::GetDlgCtrlID(_hwnd));
        mis.itemID = static_cast<UINT>(index.row());
        // The structure already holds a usable height before the parent is asked, so a parent that
        // ignores the message leaves a sensible one.
        mis.itemHeight = static_cast<UINT>(_height > 0 ? _height : size.height());
        mis.itemData = static_cast<UINT_PTR>(index.data(kItemDataRole).toULongLong());
        if (const HWND parent = ::GetParent(_hwnd)) ::SendMessage(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        size.setHeight(static_cast<int>(mis.itemHeight));
        return size;
    }

    // The height from LB_SETITEMHEIGHT, 0 while none was set. ListMessage writes it directly.
    int _height = 0;

private:
    HWND _hwnd;
    UINT _type;
};

// A tab bar whose tabs are drawn by the parent one at a time, after which the bar adds its own
// base line and the mark of the current tab.
class OwnerDrawTabBar : public QTabBar {
public:
    OwnerDrawTabBar(HWND hwnd, QWidget* parent) : QTabBar(parent), _hwnd(hwnd) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (int i = 0; i < count(); ++i) {
            // The tab's index is the item id and the tab's stored data the item data. The current
            // tab is the one reported as selected.
            DrawOwnerItem(_hwnd, painter, tabRect(i), ODT_TAB, static_cast<UINT>(i), i == currentIndex() ? ODS_SELECTED : 0,
                          static_cast<UINT_PTR>(tabData(i).toULongLong()));
        }
        // The control frames what its owner draws, as the system's does: a line under the row,
        // and the tab of the page in front marked on it, however alike the owner draws the tabs.
        auto record = Find(_hwnd);
        // The frame is drawn on the shared surface, so without a record or before a surface exists
        // there is nothing to copy from.
        if (!record || record->surface.isNull()) return;
        // A region collects just the pixels of the frame: one row at the bottom to begin with, and
        // the mark of the current tab if there is one.
        QRegion frame(QRect(0, height() - 1, width(), 1));
        {
            QPainter surface(&record->surface);
            surface.fillRect(frame.boundingRect(), fw::ui::ThemeColour("line"));
            if (currentIndex() >= 0) {
                const QRect front = tabRect(currentIndex());
                // The mark is the last three rows of the tab. A tab whose bottom row is 29 is
                // marked on rows 27 to 29.
                const QRect mark(front.left(), front.bottom() - 2, front.width(), 3);
                surface.fillRect(mark, fw::ui::ThemeColour("accent"));
                frame += mark;
            }
        }
        // The clip keeps the copy to the line and the mark, so the tabs already painted are not
        // copied a second time.
        painter.setClipRegion(frame);
        painter.drawImage(0, 0, record->surface);
    }

private:
    HWND _hwnd;
};

// An up-down control: two arrow buttons that step a position and, with UDS_SETBUDDYINT,
// write it into the buddy window.
class UpDownWidget : public QWidget {
public:
    UpDownWidget(HWND hwnd, QWidget* parent) : QWidget(parent), _hwnd(hwnd) {
        _up = new QToolButton(this);
        _down = new QToolButton(this);
        _up->setArrowType(Qt::UpArrow);
        _down->setArrowType(Qt::DownArrow);
        // Holding an arrow down repeats the click, so each repeat goes through Step and is
        // reported like a single one.
        _up->setAutoRepeat(true);
        _down->setAutoRepeat(true);
        QObject::connect(_up, &QToolButton::clicked, [this] { Step(1); });
        QObject::connect(_down, &QToolButton::clicked, [this] { Step(-1); });
    }
    // The lower bound may be greater than the upper one, which reverses the arrows. Code that
    // needs a true minimum takes the smaller of the two.
    int lower = 0, upper = 100, pos = 0;
    HWND buddy = nullptr;

    // The one place that stores a position: it keeps it within the range and writes it into the
    // buddy. It does not notify the parent; Step does that for the user's clicks.
    void SetPos(int value) {
        // std::clamp needs its bounds in order, hence the min and max. With lower 100 and upper 0
        // a value of 120 becomes 100.
        pos = std::clamp(value, std::min(lower, upper), std::max(lower, upper));
        const DWORD style = static_cast<DWORD>(::GetWindowLongPtr(_hwnd, GWL_STYLE));
        if (buddy && (style & UDS_SETBUDDYINT)) ::SetWindowText(buddy, std::to_string(pos));
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The lower button takes the rest of the height, so an odd height such as 21 gives 10 and
        // 11 pixels with no gap.
        const int half = height() / 2;
        _up->setGeometry(0, 0, width(), half);
        _down->setGeometry(0, half, width(), height() - half);
    }

private:
    void Step(int direction) {
        const DWORD style = static_cast<DWORD>(::GetWindowLongPtr(_hwnd, GWL_STYLE));
        // With a reversed range the up arrow moves towards the upper bound by counting down: from
        // 100 to 0, position 40 becomes 39.
        const int step = lower <= upper ? direction : -direction;
        int next = pos + step;
        const int lo = std::min(lower, upper), hi = std::max(lower, upper);
        // With UDS_WRAP a step past one end lands on the other, so 100 goes to 0 in a range of 0
        // to 100. Without it the position stays at the end.
        if (next > hi) next = (style & UDS_WRAP) ? lo : hi;
        if (next < lo) next = (style & UDS_WRAP) ? hi : lo;
        SetPos(next);
        // Sent after SetPos, so a parent that reads the position or the buddy from its handler
        // finds the new value. It is sent even if the position stayed at the end of the range.
        Scroll(_hwnd, true, SB_THUMBPOSITION, pos);
    }

    HWND _hwnd;
    QToolButton* _up;
    QToolButton* _down;
};

// Turns the static's type into Qt alignment. Types with no alignment of their own are set left,
// and the text starts at the top in every case.
int TextFlags(DWORD style) {
    switch (style & SS_TYPEMASK) {
        case SS_CENTER: return Qt::AlignHCenter | Qt::AlignTop;
        case SS_RIGHT: return Qt::AlignRight | Qt::AlignTop;
        default: return Qt::AlignLeft | Qt::AlignTop;
    }
}

int ButtonType(DWORD style) { return static_cast<int>(style & BS_TYPEMASK); }

// Gives the record's widget as the wanted class, or null when there is no record, no widget or
// another kind of widget. A base class matches too: QAbstractButton covers push buttons, check
// boxes and radio buttons, so callers that need one kind must ask for that kind.
template <typename W>
W* As(const std::shared_ptr<WindowRecord>& record) {
    return record && record->widget ? dynamic_cast<W*>(record->widget.data()) : nullptr;
}

// The list of a list box or combo box as one interface.
struct ListAccess {
    // One of the two pointers is set, never neither: ListOf makes no object otherwise. The methods
    // rely on this and use the combo box whenever the list is null.
    QListWidget* list = nullptr;
    QComboBox* combo = nullptr;
    int Count() const { return list ? list->count() : combo->count(); }
    // The index is not checked here. Callers test the range first, since a list has no item to ask
    // outside it.
    QString Text(int i) const { return list ? list->item(i)->text() : combo->itemText(i); }
    QVariant Data(int i) const { return list ? list->item(i)->data(kItemDataRole) : combo->itemData(i, kItemDataRole); }
    void SetData(int i, QVariant v) {
        if (list) {
            list->item(i)->setData(kItemDataRole, v);
        } else {
            combo->setItemData(i, v, kItemDataRole);
        }
    }
    // Inserts and returns the index the item really got, which differs from the requested one for
    // a sorted list or an index out of range.
    int Insert(int index, const QString& text, bool sorted) {
        const int n = Count();
        // An index of -1, or one past the end, means append.
        if (index < 0 || index > n) index = n;
        if (sorted) {
            // A sorted list ignores the asked index and scans from the start past every text that
            // is smaller or equal, ignoring case. Inserting b into a, B, c gives index 2, so equal
            // texts keep their order of arrival.
            index = 0;
            while (index < n && QString::compare(Text(index), text, Qt::CaseInsensitive) <= 0) ++index;
        }
        if (list) {
            list->insertItem(index, text);
            auto* item = list->item(index);
            // The property marks a check list box. Its items need the checkable flag and a first
            // state, or no box would be shown for them.
            if (list->property("fw_checklist").toBool()) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
            }
        } else {
            combo->insertItem(index, text);
        }
        return index;
    }
    void Remove(int i) {
        if (list) {
            // takeItem hands over ownership, so the item has to be deleted here.
            delete list->takeItem(i);
        } else {
            combo->removeItem(i);
        }
    }
    // Searches after the given index, wraps round at the end and looks at the starting item last,
    // so each item is tried once. The comparison ignores case and takes a prefix unless exact is
    // set.
    int Find(int after, const QString& text, bool exact) const {
        const int n = Count();
        for (int step = 1; step <= n; ++step) {
            // Adding n keeps the remainder from being negative for a start of -1: with three items
            // the first step gives (-1 + 1 + 3) % 3 = 0. From the last item, 2, it also gives 0.
            const int i = (after + step + n) % n;
            const QString t = Text(i);
            if (exact ? t.compare(text, Qt::CaseInsensitive) == 0 : t.startsWith(text, Qt::CaseInsensitive)) return i;
        }
        return LB_ERR;
    }
};

// Empty when the record has neither a list nor a combo box, so that a ListAccess in hand can be
// used without further tests.
std::optional<ListAccess> ListOf(const std::shared_ptr<WindowRecord>& record) {
    ListAccess a;
    a.list = As<QListWidget>(record);
    a.combo = As<QComboBox>(record);
    if (!a.list && !a.combo) return std::nullopt;
    return a;
}

// A null pointer in lparam counts as the empty text.
std::string LParamText(LPARAM lparam) {
    const char* text = reinterpret_cast<const char*>(lparam);
    return text ? text : "";
}

// Copies UTF-8 text into a caller's buffer of the given size in bytes, ends it with a zero and
// returns the bytes copied without that zero. No buffer or a size of 0 copies nothing and returns
// 0.
LRESULT CopyText(const QString& text, WPARAM size, LPARAM buffer) {
    const std::string utf8 = ToUtf8(text);
    if (!buffer || size == 0) return 0;
    // One byte is kept for the terminator: a size of 4 takes at most three bytes of text.
    const std::size_t n = std::min<std::size_t>(utf8.size(), size - 1);
    std::memcpy(reinterpret_cast<char*>(buffer), utf8.data(), n);
    reinterpret_cast<char*>(buffer)[n] = 0;
    return static_cast<LRESULT>(n);
}

// What a label shows of its text: '&' marks the next letter as its mnemonic, "&&" is an '&'.
QString ShownLabelText(const QString& text, DWORD style) {
    // With SS_NOPREFIX the text is shown as it is and an ampersand is an ordinary character.
    if (style & SS_NOPREFIX) return text;
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the ampersand and lets the character after it through unexamined, so &File shows
        // as File and A&&B as A&B. An ampersand at the very end has nothing to mark and stays.
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
        }
        shown += text[i];
    }
    return shown;
}

// The window text as WM_GETTEXT reports it. It comes from the widget wherever the user can change
// it there, and otherwise from the record.
QString WidgetText(const std::shared_ptr<WindowRecord>& record) {
    if (auto* w = As<QAbstractButton>(record)) return w->text();
    if (auto* w = As<QGroupBox>(record)) return w->title();
    if (auto* w = As<QLineEdit>(record)) return w->text();
    if (auto* w = As<QPlainTextEdit>(record)) return w->toPlainText();
    // A label shows a changed form of its text, without mnemonic marks or as an icon, so the text
    // as it was set has to come from the record. The lock guards that string.
    if (As<QLabel>(record)) {
        std::lock_guard guard(record->lock);
        return ToQString(record->text);
    }
    if (auto* w = As<QComboBox>(record)) return w->isEditable() ? w->currentText() : w->currentText();
    std::lock_guard guard(record->lock);
    return ToQString(record->text);
}

// An icon static's text names its icon: "#102" by number, or a resource name. An icon that is
// not there leaves the control empty.
void ShowIcon(QLabel* label, const QString& name) {
    const std::string utf8 = ToUtf8(name);
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
    // An empty name is not looked up. It takes the same way as a missing icon and clears the
    // label.
    HICON icon = utf8.empty() ? nullptr : LoadIcon(nullptr, utf8.c_str());
    if (icon == nullptr || !GetIconPixels(icon, &width, &height, &argb) || width <= 0 || height <= 0) {
        label->clear();
        return;
    }
    // The pixels are copied into an image of its own, row by row, so nothing refers to the local
    // vector after the function ends.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), argb.data() + size_t(y) * size_t(width), size_t(width) * 4);
    // The picture is stretched to the label's size, so the control's rectangle and not the icon
    // decides how large it appears.
    label->setScaledContents(true);
    label->setPixmap(QPixmap::fromImage(image));
}

// Keeps the record's text and the widget's in step for WM_SETTEXT. The record is written first and
// its lock released before the widget is touched.
void SetWidgetText(const std::shared_ptr<WindowRecord>& record, const QString& text) {
    {
        std::lock_guard guard(record->lock);
        record->text = ToUtf8(text);
    }
    if (auto* w = As<QAbstractButton>(record)) {
        w->setText(text);
    } else if (auto* w = As<QGroupBox>(record)) {
        w->setTitle(text);
    } else if (auto* w = As<QLineEdit>(record)) {
        // Text set by the program is not an edit by the user, so the field's change signals are
        // held back and the parent gets no notice.
        const QSignalBlocker block(w);
        w->setText(text);
    } else if (auto* w = As<QPlainTextEdit>(record)) {
        // This blocker matters more than the one for a single line: textChanged, which reports
        // EN_CHANGE, also fires for text set by code.
        const QSignalBlocker block(w);
        w->setPlainText(text);
    } else if (auto* w = As<QLabel>(record); w && (record->style & SS_TYPEMASK) == SS_ICON) {
        // The text of an icon static is the name of a picture, so it must be tested for before the
        // plain label case, which would show the name itself.
        ShowIcon(w, text);
    } else if (auto* w = As<QLabel>(record)) {
        w->setText(ShownLabelText(text, record->style));
    } else if (auto* w = As<QComboBox>(record)) {
        // An editable combo box takes any text into its field. A plain drop-down list can only
        // select an entry with that text, ignoring case, and stays as it was when there is none.
        if (w->isEditable()) {
            w->setEditText(text);
        } else {
            const int i = w->findText(text, Qt::MatchFixedString);
            if (i >= 0) w->setCurrentIndex(i);
        }
    }
}

// Answers the BM messages for all button kinds. A group box is no QAbstractButton, so the button
// pointer is null for it and the cases test it before use.
LRESULT ButtonMessage(const std::shared_ptr<WindowRecord>& record, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* button = As<QAbstractButton>(record);
    const int type = ButtonType(record->style);
    switch (message) {
        case BM_GETCHECK: {
            // Check boxes are asked first because they alone have a third state, which isChecked
            // cannot tell apart.
            if (auto* check = As<QCheckBox>(record)) {
                return check->checkState() == Qt::Checked ? BST_CHECKED : check->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE : BST_UNCHECKED;
            }
            return button && button->isCheckable() && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        }
        case BM_SETCHECK: {
            if (auto* check = As<QCheckBox>(record)) {
                // The program sets the state itself, so no signal may come back as a click or a
                // change.
                const QSignalBlocker block(check);
                check->setCheckState(wparam == BST_CHECKED ? Qt::Checked : wparam == BST_INDETERMINATE ? Qt::PartiallyChecked : Qt::Unchecked);
            } else if (button && button->isCheckable()) {
                const QSignalBlocker block(button);
                button->setChecked(wparam == BST_CHECKED);
            }
            return 0;
        }
        case BM_GETSTATE:
            // Joins pushed, focus and check state into one value. The check part comes from
            // BM_GETCHECK so the two messages cannot disagree.
            return (button && button->isDown() ? BST_PUSHED : 0) | (button && button->hasFocus() ? BST_FOCUS : 0) |
                   ButtonMessage(record, BM_GETCHECK, 0, 0);
        case BM_SETSTATE:
            if (button) button->setDown(wparam != 0);
            return 0;
        case BM_SETSTYLE: {
            {
                std::lock_guard guard(record->lock);
                // Only the type bits change; the other style bits stay. The push button reads this
                // style at its next paint to choose who draws it.
                record->style = (record->style & ~BS_TYPEMASK) | (static_cast<DWORD>(wparam) & BS_TYPEMASK);
                // A button made owner-drawn is drawn on a surface of its own from now on.
                if ((wparam & BS_TYPEMASK) == BS_OWNERDRAW) record->has_surface = true;
            }
            // Passing any type other than BS_DEFPUSHBUTTON also takes the default mark away, so
            // one message serves both directions.
            if (auto* push = As<QPushButton>(record)) push->setDefault((wparam & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
            // lparam says whether to redraw at once. Without it the new look appears with the next
            // paint.
            if (lparam && record->widget) record->widget->update();
            return 0;
        }
        case BM_CLICK:
            // A disabled button ignores the message. An enabled one goes through Qt's click, so
            // the same handlers run and the parent gets BN_CLICKED.
            if (button && button->isEnabled()) button->click();
            return 0;
        case WM_GETDLGCODE: {
            // These answers tell dialog code how to treat the button: radio buttons move within
            // their group, and the default and other push buttons are told apart.
            if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
            if (type == BS_GROUPBOX) return DLGC_STATIC;
            if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            return DLGC_BUTTON;
        }
        default:
            return 0;
    }
}

// Answers the edit messages for both forms of the field. One of the two pointers is set, the line
// for a single line and the other for ES_MULTILINE, and each case covers both.
LRESULT EditMessage(const std::shared_ptr<WindowRecord>& record, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* line = As<QLineEdit>(record);
    auto* multi = As<QPlainTextEdit>(record);
    switch (message) {
        case EM_GETSEL: {
            int start = 0, end = 0;
            if (line) {
                // Without a selection Qt gives no start, so the caret's position stands for both
                // ends.
                start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
                end = line->hasSelectedText() ? line->selectionEnd() : start;
            } else if (multi) {
                start = multi->textCursor().selectionStart();
                end = multi->textCursor().selectionEnd();
            }
            // Either out pointer may be null. The full positions go through them, while the packed
            // return value has only 16 bits for each.
            if (wparam) *reinterpret_cast<DWORD*>(wparam) = static_cast<DWORD>(start);
            if (lparam) *reinterpret_cast<DWORD*>(lparam) = static_cast<DWORD>(end);
            return MAKELRESULT(start, end);
        }
        case EM_SETSEL: {
            const int length = line ? static_cast<int>(line->text().size()) : multi ? static_cast<int>(multi->toPlainText().size()) : 0;
            // The start goes through a signed pointer-sized type, so that a -1 widened by the
            // sender comes back as -1.
            int start = static_cast<int>(static_cast<std::intptr_t>(wparam));
            int end = static_cast<int>(lparam);
            if (start < 0) {
                start = end = line ? line->cursorPosition() : 0;  // -1 removes the selection
            }
            // A negative end, or one beyond the text, means the end of the text: start 0 and end
            // -1 select everything.
            if (end < 0 || end > length) end = length;
            start = std::min(start, length);
            if (line) {
                line->setSelection(start, end - start);
            } else if (multi) {
                QTextCursor cursor = multi->textCursor();
                // The first call drops the old selection and sets the anchor, the second moves the
                // caret from there and keeps it. In the other order the selection would be lost.
                cursor.setPosition(start);
                cursor.setPosition(end, QTextCursor::KeepAnchor);
                multi->setTextCursor(cursor);
            }
            return 0;
        }
        case EM_REPLACESEL:
            if (line) line->insert(ToQString(LParamText(lparam)));
            if (multi) multi->insertPlainText(ToQString(LParamText(lparam)));
            return 0;
        case EM_SETLIMITTEXT:
            // A limit of 0 means no limit and is turned into the largest length used here. Larger
            // values are cut to it before the cast to int.
            if (line) line->setMaxLength(wparam ? static_cast<int>(std::min<WPARAM>(wparam, 0x7FFFFFFE)) : 0x7FFFFFFE);
            record->user_data = static_cast<LONG_PTR>(wparam);
            return 0;
        case EM_GETLIMITTEXT:
            return line ? line->maxLength() : 0x7FFFFFFE;
        case EM_SETREADONLY:
            if (line) line->setReadOnly(wparam != 0);
            if (multi) multi->setReadOnly(wparam != 0);
            return TRUE;
        case EM_GETMODIFY:
            return line ? line->isModified() : multi ? multi->document()->isModified() : 0;
        case EM_SETMODIFY:
            if (line) line->setModified(wparam != 0);
            if (multi) multi->document()->setModified(wparam != 0);
            return 0;
        case EM_GETLINECOUNT:
            // Counts the document's blocks, that is its paragraphs. A long line wrapped on the
            // screen is still one, and a single-line field is always 1.
            return multi ? multi->document()->blockCount() : 1;
        case EM_CANUNDO:
            return line ? line->isUndoAvailable() : multi ? multi->document()->isUndoAvailable() : FALSE;
        case EM_EMPTYUNDOBUFFER:
            if (multi) multi->document()->clearUndoRedoStacks();
            return 0;
        case EM_SETTABSTOPS:
            // One distance is used for all tab stops. It is given in quarters of the average
            // character width: 16 units at 8 pixels a character make 8 * 16 / 4 = 32 pixels.
            if (multi && wparam == 1 && lparam) {
                const int units = *reinterpret_cast<const int*>(lparam);
                multi->setTabStopDistance(double(multi->fontMetrics().averageCharWidth()) * units / 4.0);
            } else if (multi && wparam == 0) {
                // No stops given restores the default of eight average characters.
                multi->setTabStopDistance(double(multi->fontMetrics().averageCharWidth()) * 8.0);
            }
            return multi ? TRUE : FALSE;
        case EM_LINEFROMCHAR: {
            if (!multi) return 0;
            const int index = static_cast<int>(static_cast<std::intptr_t>(wparam));
            // A negative index asks for the line the caret is on.
            if (index < 0) return multi->textCursor().blockNumber();
            return multi->document()->findBlock(index).blockNumber();
        }
        case EM_LINEINDEX: {
            if (!multi) return 0;
            const int number = static_cast<int>(static_cast<std::intptr_t>(wparam));
            const QTextBlock block =
                number < 0 ? multi->textCursor().block() : multi->document()->findBlockByNumber(number);
            // The position of the line's first character, or -1 for a line number past the end.
            return block.isValid() ? block.position() : -1;
        }
        case EM_SCROLLCARET:
            if (multi) multi->ensureCursorVisible();
            return TRUE;
        case EM_UNDO:
        case WM_UNDO:
            if (line) line->undo();
            if (multi) multi->undo();
            return TRUE;
        case WM_CUT:
            if (line) line->cut();
            if (multi) multi->cut();
            return 0;
        case WM_COPY:
            if (line) line->copy();
            if (multi) multi->copy();
            return 0;
        case WM_PASTE:
            if (line) line->paste();
            if (multi) multi->paste();
            return 0;
        case WM_CLEAR:
            if (line) line->del();
            if (multi) multi->textCursor().removeSelectedText();
            return 0;
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            // A multi-line field that wants Return claims every key, so the dialog does not use
            // Return for its default button.
            if ((record->style & ES_MULTILINE) && (record->style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
            return code;
        }
        // The parent hears when the field gains and loses the focus, as dialogs that check a
        // value once the user leaves it rely on.
        case WM_SETFOCUS:
            // Sent straight from the message and not through a Qt signal, so it does not depend on
            // the widget's signals.
            Notify(record->handle, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            Notify(record->handle, EN_KILLFOCUS);
            return 0;
        default:
            return 0;
    }
}

// Answers list box and combo box messages through one ListAccess. The LB and CB forms of a message
// share a case wherever the answer is the same; the cases for one kind use that kind's pointer
// directly and must not be reached with the other.
LRESULT ListMessage(const std::shared_ptr<WindowRecord>& record, UINT message, WPARAM wparam, LPARAM lparam) {
    auto access = ListOf(record);
    if (!access) return LB_ERR;
    auto& a = *access;
    const bool combo = a.combo != nullptr;
    const bool sorted = combo ? (record->style & CBS_SORT) != 0 : (record->style & LBS_SORT) != 0;
    // Most messages carry an index in wparam, and the cast keeps -1 as -1. A few put a count or a
    // flag there instead, as their cases show.
    const int index = static_cast<int>(static_cast<std::intptr_t>(wparam));
    auto valid = [&](int i) { return i >= 0 && i < a.Count(); };
    // Nothing done by message is reported as a choice of the user. One of these two pointers is
    // null, which a QSignalBlocker accepts.
    const QSignalBlocker block_list(a.list);
    const QSignalBlocker block_combo(a.combo);
    switch (message) {
        case LB_ADDSTRING:
        case CB_ADDSTRING:
            // Adding obeys the sort style. Inserting at an index, below, does not, even in a
            // sorted list.
            return a.Insert(-1, ToQString(LParamText(lparam)), sorted);
        case LB_INSERTSTRING:
        case CB_INSERTSTRING:
            return a.Insert(index, ToQString(LParamText(lparam)), false);
        case LB_DELETESTRING:
        case CB_DELETESTRING:
            if (!valid(index)) return LB_ERR;
            a.Remove(index);
            // The answer is the number of items left, not the index removed.
            return a.Count();
        case LB_RESETCONTENT:
        case CB_RESETCONTENT:
            if (a.list) a.list->clear();
            if (a.combo) a.combo->clear();
            return 0;
        case LB_GETCOUNT:
        case CB_GETCOUNT:
            return a.Count();
        case LB_GETCURSEL:
            // In a single-selection list Qt can have a current row that is not selected, for
            // example after the selection was cleared. That counts as no selection. In the other
            // modes the current row is given as it is.
            return a.list->currentRow() >= 0 && (a.list->selectionMode() != QAbstractItemView::SingleSelection || a.list->currentItem()->isSelected())
                       ? a.list->currentRow()
                       : LB_ERR;
        case CB_GETCURSEL:
            return a.combo->currentIndex();
        case LB_SETCURSEL:
            // An index of -1 clears the selection. LB_ERR is the normal answer then and not a sign
            // of failure.
            if (index < 0) {
                a.list->clearSelection();
                a.list->setCurrentRow(-1);
                return LB_ERR;
            }
            if (!valid(index)) return LB_ERR;
            a.list->setCurrentRow(index);
            a.list->scrollToItem(a.list->item(index));
            return index;
        case CB_SETCURSEL:
            // Any index out of range clears the choice. A list box differs: there just a negative
            // one does so, and one too large changes nothing.
            if (!valid(index)) {
                a.combo->setCurrentIndex(-1);
                return CB_ERR;
            }
            a.combo->setCurrentIndex(index);
            return index;
        case LB_GETSEL:
            return valid(index) && a.list->item(index)->isSelected() ? 1 : 0;
        case LB_SETSEL: {
            // Here wparam is the new state and lparam the index, the reverse of most list
            // messages. An index of -1 applies the state to every item.
            const int target = static_cast<int>(lparam);
            if (target == -1) {
                for (int i = 0; i < a.Count(); ++i) a.list->item(i)->setSelected(wparam != 0);
                return 0;
            }
            if (!valid(target)) return LB_ERR;
            a.list->item(target)->setSelected(wparam != 0);
            return 0;
        }
        case LB_GETSELCOUNT:
            return static_cast<LRESULT>(a.list->selectedItems().size());
        case LB_GETSELITEMS: {
            auto* out = reinterpret_cast<int*>(lparam);
            int n = 0;
            // For this message wparam holds how many entries the caller's array has room for, so
            // index serves as the limit here and at most that many are written.
            for (int i = 0; i < a.Count() && n < index; ++i) {
                if (a.list->item(i)->isSelected()) out[n++] = i;
            }
            return n;
        }
        case LB_GETTEXT:
        case CB_GETLBTEXT: {
            if (!valid(index)) return LB_ERR;
            const std::string text = ToUtf8(a.Text(index));
            // The caller's buffer must hold the text and its terminator, since no size comes with
            // the message. ItemText asks for the length first for this reason.
            std::memcpy(reinterpret_cast<char*>(lparam), text.c_str(), text.size() + 1);
            return static_cast<LRESULT>(text.size());
        }
        case LB_GETTEXTLEN:
        case CB_GETLBTEXTLEN:
            // The length is in UTF-8 bytes, matching what LB_GETTEXT copies, and can be greater
            // than the number of characters.
            return valid(index) ? static_cast<LRESULT>(ToUtf8(a.Text(index)).size()) : LB_ERR;
        case LB_FINDSTRING:
        case CB_FINDSTRING:
            return a.Count() ? a.Find(index, ToQString(LParamText(lparam)), false) : LB_ERR;
        case LB_FINDSTRINGEXACT:
        case CB_FINDSTRINGEXACT:
            return a.Count() ? a.Find(index, ToQString(LParamText(lparam)), true) : LB_ERR;
        case LB_SELECTSTRING:
        case CB_SELECTSTRING: {
            const int found = a.Count() ? a.Find(index, ToQString(LParamText(lparam)), false) : LB_ERR;
            // Selects through the ordinary message, so scrolling the entry into view and blocking
            // signals happen in the same way.
            if (found >= 0) ListMessage(record, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(found), 0);
            return found;
        }
        case LB_GETITEMDATA:
        case CB_GETITEMDATA:
            // A stored value of all one bits looks the same as LB_ERR, so a caller that stores
            // such values has to check the index itself.
            return valid(index) ? static_cast<LRESULT>(a.Data(index).toULongLong()) : LB_ERR;
        case LB_SETITEMDATA:
        case CB_SETITEMDATA:
            if (!valid(index)) return LB_ERR;
            a.SetData(index, QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lparam)));
            return 0;
        case LB_GETTOPINDEX:
            // The first visible row is the one under a point just inside the top left corner. An
            // empty list has none there and gives 0.
            return a.list->indexAt(QPoint(1, 1)).isValid() ? a.list->indexAt(QPoint(1, 1)).row() : 0;
        case LB_SETTOPINDEX:
            if (!valid(index)) return LB_ERR;
            a.list->scrollToItem(a.list->item(index), QAbstractItemView::PositionAtTop);
            return 0;
        case LB_GETITEMRECT:
            if (!valid(index)) return LB_ERR;
            *reinterpret_cast<RECT*>(lparam) = fw::ui::ToRect(a.list->visualItemRect(a.list->item(index)));
            return 0;
        case LB_SETITEMHEIGHT:
            // The height is kept in the delegate for items measured later. The index in wparam is
            // not used: one height serves the whole list.
            if (auto* delegate = dynamic_cast<OwnerDrawDelegate*>(a.list->itemDelegate())) delegate->_height = static_cast<int>(lparam);
            // Items already present take the new height through their size hint, which a view
            // without the owner-draw delegate also obeys.
            for (int i = 0; i < a.Count(); ++i) a.list->item(i)->setSizeHint(QSize(0, static_cast<int>(lparam)));
            return 0;
        case LB_GETITEMHEIGHT:
            // An empty list has no item to measure, so the height is estimated from the font. A
            // negative index asks for the first item.
            return a.Count() ? a.list->visualItemRect(a.list->item(std::max(0, index))).height() : a.list->fontMetrics().height() + 4;
        case CB_SHOWDROPDOWN:
            if (wparam) {
                a.combo->showPopup();
            } else {
                a.combo->hidePopup();
            }
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return a.combo->view() && a.combo->view()->isVisible() ? TRUE : FALSE;
        case CB_LIMITTEXT:
            // A fixed drop-down list has no field to limit. A limit of 0 removes the limit.
            if (a.combo->lineEdit()) a.combo->lineEdit()->setMaxLength(wparam ? static_cast<int>(wparam) : 0x7FFFFFFE);
            return TRUE;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_SETFOCUS:
            Notify(record->handle, combo ? CBN_SETFOCUS : LBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            Notify(record->handle, combo ? CBN_KILLFOCUS : LBN_KILLFOCUS);
            return 0;
        default:
            return 0;
    }
}

// Serves the four controls that hold a position in a range. Each block asks whether the widget is
// its own kind, so the order of the blocks does not matter.
LRESULT RangeMessage(const std::shared_ptr<WindowRecord>& record, UINT message, WPARAM wparam, LPARAM lparam) {
    if (auto* slider = As<QSlider>(record)) {
        const QSignalBlocker block(slider);
        switch (message) {
            case TBM_GETPOS: return slider->value();
            case TBM_GETRANGEMIN: return slider->minimum();
            case TBM_GETRANGEMAX: return slider->maximum();
            case TBM_SETPOS: slider->setValue(static_cast<int>(lparam)); return 0;
            // Both bounds arrive as 16-bit halves of lparam. The cast to short brings back the
            // sign: 0xFFF6 becomes -10 and not 65526.
            case TBM_SETRANGE: slider->setRange(static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lparam))), static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lparam)))); return 0;
            case TBM_SETRANGEMIN: slider->setMinimum(static_cast<int>(lparam)); return 0;
            case TBM_SETRANGEMAX: slider->setMaximum(static_cast<int>(lparam)); return 0;
            // These two return the former size, so it is read before the new one is set.
            case TBM_SETPAGESIZE: { const int old = slider->pageStep(); slider->setPageStep(static_cast<int>(lparam)); return old; }
            case TBM_SETLINESIZE: { const int old = slider->singleStep(); slider->setSingleStep(static_cast<int>(lparam)); return old; }
            case TBM_SETTICFREQ: slider->setTickInterval(static_cast<int>(wparam)); return 0;
            case WM_GETDLGCODE: return DLGC_WANTARROWS;
            default: return 0;
        }
    }
    if (auto* bar = As<QProgressBar>(record)) {
        const int old = bar->value();
        switch (message) {
            case PBM_SETRANGE: {
                // The old range goes back packed in the same way as it came in, so the caller can
                // restore it with another PBM_SETRANGE.
                const int prev = MAKELONG(static_cast<WORD>(bar->minimum()), static_cast<WORD>(bar->maximum()));
                bar->setRange(static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lparam))), static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lparam))));
                return prev;
            }
            case PBM_SETRANGE32: bar->setRange(static_cast<int>(wparam), static_cast<int>(lparam)); return 0;
            // QProgressBar ignores a value outside its range, so the value is brought into the
            // range first and a bar asked for too much shows full.
            case PBM_SETPOS: bar->setValue(std::clamp(static_cast<int>(static_cast<std::intptr_t>(wparam)), bar->minimum(), bar->maximum())); return old;
            case PBM_DELTAPOS: bar->setValue(std::clamp(old + static_cast<int>(static_cast<std::intptr_t>(wparam)), bar->minimum(), bar->maximum())); return old;
            // The step is kept in the record's user_data, where 0 stands for the default of 10.
            case PBM_SETSTEP: { const int prev = static_cast<int>(record->user_data ? record->user_data : 10); record->user_data = static_cast<LONG_PTR>(wparam); return prev; }
            case PBM_STEPIT: {
                const int step = static_cast<int>(record->user_data ? record->user_data : 10);
                int next = old + step;
                // A step past the end starts again with what is left over: in 0 to 100, position
                // 95 with step 10 gives 105 and then 0 + 5 = 5.
                if (next > bar->maximum()) next = bar->minimum() + (next - bar->maximum());
                bar->setValue(next);
                return old;
            }
            case PBM_GETPOS: return old;
            default: return 0;
        }
    }
    // Position and range of a scroll bar have no messages here; CScrollBar works on the widget
    // itself.
    if (auto* scroll = As<QScrollBar>(record)) {
        const QSignalBlocker block(scroll);
        switch (message) {
            case WM_GETDLGCODE: return DLGC_WANTARROWS;
            default: return 0;
        }
    }
    if (auto* updown = As<UpDownWidget>(record)) {
        switch (message) {
            // Setting the position again after the bounds brings it into the new range and
            // refreshes the buddy's number.
            case UDM_SETRANGE32: updown->lower = static_cast<int>(wparam); updown->upper = static_cast<int>(lparam); updown->SetPos(updown->pos); return 0;
            case UDM_GETRANGE32:
                if (wparam) *reinterpret_cast<int*>(wparam) = updown->lower;
                if (lparam) *reinterpret_cast<int*>(lparam) = updown->upper;
                return 0;
            case UDM_SETPOS32: { const int old = updown->pos; updown->SetPos(static_cast<int>(lparam)); return old; }
            // The position here is always a valid number, so the error flag is cleared whenever
            // the caller passes one.
            case UDM_GETPOS32: if (lparam) *reinterpret_cast<BOOL*>(lparam) = FALSE; return updown->pos;
            case UDM_SETBUDDY: { const HWND old = updown->buddy; updown->buddy = reinterpret_cast<HWND>(wparam); return reinterpret_cast<LRESULT>(old); }
            default: return 0;
        }
    }
    return 0;
}

// Answers the tab messages. An index is tested against the present number of tabs before a tab is
// removed, selected or measured.
LRESULT TabMessage(const std::shared_ptr<WindowRecord>& record, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* tabs = As<QTabBar>(record);
    if (!tabs) return 0;
    // Tabs added, removed or selected by message send no TCN_SELCHANGE. Adding the first tab, for
    // one, would otherwise announce a change of page.
    const QSignalBlocker block(tabs);
    const int index = static_cast<int>(static_cast<std::intptr_t>(wparam));
    switch (message) {
        case TCM_GETITEMCOUNT: return tabs->count();
        case TCM_DELETEALLITEMS: while (tabs->count()) tabs->removeTab(0); return TRUE;
        case TCM_DELETEITEM: if (index < 0 || index >= tabs->count()) return FALSE; tabs->removeTab(index); return TRUE;
        case TCM_GETCURSEL: return tabs->currentIndex();
        // Returns the tab that was current before, or -1 when the index is out of range and
        // nothing changes.
        case TCM_SETCURSEL: { const int old = tabs->currentIndex(); if (index < 0 || index >= tabs->count()) return -1; tabs->setCurrentIndex(index); return old; }
        // lparam is the plain text of the tab and not an item structure. Qt appends the tab when
        // the index is out of range.
        case TCM_INSERTITEM: return tabs->insertTab(index, ToQString(LParamText(lparam)));
        case TCM_GETITEMRECT:
            if (index < 0 || index >= tabs->count() || !lparam) return FALSE;
            *reinterpret_cast<RECT*>(lparam) = fw::ui::ToRect(tabs->tabRect(index));
            return TRUE;
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        default: return 0;
    }
}

// Converts between a packed hot key, with the virtual key in the low byte and the HOTKEYF flags in
// the next, and Qt's key sequence.
LRESULT HotKeyMessage(const std::shared_ptr<WindowRecord>& record, UINT message, WPARAM wparam, LPARAM) {
    auto* edit = As<QKeySequenceEdit>(record);
    if (!edit) return 0;
    switch (message) {
        case HKM_SETHOTKEY: {
            const QSignalBlocker block(edit);
            const UINT vk = LOBYTE(wparam);
            const UINT modifiers = (wparam >> 8) & 0xFF;
            const int key = fw::ui::QtKeyOf(vk);
            // A key with no counterpart in Qt, or 0, empties the field.
            if (!key) {
                edit->clear();
                return 0;
            }
            // Qt holds a key and its modifiers in one integer, so the flags are combined into the
            // key code.
            int combined = key;
            if (modifiers & HOTKEYF_SHIFT) combined |= Qt::SHIFT;
            if (modifiers & HOTKEYF_CONTROL) combined |= Qt::CTRL;
            if (modifiers & HOTKEYF_ALT) combined |= Qt::ALT;
            edit->setKeySequence(QKeySequence(combined));
            return 0;
        }
        case HKM_GETHOTKEY: {
            const QKeySequence sequence = edit->keySequence();
            // An empty field gives 0, which callers take as no hot key.
            if (sequence.isEmpty()) return 0;
            // The field holds one combination at most, as the keySequenceChanged handler cuts
            // longer input, so the first entry is the whole hot key.
            const QKeyCombination combination = sequence[0];
            const UINT vk = fw::ui::VirtualKeyOf(combination.key(), combination.keyboardModifiers(), 0);
            WORD modifiers = 0;
            if (combination.keyboardModifiers() & Qt::ShiftModifier) modifiers |= HOTKEYF_SHIFT;
            if (combination.keyboardModifiers() & Qt::ControlModifier) modifiers |= HOTKEYF_CONTROL;
            if (combination.keyboardModifiers() & Qt::AltModifier) modifiers |= HOTKEYF_ALT;
            // A key without a virtual key code gives 0 and drops its modifiers, so the answer
            // never holds modifiers alone.
            return vk ? MAKEWORD(static_cast<BYTE>(vk), static_cast<BYTE>(modifiers)) : 0;
        }
        case WM_GETDLGCODE:
            return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTALLKEYS;
        default:
            return 0;
    }
}

// The handle is recorded first, so WM_GETFONT returns it even when the widget cannot take the
// font. The font is then converted from its LOGFONT description.
void ApplyFont(const std::shared_ptr<WindowRecord>& record, HFONT font) {
    record->font = font;
    if (!record->widget || !font) return;
    LOGFONT lf;
    if (!::GetObject(font, sizeof(LOGFONT), &lf)) return;
    record->widget->setFont(fw::ui::InterfaceFont(lf));
}


// --- List views ---------------------------------------------------------------------------

constexpr int kImageRole = Qt::UserRole + 3;

// Turns an icon's pixels into an image, or an empty image when they cannot be read.
QImage PictureImage(HICON picture) {
    int w = 0, h = 0;
    std::vector<std::uint32_t> argb;
    if (!GetIconPixels(picture, &w, &h, &argb)) return {};
    // A QImage made this way only refers to the pixels. The copy gives it its own, as the vector
    // is gone when the function returns.
    return QImage(reinterpret_cast<const uchar*>(argb.data()), w, h, w * 4, QImage::Format_ARGB32).copy();
}

// Translates Qt's item state into the CDIS flags that the custom-draw notices carry.
UINT CustomDrawState(const QStyleOptionViewItem& option) {
    UINT state = 0;
    if (option.state & QStyle::State_Selected) state |= CDIS_SELECTED;
    if (option.state & QStyle::State_HasFocus) state |= CDIS_FOCUS;
    if (option.state & QStyle::State_MouseOver) state |= CDIS_HOT;
    if (!(option.state & QStyle::State_Enabled)) state |= CDIS_DISABLED;
    return state;
}

// A list view. Its parent is asked before each paint (NM_CUSTOMDRAW); when it asks for item
// notices, each item is offered before it is drawn, and may be drawn by the parent itself. The
// items live in the report rows; the icon, small-icon and list modes show the same items and
// selection through a flowing view laid over the rows.
class ListViewWidget : public QTreeWidget {
public:
    ListViewWidget(HWND hwnd, QWidget* parent) : QTreeWidget(parent), _hwnd(hwnd) {}

    HWND Handle() const { return _hwnd; }
    // Indexed by the LVSIL values, normal, small and state. The list keeps handles only;
    // LVM_SETIMAGELIST gives the former one back to the caller.
    HIMAGELIST images[3] = {};
    // When set, this view lies over the rows and receives paint, keys and mouse. The items still
    // belong to the tree widget under it.
    QListView* flow = nullptr;  // null in report mode
    bool large_icons = false;   // icon mode: the normal image list, labels under the pictures
    // The parent's answer for the paint under way. The delegate reads it for each cell to know
    // whether items are to be announced.
    LRESULT paint_answer = CDRF_DODEFAULT;
    // This paint's answers for each row: the flags and the colours the parent chose.
    struct RowAnswer {
        LRESULT flags = CDRF_DODEFAULT;
        COLORREF text = CLR_DEFAULT, back = CLR_DEFAULT;
    };
    // Filled while the first column is painted and used by the row's other columns. Paint empties
    // it, so an answer lasts for one paint.
    std::map<int, RowAnswer> rows;
    // It must have one entry per row in the same order, so inserting and deleting an item change
    // it too. Otherwise the next selection change would be reported for the wrong rows.
    std::vector<bool> selected;  // the states last reported, to tell the parent what changed

    // The header is the start of the whole custom-draw structure, so the parent can reach the rest
    // from it and its changes to the colours are there when the call returns.
    LRESULT Ask(NMLVCUSTOMDRAW* draw) { return NotifyHeader(_hwnd, NM_CUSTOMDRAW, &draw->nmcd.hdr); }

    // The view that shows the items: the flowing one, or the rows themselves.
    QAbstractItemView* Shown() { return flow ? static_cast<QAbstractItemView*>(flow) : this; }
    // The image list whose pictures the items show.
    HIMAGELIST Pictures() const {
        const int first = large_icons ? LVSIL_NORMAL : LVSIL_SMALL, second = large_icons ? LVSIL_SMALL : LVSIL_NORMAL;
        // When the list preferred for the mode was never set, the other one is used, so one image
        // list is enough for every mode.
        return images[first] ? images[first] : images[second];
    }
    // Icon cells are wide enough for a picture and two lines of label.
    void FitGrid() {
        if (!flow || !large_icons) return;
        // The size assumed until an image list is set.
        int cx = 32, cy = 32;
        if (CImageList* list = CImageList::FromHandle(images[LVSIL_NORMAL])) list->GetIconSize(&cx, &cy);
        const int line = flow->fontMetrics().height();
        // With 32 by 32 pictures and a line of 16 pixels a cell is max(56, 76) = 76 wide and 32 +
        // 32 + 10 = 74 high. The minimum width leaves room for a label under a small picture.
        flow->setGridSize(QSize(std::max(cx + 24, 76), cy + 2 * line + 10));
    }

    // What both views do with their paint, keys and mouse; `base` runs the view's own handling.
    template <class Base>
    void Paint(QWidget* port, Base base) {
        // Old answers go before the parent is asked, so a row cannot be drawn with colours from an
        // earlier paint.
        rows.clear();
        NMLVCUSTOMDRAW draw;
        draw.nmcd.dwDrawStage = CDDS_PREPAINT;
        draw.nmcd.rc = fw::ui::ToRect(port->rect());
        paint_answer = Ask(&draw);
        // A parent that skips the default has painted the list itself: neither the items nor the
        // notice after painting follow.
        if (paint_answer & CDRF_SKIPDEFAULT) return;
        base();
        // The second notice is sent just to a parent that asked for it in its first answer.
        if (paint_answer & CDRF_NOTIFYPOSTPAINT) {
            draw.nmcd.dwDrawStage = CDDS_POSTPAINT;
            Ask(&draw);
        }
    }
    template <class Base>
    void Key(QKeyEvent* event, Base base) {
        NMLVKEYDOWN key;
        key.wVKey = static_cast<WORD>(fw::ui::VirtualKeyOf(event->key(), event->modifiers(), event->nativeVirtualKey()));
        // The parent hears of the key before the view acts on it, so its handler still sees the
        // old selection. Its answer does not stop the key.
        NotifyHeader(_hwnd, LVN_KEYDOWN, &key.hdr);
        base();
    }
    template <class Base>
    void Press(QAbstractItemView* view, QMouseEvent* event, Base base) {
        _press = event->position().toPoint();
        // The item under the pointer is noted before the view handles the press, as that may
        // scroll or change the selection. A press on empty space gives -1.
        const QModelIndex at = view->indexAt(_press);
        _drag_item = at.isValid() ? at.row() : -1;
        base();
        NMLISTVIEW nm;
        nm.iItem = _drag_item;
        nm.ptAction = POINT{_press.x(), _press.y()};
        // Sent after the view's own handling, so the parent finds the clicked item already
        // selected. It comes with the press and not with the release.
        NotifyHeader(_hwnd, event->button() == Qt::RightButton ? NM_RCLICK : NM_CLICK, &nm.hdr);
    }
    template <class Base>
    void Move(QMouseEvent* event, Base base) {
        const QPoint at = event->position().toPoint();
        // A drag needs the left button held, a press that began on an item, and movement beyond
        // the system's drag distance in either direction. A small tremble of the hand stays a
        // click.
        if ((event->buttons() & Qt::LeftButton) && _drag_item >= 0 &&
            (std::abs(at.x() - _press.x()) > ::GetSystemMetrics(SM_CXDRAG) ||
             std::abs(at.y() - _press.y()) > ::GetSystemMetrics(SM_CYDRAG))) {
            // The parent starts the drag itself; the list only says that one began.
            NMLISTVIEW nm;
            // Taking the item away makes this the one drag notice for this press; every further
            // move would send another otherwise. The point reported is where the press began.
            nm.iItem = std::exchange(_drag_item, -1);
            nm.ptAction = POINT{_press.x(), _press.y()};
            NotifyHeader(_hwnd, LVN_BEGINDRAG, &nm.hdr);
            return;
        }
        base();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        Paint(viewport(), [&] { QTreeWidget::paintEvent(event); });
    }
    void keyPressEvent(QKeyEvent* event) override {
        Key(event, [&] { QTreeWidget::keyPressEvent(event); });
    }
    void mousePressEvent(QMouseEvent* event) override {
        Press(this, event, [&] { QTreeWidget::mousePressEvent(event); });
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        Move(event, [&] { QTreeWidget::mouseMoveEvent(event); });
    }
    void resizeEvent(QResizeEvent* event) override {
        QTreeWidget::resizeEvent(event);
        // The flowing view is a plain child that no layout manages, so it has to follow the list's
        // size here.
        Settle();
    }
    void showEvent(QShowEvent* event) override {
        QTreeWidget::showEvent(event);
        Settle();
    }

public:
    // The flowing view covers the list and has its items laid out for its present size.
    void Settle() {
        if (!flow) return;
        // The geometry is set only when it differs, as setting it causes further layout work in
        // the view.
        if (flow->geometry() != rect()) flow->setGeometry(rect());
        // Qt puts off laying out the items. Doing it now makes item rectangles and hit tests right
        // straight away.
        flow->doItemsLayout();
    }

private:
    HWND _hwnd;
    QPoint _press;
    int _drag_item = -1;
};

// The icon, small-icon and list modes: the rows' items flowing in a grid over the rows.
class ListFlowView : public QListView {
public:
    // The view is a child of the list widget, which therefore outlives it, so the plain pointer
    // stays valid. Each handler goes through the list's shared ones, so the parent gets the same
    // notices in every mode.
    explicit ListFlowView(ListViewWidget* list) : QListView(list), _list(list) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        _list->Paint(viewport(), [&] { QListView::paintEvent(event); });
    }
    void keyPressEvent(QKeyEvent* event) override {
        _list->Key(event, [&] { QListView::keyPressEvent(event); });
    }
    void mousePressEvent(QMouseEvent* event) override {
        _list->Press(this, event, [&] { QListView::mousePressEvent(event); });
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        _list->Move(event, [&] { QListView::mouseMoveEvent(event); });
    }

private:
    ListViewWidget* _list;
};

// Paints the cells of a list view and runs the item stages of custom drawing: an item notice at
// column 0, notices for single cells on request, and one after the last column. The flowing view
// uses the same delegate, where an item has a single cell.
class ListViewDelegate : public QStyledItemDelegate {
public:
    explicit ListViewDelegate(ListViewWidget* view) : QStyledItemDelegate(view), _view(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem shown(option);
        const int row = index.row(), column = index.column();
        // Data and picture belong to the whole item and are stored in column 0, so the other
        // columns look there.
        const LPARAM data = static_cast<LPARAM>(index.siblingAtColumn(0).data(kItemDataRole).toULongLong());
        if (_view->paint_answer & CDRF_NOTIFYITEMDRAW) {
            // Indexing creates an entry with default answers when the row has none, so a cell
            // drawn without column 0 before it gets the ordinary look.
            auto& answer = _view->rows[row];
            // The parent is asked once for the whole row, when its first cell is drawn. The row's
            // other cells use the stored answer.
            if (column == 0) {
                NMLVCUSTOMDRAW draw;
                draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
                draw.nmcd.dwItemSpec = static_cast<std::uintptr_t>(row);
                draw.nmcd.uItemState = CustomDrawState(option);
                draw.nmcd.lItemlParam = data;
                // The parent sees and draws in the control's client coordinates, header included.
                const QRect whole = RowRect(option.rect);
                // The painter works in the viewport's coordinates and the parent in the control's.
                // With a header 24 pixels high a row at 0 is at 24 for the parent.
                const QRect client = whole.translated(_view->Shown()->viewport()->mapTo(_view, QPoint(0, 0)));
                draw.nmcd.rc = fw::ui::ToRect(client);
                auto record = Find(_view->Handle());
                std::unique_ptr<CDC> dc;
                if (record) {
                    // The owner draws on the surface and not on the screen. The area is cleared
                    // first, so nothing is left there from another row or an earlier paint.
                    fw::ui::FitSurface(*record, _view->size());
                    QPainter clear(&record->surface);
                    clear.setCompositionMode(QPainter::CompositionMode_Source);
                    clear.fillRect(client, Qt::transparent);
                    // Ended by hand, since the DC made next draws on the same image.
                    clear.end();
                    dc = fw::ui::MakeItemDC(_view->Handle(), client);
                    draw.nmcd.hdc = dc->m_hDC;
                }
                // The parent may change the colours in the structure while it handles the notice,
                // so they are read from it afterwards.
                answer.flags = _view->Ask(&draw);
                answer.text = draw.clrText;
                answer.back = draw.clrTextBk;
                dc.reset();
                // The parent drew the row itself, and its picture is copied over the row's full
                // width. Otherwise what it drew on the surface is not shown.
                if ((answer.flags & CDRF_SKIPDEFAULT) && record) painter->drawImage(whole, record->surface, client);
            }
            // This also ends the painting of the row's other cells, which would cover what the
            // parent drew.
            if (answer.flags & CDRF_SKIPDEFAULT) return;
            COLORREF text = answer.text, back = answer.back;
            if (answer.flags & CDRF_NOTIFYSUBITEMDRAW) {
                NMLVCUSTOMDRAW draw;
                draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
                draw.nmcd.dwItemSpec = static_cast<std::uintptr_t>(row);
                draw.nmcd.uItemState = CustomDrawState(option);
                draw.nmcd.lItemlParam = data;
                draw.nmcd.rc = fw::ui::ToRect(option.rect);
                draw.iSubItem = column;
                // A cell starts with the colours chosen for its row, so a parent that changes just
                // one cell leaves the others as they were.
                draw.clrText = text;
                draw.clrTextBk = back;
                if (_view->Ask(&draw) & CDRF_SKIPDEFAULT) return;
                text = draw.clrText;
                back = draw.clrTextBk;
            }
            // Neither of these two values is a colour to paint: the cell keeps its ordinary
            // background.
            if (back != CLR_DEFAULT && back != CLR_NONE) painter->fillRect(option.rect, fw::ui::ToQColor(back));
            if (text != CLR_DEFAULT) {
                shown.palette.setColor(QPalette::Text, fw::ui::ToQColor(text));
                // Set for selected text as well, so the parent's colour holds when the item is
                // selected.
                shown.palette.setColor(QPalette::HighlightedText, fw::ui::ToQColor(text));
            }
        }
        QStyledItemDelegate::paint(painter, shown, index);
        const int last = std::max(1, _view->columnCount()) - 1;
        // The notice after the item waits for the last column, when every cell is on the screen.
        // Without columns the count is taken as one, so the first is also the last.
        if (column == last && (_view->paint_answer & CDRF_NOTIFYITEMDRAW) && (_view->rows[row].flags & CDRF_NOTIFYPOSTPAINT)) {
            NMLVCUSTOMDRAW draw;
            draw.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
            draw.nmcd.dwItemSpec = static_cast<std::uintptr_t>(row);
            draw.nmcd.lItemlParam = data;
            draw.nmcd.rc = fw::ui::ToRect(RowRect(option.rect));
            _view->Ask(&draw);
        }
    }

protected:
    // Puts the item's picture into the style options, from where Qt both measures and draws it.
    // The picture is looked up by index each time, so a changed image list shows at the next
    // paint.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() != 0) return;
        // An item that was never given an image has -1, which stands for no picture.
        const int image = index.data(kImageRole).isValid() ? index.data(kImageRole).toInt() : -1;
        const HICON picture = fw::ui::ImageListPicture(_view->Pictures(), image);
        if (!picture) return;
        const QImage shown = PictureImage(picture);
        option->icon = QIcon(QPixmap::fromImage(shown));
        option->decorationSize = shown.size();
        // Without this flag the style leaves the icon out even though it is set.
        option->features |= QStyleOptionViewItem::HasDecoration;
    }

private:
    // A report row spans the view; a flowing item is its own cell.
    QRect RowRect(const QRect& cell) const {
        return _view->flow ? cell : QRect(0, cell.top(), _view->viewport()->width(), cell.height());
    }
    ListViewWidget* _view;
};

// Builds the list view. The tree widget holds the items in every mode; for the modes other than
// report a ListFlowView is laid over it and shares its model, selection and delegate.
QWidget* MakeListView(HWND hwnd, DWORD style, QWidget* parent) {
    auto* t = new ListViewWidget(hwnd, parent);
    t->setItemDelegate(new ListViewDelegate(t));
    t->setRootIsDecorated(false);
    t->setUniformRowHeights(true);
    // Column headings belong to the report mode alone and can be turned off there by style.
    t->setHeaderHidden((style & LVS_NOCOLUMNHEADER) != 0 || (style & LVS_TYPEMASK) != LVS_REPORT);
    t->setColumnCount(1);
    t->setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    t->header()->setSectionsClickable(!(style & LVS_NOSORTHEADER));
    if (const DWORD mode = style & LVS_TYPEMASK; mode != LVS_REPORT) {
        auto* flow = new ListFlowView(t);
        // The model comes before the selection model, since setting a model gives the view a new
        // selection of its own.
        flow->setModel(t->model());
        // With one selection for both views, a click in the flowing view also updates the tree
        // items that the messages read.
        flow->setSelectionModel(t->selectionModel());
        flow->setItemDelegate(t->itemDelegate());
        flow->setSelectionMode(t->selectionMode());
        flow->setResizeMode(QListView::Adjust);
        flow->setWrapping(true);
        flow->setMovement(QListView::Static);
        flow->setFrameShape(t->frameShape());
        if (mode == LVS_ICON) {
            t->large_icons = true;
            flow->setViewMode(QListView::IconMode);
            flow->setWordWrap(true);
            flow->setTextElideMode(Qt::ElideRight);
            flow->setSpacing(0);
        } else {
            flow->setViewMode(QListView::ListMode);
            flow->setFlow(mode == LVS_LIST ? QListView::TopToBottom : QListView::LeftToRight);
        }
        flow->setGeometry(t->rect());
        // The rows under it hold the items but are never drawn.
        t->viewport()->hide();
        // Focus given to the list goes to the view the user sees, so the keys arrive there.
        t->setFocusProxy(flow);
        t->flow = flow;
        // Called after the flow pointer and the icon flag are set, as it does nothing without
        // them.
        t->FitGrid();
        // The covered rows get no mouse events, so the double click has to come from this view.
        // The tree's own signal is connected further down for the report mode.
        QObject::connect(flow, &QListView::doubleClicked, [hwnd](const QModelIndex& index) {
            NMLISTVIEW nm;
            nm.iItem = index.row();
            NotifyHeader(hwnd, NM_DBLCLK, &nm.hdr);
        });
    }
    QObject::connect(t->header(), &QHeaderView::sectionClicked, [hwnd](int column) {
        NMLISTVIEW nm;
        // No item is involved in a click on a heading; the column is in iSubItem.
        nm.iItem = -1;
        nm.iSubItem = column;
        NotifyHeader(hwnd, LVN_COLUMNCLICK, &nm.hdr);
    });
    QObject::connect(t, &QTreeWidget::itemSelectionChanged, [hwnd, t] {
        // One notice for each item whose selection changed, as the parent keeps its own copy.
        const int count = t->topLevelItemCount();
        // Rows not yet known here count as not selected, so a newly selected one is reported as a
        // change.
        t->selected.resize(static_cast<std::size_t>(count), false);
        for (int i = 0; i < count; ++i) {
            const bool now = t->topLevelItem(i)->isSelected();
            // Qt says only that the selection changed, so each row is compared with what was last
            // reported. Moving the selection from row 2 to row 5 gives two notices, one for each.
            if (now == t->selected[static_cast<std::size_t>(i)]) continue;
            // Stored before the notice goes out, so a handler that changes the selection again
            // does not get this change twice.
            t->selected[static_cast<std::size_t>(i)] = now;
            NMLISTVIEW nm;
            nm.iItem = i;
            nm.uChanged = LVIF_STATE;
            nm.uOldState = now ? 0 : LVIS_SELECTED;
            nm.uNewState = now ? LVIS_SELECTED : 0;
            nm.lParam = static_cast<LPARAM>(t->topLevelItem(i)->data(0, kItemDataRole).toULongLong());
            NotifyHeader(hwnd, LVN_ITEMCHANGED, &nm.hdr);
            // The parent's handler may destroy the list. The handle is tested before the widget is
            // touched again.
            if (!IsWindow(hwnd)) return;
        }
    });
    QObject::connect(t, &QTreeWidget::itemDoubleClicked, [hwnd, t](QTreeWidgetItem* item, int) {
        NMLISTVIEW nm;
        nm.iItem = t->indexOfTopLevelItem(item);
        NotifyHeader(hwnd, NM_DBLCLK, &nm.hdr);
    });
    return t;
}

// Answers the list-view messages. Items are always read and changed in the tree widget, while
// questions about places go to the view on show. An index out of range gives a null item and a
// failure answer.
LRESULT ListViewMessage(const std::shared_ptr<WindowRecord>& record, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* t = As<ListViewWidget>(record);
    if (!t) return 0;
    const HWND hwnd = t->Handle();
    const int count = t->topLevelItemCount();
    // Checked against the number of items at the start of the message. A negative index gives null
    // as well.
    auto item_at = [&](WPARAM index) -> QTreeWidgetItem* {
        const auto i = static_cast<int>(static_cast<std::intptr_t>(index));
        return i >= 0 && i < count ? t->topLevelItem(i) : nullptr;
    };
    auto data_of = [](QTreeWidgetItem* item) { return static_cast<LPARAM>(item->data(0, kItemDataRole).toULongLong()); };
    auto set_state = [&](QTreeWidgetItem* item, UINT state, UINT mask) {
        if (mask & LVIS_SELECTED) item->setSelected((state & LVIS_SELECTED) != 0);
        // NoUpdate moves the focus without touching the selection, so the two states can be set
        // apart from each other.
        if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) t->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    };
    auto state_of = [&](QTreeWidgetItem* item) {
        UINT state = item->isSelected() ? LVIS_SELECTED : 0;
        if (t->currentItem() == item) state |= LVIS_FOCUSED;
        return state;
    };
    // Copies into the item just the fields named in the mask. Image, data and state belong to the
    // item as a whole and are taken for column 0 only; a column that does not exist is refused.
    auto apply = [&](QTreeWidgetItem* item, const LVITEM& lv) -> bool {
        if (lv.iSubItem < 0 || lv.iSubItem >= std::max(1, t->columnCount())) return false;
        if ((lv.mask & LVIF_TEXT) && lv.pszText) item->setText(lv.iSubItem, ToQString(lv.pszText));
        if (lv.iSubItem == 0) {
            if (lv.mask & LVIF_IMAGE) item->setData(0, kImageRole, lv.iImage);
            if (lv.mask & LVIF_PARAM) item->setData(0, kItemDataRole, QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lv.lParam)));
            // The state comes last. Selecting the item can send LVN_ITEMCHANGED at once, and that
            // notice carries the item data, which must be stored by then.
            if (lv.mask & LVIF_STATE) set_state(item, lv.state, lv.stateMask);
        }
        return true;
    };
    // Rectangles in the control's own client coordinates, as its parent sees the control.
    QAbstractItemView* shown = t->Shown();
    // The flowing view lays its items out late; questions about places need the layout now.
    if (message == LVM_GETITEMRECT || message == LVM_HITTEST || message == LVM_ENSUREVISIBLE) t->Settle();
    auto to_client = [&](QRect r) { return fw::ui::ToRect(r.translated(shown->viewport()->mapTo(t, QPoint(0, 0)))); };
    switch (message) {
        case LVM_GETITEMCOUNT: return count;
        case LVM_INSERTCOLUMN: {
            const auto* column = reinterpret_cast<const LVCOLUMN*>(lparam);
            if (!column) return -1;
            // A new list has one unnamed column until its first is inserted.
            const bool first = !t->property("fw_columns").toBool();
            // Qt does not allow a tree widget without a useful first column, so the unnamed one
            // counts as none: the first insertion takes it over, with the texts already in it.
            const int columns = first ? 0 : t->columnCount();
            const int index = std::clamp(static_cast<int>(wparam), 0, columns);
            QStringList labels;
            // The labels are collected before the number of columns changes, and the new one is
            // then put in its place among them.
            for (int i = 0; i < columns; ++i) labels << t->headerItem()->text(i);
            labels.insert(index, (column->mask & LVCF_TEXT) && column->pszText ? ToQString(column->pszText) : QString());
            t->setProperty("fw_columns", true);
            t->setColumnCount(columns + 1);
            t->setHeaderLabels(labels);
            for (int r = 0; r < count; ++r) {
                QTreeWidgetItem* item = t->topLevelItem(r);
                // Qt adds the new column at the right, so the texts are moved by hand, from the
                // right so that none is overwritten. Inserting at 1 with two columns copies 1 to 2
                // and then empties 1.
                for (int c = columns; c > index; --c) item->setText(c, item->text(c - 1));
                if (!first) item->setText(index, QString());
            }
            // Just the alignment bits of the format are used. A column without a format is aligned
            // left.
            const int align = (column->mask & LVCF_FMT) ? column->fmt & 0x3 : LVCFMT_LEFT;
            t->headerItem()->setTextAlignment(index, align == LVCFMT_RIGHT ? Qt::AlignRight : align == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft);
            if ((column->mask & LVCF_WIDTH) && column->cx > 0) t->setColumnWidth(index, column->cx);
            return index;
        }
        case LVM_DELETECOLUMN: {
            const int index = static_cast<int>(wparam);
            // The last remaining column cannot be removed.
            if (index < 0 || index >= t->columnCount() || t->columnCount() == 1) return FALSE;
            QStringList labels;
            for (int i = 0; i < t->columnCount(); ++i)
                if (i != index) labels << t->headerItem()->text(i);
            for (int r = 0; r < count; ++r) {
                QTreeWidgetItem* item = t->topLevelItem(r);
                // The texts to the right move one place left before the count shrinks, since Qt
                // drops the last column and not the one asked for.
                for (int c = index; c + 1 < t->columnCount(); ++c) item->setText(c, item->text(c + 1));
            }
            t->setColumnCount(t->columnCount() - 1);
            t->setHeaderLabels(labels);
            return TRUE;
        }
        case LVM_GETCOLUMNWIDTH: return static_cast<int>(wparam) < t->columnCount() ? t->columnWidth(static_cast<int>(wparam)) : 0;
        case LVM_SETCOLUMNWIDTH:
            if (static_cast<int>(wparam) >= t->columnCount()) return FALSE;
            t->setColumnWidth(static_cast<int>(wparam), static_cast<int>(lparam));
            return TRUE;
        case LVM_INSERTITEM: {
            const auto* lv = reinterpret_cast<const LVITEM*>(lparam);
            // A new item is described by its first column; the others are filled in afterwards.
            if (!lv || lv->iSubItem != 0) return -1;
            int index = std::clamp(lv->iItem, 0, count);
            const QString text = (lv->mask & LVIF_TEXT) && lv->pszText ? ToQString(lv->pszText) : QString();
            // A sorted list ignores the requested index and puts the item after every text that is
            // smaller or equal, ignoring case.
            if (record->style & LVS_SORTASCENDING) {
                index = 0;
                while (index < count && QString::compare(t->topLevelItem(index)->text(0), text, Qt::CaseInsensitive) <= 0) ++index;
            }
            auto* item = new QTreeWidgetItem;
            {
                // A state given with the item could select it and start the selection handler
                // before the list of reported states has its row. Blocked signals prevent that.
                const QSignalBlocker block(t);
                t->insertTopLevelItem(index, item);
                apply(item, *lv);
            }
            // Puts the new row into the reported states at the same place and with its present
            // state, so the rows below keep theirs. The position is limited because the vector may
            // be shorter than the list.
            t->selected.insert(t->selected.begin() + std::min<std::ptrdiff_t>(index, std::ssize(t->selected)), item->isSelected());
            NMLISTVIEW nm;
            nm.iItem = index;
            // Sent when the item is complete, so the parent can read or change it from its
            // handler.
            NotifyHeader(hwnd, LVN_INSERTITEM, &nm.hdr);
            return index;
        }
        case LVM_SETITEM: {
            const auto* lv = reinterpret_cast<const LVITEM*>(lparam);
            QTreeWidgetItem* item = lv ? item_at(static_cast<WPARAM>(lv->iItem)) : nullptr;
            if (!item) return FALSE;
            t->viewport()->update();
            return apply(item, *lv);
        }
        case LVM_GETITEM: {
            auto* lv = reinterpret_cast<LVITEM*>(lparam);
            QTreeWidgetItem* item = lv ? item_at(static_cast<WPARAM>(lv->iItem)) : nullptr;
            if (!item || lv->iSubItem < 0 || lv->iSubItem >= std::max(1, t->columnCount())) return FALSE;
            // The caller's buffer size is made at least 0, so a negative one copies nothing.
            if (lv->mask & LVIF_TEXT) CopyText(item->text(lv->iSubItem), static_cast<WPARAM>(std::max(0, lv->cchTextMax)), reinterpret_cast<LPARAM>(lv->pszText));
            if (lv->mask & LVIF_IMAGE) lv->iImage = item->data(0, kImageRole).isValid() ? item->data(0, kImageRole).toInt() : -1;
            if (lv->mask & LVIF_PARAM) lv->lParam = data_of(item);
            // Only the states named in stateMask are reported; the others read as 0.
            if (lv->mask & LVIF_STATE) lv->state = state_of(item) & lv->stateMask;
            return TRUE;
        }
        case LVM_SETITEMTEXT: {
            const auto* lv = reinterpret_cast<const LVITEM*>(lparam);
            QTreeWidgetItem* item = item_at(wparam);
            if (!item || !lv || lv->iSubItem < 0 || lv->iSubItem >= std::max(1, t->columnCount())) return FALSE;
            item->setText(lv->iSubItem, ToQString(lv->pszText ? lv->pszText : ""));
            return TRUE;
        }
        case LVM_GETITEMTEXT: {
            auto* lv = reinterpret_cast<LVITEM*>(lparam);
            QTreeWidgetItem* item = item_at(wparam);
            if (!item || !lv || lv->iSubItem < 0 || lv->iSubItem >= std::max(1, t->columnCount())) return 0;
            return CopyText(item->text(lv->iSubItem), static_cast<WPARAM>(std::max(0, lv->cchTextMax)), reinterpret_cast<LPARAM>(lv->pszText));
        }
        case LVM_DELETEITEM: {
            QTreeWidgetItem* item = item_at(wparam);
            if (!item) return FALSE;
            NMLISTVIEW nm;
            nm.iItem = static_cast<int>(wparam);
            nm.lParam = data_of(item);
            // The parent is told while the item still exists, with its data at hand, so it can
            // release what the data refers to.
            NotifyHeader(hwnd, LVN_DELETEITEM, &nm.hdr);
            // Looked up again, since the handler may have changed the list. An item that is no
            // longer there ends the message.
            const int index = t->indexOfTopLevelItem(item);
            if (index < 0) return FALSE;
            // The reported states lose the same row, or every later row would be compared with its
            // neighbour's state.
            if (index < std::ssize(t->selected)) t->selected.erase(t->selected.begin() + index);
            const QSignalBlocker block(t);
            delete t->takeTopLevelItem(index);
            return TRUE;
        }
        case LVM_DELETEALLITEMS: {
            NMLISTVIEW nm;
            nm.iItem = -1;
            // An answer of TRUE asks for no notice of each item.
            if (!NotifyHeader(hwnd, LVN_DELETEALLITEMS, &nm.hdr)) {
                for (int i = 0; i < count; ++i) {
                    NMLISTVIEW each;
                    each.iItem = i;
                    each.lParam = data_of(t->topLevelItem(i));
                    // Each item is announced before any is removed, so the indices and data in
                    // these notices still fit the list.
                    NotifyHeader(hwnd, LVN_DELETEITEM, &each.hdr);
                }
            }
            const QSignalBlocker block(t);
            t->clear();
            t->selected.clear();
            return TRUE;
        }
        case LVM_SETITEMSTATE: {
            const auto* lv = reinterpret_cast<const LVITEM*>(lparam);
            if (!lv) return FALSE;
            // An index of -1 means every item, as when all are selected or cleared at once.
            if (static_cast<std::intptr_t>(wparam) == -1) {
                for (int i = 0; i < count; ++i) set_state(t->topLevelItem(i), lv->state, lv->stateMask);
                return TRUE;
            }
            QTreeWidgetItem* item = item_at(wparam);
            if (!item) return FALSE;
            set_state(item, lv->state, lv->stateMask);
            return TRUE;
        }
        case LVM_GETITEMSTATE: {
            QTreeWidgetItem* item = item_at(wparam);
            return item ? state_of(item) & static_cast<UINT>(lparam) : 0;
        }
        case LVM_GETNEXTITEM: {
            const int start = static_cast<int>(static_cast<std::intptr_t>(wparam));
            const UINT flags = static_cast<UINT>(lparam);
            // The search begins after the given item, so -1 starts at the first and passing the
            // last result walks through all matches.
            for (int i = std::max(-1, start) + 1; i < count; ++i) {
                const UINT state = state_of(t->topLevelItem(i));
                // An item must meet every condition asked for; with no flags the next item is
                // returned.
                if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED)) continue;
                if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)) continue;
                return i;
            }
            return -1;
        }
        case LVM_GETSELECTEDCOUNT: return static_cast<LRESULT>(t->selectedItems().size());
        // The anchor of keyboard and shift-click selection: kept, not shown.
        case LVM_GETSELECTIONMARK: {
            const QVariant mark = t->property("fwSelectionMark");
            return mark.isValid() ? mark.toInt() : -1;
        }
        case LVM_SETSELECTIONMARK: {
            const QVariant mark = t->property("fwSelectionMark");
            t->setProperty("fwSelectionMark", static_cast<int>(lparam));
            return mark.isValid() ? mark.toInt() : -1;
        }
        case LVM_ENSUREVISIBLE: {
            QTreeWidgetItem* item = item_at(wparam);
            if (!item) return FALSE;
            shown->scrollTo(t->indexFromItem(item, 0));
            return TRUE;
        }
        case LVM_GETITEMRECT: {
            auto* rect = reinterpret_cast<RECT*>(lparam);
            QTreeWidgetItem* item = item_at(wparam);
            if (!item || !rect) return FALSE;
            // The caller passes the wanted part in the left field of the rectangle. It has to be
            // read before the rectangle is written.
            const UINT code = static_cast<UINT>(rect->left);
            const QRect first = shown->visualRect(t->indexFromItem(item, 0));
            // In report mode the bounds cover the whole row, while icon and label are worked out
            // from the first cell.
            QRect r = t->flow ? first : t->visualItemRect(item);
            if (code != LVIR_BOUNDS) {
                int cx = 0, cy = 0;
                const bool has_icon = item->data(0, kImageRole).isValid() && item->data(0, kImageRole).toInt() >= 0;
                // Without a picture the size stays 0, so in the small modes the label begins at
                // the left edge of the cell.
                if (CImageList* images = CImageList::FromHandle(t->Pictures()); images && has_icon) images->GetIconSize(&cx, &cy);
                if (t->large_icons) {
                    // The picture centred at the top of the cell, the label under it.
                    r = code == LVIR_ICON ? QRect(first.left() + (first.width() - cx) / 2, first.top() + 2, cx, cy)
                                          : QRect(first.left(), first.top() + cy + 4, first.width(), first.height() - cy - 4);
                } else {
                    r = code == LVIR_ICON ? QRect(first.left(), first.top(), cx, first.height())
                                          : QRect(first.left() + cx, first.top(), first.width() - cx, first.height());
                }
            }
            *rect = to_client(r);
            return TRUE;
        }
        case LVM_HITTEST: {
            auto* info = reinterpret_cast<LVHITTESTINFO*>(lparam);
            if (!info) return -1;
            // The point comes in the control's coordinates and is moved into those of the
            // viewport, the reverse of to_client.
            const QPoint at = QPoint(info->pt.x, info->pt.y) - shown->viewport()->mapTo(t, QPoint(0, 0));
            // A point outside the viewport, such as one on the column headings, hits no item.
            const QModelIndex index = shown->viewport()->rect().contains(at) ? shown->indexAt(at) : QModelIndex();
            QTreeWidgetItem* item = index.isValid() ? t->topLevelItem(index.row()) : nullptr;
            info->iItem = item ? index.row() : -1;
            // The flowing modes have no columns, so the answer there is 0.
            info->iSubItem = item && !t->flow ? t->columnAt(at.x()) : 0;
            info->flags = item ? LVHT_ONITEMLABEL : LVHT_NOWHERE;
            return info->iItem;
        }
        case LVM_SETIMAGELIST: {
            // The value indexes the array of three lists. As it is unsigned, a negative one is
            // refused by the same test.
            if (wparam > LVSIL_STATE) return 0;
            const HIMAGELIST old = std::exchange(t->images[wparam], reinterpret_cast<HIMAGELIST>(lparam));
            // The size of an icon cell depends on the normal image list, so the grid is worked out
            // again.
            t->FitGrid();
            shown->viewport()->update();
            return reinterpret_cast<LRESULT>(old);
        }
        case LVM_GETIMAGELIST: return wparam <= LVSIL_STATE ? reinterpret_cast<LRESULT>(t->images[wparam]) : 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        default: return 0;
    }
}
}  // namespace

namespace fw::ui {

// Creates the Qt widget for a record's kind and style and connects its signals. The handlers
// capture the window handle and not the record. Most style bits are read here once, so changing
// them later does not alter the widget. Owner-drawn kinds set has_surface on the record.
QWidget* MakeControlWidget(WindowRecord& record, QWidget* parent) {
    const HWND hwnd = record.handle;
    const QString text = ToQString(record.text);
    const DWORD style = record.style;
    QWidget* widget = nullptr;
    switch (record.kind) {
        case WindowKind::kButton: {
            const int type = ButtonType(style);
            if (type == BS_OWNERDRAW) {
                record.has_surface = true;
                // The owner draws it, but its text is still its window text.
                auto* b = new PushButton(hwnd, text, parent);
                QObject::connect(b, &QPushButton::clicked, [hwnd] { Notify(hwnd, BN_CLICKED); });
                widget = b;
            } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
                QCheckBox* b = new ColouredButton<QCheckBox>(hwnd, text, parent);
                b->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
                const bool automatic = type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE;
                // Qt changes the state before it reports the click. The state from before is kept
                // at the press, so that a plain check box can go back to it.
                QObject::connect(b, &QCheckBox::pressed, [b] { b->setProperty("fw_before", static_cast<int>(b->checkState())); });
                QObject::connect(b, &QCheckBox::clicked, [hwnd, b, automatic](bool) {
                    if (!automatic) {
                        // A plain check box does not change by itself; its owner decides.
                        const QSignalBlocker block(b);
                        b->setCheckState(static_cast<Qt::CheckState>(b->property("fw_before").toInt()));
                    }
                    Notify(hwnd, BN_CLICKED);
                });
                widget = b;
            } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
                QRadioButton* b = new ColouredButton<QRadioButton>(hwnd, text, parent);
                // Groups are the dialog's business (WS_GROUP), not the toolkit's.
                b->setAutoExclusive(false);
                const bool automatic = type == BS_AUTORADIOBUTTON;
                QObject::connect(b, &QRadioButton::clicked, [hwnd, b, automatic](bool) {
                    if (automatic) {
                        // A click on the button already chosen leaves it chosen.
                        b->setChecked(true);
                        // Clear the other automatic radio buttons of the group.
                        const HWND parent_hwnd = ::GetParent(hwnd);
                        CWnd* parent_wnd = CWnd::FromHandle(parent_hwnd);
                        if (parent_wnd) {
                            CWnd* self = CWnd::FromHandle(hwnd);
                            // Walks round the dialog group until it is back at this button or
                            // finds no more. BM_SETCHECK blocks signals, so clearing the others
                            // sends no notices.
                            for (CWnd* other = parent_wnd->GetNextDlgGroupItem(self); other && other != self;
                                 other = parent_wnd->GetNextDlgGroupItem(other)) {
                                if (ButtonType(other->GetStyle()) == BS_AUTORADIOBUTTON) other->SendMessage(BM_SETCHECK, BST_UNCHECKED);
                            }
                        }
                    } else {
                        const QSignalBlocker block(b);
                        // Takes back the change Qt made with the click, so the owner decides what
                        // the button shows when BN_CLICKED arrives.
                        b->setChecked(!b->isChecked());
                    }
                    Notify(hwnd, BN_CLICKED);
                });
                widget = b;
            } else if (type == BS_GROUPBOX) {
                QGroupBox* g = new ColouredButton<QGroupBox>(hwnd, text, parent);
                // The box is only a frame round other controls. Mouse events pass through it, so
                // it does not catch clicks meant for what it surrounds.
                g->setAttribute(Qt::WA_TransparentForMouseEvents);
                g->setFocusPolicy(Qt::NoFocus);
                widget = g;
            } else {
                auto* b = new PushButton(hwnd, text, parent);
                b->setDefault(type == BS_DEFPUSHBUTTON);
                // Qt lets push buttons in its dialogs become the default when they get the focus.
                // Here the style alone decides.
                b->setAutoDefault(false);
                if (style & BS_PUSHLIKE) b->setCheckable(true);
                QObject::connect(b, &QPushButton::clicked, [hwnd] { Notify(hwnd, BN_CLICKED); });
                widget = b;
            }
            break;
        }
        case WindowKind::kEdit: {
            if (style & ES_MULTILINE) {
                auto* e = new QPlainTextEdit(text, parent);
                e->setReadOnly(style & ES_READONLY);
                // A field that scrolls sideways does not wrap its lines; any other wraps them at
                // its width.
                e->setLineWrapMode((style & (WS_HSCROLL | ES_AUTOHSCROLL)) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
                QObject::connect(e, &QPlainTextEdit::textChanged, [hwnd] { Notify(hwnd, EN_CHANGE); });
                widget = e;
            } else {
                auto* e = new QLineEdit(text, parent);
                e->setReadOnly(style & ES_READONLY);
                if (style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
                if (style & ES_CENTER) e->setAlignment(Qt::AlignHCenter);
                if (style & ES_RIGHT) e->setAlignment(Qt::AlignRight);
                // textEdited comes for the user's changes and not for setText, so correcting the
                // text here does not start the handler again.
                QObject::connect(e, &QLineEdit::textEdited, [hwnd, e, style](const QString& typed) {
                    QString changed = typed;
                    if (style & ES_UPPERCASE) changed = typed.toUpper();
                    if (style & ES_LOWERCASE) changed = typed.toLower();
                    // Removes everything but digits, which covers pasted text as well as typed:
                    // 12a3 becomes 123.
                    if (style & ES_NUMBER) changed.remove(QRegularExpression(QStringLiteral("[^0-9]")));
                    if (changed != typed) {
                        const int cursor = e->cursorPosition();
                        e->setText(changed);
                        // Setting the text moves the caret to the end, so it is put back, but not
                        // past the corrected text. Typing a letter after 12 in a number field
                        // leaves the caret at 2.
                        e->setCursorPosition(std::min<int>(cursor, static_cast<int>(changed.size())));
                    }
                    // The parent gets both notices after the correction, so it reads the final
                    // text.
                    Notify(hwnd, EN_UPDATE);
                    Notify(hwnd, EN_CHANGE);
                });
                widget = e;
            }
            break;
        }
        case WindowKind::kStatic: {
            const DWORD type = style & SS_TYPEMASK;
            if (type == SS_OWNERDRAW) {
                record.has_surface = true;
                widget = new OwnerDrawStatic(hwnd, parent);
            } else if (type == SS_ICON) {
                auto* l = new NotifyingLabel(hwnd, parent);
                ShowIcon(l, text);
                l->setAttribute(Qt::WA_TranslucentBackground);
                widget = l;
            } else {
                auto* l = new NotifyingLabel(hwnd, parent);
                l->setText(ShownLabelText(text, style));
                // Plain text, so that something in the label that looks like markup is shown as it
                // is written.
                l->setTextFormat(Qt::PlainText);
                l->setAlignment(static_cast<Qt::Alignment>(TextFlags(style) | ((style & SS_CENTERIMAGE) ? Qt::AlignVCenter : 0)));
                // Only the three plain text types break their text into lines. The others stay on
                // one line.
                l->setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
                if (type == SS_ETCHEDHORZ) l->setFrameStyle(QFrame::HLine | QFrame::Sunken);
                if (style & SS_SUNKEN) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                // A static shows its parent's pixels where it draws nothing.
                l->setAttribute(Qt::WA_TranslucentBackground);
                widget = l;
            }
            break;
        }
        case WindowKind::kListBox: {
            auto* l = new QListWidget(parent);
            // When several selection styles are set the order of these tests decides: extended
            // before multiple, and both before none.
            if (style & LBS_EXTENDEDSEL) {
                l->setSelectionMode(QAbstractItemView::ExtendedSelection);
            } else if (style & LBS_MULTIPLESEL) {
                l->setSelectionMode(QAbstractItemView::MultiSelection);
            } else if (style & LBS_NOSEL) {
                l->setSelectionMode(QAbstractItemView::NoSelection);
            } else {
                l->setSelectionMode(QAbstractItemView::SingleSelection);
            }
            if (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) {
                record.has_surface = true;
                l->setItemDelegate(new OwnerDrawDelegate(hwnd, ODT_LISTBOX, l));
            }
            QObject::connect(l, &QListWidget::itemSelectionChanged, [hwnd, style] {
                // A list box without LBS_NOTIFY tells its parent nothing about selections or
                // double clicks.
                if (style & LBS_NOTIFY) Notify(hwnd, LBN_SELCHANGE);
            });
            QObject::connect(l, &QListWidget::itemDoubleClicked, [hwnd, style](QListWidgetItem*) {
                if (style & LBS_NOTIFY) Notify(hwnd, LBN_DBLCLK);
            });
            widget = l;
            break;
        }
        case WindowKind::kComboBox: {
            auto* c = new QComboBox(parent);
            const DWORD type = style & 0x3;
            // The simple and the drop-down types have a text field; the drop-down list just offers
            // its entries.
            c->setEditable(type == CBS_DROPDOWN || type == CBS_SIMPLE);
            // Return in the field must not add the typed text to the list. The program alone fills
            // it.
            c->setInsertPolicy(QComboBox::NoInsert);
            if (style & CBS_OWNERDRAWFIXED) {
                record.has_surface = true;
                c->setItemDelegate(new OwnerDrawDelegate(hwnd, ODT_COMBOBOX, c));
            }
            // activated fires when the user picks an entry, also the one already shown, and not
            // when the program sets one.
            QObject::connect(c, &QComboBox::activated, [hwnd](int) {
                Notify(hwnd, CBN_SELCHANGE);
                Notify(hwnd, CBN_SELENDOK);
            });
            QObject::connect(c, &QComboBox::editTextChanged, [hwnd, c](const QString&) {
                // The text also changes when an entry is picked or set. The field counts as
                // modified just after typing, which is what this notice is for.
                if (c->lineEdit() && c->lineEdit()->isModified()) Notify(hwnd, CBN_EDITCHANGE);
            });
            widget = c;
            break;
        }
        case WindowKind::kScrollBar: {
            const bool vertical = (style & SBS_VERT) != 0;
            auto* s = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, parent);
            QObject::connect(s, &QScrollBar::actionTriggered, [hwnd, s, vertical](int action) {
                int code = SB_ENDSCROLL;
                switch (action) {
                    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
                    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
                    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
                    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
                    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
                    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
                    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
                    // Actions without a Windows scroll code send no message at all.
                    default: return;
                }
                // When Qt announces an action the slider has its new position but the value is
                // still the old one, so sliderPosition is what the parent has to get.
                Scroll(hwnd, vertical, code, s->sliderPosition());
            });
            QObject::connect(s, &QScrollBar::sliderReleased, [hwnd, s, vertical] {
                // Letting go of the slider gives the final position first and then the end of
                // scrolling.
                Scroll(hwnd, vertical, SB_THUMBPOSITION, s->value());
                Scroll(hwnd, vertical, SB_ENDSCROLL, 0);
            });
            widget = s;
            break;
        }
        case WindowKind::kProgress: {
            auto* p = new QProgressBar(parent);
            p->setRange(0, 100);
            p->setValue(0);
            p->setTextVisible(false);
            widget = p;
            break;
        }
        case WindowKind::kTrackBar: {
            const bool vertical = (style & TBS_VERT) != 0;
            auto* s = new QSlider(vertical ? Qt::Vertical : Qt::Horizontal, parent);
            s->setRange(0, 100);
            s->setTickPosition((style & TBS_NOTICKS) ? QSlider::NoTicks : QSlider::TicksBelow);
            QObject::connect(s, &QSlider::actionTriggered, [hwnd, s, vertical](int action) {
                int code = TB_ENDTRACK;
                switch (action) {
                    case QAbstractSlider::SliderSingleStepAdd: code = TB_LINEDOWN; break;
                    case QAbstractSlider::SliderSingleStepSub: code = TB_LINEUP; break;
                    case QAbstractSlider::SliderPageStepAdd: code = TB_PAGEDOWN; break;
                    case QAbstractSlider::SliderPageStepSub: code = TB_PAGEUP; break;
                    case QAbstractSlider::SliderToMinimum: code = TB_TOP; break;
                    case QAbstractSlider::SliderToMaximum: code = TB_BOTTOM; break;
                    case QAbstractSlider::SliderMove: code = TB_THUMBTRACK; break;
                    default: return;
                }
                // The position has moved already when the parent hears of it.
                QMetaObject::invokeMethod(s, [hwnd, s, vertical, code] { Scroll(hwnd, vertical, code, s->value()); }, Qt::QueuedConnection);
            });
            QObject::connect(s, &QSlider::sliderReleased, [hwnd, s, vertical] {
                Scroll(hwnd, vertical, TB_THUMBPOSITION, s->value());
                Scroll(hwnd, vertical, TB_ENDTRACK, s->value());
            });
            widget = s;
            break;
        }
        case WindowKind::kUpDown:
            widget = new UpDownWidget(hwnd, parent);
            break;
        case WindowKind::kTab: {
            QTabBar* t = (style & TCS_OWNERDRAWFIXED) ? new OwnerDrawTabBar(hwnd, parent) : new QTabBar(parent);
            if (style & TCS_OWNERDRAWFIXED) record.has_surface = true;
            t->setExpanding(false);
            t->setDrawBase(true);
            // Reaches the parent when the user changes the page; changes by message are blocked in
            // TabMessage. The page has already changed when the notice comes.
            QObject::connect(t, &QTabBar::currentChanged, [hwnd](int) {
                NMHDR header;
                NotifyHeader(hwnd, TCN_SELCHANGE, &header);
            });
            widget = t;
            break;
        }
        case WindowKind::kTree: {
            auto* t = new QTreeWidget(parent);
            t->setHeaderHidden(true);
            QObject::connect(t, &QTreeWidget::currentItemChanged, [hwnd](QTreeWidgetItem* now, QTreeWidgetItem* before) {
                NMTREEVIEW nm;
                // Item handles are simply the addresses of the Qt items, so they can be passed on
                // to the CTreeCtrl methods. Either may be null, when nothing was or is selected.
                nm.itemNew = reinterpret_cast<HTREEITEM>(now);
                nm.itemOld = reinterpret_cast<HTREEITEM>(before);
                NotifyHeader(hwnd, TVN_SELCHANGED, &nm.hdr);
            });
            widget = t;
            break;
        }
        case WindowKind::kListView:
            widget = MakeListView(hwnd, style, parent);
            break;
        case WindowKind::kHotKey: {
            auto* k = new QKeySequenceEdit(parent);
            QObject::connect(k, &QKeySequenceEdit::keySequenceChanged, [hwnd, k](const QKeySequence& sequence) {
                // One key with its modifiers: the field keeps only the first.
                if (sequence.count() > 1) {
                    // Cutting the sequence changes it again. The blocker keeps that from calling
                    // this handler a second time, so the parent gets one EN_CHANGE.
                    const QSignalBlocker block(k);
                    k->setKeySequence(QKeySequence(sequence[0]));
                }
                Notify(hwnd, EN_CHANGE);
            });
            widget = k;
            break;
        }
        case WindowKind::kToolTip:
        case WindowKind::kSurface:
            widget = new QWidget(parent);
            widget->setAttribute(Qt::WA_TransparentForMouseEvents);
            break;
    }
    // Without WS_TABSTOP a control takes the focus by click but not by the Tab key. Edit fields
    // and list boxes keep Qt's own policy, and labels and progress bars take no focus in either
    // branch.
    if (!(style & WS_TABSTOP) && record.kind != WindowKind::kEdit && record.kind != WindowKind::kListBox) {
        widget->setFocusPolicy(record.kind == WindowKind::kStatic || record.kind == WindowKind::kProgress ? Qt::NoFocus : Qt::ClickFocus);
    } else if (record.kind == WindowKind::kStatic || record.kind == WindowKind::kProgress) {
        widget->setFocusPolicy(Qt::NoFocus);
    }
    return widget;
}

// The window procedure of all standard controls. Messages that mean the same for every kind are
// answered first, and whatever is left goes to the function for the record's kind. A handle
// without a record gives 0.
LRESULT ControlProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto record = Find(hwnd);
    if (!record) return 0;
    switch (message) {
        case WM_NCCREATE:
            return TRUE;
        case WM_SETTEXT:
            SetWidgetText(record, ToQString(LParamText(lparam)));
            return TRUE;
        case WM_GETTEXT:
            return CopyText(WidgetText(record), wparam, lparam);
        case WM_GETTEXTLENGTH:
            // The length in UTF-8 bytes, so a buffer of this size plus one holds what WM_GETTEXT
            // copies.
            return static_cast<LRESULT>(ToUtf8(WidgetText(record)).size());
        case WM_SETFONT:
            ApplyFont(record, reinterpret_cast<HFONT>(wparam));
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(record->font);
        case WM_PAINT: {
            // The toolkit paints the control: what was invalidated it paints again (an owner-drawn
            // control through its owner); anything drawn on it lies on its overlay.
            QRegion invalid;
            {
                // The region is copied under the lock, which is released before the window and
                // widget are called.
                std::lock_guard guard(record->lock);
                invalid = record->invalid;
            }
            ::ValidateRect(hwnd, nullptr);
            if (record->widget && !invalid.isEmpty()) record->widget->update(invalid);
            return 0;
        }
        case WM_ERASEBKGND:
            // Reports the background as done, since the widget paints its own.
            return TRUE;
        case WM_CLOSE:
            // A control is not closed by this message; it is left for the parent to destroy it.
            return 0;
        case WM_SETCURSOR:
            return FALSE;
        case WM_MOUSEWHEEL:
        case WM_CONTEXTMENU: {
            const HWND parent = ::GetParent(hwnd);
            // The parent decides about the wheel and the context menu. It gets the message
            // unchanged, and its answer goes back to the sender.
            return parent ? ::SendMessage(parent, message, wparam, lparam) : 0;
        }
        default:
            break;
    }
    switch (record->kind) {
        case WindowKind::kButton:
            return ButtonMessage(record, message, wparam, lparam);
        case WindowKind::kEdit:
            return EditMessage(record, message, wparam, lparam);
        case WindowKind::kListBox:
        case WindowKind::kComboBox:
            return ListMessage(record, message, wparam, lparam);
        case WindowKind::kTrackBar:
        case WindowKind::kProgress:
        case WindowKind::kScrollBar:
        case WindowKind::kUpDown:
            return RangeMessage(record, message, wparam, lparam);
        case WindowKind::kTab:
            return TabMessage(record, message, wparam, lparam);
        case WindowKind::kHotKey:
            return HotKeyMessage(record, message, wparam, lparam);
        case WindowKind::kStatic:
            return message == WM_GETDLGCODE ? DLGC_STATIC : 0;
        case WindowKind::kListView:
            return ListViewMessage(record, message, wparam, lparam);
        case WindowKind::kTree:
            return message == WM_GETDLGCODE ? (DLGC_WANTARROWS | DLGC_WANTCHARS) : 0;
        default:
            return 0;
    }
}

}  // namespace fw::ui

// --- Wrappers -----------------------------------------------------------------------------

namespace {
// The Qt widget behind a wrapper, or null when the window does not exist or is of another kind.
// Methods that use it directly have to allow for null.
template <typename W>
W* Widget(const CWnd* wnd) {
    return As<W>(Find(wnd->m_hWnd));
}

// An item's text from a list or a combo box: its length first, then the text into a buffer that size.
int ItemText(const CWnd& control, UINT length_message, UINT text_message, int error, int index,
             std::string& text) {
    const int length = static_cast<int>(control.SendMessage(length_message, static_cast<WPARAM>(index)));
    // An invalid index gives a negative length. The caller's text is then left as it was.
    if (length < 0)
        return error;
    // The text message writes the terminator too, so the buffer is one byte longer than the text
    // and is cut back afterwards.
    text.assign(static_cast<std::size_t>(length) + 1, '\0');
    control.SendMessage(text_message, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return length;
}
}  // namespace

BOOL CButton::Create(const char* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(0, WC_BUTTON, caption, style | WS_CHILD, rect, parent, id);
}
int CButton::GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
UINT CButton::GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
void CButton::SetState(BOOL highlight) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(highlight)); }
// The low word of the window style holds the bits particular to buttons; the general window styles
// are above it.
UINT CButton::GetButtonStyle() const { return GetStyle() & 0xFFFF; }
void CButton::SetButtonStyle(UINT style, BOOL redraw) { SendMessage(BM_SETSTYLE, style, redraw); }
void CButton::DrawItem(DRAWITEMSTRUCT*) {}
BOOL CButton::OnChildNotify(UINT message, WPARAM, LPARAM lparam, LRESULT* result) {
    // Only a class that draws its own buttons takes the message; the base leaves it to the parent.
    if (message != WM_DRAWITEM || ButtonType(GetStyle()) != BS_OWNERDRAW || typeid(*this) == typeid(CButton)) return FALSE;
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
    // Setting the result and returning TRUE tells the caller that the control has handled the
    // message and the parent need not.
    if (result) *result = TRUE;
    return TRUE;
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(0, WC_EDIT, "", style | WS_CHILD, rect, parent, id);
}
// A start of 0 with an end of -1 selects the whole text, and a start of -1 removes the selection.
void CEdit::SetSel(int start, int end, BOOL) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
// Takes the positions through pointers and not from the packed return value, which cannot hold a
// position above 65535.
void CEdit::GetSel(int& start, int& end) const {
    DWORD s = 0, e = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = static_cast<int>(s);
    end = static_cast<int>(e);
}
void CEdit::ReplaceSel(const std::string& text, BOOL can_undo) {
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(can_undo), reinterpret_cast<LPARAM>(text.c_str()));
}
void CEdit::SetLimitText(UINT max) { SendMessage(EM_SETLIMITTEXT, max); }
UINT CEdit::GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
void CEdit::SetReadOnly(BOOL read_only) { SendMessage(EM_SETREADONLY, static_cast<WPARAM>(read_only)); }
BOOL CEdit::GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
void CEdit::SetModify(BOOL modified) { SendMessage(EM_SETMODIFY, static_cast<WPARAM>(modified)); }
int CEdit::GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
BOOL CEdit::Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
BOOL CEdit::CanUndo() const { return static_cast<BOOL>(SendMessage(EM_CANUNDO)); }
void CEdit::EmptyUndoBuffer() { SendMessage(EM_EMPTYUNDOBUFFER); }
BOOL CEdit::SetTabStops(int step) {
    // Sends a count of one stop with the address of the local value, which is valid because the
    // message is answered before the call returns.
    return static_cast<BOOL>(SendMessage(EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&step)));
}
int CEdit::LineFromChar(int index) const {
    return static_cast<int>(SendMessage(EM_LINEFROMCHAR, static_cast<WPARAM>(static_cast<std::intptr_t>(index))));
}
int CEdit::LineIndex(int line) const {
    return static_cast<int>(SendMessage(EM_LINEINDEX, static_cast<WPARAM>(static_cast<std::intptr_t>(line))));
}
void CEdit::ScrollCaret() { SendMessage(EM_SCROLLCARET); }

BOOL CStatic::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(0, WC_STATIC, text, style | WS_CHILD, rect, parent, id);
}
void CStatic::DrawItem(DRAWITEMSTRUCT*) {}
BOOL CStatic::OnChildNotify(UINT message, WPARAM, LPARAM lparam, LRESULT* result) {
    // The exact class is compared: a plain CStatic has an empty DrawItem, so its parent has to
    // draw. A derived class draws itself.
    if (message != WM_DRAWITEM || (GetStyle() & SS_TYPEMASK) != SS_OWNERDRAW || typeid(*this) == typeid(CStatic)) return FALSE;
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
    if (result) *result = TRUE;
    return TRUE;
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(0, WC_LISTBOX, "", style | WS_CHILD, rect, parent, id);
}
int CListBox::AddString(const std::string& text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()))); }
int CListBox::InsertString(int index, const std::string& text) {
    return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str())));
}
int CListBox::DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT); }
int CListBox::GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
int CListBox::GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
int CListBox::SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
int CListBox::GetSel(int index) const { return static_cast<int>(SendMessage(LB_GETSEL, static_cast<WPARAM>(index))); }
// The state goes in wparam and the index in lparam, so that -1 can stand for every item.
int CListBox::SetSel(int index, BOOL select) { return static_cast<int>(SendMessage(LB_SETSEL, static_cast<WPARAM>(select), index)); }
int CListBox::GetSelCount() const { return static_cast<int>(SendMessage(LB_GETSELCOUNT)); }
int CListBox::GetSelItems(int max, int* items) const {
    return static_cast<int>(SendMessage(LB_GETSELITEMS, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(items)));
}
int CListBox::GetText(int index, std::string& text) const {
    return ItemText(*this, LB_GETTEXTLEN, LB_GETTEXT, LB_ERR, index, text);
}
std::string CListBox::GetText(int index) const {
    std::string text;
    // An invalid index leaves the local text empty, so the caller cannot tell it from an empty
    // entry. The overload with a reference returns LB_ERR for that.
    GetText(index, text);
    return text;
}
int CListBox::GetTextLen(int index) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index))); }
int CListBox::FindString(int start_after, const std::string& prefix) const {
    return static_cast<int>(SendMessage(LB_FINDSTRING, static_cast<WPARAM>(start_after), reinterpret_cast<LPARAM>(prefix.c_str())));
}
int CListBox::FindStringExact(int start_after, const std::string& text) const {
    return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(start_after), reinterpret_cast<LPARAM>(text.c_str())));
}
int CListBox::SelectString(int start_after, const std::string& prefix) {
    return static_cast<int>(SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(start_after), reinterpret_cast<LPARAM>(prefix.c_str())));
}
DWORD_PTR CListBox::GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index))); }
int CListBox::SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
int CListBox::GetItemRect(int index, RECT* rect) const {
    return static_cast<int>(SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
}
int CListBox::GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
int CListBox::SetTopIndex(int index) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(index))); }
int CListBox::SetItemHeight(int index, UINT height) { return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, static_cast<WPARAM>(index), height)); }
int CListBox::GetItemHeight(int index) const { return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, static_cast<WPARAM>(index))); }
void CListBox::DrawItem(DRAWITEMSTRUCT*) {}
void CListBox::MeasureItem(MEASUREITEMSTRUCT*) {}
BOOL CListBox::OnChildNotify(UINT message, WPARAM, LPARAM lparam, LRESULT* result) {
    // The two framework classes leave drawing and measuring to the parent. A class derived from
    // either gets DrawItem or MeasureItem called.
    if (typeid(*this) == typeid(CListBox) || typeid(*this) == typeid(CCheckListBox)) return FALSE;
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
    } else if (message == WM_MEASUREITEM) {
        MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lparam));
    } else {
        return FALSE;
    }
    if (result) *result = TRUE;
    return TRUE;
}

BOOL CCheckListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CListBox::Create(style, rect, parent, id)) return FALSE;
    auto* list = Widget<QListWidget>(this);
    if (!list) return TRUE;
    // ListAccess::Insert looks for this mark to give new items a check box.
    list->setProperty("fw_checklist", true);
    const HWND hwnd = m_hWnd;
    // Catches new rows from the model, whichever way they were added. The list is the context of
    // the connection, which therefore ends with it.
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list, [list](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row) {
            QListWidgetItem* item = list->item(row);
            if (!item || (item->flags() & Qt::ItemIsUserCheckable)) continue;
            // The first state is not a change by the user, so it must not reach the handler below.
            const QSignalBlocker block(list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    });
    QObject::connect(list, &QListWidget::itemChanged, list, [hwnd, list](QListWidgetItem* item) {
        // Only a change of the check is news; texts and data change through messages.
        const int state = static_cast<int>(item->checkState());
        // itemChanged also fires for texts and data. When the state equals the one last recorded
        // there is nothing to report.
        if (item->data(kCheckRole).isValid() && item->data(kCheckRole).toInt() == state) return;
        {
            // Recording the state is itself a change of the item and would call this handler
            // again.
            const QSignalBlocker block(list);
            item->setData(kCheckRole, state);
        }
        Notify(hwnd, CLBN_CHKCHANGE);
    });
    return TRUE;
}
// Draws one entry for a derived class that uses owner drawing: background, check box, mark and
// text. The colours follow the theme and the item's state.
void CCheckListBox::DrawItem(DRAWITEMSTRUCT* item) {
    if (!item || !item->hDC) return;
    CDC* dc = CDC::FromHandle(item->hDC);
    const RECT& r = item->rcItem;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const bool disabled = (item->itemState & (ODS_DISABLED | ODS_GRAYED)) != 0;
    auto colour = [](const char* role) { return fw::ui::ToColorRef(fw::ui::ThemeColour(role)); };
    dc->FillSolidRect(&r, colour(selected ? "accent" : "window"));
    const int height = r.bottom - r.top;
    // The box is 4 pixels lower than the row but between 6 and 14 pixels. A row of 16 gives 12,
    // and one of 30 gives 14. It is then centred in the row.
    const int side = std::max(6, std::min(14, height - 4));
    const RECT box{r.left + 3, r.top + (height - side) / 2, r.left + 3 + side, r.top + (height - side) / 2 + side};
    CBrush frame(colour(disabled ? "disabled" : "text"));
    dc->FrameRect(&box, &frame);
    // The index is compared with the count because a request can come for an item the list does
    // not have; that one shows no mark.
    const int check = static_cast<int>(item->itemID) < GetCount() ? GetCheck(static_cast<int>(item->itemID)) : 0;
    if (check == 1) {
        CPen pen;
        pen.CreatePen(PS_SOLID, 2, colour(selected ? "on_accent" : "accent"));
        CPen* old = dc->SelectObject(&pen);
        // The tick runs from the left middle down to near the bottom and up to the right. Its
        // points are fractions of the side, so it grows with the box.
        dc->MoveTo(box.left + side / 5, box.top + side / 2);
        dc->LineTo(box.left + side * 2 / 5, box.bottom - side / 4);
        dc->LineTo(box.right - side / 5, box.top + side / 4);
        // The old pen goes back before the new one is destroyed at the end of the block, as a pen
        // must not be deleted while a DC uses it.
        dc->SelectObject(old);
    } else if (check == 2) {
        // The third state is a filled square, 3 pixels inside the box on every side.
        RECT inner{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3};
        dc->FillSolidRect(&inner, colour("secondary"));
    }
    RECT text{box.right + 6, r.top, r.right - 2, r.bottom};
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(colour(disabled ? "disabled" : selected ? "on_accent" : "text"));
    if (static_cast<int>(item->itemID) < GetCount())
        dc->DrawText(GetText(static_cast<int>(item->itemID)), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}
void CCheckListBox::SetCheck(int index, int check) {
    auto* list = Widget<QListWidget>(this);
    if (!list || index < 0 || index >= list->count()) return;
    QListWidgetItem* item = list->item(index);
    // Takes 0 for off, 1 for on and 2 for undetermined; any other value counts as off.
    const Qt::CheckState state = check == 1 ? Qt::Checked : check == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
    // Set by the program, not the user: no notice.
    const QSignalBlocker block(list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(state);
    // The recorded state has to follow, or the next change of the item's text or data would look
    // like a change of its check.
    item->setData(kCheckRole, static_cast<int>(state));
    list->viewport()->update();
}
int CCheckListBox::GetCheck(int index) const {
    auto* list = Widget<QListWidget>(this);
    // An index out of range, or a missing widget, gives -1, which differs from the three states.
    if (!list || index < 0 || index >= list->count()) return -1;
    const Qt::CheckState state = list->item(index)->checkState();
    return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(0, WC_COMBOBOX, "", style | WS_CHILD, rect, parent, id);
}
int CComboBox::AddString(const std::string& text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()))); }
int CComboBox::InsertString(int index, const std::string& text) {
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str())));
}
int CComboBox::DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }
int CComboBox::GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
int CComboBox::GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
int CComboBox::SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
// Works as in the list box, with the combo box's messages: the length is asked for first, and an
// invalid index returns CB_ERR and leaves the text alone.
int CComboBox::GetLBText(int index, std::string& text) const {
    return ItemText(*this, CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_ERR, index, text);
}
std::string CComboBox::GetLBText(int index) const {
    std::string text;
    GetLBText(index, text);
    return text;
}
int CComboBox::GetLBTextLen(int index) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index))); }
int CComboBox::FindString(int start_after, const std::string& prefix) const {
    return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(start_after), reinterpret_cast<LPARAM>(prefix.c_str())));
}
int CComboBox::FindStringExact(int start_after, const std::string& text) const {
    return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start_after), reinterpret_cast<LPARAM>(text.c_str())));
}
int CComboBox::SelectString(int start_after, const std::string& prefix) {
    return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start_after), reinterpret_cast<LPARAM>(prefix.c_str())));
}
DWORD_PTR CComboBox::GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index))); }
int CComboBox::SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
void CComboBox::ShowDropDown(BOOL show) { SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show)); }
BOOL CComboBox::GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
BOOL CComboBox::LimitText(int max) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(max))); }

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(0, WC_SCROLLBAR, "", style | WS_CHILD, rect, parent, id);
}
// Scroll bars are read and set on the widget itself, as the message function keeps no position for
// them. A missing widget reads as 0.
int CScrollBar::GetScrollPos() const {
    auto* bar = Widget<QScrollBar>(this);
    return bar ? bar->value() : 0;
}
int CScrollBar::SetScrollPos(int pos, BOOL) {
    auto* bar = Widget<QScrollBar>(this);
    if (!bar) return 0;
    // A position set by the program must not come back to the parent as scrolling.
    const QSignalBlocker block(bar);
    const int old = bar->value();
    bar->setValue(pos);
    return old;
}
void CScrollBar::SetScrollRange(int min, int max, BOOL) {
    if (auto* bar = Widget<QScrollBar>(this)) {
        const QSignalBlocker block(bar);
        bar->setRange(min, max);
    }
}
void CScrollBar::GetScrollRange(int* min, int* max) const {
    auto* bar = Widget<QScrollBar>(this);
    if (min) *min = bar ? bar->minimum() : 0;
    if (max) *max = bar ? bar->maximum() : 0;
}
BOOL CScrollBar::SetScrollInfo(const SCROLLINFO* info, BOOL) {
    auto* bar = Widget<QScrollBar>(this);
    if (!bar || !info) return FALSE;
    const QSignalBlocker block(bar);
    // The system's maximum is the last position of the page's end; the toolkit's that of its start.
    if (info->fMask & SIF_PAGE) bar->setPageStep(static_cast<int>(std::max<UINT>(info->nPage, 1)));
    // Range 0 to 99 with a page of 10 gives a toolkit maximum of 99 - 9 = 90, the last place where
    // a full page can start. The maximum never falls below the minimum, even when the page is
    // longer than the range.
    if (info->fMask & SIF_RANGE) bar->setRange(info->nMin, std::max(info->nMin, info->nMax - static_cast<int>(info->nPage ? info->nPage - 1 : 0)));
    if (info->fMask & SIF_POS) bar->setValue(info->nPos);
    return TRUE;
}
BOOL CScrollBar::GetScrollInfo(SCROLLINFO* info, UINT mask) const {
    auto* bar = Widget<QScrollBar>(this);
    if (!bar || !info) return FALSE;
    info->fMask = mask;
    info->nMin = bar->minimum();
    info->nPage = static_cast<UINT>(bar->pageStep());
    // Turns the toolkit's maximum back: 90 with a page of 10 gives 90 + 10 - 1 = 99, the value
    // SetScrollInfo was given.
    info->nMax = bar->maximum() + static_cast<int>(info->nPage) - 1;
    info->nPos = bar->value();
    // While the user drags, the slider's position can be ahead of the value, so both are reported.
    info->nTrackPos = bar->sliderPosition();
    return TRUE;
}

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(0, TRACKBAR_CLASS, "", style | WS_CHILD, rect, parent, id);
}
int CSliderCtrl::GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
void CSliderCtrl::SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
void CSliderCtrl::SetRange(int min, int max, BOOL redraw) {
    // Two messages are used because each carries a whole int. The single range message has just 16
    // bits for a bound and could not hold 100000.
    SendMessage(TBM_SETRANGEMIN, 0, min);
    SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(redraw), max);
}
void CSliderCtrl::GetRange(int& min, int& max) const {
    min = GetRangeMin();
    max = GetRangeMax();
}
int CSliderCtrl::GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
int CSliderCtrl::GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
void CSliderCtrl::SetRangeMin(int min, BOOL redraw) { SendMessage(TBM_SETRANGEMIN, static_cast<WPARAM>(redraw), min); }
void CSliderCtrl::SetRangeMax(int max, BOOL redraw) { SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(redraw), max); }
int CSliderCtrl::SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
int CSliderCtrl::SetLineSize(int size) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size)); }
void CSliderCtrl::SetTicFreq(int frequency) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(frequency)); }

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(0, PROGRESS_CLASS, "", style | WS_CHILD, rect, parent, id);
}
// Both bounds share one lparam and are read back as signed 16-bit numbers. SetRange32 takes larger
// ones.
void CProgressCtrl::SetRange(short lower, short upper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)); }
void CProgressCtrl::SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
int CProgressCtrl::SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
int CProgressCtrl::GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
int CProgressCtrl::OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
int CProgressCtrl::SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
int CProgressCtrl::StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(0, UPDOWN_CLASS, "", style | WS_CHILD, rect, parent, id);
}
void CSpinButtonCtrl::SetRange32(int lower, int upper) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
    SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
}
int CSpinButtonCtrl::SetPos32(int pos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, pos)); }
int CSpinButtonCtrl::GetPos32(BOOL* error) const { return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error))); }
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
    // Returns the window that was the buddy before. A null argument removes the buddy, after which
    // the position is written nowhere.
    return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy ? buddy->m_hWnd : nullptr))));
}

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(0, WC_TABCONTROL, "", style | WS_CHILD, rect, parent, id);
}
int CTabCtrl::InsertItem(int index, const std::string& text) {
    return static_cast<int>(SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str())));
}
BOOL CTabCtrl::DeleteItem(int index) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(index))); }
BOOL CTabCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
int CTabCtrl::GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
int CTabCtrl::GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
int CTabCtrl::SetCurSel(int index) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index))); }
BOOL CTabCtrl::GetItemRect(int index, RECT* rect) const {
    return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
}
// Converts between the whole control and the area for the pages by moving the top edge by the
// height of the tab row. The other edges stay, and the two directions undo each other.
void CTabCtrl::AdjustRect(BOOL larger, RECT* rect) const {
    auto* tabs = Widget<QTabBar>(this);
    // The preferred height of the tab bar is used; the fixed number serves when there is no widget
    // to ask.
    const int strip = tabs ? tabs->sizeHint().height() : 26;
    if (larger) {
        rect->top -= strip;
    } else {
        rect->top += strip;
    }
}

namespace {
}  // namespace

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(0, WC_LISTVIEW, "", style | WS_CHILD, rect, parent, id);
}
int CListCtrl::InsertColumn(int index, const std::string& heading, int format, int width) {
    LVCOLUMN column;
    // A width of 0 or less is left out of the mask, so the column keeps the toolkit's default
    // width.
    column.mask = LVCF_TEXT | LVCF_FMT | (width > 0 ? LVCF_WIDTH : 0);
    column.fmt = format;
    column.cx = width;
    column.pszText = heading.c_str();
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)));
}
BOOL CListCtrl::DeleteColumn(int index) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(index))); }
int CListCtrl::InsertItem(const LVITEM* item) { return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(item))); }
int CListCtrl::InsertItem(int index, const std::string& text) {
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = index;
    // The cast is needed because the structure serves reading as well. Inserting and setting an
    // item only read the text, and the string outlives the call.
    item.pszText = const_cast<char*>(text.c_str());
    return InsertItem(&item);
}
int CListCtrl::InsertItem(int index, const std::string& text, int image) {
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = index;
    item.pszText = const_cast<char*>(text.c_str());
    item.iImage = image;
    return InsertItem(&item);
}
BOOL CListCtrl::SetItem(const LVITEM* item) { return static_cast<BOOL>(SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(item))); }
BOOL CListCtrl::GetItem(LVITEM* item) const { return static_cast<BOOL>(SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(item))); }
BOOL CListCtrl::SetItemText(int item, int sub_item, const std::string& text) {
    LVITEM lv;
    lv.iSubItem = sub_item;
    lv.pszText = const_cast<char*>(text.c_str());
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv)));
}
std::string CListCtrl::GetItemText(int item, int sub_item) const {
    // Texts of any length: the buffer grows until the copy leaves room to spare.
    for (int size = 256;; size *= 4) {
        std::string buffer(static_cast<std::size_t>(size), '\0');
        LVITEM lv;
        lv.iSubItem = sub_item;
        lv.pszText = buffer.data();
        lv.cchTextMax = size;
        const auto n = static_cast<int>(SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv)));
        // A copy that fills the buffer may have been cut, so the next round takes one four times
        // as large: 256, 1024, 4096 and so on. The bound on the size ends the loop in any case.
        if (n < size - 1 || size > (1 << 24)) return buffer.substr(0, static_cast<std::size_t>(n));
    }
}
BOOL CListCtrl::DeleteItem(int item) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(item))); }
BOOL CListCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
int CListCtrl::GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
    LVITEM lv;
    lv.mask = LVIF_PARAM;
    lv.iItem = item;
    lv.lParam = static_cast<LPARAM>(data);
    return SetItem(&lv);
}
DWORD_PTR CListCtrl::GetItemData(int item) const {
    LVITEM lv;
    lv.mask = LVIF_PARAM;
    lv.iItem = item;
    // Gives 0 for an item that does not exist, which cannot be told from a stored 0.
    return GetItem(&lv) ? static_cast<DWORD_PTR>(lv.lParam) : 0;
}
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
    LVITEM lv;
    lv.state = state;
    lv.stateMask = mask;
    // Widened with its sign, so an item of -1 arrives as -1 and sets the state of every item.
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(static_cast<std::intptr_t>(item)), reinterpret_cast<LPARAM>(&lv)));
}
UINT CListCtrl::GetItemState(int item, UINT mask) const {
    return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), static_cast<LPARAM>(mask)));
}
int CListCtrl::GetNextItem(int start, int flags) const {
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(static_cast<std::intptr_t>(start)), static_cast<LPARAM>(flags)));
}
UINT CListCtrl::GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
BOOL CListCtrl::EnsureVisible(int item, BOOL partial_ok) {
    return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), partial_ok));
}
int CListCtrl::GetColumnWidth(int column) const { return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column))); }
BOOL CListCtrl::SetColumnWidth(int column, int width) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), width));
}
CImageList* CListCtrl::SetImageList(CImageList* list, int which) {
    const auto old = reinterpret_cast<HIMAGELIST>(
        SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(list ? list->GetSafeHandle() : nullptr)));
    return CImageList::FromHandle(old);
}
CImageList* CListCtrl::GetImageList(int which) const {
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(which))));
}
BOOL CListCtrl::GetItemRect(int item, RECT* rect, UINT code) const {
    if (!rect) return FALSE;
    // The message reads the wanted part from the left field, so the caller's old content there is
    // lost even when the call fails.
    rect->left = static_cast<LONG>(code);
    return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(rect)));
}
int CListCtrl::HitTest(LVHITTESTINFO* info) const { return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info))); }
int CListCtrl::HitTest(POINT point, UINT* flags) const {
    LVHITTESTINFO info;
    info.pt = point;
    const int item = HitTest(&info);
    if (flags) *flags = info.flags;
    return item;
}

namespace {
QTreeWidget* TreeOf(const CWnd* wnd) { return Widget<QTreeWidget>(wnd); }
// Only changes the type and checks nothing. A handle from outside has to pass Contains before the
// item is used.
QTreeWidgetItem* ItemOf(HTREEITEM item) { return reinterpret_cast<QTreeWidgetItem*>(item); }
HTREEITEM HandleOf(QTreeWidgetItem* item) { return reinterpret_cast<HTREEITEM>(item); }

// A tree item handle is checked against the tree before use.
bool Contains(QTreeWidget* tree, QTreeWidgetItem* item) {
    if (!tree || !item) return false;
    // Visits every item and compares addresses without following the given one, so even the handle
    // of a deleted item can be tested. The cost grows with the size of the tree at each call.
    QTreeWidgetItemIterator it(tree);
    while (*it) {
        if (*it == item) return true;
        ++it;
    }
    return false;
}
}  // namespace

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(0, WC_TREEVIEW, "", style | WS_CHILD, rect, parent, id);
}
// Inserts a text under a parent, or at the top level for TVI_ROOT or null, and returns the new
// handle. The place is first, after a given sibling, or last; last is also used when the given
// item is no child of that parent.
HTREEITEM CTreeCtrl::InsertItem(const std::string& text, HTREEITEM parent, HTREEITEM after) {
    auto* t = TreeOf(this);
    if (!t) return nullptr;
    auto* item = new QTreeWidgetItem;
    item->setText(0, ToQString(text));
    // Insertion by the program sends no selection notice.
    const QSignalBlocker block(t);
    if (parent == TVI_ROOT || !parent) {
        if (after == TVI_FIRST) {
            t->insertTopLevelItem(0, item);
        } else if (after != TVI_LAST && Contains(t, ItemOf(after)) && !ItemOf(after)->parent()) {
            // The index is taken from the sibling's present place, so the new item comes directly
            // after it.
            t->insertTopLevelItem(t->indexOfTopLevelItem(ItemOf(after)) + 1, item);
        } else {
            t->addTopLevelItem(item);
        }
    } else {
        QTreeWidgetItem* p = ItemOf(parent);
        if (!Contains(t, p)) {
            // The item has no owner yet and would be lost on the early return.
            delete item;
            return nullptr;
        }
        if (after == TVI_FIRST) {
            p->insertChild(0, item);
        } else if (after != TVI_LAST && ItemOf(after) && ItemOf(after)->parent() == p) {
            p->insertChild(p->indexOfChild(ItemOf(after)) + 1, item);
        } else {
            p->addChild(item);
        }
    }
    return HandleOf(item);
}
BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
    auto* t = TreeOf(this);
    // The root mark stands for the whole tree, so deleting it empties the control.
    if (item == TVI_ROOT) return DeleteAllItems();
    if (!Contains(t, ItemOf(item))) return FALSE;
    // A QTreeWidgetItem removes itself from its tree when deleted and takes its children with it,
    // so their handles are invalid afterwards too.
    delete ItemOf(item);
    return TRUE;
}
BOOL CTreeCtrl::DeleteAllItems() {
    auto* t = TreeOf(this);
    if (!t) return FALSE;
    t->clear();
    return TRUE;
}
std::string CTreeCtrl::GetItemText(HTREEITEM item) const {
    return Contains(TreeOf(this), ItemOf(item)) ? ToUtf8(ItemOf(item)->text(0)) : std::string();
}
BOOL CTreeCtrl::SetItemText(HTREEITEM item, const std::string& text) {
    if (!Contains(TreeOf(this), ItemOf(item))) return FALSE;
    ItemOf(item)->setText(0, ToQString(text));
    return TRUE;
}
BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
    if (!Contains(TreeOf(this), ItemOf(item))) return FALSE;
    ItemOf(item)->setData(0, kItemDataRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
    if (!Contains(TreeOf(this), ItemOf(item))) return 0;
    return static_cast<DWORD_PTR>(ItemOf(item)->data(0, kItemDataRole).toULongLong());
}
HTREEITEM CTreeCtrl::GetSelectedItem() const {
    auto* t = TreeOf(this);
    // The current item counts as the selected one, matching the TVN_SELCHANGED notice, which
    // follows the current item as well.
    return t ? HandleOf(t->currentItem()) : nullptr;
}
BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
    auto* t = TreeOf(this);
    if (!t) return FALSE;
    // A null handle clears the selection and succeeds. Signals are not blocked in this method, so
    // the parent hears of the change.
    if (!item) {
        t->setCurrentItem(nullptr);
        return TRUE;
    }
    if (!Contains(t, ItemOf(item))) return FALSE;
    t->setCurrentItem(ItemOf(item));
    return TRUE;
}
HTREEITEM CTreeCtrl::GetRootItem() const {
    auto* t = TreeOf(this);
    return t && t->topLevelItemCount() ? HandleOf(t->topLevelItem(0)) : nullptr;
}
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const {
    // A top-level item has no parent in Qt, so the answer is null and not TVI_ROOT.
    return Contains(TreeOf(this), ItemOf(item)) ? HandleOf(ItemOf(item)->parent()) : nullptr;
}
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
    auto* t = TreeOf(this);
    // The root mark or null asks for the first top-level item, which lets a walk over the tree
    // begin without a special case.
    if (item == TVI_ROOT || !item) return GetRootItem();
    if (!Contains(t, ItemOf(item))) return nullptr;
    return ItemOf(item)->childCount() ? HandleOf(ItemOf(item)->child(0)) : nullptr;
}
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
    auto* t = TreeOf(this);
    if (!Contains(t, ItemOf(item))) return nullptr;
    QTreeWidgetItem* it = ItemOf(item);
    // Top-level items have no parent to ask for their neighbour, so the tree itself is asked for
    // them. In both cases the last one gives null.
    if (QTreeWidgetItem* p = it->parent()) {
        const int i = p->indexOfChild(it) + 1;
        return i < p->childCount() ? HandleOf(p->child(i)) : nullptr;
    }
    const int i = t->indexOfTopLevelItem(it) + 1;
    return i < t->topLevelItemCount() ? HandleOf(t->topLevelItem(i)) : nullptr;
}
BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
    if (!Contains(TreeOf(this), ItemOf(item))) return FALSE;
    QTreeWidgetItem* it = ItemOf(item);
    // TVE_TOGGLE reverses the present state. Any code other than these two collapses the item.
    const bool expand = code == TVE_EXPAND || (code == TVE_TOGGLE && !it->isExpanded());
    it->setExpanded(expand);
    return TRUE;
}
UINT CTreeCtrl::GetCount() const {
    auto* t = TreeOf(this);
    if (!t) return 0;
    UINT n = 0;
    // The iterator goes through every level, so children of collapsed items are counted too.
    QTreeWidgetItemIterator it(t);
    while (*it) {
        ++n;
        ++it;
    }
    return n;
}

// Sets the bar of a window, or passes SB_CTL on to a scroll bar control. Window bars are stored in
// the record in Windows terms and turned into Qt widgets by LayOutScrollBars. Returns the position
// after it was limited to the range.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
    auto record = Find(hwnd);
    if (!record || !info) return 0;
    if (bar == SB_CTL) {
        CScrollBar* control = static_cast<CScrollBar*>(CWnd::FromHandle(hwnd));
        control->SetScrollInfo(info, redraw);
        return control->GetScrollPos();
    }
    if (bar != SB_HORZ && bar != SB_VERT) return 0;
    SCROLLINFO& mine = record->scroll[bar];
    // Fields not named in the mask keep their earlier values, so range, page and position can be
    // set in separate calls.
    if (info->fMask & SIF_RANGE) {
        mine.nMin = info->nMin;
        mine.nMax = info->nMax;
    }
    if (info->fMask & SIF_PAGE) mine.nPage = info->nPage;
    if (info->fMask & SIF_POS) mine.nPos = info->nPos;
    // The last position at which a page still fits: range 0 to 99 with a page of 10 gives 90, so a
    // position of 95 becomes 90. The outer max keeps the clamp's bounds in order when the page is
    // longer than the range.
    const int top = std::max(mine.nMin, mine.nMax - static_cast<int>(mine.nPage ? mine.nPage - 1 : 0));
    mine.nPos = std::clamp(mine.nPos, mine.nMin, top);
    // Widgets may be touched on the interface thread only. From another thread the values are
    // stored and the bars are not laid out by this call.
    if (fw::IsUiThread()) fw::ui::LayOutScrollBars(*record);
    return mine.nPos;
}

namespace fw::ui {

// Brings a window's own scroll bars into line with its record: creates them when first needed,
// sets range and position, shows or hides them and places them. When the room they take changes,
// the window is sent WM_SIZE.
void LayOutScrollBars(WindowRecord& record) {
    if (!record.widget || record.kind != WindowKind::kSurface) return;
    const HWND hwnd = record.handle;
    // The earlier sizes are copied first, to see at the end whether the client area changed.
    const int before[2] = {record.bar_size[0], record.bar_size[1]};
    const int thickness = ::GetSystemMetrics(SM_CXVSCROLL);
    int shown[2] = {0, 0};
    QScrollBar* bars[2] = {nullptr, nullptr};
    for (int bar : {SB_HORZ, SB_VERT}) {
        const DWORD wanted = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
        const SCROLLINFO& info = record.scroll[bar];
        const QString name = bar == SB_HORZ ? QStringLiteral("fw_hbar") : QStringLiteral("fw_vbar");
        // The bars are found again by name among the direct children, so a scroll bar inside a
        // child control is never taken for the window's own.
        auto* qbar = record.widget->findChild<QScrollBar*>(name, Qt::FindDirectChildrenOnly);
        // A bar shows while its range is larger than its page.
        const bool needed = (record.style & wanted) && info.nMax - info.nMin + 1 > static_cast<int>(info.nPage) && info.nMax > info.nMin;
        // The widget is made once and hidden when not needed, so its handlers are connected a
        // single time.
        if (needed && !qbar) {
            qbar = new QScrollBar(bar == SB_HORZ ? Qt::Horizontal : Qt::Vertical, record.widget);
            qbar->setObjectName(name);
            const bool vertical = bar == SB_VERT;
            QObject::connect(qbar, &QScrollBar::actionTriggered, [hwnd, qbar, vertical](int action) {
                int code = SB_ENDSCROLL;
                switch (action) {
                    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
                    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
                    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
                    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
                    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
                    // Actions that have no code here are not passed on.
                    default: return;
                }
                ::SendMessage(hwnd, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, qbar->sliderPosition()), 0);
            });
            QObject::connect(qbar, &QScrollBar::sliderReleased, [hwnd, qbar, vertical] {
                ::SendMessage(hwnd, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, qbar->value()), 0);
            });
        }
        if (qbar) {
            // Values taken from the record must not be sent back to the window as scrolling.
            const QSignalBlocker block(qbar);
            // The same conversion as for a scroll bar control: 0 to 99 with a page of 20 gives a
            // maximum of 80. With a page of 100 nothing is left to scroll and the bar is hidden.
            qbar->setRange(info.nMin, std::max(info.nMin, info.nMax - static_cast<int>(info.nPage ? info.nPage - 1 : 0)));
            qbar->setPageStep(static_cast<int>(std::max<UINT>(info.nPage, 1)));
            qbar->setValue(info.nPos);
            qbar->setVisible(needed);
        }
        bars[bar] = qbar;
        shown[bar] = needed ? thickness : 0;
    }
    const QSize size = record.widget->size();
    // When both bars show, each stops short of the other, so the corner where they would meet
    // stays free.
    if (bars[SB_HORZ]) bars[SB_HORZ]->setGeometry(0, size.height() - thickness, size.width() - shown[SB_VERT], thickness);
    if (bars[SB_VERT]) bars[SB_VERT]->setGeometry(size.width() - thickness, 0, thickness, size.height() - shown[SB_HORZ]);
    {
        std::lock_guard guard(record.lock);
        // Stored before WM_SIZE goes out. A handler that sets the scroll values again then
        // compares with the new sizes, and the message is not repeated without end.
        record.bar_size[SB_HORZ] = shown[SB_HORZ];
        record.bar_size[SB_VERT] = shown[SB_VERT];
    }
    // A window still being created gets no message here, as its handlers may not be ready for one.
    if ((before[0] != shown[0] || before[1] != shown[1]) && record.created) {
        RECT client;
        ::GetClientRect(hwnd, &client);
        ::SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    }
}

}  // namespace fw::ui

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
    auto record = Find(hwnd);
    if (!record || !info) return FALSE;
    if (bar == SB_CTL) return static_cast<CScrollBar*>(CWnd::FromHandle(hwnd))->GetScrollInfo(info, info->fMask);
    if (bar != SB_HORZ && bar != SB_VERT) return FALSE;
    // The caller's mask is saved, since the whole stored structure is copied over it. All fields
    // are filled in, whatever the mask asked for.
    const UINT mask = info->fMask;
    *info = record->scroll[bar];
    info->fMask = mask;
    // No separate position during a drag is kept for window bars, so the stored one is given for
    // both.
    info->nTrackPos = info->nPos;
    return TRUE;
}

BOOL CHotKeyCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(0, HOTKEY_CLASS, "", style | WS_CHILD, rect, parent, id);
}
void CHotKeyCtrl::SetHotKey(WORD virtual_key, WORD modifiers) {
    // Packs key and modifiers into the low and the high byte, the form HKM_SETHOTKEY takes apart
    // again.
    SendMessage(HKM_SETHOTKEY, MAKEWORD(static_cast<BYTE>(virtual_key), static_cast<BYTE>(modifiers)));
}
DWORD CHotKeyCtrl::GetHotKey() const { return static_cast<DWORD>(SendMessage(HKM_GETHOTKEY)); }
void CHotKeyCtrl::GetHotKey(WORD& virtual_key, WORD& modifiers) const {
    const DWORD value = GetHotKey();
    virtual_key = LOBYTE(value);
    modifiers = (value >> 8) & 0xFF;
}
// Builds the text shown to the user, with the modifiers always in the order Ctrl, Shift, Alt, then
// the key. No hot key gives an empty text.
std::string CHotKeyCtrl::GetHotKeyName() const {
    WORD key = 0, modifiers = 0;
    GetHotKey(key, modifiers);
    if (!key) return {};
    std::string name;
    if (modifiers & HOTKEYF_CONTROL) name += "Ctrl+";
    if (modifiers & HOTKEYF_SHIFT) name += "Shift+";
    if (modifiers & HOTKEYF_ALT) name += "Alt+";
    return name + GetKeyName(key);
}

// --- Monitors -----------------------------------------------------------------------------

namespace {
// A handle is the screen's index plus one, so the first screen does not look like a null handle.
// It follows the order of the screens and is no lasting name for one.
HMONITOR MonitorHandle(int index) { return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(index + 1)); }
}  // namespace

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    // Before the interface runs there are no screens to ask. The first handle then stands for the
    // single screen that GetMonitorInfo describes in that state.
    if (!fw::UiStarted()) return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorHandle(0);
    const auto screens = QGuiApplication::screens();
    int nearest = 0;
    long long best = -1;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect g = screens[i]->geometry();
        if (g.contains(QPoint(point.x, point.y))) return MonitorHandle(i);
        // The distance to the screen's edge along this axis, 0 while the point lies between its
        // edges. For a screen from 0 to 1919 a point at 2000 is 81 away.
        const long long dx = std::max({g.left() - point.x, 0, point.x - g.right()});
        const long long dy = std::max({g.top() - point.y, 0, point.y - g.bottom()});
        // Squares are compared, which gives the same order without a root. A best of -1 marks that
        // no screen was measured yet, and of two equally near ones the first is kept.
        if (best < 0 || dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = i;
        }
    }
    // Reached just when no screen contains the point; the flag decides between none, the nearest
    // and the first.
    if (flags == MONITOR_DEFAULTTONULL) return nullptr;
    return MonitorHandle(flags == MONITOR_DEFAULTTONEAREST ? nearest : 0);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    RECT r;
    if (!::GetWindowRect(hwnd, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorHandle(0);
    // The screen is chosen by the window's centre, so a window lying across two screens belongs to
    // the one that holds its middle.
    return MonitorFromPoint(CRect(r).CenterPoint(), flags);
}

// Moves a rectangle into the work area of its nearest screen without changing its size. When the
// screen cannot be described it is returned as it came.
RECT fw::ui::KeptInWorkArea(const RECT& r) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfo(MonitorFromPoint(CRect(r).CenterPoint(), MONITOR_DEFAULTTONEAREST), &info)) return r;
    const CRect area(info.rcWork);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The right edge is corrected first and the left one last, so a rectangle wider than the area
    // starts at its left edge. In an area from 0 to 1920 one 400 wide at 1800 moves to 1520.
    const int x = std::max<int>(area.left, std::min<int>(r.left, area.right - w));
    const int y = std::max<int>(area.top, std::min<int>(r.top, area.bottom - h));
    return RECT{x, y, x + w, y + h};
}

BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info) {
    if (!info || !monitor) return FALSE;
    // Undoes the offset from MonitorHandle. A handle for a screen that has gone since fails the
    // range test below.
    const int index = static_cast<int>(reinterpret_cast<std::uintptr_t>(monitor)) - 1;
    if (!fw::UiStarted()) {
        if (index != 0) return FALSE;
        // A fixed screen stands in while the interface is not running, so code that places windows
        // gets a usable area.
        info->rcMonitor = info->rcWork = RECT{0, 0, 1024, 768};
        info->dwFlags = MONITORINFOF_PRIMARY;
        return TRUE;
    }
    const auto screens = QGuiApplication::screens();
    if (index < 0 || index >= screens.size()) return FALSE;
    info->rcMonitor = fw::ui::ToRect(screens[index]->geometry());
    // The work area leaves out what the desktop reserves, such as a task bar, and so can be
    // smaller than the screen.
    info->rcWork = fw::ui::ToRect(screens[index]->availableGeometry());
    info->dwFlags = screens[index] == QGuiApplication::primaryScreen() ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}
