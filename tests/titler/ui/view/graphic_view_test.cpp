#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "components/imaging/file_dib.h"
#include "platform/archive/archive.h"
#include "platform/text/resource_library.h"
#include "platform/ui/dataobject.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/print.h"
#include "platform/ui/ui_test.h"
#include "resources/command_ids.h"
#include "support/file_bytes.h"
#include "support/test_home.h"
#include "titler/control/control_module.h"
#include "titler/control/debug_options.h"
#include "titler/control/kiro_ctrl.h"
#include "titler/effects/effect.h"
#include "titler/effects/sequence.h"
#include "titler/klang/command_calls.h"
#include "titler/klang/frame.h"
#include "titler/model/clipboard.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/ellipse.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/handles.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/model/look_table.h"
#include "titler/model/marker.h"
#include "titler/model/multi_graphic.h"
#include "titler/model/preference.h"
#include "titler/model/style_doc.h"
#include "titler/model/text_edit.h"
#include "titler/model/texture.h"
#include "titler/model/title_archive.h"
#include "titler/render/fbuf.h"
#include "titler/render/pixel.h"
#include "titler/render/typeface.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/kit/skin.h"
#include "titler/ui/panels/find_replace_box.h"
#include "titler/ui/panels/preview_lists.h"
#include "titler/ui/view/graphic_doc_commands.h"
#include "titler/ui/view/kgen_scroll.h"
#include "titler/ui/view/kgen_view.h"
#include "titler/ui/view/view_support.h"

namespace fw::titler {
namespace {

using fw::test::Script;

// The host window: it notes the commands the editor sends it.
class Host : public CWnd {
public:
    std::vector<UINT> commands;
    int Count(UINT id) const { return int(std::count(commands.begin(), commands.end(), id)); }

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM) override {
        commands.push_back(LOWORD(wparam));
        return TRUE;
    }
};

// The program's compiled resources: the editor's skins and strings.
void UseProgramResources() {
    static const bool loaded = [] {
        std::vector<std::shared_ptr<const ResourceLibrary>> chain;
        for (const char* name : {resources::kLanguageLibrary, "FaceRes1024", "FaceResBmp"})
            if (auto library = ResourceLibrary::Open(resources::LibraryPath(name)))
                chain.push_back(library);
        resources::SetChain(std::move(chain));
        return true;
    }();
    (void)loaded;
}

struct GraphicView : ::testing::Test {
    void SetUp() override {
        fw::test::StartTestUi();
        UseProgramResources();
        DEBUG_OPTIONS::Get().SetIdleSlice(0);
        // The editor's own skins and default style, whatever earlier tests gave it.
        GetSkinManager()->UseOwnSkinLibrary();
        SetStyleDoc(nullptr);
        control = std::make_unique<KiroCtrl>();
        ASSERT_TRUE(host.CreateEx(0, WC_DEFAULT, "host", WS_POPUP | WS_VISIBLE, RECT{0, 0, 820, 640}, nullptr, 0));
        // The skins of the 800 x 600 screen, which the 820 x 640 host holds.
        ASSERT_TRUE(control->Initialize("Test", reinterpret_cast<std::intptr_t>(host.m_hWnd), 1, 0));
        ASSERT_TRUE(control->CreateEditorWindow(&host, RECT{0, 0, 820, 640}, 2657));
        ASSERT_TRUE(control->StartCompose());
        document = KiroModule::Get().PreviewDocument();
        view = GetDocumentView(document);
        ASSERT_TRUE(view);
        fw::PumpPending();
    }
    void TearDown() override {
        host.DestroyWindow();
        control.reset();
        DEBUG_OPTIONS::Get().SetIdleSlice(50);
    }

    // A client point of the view in graphic units.
    CPoint OnScreen(DPOINT at) const {
        const DPOINT p = view->GraphicToScreen().Apply(at);
        return CPoint(int(std::lround(p.x)), int(std::lround(p.y)));
    }
    void Type(const std::string& text) {
        view->SetFocus();
        fw::input::Type(text);
        fw::PumpPending();
    }
    // Types the text into a new field and selects the field with a click on its frame, beside its
    // first letter; its handle is laid out.
    FIELD* TypeAndSelectField(const std::string& text) {
        Type(text);
        SetCreationTool(kToolSelect);
        FIELD* field = document->GetTextField();
        if (!field)
            return nullptr;
        const DBOX frame = field->GetBox();
        fw::input::Click(view->m_hWnd, OnScreen(field->GetGlobalMatrix().Apply(
                                           DPOINT{frame.left - 0.01 * ScreenHeight(), (frame.top + frame.bottom) / 2})));
        fw::PumpPending();
        view->RefreshNow();
        return field;
    }
    MA_SAFE* SafeMarker() {
        MA_SAFE* safe = nullptr;
        view->GetMarkerList()->ForEach([&](MARKER* m) {
            if (!safe)
                safe = dynamic_cast<MA_SAFE*>(m);
        });
        return safe;
    }
    // The number of pixels of the view's picture that differ from its background colour.
    int InkedPixels(RECT* bounds = nullptr) {
        FBUF* picture = view->GetViewFbufObject();
        if (!picture)
            return 0;
        const std::uint32_t background = picture->Row(0)[0];
        int count = 0;
        RECT box{picture->Width(), picture->Height(), 0, 0};
        for (int y = 0; y < picture->Height(); ++y)
            for (int x = 0; x < picture->Width(); ++x)
                if (picture->Row(y)[x] != background) {
                    ++count;
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        if (bounds)
            *bounds = box;
        return count;
    }

    Host host;
    std::unique_ptr<KiroCtrl> control;
    KGEN_DOC* document = nullptr;
    KGEN_VIEW* view = nullptr;
};

TEST_F(GraphicView, TypingShowsCentredRenderedTextWithTheIBeamAndTheSafeTitleLines) {
    EXPECT_EQ(0, InkedPixels()) << "a new title is empty";
    Type("Hello");
    FIELD* field = document->GetTextField();
    ASSERT_TRUE(field);
    EXPECT_EQ("Hello", field->GetPlainText());
    view->RefreshNow();
    RECT ink{};
    EXPECT_GT(InkedPixels(&ink), 100) << "the letters are rendered into the view's picture";
    const RECT& client = view->GetViewRect();
    EXPECT_LT(ink.left, client.right / 2) << "the text stands over the middle";
    EXPECT_GT(ink.right, client.right / 2);
    MA_SAFE* safe = SafeMarker();
    ASSERT_TRUE(safe);
    const RECT lines = safe->SafeRect();
    EXPECT_NEAR(client.right * 0.1, lines.left, 2);
    EXPECT_NEAR(client.bottom * 0.9, lines.bottom, 2);
}

TEST_F(GraphicView, AcceptAndCancelEachPostTheirCommandOnce) {
    FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    ASSERT_TRUE(frame);
    for (auto [button, command] : {std::pair{&frame->Client().AcceptButton(), kHostAccept},
                                   std::pair{&frame->Client().CancelButton(), kHostCancel}}) {
        ASSERT_TRUE(button->m_hWnd && button->IsWindowVisible());
        CRect r;
        button->GetClientRect(&r);
        fw::input::Click(button->m_hWnd, POINT{r.Width() / 2, r.Height() / 2});
        fw::PumpPending();
        EXPECT_EQ(1, host.Count(command));
    }
    EXPECT_EQ(1, host.Count(kHostAccept)) << "cancel sends no accept";
}

TEST_F(GraphicView, EscapeCancelsARectangleDragAndASecondEscapeIsConsumed) {
    SetCreationTool(kToolRectangle);
    const int layers_before = document->GetRoot()->ChildCount();
    fw::input::Press(view->m_hWnd, POINT{100, 100});
    fw::input::MoveTo(view->m_hWnd, POINT{300, 250});
    fw::PumpPending();
    EXPECT_EQ(1, view->DragState());
    fw::input::Key(VK_ESCAPE);
    fw::PumpPending();
    EXPECT_EQ(2, view->DragState());
    fw::input::Key(VK_ESCAPE);
    fw::PumpPending();
    EXPECT_EQ(2, view->DragState());
    fw::input::Release(view->m_hWnd, POINT{300, 250});
    fw::PumpPending();
    EXPECT_EQ(0, view->DragState());
    EXPECT_EQ(layers_before, document->GetRoot()->ChildCount()) << "a cancelled drag creates nothing";
    EXPECT_EQ(kToolSelect, GetCreationTool());
}

TEST_F(GraphicView, EscapeAndTheInertModeLeaveAHandleDragWithoutEffectAndTheNextDragMovesTheLayer) {
    FIELD* field = TypeAndSelectField("Move");
    ASSERT_TRUE(field);
    ASSERT_TRUE(field->IsSelected()) << view->LastCommandError();
    ASSERT_TRUE(view->GetMarkerList()->FindActiveHandle());
    // On the top edge of the field's frame, away from its dots: the strip that moves the layer.
    const auto top_left = [&] { return OnScreen(field->GetGlobalMatrix().Apply(field->GetBox().TopLeft())); };
    const auto drag = [&](bool escape) {
        const DBOX box = field->GetBox();
        const POINT strip = OnScreen(field->GetGlobalMatrix().Apply(DPOINT{box.left + box.Width() / 4, box.top}));
        const POINT dropped{strip.x + 40, strip.y + 30};
        fw::input::MoveTo(view->m_hWnd, strip);
        fw::input::Press(view->m_hWnd, strip);
        for (int step = 1; step <= 4; ++step)
            fw::input::MoveTo(view->m_hWnd, POINT{strip.x + 10 * step, strip.y + 8 * step});
        fw::input::MoveTo(view->m_hWnd, dropped);
        if (escape) {
            fw::PumpPending();
            fw::input::Key(VK_ESCAPE);
            fw::PumpPending();
            fw::input::Key(VK_ESCAPE);
        }
        fw::input::Release(view->m_hWnd, dropped);
        fw::PumpPending();
    };
    // The handle mode's commands: inert, size.
    constexpr UINT kInert = ids::kCommandTitleInertHandles, kSize = ids::kCommandTitleSizeHandles;
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "cancelled by Escape" : "in the inert handle mode");
        const int before = top_left().x;
        ASSERT_TRUE(document->OnCmdMsg(escape ? kSize : kInert, CN_COMMAND, nullptr));
        drag(escape);
        EXPECT_EQ(0, view->DragState());
        EXPECT_EQ(before, top_left().x) << "the drag moves nothing";
        ASSERT_TRUE(field->IsSelected());
        // Straight on to the next drag after an Escape, as a person does: a mode command in between
        // would lay the handle out afresh and hide a grip left where the cancelled drag took it.
        if (!escape) {
            ASSERT_TRUE(document->OnCmdMsg(kSize, CN_COMMAND, nullptr));
        }
        drag(false);
        EXPECT_NEAR(before + 40, top_left().x, 2) << "the next drag moves the field " << view->LastCommandError();
    }
}

