// The generic capturer on the V4L2 back end, over a fake of the kernel's devices: a TV card's inputs
// become its video sources and are selected on the device, its tuner is tuned and its standard set;
// a webcam has nothing to route; its sound comes from the chosen card's inputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/modules.h"
#include "capture/devices/generic/generic_library.h"
#include "capture/framework/capture_params.h"
#include "capture/framework/cpu_probe.h"
#include "capture/framework/raw_capture.h"
#include "common/interfaces/capture.h"
#include "platform/graph/capture_devices.h"
#include "platform/multimedia/mixer_api.h"
#include "platform/object/memory.h"
#include "platform/object/utf.h"
#include "support/capture_judge.h"
#include "support/capture_streams.h"
#include "support/pattern.h"
#include "support/fake_alsa_cards.h"
#include "support/fake_v4l2.h"
#include "support/run_tool.h"
#include "support/simulated_sound.h"
#include "support/test_home.h"

namespace fw::capture {
namespace {

// A file's sound as ffmpeg reads it: mono 16-bit samples at 44.1 kHz, little-endian bytes; none
// when ffmpeg cannot read it.
std::vector<char> MonoSoundOf(const std::string& path) {
    const std::string raw = path + ".s16";
    if (!test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", path, "-vn", "-ac", "1", "-ar", "44100", "-f",
                        "s16le", raw})
             .ok())
        return {};
    std::ifstream in(raw, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A capture on a PAL card: with a profile (or the fresh settings) and a capture size (or the
// settings' own); the picture the file must have, none when the card cannot give it.
struct SizedCapture {
    const char* name;
    GUID profile;  // none: all zero
    LONG size;
    LONG width, height;
    LONG standard = kPal;
    v4l2_std_id card_standards = 0;  // those of the card and its inputs; 0: the usual card's
    const char* rate = "25/1";
};

// The capturer's audio sources by name; each is a separate audio device's line.
void ListAudioSources(ITlvnCaptureAudioControl* audio, std::vector<std::string>* sources) {
    ULONG count = 0;
    ASSERT_EQ(audio->get_AudioSourceCount(&count), S_OK);
    for (ULONG i = 0; i < count; ++i) {
        BSTR name = nullptr;
        ULONG type = 0;
        ASSERT_EQ(audio->GetAudioSourceInfo(i, &name, &type), S_OK);
        EXPECT_EQ(type, 1u);
        sources->push_back(Utf16ToUtf8(name));
        SysFreeString(name);
    }
}

class GenericOnV4l2 : public ::testing::Test {
protected:
    void Open(test::FakeV4l2Device device) {
        RegisterShippedModules();
        CapturerCpuProbe::SetMeasured(3000, 0);
        ASSERT_EQ(RegisterCaptureLibrary(GenericLibraryRegistration()), S_OK);
        _node = device.node;
        _fake = std::make_unique<test::FakeV4l2Scope>(std::vector{device});
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureManager, nullptr, CLSCTX_INPROC_SERVER,
                                   ITlvnCaptureManager2::kIid, _manager.ReleaseAndGetVoidAddress()),
                  S_OK);
        ASSERT_EQ(_manager->CreateDevice(CLSID_CapturerGeneric, 0, &_capturer), S_OK);
        ComPtr<ITlvnCapturePreviewControl> preview;
        ASSERT_EQ(
            _capturer->QueryInterface(ITlvnCapturePreviewControl::kIid, preview.ReleaseAndGetVoidAddress()),
            S_OK);
        ASSERT_EQ(preview->PutPreviewParameter(PRMID_PreviewDuringCapture, 0), S_OK);
        ASSERT_EQ(
            _capturer->QueryInterface(ITlvnCaptureVideoControl::kIid, _video.ReleaseAndGetVoidAddress()),
            S_OK);
    }
    void TearDown() override {
        if (_capturer)
            _capturer->Stop();
        _video.Reset();
        _capturer.Reset();
        _manager.Reset();
        _fake.reset();
    }

    test::FakeV4l2Device Device() { return (*_fake)->Device(_node); }
    // Records on a PAL card and judges the file.
    void Record(const SizedCapture& c);
    // Tunes the channels of three countries' cable plans on `card`, whose tuner counts in 62.5 Hz
    // steps when `fine`.
    void TuneByCablePlans(const test::FakeV4l2Device& card, bool fine);

    std::string _node;
    std::unique_ptr<test::FakeV4l2Scope> _fake;
    ComPtr<ITlvnCaptureManager2> _manager;
    ComPtr<ITlvnCaptureControl2> _capturer;
    ComPtr<ITlvnCaptureVideoControl> _video;
};

TEST_F(GenericOnV4l2, ACardsInputsAreItsSourcesAndItsTunerAndStandardAreSetOnTheDevice) {
    test::FakeV4l2Device card = test::FakeV4l2::TvCard();
    card.inputs[0].standards = V4L2_STD_ALL & ~V4L2_STD_PAL_Nc;  // its decoder has it, its tuner does not
    Open(card);
    ULONG count = 0;
    ASSERT_EQ(_video->get_VideoSourceCount(&count), S_OK);
    ASSERT_EQ(count, 3u);
    const LONG expected[] = {kVideoSourceTuner, kVideoSourceComposite, kVideoSourceSVideo};
    for (ULONG i = 0; i < count; ++i) {
        BSTR name = nullptr;
        LONG type = -1, index = -1;
        ASSERT_EQ(_video->GetVideoSourceInfo(i, &name, &type, &index), S_OK) << i;
        SysFreeString(name);
        EXPECT_EQ(type, expected[i]) << i;
        EXPECT_EQ(index, 0) << i;
    }

    ASSERT_EQ(_video->SetVideoSource(kVideoSourceSVideo, 0), S_OK);
    EXPECT_EQ(Device().input, 2u);
    BSTR name = nullptr;
    LONG type = -1, index = -1;
    ASSERT_EQ(_video->GetCurrentVideoSourceInfo(&name, &type, &index), S_OK);
    EXPECT_EQ(Utf16ToUtf8(name), "Video SVideo");
    SysFreeString(name);

    // The tuner: a channel is its picture carrier's frequency by the plan of the tuner's country,
    // in the tuner's 62.5 kHz steps.
    ASSERT_EQ(_video->SetVideoSource(kVideoSourceTuner, 0), S_OK);
    EXPECT_EQ(Device().input, 0u);
    ComPtr<IUnknown> found;
    ASSERT_EQ(_capturer->FindInterface(&IAMTVTuner::kIid, found.GetAddressOf()), S_OK);
    ComPtr<IAMTVTuner> tuner;
    ASSERT_EQ(found->QueryInterface(IAMTVTuner::kIid, tuner.ReleaseAndGetVoidAddress()), S_OK);
    LONG minimum = 0, maximum = 0;
    ASSERT_EQ(tuner->put_CountryCode(1), S_OK);
    ASSERT_EQ(tuner->put_Channel(23, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
    EXPECT_EQ(Device().frequency, 525'250u * 16 / 1000);
    ASSERT_EQ(tuner->put_Channel(5, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
    EXPECT_EQ(Device().frequency, 77'250u * 16 / 1000);
    ASSERT_EQ(tuner->put_CountryCode(81), S_OK);
    ASSERT_EQ(tuner->ChannelMinMax(&minimum, &maximum), S_OK);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 62);
    ASSERT_EQ(tuner->put_CountryCode(49), S_OK);
    ASSERT_EQ(tuner->ChannelMinMax(&minimum, &maximum), S_OK);
    EXPECT_EQ(minimum, 2);
    EXPECT_EQ(maximum, 69);
    ASSERT_EQ(tuner->put_Channel(5, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
    EXPECT_EQ(Device().frequency, 175'250u * 16 / 1000);
    // Europe has no channels 13 to 20: a step into them goes on to the next band's channel.
    LONG channel = 0, video = 0, audio = 0;
    ASSERT_EQ(tuner->put_Channel(13, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
    ASSERT_EQ(tuner->get_Channel(&channel, &video, &audio), S_OK);
    EXPECT_EQ(channel, 21);
    ASSERT_EQ(tuner->put_Channel(20, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
    ASSERT_EQ(tuner->get_Channel(&channel, &video, &audio), S_OK);
    EXPECT_EQ(channel, 12);
    EXPECT_EQ(Device().frequency, 224'250u * 16 / 1000);
    ASSERT_EQ(tuner->put_Channel(23, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
    EXPECT_EQ(Device().frequency, 487'250u * 16 / 1000);
    LONG hertz = 0, signal = -1;
    ASSERT_EQ(tuner->get_VideoFrequency(&hertz), S_OK);
    EXPECT_EQ(hertz, 487'250'000);
    ASSERT_EQ(tuner->get_Channel(&channel, &video, &audio), S_OK);
    EXPECT_EQ(channel, 23);
    ASSERT_EQ(tuner->SignalPresent(&signal), S_OK);
    EXPECT_EQ(signal, AMTUNER_SIGNALPRESENT);
    ASSERT_EQ(tuner->AutoTune(22, &signal), S_OK);
    EXPECT_EQ(signal, 0);  // no station there
    EXPECT_EQ(tuner->put_Channel(70, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), E_INVALIDARG);
    EXPECT_EQ(Device().frequency, 479'250u * 16 / 1000);  // still channel 22

    // The standards, as the capturer sets them on the device's decoder: the picture follows.
    ComPtr<IUnknown> decoding;
    ASSERT_EQ(_capturer->FindInterface(&IAMAnalogVideoDecoder::kIid, decoding.GetAddressOf()), S_OK);
    ComPtr<IAMAnalogVideoDecoder> decoder;
    ASSERT_EQ(decoding->QueryInterface(IAMAnalogVideoDecoder::kIid, decoder.ReleaseAndGetVoidAddress()),
              S_OK);
    LONG standards = 0;
    ASSERT_EQ(decoder->get_AvailableTVFormats(&standards), S_OK);
    EXPECT_EQ(standards & (AnalogVideo_NTSC_M | AnalogVideo_PAL_B), AnalogVideo_NTSC_M | AnalogVideo_PAL_B);
    // NTSC and PAL are their families, so that the driver keeps its tuner's variant (M-JP; I, D/K);
    // the others are the variant they name.
    for (const auto& [standard, id, lines] :
         {std::tuple{kNtsc, V4L2_STD_NTSC, 480u}, std::tuple{kPal, V4L2_STD_PAL, 576u},
          std::tuple{kPalM, V4L2_STD_PAL_M, 480u}, std::tuple{kPalN, V4L2_STD_PAL_N, 576u}}) {
        SCOPED_TRACE(standard);
        ASSERT_EQ(decoder->put_TVFormat(TvFormatFor(standard)), S_OK);
        char asked[40];
        std::snprintf(asked, sizeof asked, "S_STD 0x%llx", static_cast<unsigned long long>(id));
        EXPECT_EQ((*_fake)->Changes().back(), asked);
        EXPECT_EQ(Device().height, lines);
        LONG lines_now = 0;
        ASSERT_EQ(decoder->get_NumberOfLines(&lines_now), S_OK);
        EXPECT_EQ(lines_now, lines == 480u ? 525 : 625);
    }
    EXPECT_EQ(decoder->put_TVFormat(AnalogVideo_SECAM_B), E_INVALIDARG);  // the card has no SECAM
    // A standard the input refuses is not taken for set.
    const size_t changes = (*_fake)->Changes().size();
    EXPECT_TRUE(FAILED(decoder->put_TVFormat(AnalogVideo_PAL_N_COMBO)));
    EXPECT_EQ((*_fake)->Changes().size(), changes);
}

// A tuner fed by a cable tunes by its country's cable plan: the channels between the air bands, and
// numbers the air plan lacks; an aerial again is the air plan.
TEST_F(GenericOnV4l2, ATunerOnACableTunesByItsCountrysCablePlan) {
    // In the tuner's own steps: 62.5 kHz, or 62.5 Hz where it says so.
    for (const bool fine : {false, true}) {
        SCOPED_TRACE(fine ? "62.5 Hz steps" : "62.5 kHz steps");
        TuneByCablePlans(fine ? test::FakeV4l2::WithFineTuner(test::FakeV4l2::TvCard()) : test::FakeV4l2::TvCard(),
                         fine);
        TearDown();
    }
}

void GenericOnV4l2::TuneByCablePlans(const test::FakeV4l2Device& card, bool fine) {
    const auto steps = [fine](uint32_t khz) { return fine ? khz * 16 : khz * 16 / 1000; };
    Open(card);
    ASSERT_EQ(_video->SetVideoSource(kVideoSourceTuner, 0), S_OK);
    ComPtr<IUnknown> found;
    ASSERT_EQ(_capturer->FindInterface(&IAMTVTuner::kIid, found.GetAddressOf()), S_OK);
    ComPtr<IAMTVTuner> tuner;
    ASSERT_EQ(found->QueryInterface(IAMTVTuner::kIid, tuner.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(tuner->put_InputType(0, TunerInputCable), S_OK);
    const struct {
        LONG country, first, last;
        std::vector<std::pair<LONG, uint32_t>> channels;  // channel, picture carrier in kHz
    } plans[] = {
        {49, 2, 111, {{5, 175'250}, {75, 133'250}, {81, 231'250}, {91, 303'250}, {111, 463'250}, {21, 471'250}}},
        {1, 1, 125, {{1, 73'250}, {14, 121'250}, {23, 217'250}, {95, 91'250}, {125, 799'250}}},
        {81, 1, 63, {{4, 171'250}, {13, 109'250}, {23, 223'250}, {63, 463'250}}},
    };
    for (const auto& plan : plans) {
        SCOPED_TRACE(plan.country);
        ASSERT_EQ(tuner->put_CountryCode(plan.country), S_OK);
        LONG minimum = 0, maximum = 0;
        ASSERT_EQ(tuner->ChannelMinMax(&minimum, &maximum), S_OK);
        EXPECT_EQ(minimum, plan.first);
        EXPECT_EQ(maximum, plan.last);
        for (const auto& [channel, khz] : plan.channels) {
            ASSERT_EQ(tuner->put_Channel(channel, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK) << channel;
            EXPECT_EQ(Device().frequency, steps(khz)) << channel;
        }
    }
    // Europe's cable has nothing between channels 69 and S1: a step into it goes on.
    ASSERT_EQ(tuner->put_CountryCode(49), S_OK);
    ASSERT_EQ(tuner->put_Channel(69, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
    ASSERT_EQ(tuner->put_Channel(70, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
    EXPECT_EQ(Device().frequency, steps(105'250));
    LONG hertz = 0;
    ASSERT_EQ(tuner->get_AudioFrequency(&hertz), S_OK);
    EXPECT_EQ(hertz, 110'750'000);
    ASSERT_EQ(tuner->put_InputType(0, TunerInputAntenna), S_OK);
    EXPECT_EQ(tuner->put_Channel(75, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), E_INVALIDARG);
}

TEST_F(GenericOnV4l2, AWebcamHasNothingToRouteNorTune) {
    Open(test::FakeV4l2::Webcam());
    ULONG count = 9;
    ASSERT_EQ(_video->get_VideoSourceCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(_video->SetVideoSource(kVideoSourceComposite, 0), E_FAIL);
    ComPtr<IUnknown> found;
    EXPECT_NE(_capturer->FindInterface(&IAMTVTuner::kIid, found.GetAddressOf()), S_OK);
    const std::vector<std::string> changes = (*_fake)->Changes();
    EXPECT_TRUE(std::none_of(changes.begin(), changes.end(),
                             [](const std::string& change) { return change.rfind("S_", 0) == 0; }));
}

// A card's capture through its crossbar, with its sound from the sound card: the routed input streams
// under the standard chosen, and the DVD profile's file has the standard's picture size and rate. A
// stop ends the card's stream, so that the multiplexer writes out what it holds.
TEST_F(GenericOnV4l2, ACardCapturesItsRoutedInputUnderPalAtTheProfilesSizeAndRate) {
    FW_REQUIRE_FFMPEG();
    test::SimulatedMixer cards({test::TypicalSoundCard("Talverne Capture Card")});
    test::SimulatedToneInput tone(440.0, 0.5);
    Open(test::FakeV4l2::TvCard());
    ASSERT_EQ(_video->SetVideoSource(kVideoSourceSVideo, 0), S_OK);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoStandard, kPal), S_OK);
    ComPtr<ITlvnCaptureProfileEnumerator> profiles;  // the host lists the profiles before it takes one
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureProfileEnumerator::kIid, profiles.ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<IStream> profile = test::MemoryStream();
    ASSERT_EQ(_capturer->GetCaptureParameterProfile(MakeGuid("{5989F0CC-76C0-4cfc-80CD-293813206F8A}"), profile.Get()),
              S_OK);  // DVD, PAL
    profile->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(_capturer->PutCaptureParameterSet(profile.Get()), S_OK);
    const std::string path = test::ProcessHome().MakeFolder("card-captures").string() + "/dvd.mpg";
    BSTR file = Utf8ToBstr(path);
    EXPECT_EQ(_capturer->put_CaptureFileName(file), S_OK);
    SysFreeString(file);
    ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    ASSERT_EQ(_capturer->Start(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_EQ(_capturer->Stop(), S_OK);

    const test::FakeV4l2Device device = Device();
    EXPECT_EQ(device.input, 2u);
    EXPECT_NE(device.standard & V4L2_STD_PAL, 0u);
    EXPECT_EQ(device.height, 576u);
    const std::vector<std::string> changes = (*_fake)->Changes();
    const auto streamed = std::find(changes.begin(), changes.end(), "STREAMON");
    ASSERT_NE(streamed, changes.end());
    EXPECT_EQ(std::find(streamed, changes.end(), "S_INPUT 0"), changes.end());  // still S-Video
    const auto streams = test::ProbeStreams(path);
    test::ProbedStream video = test::FirstStream(streams, "video");
    EXPECT_EQ(video["codec_name"], "mpeg2video");
    EXPECT_EQ(video["width"], "720");
    EXPECT_EQ(video["height"], "576");
    EXPECT_EQ(video["r_frame_rate"], "25/1");
    EXPECT_EQ(test::FirstStream(streams, "audio")["codec_name"], "mp2");
    const test::ToolResult counted = test::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v",
                                                    "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path});
    ASSERT_TRUE(counted.ok()) << counted.output;
    EXPECT_GT(std::stoi(counted.output), 25);
}

// A card scales its picture to the size the settings ask: fresh settings under PAL, a profile's
// smaller picture; a size its driver cannot give, or a standard its decoder lacks, fails the
// preparation, and no file is made.
TEST_F(GenericOnV4l2, ACardRecordsAtTheSizeItsSettingsAskOrRefusesOneItCannotGive) {
    FW_REQUIRE_FFMPEG();
    const SizedCapture cases[] = {
        {"fresh", {}, 0, 720, 540},
        {"M-JPEG Good", MakeGuid("{5EFE16C1-482A-4713-A975-BBC4392940A5}"), 0, 352, 288},
        {"unaligned", {}, PackResolution(180, 144), 0, 0},
        {"a standard the card lacks", {}, 0, 0, 0, kSecam},
        // A card with none of the standard's first variant takes another of its family.
        {"SECAM on a card with SECAM-D, K and L", {}, PackResolution(720, 576), 720, 576, kSecam,
         V4L2_STD_SECAM_DK | V4L2_STD_SECAM_L},
        {"NTSC on a card with NTSC-M-JP", {}, PackResolution(720, 480), 720, 480, kNtsc, V4L2_STD_NTSC_M_JP,
         "30000/1001"},
    };
    for (const SizedCapture& c : cases) {
        SCOPED_TRACE(c.name);
        test::SimulatedMixer cards({test::TypicalSoundCard("Talverne Capture Card")});
        test::SimulatedToneInput tone(440.0, 0.5);
        Record(c);
        TearDown();
    }
}

void GenericOnV4l2::Record(const SizedCapture& c) {
    test::FakeV4l2Device card = test::FakeV4l2::TvCard();
    if (c.card_standards) {
        card.standards = c.card_standards;
        for (test::FakeV4l2Input& input : card.inputs)
            input.standards = c.card_standards;
    }
    Open(card);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoStandard, c.standard), S_OK);
    if (c.profile != GUID{}) {
        ComPtr<ITlvnCaptureProfileEnumerator> profiles;  // the host lists the profiles before it takes one
        ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureProfileEnumerator::kIid, profiles.ReleaseAndGetVoidAddress()),
                  S_OK);
        ComPtr<IStream> profile = test::MemoryStream();
        ASSERT_EQ(_capturer->GetCaptureParameterProfile(c.profile, profile.Get()), S_OK);
        profile->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
        ASSERT_EQ(_capturer->PutCaptureParameterSet(profile.Get()), S_OK);
    }
    if (c.size) {
        ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_CaptureSize, c.size), S_OK);
    }
    LONG size = 0;
    ASSERT_EQ(_capturer->GetCaptureParameter(PRMID_CaptureSize, &size), S_OK);
    if (c.width || c.standard != kPal) {
        EXPECT_EQ(size, PackResolution(c.width ? c.width : 720, c.width ? c.height : 540));
    }
    const std::string path = test::ProcessHome().MakeFolder("sized-captures").string() + "/" + c.name + ".avi";
    BSTR file = Utf8ToBstr(path);
    EXPECT_EQ(_capturer->put_CaptureFileName(file), S_OK);
    SysFreeString(file);
    if (!c.width) {
        EXPECT_TRUE(FAILED(_capturer->Prepare(kCaptureRecord)));
        EXPECT_FALSE(std::filesystem::exists(path));
        const std::vector<std::string> changes = (*_fake)->Changes();
        EXPECT_EQ(std::find(changes.begin(), changes.end(), "STREAMON"), changes.end());
        return;
    }
    ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    ASSERT_EQ(_capturer->Start(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(_capturer->Stop(), S_OK);
    EXPECT_EQ(Device().width, uint32_t(c.width));
    EXPECT_EQ(Device().height, uint32_t(c.height));
    test::ProbedStream video = test::FirstStream(test::ProbeStreams(path), "video");
    EXPECT_EQ(video["width"], std::to_string(c.width));
    EXPECT_EQ(video["height"], std::to_string(c.height));
    EXPECT_EQ(video["r_frame_rate"], c.rate);
    if (c.card_standards) {
        EXPECT_NE(Device().standard & c.card_standards, 0u);
    }
    const test::ToolResult counted = test::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v",
                                                    "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path});
    ASSERT_TRUE(counted.ok()) << counted.output;
    EXPECT_GT(std::stoi(counted.output), 20);  // 1.5 s at 25
}

// With no sound of its own, the webcam records the card's line input: the card's recording inputs
// are the audio sources, "Line In" the default, and the capture holds the pictures and that sound.
TEST_F(GenericOnV4l2, AWebcamRecordsTheCardsLineInputBesideItsPictures) {
    FW_REQUIRE_FFMPEG();
    test::SimulatedMixer cards({test::TypicalSoundCard("Talverne Capture Card")});
    test::SimulatedToneInput tone(440.0, 0.5);
    Open(test::FakeV4l2::Webcam());

    ComPtr<ITlvnCaptureAudioControl> audio;
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureAudioControl::kIid, audio.ReleaseAndGetVoidAddress()), S_OK);
    std::vector<std::string> sources;
    ASSERT_NO_FATAL_FAILURE(ListAudioSources(audio.Get(), &sources));
    for (const char* line : {"CD Audio", "Line In", "Microphone", "Stereo Mix"})
        EXPECT_NE(std::find(sources.begin(), sources.end(), std::string("Talverne Capture Card : ") + line),
                  sources.end())
            << line;

    const std::string path = test::ProcessHome().MakeFolder("captures").string() + "/webcam.avi";
    const std::u16string wide = Utf8ToUtf16(path);
    BSTR file = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    EXPECT_EQ(_capturer->put_CaptureFileName(file), S_OK);
    SysFreeString(file);
    ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    // Preparing chose the default line on the card's recording selection, and only that one.
    EXPECT_EQ(cards.Driver().Get(0, MixerControlAddress{1, -1, 0}), (std::vector<LONG>{0, 1, 0, 0}));
    ASSERT_EQ(_capturer->Start(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(_capturer->Stop(), S_OK);
    EXPECT_GE(tone.Opened(), 1);

    const test::ToolResult packets = test::RunTool({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                                                    "stream=codec_type,nb_read_packets", "-of", "csv=p=0", path});
    ASSERT_TRUE(packets.ok()) << packets.output;
    const test::Match pictures = test::Pattern("video,([0-9]+)").Search(packets.output);
    ASSERT_TRUE(pictures) << packets.output;
    EXPECT_GT(std::stoi(pictures[1]), 10);
    // ffmpeg's reading of the sound, 100 ms at a time: the input's tone all through, as long as the
    // capture ran.
    const std::vector<char> bytes = MonoSoundOf(path);
    ASSERT_FALSE(bytes.empty());
    constexpr size_t kWindow = 4410;
    const size_t windows = bytes.size() / (2 * kWindow);
    EXPECT_GE(windows, 10u);
    EXPECT_LE(windows, 25u);
    for (size_t w = 0; w < windows; ++w) {
        double sum = 0;
        for (size_t i = w * kWindow; i < (w + 1) * kWindow; ++i) {
            const double v = int16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
            sum += v * v;
        }
        const double db = 10 * std::log10(std::max(sum / kWindow, 1e-3) / (32768.0 * 32768.0));
        EXPECT_NEAR(db, -9.03, 0.5) << w;  // a sine at half of full scale
    }
}

// The sound of an onboard card, through the real ALSA back end: its line input, chosen in the
// program, is what its enumerated input source records, and a reader held up in the middle of a
// 10 s capture (the card overruns) leaves the sound ending with the pictures.
TEST_F(GenericOnV4l2, AnOnboardCardRecordsTheLineChosenAndKeepsItsTimeThroughAnOverrun) {
    FW_REQUIRE_FFMPEG();
    test::FakeAlsaCards cards({test::FakeAlsaCards::Onboard(0, "HDA Intel PCH")}, true);
    SetMixerDriver(nullptr);  // the program's own, over the cards
    cards.HoldUpReader(0, 5.0, 700);
    Open(test::FakeV4l2::Webcam());
    ComPtr<ITlvnCaptureAudioControl> audio;
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureAudioControl::kIid, audio.ReleaseAndGetVoidAddress()), S_OK);
    std::vector<std::string> sources;
    ASSERT_NO_FATAL_FAILURE(ListAudioSources(audio.Get(), &sources));
    const std::string line = "HDA Intel PCH : Line";
    ASSERT_NE(std::find(sources.begin(), sources.end(), line), sources.end()) << ::testing::PrintToString(sources);
    BSTR chosen = Utf8ToBstr(line);
    EXPECT_EQ(audio->SetAudioSource(chosen), S_OK);
    SysFreeString(chosen);

    const std::string path = test::ProcessHome().MakeFolder("onboard-captures").string() + "/line.avi";
    BSTR file = Utf8ToBstr(path);
    EXPECT_EQ(_capturer->put_CaptureFileName(file), S_OK);
    SysFreeString(file);
    ASSERT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
    EXPECT_EQ(cards.Get(0, "Input Source").item[0], 2u);  // "Line"
    ASSERT_EQ(_capturer->Start(), S_OK);
    // The stop lands in the middle of a block of sound (the input gives 100 ms at a time), as it
    // does on a busy machine, whose sleep runs long: the sound taken up to it is kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(10050));
    // Pictures the driver dropped on a busy machine are not in the file, though the time they took
    // may be: the pictures end between the file's end and that with them.
    LONG dropped = 0;
    EXPECT_EQ(_capturer->GetCaptureParameter(PRMID_FramesDropped, &dropped), S_OK);
    EXPECT_EQ(_capturer->Stop(), S_OK);
    EXPECT_EQ(cards.Overruns(0), 1);

    const test::ToolResult ends = test::RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                                 "stream=duration", "-of", "csv=p=0", path});
    ASSERT_TRUE(ends.ok()) << ends.output;
    const double pictures = std::stod(ends.output);
    EXPECT_GT(pictures, 9.0);
    // ffmpeg's reading of the sound: as long as the pictures, and the line's 440 Hz (880 crossings a
    // second), not the microphone's 1000 Hz, in the first and the last second.
    const std::vector<char> bytes = MonoSoundOf(path);
    ASSERT_FALSE(bytes.empty());
    const size_t samples = bytes.size() / 2;
    ASSERT_GT(samples, size_t(9 * 44100));
    // The sound ends within a picture of the pictures' end (what the overrun lost, 0.7 s, is in
    // it); on a busy machine one more picture may come in as the capture stops.
    EXPECT_GT(double(samples) / 44100, pictures - 2.0 / 30) << ends.output;
    EXPECT_LT(double(samples) / 44100, pictures + (dropped + 1) / 30.0) << ends.output << dropped;
    const auto crossings = [&](size_t from) {
        int counted = 0;
        int16_t before = 0;
        for (size_t i = from; i < from + 44100; ++i) {
            const int16_t v = int16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
            counted += (v >= 0) != (before >= 0) ? 1 : 0;
            before = v;
        }
        return counted;
    };
    EXPECT_NEAR(crossings(22050), 880, 20);
    EXPECT_NEAR(crossings(samples - 44100 - 22050), 880, 20);
}

}  // namespace
}  // namespace fw::capture
