#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/albums/album.h"
#include "app/albums/album_file_list.h"
#include "app/foundation/timecode.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/source_tape.h"
#include "app/model/view_state.h"
#include "platform/object/ref_ptr.h"
#include "platform/ui/controls.h"
#include "resources/dialog_ids.h"

namespace fw {

class Dib;
class ProgressDlgCallback;

// What the captured-scenes album asks of the program around it: the progress dialog, message boxes
// and the player. By default the album answers itself: a job runs under the progress dialog while
// the page is on screen (else on the calling thread, ending with OK), messages are message boxes,
// and the player shows something else. A test gives its own.
class TapeAlbumHost {
public:
    virtual ~TapeAlbumHost() = default;

    // Runs `job` under the modal progress dialog; true when the dialog ended with OK, false when
    // the user cancelled it or the job failed.
    virtual bool RunProgress(ProgressDlgCallback& job, const std::string& title, const std::string& text);
    // Whether the player shows this album's playee, and its position in the album's list.
    virtual bool PlayerShowsAlbum() const { return false; }
    virtual Timecode GetPlayerPosition() const { return 0; }
    // Both Ctrl and Shift are held down now.
    virtual bool IsCtrlShiftDown() const { return false; }
    // A message box of the album, unless the application is still starting up.
    virtual void ShowMessage(const std::string& caption, const std::string& text) { (void)caption, (void)text; }
    // A job that failed with no dialog to tell it: the box the progress dialog would have shown.
    virtual void ShowFailure(const std::string& caption, const std::string& text) { ShowMessage(caption, text); }
    // While the application is starting up the album shows no message and opens no sound reader.
    virtual bool IsStartingUp() const { return false; }
};

// The name of the file being captured, drawn in the dialog font over the part of the album's
// background that lies under it.
class AlbumLabel : public CStatic {
public:
    // `background` covers the page; `offset` is the label's place in it.
    void SetBackground(const Dib* background, POINT offset);
    void DrawItem(DRAWITEMSTRUCT* item) override;

private:
    const Dib* _background = nullptr;
    POINT _offset{};
};

// The library's page of the scenes of one video file: the file just captured, or any video the user
// opens. Its items are the file's scenes (one clip per scene, on the main video track), kept in the
// file's scene file beside the video; the list is attached to the file's source tape only while the
// scene file is read or written. The same page browses folders: in its file views the items are the
// videos and subfolders of a folder, and opening one shows that video's scenes. The folder box, the
// open and the up button choose what is shown; during a capture a label names the file instead.
//
// UI thread, but for RenderNextThumbnail: detection runs on the progress dialog's worker while this
// thread waits.
class TapeAlbum : public Album, private TapeAlbumHost {
public:
    static constexpr UINT kTemplateId = ids::kDialogTapeAlbum;
    static constexpr UINT kFolderCombo = 1006, kOpenButton = 1008, kUpButton = 1014, kCaptureLabel = 1116;
    static constexpr uint32_t kOpenKey = 0xFF6400, kUpKey = 0xFF5A00;
    static constexpr UINT_PTR kOpenTimer = 1000;
    static constexpr UINT kOpenDelay = 1000;

    explicit TapeAlbum(TapeAlbumHost* host = nullptr);
    ~TapeAlbum() override;

    // The page of the library; none when there is no library.
    static TapeAlbum* GetTapeAlbum();
    void SetHost(TapeAlbumHost* host);

