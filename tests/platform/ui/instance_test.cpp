/*
 * Plays both program starts in one process: the test thread listens while a worker thread sends a
 * path. Order matters, as the refused second listener needs the first alive and the last checks
 * need it gone.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "platform/ui/instance.h"
#include "ui_test.h"

namespace {

TEST(InstanceChannel, ASecondStartHandsItsPathToTheFirst) {
    fw::test::StartTestUi();
    std::vector<std::vector<std::string>> received;
    std::thread::id received_on;
    std::string error;
    auto first = fw::InstanceChannel::Listen(
        [&](const std::vector<std::string>& args) {
            received.push_back(args);
            received_on = std::this_thread::get_id();
        },
        &error);
    ASSERT_NE(first, nullptr) << error;

    // The socket is the user's alone.
    struct stat info {};
    ASSERT_EQ(stat(fw::InstanceChannel::SocketPath().c_str(), &info), 0);
    // 077 covers the group and other bits: mode 0600 gives 0, while 0640 would leave 040.
    EXPECT_EQ(info.st_mode & 077, 0u);

    EXPECT_EQ(fw::InstanceChannel::Listen([](const auto&) {}, &error), nullptr) << "only one instance listens";
    bool sent = false;
    // Sending from a worker leaves this thread free to pump the messages that bring the callback
    // here.
    std::thread second([&] { sent = fw::InstanceChannel::SendToFirst({"/home/me/Videos/Summer trip.fwm"}, &error); });
    ASSERT_TRUE(fw::test::PumpUntil([&] { return !received.empty(); }));
    second.join();
    EXPECT_TRUE(sent) << error;
    EXPECT_EQ(received[0], std::vector<std::string>{"/home/me/Videos/Summer trip.fwm"});
    EXPECT_EQ(received_on, std::this_thread::get_id());

    first.reset();
    EXPECT_FALSE(fw::InstanceChannel::SendToFirst({"again"}, &error));
    // With the first gone, a new start becomes the first.
    EXPECT_NE(fw::InstanceChannel::Listen([](const auto&) {}, &error), nullptr) << error;
}

}  // namespace
