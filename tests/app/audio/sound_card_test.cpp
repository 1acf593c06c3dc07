// The sound card's recording side on its twins: mixer lines and controls, the standard mixer, the
// mixer list and its picks, and the capture graph that records the input into a WAV file.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "app/audio/audio_capture_graph.h"
#include "app/audio/audio_mixer.h"
#include "app/media/audio/mixer_lines.h"
#include "app/audio/standard_audio_mixer.h"
#include "app/capture/boards/hal_audio_mixer.h"
#include "app/capture/capture_link.h"
#include "app/media/audio/wave_meter.h"
#include "app/model/model_fixture.h"
#include "app/modules.h"
#include "platform/graph/capture_devices.h"
#include "support/alsa_file_pcm.h"
#include "support/fake_alsa_cards.h"
#include "support/pattern.h"
#include "support/run_tool.h"
#include "support/simulated_sound.h"

namespace fw {
namespace {

// The three numbers are the destination line, the source line within it and the control on that
// line. A source of -1 means the destination's own controls: destination 0 is the output,
// destination 1 the recording side.
constexpr MixerControlAddress kMasterVolume{0, -1, 0};
constexpr MixerControlAddress kLinePlayVolume{0, 2, 0};
constexpr MixerControlAddress kMicRecordVolume{1, 2, 0};
constexpr MixerControlAddress kMicRecordMeter{1, 2, 1};
constexpr MixerControlAddress kRecordMux{1, -1, 0};

// Gives each test a simulated card that the global mixer list already knows. The list outlives a
// single test, so it is filled in the constructor and emptied in the destructor.
class SoundCardTest : public test::ModelTest {
protected:
    SoundCardTest() {
        RegisterShippedModules();
        InstallCaptureLink();
        // _mixer is a member and so exists before this body runs; the refresh therefore lists the
        // simulated card.
        GetAudioMixers()->Refresh();
    }
    // The body of the destructor runs before _mixer is destroyed, so the list lets go of its
    // mixers while their driver is still there.
    ~SoundCardTest() override { GetAudioMixers()->RemoveAll(); }
    test::SimulatedMixer _mixer;
};

TEST_F(SoundCardTest, VolumesConvertBetweenPercentAndTheControlsRange) {
    MixerDevice device(0);
    ASSERT_TRUE(device.IsOpen());
    EXPECT_EQ(device.GetName(), "Simulated Sound Card");
    MainVolumeMixerLine main(&device);
    ASSERT_TRUE(main.IsFound());
    EXPECT_EQ(main.GetName(), "Master Volume");
    VolumeControl volume(&main);
    ASSERT_TRUE(volume.IsValid());

    // Both conversions drop the fraction, so a percentage need not come back whole: 33 gives 65535
    // * 33 / 100 = 21626, and 21626 * 100 / 65535 is just under 33 and reads as 32.
    struct Case { DWORD percent; LONG raw; DWORD back; };
    for (const Case& c : {Case{100, 65535, 100}, Case{0, 0, 0}, Case{33, 21626, 32}}) {
        SCOPED_TRACE(c.percent);
        ASSERT_TRUE(volume.SetVolume(c.percent, true));
        // Both channels take the level.
        EXPECT_EQ(_mixer.Driver().Get(0, kMasterVolume), (std::vector<LONG>{c.raw, c.raw}));
        DWORD left = 0, right = 0;
        ASSERT_TRUE(volume.GetStereoVolume(&left, &right));
        EXPECT_EQ(left, c.back);
        EXPECT_EQ(right, c.back);
    }
    // The channels are set apart from each other: full on the left must not leak into the right.
    ASSERT_TRUE(volume.SetStereoVolume(100, 0));
    EXPECT_EQ(_mixer.Driver().Get(0, kMasterVolume), (std::vector<LONG>{65535, 0}));
}

TEST_F(SoundCardTest, LinesAndControlsAreFoundByName) {
    MixerDevice device(0);
    MainRecordingMixerLine rec(&device);
    ASSERT_TRUE(rec.IsFound());
    EXPECT_EQ(rec.GetName(), "Recording Control");
    // Part of a name is enough to find a line: "Micro" finds the microphone's source.
    SrcMixerLine mic(&device, &rec, "Micro");
    ASSERT_TRUE(mic.IsFound());
    EXPECT_EQ(mic.GetKindName(), "Source");
    SrcMixerLine none(&device, &rec, "Trumpet");
    EXPECT_FALSE(none.IsFound());
    SrcMixerLine first(&device, &rec, "");
    EXPECT_EQ(first.GetName(), "CD Audio");

    // Meter readings are signed and the level is their size as a share of full scale, so -16384
    // reads as 0.5 and 32767 as 1.0.
    _mixer.Driver().Set(0, kMicRecordMeter, {-16384, 32767});
    PeakMeterControl meter(&mic);
    double left = 0, right = 0;
    ASSERT_TRUE(meter.GetStereoLevel(&left, &right));
    EXPECT_DOUBLE_EQ(left, 0.5);
    EXPECT_DOUBLE_EQ(right, 1.0);

    MuxControl mux(&rec);
    ASSERT_TRUE(mux.IsValid());
    EXPECT_EQ(mux.GetTypeName(), "Mux");
    // The count of driver writes shows that a selection with an unknown name fails before it
    // touches the card, which leaves the current source as it was.
    const int writes = _mixer.Driver().writes;
    EXPECT_FALSE(mux.Select("Trumpet", 1));
    EXPECT_EQ(_mixer.Driver().writes, writes);
    ASSERT_TRUE(mux.Select("mic", 1));
    // A mux has one source on at a time, so the third item is set and the rest are cleared. "mic"
    // reached "MICROPHONE", so the match ignores case and accepts part of a name.
    EXPECT_EQ(_mixer.Driver().Get(0, kRecordMux), (std::vector<LONG>{0, 0, 1, 0}));
    std::string selected;
    ASSERT_TRUE(mux.GetSelectedName(&selected));
    EXPECT_EQ(selected, "MICROPHONE");
    EXPECT_NE(rec.ControlNamesText().find("<Recording Source>, type 0x70010001; 4 Multiple items"), std::string::npos);
}

TEST_F(SoundCardTest, RecordingDestinationFallsBackToIndexOneAndNeedsTwo) {
    MixerDeviceInfo card = test::TypicalSoundCard();
    // The new names do not mark either line as the recording one, which leaves only the position
    // to go by. The copy below is made after the renaming and then loses its second destination.
    card.destinations[0].line.name = "Speakers";
    card.destinations[1].line.name = "Capture";
    MixerDeviceInfo single = card;
    single.destinations.resize(1);
    test::SimulatedMixer mixers({card, single});
    // Devices are numbered in the order given to the simulated mixer: 0 is the card with two
    // destinations, 1 the card with one.
    MixerDevice two(0), one(1);
    MainRecordingMixerLine rec_two(&two), rec_one(&one);
    EXPECT_TRUE(rec_two.IsFound());
    EXPECT_EQ(rec_two.GetName(), "Capture");
    EXPECT_FALSE(rec_one.IsFound());
}

TEST_F(SoundCardTest, StandardMixerKnowsItsSourcesAndKinds) {
    ASSERT_EQ(GetAudioMixers()->CountStandard(), 1);
    auto* mixer = dynamic_cast<StandardAudioMixer*>(GetAudioMixers()->GetFirst());
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->GetRecordingSources(),
              (std::vector<std::string>{"CD Audio", "Line In", "Microphone", "Stereo Mix"}));
    EXPECT_EQ(mixer->GetPlaybackSources(), (std::vector<std::string>{"Wave", "CD Audio", "Line In", "Microphone"}));
    EXPECT_EQ(mixer->GetDefaultInput(), "Line In");
    // For recording, the CD kind leads to the mix and not to the source called "CD Audio";
    // SelectCdInput relies on the same choice.
    EXPECT_EQ(mixer->GetRecordingSourceName(StandardAudioMixer::kCd), "Stereo Mix");
    EXPECT_EQ(mixer->GetRecordingSourceName(StandardAudioMixer::kMicrophone), "Microphone");
    EXPECT_EQ(mixer->GetRecordingSourceName(7), "");
    // The card has four recording sources, 0 to 3, so these two indices lie just off either end.
    EXPECT_EQ(mixer->GetInputName(-1), "");
    EXPECT_EQ(mixer->GetInputName(4), "");
    EXPECT_EQ(StandardAudioMixer::GetSourceKind("Synth FM"), StandardAudioMixer::kMidi);
    EXPECT_FALSE(mixer->HasCoupledLevels());
}

TEST_F(SoundCardTest, LevelsReadBackAndMutingTwiceStillRestores) {
    AudioMixer* mixer = GetAudioMixers()->GetFirst();
    // Levels that are multiples of 20 survive the truncation in both directions: 80 is exactly
    // 52428 of 65535 and reads back as 80.
    ASSERT_TRUE(mixer->SetOutputVolume(80));
    DWORD volume = 0;
    ASSERT_TRUE(mixer->GetOutputVolume(&volume));
    EXPECT_EQ(volume, 80u);
    mixer->MuteOutput(true);
    // The second mute finds the volume at 0 already. Were it to save that as the level to restore,
    // unmuting would give 0 instead of 80.
    mixer->MuteOutput(true);
    ASSERT_TRUE(mixer->GetOutputVolume(&volume));
    EXPECT_EQ(volume, 0u);
    mixer->MuteOutput(false);
    ASSERT_TRUE(mixer->GetOutputVolume(&volume));
    EXPECT_EQ(volume, 80u);

    ASSERT_TRUE(mixer->SelectInput("Microphone", 1, true));
    EXPECT_EQ(mixer->GetCurrentInput(), "Microphone");
    // The call names no input: the volume goes to the current one, so the selection has to come
    // first.
    ASSERT_TRUE(mixer->SetInputVolume(60, 40));
    DWORD left = 0, right = 0;
    ASSERT_TRUE(mixer->GetInputVolume(&left, &right));
    EXPECT_EQ(left, 60u);
    EXPECT_EQ(right, 40u);
    EXPECT_EQ(mixer->GetInputChannelCount(), 2);
}

TEST_F(SoundCardTest, InputMeterRisesAtOnceAndFallsSlowly) {
    AudioMixer* mixer = GetAudioMixers()->GetFirst();
    ASSERT_TRUE(mixer->SelectInput("Microphone", 1, false));
    _mixer.Driver().Set(0, kMicRecordMeter, {32767, 32767});
    std::vector<int> levels;
    for (int i = 0; i < 5; ++i) {
        int left = 0, right = 0;
        ASSERT_TRUE(mixer->GetInputLevels(&left, &right, true));
        levels.push_back(left);
        // Only the first reading sees a signal. From then on the meter is at zero, and what is
        // returned is the fall alone: each value is four fifths of the one before, without the
        // fraction, as 64 gives 51 and 51 gives 40.
        _mixer.Driver().Set(0, kMicRecordMeter, {0, 0});
    }
    EXPECT_EQ(levels, (std::vector<int>{100, 80, 64, 51, 40}));
}

TEST_F(SoundCardTest, CdInputLevelIsKeptBetweenFiftyAndSeventy) {
    auto* mixer = dynamic_cast<StandardAudioMixer*>(GetAudioMixers()->GetFirst());
    // A level within the range is left alone, a lower one is raised to 50 and a higher one cut to
    // 70.
    for (const auto& [before, after] : {std::pair{60u, 60u}, {20u, 50u}, {90u, 70u}}) {
        ASSERT_TRUE(mixer->SetRecordingSourceVolume("Stereo Mix", before));
        mixer->SelectCdInput();
        // Raw levels: reading a percentage back truncates.
        const LONG raw = LONG(65535 * after / 100);
        // The address is the volume of the fourth recording source, the mix that stands for the
        // CD. For 50 the raw level is 32767, which would read back as 49.
        EXPECT_EQ(_mixer.Driver().Get(0, {1, 3, 0}), (std::vector<LONG>{raw, raw})) << before;
    }
}

TEST_F(SoundCardTest, PicksStoreTheirMixerAndWithNoCardTakeTheHardwareMixer) {
    AudioMixer* voice = GetVoiceoverAudioMixer();
    ASSERT_NE(voice, nullptr);
    // Asking for the voice-over mixer also writes the device and input it settled on into the
    // settings.
    EXPECT_EQ(_settings.GetVoiceoverDevice(), "Simulated Sound Card");
    EXPECT_EQ(_settings.GetVoiceoverInput(), "Microphone");
    EXPECT_EQ(voice->GetCurrentInput(), "Microphone");
    voice->SetAlias("My card");
    // A stored device may be an alias as well as the card's own name; both lead to the same mixer.
    _settings.SetVoiceoverDevice("My card");
    EXPECT_EQ(GetVoiceoverAudioMixer(), voice);

    // The hardware mixer stands last, with no board too.
    ASSERT_EQ(GetAudioMixers()->GetCount(), 2);
    EXPECT_NE(dynamic_cast<HALAudioMixer*>(GetAudioMixers()->GetAt(1)), nullptr);

    // With no card the list holds only the hardware mixer, and every pick takes it.
    test::SimulatedMixer no_card(std::vector<MixerDeviceInfo>{});
    // The list keeps its mixers until it is refreshed, so the change of driver shows only after
    // this call.
    GetAudioMixers()->Refresh();
    ASSERT_EQ(GetAudioMixers()->GetCount(), 1);
    AudioMixer* hardware = GetAudioMixers()->GetFirst();
    EXPECT_NE(dynamic_cast<HALAudioMixer*>(hardware), nullptr);
    // The setting names a card that is gone, and the pick still gives a mixer instead of null.
    _settings.SetVoiceoverDevice("Simulated Sound Card");
    EXPECT_EQ(GetVoiceoverAudioMixer(), hardware);
    EXPECT_EQ(GetCdAudioMixer(), hardware);
    EXPECT_EQ(GetCaptureAudioMixer(), hardware);
    EXPECT_EQ(GetPlaybackAudioMixer(), hardware);
}

TEST_F(SoundCardTest, AVoiceIsRecordedFromAnInputOfTheCardNotFromItsSynthesiser) {
    // A card with no microphone or line input by name, as many name theirs: "Capture".
    MixerDeviceInfo card = test::TypicalSoundCard("Plain Card");
    MixerDestinationInfo& rec = card.destinations[1];
    // The mux items and the source lines have to agree by name, so both are changed.
    rec.line.controls[0].items = {"CD Audio", "Stereo Mix", "Capture"};
    // The sources go from CD, line, microphone, mix to CD, microphone, mix; the mix is then copied
    // over the microphone, and the last copy becomes "Capture".
    rec.sources.erase(rec.sources.begin() + 1);
    rec.sources[1] = rec.sources[2];
    rec.sources[2].name = "Capture";
    auto driver = std::make_shared<test::SimulatedMixerDriver>();
    driver->devices = {card};
    // The software synthesiser joins the card in the device list, so the pick has two devices to
    // choose from and must take the one with an input.
    SetMixerDriver(WithSoftwareSynth(driver));
    GetAudioMixers()->Refresh();
    _settings.SetVoiceoverDevice("");
    _settings.SetVoiceoverInput("");
    AudioMixer* voice = GetVoiceoverAudioMixer();
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->GetName(), "Plain Card");
    EXPECT_EQ(_settings.GetVoiceoverInput(), "Capture");
    EXPECT_EQ(voice->GetCurrentInput(), "Capture");
    // This driver was installed by hand and not through a scoped object, so the test takes it out
    // itself.
    SetMixerDriver(nullptr);
}

