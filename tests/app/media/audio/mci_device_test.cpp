// The media control device over the sequencer, and the wave renderer recording a MIDI file through
// the software synthesiser's recording source, on a machine without a sound card.

#include "app/media/audio/mci_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/audio/audio_mixer.h"
#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "app/audio/wave_renderer.h"
#include "app/media/audio/cd_device.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/midi_asset.h"
#include "app/model/model_fixture.h"
#include "app/modules.h"
#include "platform/multimedia/midi_synth.h"
#include "platform/multimedia/sound_output.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "support/cd_image.h"
#include "support/file_bytes.h"
#include "support/midi_fixture.h"
#include "support/simulated_cd.h"

namespace fw {
namespace {

// The samples of a PCM wave file's data chunk.
std::vector<int16_t> WaveSamples(const std::string& path, WAVEFORMATEX* format) {
    const std::string bytes = test::ReadFileBytes(path);
    std::vector<int16_t> samples;
    // Anything that is not a RIFF wave file gives no samples and leaves the format as the caller
    // set it.
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return samples;
    // Chunks follow the 12-byte file header, each with a 4-byte name and a 4-byte length before
    // its contents.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t length = 0;
        std::memcpy(&length, bytes.data() + at + 4, 4);
        const std::string id = bytes.substr(at, 4);
        // At most the 16 bytes that a plain PCM format has are copied, so a longer chunk cannot
        // write past the structure and cbSize keeps its value.
        if (id == "fmt ")
            std::memcpy(format, bytes.data() + at + 8, std::min<size_t>(length, 16));
        if (id == "data") {
            // The length in the header is cut to the bytes the file really holds, then halved
            // because a sample has 16 bits.
            const size_t n = std::min<size_t>(length, bytes.size() - at - 8) / 2;
            samples.resize(n);
            std::memcpy(samples.data(), bytes.data() + at + 8, n * 2);
            break;
        }
        // Chunks start at even offsets, so an odd length is followed by a padding byte: a length
        // of 5 moves on by 14.
        at += 8 + length + (length & 1);
    }
    return samples;
}

// Milliseconds of sound (10 ms windows above a quiet level) from the first to the last.
double SoundingMs(const std::vector<int16_t>& samples, const WAVEFORMATEX& format, double* first_ms) {
    // At 22050 Hz in stereo a window is 220 frames, or 440 samples. A format that was never filled
    // in gives 0, and the loop below then does not run instead of standing still for ever.
    const size_t window = size_t(format.nSamplesPerSec / 100) * format.nChannels;
    double first = -1, last = -1;
    for (size_t at = 0; window && at + window <= samples.size(); at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; ++i)
            sum += double(samples[i]) * samples[i];
        // The level is the root mean square of the window, over both channels together.
        if (std::sqrt(sum / double(window)) > 300) {
            // The offset counts the samples of all channels, so it is divided by their number
            // first: sample 22050 of a 22050 Hz stereo file lies at 500 ms.
            const double ms = double(at / format.nChannels) * 1000.0 / format.nSamplesPerSec;
            if (first < 0)
                first = ms;
            last = ms;
        }
    }
    // Stays -1 when no window was loud enough, which callers can tell from a sound at 0 ms.
    if (first_ms)
        *first_ms = first;
    // The last time is where its window starts, so 10 ms are added: a first at 0 and a last at
    // 1490 make 1500. Quiet gaps in between count as sound.
    return first < 0 ? 0 : last - first + 10;
}

// The log is closed before it is read, so a test that wants to log more has to open it again.
std::string ReadLog(const std::string& path) {
    trace::Close();
    return test::ReadFileBytes(path);
}

// Runs each test without a sound card and with a short MIDI file in the test's home folder. The
// card permission and the sound font are global, so the destructor puts them back for the tests
// that follow.
class MciDeviceTest : public test::ModelTest {
protected:
    MciDeviceTest() {
        SoundOutput::SetCardAllowed(false);
        _file = test::WriteMidi(HomePath("three notes.mid"));
    }
    ~MciDeviceTest() override {
        trace::Close();
        midi::SetSoundFont("");
        SoundOutput::SetCardAllowed(true);
    }
    std::string _file;
    std::string _log = HomePath("Message.log");
};