TEST_F(GraphicView, ARectangleDragMakesALayerOverTheDraggedBox) {
    SetCreationTool(kToolRectangle);
    const int layers_before = document->GetRoot()->ChildCount();
    fw::input::Press(view->m_hWnd, POINT{100, 100});
    fw::input::MoveTo(view->m_hWnd, POINT{300, 250});
    fw::input::Release(view->m_hWnd, POINT{300, 250});
    fw::PumpPending();
    ASSERT_EQ(layers_before + 1, document->GetRoot()->ChildCount()) << view->LastCommandError();
    auto* rectangle = dynamic_cast<LAYER*>(document->GetRoot()->LastChild());
    ASSERT_TRUE(rectangle);
    const DBOX box = rectangle->GetBox();
    const MAT4& place = rectangle->GetGlobalMatrix();
    const CPoint top_left = OnScreen(place.Apply(box.TopLeft())), bottom_right = OnScreen(place.Apply(box.BottomRight()));
    EXPECT_NEAR(100, top_left.x, 2);
    EXPECT_NEAR(250, bottom_right.y, 2);
    // A click on it, once nothing is selected, selects it again.
    k_execute("select clear");
    ASSERT_FALSE(rectangle->IsSelected());
    fw::input::Click(view->m_hWnd, POINT{200, 175});
    fw::PumpPending();
    EXPECT_TRUE(rectangle->IsSelected()) << view->LastCommandError();
}

TEST_F(GraphicView, TheTextToolMakesAFieldAtAClickThatGrowsInWidthAndADraggedOneThatWraps) {
    for (const bool drag : {false, true}) {
        SetCreationTool(kToolField);
        const int before = document->GetRoot()->ChildCount();
        fw::input::Press(view->m_hWnd, POINT{60, 60});
        if (drag)
            fw::input::MoveTo(view->m_hWnd, POINT{200, 120});
        fw::input::Release(view->m_hWnd, drag ? POINT{200, 120} : POINT{60, 60});
        fw::PumpPending();
        ASSERT_EQ(before + 1, document->GetRoot()->ChildCount()) << view->LastCommandError();
        // The new field is the current layer, in front of the others.
        auto* field = dynamic_cast<FIELD*>(document->GetCurrentLayer());
        ASSERT_TRUE(field);
        EXPECT_EQ(field, document->GetRoot()->FirstChild());
        EXPECT_EQ(drag ? kGrowHeight : kGrowWidth, field->auto_size);
        EXPECT_EQ(drag ? 1 : 0, field->wordwrap);
        EXPECT_EQ(kToolSelect, GetCreationTool()) << "the tool goes back to selecting";
    }
}

TEST_F(GraphicView, ShiftRightMovesASelectedLayerTenPixelsOrTwoPercentOfTheFrameByTheCursorUnit) {
    SetCreationTool(kToolRectangle);
    fw::input::Press(view->m_hWnd, POINT{100, 100});
    fw::input::MoveTo(view->m_hWnd, POINT{200, 180});
    fw::input::Release(view->m_hWnd, POINT{200, 180});
    fw::PumpPending();
    auto* rectangle = dynamic_cast<LAYER*>(document->GetRoot()->LastChild());
    ASSERT_TRUE(rectangle);
    rectangle->SetSelected(true);
    document->SetCurrentNode(rectangle);
    document->RecountSelection();
    PREFERENCE* preference = PREFERENCE::Get();
    ASSERT_TRUE(preference);
    const std::int32_t kept = preference->cursor_unit;
    const double pixel = (GetScreenBox().right - GetScreenBox().left) / GetCurrentFrameFormat().Width();
    const struct {
        std::int32_t unit;
        double step;
    } cases[] = {{kCursorPixels, 10 * pixel}, {kCursorScreenUnits, 0.02 * GetScreenBox().Height()}};
    for (const auto& c : cases) {
        preference->cursor_unit = c.unit;
        const DPOINT before = rectangle->GetGlobalMatrix().Apply(rectangle->GetBox().TopLeft());
        view->SetFocus();
        fw::input::Key(VK_RIGHT, fw::input::kShift);
        fw::PumpPending();
        const DPOINT after = rectangle->GetGlobalMatrix().Apply(rectangle->GetBox().TopLeft());
        EXPECT_NEAR(c.step, after.x - before.x, pixel * 0.01) << "unit " << c.unit << " " << view->LastCommandError();
        EXPECT_NEAR(0.0, after.y - before.y, pixel * 0.01);
    }
    preference->cursor_unit = kept;
}

TEST_F(GraphicView, ASelectedLayerShowsEightDotsAndARotationDotAndAQuarterTurnRotatesIt) {
    FIELD* field = TypeAndSelectField("Turn");
    ASSERT_TRUE(field);
    ASSERT_TRUE(field->IsSelected()) << view->LastCommandError();
    MA_HANDLE* handle = view->GetMarkerList()->FindActiveHandle();
    ASSERT_TRUE(handle);
    ASSERT_TRUE(dynamic_cast<MA_HANDLE_ROTATE*>(handle));
    for (const RECT& dot : handle->dot_rects)
        EXPECT_LT(dot.left, dot.right) << "every one of the eight dots is laid out";
    auto* rotate = static_cast<MA_HANDLE_ROTATE*>(handle);
    const POINT knob{(rotate->rotate_rect.left + rotate->rotate_rect.right) / 2,
                     (rotate->rotate_rect.top + rotate->rotate_rect.bottom) / 2};
    // The turn goes about the layer's origin: from the knob a quarter of the way round it.
    TFORM* place = field->GetTform(true);
    const CPoint pivot = OnScreen(DPOINT{place->Param(kOx), place->Param(kOy)});
    const int vx = knob.x - pivot.x, vy = knob.y - pivot.y;
    const POINT half{LONG(pivot.x + (vx - vy) * 0.7071), LONG(pivot.y + (vy + vx) * 0.7071)};
    const POINT quarter{pivot.x - vy, pivot.y + vx};
    fw::input::Press(view->m_hWnd, knob);
    fw::input::MoveTo(view->m_hWnd, half);
    fw::input::MoveTo(view->m_hWnd, quarter);
    fw::input::Release(view->m_hWnd, quarter);
    fw::PumpPending();
    EXPECT_NEAR(90.0, std::fabs(field->GetTform(false) ? field->GetTform(false)->Param(kRz) : 0.0), 1.0);
    // The title as K text names the turn.
    std::string macro;
    ASSERT_TRUE(control->GetMacro(&macro));
    const auto turn = macro.find("rz=");
    ASSERT_NE(std::string::npos, turn) << macro;
    EXPECT_NEAR(90.0, std::fabs(std::atof(macro.c_str() + turn + 3)), 1.0) << macro;
    // The turned text is still text: a click on its last letter puts the cursor there, and typing
    // adds to it.
    view->RefreshNow();
    LETTER* last = nullptr;
    for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
        if (letter->glyph_width > 0)
            last = letter;
    ASSERT_TRUE(last);
    const DBOX drawn = last->LaidOutBox();
    fw::input::Click(view->m_hWnd, OnScreen(DPOINT{drawn.right - drawn.Width() * 0.1, drawn.Center().y}));
    fw::PumpPending();
    fw::input::Type("X");
    fw::PumpPending();
    std::string text;
    for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
        if (letter->Code() >= 32)
            text += char(letter->Code());
    EXPECT_EQ("TurnX", text) << view->LastCommandError();
}

