// The main view's command and update handlers: modes, movie views, tools, the Options sheets, the
// title editor, project export and import, and the developer commands.

#include <cstdlib>
#include <iterator>
#include <memory>

#include "app/albums/tape_album.h"
#include "app/disc/import_dvd_dlg.h"
#include "app/foundation/mem_object.h"
#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/titler/titler.h"
#include "app/model/graphic_asset.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/commands/pan_commands.h"
#include "app/model/commands/album_commands.h"
#include "app/model/movie.h"
#include "app/model/movie_commands.h"
#include "app/model/pan_list.h"
#include "app/model/view_state.h"
#include "app/foundation/capture_services.h"
#include "app/shell/delete_captured_files_dlg.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/shell/kestova_app.h"
#include "app/shell/kestova_view.h"
#include "app/shell/options/options_sheet.h"
#include "app/shell/player/player.h"
#include "app/shell/set_mode_command.h"
#include "app/uikit/toolbox_panel.h"
#include "app/foundation/trace_log.h"
#include "app/tools/toolbox.h"
#include "app/tools/toolbox_commands.h"
#include "app/uikit/file_dialogs.h"
#include "app/views/movie_wnd.h"
#include "app/views/timeline/time_scale.h"
#include "app/views/timeline/timeline.h"
#include "platform/object/trace.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// Without an application object the answer is edit mode, so callers can compare the result without
// a null check of their own.
int Mode() { return GetApp() ? GetApp()->GetMode() : KestovaApp::kEditMode; }

// The toolbox's tool for each tool command.
struct ToolCommand {
    UINT command;
    int tool;
};
// The numbers are the tool ids that the toolbox panel compares and selects by, not positions in
// this table: 2 has no entry, so an index into the table cannot stand in for an id. SelectTool
// treats 9, the title tool, specially.
constexpr ToolCommand kToolCommands[] = {
    {ids::kCommandToolCurrentClip, 0},  {ids::kCommandToolVolume, 1},     {ids::kCommandToolVoiceover, 3},
    {ids::kCommandToolMusic, 4},        {ids::kCommandToolCd, 5},         {ids::kCommandToolFrameGrabber, 6},
    {ids::kCommandToolVideoEffects, 7}, {ids::kCommandToolMusicVideo, 8}, {ids::kCommandToolTitle, 9},
    {ids::kCommandToolDiscMenu, 10},    {ids::kCommandToolGraphic, 11},   {ids::kCommandToolAudioEffects, 12},
    {ids::kCommandToolOverlay, 13}};

// The capturer's state while it captures, and the Options command that stays open during it.
constexpr int kCapturerCapturing = 3;
// This command shares its id with the make-tape entry of the table below, so that entry is the one
// which stays enabled while a capture runs.
constexpr UINT kPreferencesCommand = ids::kCommandOptionsMakeTape;

// Which sheet and page each Options command opens.
struct OptionsCommand {
    UINT command;
    // Chooses between the two sheet classes, OptionsSheet2 when true and OptionsSheet when false.
    // The page number in start counts within the chosen sheet, so the same number means different
    // pages: 1 is the capture source in one and make tape in the other.
    bool capture_sheet;
    int start;
};
constexpr OptionsCommand kOptionsCommands[] = {
    {ids::kCommandOptionsCaptureSource, true, 1}, {ids::kCommandOptionsCaptureFormat, true, 2},
    {ids::kCommandOptionsEdit, true, 3},          {ids::kCommandOptionsCdVoiceover, true, 4},
    {ids::kCommandOptionsMakeTape, false, 1},     {ids::kCommandOptionsMakeFile, false, 2},
    {ids::kCommandOptionsMakeMpeg, false, 3},     {ids::kCommandOptionsRealMedia, false, 4},
    {ids::kCommandOptionsWindowsMedia, false, 5}, {ids::kCommandOptionsMakeDisc, false, 6}};

// The movie window's insert target: the track and the place where the last context menu opened.
int32_t InsertTrack() {
    // Returns -1 when there is no movie window. The helpers below test for a negative track before
    // they search the clip list.
    MovieWnd* wnd = MovieWnd::GetCurrent();
    return wnd ? wnd->GetInsertTrack() : -1;
}

