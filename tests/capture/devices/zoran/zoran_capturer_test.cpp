// The MJPEG capturers through the engine, over the simulated cards: their parameter rules, the AVI
// files they record (judged by ffprobe and ffmpeg) and their inputs.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/modules.h"
#include "capture/devices/zoran/zoran_library.h"
#include "capture/framework/capture_params.h"
#include "capture/framework/cpu_probe.h"
#include "platform/object/utf.h"
#include "platform/system/registry.h"
#include "support/capture_judge.h"
#include "support/capture_streams.h"
#include "support/device_capture_test.h"
#include "support/run_tool.h"
#include "support/simulated_devices.h"
#include "support/simulated_sound.h"
#include "support/test_home.h"

namespace fw::capture {
namespace {

// Every test starts with the Pelko 80 plugged in and its capturer in _capturer. Tests that need
// other cards plug them beside it or replace it.
class ZoranCapture : public test::DeviceCaptureTest {
protected:
    void SetUp() override {
        Plug(ZoranLibraryRegistration(), "zoran-pelko80", CLSID_CapturerPelko80, "zoran");
    }
};

TEST_F(ZoranCapture, AskNoMoreOfTheProcessorThanAnyHas) {
    CapturerCpuProbe::SetMeasured(200, 0);
    // The demand is 0, so even a processor measured at 200 counts as sufficient two lines below.
    EXPECT_EQ(Value(PRMID_MinimumCpuMpeg2Level3), 0);
    EXPECT_EQ(Value(PRMID_MinimumCpuDv), 0);
    EXPECT_EQ(Value(PRMID_CpuSufficientMpeg2Level3), 1);
    // The measurement is static and outlives the test, so it is raised again for whatever runs
    // next. The checks above are EXPECT ones, which do not return on failure, so this line is
    // still reached.
    CapturerCpuProbe::SetMeasured(3000, 0);
}

TEST_F(ZoranCapture, TheSizeFollowsTheStandardAndTheQualityTheSize) {
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_CaptureSize, PackResolution(320, 240)), S_OK);
    // Choosing PAL does not keep 320x240: the size moves to 352x288, where the quality reads 95
    // within a maximum of 100.
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoStandard, kPal), S_OK);
    EXPECT_EQ(Value(PRMID_CaptureSize), PackResolution(352, 288));
    EXPECT_EQ(Value(PRMID_VideoEncodingQuality), 95);
    LONG minimum = 0, maximum = 0, step = 0;
    ASSERT_EQ(_capturer->GetCaptureParameterRange(PRMID_VideoEncodingQuality, &minimum, &maximum, &step),
              S_OK);
    EXPECT_EQ(maximum, 100);
    // The smaller size lowers the quality's maximum to 60, and the current 95 is pulled down to it
    // instead of being left out of range.
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_CaptureSize, PackResolution(240, 180)), S_OK);
    EXPECT_EQ(Value(PRMID_VideoEncodingQuality), 60);
    ASSERT_EQ(_capturer->GetCaptureParameterRange(PRMID_VideoEncodingQuality, &minimum, &maximum, &step),
              S_OK);
    EXPECT_EQ(maximum, 60);
    // A value the card's rules do not offer is refused with E_FAIL, not replaced by the nearest
    // one: here another sample rate and an MPEG-2 multiplex.
    EXPECT_EQ(_capturer->PutCaptureParameter(PRMID_AudioSampleRate, 48000), E_FAIL);
    EXPECT_EQ(_capturer->PutCaptureParameter(PRMID_MuxFormat, kMuxMpeg2Program), E_FAIL);
}

