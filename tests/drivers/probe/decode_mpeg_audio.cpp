// `decode IN.mp2 OUT.wav`: MPEG audio layer I or II to 16-bit stereo WAV, through the decoding core.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "common/codec/mpa_header.h"
#include "filters/mpeg/audio_decoder_core.h"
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

void DecodeMpegAudio(const std::string& in, const std::string& out) {
    std::ifstream file(in, std::ios::binary);
    if (!file) throw ProbeError("cannot open " + in);
    const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};

    uint32_t first = 0;
    const uint8_t* start = stream.data();
    size_t length = stream.size();
    if (FAILED(ReadMpaHeader(&start, &length, &first)) || MpaGet(first, kMpaLayer) < 2) {
        throw ProbeError("no layer I or II frame: not an MPEG audio stream");
    }
    mpeg::CAudLIIDecompCtrl core;
    MPEG1WAVEFORMAT format{};
    MpaHeaderToMpegFormat(first, &format);
    if (core.SetFormat(&format, mpeg::ChannelSelection::kBoth) != 1 || core.Open() != S_OK) {
        throw ProbeError("cannot open the audio decoder");
    }
    std::vector<uint8_t> pcm;
    std::vector<uint8_t> frame(mpeg::CAudLIIDecompCtrl::kLayer2PcmBytes);
    size_t left = stream.size();
    int decoded = 0;
    for (;;) {
        size_t position = 0;
        const int result = core.DecodeFrame(stream.data() + (stream.size() - left), &left, true, frame.data(),
                                            &position, frame.size());
        if (result != mpeg::kFrameDecoded && result != mpeg::kFrameConcealed) break;
        pcm.insert(pcm.end(), frame.begin(), frame.begin() + static_cast<long>(position));
        ++decoded;
    }
    if (decoded == 0) throw ProbeError("no frame could be decoded");

    std::unique_ptr<FILE, int (*)(FILE*)> output(std::fopen(out.c_str(), "wb"), &std::fclose);
    if (!output) throw ProbeError("cannot create " + out);
    const auto header = WaveHeader(MpaSampleRate(first), static_cast<uint32_t>(pcm.size()));
    if (std::fwrite(header.data(), 1, header.size(), output.get()) != header.size() ||
        std::fwrite(pcm.data(), 1, pcm.size(), output.get()) != pcm.size() || std::fclose(output.release()) != 0) {
        throw ProbeError("cannot write the output");
    }
}

const DecodeFormat kMpegAudio{{".mpa", ".mp2"}, &DecodeMpegAudio};

}  // namespace
}  // namespace fw::probe
