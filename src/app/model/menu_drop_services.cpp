/*
 * Keeps one process-wide services pointer; release store and acquire load let a reading thread see
 * a built object.
 */
#include "app/model/menu_drop_services.h"

#include <atomic>

namespace fw {
namespace {

std::atomic<MenuDropServices*> g_services{nullptr};

}  // namespace

void InstallMenuDropServices(MenuDropServices* services) { g_services.store(services, std::memory_order_release); }

MenuDropServices* GetMenuDropServices() { return g_services.load(std::memory_order_acquire); }

}  // namespace fw
