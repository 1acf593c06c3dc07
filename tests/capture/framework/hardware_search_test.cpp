/*
 * Checks that a search by bus and identifier fragment finds the devices plugged in at that moment.
 * Each test plugs in made-up identifiers through a scoped helper and searches for them; the
 * helper's destructor unplugs them again, so nothing carries over to the next test.
 */
#include "capture/framework/hardware_search.h"

#include <gtest/gtest.h>

#include "platform/graph/capture_devices.h"

namespace fw::capture {
namespace {

// Devices that leave when the test ends.
class PluggedIds {
public:
    explicit PluggedIds(const std::vector<std::string>& ids, bool problem = false)
        : _key(graph::AddHardwareIds(ids, problem)) {}
    ~PluggedIds() { graph::RemoveHardwareIds(_key); }

private:
    // What AddHardwareIds returned; the destructor needs it to take back exactly these
    // identifiers.
    int _key;
};

TEST(HardwareSearch, FindsADeviceOfItsBusByAnyCaseAndGoesWhenItLeaves) {
    const std::string pattern = "VID_F1E2&PID_0206";
    EXPECT_FALSE(IsUsbHardwarePresent("USB", pattern));
    {
        PluggedIds box({"usb\\vid_f1e2&pid_0206&rev_0100", "PCI\\VEN_F1E2&DEV_0206"});
        // Starts at an arbitrary value, so the 0 expected below proves that the search wrote it.
        DWORD status = 1234;
        EXPECT_TRUE(IsUsbHardwarePresent("USB", pattern, &status));
        EXPECT_EQ(status, 0u);
        EXPECT_TRUE(IsUsbHardwarePresent("usb", "vid_f1e2&pid_0206"));
        // The PCI identifier is of another bus.
        EXPECT_FALSE(IsUsbHardwarePresent("PCI", pattern));
        EXPECT_TRUE(IsUsbHardwarePresent("PCI", "VEN_F1E2&DEV_0206"));
        EXPECT_FALSE(IsUsbHardwarePresent("USB", "VID_F1E2&PID_0207"));
        const auto found = FindPresentHardware("USB", "PID_0206");
        ASSERT_TRUE(found);
        // Plugged in as lower case, reported in upper case, with the revision after the searched
        // fragment kept.
        EXPECT_EQ(found->hardware_id, "USB\\VID_F1E2&PID_0206&REV_0100");
    }
    EXPECT_FALSE(IsUsbHardwarePresent("USB", pattern));
}

TEST(HardwareSearch, ADeviceNoDriverTookReportsTheProblemBit) {
    // The device still counts as present; the status alone tells that it has a problem.
    PluggedIds card({"PCI\\VEN_11DE&DEV_6057&SUBSYS_00000000"}, true);
    DWORD status = 0;
    ASSERT_TRUE(IsUsbHardwarePresent("PCI", "VEN_11DE&DEV_6057&SUBSYS_00000000", &status));
    EXPECT_EQ(status & kDeviceNodeHasProblem, kDeviceNodeHasProblem);
}

}  // namespace
}  // namespace fw::capture
