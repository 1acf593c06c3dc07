// `encode ac3 IN OUT BITRATE CHANNELS [SAMPLERATE] [two|dual]`: interleaved 16-bit little-endian
// PCM (5.1 in the order L, R, C, LFE, Ls, Rs) to an AC-3 stream through the 5.1 encoder, or
// through the two-channel encoder with `two`; `dual` codes two channels as dual mono.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/interfaces/mpeg_codec.h"
#include "filters/ac3/encoder/ac3_stream_encoder.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

void EncodeAc3(std::span<const std::string> args) {
    const std::string& in = Arg(args, 0, "IN");
    const std::string& out = Arg(args, 1, "OUT");
    const long bit_rate = Number(Arg(args, 2, "BITRATE"), "BITRATE");
    const long channels = Number(Arg(args, 3, "CHANNELS"), "CHANNELS");
    long sample_rate = 48000;
    bool two = false, dual = false;
    for (size_t i = 4; i < args.size(); ++i) {
        if (args[i] == "two")
            two = true;
        else if (args[i] == "dual")
            dual = true;
        else
            sample_rate = Number(args[i], "SAMPLERATE");
    }
    if (channels < 1 || channels > 6) throw ProbeError("CHANNELS is 1 to 6");
    ac3enc::Ac3StreamEncoder encoder(two ? ac3enc::Ac3StreamEncoder::Kind::kTwoChannel
                                      : ac3enc::Ac3StreamEncoder::Kind::kFiveOne);
    encoder.SetParam(ac3enc::kCmdAc3BitRate, bit_rate);
    encoder.SetParam(ac3enc::kCmdAc3DualMono, dual ? 1 : 0);
    WAVEFORMATEX input = PcmWaveFormat(DWORD(sample_rate), 16, WORD(channels));
    WAVEFORMATEX output = input;
    output.wFormatTag = ac3enc::kWaveFormatAc3;
    const HRESULT init = encoder.Init(&input, sizeof input, &output, sizeof output, 0);
    if (FAILED(init)) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", unsigned(init));
        throw ProbeError(std::string("the encoder refused the format: ") + text);
    }

    std::unique_ptr<std::FILE, FileCloser> source(std::fopen(in.c_str(), "rb"));
    if (!source) throw ProbeError("cannot open " + in);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(out.c_str(), "wb"));
    if (!file) throw ProbeError("cannot create " + out);
    std::vector<BYTE> chunk(size_t(input.nBlockAlign) * 4000);
    std::vector<BYTE> frames(3840 * 8);
    auto write = [&](LONG bytes) {
        if (bytes > 0 && std::fwrite(frames.data(), 1, size_t(bytes), file.get()) != size_t(bytes))
            throw ProbeError("cannot write " + out);
    };
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), source.get());
        if (got == 0) break;
        LONG position = 0, length = LONG(got);
        for (;;) {
            LONG written = 0;
            const HRESULT hr = encoder.Transform(chunk.data(), &position, &length, frames.data(), &written,
                                                 LONG(frames.size()), nullptr);
            if (FAILED(hr)) throw ProbeError("a frame failed to encode");
            write(written);
            if (hr == S_STREAM_NEED_INPUT) break;
        }
    }
    for (;;) {
        LONG written = 0;
        const HRESULT hr = encoder.Transform(nullptr, nullptr, nullptr, frames.data(), &written, LONG(frames.size()),
                                             nullptr);
        if (FAILED(hr)) throw ProbeError("the last frame failed to encode");
        write(written);
        if (hr == S_OK) break;
    }
    if (std::fflush(file.get()) != 0) throw ProbeError("cannot write " + out);
}

const EncodeFormat kAc3{"ac3", "IN OUT BITRATE CHANNELS [SAMPLERATE] [two|dual]", &EncodeAc3};

}  // namespace
}  // namespace fw::probe
