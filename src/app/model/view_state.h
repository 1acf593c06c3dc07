#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/timecode.h"
#include "app/model/pan_list.h"
#include "app/model/player_state.h"
#include "platform/object/variant.h"

struct RECT;

namespace fw {

class Clip;
class ClipList;
class EffectType;

// The album page that the library shows and its selection.
struct AlbumView {
    int32_t page = 0;
    int32_t anchor = 0;
    // Indexes of the selected items of the current album's clip list, in list order.
    std::vector<uint32_t> selected;
    bool has_drawn_selection = false;
};

// Whose playee the player shows.
enum class PlayeeOwner { kMovie, kAlbum, kTool };

// Answers of a message box.
enum class Answer { kNone, kOk, kYes, kNo, kCancel };
enum class Buttons { kOk, kYesNo, kYesNoCancel };

// What the movie model asks of the screen and of the application around it: the selection,
// player, timeline and album state that undo restores, the few questions it puts to the user,
// and the application's clock of edits. The shell implements it over its windows; with none
// installed the model works as it does in a test, with no screen: nothing is shown, nobody
// answers a question (kNone, which every caller takes as No or Cancel), nothing is playing.
//
// Used on the UI thread only.
class ViewState {
public:
    virtual ~ViewState() = default;

    // ---- Application -------------------------------------------------------------------------
    virtual bool IsShuttingDown() const { return false; }
    // The window with the keyboard focus was asked whether it keeps the focus while a command
    // runs (edit fields may); otherwise the main view takes the focus.
    virtual void SettleFocusForCommand(bool keep_focus) { (void)keep_focus; }
    // The main view refreshes the enabled state of its buttons and ends the wait cursor.
    virtual void UpdateCommandStates() {}
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
    // The movie window's status line; an empty text clears it.
    virtual void ShowStatusMessage(const std::string& text) { (void)text; }
    virtual Answer ShowMessage(const std::string& text, Buttons buttons, bool error_icon = false) {
        (void)text, (void)buttons, (void)error_icon;
        return Answer::kNone;
    }
    // The open-file dialog proposing `proposed`; empty when the user cancelled.
    virtual std::string AskForFile(const std::string& proposed, const std::string& default_extension,
                                   const std::string& filter) {
        (void)proposed, (void)default_extension, (void)filter;
        return {};
    }
    // The frame titles follow the document's name and modified state.
    virtual void UpdateFrameTitles() {}
    // Every open media file is let go of (before media files are moved or written).
    virtual void ReleaseMediaFiles();
    // The media files that the albums show, which no output may replace.
    virtual std::vector<std::string> GetShownMediaFiles() const { return {}; }
    // Background rendering of the preview waits a little longer.
    virtual void PostponeBackgroundRendering() {}
    // A command left the movie's clip list broken: the application reports it (message 53060 and
    // the command's name, in a box unless the preferences say otherwise) and posts the Undo
    // command, which takes the command back once its checkpoint is on the stack. Without a screen
    // it writes the report to the trace and nobody posts the Undo.
    virtual void ReportFailedCommand(const std::string& name);

