/*
 * Forwards toolbox requests to whichever ToolboxCommands object was installed last. The pointer is
 * held but not owned, so its owner has to install null before destroying the object. Each wrapper
 * loads the pointer once, so the object it tests is the object it calls.
 */
#include "app/uikit/toolbox_panel.h"

#include <atomic>

namespace fw {

namespace {

std::atomic<ToolboxCommands*> g_commands{nullptr};

}  // namespace

void InstallToolboxCommands(ToolboxCommands* commands) { g_commands.store(commands); }

void SelectToolboxTool(int id, int selection_state) {
    if (ToolboxCommands* commands = g_commands.load()) commands->SelectTool(id, selection_state);
}

bool EditTitleAt(Timecode position, int32_t track) {
    ToolboxCommands* commands = g_commands.load();
    return commands && commands->EditTitle(position, track);
}

bool CanMakeTitleAt(Timecode position, int32_t track) {
    ToolboxCommands* commands = g_commands.load();
    return commands && commands->CanMakeTitle(position, track);
}

bool MakeTitleAt(Timecode position, int32_t track) {
    ToolboxCommands* commands = g_commands.load();
    return commands && commands->MakeTitle(position, track);
}

}  // namespace fw
