#include "app/pending/application.h"

#include <atomic>

namespace fw {

namespace {
std::atomic<Settings*> g_settings{nullptr};
}  // namespace

Settings* GetSettings() { return g_settings.load(std::memory_order_acquire); }

void SetSettings(Settings* settings) { g_settings.store(settings, std::memory_order_release); }

}  // namespace fw
