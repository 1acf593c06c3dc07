#pragma once

#include <memory>
#include <mutex>

// What the make-movie panels ask of the player, the movie window, the main frame and the rendering
// workers before those arrive. Until they do, no worker is made (a make then fails with its
// message), the player shows nothing and no surrounding control is switched.
namespace fw {
class FileJob;
class SegmentJob;
}  // namespace fw

namespace fw::pending {

// The player's remaining time of a make, and the lock of its preview graph (none without a player).
void PlayerSetSecondsRemaining(int seconds);
std::recursive_mutex* PreviewGraphLock();

// The timeline reports a drag in progress; its waveform worker pauses outside the idle state.
bool IsTimelineDragging();
void PauseWaveformWorker(bool pause);
// The main frame's rendering flag.
void SetFrameRendering(bool rendering);

}  // namespace fw::pending