    // ---- The page ----------------------------------------------------------------------------------
    CWnd* GetTemplateControl(UINT id) override;
    BOOL OnInitDialog() override;
    // The base's skin, then the folder box and the label over the skin's reference rectangle and
    // the open and up buttons.
    bool InitializeSkin() override;
    AlbumSnapshot* NewCell() override;
    // A thumbnail takes the aspect of the clip's cached picture, else of its scene.
    int GetThumbnailAspectFor(const Clip& clip) const override;
    // The scenes and comments views draw the play position.
    bool ShowsPlayPositions() const override { return GetViewKind() == 0 || GetViewKind() == 1; }
    // The file views play the chosen files; the scene views play the whole video from the scene
    // chosen, and the page follows the play position.
    int PlaysSelectionOnly() const override { return IsFileView(GetViewKind()) ? 1 : 0; }
    // All scenes (the chosen files in the file views), with the sound of the scenes that have it.
    RefPtr<ClipList> BuildPlayList() override;
    // Selects item `index` as a click does and opens the editor of its comment.
    void EditCommentOf(int index);
    // Opens the comment editor of the clip under the player (comments view only); false when no
    // cell shows it.
    bool EditCommentAtPlayer();
    // Sets the kind and keeps it in the settings.
    void SetViewKind(int kind) override;
    // Shows the page, then marks the scenes that the movie uses.
    void ShowPage(int page) override;
    void OnPageShown() override;
    // The first call, showing or hiding, opens the last captured file a second later.
    void ShowAlbum(bool show) override;
    // A file or folder item opens; a scene plays.
    void OnItemDoubleClick(AlbumSnapshot* cell) override;
    // The drawn selection, files given as their scenes.
    RefPtr<ClipList> BuildSelectionList() override;
    // The capture label instead of the folder box and the buttons, or the other way round.
    void ShowFileControls(bool show);
    // The folder box's entries again, the file shown selected.
    void FillFolderCombo();
    // The path of the box's chosen entry, or the text typed into it.
    std::string GetComboPath() const;
    CComboBox& FolderCombo() { return _folder_combo; }
    AlbumLabel& CaptureLabel() { return _capture_label; }
    DibButton& OpenButton() { return _open_button; }
    DibButton& UpButton() { return _up_button; }
    // The open button: a file dialog, and the chosen video opens.
    void OnOpenFileButton();
    // The up button: the folder above the file or folder shown opens.
    void OnUpButton();
    // Opens the file that was shown last (or its folder, when it is gone).
    void OpenLastCapturedFile();
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

    // A name that the album lists: not empty, not starting with a space, and one of the video
    // extensions (any case).
    static bool AcceptFile(const std::string& name);

    ClipList& GetClipList() override { return *_clips; }
    const ClipList& GetClipList() const { return *_clips; }
    SourceTape* GetSourceTape() const { return _source_tape.Get(); }
    std::string GetTapeName() const;
    Timecode GetTapeStart() const;

    // ---- The file and its scene file -------------------------------------------------------------
    // Opens a video file: reads its scenes, or detects them and writes a new scene file when it has
    // none; or a folder, into the file view. 1 on success. On failure the user is told why and the
    // album goes back to the file it showed (with `keep_page`, it only shows its first page).
    int OpenFile(const std::string& path, bool keep_page = false);
    // Opens the captured file of the settings unless it is `path`; else the album shows nothing.
    void OpenCapturedFile(const std::string& path);
    // The album's list from the settings' file or folder; 0 when its scenes can be neither read
    // nor stored.
    int LoadTapeOrFolder(bool after_capture);
    // Makes `path` the album's file or folder (a new tape when the name differs); empty clears the
    // album. The folder left is remembered when it is none of the standard ones.
    void SetTapeName(const std::string& path);
    // Reads the scene file into the album's list; 0 when it is missing or cannot be read.
    int LoadScenes();
    // Lays out the list and stores it in the scene file, with the 16:9 flag when `aspect` is 0 or
    // 1 (-1 keeps it); the write result. Nothing changes on disk when the write fails.
    int SaveScenes(int aspect = -1);
    // Removes a stale scene file and proves that the folder is writable; 1 when it could. 0 too
    // when a file of that name is no scene file: it stays as it is.
    int DeleteSceneFile();
    // Why the scenes of `video` are not kept beside it: a file of the user's in the scene file's
    // place, or a folder that cannot be written.
    std::string ScenesNotStoredText(const std::string& video) const;
    // The file's media and that of every scene, let go of so that files can be written or deleted.
    void ReleaseMedia();

