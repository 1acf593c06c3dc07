// Menus as our own lists of entries, shown by the toolkit's menus; accelerator tables.

#include "platform/ui/menu.h"
#include "platform/ui/popup_menu_chooser.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <mutex>
#include <unordered_map>

#include "platform/ui/app.h"
#include "platform/ui/docview.h"
#include "platform/ui/window_record.h"

namespace fw {
const MenuTemplate* FindMenuTemplate(int id);
const std::vector<AcceleratorEntry>* FindAcceleratorTable(int id);
}  // namespace fw

namespace {

// An entry is either a command or a popup: MakeItem and BuildFromTemplate fill only one of `id`
// and `popup`, so a popup entry keeps id 0 and is told apart by its non-null `popup`.
struct MenuItem {
    UINT id = 0;
    std::string text;
    UINT flags = 0;
    HMENU popup = nullptr;
};

struct MenuRecord {
    bool is_popup = false;
    std::vector<MenuItem> items;
    std::unique_ptr<CMenu> wrapper;  // the object FromHandle hands out for a menu without one
};

// Recursive because it is held across calls that lock again on the same thread: UpdateEntries
// keeps it while an update handler runs, and that handler may call any CMenu method. FindMenu,
// Locate and DestroyTree take no lock of their own.
std::recursive_mutex g_menus_lock;
// Records sit behind unique_ptr, so a MenuRecord pointer survives the adding of other menus and
// dies only when its own entry is erased.
std::unordered_map<std::uintptr_t, std::unique_ptr<MenuRecord>> g_menus;
// A handle is this counter's value cast to HMENU, never an address to follow. Starting above zero
// keeps null free, and since numbers are not handed out again, a handle to a destroyed menu finds
// nothing rather than some newer menu.
std::uintptr_t g_next_menu = 0x100;

MenuRecord* FindMenu(HMENU menu) {
    auto it = g_menus.find(reinterpret_cast<std::uintptr_t>(menu));
    return it == g_menus.end() ? nullptr : it->second.get();
}

HMENU NewMenu(bool popup) {
    std::lock_guard guard(g_menus_lock);
    const std::uintptr_t id = g_next_menu++;
    auto record = std::make_unique<MenuRecord>();
    record->is_popup = popup;
    g_menus[id] = std::move(record);
    return reinterpret_cast<HMENU>(id);
}

// The position of an entry given by command (searching popups too) or by position.
MenuItem* Locate(HMENU menu, UINT item, UINT flags, MenuRecord** owner = nullptr, std::size_t* index = nullptr) {
    MenuRecord* record = FindMenu(menu);
    if (!record) return nullptr;
    // A position counts within this menu alone; only the search by command below goes down into
    // popups.
    if (flags & MF_BYPOSITION) {
        if (item >= record->items.size()) return nullptr;
        if (owner) *owner = record;
        if (index) *index = item;
        return &record->items[item];
    }
    for (std::size_t i = 0; i < record->items.size(); ++i) {
        MenuItem& entry = record->items[i];
        // A popup entry never matches by command, so it can be reached only by position.
        // Separators are passed over too, or a search for id 0 would stop at one.
        if (!entry.popup && entry.id == item && !(entry.flags & MF_SEPARATOR)) {
            if (owner) *owner = record;
            if (index) *index = i;
            return &entry;
        }
        if (entry.popup) {
            // Depth first, the first match winning. For a bar whose first popup holds commands 100
            // and 101, a search for 101 sets `owner` to the popup's record and `index` to 1, so
            // callers must insert or erase in `owner`, not in the menu they began with.
            if (MenuItem* found = Locate(entry.popup, item, flags, owner, index)) return found;
        }
    }
    return nullptr;
}

MenuItem MakeItem(UINT flags, UINT_PTR id_or_popup, const std::string& text) {
    MenuItem item;
    // MF_BYPOSITION says how the caller named the place, not what the entry is, so it is not
    // stored.
    item.flags = flags & ~MF_BYPOSITION;
    if (flags & MF_POPUP) {
        item.popup = reinterpret_cast<HMENU>(id_or_popup);
    } else {
        item.id = static_cast<UINT>(id_or_popup);
    }
    item.text = text;
    return item;
}

void DestroyTree(HMENU menu) {
    auto it = g_menus.find(reinterpret_cast<std::uintptr_t>(menu));
    if (it == g_menus.end()) return;
    // The handles are copied out first because erasing the record frees the entries that hold
    // them. As the record is gone before its popups are visited, a menu that contains itself still
    // ends the recursion.
    std::vector<HMENU> popups;
    for (const auto& item : it->second->items) {
        if (item.popup) popups.push_back(item.popup);
    }
    g_menus.erase(it);
    for (HMENU popup : popups) DestroyTree(popup);
}

HMENU BuildFromTemplate(const std::vector<fw::MenuTemplate::Item>& items, bool popup) {
    HMENU menu = NewMenu(popup);
    for (const auto& item : items) {
        MenuItem entry;
        entry.text = item.text;
        entry.flags = item.flags;
        // An item with children counts as a popup even without the flag, and one with the flag but
        // no children gets an empty popup that can be filled later.
        if (!item.items.empty() || (item.flags & MF_POPUP)) {
            entry.popup = BuildFromTemplate(item.items, true);
            entry.flags |= MF_POPUP;
        } else {
            entry.id = item.id;
        }
        std::lock_guard guard(g_menus_lock);
        // The lock is taken for each entry, not across the recursion, so the record is looked up
        // anew each time.
        FindMenu(menu)->items.push_back(entry);
    }
    return menu;
}

// An entry being brought up to date through a command route.
class MenuCmdUI : public CCmdUI {
public:
    // Points into the menu's own vector, so it holds only until an entry is inserted or removed
    // there.
    MenuItem* entry = nullptr;
    void Enable(BOOL on) override {
        m_bEnableChanged = true;
        // Enabling clears both the grayed and the disabled bit, while disabling sets only the
        // grayed one; code that tests for a usable entry must look at both bits.
        entry->flags = on ? (entry->flags & ~(MF_GRAYED | MF_DISABLED)) : (entry->flags | MF_GRAYED);
    }
    void SetCheck(int check) override { entry->flags = check ? (entry->flags | MF_CHECKED) : (entry->flags & ~MF_CHECKED); }
    // Turning the radio mark off clears MF_CHECKED but leaves MF_RADIOCHECK, which records the
    // style of the mark and not its state.
    void SetRadio(BOOL on) override {
        SetCheck(on ? 1 : 0);
        entry->flags |= MF_RADIOCHECK;
    }
    void SetText(const std::string& text) override { entry->text = text; }
};

void UpdateEntries(HMENU menu, CCmdTarget* target) {
    // The entries are walked as they stand: an update handler that puts entries in its own place
    // (the recent files) moves the ones after it, and those it added are not updated again.
    for (std::size_t i = 0;; ++i) {
        std::lock_guard guard(g_menus_lock);
        MenuRecord* record = FindMenu(menu);
        if (!record || i >= record->items.size()) return;
        // Popups are not entered here: FillQMenu updates each one when it is about to open.
        if (record->items[i].popup || (record->items[i].flags & MF_SEPARATOR)) continue;
        const std::size_t before = record->items.size();
        MenuCmdUI ui;
        ui.entry = &record->items[i];
        ui.m_nID = ui.entry->id;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_pMenu = CMenu::FromHandle(menu);
        // Entries without an update handler stay as they are: enabled unless made otherwise.
        ui.DoUpdate(target, FALSE);
        // The handler may have destroyed the menu or changed its entries, so neither the old
        // record pointer nor the old count can be relied on.
        record = FindMenu(menu);
        if (!record) return;
        const std::size_t after = record->items.size();
        // With i = 4 and 10 entries, a handler that swaps its own entry for four leaves 13: i
        // becomes 7, the loop steps to 8, and that is the entry which used to follow at 5. When
        // the menu shrinks, i is not moved back.
        if (after > before) i += after - before;
    }
}

// The toolkit reads '&' mnemonics and a tab before the key's name as we do.
QString MenuText(const MenuItem& item) { return fw::ui::ToQString(item.text); }

// Fills one level of a toolkit menu from our entries. `chosen`, when given, receives the id of the
// triggered command and must outlive `qmenu`; when null, the caller has to listen to the menu
// itself. `update` runs the command route first, and only if there is a target.
void FillQMenu(QMenu* qmenu, HMENU menu, CCmdTarget* target, UINT* chosen, bool update) {
    if (update && target) UpdateEntries(menu, target);
    std::vector<MenuItem> items;
    {
        std::lock_guard guard(g_menus_lock);
        MenuRecord* record = FindMenu(menu);
        if (!record) return;
        // Working on a copy lets the lock go before the toolkit is called, and later changes to
        // the menu cannot upset the loop.
        items = record->items;
    }
    for (const MenuItem& item : items) {
        if (item.flags & MF_SEPARATOR) {
            qmenu->addSeparator();
            continue;
        }
        if (item.popup) {
            QMenu* sub = qmenu->addMenu(MenuText(item));
            sub->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
            const HMENU popup = item.popup;
            // A nested popup is filled only when it opens, so its states are fresh. It is cleared
            // first, or each opening would add the entries again, and it updates itself even if
            // the outer level was filled with `update` false.
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, popup, target, chosen] {
                sub->clear();
                FillQMenu(sub, popup, target, chosen, true);
            });
            continue;
        }
        QAction* action = qmenu->addAction(MenuText(item));
        action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
        // Checkable only while checked, so an unchecked entry is drawn as a plain command rather
        // than with an empty box.
        action->setCheckable((item.flags & MF_CHECKED) != 0);
        action->setChecked((item.flags & MF_CHECKED) != 0);
        const UINT id = item.id;
        // RebuildMenuBar reads the command back from here, because it passes no `chosen`.
        action->setData(QVariant::fromValue(id));
        if (chosen) QObject::connect(action, &QAction::triggered, [chosen, id] { *chosen = id; });
    }
}