// 22050 samples a second of 16 bits on one channel, 44100 bytes a second. The raw files and the
// window length in the last test are built on the same rate.
WAVEFORMATEX VoiceFormat() {
    return PcmWaveFormat(22050, 16, 1);
}

// Reads the level from ffmpeg's astats report. Pure silence is reported as -inf, which the pattern
// does not match, so it gives -1000 like a failed run and misses any expected level.
double RmsDb(const std::string& path) {
    const test::ToolResult stats =
        test::RunTool({"ffmpeg", "-hide_banner", "-i", path, "-af", "astats", "-f", "null", "-"});
    const test::Match match = test::Pattern("RMS level dB: (-?[0-9.]+)").Search(stats.output);
    if (!match)
        return -1000;
    return std::stod(match[1]);
}

TEST_F(SoundCardTest, CaptureGraphRecordsTheInputIntoAWaveFile) {
    FW_REQUIRE_FFMPEG();
    test::SimulatedToneInput tone(440.0, 0.5);
    const std::string path = HomePath("take.wav");
    {
        // The graph lives in its own scope, so it is gone and done with the file before ffprobe
        // opens it.
        AudioCaptureGraph graph;
        ASSERT_TRUE(graph.Build(path, VoiceFormat(), "", true));
        EXPECT_EQ(graph.GetDeviceName(), "Simulated Input");
        // Stopping before a start fails, whereas starting twice succeeds and leaves the recording
        // running.
        EXPECT_FALSE(graph.StopCapture());
        ASSERT_TRUE(graph.StartCapture());
        EXPECT_TRUE(graph.StartCapture());
        Clock::SleepMs(700);
        LONG level = 0;
        ASSERT_TRUE(graph.GetInputLevel(&level));
        // The level is the peak in percent of full scale: an amplitude of 0.5 gives 50.
        EXPECT_NEAR(level, 50, 1);
        EXPECT_TRUE(graph.StopCapture());
    }
    const test::ToolResult probe = test::RunTool({"ffprobe", "-v", "error", "-show_entries",
                                                  "stream=sample_rate,channels,codec_name,duration", "-of",
                                                  "default=nw=1", path});
    ASSERT_TRUE(probe.ok()) << probe.output;
    EXPECT_NE(probe.output.find("codec_name=pcm_s16le"), std::string::npos);
    EXPECT_NE(probe.output.find("sample_rate=22050"), std::string::npos);
    EXPECT_NE(probe.output.find("channels=1"), std::string::npos);
    const test::Match duration = test::Pattern("duration=([0-9.]+)").Search(probe.output);
    ASSERT_TRUE(duration);
    // The length follows the wall clock around a sleep of 700 ms, hence the wide tolerance.
    EXPECT_NEAR(std::stod(duration[1]), 0.7, 0.25);
    // A sine at half of full scale: 20 log10(0.5 / sqrt 2).
    EXPECT_NEAR(RmsDb(path), -9.03, 0.3);
}

