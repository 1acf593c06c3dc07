#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace fw::probe {

// The 44-byte header of a 16-bit stereo WAV file holding `data_bytes` bytes of samples.
std::vector<uint8_t> WaveHeader(uint32_t rate, uint32_t data_bytes);

// Where a sound decoder's 16-bit stereo samples go: a WAV file written when they are all in, or
// nowhere for `-`, where they are only counted.
class WaveOutput {
public:
    explicit WaveOutput(const std::string& path);
    void Write(const uint8_t* samples, size_t bytes);
    uint64_t Bytes() const { return _bytes; }
    // Writes the file, headed for `rate` samples a second; a ProbeError when it cannot.
    void Finish(uint32_t rate);

private:
    std::string _path;
    std::vector<uint8_t> _pcm;
    uint64_t _bytes = 0;
};

// The whole of a file, in one read.
std::vector<uint8_t> ReadWhole(const std::string& path);

// The layout of a WAV file of 16-bit PCM and where its samples lie.
struct WaveInput {
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint16_t bits = 0;
    uint64_t data_offset = 0;
    uint64_t data_bytes = 0;
};

// True when the file starts as a WAV file does.
bool IsWaveFile(const std::string& path);
// The layout of a WAV file of 16-bit PCM, or a ProbeError saying why it is not one.
WaveInput ReadWave(const std::string& path);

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

// A file format of `decode IN OUT`, chosen by IN's extension (case ignored). Each format's file
// registers itself with a static DecodeFormat:
//
//   const DecodeFormat kMpegVideo{{".m1v", ".m2v"}, &DecodeMpegVideo};
struct DecodeFormat {
    using Runner = void (*)(const std::string& in, const std::string& out);

    DecodeFormat(std::initializer_list<std::string_view> extensions, Runner run);

    std::vector<std::string> extensions;  // lower case, with the dot
    Runner run;
};

// An output format of `encode FORMAT IN OUT ...`, chosen by its first word. Each format's file
// registers itself with a static EncodeFormat:
//
//   const EncodeFormat kDv{"dv", "IN OUT pal|ntsc", &EncodeDv};
//
// `run` gets the words after the format's name.
struct EncodeFormat {
    using Runner = void (*)(std::span<const std::string> args);

    EncodeFormat(std::string_view name, std::string_view usage, Runner run);

    std::string_view name;
    std::string_view usage;
    Runner run;
};

// The argument at `index`, or a ProbeError naming what is missing.
const std::string& Arg(std::span<const std::string> args, size_t index, std::string_view what);

// `text` as a whole decimal number, or a ProbeError saying that `what` is not one.
long Number(const std::string& text, std::string_view what);

// A ProbeError when an output (but `-`) is one of the inputs, or two outputs are one file: told by
// file identity, so that a link or another name for the same file is caught too. Every command that
// writes calls it before it writes anything.
void RefuseOutputsOverInputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);

// Whether `path` lies inside `folder`, at any depth, links followed.
bool LiesWithin(const std::string& path, const std::string& folder);

// Closes a file held in a std::unique_ptr.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace fw::probe
