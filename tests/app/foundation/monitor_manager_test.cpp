#include "app/foundation/monitor_manager.h"

#include <gtest/gtest.h>

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "platform/object/module.h"

namespace fw {
namespace {

int g_status_calls = 0;
uint32_t g_flags = 0;
int g_answer = 0;

// Returns 0 for success and reports the mode in the flags, whereas TheatreModeStatus returns
// nonzero when the mode is on. g_answer therefore has opposite meanings for the two drivers.
int QueryTheatreMode(int which, uint32_t* flags) {
    EXPECT_EQ(which, 0);
    *flags = g_flags;
    return g_answer;
}

int TheatreModeStatus() {
    ++g_status_calls;
    return g_answer;
}

TEST(MonitorManager, WithoutADriverThereIsNoTheatreMode) {
    MonitorManager manager;
    EXPECT_EQ(manager.GetTheatreMode(), 1);
    EXPECT_FALSE(manager.IsTheatreModeActive());
}

TEST(MonitorManager, TheFirstDriverIsAskedEveryTime) {
    const NamedEntry entries[] = {{MonitorManager::kFirstDriverEntry, reinterpret_cast<FARPROC>(&QueryTheatreMode)}};
    const ModuleRecord driver{MonitorManager::kFirstDriverLibrary, {}, entries};
    RegisterModule(driver);
    {
        // The inner block ends the manager's life before its driver is unregistered.
        MonitorManager manager;
        g_flags = MonitorManager::kTheatreModeFlag;
        g_answer = 0;
        // 2 stands for an active theatre mode and 1 for none.
        EXPECT_EQ(manager.GetTheatreMode(), 2);
        g_answer = 1;  // a failed query is no theatre mode, whatever the flags say
        EXPECT_EQ(manager.GetTheatreMode(), 1);
        g_answer = 0;
        // 0xF7 sets every bit of the low byte except 0x08, and the answer is still no: the manager
        // looks for its own flag and not just for a nonzero value.
        g_flags = 0xF7;
        EXPECT_FALSE(manager.IsTheatreModeActive());
    }
    UnregisterModule(driver);
}

TEST(MonitorManager, TheSecondDriverIsAskedOnce) {
    // A first library without its query gives way to the second.
    const ModuleRecord first{MonitorManager::kFirstDriverLibrary, {}, {}};
    const NamedEntry entries[] = {{MonitorManager::kSecondDriverEntry, reinterpret_cast<FARPROC>(&TheatreModeStatus)}};
    const ModuleRecord second{MonitorManager::kSecondDriverLibrary, {}, entries};
    RegisterModule(first);
    RegisterModule(second);
    {
        MonitorManager manager;
        g_status_calls = 0;
        g_answer = 1;
        EXPECT_TRUE(manager.IsTheatreModeActive());
        g_answer = 0;
        EXPECT_TRUE(manager.IsTheatreModeActive()) << "the first answer stands";
        EXPECT_EQ(g_status_calls, 1);
    }
    UnregisterModule(second);
    UnregisterModule(first);
}

// A configured monitor setup stands without asking any driver.
TEST(MonitorManager, TheSettingDecidesBeforeAnyDriver) {
    const NamedEntry entries[] = {{MonitorManager::kSecondDriverEntry, reinterpret_cast<FARPROC>(&TheatreModeStatus)}};
    const ModuleRecord driver{MonitorManager::kSecondDriverLibrary, {}, entries};
    RegisterModule(driver);
    Settings settings;
    settings.Load();
    SetSettings(&settings);
    {
        MonitorManager manager;
        g_status_calls = 0;
        g_answer = 0;
        settings.SetMonitorConfiguration(2);
        EXPECT_TRUE(manager.IsTheatreModeActive());
        EXPECT_EQ(manager.GetTheatreMode(), 2);
        EXPECT_EQ(g_status_calls, 0);
        // The setting is read again on each query, so clearing it sends the next one to the
        // driver, whose answer of 0 means that the mode is off.
        settings.SetMonitorConfiguration(0);
        EXPECT_FALSE(manager.IsTheatreModeActive());
        EXPECT_EQ(g_status_calls, 1) << "without a configuration the driver answers";
    }
    // Cleared while settings still exists, since the global pointer would dangle once the test
    // returns.
    SetSettings(nullptr);
    UnregisterModule(driver);
}

}  // namespace
}  // namespace fw
