/*
 * Posts commands to a DeviceQueue and reads back what a simulated device received. Post puts a
 * code and a value into a ring and answers 1, or 0 when the ring is full; after Start a worker
 * takes them out in order and sends them to the device. Start discards what was posted before it,
 * and a stopped queue accepts posts without sending them.
 */
#include "titler/control/device_queue.h"

#include <gtest/gtest.h>

#include "support/simulated_device_control.h"

namespace fw::titler {
namespace {

using Request = test::SimulatedDeviceControl::Request;

TEST(DeviceQueue, AStoppedQueueTakesTwoHundredFiftyFiveCommandsAndRefusesTheNext) {
    DeviceQueue queue;
    for (std::uint32_t i = 0; i < DeviceQueue::kEntries - 1; ++i)
        ASSERT_EQ(1, queue.Post(0x220000 + i, i)) << i;
    EXPECT_EQ(0, queue.Post(0x22FFFF, 1));
    EXPECT_FALSE(queue.IsRunning());
    queue.Stop();
}

TEST(DeviceQueue, TheWorkerSendsEachCommandInOrderAndGoesRoundTheRing) {
    test::SimulatedDeviceControl device;
    DeviceQueue queue;
    queue.Start(&device);
    ASSERT_TRUE(queue.IsRunning());
    // More than the ring holds, posted as room comes free: the indices wrap.
    std::vector<Request> sent;
    for (std::uint32_t i = 0; i < 300; ++i) {
        while (!queue.Post(0x9C40 + i % 7, i * 3))
            device.WaitFor(device.Requests().size() + 1);
        // 300 posts exceed what the ring takes at once. The value i * 3 is different for each of
        // them, so a lost, doubled or swapped command would show in the comparison.
        sent.push_back(Request{0x9C40 + i % 7, i * 3, true});
    }
    EXPECT_EQ(sent, device.WaitFor(sent.size()));
    queue.Stop();
    EXPECT_FALSE(queue.IsRunning());
    EXPECT_EQ(1, queue.Post(1, 2)) << "a stopped queue keeps what it is given";
    EXPECT_EQ(sent.size(), device.Requests().size()) << "and sends nothing";
}

TEST(DeviceQueue, ARefusedCommandIsDroppedAndTheNextOnesStillGo) {
    test::SimulatedDeviceControl device;
    device.RefuseNext(2);
    DeviceQueue queue;
    for (std::uint32_t i = 0; i < 4; ++i)
        ASSERT_EQ(1, queue.Post(0x100 + i, 7 + i));
    // Starting empties the ring: only what is posted afterwards is sent.
    queue.Start(&device);
    for (std::uint32_t i = 0; i < 4; ++i)
        ASSERT_EQ(1, queue.Post(0x200 + i, 70 + i));
    // The last member tells whether the device accepted the request. The two refused ones appear
    // once each with false, so they are not sent again, and no 0x100 command appears.
    const std::vector<Request> expected = {
        {0x200, 70, false}, {0x201, 71, false}, {0x202, 72, true}, {0x203, 73, true}};
    EXPECT_EQ(expected, device.WaitFor(4));
    queue.Stop();
}

}  // namespace
}  // namespace fw::titler
