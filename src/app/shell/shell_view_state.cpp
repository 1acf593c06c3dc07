/*
 * Carries out view state requests from the model on whichever shell windows exist at that moment:
 * track windows, the movie panel, the player, the library and the toolbox. The target is looked up
 * again for each request, since windows come and go between calls. When it is missing, many
 * queries fall back on the ViewState base, while most actions are simply dropped. Several setters
 * tell the base first and the window afterwards, so the fallback has been told of the change too.
 */
#include "app/shell/shell_view_state.h"
#include "app/albums/tape_album.h"

#include "app/graph/preview_graph.h"

#include "app/export/movie_maker_wnd.h"
#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/shell/kestova_app.h"
#include "app/shell/kestova_frame.h"
#include "app/shell/kestova_view.h"
#include "app/uikit/library_panel.h"
#include "app/uikit/movie_panel.h"
#include "app/uikit/playee.h"
#include "app/shell/player/player.h"
#include "app/uikit/toolbox_panel.h"
#include "app/tools/volume_tool.h"
#include "app/uikit/file_dialogs.h"
#include "app/views/movie_wnd.h"
#include "app/views/timeline/timeline.h"
#include "app/views/timeline/track.h"
#include "app/uikit/message_box.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// Gives null for a missing timeline, a track outside 0 to kFixedTracks - 1, a missing track
// window, or one whose handle does not exist. The range is checked before GetTrackWnd is called,
// so -1 never reaches it. The result points into the track window, so look it up again for each
// use instead of storing it.
VolumeChanger* TrackVolumeChanger(int32_t track) {
    Timeline* timeline = Timeline::GetCurrent(false);
    Track* wnd = timeline && track >= 0 && track < track::kFixedTracks ? timeline->GetTrackWnd(track) : nullptr;
    return wnd && wnd->m_hWnd ? &wnd->GetVolumeChanger() : nullptr;
}

}  // namespace

PanList* ShellViewState::GetTrackPanList(int32_t track, int kind) {
    VolumeChanger* changer = TrackVolumeChanger(track);
    if (!changer) return ViewState::GetTrackPanList(track, kind);
    // Volume has an accessor of its own in the changer; the other kinds go through GetList.
    return kind == pan_kind::kVolume ? changer->GetVolumeList() : changer->GetList(kind);
}

void ShellViewState::MarkTrackEnvelopesStale(int32_t track) {
    ViewState::MarkTrackEnvelopesStale(track);
    // This marks the envelopes without applying them. RefreshTrackEnvelopes is the call that does
    // both.
    if (VolumeChanger* changer = TrackVolumeChanger(track)) changer->Invalidate();
}

void ShellViewState::RefreshTrackEnvelopes(int32_t track) {
    // Marking comes first so that Apply runs on a changer that has already been invalidated.
    MarkTrackEnvelopesStale(track);
    if (VolumeChanger* changer = TrackVolumeChanger(track)) changer->Apply();
}

int ShellViewState::GetShownPanKind(int32_t track) const {
    VolumeChanger* changer = TrackVolumeChanger(track);
    // The track window's own answer wins over the base while that window exists.
    return changer ? changer->GetKeyframeListKind() : ViewState::GetShownPanKind(track);
}

void ShellViewState::ShowPanKind(int32_t track, int kind) {
    // The base is told even when the track has a window, because GetShownPanKind turns to the base
    // once that window is gone.
    ViewState::ShowPanKind(track, kind);
    if (VolumeChanger* changer = TrackVolumeChanger(track)) {
        changer->SetKeyframeListKind(kind);
        changer->Apply();
    }
}

void ShellViewState::ShowPanningMode(int32_t mode) {
    if (VolumeChangerTool* tool = GetVolumeTool()) tool->ShowPanningMode(mode);
}

bool ShellViewState::IsShuttingDown() const { return _app.IsShuttingDown() != 0; }

void ShellViewState::SettleFocusForCommand(bool keep_focus) {
    if (!keep_focus) _app.FocusMainView();
}

void ShellViewState::UpdateCommandStates() {
    if (KestovaView* view = _app.GetMainView()) view->UpdateCommandStates();
}

void ShellViewState::BeginWaitCursor() { _app.BeginWaitCursor(); }

void ShellViewState::EndWaitCursor() { _app.ClearWaitCursor(); }

