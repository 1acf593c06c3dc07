// fw-probe: drives one module with no window. See the usage text for its commands.

#include <clocale>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/files.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

// The commands register from constructors of static objects in several source files, whose order
// is not fixed. A static inside the function is made on first use, so the list exists for
// whichever comes first.
std::vector<const ProbeCommand*>& Commands() {
    static std::vector<const ProbeCommand*> commands;
    return commands;
}

void PrintUsage() {
    std::fprintf(stderr, "usage: fw-probe COMMAND ARGS...\n");
    for (const ProbeCommand* command : Commands()) {
        // A string_view need not end in a zero byte, so the length is passed as the precision.
        std::fprintf(stderr, "  %.*s %.*s\n", static_cast<int>(command->name.size()), command->name.data(),
                     static_cast<int>(command->usage.size()), command->usage.data());
    }
}

}  // namespace

ProbeCommand::ProbeCommand(std::string_view name_, std::string_view usage_, Runner run_)
    : name(name_), usage(usage_), run(run_) {
    // Only the address is kept, so a command must live as long as the program, as the
    // namespace-level constants do.
    Commands().push_back(this);
}

// The result refers into the caller's arguments and is valid only as long as they are.
const std::string& Arg(std::span<const std::string> args, size_t index, std::string_view what) {
    if (index >= args.size()) {
        throw ProbeError("missing " + std::string(what));
    }
    return args[index];
}

long Number(const std::string& text, std::string_view what) {
    try {
        size_t used = 0;
        const long value = std::stol(text, &used);
        // stol stops quietly at the first odd character: "12x" uses 2 of 3 and falls through to
        // the error. Text without digits or out of range throws and arrives there too.
        if (used == text.size()) return value;
    } catch (const std::exception&) {
    }
    throw ProbeError(std::string(what) + " is not a number: " + text);
}

void RefuseOutputsOverInputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    for (auto out = outputs.begin(); out != outputs.end(); ++out) {
        if (*out == "-") {
            continue;
        }
        for (const std::string& in : inputs) {
            if (IsSameFile(in, *out)) {
                throw ProbeError("cannot write " + *out + ": it is the input " + in + " itself");
            }
        }
        // Comparing only with earlier outputs tests each pair once and never an output with
        // itself.
        for (auto other = outputs.begin(); other != out; ++other) {
            if (*other != "-" && IsSameFile(*other, *out)) {
                throw ProbeError("cannot write " + *out + ": it is the output " + *other + " as well");
            }
        }
    }
}

bool LiesWithin(const std::string& path, const std::string& folder) {
    std::error_code error;
    // The file need not exist yet: the part of the path that does is resolved through its links,
    // and the rest is appended.
    std::filesystem::path at = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    if (error) {
        return false;
    }
    // Climbs one parent at a time up to the root. With the folder /a/b, the path /a/b/c/x.iso is
    // tried as /a/b/c and then /a/b, which matches. The path itself is not compared, so a folder
    // does not lie within itself.
    while (at.has_relative_path()) {
        at = at.parent_path();
        if (IsSameFile(at.string(), folder)) {
            return true;
        }
    }
    return false;
}

}  // namespace fw::probe

int main(int argc, char** argv) {
    using namespace fw::probe;
    std::setlocale(LC_ALL, "C");
    if (argc < 2) {
        PrintUsage();
        return 1;
    }
    const std::string name = argv[1];
    // The program and command names are left out, so index 0 is the command's own first argument.
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const ProbeCommand* command : Commands()) {
        if (command->name != name) {
            continue;
        }
        try {
            command->run(args);
            return 0;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "fw-probe %s: %s\n", name.c_str(), error.what());
            return 1;
        }
    }
    std::fprintf(stderr, "fw-probe: unknown command \"%s\"\n", name.c_str());
    return 1;
}
