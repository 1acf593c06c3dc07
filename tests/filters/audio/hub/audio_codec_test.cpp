// The audio codec hub in running graphs, judged by ffprobe and ffmpeg where they can judge, and its
// settings, saved state and DVD pack cutting.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

#include "../../mpeg/graph_fixtures.h"
#include "components/layer2/layer2_module.h"
#include "filters/ac3/ac3_module.h"
#include "filters/ac3/encoder/ac3_encoder_module.h"
#include "filters/audio/audio_converter_module.h"
#include "filters/audio/hub/audio_codec.h"
#include "platform/object/stream.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::audiohub {
namespace {

using mpeg::test::Chunk;
using mpeg::test::Outcome;

// Registers the hub's own module together with the decoders, encoders and converter it works with.
// NewHub calls this each time, so a test with two hubs registers the same modules twice.
void RegisterAll() {
    mpeg::test::RegisterModules();
    RegisterModule(ac3::Ac3DecoderModule());
    RegisterModule(ac3enc::Ac3EncoderModule());
    RegisterModule(ac3enc::Ac3StereoEncoderModule());
    RegisterModule(audioconv::AudioConverterModule());
    RegisterModule(audrel::LibraryModule());
    RegisterModule(audrel::CompanionModule());
    RegisterModule(SoundHubModule());
}

ComPtr<IBaseFilter> NewHub() {
    RegisterAll();
    return mpeg::test::NewFilter(CLSID_TalverneAudioCodec);
}

ComPtr<IGetSetParam> ParamsOf(IBaseFilter* filter) {
    ComPtr<IGetSetParam> params;
    filter->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
    return params;
}

// The sample size equals the block size, 4 bytes for stereo, so a buffer is a whole number of
// frames.
CMediaType PcmType(int rate, int channels) {
    const WAVEFORMATEX w = PcmWaveFormat(DWORD(rate), 16, WORD(channels));
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetSampleSize(w.nBlockAlign);
    mt.SetFormat(reinterpret_cast<const BYTE*>(&w), sizeof w);
    return mt;
}

// `seconds` of a stereo tone in chunks of 1/10 s stamped from 0.
std::vector<Chunk> ToneChunks(double frequency, int rate, double seconds) {
    const int frames = int(seconds * rate);
    std::vector<uint8_t> bytes(size_t(frames) * 4);
    for (int i = 0; i < frames; ++i) {
        const auto v = int16_t(std::lround(12000 * std::sin(2 * std::numbers::pi * frequency * i / rate)));
        for (int c = 0; c < 2; ++c) {
            // Writes each sample low byte first, as 16-bit PCM is laid out. The cast to unsigned
            // before the shift keeps the sign out of the high byte.
            bytes[size_t(i) * 4 + size_t(c) * 2] = uint8_t(v);
            bytes[size_t(i) * 4 + size_t(c) * 2 + 1] = uint8_t(uint16_t(v) >> 8);
        }
    }
    // At 32000 Hz a chunk is 3200 frames or 12800 bytes. Times are in units of 100 ns, so each
    // chunk starts 1000000 after the one before.
    std::vector<Chunk> chunks = mpeg::test::Chunks(bytes, size_t(rate / 10) * 4);
    for (size_t i = 0; i < chunks.size(); ++i) chunks[i].start = REFERENCE_TIME(i) * 1000000;
    return chunks;
}

std::vector<uint8_t> Joined(const Outcome& outcome) {
    std::vector<uint8_t> all;
    for (const auto& s : outcome.samples) all.insert(all.end(), s.bytes.begin(), s.bytes.end());
    return all;
}

// Swings of the left channel of interleaved stereo 16-bit PCM through zero, per second of the part
// that is not silent; a swing must pass well beyond dither and noise.
double CrossingsPerSecond(const std::vector<uint8_t>& pcm, int rate) {
    // The test tones peak at 12000, so codec noise around zero stays inside this margin while
    // every real swing passes it.
    constexpr int kMargin = 2000;
    const size_t frames = pcm.size() / 4;
    int crossings = 0, side = 0;
    size_t first = 0, last = 0;
    for (size_t i = 0; i < frames; ++i) {
        const int v = int16_t(pcm[i * 4] | pcm[i * 4 + 1] << 8);
        const int now = v > kMargin ? 1 : (v < -kMargin ? -1 : 0);
        // Samples within the margin leave the side as it was, so a slow pass through zero counts
        // once, when the other side is reached.
        if (now == 0) continue;
        // The side is 0 only until the first loud sample, so leading silence does not stretch the
        // measured time.
        if (side == 0) first = i;
        if (side != 0 && now != side) {
            ++crossings;
            last = i;
        }
        side = now;
    }
    // A tone crosses twice a period, so 1000 Hz measures as 2000. Silence, or sound that stays on
    // one side, gives 0 instead of a division by zero.
    return last > first ? crossings * double(rate) / double(last - first) : 0.0;
}

std::filesystem::path WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto path = test::ProcessHome().Root() / name;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // another program opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    return fw::test::ReadFileData(path);
}

