#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/foundation/timecode.h"
#include "platform/ui/win_types.h"

class CWnd;

namespace fw {

// What the main view and the application ask of the movie window: its window, its view, its status
// line, its buttons and the selection and paging of its current view. The movie window lives with
// the movie views and answers through this. UI thread.
class MoviePanel {
public:
    virtual ~MoviePanel() = default;

    virtual CWnd* Window() = 0;
    // 1 storyboard, 2 timeline, 3 text list.
    virtual int GetViewType() const = 0;
    virtual void SetViewType(int type) = 0;
    virtual void SetStatusText(const std::string& text, bool highlight, int timeout_ms) = 0;
    virtual void RefreshStatusText() = 0;
    virtual void UpdateEditButtons() = 0;
    virtual void OnModeChanged(int mode) = 0;
    // Redraws the current view: everything, or only the clips whose selection changed.
    virtual void RedrawView(bool all) = 0;
    // The timeline shows the scale the view state now holds (after a scale command or its undo).
    virtual void RepaintTimeline() {}
    // Each gives the position to show, or -1.
    virtual Timecode SelectByKey(int32_t key, int32_t shift) = 0;
    virtual Timecode SelectByMouse(int32_t index, int32_t flags) = 0;
    virtual Timecode SelectByRect(const RECT& rect, int32_t flags) = 0;
    // +1 the next page, -1 the previous one.
    virtual void TurnPage(int direction) = 0;
    virtual void ScrollToClip(int32_t index) = 0;
    virtual int32_t GetFirstClipIndex() const = 0;
    virtual int32_t GetAnchorClipIndex() const = 0;
    virtual void SetAnchorClipIndex(int32_t index) = 0;
    // The movie's aspect changed (1: 16:9): the storyboard takes the skin of that aspect.
    virtual void SetWideScreen(int aspect) { (void)aspect; }
    // The storyboard renders every thumbnail again (caches released, thumbnail background changed).
    virtual void InvalidateThumbnails() {}
    // Whether the storyboard and the timeline have been made.
    virtual bool HasStoryboard() const { return false; }
    virtual bool HasTimeline() const { return false; }
    // The timeline drops its clips' thumbnails and renders them again.
    virtual void InvalidateTimelineThumbnails() {}
    // Pauses or resumes the timeline's waveform manager; the timeline is made first when it does
    // not exist yet.
    virtual void PauseWaveforms(bool paused) { (void)paused; }
};

// Makes the movie window as a child of `parent` at x, y; null when it cannot be made.
std::unique_ptr<MoviePanel> CreateMoviePanel(CWnd* parent, int x, int y);
// The main view's movie window, or null before it exists.
MoviePanel* GetMoviePanel();
void SetMoviePanel(MoviePanel* panel);

// The movie window made last and not yet gone, whichever view holds it; null for none. And
// whether its timeline is in a drag that holds a make step back: a trim, a ruler marker drag or a
// ruler zoom. The movie views install both when the program is loaded; without them there is no
// movie window and no drag.
using CurrentMovieWindowFinder = CWnd* (*)();
using TimelineDragQuery = bool (*)();
void InstallMovieWindowQueries(CurrentMovieWindowFinder window, TimelineDragQuery dragging);
CWnd* CurrentMovieWindow();
bool TimelineIsDragging();

}  // namespace fw
