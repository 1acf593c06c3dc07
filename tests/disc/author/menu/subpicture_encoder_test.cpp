/*
 * Reads the encoder's subpicture units, highlight information and .sub files back through
 * independent parsers and compares them with the page they came from. MakeMenu builds one page
 * that most tests share. Its unit goes through ffmpeg's DVD subtitle decoder, its button data
 * through libdvdread's navigation parser, and its file layout is checked byte by byte. The last
 * test spoils a fresh page in one way at a time and expects a message and no file.
 */
#include "disc/author/menu/subpicture_encoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}
#include <dvdread/nav_read.h>
#include <dvdread/nav_types.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "support/file_bytes.h"
#include "support/test_home.h"

namespace fw::discmenu {
namespace {

// Goes through uint8_t because char may be signed: a byte of 0x80 would otherwise widen to
// 0xFFFFFF80 and spoil the higher bytes. The caller makes sure that four bytes exist at `at`.
uint32_t Le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// A page whose levels change along and across the lines: long runs, runs of one to three pixels,
// lines of one level, the two fields different, and levels with bits above the low two.
SubpictureMenu MakeMenu(int height) {
    SubpictureMenu menu;
    menu.height = height;
    menu.bitmap.assign(size_t(720) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 720; ++x) {
            uint8_t level = 0;
            if (y >= 40 && y < 120) {
                // Each of these lines splits into runs of 300, 2, 1, 297 and 120 pixels, the last
                // one reaching the edge.
                level = x < 300 ? 1 : x < 302 ? 2 : x < 303 ? 3 : x < 600 ? 2 : 0;
            } else if (y >= 200 && y < 260) {
                // Even lines change level every seven pixels while odd lines hold level 7, whose
                // low two bits are 3. As the two fields take alternate lines, a mix-up of fields
                // shows at once.
                level = (y % 2 == 0) ? static_cast<uint8_t>(1 + (x / 7) % 3) : static_cast<uint8_t>(4 + 3);
            } else if (y == 300) {
                level = 3;
            }
            menu.bitmap[size_t(y) * 720 + x] = level;
        }
    }
    // Colours are held as 0xBBGGRR, so 0x0000FF is red and 0xFF8000 a blue with half green; alphas
    // run from 0 to 255.
    menu.states[kHighlightNormal] = {{0x000000, 0x0000FF, 0x00FF00, 0xFF8000}, {0, 255, 255, 255}};
    menu.states[kHighlightSelected] = {{0x000000, 0xFFFFFF, 0x00FFFF, 0x808080}, {0, 128, 200, 255}};
    menu.states[kHighlightActivated] = {{0x000000, 0xFF00FF, 0x0080FF, 0x404040}, {0, 60, 170, 255}};
    return menu;
}

// ffmpeg's subpicture decoder's reading of a unit, with this palette of RGB colours: the picture
// as colour indices and the four colours they stand for (0xAARRGGBB).
struct DecodedUnit {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint8_t> indices;
    uint32_t colours[4] = {};
};

// Decodes one unit and fills `out` only when ffmpeg returns exactly one rectangle. Indices are
// appended, so `out` has to start empty. The palette is sixteen RRGGBB values joined by commas,
// given as a decoder option before opening because a unit itself holds only palette indices.
bool DecodeWithFfmpeg(const std::vector<uint8_t>& unit, const std::string& palette, DecodedUnit* out) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "palette", palette.c_str(), 0);
    const bool opened = avcodec_open2(context, codec, &options) == 0;
    // avcodec_open2 leaves the options it did not take in the dictionary, so it is freed whether
    // or not opening worked.
    av_dict_free(&options);
    AVPacket* packet = av_packet_alloc();
    bool ok = false;
    // av_new_packet adds the zeroed padding that ffmpeg's bit readers may run into, which the
    // plain vector does not have.
    if (opened && av_new_packet(packet, int(unit.size())) == 0) {
        std::copy(unit.begin(), unit.end(), packet->data);
        // Zeroed so that avsubtitle_free below has nothing to release when the decoder yields no
        // subtitle.
        AVSubtitle subtitle{};
        int got = 0;
        if (avcodec_decode_subtitle2(context, &subtitle, &got, packet) >= 0 && got &&
            subtitle.num_rects == 1) {
            const AVSubtitleRect* rect = subtitle.rects[0];
            out->x = rect->x;
            out->y = rect->y;
            out->width = rect->w;
            out->height = rect->h;
            // Rows are copied one at a time, since linesize may be larger than the visible width.
            for (int row = 0; row < rect->h; ++row) {
                out->indices.insert(out->indices.end(), rect->data[0] + row * rect->linesize[0],
                                    rect->data[0] + row * rect->linesize[0] + rect->w);
            }
            // For a paletted rectangle data[1] holds 32-bit colours; the first four, 16 bytes, are
            // those of the four pixel levels.
            std::memcpy(out->colours, rect->data[1], sizeof out->colours);
            ok = true;
        }
        avsubtitle_free(&subtitle);
    }
    // Reached on success and on failure alike, so the packet and context are released on both
    // paths.
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return ok;
}