std::string Probe(const std::filesystem::path& file) {
    // The output is one key=value line for each entry, such as codec_name=ac3, which the callers
    // search for as text.
    const auto result = test::RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels",
                                       "-of", "default=nw=1", file.string()});
    EXPECT_TRUE(result.ok()) << result.output;
    return result.output;
}

// The stream decoded by ffmpeg to 48 kHz stereo 16-bit PCM.
std::vector<uint8_t> DecodeWithFfmpeg(const std::filesystem::path& file) {
    const auto out = file.string() + ".pcm";
    const auto result = test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-f", "s16le", "-ac", "2",
                                       "-ar", "48000", out});
    EXPECT_TRUE(result.ok()) << result.output;
    return ReadFile(out);
}

TEST(AudioCodecHub, ConvertsA32kHzToneTo48kHzBlocksAtTheSamePitch) {
    auto hub = NewHub();
    ASSERT_TRUE(hub);
    const Outcome outcome =
        mpeg::test::RunThrough(hub.Get(), PcmType(32000, 2), ToneChunks(1000, 32000, 1.0), MEDIATYPE_Audio);
    ASSERT_TRUE(outcome.completed);
    ASSERT_FALSE(outcome.types.empty());
    WAVEFORMATEX out;
    // The last type seen is the one in force at the end of the run. The format bytes are copied
    // into a struct instead of being read through a cast pointer.
    std::memcpy(&out, outcome.types.back().pbFormat, sizeof out);
    EXPECT_EQ(48000u, out.nSamplesPerSec);
    EXPECT_EQ(2, out.nChannels);
    ASSERT_GT(outcome.samples.size(), 10u);
    int64_t frames = 0;
    // Leaves out the last sample, which holds the tail and may be shorter than a block.
    for (size_t i = 0; i + 1 < outcome.samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(9600u, outcome.samples[i].bytes.size());
        // Stamped from the count of frames delivered since the first input time.
        EXPECT_EQ(frames * 10000000 / 48000, outcome.samples[i].start);
        frames += 2400;
    }
    const auto pcm = Joined(outcome);
    EXPECT_NEAR(48000.0 * 4, double(pcm.size()), 9600.0);
    EXPECT_NEAR(2000.0, CrossingsPerSecond(pcm, 48000), 20.0);
}

