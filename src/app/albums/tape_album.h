#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/albums/album_file_list.h"
#include "app/foundation/timecode.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/view_state.h"
#include "app/model/source_tape.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class Dib;
class ProgressDlgCallback;

// What the captured-scenes album asks of the page that shows it and of the player. The library's
// page answers with its cells, its progress dialog and the player; with none of that (a test, or
// before the page exists) a job runs on the calling thread and ends with OK, nothing is shown and
// the player shows something else.
class TapeAlbumHost {
public:
    virtual ~TapeAlbumHost() = default;

    // Runs `job` under the modal progress dialog; true when the dialog ended with OK, false when
    // the user cancelled it or the job failed.
    virtual bool RunProgress(ProgressDlgCallback& job, const std::string& title, const std::string& text);
    // The page that holds item `index` of the album's list is shown.
    virtual void ShowPageOf(int index) { (void)index; }
    // The cells take the list again and repaint; `turn_page` turns to the next page when `index`
    // is the first item after the current page.
    virtual void RefreshCells(bool turn_page, int index) { (void)turn_page, (void)index; }
    // The cell of item `index` repaints (a comment or a mark changed); its thumbnail is made anew
    // with `new_thumbnail`.
    virtual void RepaintItem(int index, bool new_thumbnail) { (void)index, (void)new_thumbnail; }
    // The list's selection has changed: the cells follow it, and `current` (-1: none) becomes the
    // current item.
    virtual void ApplySelection(int current) { (void)current; }
    // Whether the player shows this album's playee, and its position in the album's list.
    virtual bool PlayerShowsAlbum() const { return false; }
    virtual Timecode GetPlayerPosition() const { return 0; }
    // Both Ctrl and Shift are held down now.
    virtual bool IsCtrlShiftDown() const { return false; }
    // The background thumbnail renderer looks at the cells again.
    virtual void ResumeThumbnails() {}
    // A message box of the album, unless the application is still starting up.
    virtual void ShowMessage(const std::string& caption, const std::string& text) { (void)caption, (void)text; }
    virtual bool IsStartingUp() const { return false; }
};

// The scenes of one video file, as the captured-scenes album of the library shows them: the file's
// source tape, its scene list (one clip per scene, on the main video track) and the operations that
// cut the file into scenes and change the list. Every change is stored in the file's scene file
// beside the video; the list is attached to the tape only while the file is read or written.
//
// UI thread only: detection runs on the progress dialog's worker while this thread waits.
class TapeAlbum {
public:
    explicit TapeAlbum(TapeAlbumHost* host = nullptr);
    ~TapeAlbum();
    TapeAlbum(const TapeAlbum&) = delete;
    TapeAlbum& operator=(const TapeAlbum&) = delete;

    void SetHost(TapeAlbumHost* host);

    // A name that the album lists: not empty, not starting with a space, and one of the video
    // extensions (any case).
    static bool AcceptFile(const std::string& name);

    ClipList& GetClipList() { return *_clips; }
    const ClipList& GetClipList() const { return *_clips; }
    SourceTape* GetSourceTape() const { return _source_tape.Get(); }
    std::string GetTapeName() const;
    Timecode GetTapeStart() const;

    // ---- The file and its scene file -------------------------------------------------------------
    // Opens a video file: reads its scenes, or detects them and writes a new scene file when it has
    // none. 1 on success. On failure the album keeps what it showed and tells the user why.
    int OpenFile(const std::string& path);
    // Makes `path` the album's file or folder (a new tape when the name differs); empty clears the
    // album. The folder left is remembered when it is none of the standard ones.
    void SetTapeName(const std::string& path);
    // Reads the scene file into the album's list; 0 when it is missing or cannot be read.
    int LoadScenes();
    // Lays out the list and stores it in the scene file, with the 16:9 flag when `aspect` is 0 or
    // 1 (-1 keeps it); the write result. Nothing changes on disk when the write fails.
    int SaveScenes(int aspect = -1);
    // Removes a stale scene file and proves that the folder is writable; 1 when it could.
    int DeleteSceneFile();
    // The file's media and that of every scene, let go of so that files can be written or deleted.
    void ReleaseMedia();

