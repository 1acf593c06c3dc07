// The writers of streaming-media (ASF), RealMedia and MPEG-4 files, each in a graph of its own fed
// with a second of pictures and sound, and the files judged by ffprobe.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../model/model_fixture.h"
#include "app/export/mpg4_file_writer.h"
#include "app/model/assets/asset.h"
#include "app/export/realmedia_conformer.h"
#include "app/export/rm_file_writer.h"
#include "app/export/wm_profiles.h"
#include "app/export/wmf_file_writer.h"
#include "app/model/movie_format.h"
#include "app/model/track_info.h"
#include "app/modules.h"
#include "support/audio_test_graph.h"
#include "support/run_tool.h"

namespace fw {
namespace {

constexpr int kWidth = 160, kHeight = 120;
// Times are in units of 100 ns, so a picture lasts 40 ms and kFrames of them make one second.
constexpr REFERENCE_TIME kFrame = 400000;
constexpr int kFrames = 25;

// Describes uncompressed 32-bit pictures at 25 a second. Four bytes a pixel keep each row a
// multiple of four bytes, so no padding enters the size: 160 x 120 gives 76800 bytes.
CMediaType VideoType(int width, int height) {
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_RGB32);
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    *info = VIDEOINFOHEADER{};
    info->AvgTimePerFrame = kFrame;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    info->bmiHeader.biSizeImage = DWORD(width * height * 4);
    mt.SetSampleSize(info->bmiHeader.biSizeImage);
    return mt;
}

// ffprobe's words on a file: each stream's and the format's entries, the chapters' titles.
struct Probed {
    // Indexed by ffprobe's stream number; each map goes from an entry's name to its value without
    // quotes.
    std::vector<std::map<std::string, std::string>> streams;
    std::map<std::string, std::string> tags;
    std::vector<std::string> chapters;
    // Filled apart from the titles, so the two lists match by index only when each chapter has a
    // title.
    std::vector<double> chapter_starts;
    // Tells a file that ffprobe could not read from one that merely lacks streams or tags.
    bool ok = false;

    // Returns the first stream of the type, or null. The pointer leads into streams and is valid
    // only as long as this object.
    const std::map<std::string, std::string>* Stream(const std::string& type) const {
        for (const auto& s : streams)
            if (s.count("codec_type") && s.at("codec_type") == type) return &s;
        return nullptr;
    }
};

Probed Probe(const std::string& path) {
    Probed probed;
    const auto result = test::RunTool({"ffprobe", "-v", "error", "-show_streams", "-show_chapters", "-show_format",
                                       "-of", "flat", path});
    if (!result.ok()) return probed;
    probed.ok = true;
    std::istringstream lines(result.output);
    // In the flat form each line is a dotted path, an equals sign and a value, with text in
    // quotes.
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        // Only the outer quotes go; escapes inside the text stay as ffprobe wrote them.
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        if (key.rfind("streams.stream.", 0) == 0) {
            // The prefix is 15 characters long and stoul stops at the next dot.
            // "streams.stream.1.width" gives index 1 and the name "width".
            const size_t index = std::stoul(key.substr(15));
            if (probed.streams.size() <= index) probed.streams.resize(index + 1);
            probed.streams[index][key.substr(key.find('.', 15) + 1)] = value;
        } else if (key.rfind("format.tags.", 0) == 0) {
            probed.tags[key.substr(12)] = value;
        } else if (key.rfind("chapters.chapter.", 0) == 0) {
            if (key.find(".tags.title") != std::string::npos) probed.chapters.push_back(value);
            // Compares the whole ending, so that the plain ".start" entry, which is not in
            // seconds, is passed over.
            if (key.size() > 11 && key.compare(key.size() - 11, 11, ".start_time") == 0)
                probed.chapter_starts.push_back(std::atof(value.c_str()));
        }
    }
    return probed;
}

class StreamingWritersTest : public test::ModelTest {
protected:
    void SetUp() override {
        FW_REQUIRE_FFMPEG();
        RegisterShippedModules();
        ASSERT_TRUE(NewGraph());
        _settings.SetVideoStandard(1);
    }

    // A graph without a clock, so that the samples flow as fast as they are sent.
    bool NewGraph() {
        // Drops the old graph with its filters. A test that writes several files calls this before
        // it builds each next writer, so that no filter of one file is found in the graph of
        // another.
        _graph = EGraphBuilder();
        if (!_graph.CoCreateInstance(0)) return false;
        ComPtr<IGraphBuilder> graph(_graph.Get());
        graph.As<IMediaFilter>()->SetSyncSource(nullptr);
        return true;
    }

