/*
 * Builds a real filter graph around the WAV writer, pushes PCM sound into it and judges the result
 * from outside, by the file on disk and the graph's events. The fixture prepares the settings, the
 * modules and a graph without a clock. Its helper creates the writer's filters, connects a feeder,
 * runs the graph, sends one block, ends the stream and stops. The disk-full test repeats that
 * sequence by hand, because it needs a fresh graph per limit and reads the events afterwards.
 */
#include "app/export/wav_file_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/settings.h"
#include "app/model/movie_format.h"
#include "app/foundation/app_services.h"
#include "platform/system/registry.h"
#include "app/modules.h"
#include "components/wavewriter/wave_writer.h"
#include "support/audio_test_graph.h"
#include "support/file_size_limit.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

// What ffprobe says of a file's first audio stream.
struct Probed {
    std::string codec;
    int rate = 0;
    int channels = 0;
    double duration = 0;
};

// Reads ffprobe's key=value lines in whatever order they come. A failed run gives back the
// defaults, an empty codec and zeros, so the caller's expectations fail instead of the helper.
Probed Probe(const std::string& path) {
    const auto result = test::RunTool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                       "stream=codec_name,sample_rate,channels:format=duration", "-of",
                                       "default=noprint_wrappers=1", path});
    Probed probed;
    if (!result.ok()) return probed;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_name") probed.codec = value;
        if (key == "sample_rate") probed.rate = std::atoi(value.c_str());
        if (key == "channels") probed.channels = std::atoi(value.c_str());
        if (key == "duration") probed.duration = std::atof(value.c_str());
    }
    return probed;
}

class WavFileWriterTest : public testing::Test {
protected:
    void SetUp() override {
        FW_REQUIRE_FFMPEG();
        // Registered as at a first start, so that the audio compressors are listed.
        CloseRegistry();
        // The settings are loaded before they are published through the global pointer, and the
        // modules start last, from settings that are already filled.
        _settings.Load();
        SetSettings(&_settings);
        StartModules(_settings);
        ASSERT_TRUE(_graph.CoCreateInstance(0));
        ComPtr<IGraphBuilder> graph(_graph.Get());
        // Without a reference clock the graph does not hold samples back until their presentation
        // time, so a second of sound need not take a second to run.
        graph.As<IMediaFilter>()->SetSyncSource(nullptr);
    }

    // One second of a tone through the writer into `path`; false when the writer refused.
    bool Write(const std::string& path, const MovieFormat& format, int rate, int channels) {
        // The writer is given a pointer to the format, so the named copy is declared before it and
        // outlives it. The caller's format stays unchanged.
        MovieFormat named = format;
        named.SetName(path);
        WavFileWriter writer(&_graph, &named, nullptr);
        if (!writer.CreateFilters()) return false;
        // The size is one second of 16-bit sound, 48000 * 2 * 2 = 192000 bytes for 48 kHz stereo,
        // which equals the single block sent below.
        ComPtr<test::Feeder> feeder(new test::Feeder(test::PcmType(WORD(channels), 16, DWORD(rate)), rate * channels * 2));
        _graph.Get()->AddFilter(feeder.Get(), u"Feeder");
        if (!writer.ConnectPins(EPin(), EPin(feeder->Pin()), 0)) return false;
        _format_tag = writer.GetFormatTag();
        EXPECT_NE(writer.GetMediaSeeking(), nullptr);
        ComPtr<IGraphBuilder> graph(_graph.Get());
        auto control = graph.As<IMediaControl>();
        EXPECT_EQ(control->Run(), S_OK);
        std::vector<int16_t> samples(static_cast<size_t>(rate * channels));
        for (size_t i = 0; i < samples.size(); ++i) {
            // The division i / channels is done in integers, so the samples of one frame share a
            // phase: in stereo, samples 0 and 1 both belong to frame 0. The peak of 8000 fits
            // easily in 16 bits.
            samples[i] = int16_t(8000 * std::sin(double(i / channels) * 2 * M_PI * 440 / rate));
        }
        // Reference time counts units of 100 ns, so ten million of them make one second.
        const REFERENCE_TIME second = 10'000'000;
        EXPECT_EQ(feeder->Send(samples, 0, second), S_OK);
        feeder->EndOfStream();
        control->Stop();
        return true;
    }

    // Clears the global pointer while _settings still exists, since members are destroyed after
    // this body has run.
    ~WavFileWriterTest() override { SetSettings(nullptr); }

    test::TestHome _home;
    Settings _settings;
    EGraphBuilder _graph;
    // Filled by Write() once the pins are connected, so a test can still check it after the writer
    // is gone.
    WORD _format_tag = 0;
};

TEST_F(WavFileWriterTest, WritesTheFormatsRateAndChannelsAsPcm) {
    struct Case { int rate, channels; const char* compression; };
    // The last case names a compressor that does not exist and still expects plain PCM. The three
    // rates differ, which also keeps the file names apart.
    for (const auto& c : {Case{48000, 2, ""}, Case{22050, 1, ""}, Case{44100, 2, "No Such Codec"}}) {
        SCOPED_TRACE(c.rate);
        MovieFormat format;
        format.SetDefaults();
        format.SetVideoEnabled(false);
        format.SetAudioEnabled(true);
        format.SetPcm(c.rate, 16, c.channels);
        format.SetAudioCompression(c.compression);
        const std::string path = (_home.Root() / ("sound" + std::to_string(c.rate) + ".wav")).string();
        ASSERT_TRUE(Write(path, format, c.rate, c.channels));
        EXPECT_EQ(_format_tag, WAVE_FORMAT_PCM);
        const Probed probed = Probe(path);
        EXPECT_EQ(probed.codec, "pcm_s16le");
        EXPECT_EQ(probed.rate, c.rate);
        EXPECT_EQ(probed.channels, c.channels);
        EXPECT_NEAR(probed.duration, 1.0, 0.01);
        // The exact size allows a 44-byte header and the samples, with no further chunks: 48000 Hz
        // stereo gives 44 + 192000 = 192044 bytes.
        EXPECT_EQ(std::filesystem::file_size(path), 44u + uintmax_t(c.rate) * c.channels * 2);
    }
}