// Turns the page's byte order round for ffmpeg: 0xFF8000 becomes "0080ff". Six digits and the
// terminator fit the eight bytes.
std::string Hex(uint32_t bbggrr) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", bbggrr & 0xFF, (bbggrr >> 8) & 0xFF,
                  (bbggrr >> 16) & 0xFF);
    return text;
}

TEST(SubpictureEncoder, FfmpegDecodesTheUnitToTheBitmapInItsNormalColours) {
    for (const int height : {576, 480}) {
        SCOPED_TRACE(height);
        const SubpictureMenu menu = MakeMenu(height);
        std::vector<uint8_t> unit;
        std::string error;
        ASSERT_TRUE(EncodeSubpictureUnit(menu, &unit, &error)) << error;
        // The palette in the order the unit's colour indices count: each state's four colours.
        const int base[] = {0, 8, 4};
        // Sixteen entries, of which three states fill twelve; the last four stay black.
        std::vector<std::string> palette(16, "000000");
        for (int state = 0; state < kHighlightStates; ++state) {
            for (int i = 0; i < 4; ++i) {
                palette[base[state] + i] = Hex(menu.states[state].colour[i]);
            }
        }
        std::string joined;
        for (const auto& entry : palette) {
            joined += (joined.empty() ? "" : ",") + entry;
        }
        DecodedUnit decoded;
        ASSERT_TRUE(DecodeWithFfmpeg(unit, joined, &decoded));
        EXPECT_EQ(decoded.x, 0);
        EXPECT_EQ(decoded.y, 0);
        ASSERT_EQ(decoded.width, 720);
        ASSERT_EQ(decoded.height, height);
        for (int level = 0; level < 4; ++level) {
            const uint32_t rgb = menu.states[kHighlightNormal].colour[level];
            // The disc keeps four bits of alpha, hence steps of 17; the normal state's 0 and 255
            // are exact multiples and come back unchanged. The rest swaps red and blue: 0xFF8000
            // at full alpha is expected as 0xFF0080FF.
            const uint32_t expected = uint32_t(menu.states[kHighlightNormal].alpha[level] / 17 * 17) << 24 |
                                      (rgb & 0xFF) << 16 | (rgb & 0xFF00) | rgb >> 16;
            EXPECT_EQ(decoded.colours[level], expected) << "level " << level;
        }
        int wrong = 0;
        // Stops after five wrong pixels, so a broken unit does not flood the log with up to
        // 414,720 failures. The asserted width and height make both arrays equally long.
        for (size_t i = 0; i < menu.bitmap.size() && wrong < 5; ++i) {
            // A unit has two bits a pixel, so level 7 of the page has to read as 3.
            if (decoded.indices[i] != (menu.bitmap[i] & 3)) {
                ADD_FAILURE() << "pixel " << i % 720 << "," << i / 720 << " reads " << int(decoded.indices[i])
                              << " for " << int(menu.bitmap[i] & 3);
                ++wrong;
            }
        }
    }
}