    // ---- Views and the files of a folder -------------------------------------------------------------
    // 0 scenes as large thumbnails, 1 scenes with comments, 2 files as a list, 3 files with details.
    static bool IsFileView(int kind) { return kind == 2 || kind == 3; }
    // Sets the kind and lays out its cells, showing the page of the item shown first; the kind left
    // is remembered for switching back.
    void SwitchViewKind(int kind);
    // The files of the folder: the named folders or the folder's videos for the combo box, and the
    // subfolders and videos for the file views.
    void FillFileLists();
    // The album's list in a file view: one item per subfolder and video file.
    int CreateFolderClipList();
    // What Up opens: the folder above the folder or file shown; empty at the root.
    std::string GetUpPath() const;
    // A new list of the album's clips, or of its drawn selection (folders left out; with
    // `expand_files` a video file gives the scenes of its scene file, else one whole-file scene).
    RefPtr<ClipList> CreateSpecialClipList(bool from_selection, bool expand_files) const;
    // Where album clips go into `movie` when the player stands at `position`.
    static Timecode GetInsertPosition(const ClipList& movie, Timecode position);
    // The same for the open movie at its position.
    Timecode GetInsertPosition() const override;

    // ---- Scene detection and editing ------------------------------------------------------------
    // One second of time code, the shortest scene that detection and capture make.
    static Timecode MinimumSceneLength() { return Timecode(1, 0); }
    // The cuts that keep at least the minimum scene length from the cut kept before and from `end`;
    // the first cut is always kept.
    static void FilterCuts(const std::vector<uint32_t>& cuts, std::vector<uint32_t>& out, uint32_t end);
    // Replaces the list by the scenes between `cuts` (sample positions) and from the last to `end`.
    void BuildScenesFromCuts(const std::vector<uint32_t>& cuts, uint32_t end);

    // Detection over the whole file (mode 1: two passes); the list is kept when it is cancelled.
    void DetectScenesForTape(int mode);
    // Scenes of `seconds` each over the whole file; nothing when the file does not open.
    void SubdivideByTime(int seconds);
    // What the Settings choose after a capture or for a file without scene file.
    void DetectScenesAfterCapture(int mode);
    // Detection over the whole file with the present scene starts as hints. A cancelled run
    // leaves the list and the scene file as they were.
    void RedetectScenes();
    // Detection inside each selected scene (after the selected runs are combined).
    void DetectScenes(bool by_recording_time);
    void SubdivideSelectedScenes(Timecode frames);
    void CombineSelectedScenes();

    // The selected scene under the player, when the player shows this album; null otherwise.
    Clip* GetClipAtPlayer() const;
    bool CanSplit() const;
    void SplitSceneAtPlayer();
    void SetThumbnailFromPlayer();

    // Sets (or appends to) the comment of item `index`; with no such item, of every selected scene.
    void SetComment(int index, const std::string& text, bool append);
    // Selects exactly the scenes whose comments hold all (or any) of the words of `text`, case
    // ignored; `negate` selects the others.
    void FindScenesByComment(const std::string& text, bool any_word, bool negate);

    // The 16:9 state of the first selected scene's file: checked when 16:9, enabled when the file
    // has a scene file; both false without such a scene.
    void GetThumbnailAspectState(bool& checked, bool& enabled) const override;
    // Stores the aspect in that file's scene file and lets the thumbnails be made again.
    void SetThumbnailAspect(bool wide) override;

    // Carries out one of the album's undoable edits for the movie model's album commands; false for
    // an edit the album does not know.
    bool ApplyEdit(ViewState::SceneEdit edit, const ViewState::SceneEditArguments& arguments);

