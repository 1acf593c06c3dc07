/*
 * Tests the small helpers below the geometry classes: integer rectangles and quads, video formats,
 * the float matrix, prefix lookup in enum tables, and error messages. Most checks call a function
 * and compare the result with numbers worked out by hand. The message test differs: it installs a
 * Recorder as the global message service, and its steps depend on the order in which they run.
 */
#include <gtest/gtest.h>

#include <string>

#include "titler/model/geometry/enum_lookup.h"
#include "titler/model/geometry/fmatrix.h"
#include "titler/model/geometry/int_geometry.h"
#include "titler/model/geometry/user_messages.h"
#include "titler/model/geometry/video_format.h"

namespace fw::titler {
namespace {

bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(IntegerGeometry, RectanglesUniteIntersectAndScale) {
    RECT r{};
    // An empty rectangle takes over the other one whole; a plain minimum would have kept its 0, 0
    // corner.
    EXPECT_TRUE(RectUnion(r, RECT{1, 2, 3, 4}));
    // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
    EXPECT_TRUE((r == RECT{1, 2, 3, 4}));
    RECT a{0, 0, 10, 10};
    EXPECT_FALSE(RectIntersect(a, RECT{20, 20, 30, 30}));
    // The result of a failed intersection is still a rectangle whose sides are not crossed.
    EXPECT_GE(a.right, a.left);
    EXPECT_GE(a.bottom, a.top);
    RECT s{1, 1, 2, 2};
    RectScale(s, 2);
    // Right and bottom are inclusive: pixel 2 doubled covers pixels 4 and 5, so the side lands on
    // 5 and not on 4.
    EXPECT_TRUE((s == RECT{2, 2, 5, 5}));
    RECT wide{0, 0, 400, 100};
    EXPECT_TRUE(FitAspect(wide, 4, 3));
    // The height of 100 stays and the width shrinks to 100 * 4 / 3 = 133.3, cut to 133.
    EXPECT_TRUE((wide == RECT{0, 0, 133, 100}));
    // A drag from (10, 10) to (0, 4) spans 10 by 6. Made square it takes the shorter 6, and the
    // starting corner stays in place.
    EXPECT_TRUE((DragRect(10, 10, 0, 4, true) == RECT{4, 4, 10, 10}));
}

TEST(IntegerGeometry, QuadsRoundHalvesAwayFromZero) {
    const DPOINT points[4] = {{-2.5, 2.5}, {1.4, 0}, {0, -0.5}, {3, 3}};
    const IQuad q = IQuad::FromRealPoints(points);
    EXPECT_EQ(q.p0, (IPoint{-3, 3}));
    EXPECT_EQ(q.p1, (IPoint{1, 0}));
    EXPECT_EQ(q.p2, (IPoint{0, -1}));
    EXPECT_TRUE(IQuad::FromRect(RECT{0, 0, 4, 2}).IsAxisAligned());
    const RECT outward = BoxToRect(DBOX{0.2, 9.7, 10.1, 0.5}, 100);
    // Sides move outwards to whole numbers: 0.2 and 0.5 go down to 0, 9.7 up to 10 and 10.1 up to
    // 11.
    EXPECT_TRUE((outward == RECT{0, 0, 11, 10}));
}

TEST(VideoFormats, StandardsCustomFormatsAndAspectPairs) {
    VIDEO_FORMAT_ITER it;
    VIDEO_FORMAT f;
    int count = 0;
    while (it.Next(&f))
        EXPECT_EQ(f.standard, ++count);
    EXPECT_EQ(count, 25);
    f.SetStandard(2);
    EXPECT_EQ(f.width, 720);
    EXPECT_EQ(f.total_lines, 625);
    // One past the last standard gives an empty format with width 0.
    f.SetStandard(26);
    EXPECT_EQ(f.width, 0);
    EXPECT_EQ(StandardFrameRate(1), 60000.0 / 1001.0);

    VIDEO_FORMAT c;
    c.SetCustom(720, 486, 4.0 / 3.0, 0, -1, -1, -1);
    EXPECT_EQ(c.rate, 24);
    EXPECT_EQ(c.total_width, 720);
    EXPECT_EQ(c.AspectNumerator(), 4);
    c.SetCustom(600, 400, 1.5, 1, 25, -1, -1);
    // A ratio equal to width over height, 600 / 400 = 1.5, is given as the size itself. The next
    // case, 1.25 at 720 by 480, does not match its size and comes out in hundredths.
    EXPECT_EQ(c.AspectNumerator(), 600);
    EXPECT_EQ(c.AspectDenominator(), 400);
    c.SetCustom(720, 480, 1.25, 1, 25, -1, -1);
    EXPECT_EQ(c.AspectNumerator(), 125);
    EXPECT_EQ(c.AspectDenominator(), 100);
    EXPECT_EQ(StandardAspectNumerator(25), 2816);
}

TEST(FloatMatrix, RotatesAndConvertsToSixteenSixteen) {
    FMATRIX m;
    m.SetRotate(90);
    EXPECT_NEAR(m.a, 0, 1e-6);
    EXPECT_FLOAT_EQ(m.b, 1);
    EXPECT_FLOAT_EQ(m.c, -1);
    FIXED16 f;
    ToFixed(-1.25, &f);
    EXPECT_EQ(f.value, -2);
    // The whole part rounds down and the fraction is positive: -1.25 = -2 + 0.75, and 0.75 * 65536
    // = 0xC000.
    EXPECT_EQ(f.fract, 0xC000);
    FMATRIX t;
    t.SetTranslate(3, 4);
    FMATRIX s;
    s.SetScale(2, 2);
    t.Multiply(s);
    // The argument is applied after the matrix it is called on, so the shift of 3, 4 is scaled to
    // 6, 8.
    EXPECT_EQ(t, (FMATRIX{2, 0, 0, 2, 6, 8}));
}

// The table ends at the entry flagged kChoiceLast, which is itself a valid choice. A null or empty
// third field makes the display fall back to the name.
constexpr EnumChoice kCodes[] = {
    {"moveto", 1, nullptr, 0, 0}, {"lineto", 2, "", 0, 0}, {"bezier", 3, "Curve", 0, 0},
    {"mspline", 4, nullptr, kChoiceLast, 0}};
constexpr EnumChoice kLines[] = {{"lines", 1, nullptr, 0, 0}, {"line", 2, nullptr, kChoiceLast, 0}};

TEST(EnumLookup, PrefixesAmbiguityAndDisplay) {
    EXPECT_EQ(find_enum_by_prefix(kCodes, "mo"), &kCodes[0]);
    // Both moveto and mspline begin with m; that result is kept apart from null, which means no
    // match.
    EXPECT_EQ(find_enum_by_prefix(kCodes, "m"), AmbiguousEnum());
    EXPECT_EQ(find_enum_by_prefix(kCodes, "moveto"), &kCodes[0]);
    EXPECT_EQ(find_enum_by_prefix(kCodes, "x"), nullptr);
    EXPECT_EQ(find_enum_by_prefix(kCodes, ""), nullptr);
    // An exact name wins although it is also a prefix of the entry before it.
    EXPECT_EQ(find_enum_by_prefix(kLines, "line"), &kLines[1]);
    EXPECT_STREQ(enum_display(&kCodes[1]), "lineto");
    EXPECT_STREQ(enum_display_of_value(kCodes, 3), "Curve");
    EXPECT_STREQ(enum_display(nullptr), "?");
    // Names are matched with their case, so the capital B finds nothing.
    EXPECT_EQ(enum_value_of_name(kCodes, "Bezier"), -1);
    EXPECT_EQ(enum_count(kCodes), 4);
    EXPECT_EQ(find_enum_entry(kCodes, -1), nullptr);
}

struct Recorder : MessageServices {
    std::string text;
    bool as_box = false;
    void ShowMessage(const std::string& t, bool box) override { text = t, as_box = box; }
    void ShowFatal(const std::string& t) override { text = t; }
};

TEST(UserMessages, LongMessagesAreCutAndThrown) {
    Recorder recorder;
    SetMessageServices(&recorder);
    const std::string long_text(3000, 'x');
    try {
        ThrowError("%s", long_text.c_str());
        FAIL();
    } catch (const FOLIO_EXCEPTION& error) {
        EXPECT_EQ(error.Message().size(), 2047u);
        EXPECT_EQ(error.Code(), kErrorShown);
    }
    EXPECT_EQ(recorder.text.size(), 2047u);
    try {
        // A null format repeats the text of the message before it, so this step has to follow the
        // long one.
        ThrowError(nullptr);
    } catch (const FOLIO_EXCEPTION& error) {
        EXPECT_EQ(error.Message().size(), 2047u);
    }
    try {
        ThrowErrorBox("Too many %s!", "layers");
    } catch (const FOLIO_EXCEPTION& error) {
        EXPECT_EQ(error.Message(), "Too many layers!");
        EXPECT_EQ(error.Code(), kErrorFatal);
    }
    EXPECT_TRUE(recorder.as_box);
    // The recorder is local, so the service is reset before it is destroyed.
    SetMessageServices(nullptr);
}

}  // namespace
}  // namespace fw::titler