TEST(AudioCodecHub, EncodesLayerTwoAndAc3ThatAnIndependentDecoderReads) {
    FW_REQUIRE_FFMPEG();
    struct Case {
        const char* name;
        LONG wave_format;
        LONG bit_rate;
        const char* codec;
    };
    // Wave format 80 must give Layer II and 146 AC-3. The input is at 32000 Hz, so the sound is
    // resampled to 48000 before it is encoded.
    for (const Case& c : {Case{"hub.mp2", 80, 192000, "codec_name=mp2"}, Case{"hub.ac3", 146, 192000, "codec_name=ac3"}}) {
        SCOPED_TRACE(c.name);
        auto hub = NewHub();
        auto params = ParamsOf(hub.Get());
        ASSERT_EQ(S_OK, params->SetParam(kParamWaveFormat, c.wave_format));
        ASSERT_EQ(S_OK, params->SetParam(kParamBitRate, c.bit_rate));
        const Outcome outcome =
            mpeg::test::RunThrough(hub.Get(), PcmType(32000, 2), ToneChunks(1000, 32000, 2.0), MEDIATYPE_Audio);
        ASSERT_TRUE(outcome.completed);
        ASSERT_GT(outcome.samples.size(), 20u);
        // One encoded frame to a sample, stamped from the frames before it.
        const int64_t samples_per_frame = c.wave_format == 80 ? 1152 : 1536;
        EXPECT_EQ(samples_per_frame * 10000000 / 48000, outcome.samples[1].start - outcome.samples[0].start);
        const auto file = WriteFile(c.name, Joined(outcome));
        const std::string probe = Probe(file);
        EXPECT_NE(std::string::npos, probe.find(c.codec)) << probe;
        EXPECT_NE(std::string::npos, probe.find("sample_rate=48000")) << probe;
        const auto decoded = DecodeWithFfmpeg(file);
        // The tolerance is a tenth of a second, which covers the encoder's delay and the padding
        // of the last frame.
        EXPECT_NEAR(2.0 * 48000 * 4, double(decoded.size()), 48000.0 * 4 * 0.1);
        EXPECT_NEAR(2000.0, CrossingsPerSecond(decoded, 48000), 30.0);
    }
}

// Makes one second of a 440 Hz stereo tone at 192 kbit/s; the file name must differ between tests
// that need their own stream.
std::vector<uint8_t> MakeAc3(const std::string& name, int rate) {
    const auto path = test::ProcessHome().Root() / name;
    const auto result = test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=1", "-ac",
                                       "2", "-c:a", "ac3", "-b:a", "192k", path.string()});
    EXPECT_TRUE(result.ok()) << result.output;
    return ReadFile(path);
}

CMediaType Ac3Type(int rate) {
    WAVEFORMATEX w{};
    w.wFormatTag = 0x2000;
    w.nChannels = 2;
    w.nSamplesPerSec = DWORD(rate);
    // 192000 bits a second are 24000 bytes. A compressed stream has no fixed sample size, so the
    // block size is 1.
    w.nAvgBytesPerSec = 24000;
    w.nBlockAlign = 1;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_DOLBY_AC3);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetFormat(reinterpret_cast<const BYTE*>(&w), sizeof w);
    return mt;
}

TEST(AudioCodecHub, PassesAc3ThroughAsSpdifBursts) {
    FW_REQUIRE_FFMPEG();
    const auto stream = MakeAc3("spdif.ac3", 48000);
    ASSERT_FALSE(stream.empty());
    auto hub = NewHub();
    ASSERT_EQ(S_OK, ParamsOf(hub.Get())->SetParam(kParamSpdif, 1));
    // Chunks of 1000 bytes do not line up with frames of 768, so the hub has to join frames across
    // chunk borders. Only the first chunk is stamped here, and later output times must come from
    // counting frames.
    auto chunks = mpeg::test::Chunks(stream, 1000);
    chunks[0].start = 0;
    const Outcome outcome = mpeg::test::RunThrough(hub.Get(), Ac3Type(48000), chunks, MEDIATYPE_Audio);
    ASSERT_TRUE(outcome.completed);
    const size_t frames = stream.size() / 768;  // 192 kbit/s: 768 bytes a frame
    ASSERT_EQ(frames, outcome.samples.size());
    for (size_t i = 0; i < outcome.samples.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& b = outcome.samples[i].bytes;
        // A burst takes as long as the sound it carries: 1536 samples at 4 bytes each are 6144
        // bytes, with the 768-byte frame at the front and padding behind it.
        ASSERT_EQ(6144u, b.size());
        // Two sync words, the data type 1 for AC-3, and the frame length in bits, each low byte
        // first: 768 * 8 = 6144 = 0x1800 is stored as 00 18.
        const uint8_t preamble[8] = {0x72, 0xF8, 0x1F, 0x4E, 0x01, 0x00, uint8_t(768 * 8), uint8_t((768 * 8) >> 8)};
        EXPECT_EQ(0, std::memcmp(preamble, b.data(), 8));
        // The frame's sync word, as a little-endian word.
        EXPECT_EQ(0x77, b[8]);
        EXPECT_EQ(0x0B, b[9]);
        EXPECT_EQ(REFERENCE_TIME(i) * 320000, outcome.samples[i].start);
    }
    WAVEFORMATEX out;
    std::memcpy(&out, outcome.types.back().pbFormat, sizeof out);
    EXPECT_EQ(0x92, out.wFormatTag);
}

