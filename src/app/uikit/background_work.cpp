/*
 * Holds the switch in an atomic pointer and loads it once per call, so the pointer tested is the
 * one called.
 */
#include "app/uikit/background_work.h"

#include <atomic>

namespace fw {

namespace {

std::atomic<BackgroundWorkSwitch> g_switch{nullptr};

}  // namespace

void InstallBackgroundWorkSwitch(BackgroundWorkSwitch change) { g_switch.store(change); }

void SuspendBackgroundWork(bool suspend) {
    if (const BackgroundWorkSwitch change = g_switch.load()) change(suspend);
}

}  // namespace fw
