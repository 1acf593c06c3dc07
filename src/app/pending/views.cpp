#include "app/pending/views.h"

namespace fw::pending {

bool InitializeLibrarySkin() { return false; }
bool InitializeMakeMovieSkin() { return false; }

}  // namespace fw::pending

namespace fw::pending {

Dib* StoryboardFramePicture(bool) { return nullptr; }

}  // namespace fw::pending

namespace fw::pending {

MovieView* CreateTimelineView() { return nullptr; }
void TimelineSaveTimeScale(MovieView*) {}
double TimelineGetOrigin(MovieView*) { return 0.0; }
void TimelineZoomStep(MovieView*, bool) {}
void TimelineUpdateHeaderButtons(MovieView*) {}
bool TimelineIsTracking(MovieView*) { return false; }

int ToolboxOpenSide() { return 2; }
bool OpenToolbox(int) { return false; }
bool CloseToolbox() { return false; }
bool SelectToolboxTool(int) { return false; }

}  // namespace fw::pending

namespace fw::pending {

int TimelineTimeToX(double) { return 0; }
double TimelineXToTimeUnclamped(int) { return 0.0; }
double TimelineSnapTolerance() { return 0.0; }
void TimelineSetTrimming(bool) {}
void TimelineRefresh() {}
bool IsSpeedToolOpen() { return false; }

}  // namespace fw::pending