// Not recursive, so it must not be held while a message is sent: a handler that makes or destroys
// a table would lock it again.
std::mutex g_accel_lock;
std::unordered_map<std::uintptr_t, std::vector<ACCEL>> g_accelerators;
std::uintptr_t g_next_accel = 0x100;

}  // namespace

// Takes the menu and all its popups along; call Detach first when the menu must outlive this
// object.
CMenu::~CMenu() { DestroyMenu(); }

// The object returned belongs to the menu's record, so callers must not delete it, and repeated
// calls give the same one. It is distinct from a CMenu that created the menu, though both hold the
// same handle.
CMenu* CMenu::FromHandle(HMENU menu) {
    std::lock_guard guard(g_menus_lock);
    MenuRecord* record = FindMenu(menu);
    if (!record) return nullptr;
    if (!record->wrapper) {
        record->wrapper = std::make_unique<CMenu>();
        record->wrapper->m_hMenu = menu;
    }
    return record->wrapper.get();
}

BOOL CMenu::CreateMenu() {
    if (m_hMenu) return FALSE;
    m_hMenu = NewMenu(false);
    return TRUE;
}

BOOL CMenu::CreatePopupMenu() {
    if (m_hMenu) return FALSE;
    m_hMenu = NewMenu(true);
    return TRUE;
}

