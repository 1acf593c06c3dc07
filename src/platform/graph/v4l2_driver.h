#pragma once

// The calls the V4L2 capture devices are reached through: the device nodes present, and libv4l2's
// open, close, ioctl and memory mapping, with a wait for a filled buffer. The program's own driver
// makes those calls on the machine's devices; another can stand in for them.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace fw::graph {

class V4l2Driver {
public:
    virtual ~V4l2Driver() = default;
    // The video device nodes present ("/dev/video0", ...).
    virtual std::vector<std::string> Nodes() = 0;
    // As v4l2_open, v4l2_close, v4l2_ioctl, v4l2_mmap and v4l2_munmap: -1 (MAP_FAILED for Map) and
    // errno on failure.
    virtual int Open(const std::string& node, int flags) = 0;
    virtual int Close(int fd) = 0;
    virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
    virtual void* Map(size_t length, int protection, int flags, int fd, long offset) = 0;
    virtual int Unmap(void* start, size_t length) = 0;
    // Waits up to `timeout_ms` for a filled buffer: 1 when one is ready, 0 when none came, -1 on error.
    virtual int WaitReadable(int fd, int timeout_ms) = 0;
};

// The machine's devices, through libv4l2.
std::shared_ptr<V4l2Driver> SystemV4l2Driver();
// Replaces the driver; null gives the program's own back. Devices opened before keep theirs.
void SetV4l2Driver(std::shared_ptr<V4l2Driver> driver);
std::shared_ptr<V4l2Driver> CurrentV4l2Driver();

}  // namespace fw::graph