TEST(SubpictureEncoder, TheHighlightInformationReadsBackInTheDiscReadersParser) {
    SubpictureMenu menu = MakeMenu(576);
    menu.wide = true;
    // After the rectangle come the neighbours up, down, left and right, numbered from 1 with 0 for
    // none, then the eight command bytes. The commands differ in their sixth byte so that a swap
    // of buttons would show.
    MenuButton one{100, 40, 299, 119, 0, 2, 0, 2, {0x30, 0x02, 0, 0, 0, 1, 0, 0}};
    MenuButton two{300, 40, 599, 119, 1, 0, 1, 0, {0x30, 0x02, 0, 0, 0, 2, 0, 0}, true};
    menu.buttons = {one, two};
    std::array<uint8_t, kHighlightInformationBytes> hli{};
    std::string error;
    ASSERT_TRUE(MakeHighlightInformation(menu, &hli, &error)) << error;
    // navRead_PCI parses a whole PCI body, so the highlight block is placed at 0x60, its offset in
    // that body, with zeros around it.
    unsigned char body[1024] = {};
    std::copy(hli.begin(), hli.end(), body + 0x60);
    pci_t pci{};
    navRead_PCI(&pci, body);
    const hl_gi_t& gi = pci.hli.hl_gi;
    EXPECT_EQ(gi.hli_ss, 1);
    EXPECT_EQ(gi.btngr_ns, 1u);
    EXPECT_EQ(gi.btngr1_dsp_ty, 1u);
    EXPECT_EQ(gi.btn_ns, 2);
    EXPECT_EQ(gi.nsl_btn_ns, 2);
    EXPECT_EQ(gi.fosl_btnn, 0);
    // Buttons are numbered from 1 but the parser's table starts at 0, so button 1 is btnit[0].
    const btni_t& b1 = pci.hli.btnit[0];
    const btni_t& b2 = pci.hli.btnit[1];
    EXPECT_EQ(b1.btn_coln, 1u);
    EXPECT_EQ(b1.x_start, 100u);
    EXPECT_EQ(b1.x_end, 299u);
    EXPECT_EQ(b1.y_start, 40u);
    EXPECT_EQ(b1.y_end, 119u);
    EXPECT_EQ(b1.auto_action_mode, 0u);
    EXPECT_EQ(b2.auto_action_mode, 1u);
    // A neighbour of 0 stays on the button itself.
    EXPECT_EQ(b1.up, 1u);
    EXPECT_EQ(b1.down, 2u);
    EXPECT_EQ(b1.right, 2u);
    EXPECT_EQ(b2.left, 1u);
    EXPECT_EQ(b2.right, 2u);
    EXPECT_EQ(b2.cmd.bytes[5], 2);
    // Selected colours index palette 4-7, activated 8-11, each with its alphas in 16 steps.
    EXPECT_EQ(pci.hli.btn_colit.btn_coli[0][0], 0x76540000u | 0xFC80u);
    // The highest digit belongs to level 3 and the lowest to level 0. Alphas are rounded to the
    // nearest step of 17: 60 / 17 is 3.5 and reads as 4, 170 gives A and 255 gives F.
    EXPECT_EQ(pci.hli.btn_colit.btn_coli[0][1], 0xBA980000u | 0xFA40u);
    EXPECT_EQ(pci.hli.btn_colit.btn_coli[1][0], pci.hli.btn_colit.btn_coli[0][0]);
}

