// The sequencer device through the media control commands, the MIDI file reader behind it, the
// synthesiser's loopback and its place in the mixers. The synthesiser plays to the silent output, as
// on a machine without a sound card.

#include "platform/multimedia/mci.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <tuple>
#include <filesystem>
#include <mutex>

#include "platform/multimedia/midi_synth.h"
#include "platform/multimedia/mixer_api.h"
#include "platform/multimedia/sound_input.h"
#include "platform/multimedia/sound_output.h"
#include "support/midi_fixture.h"
#include "support/simulated_sound.h"
#include "support/test_home.h"

namespace fw {
namespace {

constexpr int kRate = 44100;

// Where sound is in a recording: the first and last 10 ms window above a quiet level, in ms.
struct Span {
    // Below zero while no window has been loud enough; Length() then gives 0.
    double first_ms = -1;
    double last_ms = -1;
    // Both times are the starts of windows, so the last window's own 10 ms are added: a single
    // loud window at 50 ms has a length of 10.
    double Length() const { return first_ms < 0 ? 0 : last_ms - first_ms + 10; }
};

// Compares the root mean square of each window, over all its channels together, with the level. At
// 44100 Hz in stereo a window is 441 frames or 882 samples. A rest at the end that fills no window
// is left out.
Span Sounding(const std::vector<int16_t>& samples, int rate, int channels) {
    Span span;
    const size_t window = size_t(rate / 100) * size_t(channels);
    for (size_t at = 0; at + window <= samples.size(); at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; ++i)
            sum += double(samples[i]) * samples[i];
        if (std::sqrt(sum / double(window)) > 300) {
            // Samples become frames before they become time: sample 882 in stereo is frame 441, at
            // 10 ms.
            const double ms = double(at / size_t(channels)) * 1000.0 / rate;
            if (span.first_ms < 0)
                span.first_ms = ms;
            // Moves on with every loud window, so silence between two notes does not end the span.
            span.last_ms = ms;
        }
    }
    return span;
}

// Reads the whole stretch in one call: 2500 ms at 44100 Hz in stereo are 220500 samples. A failed
// read marks the test as failed but still returns a vector of the full size.
std::vector<int16_t> Record(SoundInput& input, int ms, int rate = kRate, int channels = 2) {
    std::vector<int16_t> samples(size_t(rate) * size_t(ms) / 1000 * size_t(channels));
    EXPECT_TRUE(input.Read(reinterpret_cast<BYTE*>(samples.data()), samples.size() * sizeof(int16_t)));
    return samples;
}

class MciSequencer : public ::testing::Test {
protected:
    MciSequencer() {
        // Comes before any device or loopback is opened, so that the synthesiser starts on the
        // silent output.
        SoundOutput::SetCardAllowed(false);
        _file = test::WriteMidi(_folder / "three notes.mid");
    }
    ~MciSequencer() override {
        // Closes whatever a test left open, also one that a failed ASSERT ended early, before the
        // sound font and the card setting change underneath. Both settings outlive the fixture and
        // would otherwise reach the tests that follow.
        mciSendCommandA(MCI_ALL_DEVICE_ID, MCI_CLOSE, MCI_WAIT, 0);
        midi::SetSoundFont("");
        SoundOutput::SetCardAllowed(true);
    }

    // Gives no device type, so the file's name has to decide which device opens it. The id is
    // written on failure too.
    MCIERROR Open(const std::string& file, MCIDEVICEID* id) {
        MCI_OPEN_PARMSA open{};
        open.lpstrElementName = file.c_str();
        const MCIERROR result = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT, DWORD_PTR(&open));
        *id = open.wDeviceID;
        return result;
    }
    // For devices that must answer: an error fails the test, and the value returned then means
    // nothing.
    DWORD Status(MCIDEVICEID id, DWORD item) {
        MCI_STATUS_PARMS status{};
        status.dwItem = item;
        EXPECT_EQ(mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, DWORD_PTR(&status)), 0u);
        return DWORD(status.dwReturn);
    }

    std::filesystem::path _folder = test::ProcessHome().MakeFolder("midi");
    std::string _file;
};

