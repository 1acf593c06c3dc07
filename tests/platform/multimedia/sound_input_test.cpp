// Sound in through the real ALSA back end: a home whose ALSA configuration makes each card's capture
// PCM and the default one play files of their own (ALSA's file plugin), so that what a capture
// records says which device it opened.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/multimedia/sound_input.h"
#include "support/alsa_file_pcm.h"
#include "support/fake_alsa_cards.h"
#include "support/run_tool.h"
#include "support/simulated_sound.h"
#include "support/test_home.h"

namespace fw {
namespace {

constexpr DWORD kRate = 22050;
constexpr int kWindow = kRate / 10;  // loudness is compared over 100 ms
constexpr int kWindows = 10;

// Loudness in dB of full scale of each 100 ms of 16-bit mono samples.
std::vector<double> Loudness(const std::vector<int16_t>& samples) {
    std::vector<double> out;
    for (size_t start = 0; start + kWindow <= samples.size(); start += kWindow) {
        double sum = 0;
        for (size_t i = start; i < start + kWindow; ++i)
            sum += double(samples[i]) * samples[i];
        out.push_back(10 * std::log10(std::max(sum / kWindow, 1e-3) / (32768.0 * 32768.0)));
    }
    return out;
}

std::vector<int16_t> ReadRaw(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::vector<int16_t> Record(SoundInput& input, int windows) {
    std::vector<int16_t> samples(size_t(windows) * kWindow);
    for (int w = 0; w < windows; ++w)
        if (!input.Read(reinterpret_cast<BYTE*>(samples.data() + size_t(w) * kWindow), kWindow * 2))
            return {};
    return samples;
}

MixerDeviceInfo Card(const std::string& name, const std::string& pcm) {
    MixerDeviceInfo card = test::TypicalSoundCard();
    card.product_name = name;
    card.capture_pcm = pcm;
    return card;
}

class AlsaSoundInput : public ::testing::Test {
protected:
    void SetUp() override {
        FW_REQUIRE_FFMPEG();
        const std::filesystem::path folder = home.MakeFolder("sound");
        // The card plays bursts of a tone, 200 ms on and 200 ms off; the default a steady quiet one.
        card_file = folder / "card-7.raw";
        ASSERT_TRUE(test::RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                   "aevalsrc='if(lt(mod(t,0.4),0.2),0.5*sin(2*PI*440*t),0)':s=22050:d=3",
                                   "-f", "s16le", card_file.string()})
                        .ok());
        ASSERT_TRUE(test::RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                   "aevalsrc='0.05*sin(2*PI*1000*t)':s=22050:d=3", "-f", "s16le",
                                   (folder / "default.raw").string()})
                        .ok());
        test::WriteFilePcmConfiguration(home.Root(), folder);
    }
    void TearDown() override { test::ForgetFilePcmConfiguration(); }

    test::TestHome home;
    std::filesystem::path card_file;
    test::SimulatedMixer mixer{{Card("Talverne Capture Card", "sysdefault:7"), Card("Other Card", "sysdefault:3")}};
    const WAVEFORMATEX format = PcmWaveFormat(kRate, 16, 1);
};

TEST_F(AlsaSoundInput, TheChosenCardRecordsItsOwnSound) {
    std::string error;
    std::unique_ptr<SoundInput> input = SoundInput::OpenDevice("Talverne Capture Card", format, &error);
    ASSERT_NE(input, nullptr) << error;
    const std::vector<double> recorded = Loudness(Record(*input, kWindows));
    const std::vector<double> source = Loudness(ReadRaw(card_file));
    ASSERT_EQ(recorded.size(), size_t(kWindows));
    for (int w = 0; w < kWindows; ++w) {
        SCOPED_TRACE(w);
        // Tone windows at 0.5 of full scale (-9 dB), silent ones far below.
        EXPECT_NEAR(recorded[size_t(w)], source[size_t(w)], 0.5);
        EXPECT_EQ(recorded[size_t(w)] > -20, w % 4 < 2);
    }
}

TEST_F(AlsaSoundInput, NoChoiceRecordsTheDefault) {
    std::string error;
    std::unique_ptr<SoundInput> input = SoundInput::OpenDevice("", format, &error);
    ASSERT_NE(input, nullptr) << error;
    // The default's steady tone at 0.05 of full scale: 20 log10(0.05 / sqrt 2).
    for (const double loudness : Loudness(Record(*input, 3)))
        EXPECT_NEAR(loudness, -29.0, 0.5);
}