TEST(AudioCodecHub, DecodesAc3WhenSpdifCannotApply) {
    FW_REQUIRE_FFMPEG();
    const auto stream = MakeAc3("spdif44.ac3", 44100);
    auto hub = NewHub();
    auto params = ParamsOf(hub.Get());
    // Passing through is asked for, but this stream runs at 44100 Hz, so the hub must deliver
    // decoded PCM instead of bursts.
    params->SetParam(kParamSpdif, 1);
    params->SetParam(kParamSampleRate, 44100);
    const Outcome outcome =
        mpeg::test::RunThrough(hub.Get(), Ac3Type(44100), mpeg::test::Chunks(stream, 1000), MEDIATYPE_Audio);
    ASSERT_TRUE(outcome.completed);
    const auto pcm = Joined(outcome);
    EXPECT_NEAR(44100.0 * 4, double(pcm.size()), 44100.0 * 4 * 0.05);
    // A 440 Hz tone crosses zero 880 times a second.
    EXPECT_NEAR(880.0, CrossingsPerSecond(pcm, 44100), 15.0);
}

CMediaType MpegType(int rate, int channels, int bit_rate) {
    MPEG1WAVEFORMAT m{};
    m.wfx.wFormatTag = 0x50;
    m.wfx.nChannels = WORD(channels);
    m.wfx.nSamplesPerSec = DWORD(rate);
    m.wfx.nAvgBytesPerSec = DWORD(bit_rate / 8);
    m.wfx.nBlockAlign = 1;
    // The 22 bytes are what MPEG1WAVEFORMAT adds after its WAVEFORMATEX part; a reader uses this
    // to know that the layer and mode fields are present.
    m.wfx.cbSize = 22;
    m.fwHeadLayer = 2;
    m.dwHeadBitrate = DWORD(bit_rate);
    // Mode 8 announces a single channel and mode 1 stereo.
    m.fwHeadMode = channels == 1 ? 8 : 1;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG1AudioPayload);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetFormat(reinterpret_cast<const BYTE*>(&m), sizeof m);
    return mt;
}

// Layer II in, decoded PCM out as it comes: a mono stream reaches the decoder as stereo.
TEST(AudioCodecHub, DecodesMpegAudioAtItsOwnRate) {
    FW_REQUIRE_FFMPEG();
    for (const int channels : {2, 1}) {
        SCOPED_TRACE(channels);
        const auto path = test::ProcessHome().Root() / ("tone" + std::to_string(channels) + ".mp2");
        const auto made = test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "sine=frequency=1000:sample_rate=44100:duration=1", "-ac",
                                         std::to_string(channels), "-c:a", "mp2", "-b:a", "192k", path.string()});
        ASSERT_TRUE(made.ok()) << made.output;
        auto hub = NewHub();
        // With this at 0 the output follows the stream and stays at 44100 Hz, where the conversion
        // test above ends at 48000.
        ASSERT_EQ(S_OK, ParamsOf(hub.Get())->SetParam(kParamFixOutput, 0));
        auto chunks = mpeg::test::Chunks(ReadFile(path), 700);
        chunks[0].start = 0;
        const Outcome outcome =
            mpeg::test::RunThrough(hub.Get(), MpegType(44100, channels, 192000), chunks, MEDIATYPE_Audio);
        ASSERT_TRUE(outcome.completed);
        WAVEFORMATEX out;
        std::memcpy(&out, outcome.types.back().pbFormat, sizeof out);
        EXPECT_EQ(44100u, out.nSamplesPerSec);
        EXPECT_EQ(2, out.nChannels);
        const auto pcm = Joined(outcome);
        // The expected size is the same for the mono stream, since its output also has two
        // channels of 2 bytes.
        EXPECT_NEAR(44100.0 * 4, double(pcm.size()), 44100.0 * 4 * 0.05);
        EXPECT_NEAR(2000.0, CrossingsPerSecond(pcm, 44100), 20.0);
    }
}

