/*
 * Drives a writer made by CreateInternalFileWriter the way a push source would, then judges it by
 * the files left on disk. Block describes the streams, PushBytes wraps a string in a descriptor
 * and hands it to the writer, and ReadText fetches what was written. The order is create, push,
 * End, then read. Output goes to fixed names in the system's temporary folder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "filters/mpeg/file_writer.h"
#include "platform/object/com_ptr.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"

namespace fw::mpeg {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    return fw::test::ReadFileBytes(path);
}

HRESULT PushBytes(tlvnMPEG::IPushStream* writer, uint32_t type, const std::string& bytes) {
    tlvnMPEG::PushDescriptor info;
    info.type = type;
    info.length = uint32_t(bytes.size());
    return writer->Push(reinterpret_cast<const uint8_t*>(bytes.data()), &info);
}

// Describes 16-bit stereo at 48 kHz; the block align of 4 is 2 channels times 2 bytes. Mode and
// format tag are left to the caller because the expected outcome depends on them.
tlvnSplicer::SpliceParamBlock Block(int32_t mode, uint16_t tag) {
    tlvnSplicer::SpliceParamBlock block;
    block.mode = mode;
    block.video_present = 1;
    block.audio_present = 1;
    block.audio.wFormatTag = tag;
    block.audio.nChannels = 2;
    block.audio.nSamplesPerSec = 48000;
    block.audio.wBitsPerSample = 16;
    block.audio.nBlockAlign = 4;
    return block;
}

TEST(InternalFileWriter, WritesVideoAndAudioToTheTwoNamesOrBesideTheVideo) {
    const fs::path folder = fs::temp_directory_path();
    // The first name holds two paths split by a semicolon, video before audio. The others hold the
    // video path alone, so the audio file takes its stem, with an extension that follows the tag:
    // 80 gives MPA and 146 gives AC3.
    const struct {
        std::string name, video, audio;
        uint16_t tag;
    } cases[] = {
        {(folder / "a.m2v").string() + ";" + (folder / "a.mp2").string(), "a.m2v", "a.mp2", 80},
        {(folder / "movie.m2v").string(), "movie.m2v", "movie.MPA", 80},
        {(folder / "movie2.m2v").string(), "movie2.m2v", "movie2.AC3", 146},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto block = Block(tlvnSplicer::kModeVideoAndAudio, c.tag);
        ComPtr<tlvnMPEG::IPushStream> writer;
        ASSERT_EQ(CreateInternalFileWriter(c.name.c_str(), &block, writer.ReleaseAndGetAddressOf()), S_OK);
        EXPECT_EQ(PushBytes(writer.Get(), tlvnMPEG::kPushVideo, "video bytes"), S_OK);
        EXPECT_EQ(PushBytes(writer.Get(), tlvnMPEG::kPushAudio, "audio bytes"), S_OK);
        // A type that is neither video nor audio is refused, and the exact comparisons below show
        // that its byte reached neither file.
        EXPECT_EQ(PushBytes(writer.Get(), 9, "?"), E_FAIL);
        // The files are read while the writer is still alive, so End itself has to get the data to
        // disk.
        EXPECT_EQ(writer->End(), S_OK);
        EXPECT_EQ(ReadText(folder / c.video), "video bytes");
        EXPECT_EQ(ReadText(folder / c.audio), "audio bytes");
    }
}

TEST(InternalFileWriter, WritesPcmAsAWaveFileThatAnIndependentReaderTakes) {
    FW_REQUIRE_FFMPEG();
    const fs::path path = fs::temp_directory_path() / "pcm.wav";
    const auto block = Block(tlvnSplicer::kModePcm, 1);
    ComPtr<tlvnMPEG::IPushStream> writer;
    ASSERT_EQ(CreateInternalFileWriter(path.string().c_str(), &block, writer.ReleaseAndGetAddressOf()), S_OK);
    // One second of sound: 48000 frames of 4 bytes, 192000 bytes in all, which is why the probe
    // must report 1.000000.
    const std::string second(48000 * 4, '\x10');
    EXPECT_EQ(PushBytes(writer.Get(), tlvnMPEG::kPushPcm, second), S_OK);
    EXPECT_EQ(writer->End(), S_OK);
    const auto probe = fw::test::RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=sample_rate,channels:format=duration",
                                          "-of", "csv=p=0", path.string()});
    ASSERT_TRUE(probe.ok()) << probe.output;
    EXPECT_NE(probe.output.find("48000,2"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("1.000000"), std::string::npos) << probe.output;
}

TEST(InternalFileWriter, RefusesOtherModesAndFilesItCannotMake) {
    // Starts as a non-null dummy, so the null check after the first call proves that a refusal
    // clears the caller's pointer.
    tlvnMPEG::IPushStream* writer = reinterpret_cast<tlvnMPEG::IPushStream*>(1);
    const auto other = Block(2, 80);
    EXPECT_EQ(CreateInternalFileWriter((fs::temp_directory_path() / "x.m2v").string().c_str(), &other, &writer),
              E_NOINTERFACE);
    EXPECT_EQ(writer, nullptr);
    const auto video = Block(tlvnSplicer::kModeVideo, 1);
    EXPECT_EQ(CreateInternalFileWriter("/nonexistent-folder/x.m2v", &video, &writer), E_NOINTERFACE);
    EXPECT_EQ(CreateInternalFileWriter("x.m2v", nullptr, &writer), E_INVALIDARG);
}

}  // namespace
}  // namespace fw::mpeg