    // ---- Views and the files of a folder -------------------------------------------------------------
    // 0 scenes as large thumbnails, 1 scenes with comments, 2 files as a list, 3 files with details.
    int GetViewKind() const { return _view_kind; }
    static bool IsFileView(int kind) { return kind == 2 || kind == 3; }
    // Sets the kind, kept in the settings; the kind left is remembered for switching back.
    void SwitchViewKind(int kind);
    // The files of the folder: the named folders or the folder's videos for the combo box, and the
    // subfolders and videos for the file views.
    void FillFileLists();
    const AlbumItemList& GetFolderEntries() const { return _folder_entries; }
    const AlbumItemList& GetFileEntries() const { return _file_entries; }
    // The album's list in a file view: one item per subfolder and video file.
    int CreateFolderClipList();
    // What Up opens: the folder above the folder or file shown; empty at the root.
    std::string GetUpPath() const;
    // A new list of the album's clips, or of its drawn selection (folders left out; with
    // `expand_files` a video file gives the scenes of its scene file, else one whole-file scene).
    RefPtr<ClipList> CreateSpecialClipList(bool from_selection, bool expand_files) const;
    // Where album clips go into `movie` when the player stands at `position`.
    static Timecode GetInsertPosition(const ClipList& movie, Timecode position);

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
    void GetThumbnailAspectState(bool& checked, bool& enabled) const;
    // Stores the aspect in that file's scene file and lets the thumbnails be made again.
    void SetThumbnailAspect(bool wide);

    // Carries out one of the album's undoable edits for the movie model's album commands; false for
    // an edit the album does not know.
    bool ApplyEdit(ViewState::SceneEdit edit, const ViewState::SceneEditArguments& arguments);

    // ---- Capture into the album ----------------------------------------------------------------
    void BeginCapture(const std::string& path, int thumb_width, int thumb_height);
    // A new scene begins at `samples`; scenes that stay below the minimum length are merged into the
    // scene before them.
    void AddCapturedScene(Dib* thumbnail, uint32_t samples);
    // The growing scene ends at `file_frames`; false when no capture runs.
    bool EndCapture(Timecode file_frames);
    // The tape whose start counter the capture set, and that counter.
    void SetCaptureStart(Timecode start);
    // The tape no longer carries its capture mark.
    void ClearTapeMark();
    // Ends a capture that failed: the file's scenes are shown as stored.
    void AbortCapture();
    int GetCaptureState() const { return _capture_state; }
    void SetCommentEdits(int delta) { _comment_edits += delta; }

    // Which items of the list are used by `movie` (same tape name, overlapping source frames), one
    // flag per item, for the cells' in-use marks.
    std::vector<bool> FindUsedScenes(const ClipList& movie) const;

private:
    RefPtr<Clip> NewSceneClip(Timecode position, Timecode length) const;
    // Replaces the clip at `index` by `pieces` (lengths, from the scene's start), each new clip
    // selected and drawn; the index after the last piece.
    size_t ReplaceByPieces(size_t index, const std::vector<Timecode>& pieces);
    int FirstSelectedIndex(bool drawn) const;
    void Show(int index);

    TapeAlbumHost _no_host;
    int _view_kind = 0;
    int _last_scene_view = 0;
    int _last_file_view = 2;
    AlbumItemList _folder_entries;
    AlbumItemList _file_entries;
    std::string _other_folder;
    TapeAlbumHost* _host;
    RefPtr<ClipList> _clips;
    RefPtr<SourceTape> _source_tape;
    std::string _name;
    int _capture_state = 0;
    RefPtr<Clip> _last_captured_clip;
    RefPtr<SourceTape> _capture_tape;
    Timecode _short_scene_frames = 0;
    int _comment_edits = 0;
    int _thumb_width = 0, _thumb_height = 0;
};

}  // namespace fw