    // ---- Player ------------------------------------------------------------------------------
    virtual bool IsPlaying() const { return false; }
    // Stops playback (the player's stop command).
    virtual void StopPlayer() {}
    // Ends playback and refreshes the transport controls.
    virtual void EndPlayback() {}
    // Suppresses position refreshes until the next refresh request.
    virtual void FreezePlayer() {}
    virtual void RefreshPlayer() {}
    // 1 capture layout, 2 edit layout.
    virtual void SetPlayerLayout(int layout) { (void)layout; }
    // The active playee's position and a seek of it; without a player a position of its own.
    virtual Timecode GetPlayPosition() const { return _position; }
    virtual void SeekPlayee(Timecode position) { _position = position; }
    // A seek of the movie's playee, whichever playee the player shows now.
    virtual void SeekMoviePlayee(Timecode position) { SeekPlayee(position); }
    // The trimmer tool's position when it is the open tool, else the play position.
    virtual Timecode GetEditPosition() const { return GetPlayPosition(); }
    // The movie's playee becomes the player's current one.
    virtual void ShowMoviePlayee() {}
    virtual PlayeeOwner GetCurrentPlayee() const { return PlayeeOwner::kMovie; }
    // Where the player stands, and putting it back there.
    virtual PlayerState CapturePlayerState() const { return PlayerState(1, GetPlayPosition(), 0); }
    virtual void RestorePlayerState(const PlayerState& state) {
        if (state.id != 0) SeekPlayee(state.position);
    }
    // The player's playee lock, held while a command moves the position.
    virtual void LockPlayee() {}
    virtual void UnlockPlayee() {}
    // The player shows the current frame again (post: at once).
    virtual void RequestPlayerUpdate(bool post) { (void)post; }
    // Resumes a playback that an edit interrupted.
    virtual void StartPlayback() {}

    // ---- Timeline and movie views --------------------------------------------------------------
    virtual double GetTimelineLeft() const { return _timeline_left; }
    virtual double GetTimelineSpan() const { return _timeline_span; }
    // A negative left edge becomes 0.
    virtual void SetTimelineView(double left, double span) {
        _timeline_left = left < 0 ? 0 : left;
        _timeline_span = span;
    }
    virtual void RepaintTimeline() {}
    // 1 storyboard, 2 timeline, 3 text list.
    virtual int GetMovieView() const { return _movie_view; }
    virtual void SetMovieView(int view) { _movie_view = view; }
    virtual int32_t GetFirstClipIndex() const { return 0; }
    virtual int32_t GetAnchorClipIndex() const { return 0; }
    virtual void ScrollToClip(int32_t index) { (void)index; }
    virtual void SetAnchorClipIndex(int32_t index) { (void)index; }
    // Redraws the movie window; mode 0 only what changed, 1 everything.
    virtual void RedrawMovieWindow(int mode = 1) { (void)mode; }
    // The movie's aspect changed (1: 16:9): the movie views take the look of that aspect.
    virtual void SetMovieViewsWide(int aspect) { (void)aspect; }
    // The toolbox's tools follow the movie's selection.
    virtual void ToolboxFollowSelection() {}
    virtual void RefreshToolbox() {}
    // The movie was replaced (a new or an opened movie), or clips were inserted into it.
    virtual void ToolboxMovieReplaced() {}
    virtual void ToolboxClipsInserted() {}
    // The toolbox's open tool, when it is a media tool (trimmer, video, audio), and its refresh.
    virtual bool IsMediaToolOpen() const { return false; }
    virtual void RefreshMediaTool() {}
    // The trimmer tool, when open, takes a position of its own.
    virtual bool IsTrimmerToolOpen() const { return false; }
    virtual void SetTrimmerPosition(Timecode position) { (void)position; }
    // The disc-menu tool while it is the open tool: the menu clip it edits (null when it is not
    // open), whether its picked button can be linked to `position`, and that link.
    virtual Clip* GetOpenMenuToolClip() const { return nullptr; }
    virtual bool MenuToolCanLinkTo(Timecode position) { return (void)position, false; }
    virtual void MenuToolLinkTo(Timecode position) { (void)position; }
    // The disc-menu tool's chapter operation on a menu clip: the section around the movie's
    // position becomes the menu's disc track. False without a tool to ask.
    virtual bool CanSetMenuTrackEnd(Clip* menu) { return (void)menu, false; }
    virtual void SetMenuTrackEnd(Clip* menu) { (void)menu; }
    // The effect tool selects an effect entry after an edit (see the effect tool).
    virtual void SetEffectToolPendingSelection(int list, int entry) { (void)list, (void)entry; }
    // After an effect command the effect tool shows the clip's use of `type` (rebuilding its list
    // when `rebuild` is 1), or right away shows the entry `index` (-1: none).
    virtual void SelectEffectAfterCommand(int rebuild, EffectType* type) { (void)rebuild, (void)type; }
    virtual void SelectEffectToolEntry(int index) { (void)index; }
    // The running preview graph: whether it lacks `type` on `clip` and must be rebuilt to show it
    // (without a graph every effect is lacking), a changed value handed to it, and whether it
    // renders in the background.
    virtual bool PreviewLacksEffect(Clip* clip, EffectType* type) { return (void)clip, (void)type, true; }
    virtual void SetPreviewEffectParameter(Clip* clip, EffectType* type, int32_t id, const VARIANT& value) {
        (void)clip, (void)type, (void)id, (void)value;
    }
    virtual bool IsBackgroundRendering() const { return false; }
    // The player refreshes its preview when it next updates its controls.
    virtual void SetPlayerPendingRefresh() {}
    // The movie window prepares its clips' assets for playback (their sound effects changed).
    virtual void PrepareClipAssets() {}
    // The photo tool rebuilds the clip it shows (a still's settings changed).
    virtual void RebuildPhotoToolClip() {}
    // The make-movie window's current output panel refreshes (the movie's playee came back).
    virtual void RefreshOutputPanel() {}

