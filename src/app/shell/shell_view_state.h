/*
 * Declares a ViewState whose overrides carry requests from model code to the running user
 * interface and bring the answers back, so callers need only the abstract base. The object holds
 * one field, a reference to the application, and no window, panel or library pointer of its own.
 * What an override needs must therefore be reached from that reference or looked up when the call
 * is made. The main view's commands use the same interface, for example to compare the current
 * movie view with the one a menu entry stands for.
 */
#pragma once

#include "app/model/view_state.h"

namespace fw {

// A forward declaration is enough because the class stores only a reference; code that uses the
// application's members has to include its header.
class KestovaApp;

// What the movie model asks of the screen, answered by the application, its main view, the player
// panel, the movie window for its views and the library for its albums. The panels that are not
// part of the program yet keep the screenless answers of the base.
class ShellViewState : public ViewState {
public:
    // Explicit, so an application object is not silently converted where a view state is expected.
    explicit ShellViewState(KestovaApp& app) : _app(app) {}

    bool IsShuttingDown() const override;
    void SettleFocusForCommand(bool keep_focus) override;
    void UpdateCommandStates() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void ShowStatusMessage(const std::string& text) override;
    // A default argument is taken from the static type of the call, so this one applies only to
    // calls made through ShellViewState. It has to agree with the default that ViewState declares,
    // or the same call would behave differently through the base.
    Answer ShowMessage(const std::string& text, Buttons buttons, bool error_icon = false) override;
    std::string AskForFile(const std::string& proposed, const std::string& default_extension,
                           const std::string& filter) override;
    void UpdateFrameTitles() override;
    void ReleaseMediaFiles() override;
    std::vector<std::string> GetShownMediaFiles() const override;
    void NoteEditActivity() override;
    void ReportFailedCommand(const std::string& name) override;
    // The make-movie window's output kind.
    int GetOutputType() const override;
    void SetOutputType(int type) override;
    // The main view's menu compares this with 1, 2 and 3, for storyboard, timeline and text, both
    // to set the check mark and to skip a change to the view already shown.
    int GetMovieView() const override;

    bool IsPlaying() const override;
    void StopPlayer() override;
    void EndPlayback() override;
    void FreezePlayer() override;
    void RefreshPlayer() override;
    void SetPlayerLayout(int layout) override;
    Timecode GetPlayPosition() const override;
    void SeekPlayee(Timecode position) override;
    void SeekMoviePlayee(Timecode position) override;
    void ShowMoviePlayee() override;
    PlayeeOwner GetCurrentPlayee() const override;
    // The state comes back by value, so a caller can keep it across an operation and hand it to
    // RestorePlayerState afterwards.
    PlayerState CapturePlayerState() const override;
    void RestorePlayerState(const PlayerState& state) override;
    void RequestPlayerUpdate(bool post) override;
    void StartPlayback() override;
    void PrepareClipAssets() override;
    bool PreviewLacksEffect(Clip* clip, EffectType* type) override;
    void SetPreviewEffectParameter(Clip* clip, EffectType* type, int32_t id, const VARIANT& value) override;
    bool IsBackgroundRendering() const override;
    void SetPlayerPendingRefresh() override;
    void SetMovieView(int view) override;
    int32_t GetFirstClipIndex() const override;
    int32_t GetAnchorClipIndex() const override;
    void ScrollToClip(int32_t index) override;
    void SetAnchorClipIndex(int32_t index) override;
    void RedrawMovieWindow(int mode = 1) override;
    void SetMovieViewsWide(int aspect) override;
    void RepaintTimeline() override;
    Timecode MovieViewSelectByKey(int32_t key, int32_t shift) override;
    Timecode MovieViewSelectByMouse(int32_t index, int32_t flags) override;
    Timecode MovieViewSelectByRect(const RECT& rect, int32_t flags) override;
    void MovieViewTurnPage(int direction) override;

    // The toolbox answers for its tools once it exists.
    void ToolboxFollowSelection() override;
    void SetEffectToolPendingSelection(int rebuild, int index) override;
    void SelectEffectAfterCommand(int rebuild, EffectType* type) override;
    void SelectEffectToolEntry(int index) override;
    void RefreshToolbox() override;
    void ToolboxMovieReplaced() override;
    void ToolboxClipsInserted() override;
    bool IsMediaToolOpen() const override;
    void RefreshMediaTool() override;
    bool IsTrimmerToolOpen() const override;
    void SetTrimmerPosition(Timecode position) override;
    Clip* GetOpenMenuToolClip() const override;
    bool MenuToolCanLinkTo(Timecode position) override;
    void MenuToolLinkTo(Timecode position) override;
    bool CanSetMenuTrackEnd(Clip* menu) override;
    void SetMenuTrackEnd(Clip* menu) override;
    Timecode GetEditPosition() const override;
    void RebuildPhotoToolClip() override;
    void CloseCurrentTool() override;

    // The timeline's track windows keep the track envelopes once the timeline exists.
    PanList* GetTrackPanList(int32_t track, int kind) override;
    void MarkTrackEnvelopesStale(int32_t track) override;
    void RefreshTrackEnvelopes(int32_t track) override;
    // The key frame menu asks this even without a movie window, and then passes -1 as the track,
    // so the implementation has to accept a negative number.
    int GetShownPanKind(int32_t track) const override;
    void ShowPanKind(int32_t track, int kind) override;
    void ShowPanningMode(int32_t mode) override;

    // The library answers for its albums once it exists.
    AlbumView GetAlbumView() const override;
    // The library shows the album's page when it has one.
    void SetAlbumType(int type) override;
    void ShowAlbumPage(int32_t page) override;
    int32_t AlbumSelectByKey(int32_t key, int32_t shift) override;
    int32_t AlbumSelectByMouse(int32_t index, int32_t flags) override;
    int32_t AlbumSelectByRect(const RECT& rect, int32_t flags) override;
    void ShowAlbumItem(int32_t item, bool play, bool build) override;
    void SetAlbumSelection(const std::vector<uint32_t>& indexes) override;
    void SetAlbumAnchor(int32_t anchor) override;
    void ClearAlbumSelection() override;
    void RefreshAlbums() override;
    bool OpenIntoAlbum(int album_type, const std::string& path) override;
    std::string GetTapeName() const override;
    ClipList* GetSceneList() override;
    bool EditScenes(SceneEdit edit, const SceneEditArguments& arguments) override;
    bool CanSplitScene() const override;
    void SaveScenes() override;

private:
    // Bound once in the constructor and impossible to rebind or leave null, so the application has
    // to outlive this object.
    KestovaApp& _app;
};

}  // namespace fw
