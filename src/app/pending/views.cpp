/*
 * Reports failure, no picture or a closed tool to each caller, and reads or changes no state.
 */
#include "app/pending/views.h"

namespace fw::pending {

bool InitializeLibrarySkin() { return false; }
bool InitializeMakeMovieSkin() { return false; }

}  // namespace fw::pending

namespace fw::pending {

Dib* StoryboardFramePicture(bool) { return nullptr; }

}  // namespace fw::pending

namespace fw::pending {

bool IsSpeedToolOpen() { return false; }

}  // namespace fw::pending
