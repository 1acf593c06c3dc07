#pragma once

#include <functional>
#include <string_view>

namespace fw {

// Where this layer reports what a caller cannot be told through a result (a thread that would not
// stop in time, a clean-up that failed). Standard error until the program installs its trace log.
using SystemLogSink = std::function<void(std::string_view line)>;
void SetSystemLogSink(SystemLogSink sink);
void SystemLog(std::string_view line);

}  // namespace fw
