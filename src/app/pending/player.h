#pragma once

#include <optional>

// The player panel and its playees have not arrived yet. Until they do there is no playee: no
// position to seek from, nothing is playing and no key is the player's.
namespace fw::pending {

// The current playee's position and duration in frames; none without a playee.
std::optional<int> PlayeePosition();
std::optional<int> PlayeeDuration();
// Executes the player's undoable seek to `frame`; false without a player.
bool SeekPlayee(int frame);
// The player's play/pause toggle; false without a player.
bool TogglePlayPause();
// Whether the player is playing now.
bool IsPlayerPlaying();

}  // namespace fw::pending
