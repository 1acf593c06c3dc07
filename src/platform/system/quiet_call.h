#pragma once

// For a library that prints its complaints to the terminal: the call runs with the process's
// standard output and error sent nowhere, and the caller tells the user in its own words.

#include <functional>

namespace fw {

// Runs `call` so; one such call runs at a time. What other threads print meanwhile is lost too, so
// it is for short calls only.
void RunQuietly(const std::function<void()>& call);

}  // namespace fw
