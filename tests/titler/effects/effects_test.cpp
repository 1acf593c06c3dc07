/*
 * Renders roll, crawl and reveal effects into picture buffers and checks the pixels, positions and
 * counts that result; further tests cover speed arithmetic, the output board's buffers and the
 * hardware standards. The effect tests put red text into the preview document, ask the effect
 * document for a picture at a given part of a run, and then look at the effect object that drew
 * it. A part is one field, half a frame, so a run of total frames ends at part 2 x total. Screen
 * box, output frame and hardware are set through global functions, so each fixture sets the ones
 * it needs before every test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "titler/effects/effect.h"
#include "titler/effects/effect_fields.h"
#include "titler/effects/sequence.h"
#include "titler/effects/hardware.h"
#include "titler/effects/tv_board.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kval.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/render/pixel.h"

namespace fw::titler {
namespace {

using testing::AddRedField;

constexpr RECT kFrame{0, 0, 720, 576};
constexpr int kH = 576;

// Holds the two documents an effect runs between and an effect document joined to them. The tests
// add their text to the preview; the program stays empty, so a run starts from a picture without
// text.
struct Effects : ::testing::Test {
    void SetUp() override {
        // A roll's kind places its text with a title command.
        k_register_builtins();
        InstallModelCommands();
        SetScreenBox(576, 4.0 / 3.0);
        SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
        SetRenderIdleSlice(0);
        program.OnNewDocument();
        preview.OnNewDocument();
        effects.SetDocuments(&program, &preview);
    }
    // Puts back 50 after the 0 of SetUp, since the slice is a global setting and would otherwise
    // carry over into other tests.
    void TearDown() override { SetRenderIdleSlice(50); }

    // Three screens of the roll, one word 100 lines below the top of each; the last field
    // reaches the bottom of the third screen.
    void ThreeScreens() {
        // Vertical units grow upwards with the screen's top at 288, half of 576. A top of 188 is
        // therefore 100 lines down, each next screen lies 576 lower, and the last bottom is 288 -
        // 1728 = -1440.
        AddRedField(preview, "ONE", 188, 0);
        AddRedField(preview, "ONE", 188 - kH, 0 - kH);
        AddRedField(preview, "ONE", 188 - 2 * kH, 288 - 3 * kH);
    }
    KPTR<FBUF> Roll(int part, int total, int mode = 0) {
        return effects.RenderEffectFrame(kEffectTypeRoll, kScopeLayers, part, total, mode, kFrame, 4.0 / 3.0);
    }

    // Declared before effects, so they are destroyed after it; effects is given pointers to both.
    KGEN_DOC program, preview;
    EFFECT_DOC effects;
};

// The first row holding a red pixel, -1 when none.
int FirstRedRow(const FBUF& b) {
    // Scans from the top, so the first hit is the highest red row. The limit on blue keeps white
    // pixels from counting as red.
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (PixelRed(b.Row(y)[x]) > 128 && PixelBlue(b.Row(y)[x]) < 64)
                return y;
    return -1;
}

// Compares as many pixels as a is wide, so b must be at least that wide.
bool RowsEqual(const FBUF& a, int ra, const FBUF& b, int rb) {
    return std::equal(a.Row(ra), a.Row(ra) + a.Width(), b.Row(rb));
}

TEST_F(Effects, ARollOfThreeScreensMovesItsTextByLinesAndEndsOnTheLastScreen) {
    ThreeScreens();
    constexpr int kTotal = 36;  // 3 x 576 lines in 36 frames: 48 lines a frame
    KPTR<FBUF> first = Roll(0, kTotal);
    ASSERT_TRUE(first);
    EXPECT_EQ(FirstRedRow(*first), -1) << "frame 0 is the program picture: no text";
    auto* roll = dynamic_cast<ROLL*>(effects.CurrentEffect());
    ASSERT_TRUE(roll);
    EXPECT_EQ(roll->ScrollLength(), 3 * kH);
    EXPECT_EQ(roll->renderings.Count() - roll->FirstPageIndex(), 4) << "the program picture and three pages";

    // At frame 12 (one screen down) page 1 fills the frame; its text then rises 48 lines a frame.
    KPTR<FBUF> page1 = Roll(24, kTotal);
    // Part 24 is frame 12, and 12 x 48 = 576 lines is exactly one screen. The word lies 100 lines
    // below the top of its screen, give or take a line for the letter's edge.
    const int y1 = FirstRedRow(*page1);
    ASSERT_GE(y1, 99);
    ASSERT_LE(y1, 101);
    for (int k : {3, 5, 8, 10, 12, 13}) {
        SCOPED_TRACE(k);
        KPTR<FBUF> frame = Roll(2 * k, kTotal);
        // Taking y1 as 100, frame 3 shows the word at 100 + 576 - 144 = 532, frame 12 at 100 and
        // frame 13 at 52.
        EXPECT_EQ(FirstRedRow(*frame), y1 + kH - k * 48);
        // A page is as tall as the frame, so the frame overlaps at most two pages at a time and
        // the others need no picture.
        EXPECT_LE(roll->PagesWithPictures(), 2);
    }
    // The end and every later part show the last screen.
    KPTR<FBUF> end = Roll(2 * kTotal, kTotal);
    KPTR<FBUF> after = Roll(2 * kTotal + 7, kTotal);
    EXPECT_TRUE(end->Equals(after.get()));
    EXPECT_EQ(FirstRedRow(*end), y1);
    EXPECT_NEAR(effects.position, 3 * kH, 1e-9);
}

TEST_F(Effects, TheRollRecordSummarisesTheRollForTheHost) {
    SetCurrentFrameFormat(FRAME_FORMAT{0, 0, 720, 576, 4.0 / 3.0});
    FIELD* field = AddRedField(preview, "ONE\nTWO\nEND", 188, 288 - 3 * kH);
    preview.SetEffectKind(kEffectRoll);
    preview.SetRoll(true);
    // The record is kept between reads, so each change to the document is followed by an
    // invalidation before it is read again.
    preview.InvalidateRollInfo();
    ROLLINFO& info = preview.RollInfo();
    // The flags 0xC1, 0x81 and 0x01 give roll, crawl and still in this test; they differ only in
    // their two highest bits.
    EXPECT_EQ(info.kind_flags, 0xC1);
    EXPECT_EQ(info.GetKind(), kEffectRoll);
    EXPECT_EQ(info.values[0], 3 * kH) << "the roll's height in output pixels";
    EXPECT_EQ(info.values[2], 3) << "rows";
    // Rows count down from the screen's top at 288, so a baseline's row is 288 minus its height.
    EXPECT_NEAR(info.values[3], 288 - field->layout.first_baseline, 1) << "first baseline row";
    EXPECT_GT(info.values[4], info.values[3]) << "the last letter lies below";
    EXPECT_EQ(info.values[6], info.values[0]);

    AddRedField(preview, "MORE", -1000, -1100);
    preview.InvalidateRollInfo();
    // The row count and the last letter's row are given for a roll of one field; with a second
    // field they become 0 and -1.
    EXPECT_EQ(preview.RollInfo().values[2], 0) << "two fields";
    EXPECT_EQ(preview.RollInfo().values[4], -1);

    program.InvalidateRollInfo();
    EXPECT_EQ(program.RollInfo().values[0], 576) << "a still is one frame tall";
    EXPECT_EQ(program.RollInfo().GetKind(), kEffectStill);
    ROLLINFO crawl;
    crawl.kind_flags = 0x81;
    EXPECT_EQ(crawl.GetKind(), kEffectCrawl);
    crawl.kind_flags = 0x01;
    EXPECT_EQ(crawl.GetKind(), kEffectStill);
}

TEST_F(Effects, TheBackgroundStaysStillBehindARollOfLayers) {
    ThreeScreens();
    preview.SetBackgroundShader(KPTR<KCOLOR>(new KCOLOR(0xFF0000FFu)).get(), 0);
    KPTR<FBUF> start = Roll(0, 36);
    EXPECT_EQ(PixelBlue(start->Row(0)[0]), 254u) << "the blue background under the clear program picture";
    // Looks at opposite corners early in the run, just past its middle and at its end, 72 being 2
    // x 36.
    for (int part : {9, 40, 72}) {
        KPTR<FBUF> frame = Roll(part, 36);
        EXPECT_EQ(frame->Row(0)[0], start->Row(0)[0]);
        EXPECT_EQ(frame->Row(kH - 1)[719], start->Row(0)[0]);
    }
}

TEST_F(Effects, FramesAskedOutOfOrderEqualThoseAskedInOrder) {
    ThreeScreens();
    std::vector<KPTR<FBUF>> in_order;
    for (int part : {3, 17, 40, 61})
        in_order.push_back(Roll(part, 36));
    // A second effect document has none of the first one's state, so equal pictures show that a
    // frame depends on its part and not on the frames drawn before it.
    EFFECT_DOC other;
    other.SetDocuments(&program, &preview);
    const int parts[] = {61, 3, 40, 17};
    // Gives for each entry of parts its place in the ordered list: 61 was drawn last and is entry
    // 3, 3 was drawn first and is entry 0.
    const int index[] = {3, 0, 2, 1};
    for (int i = 0; i < 4; ++i) {
        KPTR<FBUF> frame = other.RenderEffectFrame(kEffectTypeRoll, kScopeLayers, parts[i], 36, 0, kFrame, 4.0 / 3.0);
        EXPECT_TRUE(frame->Equals(in_order[std::size_t(index[i])].get())) << parts[i];
    }
}

TEST_F(Effects, InterlacedModesPutTheTwoFieldsOnOppositeRowsAndSlowRollsMoveByFractions) {
    ThreeScreens();
    // 1728 lines over 4000 frames: 0.216 lines a field.
    const int total = 4000;
    KPTR<FBUF> even = Roll(2 * 1500, total), odd = Roll(2 * 1500 + 1, total);
    EXPECT_FALSE(even->Equals(odd.get())) << "the two field times differ";
    // Both modes weave the pictures of parts 3000 and 3001 into one. Mode 1 takes the even rows
    // from the earlier field and the odd rows from the later one; mode 2 swaps them.
    KPTR<FBUF> mode1 = Roll(2 * 1500, total, 1), mode2 = Roll(2 * 1500, total, 2);
    for (int y : {100, 101, 300, 301}) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(RowsEqual(*mode1, y, y % 2 ? *odd : *even, y));
        EXPECT_TRUE(RowsEqual(*mode2, y, y % 2 ? *even : *odd, y));
    }
    // Field 3000 lies on a whole line (648), field 3001 0.216 lines further: a sub-line move.
    const int whole = FirstRedRow(*even), fraction = FirstRedRow(*odd);
    ASSERT_NE(whole, -1);
    // The text rises, so the later field's first red row is the same or one higher; a move of
    // 0.216 lines cannot take it further.
    EXPECT_LE(whole - fraction, 1);
    EXPECT_GE(whole - fraction, 0);
}

TEST_F(Effects, RevealOfTenLettersAtHalfTimeShowsFive) {
    AddRedField(preview, "ABCDE FGHIJ", 100, -100);
    constexpr int kTotal = 20;
    // The part equals the total, and a run has twice that many parts, so this is half time.
    KPTR<FBUF> half = effects.RenderEffectFrame(kEffectTypeReveal, kScopeChars, kTotal, kTotal, 0, kFrame, 4.0 / 3.0);
    ASSERT_TRUE(half);
    auto* reveal = dynamic_cast<REVEAL*>(effects.CurrentEffect());
    ASSERT_TRUE(reveal);
    // The blank between the words is no unit: eleven characters make ten units, and half of them
    // are shown.
    EXPECT_EQ(reveal->UnitCount(), 10);
    EXPECT_EQ(reveal->ShownCount(), 5);
    std::string shown;
    for (LETTER* l = preview.GetTextField()->FirstLetter(); l; l = l->NextLetter())
        if (!l->IsBlank())
            shown += l->Visible() ? char(l->Code()) : '.';
    EXPECT_EQ(shown, "ABCDE.....");
    KPTR<FBUF> none = effects.RenderEffectFrame(kEffectTypeReveal, kScopeChars, 0, kTotal, 0, kFrame, 4.0 / 3.0);
    KPTR<FBUF> all = effects.RenderEffectFrame(kEffectTypeReveal, kScopeChars, 2 * kTotal, kTotal, 0, kFrame, 4.0 / 3.0);
    EXPECT_EQ(FirstRedRow(*none), -1);
    EXPECT_NE(FirstRedRow(*half), -1);
    EXPECT_FALSE(half->Equals(all.get()));
    // The reveal hides letters of the preview document itself, so after a reset none of them may
    // be left invisible.
    reveal->ResetRun();
    for (LETTER* l = preview.GetTextField()->FirstLetter(); l; l = l->NextLetter())
        EXPECT_TRUE(l->Visible());
}

// The leftmost and rightmost columns holding red, or -1, -1.
std::pair<int, int> RedColumns(const FBUF& b) {
    int lo = -1, hi = -1;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (PixelRed(b.Row(y)[x]) > 128) {
                // While lo is still -1 the column is taken as it is, because std::min would keep
                // the -1 for good.
                lo = lo < 0 ? x : std::min(lo, x);
                hi = std::max(hi, x);
            }
    return {lo, hi};
}

TEST_F(Effects, ACrawlEntersFromTheRightAndHasLeftAtTheEnd) {
    AddRedField(preview, "NEWS", 100, -100);
    constexpr int kTotal = 50;
    auto crawl_at = [&](int part) {
        return effects.RenderEffectFrame(kEffectTypeCrawl, kScopeLayers, part, kTotal, 0, kFrame, 4.0 / 3.0);
    };
    KPTR<FBUF> start = crawl_at(0);
    ASSERT_TRUE(start);
    EXPECT_EQ(RedColumns(*start).first, -1) << "the empty start page";
    auto* crawl = dynamic_cast<CRAWL*>(effects.CurrentEffect());
    ASSERT_TRUE(crawl);
    ASSERT_EQ(crawl->RowCount(), 1);
    EXPECT_EQ(crawl->rows[0]->pages.size(), 3u);
    const int length = crawl->rows[0]->length;
    EXPECT_GT(length, 720);
    // A little way in, only the right edge of the frame shows text.
    KPTR<FBUF> entering = crawl_at(6);
    const double moved = effects.position;
    // The run has 100 fields, so six of them move the row by 6/100 of its length.
    EXPECT_NEAR(moved, 6 * length / 100.0, 1e-9);
    const auto [lo, hi] = RedColumns(*entering);
    ASSERT_NE(lo, -1);
    // The text has come in by the distance moved, so no red may lie further left than that from
    // the right edge; one more column allows for rounding.
    EXPECT_GE(lo, 720 - int(moved) - 1);
    // Halfway along the text moves left frame by frame.
    const int left_a = RedColumns(*crawl_at(40)).first, left_b = RedColumns(*crawl_at(42)).first;
    // Parts 40 and 42 are one frame apart, a fiftieth of the length. The tolerance covers edges
    // that fall on whole columns.
    EXPECT_NEAR(left_a - left_b, length / 50.0, 1.5);
    KPTR<FBUF> end = crawl_at(2 * kTotal);
    EXPECT_EQ(RedColumns(*end).first, -1) << "the text has fully left";
    EXPECT_EQ(effects.position, length);
}

TEST_F(Effects, ARightToLeftCrawlEntersFromTheLeft) {
    FIELD* field = AddRedField(preview, "NEWS", 100, -100);
    field->GetFont()->orientation = kRightToLeft;
    field->direction = 0;
    // The field is laid out again after orientation and direction have changed, so that the crawl
    // starts from the new layout.
    field->Reformat();
    constexpr int kTotal = 50;
    auto crawl_at = [&](int part) {
        return effects.RenderEffectFrame(kEffectTypeCrawl, kScopeLayers, part, kTotal, 0, kFrame, 4.0 / 3.0);
    };
    EXPECT_EQ(RedColumns(*crawl_at(0)).first, -1);
    auto* crawl = dynamic_cast<CRAWL*>(effects.CurrentEffect());
    ASSERT_TRUE(crawl && crawl->RowCount() == 1);
    EXPECT_FALSE(crawl->rows[0]->left_to_right);
    // The row reaches from the text to the frame's right edge; its text enters at the left.
    int part = 0;
    std::pair<int, int> columns{-1, -1};
    // Goes on field by field until the first red appears, so the checks below see the text just as
    // it enters. If none ever appears the column stays -1 and the next check fails.
    while (columns.first == -1 && part < 2 * kTotal)
        columns = RedColumns(*crawl_at(++part));
    EXPECT_EQ(columns.first, 0) << "entering from the left edge";
    EXPECT_LT(columns.second, 40);
    // Parts 41 and 43 are one frame apart, and the right edge of the text must have moved further
    // right.
    const int right_a = RedColumns(*crawl_at(41)).second, right_b = RedColumns(*crawl_at(43)).second;
    EXPECT_GT(right_b, right_a) << "the text moves right";
    EXPECT_EQ(RedColumns(*crawl_at(2 * kTotal)).first, -1);
}

TEST_F(Effects, ACrawlShowsItsFirstRowAloneThoughAnotherRowSharesItsLines) {
    // Two lines side by side: the red one starts the crawl, a green one lies in the same band.
    AddRedField(preview, "NEWS", 100, -100);
    FIELD* other = AddRedField(preview, "WEATHER", 100, -100);
    other->SetFbox(KPTR<FBOX>(new FBOX(100, 100, 360, -100)).get());
    KPTR<LOOK> green = new LOOK;
    green->InsertDetail(new FACE(new KCOLOR(0xFF00FF00u), 10, 0, kExportThis, 0), 0);
    green->Analyse();
    for (LETTER* l = other->FirstLetter(); l; l = l->NextLetter())
        l->SetLookSilently(green.get());
    // The letters' looks were changed silently, so the field is laid out again before the crawl
    // uses it.
    other->Reformat();
    preview.SetCrawl(true);
    constexpr int kTotal = 50;
    bool red_seen = false;
    for (int part = 0; part <= 2 * kTotal; part += 5) {
        SCOPED_TRACE(part);
        KPTR<FBUF> frame = effects.RenderEffectFrame(kEffectTypeCrawl, kScopeLayers, part, kTotal, 0, kFrame, 4.0 / 3.0);
        ASSERT_TRUE(frame);
        // Without this an empty picture would pass, as it has no green pixels either.
        red_seen |= RedColumns(*frame).first != -1;
        int green_pixels = 0;
        for (int y = 0; y < frame->Height(); ++y)
            for (int x = 0; x < frame->Width(); ++x)
                green_pixels += PixelGreen(frame->Row(y)[x]) > 128 && PixelRed(frame->Row(y)[x]) < 64 ? 1 : 0;
        EXPECT_EQ(green_pixels, 0) << "the second row's letters";
    }
    EXPECT_TRUE(red_seen);
    auto* crawl = dynamic_cast<CRAWL*>(effects.CurrentEffect());
    ASSERT_TRUE(crawl);
    // The second row is still counted although none of its letters were drawn.
    EXPECT_EQ(crawl->RowCount(), 2);
    // Every letter and layer of the crawl's copy is shown again after its pages were drawn.
    KPTR<FBUF> last = effects.RenderEffectFrame(kEffectTypeCrawl, kScopeLayers, 30, kTotal, 0, kFrame, 4.0 / 3.0);
    for (auto& row : crawl->rows)
        for (LETTER* l = row->first; l; l = l->NextLetter()) {
            EXPECT_TRUE(l->Visible());
            EXPECT_TRUE(l->GetField()->Visible());
            // The letter chain can run on past the row, so the walk stops at the row's own last
            // letter.
            if (l == row->last)
                break;
        }
}

TEST(EffectSpeed, DurationsPresetsAndSteps) {
    ROLL roll;
    EXPECT_EQ(roll.EffectiveSpeedUnit(), kUnitLinesPerFrame);
    // A step is one field, so 16 lines a frame make 8 lines a step.
    EXPECT_EQ(roll.StepFraction(), 8.0) << "preset 0: 16 lines a frame";
    roll.SetSpeedUnit(kUnitCharsPerSecond);
    EXPECT_EQ(roll.speed_unit, kUnitPagesPerSecond) << "a unit a roll cannot use";
    roll.scope = kScopeBgd;
    roll.Validate();
    // A roll cannot run on the background alone, and Validate widens that scope to everything.
    EXPECT_EQ(roll.scope, kScopeAll);

    NULL_EFFECT effect;
    effect.frame = RECT{0, 0, 720, 480};
    effect.SetSpeed(2, kUnitPagesPerSecond);
    // At two pages a second one page takes half a second, which is half the field rate in fields.
    EXPECT_EQ(effect.DurationInFields(), FieldsPerSecond() / 2);
    effect.SetSpeed(0.5, kUnitLinesPerFrame);
    // 480 lines at half a line a frame take 960 frames, or 1920 fields.
    EXPECT_EQ(effect.DurationInFields(), 1920);
    effect.SetSpeed(10, kUnitSeconds);
    // Unit 6 changes the present speed by steps instead of setting it. Minus three steps turn 10
    // seconds into 10 x 1.331 = 13.31, so a slower run is a longer one.
    effect.SetSpeed(-3, 6);
    EXPECT_NEAR(effect.speed_value, 10 * 1.1 * 1.1 * 1.1, 1e-9);
    effect.SetSpeed(2, kUnitPagesPerSecond);
    effect.SetSpeed(2, 6);
    // Two steps are asked for but one factor is applied: 2.2 and not 2.42.
    EXPECT_NEAR(effect.speed_value, 2 * 1.1, 1e-9) << "a rate changes by one step only";

    // The effect already serves for the type asked for, so the same object comes back and no new
    // one is made.
    KPTR<EFFECT> same = CreateEffectOfType(&effect, kEffectTypeDissolve);
    EXPECT_EQ(same.get(), &effect);
    // The field tick holds past 32 bits of milliseconds x rate.
    EXPECT_EQ(FieldTickOf(100000000ull, 60), 6000000ull);
}

TEST(OutputBoard, IsNeutralAndItsBuffersAreAllocated) {
    TV_BOARD& board = GetTvBoard();
    EXPECT_EQ(board.GetProgramOutput(), nullptr);
    EXPECT_EQ(board.GetPreviewOutput(), nullptr);
    EXPECT_EQ(board.IsLive(), 0);
    // A size of zero still gives a buffer object marked as allocated, so the caller gets no null
    // for it.
    KPTR<TV_FBUF> empty = board.AllocFbuf(0, 0, "test", "empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->allocated, 1);
    EXPECT_EQ(empty->Width(), 0);
    KPTR<TV_FBUF> sized = board.AllocFbuf(64, 32, "test", "sized");
    // A size of 0 stands for the size of the buffer passed in, here 32 rows.
    EXPECT_EQ(board.AllocFbufLike(*sized, 0, 0)->Height(), 32);
    NULL_EFFECT effect;
    EXPECT_TRUE(effect.AllocTvFbuf());
}

TEST(EffectSpeed, RevealWithoutUnitsCompletesAtOnce) {
    REVEAL reveal;
    // With no letters to share the run among, one step covers the whole of it.
    EXPECT_EQ(reveal.StepFraction(), 1.0);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

// Sets a 480-line frame before each test, so the 576 and 486 lines checked later can only come
// from an assigned standard.
struct Hardware : ::testing::Test {
    void SetUp() override {
        k_register_builtins();
        InstallHardwareCommands();
        SetScreenBox(480, 4.0 / 3.0);
        SetOutputFrame(SizeBox{720, 480, 4.0 / 3.0});
    }
    // The returned pointer belongs to the value in held, and the next call replaces that value.
    // Finish with one result before asking for another, as the tests here do.
    HARDWARE* Made(const char* text) {
        held = k_execute(text);
        return dynamic_cast<HARDWARE*>(k_object_or_null(&held));
    }
    KVAL held;
};

TEST_F(Hardware, TheCommandMakesStandardsAndCustomFrames) {
    HARDWARE* ntsc = Made("hardware ntsc");
    ASSERT_TRUE(ntsc);
    EXPECT_EQ(ntsc->standard.standard, 1);
    EXPECT_EQ(ntsc->standard.height, 486);
    // Another name for the standard that ntsc gives.
    EXPECT_EQ(Made("hardware rp125")->standard.standard, 1);
    HARDWARE* custom = Made("hardware custom 640 400");
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->standard.width, 640);
    // With no aspect given it follows from the size, 640 / 400 = 1.6. The custom frame with 4 3
    // below gets 4/3 instead of its own 720 / 576 = 1.25.
    EXPECT_DOUBLE_EQ(custom->standard.aspect, 1.6);
    EXPECT_EQ(custom->standard.total_lines, 400);
    EXPECT_EQ(custom->standard.scan, 1);
    EXPECT_DOUBLE_EQ(Made("hardware custom 720 576 4 3")->standard.aspect, 4.0 / 3.0);
}

TEST_F(Hardware, AssigningAStandardSetsTheFrameAndTheFieldRate) {
    k_execute("@hardware = hardware pal");
    EXPECT_EQ(OutputFrame().width, 720);
    EXPECT_EQ(OutputFrame().height, 576);
    EXPECT_EQ(FieldsPerSecond(), 50) << "the field rate follows the new standard";
    EXPECT_EQ(GetCurrentHardware()->standard.standard, 2);
    // A frame without size is refused and changes nothing.
    EXPECT_FALSE(AssignHardware(Made("hardware custom 0 0")));
    KVAL refused = k_execute("hardware custom 0 0");
    EXPECT_FALSE(AssignHardware(dynamic_cast<HARDWARE*>(k_object_or_null(&refused))));
    EXPECT_EQ(OutputFrame().height, 576);
    EXPECT_EQ(GetCurrentHardware()->standard.standard, 2);
    // Changing back shows that rate and height follow every assignment, from 50 to 60 and from 576
    // to 486, even after a refused one.
    k_execute("@hardware = hardware ntsc");
    EXPECT_EQ(FieldsPerSecond(), 60);
    EXPECT_EQ(OutputFrame().height, 486);
}

}  // namespace
}  // namespace fw::titler
