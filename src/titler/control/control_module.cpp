#include "titler/control/control_module.h"

#include <exception>

#include "platform/object/trace.h"
#include "titler/klang/command_tables.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/text_edit.h"
#include "titler/render/placement_commands.h"
#include "titler/render/render_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/title_archive.h"
#include "titler/model/undoer.h"
#include "titler/ui/view/kgen_scroll.h"
#include "titler/render/glyph.h"

namespace fw::titler {

namespace {
// The preview document is the second window of its kind, so that it answers kind -5.
constexpr int kPreviewWindow = 2;
constexpr int kProgramWindow = 1;
}  // namespace

KiroModule& KiroModule::Get() {
    static KiroModule module;
    return module;
}

bool KiroModule::AddUser() {
    if (_users == 0 && !SetUpEditor())
        return false;
    ++_users;
    return true;
}

void KiroModule::RemoveUser() {
    if (_users == 0)
        return;
    if (--_users == 0)
        TearDownEditor();
}

// The editor's commands: the model's, the renderer's and the view's.
void KiroModule::InstallEditorCommands() {
    static const bool installed = [] {
        InstallGeometryHandlers();
        InstallModelCommands();
        InstallRenderCommands();
        InstallTextCommands();
        InstallPlacementCommands();
        InstallScrollCommand();
        return true;
    }();
    (void)installed;
}

bool KiroModule::SetUpEditor() {
    _set_up_error.clear();
    try {
        if (!_fail_next.empty()) {
            const std::string why = std::move(_fail_next);
            _fail_next.clear();
            throw std::runtime_error(why);
        }
        InstallTitleArchiveHooks();
        k_register_builtins();
        InstallEditorCommands();
        if (GetScreenBox().Height() <= 0)
            SetScreenBox(576, 4.0 / 3.0);
        _undoer = std::make_unique<UNDOER>();
        SetUndoer(_undoer.get());
        _program = std::make_unique<KGEN_DOC>();
        _program->window_number = kProgramWindow;
        if (!_program->OnNewDocument())
            throw std::runtime_error("the program document cannot be made");
        _preview = std::make_unique<KGEN_DOC>();
        _preview->window_number = kPreviewWindow;
        if (!_preview->OnNewDocument())
            throw std::runtime_error("the preview document cannot be made");
        _undoer->Enable();
        SetActiveGraphicDoc(_preview.get());
        _set_up = true;
        return true;
    } catch (const std::exception& error) {
        _set_up_error = error.what();
        TracePrintf("KiroModule::SetUpEditor - %s\n", error.what());
        TearDownEditor();
        return false;
    }
}

void KiroModule::TearDownEditor() {
    if (ActiveGraphicDoc() == _preview.get() || ActiveGraphicDoc() == _program.get())
        SetActiveGraphicDoc(nullptr);
    _preview.reset();
    _program.reset();
    if (GetUndoer() == _undoer.get())
        SetUndoer(nullptr);
    _undoer.reset();
    _set_up = false;
    _first_time_done = false;
}

void KiroModule::FirstTimeSetUp(const std::string& host_key, bool forced) {
    if (_first_time_done && !forced)
        return;
    _settings_key = "Software\\" + host_key + "\\Titler";
    GetGlyphCache().Clear();
    _first_time_done = true;
}

}  // namespace fw::titler
