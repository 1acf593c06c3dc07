// `encode mp2 IN OUT RATE CHANNELS BITRATE [stereo|joint|dual|mono] [crc] [precise]`: interleaved
// 16-bit little-endian PCM to an MPEG-1 layer II stream through the layer-2 encoder's stream
// transform; the last frame is padded. Prints the frames and bytes written.
// `encode mp2 IN.wav OUT KBIT`: a WAV file's samples at KBIT kbit/s, at the file's rate, joint
// stereo for two channels.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/interfaces/mpeg_codec.h"
#include "filters/mpeg/audio/audio_encoder_filter.h"
#include "platform/graph/graph.h"
#include "platform/object/com_ptr.h"
#include "probe/encoder_modules.h"
#include "probe/made_file.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

// Encodes 16-bit PCM to layer II by gathering the command's words into one job and running it
// through the encoder's stream transform. EncodeMp2 fills the job from a WAV header or from
// explicit words. RunMp2 creates the encoder, sets it up with Init, and feeds it chunks until the
// byte allowance or the file runs out. A last Process call without input drains it before Close
// and Commit.
struct Mp2Job {
    std::string in, out;
    long rate = 0, channels = 0, bit_rate = 0;
    WORD mode = 0;
    bool crc = false, precise = false;
    uint64_t offset = 0;
    uint64_t bytes = UINT64_MAX;  // to the end of the file
};

void RunMp2(const Mp2Job& job) {
    const std::string& in = job.in;
    const std::string& out = job.out;
    const long rate = job.rate, channels = job.channels, bit_rate = job.bit_rate;
    const WORD mode = job.mode;
    const bool crc = job.crc, precise = job.precise;
    RegisterEncoderModules();
    ComPtr<tlvnSeqCD::IStreamTrans> encoder;
    if (FAILED(CoCreateInstance(CLSID_TalverneMpaEncoder, nullptr, CLSCTX_INPROC_SERVER, tlvnSeqCD::IStreamTrans::kIid,
                                encoder.ReleaseAndGetVoidAddress()))) {
        throw ProbeError("cannot make the encoder");
    }
    if (precise) encoder->SetParam(mpeg::Cmd_MpaPrecise, 1);
    WAVEFORMATEX input = PcmWaveFormat(DWORD(rate), 16, WORD(channels));
    MPEG1WAVEFORMAT output{};
    output.wfx.wFormatTag = 0x50;
    output.wfx.nChannels = WORD(channels);
    output.wfx.nSamplesPerSec = DWORD(rate);
    // The bytes that MPEG1WAVEFORMAT adds after its WAVEFORMATEX part; the base structure is not
    // counted.
    output.wfx.cbSize = 22;
    output.fwHeadLayer = 2;
    output.dwHeadBitrate = DWORD(bit_rate);
    output.fwHeadMode = mode;
    output.fwHeadFlags = crc ? 8 : 0;
    const HRESULT init = encoder->Init(&input, sizeof input, &output, sizeof output, 0);
    if (FAILED(init)) {
        char code[16];
        std::snprintf(code, sizeof code, "%08x", unsigned(init));
        throw ProbeError(std::string("the encoder refused the format: ") + code);
    }
    std::unique_ptr<std::FILE, FileCloser> source(std::fopen(in.c_str(), "rb"));
    // The offset skips a WAV file's header; for raw PCM it is 0 and the whole file is read.
    if (!source || std::fseek(source.get(), long(job.offset), SEEK_SET) != 0) throw ProbeError("cannot open " + in);
    uint64_t left = job.bytes;
    MadeFile file(out);
    std::vector<uint8_t> pcm(65536), coded(16384);
    int64_t frames = 0;
    size_t bytes = 0;
    auto write = [&](LONG used) {
        if (used > 0) file.Write(coded.data(), size_t(used));
        bytes += size_t(used);
    };
    for (;;) {
        // The allowance stops the read where a WAV file's samples end, so that chunks after them
        // are not encoded as sound. With 70000 bytes left, the reads return 65536 and then 4464.
        LONG length = LONG(std::fread(pcm.data(), 1, size_t(std::min<uint64_t>(pcm.size(), left)), source.get()));
        if (length == 0) break;
        left -= uint64_t(length);
        LONG position = 0;
        // One chunk can take several calls. Position and length are passed by pointer and not
        // reset in between, so each call goes on where the last one stopped, until the encoder
        // asks for input or the length is 0.
        for (;;) {
            LONG used = 0;
            const HRESULT hr = encoder->Process(pcm.data(), &position, &length, coded.data(), &used, LONG(coded.size()), &frames);
            if (FAILED(hr)) throw ProbeError("the encoder failed");
            write(used);
            if (hr == S_STREAM_NEED_INPUT || length == 0) break;
        }
    }
    LONG used = 0;
    // Null input marks the end of the stream. This is the only draining call, so its output has to
    // be written before the file is committed.
    if (FAILED(encoder->Process(nullptr, nullptr, nullptr, coded.data(), &used, LONG(coded.size()), &frames))) {
        throw ProbeError("the encoder failed at the end");
    }
    write(used);
    encoder->Close();
    file.Commit();
    std::printf("%lld frames, %zu bytes\n", static_cast<long long>(frames), bytes);
}

void EncodeMp2(std::span<const std::string> args) {
    Mp2Job job;
    job.in = Arg(args, 0, "IN");
    job.out = Arg(args, 1, "OUT");
    RefuseOutputsOverInputs({job.in}, {job.out});
    // Exactly three words select the WAV form; the raw form reads the word at index 4 and so needs
    // at least five.
    if (args.size() == 3) {
        const WaveInput wave = ReadWave(job.in);
        job.rate = long(wave.rate);
        job.channels = wave.channels;
        // The job holds bits per second: a KBIT of 192 becomes 192000.
        job.bit_rate = Number(args[2], "KBIT") * 1000;
        job.mode = wave.channels == 1 ? mpeg::kMpaSingleChannel : mpeg::kMpaJointStereo;
        job.offset = wave.data_offset;
        job.bytes = wave.data_bytes;
        RunMp2(job);
        return;
    }
    job.rate = Number(Arg(args, 2, "RATE"), "RATE");
    job.channels = Number(Arg(args, 3, "CHANNELS"), "CHANNELS");
    job.bit_rate = Number(Arg(args, 4, "BITRATE"), "BITRATE");
    // A default that the words below may replace. The last mode word wins, so `stereo dual` ends
    // as dual.
    job.mode = job.channels == 1 ? mpeg::kMpaSingleChannel : mpeg::kMpaJointStereo;
    for (size_t i = 5; i < args.size(); ++i) {
        if (args[i] == "stereo") job.mode = mpeg::kMpaStereo;
        else if (args[i] == "joint") job.mode = mpeg::kMpaJointStereo;
        else if (args[i] == "dual") job.mode = mpeg::kMpaDualMono;
        else if (args[i] == "mono") job.mode = mpeg::kMpaSingleChannel;
        else if (args[i] == "crc") job.crc = true;
        else if (args[i] == "precise") job.precise = true;
        else throw ProbeError("unknown word " + args[i]);
    }
    RunMp2(job);
}

const EncodeFormat kMp2{"mp2", "IN.wav OUT KBIT | IN OUT RATE CHANNELS BITRATE [stereo|joint|dual|mono] [crc] [precise]",
                        &EncodeMp2};

}  // namespace
}  // namespace fw::probe
