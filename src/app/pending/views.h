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

// The toolbox's speed tool for the clip trimmer.
namespace fw::pending {

// The toolbox's effect tool shows the speed effect (the end edge of a scene then sets its speed).
bool IsSpeedToolOpen();

}  // namespace fw::pending