TEST(AudioCodecHub, RefusesSettingsOutsideTheirRangeAndKeepsTheOldOnes) {
    auto hub = NewHub();
    auto params = ParamsOf(hub.Get());
    // A refused value must leave the setting as it was, which the reads further down confirm.
    EXPECT_EQ(E_INVALIDARG, params->SetParam(kParamChannelCode, 0));
    EXPECT_EQ(E_INVALIDARG, params->SetParam(kParamSurroundMode, 3));
    EXPECT_EQ(E_INVALIDARG, params->SetParam(kParamReadOnly, 1));
    EXPECT_EQ(E_INVALIDARG, params->SetParam(kParamAc3DualMono, 1));
    EXPECT_EQ(S_OK, params->SetParam(kParamSurroundMode, 0));
    LONG value = 0;
    EXPECT_EQ(S_OK, params->GetParam(kParamChannelCode, &value));
    EXPECT_EQ(2, value);
    // The two bit rate settings share one value: writing the MPEG one changes what the AC-3 one
    // reads.
    EXPECT_EQ(S_OK, params->SetParam(kParamMpegBitRate, 256000));
    EXPECT_EQ(S_OK, params->GetParam(kParamAc3BitRate, &value));
    EXPECT_EQ(256000, value);
    EXPECT_EQ(S_OK, params->GetParam(kParamReadOnly, &value));
    // The write of 1 was refused above, so this still reads 2.
    EXPECT_EQ(2, value);
}

TEST(AudioCodecHub, SavesItsSettingsAndRefusesAnotherVersion) {
    auto hub = NewHub();
    auto params = ParamsOf(hub.Get());
    params->SetParam(kParamSampleRate, 44100);
    params->SetParam(kParamWaveFormat, 146);
    params->SetParam(kParamSurroundMode, 2);
    ComPtr<IPersistStream> persist;
    ASSERT_EQ(S_OK, hub->QueryInterface(IPersistStream::kIid, persist.ReleaseAndGetVoidAddress()));
    // IsDirty answers S_OK for unsaved changes and S_FALSE for none, so a plain success test would
    // not tell them apart. Saving with TRUE clears the mark.
    EXPECT_EQ(S_OK, persist->IsDirty());
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ASSERT_EQ(S_OK, persist->Save(stream.Get(), TRUE));
    EXPECT_EQ(S_FALSE, persist->IsDirty());

    auto copy = NewHub();
    ComPtr<IPersistStream> copy_persist;
    copy->QueryInterface(IPersistStream::kIid, copy_persist.ReleaseAndGetVoidAddress());
    LARGE_INTEGER zero{};
    // Saving leaves the stream position after the data, so it has to go back to the start before
    // loading.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(S_OK, copy_persist->Load(stream.Get()));
    LONG value = 0;
    auto copy_params = ParamsOf(copy.Get());
    copy_params->GetParam(kParamSampleRate, &value);
    EXPECT_EQ(44100, value);
    copy_params->GetParam(kParamWaveFormat, &value);
    EXPECT_EQ(146, value);
    copy_params->GetParam(kParamSurroundMode, &value);
    EXPECT_EQ(2, value);

    // A state of version 2 is not this filter's.
    const uint8_t old[] = {2, 0, 0, 0, 0, 0, 0, 0};
    ComPtr<IStream> old_stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &old_stream));
    old_stream->Write(old, sizeof old, nullptr);
    old_stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(E_FAIL, copy_persist->Load(old_stream.Get()));
}