BOOL CMenu::LoadMenu(UINT id) {
    const fw::MenuTemplate* tpl = fw::FindMenuTemplate(static_cast<int>(id));
    return tpl ? LoadMenuIndirect(*tpl) : FALSE;
}

BOOL CMenu::LoadMenuIndirect(const fw::MenuTemplate& menu_template) {
    if (m_hMenu) return FALSE;
    m_hMenu = BuildFromTemplate(menu_template.items, false);
    return TRUE;
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu) return FALSE;
    const HMENU menu = m_hMenu;
    // Cleared before anything is torn down, so a second call on this object, from its destructor
    // for instance, does nothing.
    m_hMenu = nullptr;
    // Declared before the guard so that it is destroyed after the lock is released. Its handle is
    // nulled below, which makes its destructor harmless to the menu.
    std::unique_ptr<CMenu> wrapper;
    std::lock_guard guard(g_menus_lock);
    if (MenuRecord* record = FindMenu(menu); record && record->wrapper.get() != this) {
        wrapper = std::move(record->wrapper);
        if (wrapper) wrapper->m_hMenu = nullptr;
    } else if (record) {
        // Here this object is itself the record's wrapper. Letting go of it stops DestroyTree from
        // deleting the object while its own method is running.
        record->wrapper.release();
    }
    DestroyTree(menu);
    return TRUE;
}

