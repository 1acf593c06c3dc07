// `decode IN.mp3 OUT.wav`: MPEG audio of layers I-III to 16-bit stereo WAV, through the decoding core.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "filters/mpeg/mpeg_audio_core.h"
#include "probe/probe_command.h"

namespace fw::probe {

namespace {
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
    PutLe(h, 36 + data_bytes, 4);
    tag("WAVE");
    tag("fmt ");
    PutLe(h, 16, 4);
    PutLe(h, 1, 2);  // PCM
    PutLe(h, 2, 2);  // always stereo
    PutLe(h, rate, 4);
    PutLe(h, rate * 4, 4);
    PutLe(h, 4, 2);
    PutLe(h, 16, 2);
    tag("data");
    PutLe(h, data_bytes, 4);
    return h;
}

namespace {

// Where the sound starts, past any ID3v2 tags.
size_t SkipId3v2(const std::vector<uint8_t>& stream) {
    size_t at = 0;
    while (stream.size() - at >= 10 && std::memcmp(stream.data() + at, "ID3", 3) == 0 &&
           ((stream[at + 6] | stream[at + 7] | stream[at + 8] | stream[at + 9]) & 0x80) == 0) {
        const size_t size = size_t(stream[at + 6]) << 21 | size_t(stream[at + 7]) << 14 | size_t(stream[at + 8]) << 7 |
                            stream[at + 9];
        const size_t footer = (stream[at + 5] & 0x10) != 0 ? 10 : 0;
        at = std::min(stream.size(), at + 10 + size + footer);
    }
    return at;
}

void DecodeMpegAudio(const std::string& in, const std::string& out) {
    std::ifstream file(in, std::ios::binary);
    if (!file) throw ProbeError("cannot open " + in);
    const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};

    mpeg::MpegAudioDecodingCore core;
    std::vector<uint8_t> pcm;
    std::vector<uint8_t> frame(mpeg::MpegAudioDecodingCore::kMinOutputBytes);
    constexpr size_t kSlice = 4096;
    size_t at = SkipId3v2(stream);
    int decoded = 0;
    for (;;) {
        const size_t n = std::min(kSlice, stream.size() - at);
        size_t written = 0;
        const int result = core.Decode(n ? stream.data() + at : nullptr, n, frame.data(), frame.size(), &written);
        at += n;
        if (result < 0) throw ProbeError("the audio decoder failed");
        if (result == 0) {
            ++decoded;
            const auto* samples = reinterpret_cast<const int16_t*>(frame.data());
            // Always stereo: a single channel goes to both sides.
            for (size_t i = 0; i < written / 2; ++i) {
                const int copies = core.OutputChannels() == 1 ? 2 : 1;
                for (int c = 0; c < copies; ++c) {
                    pcm.push_back(static_cast<uint8_t>(samples[i] & 0xFF));
                    pcm.push_back(static_cast<uint8_t>((samples[i] >> 8) & 0xFF));
                }
            }
        } else if (at >= stream.size()) {
            break;
        }
    }
    if (decoded == 0) throw ProbeError("no frame could be decoded: not an MPEG audio stream");

    std::unique_ptr<FILE, int (*)(FILE*)> output(std::fopen(out.c_str(), "wb"), &std::fclose);
    if (!output) throw ProbeError("cannot create " + out);
    const auto header = WaveHeader(static_cast<uint32_t>(core.Header().SampleRate()), static_cast<uint32_t>(pcm.size()));
    if (std::fwrite(header.data(), 1, header.size(), output.get()) != header.size() ||
        std::fwrite(pcm.data(), 1, pcm.size(), output.get()) != pcm.size() || std::fclose(output.release()) != 0) {
        throw ProbeError("cannot write the output");
    }
}

const DecodeFormat kMpegAudio{{".mpa", ".mp1", ".mp2", ".mp3"}, &DecodeMpegAudio};

}  // namespace
}  // namespace fw::probe