TEST_F(WavFileWriterTest, AChosenCompressorCodesTheSoundAtTheChosenRate) {
    MovieFormat format;
    format.SetDefaults();
    format.SetVideoEnabled(false);
    format.SetAudioEnabled(true);
    format.SetPcm(44100, 16, 2);
    format.SetAudioCompression("Talverne MPEG Layer-2 Audio Encoder");
    const std::string path = (_home.Root() / "layer2.wav").string();
    ASSERT_TRUE(Write(path, format, 44100, 2));
    const Probed probed = Probe(path);
    EXPECT_EQ(probed.codec, "mp2");
    EXPECT_EQ(probed.rate, 44100);
    EXPECT_EQ(probed.channels, 2);
    // Layer II codes blocks of 1152 samples, and 44100 samples are about 38.3 blocks. Rounding up
    // to 39 gives 1.019 s, which the 0.01 tolerance of the PCM test would reject.
    EXPECT_NEAR(probed.duration, 1.0, 0.05);
}

TEST_F(WavFileWriterTest, ASoundTheDiskCannotHoldEndsTheGraphWithAnErrorAndNoCompletion) {
    // A limit below the first sample fails its write; one above it fails only the final flush
    // of the buffered bytes and the sizes.
    for (const size_t limit : {size_t(16) << 10, size_t(1) << 10}) {
        SCOPED_TRACE(limit);
        // A new graph for each limit keeps events of the previous round out of this one's queue.
        EGraphBuilder graph;
        ASSERT_TRUE(graph.CoCreateInstance(0));
        ComPtr<IGraphBuilder> builder(graph.Get());
        builder.As<IMediaFilter>()->SetSyncSource(nullptr);
        MovieFormat format;
        format.SetDefaults();
        format.SetVideoEnabled(false);
        format.SetAudioEnabled(true);
        format.SetPcm(48000, 16, 2);
        format.SetName((_home.Root() / ("full" + std::to_string(limit) + ".wav")).string());
        WavFileWriter writer(&graph, &format, nullptr);
        ASSERT_TRUE(writer.CreateFilters());
        ComPtr<test::Feeder> feeder(new test::Feeder(test::PcmType(2, 16, 48000), 64 << 10));
        graph.Get()->AddFilter(feeder.Get(), u"Feeder");
        ASSERT_TRUE(writer.ConnectPins(EPin(), EPin(feeder->Pin()), 0));
        // Both blocks are larger than their limit: 16000 samples are 32000 bytes against 16384,
        // and 1000 samples are 2000 bytes against 1024.
        const std::vector<int16_t> samples(limit < (4 << 10) ? 1000 : 16000, 1000);
        {
            // The inner block keeps the limit object alive through run, data, end of stream and
            // stop, and ends before the events are read.
            test::FileSizeLimit full(limit);
            auto control = builder.As<IMediaControl>();
            ASSERT_EQ(control->Run(), S_OK);
            // The result of Send is left unchecked, as the test judges the failure by the events.
            // Multiplying first in 64 bits keeps the precision: 16000 samples at 96000 per second
            // end at 1666666 units.
            feeder->Send(samples, 0, 10'000'000 * REFERENCE_TIME(samples.size()) / 96000);
            feeder->EndOfStream();
            control->Stop();
        }
        bool aborted = false, completed = false;
        LONG code = 0;
        LONG_PTR first = 0, second = 0;
        auto events = builder.As<IMediaEvent>();
        // The zero timeout ends the loop as soon as the queue is empty.
        while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
            aborted |= code == EC_ERRORABORT;
            // A completion counts only when no abort has been seen up to that point, so the order
            // of the events matters.
            completed |= code == EC_COMPLETE && !aborted;
            events->FreeEventParams(code, first, second);
        }
        EXPECT_TRUE(aborted);
        EXPECT_FALSE(completed);
    }
}

TEST_F(WavFileWriterTest, RefusesAVideoPinAndAMissingAudioPin) {
    MovieFormat format;
    format.SetDefaults();
    format.SetName((_home.Root() / "x.wav").string());
    WavFileWriter writer(&_graph, &format, nullptr);
    ASSERT_TRUE(writer.CreateFilters());
    ComPtr<test::Feeder> feeder(new test::Feeder(test::PcmType(2, 16, 48000), 4096));
    // The first pin is the video input and the second the audio input. A valid audio pin does not
    // rescue the call when a video pin is given too.
    EXPECT_FALSE(writer.ConnectPins(EPin(feeder->Pin()), EPin(feeder->Pin()), 0));
    EXPECT_FALSE(writer.ConnectPins(EPin(), EPin(), 0));
    // Neither creating the filters nor the refused connections may leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(format.GetName()));
}

}  // namespace
}  // namespace fw
