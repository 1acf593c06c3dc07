/*
 * Publishes the process-wide settings pointer and turns down requests for help or for the main
 * view's focus.
 */
#include "app/pending/application.h"

#include <atomic>

#include "platform/object/trace.h"

namespace fw {

namespace {
std::atomic<Settings*> g_settings{nullptr};
}  // namespace

Settings* GetSettings() { return g_settings.load(std::memory_order_acquire); }

// The release store pairs with the acquire load in GetSettings, so a thread that sees the pointer
// also sees the settings as filled in before this call. Ownership stays with the caller.
void SetSettings(Settings* settings) { g_settings.store(settings, std::memory_order_release); }

bool ShowHelpTopic(unsigned topic_id) {
    TracePrintf("ShowHelpTopic - no help to show for topic %u\n", topic_id);
    return false;
}

}  // namespace fw

namespace fw {

bool FocusMainView() { return false; }

}  // namespace fw

namespace fw::pending {

std::optional<int> ApplicationMode() {
    return std::nullopt;
}

}  // namespace fw::pending
