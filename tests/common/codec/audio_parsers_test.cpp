/*
 * Checks how MPEG audio, AC-3 and PCM data is cut into frames, from single header words up to
 * whole streams. Header cases use hand-made bytes whose frame lengths can be worked out on paper.
 * Stream cases encode a tone with ffmpeg, walk it with a parser and compare each frame length with
 * the packet sizes ffprobe lists. The walks share one pattern: parse at an offset, then move to
 * the frame's start plus its length. Damaged, free-format and cut-off streams are built in memory
 * and read through a callback or a pointer and length.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/codec/ac3_header.h"
#include "common/codec/data_parser.h"
#include "common/codec/mpa_frame.h"
#include "common/codec/mpa_header.h"
#include "fixtures.h"
#include "support/run_tool.h"

namespace fw {
namespace {

// A header word from four header bytes.
uint32_t HeaderOf(std::vector<uint8_t> bytes) {
    // The reader takes the pointer and the length by address, so both need local copies. EXPECT is
    // used because a fatal ASSERT cannot stand in a function that returns a value.
    size_t length = bytes.size();
    const uint8_t* p = bytes.data();
    uint32_t word = 0;
    EXPECT_EQ(ReadMpaHeader(&p, &length, &word), S_OK);
    return word;
}

TEST(MpaHeader, FindsFrameStartsOnlyAtPlausibleHeaders) {
    // The layer bits here are zero and the header is still accepted, so the search does not judge
    // the layer. It does refuse rate index 15 (0xF0 in the third byte of bad_rate) and frequency
    // index 3 (0x1C in bad_frequency), and it needs four bytes to look at.
    const uint8_t good[] = {0xFF, 0xF0, 0xB0, 0x00};
    size_t length = 4;
    EXPECT_EQ(FindMpaFrameStart(good, &length), good);
    const uint8_t bad_rate[] = {0xFF, 0xFF, 0xF0, 0x00};
    length = 4;
    EXPECT_EQ(FindMpaFrameStart(bad_rate, &length), nullptr);
    EXPECT_EQ(length, 4u);
    const uint8_t bad_frequency[] = {0x12, 0xFF, 0xFD, 0x1C, 0x00};
    length = 5;
    EXPECT_EQ(FindMpaFrameStart(bad_frequency, &length), nullptr);
    length = 3;
    EXPECT_EQ(FindMpaFrameStart(good, &length), nullptr);
}

TEST(MpaHeader, FrameLengthsFollowTheStandardsTables) {
    const struct {
        std::vector<uint8_t> header;
        uint32_t bit_rate, frequency, bytes;
    } cases[] = {
        {{0xFF, 0xFF, 0x10, 0xC0}, 32000, 44100, 32},    // layer I
        {{0xFF, 0xFF, 0x12, 0xC0}, 32000, 44100, 36},    // layer I, padded
        {{0xFF, 0xFD, 0xE4, 0xC0}, 384000, 48000, 1152}, // layer II
        {{0xFF, 0xFD, 0x80, 0x00}, 128000, 44100, 417},
        {{0xFF, 0xFD, 0x82, 0x00}, 128000, 44100, 418},
        {{0xFF, 0xF5, 0x84, 0xC0}, 64000, 24000, 384},   // lower sampling frequency, layer II
        {{0xFF, 0xFB, 0x90, 0x00}, 128000, 44100, 417},  // layer III
        {{0xFF, 0xF3, 0x80, 0x00}, 64000, 22050, 208},   // low-rate layer III: 576 samples
        {{0xFF, 0xF3, 0x82, 0x00}, 64000, 22050, 209},
    };
    for (const auto& c : cases) {
        const uint32_t w = HeaderOf(c.header);
        EXPECT_EQ(MpaBitRate(w), c.bit_rate);
        EXPECT_EQ(MpaSampleRate(w), c.frequency);
        EXPECT_EQ(MpaFrameBytes(w), c.bytes);
        const bool low_rate_layer3 = c.header[1] == 0xF3;
        EXPECT_EQ(MpaSamplesPerFrame(w), c.bytes == 32 || c.bytes == 36 ? 384u : low_rate_layer3 ? 576u : 1152u);
    }
}

TEST(MpaHeader, MapsToAndFromTheFormatBlocks) {
    // Layer II, 48 kHz, 192 kbit/s, joint stereo, mode extension 2, copyright, no CRC.
    const uint32_t w = HeaderOf({0xFF, 0xFD, 0xA4, 0x68});
    MPEG1WAVEFORMAT format{};
    ASSERT_EQ(MpaHeaderToMpegFormat(w, &format), S_OK);
    EXPECT_EQ(format.wfx.wFormatTag, 0x50);
    EXPECT_EQ(format.wfx.cbSize, 22);
    EXPECT_EQ(format.wfx.nChannels, 2);
    EXPECT_EQ(format.wfx.nSamplesPerSec, 48000u);
    EXPECT_EQ(format.wfx.nBlockAlign, 4);
    // This is the rate of the decoded 16-bit sound, 48000 * 4, and equals the bit rate only by
    // coincidence. The compressed stream runs at 24000 bytes per second.
    EXPECT_EQ(format.wfx.nAvgBytesPerSec, 192000u);
    EXPECT_EQ(format.fwHeadLayer, 2);
    EXPECT_EQ(format.fwHeadMode, 2);
    EXPECT_EQ(format.fwHeadModeExt, 2);
    EXPECT_EQ(format.fwHeadFlags, 2 | 8 | 16);
    EXPECT_EQ(format.dwHeadBitrate, 192000u);

    uint32_t back = 0;
    ASSERT_EQ(MpegFormatToMpaHeader(&format, &back), S_OK);
    EXPECT_EQ(back & 0xFFFFFF, w & 0xFFFFFF);
    format.dwHeadBitrate = 192;  // kbit/s is accepted too
    uint32_t kbit = 0;
    MpegFormatToMpaHeader(&format, &kbit);
    EXPECT_EQ(MpaGet(kbit, kMpaBitRateIndex), 10u);

    WAVEFORMATEX six{};
    six.nChannels = 6;
    six.nSamplesPerSec = 22050;
    uint32_t from_pcm = 0;
    WaveFormatToMpaHeader(&six, &from_pcm);
    // A header can describe one or two channels, so six fall back to mode 3, mono. The rate of
    // 22050 Hz belongs to the lower sampling frequencies, which clears the ID bit.
    EXPECT_EQ(MpaGet(from_pcm, kMpaMode), 3u);
    EXPECT_EQ(MpaGet(from_pcm, kMpaId), 0u);
    // The unused bits survive a read.
    uint32_t kept = 0xAB0F0000;
    const uint8_t bytes[] = {0xFF, 0xFD, 0xA4, 0x68};
    const uint8_t* p = bytes;
    size_t length = 4;
    ReadMpaHeader(&p, &length, &kept);
    // The header fills 20 of the 32 bits, those left after its 12 sync bits. The mask picks the
    // other 12, which must keep what the caller had there.
    EXPECT_EQ(kept & 0xFF0F0000, 0xAB0F0000u);
}

TEST(MpaHeader, WalksTheFramesOfAnIndependentEncoder) {
    FW_REQUIRE_FFMPEG();
    // The mp3 row turns off the ID3 tag and the Xing frame, so the stream holds audio frames
    // alone. It is also the one row with 576 samples a frame.
    const struct {
        const char* name;
        std::vector<std::string> args;
        uint32_t samples = 1152;
    } cases[] = {
        {"tone48.mp2", {"-f", "lavfi", "-i", "sine=f=440:r=48000:d=1", "-ac", "2", "-c:a", "mp2", "-b:a", "256k"}},
        {"tone44.mp2", {"-f", "lavfi", "-i", "sine=f=440:r=44100:d=1", "-ac", "1", "-c:a", "mp2", "-b:a", "96k"}},
        {"tone22.mp2", {"-f", "lavfi", "-i", "sine=f=440:r=22050:d=1", "-ac", "2", "-c:a", "mp2", "-b:a", "64k"}},
        {"tone22.mp3",
         {"-f", "lavfi", "-i", "sine=f=440:r=22050:d=1", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "64k",
          "-write_xing", "0", "-id3v2_version", "0"},
         576},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = test::MakeWithFfmpeg(c.name, c.args);
        const auto sizes = test::ProbeLines(test::FixturePath(c.name), {"-show_entries", "packet=size"});
        tlvnDataParser::CMPAParser parser;
        ASSERT_EQ(parser.ParseFormat(bytes.data(), bytes.size()), S_OK);
        const auto rate = test::ProbeLines(test::FixturePath(c.name), {"-show_entries", "stream=sample_rate,channels"});
        EXPECT_EQ(std::to_string(parser.format.nSamplesPerSec) + "," + std::to_string(parser.format.nChannels),
                  rate.at(0));
        size_t offset = 0;
        size_t frames = 0;
        while (offset < bytes.size()) {
            tlvnDataParser::FrameDescriptor frame;
            uint32_t next = 0;
            if (parser.ParseFrame(bytes.data() + offset, bytes.size() - offset, &frame, &next) != S_OK) break;
            ASSERT_LT(frames, sizes.size());
            EXPECT_EQ(std::to_string(frame.length), sizes[frames]);
            EXPECT_EQ(frame.samples, c.samples);
            // next tells whether bytes remain after this frame, so it drops to 0 on the last one.
            EXPECT_EQ(next, offset + frame.length < bytes.size() ? 1u : 0u);
            // The step is taken from frame.start, not from the old offset, so bytes skipped before
            // a header are counted too.
            offset = static_cast<size_t>(frame.start - bytes.data()) + frame.length;
            ++frames;
        }
        // The loop ends quietly on a parse failure, so this count is what catches a walk that
        // stopped early.
        EXPECT_EQ(frames, sizes.size());
    }
}

// The walk finds each frame of the stream past damage, a block of 0xFF bytes and a frame of
// another stream, visits a frame cut short at the end with its length cut, and reads each byte of
// the file about once however many false starts the damage holds.
TEST(MpaFrame, WalksTheStreamPastDamageReadingEachByteOnce) {
    const uint8_t loud[] = {0xFF, 0xFB, 0x90, 0x00};   // MPEG-1 layer III, 44.1 kHz, 128 kbit/s: 417 bytes
    const uint8_t quiet[] = {0xFF, 0xFB, 0x50, 0x00};  // 64 kbit/s: 208 bytes
    const uint8_t other[] = {0xFF, 0xF3, 0x90, 0x00};  // MPEG-2 layer III, 22.05 kHz: not of the stream
    std::vector<uint8_t> file;
    std::vector<uint64_t> starts;
    const auto frame = [&](const uint8_t* header, size_t length, bool counted) {
        if (counted) starts.push_back(file.size());
        file.insert(file.end(), header, header + 4);
        file.resize(file.size() + length - 4);
    };
    for (int i = 0; i < 20; ++i) frame(i % 3 ? quiet : loud, i % 3 ? 208 : 417, true);
    // Each 0xFF could begin a sync word, which makes this block a long run of false starts.
    file.resize(file.size() + 300000, 0xFF);
    for (int i = 0; i < 256; ++i) file.push_back(uint8_t(i));
    frame(other, 288, false);
    for (int i = 0; i < 20; ++i) frame(loud, 417, true);
    // The last frame keeps 417 - 100 = 317 bytes.
    file.resize(file.size() - 100);
    uint64_t read = 0;
    const MpaByteSource source = [&](uint64_t offset, uint8_t* buffer, size_t count) {
        // The subtraction is unsigned, so an offset must not lie beyond the end. Near the end the
        // count shrinks, and the caller learns this from the return value.
        count = size_t(std::min<uint64_t>(count, file.size() - offset));
        std::memcpy(buffer, file.data() + offset, count);
        read += count;
        return count;
    };
    std::vector<uint64_t> seen;
    uint32_t last_length = 0;
    const uint64_t count = WalkMpaFrames(source, 0, file.size(), [&](const MpaFrame& f, uint64_t at, uint32_t length) {
        EXPECT_EQ(f.sample_rate, 44100);
        seen.push_back(at);
        last_length = length;
        return true;
    });
    EXPECT_EQ(count, starts.size());
    EXPECT_EQ(seen, starts);
    EXPECT_EQ(last_length, 317u);
    EXPECT_LT(read, 3 * file.size());
}

// A free-format stream is told by frames of one length that follow each other, the padding byte
// aside; two headers without a bit rate at some distance, as other data holds by chance, are none.
TEST(MpaFrame, FindsAFreeFormatStreamByItsRunOfFrames) {
    std::vector<uint8_t> file(8000, 0);
    const auto put = [&](size_t at, bool padded) {
        const uint8_t header[] = {0xFF, 0xFB, uint8_t(padded ? 0x02 : 0x00), 0x00};
        std::memcpy(file.data() + at, header, 4);
    };
    const MpaByteSource source = [&](uint64_t offset, uint8_t* buffer, size_t count) {
        count = size_t(std::min<uint64_t>(count, file.size() - offset));
        std::memcpy(buffer, file.data() + offset, count);
        return count;
    };
    put(100, false);
    put(600, true);  // 500 bytes and the padding byte
    EXPECT_FALSE(FindFreeFormatFrame(source, 0, file.size()));
    // The padded frame at 600 is 501 bytes long, which puts the next header at 1101, and 500 more
    // lead to 1601. With these two the run is long enough to count as a stream.
    put(1101, false);
    put(1601, false);
    const std::optional<MpaFrame> found = FindFreeFormatFrame(source, 0, file.size());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->KindName(), "MPEG-1 layer III");
    EXPECT_EQ(found->bit_rate, 0);
}

TEST(MpaHeader, SnapsTheFrameLengthToTheNextFrame) {
    // A 417-byte frame whose next header follows one byte late, as unmatched padding does.
    std::vector<uint8_t> s(417 + 1 + 417, 0);
    const uint8_t h[] = {0xFF, 0xFD, 0x80, 0x00};
    std::memcpy(s.data(), h, 4);
    std::memcpy(s.data() + 418, h, 4);
    const uint8_t* p = s.data();
    size_t length = s.size();
    uint32_t word = 0, frame = 0;
    ASSERT_EQ(ReadMpaHeader(&p, &length, &word, &frame), S_OK);
    // The tables give 144 * 128000 / 44100 = 417, but no header stands there. The one found at 418
    // decides the length.
    EXPECT_EQ(frame, 418u);
    length = 300;  // cut short
    ReadMpaHeader(&p, &length, &word, &frame);
    // With 300 bytes left there is no next header to find, and the length is cut to what is there.
    EXPECT_EQ(frame, 300u);
}

TEST(PcmParser, CutsWholeBlocksAndRefusesAMissingFormat) {
    tlvnDataParser::CPCMParser parser;
    std::vector<uint8_t> data(4099);
    tlvnDataParser::FrameDescriptor frame;
    uint32_t next = 7;
    // No format yet: a failure, not a division by zero.
    EXPECT_TRUE(FAILED(parser.ParseFrame(data.data(), data.size(), &frame, &next)));
    EXPECT_EQ(frame.length, 0u);
    parser.format.nBlockAlign = 4;
    ASSERT_EQ(parser.ParseFrame(data.data(), data.size(), &frame, &next), S_OK);
    EXPECT_EQ(frame.samples, 1024u);
    // 4099 / 4 gives 1024 whole blocks, and the 3 bytes left over stay out of the frame.
    EXPECT_EQ(frame.length, 4096u);
    EXPECT_EQ(frame.block_align, 4u);
    EXPECT_EQ(parser.IsFramed(), 0);
}

TEST(CacheParser, GathersBytesAndHandsOutWholeFrames) {
    FW_REQUIRE_FFMPEG();
    const auto bytes = test::MakeWithFfmpeg(
        "tone48.mp2", {"-f", "lavfi", "-i", "sine=f=440:r=48000:d=1", "-ac", "2", "-c:a", "mp2", "-b:a", "256k"});
    tlvnDataParser::CMPAParser parser;
    tlvnDataParser::CCacheDynParser cache;
    ASSERT_NE(cache.Reserve(4000), nullptr);
    // The cache works through this pointer, so the parser is declared first and outlives it.
    cache._parser = &parser;
    size_t fed = 0, frames = 0;
    while (fed < bytes.size() || cache.Stored() > 0) {
        size_t room = std::min<size_t>(1000, bytes.size() - fed);
        // room goes in as the wish and comes back as what may be appended. A failure ends the loop
        // only when nothing fits and input is still waiting, because a smaller piece still makes
        // progress.
        if (cache.MakeRoom(&room) != S_OK && room == 0 && fed < bytes.size()) break;
        ASSERT_EQ(cache.Append(bytes.data() + fed, room), S_OK);
        fed += room;
        uint32_t length = 0;
        while (const uint8_t* unit = cache.NextUnit(&length, 0)) {
            // A 768-byte frame seldom ends on a 1000-byte feed, so a unit reaching past the stored
            // bytes waits for the next one. Once the input is used up, no more can come and it is
            // taken as it is.
            if (unit + length > cache.Data() + cache.Stored() && fed < bytes.size()) break;  // incomplete
            EXPECT_EQ(unit[0], 0xFF);
            // Bytes ahead of the unit are dropped along with it, or they would be searched again.
            cache.Consume((unit - cache.Data()) + length);
            ++frames;
        }
        // Leftover bytes that hold no unit would keep Stored() above zero and the loop running for
        // good.
        if (fed == bytes.size() && cache.NextUnit(&length, 0) == nullptr) break;
    }
    EXPECT_EQ(frames, test::ProbeLines(test::FixturePath("tone48.mp2"), {"-show_entries", "packet=size"}).size());

    // Locked by a reader, nothing moves.
    cache._readers = 1;
    size_t too_much = 5000;
    EXPECT_EQ(cache.MakeRoom(&too_much), E_FAIL);
    EXPECT_EQ(cache.Consume(10), E_FAIL);
}

TEST(Ac3Header, ReadsTheFramesOfAnIndependentEncoder) {
    FW_REQUIRE_FFMPEG();
    const struct {
        const char* name;
        std::vector<std::string> args;
        int channels, rate;
    } cases[] = {
        {"surround.ac3",
         {"-f", "lavfi", "-i", "sine=f=440:r=48000:d=0.5", "-af", "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0",
          "-c:a", "ac3", "-b:a", "448k"},
         6, 48000},
        {"stereo44.ac3", {"-f", "lavfi", "-i", "sine=f=440:r=44100:d=0.5", "-ac", "2", "-c:a", "ac3", "-b:a", "192k"}, 2,
         44100},
        {"mono32.ac3", {"-f", "lavfi", "-i", "sine=f=440:r=32000:d=0.5", "-ac", "1", "-c:a", "ac3", "-b:a", "96k"}, 1,
         32000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = test::MakeWithFfmpeg(c.name, c.args);
        const auto sizes = test::ProbeLines(test::FixturePath(c.name), {"-show_entries", "packet=size"});
        tlvnDataParser::CAC3Parser parser;
        ASSERT_EQ(parser.ParseFormat(bytes.data(), bytes.size()), S_OK);
        EXPECT_EQ(parser.format.nChannels, c.channels);
        EXPECT_EQ(static_cast<int>(parser.format.nSamplesPerSec), c.rate);
        EXPECT_EQ(parser.format.nBlockAlign, 2 * c.channels);
        size_t offset = 0, frames = 0;
        tlvnDataParser::FrameDescriptor frame;
        uint32_t next = 0;
        while (offset < bytes.size() &&
               parser.ParseFrame(bytes.data() + offset, bytes.size() - offset, &frame, &next) == S_OK) {
            ASSERT_LT(frames, sizes.size());
            // At 44.1 kHz, 192 kbit/s works out at about 835.9 bytes, which is not a whole number
            // of 16-bit words, so frames of 834 and 836 bytes mix and each one is compared by
            // itself.
            EXPECT_EQ(std::to_string(frame.length), sizes[frames]);
            // An AC-3 frame holds six blocks of 256 samples.
            EXPECT_EQ(frame.samples, 1536u);
            EXPECT_EQ(next, offset + frame.length < bytes.size() ? 1u : 0u);
            offset = static_cast<size_t>(frame.start - bytes.data()) + frame.length;
            ++frames;
        }
        EXPECT_EQ(frames, sizes.size());
    }
}

TEST(Ac3Header, FrameSizesAndSyncSearch) {
    const struct {
        int fscod, frmsizecod;
        uint32_t bytes;
    } sizes[] = {{1, 1, 140}, {0, 8, 256}, {2, 37, 3840}, {3, 8, 0}, {0, 38, 0}};
    // Sizes are counted in 16-bit words. At 44.1 kHz an odd size code adds one word: code 1 is 69
    // + 1 = 70 words, or 140 bytes. Code 37 is the last valid one, so 38 gives 0, as does the
    // reserved rate code 3.
    for (const auto& s : sizes) {
        Ac3HeaderInfo info{};
        info.fscod = s.fscod;
        info.frmsizecod = s.frmsizecod;
        EXPECT_EQ(Ac3FrameBytes(info), s.bytes) << s.fscod << "/" << s.frmsizecod;
    }
    const uint8_t shorter[] = {0x0B, 0x77, 0, 0, 0, 0};
    size_t length = sizeof shorter;
    // Six bytes are too few even with the sync word in front. The next search succeeds with
    // exactly seven left.
    EXPECT_EQ(FindAc3Sync(shorter, &length), nullptr);
    const uint8_t passed[] = {0x0B, 0x78, 0x0B, 0x77, 0, 0, 0, 0, 0};
    length = sizeof passed;
    EXPECT_EQ(FindAc3Sync(passed, &length), passed + 2);
    EXPECT_EQ(length, 7u);
    Ac3HeaderInfo full{};
    full.acmod = 7;
    full.lfeon = 1;
    WAVEFORMATEX format{};
    Ac3PcmFormat(full, &format);
    // Mode 7 has five full channels and the low-frequency one makes six, at two bytes each 12 per
    // block.
    EXPECT_EQ(format.nChannels, 6);
    EXPECT_EQ(format.nBlockAlign, 12);
}

}  // namespace
}  // namespace fw
