/*
 * Builds small RIFF and MIDI files byte by byte, writes them to one shared folder and checks what
 * WaveFile, CdWaveWriter and MidiFile make of them. For WaveFile the path runs from WaveBytes or a
 * hand-built RiffBytes through OpenWave, which saves the bytes and opens the result. The writer is
 * tested in the other direction: its output is checked as raw bytes, by ffprobe where that tool
 * exists, and by reading it back through WaveFile.
 */
#include "app/media/files/wave_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/media/files/midi_file.h"
#include "platform/object/trace.h"
#include "riff_test_files.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

using test::RiffBytes;

// The static makes the folder once per process, so the tests share it. A file name used twice
// refers to the same file, which is why most cases choose their own.
std::filesystem::path Folder() {
    static const auto folder = test::ProcessHome().MakeFolder("wave");
    return folder;
}

// A 16-bit stereo 48 kHz file with `samples` samples of data and optionally a fact count.
std::vector<uint8_t> WaveBytes(uint32_t format_size, uint32_t samples, int64_t fact = -1) {
    RiffBytes body;
    body.Format(format_size, 2, 48000, 16);
    // A negative count leaves the fact chunk out, while 0 would write one that holds zero.
    if (fact >= 0)
        body.Tag("fact").U32(4).U32(uint32_t(fact));
    // One sample covers both channels: 2 channels x 2 bytes = 4 bytes, so 10 samples make a data
    // chunk of 40 bytes.
    body.Tag("data").U32(samples * 4);
    for (uint32_t i = 0; i < samples * 4; ++i)
        body.Bytes({uint8_t(i)});
    return body.Riff("WAVE");
}

// The bytes must be on disk before WaveFile is constructed, since it is given a path. The default
// kind 1 and index 0 are the pair that opens; a test below shows kind 0 and index 1 being refused.
RefPtr<WaveFile> OpenWave(const std::vector<uint8_t>& bytes, const std::string& name, int kind = 1, int index = 0) {
    const auto path = test::WriteBytes(Folder() / name, bytes);
    return RefPtr<WaveFile>(new WaveFile(path.string(), kind, index));
}

TEST(WaveFile, AcceptsFormatChunksOfSixteenToOneHundredBytes) {
    struct Case {
        uint32_t size;
        bool opens;
    };
    // 16 and 100 are the accepted ends of the range; 12 and 102 fall just outside it.
    for (const Case c : {Case{16, true}, Case{18, true}, Case{100, true}, Case{12, false}, Case{102, false}}) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(OpenWave(WaveBytes(c.size, 10), "fmt.wav")->IsOpen(), c.opens);
    }
}

TEST(WaveFile, TakesTheSmallerOfFactAndDataCounts) {
    // Whichever count is lower wins: 800 samples of data beat a fact of 1000, and a fact of 1000
    // beats 1200 samples of data.
    EXPECT_EQ(OpenWave(WaveBytes(16, 800, 1000), "a.wav")->GetLength(), 800u);
    EXPECT_EQ(OpenWave(WaveBytes(16, 1200, 1000), "b.wav")->GetLength(), 1000u);
    // Without data the fact count stands alone.
    RiffBytes body;
    body.Format(16, 2, 48000, 16).Tag("fact").U32(4).U32(500);
    EXPECT_EQ(OpenWave(body.Riff("WAVE"), "c.wav")->GetLength(), 500u);
}

TEST(WaveFile, RefusesChunksRunningPastTheirParentAndOtherKinds) {
    RiffBytes body;
    // The data chunk claims 4000 bytes but only 40 follow, so it would end beyond the RIFF chunk
    // around it.
    body.Format(16, 2, 48000, 16).Tag("data").U32(4000).Zeros(40);
    EXPECT_FALSE(OpenWave(body.Riff("WAVE"), "past.wav")->IsOpen());
    EXPECT_FALSE(OpenWave(WaveBytes(16, 10), "kind0.wav", 0)->IsOpen());
    EXPECT_FALSE(OpenWave(WaveBytes(16, 10), "stream1.wav", 1, 1)->IsOpen());
    RiffBytes mono4;
    mono4.Format(16, 1, 8000, 4).Tag("data").U32(8).Zeros(8);
    EXPECT_FALSE(OpenWave(mono4.Riff("WAVE"), "mono4.wav")->IsOpen());
}

TEST(WaveFile, ReadsDataBytesAndNothingPastTheDataChunk) {
    // A chunk after the data must never be read as sound.
    RiffBytes body;
    body.Format(16, 2, 48000, 16).Tag("data").U32(8).Bytes({1, 2, 3, 4, 5, 6, 7, 8}).Tag("LIST").U32(4).Tag("INFO");
    RefPtr<WaveFile> file = OpenWave(body.Riff("WAVE"), "tail.wav");
    ASSERT_TRUE(file->IsOpen());
    uint8_t buffer[16] = {};
    // Positions are in bytes. Starting at 4 in an 8-byte chunk leaves 4 bytes, so a request for 16
    // returns 4 and begins with the value 5.
    EXPECT_EQ(file->ReadSource(4, buffer, 16), 4u);
    EXPECT_EQ(buffer[0], 5);
    // Reading at the end of the data, or far beyond it, gives 0 bytes.
    EXPECT_EQ(file->ReadSource(8, buffer, 16), 0u);
    EXPECT_EQ(file->ReadSource(1000, buffer, 16), 0u);
}