TEST_F(GraphicView, LettersAreFoundWhereTheyAreDrawnAndWinOverTheFrameOfTheirField) {
    // A field made by a click grows with its text, so its frame runs along its first letter.
    SetCreationTool(kToolField);
    fw::input::Click(view->m_hWnd, POINT{80, 80});
    fw::PumpPending();
    Type("Hi");
    FIELD* field = document->GetTextField();
    ASSERT_TRUE(field);
    ASSERT_EQ(kGrowWidth, field->auto_size);
    view->RefreshNow();
    // On the field's frame and on its first letter at once: the letter is found.
    const DBOX frame = field->GetBox();
    const double step = 0.002 * ScreenHeight();
    DPOINT at{};
    bool both = false;
    double distance = 0;
    for (double y = frame.bottom; y <= frame.top && !both; y += step)
        for (double x = frame.left - 0.02 * ScreenHeight(); x <= frame.left + 0.02 * ScreenHeight() && !both; x += step) {
            at = field->GetGlobalMatrix().Apply(DPOINT{x, y});
            both = field->HitTest(at, &distance) && field->FirstLetter()->HitTest(at, &distance);
        }
    ASSERT_TRUE(both) << "no point lies on both the frame and the first letter";
    DNODE* hit = document->HitTestNode(at, nullptr, nullptr, true, false);
    EXPECT_EQ(field->FirstLetter(), hit);
    // Each letter is found at the middle of the box it is drawn in.
    for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
        if (letter->glyph_width > 0) {
            EXPECT_EQ(letter, document->HitTestLetter(letter->LaidOutBox().Center(), nullptr, nullptr, true))
                << "letter " << letter->Code();
            EXPECT_EQ(letter, document->HitTestLetter(letter->LaidOutBox().Center(), nullptr, nullptr, false));
        }
}

TEST_F(GraphicView, DraggingAcrossTheTextSelectsTheLettersPassed) {
    Type("Hello world");
    SetCreationTool(kToolSelect);
    FIELD* field = document->GetTextField();
    ASSERT_TRUE(field);
    view->RefreshNow();
    LETTER* first = field->FirstLetter();
    LETTER* last = first;
    for (LETTER* letter = first; letter; letter = letter->NextLetter())
        if (letter->glyph_width > 0)
            last = letter;
    const DBOX from = first->LaidOutBox(), to = last->LaidOutBox();
    const CPoint start = OnScreen(DPOINT{from.left + from.Width() * 0.2, from.Center().y});
    const CPoint end = OnScreen(DPOINT{to.right - to.Width() * 0.1, to.Center().y});
    fw::input::Press(view->m_hWnd, start);
    fw::input::MoveTo(view->m_hWnd, CPoint((start.x + end.x) / 2, start.y));
    fw::input::MoveTo(view->m_hWnd, end);
    fw::input::Release(view->m_hWnd, end);
    fw::PumpPending();
    int selected = 0;
    for (LETTER* letter = first; letter; letter = letter->NextLetter())
        selected += letter->IsSelected();
    EXPECT_GE(selected, 10) << view->LastCommandError();
}

// Selected letters are drawn under a translucent blue box: the letters show through it tinted, the
// letters left out show none of it beyond the box's own reach past its letter's advance, and the
// box goes with the selection.
TEST_F(GraphicView, SelectedLettersAreDrawnUnderATranslucentBlueBox) {
    Type("Hello");
    fw::input::Key(VK_LEFT, fw::input::kShift);
    fw::input::Key(VK_LEFT, fw::input::kShift);
    fw::PumpPending();
    view->RefreshNow();
    FIELD* field = document->GetTextField();
    ASSERT_TRUE(field);
    // A box in graphic units as client pixels, rounded outward and widened by `spread`.
    const auto pixels = [&](const DBOX& box, int spread) {
        const DPOINT a = view->GraphicToScreen().Apply(DPOINT{box.left, box.top});
        const DPOINT b = view->GraphicToScreen().Apply(DPOINT{box.right, box.bottom});
        return CRect(int(std::floor(std::min(a.x, b.x))) - spread, int(std::floor(std::min(a.y, b.y))) - spread,
                     int(std::ceil(std::max(a.x, b.x))) + spread, int(std::ceil(std::max(a.y, b.y))) + spread);
    };
    std::vector<LETTER*> letters;
    for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
        if (letter->glyph_width > 0)
            letters.push_back(letter);
    ASSERT_EQ(5u, letters.size());
    // The selection's frames: each reaches 2% of its letter's unit past the advance on either
    // side, so it may touch a neighbour's edge; a pixel more for the smoothing of the edge.
    std::vector<CRect> frames;
    for (LETTER* letter : letters)
        if (letter->IsSelected()) {
            DBOX highlight;
            letter->GetHighlightBox(&highlight);
            ASSERT_FALSE(highlight.IsEmpty());
            frames.push_back(pixels(highlight.Transform(letter->GetPlacement() * field->GetGlobalMatrix()), 1));
        }
    ASSERT_EQ(2u, frames.size());
    // Per letter: the pixels of its box that are tinted blue, inside the frames and outside them,
    // and the most blue one's colour.
    struct Blue {
        int inside = 0, outside = 0;
        std::uint32_t bluest = 0;
    };
    const auto blue_in = [&](LETTER* letter) {
        FBUF* picture = view->GetViewFbufObject();
        CRect box;
        box.IntersectRect(pixels(letter->LaidOutBox(), 0), CRect(0, 0, picture->Width(), picture->Height()));
        Blue blue;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) {
                const std::uint32_t p = picture->Row(y)[x];
                if (PixelBlue(p) <= PixelRed(p) + 40 || PixelBlue(p) <= PixelGreen(p) + 40)
                    continue;
                const bool framed =
                    std::any_of(frames.begin(), frames.end(), [&](const CRect& f) { return f.PtInRect(CPoint(x, y)); });
                ++(framed ? blue.inside : blue.outside);
                if (PixelRed(p) > PixelRed(blue.bluest))
                    blue.bluest = p;
            }
        return blue;
    };
    for (size_t i = 0; i < letters.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(i >= 3, letters[i]->IsSelected());
        const Blue blue = blue_in(letters[i]);
        EXPECT_EQ(0, blue.outside) << "no tint outside the selection's frames";
        if (i >= 3) {
            EXPECT_GT(blue.inside, 50) << "the selected letter's box is tinted";
            // The white face seen through the box: light, with blue strongest.
            EXPECT_GT(PixelRed(blue.bluest), 150u);
            EXPECT_GT(PixelBlue(blue.bluest), 245u);
        } else {
            // Only the frame's reach past the neighbour's advance: a column or two of the box.
            EXPECT_LE(blue.inside, 2 * pixels(letters[i]->LaidOutBox(), 0).Height());
        }
    }
    fw::input::Key(VK_RIGHT);
    fw::PumpPending();
    view->RefreshNow();
    ASSERT_FALSE(document->HasSelection());
    for (LETTER* letter : letters) {
        const Blue blue = blue_in(letter);
        EXPECT_EQ(0, blue.inside + blue.outside) << "the box goes with the selection";
    }
}