TEST(MidiSequence, ReadsTimesByTheTempoMapAndUnwrapsRiffFiles) {
    // The tempo is in microseconds a beat and the file lasts three beats, so 500000 gives 1500 ms
    // and 250000 gives 750. The division, ticks to the beat, changes the ticks in the file but
    // must not change the length.
    struct Case { uint32_t tempo; int division; double length_ms; };
    for (const Case& c : {Case{500000, 480, 1500}, Case{250000, 96, 750}, Case{1000000, 480, 3000}}) {
        SCOPED_TRACE(c.tempo);
        test::MidiNotes notes;
        notes.tempo = c.tempo;
        notes.division = c.division;
        midi::Sequence plain, wrapped;
        std::string error;
        ASSERT_TRUE(midi::ParseSequence(test::MakeMidi(notes), &plain, &error)) << error;
        EXPECT_DOUBLE_EQ(plain.length_ms, c.length_ms);
        // A program change and three notes on and off; the second note starts on the first beat.
        ASSERT_EQ(plain.events.size(), 7u);
        // Events 0 to 2 are the program change and the first note's on and off, so event 3 is the
        // second note-on (0x90, first channel). It falls a third of the way in: 500 ms of 1500.
        EXPECT_EQ(plain.events[3].status, 0x90);
        EXPECT_DOUBLE_EQ(plain.events[3].ms, c.length_ms / 3);
        // The same notes inside a RIFF wrapper must give the same sequence.
        notes.rmid = true;
        ASSERT_TRUE(midi::ParseSequence(test::MakeMidi(notes), &wrapped, &error)) << error;
        EXPECT_DOUBLE_EQ(wrapped.length_ms, plain.length_ms);
        EXPECT_EQ(wrapped.events.size(), plain.events.size());
    }
}

TEST(MidiSequence, RefusesWhatIsNoMidiFileAndKeepsWhatATruncatedTrackHeld) {
    midi::Sequence sequence;
    std::string error;
    // Three refusals: no bytes at all, a RIFF file of another form, and a whole MThd header whose
    // division is 0 and which no track follows.
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},
          std::vector<uint8_t>{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0}}) {
        EXPECT_FALSE(midi::ParseSequence(bytes, &sequence, &error));
        EXPECT_FALSE(error.empty());
    }
    std::vector<uint8_t> cut = test::MakeMidi({});
    // Only the bytes go: the track's header still states the full length, so the reader has to
    // stop where the data does.
    cut.resize(cut.size() - 8);  // the last note's end and the end of the track are gone
    ASSERT_TRUE(midi::ParseSequence(cut, &sequence, &error)) << error;
    // One fewer than the seven of a whole file: the last note-off is lost, and what came before it
    // is kept.
    EXPECT_EQ(sequence.events.size(), 6u);
}

TEST_F(MciSequencer, PlaysTheFileAsSoundOfItsLength) {
    // Takes the synthesiser's own output, and is opened before the play so that the first note is
    // not missed.
    std::unique_ptr<SoundInput> loop = midi::OpenLoopback(PcmWaveFormat(kRate, 16, 2), nullptr);
    ASSERT_TRUE(loop);
    MCIDEVICEID id = 0;
    ASSERT_EQ(Open(_file, &id), 0u);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 1500u);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
    // Restarted right before the play, so that the time of the first sound below is counted from
    // about there.
    loop->Restart();
    MCI_PLAY_PARMS play{};
    // Without MCI_WAIT the call returns while the music plays, which lets the mode be seen as
    // playing.
    ASSERT_EQ(mciSendCommandA(id, MCI_PLAY, 0, DWORD_PTR(&play)), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PLAY);
    // Recording 2500 ms outlasts the 1500 ms of music, so the device has stopped by itself when
    // this returns.
    const std::vector<int16_t> sound = Record(*loop, 2500);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 1500u);
    const Span span = Sounding(sound, kRate, 2);
    EXPECT_GE(span.first_ms, 0);
    EXPECT_LT(span.first_ms, 300);
    // Three beats, and the last note's release.
    EXPECT_GT(span.Length(), 1300);
    EXPECT_LT(span.Length(), 2200);
}

