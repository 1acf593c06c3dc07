#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/foundation/timecode.h"

namespace fw {

// The album page that the library shows and its selection.
struct AlbumView {
    int32_t page = 0;
    int32_t anchor = 0;
    // Indexes of the selected items of the current album's clip list, in list order.
    std::vector<uint32_t> selected;
    bool has_drawn_selection = false;
};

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
    // The trimmer tool's position when it is the open tool, else the play position.
    virtual Timecode GetEditPosition() const { return GetPlayPosition(); }
    // The movie's playee becomes the player's current one.
    virtual void ShowMoviePlayee() {}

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
    // The toolbox's tools follow the movie's selection.
    virtual void ToolboxFollowSelection() {}
    virtual void RefreshToolbox() {}

    // ---- Library -----------------------------------------------------------------------------
    virtual AlbumView GetAlbumView() const { return {}; }
    virtual void ShowAlbumPage(int32_t page) { (void)page; }
    virtual void SetAlbumAnchor(int32_t anchor) { (void)anchor; }
    virtual void SetAlbumSelection(const std::vector<uint32_t>& indexes) { (void)indexes; }
    virtual void ClearAlbumSelection() {}
    virtual void RefreshAlbums() {}

    // ---- Make movie --------------------------------------------------------------------------
    // The make-movie window's output type, 1 to 8.
    virtual int GetOutputType() const { return _output_type; }
    virtual void SetOutputType(int type) { _output_type = type; }

    // ---- The application's clock of edits (milliseconds of the program's clock) ----------------
    uint32_t GetLastCommandTime() const { return _last_command_time; }
    void SetLastCommandTime(uint32_t ms) { _last_command_time = ms; }
    // Since when the movie is modified and not autosaved; 0 = not modified since.
    uint32_t GetModifiedSince() const { return _modified_since; }
    void SetModifiedSince(uint32_t ms) { _modified_since = ms; }

private:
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
