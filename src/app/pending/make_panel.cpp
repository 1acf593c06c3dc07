/*
 * Gives the make panels neutral answers and discards the values they set.
 */
#include "app/pending/make_panel.h"

#include "app/export/make_workers.h"

namespace fw::pending {

void PlayerSetSecondsRemaining(int) {}
std::recursive_mutex* PreviewGraphLock() {
    // Callers must test for null before locking.
    return nullptr;
}

bool IsTimelineDragging() {
    return false;
}
void PauseWaveformWorker(bool) {}
void SetFrameRendering(bool) {}

}  // namespace fw::pending
