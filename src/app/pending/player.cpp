/*
 * Reports position and duration as empty rather than 0, which would be a valid frame, and refuses
 * each command.
 */
#include "app/pending/player.h"

namespace fw::pending {

std::optional<int> PlayeePosition() { return std::nullopt; }
std::optional<int> PlayeeDuration() { return std::nullopt; }
bool SeekPlayee(int) { return false; }
bool TogglePlayPause() { return false; }
bool IsPlayerPlaying() { return false; }

}  // namespace fw::pending