    std::string Path(const std::string& name) { return (_home.Root() / name).string(); }

    // A second of a moving picture and a tone through `writer`; false when it refused to connect.
    bool Run(EFileWriter& writer, bool video, bool audio, int width = kWidth, int height = kHeight) {
        // The order matters: the writer's filters come first, then the feeders join the graph, the
        // pins connect, and the graph must run before the first sample is sent.
        if (!writer.CreateFilters()) return false;
        ComPtr<test::Feeder> pictures, sound;
        if (video) {
            pictures = new test::Feeder(VideoType(width, height), width * height * 4, 4);
            _graph.Get()->AddFilter(pictures.Get(), u"Pictures");
        }
        if (audio) {
            // A tenth of a second: 4410 sample pairs of 4 bytes, or 17640 bytes.
            sound = new test::Feeder(test::PcmType(2, 16, 44100), 44100 * 4 / 10, 4);
            _graph.Get()->AddFilter(sound.Get(), u"Sound");
        }
        // A stream that is left out is passed as an empty pin. On a refusal the graph has not run
        // and nothing was sent.
        if (!writer.ConnectPins(video ? EPin(pictures->Pin()) : EPin(), audio ? EPin(sound->Pin()) : EPin(), 1))
            return false;
        ComPtr<IGraphBuilder> graph(_graph.Get());
        auto control = graph.As<IMediaControl>();
        EXPECT_EQ(control->Run(), S_OK);
        if (video) {
            std::vector<uint32_t> frame(size_t(width) * size_t(height));
            for (int n = 0; n < kFrames; ++n) {
                // A grey ramp that shifts by four pixels with each picture. Column 10 of picture 2
                // has the value 10 + 8 = 18, repeated in the three colour bytes as 0x121212.
                for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint32_t((i % size_t(width) + size_t(n) * 4) & 0xFF) * 0x010101u;
                EXPECT_EQ(pictures->Send(frame, n * kFrame, (n + 1) * kFrame), S_OK);
            }
            // The pictures end before the first sound is sent, so the writer must accept a whole
            // second of pictures with no sound yet.
            pictures->EndOfStream();
        }
        if (audio) {
            for (int block = 0; block < 10; ++block) {
                std::vector<int16_t> samples(4410 * 2);
                // A 440 Hz tone. i / 2 gives both channels of a pair the same value, and block *
                // 4410 carries the wave on from the block before without a jump.
                for (size_t i = 0; i < samples.size(); ++i)
                    samples[i] = int16_t(6000 * std::sin(double(block * 4410 + int(i / 2)) * 2 * M_PI * 440 / 44100));
                // 1000000 units are 100 ms, so ten blocks fill the same second as the pictures.
                EXPECT_EQ(sound->Send(samples, block * 1000000LL, (block + 1) * 1000000LL), S_OK);
            }
            sound->EndOfStream();
        }
        // The graph stops before the writer is told so. Callers probe the file only after Run
        // returns.
        control->Stop();
        writer.OnStop();
        return true;
    }

    MovieFormat Format(const std::string& path, const std::string& compression, bool video, bool audio) {
        MovieFormat format;
        // The defaults come first, as they would overwrite the values set below.
        format.SetDefaults();
        format.SetVideoStandard(1);
        format.SetName(path);
        format.SetVideoCompression(compression);
        format.SetVideoEnabled(video);
        format.SetAudioEnabled(audio);
        format.SetFrameSize(kWidth, kHeight);
        format.SetPcm(44100, 16, 2);
        return format;
    }

    // The index of the first system profile whose name holds `part`.
    int ProfileNamed(const std::string& part) {
        WmProfileList& list = GetWmProfiles();
        for (int i = list.system_begin; i < list.system_end; ++i)
            if (list.GetProfile(i).name.find(part) != std::string::npos) return i;
        return -1;
    }

    EGraphBuilder _graph;
};

