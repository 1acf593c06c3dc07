/*
 * Checks the registry entries that offer the program when a video camera is connected. The test
 * first writes another program's handler and an outdated path of its own, registers twice, and
 * then reads the keys back. The other entry must survive, the path must be renewed and no entry
 * may be doubled.
 */
#include "app/shell/capture/camera_arrival.h"

#include <gtest/gtest.h>

#include <string>

#include "app/foundation/registry_key.h"
#include "platform/system/paths.h"

namespace fw {
namespace {

const std::string kEvents =
    std::string(XPEventHandler::kAutoPlayRoot) + "\\EventHandlers\\VideoCameraArrival";
const std::string kHandler =
    std::string(XPEventHandler::kAutoPlayRoot) + "\\Handlers\\TLVNVideoCameraArrival";

TEST(CameraArrival, RegistersTheProgramBesideOtherProgramsHandlersAndRepairsAMovedPath) {
    {
        RegistryKey events(HKEY_LOCAL_MACHINE, kEvents, true);
        ASSERT_TRUE(events.SetString("OtherVendorCameraHandler", ""));
        RegistryKey handler(HKEY_LOCAL_MACHINE, kHandler, true);
        ASSERT_TRUE(handler.SetString("InitCmdLine", "/old/place/framewell"));
    }
    RegisterVideoCameraArrivalHandler();
    RegisterVideoCameraArrivalHandler();  // every start-up registers again

    RegistryKey events(HKEY_LOCAL_MACHINE, kEvents, false);
    // The defaults differ from the empty string, so an entry that exists with an empty value is
    // told apart from a missing one.
    EXPECT_EQ(events.GetString("OtherVendorCameraHandler", "gone", false), "");
    EXPECT_EQ(events.GetString("TLVNVideoCameraArrival", "missing", false), "");
    std::string name;
    char data[64];
    DWORD type = 0, size = sizeof data;
    int count = 0;
    while (events.EnumValue(static_cast<DWORD>(count), name, data, &type, &size)) {
        ++count;
        // EnumValue takes the buffer's size and gives back the size of the data in the same
        // variable, so it has to be set again before the next call.
        size = sizeof data;
    }
    EXPECT_EQ(count, 2);

    RegistryKey handler(HKEY_LOCAL_MACHINE, kHandler, false);
    EXPECT_EQ(handler.GetString("InitCmdLine", "", false), ModulePath());
    EXPECT_EQ(handler.GetString("DefaultIcon", "", false), ModulePath());
    EXPECT_EQ(handler.GetString("FriendlyName", "", false), "Talverne Framewell");
    EXPECT_EQ(handler.GetString("ProgID", "", false), "Shell.HWEventHandlerShellExecute");
}

}  // namespace
}  // namespace fw