    // ---- Capture into the album ----------------------------------------------------------------
    void BeginCapture(const std::string& path, int thumb_width, int thumb_height);
    // A new scene begins at `samples`; scenes that stay below the minimum length are merged into the
    // scene before them.
    void AddCapturedScene(Dib* thumbnail, uint32_t samples);
    // The growing scene ends at `file_frames` and the scenes are saved beside `kept_file`, the file
    // that the capture was finally kept in (empty: the one it began with); false when no capture runs.
    bool EndCapture(Timecode file_frames, const std::string& kept_file = {});
    // The tape whose start counter the capture set, and that counter.
    void SetCaptureStart(Timecode start);
    // The tape no longer carries its capture mark.
    void ClearTapeMark();
    // Ends a capture that failed: the file's scenes are shown as stored.
    void AbortCapture();
    int GetCaptureState() const { return _capture_state; }
    // The main view takes the keyboard again.
    static void FocusMainView();
    void SetCommentEdits(int delta) { _comment_edits += delta; }
    // How many comment editors of the page are open.
    int GetCommentEdits() const { return _comment_edits; }

    // Which items of the list are used by `movie` (same tape name, overlapping source frames), one
    // flag per item, for the cells' in-use marks.
    std::vector<bool> FindUsedScenes(const ClipList& movie) const;

protected:
    void OnTimer(UINT_PTR id) override;

private:
    // TapeAlbumHost, the album's own answers.
    bool RunProgress(ProgressDlgCallback& job, const std::string& title, const std::string& text) override;
    bool PlayerShowsAlbum() const override;
    Timecode GetPlayerPosition() const override;
    void ShowMessage(const std::string& caption, const std::string& text) override;
    void ShowFailure(const std::string& caption, const std::string& text) override;
    // The application's own start-up flag.
    bool IsStartingUp() const override;
    // The cells take the list again, the page of `index` shown (none: -1), and their thumbnails are
    // made again where they changed.
    void RefreshPage(bool turn_to_new, int index);
    // The cell of item `index` repaints; with `new_thumbnail` its thumbnail is made anew.
    void RepaintItem(int index, bool new_thumbnail);
    // The list's selection changed: the cells follow it and `current` (-1: none) is the anchor.
    void FollowSelection(int current);
    void ResumeThumbnails();
    // The page's menu and toolbar commands and their enabled states.
    void RegisterCommands();
    // To the variant with (or without) details of the view shown; in edit mode the album's file
    // is opened again.
    void SwitchDetail(bool details);
    // Whether the drawn selection holds two scenes one after the other.
    bool HasConsecutiveSelection() const;

    RefPtr<Clip> NewSceneClip(Timecode position, Timecode length) const;
    // Replaces the clip at `index` by `pieces` (lengths, from the scene's start), each new clip
    // selected and drawn; the index after the last piece.
    size_t ReplaceByPieces(size_t index, const std::vector<Timecode>& pieces);
    int FirstSelectedIndex(bool drawn) const;
    void Show(int index);

    RefPtr<SourceTape> _source_tape;
    int _capture_state = 0;
    RefPtr<Clip> _last_captured_clip;
    Timecode _short_scene_frames = 0;
    RefPtr<SourceTape> _capture_tape;
    int _comment_edits = 0;
    bool _open_pending = true;
    AlbumItemList _folder_entries;
    AlbumItemList _file_entries;
    std::string _other_folder;
    int _last_scene_view = 0;
    int _last_file_view = 2;
    int _thumb_width = 0, _thumb_height = 0;

    TapeAlbumHost* _host;
    // OpenFile calls under way, and whether there was one.
    int _opening = 0;
    // The last detection of the whole tape found nothing: it failed or was cancelled.
    bool _detection_ended_early = false;
    bool _opened = false;
    RefPtr<ClipList> _clips;
    std::string _name;
    CComboBox _folder_combo;
    AlbumLabel _capture_label;
    DibButton _open_button, _up_button;
};

}  // namespace fw