// A 2048-byte pack: the pack header, then one PES packet of `id` whose header announces the given
// lengths, with the payload bytes counting up from 0.
std::vector<uint8_t> Pack(uint8_t id, int packet_length, int header_data_length, std::vector<uint8_t> lead = {}) {
    std::vector<uint8_t> pack(2048, 0xFF);
    const uint8_t pack_header[14] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};
    std::memcpy(pack.data(), pack_header, 14);
    uint8_t* pes = pack.data() + 14;
    pes[0] = 0, pes[1] = 0, pes[2] = 1, pes[3] = id;
    // The length is stored high byte first and counts what follows it: 3 bytes of flags and header
    // length, the header data, and the payload.
    pes[4] = uint8_t(packet_length >> 8), pes[5] = uint8_t(packet_length);
    pes[6] = 0x81, pes[7] = 0x80, pes[8] = uint8_t(header_data_length);
    // The payload starts 14 + 9 + header length bytes into the pack, at byte 28 for the usual 5.
    uint8_t* payload = pes + 9 + header_data_length;
    for (size_t i = 0; i < lead.size(); ++i) payload[i] = lead[i];
    // Counts on from the lead bytes to the end of the pack, whatever packet length was announced,
    // and wraps after 255. The changing values show up a payload cut at the wrong place.
    for (int i = int(lead.size()); payload + i < pack.data() + 2048; ++i) payload[i] = uint8_t(i);
    return pack;
}

TEST(DvdPackCutting, HandsOnThePayloadOfTheFirstPacketWithinThePack) {
    struct Case {
        const char* what;
        std::vector<uint8_t> pack;
        bool taken;
        long skip;    // payload bytes from the PES payload start
        long length;  // bytes handed on
    };
    // The packet length that reaches exactly to the end of the pack: 2028 bytes.
    const long whole = 2048 - 14 - 6;
    // With a 5-byte header the payload is 2028 - 3 - 5 = 2020 bytes. AC-3 loses its 4-byte
    // sub-stream header and keeps 2016, while LPCM keeps all of it because the header is needed
    // for decoding. The last two cases are refused because 3000 passes the pack's end and 3 + 40
    // passes the packet's 20.
    const Case cases[] = {
        {"mpeg audio", Pack(0xC0, whole, 5), true, 0, whole - 3 - 5},
        {"ac-3 sub-stream", Pack(0xBD, whole, 5, {0x80, 1, 0, 1}), true, 4, whole - 3 - 5 - 4},
        {"lpcm keeps its header", Pack(0xBD, whole, 5, {0xA0, 1, 0, 1, 0, 0x01, 0x80}), true, 0, whole - 3 - 5},
        {"short packet", Pack(0xC0, 100, 5), true, 0, 100 - 3 - 5},
        {"second audio stream", Pack(0xC1, whole, 5), false, 0, 0},
        {"packet longer than the pack", Pack(0xC0, 3000, 5), false, 0, 0},
        {"header longer than the packet", Pack(0xC0, 20, 40), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BYTE* payload = nullptr;
        long length = 0;
        EXPECT_EQ(c.taken, CutDvdPack(c.pack.data(), long(c.pack.size()), &payload, &length));
        // The payload and length have no meaning after a refusal, so they are compared only for
        // packs that were taken.
        if (!c.taken) continue;
        EXPECT_EQ(c.pack.data() + 14 + 9 + 5 + c.skip, payload);
        EXPECT_EQ(c.length, length);
    }
    auto short_pack = Pack(0xC0, whole, 5);
    // One byte short of 2048 is enough for the pack to be refused.
    short_pack.pop_back();
    const BYTE* payload = nullptr;
    long length = 0;
    EXPECT_FALSE(CutDvdPack(short_pack.data(), long(short_pack.size()), &payload, &length));
}

CMediaType LpcmPackType() {
    WAVEFORMATEX w{};
    w.wFormatTag = 0;
    w.nChannels = 2;
    w.nSamplesPerSec = 48000;
    w.wBitsPerSample = 16;
    w.nBlockAlign = 4;
    w.nAvgBytesPerSec = 192000;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_DVD_ENCRYPTED_PACK);
    mt.SetSubtype(&MEDIASUBTYPE_DVD_LPCM_AUDIO);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetFormat(reinterpret_cast<const BYTE*>(&w), sizeof w);
    return mt;
}

