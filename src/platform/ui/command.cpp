// Command tables, update records and the base of command targets.

#include "platform/ui/command.h"

#include <QApplication>
#include <QCursor>

#include "platform/ui/app.h"

// The base has no element to change; it records that a handler has decided the state, which
// DoUpdate checks before it disables anything.
void CCmdUI::Enable(BOOL) { m_bEnableChanged = true; }
void CCmdUI::SetCheck(int) {}
void CCmdUI::SetRadio(BOOL on) { SetCheck(on ? 1 : 0); }
void CCmdUI::SetText(const std::string&) {}

// Asks the target to update the element. If nothing handled it, the element is disabled, unless a
// handler called Enable and then passed the element on.
BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disable_if_no_handler) {
    if (!target) return FALSE;
    m_bEnableChanged = false;
    m_bContinueRouting = false;
    const BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this);
    if (!handled && disable_if_no_handler && !m_bEnableChanged) Enable(FALSE);
    return handled;
}

CommandTable& CommandTable::Add(UINT first, UINT last, UINT code, std::function<void(UINT)> handler) {
    _entries.push_back(Entry{first, last, code, std::move(handler), {}});
    return *this;
}

// Replaces the updates of the entry added last, where AddUpdate appends to them. On an empty table
// both do nothing.
CommandTable& CommandTable::SetUpdate(std::function<void(CCmdUI*)> handler) {
    if (_entries.empty()) return *this;
    _entries.back().updates.clear();
    _entries.back().updates.push_back(std::move(handler));
    return *this;
}

CommandTable& CommandTable::AddUpdate(std::function<void(CCmdUI*)> handler) {
    if (_entries.empty()) return *this;
    _entries.back().updates.push_back(std::move(handler));
    return *this;
}

// The empty handler makes Execute pass over this entry.
CommandTable& CommandTable::UpdateOnly(UINT first, UINT last, std::function<void(CCmdUI*)> handler) {
    _entries.push_back(Entry{first, last, 0, {}, {std::move(handler)}});
    return *this;
}

// The first entry that matches runs, so the order of adding decides between overlapping ranges.
bool CommandTable::Execute(UINT id, UINT code) const {
    for (const auto& entry : _entries) {
        if (entry.code == code && entry.handler && id >= entry.first && id <= entry.last) {
            entry.handler(id);
            return true;
        }
    }
    return false;
}

// Only the first matching entry that has updates is used; all of its updates run, in order. False
// sends the element further along the route.
bool CommandTable::RunUpdate(CCmdUI* ui) const {
    for (const auto& entry : _entries) {
        if (entry.code == 0 && !entry.updates.empty() && ui->m_nID >= entry.first && ui->m_nID <= entry.last) {
            ui->m_bContinueRouting = false;
            for (const auto& update : entry.updates) update(ui);
            // A handler may hand the element on to the next target.
            return !ui->m_bContinueRouting;
        }
    }
    return false;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra) {
    if (code == CN_UPDATE_COMMAND_UI) {
        // An update handler that routes an update back to this same target gets FALSE here instead
        // of recursing.
        if (_updating || !extra) return FALSE;
        _updating = true;
        const bool handled = _commands.RunUpdate(static_cast<CCmdUI*>(extra));
        _updating = false;
        return handled ? TRUE : FALSE;
    }
    return _commands.Execute(id, static_cast<UINT>(code)) ? TRUE : FALSE;
}

namespace {
int g_wait_cursors = 0;
}

void CCmdTarget::BeginWaitCursor() {
    if (!fw::IsUiThread()) return;
    ++g_wait_cursors;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void CCmdTarget::EndWaitCursor() {
    // The count lets a surplus call pass without popping an override cursor that was not set by
    // BeginWaitCursor.
    if (!fw::IsUiThread() || g_wait_cursors == 0) return;
    --g_wait_cursors;
    QApplication::restoreOverrideCursor();
}