BOOL CMenu::Attach(HMENU menu) {
    if (m_hMenu || !FindMenu(menu)) return FALSE;
    m_hMenu = menu;
    return TRUE;
}

// The menu stays alive and its destruction passes to whoever takes the handle.
HMENU CMenu::Detach() { return std::exchange(m_hMenu, nullptr); }

// A popup added with MF_POPUP is destroyed along with this menu. The CMenu that made it should be
// detached, otherwise its destructor destroys the popup while the entry still names it.
BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id_or_popup, const std::string& text) {
    std::lock_guard guard(g_menus_lock);
    MenuRecord* record = FindMenu(m_hMenu);
    if (!record) return FALSE;
    record->items.push_back(MakeItem(flags, id_or_popup, text));
    return TRUE;
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id_or_popup, const std::string& text) {
    std::lock_guard guard(g_menus_lock);
    MenuRecord* record = FindMenu(m_hMenu);
    if (!record) return FALSE;
    // Position -1 means the end, whatever the flags say about commands or positions.
    if (position == static_cast<UINT>(-1)) {
        record->items.push_back(MakeItem(flags, id_or_popup, text));
        return TRUE;
    }
    MenuRecord* owner = record;
    std::size_t index = record->items.size();
    if (!(flags & MF_BYPOSITION)) {
        // By command the new entry goes in front of the one found, in the popup where that one
        // lives. An unknown command inserts nothing.
        if (!Locate(m_hMenu, position, flags, &owner, &index)) return FALSE;
    } else {
        // A position past the end is pulled back to it: 10 in a menu of 3 entries becomes 3, which
        // appends.
        index = std::min<std::size_t>(position, record->items.size());
    }
    owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(index), MakeItem(flags, id_or_popup, text));
    return TRUE;
}

// The entry is replaced whole, not merged: a check mark or grayed state that is not in `flags` is
// lost.
BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR id_or_popup, const std::string& text) {
    std::lock_guard guard(g_menus_lock);
    MenuItem* entry = Locate(m_hMenu, position, flags);
    if (!entry) return FALSE;
    *entry = MakeItem(flags, id_or_popup, text);
    return TRUE;
}

// Takes the entry out but leaves its popup alive for reuse under its handle; DeleteMenu destroys
// the popup as well.
BOOL CMenu::RemoveMenu(UINT position, UINT flags) {
    std::lock_guard guard(g_menus_lock);
    MenuRecord* owner = nullptr;
    std::size_t index = 0;
    if (!Locate(m_hMenu, position, flags, &owner, &index)) return FALSE;
    owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
    return TRUE;
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags) {
    std::lock_guard guard(g_menus_lock);
    MenuRecord* owner = nullptr;
    std::size_t index = 0;
    MenuItem* entry = Locate(m_hMenu, position, flags, &owner, &index);
    if (!entry) return FALSE;
    // Read before the erase, after which `entry` no longer points at this item.
    const HMENU popup = entry->popup;
    owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
    if (popup) DestroyTree(popup);
    return TRUE;
}