TEST_F(StreamingWritersTest, AsfFollowsTheProfileInThePalFormWithTheAttributes) {
    // The NTSC broadband profile, 320 x 240, as the list shows it in NTSC.
    _settings.SetVideoStandard(0);
    const int profile = ProfileNamed("NTSC (256");
    ASSERT_GE(profile, 0);
    ASSERT_EQ(GetWmProfiles().GetProfile(profile).width, 320);
    // Back to PAL before the writer is made: the index stays the same, but the profile now takes
    // its PAL size.
    _settings.SetVideoStandard(1);
    wm_settings::SetWmProfile(_settings, profile);
    wm_settings::SetWmTitle(_settings, "Sea Trip");
    wm_settings::SetWmAuthor(_settings, "Ann Example");
    wm_settings::SetWmCopyright(_settings, "(c) Example Films");
    wm_settings::SetWmDescription(_settings, "Three days by the sea");
    // Option 0 asks for no markers, which the empty chapter list at the end confirms.
    wm_settings::SetWmMarkerOpt(_settings, 0);
    MovieFormat format = Format(Path("trip.asf"), "WindowMedia Stream", true, true);
    WmfFileWriter writer(&_graph, &format, &List());
    ASSERT_TRUE(Run(writer, true, true));

    const Probed probed = Probe(format.GetName());
    ASSERT_TRUE(probed.ok);
    const auto* video = probed.Stream("video");
    const auto* audio = probed.Stream("audio");
    ASSERT_TRUE(video && audio);
    // The profile's 320 x 240 in its PAL form.
    EXPECT_EQ(video->at("codec_name"), "wmv2");
    // Neither the 160 x 120 of the fed pictures nor that of the movie format appears here; the
    // profile alone sets the size.
    EXPECT_EQ(video->at("width"), "360");
    EXPECT_EQ(video->at("height"), "288");
    EXPECT_EQ(audio->at("codec_name"), "wmav2");
    EXPECT_EQ(audio->at("sample_rate"), "44100");
    EXPECT_EQ(probed.tags.at("title"), "Sea Trip");
    EXPECT_EQ(probed.tags.at("artist"), "Ann Example");
    EXPECT_EQ(probed.tags.at("copyright"), "(c) Example Films");
    EXPECT_EQ(probed.tags.at("comment"), "Three days by the sea");
    EXPECT_TRUE(probed.chapters.empty());
}

TEST_F(StreamingWritersTest, AProfileOfFewerPicturesASecondKeepsThePicturesInStepWithTheSound) {
    // A profile of 12.5 pictures a second in its PAL form, fed 25 a second: every second picture is
    // coded, and a second of movie stays a second long.
    WmProfileList& list = GetWmProfiles();
    int profile = -1;
    // Stops at the first match. Run feeds pictures and sound, so the profile must hold both.
    for (int i = 0; i < list.GetCount() && profile < 0; ++i) {
        const WmProfile candidate = list.GetProfile(i);
        // 800000 units are 80 ms, twice the length of a fed picture.
        if (candidate.video_streams > 0 && candidate.audio_streams > 0 && candidate.frame_duration == 800000) profile = i;
    }
    ASSERT_GE(profile, 0);
    wm_settings::SetWmProfile(_settings, profile);
    wm_settings::SetWmMarkerOpt(_settings, 0);
    MovieFormat format = Format(Path("slow.asf"), "WindowMedia Stream", true, true);
    WmfFileWriter writer(&_graph, &format, &List());
    ASSERT_TRUE(Run(writer, true, true));
    const auto frames = test::RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-count_frames",
                                       "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", format.GetName()});
    // Of pictures 0 to 24 every second one is kept: 0, 2 and so on up to 24, which makes 13.
    EXPECT_EQ(frames.output, "13\n");
    const auto last = test::RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                     "packet=pts_time", "-of", "csv=p=0", format.GetName()});
    std::istringstream times(last.output);
    // -1 marks that no time has been read yet. Taking the difference leaves out any offset at
    // which the file starts.
    double first = -1, final = 0;
    for (std::string line; std::getline(times, line);) {
        if (line.empty()) continue;
        final = std::atof(line.c_str());
        if (first < 0) first = final;
    }
    // Twelve gaps of 80 ms make 0.96 s. Pictures stamped 40 ms apart would give only 0.48 s and
    // run ahead of the sound.
    EXPECT_NEAR(final - first, 0.96, 0.02) << "thirteen pictures, 80 ms apart";
}

