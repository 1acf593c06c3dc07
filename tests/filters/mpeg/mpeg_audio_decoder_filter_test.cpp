// The layer I-III decoder filter in graphs: rendering MPEG audio files through the splitter, and
// fed directly, judged by an independent decoder.

#include "filters/mpeg/mpeg_audio_decoder_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "common/graph/mpeg_audio_splitter.h"
#include "common/interfaces/mpeg_codec.h"
#include "graph_fixtures.h"
#include "platform/multimedia/sound_renderer.h"
#include "platform/object/utf.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::mpeg {
namespace {

std::filesystem::path Fixture(const std::string& name) { return fw::test::ProcessHome().Root() / "mpaf" / name; }

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    return fw::test::ReadFileData(path);
}

// Encodes two seconds once and reuses the file by its name alone, so a name must keep the same
// rate, channels and codec wherever it is used.
std::filesystem::path Make(const std::string& name, int rate, int channels, const std::vector<std::string>& codec) {
    const auto path = Fixture(name);
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(path.parent_path());
        // The left channel has a steady tone and a rising one, the right a different steady tone,
        // so swapped or merged channels would show in the comparison.
        std::string source = "aevalsrc=0.3*sin(2*PI*440*t)+0.2*sin(2*PI*1500*t*t)|0.3*sin(2*PI*700*t):d=2:s=";
        source += std::to_string(rate);
        std::vector<std::string> argv{"ffmpeg", "-y", "-loglevel", "error", "-f",
                                      "lavfi", "-i", source,    "-ac",     std::to_string(channels)};
        argv.insert(argv.end(), codec.begin(), codec.end());
        argv.push_back(path.string());
        const auto result = fw::test::RunTool(argv);
        EXPECT_TRUE(result.ok()) << result.output;
    }
    return path;
}

// The independent decoder's output as stereo, a single channel on both sides.
std::vector<int16_t> FfmpegStereo(const std::filesystem::path& file, int channels) {
    const auto raw = Fixture(file.filename().string() + ".s16");
    std::vector<std::string> argv{"ffmpeg", "-y", "-loglevel", "error", "-i", file.string()};
    // The decoder filter gives two channels for mono input too, so the reference is widened by
    // copying its one channel to both sides at full level.
    if (channels == 1) argv.insert(argv.end(), {"-af", "pan=stereo|c0=c0|c1=c0"});
    argv.insert(argv.end(), {"-f", "s16le", raw.string()});
    EXPECT_TRUE(fw::test::RunTool(argv).ok());
    const auto bytes = ReadAll(raw);
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

// Takes only PCM, so that rendering must go through a decoder to reach it.
class PcmRecorder : public test::RecordingRenderer {
public:
    PcmRecorder() : RecordingRenderer(MEDIATYPE_Audio) {}
    // The subtype is checked here and the major type by the base class, so compressed audio cannot
    // be connected to the recorder directly.
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt->subtype == MEDIASUBTYPE_PCM ? RecordingRenderer::CheckMediaType(mt) : E_FAIL;
    }
};

// Adds the sound renderer, the splitter and the decoder to the basic modules, so that rendering a
// file can find a whole chain by itself.
void RegisterAll() {
    test::RegisterModules();
    RegisterModule(MultimediaModule());
    RegisterModule(MpegAudioSplitterModule());
    RegisterModule(MpegAudioDecoderModule());
}

std::vector<CLSID> FilterClasses(IGraphBuilder* graph) {
    std::vector<CLSID> classes;
    ComPtr<IEnumFilters> filters;
    graph->EnumFilters(&filters);
    // The enumerator hands out an owned reference with each filter, hence the Release in the loop.
    // The count may be null because one filter is requested at a time.
    IBaseFilter* filter = nullptr;
    while (filters && filters->Next(1, &filter, nullptr) == S_OK) {
        CLSID clsid{};
        filter->GetClassID(&clsid);
        classes.push_back(clsid);
        filter->Release();
    }
    return classes;
}