// Returns the earlier grayed and disabled bits, so that a caller can put them back, or -1 when
// there is no such entry. Flags with neither bit set enable the entry.
UINT CMenu::EnableMenuItem(UINT item, UINT flags) {
    std::lock_guard guard(g_menus_lock);
    MenuItem* entry = Locate(m_hMenu, item, flags);
    if (!entry) return static_cast<UINT>(-1);
    const UINT old = entry->flags & (MF_GRAYED | MF_DISABLED);
    entry->flags = (entry->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

UINT CMenu::CheckMenuItem(UINT item, UINT flags) {
    std::lock_guard guard(g_menus_lock);
    MenuItem* entry = Locate(m_hMenu, item, flags);
    if (!entry) return static_cast<UINT>(-1);
    const UINT old = entry->flags & MF_CHECKED;
    entry->flags = (entry->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

// Looks at this menu only, not its popups, and the range includes both ends: with first 10, last
// 12 and item 11, entry 11 gets the mark and 10 and 12 lose theirs. If `item` is not met, the
// range is still cleared and the result is FALSE.
BOOL CMenu::CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags) {
    std::lock_guard guard(g_menus_lock);
    MenuRecord* record = FindMenu(m_hMenu);
    if (!record) return FALSE;
    bool found = false;
    for (std::size_t i = 0; i < record->items.size(); ++i) {
        MenuItem& entry = record->items[i];
        const UINT key = (flags & MF_BYPOSITION) ? static_cast<UINT>(i) : entry.id;
        if (key < first || key > last) continue;
        const bool on = key == item;
        found |= on;
        entry.flags = on ? (entry.flags | MF_CHECKED | MF_RADIOCHECK) : (entry.flags & ~MF_CHECKED);
    }
    return found ? TRUE : FALSE;
}

BOOL CMenu::SetDefaultItem(UINT item, BOOL by_position) {
    std::lock_guard guard(g_menus_lock);
    MenuItem* entry = Locate(m_hMenu, item, by_position ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!entry) return FALSE;
    entry->flags |= MF_DEFAULT;
    return TRUE;
}

UINT CMenu::GetMenuItemCount() const {
    std::lock_guard guard(g_menus_lock);
    MenuRecord* record = FindMenu(m_hMenu);
    return record ? static_cast<UINT>(record->items.size()) : static_cast<UINT>(-1);
}

// Answers -1 for a popup as well as for a position out of range, and 0 for a separator, so neither
// result is a command to send.
UINT CMenu::GetMenuItemID(int position) const {
    std::lock_guard guard(g_menus_lock);
    MenuRecord* record = FindMenu(m_hMenu);
    if (!record || position < 0 || static_cast<std::size_t>(position) >= record->items.size()) return static_cast<UINT>(-1);
    const MenuItem& entry = record->items[static_cast<std::size_t>(position)];
    if (entry.popup) return static_cast<UINT>(-1);
    return (entry.flags & MF_SEPARATOR) ? 0 : entry.id;
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
    std::lock_guard guard(g_menus_lock);
    MenuItem* entry = Locate(m_hMenu, item, flags);
    if (!entry) return static_cast<UINT>(-1);
    UINT state = entry->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP);
    if (entry->popup) {
        MenuRecord* sub = FindMenu(entry->popup);
        // The number of entries goes above the low eight bits that hold the flags: a popup with 3
        // entries adds 0x300.
        state |= (sub ? static_cast<UINT>(sub->items.size()) : 0) << 8;
    }
    return state;
}

// The length is in bytes, and `text` is emptied when the entry is missing, so 0 can mean either no
// entry or one without text.
int CMenu::GetMenuString(UINT item, std::string& text, UINT flags) const {
    std::lock_guard guard(g_menus_lock);
    MenuItem* entry = Locate(m_hMenu, item, flags);
    text = entry ? entry->text : std::string();
    return static_cast<int>(text.size());
}

std::string CMenu::GetMenuString(UINT item, UINT flags) const {
    std::string text;
    GetMenuString(item, text, flags);
    return text;
}

CMenu* CMenu::GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }

namespace {
fw::PopupMenuChooser& Chooser() {
    static fw::PopupMenuChooser chooser;
    return chooser;
}
}  // namespace

// An empty chooser brings the toolkit's own menu back in TrackPopupMenu.
void fw::SetPopupMenuChooser(PopupMenuChooser chooser) { Chooser() = std::move(chooser); }

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT*) {
    if (!fw::IsUiThread() || !FindMenu(m_hMenu)) return FALSE;
    if (owner && owner->m_hWnd) {
        ::SendMessage(owner->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(m_hMenu), MAKELPARAM(0, FALSE));
    }
    UINT chosen = 0;
    if (Chooser()) {
        // Called through a copy, so the chooser may replace itself while it runs.
        const fw::PopupMenuChooser chooser = Chooser();
        chosen = chooser(*this);
    } else {
        QMenu menu;
        FillQMenu(&menu, m_hMenu, owner, &chosen, owner != nullptr);
        bool closed = false;
        QObject::connect(&menu, &QMenu::aboutToHide, [&closed] { closed = true; });
        QPoint at(x, y);
        // The menu opens with its left top corner at the point, so the other alignments shift it
        // by its expected size: at x = 500 and 120 wide, right alignment starts at 380 and
        // centring at 440.
        if (flags & TPM_RIGHTALIGN) at.rx() -= menu.sizeHint().width();
        if (flags & TPM_CENTERALIGN) at.rx() -= menu.sizeHint().width() / 2;
        if (flags & TPM_BOTTOMALIGN) at.ry() -= menu.sizeHint().height();
        menu.popup(at);
        // popup() returns at once, so a nested loop waits here for the menu to close. The lambdas
        // refer to locals, which is sound only because this function does not return before then.
        fw::RunLoopUntil([&] { return closed || !menu.isVisible(); });
        // The chosen action runs after the menu is gone.
        QCoreApplication::processEvents();
    }
    // With TPM_RETURNCMD the caller gets the command id, 0 for none, and no WM_COMMAND is posted;
    // without it the result says only whether something was chosen.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    if (chosen && owner && owner->m_hWnd && !(flags & TPM_NONOTIFY)) {
        ::PostMessage(owner->m_hWnd, WM_COMMAND, MAKEWPARAM(static_cast<int>(chosen), 0), 0);
    }
    return chosen ? TRUE : FALSE;
}

