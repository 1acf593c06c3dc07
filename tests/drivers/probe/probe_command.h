#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fw::probe {

// A command that fails throws this; fw-probe prints its text as one line and exits 1.
struct ProbeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One word of fw-probe. Each command file registers itself with a static ProbeCommand:
//
//   const ProbeCommand kDecode{"decode", "IN OUT", &Decode};
//
// `run` gets the words after the command's name and returns normally on success.
struct ProbeCommand {
    using Runner = void (*)(std::span<const std::string> args);

    ProbeCommand(std::string_view name, std::string_view usage, Runner run);

    std::string_view name;
    std::string_view usage;
    Runner run;
};

// The argument at `index`, or a ProbeError naming what is missing.
const std::string& Arg(std::span<const std::string> args, size_t index, std::string_view what);

}  // namespace fw::probe