TEST_F(MciDeviceTest, ADeviceWithNeitherFileNorTypeDoesNotOpen) {
    ASSERT_TRUE(trace::Open(_log));
    // The braces matter: with round brackets this line would declare a function.
    MciDevice device{std::string()};
    EXPECT_FALSE(device.Open());
    EXPECT_FALSE(device.IsOpen());
    // Closing a closed device sends nothing and succeeds.
    EXPECT_TRUE(device.Close());
    EXPECT_EQ(device.GetInfo(MCI_INFO_FILE), "");
    EXPECT_EQ(device.GetPosition(), 0u);
    // The log is compared as a whole, so the calls after the failed Open must not have added a
    // line.
    EXPECT_EQ(ReadLog(_log), "MciDevice:: need file name or device id!\n");
}

TEST_F(MciDeviceTest, MakeTmsfPacksTrackMinutesSecondsAndFrames) {
    const int32_t rate = Timecode::GetFramesPerSecond();
    ASSERT_TRUE(trace::Open(_log));
    EXPECT_EQ(MciDevice::MakeTMSF(3, Timecode(0)), 3u);
    EXPECT_EQ(ReadLog(_log), "");
    ASSERT_TRUE(trace::Open(_log));
    // The value is 2 h 5 min 9 s and 7 frames, built from the current frame rate so that it holds
    // at other rates too.
    const Timecode late((2 * 3600 + 5 * 60 + 9) * rate + 7);
    // Track, minutes, seconds and frames take one byte each from the lowest up, giving 0x07090503.
    // Only the low byte of track 0x103 is kept, and the hours have no place, so they are merely
    // logged.
    EXPECT_EQ(MciDevice::MakeTMSF(0x103, late), 3u | 5u << 8 | 9u << 16 | 7u << 24);
    EXPECT_EQ(ReadLog(_log), "MciDevice::MakeTMSF hours: 2\n");
}

TEST_F(MciDeviceTest, ReadsTheLengthOfAMidiFileAndPlaysFromWhereItWasSought) {
    MciDevice device(_file);
    ASSERT_TRUE(device.Open());
    EXPECT_TRUE(device.Open());  // at once when open
    EXPECT_DOUBLE_EQ(device.GetLengthSeconds(), 1.5);
    EXPECT_EQ(device.GetInfo(MCI_INFO_FILE), _file);
    ASSERT_TRUE(device.Seek(MCI_TO | MCI_WAIT, 1200, int(MCI_FORMAT_MILLISECONDS)));
    EXPECT_EQ(device.GetPosition(), 1200u);
    EXPECT_EQ(device.GetLastSeekTarget(), 1200u);
    // Waiting makes the call return when the file has ended, hence the position of 1500 ms.
    ASSERT_TRUE(device.Play(MCI_WAIT));
    EXPECT_EQ(device.GetPosition(), 1500u);
    EXPECT_TRUE(device.Close());
    EXPECT_FALSE(device.IsOpen());

    ASSERT_TRUE(trace::Open(_log));
    MciDevice missing(HomePath("missing.mid"));
    EXPECT_FALSE(missing.Open());
    EXPECT_EQ(missing.GetLengthSeconds(), 0.0);
    const std::string log = ReadLog(_log);
    // 275 is the number of MCIERR_FILE_NOT_FOUND; the text for that error is logged on a line of
    // its own.
    EXPECT_NE(log.find("MciDevice::Open " + HomePath("missing.mid") + " failure 275\n"), std::string::npos) << log;
    EXPECT_NE(log.find(MciDevice::GetErrorText(MCIERR_FILE_NOT_FOUND) + "\n"), std::string::npos) << log;
}

