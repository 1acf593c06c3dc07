/*
 * Passes clipboard requests to the installed kit, loading the shared atomic pointer once per call
 * so that the null test and the use see the same kit.
 */
#include "app/foundation/clipboard_kit.h"

#include <atomic>

namespace fw {

namespace {
std::atomic<ClipboardKit*> g_kit{nullptr};
}  // namespace

void SetClipboardKit(ClipboardKit* kit) { g_kit = kit; }

UINT ClipboardFormat(const std::string& name) {
    ClipboardKit* kit = g_kit.load();
    return kit ? kit->RegisterFormat(name) : 0;
}

bool ReadClipboard(UINT format, std::vector<BYTE>& bytes) {
    ClipboardKit* kit = g_kit.load();
    return kit && kit->Read(format, bytes);
}

}  // namespace fw
