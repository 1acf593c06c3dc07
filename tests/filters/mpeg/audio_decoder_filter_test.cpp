// The layer-1/2 audio decoder filter in graphs and through its stream transform, judged against
// ffmpeg's decode of streams that ffmpeg made.

#include "filters/mpeg/audio_decoder_filter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "common/codec/mpa_header.h"
#include "graph_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"
#include "video_stream_fixtures.h"

namespace fw::mpeg {
namespace {

using test::Chunk;
using test::RecordingRenderer;

// The tests take the expected number of frames from pcm: a layer-2 frame holds 1152 samples for
// each channel, so its stereo form is 2304 values and pcm.size() / 2304 counts frames.
struct AudioFixture {
    std::vector<uint8_t> stream;
    std::vector<int16_t> pcm;  // ffmpeg's decode, as stereo
};

// Mixes a sine with noise for 1.2 seconds, encodes the mix, then has the same tool decode the
// encoded file to raw 16-bit samples. codec_args goes in right after -b:a, so it must begin with a
// bit rate such as "192k". A failed run is only recorded by EXPECT, and the function still goes on
// to read the files.
AudioFixture MakeAudio(const std::string& name, int rate, int channels, const std::string& codec_args) {
    const auto folder = fw::test::ProcessHome().MakeFolder("audio-" + name);
    const auto stream = folder / (name + ".mp2");
    const auto pcm = folder / (name + ".s16");
    auto result = fw::test::RunTool({"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                                     "sine=frequency=440:duration=1.2:sample_rate=" + std::to_string(rate), "-f",
                                     "lavfi", "-i", "anoisesrc=d=1.2:a=0.2:r=" + std::to_string(rate), "-filter_complex",
                                     "amix=inputs=2", "-ac", std::to_string(channels), "-c:a", "mp2", "-b:a",
                                     codec_args, "-f", "mp2", stream.string()});
    EXPECT_TRUE(result.ok()) << result.output;
    result = fw::test::RunTool({"ffmpeg", "-nostdin", "-y", "-v", "error", "-i", stream.string(), "-f", "s16le",
                                pcm.string()});
    EXPECT_TRUE(result.ok()) << result.output;
    AudioFixture fixture;
    fixture.stream = test::ReadBytes(stream);
    const auto bytes = test::ReadBytes(pcm);
    // Halving the byte count drops an odd last byte, and the copy below uses the halved size, so
    // it stays inside both buffers. The file is little-endian and is copied as it is, which gives
    // the right values on a little-endian host.
    std::vector<int16_t> decoded(bytes.size() / 2);
    std::memcpy(decoded.data(), bytes.data(), decoded.size() * 2);
    // A mono decode goes on both sides here, so that no mixing of the tool's comes between.
    for (const int16_t sample : decoded) {
        fixture.pcm.push_back(sample);
        // Mono samples a, b become a, a, b, b, so the count of 2304 values per frame holds for
        // both channel counts.
        if (channels == 1) fixture.pcm.push_back(sample);
    }
    return fixture;
}

// Builds the input type from the stream's own header. ReadMpaHeader gets the addresses of local
// copies of pointer and length, so whatever it does to them leaves the caller's vector as it was.
CMediaType MpaType(const std::vector<uint8_t>& stream) {
    const uint8_t* data = stream.data();
    size_t length = stream.size();
    uint32_t word = 0;
    EXPECT_EQ(S_OK, ReadMpaHeader(&data, &length, &word));
    MPEG1WAVEFORMAT format{};
    EXPECT_EQ(S_OK, MpaHeaderToMpegFormat(word, &format));
    CMediaType type;
    type.SetType(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_MPEG1AudioPayload);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    // The format block is the whole MPEG1WAVEFORMAT, which starts with a WAVEFORMATEX, so it can
    // go under FORMAT_WaveFormatEx and still carry the MPEG fields behind it.
    type.SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof format);
    return type;
}

// Joins the payloads of at most count samples, starting at first; a first beyond the end gives an
// empty result.
std::vector<int16_t> PcmOf(const std::vector<RecordingRenderer::Seen>& samples, size_t first = 0,
                           size_t count = SIZE_MAX) {
    std::vector<int16_t> pcm;
    // The test is i - first < count because first + count can wrap: with first 46 and the default
    // SIZE_MAX the sum would be 45, and nothing would be copied.
    for (size_t i = first; i < samples.size() && i - first < count; ++i) {
        const size_t at = pcm.size();
        pcm.resize(at + samples[i].bytes.size() / 2);
        std::memcpy(pcm.data() + at, samples[i].bytes.data(), samples[i].bytes.size() / 2 * 2);
    }
    return pcm;
}

// A difference in length is recorded as a failure, but the common part is still compared, so the
// log also shows how far the samples are apart. The subtraction is done in int, where even 32767 -
// (-32768) = 65535 fits.
int LargestDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    EXPECT_EQ(a.size(), b.size());
    int largest = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

using test::Outcome;

Outcome DecodeInGraph(const CMediaType& input, std::vector<Chunk> chunks) {
    return test::RunThrough(test::NewFilter(CLSID_TalverneMpaDecoder).Get(), input, std::move(chunks), MEDIATYPE_Audio);
}

// Reads the rate straight from the format block, so the type must carry at least a WAVEFORMATEX.
DWORD RateOf(const CMediaType& type) { return reinterpret_cast<const WAVEFORMATEX*>(type.Format())->nSamplesPerSec; }

TEST(AudioDecoderFilter, DecodesLayerTwoInAGraphLikeFfmpegWithEveryFrameOnTime) {
    const struct {
        const char* name;
        int channels;
    } cases[] = {{"stereo", 2}, {"mono", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioFixture fixture = MakeAudio(c.name, 48000, c.channels, c.channels == 2 ? "192k" : "96k");
        // 1000 bytes is no multiple of the frame size (576 bytes for 192 kbit/s at 48 kHz, 288 for
        // 96), so frames lie across chunk borders and the filter has to put them together.
        auto chunks = test::Chunks(fixture.stream, 1000);
        // Only the first chunk is stamped here; the times checked below must come from counting
        // frames on from it.
        chunks.front().start = 0;
        const Outcome run = DecodeInGraph(MpaType(fixture.stream), chunks);
        ASSERT_TRUE(run.completed);
        const size_t frames = fixture.pcm.size() / (1152 * 2);
        // Every frame comes out, the last one at the end of the stream too.
        ASSERT_EQ(run.samples.size(), frames);
        for (size_t i = 0; i < run.samples.size(); ++i) {
            // 1152 samples on two sides at 2 bytes each make 4608 bytes, for mono input too.
            EXPECT_EQ(run.samples[i].bytes.size(), 4608u);
            // Times are in units of 100 ns: 1152 / 48000 s is 24 ms, or 240000 units, so frame 3
            // runs from 720000 to 960000. Start and stop are both exact, which leaves no gap
            // between frames.
            EXPECT_EQ(run.samples[i].start, REFERENCE_TIME(i) * 240000) << "frame " << i;
            EXPECT_EQ(run.samples[i].stop, REFERENCE_TIME(i + 1) * 240000) << "frame " << i;
        }
        const auto pcm = PcmOf(run.samples);
        // Two decoders may round differently, so values may be up to 2 steps of the 16-bit range
        // apart.
        EXPECT_LE(LargestDifference(pcm, fixture.pcm), 2);
        if (c.channels == 1) {
            for (size_t i = 0; i + 1 < pcm.size(); i += 2) ASSERT_EQ(pcm[i], pcm[i + 1]) << "sample " << i / 2;
        }
    }
}

TEST(AudioDecoderFilter, InputTimesReanchorTheFramesThatStartInTheirSamples) {
    const AudioFixture fixture = MakeAudio("anchored", 48000, 2, "192k");
    // A layer-2 frame takes 144 * bit rate / sample rate bytes, here 144 * 192000 / 48000 = 576.
    // The figure has to follow the "192k" and 48000 given above, or chunk i would no longer hold
    // exactly frame i.
    const uint32_t frame_bytes = 576;  // 192 kbit/s at 48 kHz
    std::vector<Chunk> chunks;
    // Frame-sized samples; the sixth is stamped 5 ms late, and frames go on from there.
    for (size_t at = 0, i = 0; at < fixture.stream.size(); at += frame_bytes, ++i) {
        // Keeps the last chunk inside the stream if its length is no multiple of 576.
        const size_t n = std::min<size_t>(frame_bytes, fixture.stream.size() - at);
        Chunk chunk{std::vector<uint8_t>(fixture.stream.begin() + long(at), fixture.stream.begin() + long(at + n))};
        if (i == 0) chunk.start = 0;
        if (i == 5) chunk.start = 5 * 240000 + 50000;
        chunks.push_back(std::move(chunk));
    }
    const Outcome run = DecodeInGraph(MpaType(fixture.stream), chunks);
    ASSERT_TRUE(run.completed);
    ASSERT_GT(run.samples.size(), 8u);
    // Frame 4 is still counted from 0 and starts at 960000. Frame 5 takes its sample's stamp,
    // 1250000, and frame 6 adds one frame length to that, 1490000.
    EXPECT_EQ(run.samples[4].start, 4 * 240000);
    EXPECT_EQ(run.samples[5].start, 5 * 240000 + 50000);
    EXPECT_EQ(run.samples[6].start, 6 * 240000 + 50000);
}

TEST(AudioDecoderFilter, ASampleRateChangeChangesTheRunningOutput) {
    const AudioFixture first = MakeAudio("at48", 48000, 2, "192k");
    const AudioFixture second = MakeAudio("at44", 44100, 2, "192k");
    std::vector<uint8_t> joined = first.stream;
    joined.insert(joined.end(), second.stream.begin(), second.stream.end());
    // The chunk size takes no account of where the two streams meet, so one chunk may hold the end
    // of the first and the start of the second.
    auto chunks = test::Chunks(joined, 1500);
    chunks.front().start = 0;
    const Outcome run = DecodeInGraph(MpaType(first.stream), chunks);
    ASSERT_TRUE(run.completed);
    const size_t first_frames = first.pcm.size() / 2304;
    const size_t second_frames = second.pcm.size() / 2304;
    ASSERT_EQ(run.samples.size(), first_frames + second_frames);
    // There is at least the type of the start and the one for the new rate. Only the first and
    // last are checked, so further types in between are allowed.
    ASSERT_GE(run.types.size(), 2u);
    EXPECT_EQ(RateOf(run.types.front()), 48000u);
    EXPECT_EQ(RateOf(run.types.back()), 44100u);
    EXPECT_LE(LargestDifference(PcmOf(run.samples, 0, first_frames), first.pcm), 2);
    // The reference for the second part was decoded by itself, so the filter's output after the
    // change must match a decode that had nothing before it.
    EXPECT_LE(LargestDifference(PcmOf(run.samples, first_frames), second.pcm), 2);
    EXPECT_TRUE(run.samples[first_frames].discontinuity);
    // Times go on across the change: the first 44.1 kHz frame starts where the last 48 kHz one stopped.
    EXPECT_EQ(run.samples[first_frames].start, run.samples[first_frames - 1].stop);
}

TEST(AudioDecoderFilter, TheStreamTransformDecodesWithoutAGraph) {
    const AudioFixture fixture = MakeAudio("transform", 44100, 2, "224k");
    ComPtr<tlvnSeqCD::IStreamTrans> transform;
    ASSERT_EQ(S_OK, CreateAudioDecoderFilter(nullptr, tlvnSeqCD::IStreamTrans::kIid, transform.ReleaseAndGetVoidAddress()));
    WAVEFORMATEX pcm{};
    LONG position = 0, length = LONG(fixture.stream.size());
    // position and length go on into the Process calls below without being reset, so decoding
    // continues from where ParseFormat leaves them.
    ASSERT_EQ(S_OK, transform->ParseFormat(fixture.stream.data(), &position, &length, &pcm, sizeof pcm, 0));
    EXPECT_EQ(pcm.nSamplesPerSec, 44100u);
    EXPECT_EQ(pcm.nChannels, 2);
    std::vector<int16_t> decoded;
    // Room for four frames of 4608 bytes, offered whole to each Process call.
    std::vector<uint8_t> out(4608 * 4);
    int64_t frames = 0;
    // The limit ends the test if the transform stops making progress; the normal way out is the
    // break below.
    for (int round = 0; round < 1000; ++round) {
        LONG written = 0;
        // Once the input is used up, null input pointers ask for what the transform still holds. A
        // call that writes nothing ends the loop only in this state, since with input left it may
        // just need more data.
        const bool ending = length == 0;
        const HRESULT hr = ending ? transform->Process(nullptr, nullptr, nullptr, out.data(), &written, LONG(out.size()), &frames)
                                  : transform->Process(fixture.stream.data(), &position, &length, out.data(), &written,
                                                       LONG(out.size()), &frames);
        ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
        const size_t at = decoded.size();
        decoded.resize(at + size_t(written) / 2);
        std::memcpy(decoded.data() + at, out.data(), size_t(written));
        if (ending && written == 0) break;
    }
    // The last call wrote nothing, yet frames must hold the total for the whole stream and not the
    // count of one call.
    EXPECT_EQ(frames, int64_t(fixture.pcm.size() / 2304));
    EXPECT_LE(LargestDifference(decoded, fixture.pcm), 2);
    EXPECT_EQ(S_OK, transform->Close());

    MPEG1WAVEFORMAT layer3{};
    // In field order: MPEG tag, 2 channels, 44100 Hz, 16000 bytes per second (128 kbit/s), block
    // size 1, no bit depth, and the 22 extra bytes that MPEG1WAVEFORMAT adds.
    layer3.wfx = {0x50, 2, 44100, 16000, 1, 0, 22};
    layer3.fwHeadLayer = 4;
    const WAVEFORMATEX stereo{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    // The output format is plain 16-bit stereo with matching sums (44100 * 4 = 176400), which
    // leaves the layer 3 input as the thing to refuse.
    EXPECT_EQ(E_INVALIDARG, transform->Init(&layer3, sizeof layer3, &stereo, sizeof stereo, 0));
}

TEST(AudioDecoderFilter, DamagedAndForeignInputNeverStopsTheStream) {
    const AudioFixture fixture = MakeAudio("damage", 48000, 2, "192k");
    std::vector<uint8_t> damaged = fixture.stream;
    // Changes about six bytes in each 576-byte frame and leaves the first 100 bytes whole. The
    // mask varies with the position: at 100 it is 0xA5 + 100 = 265, which is cut to 9.
    for (size_t at = 100; at < damaged.size(); at += 97) damaged[at] ^= uint8_t(0xA5 + at);
    std::vector<uint8_t> foreign(50000);
    // The filling is computed rather than random, so a failure can be repeated.
    for (size_t i = 0; i < foreign.size(); ++i) foreign[i] = uint8_t((i * 2654435761u) >> 11);
    const size_t frames = fixture.pcm.size() / 2304;
    for (const auto* bytes : {&damaged, &foreign}) {
        // The input type comes from the intact stream in both rounds, so the connection is made
        // with a good format and only the data is bad.
        const Outcome run = DecodeInGraph(MpaType(fixture.stream), test::Chunks(*bytes, 777));
        EXPECT_TRUE(run.completed);
        EXPECT_LE(run.samples.size(), frames + 1);
        for (const auto& seen : run.samples) EXPECT_EQ(seen.bytes.size(), 4608u);
        if (bytes == &damaged) {
            // Only the damaged stream has to give output, more than half its frames. The foreign
            // bytes may give none, and then the size check above has nothing to look at.
            EXPECT_GT(run.samples.size(), frames / 2);
        }
    }
}

TEST(AudioDecoderFilter, ChannelSelectionIsItsOnlySettingAndIsKept) {
    ComPtr<IGetSetParam> params;
    ASSERT_EQ(S_OK, CreateAudioDecoderFilter(nullptr, IGetSetParam::kIid, params.ReleaseAndGetVoidAddress()));
    // Starts at a value that is not expected, so the 0 below must have been written by GetParam.
    LONG value = -1;
    EXPECT_EQ(S_OK, params->GetParam(Cmd_MpaChannelSelect, &value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(E_INVALIDARG, params->SetParam(Cmd_MpaChannelSelect, 3));
    EXPECT_EQ(E_INVALIDARG, params->SetParam(1, 1));
    EXPECT_EQ(E_INVALIDARG, params->GetParam(1, &value));
    EXPECT_EQ(E_POINTER, params->GetParam(Cmd_MpaChannelSelect, nullptr));
    ASSERT_EQ(S_OK, params->SetParam(Cmd_MpaChannelSelect, 2));
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ASSERT_EQ(S_OK, params.As<IPersistStream>()->Save(stream.Get(), TRUE));
    ComPtr<IGetSetParam> other;
    ASSERT_EQ(S_OK, CreateAudioDecoderFilter(nullptr, IGetSetParam::kIid, other.ReleaseAndGetVoidAddress()));
    LARGE_INTEGER zero{};
    // Save leaves the stream position behind the written data and Load reads from the current
    // position, so without going back to the start it would find nothing.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(S_OK, other.As<IPersistStream>()->Load(stream.Get()));
    EXPECT_EQ(S_OK, other->GetParam(Cmd_MpaChannelSelect, &value));
    // value was last 0, and a new filter also starts at 0, so the 2 can only have come through the
    // stream.
    EXPECT_EQ(value, 2);
}

}  // namespace
}  // namespace fw::mpeg