TEST_F(MciDeviceTest, APlayToADeviceThatWasResetReopensItAndPlaysFromTheLastSeek) {
    MciDevice device(_file);
    ASSERT_TRUE(device.Open());
    ASSERT_TRUE(device.Seek(MCI_TO | MCI_WAIT, 1000, int(MCI_FORMAT_MILLISECONDS)));
    // The id is kept because a reopened device gets another one, which is how the test sees that
    // the reopening took place.
    const MCIDEVICEID before = device.GetDeviceId();
    // The synthesiser is reset under the open device, as when the options name another sound font.
    const std::string font = midi::FindSoundFont();
    ASSERT_FALSE(font.empty());
    _settings.SetSoundFont(font);
    midi::SetSoundFont(HomePath("elsewhere.sf2"));
    ASSERT_TRUE(trace::Open(_log));
    ASSERT_TRUE(device.Play(MCI_WAIT));
    EXPECT_NE(device.GetDeviceId(), before);
    // The end of the file is reached and nothing is logged as a failure, so the caller does not
    // notice the reset.
    EXPECT_EQ(device.GetPosition(), 1500u);
    EXPECT_EQ(ReadLog(_log).find("failure"), std::string::npos);
}

TEST_F(MciDeviceTest, TheCdAudioDeviceOpensOnlyWhereADriveIs) {
    // The cast picks the constructor that takes a device type. MCI_DEVTYPE_CD_AUDIO is 516, the
    // number the log shows in place of a file name.
    MciDevice cd{DWORD(MCI_DEVTYPE_CD_AUDIO)};
    ASSERT_TRUE(trace::Open(_log));
    EXPECT_FALSE(cd.Open());
    // -1 stands for a latency that could not be measured, since 0 is a valid result.
    EXPECT_EQ(cd.MeasureStartLatency(0, int(MCI_FORMAT_TMSF)), -1);
    EXPECT_NE(ReadLog(_log).find("MciDevice::Open 516 failure "), std::string::npos);
}

TEST_F(MciDeviceTest, StartLatencyIsTheTimeUntilThePositionMoves) {
    MciDevice device(_file);
    ASSERT_TRUE(device.Open());
    const int latency = device.MeasureStartLatency(500, int(MCI_FORMAT_MILLISECONDS));
    EXPECT_GE(latency, 0);
    EXPECT_LT(latency, 1000);
    // Paused afterwards, a little past where it started.
    const DWORD position = device.GetPosition();
    // A device still playing would move on by about 100 ms in this time.
    Clock::SleepMs(100);
    EXPECT_EQ(device.GetPosition(), position);
    EXPECT_GT(position, 500u);
}

// Adds the program's modules and a fresh list of audio mixers, which the renderer tests need, and
// empties that list again afterwards. StartRecording asserts inside a helper, which only leaves
// the helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
class WaveRendererMidiTest : public MciDeviceTest {
protected:
    WaveRendererMidiTest() {
        RegisterShippedModules();
        GetAudioMixers()->Refresh();
    }
    ~WaveRendererMidiTest() override { GetAudioMixers()->RemoveAll(); }

    // Starts recording the first two seconds of the fixture's MIDI file into `wave`.
    void StartRecording(WaveRenderer& renderer, const std::string& wave) {
        renderer.SetFileName(wave);
        const int32_t rate = Timecode::GetFramesPerSecond();
        // Two seconds are asked of a file that lasts 1.5, so the recording ends in about half a
        // second of silence.
        ASSERT_TRUE(renderer.PrepareMidi(_file, Timecode(0), Timecode(2 * rate)));
        ASSERT_TRUE(renderer.Build());
        ASSERT_TRUE(renderer.Record());
    }
};

TEST_F(WaveRendererMidiTest, RecordsTheSequencersSoundIntoAWaveFile) {
    ASSERT_TRUE(GetFirstAudioMixer());
    WaveRenderer renderer;
    const std::string wave = HomePath("music.wav");
    ASSERT_NO_FATAL_FAILURE(StartRecording(renderer, wave));
    const uint32_t start = Clock::TickMs();
    // Recording goes on while the test sleeps, and the limit of ten seconds keeps a renderer that
    // never stops from hanging the test. The unsigned subtraction stays right when the tick
    // counter wraps.
    while (renderer.IsRunning() && Clock::TickMs() - start < 10000)
        Clock::SleepMs(50);
    EXPECT_FALSE(renderer.IsReady());

    WAVEFORMATEX format{};
    const std::vector<int16_t> samples = WaveSamples(wave, &format);
    ASSERT_EQ(format.nSamplesPerSec, 22050u);
    ASSERT_EQ(format.nChannels, 2);
    // The two channels are interleaved, so 88200 samples are 44100 frames, or 2 s.
    const double seconds = double(samples.size()) / 2 / 22050;
    EXPECT_NEAR(seconds, 2.0, 0.3);
    double first = 0;
    const double sounding = SoundingMs(samples, format, &first);
    // A recording without any sound fails here, because the first time is then -1.
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 300);
    EXPECT_GT(sounding, 1300);
}