TEST_F(MciSequencer, PlaysFromWhereItWasSoughtToAndTellsTheWindowAtTheEnd) {
    // Static, so that the poster needs no capture and stays valid even if a failed ASSERT leaves
    // it set. The lock is there because a notice may come from another thread than the test's.
    static std::mutex lock;
    static std::vector<std::tuple<DWORD_PTR, UINT, WPARAM, LPARAM>> posted;
    SetMciNotifyPoster([](DWORD_PTR window, UINT message, WPARAM how, LPARAM device) {
        std::lock_guard guard(lock);
        posted.emplace_back(window, message, how, device);
    });
    std::unique_ptr<SoundInput> loop = midi::OpenLoopback(PcmWaveFormat(22050, 16, 2), nullptr);
    ASSERT_TRUE(loop);
    MCIDEVICEID id = 0;
    ASSERT_EQ(Open(_file, &id), 0u);
    MCI_SEEK_PARMS seek{};
    // Beats are 500 ms long, so 1000 is the start of the third and last.
    seek.dwTo = 1000;
    ASSERT_EQ(mciSendCommandA(id, MCI_SEEK, MCI_TO | MCI_WAIT, DWORD_PTR(&seek)), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 1000u);
    loop->Restart();
    MCI_PLAY_PARMS play{};
    play.dwCallback = 0x51;
    // Without MCI_FROM the play starts at the position that the seek left. It returns at the end
    // of the music, so the loopback must have kept the sound since Restart for the recording
    // below.
    ASSERT_EQ(mciSendCommandA(id, MCI_PLAY, MCI_NOTIFY | MCI_WAIT, DWORD_PTR(&play)), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 1500u);
    const Span span = Sounding(Record(*loop, 1000, 22050), 22050, 2);
    // The last beat alone, and its release.
    EXPECT_GT(span.Length(), 400);
    EXPECT_LT(span.Length(), 1000);
    {
        std::lock_guard guard(lock);
        ASSERT_EQ(posted.size(), 1u);
        // The callback value comes back unchanged as the window, and the device's id as the last
        // parameter.
        EXPECT_EQ(posted[0], std::make_tuple(DWORD_PTR(0x51), MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, LPARAM(id)));
        // Emptied so that the count of one below is of the second play alone.
        posted.clear();
    }
    // A play cut short by a stop is aborted.
    play.dwFrom = 0;
    // Returns at once, so the stop below falls into the running play. The callback is still the
    // one set above.
    ASSERT_EQ(mciSendCommandA(id, MCI_PLAY, MCI_NOTIFY | MCI_FROM, DWORD_PTR(&play)), 0u);
    MCI_GENERIC_PARMS generic{};
    ASSERT_EQ(mciSendCommandA(id, MCI_STOP, 0, DWORD_PTR(&generic)), 0u);
    EXPECT_LT(Status(id, MCI_STATUS_POSITION), 1500u);
    {
        // Looked at without any waiting: the notice of the abort must be out by the time MCI_STOP
        // returns.
        std::lock_guard guard(lock);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(std::get<2>(posted[0]), MCI_NOTIFY_ABORTED);
    }
    SetMciNotifyPoster(nullptr);
}

