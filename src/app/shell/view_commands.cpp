// The main view's command and update handlers: modes, movie views, tools, the Options sheets, the
// title editor, project export and import, and the developer commands.

#include <iterator>

#include "app/foundation/mem_object.h"
#include "app/foundation/settings.h"
#include "app/media/assets/asset_manager.h"
#include "app/media/titler/titler.h"
#include "app/model/clip_list.h"
#include "app/model/commands/album_commands.h"
#include "app/model/movie.h"
#include "app/model/movie_commands.h"
#include "app/model/view_state.h"
#include "app/shell/delete_captured_files_dlg.h"
#include "app/shell/app_services.h"
#include "app/shell/astring.h"
#include "app/shell/kestova_app.h"
#include "app/shell/kestova_view.h"
#include "app/shell/options/options_sheet.h"
#include "app/shell/set_mode_command.h"
#include "app/shell/toolbox_panel.h"
#include "app/shell/trace_log.h"
#include "app/tools/toolbox_commands.h"
#include "app/uikit/file_dialogs.h"
#include "platform/object/trace.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

int Mode() { return GetApp() ? GetApp()->GetMode() : KestovaApp::kEditMode; }

// The toolbox's tool for each tool command.
struct ToolCommand {
    UINT command;
    int tool;
};
constexpr ToolCommand kToolCommands[] = {{33044, 0}, {33087, 1},  {33045, 3},  {33047, 4},  {33046, 5},
                                         {33082, 6}, {33084, 7},  {33085, 8},  {33048, 9},  {33075, 10},
                                         {33083, 11}, {33086, 12}, {33076, 13}};

// Which sheet and page each Options command opens.
struct OptionsCommand {
    UINT command;
    bool capture_sheet;
    int start;
};
constexpr OptionsCommand kOptionsCommands[] = {
    {33122, true, 1},  {33139, true, 2},  {33123, true, 3},  {33160, true, 4},  {33124, false, 1},
    {33126, false, 2}, {33127, false, 3}, {33130, false, 4}, {33137, false, 5}, {33167, false, 6}};

}  // namespace