// A CMenu still holding this handle is not told; its later calls simply find no record and fail.
BOOL DestroyMenu(HMENU menu) {
    std::lock_guard guard(g_menus_lock);
    if (!FindMenu(menu)) return FALSE;
    DestroyTree(menu);
    return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position) {
    std::lock_guard guard(g_menus_lock);
    MenuRecord* record = FindMenu(menu);
    if (!record || position < 0 || static_cast<std::size_t>(position) >= record->items.size()) return nullptr;
    return record->items[static_cast<std::size_t>(position)].popup;
}

int GetMenuItemCount(HMENU menu) {
    std::lock_guard guard(g_menus_lock);
    MenuRecord* record = FindMenu(menu);
    return record ? static_cast<int>(record->items.size()) : -1;
}

// --- A frame's menu bar -------------------------------------------------------------------

namespace fw::ui {

// Rebuilds the menu bar of a top-level window from its menu.
void RebuildMenuBar(HWND hwnd) {
    auto record = Find(hwnd);
    if (!record || !record->widget) return;
    auto* bar = record->widget->findChild<QMenuBar*>(QStringLiteral("fw_menubar"), Qt::FindDirectChildrenOnly);
    if (!record->menu) {
        delete bar;
        return;
    }
    // A new bar each time: clearing the old one in place could reach an entry already gone while
    // the toolbox closed over a changed selection, and left its pop-ups behind. The old bar goes
    // once the loop is back, with everything it made.
    if (bar) {
        // The old bar lives on until the loop deletes it. Without its name, the searches here and
        // in MenuBarHeight find only the new one.
        bar->setObjectName(QString());
        bar->hide();
        bar->deleteLater();
    }
    bar = new QMenuBar(record->widget);
    bar->setObjectName(QStringLiteral("fw_menubar"));
    std::vector<MenuItem> items;
    {
        std::lock_guard guard(g_menus_lock);
        if (MenuRecord* menu = FindMenu(record->menu)) items = menu->items;
    }
    CWnd* wnd = CWnd::FromHandle(hwnd);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItem item = items[i];
        if (!item.popup) {
            QAction* action = bar->addAction(MenuText(item));
            const UINT id = item.id;
            QObject::connect(action, &QAction::triggered, [hwnd, id] { ::PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 0), 0); });
            continue;
        }
        QMenu* sub = bar->addMenu(MenuText(item));
        const HMENU popup = item.popup;
        const UINT index = static_cast<UINT>(i);
        // The message goes first because its handler may change the entries, which FillQMenu then
        // reads. The fill skips its own update for this level, and leaves reporting the choice to
        // the `triggered` handler below.
        QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, popup, hwnd, wnd, index] {
            ::SendMessage(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(static_cast<int>(index), FALSE));
            sub->clear();
            FillQMenu(sub, popup, wnd, nullptr, false);
        });
        // The chosen entry carries its command: the menu may report it before the entry itself does.
        QObject::connect(sub, &QMenu::triggered, [hwnd](QAction* action) {
            // Id 0, from an entry that carries no command, posts nothing.
            const UINT id = action ? action->data().toUInt() : 0;
            if (id) ::PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 0), 0);
        });
    }
    bar->setGeometry(0, 0, record->widget->width(), bar->sizeHint().height());
    bar->show();
    bar->raise();
}

