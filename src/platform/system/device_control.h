#pragma once

// A device that takes control requests: the Linux form of a device handle sent I/O control
// codes. A request is a code and the bytes of its argument; the device answers whether it took
// it. Any thread, one request at a time on each device.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace fw {

class DeviceControl {
public:
    virtual ~DeviceControl() = default;
    // Sends one request with `input` as its argument; false when the device refuses it.
    virtual bool Control(std::uint32_t code, const void* input, std::size_t input_size) = 0;
};

// A device node opened for reading and writing; a request is an ioctl whose argument points at
// a copy of the input.
class DeviceNode : public DeviceControl {
public:
    // None, with the reason in `error`, when the node cannot be opened.
    static std::unique_ptr<DeviceNode> Open(const std::string& path, std::string* error);
    ~DeviceNode() override;
    DeviceNode(const DeviceNode&) = delete;
    DeviceNode& operator=(const DeviceNode&) = delete;

    bool Control(std::uint32_t code, const void* input, std::size_t input_size) override;

private:
    explicit DeviceNode(int fd) : _fd(fd) {}
    int _fd;
};

}  // namespace fw