void KestovaView::RegisterCommands() {
    auto& table = Commands();
    table.On(33066, [this] {
        DeleteCapturedFilesDlg dialog(nullptr);
        dialog.DoModal();
    });
    table.On(ids::kCommandCaptureMode, [this] { OnModeCommand(KestovaApp::kCaptureMode); })
        .Update([](CCmdUI* ui) { ui->SetCheck(Mode() == KestovaApp::kCaptureMode); });
    table.On(ids::kCommandEditMode, [this] { OnModeCommand(KestovaApp::kEditMode); })
        .Update([](CCmdUI* ui) { ui->SetCheck(Mode() == KestovaApp::kEditMode); });
    table.On(ids::kCommandMakeMovieMode, [this] { OnModeCommand(KestovaApp::kMakeMovieMode); })
        .Update([](CCmdUI* ui) { ui->SetCheck(Mode() == KestovaApp::kMakeMovieMode); });

    // The album menu's pages, in the order of the library's album types. An open toolbox closes
    // first; choosing the page already shown changes nothing.
    const UINT albums[] = {ids::kCommandAlbumScenes, ids::kCommandAlbumTransitions, ids::kCommandAlbumTitles,
                           ids::kCommandAlbumSounds, ids::kCommandAlbumPhotos,      ids::kCommandAlbumMenus};
    for (int type = 0; type < static_cast<int>(std::size(albums)); ++type) {
        table.On(albums[type], [this, type] {
                 if (IsToolboxOpen()) CloseToolboxCommand().Execute(true);
                 if (GetViewState().GetAlbumType() != type) SetAlbumTypeCommand(type).Execute(true);
             }).Update([type](CCmdUI* ui) { ui->SetCheck(GetViewState().GetAlbumType() == type); });
    }

    const UINT views[] = {ids::kCommandStoryboardView, ids::kCommandTimelineView, ids::kCommandTextView};
    for (int kind = 1; kind <= 3; ++kind) {
        table.On(views[kind - 1], [this, kind] { OnMovieView(kind); }).Update([this, kind](CCmdUI* ui) {
            ui->Enable(Mode() != KestovaApp::kCaptureMode && !IsTitleEditorActive());
            ui->SetCheck(GetViewState().GetMovieView() == kind);
        });
    }

    for (const ToolCommand& tool : kToolCommands) {
        table.On(tool.command, [this, tool] { SelectTool(tool.tool); }).Update([this, tool](CCmdUI* ui) {
            const ToolboxPanel* toolbox = GetToolboxPanel(false);
            ui->SetCheck(toolbox && IsToolboxOpen() && toolbox->HasCurrentTool() &&
                         toolbox->GetCurrentToolId() == tool.tool);
            ToolboxPanel* maker = Mode() == KestovaApp::kEditMode ? GetToolboxPanel(true) : nullptr;
            ui->Enable(maker && maker->CanShowTool(tool.tool));
        });
    }

    for (const OptionsCommand& options : kOptionsCommands) {
        // A page that is not part of the program is not offered: the sheet would open on another.
        table.On(options.command, [this, options] { RunOptionsSheet(options.capture_sheet, options.start); })
            .Update([options](CCmdUI* ui) {
                ui->Enable(options.capture_sheet ? OptionsSheet2::HasPage(options.start)
                                                 : OptionsSheet::HasPage(options.start));
            });
    }

    // The title editor's file commands: new, open, save and save as, of titles and of menus.
    for (bool menu : {false, true}) {
        const UINT base = menu ? 33180u : 33174u;
        table.On(base, [menu] { GetTitler().NewTitle(menu); }).Update([this](CCmdUI* ui) {
            ui->Enable(IsTitleEditorActive());
        });
        table.On(base + 1, [menu] { GetTitler().ImportTitle(menu); }).Update([this](CCmdUI* ui) {
            ui->Enable(IsTitleEditorActive());
        });
        auto saving = [this, menu](CCmdUI* ui) {
            ui->Enable(IsTitleEditorActive() && GetTitler().HasButtons() == menu);
        };
        table.On(base + 2, [] { GetTitler().Save(); }).Update(saving);
        table.On(base + 3, [] { GetTitler().SaveAs(); }).Update(saving);
    }
    table.On(37074, [this] { OnCloseTitleEditor(false); }).Update([this](CCmdUI* ui) { ui->Enable(IsTitleEditorActive()); });
    table.On(37075, [this] { OnCloseTitleEditor(true); }).Update([this](CCmdUI* ui) { ui->Enable(IsTitleEditorActive()); });

    table.On(33156, [this] { OnToggleAspect(); }).Update([](CCmdUI* ui) {
        Movie* movie = Movie::GetCurrent();
        ui->SetCheck(movie && movie->GetAspect() == 1);
    });
    table.On(33170, [this] { OnSkin(0); }).Update([](CCmdUI* ui) {
        ui->SetCheck(GetSettings() && GetSettings()->GetSkinNumber() == 0);
    });
    table.On(33171, [this] { OnSkin(1); }).Update([](CCmdUI* ui) {
        ui->SetCheck(GetSettings() && GetSettings()->GetSkinNumber() == 1);
    });
    table.On(ids::kCommandToolTips, [this] { OnToggleToolTips(); }).Update([](CCmdUI* ui) {
        ui->SetCheck(GetSettings() && GetSettings()->GetToolTips() != 0);
    });
    table.On(33095, [] {
        if (GetApp()) GetApp()->RunGuidedTour();
    });
    table.On(ids::kCommandDeleteAuxiliaryFiles, [] {
            if (GetApp()) GetApp()->GetAssetManager()->OnFileDeleteAuxiliary();
        }).Update([](CCmdUI* ui) { ui->Enable(GetApp() && GetApp()->GetAssetManager()->OnUpdateFileDeleteAuxiliary()); });
    table.On(ids::kCommandExportProject, [this] { OnExportProject(); }).Update([this](CCmdUI* ui) {
        ui->Enable(!IsTitleEditorActive());
    });
    table.On(ids::kCommandSaveXml, [this] { OnSaveXml(); });
    table.On(ids::kCommandLoadXml, [this] { OnLoadXml(); });
    table.UpdateOnly(ids::kCommandImportDvdTitles, ids::kCommandImportDvdTitles, [this](CCmdUI* ui) {
        ui->Enable(!IsTitleEditorActive());
    });
    for (UINT id : {ids::kCommandFileNew, ids::kCommandFileOpen, ids::kCommandFileSave, ids::kCommandFileSaveAs}) {
        table.UpdateOnly(id, id, [this](CCmdUI* ui) {
            ui->Enable(!IsTitleEditorActive());
            ui->ContinueRouting();
        });
    }
    table.On(ids::kCommandDumpClipList, [this] { OnDumpClipList(); });
    table.On(ids::kCommandMemoryReport, [this] { OnMemoryReport(); });
    table.On(ids::kCommandFreeMemory, [this] { OnFreeMemory(); });
    table.On(ids::kCommandDeveloperNothing, [] {});
}

// ---- Modes and views -----------------------------------------------------------------------------