void ShellViewState::ShowStatusMessage(const std::string& text) { _app.ShowStatusMessage(text, false, 0); }

Answer ShellViewState::ShowMessage(const std::string& text, Buttons buttons, bool error_icon) {
    UINT flags = buttons == Buttons::kYesNo ? MB_YESNO : buttons == Buttons::kYesNoCancel ? MB_YESNOCANCEL : MB_OK;
    // The error icon wins over the others. Without it, a plain OK box gets the exclamation mark
    // and the two question forms get the question mark: kYesNo with error_icon false becomes
    // MB_YESNO | MB_ICONQUESTION.
    flags |= error_icon ? MB_ICONERROR : (buttons == Buttons::kOk ? MB_ICONEXCLAMATION : MB_ICONQUESTION);
    switch (ShowMessageBox(text, {}, flags, _app.GetMainView())) {
        case IDOK: return Answer::kOk;
        case IDYES: return Answer::kYes;
        case IDNO: return Answer::kNo;
        case IDCANCEL: return Answer::kCancel;
        // Covers results outside the four buttons, such as the 0 that a Windows message box
        // returns when it cannot be shown.
        default: return Answer::kNone;
    }
}

std::string ShellViewState::AskForFile(const std::string& proposed, const std::string& default_extension,
                                       const std::string& filter) {
    // MFC expects pairs of label and pattern separated by bars, with two bars at the end. The
    // pattern serves as its own label here, so "*.avi" becomes "*.avi|*.avi||". The filter passed
    // in must therefore be a bare pattern without bars.
    const std::string filters = filter + "|" + filter + "||";
    TFileDialog dialog(TRUE, default_extension.c_str(), proposed.c_str(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                       filters.c_str(), _app.GetMainView());
    // An empty string tells the caller that no file was chosen.
    if (dialog.DoModal() != IDOK) return {};
    return dialog.GetPathName();
}

void ShellViewState::UpdateFrameTitles() {
    // The cast also covers a null main frame or one of another class, and the titles are then left
    // as they are.
    if (auto* frame = dynamic_cast<KestovaFrame*>(_app.GetMainFrame())) frame->OnUpdateFrameTitle(TRUE);
}

void ShellViewState::ReleaseMediaFiles() { _app.ReleaseMediaFiles(); }

std::vector<std::string> ShellViewState::GetShownMediaFiles() const {
    std::vector<std::string> shown;
    // The tape album is the single source here, so the list has either one name or none. An empty
    // tape name is left out, so that callers do not get an empty path.
    if (const TapeAlbum* album = TapeAlbum::GetTapeAlbum(); album && !album->GetTapeName().empty()) {
        shown.push_back(album->GetTapeName());
    }
    return shown;
}

void ShellViewState::NoteEditActivity() { _app.NoteEditActivity(); }

void ShellViewState::ReportFailedCommand(const std::string& name) {
    AString message = AString::LoadResourceString(ids::kCommandFailedMessage);
    // A known command name goes on a second line below the general text; with an empty name the
    // message stays on one line.
    if (!name.empty()) message += "\n" + name;
    _app.ReportCommandFailure(message, true);
}

int ShellViewState::GetOutputType() const {
    MovieMakerWnd* window = GetMovieMakerWnd(false);
    // While the movie maker window exists, its kind is the answer, even if the base holds another.
    return window ? window->GetKind() : ViewState::GetOutputType();
}

void ShellViewState::SetOutputType(int type) {
    ViewState::SetOutputType(type);
    if (MovieMakerWnd* window = GetMovieMakerWnd(true)) window->SelectConformer(type);
}

int ShellViewState::GetMovieView() const {
    Settings* settings = GetSettings();
    return settings ? settings->GetMovieView() : ViewState::GetMovieView();
}

void ShellViewState::SetMovieView(int view) {
    // The base, the settings and the panel all receive the view before the command states are
    // updated, so states that depend on the view are worked out from the new one. GetMovieView
    // reads the settings first, which is why they must be written here and not just the panel.
    ViewState::SetMovieView(view);
    if (Settings* settings = GetSettings()) settings->SetMovieView(view);
    if (MoviePanel* panel = GetMoviePanel()) panel->SetViewType(view);
    if (KestovaView* main_view = _app.GetMainView()) main_view->UpdateCommandStates();
}

// ---- The movie window --------------------------------------------------------------------------

int32_t ShellViewState::GetFirstClipIndex() const {
    const MoviePanel* panel = GetMoviePanel();
    // With no movie panel the base answers. The anchor query and the three selection methods below
    // follow the same pattern, whereas the scrolling and painting calls do nothing in that case.
    return panel ? panel->GetFirstClipIndex() : ViewState::GetFirstClipIndex();
}

int32_t ShellViewState::GetAnchorClipIndex() const {
    const MoviePanel* panel = GetMoviePanel();
    return panel ? panel->GetAnchorClipIndex() : ViewState::GetAnchorClipIndex();
}

void ShellViewState::ScrollToClip(int32_t index) {
    if (MoviePanel* panel = GetMoviePanel()) panel->ScrollToClip(index);
}

void ShellViewState::SetAnchorClipIndex(int32_t index) {
    if (MoviePanel* panel = GetMoviePanel()) panel->SetAnchorClipIndex(index);
}

void ShellViewState::RepaintTimeline() {
    if (MoviePanel* panel = GetMoviePanel()) panel->RepaintTimeline();
}

void ShellViewState::RedrawMovieWindow(int mode) {
    // The panel takes a yes or no, so modes 1 and 2 have the same effect here and just 0 differs.
    if (MoviePanel* panel = GetMoviePanel()) panel->RedrawView(mode != 0);
}

void ShellViewState::SetMovieViewsWide(int aspect) {
    if (MoviePanel* panel = GetMoviePanel()) panel->SetWideScreen(aspect);
}

Timecode ShellViewState::MovieViewSelectByKey(int32_t key, int32_t shift) {
    MoviePanel* panel = GetMoviePanel();
    return panel ? panel->SelectByKey(key, shift) : ViewState::MovieViewSelectByKey(key, shift);
}

Timecode ShellViewState::MovieViewSelectByMouse(int32_t index, int32_t flags) {
    MoviePanel* panel = GetMoviePanel();
    return panel ? panel->SelectByMouse(index, flags) : ViewState::MovieViewSelectByMouse(index, flags);
}

Timecode ShellViewState::MovieViewSelectByRect(const RECT& rect, int32_t flags) {
    MoviePanel* panel = GetMoviePanel();
    return panel ? panel->SelectByRect(rect, flags) : ViewState::MovieViewSelectByRect(rect, flags);
}

void ShellViewState::MovieViewTurnPage(int direction) {
    if (MoviePanel* panel = GetMoviePanel()) panel->TurnPage(direction);
}

// ---- Player -------------------------------------------------------------------------------------

namespace {

// A player object can exist before its window is made or after it is destroyed. Treating that as
// no player lets the methods below test one pointer before they touch controls or post messages.
Player* ActivePlayer() {
    Player* player = Player::GetCurrent();
    return player && player->m_hWnd ? player : nullptr;
}

}  // namespace

bool ShellViewState::IsPlaying() const {
    Player* player = ActivePlayer();
    return player && player->IsPlaying();
}

void ShellViewState::StopPlayer() {
    if (Player* player = ActivePlayer()) player->OnStop();
}

void ShellViewState::EndPlayback() {
    // This brings the controls up to date but does not stop anything; StopPlayer is the call that
    // does.
    if (Player* player = ActivePlayer()) player->UpdateControls();
}

void ShellViewState::FreezePlayer() {
    if (Player* player = ActivePlayer()) player->Freeze();
}

void ShellViewState::RefreshPlayer() {
    // Asks for the posted form of the update. RequestPlayerUpdate leaves that choice to its
    // caller.
    if (Player* player = ActivePlayer()) player->RequestUpdate(true);
}

void ShellViewState::SetPlayerLayout(int layout) {
    if (Player* player = ActivePlayer()) player->SetMode(layout);
}

Timecode ShellViewState::GetPlayPosition() const {
    Player* player = ActivePlayer();
    // A player with nothing loaded has no position to report, so it is treated like a missing
    // player. SeekPlayee makes the same test, which keeps reading and seeking on the same side.
    if (!player || !player->GetPlayee()) return ViewState::GetPlayPosition();
    return player->GetPosition();
}

void ShellViewState::SeekPlayee(Timecode position) {
    Player* player = ActivePlayer();
    if (!player || !player->GetPlayee()) {
        ViewState::SeekPlayee(position);
        return;
    }
    player->Seek(position);
}

void ShellViewState::SeekMoviePlayee(Timecode position) {
    Player* player = ActivePlayer();
    Playee* movie = player ? player->GetMoviePlayee() : nullptr;
    // The movie pointer is null whenever the player is, so testing it first keeps the rest of the
    // condition from using a null player. When the movie is already shown, or nothing is, the
    // ordinary seek does the work. If an album item is shown, the seek goes straight to the
    // movie's playee and the item on screen stays where it is.
    if (!movie || !player->GetPlayee() || player->GetPlayee() == movie) {
        SeekPlayee(position);
        return;
    }
    // Not shown now: the movie's playee keeps the place, where the player shows it once it is
    // made current again.
    movie->Seek(position);
}

void ShellViewState::ShowMoviePlayee() {
    if (Player* player = ActivePlayer()) player->SetPlayee(player->GetMoviePlayee());
}

PlayeeOwner ShellViewState::GetCurrentPlayee() const {
    Player* player = ActivePlayer();
    // With no player or nothing loaded, the movie counts as current. The album is the answer just
    // when a playee other than the movie's is loaded.
    if (!player || !player->GetPlayee() || player->IsMoviePlayee(player->GetPlayee())) return PlayeeOwner::kMovie;
    return PlayeeOwner::kAlbum;
}

PlayerState ShellViewState::CapturePlayerState() const {
    Player* player = ActivePlayer();
    Playee* playee = player ? player->GetPlayee() : nullptr;
    if (!playee) return ViewState::CapturePlayerState();
    // The id, position and reload stamp are what RestorePlayerState needs to find the same playee
    // again and put it back at this place.
    return PlayerState(playee->GetId(), playee->GetPosition(), playee->GetReloadStamp());
}

void ShellViewState::RestorePlayerState(const PlayerState& state) {
    Player* player = ActivePlayer();
    if (!player) {
        ViewState::RestorePlayerState(state);
        return;
    }
    // An id of 0 names no playee, so the player keeps what it shows and no refresh is posted.
    if (state.id == 0) return;
    player->SetPlayeeById(state.id);
    // The playee is looked up again by id because it may no longer exist. In that case the stamp
    // and position are skipped, but the refresh is still posted.
    if (Playee* playee = Playee::FindPlayee(state.id)) {
        playee->SetReloadStamp(state.reload_time);
        // The forced refresh below shows the playee at the recorded place.
        playee->SetCachedPosition(state.position);
    }
    // Being posted, the refresh is handled after this method has set the stamp and the position.
    // Sending it directly before those lines would show the playee with its old values.
    player->PostMessage(Player::kMsgRefresh, 1, 0);
}

void ShellViewState::RequestPlayerUpdate(bool post) {
    if (Player* player = ActivePlayer()) player->RequestUpdate(post);
}

void ShellViewState::PrepareClipAssets() {
    if (MovieWnd* movie_wnd = MovieWnd::GetCurrent()) movie_wnd->PrepareClipAssets(false);
}

bool ShellViewState::PreviewLacksEffect(Clip* clip, EffectType* type) {
    Player* player = ActivePlayer();
    PreviewGraph* graph = player != nullptr ? player->GetGraph() : nullptr;
    // Without a graph the effect counts as lacking, so a caller does not rely on a preview that is
    // not there. The null test must stay in front, as it also guards the call.
    return graph == nullptr || graph->LacksEffect(clip, type);
}

void ShellViewState::SetPreviewEffectParameter(Clip* clip, EffectType* type, int32_t id, const VARIANT& value) {
    Player* player = ActivePlayer();
    // Without a graph the value is dropped and not kept for later.
    if (PreviewGraph* graph = player != nullptr ? player->GetGraph() : nullptr)
        graph->SetEffectParameter(clip, type, id, value);
}

bool ShellViewState::IsBackgroundRendering() const {
    Player* player = ActivePlayer();
    PreviewGraph* graph = player != nullptr ? player->GetGraph() : nullptr;
    // Here a missing graph means false, the opposite of PreviewLacksEffect, because nothing can be
    // rendering without one.
    return graph != nullptr && graph->IsBackgroundRenderingActive();
}

void ShellViewState::SetPlayerPendingRefresh() {
    if (Player* player = ActivePlayer()) player->SetPendingRefresh();
}

void ShellViewState::StartPlayback() {
    if (Player* player = ActivePlayer()) player->StartPlayback();
}

// ---- The library --------------------------------------------------------------------------------

AlbumView ShellViewState::GetAlbumView() const {
    const LibraryPanel* library = GetLibraryPanel();
    // The library panel answers when it exists. The other library queries below also fall back on
    // the base, while calls that just change the display are dropped.
    return library ? library->GetAlbumView() : ViewState::GetAlbumView();
}

void ShellViewState::SetAlbumType(int type) {
    ViewState::SetAlbumType(type);
    // The type is read back through GetAlbumType instead of using the argument, so the library
    // shows the type that the view state reports after the base has been told.
    if (LibraryPanel* library = GetLibraryPanel()) library->ShowAlbum(GetAlbumType());
}

void ShellViewState::ShowAlbumPage(int32_t page) {
    if (LibraryPanel* library = GetLibraryPanel()) library->ShowAlbumPage(page);
}

int32_t ShellViewState::AlbumSelectByKey(int32_t key, int32_t shift) {
    LibraryPanel* library = GetLibraryPanel();
    return library ? library->AlbumSelectByKey(key, shift) : ViewState::AlbumSelectByKey(key, shift);
}

int32_t ShellViewState::AlbumSelectByMouse(int32_t index, int32_t flags) {
    LibraryPanel* library = GetLibraryPanel();
    return library ? library->AlbumSelectByMouse(index, flags) : ViewState::AlbumSelectByMouse(index, flags);
}

void ShellViewState::ShowAlbumItem(int32_t item, bool play, bool build) {
    if (LibraryPanel* library = GetLibraryPanel()) library->ShowAlbumItem(item, play, build);
}

int32_t ShellViewState::AlbumSelectByRect(const RECT& rect, int32_t flags) {
    LibraryPanel* library = GetLibraryPanel();
    return library ? library->AlbumSelectByRect(rect, flags) : ViewState::AlbumSelectByRect(rect, flags);
}

void ShellViewState::SetAlbumSelection(const std::vector<uint32_t>& indexes) {
    if (LibraryPanel* library = GetLibraryPanel()) library->SetAlbumSelection(indexes);
}

void ShellViewState::SetAlbumAnchor(int32_t anchor) {
    if (LibraryPanel* library = GetLibraryPanel()) library->SetAlbumAnchor(anchor);
}

void ShellViewState::ClearAlbumSelection() {
    if (LibraryPanel* library = GetLibraryPanel()) library->ClearAlbumSelection();
}

void ShellViewState::RefreshAlbums() {
    if (LibraryPanel* library = GetLibraryPanel()) library->RefreshAlbums();
}

bool ShellViewState::OpenIntoAlbum(int album_type, const std::string& path) {
    LibraryPanel* library = GetLibraryPanel();
    // The result comes from the library when there is one; otherwise the base decides whether the
    // file could be opened.
    return library ? library->OpenIntoAlbum(album_type, path) : ViewState::OpenIntoAlbum(album_type, path);
}

std::string ShellViewState::GetTapeName() const {
    const LibraryPanel* library = GetLibraryPanel();
    return library ? library->GetTapeName() : ViewState::GetTapeName();
}

ClipList* ShellViewState::GetSceneList() {
    LibraryPanel* library = GetLibraryPanel();
    return library ? library->GetSceneList() : ViewState::GetSceneList();
}

bool ShellViewState::EditScenes(SceneEdit edit, const SceneEditArguments& arguments) {
    LibraryPanel* library = GetLibraryPanel();
    // The edit goes either to the library or to the base, not to both, so a scene edit is not
    // carried out twice.
    return library ? library->EditScenes(edit, arguments) : ViewState::EditScenes(edit, arguments);
}

bool ShellViewState::CanSplitScene() const {
    const LibraryPanel* library = GetLibraryPanel();
    return library ? library->CanSplitScene() : ViewState::CanSplitScene();
}

void ShellViewState::SaveScenes() {
    if (LibraryPanel* library = GetLibraryPanel()) library->SaveScenes();
}

// ---- Toolbox ------------------------------------------------------------------------------------

namespace {

// Null when the application, its main view or the panel is missing. Notices and queries mostly
// leave `create` false, so a closed toolbox is passed over. Calls that need the panel for their
// work pass true, but must still test the result, since the application or the view can be
// missing.
ToolboxPanel* Toolbox(bool create = false) {
    KestovaApp* app = GetApp();
    KestovaView* view = app ? app->GetMainView() : nullptr;
    return view ? view->GetToolboxPanel(create) : nullptr;
}

}  // namespace

void ShellViewState::SetEffectToolPendingSelection(int rebuild, int index) {
    if (ToolboxPanel* toolbox = Toolbox()) toolbox->SetEffectToolPendingSelection(rebuild, index);
}

void ShellViewState::SelectEffectAfterCommand(int rebuild, EffectType* type) {
    if (ToolboxPanel* toolbox = Toolbox()) toolbox->SelectEffectAfterCommand(rebuild, type);
}

void ShellViewState::SelectEffectToolEntry(int index) {
    if (ToolboxPanel* toolbox = Toolbox()) toolbox->SelectEffectToolEntry(index);
}

void ShellViewState::ToolboxFollowSelection() {
    if (ToolboxPanel* toolbox = Toolbox()) toolbox->FollowSelection();
}

void ShellViewState::RefreshToolbox() {
    if (ToolboxPanel* toolbox = Toolbox()) toolbox->RefreshCurrentTool();
}

void ShellViewState::ToolboxMovieReplaced() {
    if (ToolboxPanel* toolbox = Toolbox()) toolbox->OnMovieReplaced();
}

void ShellViewState::ToolboxClipsInserted() {
    if (ToolboxPanel* toolbox = Toolbox()) toolbox->OnClipsInserted();
}

bool ShellViewState::IsMediaToolOpen() const {
    const ToolboxPanel* toolbox = Toolbox();
    return toolbox && toolbox->IsMediaToolOpen();
}

void ShellViewState::RefreshMediaTool() {
    if (ToolboxPanel* toolbox = Toolbox()) toolbox->RefreshMediaTool();
}

bool ShellViewState::IsTrimmerToolOpen() const {
    const ToolboxPanel* toolbox = Toolbox();
    return toolbox && toolbox->IsTrimmerToolOpen();
}

void ShellViewState::SetTrimmerPosition(Timecode position) {
    if (ToolboxPanel* toolbox = Toolbox()) toolbox->SetTrimmerPosition(position);
}

Clip* ShellViewState::GetOpenMenuToolClip() const {
    const ToolboxPanel* toolbox = Toolbox();
    // There is no fallback on the base here: without a toolbox no menu tool can be open, so null
    // is the full answer.
    return toolbox ? toolbox->GetOpenMenuToolClip() : nullptr;
}

bool ShellViewState::MenuToolCanLinkTo(Timecode position) {
    ToolboxPanel* toolbox = Toolbox();
    return toolbox && toolbox->MenuToolCanLinkTo(position);
}

void ShellViewState::MenuToolLinkTo(Timecode position) {
    if (ToolboxPanel* toolbox = Toolbox()) toolbox->MenuToolLinkTo(position);
}

bool ShellViewState::CanSetMenuTrackEnd(Clip* menu) {
    // Passes true although it is a query, so asking may bring the toolbox into being.
    // SetMenuTrackEnd asks in the same way, so the question and the action reach the panel under
    // the same conditions.
    ToolboxPanel* toolbox = Toolbox(true);
    return toolbox && toolbox->CanSetMenuTrackEnd(menu);
}

void ShellViewState::SetMenuTrackEnd(Clip* menu) {
    if (ToolboxPanel* toolbox = Toolbox(true)) toolbox->SetMenuTrackEnd(menu);
}

Timecode ShellViewState::GetEditPosition() const {
    if (const ToolboxPanel* toolbox = Toolbox(); toolbox && toolbox->IsTrimmerToolOpen()) {
        const Timecode position = toolbox->GetToolMoviePosition();
        // An open trimmer takes precedence over the player, but a negative position means it has
        // no place to offer. A position of 0 is valid and is returned, while -1 falls through to
        // the play position below.
        if (position >= 0) return position;
    }
    return GetPlayPosition();
}

void ShellViewState::RebuildPhotoToolClip() {
    if (ToolboxPanel* toolbox = Toolbox(true)) toolbox->RebuildPhotoToolClip();
}

void ShellViewState::CloseCurrentTool() {
    if (ToolboxPanel* toolbox = Toolbox(true)) toolbox->Close(false);
}

}  // namespace fw
