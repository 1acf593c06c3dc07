#include "app/pending/make_panel.h"

#include "app/export/make_workers.h"

namespace fw::pending {

std::unique_ptr<FileJob> CreateConcatenatorJob() {
    return nullptr;
}
SegmentJob* MovieSegmentMaker() {
    return nullptr;
}

void PlayerSetSecondsRemaining(int) {}
std::recursive_mutex* PreviewGraphLock() {
    return nullptr;
}

bool IsTimelineDragging() {
    return false;
}
void PauseWaveformWorker(bool) {}
void SetFrameRendering(bool) {}
void EnableMakeSurroundings(bool) {}

}  // namespace fw::pending