// The first selected clip of the insert track.
Clip* InsertTrackClip() {
    ClipList* clips = Movie::GetCurrentClipList();
    const int32_t track = InsertTrack();
    return clips && track >= 0 ? clips->FindFirstClip(track, asset_kind::kAnyKind, selection::kSelected) : nullptr;
}

// Removing the key frames of a kind over the selection of the insert track; none without one.
std::unique_ptr<RemovePanSettingsCommand> MakeRemoveKeysCommand(int kind) {
    // The clip list is not tested here because InsertTrackClip returns null without one, and the
    // next check then leaves before clips is used.
    ClipList* clips = Movie::GetCurrentClipList();
    Clip* first = InsertTrackClip();
    if (!first) return nullptr;
    const int32_t track = InsertTrack();
    // The search has the same track, kind and selection filter as the one that found first, so it
    // finds at least that clip and last is not null. With a single selected clip both are the
    // same.
    const Clip* last = clips->FindLastClip(track, asset_kind::kAnyKind, selection::kSelected);
    const Timecode start = first->GetStart(false);
    // The range runs from the start of the first selected clip to the end of the last, including
    // whatever lies between them. With selected clips at 100 to 200 and 300 to 450, the command
    // gets start 100 and length 350, so key frames over the unselected gap from 200 to 300 are in
    // the range too.
    return std::make_unique<RemovePanSettingsCommand>(track, start, last->GetEnd(false) - start, kind);
}

// The index of the key frame of a kind at or before the insert position, when it stands within
// 2 pixels of it on the timeline; else -1. A track without clips has nothing to delete: its list
// holds only the level it starts at, which belongs to no clip.
int KeyFrameAtInsertPosition(int kind) {
    // The timeline is needed even though the result is a list index, because closeness is measured
    // in pixels at its current scale. The same distance in frames can therefore count as a hit
    // when zoomed out and as a miss when zoomed in.
    MovieWnd* wnd = MovieWnd::GetCurrent();
    Timeline* timeline = Timeline::GetCurrent(false);
    ClipList* clips = Movie::GetCurrentClipList();
    const int32_t track = InsertTrack();
    if (!wnd || !timeline || !clips || track < 0) return -1;
    if (!clips->FindFirstClip(track, asset_kind::kAnyKind, selection::kAny)) return -1;
    PanList* list = GetViewState().GetTrackPanList(track, kind);
    if (!list || list->GetCount() == 0) return -1;
    const Timecode at = wnd->GetInsertValue();
    // The search names the key frame before a segment; one frame on, a key frame at the
    // position itself counts.
    const int index = list->FindSegment(at + 1);
    if (index < 0) return -1;
    const TimeScale& scale = timeline->Scale();
    const int key_x = scale.TimeToX(double(list->GetSetting(index).GetPosition()), false);
    // Both positions go through the same scale before they are compared, and the difference is in
    // whole pixels. With the insert position at x 242, a key frame at x 240 is 2 away and its
    // index is returned; one at x 239 is 3 away and gives -1. The search looks only backwards, so
    // a key frame just after the insert position is not found, however near it is.
    return std::abs(key_x - scale.TimeToX(double(at), false)) < 3 ? index : -1;
}

}  // namespace