// A capture that ends its device's streams stops the input's stream at once: the writer gets the
// end of the stream and the graph completes, with what was recorded until then.
TEST_F(SoundCardTest, AStopOfTheInputsStreamEndsItAndTheGraphCompletes) {
    test::SimulatedToneInput tone(440.0, 0.5);
    AudioCaptureGraph graph;
    ASSERT_TRUE(graph.Build(HomePath("stopped.wav"), VoiceFormat(), "", true));
    ASSERT_TRUE(graph.StartCapture());
    Clock::SleepMs(200);
    ComPtr<IGraphBuilder> builder;
    // The test goes through the graph's own interfaces to reach the input: builder, source filter,
    // capture pin, and the stream control on that pin.
    ASSERT_EQ(graph.RawQueryInterface(IGraphBuilder::kIid, builder.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(builder->FindFilterByName(u"Wave Source", &source), S_OK);
    ComPtr<IPin> capture;
    ASSERT_EQ(source->FindPin(u"Capture", &capture), S_OK);
    ComPtr<IAMStreamControl> control;
    ASSERT_EQ(capture->QueryInterface(IAMStreamControl::kIid, control.ReleaseAndGetVoidAddress()), S_OK);
    // Reference time counts in units of 100 ns, so this is one second.
    const REFERENCE_TIME later = 10'000'000;
    EXPECT_EQ(control->StopAt(&later, FALSE, 0), E_NOTIMPL);  // at once only
    // A null time means now. The refused call above must have left the stream running for this one
    // to end it.
    ASSERT_EQ(control->StopAt(nullptr, FALSE, 0), S_OK);
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(graph.RawQueryInterface(IMediaEvent::kIid, events.ReleaseAndGetVoidAddress()), S_OK);
    LONG code = 0;
    ASSERT_EQ(events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    // Completion does not count as a stop: the capture still has to be stopped, and that succeeds.
    EXPECT_TRUE(graph.StopCapture());
}

TEST_F(SoundCardTest, WithNoInputTheGraphDoesNotRecord) {
    // No card on this machine, or a busy one: the opener gives nothing.
    SoundInput::SetOpener([](const WAVEFORMATEX&) { return std::unique_ptr<SoundInput>(); });
    AudioCaptureGraph graph;
    EXPECT_FALSE(graph.Build(HomePath("none.wav"), VoiceFormat(), "", true));
    EXPECT_FALSE(graph.StartCapture());
    EXPECT_FALSE(graph.IsRunning());
    // The opener is shared by the whole program, so it is put back for the tests that follow.
    SoundInput::SetOpener({});
}

TEST_F(SoundCardTest, MeterRunsOnceAndTurnsOffWhenDestroyed) {
    test::SimulatedToneInput tone;
    {
        WaveMeter meter;
        ASSERT_TRUE(meter.On());
        // A meter that is on refuses to be turned on again, and the second meter fails because the
        // first holds the input.
        EXPECT_FALSE(meter.On());
        WaveMeter second;
        EXPECT_FALSE(second.On());  // the input is allocated
        Clock::SleepMs(50);
    }
    // Nobody called Off on the first meter, so this one can start only because the destructor
    // released the input.
    WaveMeter again;
    EXPECT_TRUE(again.On());
    EXPECT_TRUE(again.Off());
    EXPECT_FALSE(again.Off());
}

TEST_F(SoundCardTest, CaptureGraphRecordsTheChosenCardsOwnInputAndNotTheDefault) {
    FW_REQUIRE_FFMPEG();
    // No sound card here: ALSA's file plugin plays each capture PCM from a file of its own. The
    // chosen card plays bursts of a tone, 200 ms on and 200 ms off; the default a steady quiet tone.
    const std::filesystem::path home = std::getenv("HOME");
    const std::filesystem::path folder = home / "alsa";
    std::filesystem::create_directories(folder);
    // Writes four seconds of headerless 16-bit samples, far more than the 700 ms recorded, so the
    // file does not run out during a capture.
    const auto make = [&](const std::string& signal, const std::filesystem::path& out) {
        ASSERT_TRUE(test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   signal + ":s=22050:d=4", "-f", "s16le", out.string()})
                        .ok());
    };
    // The tone sounds while t modulo 0.4 is below 0.2: at 0.5 s the remainder is 0.1 and it plays,
    // at 0.3 s there is silence.
    make("aevalsrc='if(lt(mod(t,0.4),0.2),0.5*sin(2*PI*440*t),0)'", folder / "card-5.raw");
    make("aevalsrc='0.05*sin(2*PI*1000*t)'", folder / "default.raw");
    test::WriteFilePcmConfiguration(home, folder);
    // The card listed by the mixer's twin, and by the ALSA mixer back end over ALSA's cards.
    for (const bool alsa_mixer : {false, true}) {
        SCOPED_TRACE(alsa_mixer ? "ALSA mixer" : "simulated mixer");
        // Both holders stand outside the branches, so the chosen one lives until the end of the
        // pass, past the recording.
        std::unique_ptr<test::SimulatedMixer> twin;
        std::unique_ptr<test::FakeAlsaCards> alsa_cards;
        if (alsa_mixer) {
            // The wanted card is number 5 and second in the list, so taking the first card or the
            // default would record the wrong sound.
            alsa_cards = std::make_unique<test::FakeAlsaCards>(
                std::vector{test::FakeAlsaCards::Typical(0, "HDA Intel"),
                            test::FakeAlsaCards::Typical(5, "Talverne Capture Card")});
            SetMixerDriver(AlsaMixerDriver());
        } else {
            MixerDeviceInfo card = test::TypicalSoundCard("Talverne Capture Card");
            // Ties the simulated card to the ALSA device it records from; the number matches the
            // file card-5.raw.
            card.capture_pcm = "sysdefault:5";
            twin = std::make_unique<test::SimulatedMixer>(std::vector{card});
        }
        // Must follow the change of driver and precede Build, which is given the card by name.
        GetAudioMixers()->Refresh();
        const std::string path = HomePath(alsa_mixer ? "alsa-card.wav" : "card.wav");
        {
            AudioCaptureGraph graph;
            ASSERT_TRUE(graph.Build(path, VoiceFormat(), "Talverne Capture Card", false));
            ASSERT_TRUE(graph.StartCapture());
            Clock::SleepMs(700);
            EXPECT_TRUE(graph.StopCapture());
        }
        SetMixerDriver(nullptr);
        // ffmpeg's reading of what was recorded, 100 ms at a time: the bursts, from the first sample.
        const auto raw = path + ".s16";
        ASSERT_TRUE(test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", path, "-f", "s16le", raw}).ok());
        std::ifstream in(raw, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        // 100 ms at 22050 samples a second. Four windows make one full cycle of tone and silence,
        // so at least 17640 bytes are needed.
        constexpr size_t kWindow = 2205;
        ASSERT_GE(bytes.size(), 4 * kWindow * 2);
        // The division leaves out an incomplete window at the end, whose level would mean nothing.
        for (size_t w = 0; w < bytes.size() / (2 * kWindow); ++w) {
            double sum = 0;
            for (size_t i = w * kWindow; i < (w + 1) * kWindow; ++i) {
                // Samples are stored low byte first. The bytes are widened as unsigned so that a
                // low byte above 127 does not spill its sign into the high one; the cast then
                // restores the sample's sign, as 0x8000 gives -32768.
                const double v = int16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
                sum += v * v;
            }
            // The floor keeps the logarithm away from zero: complete silence comes out near -120
            // dB. Windows 0 and 1 of each four hold the tone and 2 and 3 the gap, which fits only
            // if the recording starts at the file's first sample.
            const double db = 10 * std::log10(std::max(sum / kWindow, 1e-3) / (32768.0 * 32768.0));
            // A sine at half of full scale is at -9 dB; silence far below; the default's tone at -29 dB.
            if (w % 4 < 2)
                EXPECT_NEAR(db, -9.03, 0.3) << w;
            else
                EXPECT_LT(db, -60) << w;
        }
    }
    // Removes the file-backed configuration so that later tests do not record from these files.
    test::ForgetFilePcmConfiguration();
}

}  // namespace
}  // namespace fw
