// The bytes of pack headers and time stamps, and the time stamps of a VOBU's pictures.

#include <gtest/gtest.h>

#include <cstring>

#include "disc/author/project.h"
#include "disc/mux/gop_table.h"
#include "disc/mux/mux_context.h"
#include "disc/mux/pack_layer.h"
#include "support/test_home.h"

namespace fw {
namespace {

// A 2048-byte pack at 10.08 Mbit/s lasts 146 2/7 ticks of the 90 kHz clock, so seven packs make
// exactly 1024. The fraction goes into the extension in 300ths of a tick: pack 1 has 2/7 of 300,
// cut to 85. Rounding each step and adding it up would drift, and the eighth header would miss
// 1024 and 0.
TEST(PackLayer, AdvancesTheClockBySevenPacksAtTheDiscRate) {
    MuxContext ctx;
    MuxVob vob;
    CFile out((test::ProcessHome().Root() / "clock.bin").string(), CFile::modeCreate | CFile::modeReadWrite);
    const uint32_t bases[8] = {0, 146, 292, 438, 585, 731, 877, 1024};
    const uint32_t extensions[8] = {0, 85, 171, 257, 42, 128, 214, 0};
    for (int i = 0; i < 8; ++i) {
        uint8_t pack[2048] = {};
        ASSERT_EQ(MakePackHeader(ctx, 0, pack, kPackNavigation, 0, vob, &out), 1);
        const uint8_t* p = pack + 4;
        auto bits = [](uint8_t byte, int shift, uint32_t mask) { return (static_cast<uint32_t>(byte) >> shift) & mask; };
        // Gathers the clock base from the pieces between the marker bits, which the shifts and
        // masks skip. The field has 33 bits; the mask 3 on the first piece leaves out the topmost,
        // which stays zero for values this small.
        const uint32_t base = bits(p[0], 3, 3) << 30 | bits(p[0], 0, 3) << 28 | bits(p[1], 0, 0xFF) << 20 |
                              bits(p[2], 3, 0x1F) << 15 | bits(p[2], 0, 3) << 13 | bits(p[3], 0, 0xFF) << 5 |
                              bits(p[4], 3, 0x1F);
        const uint32_t extension = bits(p[4], 0, 3) << 7 | bits(p[5], 1, 0x7F);
        EXPECT_EQ(base, bases[i]) << i;
        EXPECT_EQ(extension, extensions[i]) << i;
        // The first 22 bits are the rate, 25200 units of 50 bytes a second; the low three bits of
        // F8 say that no stuffing follows.
        EXPECT_EQ(std::memcmp(pack + 10, "\x01\x89\xC3\xF8", 4), 0);
    }
    EXPECT_EQ(ctx.vob_packs, 8u);
}

// The prefix fills the high four bits of the first byte, and the stamp is split into 3, 15 and 15
// bits, each followed by a marker bit of 1. For 19681 the low part is 19681 * 2 + 1 = 0x99C3. The
// largest 32-bit value sets only two of the top three bits, hence 0x17 and not 0x1F.
TEST(PackLayer, WritesTimeStampsWithTheirPrefixes) {
    uint8_t field[5];
    PutTimeStamp(field, 19681, 0x20);
    EXPECT_EQ(std::memcmp(field, "\x21\x00\x01\x99\xC3", 5), 0);
    PutTimeStamp(field, 19681, 0x30);
    EXPECT_EQ(field[0], 0x31);
    PutTimeStamp(field, 0xFFFFFFFF, 0x10);
    EXPECT_EQ(std::memcmp(field, "\x17\xFF\xFF\xFF\xFF", 5), 0);
}

// A pack has 2048 - 14 - 9 = 2025 bytes for video after its pack and packet headers. The sizes sit
// on both sides of the switch: 2018 leaves 7 bytes, which become stuffing inside the packet
// header, while 2017 leaves 8, enough for a padding packet of 6 header bytes and 2 of filling.
TEST(PackLayer, FillsShortVideoPiecesWithStuffingOrPadding) {
    MuxContext ctx;
    MuxVob vob;
    const auto path = (test::ProcessHome().Root() / "pieces.bin").string();
    CFile out(path, CFile::modeCreate | CFile::modeReadWrite);
    std::vector<uint8_t> data(2025, 0x42);
    for (uint32_t n : {2025u, 2018u, 2017u, 10u}) {
        ASSERT_EQ(WriteVideoPiece(ctx, 0, data.data(), n, vob, &out, 0), 1);
    }
    EXPECT_EQ(out.GetLength(), 4u * 2048);
    std::vector<uint8_t> packs(4 * 2048);
    // Writing left the file position at the end, so it has to go back before the packs can be
    // read.
    out.SeekToBegin();
    out.Read(packs.data(), static_cast<uint32_t>(packs.size()));
    const uint8_t* full = packs.data() + 14;
    EXPECT_EQ(std::memcmp(full, "\x00\x00\x01\xE0\x07\xEC\x81\x00\x00", 9), 0);
    const uint8_t* stuffed = packs.data() + 2048 + 14;
    EXPECT_EQ(std::memcmp(stuffed, "\x00\x00\x01\xE0\x07\xEC\x81\x00\x07\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x42", 17), 0);
    const uint8_t* padded = packs.data() + 2 * 2048 + 14;
    EXPECT_EQ(std::memcmp(padded, "\x00\x00\x01\xE0\x07\xE4\x81\x00\x00", 9), 0);
    EXPECT_EQ(std::memcmp(padded + 9 + 2017, "\x00\x00\x01\xBE\x00\x02\xFF\xFF", 8), 0);
    const uint8_t* tiny = packs.data() + 3 * 2048 + 14;
    EXPECT_EQ(std::memcmp(tiny + 9 + 10, "\x00\x00\x01\xBE\x07\xD9", 6), 0);  // 2019 - 10 bytes of padding
}

// Twelve pictures in coded order, I B B P and so on, are stamped at 3003 ticks each. Decoding
// starts one picture before display, at 19681 - 3003 = 16678, and advances in coded order, while
// display times follow the temporal references.
TEST(TimeStamps, StampsTheFirstNtscVobuFrom19681) {
    MuxContext ctx;
    MuxVob vob;
    MuxState& s = ctx.slots[0];
    s.vobus_begun = 1;
    GopPictureTable table;
    const uint16_t references[12] = {2, 0, 1, 5, 3, 4, 8, 6, 7, 11, 9, 10};
    table.count = 12;
    for (int i = 0; i < 12; ++i) {
        table.pictures[i].temporal_reference = references[i];
        // The first picture is tested first because its reference, 2, would otherwise make it a P
        // picture like 5, 8 and 11.
        table.pictures[i].coding_type = i == 0 ? 1 : references[i] % 3 == 2 ? 2 : 3;
        table.pictures[i].size = 1000;
    }
    ASSERT_EQ(MakePTSDTS(ctx, 0, table, vob), 1);
    EXPECT_EQ(table.pictures[0].pts, 19681u + 2 * 3003);
    EXPECT_EQ(table.pictures[1].pts, 19681u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(table.pictures[i].dts, 16678u + 3003u * static_cast<uint32_t>(i)) << i;
    }
    EXPECT_EQ(GetVOBUStartPTM(ctx, 0, table), 19681u);
    EXPECT_EQ(GetVOBUEndPTM(ctx, 0, table, vob), 19681u + 12 * 3003);
}

// The references are 0, 1, 1, so place 2 is never filled. The refusal must return 0 and leave two
// errors in the engine, which numbers them from 1.
TEST(TimeStamps, RefusesAGopWithADuplicatedReference) {
    MuxContext ctx;
    CDiscAuth_Project engine;
    engine.root_path = test::ProcessHome().MakeFolder("duplicate").string();
    ctx.engine = &engine;
    ctx.root = engine.root_path;
    MuxVob vob;
    ctx.slots[0].vobus_begun = 1;
    GopPictureTable table;
    table.count = 3;
    for (int i = 0; i < 3; ++i) {
        table.pictures[i].temporal_reference = static_cast<uint16_t>(i == 2 ? 1 : i);
        table.pictures[i].coding_type = i == 0 ? 1 : 2;
        table.pictures[i].size = 100;
    }
    EXPECT_EQ(MakePTSDTS(ctx, 0, table, vob), 0);
    ASSERT_EQ(engine.ErrorCount(), 2u);
    EXPECT_EQ(engine.GetError(1)->code, 65);
    EXPECT_EQ(engine.GetError(2)->code, 58);
}

}  // namespace
}  // namespace fw
