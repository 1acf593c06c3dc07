#include <gtest/gtest.h>

#include <vector>

#include "titler/model/multi_graphic.h"

namespace fw::titler {
namespace {

struct Board : PAGE_BOARD {
    std::vector<GRAPHIC*> shown;
    std::vector<RECT> areas;
    void ShowPage(GRAPHIC* page, const RECT& dirty) override {
        shown.push_back(page);
        areas.push_back(dirty);
    }
};

// A board whose frame count moves on each time it is read.
struct Status : PAGE_STATUS {
    mutable std::int64_t frames = 0;
    std::int64_t target = 3;
    mutable int reads = 0;
    bool IsActive() const override { return true; }
    std::int64_t ShownFrames() const override {
        ++reads;
        return frames++;
    }
    std::int64_t TargetFrames() const override { return target; }
};

TEST(MultiGraphic, PageCountIsClampedAndTheShownPageSurvivesShrinking) {
    KPTR<MULTI_GRAPHIC> set(new MULTI_GRAPHIC(nullptr, 12, 720, 576));
    EXPECT_EQ(8, set->PageCount());
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(set->Page(i)) << i;
    EXPECT_TRUE(set->SetShownPage(set->Page(6)));
    EXPECT_EQ(6, set->CurrentIndex());
    // The page on display is released from the end but stays visible as page 0.
    GRAPHIC* shown = set->Page(6);
    EXPECT_EQ(1, set->Graphics(3));
    EXPECT_EQ(3, set->PageCount());
    EXPECT_EQ(shown, set->Page(0));
    EXPECT_EQ(0, set->CurrentIndex());
    EXPECT_EQ(shown, set->ShownPage());
    EXPECT_FALSE(set->Page(3));
    // Growing makes the pages it lacks.
    EXPECT_EQ(1, set->Graphics(5));
    EXPECT_EQ(5, set->PageCount());
    EXPECT_TRUE(set->Page(4));
    EXPECT_EQ(shown, set->Page(0));
    // Below zero every page goes, and with it the shown page.
    EXPECT_EQ(1, set->Graphics(-3));
    EXPECT_EQ(0, set->PageCount());
    EXPECT_FALSE(set->ShownPage());
    EXPECT_FALSE(set->NextPage());
}

TEST(MultiGraphic, NextPageWrapsAndOnlyOwnPagesCanBeShown) {
    KPTR<MULTI_GRAPHIC> set(new MULTI_GRAPHIC(nullptr, 3, 100, 50));
    EXPECT_EQ(set->Page(1), set->NextPage());
    set->SetShownPage(set->Page(2));
    EXPECT_EQ(set->Page(0), set->NextPage());
    KPTR<GRAPHIC> stranger(new GRAPHIC);
    EXPECT_FALSE(set->SetShownPage(stranger.get()));
    EXPECT_EQ(2, set->CurrentIndex());
    EXPECT_EQ(stranger.get(), set->ShownPage());
    set->Graphics(1);
    EXPECT_EQ(set->Page(0), set->NextPage());
}

TEST(MultiGraphic, FlipShowsTheNextPageWithTheChangedAreaOnceTheBoardCaughtUp) {
    Board board;
    Status status;
    KPTR<MULTI_GRAPHIC> set(new MULTI_GRAPHIC(&board, 2, 720, 576));
    EXPECT_EQ(576, set->DirtyRect().bottom);
    set->SetStatusSource(&status);
    set->Flip();
    ASSERT_EQ(1u, board.shown.size());
    EXPECT_EQ(set->Page(1), board.shown[0]);
    EXPECT_EQ(720, board.areas[0].right);
    EXPECT_EQ(0, set->DirtyRect().right);
    // A shown page makes the flip wait until the board has shown its frames.
    set->AddDirty(RECT{10, 20, 30, 40});
    set->AddDirty(RECT{5, 30, 15, 60});
    set->ShowPage(set->Page(0), true);
    EXPECT_GE(status.frames, status.target);
    ASSERT_EQ(2u, board.shown.size());
    EXPECT_EQ(set->Page(1), board.shown[1]);
    const RECT want{5, 20, 30, 60};
    EXPECT_EQ(want.left, board.areas[1].left);
    EXPECT_EQ(want.top, board.areas[1].top);
    EXPECT_EQ(want.right, board.areas[1].right);
    EXPECT_EQ(want.bottom, board.areas[1].bottom);
    // With one page there is nothing else to show, and nothing dirty is kept without pages.
    set->Graphics(1);
    set->Flip();
    EXPECT_EQ(2u, board.shown.size());
    set->Graphics(0);
    set->AddDirty(RECT{0, 0, 10, 10});
    EXPECT_EQ(0, set->DirtyRect().right);
}

}  // namespace
}  // namespace fw::titler
