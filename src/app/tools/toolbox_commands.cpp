/*
 * Carries out opening, closing and tool switching of the toolbox as commands. Closing and
 * selecting store what stood before in the archive passed to Do, and their Undo reads it back in
 * the order it was written, so a write and its read must change together. Serialize stores a
 * command's own arguments instead. Opening and selecting raise the toolbox's command-running flag
 * in Do, and EndLog lowers it. Each Undo handles the toolbox first and then calls
 * ClipListCommand::Undo.
 */
#include "app/tools/toolbox_commands.h"

#include "app/model/view_state.h"
#include "app/tools/tool.h"
#include "app/tools/toolbox.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"

namespace fw {

IMPLEMENT_SERIAL(OpenToolboxCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(CloseToolboxCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(SelectToolCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)

namespace {

// Makes the toolbox, under the wait cursor when it is new.
Toolbox* TakeToolbox() {
    // An existing toolbox is returned at once, so the wait cursor shows only while one is being
    // made. The result can still be null, and callers check for it.
    if (Toolbox* toolbox = GetToolbox(false)) return toolbox;
    ViewState& view = GetViewState();
    view.BeginWaitCursor();
    Toolbox* toolbox = GetToolbox(true);
    view.EndWaitCursor();
    return toolbox;
}

// Despite the name, the value goes out as a LONG, four bytes on Windows, which is what ReadWord
// takes back.
void WriteWord(CArchive& ar, int32_t value) { ar << static_cast<LONG>(value); }

int32_t ReadWord(CArchive& ar) {
    LONG value = 0;
    ar >> value;
    return value;
}

}  // namespace

// ---- Open ----------------------------------------------------------------------------------------

void OpenToolboxCommand::Serialize(CArchive& ar) {
    ClipListCommand::Serialize(ar);
    if (ar.IsStoring())
        WriteWord(ar, _page);
    else
        _page = ReadWord(ar);
}

int OpenToolboxCommand::GetNameId() const { return 51050; }

void OpenToolboxCommand::Do(CArchive&) {
    Toolbox* toolbox = TakeToolbox();
    if (!toolbox) return;
    // Raised before OpenPage so that the flag already holds during the switch.
    toolbox->SetCommandRunning(true);
    toolbox->OpenPage(_page);
}

void OpenToolboxCommand::EndLog(CArchive& ar) {
    ClipListCommand::EndLog(ar);
    if (Toolbox* toolbox = GetToolbox(false)) toolbox->SetCommandRunning(false);
}

void OpenToolboxCommand::Undo(CArchive& ar) {
    if (Toolbox* toolbox = GetToolbox(false)) toolbox->Close(true);
    ClipListCommand::Undo(ar);
}

// ---- Close ---------------------------------------------------------------------------------------

int CloseToolboxCommand::GetNameId() const { return 51051; }

void CloseToolboxCommand::Do(CArchive& ar) {
    Toolbox* toolbox = GetToolbox(false);
    // Written before Close can change the current tool, and also when there is no toolbox, because
    // Undo reads one value in either case.
    WriteWord(ar, toolbox ? toolbox->GetCurrentToolId() : 0);
    if (!toolbox) return;
    const bool title_editor = toolbox->HasCurrentTool() && toolbox->GetCurrentToolId() == Toolbox::kTitleEditor;
    toolbox->Close(!title_editor);
}

void CloseToolboxCommand::Undo(CArchive& ar) {
    const int32_t id = ReadWord(ar);
    // The title editor is not reopened; after closing it, only the base class's undo has work to
    // do.
    if (id != Toolbox::kTitleEditor && Toolbox::IsToolId(id))
        if (Toolbox* toolbox = TakeToolbox()) toolbox->SelectTool(id, false, 2);
    ClipListCommand::Undo(ar);
}

// ---- Select --------------------------------------------------------------------------------------

void SelectToolCommand::Serialize(CArchive& ar) {
    ClipListCommand::Serialize(ar);
    if (ar.IsStoring()) {
        WriteWord(ar, _id);
        WriteWord(ar, _selection_state);
    } else {
        _id = ReadWord(ar);
        _selection_state = ReadWord(ar);
    }
}

// Ids 10 and 11 share a name; an id without an entry, such as 9 or 13, gives 0.
int SelectToolCommand::GetNameId() const {
    switch (_id) {
        case 0: return 51052;
        case 1: return 51053;
        case 3: return 51055;
        case 4: return 51056;
        case 5: return 51057;
        case 6: return 51058;
        case 7: return 51146;
        case 8: return 51148;
        case 10:
        case 11: return 51054;
        case 12: return 51147;
        default: return 0;
    }
}

bool SelectToolCommand::IsEnabled() const { return Toolbox::IsToolId(_id); }

void SelectToolCommand::Do(CArchive& ar) {
    Toolbox* toolbox = TakeToolbox();
    // Both values are written ahead of the early return, so Undo finds them even if the id names
    // no tool. They must also precede SelectTool, which replaces what they record: going from tool
    // 3 on page 0 to tool 1 stores 3, then 0.
    WriteWord(ar, toolbox ? toolbox->GetCurrentToolId() : 0);
    WriteWord(ar, toolbox ? toolbox->GetPage() : Toolbox::kClosed);
    // An id that names no tool (from an old macro or a damaged project) changes nothing.
    if (!toolbox || !IsEnabled()) {
        if (!IsEnabled()) TracePrintf("SelectToolCommand - no tool has the id %d\n", _id);
        return;
    }
    toolbox->SetCommandRunning(true);
    toolbox->SelectTool(_id, false, 2);
    if (Tool* tool = toolbox->GetCurrentTool()) tool->SetSelectionState(_selection_state);
}

void SelectToolCommand::EndLog(CArchive& ar) {
    ClipListCommand::EndLog(ar);
    if (Toolbox* toolbox = GetToolbox(false)) toolbox->SetCommandRunning(false);
}

void SelectToolCommand::Undo(CArchive& ar) {
    const int32_t old_id = ReadWord(ar);
    const int32_t old_page = ReadWord(ar);
    if (Toolbox* toolbox = GetToolbox(false)) {
        // The old page only tells whether the toolbox was closed. If it was open, the old tool is
        // selected with mode 2 and picks the page itself.
        if (old_page == Toolbox::kClosed)
            toolbox->Close(false);
        else if (old_id != Toolbox::kTitleEditor && Toolbox::IsToolId(old_id))
            toolbox->SelectTool(old_id, false, 2);
    }
    ClipListCommand::Undo(ar);
}

}  // namespace fw
