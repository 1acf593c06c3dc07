#pragma once

// The main view's library window and the make-movie window have not arrived yet. Until they do
// these answer "failed".
namespace fw::pending {

// Lays the window out again from the skins now chosen; false when there is no such window.
bool InitializeLibrarySkin();
bool InitializeMakeMovieSkin();

}  // namespace fw::pending