void KestovaView::OnModeCommand(int mode) {
    if (mode == KestovaApp::kEditMode) {
        OnCloseTitleEditor(false);
    } else if (Mode() == mode) {
        return;
    } else if (IsTitleEditorActive()) {
        CloseTitleEditor(false);
    }
    if (Mode() == mode) return;
    SetStatusText({}, false, 0);
    SetModeCommand command(mode);
    command.Execute(true, false);
}

void KestovaView::OnMovieView(int view) {
    if (GetViewState().GetMovieView() == view) return;
    SetMovieViewCommand command(view);
    command.Execute(true, false);
}

void KestovaView::SelectTool(int tool) {
    ToolboxPanel* toolbox = GetToolboxPanel(true);
    if (!toolbox) return;
    if (_toolbox_open && toolbox->HasCurrentTool() && toolbox->GetCurrentToolId() == tool) {
        if (tool == 9) CloseTitleEditor(false);
        toolbox->RunCloseCommand();
        return;
    }
    if (IsTitleEditorActive() && tool != 9) CloseTitleEditor(false);
    toolbox->RunSelectCommand(tool, toolbox->GetCurrentSelectionState());
}

void KestovaView::OnCloseTitleEditor(bool discard) {
    if (!IsTitleEditorActive()) return;
    CloseTitleEditor(discard);
    if (ToolboxPanel* toolbox = GetToolboxPanel(false)) toolbox->RunCloseCommand();
}

bool KestovaView::RunOptionsSheet(bool capture_sheet, int start) {
    if (capture_sheet) {
        OptionsSheet2 sheet(ids::kOutputOptionsCaption, this, start);
        return sheet.DoModal() == IDOK;
    }
    OptionsSheet sheet(ids::kOutputOptionsCaption, this, start);
    return sheet.DoModal() == IDOK;
}

void KestovaView::OnToggleAspect() {
    Movie* movie = Movie::GetCurrent();
    if (!movie) return;
    VideoAspectCommand command(movie->GetAspect() == 0 ? 1 : 0);
    command.Execute(true, false);
}

void KestovaView::OnSkin(int number) {
    Settings* settings = GetSettings();
    if (settings && settings->GetSkinNumber() != number) ApplySkin(number, true);
}

void KestovaView::OnToggleToolTips() {
    if (Settings* settings = GetSettings()) settings->SetToolTips(settings->GetToolTips() ? 0 : 1);
}

// ---- Project files -------------------------------------------------------------------------------

void KestovaView::OnExportProject() {
    Movie* movie = Movie::GetCurrent();
    if (!movie) return;
    AString path = movie->GetPathName();
    path.ChangeExtension(".fwx");
    const AString filter = AString::LoadResourceString(ids::kExportFilter);
    TFileDialog dialog(FALSE, ".fwx", path.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(),
                       GetParent());
    if (dialog.DoModal() != IDOK) return;
    movie->SaveToXml(dialog.GetPathWithExtension(), true, true);
}

void KestovaView::OnSaveXml() {
    Movie* movie = Movie::GetCurrent();
    if (!movie) return;
    AString folder = movie->GetPathName();
    folder.GetDirectory();
    const std::string name = folder + "*.xml";
    const AString filter = AString::LoadResourceString(ids::kXmlFilter);
    // Replacing a file is asked first.
    TFileDialog dialog(FALSE, ".xml", name.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(), GetParent());
    if (dialog.DoModal() != IDOK) return;
    movie->SaveToXml(dialog.GetPathWithExtension(), false, false);
}

void KestovaView::OnLoadXml() {
    Movie* movie = Movie::GetCurrent();
    if (!movie) return;
    AString path = movie->GetPathName();
    path.ChangeExtension(".xml");
    const AString filter = AString::LoadResourceString(ids::kXmlFilter);
    TFileDialog dialog(TRUE, ".xml", path.c_str(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter.c_str(), GetParent());
    if (dialog.DoModal() != IDOK) return;
    movie->LoadFromXmlFile(dialog.GetPathName());
}

// ---- Developer commands --------------------------------------------------------------------------

void KestovaView::OnDumpClipList() {
    if (ClipList* list = Movie::GetCurrentClipList()) list->Dump(true);
}

void KestovaView::OnMemoryReport() {
    TraceTimedEvent("Current Memory Usage.", 0, 0);
    DumpMemoryUsage();
}

void KestovaView::OnFreeMemory() {
    TraceTimedEvent("+ Free Memory.", 1, 0);
    if (GetApp()) GetApp()->ReleaseCaches(10);
    TraceTimedEvent("- Free Memory.", 1, 0);
}

}  // namespace fw