TEST_F(StreamingWritersTest, MarkersFollowTheMarkerOption) {
    // Three clips on the main track, the last without a comment, and a commented title clip.
    List().RemoveAll();
    const char* comments[] = {"Arrival", "Beach", ""};
    for (int i = 0; i < 3; ++i) {
        // The clips start at frames 0, 8 and 16 and last 8 frames each.
        RefPtr<Clip> clip = test::MakeClip(2, i * 8, 8, track::kVideo1);
        clip->SetComment(comments[i]);
        List().AddTail(clip.Get());
    }
    // Starts at frame 4, between the first two clips, but is added last. Option 2 must therefore
    // order its markers by time and not by place in the list.
    RefPtr<Clip> title = test::MakeClip(asset_type::kGraphic, 4, 8, track::kGraphic, "/media/title.png");
    title->SetComment("Hello");
    List().AddTail(title.Get());
    wm_settings::SetWmProfile(_settings, ProfileNamed("PAL (256"));

    struct Case {
        int option;
        std::vector<std::string> titles;
    };
    // The third clip has no comment of its own, so its marker is expected to carry the text the
    // program displays for it.
    const std::string unnamed = std::next(List().Clips().begin(), 2)->Get()->GetDisplayComment();
    // Option 1 marks each clip of the main track, named or not. Option 2 marks the clips that have
    // a comment, the title among them, and leaves out the third clip.
    const Case cases[] = {{0, {}}, {1, {"Arrival", "Beach", unnamed}}, {2, {"Arrival", "Hello", "Beach"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        wm_settings::SetWmMarkerOpt(_settings, c.option);
        MovieFormat format = Format(Path("markers" + std::to_string(c.option) + ".asf"), "WindowMedia Stream", true, true);
        ASSERT_TRUE(NewGraph());
        WmfFileWriter writer(&_graph, &format, &List());
        ASSERT_TRUE(Run(writer, true, true));
        // Read after Run, whose OnStop call comes last; it reports how the finishing of the file
        // went.
        EXPECT_EQ(writer.LastFinish(), S_OK);
        const Probed probed = Probe(format.GetName());
        ASSERT_TRUE(probed.ok);
        EXPECT_EQ(probed.chapters, c.titles);
        if (c.option == 1) {
            ASSERT_EQ(probed.chapter_starts.size(), 3u);
            // Eight frames of 40 ms put the second marker at 0.32 s, and sixteen put the third at
            // 0.64 s.
            EXPECT_NEAR(probed.chapter_starts[1], 8 * 0.04, 0.001);
            EXPECT_NEAR(probed.chapter_starts[2], 16 * 0.04, 0.001);
        }
    }
}

TEST_F(StreamingWritersTest, AsfConnectsOnlyWhatTheProfileHolds) {
    // A sound-only profile takes a movie without pictures...
    wm_settings::SetWmProfile(_settings, ProfileNamed("Sound for the web"));
    MovieFormat sound = Format(Path("sound.asf"), "WindowMedia Stream", false, true);
    WmfFileWriter writer(&_graph, &sound, &List());
    ASSERT_TRUE(Run(writer, false, true));
    const Probed probed = Probe(sound.GetName());
    EXPECT_TRUE(probed.Stream("audio"));
    EXPECT_FALSE(probed.Stream("video"));

    // ...but refuses pictures, and a profile index past the list configures nothing.
    for (const int index : {ProfileNamed("Sound for the web"), 1000}) {
        SCOPED_TRACE(index);
        wm_settings::SetWmProfile(_settings, index);
        // Each refusal gets a graph of its own, which is connected but not run.
        EGraphBuilder graph;
        ASSERT_TRUE(graph.CoCreateInstance(0));
        MovieFormat format = Format(Path("refused.asf"), "WindowMedia Stream", true, true);
        WmfFileWriter refusing(&graph, &format, &List());
        // Creating the filters succeeds even for an index past the list; the refusal comes only
        // when the pins are connected.
        ASSERT_TRUE(refusing.CreateFilters());
        ComPtr<test::Feeder> pictures(new test::Feeder(VideoType(kWidth, kHeight), kWidth * kHeight * 4, 2));
        graph.Get()->AddFilter(pictures.Get(), u"Pictures");
        EXPECT_FALSE(refusing.ConnectPins(EPin(pictures->Pin()), EPin(), 1));
    }
    // Both refused writers were given this path, and neither may leave even an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(Path("refused.asf")));
}

TEST_F(StreamingWritersTest, RealMediaFollowsTheSettingsAndReportsTheAudienceRates) {
    rm_settings::SetRealMediaTitle(_settings, "Sea Trip");
    rm_settings::SetRealMediaKeywords(_settings, "beach");
    // Switches on target 3 alone and clears the others.
    for (int t = 0; t < rm_settings::kTargets; ++t) rm_settings::SetRealMediaTarget(_settings, t, t == 3);
    // A value unlike the expected one, so the 37.5 read below must come from the run.
    rm_settings::SetAudienceRate(5, 1.0);
    MovieFormat format = Format(Path("trip.rm"), "RealMedia Stream", true, true);
    RmFileWriter writer(&_graph, &format, &List());
    ASSERT_TRUE(Run(writer, true, true));
    // The renderer keeps the rate set for audience 5: 300 kbit/s are 37.5 kB/s.
    EXPECT_DOUBLE_EQ(rm_settings::GetAudienceRate(5), 37.5);
    // Also in kB/s: 10.0 stands for 80 kbit/s.
    EXPECT_DOUBLE_EQ(rm_settings::GetAudienceRate(3), 10.0);

    const Probed probed = Probe(format.GetName());
    ASSERT_TRUE(probed.ok);
    const auto* video = probed.Stream("video");
    const auto* audio = probed.Stream("audio");
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->at("codec_name"), "rv20");
    EXPECT_EQ(video->at("width"), "160");
    EXPECT_EQ(audio->at("codec_name"), "ac3");
    EXPECT_EQ(probed.tags.at("title"), "Sea Trip");
    // The keywords set above come first in the comment, ahead of text that the test did not set.
    EXPECT_EQ(probed.tags.at("comment"), "beach Talverne Systems Framewell Video");
    // Decodes the whole file and throws the result away, which shows that the samples are readable
    // and not just the headers that ffprobe reads.
    const auto decoded = test::RunTool({"ffmpeg", "-v", "error", "-i", format.GetName(), "-f", "null", "-"});
    EXPECT_TRUE(decoded.ok());

    // A sound-only movie connects the sound alone.
    ASSERT_TRUE(NewGraph());
    MovieFormat sound = Format(Path("sound.rm"), "RealMedia Stream", false, true);
    RmFileWriter sound_writer(&_graph, &sound, &List());
    ASSERT_TRUE(Run(sound_writer, false, true));
    const Probed sound_only = Probe(sound.GetName());
    EXPECT_TRUE(sound_only.Stream("audio"));
    EXPECT_FALSE(sound_only.Stream("video"));
}

TEST_F(StreamingWritersTest, Mpeg4FilesHoldMpeg4VideoAndAac) {
    struct Case {
        const char* name;
        bool video, audio;
    };
    // Both streams together, then each alone, since the graph is built differently for a single
    // stream.
    for (const Case& c : {Case{"both.mp4", true, true}, Case{"video.mp4", true, false}, Case{"sound.mp4", false, true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(NewGraph());
        MovieFormat format = Format(Path(c.name), "Talverne MPEG-4", c.video, c.audio);
        format.SetContainerVariant(1);
        // In bytes a second: 16000 * 8 gives the 128000 bits a second checked below.
        format.SetAudioDataRate(16000);
        Mpg4FileWriter writer(&_graph, &format, &List());
        ASSERT_TRUE(Run(writer, c.video, c.audio));
        // A single stream needs no multiplexer.
        IBaseFilter* mux = nullptr;
        const bool has_mux = SUCCEEDED(_graph.FindFilterByClsid(MakeGuid("{1F6AF187-8ECF-48F8-8AFE-FEBE80EF8C91}"), &mux));
        // The search hands out a counted reference, which has to be given back.
        if (mux) mux->Release();
        EXPECT_EQ(has_mux, c.video && c.audio);

        const Probed probed = Probe(format.GetName());
        ASSERT_TRUE(probed.ok);
        const auto* video = probed.Stream("video");
        const auto* audio = probed.Stream("audio");
        // Checked both ways, so a stream that was not asked for fails the test as well as a
        // missing one.
        EXPECT_EQ(video != nullptr, c.video);
        EXPECT_EQ(audio != nullptr, c.audio);
        if (video) {
            EXPECT_EQ(video->at("codec_name"), "mpeg4");
            EXPECT_EQ(video->at("width"), "160");
            // All 25 pictures must arrive, with none dropped or repeated.
            EXPECT_EQ(video->at("nb_frames"), std::to_string(kFrames));
        }
        if (audio) {
            EXPECT_EQ(audio->at("codec_name"), "aac");
            EXPECT_EQ(audio->at("sample_rate"), "44100");
            // The margin is wide because the encoder's average over a single second can stray far
            // from the rate asked for.
            EXPECT_NEAR(std::atof(audio->at("bit_rate").c_str()), 128000, 40000);
        }
        const auto decoded = test::RunTool({"ffmpeg", "-v", "error", "-i", format.GetName(), "-f", "null", "-"});
        // At this level ffmpeg prints only errors, so any output means damaged data even when the
        // tool itself ends well.
        EXPECT_TRUE(decoded.ok() && decoded.output.empty()) << decoded.output;
    }
}

}  // namespace
}  // namespace fw