int MenuBarHeight(HWND hwnd) {
    auto record = Find(hwnd);
    if (!record || !record->widget) return 0;
    auto* bar = record->widget->findChild<QMenuBar*>(QStringLiteral("fw_menubar"), Qt::FindDirectChildrenOnly);
    // A hidden frame lays its view out below the bar too: the bar counts unless it was hidden itself.
    return bar && !bar->isHidden() ? bar->sizeHint().height() : 0;
}

void UpdateMenuEntries(HMENU menu, CCmdTarget* target) { UpdateEntries(menu, target); }

}  // namespace fw::ui

BOOL CWnd::SetMenu(CMenu* menu) {
    auto record = fw::ui::Find(m_hWnd);
    if (!record || (record->style & WS_CHILD)) return FALSE;
    // Only the handle is kept. If the menu is destroyed while still set, the next rebuild finds no
    // record and shows an empty bar; a null `menu` removes the bar.
    record->menu = menu ? menu->m_hMenu : nullptr;
    fw::ui::RebuildMenuBar(m_hWnd);
    return TRUE;
}

// Needed after a change to the top-level entries, since the bar is built from a copy of them.
// Changes inside a popup show without it, as popups are refilled on opening.
void CWnd::DrawMenuBar() { fw::ui::RebuildMenuBar(m_hWnd); }

// --- Accelerators -------------------------------------------------------------------------

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
    if (!entries || count <= 0) return nullptr;
    std::lock_guard guard(g_accel_lock);
    const std::uintptr_t id = g_next_accel++;
    g_accelerators[id] = std::vector<ACCEL>(entries, entries + count);
    return reinterpret_cast<HACCEL>(id);
}

// Each call makes a table of its own, so each handle needs its own DestroyAcceleratorTable.
HACCEL LoadAccelerators(UINT id) {
    const auto* table = fw::FindAcceleratorTable(static_cast<int>(id));
    if (!table || table->empty()) return nullptr;
    return CreateAcceleratorTable(table->data(), static_cast<int>(table->size()));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    std::lock_guard guard(g_accel_lock);
    return g_accelerators.erase(reinterpret_cast<std::uintptr_t>(table)) ? TRUE : FALSE;
}

