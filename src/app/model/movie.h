#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/foundation/movie_facts.h"
#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "app/model/clip_list.h"
#include "common/interfaces/audio_scene.h"
#include "platform/ui/docview.h"

namespace fw {

// The single document of the program: it owns the main clip list that every view, tool and
// make-movie panel works on, the render preserve lists and the project's own settings. It is
// saved and opened in its native archive (magic "vuk1"), written and read as XML, exported
// enciphered, and autosaved to two alternating files. Opening, creating and saving run as
// commands, so that they can be undone.
//
// The movie lock is re-entrant: commands hold it from BeginLog to EndLog, Serialize, UpdateClips
// and DeleteContents take it, and workers that read the model take it too. Everything else runs
// on the UI thread. A save writes aside and replaces the file only when it is complete, so a save
// that fails anywhere leaves the old project whole and the document still modified.
class Movie : public CDocument, public MovieFacts {
public:
    static constexpr uint32_t kSchema = 3;
    static constexpr int kPreserveSlots = 10;
    static constexpr char kClipboardFormat[] = "KestovaMovieClipList";
    static constexpr char kExtension[] = ".fwm";
    static constexpr char kXmlRoot[] = "FramewellMovie";

    // Bits of the archive's flag word.
    enum ArchiveFlag : uint32_t {
        kHasShareThumbnail = 0x1,
        kPresentLayout = 0x4,
        kHasTrackInfo = 0x8,
        kFirstPreserveList = 0x10,  // 0x10 << i for slot i, read only
        kHasDiscSettings = 0x20000,
        kWide = 0x40000,
        kHasPanningMode = 0x80000,
        kHasMetadata = 0x100000,
    };
    static constexpr uint32_t kWrittenFlags = 0x001A000C;

    Movie();
    ~Movie() override;

    // MovieFacts, for the code below the model.
    bool IsWide() const override { return _aspect == 1; }
    bool IsWritingFile(const CDocument* document) const override { return document == this && _saving; }
    ClipList* GetMainClipList() const override { return _clip_list.Get(); }
    ClipList* GetPreserveList(int slot) const override {
        return slot >= 0 && slot < kPreserveSlots ? _preserve[static_cast<size_t>(slot)].Get() : nullptr;
    }
    void AutoSaveNow() override { AutoSave(true); }

    // The first movie made in the process; null before one exists.
    static Movie* GetCurrent();
    static ClipList* GetCurrentClipList();

    std::recursive_mutex& GetLock() { return _lock; }
    ClipList* GetClipList() const { return _clip_list.Get(); }

    // The native archive, under the movie lock.
    void Serialize(CArchive& ar) override;

    // ---- Document life ---------------------------------------------------------------------
    BOOL OnNewDocument() override;
    // Runs the open command after SaveModified allows it; tells the user when it failed.
    BOOL OnOpenDocument(const std::string& path) override;
    // Runs the save command; tells the user when it failed.
    BOOL OnSaveDocument(const std::string& path) override;
    // Empties the movie: the main list (the same object), path, modified flag, warnings, preserve
    // lists; the position goes to 0.
    void DeleteContents() override;
    void ReleaseMedia();

    // ---- Modified state, path and the saving prompt ------------------------------------------
    void SetModifiedFlag(BOOL modified = TRUE) override;
    // Asks whether to save a modified movie: false on Cancel or when the save failed.
    BOOL SaveModified() override;
    void SetPathName(const std::string& path, BOOL add_to_recent = TRUE) override;
    static bool IsDefaultProjectName(const std::string& path);
    static std::string GetDefaultProjectName();

    // ---- Files -----------------------------------------------------------------------------
    bool SaveToFile(const std::string& path);
    bool OpenFromFile(const std::string& path, bool keep_path);
    // Why the last SaveToFile or OpenFromFile of `path` failed, as the user reads it after the
    // message that it did; empty when no reason is known.
    std::string SaveFailureReason(const std::string& path) const;
    std::string OpenFailureReason(const std::string& path) const;
    // Writes the archive through a temporary file beside `path`; false, `path` untouched, when
    // any step fails.
    bool WriteArchiveFile(const std::string& path);

    // The XML form; `with_files` first copies the media beside the target, `encrypted` enciphers.
    bool SaveToXml(const std::string& path, bool with_files, bool encrypted);
    // Replaces the movie by the file's clips; the movie is then modified and its undo history
    // is gone (the history's recorded states belong to the movie that was replaced). False when
    // the file cannot be read.
    bool LoadFromXmlFile(const std::string& path);
    // The XML root's version attribute: the version text from its first digit to its last ".".
    static std::string XmlVersionText(const std::string& version);
    static std::string XmlStandardName(int32_t standard);

    // ---- Autosave and restore --------------------------------------------------------------
    static std::string GetAutosavePath(int which);
    // The file that a start restores when the "Autosave file" setting names `named`: `named`
    // itself, or, when it is an autosave that was never put in place, the other autosave if
    // that one exists (empty when neither does).
    static std::string FindAutosave(const std::string& named);
    void AutoSave(bool force);
    bool RestoreFromFile(const std::string& path);