// The CD tool asks the drive once a second whether its disc is still in. Where the program's CD
// reader is not the digital track reader, the drive asks the media-control device afresh, closing
// every device of the process first: a device that plays for a recording is left alone meanwhile.
TEST_F(WaveRendererMidiTest, TheCdDrivesDiscCheckLeavesADevicePlayingForARecordingAlone) {
    ASSERT_TRUE(GetFirstAudioMixer());
    test::SimulatedCdDrive drive;
    std::filesystem::create_directories(HomePath("disc"));
    drive.Insert(test::MakeCdImage(HomePath("disc"), {750, 750}).cue);
    CdDevice cd(test::SimulatedCdDrive::kPath, nullptr);
    // The id is taken before the recording starts and serves as the reference for the checks
    // during and after it.
    const std::string id = cd.GetDiscId();
    ASSERT_FALSE(id.empty());

    WaveRenderer renderer;
    const std::string wave = HomePath("music while checked.wav");
    ASSERT_NO_FATAL_FAILURE(StartRecording(renderer, wave));
    const uint32_t start = Clock::TickMs();
    int checks = 0;
    while (renderer.IsRunning() && Clock::TickMs() - start < 10000) {
        Clock::SleepMs(250);
        EXPECT_TRUE(cd.IsDiscInserted(id));
        ++checks;
    }
    // Two seconds leave room for about eight checks. Requiring four makes sure that they really
    // fell into the recording.
    EXPECT_GE(checks, 4);
    EXPECT_TRUE(cd.IsDiscInserted(id)) << "after the recording the drive is asked afresh";

    WAVEFORMATEX format{};
    const std::vector<int16_t> samples = WaveSamples(wave, &format);
    ASSERT_EQ(format.nSamplesPerSec, 22050u);
    EXPECT_NEAR(double(samples.size()) / 2 / 22050, 2.0, 0.3);
    EXPECT_GT(SoundingMs(samples, format, nullptr), 1300) << "the sequencer was stopped under the recording";
}

TEST_F(WaveRendererMidiTest, AFileThatIsNoMidiFileDoesNotBuild) {
    const std::string text = HomePath("notes.mid");
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the renderer looks at it.
    std::ofstream(text) << "no notes here";
    WaveRenderer renderer;
    renderer.SetFileName(HomePath("music.wav"));
    EXPECT_FALSE(renderer.Build());  // nothing prepared
    // The result is ignored on purpose: whatever it is, Build and Record must refuse a file that
    // has only the extension of a MIDI file.
    renderer.PrepareMidi(text, Timecode(0), Timecode(0));
    EXPECT_FALSE(renderer.Build());
    EXPECT_FALSE(renderer.Record());
}