// A rubber band from an empty place selects the layers it wholly encloses, drawn either way, and
// none that it covers only in part.
TEST_F(GraphicView, ARubberBandSelectsTheLayersItWhollyEncloses) {
    Type("Hello");
    SetCreationTool(kToolSelect);
    FIELD* field = document->GetTextField();
    ASSERT_TRUE(field);
    const DBOX box = field->GetBox().Transform(field->GetGlobalMatrix());
    const CPoint top_left = OnScreen(DPOINT{box.left, box.top}), bottom_right = OnScreen(DPOINT{box.right, box.bottom});
    // The bands start clear of the strips along the field's frame, where a press selects it.
    const int margin = top_left.x - OnScreen(DPOINT{box.left - 0.03 * ScreenHeight(), box.top}).x;
    CRect client;
    view->GetClientRect(&client);
    ASSERT_GT(top_left.x, margin);
    ASSERT_GT(top_left.y, margin);
    ASSERT_LT(bottom_right.x, client.right - margin);
    ASSERT_LT(bottom_right.y, client.bottom - margin);
    auto band = [&](POINT from, POINT to) {
        fw::input::Press(view->m_hWnd, from);
        fw::input::MoveTo(view->m_hWnd, POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
        fw::input::MoveTo(view->m_hWnd, to);
        fw::input::Release(view->m_hWnd, to);
        fw::PumpPending();
        return field->IsSelected();
    };
    const POINT outside_top_left{top_left.x - margin, top_left.y - margin};
    const POINT outside_bottom_right{bottom_right.x + margin, bottom_right.y + margin};
    EXPECT_TRUE(band(outside_top_left, outside_bottom_right));
    EXPECT_TRUE(document->HasSelection());
    k_execute("select clear");
    EXPECT_TRUE(band(outside_bottom_right, outside_top_left)) << "drawn from the other corner";
    k_execute("select clear");
    const int middle = (top_left.x + bottom_right.x) / 2;
    EXPECT_FALSE(band(outside_top_left, POINT{middle, outside_bottom_right.y})) << "a band over half the field";
    EXPECT_FALSE(band(POINT{middle - 12, outside_top_left.y}, POINT{middle + 12, outside_bottom_right.y}))
        << "a band over the field's middle only";
}

TEST_F(GraphicView, ATripleClickSelectsTheRow) {
    Type("one two");
    SetCreationTool(kToolSelect);
    FIELD* field = document->GetTextField();
    ASSERT_TRUE(field);
    const DBOX text = field->layout.text_box.Transform(field->GetGlobalMatrix());
    const CPoint at = OnScreen(DPOINT{text.left + text.Width() * 0.2, (text.top + text.bottom) / 2});
    fw::input::DoubleClick(view->m_hWnd, at);
    fw::input::Click(view->m_hWnd, at);
    fw::PumpPending();
    int selected = 0;
    for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
        selected += letter->IsSelected() && letter->Code() != 10;
    EXPECT_EQ(7, selected) << "both words and the blank between them" << view->LastCommandError();
}

// What is typed over selected letters takes their place, whether Select all or Shift and an arrow chose
// them; with no selection it goes in at the cursor.
TEST_F(GraphicView, TypingOverSelectedLettersReplacesThem) {
    const auto text = [&] {
        std::string shown;
        if (FIELD* field = document->GetTextField())
            for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
                if (letter->Code() >= 32)
                    shown += char(letter->Code());
        return shown;
    };
    Type("Hello");
    // Ctrl+A, as the program's accelerators send it.
    ASSERT_TRUE(document->OnCmdMsg(ids::kCommandSelectAll, CN_COMMAND, nullptr));
    fw::PumpPending();
    ASSERT_TRUE(document->HasSelection()) << "Select all selected nothing";
    Type("Jo");
    EXPECT_EQ(text(), "Jo");
    Type("lly");
    fw::input::Key(VK_LEFT, fw::input::kShift);
    fw::input::Key(VK_LEFT, fw::input::kShift);
    fw::PumpPending();
    Type("t!");
    EXPECT_EQ(text(), "Jolt!") << view->LastCommandError();
}

TEST_F(GraphicView, TypingPastTheBottomOfARollScrollsTheView) {
    document->SetRoll(true);
    view->RefreshNow();
    EXPECT_EQ(0, view->GetScrollPosition().y);
    std::string typed;
    for (int row = 0; row < 14; ++row) {
        const std::string text = std::string("row ") + char('a' + row);
        Type(text);
        fw::input::Key(VK_RETURN);
        fw::PumpPending();
        typed += (typed.empty() ? "" : " ") + text;
    }
    view->RefreshNow();
    FIELD* field = document->GetTextField();
    ASSERT_TRUE(field);
    EXPECT_GE(field->CountRows(), 14);
    // The text cursor stays at the end however the view scrolls to follow it: the rows in the order
    // typed (row ends left out).
    std::string text = field->GetPlainText();
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    text.erase(text.find_last_not_of(' ') + 1);
    EXPECT_EQ(typed, text);
    EXPECT_GT(view->GetScrollPosition().y, 0) << "the view follows the text cursor down the roll";
    EXPECT_GT(ScrollExtent(document).cy, view->GetViewRect().bottom) << "the scroll range covers the whole roll";
}

TEST_F(GraphicView, ARollReachesDownToItsLowestLayerAndTheBottomSafeMargin) {
    document->SetRoll(true);
    const ScreenBox& screen = GetScreenBox();
    const double h = screen.Height();
    // A rectangle a whole frame below the screen.
    KPTR<FBOX> box = new FBOX(-h / 8, -h * 1.25, h / 8, -h * 1.5);
    call_rectangle(kPerformNow, Args({KVAL(box.get()), KVAL(static_cast<KOBJ*>(nullptr)),
                                      KVAL(static_cast<KOBJ*>(nullptr)), KVAL(std::int32_t(0)), KVAL(std::int32_t(1)),
                                      KVAL(std::int32_t(1)), KVAL(std::int32_t(0)), KVAL(std::int32_t(0)),
                                      KVAL(static_cast<KOBJ*>(nullptr))}));
    const double margin = SafeTitleBox().bottom - screen.bottom;
    EXPECT_NEAR(-h * 1.5 - margin, RollCrawlExtent(document).bottom, 1e-6);
}

TEST_F(GraphicView, TheWireframeOutlinesAShapeAwayFromTheMiddle) {
    const double h = GetScreenBox().Height();
    KPTR<FBOX> box = new FBOX(-h * 0.5, h * 0.4, -h * 0.25, h * 0.2);
    call_rectangle(kPerformNow, Args({KVAL(box.get()), KVAL(static_cast<KOBJ*>(nullptr)),
                                      KVAL(static_cast<KOBJ*>(nullptr)), KVAL(std::int32_t(0)), KVAL(std::int32_t(1)),
                                      KVAL(std::int32_t(1)), KVAL(std::int32_t(0)), KVAL(std::int32_t(0)),
                                      KVAL(static_cast<KOBJ*>(nullptr))}));
    // With `wire` always an update shows the wireframe at once and renders nothing; showing it
    // paints the window, which must not run the update again.
    DEBUG_OPTIONS::Get().wire = kWireAlways;
    document->InvalidateBox(view->VisibleBox());
    view->OnUpdate(nullptr, 0, nullptr);
    DEBUG_OPTIONS::Get().wire = kWireSometimes;
    EXPECT_EQ(kIdleNone, view->IdleState());
    // While the picture is rendering, a paint shows the wireframe where it is pending: here over
    // the rectangle's left edge only, away from its middle.
    view->RefreshNow();
    document->InvalidateBox(DBOX{-h * 0.52, h * 0.42, -h * 0.45, h * 0.18});
    view->OnUpdate(nullptr, 0, nullptr);
    fw::test::PageCanvas canvas;
    view->OnPrepareDC(&canvas.dc);
    view->OnDraw(&canvas.dc);
    EXPECT_TRUE(view->WireframeShown());
    const CPoint a = OnScreen(DPOINT{-h * 0.5, h * 0.4}), b = OnScreen(DPOINT{-h * 0.25, h * 0.2});
    int edge = 0;
    for (int y = a.y; y <= b.y; ++y)
        for (int x = a.x - 2; x <= a.x + 2; ++x)
            edge += canvas.dc.GetPixel(x, y) == RGB(160, 160, 160);
    EXPECT_GT(edge, (b.y - a.y) / 2) << "the rectangle's left edge is outlined";

    // The wireframe stands on the title's background colour while that is on, else on the window's.
    for (const int mode : {0, 1}) {
        document->SetBackgroundShader(new KCOLOR(0xFFC02010u), mode);
        view->RefreshNow();
        document->InvalidateBox(DBOX{-h * 0.1, h * 0.1, h * 0.1, -h * 0.1});
        view->OnUpdate(nullptr, 0, nullptr);
        fw::test::PageCanvas again;
        view->OnPrepareDC(&again.dc);
        view->OnDraw(&again.dc);
        const CPoint middle = OnScreen(DPOINT{0, 0});
        if (mode == 0)
            EXPECT_EQ(RGB(0xC0, 0x20, 0x10), again.dc.GetPixel(middle.x, middle.y));
        else
            EXPECT_NE(RGB(0xC0, 0x20, 0x10), again.dc.GetPixel(middle.x, middle.y));
    }
}

TEST_F(GraphicView, WhatWasShownBeforeTheRenderEndedIsDrawnAgainOnceItEnds) {
    // The host's picture under a new title, as an overlay title opens over its video.
    const int width = 64, height = 48;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    std::vector<std::uint8_t> picture(sizeof header + std::size_t(width) * height * 3);
    std::memcpy(picture.data(), &header, sizeof header);
    for (std::size_t i = sizeof header; i + 2 < picture.size(); i += 3) {
        picture[i] = 0x10;
        picture[i + 1] = 0x20;
        picture[i + 2] = 0xC0;
    }
    ASSERT_TRUE(control->SetBackground(picture.data()));
    ASSERT_TRUE(control->StartCompose());
    view = GetDocumentView(document);
    ASSERT_TRUE(view);
    ASSERT_EQ(kIdleRendering, view->IdleState());
    // The editor's first paint comes while the render has only begun (the document still had
    // layout to do): the unfinished picture goes on the screen.
    view->ShowPending();
    ASSERT_TRUE(CRect(view->PendingRect()).IsRectEmpty());
    fw::PumpPending();
    ASSERT_EQ(kIdleNone, view->IdleState()) << "the render ran in the editor's idle time";
    CClientDC dc(view);
    const RECT& client = view->GetViewRect();
    EXPECT_EQ(RGB(0xC0, 0x20, 0x10), dc.GetPixel(client.right / 2, client.bottom / 2))
        << "the finished picture is on the screen without any input";
}

TEST_F(GraphicView, AColourPickOutsideThePictureReadsItsNearestPixel) {
    Type("Pick");
    view->RefreshNow();
    FBUF* picture = view->GetViewFbufObject();
    ASSERT_TRUE(picture);
    picture->Row(0)[0] = 0xFF123456;
    KPTR<KCOLOR> corner = reinterpret_cast<KCOLOR*>(view->SendMessage(kPickColourMessage, 0, 0));
    ASSERT_TRUE(corner);
    EXPECT_EQ(0xFF123456u, corner->ToPacked());
    // Far outside the client area: clipped to the picture's last pixel, never read past it.
    picture->Row(picture->Height() - 1)[picture->Width() - 1] = 0xFF654321;
    KPTR<KCOLOR> outside = reinterpret_cast<KCOLOR*>(view->SendMessage(kPickColourMessage, 0, LPARAM(0xFFFFFFFF)));
    ASSERT_TRUE(outside);
    EXPECT_EQ(0xFF654321u, outside->ToPacked());
}

TEST_F(GraphicView, PrintingPutsTheTitleAboveTheGraphicOnOnePage) {
    Type("Print me");
    view->RefreshNow();
    document->SetTitle("Harbour");
    // On a page-sized context: the title's row at a sixteenth of the height, the graphic below.
    {
        fw::test::PageCanvas canvas;
        const int width = canvas.kWidth, height = canvas.kHeight;
        view->OnPrepareDC(&canvas.dc);
        CPrintInfo info;
        view->OnPrint(&canvas.dc, &info);
        EXPECT_GT(canvas.Inked(height / 16 - 16, height / 16 + 4, width / 2 - 60, width / 2 + 60), 20) << "the title";
        EXPECT_EQ(canvas.Inked(height / 16 - 16, height / 16 + 4, 0, width / 2 - 80), 0) << "the title is centred";
        EXPECT_GT(canvas.Inked(height / 8, height / 2, width / 8, width * 7 / 8), 1000) << "the graphic";
        EXPECT_EQ(canvas.Inked(height / 8, height * 7 / 8, 0, width / 8 - 1), 0) << "the margin";
    }

    // Through the print loop to a file: one page, whatever range is asked.
    const auto folder = fw::test::ProcessHome().MakeFolder("graphic-print");
    CPrintInfo job;
    job.output_file = (folder / "title.pdf").string();
    ASSERT_TRUE(view->OnPreparePrinting(&job));
    EXPECT_EQ(job.GetMaxPage(), 1u);
    ASSERT_TRUE(view->PrintDocument(&job));
    const std::string pdf = fw::test::ReadFileBytes(job.output_file);
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    ASSERT_NE(pdf.find("/Count"), std::string::npos);
    EXPECT_EQ(pdf.find("/Count 1"), pdf.find("/Count")) << "one page";
}

TEST_F(GraphicView, ResizingReleasesTheBuffersAndRendersAtTheNewSize) {
    Type("Size");
    view->RefreshNow();
    const RECT old = view->GetFrameRect();
    CWnd* frame = view->GetParent();
    CRect r;
    frame->GetWindowRect(&r);
    frame->GetParent()->ScreenToClient(&r);
    frame->MoveWindow(r.left, r.top, r.Width() - 80, r.Height() - 60);
    fw::PumpPending();
    view->RefreshNow();
    EXPECT_NE(old.right, view->GetFrameRect().right);
    EXPECT_EQ(view->GetViewRect().right, view->GetFrameRect().right) << "one buffer at the client size";
    EXPECT_EQ(kIdleNone, view->IdleState());
    EXPECT_GT(InkedPixels(), 50);
}

TEST_F(GraphicView, DocumentCommandsMakeLayersAndSwitchTheFieldsSizing) {
    Type("Size");
    FIELD* field = document->GetTextField();
    ASSERT_TRUE(field);
    field->auto_size = kShrinkToFit;
    ASSERT_TRUE(document->OnCmdMsg(ids::kCommandTitleShrinkToFit, CN_COMMAND, nullptr));
    EXPECT_EQ(kGrowHeight, field->auto_size) << "choosing the set value goes back to growing in height";
    ASSERT_TRUE(document->OnCmdMsg(ids::kCommandTitleGrowHeight, CN_COMMAND, nullptr));
    EXPECT_EQ(kGrowWidth, field->auto_size);

    ASSERT_TRUE(document->OnCmdMsg(ids::kCommandTitleSpacingHandles, CN_COMMAND, nullptr));
    EXPECT_EQ(kHandleSpacing, GetHandleMode());
    ASSERT_TRUE(document->OnCmdMsg(ids::kCommandTitleSizeHandles, CN_COMMAND, nullptr));
    EXPECT_EQ(kHandleSize, GetHandleMode());

    const int before = document->GetRoot()->ChildCount();
    ASSERT_TRUE(document->OnCmdMsg(ids::kCommandTitleAddRectangle, CN_COMMAND, nullptr));
    ASSERT_EQ(before + 1, document->GetRoot()->ChildCount()) << view->LastCommandError();
    LAYER* rectangle = nullptr;
    for (KNODE* k = document->GetRoot()->FirstChild(); k; k = k->Next())
        if (auto* layer = dynamic_cast<LAYER*>(k); layer && !dynamic_cast<FIELD*>(layer))
            rectangle = layer;
    ASSERT_TRUE(rectangle);
    const DBOX box = rectangle->GetBox();
    const DBOX safe = SafeTitleBox();
    EXPECT_NEAR(safe.Width() / 2, box.Width(), 1e-6) << "half the safe title box";
    EXPECT_NEAR(safe.Height() / 2, box.Height(), 1e-6);
    const DPOINT centre = rectangle->GetGlobalMatrix().Apply(box.Center());
    EXPECT_NEAR(0.0, centre.x, 1e-6);
    EXPECT_NEAR(0.0, centre.y, 1e-6);
}

TEST_F(GraphicView, DocumentCommandsFillTheFrameTurnTheTextPlacePicturesAndClearTheBackground) {
    // A selected rectangle becomes one of its look that covers the whole frame.
    ASSERT_TRUE(document->OnCmdMsg(ids::kCommandTitleAddRectangle, CN_COMMAND, nullptr));
    auto* rectangle = dynamic_cast<RECTANGLE*>(document->GetRoot()->LastChild());
    ASSERT_TRUE(rectangle) << view->LastCommandError();
    rectangle->SetSelected(true);
    document->SetCurrentNode(rectangle);
    document->RecountSelection();
    const int layers = document->GetRoot()->ChildCount();
    ASSERT_TRUE(document->OnCmdMsg(ids::kCommandTitleFillFrame, CN_COMMAND, nullptr));
    EXPECT_EQ(layers, document->GetRoot()->ChildCount()) << view->LastCommandError();
    auto* full = dynamic_cast<RECTANGLE*>(document->GetRoot()->LastChild());
    ASSERT_TRUE(full);
    EXPECT_NE(rectangle, full);
    const DBOX covered = full->GetBox();
    EXPECT_NEAR(GetScreenBox().right - GetScreenBox().left, covered.Width(), 1e-6);
    EXPECT_NEAR(GetScreenBox().Height(), covered.Height(), 1e-6);
    EXPECT_NEAR(0.0, full->GetGlobalMatrix().Apply(covered.Center()).y, 1e-6);

    // The orientation commands turn the style's font.
    Type("Up");
    ASSERT_TRUE(document->OnCmdMsg(ids::kCommandTitleTopToBottom, CN_COMMAND, nullptr));
    STYLE_DOC* style = GetStyleDoc(false);
    ASSERT_TRUE(style && style->GetFont());
    EXPECT_EQ(kTopToBottom, style->GetFont()->orientation) << view->LastCommandError();
    ASSERT_TRUE(document->OnCmdMsg(ids::kCommandTitleLeftToRight, CN_COMMAND, nullptr));
    EXPECT_EQ(kLeftToRight, style->GetFont()->orientation);

    // A picture becomes a rectangle of its proportions; a missing one is reported and adds nothing.
    const auto folder = fw::test::ProcessHome().MakeFolder("view_place");
    fw::imaging::FileDib dib;
    ASSERT_TRUE(dib.Create(80, 40, 24));
    const std::string picture = (folder / "band.bmp").string();
    ASSERT_TRUE(dib.SaveToFile(picture));
    ASSERT_TRUE(PlacePictureFile(document, picture)) << view->LastCommandError();
    auto* placed = dynamic_cast<RECTANGLE*>(document->GetRoot()->LastChild());
    ASSERT_TRUE(placed);
    EXPECT_NEAR(2.0, placed->GetBox().Width() / placed->GetBox().Height(), 1e-6);
    std::string shown;
    fw::SetMessageBoxAnswerer([&](const fw::MessageBoxRequest& request) -> std::optional<int> {
        shown = request.text;
        return IDOK;
    });
    const int before = document->GetRoot()->ChildCount();
    EXPECT_FALSE(PlacePictureFile(document, (folder / "missing.bmp").string()));
    fw::SetMessageBoxAnswerer({});
    EXPECT_EQ(before, document->GetRoot()->ChildCount());
    EXPECT_NE(std::string::npos, shown.find("missing.bmp")) << shown;

    // Clearing the background turns it off.
    document->SetBackgroundShader(new KCOLOR(0xFF2040A0u), 0);
    ASSERT_TRUE(document->OnCmdMsg(ids::kCommandTitleClearBackground, CN_COMMAND, nullptr));
    EXPECT_EQ(1, document->GetBackgroundMode()) << view->LastCommandError();
}

// What an update handler sets.
struct UpdateProbe : CCmdUI {
    int check = -1;
    void SetCheck(int state) override { check = state; }
};

TEST_F(GraphicView, ASelectedRectangleJustifiedToTheTopRightIsCheckedThereAndNotJustifiedAgain) {
    ASSERT_TRUE(document->OnCmdMsg(ids::kCommandTitleAddRectangle, CN_COMMAND, nullptr));
    auto* rectangle = dynamic_cast<RECTANGLE*>(document->GetRoot()->LastChild());
    ASSERT_TRUE(rectangle);
    rectangle->SetSelected(true);
    document->SetCurrentNode(rectangle);
    document->RecountSelection();
    auto checked = [&](UINT id) {
        UpdateProbe probe;
        probe.m_nID = id;
        document->Commands().RunUpdate(&probe);
        return probe.check;
    };
    EXPECT_EQ(1, checked(37021)) << "a new rectangle stands in the middle";
    ASSERT_TRUE(document->OnCmdMsg(ids::kCommandTitlePlaceTopRight, CN_COMMAND, nullptr));
    const DBOX box = rectangle->GetBox().Transform(rectangle->GetGlobalMatrix());
    EXPECT_NEAR(SafeTitleBox().right, box.right, 1e-6) << view->LastCommandError();
    EXPECT_NEAR(SafeTitleBox().top, box.top, 1e-6);
    EXPECT_EQ(1, checked(37025));
    EXPECT_EQ(0, checked(37021));
    EXPECT_EQ(0, checked(37016));
}

// The status line's cursor place: line and column in frame pixels, or screen units in steps of a
// thousandth of their power-of-ten step; a drag leaves the line alone.
TEST_F(GraphicView, TheStatusLineShowsTheTextCursorInPixelsOrInScreenUnits) {
    Type("Hello");
    PREFERENCE* preference = PREFERENCE::Get();
    ASSERT_TRUE(preference);
    const std::int32_t kept = preference->cursor_unit;
    struct TextProbe : CCmdUI {
        std::string text = "(none)";
        int enabled = -1;
        void SetText(const std::string& t) override { text = t; }
        void Enable(BOOL on) override { enabled = on ? 1 : 0; }
    };
    const auto shown = [&] {
        TextProbe probe;
        probe.m_nID = 33303;
        EXPECT_TRUE(document->Commands().RunUpdate(&probe));
        EXPECT_EQ(1, probe.enabled);
        return probe.text;
    };
    preference->cursor_unit = kCursorPixels;
    const DPOINT pixel = document->GetCursorPixel();
    char expected[64];
    std::snprintf(expected, sizeof expected, "Ln %d, Col %d", int(pixel.y + 0.5), int(pixel.x + 0.5));
    EXPECT_EQ(expected, shown());
    preference->cursor_unit = kCursorScreenUnits;
    const std::string text = shown();
    double x = 0, y = 0;
    ASSERT_EQ(2, std::sscanf(text.c_str(), "X: %lf Y: %lf", &x, &y)) << text;
    const DPOINT at = document->GetCursorPosition();
    ASSERT_GE(GetScreenBox().Height(), 100);
    ASSERT_LT(GetScreenBox().Height(), 1000);
    // Steps of 0.1 for a screen between 100 and 1000 units high; the half step is added before the
    // cut toward zero, so a negative place may show up to one and a half steps nearer zero.
    EXPECT_NEAR(at.x, x, 0.15 + 1e-9);
    EXPECT_NEAR(at.y, y, 0.15 + 1e-9);
    EXPECT_NEAR(x * 10, std::round(x * 10), 1e-9) << text;
    preference->cursor_unit = kept;
}

TEST_F(GraphicView, CopyWithShiftOffersTheGraphicsCommandTextOnlyAndPasteTypesIt) {
    Type("Hi");
    k_execute_learned("select all");
    view->SetFocus();
    fw::input::KeyDown(VK_SHIFT, fw::input::kShift);
    fw::PumpPending();
    k_execute_learned("copy");
    fw::input::KeyUp(VK_SHIFT, fw::input::kShift);
    fw::PumpPending();
    ASSERT_TRUE(OpenClipboard(nullptr));
    std::optional<std::vector<BYTE>> text = GetClipboardData(CF_TEXT);
    const bool own = IsClipboardFormatAvailable(ClipboardFormatFor(kClipGraphic)) != 0;
    CloseClipboard();
    ASSERT_TRUE(text);
    const std::string macro(reinterpret_cast<const char*>(text->data()));
    EXPECT_NE(std::string::npos, macro.find("field")) << macro;
    // Nothing was written in the graphic's own form, so none is offered: paste takes the text.
    EXPECT_FALSE(own);
    EXPECT_EQ(kClipText, document->GetPasteKind());
    k_execute_learned("select clear");
    k_execute_learned("text_cursor end");
    const int before = document->GetTextField()->CountLetters(true);
    k_execute_learned("paste");
    EXPECT_LT(before, document->GetTextField()->CountLetters(true));
}

TEST_F(GraphicView, TheViewShowsOnePageAndTheEndOfARollBringsItBackToOne) {
    MULTI_GRAPHIC* pages = DocumentViewPages(document);
    ASSERT_TRUE(pages);
    EXPECT_EQ(view->Pages(), pages);
    EXPECT_EQ(1, pages->PageCount());
    pages->Graphics(2);
    KGEN_DOC* program = KiroModule::Get().ProgramDocument();
    KPTR<ROLL> roll(new ROLL);
    roll->frame = RECT{0, 0, 720, 576};
    roll->SetDocuments(program, document);
    roll->SetUpRenderings();
    roll->ResetRun();
    EXPECT_EQ(1, pages->PageCount());
}

TEST_F(GraphicView, AfterARollPlaysToAirItsViewShowsTheLastScreenWithTheCursorAtTheTextEnd) {
    document->SetRoll(true);
    for (int row = 0; row < 14; ++row) {
        Type(std::string("row ") + char('a' + row));
        fw::input::Key(VK_RETURN);
        fw::PumpPending();
    }
    FIELD* field = document->GetTextField();
    ASSERT_TRUE(field && field->FirstLetter());
    field->FirstLetter()->MakeCursor(false);
    ScrollToTop(view);
    view->RefreshNow();
    ASSERT_EQ(0, view->GetScrollPosition().y);

    KPTR<NULL_EFFECT> defaults = new NULL_EFFECT;
    KPTR<EFFECT> roll = CreateEffectOfType(defaults.get(), kEffectTypeRoll);
    roll->scope = kScopeAll;
    roll->SetSpeedValue(400);
    roll->SetSpeedUnit(kUnitLinesPerFrame);
    SEQ_DOC sequence;
    sequence.SetChannels(KiroModule::Get().ProgramDocument(), document);
    sequence.SetEvent(0, roll.get());
    sequence.Play(0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sequence.Step() && std::chrono::steady_clock::now() < until) {
    }
    fw::PumpPending();
    ASSERT_TRUE(roll->Played()) << roll->error_text;
    EXPECT_EQ(field->LastLetter(false), document->GetCursorLetter()) << "the cursor is at the end of the text";
    const int bottom = view->GetScrollPosition().y;
    EXPECT_GT(bottom, 0) << "the view shows the end of the roll";
    ScrollToBottom(view);
    EXPECT_EQ(bottom, view->GetScrollPosition().y) << "it is scrolled right to the bottom";
}

// A picture four times as wide as it is high, in one colour (blue 40, green 160, red 220).
void WriteWidePicture(const std::string& path) {
    const int width = 128, height = 32;
    std::vector<std::uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = std::uint8_t(width), bytes[14] = std::uint8_t(height), bytes[16] = 24;
    for (int i = 0; i < width * height; ++i)
        bytes.insert(bytes.end(), {40, 160, 220});
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST_F(GraphicView, APaddedPictureUnderTheTitleShowsWithTheTextWhenItOpensAndWhenItIsOpenedAgain) {
    const std::string picture = (fw::test::ProcessHome().MakeFolder("padded") / "wide.tga").string();
    WriteWidePicture(picture);
    // As the host opens a picture clip: a new title, then the picture under it.
    ASSERT_TRUE(control->SetPrivateData(nullptr, 0));
    ASSERT_TRUE(control->StartCompose());
    document = KiroModule::Get().PreviewDocument();
    view = GetDocumentView(document);
    ASSERT_TRUE(view);
    ASSERT_TRUE(control->SetBackgroundFilename(picture));
    Type("Hi");
    auto expect_shown = [&](const char* when) {
        view->RefreshNow();
        FBUF* shown = view->GetViewFbufObject();
        ASSERT_TRUE(shown) << when;
        const ScreenBox& screen = GetScreenBox();
        const CPoint a = OnScreen(DPOINT{screen.left, screen.top});
        const CPoint b = OnScreen(DPOINT{screen.right, screen.bottom});
        const RECT frame{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        ASSERT_GT(frame.right - frame.left, 100) << when;
        auto pixel = [&](int x, int y) {
            return shown->Row(std::clamp(y, 0, shown->Height() - 1))[std::clamp(x, 0, shown->Width() - 1)];
        };
        auto is_picture = [](std::uint32_t p) {
            return std::abs(int(PixelRed(p)) - 220) <= 8 && std::abs(int(PixelGreen(p)) - 160) <= 8 &&
                   std::abs(int(PixelBlue(p)) - 40) <= 8;
        };
        const int middle = (frame.top + frame.bottom) / 2;
        const int height = frame.bottom - frame.top, width = frame.right - frame.left;
        // The picture makes a band across the middle, the padding stays above and below it.
        EXPECT_TRUE(is_picture(pixel(frame.left + width / 10, middle))) << when;
        EXPECT_TRUE(is_picture(pixel(frame.right - width / 10, middle))) << when;
        EXPECT_FALSE(is_picture(pixel(frame.left + width / 10, frame.top + height / 10))) << when;
        EXPECT_FALSE(is_picture(pixel(frame.left + width / 10, frame.bottom - height / 10))) << when;
        // The white letters stand over the picture in the middle.
        int letters = 0;
        for (int y = middle - height / 8; y < middle + height / 8; ++y)
            for (int x = frame.left + width / 3; x < frame.right - width / 3; ++x) {
                const std::uint32_t p = pixel(x, y);
                letters += PixelRed(p) > 240 && PixelGreen(p) > 240 && PixelBlue(p) > 240;
            }
        EXPECT_GT(letters, 50) << when;
    };
    expect_shown("when the picture goes under the new title");

    // Stored and opened again, as the host reopens the title.
    ASSERT_TRUE(control->EndCompose());
    LONG size = 0;
    const std::uint8_t* address = nullptr;
    ASSERT_TRUE(control->GetPrivateDataSize(&size));
    ASSERT_TRUE(control->GetPrivateData(&address));
    const std::vector<std::uint8_t> stored(address, address + size);
    ASSERT_TRUE(control->SetPrivateData(nullptr, 0));
    ASSERT_TRUE(control->SetPrivateData(stored.data(), LONG(stored.size())));
    ASSERT_TRUE(control->StartCompose());
    document = KiroModule::Get().PreviewDocument();
    view = GetDocumentView(document);
    ASSERT_TRUE(view);
    fw::PumpPending();
    std::string background;
    EXPECT_TRUE(control->GetBackgroundFilename(&background));
    EXPECT_EQ(picture, background);
    expect_shown("when the stored title is opened again");
}

TEST_F(GraphicView, ANewResolutionRescalesTheTitleAndTheViewShowsItAsBefore) {
    Type("Hi");
    view->RefreshNow();
    FIELD* field = document->GetTextField();
    ASSERT_TRUE(field);
    const double height = ScreenHeight();
    const DBOX before = field->GetBox();
    RECT ink_before{};
    ASSERT_GT(InkedPixels(&ink_before), 0);
    k_execute("@resolution = 288");
    view->RefreshNow();
    EXPECT_DOUBLE_EQ(288, ScreenHeight());
    EXPECT_NEAR(288, view->VisibleBox().Height(), 1e-9) << "the view follows the new units";
    // The box grows with the text again, in the new units.
    EXPECT_NEAR(before.Width() * 288 / height, field->GetBox().Width(), 0.02 * before.Width() * 288 / height);
    RECT ink_after{};
    ASSERT_GT(InkedPixels(&ink_after), 0);
    // The same picture in the new units, give or take a pixel of rounding.
    EXPECT_NEAR(ink_before.left, ink_after.left, 2);
    EXPECT_NEAR(ink_before.right, ink_after.right, 2);
    EXPECT_NEAR(ink_before.top, ink_after.top, 2);
    EXPECT_NEAR(ink_before.bottom, ink_after.bottom, 2);
}

// The data an album puts into a drag: an archived list holding the file's path.
std::map<UINT, std::vector<BYTE>> DroppedFile(const char* format, const std::string& path) {
    CMemFile stream(4096);
    {
        CArchive ar(&stream, CArchive::store, 4096);
        ar.WriteCount(1);
        ar << path;
        ar.Close();
    }
    std::vector<BYTE> bytes(std::size_t(stream.GetLength()));
    stream.SeekToBegin();
    stream.Read(bytes.data(), std::uint32_t(bytes.size()));
    return {{RegisterClipboardFormat(format), bytes}};
}

// The file name of the picture that fills a layer's face, or empty.
std::string FacePicture(DNODE* layer) {
    LOOK* look = layer ? layer->GetLook(false) : nullptr;
    for (int i = 0; look && i < look->GetDetailCount(); ++i)
        if (auto* face = dynamic_cast<FACE*>(look->GetDetail(i)))
            if (auto* texture = dynamic_cast<TEXTURE*>(face->shader.get()))
                return texture->Name();
    return {};
}

TEST_F(GraphicView, PicturesDroppedOnTheViewBecomeLayersFillTheirTargetOrReplaceTheSelectedTextures) {
    const auto folder = fw::test::ProcessHome().MakeFolder("view_drops");
    std::vector<std::string> pictures;
    // A wide picture and a tall one: the tall one fitted into the wide one's box leaves its sides free.
    for (const char* name : {"wide.bmp", "tall.bmp"}) {
        fw::imaging::FileDib dib;
        ASSERT_TRUE(name[0] == 'w' ? dib.Create(64, 32, 24) : dib.Create(32, 64, 24));
        ASSERT_TRUE(dib.SaveToFile((folder / name).string()));
        pictures.push_back((folder / name).string());
    }
    ROOT* root = document->GetRoot();
    std::set<KNODE*> known;
    // Drops the file; the layer it added, or none.
    auto drop = [&](const char* format, const std::string& path, DPOINT at) -> LAYER* {
        const auto formats = DroppedFile(format, path);
        COleDataObject data;
        data.Attach(&formats);
        EXPECT_EQ(DROPEFFECT_COPY, view->DragOverData(&data));
        EXPECT_TRUE(view->DropData(&data, OnScreen(at))) << view->LastCommandError();
        LAYER* added = nullptr;
        for (KNODE* k = root->FirstChild(); k; k = k->Next())
            if (known.insert(k).second)
                added = dynamic_cast<LAYER*>(k);
        return added;
    };
    auto box_of = [](LAYER* layer) { return layer->GetBox().Transform(layer->GetGlobalMatrix()); };
    for (KNODE* k = root->FirstChild(); k; k = k->Next())
        known.insert(k);

    // Over nothing: a new picture layer at its own size.
    LAYER* first = drop("KiroPictureList", pictures[0], DPOINT{0, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(pictures[0], FacePicture(first));
    const DBOX target = box_of(first);
    EXPECT_NEAR(2.0, target.Width() / target.Height(), 1e-6);

    // Over that unselected picture: another picture, fitted into its box.
    document->SelectAll(0);
    first->SetSelected(false);
    LAYER* inside = drop("KiroFileList", pictures[1], DPOINT{0, 0});
    ASSERT_TRUE(inside);
    const DBOX fitted = box_of(inside);
    EXPECT_NEAR(target.Center().x, fitted.Center().x, 1e-6);
    EXPECT_NEAR(target.Center().y, fitted.Center().y, 1e-6);
    EXPECT_NEAR(target.Height(), fitted.Height(), 1e-6);
    EXPECT_NEAR(target.Height() / 2, fitted.Width(), 1e-6);

    // Over a selected picture, menu-button data too: the selected pictures change, no layer is added.
    document->SelectAll(0);
    inside->SetSelected(false);
    first->SetSelected(true);
    document->SetCurrentNode(first);
    document->RecountSelection();
    EXPECT_EQ(nullptr, drop("KiroButtonList", pictures[1], DPOINT{target.left + target.Width() * 0.1, target.Center().y}));
    EXPECT_EQ(pictures[1], FacePicture(first));

    // Menu-button data over nothing: a button at the drop point.
    document->SelectAll(0);
    first->SetSelected(false);
    const DPOINT corner{GetScreenBox().left * 0.7, GetScreenBox().top * 0.7};
    LAYER* button = drop("KiroButtonList", pictures[0], corner);
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->GetButtonInfo());
    EXPECT_NEAR(corner.x, box_of(button).Center().x, 0.01 * GetScreenBox().Height());
    EXPECT_NEAR(corner.y, box_of(button).Center().y, 0.01 * GetScreenBox().Height());
}

TEST_F(GraphicView, TheTypefaceAndLookChoosersListEveryEntryWithItsPictureWhenFirstOpened) {
    FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    ASSERT_TRUE(frame);
    const struct {
        UINT command;
        int kind;
        int entries;
    } choosers[] = {{33264, PreviewGenerator::kTypefaces, int(FontList::Get().Names().size())},
                    {32779, PreviewGenerator::kLooks, GetLookTable().GetCount()}};
    for (const auto& c : choosers) {
        int listed = -1;
        bool pictures = false;
        Script({[&] {
            auto* chooser = dynamic_cast<PreviewListDialog*>(CWnd::FromHandle(::GetActiveWindow()));
            if (!chooser) {
                ::SendMessage(::GetActiveWindow(), WM_COMMAND, IDCANCEL, 0);
                return;
            }
            listed = chooser->List().GetItemCount();
            pictures = chooser->List().GetImageList(LVSIL_NORMAL) != nullptr;
            chooser->EndDialog(IDCANCEL);
        }});
        frame->SendMessage(WM_COMMAND, c.command, 0);
        EXPECT_EQ(c.entries, listed) << "command " << c.command;
        EXPECT_TRUE(pictures) << "command " << c.command;
        EXPECT_TRUE(GetPreviewGenerator().IsBuilt(c.kind));
    }
}

// Pixels of the view's picture near a colour (red, green, blue in 0..255).
int PixelsNear(FBUF* picture, int red, int green, int blue) {
    int count = 0;
    for (int y = 0; picture && y < picture->Height(); ++y)
        for (int x = 0; x < picture->Width(); ++x) {
            const std::uint32_t p = picture->Row(y)[x];
            if (std::abs(int(PixelRed(p)) - red) < 40 && std::abs(int(PixelGreen(p)) - green) < 40 &&
                std::abs(int(PixelBlue(p)) - blue) < 40)
                ++count;
        }
    return count;
}

TEST_F(GraphicView, ALooksEdgeAndShadowAreDrawnAroundTheTextAndAWiderEdgeShowsWider) {
    Type("Hello");
    k_execute_learned("select all");
    k_execute("look_replace (look (face (rgb 100. 100. 100.)) (edge (rgb 100. 0. 0.) size=4.) "
              "(shadow (rgb 0. 0. 100.) distance=10. direction=315.))");
    // Unselected, so that the selection's tint leaves the look's colours as they are.
    k_execute("select clear");
    view->RefreshNow();
    FBUF* picture = view->GetViewFbufObject();
    ASSERT_TRUE(picture);
    const int face = PixelsNear(picture, 255, 255, 255), edge = PixelsNear(picture, 255, 0, 0),
              shadow = PixelsNear(picture, 0, 0, 255);
    EXPECT_GT(face, 100);
    EXPECT_GT(edge, 100) << "the edge is drawn round the letters";
    EXPECT_GT(shadow, 100) << "the shadow is drawn";
    k_execute_learned("select all");
    k_execute("look_replace (look (face (rgb 100. 100. 100.)) (edge (rgb 100. 0. 0.) size=10.) "
              "(shadow (rgb 0. 0. 100.) distance=10. direction=315.))");
    k_execute("select clear");
    view->RefreshNow();
    EXPECT_GT(PixelsNear(picture, 255, 0, 0), edge * 3 / 2) << "a wider edge covers more of the view";
}

TEST_F(GraphicView, AfterUndoingAReplaceTheViewShowsTheWholeTextAgain) {
    Type("Hello");
    view->RefreshNow();
    FBUF* picture = view->GetViewFbufObject();
    ASSERT_TRUE(picture);
    KPTR<FBUF> found = new FBUF(picture->Width(), picture->Height());
    ASSERT_TRUE(document->OnCmdMsg(ids::kCommandTitleReplace, CN_COMMAND, nullptr));
    FindReplaceBox* box = FindReplaceBox::Current();
    ASSERT_TRUE(box);
    box->SetDlgItemText(FIND_TEXT_ID, "ell");
    box->SetDlgItemText(REPLACE_TEXT_ID, "ipp");
    // The first press selects the match, the second replaces it.
    for (int press = 0; press < 2; ++press) {
        ::SendMessage(box->m_hWnd, WM_COMMAND, MAKEWPARAM(FIND_REPLACE, BN_CLICKED),
                      reinterpret_cast<LPARAM>(box->GetDlgItem(FIND_REPLACE)->m_hWnd));
        fw::PumpPending();
        view->RefreshNow();
        if (press == 0)
            found->Copy(*picture);
    }
    EXPECT_EQ("Hippo", document->GetTextField()->GetPlainText());
    box->DestroyWindow();
    fw::PumpPending();
    k_execute_learned("undo");
    fw::PumpPending();
    view->RefreshNow();
    EXPECT_EQ("Hello", document->GetTextField()->GetPlainText());
    int differ = 0;
    for (int y = 0; y < picture->Height(); ++y)
        for (int x = 0; x < picture->Width(); ++x)
            differ += picture->Row(y)[x] != found->Row(y)[x];
    EXPECT_EQ(0, differ) << "the view shows the text as it was before the replace, the match selected";
}

TEST_F(GraphicView, TheFindCommandsOpenOneBoxAndActivateIt) {
    ASSERT_TRUE(document->OnCmdMsg(ids::kCommandTitleReplace, CN_COMMAND, nullptr));
    FindReplaceBox* box = FindReplaceBox::Current();
    ASSERT_TRUE(box);
    ASSERT_TRUE(document->OnCmdMsg(ids::kCommandTitleReplace, CN_COMMAND, nullptr));
    EXPECT_EQ(box, FindReplaceBox::Current()) << "an open box is only activated";
    box->DestroyWindow();
    fw::PumpPending();
}

TEST(GraphicViewRules, JustificationIndexFollowsTheKeypad) {
    EXPECT_EQ(7, JustifyIndex(kJustifyLeft, kJustifyTop));
    EXPECT_EQ(9, JustifyIndex(kJustifyRight, kJustifyTop));
    EXPECT_EQ(5, JustifyIndex(kJustifyCenter, kJustifyCenter));
    EXPECT_EQ(1, JustifyIndex(kJustifyLeft, kJustifyBottom));
    EXPECT_EQ(0, JustifyIndex(kJustifyFull, kJustifyTop));
    EXPECT_EQ(0, JustifyIndex(kJustifyLeft, kJustifyBaseline));
}

TEST(GraphicViewRules, ScreenStepRounding) {
    SetScreenBox(576, 4.0 / 3.0);
    // Steps of a ten-thousandth of 100, the largest power of ten not above 576.
    EXPECT_DOUBLE_EQ(0.1, RoundToScreenStep(0.1234, 1000));
    EXPECT_DOUBLE_EQ(12.35, RoundToScreenStep(12.3456, 10000));
    // Half a step is added before truncating toward zero.
    EXPECT_DOUBLE_EQ(-0.2, RoundToScreenStep(-0.26, 1000));
    EXPECT_DOUBLE_EQ(0.0, RoundToScreenStep(-0.14, 1000));
}

// The tool bars under the view wrap to a second row at the skin's size of the smaller screens;
// once the view grows with the editor's window, the row beneath it widens and holds them all.
TEST_F(GraphicView, TheBarsBelowAGrownViewShareOneRow) {
    PhotoshopDoc* skin = GetSkinManager()->GetSkin(kSkinEditor);
    ASSERT_TRUE(skin);
    FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    ASSERT_TRUE(frame);
    const auto rows = [&](int grow) {
        control->ControlWindow()->MoveWindow(0, 0, skin->Width() + grow, skin->Height() + grow);
        fw::PumpPending();
        std::set<LONG> tops;
        const RECT view = frame->ViewRectangle();
        for (CToolBar* bar : frame->Bars())
            if (bar->IsWindowVisible()) {
                CRect own;
                bar->GetWindowRect(&own);
                frame->ScreenToClient(&own);
                EXPECT_LE(own.right, view.right) << "a bar stays under the view";
                tops.insert(own.top);
            }
        return tops.size();
    };
    ASSERT_EQ(2u, rows(0)) << "the skin's row holds the bars in two rows";
    EXPECT_EQ(1u, rows(400));
    EXPECT_EQ(2u, rows(0)) << "back at the skin's size";
}

}  // namespace
}  // namespace fw::titler
