/*
 * Opens generated media files through the COM objects behind IKalCore and compares the properties
 * and samples they report with known figures and with ffmpeg's decoding. Open goes from the core
 * object to a file, then through its stream list to one stream, and the OpenedStream it returns
 * serves the property and sample reads. A failure on the way to the stream list, or a list without
 * a match, leaves the stream pointer empty. A test has to check that pointer before it calls
 * Property or Read, since both use the pointers unguarded. Durations count 100 ns units, so one
 * second is 1e7.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/dv/dv_audio.h"
#include "common/interfaces/kal_core.h"
#include "platform/graph/formats.h"
#include "platform/object/com_ptr.h"
#include "platform/object/module.h"
#include "platform/object/utf.h"
#include "support/file_bytes.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::kal {
namespace {

// Three interfaces of one stream: Open queries reader and allocator from stream, so they are of
// use only when stream is set.
struct OpenedStream {
    ComPtr<IKalStream> stream;
    ComPtr<IKalReader> reader;
    ComPtr<IKalAllocator> allocator;

    // A refused property comes back as -1, which none of the tests expects, so it shows as a
    // mismatch.
    double Property(const GUID& id) {
        double value = -1;
        return SUCCEEDED(stream->GetProperty(id, &value)) ? value : -1;
    }

    // Sample `index` into `buffer`; the bytes read, or -1.
    long Read(int64_t index, std::vector<uint8_t>& buffer) {
        ComPtr<IKalTimeConvert> convert;
        ComPtr<IKalPosition> position;
        ComPtr<IKalSample> sample;
        if (FAILED(reader->QueryInterface(IKalTimeConvert::kIid, convert.ReleaseAndGetVoidAddress())) ||
            FAILED(reader->GetPosition(position.ReleaseAndGetAddressOf())) ||
            FAILED(allocator->CreateSample(sample.ReleaseAndGetAddressOf())))
            return -1;
        // SampleToTime converts in place: the variable goes in as a sample index and comes out as
        // a time.
        int64_t time = index;
        if (FAILED(convert->SampleToTime(&time)))
            return -1;
        // The sample works on the caller's memory, so buffer must outlive it. Its size is the room
        // available; the actual length starts at 0 and holds the bytes delivered after the read.
        sample->SetBuffer(buffer.data());
        sample->SetPointer(buffer.data());
        sample->SetSize(LONG(buffer.size()));
        sample->SetActualLength(0);
        // The 64-bit time is passed as two 32-bit halves, low half first: 0x100000005 goes in as 5
        // and 1.
        position->SetPosition(DWORD(time & 0xFFFFFFFF), DWORD(uint64_t(time) >> 32));
        // Compared with S_OK rather than tested with FAILED, so a success code that brings no
        // sample also counts as -1.
        if (position->ReadSample(sample.Get()) != S_OK)
            return -1;
        return sample->GetActualLength();
    }
};

// The `index`-th stream of `type` in the file, or an empty stream.
OpenedStream Open(const std::filesystem::path& path, const GUID& type, int index) {
    OpenedStream opened;
    ComPtr<IKalCore> core;
    if (FAILED(CoCreateInstance(kCoreClsid, nullptr, CLSCTX_INPROC_SERVER, IKalCore::kIid,
                                core.ReleaseAndGetVoidAddress())))
        return opened;
    ComPtr<IKalFile> file;
    const std::u16string wide = Utf8ToUtf16(path.string());
    if (FAILED(core->OpenFile(wide.c_str(), IKalFile::kIid, file.ReleaseAndGetVoidAddress())) ||
        FAILED(file->SetProperty(kFileShareMode, 0.0)) || FAILED(file->Prepare()))
        return opened;
    ComPtr<IKalStreamEnum> streams;
    if (FAILED(file->EnumStreams(streams.ReleaseAndGetAddressOf())))
        return opened;
    int seen = 0;
    for (streams->First(); !streams->IsDone(); streams->Next()) {
        ComPtr<IKalStreamItem> item;
        streams->GetItem(item.ReleaseAndGetAddressOf());
        GUID major{}, id{};
        DWORD value = 0;
        item->GetInfo(&major, &id, &value);
        // The type is compared first, so seen counts matching streams only. With video, audio,
        // audio and index 1 of audio, the video is passed over uncounted, the first audio stream
        // compares 0 and the second compares 1 and is taken.
        if (major != type || seen++ != index)
            continue;
        file->CreateStream(id, opened.stream.ReleaseAndGetAddressOf(), value);
        opened.stream->QueryInterface(IKalReader::kIid, opened.reader.ReleaseAndGetVoidAddress());
        opened.stream->QueryInterface(IKalAllocator::kIid, opened.allocator.ReleaseAndGetVoidAddress());
        break;
    }
    // Reaching the end of the list without a match returns empty pointers, which is how the tests
    // see that a file has no such stream.
    return opened;
}

// The sound of a file as ffmpeg decodes it: interleaved 16-bit stereo.
std::vector<int16_t> SoundByFfmpeg(const std::filesystem::path& path) {
    const auto out = path.parent_path() / (path.stem().string() + "-sound.raw");
    // No rate is given, so ffmpeg keeps that of the source; -y lets a repeated run replace the old
    // output.
    const auto result = test::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", path.string(),
                                       "-vn", "-f", "s16le", "-ac", "2", out.string()});
    EXPECT_TRUE(result.ok()) << result.output;
    const std::string bytes = test::ReadFileBytes(out);
    // Counts single 16-bit values, not stereo pairs: callers halve the size to get the length in
    // samples.
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST(KalCore, DvType1OffersFramesAndTheSoundInsideThem) {
    FW_REQUIRE_FFMPEG();
    for (bool ntsc : {false, true}) {
        SCOPED_TRACE(ntsc ? "NTSC" : "PAL");
        test::VideoSpec spec;
        spec.format = test::VideoFormat::kAviDvType1;
        spec.frames = 12;
        spec.ntsc = ntsc;
        const auto path = test::MakeNumberedVideo(spec);

        OpenedStream video = Open(path, kVideoStreamType, 0);
        ASSERT_TRUE(video.stream);
        EXPECT_EQ(video.Property(kPropWidth), 720);
        EXPECT_EQ(video.Property(kPropHeight), ntsc ? 480 : 576);
        EXPECT_EQ(DWORD(video.Property(kPropCompression)), MakeFourCC('d', 'v', 's', 'd'));
        EXPECT_EQ(video.Property(kPropBytesPerFrame), ntsc ? 120000 : 144000);
        const double fps = video.Property(kPropRateNumerator) / video.Property(kPropRateDenominator);
        EXPECT_NEAR(fps, ntsc ? 30000.0 / 1001 : 25.0, 1e-9);
        // Sized for the larger PAL frame. The NTSC read must still return 120000, the length of
        // the frame and not of the buffer.
        std::vector<uint8_t> frame(144000);
        EXPECT_EQ(video.Read(11, frame), ntsc ? 120000 : 144000);
        EXPECT_EQ(video.Read(12, frame), -1);  // past the end
        std::vector<uint8_t> small(1000);
        EXPECT_EQ(video.Read(0, small), -1);  // a frame never arrives cut

        OpenedStream sound = Open(path, kAudioStreamType, 0);
        ASSERT_TRUE(sound.stream);
        EXPECT_EQ(sound.Property(kPropChannels), 2);
        EXPECT_EQ(sound.Property(kPropBits), 16);
        const int rate = int(sound.Property(kPropSamplesPerSecond));
        const std::vector<int16_t> expected = SoundByFfmpeg(path);
        // The 4000 spare bytes let a stream that runs too long show itself: it would return more
        // than expected instead of being cut to a matching length.
        std::vector<uint8_t> all(expected.size() * 2 + 4000);
        const long read = sound.Read(0, all);
        ASSERT_EQ(read, long(expected.size() * 2));
        EXPECT_EQ(std::memcmp(all.data(), expected.data(), size_t(read)), 0);
        // Half the values are stereo pairs, and pairs over rate give seconds: 23040 pairs at 48000
        // Hz make 4800000 units, or 0.48 s.
        EXPECT_NEAR(sound.Property(kPropDuration), expected.size() / 2 * 1e7 / rate, 1);

        // A read from inside the stream starts at that sample.
        std::vector<uint8_t> part(400);
        ASSERT_EQ(sound.Read(2000, part), 400);
        // Sample 2000 is a stereo pair of four bytes, so it begins at byte 8000, which is element
        // 4000 of the 16-bit values.
        EXPECT_EQ(std::memcmp(part.data(), expected.data() + 4000, 400), 0);
    }
}

// 12-bit 32 kHz sound interleaved with DV: its first stereo pair, as ffmpeg reads the raw frames.
TEST(KalCore, DvType1UnpacksTwelveBitSound) {
    FW_REQUIRE_FFMPEG();
    const test::TwelveBitDv made = test::MakeTwelveBitDv(false);
    const auto raw = made.dv.parent_path() / "twelve-bit-first-pair.raw";
    const auto decoded = test::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", made.dv.string(),
                                        "-map", "0:a:0", "-f", "s16le", raw.string()});
    ASSERT_TRUE(decoded.ok()) << decoded.output;
    const std::string expected = test::ReadFileBytes(raw);
    // Four bytes a sample: ffmpeg widens each 12-bit value to 16 bits, for two channels. The size
    // is checked before the data serves as the reference.
    ASSERT_EQ(expected.size(), size_t(made.samples_per_frame * made.frames) * 4);

    OpenedStream sound = Open(made.avi, kAudioStreamType, 0);
    ASSERT_TRUE(sound.stream);
    EXPECT_EQ(sound.Property(kPropSamplesPerSecond), 32000);
    EXPECT_EQ(sound.Property(kPropChannels), 2);
    // The stream tells the size of the unpacked samples, not the 12 bits stored in the file.
    EXPECT_EQ(sound.Property(kPropBits), 16);
    std::vector<uint8_t> all(expected.size() + 4000);
    ASSERT_EQ(sound.Read(0, all), long(expected.size()));
    EXPECT_EQ(std::memcmp(all.data(), expected.data(), expected.size()), 0);
}

TEST(KalCore, DvType2HasTwoStreamsAndWaveFilesOne) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    spec.frames = 5;
    const auto avi = test::MakeNumberedVideo(spec);
    OpenedStream video = Open(avi, kVideoStreamType, 0);
    ASSERT_TRUE(video.stream);
    // At 25 frames per second a frame lasts 400000 units, so five last 2000000.
    EXPECT_NEAR(video.Property(kPropDuration), 5 * 400000.0, 1);
    OpenedStream sound = Open(avi, kAudioStreamType, 0);
    ASSERT_TRUE(sound.stream);
    EXPECT_EQ(sound.Property(kPropSamplesPerSecond), 48000);
    // Index 1 asks for a second sound stream; the file has just one, so the search ends empty.
    EXPECT_FALSE(Open(avi, kAudioStreamType, 1).stream);

    test::ToneSpec tone;
    tone.sample_rate = 44100;
    tone.channels = 1;
    const auto wav = test::MakeTone(tone);
    OpenedStream wave = Open(wav, kAudioStreamType, 0);
    ASSERT_TRUE(wave.stream);
    EXPECT_EQ(wave.Property(kPropSamplesPerSecond), 44100);
    EXPECT_NEAR(wave.Property(kPropDuration), 1e7, 1);
    // Room for two whole 16-bit mono samples and a spare byte. From index 44099 only one sample
    // remains of the 44100, so the read gives 2 bytes.
    std::vector<uint8_t> buffer(5);
    EXPECT_EQ(wave.Read(44099, buffer), 2);  // the last sample, whole samples only
    EXPECT_EQ(wave.Read(44100, buffer), -1);
    EXPECT_FALSE(Open(wav, kVideoStreamType, 0).stream);
}

// A WAVE's block must hold one sample of every channel: one that cannot (0 or 1 byte under 16-bit
// stereo) would count the sound as several times its length, and is refused. A larger block is a
// container (24 bits in 4 bytes) and counts as the header says; its samples lie left-justified in
// it, so they are told as samples of the container's whole size. Floating point fills its share.
TEST(KalCore, AWaveIsCountedInBlocksThatHoldOneSampleOfEachChannel) {
    const auto folder = test::ProcessHome().MakeFolder("kal-blocks");
    struct Row {
        // One header to try and what is expected of it; told_bits is not looked at when seconds is
        // -1.
        int bits, channels, block_align;
        double seconds;  // -1: refused
        int told_bits;
        // The WAVE format tag: 1 is integer PCM, 3 is floating point.
        int tag = 1;
    };
    // The told size is the block divided by the channels: 24 bits in a block of 8 for two channels
    // gives 4 bytes each, told as 32. A block of 3 is short of the 4 bytes that 16-bit stereo
    // needs. Floating point of 32 bits in a block of 16 leaves half of each 8-byte share unfilled
    // and is refused.
    for (const Row& row : {Row{16, 2, 4, 1.0, 16}, Row{16, 2, 0, -1, 0}, Row{16, 2, 1, -1, 0}, Row{16, 2, 3, -1, 0},
                           Row{24, 2, 6, 1.0, 24}, Row{24, 2, 8, 1.0, 32}, Row{8, 1, 1, 1.0, 8}, Row{16, 2, 8, 1.0, 32},
                           Row{20, 2, 6, 1.0, 24}, Row{20, 2, 8, 1.0, 32}, Row{13, 2, 4, 1.0, 16},
                           Row{24, 3, 12, 1.0, 32}, Row{16, 1, 6, -1, 0}, Row{32, 2, 8, 1.0, 32, 3},
                           Row{32, 2, 16, -1, 0, 3}}) {
        SCOPED_TRACE(testing::Message() << row.bits << " bits, " << row.channels << " channels, block " << row.block_align);
        // One second of blocks: a block of 6 gives 48000 bytes. A block of 0 borrows 4 here, so
        // that the file still has data and only the header is at fault.
        const uint32_t rate = 8000, data = rate * uint32_t(row.block_align ? row.block_align : 4);
        std::string bytes = "RIFF";
        // Appends the low bytes of value, lowest first, as RIFF wants them: 8000 in 4 bytes
        // becomes 40 1F 00 00.
        auto put = [&bytes](uint32_t value, int size) {
            for (int i = 0; i < size; ++i) bytes += char((value >> (8 * i)) & 0xFF);
        };
        // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and
        // 8 for the data chunk's header make 36.
        put(36 + data, 4);
        bytes += "WAVEfmt ";
        put(16, 4), put(uint32_t(row.tag), 2), put(uint32_t(row.channels), 2), put(rate, 4), put(rate * uint32_t(row.block_align), 4);
        put(uint32_t(row.block_align), 2), put(uint32_t(row.bits), 2);
        bytes += "data";
        put(data, 4);
        bytes.append(data, '\0');
        const auto path = folder / ("b" + std::to_string(row.tag) + "-" + std::to_string(row.bits) + "-" +
                                    std::to_string(row.channels) + "-" + std::to_string(row.block_align) + ".wav");
        // The temporary stream closes at the end of this statement, so the whole file is written
        // before Open reads it.
        std::ofstream(path, std::ios::binary) << bytes;
        OpenedStream wave = Open(path, kAudioStreamType, 0);
        if (row.seconds < 0) {
            EXPECT_FALSE(wave.stream);
        } else {
            ASSERT_TRUE(wave.stream);
            EXPECT_NEAR(wave.Property(kPropDuration), row.seconds * 1e7, 1);
            EXPECT_EQ(wave.Property(kPropBits), row.told_bits);
        }
    }
}

TEST(KalCore, RefusesWhatIsNotAMediaFile) {
    const auto folder = test::ProcessHome().MakeFolder("kal");
    const auto junk = folder / "junk.avi";
    FILE* out = std::fopen(junk.c_str(), "wb");
    std::fputs("RIFF\x10\0\0\0AVI junk that is not a header", out);
    std::fclose(out);
    EXPECT_FALSE(Open(junk, kVideoStreamType, 0).stream);
    // A path that does not exist ends like unreadable content: Open gives back an empty stream,
    // without the reason.
    EXPECT_FALSE(Open(folder / "missing.avi", kVideoStreamType, 0).stream);
}

}  // namespace
}  // namespace fw::kal