    // The current movie view's own selection moves; each gives the position to show (-1: none).
    // Without a screen the clip with the index is selected with its partners; the others do nothing.
    virtual Timecode MovieViewSelectByKey(int32_t key, int32_t shift) {
        (void)key, (void)shift;
        return -1;
    }
    virtual Timecode MovieViewSelectByMouse(int32_t index, int32_t flags);
    virtual Timecode MovieViewSelectByRect(const RECT& rect, int32_t flags) {
        (void)rect, (void)flags;
        return -1;
    }
    // The current movie view shows its next (+1) or previous (-1) page.
    virtual void MovieViewTurnPage(int direction) { (void)direction; }

    // ---- Track envelopes ---------------------------------------------------------------------
    // The track window's volume changer: the track-wide envelope of a track and kind that the
    // track shows and the pan commands edit. Without a screen it is extracted from the movie's
    // clips on first use after being marked out of date.
    virtual PanList* GetTrackPanList(int32_t track, int kind);
    virtual void MarkTrackEnvelopesStale(int32_t track);
    // The volume changer takes the clips' envelopes again and hands the volume to a playing graph.
    virtual void RefreshTrackEnvelopes(int32_t track) { MarkTrackEnvelopesStale(track); }
    // Which envelope (0 volume, 1 left-right, 2 front-rear) a track shows.
    virtual int GetShownPanKind(int32_t track) const;
    virtual void ShowPanKind(int32_t track, int kind) { _shown_kinds[track] = kind; }
    // The volume tool shows the movie's new panning mode (0 stereo, 1 surround).
    virtual void ShowPanningMode(int32_t mode) { (void)mode; }