TEST_F(ZoranCapture, RecordsMjpegAtTheSizeAndQualityAsked) {
    FW_REQUIRE_FFMPEG();
    // The order matters: the standard can change the size, and the size can lower the quality. Set
    // the other way round, an earlier choice could be overwritten before the recording starts.
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoStandard, kPal), S_OK);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_CaptureSize, PackResolution(352, 288)), S_OK);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoEncodingQuality, 95), S_OK);
    const std::string best = Capture("best.avi", 2.0);
    const auto streams = test::ProbeStreams(best);
    test::ProbedStream video = test::FirstStream(streams, "video");
    EXPECT_EQ(video["codec_name"], "mjpeg");
    EXPECT_EQ(video["width"], "352");
    EXPECT_EQ(video["height"], "288");
    test::ProbedStream audio = test::FirstStream(streams, "audio");
    EXPECT_EQ(audio["codec_name"], "pcm_s16le");
    EXPECT_EQ(audio["sample_rate"], "44100");
    const std::vector<long> counters = test::FrameCounters(best, _folder);
    // Two seconds of PAL are about 50 pictures, so more than 20 leaves room for a slow start while
    // still giving the counter check a real run to judge.
    ASSERT_GT(counters.size(), 20u);
    EXPECT_TRUE(test::CountersRunOn(counters));
    // The stop leaves a whole file, whose header counts the pictures it holds.
    EXPECT_EQ(test::StreamNumber(video, "nb_frames"), double(counters.size()));
    // A lower quality gives smaller pictures (the pictures' own bytes: the sound is the same in both).
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoEncodingQuality, 10), S_OK);
    const std::string low = Capture("low.avi", 2.0);
    const auto picture_bytes = [](const std::string& path) {
        // For the first video stream ffprobe prints one packet size per line, and p=0 drops the
        // section name, so each line is a bare number that atof can read.
        const auto sizes = test::RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                          "packet=size", "-of", "csv=p=0", path});
        double total = 0;
        size_t count = 0;
        // Walks the output line by line. For "120\n80\n" the line ends are at 3 and 6, giving 120
        // and 80, a mean of 100. A last line without a newline makes find return npos, which min
        // cuts to the length, so the loop still ends.
        for (size_t at = 0; at < sizes.output.size();) {
            const size_t end = std::min(sizes.output.find('\n', at), sizes.output.size());
            if (end > at) {
                total += std::atof(sizes.output.substr(at, end - at).c_str());
                ++count;
            }
            at = end + 1;
        }
        // With no packets at all the mean is 0 rather than a division by zero.
        return count ? total / count : 0.0;
    };
    const double best_rate = picture_bytes(best);
    const double low_rate = picture_bytes(low);
    // Without this check a low recording with no pictures, a mean of 0, would pass the comparison
    // below.
    ASSERT_GT(low_rate, 0);
    // The better recording must be more than half as large again: at a low mean of 10000 bytes,
    // the best has to exceed 15000.
    EXPECT_LT(low_rate * 1.5, best_rate);
}

TEST_F(ZoranCapture, HostLevelsChooseWhatIsRecorded) {
    FW_REQUIRE_FFMPEG();
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_HostLevel, 0), S_OK);
    const std::string path = Capture("video.avi", 1.5);
    const auto streams = test::ProbeStreams(path);
    EXPECT_EQ(test::FirstStream(streams, "video")["codec_name"], "mjpeg");
    // An empty result means that the file has no such stream, so level 0 records the picture
    // alone.
    EXPECT_TRUE(test::FirstStream(streams, "audio").empty());
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_HostLevel, 1), S_OK);
    // Prepare is called directly, so that its result can be checked. Level 1, sound alone, is
    // accepted as a parameter and refused only here.
    EXPECT_EQ(_capturer->Prepare(kCaptureRecord), E_FAIL);
}

TEST_F(ZoranCapture, SourcesAndSoundFollowTheCard) {
    ComPtr<ITlvnCaptureVideoControl> video;
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureVideoControl::kIid, video.ReleaseAndGetVoidAddress()),
              S_OK);
    EXPECT_EQ(video->SetVideoSource(2, 0), S_OK);
    ASSERT_EQ(video->SetVideoSource(kVideoSourceSVideo, 0), S_OK);
    BSTR name = nullptr;
    LONG type = -1, index = -1;
    ASSERT_EQ(video->GetCurrentVideoSourceInfo(&name, &type, &index), S_OK);
    // The u16string copies the text before the BSTR, which the caller owns, is freed on the next
    // line.
    EXPECT_EQ(std::u16string(name), u"Video SVideo");
    SysFreeString(name);
    ComPtr<ITlvnCaptureAudioControl> audio;
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureAudioControl::kIid, audio.ReleaseAndGetVoidAddress()),
              S_OK);
    BSTR card = SysAllocString(u"Some Sound Card");
    // The name matches no device that this test plugs in, yet the call succeeds: setting a sound
    // source does not require finding it first.
    EXPECT_EQ(audio->SetAudioSource(card), S_OK);
    SysFreeString(card);
    LONG mono = -1;
    ASSERT_EQ(audio->GetAudioControlParameter(PRMID_AudioMono, &mono), S_OK);
    EXPECT_EQ(mono, 0);
    ASSERT_EQ(_capturer->Stop(), S_OK);  // no graph has run: still fine
}

