/*
 * Follows a ramp from its language command to painted pixels: argument rounding and defaults,
 * copying and editing, the gradient fill of a quad, the glyph built from it, and letters rendered
 * with it. MakeRamp supplies the ramps, and FillQuad and RampPixels turn a fill or a glyph into a
 * plain pixel list. Glyph descriptors are started with StartBuild, stepped, and then read. The
 * title tests put text in a document, render it, and reduce the picture with LetterColumns and
 * Measure to column runs and mean colours. Screen box, output frame and glyph cache are global, so
 * they are set before rendering.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "glyph_fixtures.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/look.h"
#include "titler/model/ramp.h"
#include "titler/render/fill_glyph.h"
#include "titler/render/pixel.h"
#include "titler/render/ramp_fill.h"
#include "titler/render/renderer.h"

namespace fw::titler {
namespace {

// The 4:3 screen box used below is 768 by 576 units, so on this frame a unit is one line high but
// 720 / 768 = 0.9375 of a pixel wide.
constexpr RECT kFrame{0, 0, 720, 576};

// The installers run on each call, so they have to bear repetition. The result is held by a
// counted pointer because the value that carried it ends here. A fatal assertion needs a void
// function, so a failed command is reported and gives null.
KPTR<RAMP> MakeRamp(const char* text) {
    k_register_builtins();
    InstallGeometryHandlers();
    InstallModelCommands();
    KVAL made = k_execute(text);
    auto* ramp = dynamic_cast<RAMP*>(k_object_or_null(&made));
    EXPECT_NE(ramp, nullptr) << text;
    return ramp;
}

TEST(Ramp, CommandRoundsAndDefaults) {
    KPTR<RAMP> ramp = MakeRamp("ramp hilight_direction=-30");
    ASSERT_TRUE(ramp);
    EXPECT_DOUBLE_EQ(ramp->hilight_direction, 330);
    EXPECT_EQ(ramp->Group(), kGroupLetter);
    const std::uint32_t red = ramp->top_left->Packed(), blue = ramp->bottom_left->Packed();
    EXPECT_GT(PixelRed(red), 150);
    EXPECT_EQ(PixelBlue(red), 0);
    EXPECT_GT(PixelBlue(blue), 150);
    EXPECT_EQ(PixelRed(blue), 0);
    EXPECT_EQ(ramp->top_right->Packed(), red);
    EXPECT_DOUBLE_EQ(ramp->hilight_thickness, 6);
    // 725.004 less two full turns is 5.004, which two decimals round to 5. The -30 above comes
    // into the same range as -30 + 360 = 330.
    EXPECT_DOUBLE_EQ(MakeRamp("ramp hilight_direction=725.004")->hilight_direction, 5);
    EXPECT_DOUBLE_EQ(MakeRamp("ramp opacity=33.335")->opacity, 33.34);
    EXPECT_EQ(MakeRamp("ramp group=row")->Group(), kGroupRow);
    std::string error;
    k_execute_safe("ramp hscale=0", error);
    EXPECT_FALSE(error.empty());
}

TEST(Ramp, EqualityDuplicateAndEdit) {
    // Neither value is the default, so the plain ramp below differs from this one until it is
    // edited.
    KPTR<RAMP> a = MakeRamp("ramp group=word hscale=150");
    KPTR<RAMP> b = static_cast<RAMP*>(a->Duplicate());
    EXPECT_TRUE(a->IsEqual(b.get()));
    EXPECT_NE(a->top_left.get(), b->top_left.get()) << "colours are duplicated";
    KPTR<RAMP> c = MakeRamp("ramp");
    EXPECT_FALSE(a->IsEqual(c.get()));
    ASSERT_EQ(c->EditInPlace(a.get()), 1);
    EXPECT_TRUE(c->IsEqual(a.get())) << "edit copies the whole state, not only the group";
    EXPECT_EQ(c->EditInPlace(new KCOLOR(0xFF00FF00u)), 0);
}

// The centre pixel's channels of each painted row.
std::vector<std::uint32_t> FillQuad(int w, int h, const std::array<POINT, 4>& quad,
                                    const std::array<std::uint32_t, 4>& colours) {
    KPTR<FBUF> buffer = new FBUF(w, h);
    // The filler marks pixels the fill did not touch, as opposed to the 0 it writes when it
    // clears. The whole buffer is returned, top row first, with pixel (x, y) at y * w + x.
    buffer->Fill(0x11111111u);
    QuadGradientFill fill;
    fill.Start(buffer.get(), quad, colours, true);
    std::vector<std::uint32_t> px;
    for (int y = 0; y < h; ++y)
        px.insert(px.end(), buffer->Row(y), buffer->Row(y) + w);
    return px;
}

TEST(QuadGradientFill, InterpolatesCornersAndClearsOutsideTheSpan) {
    // Bottom-left, bottom-right, top-right, top-left in buffer rows (top row first).
    const std::array<POINT, 4> quad{POINT{2, 40}, POINT{37, 40}, POINT{37, 0}, POINT{2, 0}};
    // The colours go in the order of the corners: blue for the two at the bottom, red for the two
    // at the top.
    const auto px = FillQuad(40, 40, quad, {0xFF0000FFu, 0xFF0000FFu, 0xFFFF0000u, 0xFFFF0000u});
    auto at = [&](int x, int y) { return px[std::size_t(y) * 40 + x]; };
    EXPECT_GT(PixelRed(at(20, 0)), 240);
    EXPECT_LT(PixelBlue(at(20, 0)), 10);
    EXPECT_GT(PixelBlue(at(20, 39)), 240);
    // Row 20 is halfway between 0 and 40, so red has half of its 254 limit, 127, give or take the
    // dither.
    EXPECT_NEAR(PixelRed(at(20, 20)), 127, 6);
    EXPECT_EQ(at(0, 20), 0u) << "outside the span of a painted row";
    EXPECT_EQ(PixelAlpha(at(20, 20)), 254) << "limited to 254 for the dither";

    // One colour everywhere: every span pixel within two levels of it.
    const auto flat = FillQuad(40, 40, quad, {0xFF804020u, 0xFF804020u, 0xFF804020u, 0xFF804020u});
    // Both ends of the span belong to it, so columns 2 and 37 are checked too.
    for (int x = 2; x <= 37; ++x) {
        const std::uint32_t p = flat[20 * 40 + x];
        EXPECT_NEAR(PixelRed(p), 0x80, 2);
        EXPECT_NEAR(PixelGreen(p), 0x40, 2);
    }
}

TEST(QuadGradientFill, DegenerateQuadLeavesTheBufferAlone) {
    // All four corners lie on row 10, so the quad has no height and all 640 pixels keep the
    // filler.
    const std::array<POINT, 4> line{POINT{0, 10}, POINT{30, 10}, POINT{30, 10}, POINT{0, 10}};
    const auto px = FillQuad(32, 20, line, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
    EXPECT_EQ(std::count(px.begin(), px.end(), 0x11111111u), 32 * 20);
    // Coinciding span ends: one pixel, no division by zero.
    const std::array<POINT, 4> point{POINT{5, 10}, POINT{5, 10}, POINT{5, 0}, POINT{5, 0}};
    // This quad is 10 rows high but has no width: left and right edge are both at x = 5, and that
    // column is still painted.
    const auto one = FillQuad(12, 12, point, {0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u});
    EXPECT_NEAR(PixelGreen(one[5 * 12 + 5]), 254, 2);
}

TEST(RampGlyph, ZeroWidthQuadGivesAnEmptyCompleteGlyph) {
    KPTR<RAMP> ramp = MakeRamp("ramp");
    ValueGlyphOwner owner(ramp.get());
    // Left and right corners share x = 0, so the quad is 9 high and 0 wide. The build still ends
    // with a glyph, whose one pixel array has width 0, and is not reported as a failure.
    KPTR<RAMP_GLYPH_DESC> desc =
        new RAMP_GLYPH_DESC(&owner, {POINT{0, 0}, POINT{0, 0}, POINT{0, 9}, POINT{0, 9}}, POINT{0, 0},
                            SizeBox{720, 576, 4.0 / 3.0});
    desc->StartBuild();
    EXPECT_EQ(desc->Step(true), 1);
    ASSERT_TRUE(desc->HasGlyph());
    ASSERT_EQ(desc->Glyph()->PixelArrayCount(), 1);
    EXPECT_EQ(desc->Glyph()->PixelArrayAt(0)->width, 0);
}

TEST(RampGlyph, TooLargeFailsUnlessHighResolution) {
    KPTR<RAMP> ramp = MakeRamp("ramp");
    ValueGlyphOwner owner(ramp.get());
    SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
    KPTR<RAMP_GLYPH_DESC> desc = new RAMP_GLYPH_DESC(
        &owner, {POINT{0, 10}, POINT{1800, 10}, POINT{1800, 0}, POINT{0, 0}}, POINT{0, 0}, SizeBox{720, 576, 4.0 / 3.0});
    desc->StartBuild();
    EXPECT_EQ(desc->Step(true), 0);
    EXPECT_TRUE(desc->failed);
}

// The pixels of a ramp's glyph over a 40 x 40 quad.
std::vector<std::uint32_t> RampPixels(const char* text) {
    // If the build fails the list comes back empty, and the callers' size check stops them before
    // they index it.
    KPTR<RAMP> ramp = MakeRamp(text);
    ValueGlyphOwner owner(ramp.get());
    SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
    KPTR<RAMP_GLYPH_DESC> desc = new RAMP_GLYPH_DESC(
        &owner, {POINT{0, 40}, POINT{40, 40}, POINT{40, 0}, POINT{0, 0}}, POINT{0, 0}, SizeBox{720, 576, 4.0 / 3.0});
    desc->StartBuild();
    EXPECT_EQ(desc->Step(true), 1);
    EXPECT_TRUE(desc->HasGlyph() && desc->Glyph()->PixelArrayCount() == 1);
    return desc->HasGlyph() ? desc->Glyph()->PixelArrayAt(0)->DecodePixels() : std::vector<std::uint32_t>{};
}

TEST(RampGlyph, AnEnabledHighlightLaysItsBandOfLightAcrossTheRamp) {
    const auto plain = RampPixels("ramp hilight_direction=0 hilight_thickness=10");
    const auto lit = RampPixels("ramp hilight_enabled=1 hilight_direction=0 hilight_thickness=10");
    ASSERT_EQ(plain.size(), 1600u);
    ASSERT_EQ(lit.size(), 1600u);
    // A tenth of the 40-pixel side: the band fades out 4 pixels either side of the middle row.
    for (int x : {0, 17, 39}) {
        // Row 5 is 15 rows from the middle row 20 and so outside the 4-pixel fade, while row 22 is
        // 2 rows away and inside it. The three columns show that the band runs from edge to edge.
        EXPECT_EQ(plain[std::size_t(5 * 40 + x)], lit[std::size_t(5 * 40 + x)]) << "far from the band";
        EXPECT_EQ(0xFFFFFFFFu, lit[std::size_t(20 * 40 + x)]) << "white on its line";
        EXPECT_NE(plain[std::size_t(20 * 40 + x)], lit[std::size_t(20 * 40 + x)]);
        EXPECT_NE(plain[std::size_t(22 * 40 + x)], lit[std::size_t(22 * 40 + x)]) << "fading off";
    }
}

// Renders one field of text whose face is painted by a ramp. An idle slice of 0 lets a render run
// to its end in one call, and TearDown puts 50 back for other tests. The glyph cache is cleared so
// that glyphs of an earlier test are not reused.
struct RampTitle : ::testing::Test {
    void SetUp() override {
        SetScreenBox(576, 4.0 / 3.0);
        SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
        SetRenderIdleSlice(0);
        // The letters take their font's look: no style is current.
        SetStyleDoc(nullptr);
        GetGlyphCache().Clear();
        document.OnNewDocument();
    }
    void TearDown() override { SetRenderIdleSlice(50); }

    // The ramp is the shader of the look's single face detail, and the look goes on the font
    // before the field takes that font. Analyse follows the insertion of the detail, and Reformat
    // comes last, once the field has its font, box, place in the graphic and text.
    void AddText(const std::string& text, const char* ramp_text, double size = 120) {
        KPTR<LOOK> look = new LOOK;
        look->InsertDetail(new FACE(MakeRamp(ramp_text).get(), 10, 0, kExportThis, 0), 0);
        look->Analyse();
        auto* field = new FIELD;
        KPTR<FONT> font = new FONT("Arial", size);
        font->look = look;
        field->SetFont(font.get());
        field->SetFbox(KPTR<FBOX>(new FBOX(-300, 150, 300, -150)).get());
        document.GetRoot()->Attach(field, kAttachLastChild);
        field->FillFromText(text);
        field->Reformat();
    }
    KPTR<FBUF> Render() {
        const ScreenBox& s = GetScreenBox();
        return RenderToBuffer(&document, DBOX{s.left, s.top, s.right, s.bottom}, kFrame, 2, kRenderFull);
    }
    // Mean red and blue of the opaque pixels in a band of columns, top half and bottom half.
    struct Mix { double red_top, blue_top, red_bottom, blue_bottom; int count; };
    // Works in two passes over columns x0 up to but not including x1. The first finds the top and
    // bottom rows holding nearly opaque pixels, the second averages the colours above and below
    // their middle: with rows 100 to 199 the split is at 149. The limit is 250 and not 255 because
    // a gradient's alpha stops at 254. With no such pixel top stays below bottom, the second pass
    // does not run, and all means are 0.
    static Mix Measure(const FBUF& out, int x0, int x1) {
        int top = 576, bottom = 0;
        for (int y = 0; y < out.Height(); ++y)
            for (int x = x0; x < x1; ++x)
                if (PixelAlpha(out.Row(y)[x]) >= 250)
                    top = std::min(top, y), bottom = std::max(bottom, y);
        Mix m{0, 0, 0, 0, 0};
        int nt = 0, nb = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t p = out.Row(y)[x];
                if (PixelAlpha(p) < 250)
                    continue;
                ++m.count;
                if (y < (top + bottom) / 2)
                    m.red_top += PixelRed(p), m.blue_top += PixelBlue(p), ++nt;
                else
                    m.red_bottom += PixelRed(p), m.blue_bottom += PixelBlue(p), ++nb;
            }
        if (nt)
            m.red_top /= nt, m.blue_top /= nt;
        if (nb)
            m.red_bottom /= nb, m.blue_bottom /= nb;
        return m;
    }

    KGEN_DOC document;
};

// The columns a letter occupies, from left to right.
std::vector<std::pair<int, int>> LetterColumns(const FBUF& out) {
    // Runs are half open: painted columns 3, 4 and 5 give (3, 6), which fits Measure. Letters that
    // touch or overlap in x would merge into one run.
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    // Goes one column past the right edge, where nothing counts as painted, so that a run reaching
    // the edge is closed as well. The inner loop tests x first and reads no pixel there.
    for (int x = 0; x <= out.Width(); ++x) {
        bool any = false;
        for (int y = 0; x < out.Width() && y < out.Height() && !any; ++y)
            any = PixelAlpha(out.Row(y)[x]) > 0;
        if (any && start < 0)
            start = x;
        if (!any && start >= 0)
            runs.emplace_back(start, x), start = -1;
    }
    return runs;
}

TEST_F(RampTitle, DefaultRampRunsRedAtTheTopToBlue) {
    AddText("H", "ramp");
    KPTR<FBUF> out = Render();
    const Mix m = Measure(*out, 0, 720);
    ASSERT_GT(m.count, 1000) << "the letter is painted";
    // The gradient spans the letter's box, from its typeface's descent to its ascent.
    EXPECT_GT(m.red_top, m.red_bottom + 30);
    EXPECT_GT(m.blue_bottom, m.blue_top + 30);
    EXPECT_GT(m.blue_bottom, m.red_bottom);
}

TEST_F(RampTitle, RowRunsAcrossTheLineAndLetterRepeats) {
    // Left red, right blue.
#define FW_ACROSS "ramp top_left=@red bottom_left=@red top_right=@blue bottom_right=@blue"
    AddText("HHH", FW_ACROSS " group=letter");
    KPTR<FBUF> letters = Render();
    const auto runs = LetterColumns(*letters);
    ASSERT_EQ(runs.size(), 3u);
    // Red's part of red and blue together, from 0 to 1. The tiny addend avoids 0 / 0 when a run
    // has no opaque pixel.
    auto red_share = [](const FBUF& out, std::pair<int, int> run) {
        const Mix m = Measure(out, run.first, run.second);
        return (m.red_top + m.red_bottom) / (m.red_top + m.red_bottom + m.blue_top + m.blue_bottom + 1e-9);
    };
    // Each letter carries the whole gradient: the three look alike.
    EXPECT_NEAR(red_share(*letters, runs[0]), red_share(*letters, runs[2]), 0.05);

    document.OnNewDocument();
    GetGlyphCache().Clear();
    AddText("HHH", FW_ACROSS " group=row");
#undef FW_ACROSS
    KPTR<FBUF> row = Render();
    const auto row_runs = LetterColumns(*row);
    ASSERT_EQ(row_runs.size(), 3u);
    // Across the row the first letter is redder than the last.
    EXPECT_GT(red_share(*row, row_runs[0]), red_share(*row, row_runs[2]) + 0.02);
}

// A ramp is laid on its letter once; only a letter that moved lays it again.
TEST_F(RampTitle, ARampIsLaidAgainOnlyWhenItsLetterMoves) {
    AddText("H", "ramp");
    auto* field = dynamic_cast<FIELD*>(document.GetRoot()->FirstChild());
    ASSERT_TRUE(field);
    LETTER* letter = field->FirstLetter();
    // This ramp is apart from the one that paints the letter, so the hook calls made here are what
    // lays it.
    KPTR<RAMP> ramp = MakeRamp("ramp");
    KPTR<FACE> face = new FACE(ramp.get(), 10, 0, kExportThis, 0);
    ramp->ApplyHook(letter, face.get());
    const RampQuad laid = ramp->Quad();
    EXPECT_LT(laid[0].x, laid[1].x);

    // The blank quad is a probe: laying the ramp again would overwrite it, so zeros that survive
    // show that the hook left it alone.
    ramp->SetQuad(RampQuad{});
    ramp->ApplyHook(letter, face.get());
    EXPECT_EQ(ramp->Quad(), RampQuad{}) << "nothing moved, so the ramp is not laid again";

    // The box moves 100 units to the right and keeps its size, so each corner should move by 100
    // in x and by nothing in y.
    field->SetFbox(KPTR<FBOX>(new FBOX(-200, 150, 400, -150)).get());
    field->Reformat();
    ramp->ApplyHook(letter, face.get());
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(ramp->Quad()[i].x, laid[i].x + 100, 1e-6);
        EXPECT_NEAR(ramp->Quad()[i].y, laid[i].y, 1e-6);
    }
}

// The ramp of a shadow lies where the shadow falls: moved with a drop shadow, and stretched
// over the whole length of a deep one.
TEST_F(RampTitle, AShadowsRampFollowsTheShadow) {
    AddText("H", "ramp");
    auto* field = dynamic_cast<FIELD*>(document.GetRoot()->FirstChild());
    ASSERT_TRUE(field);
    LETTER* letter = field->FirstLetter();
    KPTR<RAMP> face_ramp = MakeRamp("ramp"), drop_ramp = MakeRamp("ramp"), deep_ramp = MakeRamp("ramp");
    KPTR<FACE> face = new FACE(face_ramp.get(), 10, 0, kExportThis, 0);
    auto shadow = [](RAMP* ramp, std::uint8_t type) {
        KPTR<SHADOW> detail = new SHADOW;
        detail->shader = ramp;
        detail->type = type;
        detail->direction = 135;  // down and to the right
        detail->distance = 10;    // a tenth of an em
        return detail;
    };
    const KPTR<SHADOW> drop = shadow(drop_ramp.get(), 1), deep = shadow(deep_ramp.get(), 2);
    face_ramp->ApplyHook(letter, face.get());
    drop_ramp->ApplyHook(letter, drop.get());
    deep_ramp->ApplyHook(letter, deep.get());
    // A tenth of the 120-unit em, at 45 degrees below the x axis.
    const double step = 12 * std::sqrt(0.5);
    const RampQuad& lit = face_ramp->Quad();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(drop_ramp->Quad()[i].x, lit[i].x + step, 1e-6);
        EXPECT_NEAR(drop_ramp->Quad()[i].y, lit[i].y - step, 1e-6);
    }
    const RampQuad& long_one = deep_ramp->Quad();
    // The deep shadow's quad encloses the letter's box and its shifted copy. Corner 0 keeps the
    // letter's left and takes the shadow's bottom; corner 2 takes the shadow's right and keeps the
    // letter's top.
    EXPECT_NEAR(long_one[0].x, lit[0].x, 1e-6);
    EXPECT_NEAR(long_one[0].y, lit[0].y - step, 1e-6);
    EXPECT_NEAR(long_one[2].x, lit[2].x + step, 1e-6);
    EXPECT_NEAR(long_one[2].y, lit[2].y, 1e-6);
}

}  // namespace
}  // namespace fw::titler
