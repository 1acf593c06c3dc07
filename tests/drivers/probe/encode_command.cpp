// `encode FORMAT IN OUT ...`: hands the rest of the words to the format that FORMAT names.
#include <string>
#include <vector>

#include "probe/probe_command.h"

namespace fw::probe {
namespace {

// Keeps the list of encoders that the encode command searches by name. The list fills itself
// during static initialisation: constructing an EncodeFormat adds its own address. It is a
// function-local static, so it exists whichever source file's format is constructed first.
std::vector<const EncodeFormat*>& Formats() {
    static std::vector<const EncodeFormat*> formats;
    return formats;
}

void Encode(std::span<const std::string> args) {
    const std::string& name = Arg(args, 0, "FORMAT");
    for (const EncodeFormat* format : Formats()) {
        if (format->name == name) {
            // The runner sees its own words from index 0, without FORMAT.
            format->run(args.subspan(1));
            return;
        }
    }
    std::string known;
    for (const EncodeFormat* format : Formats()) {
        known += (known.empty() ? "" : ", ") + std::string(format->name) + " " + std::string(format->usage);
    }
    throw ProbeError("no encoder named \"" + name + "\" (known: " + known + ")");
}

const ProbeCommand kEncode{"encode", "FORMAT IN OUT ...", &Encode};

}  // namespace

EncodeFormat::EncodeFormat(std::string_view name_, std::string_view usage_, Runner run_)
    : name(name_), usage(usage_), run(run_) {
    Formats().push_back(this);
}

}  // namespace fw::probe