// Two cards alike, as ALSA lists them through the real mixer back end: each name records its own
// card, the second (card 7) its bursts, the first (card 3, whose PCM cannot open) never those.
TEST_F(AlsaSoundInput, OfTwoCardsAlikeEachRecordsItsOwnSound) {
    test::FakeAlsaCards cards({test::FakeAlsaCards::Typical(3, "USB Audio"), test::FakeAlsaCards::Typical(7, "USB Audio")});
    SetMixerDriver(AlsaMixerDriver());
    std::string error;
    std::unique_ptr<SoundInput> input = SoundInput::OpenDevice("2- USB Audio", format, &error);
    ASSERT_NE(input, nullptr) << error;
    const std::vector<double> recorded = Loudness(Record(*input, kWindows));
    ASSERT_EQ(recorded.size(), size_t(kWindows));
    for (int w = 0; w < kWindows; ++w)
        EXPECT_EQ(recorded[size_t(w)] > -20, w % 4 < 2) << w;
    EXPECT_EQ(SoundInput::OpenDevice("USB Audio", format, &error), nullptr);
    EXPECT_EQ(error, "The chosen sound input cannot be opened.");
}

// A card that is gone records nothing, never the default's sound in its place.
TEST_F(AlsaSoundInput, AChosenCardThatIsNotThereIsAnErrorNotTheDefault) {
    std::string error;
    EXPECT_EQ(SoundInput::OpenDevice("Capture board", format, &error), nullptr);
    EXPECT_EQ(error, "The chosen sound input is not on this computer.");
}

TEST_F(AlsaSoundInput, ACardWhosePcmCannotOpenIsAnErrorNotTheDefault) {
    std::string error;
    EXPECT_EQ(SoundInput::OpenDevice("Other Card", format, &error), nullptr);
    EXPECT_EQ(error, "The chosen sound input cannot be opened.");
}

// A reader held up past the card's buffer makes the card overrun: what it lost comes back as
// silence, so that the samples read still count the time that passed. So on a card whose PCM shares
// it through dsnoop, and on one reached through plug over hw (a TV card's sound), which a read of a
// period never starts.
TEST(AlsaSoundInputOverrun, WhatTheCardLostIsSilenceAndTheSamplesKeepTheTime) {
    for (const bool dsnoop : {true, false}) {
        SCOPED_TRACE(dsnoop ? "dsnoop" : "plug over hw");
        test::FakeAlsaCards::Card card = test::FakeAlsaCards::Typical(0, "HDA Intel");
        card.dsnoop = dsnoop;
        test::FakeAlsaCards cards({card}, true);
        SetMixerDriver(AlsaMixerDriver());
        cards.HoldUpReader(0, 0.5, 700);
        std::string error;
        std::unique_ptr<SoundInput> input = SoundInput::OpenDevice("HDA Intel", PcmWaveFormat(kRate, 16, 1), &error);
        ASSERT_NE(input, nullptr) << error;
        input->Restart();
        const auto started = std::chrono::steady_clock::now();
        const std::vector<int16_t> samples = Record(*input, 20);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        SetMixerDriver(nullptr);
        ASSERT_EQ(samples.size(), size_t(20 * kWindow));
        EXPECT_EQ(cards.Overruns(0), 1);
        // The samples end where the time does: the reader is never more than the card's buffer behind.
        EXPECT_LT(elapsed - double(samples.size()) / kRate, 0.2) << elapsed;
        // The line's tone from the first window on.
        EXPECT_GT(Loudness(samples).front(), -20);
        // The lost stretch is silent: at least the hold-up less the buffer's 200 ms, never the tone's.
        size_t longest = 0;
        for (size_t i = 0, run = 0; i < samples.size(); ++i) {
            run = samples[i] == 0 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        EXPECT_GE(longest, size_t(kRate / 2));
        EXPECT_LT(longest, size_t(kRate));
    }
}

// A capture that is restarted, or that a suspend stopped, reads on: on a card reached through plug
// over hw, which a read of a period never starts, the capture is started again; a card that resumes
// runs already, one that cannot is prepared again.
TEST(AlsaSoundInputInterrupted, ACaptureReadsOnAfterARestartAndASuspend) {
    for (const bool resumes : {true, false}) {
        SCOPED_TRACE(resumes ? "the card resumes" : "the card is prepared again");
        test::FakeAlsaCards::Card card = test::FakeAlsaCards::Typical(0, "HDA Intel");
        card.dsnoop = false;
        card.resumes = resumes;
        test::FakeAlsaCards cards({card}, true);
        SetMixerDriver(AlsaMixerDriver());
        std::string error;
        std::unique_ptr<SoundInput> input = SoundInput::OpenDevice("HDA Intel", PcmWaveFormat(kRate, 16, 1), &error);
        SetMixerDriver(nullptr);
        ASSERT_NE(input, nullptr) << error;
        ASSERT_EQ(Record(*input, 2).size(), size_t(2 * kWindow));
        input->Restart();
        const std::vector<int16_t> restarted = Record(*input, 2);
        ASSERT_EQ(restarted.size(), size_t(2 * kWindow));
        EXPECT_GT(Loudness(restarted).back(), -20);
        cards.Suspend(0);
        const std::vector<int16_t> resumed = Record(*input, 2);
        ASSERT_EQ(resumed.size(), size_t(2 * kWindow));
        EXPECT_GT(Loudness(resumed).back(), -20);
    }
}

}  // namespace
}  // namespace fw