TEST(CdWaveWriter, FinishesAHeaderThatOthersReadAndDiscardsCompletely) {
    const auto path = Folder() / "rip.wav";
    {
        // The inner scope matters: the header is completed when the writer is destroyed, so the
        // file may only be examined after the closing brace.
        CdWaveWriter writer;
        ASSERT_TRUE(writer.Open(path.string()));
        // A tenth of a second of 16-bit stereo at 44100 Hz: 44100 x 4 / 10 = 17640 bytes, or 4410
        // samples. The loop fills just the high byte of the little-endian values.
        std::vector<BYTE> block(44100 * 4 / 10, 0);
        for (size_t i = 0; i < block.size(); i += 2)
            block[i + 1] = BYTE((i / 2) % 50);
        EXPECT_TRUE(writer.Append(block));
        EXPECT_TRUE(writer.Append(block));
    }
    const std::string bytes = test::ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 46u + 2 * 17640);
    // The RIFF size does not count its own tag and length field, so it is 8 less than the file:
    // 35326 - 8 = 35318. Three bytes are enough for a number that small, and the casts stop bytes
    // above 127 from turning negative.
    const auto riff_size = uint32_t(uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8 | uint8_t(bytes[6]) << 16);
    EXPECT_EQ(riff_size, 2 * 17640u + 38);
    if (test::HaveTool("ffprobe")) {
        const auto probe = test::RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=sample_rate,channels",
                                          "-of", "csv=p=0", path.string()});
        EXPECT_EQ(probe.output, "44100,2\n");
    }
    RefPtr<WaveFile> back(new WaveFile(path.string(), 1, 0));
    EXPECT_EQ(back->GetLength(), 2u * 4410);

    const auto discarded = Folder() / "gone.wav";
    CdWaveWriter writer;
    ASSERT_TRUE(writer.Open(discarded.string()));
    writer.Discard();
    EXPECT_FALSE(std::filesystem::exists(discarded));
    EXPECT_FALSE(writer.Append({1, 2}));
    // A copy that fails over an earlier one leaves that one as it was, and nothing beside it.
    {
        CdWaveWriter again;
        ASSERT_TRUE(again.Open(path.string()));
        EXPECT_TRUE(again.Append({1, 2, 3, 4}));
        again.Discard();
    }
    EXPECT_EQ(test::ReadFileBytes(path), bytes);
    // The discarded copy must not leave a file whose name begins with a dot and the target's name.
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".rip.wav")) << entry.path();
}

TEST(CdWaveWriter, ReportsAFailedAppend) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no device that refuses writes";
    CdWaveWriter writer;
    // The placeholder header may already fail; either way no write is reported as done.
    if (writer.Open("/dev/full")) {
        EXPECT_FALSE(writer.Append(std::vector<BYTE>(1 << 16, 0)));
    }
    writer.Discard();
}

TEST(MidiFile, ReadsThePlainAndTheWrappedHeaderAlike) {
    RiffBytes smf;
    // MIDI numbers are big-endian: header length 6, format 1, 3 tracks, and a division of 0x01E0 =
    // 480. Just one track chunk follows, so the expected count of 3 comes from the header.
    smf.Tag("MThd").Bytes({0, 0, 0, 6, 0, 1, 0, 3, 0x01, 0xE0}).Tag("MTrk").Bytes({0, 0, 0, 4, 0, 0xFF, 0x2F, 0});
    const auto plain = test::WriteBytes(Folder() / "plain.mid", smf.Get());
    RiffBytes wrapped_body;
    wrapped_body.Tag("data").U32(uint32_t(smf.Size())).Bytes(smf.Get());
    const auto wrapped = test::WriteBytes(Folder() / "wrapped.rmi", wrapped_body.Riff("RMID"));
    for (const auto& path : {plain, wrapped}) {
        SCOPED_TRACE(path.string());
        MidiFile midi;
        ASSERT_TRUE(midi.Open(path.string()));
        EXPECT_EQ(midi.GetFormat(), 1);
        EXPECT_EQ(midi.GetTrackCount(), 3);
        EXPECT_EQ(midi.GetDivision(), 480);
        // The track bytes include the chunk's own header: 4 for the tag, 4 for the length and 4
        // for the event.
        ASSERT_EQ(midi.GetTrackBytes(), 12);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(midi.GetTrackData()), 4), "MTrk");
    }
}

TEST(MidiFile, RefusesBadHeaderLengthsAndEmptyWrappers) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool opens;
    };
    // The header length must be exactly 6, as 5 and 7 are both refused. The last case is an RMID
    // wrapper that has no data chunk to unwrap.
    const std::vector<Case> cases = {
        {{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, true},
        {{'M', 'T', 'h', 'd', 0, 0, 0, 5, 0, 0, 0, 1, 0, 96}, false},
        {{'M', 'T', 'h', 'd', 0, 0, 0, 7, 0, 0, 0, 1, 0, 96}, false},
        {{'X', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, false},
        {RiffBytes().Tag("LIST").U32(0).Riff("RMID"), false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        MidiFile midi;
        EXPECT_EQ(midi.Open(test::WriteBytes(Folder() / "case.mid", cases[i].bytes).string()), cases[i].opens);
    }
}

}  // namespace
}  // namespace fw