    // ---- Render preserve lists --------------------------------------------------------------
    void SetPreserveList(int slot, ClipList* list);
    RefPtr<ClipList>& GetPreserveListSlot(int slot) { return _preserve[slot]; }
    void MarkPreserveListsChanged() { _preserve_changed = true; }
    void ReleasePreserveLists();
    std::string GetPreserveListPath() const;
    bool SavePreserveList();
    bool LoadPreserveList();
    void SavePreserveListIfChanged();

    // ---- Relinking ---------------------------------------------------------------------------
    void RelinkMedia();
    std::string FindMissingFile(const std::string& path, int asset_type, bool ask, std::string& search_folder);
    std::string SearchProjectFolder(const std::string& path);

    // ---- Accessors and small operations ------------------------------------------------------
    Timecode GetPosition() const;
    void SeekPlayee(Timecode position);
    Timecode GetEditPosition() const;
    Timecode GetDuration() const;
    // 1 = 16:9. Reset to the setting when no clip fixes it; `fixed` tells whether one does.
    int32_t GetAspect(bool* fixed = nullptr);
    void SetAspect(int32_t aspect);
    void UpdateClips(bool with_transitions);
    int32_t GetPanningMode() const { return _panning_mode; }
    void SetPanningMode(int32_t mode);
    void ApplyTimelineView();
    double GetTimelineLeft() const { return _timeline_left; }
    double GetTimelineSpan() const { return _timeline_span; }
    Timecode GetShareThumbnailTime() const { return _share_thumbnail; }
    void SetShareThumbnailTime(Timecode time);
    // Warning states: 0 none, 1 pending, 2 shown.
    void RaiseWarning(int which);
    void ShowPendingWarning(int which);
    int32_t GetWarningState(int which) const { return _warnings[which & 1]; }
    bool GetCurrentLayout() const { return _current_layout; }
    bool IsSaving() const { return _saving; }
    void SetSaving(bool saving) { _saving = saving; }
    void SetSourceClipList(const ClipList& list);
    ClipList* GetSourceClipList() const { return _source_clip_list.Get(); }
    // The beats that the last analysis found in the music, and the music list it analysed: the
    // automatic movie takes them again while the music stays the same. Not stored.
    const std::vector<AudioScene>& GetBeats() const { return _beats; }
    ClipList* GetAnalysedMusic() const { return _analysed_music.Get(); }
    void SetBeats(const std::vector<AudioScene>& beats, const ClipList& music);
    void ClearBeats();

    // The track window's track-wide envelope of `track` and `kind` (0 volume, 1 left-right, 2
    // front-rear), as the pan commands edit it.
    PanList* GetTrackPanList(int32_t track, int kind);

    // The document's menu commands.
    void OnFileNew();
    void OnFileOpen();
    void OnSplitClip();
    void OnUpdateSplitClip(CCmdUI* ui);
    void OnReverseTransition();
    void OnUpdateReverseTransition(CCmdUI* ui);
    void OnFindSceneInAlbum();
    void OnUpdateFindSceneInAlbum(CCmdUI* ui);
    void OnCombineClips();
    void OnUpdateCombineClips(CCmdUI* ui);
    void OnSetThumbnail();
    void OnUpdateSetThumbnail(CCmdUI* ui);
    void OnRippleTransition();
    void OnUpdateRippleTransition(CCmdUI* ui);
    void OnMenuSceneIndex();
    void OnUpdateMenuSceneIndex(CCmdUI* ui);
    void OnMenuAutoReturn();
    void OnUpdateMenuAutoReturn(CCmdUI* ui);
    void OnMenuSetLink();
    void OnUpdateMenuSetLink(CCmdUI* ui);
    // The menu the open disc-menu tool edits, else the disc menu that covers the position.
    Clip* MenuForTrackEnd() const;
    void OnMenuTrackEnd();
    void OnUpdateMenuTrackEnd(CCmdUI* ui);
    void OnRemoveTransitions();
    void OnUpdateRemoveTransitions(CCmdUI* ui);

private:
    void RegisterMenuCommands();
    // The selected transition under the play position that can run backwards, or none.
    Clip* ReversibleTransition() const;
    // The selected scene under the play position, else any scene there.
    Clip* SceneAtPosition() const;
    void SerializeDiscSettings(CArchive& ar);
    void SerializePublishingTexts(CArchive& ar, const char* section, const char* const* names, int count);
    void StoreArchive(CFile& file);

    std::recursive_mutex _lock;
    RefPtr<ClipList> _clip_list;
    int32_t _panning_mode = 0;
    double _timeline_left = 0;
    double _timeline_span = 0;
    bool _saving = false;
    int _file_errno = 0;  // the system's error of the last failed save or open
    bool _current_layout = true;
    int32_t _warnings[2] = {0, 0};
    Timecode _share_thumbnail = 0;
    int32_t _aspect = 0;
    std::array<RefPtr<ClipList>, kPreserveSlots> _preserve;
    bool _preserve_changed = false;
    RefPtr<ClipList> _source_clip_list;
    std::vector<AudioScene> _beats;
    RefPtr<ClipList> _analysed_music;
    bool _autosaving = false;
    // The path the archive names while a save is under way.
    std::string _stored_path;
};

// Holds the current movie's lock for a scope; nothing when there is no movie.
class MovieLock {
public:
    MovieLock();
    ~MovieLock();
    MovieLock(const MovieLock&) = delete;
    MovieLock& operator=(const MovieLock&) = delete;

private:
    Movie* _movie;
};

}  // namespace fw
