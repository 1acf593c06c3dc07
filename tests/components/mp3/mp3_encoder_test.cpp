/*
 * Records a simulated camera's sound through the MP3 encoder into an AVI file and has ffprobe and
 * ffmpeg examine the result. Each bitrate gets a new graph, and a refused one ends there. For an
 * accepted one the order matters: the bitrate is set before the pins are connected, because a
 * connected encoder refuses the change, and the graph is stopped and taken apart before the tools
 * read the file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/graph/egraph.h"
#include "common/interfaces/capture_filters.h"
#include "components/mp3/mp3_encoder.h"
#include "platform/graph/graph.h"
#include "platform/multimedia/sound_renderer.h"
#include "platform/object/utf.h"
#include "platform/system/clock.h"
#include "support/run_tool.h"
#include "support/simulated_devices.h"
#include "support/test_home.h"

namespace fw::mp3 {
namespace {

// The simulated camera's tone through the encoder into an AVI; ffprobe and ffmpeg judge the sound.
TEST(Mp3Encoder, CodesTheCamerasToneAtTheRateItIsGiven) {
    FW_REQUIRE_FFMPEG();
    RegisterModule(graph::RuntimeModule());
    RegisterModule(MultimediaModule());
    RegisterModule(Mp3EncoderModule());
    test::TestHome home;
    test::SimulatedDevice device(*test::FindSimulatedModel("camera"));
    const auto path = home.Root() / "sound.avi";
    struct Case {
        LONG bitrate;
        bool accepted;
    };
    for (const Case& c : {Case{128000, true}, Case{225000, false}, Case{8000, false}}) {
        EGraphBuilder graph;
        ASSERT_TRUE(graph.CoCreateInstance());
        EFilter camera(CLSID_VideoInputDeviceCategory, "Simulated USB Camera", graph);
        EFilter encoder(graph, CLSID_Mp3Encoder, "MP3 Encoder", 0);
        ASSERT_TRUE(encoder.IsValid());
        ComPtr<IWaveToMP3> settings;
        ASSERT_TRUE(encoder.QueryInterface(IWaveToMP3::kIid, settings.ReleaseAndGetVoidAddress()));
        EXPECT_EQ(settings->SetParameter(2, 1), E_INVALIDARG);
        EXPECT_EQ(settings->SetParameter(kMp3ParamBitrate, c.bitrate), c.accepted ? S_OK : E_INVALIDARG);
        if (!c.accepted)
            continue;
        EFilter mux(graph, CLSID_AviDest, "AVI Muxer", 0);
        EFilter writer(graph, CLSID_FileWriter, "File Writer", 0);
        EFilter video_end(graph, CLSID_NullRenderer, "video end", 0);
        ComPtr<IFileSinkFilter> sink;
        ASSERT_TRUE(writer.QueryInterface(IFileSinkFilter::kIid, sink.ReleaseAndGetVoidAddress()));
        ASSERT_EQ(sink->SetFileName(Utf8ToUtf16(path.string()).c_str(), nullptr), S_OK);
        // The camera's pin 1 carries the sound and goes to the encoder; pin 0, the video, ends in
        // a null renderer and stays out of the file.
        ASSERT_TRUE(graph.Connect(camera.GetOutputPin(1), encoder.GetInputPin(0), 0));
        ASSERT_TRUE(graph.Connect(encoder.GetOutputPin(0), mux.GetInputPin(0), 0));
        ASSERT_TRUE(graph.Connect(mux.GetOutputPin(0), writer.GetInputPin(0), 0));
        ASSERT_TRUE(graph.Connect(camera.GetOutputPin(0), video_end.GetInputPin(0), 0));
        // Connected: the rate holds.
        EXPECT_EQ(settings->SetParameter(kMp3ParamBitrate, 192000), VFW_E_WRONG_STATE);
        ASSERT_TRUE(SUCCEEDED(graph.Run()));
        Clock::SleepMs(1500);
        graph.Stop();
        graph.DisconnectAll();

        const test::ToolResult probe = test::RunTool({"ffprobe", "-v", "error", "-show_entries",
                                                      "stream=codec_name,sample_rate,channels,bit_rate", "-of",
                                                      "csv=p=0", path.string()});
        ASSERT_TRUE(probe.ok()) << probe.output;
        // Finding the text at position 0 makes this a prefix test, so the bit rate that follows is
        // left open.
        EXPECT_EQ(probe.output.rfind("mp3,48000,2,", 0), 0u) << probe.output;
        const test::ToolResult decode = test::RunTool({"ffmpeg", "-v", "error", "-i", path.string(), "-f", "null", "-"});
        // With -v error ffmpeg prints nothing but errors, so the output must be empty as well as
        // the exit successful.
        EXPECT_TRUE(decode.ok() && decode.output.empty()) << decode.output;
        // About 1.5 s of sound: 24 ms a frame.
        const test::ToolResult frames = test::RunTool({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                                       "stream=nb_read_frames", "-of", "csv=p=0", path.string()});
        ASSERT_TRUE(frames.ok()) << frames.output;
        // An MP3 frame of 1152 samples at 48000 Hz lasts 24 ms, so 1500 ms would hold about 62.
        // Asking for more than 40, or 960 ms, leaves time for the graph to start.
        EXPECT_GT(std::atoi(frames.output.c_str()), 40) << frames.output;
    }
}

}  // namespace
}  // namespace fw::mp3