void KestovaView::RegisterCommands() {
    // Each entry pairs a handler with an optional update function that sets the menu state. The
    // handlers capture this and run later, when a command arrives, so the view must exist for as
    // long as its table can be called. Loop variables are captured by value for the same reason: a
    // reference would dangle once registration has returned.
    auto& table = Commands();
    table.On(ids::kCommandDeleteCapturedFiles, [this] {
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
                 // The toolbox is closed before the album type is compared, so choosing the page
                 // already shown still closes an open toolbox and only the change of page is
                 // skipped.
                 if (IsToolboxOpen()) CloseToolboxCommand().Execute(true);
                 if (GetViewState().GetAlbumType() != type) SetAlbumTypeCommand(type).Execute(true);
             }).Update([type](CCmdUI* ui) { ui->SetCheck(GetViewState().GetAlbumType() == type); });
    }

    const UINT views[] = {ids::kCommandStoryboardView, ids::kCommandTimelineView, ids::kCommandTextView};
    for (int kind = 1; kind <= 3; ++kind) {
        // Kinds count from 1 while the array counts from 0, hence kind - 1: the timeline command
        // is views[1] and asks for view 2.
        table.On(views[kind - 1], [this, kind] { OnMovieView(kind); }).Update([this, kind](CCmdUI* ui) {
            ui->Enable(Mode() != KestovaApp::kCaptureMode && !IsTitleEditorActive());
            ui->SetCheck(GetViewState().GetMovieView() == kind);
        });
    }

    for (const ToolCommand& tool : kToolCommands) {
        table.On(tool.command, [this, tool] { SelectTool(tool.tool); }).Update([this, tool](CCmdUI* ui) {
            // The check mark needs an open toolbox as well as a matching tool, because the panel
            // can still have a current tool while the toolbox is closed.
            const ToolboxPanel* toolbox = GetToolboxPanel(false);
            ui->SetCheck(toolbox && IsToolboxOpen() && toolbox->HasCurrentTool() &&
                         toolbox->GetCurrentToolId() == tool.tool);
            // Outside edit mode maker stays null, which greys every tool entry without asking the
            // panel. In edit mode the panel itself decides which tools it can show.
            ToolboxPanel* maker = Mode() == KestovaApp::kEditMode ? GetToolboxPanel(true) : nullptr;
            ui->Enable(maker && maker->CanShowTool(tool.tool));
        });
    }

    for (const OptionsCommand& options : kOptionsCommands) {
        // A page that is not part of the program is not offered: the sheet would open on another.
        table.On(options.command, [this, options] { RunOptionsSheet(options.capture_sheet, options.start); })
            .Update([options](CCmdUI* ui) {
                const bool shown = options.capture_sheet ? OptionsSheet2::HasPage(options.start)
                                                         : OptionsSheet::HasPage(options.start);
                // Settings that a running capture reads are not changed under it.
                const GrabCapturer* capturer = CurrentGrabCapturer();
                // The state counts only when there is a capturer at all; without one, nothing is
                // capturing and only the page test decides.
                const bool capturing = capturer && capturer->GetState() == kCapturerCapturing;
                ui->Enable(shown && !(capturing && options.command != kPreferencesCommand));
            });
    }

    // The title editor's file commands: new, open, save and save as, of titles and of menus.
    struct FileCommands {
        bool menu;
        UINT create, import, save, save_as;
    };
    for (const FileCommands& file : {FileCommands{false, ids::kCommandTitleNew, ids::kCommandTitleImport,
                                                  ids::kCommandTitleSave, ids::kCommandTitleSaveAs},
                                     FileCommands{true, ids::kCommandMenuNew, ids::kCommandMenuImport,
                                                  ids::kCommandMenuSave, ids::kCommandMenuSaveAs}}) {
        // The flag is copied into a local so that the lambdas capture just this value and not the
        // loop's reference to a temporary list.
        const bool menu = file.menu;
        table.On(file.create, [menu] { GetTitler().NewTitle(menu); }).Update([this](CCmdUI* ui) {
            ui->Enable(IsTitleEditorActive());
        });
        table.On(file.import, [menu] { GetTitler().ImportTitle(menu); }).Update([this](CCmdUI* ui) {
            ui->Enable(IsTitleEditorActive());
        });
        // Save and Save As are offered in only one of the two groups at a time: a title with
        // buttons enables the menu group, one without enables the title group. New and Import stay
        // enabled in both, since they replace what is being edited. The editor is tested first, so
        // the titler is not asked about buttons while no title is open.
        auto saving = [this, menu](CCmdUI* ui) {
            ui->Enable(IsTitleEditorActive() && GetTitler().HasButtons() == menu);
        };
        table.On(file.save, [] { GetTitler().Save(); }).Update(saving);
        table.On(file.save_as, [] { GetTitler().SaveAs(); }).Update(saving);
    }
    table.On(ids::kCommandCloseTitleEditorKeep, [this] { OnCloseTitleEditor(false); })
        .Update([this](CCmdUI* ui) { ui->Enable(IsTitleEditorActive()); });
    table.On(ids::kCommandCloseTitleEditorDrop, [this] { OnCloseTitleEditor(true); })
        .Update([this](CCmdUI* ui) { ui->Enable(IsTitleEditorActive()); });
    // The Title menu's Properties, Group and two Flip entries have a command neither here nor in
    // the title editor: they are shown greyed instead of doing nothing when chosen.
    for (const UINT id : {ids::kCommandTitleProperties, ids::kCommandTitleGroup, ids::kCommandTitleFlipHorizontal,
                          ids::kCommandTitleFlipVertical})
        table.UpdateOnly(id, id, [](CCmdUI* ui) { ui->Enable(FALSE); });

    // The insert track's key frames: remove a kind over the selected clips, show a kind, delete the
    // key frame at the insert position.
    constexpr UINT kRemoveKeys[] = {ids::kCommandRemoveVolumeKeys, ids::kCommandRemoveBalanceKeys,
                                    ids::kCommandRemoveFrontRearKeys},
                   kShowKeys[] = {ids::kCommandShowVolumeKeys, ids::kCommandShowBalanceKeys,
                                  ids::kCommandShowFrontRearKeys},
                   kDeleteKey[] = {ids::kCommandDeleteVolumeKey, ids::kCommandDeleteBalanceKey,
                                   ids::kCommandDeleteFrontRearKey};
    // The kind indexes the three arrays directly, so their order of volume, balance and front-rear
    // has to follow the values in pan_kind. A kind added there needs an entry in each array before
    // the loop's bound is moved.
    for (int kind = pan_kind::kVolume; kind <= pan_kind::kFrontRear; ++kind) {
        table.On(kRemoveKeys[kind], [kind] {
                 if (auto command = MakeRemoveKeysCommand(kind)) command->Execute(true, false);
             }).Update([kind](CCmdUI* ui) {
            // A command is built just to ask whether it could run, and is dropped again without
            // being executed. The handler builds a new one, so it works on the selection at the
            // time of the choice and not on the one seen when the menu was updated.
            const auto command = MakeRemoveKeysCommand(kind);
            ui->Enable(command && command->IsEnabled());
        });
        table.On(kShowKeys[kind], [kind] {
                 Movie* movie = Movie::GetCurrent();
                 // The same conditions as in the update function are tested again, so the handler
                 // does nothing if they no longer hold. Front-rear key frames are shown only when
                 // the movie's panning mode is not 0; the other two kinds need no more than a
                 // selected clip on the insert track.
                 if (!InsertTrackClip() || (kind == pan_kind::kFrontRear && (!movie || movie->GetPanningMode() == 0)))
                     return;
                 SelectKeyframeListCommand(InsertTrack(), kind).Execute(true, false);
             }).Update([kind](CCmdUI* ui) {
            Movie* movie = Movie::GetCurrent();
            ui->Enable(InsertTrackClip() &&
                       (kind != pan_kind::kFrontRear || (movie && movie->GetPanningMode() != 0)));
            ui->SetCheck(GetViewState().GetShownPanKind(InsertTrack()) == kind);
        });
        table.On(kDeleteKey[kind], [kind] {
                 // The index is looked up anew and not kept from the menu update, because it is a
                 // position in the list and would name another key frame after an insertion or
                 // deletion.
                 const int index = KeyFrameAtInsertPosition(kind);
                 if (index >= 0) DeletePanSettingCommand(InsertTrack(), index, kind).Execute(true, false);
             }).Update([kind](CCmdUI* ui) { ui->Enable(KeyFrameAtInsertPosition(kind) >= 0); });
    }

    table.On(ids::kCommandToggleAspect, [this] { OnToggleAspect(); }).Update([](CCmdUI* ui) {
        Movie* movie = Movie::GetCurrent();
        ui->SetCheck(movie && movie->GetAspect() == 1);
    });
    table.On(ids::kCommandSkin0, [this] { OnSkin(0); }).Update([](CCmdUI* ui) {
        ui->SetCheck(GetSettings() && GetSettings()->GetSkinNumber() == 0);
    });
    table.On(ids::kCommandSkin1, [this] { OnSkin(1); }).Update([](CCmdUI* ui) {
        ui->SetCheck(GetSettings() && GetSettings()->GetSkinNumber() == 1);
    });
    table.On(ids::kCommandToolTips, [this] { OnToggleToolTips(); }).Update([](CCmdUI* ui) {
        ui->SetCheck(GetSettings() && GetSettings()->GetToolTips() != 0);
    });
    table.On(ids::kCommandGuidedTour, [] {
        if (GetApp())
            GetApp()->RunGuidedTour();
    });
    table.On(ids::kCommandDeleteAuxiliaryFiles, [] {
            if (GetApp()) GetApp()->GetAssetManager()->OnFileDeleteAuxiliary();
        }).Update([](CCmdUI* ui) { ui->Enable(GetApp() && GetApp()->GetAssetManager()->OnUpdateFileDeleteAuxiliary()); });
    table.On(ids::kCommandExportProject, [this] { OnExportProject(); }).Update([this](CCmdUI* ui) {
        ui->Enable(!IsTitleEditorActive());
    });
    table.On(ids::kCommandSaveXml, [this] { OnSaveXml(); });
    table.On(ids::kCommandLoadXml, [this] { OnLoadXml(); });
    table.On(ids::kCommandImportDvdTitles, [this] { OnImportDvdTitles(); }).Update([this](CCmdUI* ui) {
        ui->Enable(!IsTitleEditorActive());
    });
    // The capture window enables its own commands while it is shown; elsewhere they are greyed.
    for (UINT id : {ids::kCommandStartCapture, ids::kCommandStopCapture, ids::kCommandCaptureSplitScene,
                    ids::kCommandCaptureFile}) {
        table.UpdateOnly(id, id, [this](CCmdUI* ui) {
            // Disabled first, so that the entry stays grey if routing ends here. Only with the
            // capture window current in capture mode does the request travel on to a handler that
            // can enable it.
            ui->Enable(FALSE);
            if (Mode() == KestovaApp::kCaptureMode && _capture_current) ui->ContinueRouting();
        });
    }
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

