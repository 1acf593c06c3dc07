/*
 * Tests KCOLOR and KBOX mostly through command text: K runs a script and hands back its value and
 * error, and ColorOf takes the color out of that value. The checks then cover packing, range
 * errors, reading components in other color spaces, and two round trips, one through command text
 * and one through an archive. Two settings outlast a single call, the shaped flag and @colorspace,
 * so the tests that change them set them again afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "geometry_test_support.h"
#include "titler/klang/eval.h"
#include "titler/klang/frame.h"
#include "titler/klang/host_commands.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/perform.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/geometry/kcolor.h"

namespace fw::titler {
namespace {

using testing::LoadBytes;
using testing::StoredBytes;

// Keeps the error text beside the value, so a failed assertion can print why the script gave no
// color.
struct KRun {
    KVAL value;
    std::string error;
};

KRun K(const char* text) {
    k_register_builtins();
    InstallGeometryHandlers();
    KRun run;
    run.value = k_execute_safe(text, run.error);
    return run;
}

// Null when the script failed or made something else. The reference is not const, so a temporary
// KRun cannot be passed and the run stays a named variable while its pointer is used.
KCOLOR* ColorOf(KRun& run) { return dynamic_cast<KCOLOR*>(k_object_or_null(&run.value)); }

TEST(Colors, RgbPacksByTruncationAndPremultipliesByAlpha) {
    KRun half_red = K("rgb 50 0 0");
    ASSERT_TRUE(ColorOf(half_red)) << half_red.error;
    // 50 percent of 255 is 127.5, cut down to 127, which is 0x7F.
    EXPECT_EQ(ColorOf(half_red)->Packed(), 0xFF7F0000u);

    KRun white_half = K("rgb 100 100 100 opacity=50");
    ASSERT_TRUE(ColorOf(white_half)) << white_half.error;
    // Alpha rounds where the color bytes truncate: 127.5 becomes 128 (0x80) here, while the
    // premultiplied white below becomes 0x7F.
    EXPECT_EQ(ColorOf(white_half)->AlphaByte(), 128);
    EXPECT_EQ(ColorOf(white_half)->Packed(), 0x807F7F7Fu);

    // With shaping off the color bytes are not multiplied by alpha, so white stays FF at half
    // opacity. The flag is global and has to be turned on again for the tests that follow.
    SetColorsShaped(false);
    EXPECT_EQ(KCOLOR(kSpaceRgb, 100, 100, 100, 50).Packed(), 0x80FFFFFFu);
    SetColorsShaped(true);

    KRun clear = K("@clear");
    ASSERT_TRUE(ColorOf(clear));
    EXPECT_EQ(ColorOf(clear)->Opacity(), 0);
    EXPECT_EQ(ColorOf(clear)->Packed(), 0u);
    KRun grey = K("@grey");
    EXPECT_EQ(ColorOf(grey)->Packed(), 0xFF808080u);
    EXPECT_EQ(ColorOf(grey)->ToPacked(), 0xFF808080u);
}

// Packing truncates, so a component that came back a hair too low would lose a whole step. The
// loop tries all 256 byte values, the same one in red, green and blue.
TEST(Colors, EveryPackedByteSurvivesARebuild) {
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        const std::uint32_t packed = 0xFF000000u | byte << 16 | byte << 8 | byte;
        EXPECT_EQ(KCOLOR(packed).ToPacked(), packed) << byte;
    }
}

TEST(Colors, OutOfRangeValuesAreRefusedOrClipped) {
    struct Case { const char* text; std::string error; };
    for (const Case& c : {Case{"rgb 120 0 0", "must be between 0 and 100"},
                          Case{"yuv 10 0 0", "Y must be in the range 16-235"},
                          Case{"@colorspace = \"hsv\"\nhsv 400 50 50", "must be between 0 and 360"},
                          Case{"yuv 100 0 200", "must be between -112 and +112"}}) {
        SCOPED_TRACE(c.text);
        KRun run = K(c.text);
        // Looks for a part of the message, so the wording around it may change.
        EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
    }
    // With -clip the value moves to the nearest limit instead of failing: 120 becomes 100, and a Y
    // of 10 becomes 16.
    KRun clipped = K("rgb 120 0 0 -clip");
    ASSERT_TRUE(ColorOf(clipped)) << clipped.error;
    EXPECT_EQ(ColorOf(clipped)->Packed(), 0xFFFF0000u);
    KRun low = K("yuv 10 0 0 -clip");
    ASSERT_TRUE(ColorOf(low)) << low.error;
    EXPECT_EQ(ColorOf(low)->C1(), 16);
}

TEST(Colors, ComponentsAnswerInTheAskedSpace) {
    KRun red = K("$c = rgb 40 10 20\ncomponent $c red");
    EXPECT_EQ(k_number(&red.value), 40) << red.error;
    KRun video = K("$c = yuv 81 -37 112\ncomponent $c red");
    EXPECT_DOUBLE_EQ(k_number(&video.value), 255 * 100.0 / 255) << video.error;
    KRun luma = K("$c = rgb 100 0 0\ncomponent $c y");
    // Compared exactly, so the converted luma has to be the whole number 81. The yuv color above,
    // with the same 81, reads back as full red.
    EXPECT_EQ(k_number(&luma.value), 81) << luma.error;
    KRun alpha = K("$c = rgb 100 0 0 opacity=30\ncomponent $c alpha");
    EXPECT_EQ(k_number(&alpha.value), 30) << alpha.error;
    KRun hue = K("@colorspace = \"hsv\"\n$c = hsv 120 50 50\ncomponent $c hue");
    EXPECT_NEAR(k_number(&hue.value), 120, 1e-9) << hue.error;
    // The default space follows @colorspace.
    KRun video_hsv = K("@colorspace = \"yuv\"\n$c = hsv 81 -37 112\ncomponent $c red original");
    EXPECT_EQ(k_number(&video_hsv.value), 100) << video_hsv.error;
    // Leaves hsv as the default, so that later hsv calls without a space read their numbers as
    // hsv.
    K("@colorspace = \"hsv\"");
}

TEST(Colors, RebuildFromTheirOwnCallsAndStoreAsTheyWere) {
    for (const char* text : {"rgb 12.5 50 75 opacity=40", "yuv 81 -37 112", "hsv 200 30 60 space=hsl",
                             "hsv 100 -40 30 space=ntsc"}) {
        SCOPED_TRACE(text);
        KRun made = K(text);
        KCOLOR* color = ColorOf(made);
        ASSERT_TRUE(color) << made.error;
        KPTR<ACTION> action(color->MakeAction());
        ASSERT_TRUE(action);
        // The color is turned into the command that would make it, and running that text must give
        // the same space and the same packed value.
        const std::string again = k_command_text(0, action.get());
        KRun remade = K(again.c_str());
        ASSERT_TRUE(ColorOf(remade)) << again << ": " << remade.error;
        EXPECT_EQ(ColorOf(remade)->Space(), color->Space()) << again;
        EXPECT_EQ(ColorOf(remade)->Packed(), color->Packed()) << again;

        const auto bytes = StoredBytes([&](CArchive& ar) { color->Serialize(ar); });
        // The stored length is 39 bytes in each of these spaces, so a field added to the stored
        // form shows up here.
        EXPECT_EQ(bytes.size(), 2u + 4 + 4 * 8 + 1);
        KPTR<KCOLOR> loaded(new KCOLOR);
        LoadBytes(bytes, [&](CArchive& ar) { loaded->Serialize(ar); });
        EXPECT_TRUE(loaded->IsEqual(color));
        EXPECT_EQ(loaded->Packed(), color->Packed());
    }
}

TEST(Boxes, BoxCommandOrdersItsSides) {
    // The first two numbers are the vertical sides and the last two the horizontal ones. The
    // smaller of each pair becomes top or left, so top 0 is less than bottom 100.
    KRun run = K("box 100 0 30 10");
    auto* box = dynamic_cast<KBOX*>(k_object_or_null(&run.value));
    ASSERT_TRUE(box) << run.error;
    EXPECT_EQ(box->top, 0);
    EXPECT_EQ(box->bottom, 100);
    EXPECT_EQ(box->left, 10);
    EXPECT_EQ(box->right, 30);
    KPTR<ACTION> action(box->MakeAction());
    EXPECT_EQ(k_command_text(0, action.get()).substr(0, 3), "box");
    KRun screen = K("@screenbox");
    auto* frame = dynamic_cast<KBOX*>(k_object_or_null(&screen.value));
    ASSERT_TRUE(frame) << screen.error;
    EXPECT_GT(frame->right, 0);
    EXPECT_GT(frame->bottom, 0);
}

}  // namespace
}  // namespace fw::titler
