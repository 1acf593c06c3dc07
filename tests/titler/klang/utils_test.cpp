/*
 * Checks the helper functions for numbers, stored paths, file numbers, strings and point arrays.
 * Paths are handled as text with Windows rules for drives, shares and roots, and the path helpers
 * that change a path do so in place. The last test follows one small figure from setting its
 * points through its bounds to a transformed float copy.
 */
#include "titler/klang/utils.h"

#include <gtest/gtest.h>

#include "k_test_support.h"
#include "titler/klang/kval.h"

namespace fw::titler {
namespace {

using testing::ErrorOf;

TEST(Utils, StrictNumbersTakeTheWholeText) {
    // The strict readers reject anything left over, even one trailing blank, and give kNoInt or
    // kNoReal instead of a partial number. A number too large for the integer is rejected as well,
    // not wrapped.
    EXPECT_EQ(StrictStringToInt("12x"), kNoInt);
    EXPECT_EQ(StrictStringToInt("-7"), -7);
    EXPECT_EQ(StrictStringToInt("99999999999"), kNoInt);
    EXPECT_EQ(StrictStringToReal("2.5"), 2.5);
    EXPECT_EQ(StrictStringToReal("2.5 "), kNoReal);
}

TEST(Utils, SplitsAndTestsStoredPaths) {
    EXPECT_TRUE(IsAbsolutePath("C:\\a"));
    // "C:a" depends on the current folder of the drive and "\a" on the current drive, so neither
    // is absolute. A share path names its place in full.
    EXPECT_FALSE(IsAbsolutePath("C:a"));
    EXPECT_FALSE(IsAbsolutePath("\\a"));
    EXPECT_TRUE(IsAbsolutePath("\\\\host\\share"));
    EXPECT_TRUE(IsRootPath("C:\\"));
    EXPECT_TRUE(IsRootPath("\\"));
    struct Case { int what; const char* result; };
    // The number picks the part: folder, drive, full name, bare name, extension with its point. An
    // unknown number gives an empty text.
    const Case cases[] = {{0, "C:\\dir"}, {1, "C:"}, {2, "file.txt"}, {3, "file"}, {4, ".txt"}, {9, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(filename_util("C:\\dir\\file.txt", c.what), c.result) << c.what;
    // The folder of a file in the root keeps its backslash, because "C:" alone would mean the
    // current folder of that drive.
    EXPECT_EQ(filename_util("C:\\file.txt", 0), "C:\\");
    // A folder deeper than 255 bytes is given whole, never cut to name another.
    std::string deep;
    while (deep.size() < 3000) deep += "/" + std::string(200, 'd');
    EXPECT_EQ(filename_util((deep + "/file.txt").c_str(), 0), deep);
    std::string folder = deep + "/file.txt";
    PathFolder(folder, true);
    EXPECT_EQ(folder, deep);
}

TEST(Utils, CombinesPaths) {
    std::string result;
    // A path with a drive but no root cannot be joined to a folder, so the call reports failure. A
    // fully absolute second path, as below, simply replaces the folder.
    EXPECT_FALSE(CombinePath(result, "C:\\x", "D:y.txt", false));
    ASSERT_TRUE(CombinePath(result, "C:\\x", "y.txt", false));
    EXPECT_EQ(result, "C:\\x\\y.txt");
    ASSERT_TRUE(CombinePath(result, "C:\\x", "sub\\y.txt", true));
    EXPECT_EQ(result, "C:\\x\\sub\\y.txt");
    ASSERT_TRUE(CombinePath(result, "C:\\x", "E:\\abs.txt", false));
    EXPECT_EQ(result, "E:\\abs.txt");
    std::string path = "C:\\Base\\sub\\f.txt";
    // The folder is matched without regard to case, yet the rest of the path keeps its own
    // spelling.
    MakeRelative(path, "c:\\base");
    EXPECT_EQ(path, "sub\\f.txt");
    MakeRooted(path, "D:\\root");
    EXPECT_EQ(path, "D:\\root\\sub\\f.txt");
    // The first path ends in a file name and the second is the folder itself.
    EXPECT_TRUE(SameFolder("C:\\Dir\\f.txt", "c:\\dir"));
}

TEST(Utils, StepsFileNumbers) {
    struct Case { const char* path; const char* up; const char* down; };
    // The number before the extension changes by one and loses its leading zeros: "name09" goes up
    // to "name10" and down to "name8". Going down from 1 or 0 removes the number, and a name
    // without one goes up to 1.
    const Case cases[] = {{"name9.txt", "name10.txt", "name8.txt"},
                          {"name09.txt", "name10.txt", "name8.txt"},
                          {"name10", "name11", "name9"},
                          {"name1.k", "name2.k", "name.k"},
                          {"name0.k", "name1.k", "name.k"},
                          {"name.k", "name1.k", "name.k"}};
    for (const auto& c : cases) {
        std::string up = c.path, down = c.path;
        IncrementFileNumber(up);
        DecrementFileNumber(down);
        EXPECT_EQ(up, c.up) << c.path;
        EXPECT_EQ(down, c.down) << c.path;
    }
}

TEST(Utils, Strings) {
    EXPECT_EQ(FindNoCase("Hello World", "WORLD"), 6);
    std::string text = "  mIXed  ";
    TrimBoth(text);
    Capitalize(text);
    EXPECT_EQ(text, "Mixed");
    std::vector<std::string> pieces;
    SplitList("a;b  c;", pieces);
    // Semicolons and runs of blanks both separate, and no empty pieces arise, not even after the
    // last semicolon.
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b", "c"}));
    // The list is flat, text then value, and ends with an empty pair. With the flag set the lookup
    // runs from value to text, so "2" becomes "right".
    const char* pairs[] = {"left", "0", "right", "2", "", ""};
    std::string mapped = "2";
    MapByPairs(mapped, pairs, true);
    EXPECT_EQ(mapped, "right");
    // Runs of digits compare as numbers, so 2 comes before 10 although the character '2' sorts
    // after '1'.
    EXPECT_LT(NaturalCompare("a2", "a10"), 0);
    EXPECT_GT(NaturalCompare("b", "a10"), 0);
}

TEST(Utils, PointArrays) {
    PointArray points(3);
    EXPECT_FALSE(points.IsValidPath());
    points.SetPoint(0, kPtMoveTo, 1, 5);
    points.SetPoint(1, kPtLineTo, 4, -2);
    points.SetPoint(2, kPtLineTo | kPtCloseFigure, 2, 3);
    EXPECT_TRUE(points.IsValidPath());
    // The flag says whether y grows upwards. The y values are 5, -2 and 3, so top is -2 with y
    // down and 5 with y up.
    const PointBox down = points.PointsBounds(false);
    EXPECT_EQ(down.top, -2);
    EXPECT_EQ(down.bottom, 5);
    EXPECT_EQ(points.PointsBounds(true).top, 5);
    EXPECT_EQ(PointArray().PointsBounds(false).right, 0);
    // Index 3 is one past the end; setting it raises an error and does not extend the array.
    EXPECT_NE(ErrorOf([&] { points.SetPoint(3, kPtLineTo, 0, 0); }), "");
    FloatPointArray floats = ToFloatPoints(points);
    floats.TransformPoints({2, 0, 0, 2, 1, 1});
    // The matrix scales by 2 and shifts by 1, so x = 4 becomes 2 * 4 + 1 = 9. The point types are
    // carried over with their closing flag.
    EXPECT_EQ(floats.points[1].x, 9.0f);
    EXPECT_EQ(floats.types[2], kPtLineTo | kPtCloseFigure);
}

}  // namespace
}  // namespace fw::titler