TEST_F(WaveRendererMidiTest, AMidiClipPlaysFromARecordingOfItsPart) {
    _settings.SetAuxiliaryPath(HomePath("Auxiliary Files/"));
    std::filesystem::create_directories(HomePath("Auxiliary Files"));
    // The manager is dropped once the auxiliary folder is set, so that the one used from here on
    // is made with that folder.
    DestroyAssetManager();
    const int32_t rate = Timecode::GetFramesPerSecond();
    RefPtr<MidiAsset> asset = new MidiAsset;
    asset->SetWorkingFile(_file);
    // Multiplying before dividing loses less to rounding: at 25 frames per second this gives 37
    // frames, not 36.
    asset->SetDuration(Timecode(3 * rate / 2));
    RefPtr<Clip> clip = new Clip(asset.Get(), 0, asset_track::kMusic);
    clip->SetMarkIn(rate / 2);
    clip->SetDuration(rate, false);
    EXPECT_FALSE(asset->GetAudioMediaFile());
    ASSERT_TRUE(asset->NeedsPreparation(clip.Get()));
    ASSERT_TRUE(asset->Prepare(clip.Get(), true)) << asset->GetRenderError();
    EXPECT_FALSE(asset->NeedsPreparation(clip.Get()));
    // The wave holds just the clip's part, so the asset has to remember which frame of the MIDI
    // file its first sample belongs to.
    EXPECT_EQ(asset->GetPreparedStart().GetValue(), rate / 2);
    EXPECT_EQ(asset->GetFile(0), asset->GetWavePath());
    MediaFile* wave = clip->GetMediaFile(true);
    ASSERT_TRUE(wave);
    // The length is that of the clip, 1 s, and not the 1.5 s of the whole file.
    EXPECT_NEAR(double(wave->GetLength()) / wave->GetRate(), 1.0, 0.2);
    WAVEFORMATEX format{};
    // The second and third beats, from half a second into the file.
    EXPECT_GT(SoundingMs(WaveSamples(asset->GetWavePath(), &format), format, nullptr), 800);
    // A longer clip needs a new recording.
    clip->SetDuration(Timecode(rate + 5), false);
    EXPECT_TRUE(asset->NeedsPreparation(clip.Get()));

    // Without a sound font the clip is silent, and the reason names what is missing.
    _settings.SetSoundFont(HomePath("gone.sf2"));
    RefPtr<MidiAsset> other = new MidiAsset(*asset);
    // Without a wave path the second asset has no recording to fall back on and must prepare one,
    // which fails for want of the font.
    other->SetWavePath({});
    ASSERT_TRUE(other->NeedsPreparation(clip.Get()));
    EXPECT_FALSE(other->Prepare(clip.Get(), true));
    EXPECT_NE(other->GetRenderError().find("gone.sf2"), std::string::npos) << other->GetRenderError();
    EXPECT_NE(other->GetFailureText().find("gone.sf2"), std::string::npos);
    EXPECT_FALSE(other->HasAudio());
    // A failed preparation is not asked for again, although there is still no recording.
    EXPECT_FALSE(other->NeedsPreparation(clip.Get()));
    EXPECT_TRUE(asset->HasAudio());
    DestroyAssetManager();
}

// The level of each 10 ms of a 44.1 kHz stereo recording.
std::vector<double> Levels(const std::vector<int16_t>& samples) {
    // 441 frames of two channels are 10 ms at 44.1 kHz. A shorter rest at the end is left out.
    constexpr size_t kWindow = 441 * 2;
    std::vector<double> levels;
    for (size_t at = 0; at + kWindow <= samples.size(); at += kWindow) {
        double sum = 0;
        for (size_t i = at; i < at + kWindow; ++i) sum += double(samples[i]) * samples[i];
        levels.push_back(std::sqrt(sum / double(kWindow)));
    }
    return levels;
}

