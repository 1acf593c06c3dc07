// The WAV files that the sound decoders write.
#include <memory>

#include "probe/made_file.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

// Samples are gathered in memory until Finish, because the header that goes before them states
// their length, which is known only then. The header is built byte by byte, lowest byte first, so
// it comes out the same on any machine.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> WaveHeader(uint32_t rate, uint32_t data_bytes) {
    std::vector<uint8_t> h;
    const auto tag = [&](const char* text) {
        for (int i = 0; i < 4; ++i) h.push_back(static_cast<uint8_t>(text[i]));
    };
    tag("RIFF");
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes: 1000 bytes of
    // samples give 1036.
    PutLe(h, 36 + data_bytes, 4);
    tag("WAVE");
    tag("fmt ");
    PutLe(h, 16, 4);
    PutLe(h, 1, 2);  // PCM
    PutLe(h, 2, 2);  // always stereo
    PutLe(h, rate, 4);
    // Bytes a second, at two channels of two bytes: 44100 gives 176400.
    PutLe(h, rate * 4, 4);
    PutLe(h, 4, 2);
    PutLe(h, 16, 2);
    tag("data");
    PutLe(h, data_bytes, 4);
    return h;
}

WaveOutput::WaveOutput(const std::string& path) : _path(path) {}

void WaveOutput::Write(const uint8_t* samples, size_t bytes) {
    _bytes += bytes;
    if (_path != "-") _pcm.insert(_pcm.end(), samples, samples + bytes);
}

void WaveOutput::Finish(uint32_t rate) {
    if (_path == "-") return;
    MadeFile output(_path);
    const auto header = WaveHeader(rate, static_cast<uint32_t>(_pcm.size()));
    output.Write(header.data(), header.size());
    output.Write(_pcm.data(), _pcm.size());
    output.Commit();
}

}  // namespace fw::probe
