/*
 * Uses a named pipe in place of a device, since a pipe also answers ioctls, to check which
 * requests succeed and what a failed open reports.
 */
#include "platform/system/device_control.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

namespace fw {
namespace {

TEST(DeviceNode, SendsItsRequestsAsIoctlsOnTheOpenedNode) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("device-node-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string fifo = (folder / "node").string();
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    std::string error;
    // Nobody holds the other end of the pipe, so this open must not wait for a peer.
    auto node = DeviceNode::Open(fifo, &error);
    ASSERT_TRUE(node) << error;
    // A pipe answers how many bytes wait in it, and knows no other request.
    const std::uint32_t ignored = 0;
    EXPECT_TRUE(node->Control(FIONREAD, &ignored, sizeof ignored));
    EXPECT_FALSE(node->Control(0x7A7A0001, &ignored, sizeof ignored));
    node.reset();
    EXPECT_FALSE(DeviceNode::Open((folder / "missing").string(), &error));
    EXPECT_NE(std::string::npos, error.find("missing")) << error;
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace fw