// Makes the same two seconds twice, once through Prepare and once by recording the sequencer as it
// plays, and compares how loudness runs over time instead of single samples, which would not
// match.
TEST_F(WaveRendererMidiTest, AClipsPartIsPreparedWithTheSoundTheSequencerPlaysItWith) {
    _settings.SetAuxiliaryPath(HomePath("Auxiliary Files/"));
    std::filesystem::create_directories(HomePath("Auxiliary Files"));
    DestroyAssetManager();
    // A violin, so that a part that starts without the instrument chosen before it sounds wrong.
    test::MidiNotes notes;
    notes.keys = {60, 64, 67, 72, 76, 79};
    notes.program = 40;
    const std::string file = test::WriteMidi(HomePath("violin.mid"), notes);
    const int32_t rate = Timecode::GetFramesPerSecond();
    RefPtr<MidiAsset> asset = new MidiAsset;
    asset->SetWorkingFile(file);
    asset->SetDuration(Timecode(3 * rate));
    // From inside the second note, which is not heard, for two seconds.
    RefPtr<Clip> clip = new Clip(asset.Get(), 0, asset_track::kMusic);
    clip->SetMarkIn(rate * 3 / 4);
    clip->SetDuration(2 * rate, false);
    ASSERT_TRUE(asset->Prepare(clip.Get(), true)) << asset->GetRenderError();
    WAVEFORMATEX prepared_format{};
    const std::vector<int16_t> prepared = WaveSamples(asset->GetWavePath(), &prepared_format);
    ASSERT_EQ(prepared_format.nSamplesPerSec, 44100u);
    ASSERT_EQ(prepared_format.nChannels, 2);
    // 44.1 frames make a millisecond, written as 441 / 10 to stay in whole numbers: 2000 ms are
    // 88200 frames.
    EXPECT_EQ(prepared.size() / 2, size_t(Timecode(2 * rate).ToMilliseconds()) * 441 / 10) << "exactly the clip";

    // The same part played by the sequencer and recorded as it sounds.
    WaveRenderer renderer;
    const std::string played_path = HomePath("played.wav");
    renderer.SetFileName(played_path);
    // The same format as the prepared wave, since Levels counts in 44.1 kHz stereo. A frame is 4
    // bytes, which makes 176400 bytes a second.
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    renderer.SetWaveFormat(&format);
    // Start and length repeat the clip's mark-in and duration, so both recordings cover the same
    // notes.
    ASSERT_TRUE(renderer.PrepareMidi(file, Timecode(rate * 3 / 4), Timecode(2 * rate)));
    ASSERT_TRUE(renderer.Build());
    ASSERT_TRUE(renderer.Record());
    const uint32_t start = Clock::TickMs();
    while (renderer.IsRunning() && Clock::TickMs() - start < 10000) Clock::SleepMs(20);
    WAVEFORMATEX played_format{};
    const std::vector<double> played = Levels(WaveSamples(played_path, &played_format));
    const std::vector<double> ours = Levels(prepared);
    // Two seconds make 200 levels. With at least 151 of them, even a shift of 30 leaves 121 pairs,
    // above the minimum of 100 below.
    ASSERT_GT(played.size(), 150u);
    // The recording starts a little late or early: its levels are lined up with the prepared ones
    // where they agree best, then compared 10 ms by 10 ms.
    double best = -1, level_db = 0;
    int best_lag = 0;
    // A step is one 10 ms window, so shifts up to 300 ms either way are tried. A positive lag
    // means that the played recording runs late.
    for (int lag = -30; lag <= 30; ++lag) {
        double sxy = 0, sxx = 0, syy = 0, sx = 0, sy = 0, louder = 0;
        int n = 0, sounding = 0;
        for (int i = 0; i < int(ours.size()); ++i) {
            const int j = i + lag;
            if (j < 0 || j >= int(played.size())) continue;
            const double x = ours[size_t(i)], y = played[size_t(j)];
            sxy += x * y, sxx += x * x, syy += y * y, sx += x, sy += y, ++n;
            // Loudness is compared only where both sound; silence would give meaningless ratios or
            // a division by zero. A level twice as high counts as about 6 dB.
            if (x > 300 && y > 300) louder += 20 * std::log10(y / x), ++sounding;
        }
        // A short overlap could agree by chance, so a shift needs at least one second of pairs.
        if (n < 100) continue;
        const double cov = sxy - sx * sy / n, vx = sxx - sx * sx / n, vy = syy - sy * sy / n;
        // This is the correlation of the two loudness curves. It is 0 where one of them is flat,
        // as in silence, which avoids dividing by zero. It does not see a constant difference in
        // volume, so that is averaged apart.
        const double r = vx > 0 && vy > 0 ? cov / std::sqrt(vx * vy) : 0;
        // With no window in which both sound, 99 dB makes the volume check below fail.
        if (r > best) best = r, best_lag = lag, level_db = sounding ? louder / sounding : 99;
    }
    EXPECT_GT(best, 0.97) << "lag " << best_lag * 10 << " ms";
    // One decibel allows a difference of about 12 percent in level, at the shift that matched
    // best.
    EXPECT_LT(std::fabs(level_db), 1.0) << "lag " << best_lag * 10 << " ms";
    DestroyAssetManager();
}

}  // namespace
}  // namespace fw