TEST(MpegAudioDecoderFilter, RendersMpegAudioFilesToTheSoundRendererAsAnIndependentDecoderDoes) {
    RegisterAll();
    const std::vector<std::string> lame = {"-c:a", "libmp3lame", "-write_xing", "0"};
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = lame;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const struct {
        const char* name;
        int rate, channels;
        std::vector<std::string> codec;
    } cases[] = {
        {"joint44.mp3", 44100, 2, with({"-b:a", "160k"})},
        {"stereo48.mp3", 48000, 2, with({"-b:a", "128k", "-joint_stereo", "0"})},
        {"mono22.mp3", 22050, 1, with({"-b:a", "48k"})},
        {"vbr48.mp3", 48000, 2, with({"-q:a", "4"})},
        {"layer2.mp2", 44100, 2, {"-c:a", "mp2", "-b:a", "192k"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = Make(c.name, c.rate, c.channels, c.codec);
        const std::u16string path = Utf8ToUtf16(file.string());
        {
            // Nothing in the graph: the file's own chain ends in the sound renderer.
            ComPtr<IGraphBuilder> graph = test::NewGraph();
            ASSERT_EQ(graph->RenderFile(path.c_str(), nullptr), S_OK);
            const auto classes = FilterClasses(graph.Get());
            // The chain is checked by class, so a file that reached the sound renderer through
            // some other decoder would fail.
            for (const CLSID& expected : {CLSID_AsyncReader, CLSID_MPEG1Splitter, CLSID_MP3Decoder, CLSID_DSoundRender}) {
                EXPECT_NE(std::find(classes.begin(), classes.end(), expected), classes.end()) << GuidToString(expected);
            }
            EXPECT_TRUE(test::RunToCompletion(graph.Get()));
        }
        ComPtr<IGraphBuilder> graph = test::NewGraph();
        // The recorder is added before the file is rendered, because the graph tries filters it
        // already holds before it brings in a renderer of its own.
        ComPtr<PcmRecorder> recorder(new PcmRecorder);
        graph->AddFilter(recorder.Get(), u"recorder");
        ASSERT_EQ(graph->RenderFile(path.c_str(), nullptr), S_OK);
        ASSERT_TRUE(test::RunToCompletion(graph.Get()));
        const auto samples = recorder->Samples();
        ASSERT_FALSE(samples.empty());
        const auto types = recorder->Types();
        ASSERT_FALSE(types.empty());
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(types.at(0).Format());
        EXPECT_EQ(wave->nSamplesPerSec, static_cast<DWORD>(c.rate));
        // Holds for the mono file as well: the output type has two channels whatever the source
        // has.
        EXPECT_EQ(wave->nChannels, 2);
        std::vector<int16_t> pcm;
        REFERENCE_TIME expected_start = 0;
        int64_t frames = 0;
        for (const auto& s : samples) {
            EXPECT_EQ(s.start, expected_start);
            frames += static_cast<int64_t>(s.bytes.size() / 4);
            // The time comes from the total count of frames, so rounding does not build up. At
            // 44100 Hz three MPEG frames of 1152 end at 783673, whereas three times the rounded
            // length of 261224 would give 783672.
            expected_start = static_cast<REFERENCE_TIME>(static_cast<double>(frames * 10000000) / c.rate);
            EXPECT_EQ(s.stop, expected_start);
            const auto* p = reinterpret_cast<const int16_t*>(s.bytes.data());
            pcm.insert(pcm.end(), p, p + s.bytes.size() / 2);
        }
        const auto reference = FfmpegStereo(file, c.channels);
        // The sizes must match before the samples are compared, because the loop indexes both by
        // the length of the first.
        ASSERT_EQ(pcm.size(), reference.size());
        int worst = 0;
        for (size_t i = 0; i < pcm.size(); ++i) worst = std::max(worst, std::abs(pcm[i] - reference[i]));
        EXPECT_LE(worst, 2);
    }
}

TEST(MpegAudioDecoderFilter, RegistersWithItsMeritAndTwoAudioPins) {
    RegisterAll();
    ASSERT_EQ(RegisterMpegAudioDecoder(), S_OK);
    bool found = false;
    for (const auto& record : graph::FilterRecords(CLSID_LegacyAmFilterCategory)) {
        // The category lists other filters too, so the record is found by its class ID.
        if (record.clsid != CLSID_TalverneMpaLayer3Decoder) continue;
        found = true;
        EXPECT_EQ(record.name, u"Talverne MPEG Layer 1-3 Audio Decoder");
        EXPECT_EQ(record.merit, 0x400000u);
        ASSERT_EQ(record.pins.size(), 2u);
        for (const auto& pin : record.pins) {
            ASSERT_EQ(pin.types.size(), 1u);
            EXPECT_EQ(pin.types[0].first, MEDIATYPE_Audio);
            // GUID_NULL as the subtype is a wildcard: the pin is registered for audio in general.
            EXPECT_EQ(pin.types[0].second, GUID_NULL);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(UnregisterMpegAudioDecoder(), S_OK);
    // The other face answers and does nothing.
    auto filter = test::NewFilter(CLSID_TalverneMpaLayer3Decoder);
    ComPtr<IMpegAudioDecoderHooks> hooks;
    ASSERT_EQ(filter->QueryInterface(IMpegAudioDecoderHooks::kIid, hooks.ReleaseAndGetVoidAddress()), S_OK);
    LONG value = 0;
    EXPECT_EQ(hooks->Notify(1, 2, nullptr), S_OK);
    EXPECT_EQ(hooks->Query(1, &value, nullptr), S_OK);
}

// The rate is what the container claims; the frames may say otherwise, and the tests below use
// that difference.
CMediaType MpegInput(DWORD declared_rate) {
    MPEG1WAVEFORMAT format{};
    format.wfx.wFormatTag = 0x50;
    format.wfx.nChannels = 2;
    format.wfx.nSamplesPerSec = declared_rate;
    // The 22 bytes are the part of MPEG1WAVEFORMAT that follows its WAVEFORMATEX.
    format.wfx.cbSize = 22;
    format.fwHeadLayer = 2;
    CMediaType mt;
    mt.InitMediaType();
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG1AudioPayload);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetFormat(reinterpret_cast<BYTE*>(&format), sizeof format);
    return mt;
}

// Counts frames with a bare core: one call takes the whole stream, and empty calls then drain it.
// This gives the filter tests a count that is free of graph, samples and times.
size_t FramesOf(const std::vector<uint8_t>& stream) {
    MpegAudioDecodingCore core;
    std::vector<uint8_t> pcm(MpegAudioDecodingCore::kMinOutputBytes);
    size_t frames = 0, written = 0;
    if (core.Decode(stream.data(), stream.size(), pcm.data(), pcm.size(), &written) == 0) ++frames;
    while (core.Decode(nullptr, 0, pcm.data(), pcm.size(), &written) == 0) ++frames;
    return frames;
}

TEST(MpegAudioDecoderFilter, StampsFramesFromTheDeclaredRateAndRestartsAtADiscontinuity) {
    RegisterAll();
    const auto stream = ReadAll(Make("stamps.mp2", 44100, 2, {"-c:a", "mp2", "-b:a", "192k"}));
    const size_t frames = FramesOf(stream);
    // A frame has 1152 samples, so in 100 ns units it lasts 261224 at 44100 Hz and 240000 at 48000
    // Hz. The second case declares a rate that the frames do not have and expects the times to
    // follow the declaration.
    const struct {
        const char* name;
        DWORD declared;
        REFERENCE_TIME frame_length;
    } cases[] = {{"as the frames say", 44100, 261224}, {"declared 48000", 48000, 240000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto chunks = test::Chunks(stream, 5000);
        // Just two chunks carry a time, this one and the restart. The times of the frames between
        // them have to come from the decoder's own count.
        chunks[0].start = 1000000;
        const size_t restart = chunks.size() / 2;
        // Five seconds is well beyond anything a two-second stream started at 0.1 seconds could
        // reach, so the restart is clearly a jump.
        chunks[restart].start = 50000000;
        chunks[restart].discontinuity = true;
        auto filter = test::NewFilter(CLSID_TalverneMpaLayer3Decoder);
        const auto outcome = test::RunThrough(filter.Get(), MpegInput(c.declared), chunks, MEDIATYPE_Audio);
        ASSERT_TRUE(outcome.completed);
        ASSERT_FALSE(outcome.types.empty());
        // The output type repeats the declared rate, even where the frames were encoded at 44100
        // Hz.
        EXPECT_EQ(reinterpret_cast<const WAVEFORMATEX*>(outcome.types[0].Format())->nSamplesPerSec, c.declared);
        ASSERT_GT(outcome.samples.size(), 4u);
        EXPECT_EQ(outcome.samples[0].start, 1000000);
        EXPECT_EQ(outcome.samples[0].stop - outcome.samples[0].start, c.frame_length);
        size_t jumps = 0;
        for (size_t i = 0; i < outcome.samples.size(); ++i) {
            const auto& sample = outcome.samples[i];
            EXPECT_EQ(sample.bytes.size(), 4608u);
            // The first sample is left out because it may carry the flag simply for being the
            // first. Past it, a flagged sample must start at the new time, and an unflagged one
            // where its predecessor stopped.
            if (sample.discontinuity && i > 0) {
                ++jumps;
                EXPECT_EQ(sample.start, 50000000);
            } else if (i > 0) {
                EXPECT_EQ(sample.start, outcome.samples[i - 1].stop);
            }
        }
        EXPECT_EQ(jumps, 1u);
        // The reset drops what was buffered before the discontinuity, but nothing after it.
        EXPECT_LT(outcome.samples.size(), frames);
    }
}

// A live stream is connected with an assumed rate, and its first frames carry the rate they have:
// the decoder decodes at that rate and hands it on.
TEST(MpegAudioDecoderFilter, TakesTheRateThatArrivesWithTheStream) {
    RegisterAll();
    const auto stream = ReadAll(Make("live.mp2", 48000, 2, {"-c:a", "mp2", "-b:a", "224k"}));
    auto chunks = test::Chunks(stream, 5000);
    const CMediaType actual = MpegInput(48000);
    chunks[0].start = 0;
    // The chunk keeps the address of a local variable, which lives until the run is over.
    chunks[0].type = &actual;
    auto filter = test::NewFilter(CLSID_TalverneMpaLayer3Decoder);
    // The graph is connected at 44100 Hz although the stream is 48000 Hz, so the right rate can
    // come only with the first sample.
    const auto outcome = test::RunThrough(filter.Get(), MpegInput(44100), chunks, MEDIATYPE_Audio);
    ASSERT_TRUE(outcome.completed);
    ASSERT_GT(outcome.samples.size(), 4u);
    // The last sample leads to the type in force when it was delivered, by which time the change
    // must have gone through.
    const CMediaType& delivered = outcome.types[size_t(outcome.samples.back().type_index)];
    EXPECT_EQ(reinterpret_cast<const WAVEFORMATEX*>(delivered.Format())->nSamplesPerSec, 48000u);
    EXPECT_EQ(outcome.samples.back().stop - outcome.samples.back().start, 240000);
}

// A rate that changes in the middle of a stream: the frames of the old rate go out under the old
// type with their own lengths, those of the new rate under the new type, and the times run on
// from one to the next without a jump back or forth.
TEST(MpegAudioDecoderFilter, KeepsItsTimesRunningOnThroughARateThatChangesMidStream) {
    RegisterAll();
    const auto first = ReadAll(Make("first.mp2", 44100, 2, {"-c:a", "mp2", "-b:a", "224k"}));
    auto chunks = test::Chunks(first, 5000);
    auto later = test::Chunks(ReadAll(Make("second.mp2", 48000, 2, {"-c:a", "mp2", "-b:a", "224k"})), 5000);
    const CMediaType faster = MpegInput(48000);
    chunks[0].start = 0;
    // The first chunk of the second stream brings a type but neither a time nor a discontinuity,
    // so the decoder has to carry its own clock across the change.
    later[0].type = &faster;
    chunks.insert(chunks.end(), later.begin(), later.end());
    auto filter = test::NewFilter(CLSID_TalverneMpaLayer3Decoder);
    const auto outcome = test::RunThrough(filter.Get(), MpegInput(44100), chunks, MEDIATYPE_Audio);
    ASSERT_TRUE(outcome.completed);
    ASSERT_GT(outcome.samples.size(), 100u);
    size_t at_old_rate = 0;
    for (size_t i = 0; i < outcome.samples.size(); ++i) {
        const auto& sample = outcome.samples[i];
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(outcome.types[size_t(sample.type_index)].Format());
        if (wave->nSamplesPerSec == 44100) ++at_old_rate;
        // The length is worked out at the rate of the sample's own type: 4608 bytes are 1152
        // frames, about 261224.5 units at 44100 Hz and 240000 at 48000 Hz. The tolerance of one
        // unit covers rounding to whole units.
        const double length = double(sample.bytes.size() / 4) * 1e7 / wave->nSamplesPerSec;
        EXPECT_NEAR(double(sample.stop - sample.start), length, 1.0) << "sample " << i;
        if (i > 0) {
            EXPECT_NEAR(double(sample.start), double(outcome.samples[i - 1].stop), 1.0) << "sample " << i;
        }
    }
    // The old rate's frames but the last, which waits for the header after it to be decoded.
    EXPECT_GE(at_old_rate + 1, FramesOf(first));
    // Two seconds of each, give or take the frame that each file's end pads.
    EXPECT_NEAR(double(outcome.samples.back().stop), 40000000.0, 600000.0);
}

TEST(MpegAudioDecoderFilter, LosesNothingOfHugeSamplesJunkOrTheEnd) {
    RegisterAll();
    const auto stream = ReadAll(Make("whole.mp3", 48000, 2, {"-c:a", "libmp3lame", "-b:a", "256k", "-write_xing", "0",
                                                              "-id3v2_version", "0"}));
    const size_t frames = FramesOf(stream);
    // The filler byte 0x11 can never pass for the 0xFF that starts a header, so the decoder must
    // skip all 5000 bytes to find the first frame.
    std::vector<uint8_t> junk(5000 + stream.size(), 0x11);
    std::copy(stream.begin(), stream.end(), junk.begin() + 5000);
    // At 256 kbit/s and 48 kHz a frame has 768 bytes, so samples of 700 hold less than one. With
    // slices of 3000 the first sample is junk throughout, and the second turns into sound after
    // 2000 bytes.
    const struct {
        const char* name;
        std::vector<test::Chunk> chunks;
    } cases[] = {
        {"one sample larger than the ring", {{stream}}},
        {"junk longer than a slice first", test::Chunks(junk, 3000)},
        {"small samples", test::Chunks(stream, 700)},
    };
    // Keeps the first case meaningful: if the stream fitted into the ring, its single sample would
    // prove nothing about larger ones.
    ASSERT_GT(stream.size(), MpegAudioDecoderFilter::kRingBytes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto filter = test::NewFilter(CLSID_TalverneMpaLayer3Decoder);
        const auto outcome = test::RunThrough(filter.Get(), MpegInput(48000), c.chunks, MEDIATYPE_Audio);
        ASSERT_TRUE(outcome.completed);
        // The count comes from the clean stream, so it also covers the last frame, which has to
        // come out when the stream ends.
        EXPECT_EQ(outcome.samples.size(), frames);
    }
}

}  // namespace
}  // namespace fw::mpeg