// The DVD import dialog, with the player's video out of its way while it is open.
void KestovaView::OnImportDvdTitles() {
    Player* player = Player::GetCurrent();
    CWnd* video = player ? player->GetVideoWindow() : nullptr;
    // Remembered before hiding, so that a video window which was already hidden, or did not exist,
    // is not brought up when the dialog is done.
    const bool shown = video && video->m_hWnd && video->IsWindowVisible();
    if (shown)
        video->ShowWindow(SW_HIDE);
    ImportDvdDlg dialog(this);
    dialog.SetAlbum(
        [] {
            // Both callbacks look the album up when they are called and hold no pointer to it.
            // Without an album the tape name is empty and a path passed for opening is ignored.
            TapeAlbum* album = TapeAlbum::GetTapeAlbum();
            return album ? album->GetTapeName() : std::string();
        },
        [](const std::string& path) {
            if (TapeAlbum* album = TapeAlbum::GetTapeAlbum())
                album->OpenFile(path, true);
        });
    Settings* settings = GetSettings();
    dialog.Browse(ids::kImportDvdCaption, settings ? settings->GetImportDvdSourceFolder() : std::string());
    if (shown)
        video->ShowWindow(SW_SHOW);
}

// ---- Modes and views -----------------------------------------------------------------------------

