/*
 * Reaches the player through two installed function pointers, so the code here never depends on
 * the player's implementation.
 */
#include "app/uikit/player_panel.h"

#include <atomic>

namespace fw {

namespace {

std::atomic<PlayerPanelFinder> g_find{nullptr};
std::atomic<PlayerSeekRunner> g_seek{nullptr};

}  // namespace

PlayerPanel* GetPlayerPanel() {
    // One load serves both the test and the call, so a concurrent install cannot put null between
    // them.
    const PlayerPanelFinder find = g_find.load();
    return find ? find() : nullptr;
}

void RunPlayerSeek(Timecode position, int target, int precision, int pauses_player) {
    if (const PlayerSeekRunner seek = g_seek.load()) seek(position, target, precision, pauses_player);
}

void InstallPlayerPanel(PlayerPanelFinder find, PlayerSeekRunner seek) {
    g_find.store(find);
    g_seek.store(seek);
}

}  // namespace fw
