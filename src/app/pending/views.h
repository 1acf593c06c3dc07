#pragma once

// The main view's library window and the make-movie window have not arrived yet. Until they do
// these answer "failed".
namespace fw::pending {

// Lays the window out again from the skins now chosen; false when there is no such window.
bool InitializeLibrarySkin();
bool InitializeMakeMovieSkin();

}  // namespace fw::pending

namespace fw {
class Dib;
}

// The storyboard has not arrived yet: it draws no frame around a scene or still clip.
namespace fw::pending {

// The storyboard's frame picture of a drawn-selected or unselected cell; none.
Dib* StoryboardFramePicture(bool selected);

}  // namespace fw::pending

namespace fw {
class MovieView;
}

// The timeline has not arrived yet: the movie window creates no timeline and asks it nothing.
namespace fw::pending {

MovieView* CreateTimelineView();
// The timeline remembers its scale for the undo of a time-scale change.
void TimelineSaveTimeScale(MovieView* timeline);
double TimelineGetOrigin(MovieView* timeline);
// One zoom step out (factor 1.1) or in (0.9).
void TimelineZoomStep(MovieView* timeline, bool zoom_in);
void TimelineUpdateHeaderButtons(MovieView* timeline);
// A marker drag on the ruler, or an album drag over a track, is going on.
bool TimelineIsTracking(MovieView* timeline);

}  // namespace fw::pending

// The toolbox has not arrived yet: it is never open and opens no side.
namespace fw::pending {

// 0 video, 1 audio, 2 closed.
int ToolboxOpenSide();
bool OpenToolbox(int side);
bool CloseToolbox();
// Opens a tool of the toolbox; false when there is none.
bool SelectToolboxTool(int tool);

}  // namespace fw::pending

// The timeline's scale for the clip trimmer, and its trimming flag; without a timeline nothing
// can be trimmed: every pixel is frame 0 and the tolerance is none.
namespace fw::pending {

int TimelineTimeToX(double time);
double TimelineXToTimeUnclamped(int x);
// The time that 5 pixels cover.
double TimelineSnapTolerance();
void TimelineSetTrimming(bool on);
void TimelineRefresh();
// The toolbox's effect tool shows the speed effect (the end edge of a scene then sets its speed).
bool IsSpeedToolOpen();

}  // namespace fw::pending