void KestovaView::OnModeCommand(int mode) {
    if (mode == KestovaApp::kEditMode) {
        // Choosing edit mode also ends title editing when the program is already in edit mode,
        // which is why this branch comes before any comparison of modes. It goes through
        // OnCloseTitleEditor and so settles the toolbox too; the branch for the other modes closes
        // only the editor. In both cases the title is kept, not discarded.
        OnCloseTitleEditor(false);
    } else if (Mode() == mode) {
        return;
    } else if (IsTitleEditorActive()) {
        CloseTitleEditor(false);
    }
    // Needed for edit mode, whose branch above did not compare: with the editor closed and the
    // mode unchanged, no mode command is run.
    if (Mode() == mode) return;
    // The capture and make modes start without a text left on the status line for good.
    if (mode != KestovaApp::kEditMode) {
        if (MovieWnd* wnd = MovieWnd::GetCurrent()) wnd->SetStickyText({});
    }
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
    // Choosing the tool that is already open closes it, so the command works as a switch. The
    // title host depends on this in Titler::SetEditClip: it posts the title tool's command only
    // while the editor is not active, as a second one could close the editor it wants open.
    if (_toolbox_open && toolbox->HasCurrentTool() && toolbox->GetCurrentToolId() == tool) {
        if (tool == 9) CloseTitleEditor(false);
        toolbox->RunCloseCommand();
        return;
    }
    // The title editor does not stay open beside another tool, so it is closed, keeping the title,
    // before the new tool is selected.
    if (IsTitleEditorActive() && tool != 9) CloseTitleEditor(false);
    toolbox->RunSelectCommand(tool, toolbox->GetCurrentSelectionState());
}

