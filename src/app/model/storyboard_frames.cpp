/*
 * Passes requests for frame pictures to one installed function.
 */
#include "app/model/storyboard_frames.h"

#include <atomic>

namespace fw {
namespace {

std::atomic<StoryboardFrameSource> g_source{nullptr};

}  // namespace

void SetStoryboardFrameSource(StoryboardFrameSource source) { g_source.store(source); }

Dib* StoryboardFrame(bool selected) {
    // One load, so a concurrent store cannot change the pointer between test and call.
    const StoryboardFrameSource source = g_source.load();
    return source ? source(selected) : nullptr;
}

}  // namespace fw
