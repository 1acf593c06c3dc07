/*
 * Checks the skins that the build compiled into one library for each screen width, then compiles
 * small skins of its own to test the compiler's refusals. Resolution opens a library, OpenSkin
 * reads a document from it through a briefly replaced resource chain, and Find turns a key colour
 * on a reference layer into a rectangle. The tests use that rectangle to look at the same place on
 * the drawn layers, since layers share the document's coordinates. Source coordinates are meant
 * for 1024 x 768, and the other sizes are measured against them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "common/psd/photoshop_doc.h"
#include "platform/text/resource_library.h"
#include "platform/text/resource_library_format.h"
#include "platform/ui/win_types.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

struct Size {
    int width, height;
};
// 1280 x 1024 is the odd one out: from 1024 x 768 it grows by 1.25 across and 1.333 down, while
// the others grow alike both ways. Mistakes that swap or share the two scales show up there.
constexpr Size kSizes[] = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};

// The compiled resolution library of one screen width, from the build.
std::shared_ptr<const ResourceLibrary> Resolution(int width) {
    std::string error;
    // Checked with EXPECT because ASSERT cannot be used in a function that returns a value.
    // Callers assert on the returned pointer before they use it.
    auto library = ResourceLibrary::Open(resources::LibraryPath("FaceRes" + std::to_string(width)), &error);
    EXPECT_TRUE(library) << error;
    return library;
}

// Opens skin `id` from the library as the program does, through the resource chain.
bool OpenSkin(const std::shared_ptr<const ResourceLibrary>& library, uint16_t id, psd::PhotoshopDoc& doc) {
    const auto saved = resources::Chain();
    resources::SetChain({library});
    // Create takes a number alone and searches the chain, which is why the library must be on it
    // during the call. The result is kept so that the chain goes back after a failure as well.
    // Callers read the document once the old chain is in place again.
    const bool ok = doc.Create(id);
    resources::SetChain(saved);
    return ok;
}

RECT Find(psd::PhotoshopDoc& doc, const char* layer, uint32_t key) {
    // Starts empty, and the result of FindColorRect is dropped. A caller that depends on the key
    // has to check that the rectangle has a width or a height.
    RECT r{};
    doc.FindColorRect(layer, key, r);
    return r;
}

TEST(CompiledSkins, KeysLieWhereTheSourcesPutThemAtEverySize) {
    for (const auto size : kSizes) {
        const auto library = Resolution(size.width);
        ASSERT_TRUE(library);
        // For 1280 x 1024 these are 1.25 and 1.333, so the document 616 wide in the source becomes
        // 770.
        const double sx = size.width / 1024.0, sy = size.height / 768.0;
        psd::PhotoshopDoc doc;
        ASSERT_TRUE(OpenSkin(library, 6043, doc)) << size.width;
        EXPECT_EQ(doc.Width(), std::lround(616 * sx));
        // The video panel's summary labels and values, as the panel looks for them.
        const struct {
            uint32_t key;
            int x, y, w, h;
        } marks[] = {{0x464646, 16, 164, 120, 16}, {0x505050, 16, 191, 120, 16},
                     {0x5A5A5A, 144, 164, 456, 26}, {0x646464, 144, 191, 456, 16}};
        for (const auto& m : marks) {
            const RECT r = Find(doc, "Window reference", m.key);
            // Edges are scaled and rounded separately; the width is not. At 800 the first mark has
            // its left at 16 * 0.78125 = 12.5, rounded to 13, and its right at 136 * 0.78125 =
            // 106.25, rounded to 106. That is 93 pixels, where rounding the scaled width of 93.75
            // would give 94.
            EXPECT_EQ(r.left, std::lround(m.x * sx)) << size.width << " " << m.key;
            EXPECT_EQ(r.top, std::lround(m.y * sy)) << size.width << " " << m.key;
            EXPECT_EQ(r.right, std::lround((m.x + m.w) * sx)) << size.width << " " << m.key;
            EXPECT_EQ(r.bottom, std::lround((m.y + m.h) * sy)) << size.width << " " << m.key;
        }
        // The same object is created again for another skin, so Create must replace the layers of
        // the one before.
        ASSERT_TRUE(OpenSkin(library, 6049, doc));
        for (uint32_t key : {0xFF5A00u, 0xFF6400u, 0xFF4600u, 0xFF6E00u}) {
            const RECT r = Find(doc, "button reference", key);
            EXPECT_GT(r.right, r.left) << size.width << " " << key;
            // The button's faces are cut at the key's rectangle: each state has pixels there.
            for (const char* state : {"Normal", "Over", "Down", "Disabled"}) {
                // Zero to begin with, so a call that succeeds without finding a drawn pixel is
                // caught by the check on the colour.
                uint32_t colour = 0;
                EXPECT_TRUE(doc.GetLayerColor(state, (r.left + r.right) / 2, r.top + 2, colour));
                EXPECT_NE(colour, 0u) << state;
            }
        }
        ASSERT_TRUE(OpenSkin(library, 6052, doc));
        EXPECT_GT(Find(doc, "Button reference", 0xFF1400).right, 0);
        ASSERT_TRUE(OpenSkin(library, 6011, doc));
        // Every cell of the colour table has its key, and its colour under it.
        uint32_t centre = 0;
        const RECT cell = Find(doc, "Color reference", 0x00006E);
        // Without this a missing key would give an empty rectangle, and the colour would be
        // sampled at a meaningless point.
        ASSERT_GT(cell.right, cell.left);
        EXPECT_TRUE(doc.GetLayerColor("Colors", (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2, centre));
        // Layer colours hold red in the low byte, which is why the digits stand in reverse order.
        EXPECT_EQ(centre, 0xEEEAE8u);  // the theme's text colour, #e8eaee
    }
}

// Every skin the program draws opens as a layered document with its layers: those of the libraries
// at all four sizes, and the loose files beside the program.
TEST(CompiledSkins, EverySkinOpensWithItsLayers) {
    // Counts the documents that were tried. The loops skip whatever is not a skin, so without a
    // minimum at the end the test would pass even if they found nothing.
    int opened = 0;
    for (const auto size : kSizes) {
        const auto library = Resolution(size.width);
        ASSERT_TRUE(library);
        // The counter is wider than the 16-bit number it runs over; a uint16_t would wrap to 0
        // after 0xFFFF and the loop would never end.
        for (uint32_t id = 0; id <= 0xFFFF; ++id) {
            // Raw data may hold records of other kinds. Those that start with Photoshop's
            // signature "8BPS" are taken, and the length is tested first so that memcmp does not
            // read past a short record.
            const auto record = library->FindRecord(resfmt::kRawData, id);
            if (!record || record->size() < 4 || std::memcmp(record->data(), "8BPS", 4) != 0)
                continue;
            psd::PhotoshopDoc doc;
            EXPECT_TRUE(OpenSkin(library, uint16_t(id), doc)) << size.width << " " << id;
            EXPECT_GT(doc.GetLayerCount(), 0) << size.width << " " << id;
            ++opened;
        }
    }
    // The first parent is the folder of the libraries and the second the program's own, where the
    // loose files lie.
    const fs::path program = fs::path(resources::LibraryPath("FaceRes1024")).parent_path().parent_path();
    for (const auto& entry : fs::directory_iterator(program)) {
        if (entry.path().extension() != ".psd")
            continue;
        psd::PhotoshopDoc doc;
        // Loose files are opened by path and do not go through the resource chain.
        EXPECT_TRUE(doc.Open(entry.path().string())) << entry.path();
        EXPECT_GT(doc.GetLayerCount(), 0) << entry.path();
        ++opened;
    }
    // More than 110 documents in all, over the four libraries and the loose files.
    EXPECT_GT(opened, 4 * 10 + 70);
}

// The disk-space pies are round at every size, also at 1280 x 1024, where the skins are scaled more
// down than across.
TEST(CompiledSkins, DrawnDiscsAreRoundAtEverySize) {
    for (const auto size : kSizes) {
        const auto library = Resolution(size.width);
        ASSERT_TRUE(library);
        psd::PhotoshopDoc doc;
        ASSERT_TRUE(OpenSkin(library, 6045, doc)) << size.width;
        for (const uint32_t key : {0x00FFFFu, 0x00FFFEu}) {
            SCOPED_TRACE(testing::Message() << size.width << " " << key);
            const RECT r = Find(doc, "Window reference", key);
            ASSERT_GT(r.right, r.left);
            // Half of the accent's green, 0xC6, is 0x63. A smoothed edge pixel thus counts when
            // the disc covers most of it, and the limit has to move if the accent changes.
            const auto drawn = [&](int x, int y) {
                uint32_t colour = 0;
                // The accent's green, #2fc6a8, over more than half of the pixel.
                return doc.GetLayerColor("SpaceGauge Pie Bgd", x, y, colour) && ((colour >> 8) & 0xFF) > 0x63;
            };
            int across = 0, down = 0;
            // Counts the disc's pixels along the middle row and then along the middle column of
            // the key's rectangle.
            for (int x = r.left; x < r.right; ++x) across += drawn(x, (r.top + r.bottom) / 2);
            for (int y = r.top; y < r.bottom; ++y) down += drawn((r.left + r.right) / 2, y);
            // Rules out an empty pie, whose two counts of 0 would agree with each other.
            EXPECT_GT(across, (r.right - r.left) / 2);
            // One pixel is allowed for rounding. A disc of 96 pixels merely stretched to 1280 x
            // 1024 would be 120 across and 128 down, and would fail.
            EXPECT_LE(std::abs(across - down), 1) << across << " across, " << down << " down";
        }
    }
}

// A caption drawn into a skin has one size on every screen from 1024 x 768 up, as the captions the
// program writes into its own buttons do: a panel never mixes the two sizes. The music generator's
// About button, whose neighbour Preview the program writes, shows it.
TEST(CompiledSkins, CaptionsKeepTheirSizeOnTheLargerScreens) {
    std::vector<int> heights;
    for (const auto size : kSizes) {
        // 800 x 600 is left out, as the rule about one caption size starts at 1024.
        if (size.width < 1024) continue;
        const auto library = Resolution(size.width);
        ASSERT_TRUE(library);
        psd::PhotoshopDoc doc;
        ASSERT_TRUE(OpenSkin(library, 6026, doc)) << size.width;
        const RECT r = Find(doc, "Button reference", 0xFF8200);
        ASSERT_GT(r.bottom, r.top) << size.width;
        // The rows that carry the caption's light ink over the dark face.
        int top = r.bottom, bottom = r.top;
        // The bounds start crossed, top at the rectangle's bottom and bottom at its top, and light
        // pixels pull them apart. Light rows 10 to 19 would end as top 10 and bottom 20, a height
        // of 10.
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                uint32_t colour = 0;
                // The theme's text colour has green 0xEA and passes; faint pixels at the edges of
                // the letters do not, so they add nothing to the height.
                if (doc.GetLayerColor("Normal", x, y, colour) && ((colour >> 8) & 0xFF) > 0xB0) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y + 1);
                }
            }
        // Holds only when a light pixel was found, because the crossed starting bounds never
        // satisfy it.
        ASSERT_LT(top, bottom) << size.width;
        heights.push_back(bottom - top);
    }
    // The widths 1024, 1280 and 1600, in that order, which the indices below rely on.
    ASSERT_EQ(heights.size(), 3u);
    // A caption scaled with its skin would fail: 12 rows at 768 lines would be 16 at 1024 lines
    // and about 19 at 1200.
    EXPECT_LE(std::abs(heights[0] - heights[1]), 1) << heights[0] << " at 1024, " << heights[1] << " at 1280";
    EXPECT_LE(std::abs(heights[0] - heights[2]), 1) << heights[0] << " at 1024, " << heights[2] << " at 1600";
}

// Pictures that the camcorder control takes without transparency lie on its panel: the tape
// cassette and the transport state's icons show the panel at their rounded corners, not the window's
// darker colour or black.
TEST(CompiledSkins, PicturesOnAPanelShowThePanelAtTheirCorners) {
    // Names the layer that holds the drawn picture, and the reference layer and key that tell
    // where it lies.
    struct Picture {
        uint16_t skin;
        const char *layer, *reference;
        uint32_t key;
    };
    const Picture pictures[] = {{6032, "Background", "Panel reference", 0x0000FF},
                                {6033, "Icon Stop", "Icon Stop reference", 0x000001},
                                {6033, "Icon Record Pause", "Icon Record Pause reference", 0x000001}};
    for (const auto size : kSizes) {
        const auto library = Resolution(size.width);
        ASSERT_TRUE(library);
        for (const Picture& picture : pictures) {
            SCOPED_TRACE(testing::Message() << size.width << " " << picture.layer);
            psd::PhotoshopDoc doc;
            ASSERT_TRUE(OpenSkin(library, picture.skin, doc));
            // The right and bottom edges lie just outside the picture, so its last pixel is at
            // right - 1, bottom - 1. Reading at right itself would hit whatever is drawn beside
            // it.
            const RECT whole = Find(doc, picture.reference, picture.key);
            ASSERT_GT(whole.right, whole.left);
            // The picture's corner pixels.
            for (const POINT corner : {POINT{whole.left, whole.top}, POINT{whole.right - 1, whole.bottom - 1}}) {
                uint32_t colour = 0;
                ASSERT_TRUE(doc.GetLayerColor(picture.layer, corner.x, corner.y, colour));
                // The theme's panel colour, #20232a. The mask drops the top byte, so the
                // comparison is about colour alone.
                EXPECT_EQ(colour & 0xFFFFFFu, RGB(0x20, 0x23, 0x2A)) << corner.x << "," << corner.y;
            }
        }
    }
}

// ImageMagick, as an independent reader, lists the layers by name and sees reference layers that
// hold nothing but whole keys.
TEST(CompiledSkins, ImageMagickReadsTheLayersAndUnsmoothedKeys) {
    if (!test::HaveTool("convert") || !test::HaveTool("identify")) GTEST_SKIP() << "ImageMagick is not installed";
    const auto library = Resolution(1280);
    ASSERT_TRUE(library);
    psd::PhotoshopDoc doc;
    // The document is kept open beside the exported file, to turn a layer's name into its position
    // further down.
    ASSERT_TRUE(OpenSkin(library, 6049, doc));
    // Passed along with bytes and size and kept in scope, since the bytes are written to the file
    // after the chain has been emptied.
    std::shared_ptr<const ResourceLibrary> holder;
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    resources::SetChain({library});
    ASSERT_TRUE(psd::FindRawData(6049, holder, bytes, size));
    resources::SetChain({});
    const auto path = test::ProcessHome().MakeFolder("magick") / "SkinMakeVideoStream.psd";
    // Writes the record as it stands in the library: a skin is stored as a complete Photoshop
    // file, which other programs can read.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), std::streamsize(size));

    const auto listed = test::RunTool({"identify", "-format", "%l\n", path.string()});
    ASSERT_TRUE(listed.ok()) << listed.output;
    // The list opens with an empty line because the composite, image 0, has no name. The layers
    // follow in the file's order, with the background first.
    EXPECT_EQ(listed.output, "\nBackground\nNormal\nOver\nDown\nDisabled\nChecked\nChecked over\nMeter bgd\nMeter fgd\n"
                             "SpaceGauge Pie Bgd\nSpaceGauge Pie Fgd\nWindow reference\nButton reference\n"
                             "Thumb reference\nMeter reference\nMeter fill reference\n");

    // The ten buttons and the play-back volume slider's thumb.
    const std::set<uint32_t> keys = {0xFF0A00, 0xFF1400, 0xFF1E00, 0xFF2800, 0xFF3300, 0xFF3C00,
                                      0xFF4600, 0xFF5000, 0xFF5A00, 0xFF6400, 0xFF6E00};
    const int layer = doc.FindLayer("Button reference");
    // Checked before use, as a missing layer would otherwise select a wrong image by number.
    ASSERT_GE(layer, 0);
    // Layer n of the file is image n + 1 to ImageMagick, after the composite.
    const auto pixels =
        test::RunTool({"convert", path.string() + "[" + std::to_string(layer + 1) + "]", "-depth", "8", "rgba:-"});
    ASSERT_TRUE(pixels.ok());
    ASSERT_FALSE(pixels.output.empty());
    // Four bytes a pixel, so the loop below never reads past the end.
    ASSERT_EQ(pixels.output.size() % 4, 0u);
    std::set<uint32_t> seen;
    int partly_transparent = 0, strangers = 0;
    for (size_t i = 0; i < pixels.output.size(); i += 4) {
        const auto* p = reinterpret_cast<const uint8_t*>(pixels.output.data() + i);
        // The colour of a fully transparent pixel means nothing, so it is neither a key nor a
        // stranger.
        if (p[3] == 0) continue;
        partly_transparent += p[3] != 255;
        // Puts red in the low byte, as the keys are written: red 0x00, green 0x0A and blue 0xFF
        // make 0xFF0A00.
        const uint32_t key = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        strangers += !keys.count(key);
        seen.insert(key);
    }
    // Smoothing would blend the edge of a key into partial alpha or into colours that are not
    // keys, and a search for the exact colour would then miss those pixels.
    EXPECT_EQ(partly_transparent, 0);
    EXPECT_EQ(strangers, 0);
    // Stricter than having no strangers: every key must also keep at least one visible pixel, so
    // none is hidden under another.
    EXPECT_EQ(seen, keys);
}

// A theme of the two smallest screen sizes, for the tests that compile skins of their own.
constexpr const char* kSmallTheme = R"(library: FaceRes
skins:
  theme:
    sizes: [[800, 600], [1024, 768]]
    colours: { window: "#16181d", panel: "#20232a", button: "#2c3039", hover: "#393e4a", line: "#3a3f4b",
               accent: "#2fc6a8", on-accent: "#06231d", text: "#e8eaee", disabled: "#5d6472" }
)";

// The compiler refuses a skin whose keys could not be found again, and other faults, with the line.
TEST(CompiledSkins, FaultySkinsStopTheBuild) {
    const auto dir = test::ProcessHome().MakeFolder("faulty");
    // This theme has two sizes, so a good build writes libraries for 800 and 1024 and not for the
    // four sizes of the program.
    std::ofstream(dir / "theme.yaml") << kSmallTheme;
    // A null message marks the case that must compile. In "overlap" the second element covers
    // columns 40 to 59 of the first, so key 0x000010 is left with 40 of its 60 columns. In
    // "outside" the well would end at 90 + 30 = 120 in a skin 100 wide.
    const struct {
        const char* what;
        const char* elements;
        const char* message;
    } cases[] = {
        {"good", "      - { type: panel, key: 0x0000FF, rect: [0, 0, 100, 50] }\n", nullptr},
        {"overlap",
         "      - { type: bare reference, key: 0x000010, rect: [0, 0, 60, 20] }\n"
         "      - { type: bare reference, key: 0x000020, rect: [40, 0, 50, 20] }\n",
         "key 0x000010 on 'Window reference' is not found again"},
        {"outside", "      - { type: well, key: 0x000010, rect: [90, 0, 30, 20] }\n", "is not found again"},
        {"twice",
         "      - { type: text button, key: 0xFF0000, rect: [0, 0, 40, 20], text: A }\n"
         "      - { type: toggle, key: 0xFF0000, rect: [50, 0, 40, 20], text: B }\n",
         "10: key 0xFF0000 is already on 'Button reference' (line 9)"},
        {"unknown", "      - { type: knob, key: 0x000010, rect: [0, 0, 10, 10] }\n", "unknown element type 'knob'"},
        {"no icon", "      - { type: icon button, key: 0x000010, rect: [0, 0, 10, 10] }\n", "needs its icon"},
        {"captioned", "      - { type: toggle, key: 0x000010, rect: [0, 0, 40, 20], text: A, captioned: true }\n",
         "a captioned toggle carries no text"},
    };
    for (const auto& c : cases) {
        const auto source = dir / (std::string(c.what) + ".yaml");
        std::ofstream(source) << "library: FaceRes\nskins:\n  - name: kSkinTest\n    number: 6000\n    file: SkinTest.psd\n    size: [100, 50]\n"
                                 "    elements:\n      - { type: panel, key: 0x0000FF, rect: [0, 0, 100, 50] }\n"
                              << (std::string(c.what) == "good" ? "" : c.elements);
        // Cases write into folders of their own, so files from the good build cannot be taken for
        // the output of another.
        const auto out = dir / c.what;
        const auto run = test::RunTool({FW_RC_PROGRAM, "--out", (out / "lib").string(), "--header-dir",
                                        (out / "include").string(), (dir / "theme.yaml").string(), source.string()});
        if (!c.message) {
            EXPECT_TRUE(run.ok()) << run.output;
            EXPECT_TRUE(fs::exists(out / "lib" / "FaceRes800.fwres"));
            EXPECT_TRUE(fs::exists(out / "SkinTest.psd"));  // the loose file, beside the libraries' folder
            std::ifstream header(out / "include" / "skin_ids.h");
            const std::string text((std::istreambuf_iterator<char>(header)), std::istreambuf_iterator<char>());
            EXPECT_NE(text.find("kSkinTest = 6000;"), std::string::npos);
        } else {
            // The exact status is checked, so a run that ends in a crash does not count as a
            // refusal.
            EXPECT_EQ(run.exit_code, 1) << c.what;
            EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << ": " << run.output;
        }
    }
}

// An outside skin gets its constant in the header but no picture, neither in the libraries nor as
// a loose file.
TEST(CompiledSkins, AnOutsideSkinIsNamedButDrawnNowhere) {
    const auto dir = test::ProcessHome().MakeFolder("outside");
    std::ofstream(dir / "theme.yaml") << kSmallTheme;
    // A complete and valid skin. The entry of each case is appended as the next item of the same
    // list, so a refusal can come only from that entry.
    const std::string drawn =
        "library: FaceRes\nskins:\n  - name: kSkinTest\n    number: 6000\n    file: SkinTest.psd\n"
        "    size: [100, 50]\n    elements:\n      - { type: panel, key: 0x0000FF, rect: [0, 0, 100, 50] }\n";
    // The sized entry asks for a drawing that is not made here, the false one shows that true is
    // the sole value taken, and the last reuses number 6000 of the skin above it.
    const struct {
        const char* what;
        const char* entry;
        const char* message;
    } cases[] = {
        {"named", "  - { name: kSkinAway, number: 6001, file: SkinAway.psd, outside: true }\n", nullptr},
        {"sized",
         "  - { name: kSkinAway, number: 6001, file: SkinAway.psd, outside: true, size: [10, 10] }\n",
         "skin kSkinAway lies outside: it has no size or elements here"},
        {"false", "  - { name: kSkinAway, number: 6001, file: SkinAway.psd, outside: false }\n",
         "'outside' is true or left out"},
        {"same number", "  - { name: kSkinAway, number: 6000, file: SkinAway.psd, outside: true }\n",
         "skin number 6000 (kSkinAway) is already kSkinTest"},
    };
    for (const auto& c : cases) {
        const auto source = dir / (std::string(c.what) + ".yaml");
        std::ofstream(source) << drawn << c.entry;
        const auto out = dir / c.what;
        const auto run =
            test::RunTool({FW_RC_PROGRAM, "--out", (out / "lib").string(), "--header-dir",
                           (out / "include").string(), (dir / "theme.yaml").string(), source.string()});
        if (c.message) {
            EXPECT_EQ(run.exit_code, 1) << c.what;
            EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << ": " << run.output;
            // A refused build has no output to look at, so the checks below are for the named
            // case.
            continue;
        }
        ASSERT_TRUE(run.ok()) << run.output;
        const std::string header = test::ReadFileBytes(out / "include" / "skin_ids.h");
        EXPECT_NE(header.find("kSkinAway = 6001;"), std::string::npos) << header;
        EXPECT_TRUE(fs::exists(out / "SkinTest.psd"));
        EXPECT_FALSE(fs::exists(out / "SkinAway.psd")) << "nothing here draws an outside skin";
        std::string error;
        const auto library = ResourceLibrary::Open((out / "lib" / "FaceRes800.fwres").string(), &error);
        ASSERT_TRUE(library) << error;
        psd::PhotoshopDoc doc;
        // Shows that the library is readable and holds its drawn skin, so the failure for 6001
        // below means that this one number is absent.
        EXPECT_TRUE(OpenSkin(library, 6000, doc));
        // A fresh document, so the layers of skin 6000 play no part in the result.
        psd::PhotoshopDoc away;
        EXPECT_FALSE(OpenSkin(library, 6001, away));
    }
}

}  // namespace
}  // namespace fw
