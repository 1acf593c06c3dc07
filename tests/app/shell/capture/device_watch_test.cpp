// A camera plugged in while the program runs is offered for capture, once, and made the capture
// device only when the user says so.

#include "app/shell/capture/device_watch.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../uikit/skinned_ui_fixture.h"
#include "app/capture/capture_manager.h"
#include "app/capture/capturer.h"
#include "app/capture/deck.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/modules.h"
#include "capture/devices/generic/generic_library.h"
#include "capture/engine/capture_engine.h"
#include "capture/framework/cpu_probe.h"
#include "platform/object/module.h"
#include "platform/ui/dialog.h"
#include "support/module_registration.h"
#include "support/simulated_devices.h"
#include "support/test_home.h"

namespace fw {
namespace {

using test::RegisterLibrary;

// Sets up capture with its real manager and libraries, while the devices are simulated and the
// question to the user is answered from a field. Each question's text is kept, so a test can count
// the offers and read them.
class CaptureDeviceWatchTest : public test::SkinnedUiTest {
protected:
    void SetUp() override {
        test::SkinnedUiTest::SetUp();
        test::ProcessHome();
        _settings.Load();
        // No device is remembered from the settings, so an earlier choice cannot pass for the one
        // made in the test.
        _settings.SetVideoDevice("");
        _settings.SetVideoDeviceType(GUID{});
        SetSettings(&_settings);
        // A fixed processor figure takes the place of a measurement, so the result does not vary
        // with the machine.
        capture::CapturerCpuProbe::SetMeasured(3000, 0);
        RegisterShippedModules();
        RegisterLibrary(capture::EngineModule());
        RegisterLibrary(capture::GenericCaptureModule());
        SetMessageBoxAnswerer([this](const MessageBoxRequest& request) -> std::optional<int> {
            asked.push_back(request.text);
            return answer;
        });
    }
    void TearDown() override {
        // The answerer holds a pointer to this fixture and has to go before it does. The deck
        // holder and the manager are destroyed while the settings are still set.
        SetMessageBoxAnswerer({});
        DestroyDeckHolder();
        DestroyCaptureManager();
        SetSettings(nullptr);
        test::SkinnedUiTest::TearDown();
    }

    Settings _settings;
    std::vector<std::string> asked;
    int answer = IDYES;
};

TEST_F(CaptureDeviceWatchTest, ACameraPluggedInIsOfferedOnceAndTakenOnlyOnYes) {
    // Both answers go through the same steps. The manager is destroyed at the end of each round,
    // so the device chosen in one cannot affect the next.
    for (const int given : {IDNO, IDYES}) {
        SCOPED_TRACE(given);
        answer = given;
        asked.clear();
        CaptureManager* manager = GetCaptureManager();
        Capturer* before = manager->GetCurrentCapturer();
        CaptureDeviceWatch watch;
        EXPECT_EQ(watch.Look(), nullptr) << "the first look only learns what is there";
        EXPECT_EQ(watch.Look(), nullptr);
        EXPECT_TRUE(asked.empty());

        // The camera counts as plugged in for as long as this object lives, and the reset further
        // down unplugs it.
        auto camera = std::make_unique<test::SimulatedDevice>(*test::FindSimulatedModel("camera"));
        Capturer* chosen = watch.Look();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find("Simulated USB Camera"), std::string::npos) << asked[0];
        if (given == IDYES) {
            ASSERT_NE(chosen, nullptr);
            EXPECT_EQ(chosen->GetName(), "Simulated USB Camera");
            EXPECT_EQ(manager->GetCurrentCapturer(), chosen);
        } else {
            EXPECT_EQ(chosen, nullptr);
            EXPECT_EQ(manager->GetCurrentCapturer(), before);
        }
        EXPECT_EQ(watch.Look(), nullptr);
        EXPECT_EQ(asked.size(), 1u) << "a device is offered once";
        camera.reset();
        EXPECT_EQ(watch.Look(), nullptr) << "a device that goes is not offered";
        DestroyDeckHolder();
        DestroyCaptureManager();
    }
}

}  // namespace
}  // namespace fw
