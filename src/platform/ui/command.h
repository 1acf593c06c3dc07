#pragma once

// Command routing by numeric id. A target keeps a small table of what it does for an id and
// when that id is enabled, checked or named; the framework asks the chain of targets (the
// active view, its document, the frame, the application) in turn.

#include <functional>
#include <string>
#include <vector>

#include "platform/archive/object.h"
#include "platform/ui/win_types.h"

class CCmdTarget;
class CMenu;
class CWnd;

// Codes passed to OnCmdMsg: a command, or a request to update its interface element.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

// One interface element (a menu entry, a tool button, a control) being brought up to date.
// An element whose id has no update handler anywhere on the route stays enabled.
class CCmdUI {
public:
    virtual ~CCmdUI() = default;

    UINT m_nID = 0;
    UINT m_nIndex = 0;           // position in m_pMenu
    CMenu* m_pMenu = nullptr;    // the menu holding the entry, or null
    CWnd* m_pOther = nullptr;    // the control or bar holding the element, or null
    bool m_bEnableChanged = false;
    bool m_bContinueRouting = false;

    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);  // 0 off, 1 on, 2 indeterminate
    virtual void SetRadio(BOOL on = TRUE);
    virtual void SetText(const std::string& text);
    void ContinueRouting() { m_bContinueRouting = true; }

    // Asks `target`'s route for the element's state; true when a handler was found.
    BOOL DoUpdate(CCmdTarget* target, BOOL disable_if_no_handler = FALSE);
};

// A target's command entries. Member functions are bound to the target that owns the table.
class CommandTable {
public:
    explicit CommandTable(CCmdTarget* owner) : _owner(owner) {}

    // A command, or a range of ids [first, last] that shares one handler.
    template <typename T>
    CommandTable& On(UINT id, void (T::*handler)()) {
        return Add(id, id, 0, [owner = _owner, handler](UINT) { (static_cast<T*>(owner)->*handler)(); });
    }
    template <typename T>
    CommandTable& OnRange(UINT first, UINT last, void (T::*handler)(UINT)) {
        return Add(first, last, 0, [owner = _owner, handler](UINT id) { (static_cast<T*>(owner)->*handler)(id); });
    }
    CommandTable& On(UINT id, std::function<void()> handler) {
        return Add(id, id, 0, [h = std::move(handler)](UINT) { h(); });
    }
    // A control notification (BN_CLICKED, EN_CHANGE, CBN_SELCHANGE...) from child `id`.
    template <typename T>
    CommandTable& OnNotify(UINT id, UINT code, void (T::*handler)()) {
        return Add(id, id, code, [owner = _owner, handler](UINT) { (static_cast<T*>(owner)->*handler)(); });
    }
    CommandTable& OnNotify(UINT id, UINT code, std::function<void()> handler) {
        return Add(id, id, code, [h = std::move(handler)](UINT) { h(); });
    }

    // Update handlers for the entry made last.
    template <typename T>
    CommandTable& Update(void (T::*handler)(CCmdUI*)) {
        return SetUpdate([owner = _owner, handler](CCmdUI* ui) { (static_cast<T*>(owner)->*handler)(ui); });
    }
    CommandTable& Update(std::function<void(CCmdUI*)> handler) { return SetUpdate(std::move(handler)); }
    template <typename T>
    CommandTable& EnabledWhen(bool (T::*test)() const) {
        return SetUpdate([owner = _owner, test](CCmdUI* ui) { ui->Enable((static_cast<T*>(owner)->*test)()); });
    }
    template <typename T>
    CommandTable& CheckedWhen(bool (T::*test)() const) {
        return AddUpdate([owner = _owner, test](CCmdUI* ui) { ui->SetCheck((static_cast<T*>(owner)->*test)() ? 1 : 0); });
    }
    // An update handler for an id with no command entry here (a range shares it too).
    CommandTable& UpdateOnly(UINT first, UINT last, std::function<void(CCmdUI*)> handler);

    // Runs what the table holds for (id, code); false when it holds nothing for it.
    bool Execute(UINT id, UINT code) const;
    bool RunUpdate(CCmdUI* ui) const;

private:
    struct Entry {
        UINT first;
        UINT last;
        UINT code;
        std::function<void(UINT)> handler;            // may be empty for an update-only entry
        std::vector<std::function<void(CCmdUI*)>> updates;
    };
    CommandTable& Add(UINT first, UINT last, UINT code, std::function<void(UINT)> handler);
    CommandTable& SetUpdate(std::function<void(CCmdUI*)> handler);
    CommandTable& AddUpdate(std::function<void(CCmdUI*)> handler);

    CCmdTarget* _owner;
    std::vector<Entry> _entries;
};

// Anything that handles commands: windows, documents, the application.
class CCmdTarget : public CObject {
public:
    CCmdTarget() : _commands(this) {}
    ~CCmdTarget() override = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // code is CN_COMMAND (extra unused), a control notification code, or CN_UPDATE_COMMAND_UI
    // (extra is the CCmdUI*). Derived targets route further after their own table.
    virtual BOOL OnCmdMsg(UINT id, int code, void* extra);

    CommandTable& Commands() { return _commands; }
    const CommandTable& Commands() const { return _commands; }

    // The wait cursor for the time of a long command.
    void BeginWaitCursor();
    void EndWaitCursor();

private:
    CommandTable _commands;
    // An update handler that asks for an update of the same target is not run again.
    mutable bool _updating = false;
};