TEST_F(ZoranCapture, TheCardsOwnSoundIsOfferedOnlyAsTheCard) {
    // Both extra devices stay plugged until the test ends. One is another Zoran card, whose sound
    // device must not be listed; the other is a different card, whose line must be.
    const test::SimulatedDevice corbel(*test::FindSimulatedModel("zoran-corbel"));
    const test::SimulatedDevice sorrel(*test::FindSimulatedModel("sorrel"));
    // No sound card besides the simulated devices: a card's recording inputs would be sources too.
    const test::SimulatedMixer no_cards(std::vector<MixerDeviceInfo>{});
    ComPtr<ITlvnCaptureAudioControl> audio;
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureAudioControl::kIid, audio.ReleaseAndGetVoidAddress()),
              S_OK);
    ULONG count = 0;
    ASSERT_EQ(audio->get_AudioSourceCount(&count), S_OK);
    std::vector<std::u16string> names;
    // Each name is copied into the vector and then freed, because every call hands over a new
    // BSTR.
    for (ULONG index = 0; index < count; ++index) {
        BSTR name = nullptr;
        ULONG type = 0;
        ASSERT_EQ(audio->GetAudioSourceInfo(index, &name, &type), S_OK);
        names.emplace_back(name);
        SysFreeString(name);
    }
    // The sound devices of Zoran cards are gone; another card's line stays, and the card itself
    // comes last.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Talverne Sorrel Audio : Line", u"Talverne Pelko 80"}));
}

TEST_F(ZoranCapture, RegistersItsTypeLibrary) {
    const std::string path =
        "TypeLib\\" + GuidToString(MakeGuid("{783C4666-9953-4689-9E0E-77474F45AA40}")) + "\\2.0";
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    // The buffer starts zeroed, so a shorter text is terminated for the comparison even if the
    // registry value was stored without its null.
    char text[64] = {};
    DWORD type = 0, size = sizeof text;
    // A null value name reads the key's default value. Size goes in as the buffer's capacity in
    // bytes.
    EXPECT_EQ(RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_STREQ(text, "IngestZoran 2.0 Type Library");
}

TEST_F(ZoranCapture, TheSecondSelviIsNotTheFirst) {
    // The fixture's capturer is released before its device is replaced, so that it does not
    // outlive the card it was made for.
    _capturer = nullptr;
    // The new device is built before the assignment drops the old one. With the first Selvi added
    // next, both Selvi cards are plugged in when either capturer is created, so each must be
    // matched to its own card.
    _device = std::make_unique<test::SimulatedDevice>(*test::FindSimulatedModel("zoran-selvi2"));
    auto other = std::make_unique<test::SimulatedDevice>(*test::FindSimulatedModel("zoran-selvi"));
    ASSERT_EQ(_manager->CreateDevice(CLSID_CapturerSelvi2, 0, &_capturer), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(_capturer->get_FriendlyName(&name), S_OK);
    EXPECT_EQ(std::u16string(name), u"Talverne SELVI 2");
    SysFreeString(name);
    ComPtr<ITlvnCaptureControl2> first;
    ASSERT_EQ(_manager->CreateDevice(CLSID_CapturerSelvi, 0, &first), S_OK);
    ComPtr<ITlvnCaptureVideoControl> video;
    ASSERT_EQ(first->QueryInterface(ITlvnCaptureVideoControl::kIid, video.ReleaseAndGetVoidAddress()), S_OK);
    // Starts at a value other than the expected one, so the 0 below can only have been written by
    // the call.
    ULONG count = 9;
    ASSERT_EQ(video->get_VideoSourceCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace fw::capture
