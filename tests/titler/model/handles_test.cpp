#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gdi.h"
#include "titler/model/handles.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/title_archive.h"

namespace fw::titler {
namespace {

// A view of 800 x 600 pixels with the graphic's origin in its centre, 1000 pixels a unit.
struct TestView : MarkerView {
    TestView() {
        g2s = MAT4::Scaling(1000, -1000, 1) * MAT4::Translation(400, 300, 0);
        g2s.Inverse(&s2g);
    }
    KGEN_DOC* MarkerDocument() override { return document; }
    const MAT4& GraphicToScreen() override { return g2s; }
    const MAT4& ScreenToGraphic() override { return s2g; }
    RECT VisibleRect() override { return RECT{0, 0, 800, 600}; }
    SIZE ClientSize() override { return SIZE{800, 600}; }
    RECT FrameBufferRect() override { return RECT{0, 0, 800, 600}; }
    std::unique_ptr<CDC> MarkerDC() override { return nullptr; }
    void RestoreFromFrameBuffer(CDC*, const RECT&) override {}
    DBOX VisibleGraphicBox() override { return DBOX{-0.4, 0.3, 0.4, -0.3}; }
    KGEN_DOC* document = nullptr;
    MAT4 g2s, s2g;
};

// A new title in the view with one field, 0.2 by 0.1 units round the origin, selected and current.
FIELD* ShowSelectedField(TestView& view, KGEN_DOC& document) {
    document.OnNewDocument();
    view.document = &document;
    auto* field = new FIELD;
    field->SetFbox(new FBOX(-0.1, 0.05, 0.1, -0.05));
    document.GetRoot()->Attach(field, kAttachLastChild);
    field->SetSelected(true);
    document.SetCurrentNode(field);
    return field;
}

struct Handles : ::testing::Test {
    void SetUp() override {
        // A screen box 0.6 units high, as the view shows it.
        SetScreenBox(0.6, 4.0 / 3.0);
        // Every marker shown, whatever preference an editor applied before.
        saved_markers = GetMarkerPreferences();
        GetMarkerPreferences() = MarkerPreferences{};
        field = ShowSelectedField(view, document);
        SetHandleMode(kHandleSize);
        list = std::make_unique<MARKER_LIST>(&view);
    }
    void TearDown() override {
        list.reset();
        SetHandleMode(kHandleSize);
        SetScreenBox(576, 4.0 / 3.0);
        GetMarkerPreferences() = saved_markers;
    }
    MarkerPreferences saved_markers;
    MA_HANDLE* Handle() {
        list->Clear();
        MA_HANDLE* made = CreateHandles(field);
        KPTR<MA_HANDLE> keep(made);
        return static_cast<MA_HANDLE*>(list->Add(made));
    }
    static POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    TestView view;
    KGEN_DOC document;
    FIELD* field = nullptr;
    std::unique_ptr<MARKER_LIST> list;
};

TEST_F(Handles, ASelectedFieldShowsEightDotsAndTheRotationDot) {
    MA_HANDLE* handle = Handle();
    ASSERT_TRUE(dynamic_cast<MA_HANDLE_ROTATE*>(handle));
    // The box spans x 300..500 and y 250..350 on the screen.
    EXPECT_EQ(kHitNE, handle->HitTest(Centre(handle->dot_rects[kDotNE])));
    EXPECT_EQ(kHitSW, handle->HitTest(Centre(handle->dot_rects[kDotSW])));
    EXPECT_EQ(kHitW, handle->HitTest(Centre(handle->dot_rects[kDotW])));
    EXPECT_EQ(kHitRotate, handle->HitTest(Centre(static_cast<MA_HANDLE_ROTATE*>(handle)->rotate_rect)));
    EXPECT_EQ(kHitInside, handle->HitTest(POINT{400, 300}));
    EXPECT_EQ(kHitNone, handle->HitTest(POINT{10, 10}));
    EXPECT_EQ(list->FindHandle(POINT{400, 300}), handle);
    // Handle mode 2 answers only the north-east dot among the dots.
    SetHandleMode(kHandleInert);
    EXPECT_NE(kHitSW, handle->HitTest(Centre(handle->dot_rects[kDotSW])));
    EXPECT_NE(kHitW, handle->HitTest(Centre(handle->dot_rects[kDotW])));
    EXPECT_EQ(kHitNE, handle->HitTest(Centre(handle->dot_rects[kDotNE])));
}

TEST_F(Handles, TinyBoxesStillGetSeparateDots) {
    field->SetFbox(new FBOX(-0.0001, 0.0001, 0.0001, -0.0001));
    MA_HANDLE* handle = Handle();
    const RECT& w = handle->dot_rects[kDotW];
    const RECT& e = handle->dot_rects[kDotE];
    EXPECT_GE(e.left - w.left, 25);
}

TEST_F(Handles, DraggingPastTheOppositeEdgeKeepsASliver) {
    MA_HANDLE* handle = Handle();
    const POINT ne = Centre(handle->dot_rects[kDotNE]);
    handle->HitTest(ne);
    handle->ComputeDeltas(ne, POINT{ne.x - 600, ne.y + 400}, false);
    EXPECT_GT(handle->sx, 0);
    EXPECT_GT(handle->sy, 0);
    EXPECT_DOUBLE_EQ(0.01, handle->sx);
    // A plain corner drag: the south-west corner stays.
    handle->ComputeDeltas(ne, POINT{ne.x + 100, ne.y}, false);
    EXPECT_DOUBLE_EQ(1.5, handle->sx);
    EXPECT_DOUBLE_EQ(1, handle->sy);
    EXPECT_NEAR(-0.1 * 1.5 + handle->working_params[kTx], -0.1, 1e-9);
    // Constrained, the aspect stays and the box stays within the dragged extent.
    handle->ComputeDeltas(ne, POINT{ne.x + 100, ne.y}, true);
    EXPECT_DOUBLE_EQ(1, handle->sx);
    EXPECT_DOUBLE_EQ(1, handle->sy);
}

TEST_F(Handles, RotatingAQuarterTurnCounterClockwiseGivesNinety) {
    MA_HANDLE* handle = Handle();
    handle->kind = kHitRotate;
    handle->ComputeDeltas(POINT{400, 200}, POINT{300, 300}, false);
    EXPECT_DOUBLE_EQ(90, handle->angle);
}

TEST_F(Handles, ConstrainedMovesKeepTheLongerDirection) {
    MA_HANDLE* handle = Handle();
    handle->kind = kHitLeft;
    handle->ComputeDeltas(POINT{300, 300}, POINT{350, 250}, true);
    EXPECT_DOUBLE_EQ(0, handle->dx);
    EXPECT_DOUBLE_EQ(0.05, handle->dy);
    handle->ComputeDeltas(POINT{300, 300}, POINT{370, 250}, true);
    EXPECT_DOUBLE_EQ(0.07, handle->dx);
    EXPECT_DOUBLE_EQ(0, handle->dy);
}

TEST_F(Handles, TextSpacingEastDotGivesTheAmountInHundredths) {
    SetHandleMode(kHandleSpacing);
    MA_HANDLE* handle = Handle();
    ASSERT_TRUE(dynamic_cast<MA_HANDLE_KERN_SKEW*>(handle));
    handle->mode = kHandleSpacing;
    const POINT e = Centre(handle->dot_rects[kDotE]);
    ASSERT_EQ(kHitE, handle->HitTest(e));
    handle->ComputeDeltas(e, POINT{e.x + 1234, e.y}, false);
    EXPECT_DOUBLE_EQ(1.23, handle->amount);
    EXPECT_GT(handle->sx, 1);
}

TEST_F(Handles, AnUnselectedFieldAnswersOnlyInside) {
    field->SetSelected(false);
    MA_HANDLE* handle = Handle();
    ASSERT_TRUE(dynamic_cast<MA_HANDLE_INVISIBLE*>(handle));
    EXPECT_FALSE(handle->IsActive());
    EXPECT_EQ(kHitInside, handle->HitTest(POINT{400, 300}));
    EXPECT_EQ(kCursorIBeam, handle->Cursor(false));
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

// Which kinds of marker the list holds, by class name.
std::string Kinds(MARKER_LIST& list) {
    std::string kinds;
    list.ForEach([&](MARKER* marker) { kinds += std::string(marker->GetRuntimeClass()->m_lpszClassName) + " "; });
    return kinds;
}

TEST_F(Handles, TheListAsksEveryNodeForItsMarkers) {
    auto* letter = new LETTER('A', new FONT("Arial", 0.1), nullptr, 0, 0);
    field->Attach(letter, kAttachLastChild);
    field->Attach(new LETTER(10, new FONT("Arial", 0.1), nullptr, 0, 0), kAttachLastChild);
    letter->MakeCursor(false);
    list->Refresh();
    list->EraseStale(nullptr);
    const std::string kinds = Kinds(*list);
    for (const char* kind : {"MA_SAFE", "MA_FIELD", "MA_IBEAM", "MA_NEWLINE", "MA_HANDLE_ROTATE"})
        EXPECT_NE(std::string::npos, kinds.find(kind)) << kind << " in " << kinds;
    // A second refresh keeps the markers it already has.
    std::vector<MARKER*> before;
    list->ForEach([&](MARKER* marker) { before.push_back(marker); });
    list->Refresh();
    list->EraseStale(nullptr);
    std::vector<MARKER*> after;
    list->ForEach([&](MARKER* marker) { after.push_back(marker); });
    EXPECT_EQ(before, after);
    // Without the I-beam preference the cursor is a frame round the letter.
    GetMarkerPreferences().ibeam = false;
    field->SetSelected(false);
    document.RecountSelection();
    list->Refresh();
    list->EraseStale(nullptr);
    EXPECT_NE(std::string::npos, Kinds(*list).find("MA_QUAD"));
    EXPECT_EQ(std::string::npos, Kinds(*list).find("MA_IBEAM"));
    GetMarkerPreferences().ibeam = true;
    // With markers off nothing is added and the stale ones go.
    SetMarkersEnabled(false);
    list->Refresh();
    list->EraseStale(nullptr);
    EXPECT_EQ(0, list->GetCount());
    SetMarkersEnabled(true);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

// A view whose client area is a black bitmap; its frame buffer is a second, untouched copy.
struct PaintedView : TestView {
    PaintedView() {
        screen.CreateCompatibleDC(nullptr);
        surface.CreateBitmap(800, 600, 1, 32, nullptr);
        screen.SelectObject(&surface);
        screen.FillSolidRect(0, 0, 800, 600, RGB(0, 0, 0));
    }
    // The test draws through `screen` itself.
    std::unique_ptr<CDC> MarkerDC() override { return nullptr; }
    void RestoreFromFrameBuffer(CDC* dc, const RECT& r) override {
        dc->FillSolidRect(r.left, r.top, r.right - r.left, r.bottom - r.top, RGB(0, 0, 0));
    }
    int Lit(const RECT& r) {
        int lit = 0;
        for (int y = std::max(0, int(r.top)); y < std::min(600, int(r.bottom)); ++y)
            for (int x = std::max(0, int(r.left)); x < std::min(800, int(r.right)); ++x)
                lit += screen.GetPixel(x, y) != RGB(0, 0, 0);
        return lit;
    }
    CDC screen;
    CBitmap surface;
};

TEST(MarkerDrawing, HandlesDrawTheirDotsAndEraseBackToTheFrame) {
    SetScreenBox(0.6, 4.0 / 3.0);
    PaintedView view;
    KGEN_DOC document;
    ShowSelectedField(view, document);
    {
        MARKER_LIST list(&view);
        list.Refresh();
        list.Draw(&view.screen, nullptr);
        MA_HANDLE* handle = list.FindHandle(POINT{400, 300});
        ASSERT_TRUE(handle);
        // The current layer's dots are yellow; the safe-title lines red.
        const POINT ne{(handle->dot_rects[kDotNE].left + handle->dot_rects[kDotNE].right) / 2,
                       (handle->dot_rects[kDotNE].top + handle->dot_rects[kDotNE].bottom) / 2};
        EXPECT_EQ(RGB(255, 255, 0), view.screen.GetPixel(ne.x, ne.y));
        EXPECT_GT(view.Lit(RECT{0, 0, 800, 600}), 0);
        // Erased, the handle's area shows the frame buffer again.
        const RECT area = handle->BoundingRect();
        handle->Erase(&view.screen);
        EXPECT_EQ(0, handle->drawn);
        EXPECT_EQ(0, view.Lit(RECT{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1}));
    }
    SetScreenBox(576, 4.0 / 3.0);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

// The painted view, with the drag preview drawn on its client area as the graphic view does it.
struct DraggedView : PaintedView {
    std::unique_ptr<CDC> MarkerDC() override {
        auto dc = std::make_unique<CDC>();
        dc->CreateCompatibleDC(nullptr);
        dc->SelectObject(&surface);
        return dc;
    }
};

// Every step of a drag erases the outline it drew before, to its last pixel: what is lit on the
// screen is the outline at the pointer, whichever way the drag goes.
TEST(MarkerDrawing, ADraggedOutlineLeavesNothingOfItsEarlierPlaces) {
    SetScreenBox(0.6, 4.0 / 3.0);
    SetHandleMode(kHandleSize);
    DraggedView view;
    KGEN_DOC document;
    FIELD* field = ShowSelectedField(view, document);
    {
        MARKER_LIST list(&view);
        KPTR<MA_HANDLE> made(CreateHandles(field));
        auto* handle = static_cast<MA_HANDLE*>(list.Add(made.get()));
        ASSERT_TRUE(handle);
        list.Draw(&view.screen, nullptr);
        // The top edge's strip, between its dots: a move.
        const POINT start{350, handle->screen_rect.top};
        ASSERT_EQ(kHitTop, handle->HitTest(start));
        for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{0, 0}, {10, 10}, {20, 10}, {30, 20}, {50, 30}, {30, 20},
                                                                     {10, 10}, {-10, -10}, {-20, -10}, {-40, -30}}) {
            SCOPED_TRACE(testing::Message() << dx << ", " << dy);
            handle->DragTo(&view, start, POINT{start.x + dx, start.y + dy}, false);
            const RECT& r = handle->screen_rect;
            EXPECT_EQ(300 + dx, r.left);
            EXPECT_GT(view.Lit(RECT{r.left, r.top, r.right + 1, r.bottom + 1}), 0);
            EXPECT_EQ(view.Lit(RECT{200, 150, 600, 450}), view.Lit(RECT{r.left, r.top, r.right + 1, r.bottom + 1}))
                << "lit away from the outline";
        }
    }
    SetScreenBox(576, 4.0 / 3.0);
}

}  // namespace
}  // namespace fw::titler
