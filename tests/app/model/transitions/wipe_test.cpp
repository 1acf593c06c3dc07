/*
 * Checks the patterns that wipes draw, how they are stored and how a mix uses them. A pattern is
 * an 8-bit picture: in a forward mix a pixel with a high value changes early, and one with value 0
 * keeps the outgoing picture to the end. The drawing tests build a wipe, get its picture through
 * Pattern and probe it with At, CountOf or SameBytes. Other tests send a wipe through an archive
 * or XML and look at what comes back, or blend two plain pictures with Mix to see the values at
 * work.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/model/clip.h"
#include "app/model/transitions/picture_wipes.h"
#include "app/model/transitions/wipe.h"
#include "app/foundation/x_mem_file.h"
#include "../model_fixture.h"
#include "common/xml/xml_document.h"
#include "platform/archive/archive.h"
#include "platform/archive/runtime_class.h"

namespace fw::test {

namespace {

RefPtr<Dib> Pattern(Wipe& wipe, int width = 720, int height = 576, double aspect = 1.0) {
    RefPtr<Dib> dib = wipe.GetAlphaDib(width, height, 8, aspect);
    EXPECT_TRUE(dib && dib->IsValid());
    return dib;
}

// Reads the first byte of the pixel, which is the whole value only because the patterns are 8 bits
// deep.
BYTE At(const Dib& dib, int x, int y) {
    return dib.PixelAddress(x, y)[0];
}

int CountOf(const Dib& dib, BYTE value) {
    int n = 0;
    for (int y = 0; y < dib.Height(); ++y)
        for (int x = 0; x < dib.Width(); ++x) n += At(dib, x, y) == value;
    return n;
}

// Compares row by row over the visible width, so padding at the end of a row cannot make equal
// patterns differ. One byte per pixel is assumed, which limits it to 8-bit pictures.
bool SameBytes(const Dib& a, const Dib& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.RowAddress(y), b.RowAddress(y), static_cast<size_t>(a.Width())) != 0) return false;
    return true;
}

// Stores through a CObject pointer, so that the archive records the class and the load creates the
// object from that record. The result is null when the loaded object is not a T, so callers assert
// it before use.
template <class T>
RefPtr<T> ThroughArchive(T& wipe) {
    XMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << static_cast<CObject*>(&wipe);
        // Closed before the buffer is read, because an archive may still hold bytes it has not
        // passed on to the file.
        ar.Close();
    }
    std::vector<uint8_t> stored(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    XMemFile in(stored.data(), static_cast<uint32_t>(stored.size()));
    CArchive ar(&in, CArchive::load);
    CObject* object = nullptr;
    ar >> object;
    return RefPtr<T>(dynamic_cast<T*>(object));
}

// Filling all the bytes alike gives every channel the same value, so a test needs to read only the
// first byte of a pixel.
RefPtr<Dib> Solid24(int width, int height, BYTE value) {
    RefPtr<Dib> dib(new Dib(width, height, 24));
    std::memset(dib->Bits(), value, dib->ImageSize());
    return dib;
}

}  // namespace

TEST(CircleWipe, BrightCentreRoundOnTheDisplay) {
    CircleWipe circle(6343);
    auto pal = Pattern(circle, 720, 576, 1.0667);
    EXPECT_EQ(At(*pal, 360, 288), 255);
    EXPECT_LT(At(*pal, 0, 0), 8);
    EXPECT_LT(At(*pal, 719, 575), 8);
    // Square pixels: the same value a hundred pixels out across and down.
    CircleWipe square(6343);
    auto round = Pattern(square, 720, 576, 1.0);
    // One step of difference is allowed for rounding.
    EXPECT_NEAR(At(*round, 460, 288), At(*round, 360, 188), 1);
    // Wider pixels: a hundred pixels across reach further on the display than a hundred down.
    EXPECT_LT(At(*pal, 460, 288), At(*pal, 360, 188));
    EXPECT_GT(CountOf(*round, 0), 0) << "Gamma 0 leaves pixels that never change";
    square.SetGamma(1);
    // The picture in `round` was drawn before the gamma changed, so a new one is made here; with
    // gamma 1 even the corners get a value above 0 and do change.
    EXPECT_EQ(CountOf(*square.MakeAlphaDib(720, 576, 8, 1.0), 0), 0);
}

// Repeats the generator beside the wipe, starting from state 0 and relying on 32-bit wrap-around.
// The first step gives state 2531011, whose upper bits are 38, so cell 0 holds 38; the second
// gives 7719, and 7719 % 255 puts 69 in cell 1.
TEST(MatrixWipe, CellsFollowTheRuntimeGenerator) {
    MatrixWipe matrix(6358, 0.35, 0.65, 8, 6);
    auto dib = Pattern(matrix, 64, 48);
    uint32_t state = 0;
    for (int cell = 0; cell < 48; ++cell) {
        state = state * 214013u + 2531011u;
        const int expected = static_cast<int>((state >> 16) & 0x7FFF) % 255;
        // Eight by six cells on 64 by 48 pixels are 8 pixels square, and the 3 lands inside the
        // cell: cell 9 is column 1, row 1, read at (11, 11).
        EXPECT_EQ(At(*dib, (cell % 8) * 8 + 3, (cell / 8) * 8 + 3), expected) << cell;
    }
    // A second drawing must start the generator from 0 again; state carried over from the first
    // would give other cells.
    EXPECT_TRUE(SameBytes(*dib, *matrix.MakeAlphaDib(64, 48, 8, 1.0)));

    MatrixWipe columns(6344, 0.75, 0.9, 1000, 1);
    auto per_pixel = Pattern(columns, 40, 10);
    int changes = 0;
    for (int x = 1; x < 40; ++x) changes += At(*per_pixel, x, 0) != At(*per_pixel, x - 1, 0);
    // With 1000 columns on 40 pixels, neighbouring pixels fall in different cells. Of the 39
    // comparisons a few may still be equal, as two cells can draw the same value.
    EXPECT_GT(changes, 30);
    MatrixWipe one(6358, 0.35, 0.65, 0, 0);
    auto single = Pattern(one, 40, 10);
    // Counts of zero act as one cell, so all 40 * 10 = 400 pixels share the first one's value.
    EXPECT_EQ(CountOf(*single, At(*single, 0, 0)), 400);
}

TEST(Wipes, StoredCountsOfZeroAreSafe) {
    // Band and slat counts come from projects; none of them may divide by zero.
    BlindsWipe blinds(6346, 0.5, 0.5, 0, 1);
    SlatsWipe slats(6348, 0.5, 0.5, -3, 0);
    HorizontalStreak streak(6350, 0, 0.667, 0, 3);
    VerticalSnake snake(6356, 0, 0.667, 0, 3);
    for (Wipe* wipe : std::initializer_list<Wipe*>{&blinds, &slats, &streak, &snake}) {
        SCOPED_TRACE(wipe->GetTypeName());
        EXPECT_TRUE(Pattern(*wipe, 32, 24));
    }
    SpiralWipe spiral(50523, 0.55, 0.6, 0, 0, 1);
    Pattern(spiral, 32, 24);
    EXPECT_EQ(spiral.GetSpins(), 1);
}

// Blinds are probed down the rows and slats across the columns. The two wipes get opposite last
// arguments, 1 and 0, and yet both start at 255.
TEST(Wipes, FlagsMeanDifferentThingsInBlindsAndSlats) {
    BlindsWipe blinds(6346, 0.5, 0.5, 4, 1);
    SlatsWipe slats(6348, 0.5, 0.5, 4, 0);
    auto b = Pattern(blinds, 80, 80), s = Pattern(slats, 80, 80);
    // Both inverted: the first row and column hold the last value.
    EXPECT_EQ(At(*b, 5, 0), 255);
    EXPECT_EQ(At(*s, 0, 5), 255);
    // Four bands on 80 rows are 20 rows each, so row 19 ends the first band, where the values have
    // fallen almost to 0.
    EXPECT_LT(At(*b, 5, 19), 20);
}

TEST(Wipes, SpiralIsContinuousAndPinwheelRepeats) {
    SpiralWipe spiral(50523, 0.55, 0.6, 0, 4, 1);
    SpiralWipe pinwheel(50528, 0.55, 0.6, 1, 4, 2);
    auto s = Pattern(spiral, 200, 200), p = Pattern(pinwheel, 200, 200);
    // Along a radius the spiral's values keep falling; the pinwheel's restart near 255.
    int rises_s = 0, rises_p = 0;
    // Walks right from the centre at (100, 100). Only a jump of more than 64 between neighbours
    // counts as a restart, so small unevenness from rounding is ignored.
    for (int x = 101; x < 199; ++x) {
        rises_s += At(*s, x, 100) > At(*s, x - 1, 100) + 64;
        rises_p += At(*p, x, 100) > At(*p, x - 1, 100) + 64;
    }
    EXPECT_LE(rises_s, 4);
    EXPECT_GE(rises_p, 2);
}

TEST(RectangleWipe, GrowsFromItsStartAndRefusesUnknownKinds) {
    RectangleWipe box(14, 6324, 0.375, 0.625, 500, 500, 500, 500, 0);
    auto out = Pattern(box, 100, 80);
    // The four 500s place the start in the middle, which is (50, 40) in a picture of 100 by 80.
    EXPECT_GT(At(*out, 50, 40), 240);
    EXPECT_LT(At(*out, 0, 0), 5);
    // A last argument of 1 turns the order round: now the corner has the high value and changes
    // first.
    RectangleWipe in(17, 6327, 0.375, 0.625, 500, 500, 500, 500, 1);
    auto inward = Pattern(in, 100, 80);
    EXPECT_GT(At(*inward, 0, 0), 250);

    XmlDocument document;
    ASSERT_TRUE(document.LoadXml("<Transition><Type Base='Rectangle Wipe'>Wipe Sideways</Type></Transition>"));
    RectangleWipe read;
    // The base type is right but the name is no known kind, so the read reports failure instead of
    // choosing a kind.
    EXPECT_FALSE(read.ReadFromXml(document.root));
}

TEST(RectangleWipe, ArchivedKindOutOfRangeIsRefused) {
    RectangleWipe wipe(3, 6317, 0.375, 0.625, 0, 0, 0, 1000, 0);
    RefPtr<RectangleWipe> back = ThroughArchive(wipe);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsEqual(&wipe));
    EXPECT_EQ(back->GetTypeName(), "Wipe Right");

    // Patch the stored kind index, the archive's last word, to a value past the table.
    XMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << static_cast<CObject*>(&wipe);
        ar.Close();
    }
    std::vector<uint8_t> bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    // The word is four bytes with the lowest first, so changing the byte at size - 4 turns the
    // stored kind 3 into 200.
    bytes[bytes.size() - 4] = 200;
    XMemFile in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    CArchive ar(&in, CArchive::load);
    CObject* object = nullptr;
    ar >> object;
    RefPtr<RectangleWipe> patched(dynamic_cast<RectangleWipe*>(object));
    // The load itself still succeeds: the bad index becomes kUnknownKind, and the object stays
    // usable under the name for that kind.
    ASSERT_TRUE(patched);
    EXPECT_EQ(patched->GetKindIndex(), RectangleWipe::kUnknownKind);
    EXPECT_EQ(patched->GetTypeName(), "Null Wipe");
}

TEST(WipeXml, ReadingDerivesTheNameFromTheParameters) {
    BlindsWipe stored(6346, 0.5, 0.5, 4, 1);
    XmlDocument document;
    ASSERT_TRUE(document.LoadXml("<Transition/>"));
    ASSERT_TRUE(stored.WriteToXml(document.root));
    RefPtr<XmlElement> slats;
    ASSERT_TRUE(document.FindElement("/Transition/Slats", slats));
    XmlDocument changed;
    ASSERT_TRUE(changed.LoadXml("<Transition><Type>Blinds Wipe</Type><RangeStart>0.25</RangeStart><Slats>12</Slats>"
                                "<Direction>1</Direction></Transition>"));
    BlindsWipe read;
    ASSERT_TRUE(read.ReadFromXml(changed.root));
    // The XML carries no name id, so 6347 has to come from the values read; the wipe stored above,
    // with 4 slats, has 6346.
    EXPECT_EQ(read.GetNameId(), 6347);
    EXPECT_EQ(read.GetRangeStart(), 0.25);

    BlindsWipe again;
    ASSERT_TRUE(again.ReadFromXml(document.root));
    EXPECT_TRUE(again.IsEqual(&stored));
}

TEST(WipeMix, ProgressOneKeepsZeroPixelsAndReverseMirrors) {
    RefPtr<CircleWipe> wipe(new CircleWipe(6343));
    CircleWipe& circle = *wipe;
    auto from = Solid24(720, 576, 10), to = Solid24(720, 576, 250);
    RefPtr<Clip> clip(new Clip(wipe.Get(), 0, 0));
    auto dest = Solid24(720, 576, 0);
    circle.Mix(clip.Get(), dest.Get(), from.Get(), to.Get(), 0, 1.0, 2, 2);
    EXPECT_EQ(dest->PixelAddress(0, 0)[0], 10) << "a corner of value 0 never changes";
    // The centre has value 255 and is long past its change, so it shows the incoming 250.
    EXPECT_EQ(dest->PixelAddress(360, 288)[0], 250);

    // Reversed: at a quarter the centre still shows the outgoing picture and the corners turn first.
    clip->SetReversed(true);
    circle.Mix(clip.Get(), dest.Get(), from.Get(), to.Get(), 0, 0.25, 2, 2);
    EXPECT_EQ(dest->PixelAddress(360, 288)[0], 10);
    EXPECT_EQ(dest->PixelAddress(0, 0)[0], 250);
    // Reversed and swapped together read the table straight again (and swap the inputs).
    clip->SetFlags(clip->GetFlags() | Clip::kOpenEnd);
    circle.Mix(clip.Get(), dest.Get(), from.Get(), to.Get(), 0, 0.75, 2, 2);
    // Read straight, the centre has already changed at 0.75, but with the inputs swapped the
    // picture it changes to is `from`, hence 10.
    EXPECT_EQ(dest->PixelAddress(360, 288)[0], 10);
}

TEST(PatternWipe, NestedShapesGrowFromTheCentre) {
    PatternWipe heart(6342, 0.6, 0.62, "", PatternWipe::kHeart);
    auto dib = Pattern(heart, 360, 288);
    EXPECT_GT(At(*dib, 180, 144), 240);
    EXPECT_LT(At(*dib, 180, 144 - 100), At(*dib, 180, 144));
    EXPECT_LT(At(*dib, 5, 5), 128);
    PatternWipe star(6336, 0.78, 0.8, "", PatternWipe::kStar);
    EXPECT_TRUE(SameBytes(*Pattern(star, 200, 150), *star.MakeAlphaDib(200, 150, 8, 1.0)));
    // Both pictures are 360 by 288, because SameBytes would also answer false for a mere
    // difference in size.
    EXPECT_FALSE(SameBytes(*Pattern(star, 360, 288), *dib));

    XmlDocument document;
    ASSERT_TRUE(document.LoadXml("<Transition ThumbnailId='6300'><Type>Pattern Wipe</Type>"
                                 "<ResourceId>135</ResourceId></Transition>"));
    PatternWipe read;
    ASSERT_TRUE(read.ReadFromXml(document.root));
    // 6342 is the id the heart was built with above. It follows from the resource id, not from the
    // thumbnail id 6300.
    EXPECT_EQ(read.GetNameId(), 6342);
}

class BitmapWipeTest : public ModelTest {
protected:
    // The install path is written before the settings are loaded, so that the load picks it up and
    // the picture folder below it can be searched.
    BitmapWipeTest() {
        _install = _home.Root() / "install";
        std::filesystem::create_directories(_install / "Oriscade");
        _settings.SetString(HKEY_LOCAL_MACHINE, "Install", "Main Path", _install.string());
        _settings.Load();
    }
    std::filesystem::path _install;
};

TEST_F(BitmapWipeTest, FilesAreInvertedAndFoundAgainByName) {
    const std::string in_folder = (_install / "Oriscade" / "07_Swirl.bmp").string();
    ASSERT_TRUE(Solid24(16, 12, 255)->SaveToFile(in_folder));
    BitmapWipe wipe(in_folder);
    // The display name drops the leading number with its underscore and the extension.
    EXPECT_EQ(wipe.GetDisplayName(nullptr), "Swirl");
    EXPECT_EQ(CountOf(*Pattern(wipe, 32, 24), 0), 32 * 24) << "white changes last";

    // The file has moved away from where the project saw it: found by name in the picture folder.
    const std::string stored = (_home.Root() / "gone" / "07_Swirl.bmp").string();
    RefPtr<BitmapWipe> moved(new BitmapWipe(stored));
    EXPECT_EQ(CountOf(*Pattern(*moved, 32, 24), 0), 32 * 24);
    // Holds only after Pattern has run: drawing finds the file and replaces the stored path, and
    // the archive below then keeps the new one.
    EXPECT_EQ(moved->GetFile(), in_folder);
    RefPtr<BitmapWipe> back = ThroughArchive(*moved);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetFile(), in_folder);

    RefPtr<BitmapWipe> missing(new BitmapWipe((_home.Root() / "none.bmp").string()));
    EXPECT_EQ(CountOf(*Pattern(*missing, 8, 8), 0), 64) << "a pattern that failed is cleared, not left unset";
}

// Loading from an archive creates objects by these names, so a class that loses its registration
// can no longer be read. CreateObject's result goes through dynamic_cast, which also turns a null
// into a failed check.
TEST(Wipes, ClassesAreRegisteredByName) {
    for (const char* name : {"Wipe", "RectangleWipe", "CircleWipe", "DiamondWipe", "DiagonalWipe", "MatrixWipe",
                             "BlindsWipe", "SlatsWipe", "HorizontalStreak", "VerticalStreak", "HorizontalSnake",
                             "VerticalSnake", "CheckerboardWipe", "ClockWipe", "SpiralWipe", "BitmapWipe",
                             "PatternWipe", "QfxTransition", "Transition"}) {
        CObject* object = CRuntimeClass::CreateObject(name);
        EXPECT_TRUE(dynamic_cast<Transition*>(object)) << name;
        delete object;
    }
}

}  // namespace fw::test
