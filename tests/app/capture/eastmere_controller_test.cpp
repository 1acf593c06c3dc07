/*
 * Drives the controller against a simulated device and checks both sides of each exchange: what
 * the controller returns and what the device ends up holding. The device records the frames it
 * receives, so the tests can also compare exact bytes or show that nothing was sent. The last test
 * runs controllers that have no device or one of another company.
 */
#include "app/capture/eastmere_controller.h"

#include <gtest/gtest.h>

#include "platform/system/clock.h"
#include "support/simulated_eastmere.h"

namespace fw {
namespace {

class Eastmere : public ::testing::Test {
protected:
    void SetUp() override {
        // At fifty times normal speed, a 100 ms settle takes about 2 ms of real time.
        Clock::SetSpeed(50.0);  // every command settles for 100 ms
        controller.SetExtTransport(&device);
    }
    // The speed is global to the process, so leaving it at 50 would carry over into later tests.
    void TearDown() override { Clock::SetSpeed(1.0); }

    // Declared before the controller, which is given its address, so it is destroyed after the
    // controller.
    test::SimulatedEastmere device{EastmereController::kCompanyId};
    EastmereController controller;
};

TEST_F(Eastmere, VideoControlsAreClampedToTheirRangesAndReadBack) {
    struct Case {
        int control, value, sent;
    };
    const Case cases[] = {{0, 300, 255}, {2, -200, -128}, {1, 200, 127}, {3, 10, 10}};
    for (const Case& c : cases) {
        EXPECT_EQ(controller.SetVideoControl(c.control, c.value), c.sent) << c.control;
        EXPECT_EQ(device.video[c.control], c.sent);
        EXPECT_EQ(controller.GetVideoControlValue(c.control), c.sent);  // refreshed from the device
    }
    // A set, then the status read that follows it.
    ASSERT_GE(device.frames.size(), 2u);
    // The frame is that of the last case, control 3 set to 10, so reordering the cases changes the
    // expected bytes. The size check above keeps the subtraction from wrapping below zero.
    const std::vector<BYTE> set = device.frames[device.frames.size() - 2];
    EXPECT_EQ(set, (std::vector<BYTE>{0x00, 0x38, 0x00, 0x00, 0x0B, 0x3C, 0x08, 0x5B, 0x03, 10, 0, 0}));
    EXPECT_EQ(EastmereController::GetVideoControlDefault(1), 71);
    EXPECT_EQ(EastmereController::GetVideoControlMin(2), -128);
    EXPECT_EQ(EastmereController::GetVideoControlMax(7), 0);
}

TEST_F(Eastmere, AudioLevelsAreClampedAndModesAreThreeBytes) {
    controller.SetAudioInputLevel(60, -300);
    EXPECT_EQ(device.left, 48);
    EXPECT_EQ(device.right, -128);
    int left = 0, right = 0;
    ASSERT_TRUE(controller.GetAudioInputLevel(&left, &right));
    EXPECT_EQ(left, 48);
    EXPECT_EQ(right, -128);

    // A mode outside 0 to 2 must be refused before anything goes out, so the frame count may not
    // move.
    const size_t sent = device.frames.size();
    EXPECT_FALSE(controller.SetMode(3));
    EXPECT_EQ(device.frames.size(), sent);
    const int bytes[3] = {4, 0, 12};
    for (int mode = 0; mode < 3; ++mode) {
        EXPECT_TRUE(controller.SetMode(mode));
        EXPECT_EQ(device.mode, bytes[mode]);
    }
}

TEST_F(Eastmere, WithoutADeviceNothingIsSentAndAnotherCompanysDeviceRejects) {
    EastmereController alone;
    // With no device the value comes back unclamped, 300 and not 255.
    EXPECT_EQ(alone.SetVideoControl(0, 300), 300);
    EXPECT_FALSE(alone.SetMode(0));
    EXPECT_FALSE(alone.RefreshStatus());

    test::SimulatedEastmere other({0x00, 0x11, 0x22});
    EastmereController wrong;
    wrong.SetExtTransport(&other);
    EXPECT_FALSE(wrong.SetMode(1));
    EXPECT_FALSE(wrong.RefreshStatus());
    // The return value alone does not show success: it is the 20 asked for, although the device
    // refused it.
    EXPECT_EQ(wrong.SetVideoControl(0, 20), 20);
    EXPECT_EQ(other.video[0], 128);  // rejected: the device keeps its value
}

}  // namespace
}  // namespace fw