// Three packs of 16-bit stereo LPCM whose first access unit lies `pointer` bytes on. The bytes
// before it end the previous packet's frame, and a pointer past the packet cannot reach beyond it.
TEST(AudioCodecHub, UnpacksDvdLpcmWithinEachPacket) {
    const long whole = 2048 - 14 - 6;
    const long payload = whole - 3 - 5;          // after the PES header
    // Of the 2020 payload bytes 7 are the LPCM header. The other 2013 hold 251 whole groups of 8
    // bytes, 2008 in all, and the last 5 are left over.
    const long groups = (payload - 7) / 8;       // two stereo frames each
    for (const int pointer : {4, 0xFFFF}) {
        SCOPED_TRACE(pointer);
        const auto pack = Pack(0xBD, whole, 5, {0xA0, 1, uint8_t(pointer >> 8), uint8_t(pointer), 0, 0x01, 0x80});
        std::vector<uint8_t> expected;
        const uint8_t* data = pack.data() + 14 + 9 + 5 + 7;
        for (long i = 0; i < groups * 8; i += 2) {
            // DVD LPCM stores the high byte first and PCM output the low byte, so each pair is
            // swapped.
            expected.push_back(data[i + 1]);
            expected.push_back(data[i]);
        }
        std::vector<Chunk> chunks;
        for (int i = 0; i < 3; ++i) chunks.push_back({pack, REFERENCE_TIME(i) * 100000});
        auto hub = NewHub();
        const Outcome outcome = mpeg::test::RunThrough(hub.Get(), LpcmPackType(), chunks, MEDIATYPE_Audio);
        ASSERT_TRUE(outcome.completed);
        const auto pcm = Joined(outcome);
        // The whole packet is the tail of a frame: the first one has no frame before it.
        const size_t packets = pointer == 4 ? 3 : 2;
        // Stops the test on a wrong size, because the comparison below reads as far as the
        // expected length from each offset.
        ASSERT_EQ(packets * expected.size(), pcm.size());
        for (size_t p = 0; p < packets; ++p)
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pcm.begin() + long(p * expected.size())));
    }
}

TEST(ChannelCodes, FollowCountsAndMasks) {
    EXPECT_EQ(135u, CodeFromChannels(6));
    EXPECT_EQ(5u, CodeFromChannels(4));
    // A channel count without a layout of its own falls back to code 1, mono.
    EXPECT_EQ(1u, CodeFromChannels(9));
    EXPECT_EQ(135u, CodeFromMask(0x3F));
    // Mask 0x33 is two front and two back speakers and gives code 6, while a bare count of 4 gives
    // code 5: the mask says where the channels sit, the count does not.
    EXPECT_EQ(6u, CodeFromMask(0x33));
    EXPECT_EQ(4u, CodeFromMask(0x103));
    EXPECT_EQ(0x3Fu, MaskOfCode(135));
    EXPECT_EQ(6, ChannelsOfCode(135));
    // An unknown code counts as one channel, so a caller does not get 0 to divide by.
    EXPECT_EQ(1, ChannelsOfCode(99));
}

}  // namespace
}  // namespace fw::audiohub
