#include "platform/system/device_control.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

namespace fw {

std::unique_ptr<DeviceNode> DeviceNode::Open(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<DeviceNode>(new DeviceNode(fd));
}

DeviceNode::~DeviceNode() { ::close(_fd); }

bool DeviceNode::Control(std::uint32_t code, const void* input, std::size_t input_size) {
    // The driver may write through the argument; it gets a copy, never the caller's bytes.
    std::vector<unsigned char> argument(std::max<std::size_t>(input_size, sizeof(long)), 0);
    if (input && input_size)
        std::memcpy(argument.data(), input, input_size);
    int result;
    do {
        result = ::ioctl(_fd, static_cast<unsigned long>(code), argument.data());
    } while (result < 0 && errno == EINTR);
    return result >= 0;
}

}  // namespace fw