TEST(SubpictureEncoder, TheFileCarriesPaletteUnitAndHighlightWhereTheMultiplexerLooks) {
    SubpictureMenu menu = MakeMenu(480);
    menu.buttons = {MenuButton{10, 10, 50, 50}};
    const auto path = test::ProcessHome().Root() / "menu.sub";
    std::string error;
    ASSERT_TRUE(WriteSubpictureFile(menu, path.string(), &error)) << error;
    const std::string file = test::ReadFileBytes(path);
    // The header is 88 bytes long; without them the fixed offsets read below would lie past the
    // end.
    ASSERT_GE(file.size(), 88u);
    EXPECT_EQ(Le32(file, 0), 1u);
    // The palette starts at byte 12 and takes 16 x 4 bytes, which puts these two fields at 76 and
    // 80.
    const uint32_t unit_start = Le32(file, 76), unit_end = Le32(file, 80);
    EXPECT_EQ(unit_start, 88u);
    EXPECT_EQ(Le32(file, 84), 0u);
    // The unit opens with its own size, high byte first, unlike the little-endian header around
    // it.
    const uint32_t unit_size = uint32_t(uint8_t(file[unit_start])) << 8 | uint8_t(file[unit_start + 1]);
    // End offsets name the last byte and not the one after it, hence the + 1 here and in the
    // checks below.
    EXPECT_EQ(unit_end - unit_start + 1, unit_size);
    EXPECT_EQ(Le32(file, 4), unit_end + 1);
    EXPECT_EQ(Le32(file, 8) - Le32(file, 4) + 1, kHighlightInformationBytes);
    // The highlight block closes the file, so nothing may follow it.
    EXPECT_EQ(Le32(file, 8) + 1, file.size());
    // Palette entries as 0, Y, Cr, Cb: black, then the normal red and green of the page; the
    // selected white at entry 5, the activated magenta at entry 9; the unused last one black.
    const uint8_t palette[] = {0, 16, 128, 128, 0, 81, 240, 90, 0, 145, 34, 54};
    // The values are limited-range video levels: black has Y 16 and neutral chroma 128, and white
    // in the next table has Y 235.
    for (size_t i = 0; i < sizeof palette; ++i) {
        EXPECT_EQ(uint8_t(file[12 + i]), palette[i]) << "palette byte " << i;
    }
    const struct {
        int entry;
        uint8_t bytes[4];
    } others[] = {{5, {0, 235, 128, 128}}, {9, {0, 106, 222, 202}}, {15, {0, 16, 128, 128}}};
    for (const auto& other : others) {
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(uint8_t(file[12 + 4 * other.entry + b]), other.bytes[b]) << "entry " << other.entry;
        }
    }
    // Without buttons there is no highlight data.
    menu.buttons.clear();
    // Written over the longer file of before; leftovers of it would break the size check at the
    // end.
    ASSERT_TRUE(WriteSubpictureFile(menu, path.string(), &error)) << error;
    const std::string plain = test::ReadFileBytes(path);
    EXPECT_EQ(Le32(plain, 4), 0u);
    EXPECT_EQ(Le32(plain, 8), 0u);
    EXPECT_EQ(Le32(plain, 80) + 1, plain.size());
}

TEST(SubpictureEncoder, RefusesPagesTheDiscCannotCarryAndWritesNothing) {
    struct Case {
        const char* name;
        void (*spoil)(SubpictureMenu&);
        const char* words;
    };
    // The limits are tried one step past the edge: 37 buttons where 36 fit, and a right edge of
    // 720 where 719 is the last pixel. The neighbour case names button 2 on a page that has one.
    const Case cases[] = {
        {"a bitmap of another size", [](SubpictureMenu& m) { m.height = 500; }, "720 x 576 or 720 x 480"},
        {"too few pixels", [](SubpictureMenu& m) { m.bitmap.resize(100); }, "pixels instead of"},
        {"37 buttons",
         [](SubpictureMenu& m) {
             m.buttons.assign(37, MenuButton{0, 0, 9, 9});
         },
         "at most 36"},
        {"a button past the frame",
         [](SubpictureMenu& m) {
             m.buttons = {MenuButton{700, 0, 720, 9}};
         },
         "Menu button 1 lies outside"},
        {"a neighbour that is no button",
         [](SubpictureMenu& m) {
             m.buttons = {MenuButton{0, 0, 9, 9, 2}};
         },
         "leads to button 2"},
        {"noise too detailed for a unit",
         [](SubpictureMenu& m) {
             // The level comes from bits 13 and 14 of the product, which change about every five
             // pixels. That makes some 82,000 runs, at a byte each already more than the 65,535
             // bytes that the unit's two-byte size can state.
             for (size_t i = 0; i < m.bitmap.size(); ++i)
                 m.bitmap[i] = uint8_t((i * 2654435761u) >> 13);
         },
         "too detailed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that one spoiled field cannot hide behind an earlier one.
        SubpictureMenu menu = MakeMenu(576);
        c.spoil(menu);
        const auto path = test::ProcessHome().Root() / "refused.sub";
        std::string error;
        EXPECT_FALSE(WriteSubpictureFile(menu, path.string(), &error));
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    const auto nowhere = test::ProcessHome().Root() / "missing" / "menu.sub";
    std::string error;
    EXPECT_FALSE(WriteSubpictureFile(MakeMenu(576), nowhere.string(), &error));
    EXPECT_NE(error.find(nowhere.string()), std::string::npos) << error;
}

}  // namespace
}  // namespace fw::discmenu
