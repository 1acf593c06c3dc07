// `decode IN OUT`: hands IN to the format that its extension names.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "probe/probe_command.h"

namespace fw::probe {
namespace {

std::vector<const DecodeFormat*>& Formats() {
    static std::vector<const DecodeFormat*> formats;
    return formats;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

void Decode(std::span<const std::string> args) {
    const std::string& in = Arg(args, 0, "IN");
    const std::string& out = Arg(args, 1, "OUT");
    RefuseOutputsOverInputs({in}, {out});
    const std::string extension = Lower(std::filesystem::path(in).extension().string());
    for (const DecodeFormat* format : Formats()) {
        if (std::find(format->extensions.begin(), format->extensions.end(), extension) != format->extensions.end()) {
            format->run(in, out);
            return;
        }
    }
    throw ProbeError("no decoder for \"" + extension + "\" files");
}

const ProbeCommand kDecode{"decode", "IN OUT", &Decode};

}  // namespace

// In one read: a stream is large, and a character at a time costs more than decoding it.
std::vector<uint8_t> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw ProbeError("cannot open " + path);
    const std::streamoff size = in.tellg();
    if (size < 0) {
        // Not a plain file (a pipe): read what comes.
        in.clear();
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) throw ProbeError("cannot read " + path);
    return bytes;
}

DecodeFormat::DecodeFormat(std::initializer_list<std::string_view> extensions_, Runner run_) : run(run_) {
    for (const std::string_view extension : extensions_) {
        extensions.push_back(Lower(extension));
    }
    Formats().push_back(this);
}

}  // namespace fw::probe
