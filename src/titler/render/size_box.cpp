#include "titler/render/size_box.h"

#include <atomic>
#include <mutex>

namespace fw::titler {
namespace {

std::mutex g_frame_mutex;
SizeBox g_frame{720, 576, 4.0 / 3.0};
std::atomic<bool> g_high_resolution{false};

}  // namespace

const SizeBox& OutputFrame() {
    std::lock_guard hold(g_frame_mutex);
    return g_frame;
}

bool SetOutputFrame(const SizeBox& frame) {
    if (frame.width <= 0 || frame.height <= 0 || !(frame.aspect > 0))
        return false;
    std::lock_guard hold(g_frame_mutex);
    g_frame = frame;
    return true;
}

bool HighResolutionRecording() { return g_high_resolution.load(); }
void SwitchOnHighResolutionRecording() { g_high_resolution = true; }

}  // namespace fw::titler
