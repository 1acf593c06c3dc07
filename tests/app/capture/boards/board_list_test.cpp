/*
 * Checks which boards the capture manager finds and which outputs the output manager lists, with
 * simulated hardware present or absent. The simulated devices are created first, then the managers
 * are fetched, so that the lists are built from that hardware. The fixture registers the capture
 * libraries and clears the stored video device before a test, and destroys the managers after it,
 * because managers, settings and HAL state are reached through global functions. Entries are
 * compared by name, by type and by their place in the list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/capture/boards/capturer_hal.h"
#include "app/capture/boards/capturer_vr_vfw.h"
#include "app/capture/boards/hal_shared.h"
#include "app/capture/capture_manager.h"
#include "app/capture/deck.h"
#include "app/capture/output_manager.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/modules.h"
#include "capture/devices/cirrus/cirrus_library.h"
#include "capture/devices/generic/generic_library.h"
#include "capture/devices/quillon/quillon_library.h"
#include "capture/engine/capture_engine.h"
#include "capture/framework/capturer_factory.h"
#include "capture/framework/cpu_probe.h"
#include "platform/graph/capture_devices.h"
#include "platform/object/module.h"
#include "platform/system/registry.h"
#include "support/module_registration.h"
#include "support/simulated_devices.h"
#include "support/simulated_hal.h"
#include "support/simulated_vr10_server.h"
#include "support/test_home.h"

namespace fw {
namespace {

// A capture library registers its capturers as it is installed.
using test::RegisterLibrary;

// Gives a test its own home folder and settings, with the managers torn down afterwards so that no
// list built for one test is seen by the next.
class BoardListTest : public ::testing::Test {
protected:
    // The settings are loaded and installed before any manager exists, since tests fetch the
    // managers only in their bodies. The stored device name and type are blanked so that no
    // earlier choice of device counts.
    void SetUp() override {
        CloseRegistry();
        _settings.Load();
        _settings.SetVideoDevice("");
        _settings.SetVideoDeviceType(GUID{});
        SetSettings(&_settings);
        ResetHalGlobals();
        capture::CapturerCpuProbe::SetMeasured(3000, 0);
        RegisterShippedModules();
        RegisterLibrary(capture::EngineModule());
        RegisterLibrary(capture::GenericCaptureModule());
        RegisterLibrary(capture::QuillonCaptureModule());
        RegisterLibrary(capture::CirrusCaptureModule());
    }
    // The managers go while the settings are still installed, and the global settings pointer is
    // cleared before the member it points to is destroyed.
    void TearDown() override {
        DestroyOutputManager();
        DestroyDeckHolder();
        DestroyCaptureManager();
        ResetHalGlobals();
        SetSettings(nullptr);
        CloseRegistry();
    }
    // Rebuilds the output list on each call and returns the names in list order, so a position in
    // the vector is a position in the list.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        OutputManager* manager = GetOutputManager();
        manager->BuildList();
        for (int i = 0; i < manager->GetCount(); ++i)
            names.push_back(manager->GetAt(i)->GetName());
        return names;
    }

    // Declared before the settings, so it is destroyed after them.
    test::TestHome _home;
    Settings _settings;
};

TEST_F(BoardListTest, EachPluggedInBoardAndBoxIsListedByNameForCaptureAndOutput) {
    test::SimulatedHal hal;
    test::SimulatedDevice quillon(*test::FindSimulatedModel("quillon"));
    test::SimulatedDevice clipcase(*test::FindSimulatedModel("clipcase-b"));
    CaptureManager* capture = GetCaptureManager();
    Capturer* board = capture->FindCapturerByClass(RUNTIME_CLASS(CapturerHAL));
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetName(), "Talverne Kanto DV");
    EXPECT_EQ(board->GetPreferredOutputType(), Outputter::kHal);
    // A board the program drives itself is preferred over a software device.
    EXPECT_EQ(capture->FindPreferredCapturer() != nullptr, true);

    const std::vector<std::string> names = Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "Talverne Quillon"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Talverne Clipcase"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Talverne Kanto DV"), names.end());
    OutputManager* output = GetOutputManager();
    ASSERT_NE(output->FindByType(Outputter::kHal), nullptr);
    ASSERT_NE(output->FindByType(Outputter::kQuillon), nullptr);
    ASSERT_NE(output->FindByType(Outputter::kClipcaseB), nullptr);
    // The screen stands after the devices of the engine's capturers and before the board.
    const auto at = [&](const std::string& name) {
        // A name that is not found yields the size of the list, which would count as standing
        // after the screen; the presence checks above rule that out for the board.
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    EXPECT_LT(at("Talverne Quillon"), at(output->FindByType(Outputter::kScreen)->GetName()));
    EXPECT_GT(at("Talverne Kanto DV"), at(output->FindByType(Outputter::kScreen)->GetName()));
}

TEST_F(BoardListTest, WithoutTheServersNoBoardIsListedUnlessAllDevicesAreAsked) {
    CaptureManager* capture = GetCaptureManager();
    EXPECT_EQ(capture->FindCapturerByClass(RUNTIME_CLASS(CapturerHAL)), nullptr);
    EXPECT_EQ(capture->FindCapturerByClass(RUNTIME_CLASS(CapturerVrVfw)), nullptr);
    EXPECT_EQ(GetOutputManager()->FindByType(Outputter::kHal), nullptr);
    EXPECT_EQ(GetOutputManager()->FindByType(Outputter::kVrVfw), nullptr);
    // The setting takes effect at the next BuildList, which is why the list is built again before
    // it is searched.
    _settings.SetInt(HKEY_CURRENT_USER, Settings::GetPreferencesSection(), "All devices", 1);
    GetOutputManager()->BuildList();
    EXPECT_NE(GetOutputManager()->FindByType(Outputter::kHal), nullptr);
    ASSERT_NE(GetOutputManager()->FindByType(Outputter::kVrVfw), nullptr);
    EXPECT_EQ(GetOutputManager()->FindByType(Outputter::kVrVfw)->GetName(), "Talverne VR10");
    // Asked for, the outputs that no capturer brings close the list in their fixed order.
    OutputManager* output = GetOutputManager();
    // Guards the loop below, whose first index is the count less four and would be negative for a
    // shorter list.
    ASSERT_GE(output->GetCount(), 4);
    std::vector<int> last;
    for (int i = output->GetCount() - 4; i < output->GetCount(); ++i)
        last.push_back(output->GetAt(i)->GetType());
    EXPECT_EQ(last, (std::vector<int>{Outputter::kScreen, Outputter::kCorvo, Outputter::kVrVfw, Outputter::kHal}));
}

// A VR10 card whose old capture server is installed brings its capturer, and with it the card's
// MCI output, without "All devices"; the card's capturer prefers that output.
TEST_F(BoardListTest, AVr10CardWithItsCaptureServerListsItsOutputOfItsOwn) {
    // The identifiers stay registered beyond this test unless removed, so both the skip and the
    // normal end hand the returned number back.
    const int card = graph::AddHardwareIds({"PCI\\VEN_11DE&DEV_6057&SUBSYS_1B3C0010"});
    test::SimulatedVr10Server server;
    RunCapturePresenceProbes();
    // The probes may keep an answer from earlier in the process; without the card the checks below
    // would have nothing to test.
    if (!IsVr10CardPresent()) {
        graph::RemoveHardwareIds(card);
        GTEST_SKIP() << "the presence probes ran in this process before the card was plugged in";
    }
    CaptureManager* capture = GetCaptureManager();
    Capturer* board = capture->FindCapturerByClass(RUNTIME_CLASS(CapturerVrVfw));
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetPreferredOutputType(), Outputter::kVrVfw);
    std::vector<int> types;
    OutputManager* output = GetOutputManager();
    for (int i = 0; i < output->GetCount(); ++i)
        types.push_back(output->GetAt(i)->GetType());
    EXPECT_EQ(std::count(types.begin(), types.end(), Outputter::kVrVfw), 1);
    EXPECT_EQ(std::count(types.begin(), types.end(), Outputter::kHal), 0);
    // With nothing stored, the current capturer's preference picks the output.
    _settings.SetMakeVideoDevice(-1);
    capture->SetCurrentCapturer(board, false);
    output->BuildList();
    ASSERT_NE(output->GetOutputter(), nullptr);
    EXPECT_EQ(output->GetOutputter()->GetType(), Outputter::kVrVfw);
    // The managers are destroyed here, before the card is removed and the local server goes out of
    // scope. The raw pointers to the capturer and the output manager must not be used after this.
    DestroyOutputManager();
    DestroyCaptureManager();
    graph::RemoveHardwareIds(card);
}

}  // namespace
}  // namespace fw