int CopyAcceleratorTable(HACCEL table, ACCEL* out, int count) {
    std::lock_guard guard(g_accel_lock);
    auto it = g_accelerators.find(reinterpret_cast<std::uintptr_t>(table));
    if (it == g_accelerators.end()) return 0;
    // Without a buffer the result is the number of entries, so a caller can ask for the size first
    // and copy afterwards.
    if (!out) return static_cast<int>(it->second.size());
    const int n = std::min<int>(count, static_cast<int>(it->second.size()));
    std::copy_n(it->second.begin(), n, out);
    return n;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg) {
    if (!msg || !hwnd) return 0;
    const bool key_down = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!key_down && !character) return 0;
    std::vector<ACCEL> entries;
    {
        std::lock_guard guard(g_accel_lock);
        auto it = g_accelerators.find(reinterpret_cast<std::uintptr_t>(table));
        if (it == g_accelerators.end()) return 0;
        // Copied so that the lock is free while WM_COMMAND is handled, and so that the handler may
        // destroy the table.
        entries = it->second;
    }
    const bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0;
    const bool alt = GetKeyState(VK_MENU) < 0 || msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR;
    for (const ACCEL& entry : entries) {
        if (entry.flags & FVIRTKEY) {
            if (!key_down || entry.key != msg->wParam) continue;
            // Modifiers must match exactly, not merely include those asked for: Ctrl+Shift+S does
            // not trigger an entry for Ctrl+S.
            if (((entry.flags & FSHIFT) != 0) != shift || ((entry.flags & FCONTROL) != 0) != control ||
                ((entry.flags & FALT) != 0) != alt) {
                continue;
            }
        } else {
            if (!character || entry.key != msg->wParam) continue;
            // Shift and Ctrl are not compared for a character entry, since they have already
            // shaped the character that arrived.
            if (((entry.flags & FALT) != 0) != alt) continue;
        }
        ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
        // The first match ends the search, and 1 tells the caller that the message is used up,
        // whatever the command's handler did with it.
        return 1;
    }
    return 0;
}

std::string GetKeyName(UINT vk) {
    // Virtual key codes of letters and digits equal their ASCII codes, so the code itself is the
    // name.
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::string(1, static_cast<char>(vk));
    // The difference counts from zero, hence the 1: VK_F5 lies 4 above VK_F1 and gives "F5".
    if (vk >= VK_F1 && vk <= VK_F12) return std::string("F").append(std::to_string(vk - VK_F1 + 1));
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return std::string("Num ").append(std::to_string(vk - VK_NUMPAD0));
    static const std::pair<UINT, const char*> kNames[] = {
        {VK_BACK, "Backspace"}, {VK_TAB, "Tab"},         {VK_RETURN, "Enter"},      {VK_SHIFT, "Shift"},
        {VK_CONTROL, "Ctrl"},   {VK_MENU, "Alt"},        {VK_PAUSE, "Pause"},       {VK_CAPITAL, "Caps Lock"},
        {VK_ESCAPE, "Esc"},     {VK_SPACE, "Space"},     {VK_PRIOR, "Page Up"},     {VK_NEXT, "Page Down"},
        {VK_END, "End"},        {VK_HOME, "Home"},       {VK_LEFT, "Left"},         {VK_UP, "Up"},
        {VK_RIGHT, "Right"},    {VK_DOWN, "Down"},       {VK_SNAPSHOT, "Print Screen"}, {VK_INSERT, "Insert"},
        {VK_DELETE, "Delete"},  {VK_HELP, "Help"},       {VK_MULTIPLY, "Num *"},    {VK_ADD, "Num +"},
        {VK_SUBTRACT, "Num -"}, {VK_DECIMAL, "Num ."},   {VK_DIVIDE, "Num /"},      {VK_NUMLOCK, "Num Lock"},
        {VK_SCROLL, "Scroll Lock"}, {VK_OEM_1, ";"},     {VK_OEM_PLUS, "="},        {VK_OEM_COMMA, ","},
        {VK_OEM_MINUS, "-"},    {VK_OEM_PERIOD, "."},    {VK_OEM_2, "/"},           {VK_OEM_3, "`"},
        {VK_OEM_4, "["},        {VK_OEM_5, "\\"},        {VK_OEM_6, "]"},           {VK_OEM_7, "'"},
    };
    for (const auto& [key, name] : kNames) {
        if (key == vk) return name;
    }
    // A key without a name gives an empty string, which callers must be ready for.
    return {};
}
