// `encode ac3 IN OUT BITRATE CHANNELS [SAMPLERATE] [two|dual]`: interleaved 16-bit little-endian
// PCM (5.1 in the order L, R, C, LFE, Ls, Rs) to an AC-3 stream through the 5.1 encoder, or
// through the two-channel encoder with `two`; `dual` codes two channels as dual mono.
// `encode ac3 IN.wav OUT KBIT`: a WAV file's samples at KBIT kbit/s, its rate and channels as the
// file gives them: up to two channels through the two-channel encoder, more through the 5.1 one.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/interfaces/mpeg_codec.h"
#include "filters/ac3/encoder/ac3_stream_encoder.h"
#include "probe/made_file.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

struct Ac3Job {
    std::string in, out;
    long bit_rate = 0, channels = 0, sample_rate = 48000;
    bool two = false, dual = false;
    uint64_t offset = 0;
    uint64_t bytes = UINT64_MAX;  // to the end of the file
};

void RunAc3(const Ac3Job& job) {
    const std::string& in = job.in;
    const std::string& out = job.out;
    const long bit_rate = job.bit_rate, channels = job.channels, sample_rate = job.sample_rate;
    const bool two = job.two, dual = job.dual;
    if (channels < 1 || channels > 6) throw ProbeError("CHANNELS is 1 to 6");
    ac3enc::Ac3StreamEncoder encoder(two ? ac3enc::Ac3StreamEncoder::Kind::kTwoChannel
                                      : ac3enc::Ac3StreamEncoder::Kind::kFiveOne);
    encoder.SetParam(ac3enc::kCmdAc3BitRate, bit_rate);
    encoder.SetParam(ac3enc::kCmdAc3DualMono, dual ? 1 : 0);
    // As the program sets it: no leveller, only the overload limit.
    encoder.SetParam(ac3enc::kCmdAc3DynRange, 0);
    encoder.SetParam(ac3enc::kCmdAc3DynRange2, 0);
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
    if (!source || std::fseek(source.get(), long(job.offset), SEEK_SET) != 0) throw ProbeError("cannot open " + in);
    uint64_t left = job.bytes;
    MadeFile file(out);
    std::vector<BYTE> chunk(size_t(input.nBlockAlign) * 4000);
    std::vector<BYTE> frames(3840 * 8);
    auto write = [&](LONG bytes) {
        if (bytes > 0) file.Write(frames.data(), size_t(bytes));
    };
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, size_t(std::min<uint64_t>(chunk.size(), left)), source.get());
        if (got == 0) break;
        left -= got;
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
    file.Commit();
}

void EncodeAc3(std::span<const std::string> args) {
    Ac3Job job;
    job.in = Arg(args, 0, "IN");
    job.out = Arg(args, 1, "OUT");
    RefuseOutputsOverInputs({job.in}, {job.out});
    if (args.size() == 3) {
        const WaveInput wave = ReadWave(job.in);
        job.bit_rate = Number(args[2], "KBIT") * 1000;
        job.channels = wave.channels;
        job.sample_rate = long(wave.rate);
        job.two = wave.channels <= 2;
        job.offset = wave.data_offset;
        job.bytes = wave.data_bytes;
        RunAc3(job);
        return;
    }
    job.bit_rate = Number(Arg(args, 2, "BITRATE"), "BITRATE");
    job.channels = Number(Arg(args, 3, "CHANNELS"), "CHANNELS");
    for (size_t i = 4; i < args.size(); ++i) {
        if (args[i] == "two")
            job.two = true;
        else if (args[i] == "dual")
            job.dual = true;
        else
            job.sample_rate = Number(args[i], "SAMPLERATE");
    }
    RunAc3(job);
}

const EncodeFormat kAc3{"ac3", "IN.wav OUT KBIT | IN OUT BITRATE CHANNELS [SAMPLERATE] [two|dual]", &EncodeAc3};

}  // namespace
}  // namespace fw::probe