    // ---- Library -----------------------------------------------------------------------------
    virtual AlbumView GetAlbumView() const { return {}; }
    virtual void ShowAlbumPage(int32_t page) { (void)page; }
    virtual void SetAlbumAnchor(int32_t anchor) { (void)anchor; }
    virtual void SetAlbumSelection(const std::vector<uint32_t>& indexes) { (void)indexes; }
    virtual void ClearAlbumSelection() {}
    virtual void RefreshAlbums() {}
    // The library's album switch: 0 captured scenes, 1 transitions, 2 titles, 3 sound effects,
    // 4 photos, 5 disc menus; another value keeps the album shown. The new album's playee then
    // becomes the player's.
    virtual int GetAlbumType() const { return _album_type; }
    virtual void SetAlbumType(int type) {
        if (type >= 0 && type <= 5) _album_type = type;
    }
    // The toolbox closes the tool it shows.
    virtual void CloseCurrentTool() {}
    // The current album's selection moves by key, mouse or rubber band; each gives the item to
    // show (-1: none), which ShowAlbumItem shows (`play`: the album's playee becomes the player's;
    // `build`: its preview list is built from the selection).
    virtual int32_t AlbumSelectByKey(int32_t key, int32_t shift) {
        (void)key, (void)shift;
        return -1;
    }
    virtual int32_t AlbumSelectByMouse(int32_t index, int32_t flags) {
        (void)index, (void)flags;
        return -1;
    }
    virtual int32_t AlbumSelectByRect(const RECT& rect, int32_t flags) {
        (void)rect, (void)flags;
        return -1;
    }
    virtual void ShowAlbumItem(int32_t item, bool play, bool build) { (void)item, (void)play, (void)build; }
    // Why the timeline's window of `track` refuses `list` at `position`; empty when it takes it.
    virtual std::string TimelineRefusal(int32_t track, const ClipList& list, Timecode position) const {
        (void)track, (void)list, (void)position;
        return {};
    }
    // Opens a file or folder into an album: 0 the scene album's captured file, 3 the sound
    // effects, 2 the titles, 4 the photos, 5 the disc menus; false when there is no such album.
    virtual bool OpenIntoAlbum(int album_type, const std::string& path) {
        (void)album_type, (void)path;
        return false;
    }

    // ---- The captured-scenes album ------------------------------------------------------------
    // The name of its current source tape (captured file), or empty.
    virtual std::string GetTapeName() const { return {}; }
    // Its scene list; none without a library.
    virtual ClipList* GetSceneList() { return nullptr; }
    // Selects the scene under a position of the source and shows it selected.
    virtual void SelectSceneAt(Timecode source_position) { (void)source_position; }
    // The scene operations that the album's menu offers; each false when there is no album.
    enum class SceneEdit { kSubdivide, kCombine, kSplit, kDetect, kThumbnail, kComment, kFindComment };
    struct SceneEditArguments {
        Timecode interval = 0;
        int32_t mode = 0;
        int32_t scene = 0;
        std::string text;
        int32_t append = 0;
        int32_t option1 = 1;
        int32_t option2 = 0;
    };
    virtual bool EditScenes(SceneEdit edit, const SceneEditArguments& arguments) {
        (void)edit, (void)arguments;
        return false;
    }
    // The player shows the album, and its position lies strictly inside a selected scene.
    virtual bool CanSplitScene() const { return false; }
    // The album lays out, checks and stores its scene list.
    virtual void SaveScenes() {}

    // ---- Make movie --------------------------------------------------------------------------
    // The make-movie window's output type, 1 to 8.
    virtual int GetOutputType() const { return _output_type; }
    virtual void SetOutputType(int type) { _output_type = type; }

    // ---- The application's clock of edits (milliseconds of the program's clock) ----------------
    uint32_t GetLastCommandTime() const { return _last_command_time; }
    void SetLastCommandTime(uint32_t ms) { _last_command_time = ms; }
    // An edit starts: work in the background that would compete with it waits a little.
    virtual void NoteEditActivity() {}
    // Since when the movie is modified and not autosaved; 0 = not modified since.
    uint32_t GetModifiedSince() const { return _modified_since; }
    void SetModifiedSince(uint32_t ms) { _modified_since = ms; }

private:
    struct Envelope {
        RefPtr<PanList> list;
        bool stale = true;
    };
    std::map<std::pair<int32_t, int>, Envelope> _envelopes;
    std::map<int32_t, int> _shown_kinds;
    int _album_type = 0;
    Timecode _position = 0;
    double _timeline_left = 0;
    double _timeline_span = 0;
    int _movie_view = 1;
    int _output_type = 1;
    uint32_t _last_command_time = 0;
    uint32_t _modified_since = 0;
};

// The view state in force: the one the shell installed, else a screenless one of the process.
ViewState& GetViewState();
// The shell installs its own (null puts the screenless one back); it stays the caller's.
void SetViewState(ViewState* state);

}  // namespace fw