TEST_F(MciSequencer, RefusesWhatItCannotDoWithTheSystemsErrors) {
    const std::string text_file = (_folder / "notes.mid").string();
    // The unnamed stream closes at the end of the statement, so the text is in the file before
    // Open reads it. Its .mid name gets it as far as the reader, which refuses the contents.
    std::ofstream(text_file) << "these are no notes";
    MCIDEVICEID id = 0;
    EXPECT_EQ(Open((_folder / "missing.mid").string(), &id), MCIERR_FILE_NOT_FOUND);
    EXPECT_EQ(Open(text_file, &id), MCIERR_INVALID_FILE);
    // This file does not exist either, yet the error is about the name: the extension is judged
    // before the file is looked for.
    EXPECT_EQ(Open((_folder / "song.txt").string(), &id), MCIERR_INVALID_DEVICE_NAME);
    MCI_OPEN_PARMSA cd{};
    cd.lpstrDeviceType = reinterpret_cast<LPCSTR>(uintptr_t(MCI_DEVTYPE_CD_AUDIO));
    // No disc drive is set up in this fixture. Any error will do here.
    EXPECT_NE(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_SHAREABLE, DWORD_PTR(&cd)),
              0u);

    ASSERT_EQ(Open(_file, &id), 0u);
    MCI_SET_PARMS set{};
    set.dwTimeFormat = MCI_FORMAT_TMSF;
    EXPECT_EQ(mciSendCommandA(id, MCI_SET, MCI_SET_TIME_FORMAT, DWORD_PTR(&set)), MCIERR_BAD_TIME_FORMAT);
    MCI_PLAY_PARMS play{};
    // Past the 1500 ms of the file. The value stays in the block but has no effect on the later
    // plays, which are sent without MCI_TO.
    play.dwTo = 5000;
    EXPECT_EQ(mciSendCommandA(id, MCI_PLAY, MCI_TO, DWORD_PTR(&play)), MCIERR_OUTOFRANGE);
    MCI_SEEK_PARMS seek{};
    // Neither MCI_TO nor a seek to the start or end is given, so there is no target.
    EXPECT_EQ(mciSendCommandA(id, MCI_SEEK, 0, DWORD_PTR(&seek)), MCIERR_MISSING_PARAMETER);
    EXPECT_EQ(mciSendCommandA(id + 100, MCI_STOP, 0, 0), MCIERR_INVALID_DEVICE_ID);

    char text[80];
    for (MCIERROR e : {MCIERR_FILE_NOT_FOUND, MCIERR_DEVICE_RESET, MCIERR_SEQ_NO_SOUND_FONT}) {
        ASSERT_TRUE(mciGetErrorStringA(e, text, sizeof(text)));
        EXPECT_GT(std::strlen(text), 10u);
    }
    EXPECT_FALSE(mciGetErrorStringA(12345, text, sizeof(text)));

    // One sequence sounds at a time.
    MCIDEVICEID other = 0;
    ASSERT_EQ(Open(_file, &other), 0u);
    // Returns while the first device still sounds, so the second one finds the synthesiser taken.
    ASSERT_EQ(mciSendCommandA(id, MCI_PLAY, 0, DWORD_PTR(&play)), 0u);
    EXPECT_EQ(mciSendCommandA(other, MCI_PLAY, 0, DWORD_PTR(&play)), MCIERR_SEQ_PORT_INUSE);
}

TEST_F(MciSequencer, ADeviceOpenWhenTheSoundFontChangesMustBeOpenedAgain) {
    const std::string font = midi::FindSoundFont();
    ASSERT_FALSE(font.empty()) << "no General MIDI sound font is installed";
    const auto other_name = _folder / "other.sf2";
    // The same font under a second path: the change is seen by the name, and the new font is still
    // one that loads.
    std::filesystem::create_symlink(std::filesystem::absolute(font), other_name);
    MCIDEVICEID id = 0;
    ASSERT_EQ(Open(_file, &id), 0u);
    midi::SetSoundFont(other_name.string());
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_STATUS_LENGTH;
    // The id is still known, but the device answers with a reset until it is closed; after the
    // close the same id is unknown.
    EXPECT_EQ(mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM, DWORD_PTR(&status)), MCIERR_DEVICE_RESET);
    ASSERT_EQ(mciSendCommandA(MCI_ALL_DEVICE_ID, MCI_CLOSE, MCI_WAIT, 0), 0u);
    EXPECT_EQ(mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM, DWORD_PTR(&status)), MCIERR_INVALID_DEVICE_ID);
    ASSERT_EQ(Open(_file, &id), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 1500u);

    // A sound font that is not there is said plainly.
    midi::SetSoundFont((_folder / "nothing.sf2").string());
    std::string error;
    EXPECT_FALSE(midi::LoadSynth(&error));
    EXPECT_NE(error.find("nothing.sf2"), std::string::npos) << error;
    EXPECT_EQ(Open(_file, &id), MCIERR_SEQ_NO_SOUND_FONT);
}