void KestovaView::OnCloseTitleEditor(bool discard) {
    if (!IsTitleEditorActive()) return;
    CloseTitleEditor(discard);
    ToolboxPanel* toolbox = GetToolboxPanel(false);
    if (!toolbox) return;
    // Titler::SetEditClip sets this when it asks for the editor while the graphic tool is current,
    // so closing returns the user there. Otherwise the toolbox is closed along with the editor.
    if (GetTitler().OpenedFromGraphicTool())
        toolbox->RunSelectCommand(Toolbox::kGraphicTool, -1);
    else
        toolbox->RunCloseCommand();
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
    // Aspect 0 becomes 1 and any other value becomes 0, which matches the check mark that is shown
    // for 1 alone.
    VideoAspectCommand command(movie->GetAspect() == 0 ? 1 : 0);
    command.Execute(true, false);
}

void KestovaView::OnSkin(int number) {
    Settings* settings = GetSettings();
    // Choosing the skin in use does nothing, which saves applying it again.
    if (settings && settings->GetSkinNumber() != number) ApplySkin(number, true);
}

void KestovaView::OnToggleToolTips() {
    // Any value other than 0 counts as on and is switched to 0; switching on again always stores
    // 1.
    if (Settings* settings = GetSettings()) settings->SetToolTips(settings->GetToolTips() ? 0 : 1);
}

// ---- Project files -------------------------------------------------------------------------------

void KestovaView::OnExportProject() {
    Movie* movie = Movie::GetCurrent();
    if (!movie) return;
    AString path = movie->GetPathName();
    // Works on a local copy, so the movie keeps its own path; the changed name is only what the
    // dialog proposes. For a movie called Trip that is Trip.fwx in the movie's folder.
    path.ChangeExtension(".fwx");
    const AString filter = AString::LoadResourceString(ids::kExportFilter);
    TFileDialog dialog(FALSE, ".fwx", path.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(),
                       GetParent());
    if (dialog.DoModal() != IDOK) return;
    // Differs from OnSaveXml in the extension and in both flags, which are true here and false
    // there, so the two commands cannot share one call as it stands.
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
    // The dialog itself refuses a name that does not exist, so loading starts only with a file
    // that was there when it was chosen. Cancelling leaves the current movie as it is.
    TFileDialog dialog(TRUE, ".xml", path.c_str(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter.c_str(), GetParent());
    if (dialog.DoModal() != IDOK) return;
    movie->LoadFromXmlFile(dialog.GetPathName());
}

// ---- Developer commands --------------------------------------------------------------------------

void KestovaView::OnDumpClipList() {
    // Without a current movie there is no list, and the command does nothing.
    if (ClipList* list = Movie::GetCurrentClipList()) list->Dump(true);
}

void KestovaView::OnMemoryReport() {
    TraceTimedEvent("Current Memory Usage.", 0, 0);
    DumpMemoryUsage();
    ReportImageCache();
}

void KestovaView::OnFreeMemory() {
    TraceTimedEvent("+ Free Memory.", 1, 0);
    // The release sits between two trace lines marked + and -, so the log shows where it starts
    // and ends. Both lines are written even when there is no application to release anything.
    if (GetApp()) GetApp()->ReleaseCaches(10);
    TraceTimedEvent("- Free Memory.", 1, 0);
}

}  // namespace fw
