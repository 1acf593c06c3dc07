#pragma once

#include "app/uikit/player_panel.h"

namespace fw {

class Player;

// The player panel that the windows below the shell see of `player`; null for null. The object
// stays the shell's and keeps answering for whatever player lives at that place.
PlayerPanel* PanelOfPlayer(Player* player);

}  // namespace fw
