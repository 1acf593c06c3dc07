/*
 * Bridges SizeBox to the current frame format and holds the process-wide high-resolution switch,
 * which starts off.
 */
#include "titler/render/size_box.h"

#include <atomic>

#include "titler/model/title_archive.h"

namespace fw::titler {
namespace {

std::atomic<bool> g_high_resolution{false};

}  // namespace

SizeBox OutputFrame() {
    const FRAME_FORMAT& format = GetCurrentFrameFormat();
    return SizeBox{format.Width(), format.Height(), format.aspect};
}

bool SetOutputFrame(const SizeBox& frame) {
    // Written as a negated test so that a NaN aspect is refused too; aspect <= 0 would let it
    // through.
    if (frame.width <= 0 || frame.height <= 0 || !(frame.aspect > 0))
        return false;
    FRAME_FORMAT format;
    format.right = frame.width;
    format.bottom = frame.height;
    format.aspect = frame.aspect;
    SetCurrentFrameFormat(format);
    return true;
}

bool HighResolutionRecording() { return g_high_resolution.load(); }
void SwitchOnHighResolutionRecording() { g_high_resolution = true; }

}  // namespace fw::titler
