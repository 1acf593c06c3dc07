#include "app/pending/views.h"

namespace fw::pending {

bool InitializeLibrarySkin() { return false; }
bool InitializeMakeMovieSkin() { return false; }

}  // namespace fw::pending

namespace fw::pending {

Dib* StoryboardFramePicture(bool) { return nullptr; }

}  // namespace fw::pending

namespace fw::pending {

int ToolboxOpenSide() { return 2; }
bool OpenToolbox(int) { return false; }
bool CloseToolbox() { return false; }
bool SelectToolboxTool(int) { return false; }

}  // namespace fw::pending

namespace fw::pending {

bool IsSpeedToolOpen() { return false; }

}  // namespace fw::pending