TEST(SynthMixer, IsTheOnlyDeviceWithoutACardAndARecordingSourceOfEachCard) {
    // Shared with the wrapping driver, so that the test can add a card below and look at what
    // reached it.
    auto cards = std::make_shared<test::SimulatedMixerDriver>();
    std::shared_ptr<MixerDriver> driver = WithSoftwareSynth(cards);
    ASSERT_EQ(driver->DeviceCount(), 1u);
    MixerDeviceInfo info;
    ASSERT_TRUE(driver->Describe(0, &info));
    EXPECT_EQ(info.product_name, "Software synthesiser");
    ASSERT_EQ(info.destinations.size(), 2u);
    ASSERT_EQ(info.destinations[1].sources.size(), 1u);
    EXPECT_EQ(info.destinations[1].sources[0].name, "SW Synth");
    EXPECT_EQ(info.destinations[1].sources[0].component_type, MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER);
    // Addresses control 0 of destination 0's own line, with one value for each channel. Half of
    // 65535 must arrive as a volume of about 0.5.
    ASSERT_TRUE(driver->Write(0, {0, -1, 0}, {32767, 32767}));
    EXPECT_NEAR(midi::SynthVolume(), 0.5, 0.001);
    // Back to full, since the volume belongs to the synthesiser and not to this driver object.
    ASSERT_TRUE(driver->Write(0, {0, -1, 0}, {65535, 65535}));

    // The card comes after the wrapping, so the driver has to ask for the devices anew. The count
    // stays 1 because the synthesiser gives up its own device and becomes the last source of the
    // card.
    cards->devices.push_back(test::TypicalSoundCard("Card"));
    ASSERT_EQ(driver->DeviceCount(), 1u);
    ASSERT_TRUE(driver->Describe(0, &info));
    EXPECT_EQ(info.product_name, "Card");
    const MixerDestinationInfo& rec = info.destinations[1];
    EXPECT_EQ(rec.sources.back().name, "SW Synth");
    const std::vector<std::string>& items = rec.line.controls[0].items;
    ASSERT_EQ(items.back(), "SW Synth");
    // The selector takes one value for each item. The first and the last are chosen together, so
    // that one write concerns both the card and the synthesiser.
    std::vector<LONG> chosen(items.size(), 0);
    chosen.back() = 1;
    chosen[0] = 1;
    EXPECT_FALSE(SynthSelectedForRecording("Card"));
    ASSERT_TRUE(driver->Write(0, {1, -1, 0}, chosen));
    EXPECT_TRUE(SynthSelectedForRecording("Card"));
    // The card's own items go to the card.
    EXPECT_EQ(cards->Get(0, {1, -1, 0}), std::vector<LONG>(chosen.begin(), chosen.end() - 1));
    // Reading joins the two again: the card's items first, the synthesiser's at the end.
    std::vector<LONG> read;
    ASSERT_TRUE(driver->Read(0, {1, -1, 0}, &read));
    EXPECT_EQ(read, chosen);
    chosen.back() = 0;
    ASSERT_TRUE(driver->Write(0, {1, -1, 0}, chosen));
    EXPECT_FALSE(SynthSelectedForRecording("Card"));
}

}  // namespace
}  // namespace fw
