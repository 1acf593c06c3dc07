/*
 * Keeps the scroll range, the visible box and the text cursor in step for a title that rolls or
 * crawls. The range comes from measuring the title's layers and letters and turning the result
 * into view pixels. A scroll position becomes a visible box in ScrollTo, which also renews the
 * matrices and asks for a redraw. Control runs two ways from there: moving the scroll bar can pull
 * the text cursor into view, and moving the cursor can scroll the view. Graphic y grows upward, so
 * a box's bottom is its smaller value and a roll extends downward.
 */
#include "titler/ui/view/kgen_scroll.h"

#include <algorithm>
#include <cmath>

#include "titler/klang/command_calls.h"
#include "titler/klang/command_tables.h"
#include "titler/model/dnode.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/marker.h"
#include "titler/model/text_edit.h"
#include "titler/render/renderer.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/view/kgen_view.h"
#include "titler/ui/view/view_support.h"

namespace fw::titler {

namespace {

// Slack for comparing computed lengths, so that rounding noise neither adds a frame to a crawl nor
// passes for a change of size.
constexpr double kNearlyEqual = 1e-9;

DBOX ScreenDbox() {
    const ScreenBox& s = GetScreenBox();
    return DBOX{s.left, s.top, s.right, s.bottom};
}

double FrameWidth() { return ScreenDbox().Width(); }
double FrameHeight() { return ScreenDbox().Height(); }

// A box through a matrix into pixels, rounded outward.
RECT ToPixels(const DBOX& box, const MAT4& matrix) {
    // Graphic y points up and pixel y points down, so the transformed edges are put in order by
    // min and max before they are rounded.
    const DBOX t = box.Transform(matrix);
    return RECT{LONG(std::floor(std::min(t.left, t.right))), LONG(std::floor(std::min(t.top, t.bottom))),
                LONG(std::ceil(std::max(t.left, t.right))), LONG(std::ceil(std::max(t.top, t.bottom)))};
}

// The cursor letter's box, moved to the field's text origin when the letter ends its row.
bool CursorBox(KGEN_DOC* document, DBOX* box, LETTER** cursor) {
    // The current field's cursor letter is tried first, then the document's. Without either the
    // result is false and `box` is left untouched.
    FIELD* field = CurrentTextField(true);
    LETTER* letter = field ? field->CursorLetter() : nullptr;
    if (!letter)
        letter = document ? document->GetCursorLetter() : nullptr;
    if (!letter)
        return false;
    *box = LetterWorldBox(letter);
    // Only the horizontal place changes: the box keeps the letter's width, top and bottom. A
    // letter found without a current field stays where it is.
    if (letter->EndsRow() && field) {
        const double width = box->Width();
        DPOINT origin = field->GetGlobalMatrix().Apply(DPOINT{field->layout.text_box.left, 0});
        box->left = origin.x;
        box->right = origin.x + width;
    }
    if (cursor)
        *cursor = letter;
    return true;
}

// Touching edges count as inside. As top is the larger y, it is compared like right, and bottom
// like left.
bool Inside(const DBOX& inner, const DBOX& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top <= outer.top &&
           inner.bottom >= outer.bottom;
}

}  // namespace

bool IsRollOrCrawl(const KGEN_DOC* document) { return document && (document->RollFlags() & (kRollFlag | kCrawlFlag)); }
bool IsCrawl(const KGEN_DOC* document) { return document && (document->RollFlags() & kCrawlFlag); }

// The result starts as the frame and can only grow: downward for a roll, to the right for a crawl.
// A title that is both gets both.
DBOX RollCrawlExtent(KGEN_DOC* document) {
    DBOX result = ScreenDbox();
    if (!document)
        return result;
    document->RefreshNodes();
    ROOT* root = document->GetRoot();
    if (!root)
        return result;
    if (document->IsRoll()) {
        // Starting from the frame's top, a title without layers keeps an extent of one frame.
        double lowest = result.top;
        for (KNODE* k = root->FirstChild(); k; k = k->Next()) {
            auto* layer = dynamic_cast<LAYER*>(k);
            if (!layer)
                continue;
            // A field by its text box, any other layer by its own box.
            const auto* field = dynamic_cast<FIELD*>(layer);
            const DBOX box = (field ? field->layout.text_box : layer->GetBox()).Transform(layer->GetGlobalMatrix());
            lowest = std::min(lowest, box.bottom);
        }
        // The gap between the safe title box and the frame's bottom is kept below the lowest layer
        // too. With a frame bottom of -1, a safe bottom of -0.8 and a lowest layer at -3, the
        // margin is 0.2 and the extent ends at -3.2.
        const double margin = SafeTitleBox().bottom - result.bottom;
        if (lowest - margin < result.bottom)
            result.bottom = lowest - margin;
    }
    if (IsCrawl(document)) {
        DBOX text = result;
        for (KNODE* k = root->FirstChild(); k; k = k->Next()) {
            auto* field = dynamic_cast<FIELD*>(k);
            if (!field)
                continue;
            for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter()) {
                const DBOX box = LetterWorldBox(letter);
                // A blank counts by its advance and not by its box, so spaces typed at the end
                // lengthen the crawl.
                if (letter->IsBlank() || letter->Code() == 32) {
                    text.left = std::min(text.left, box.left);
                    text.right = std::max(text.right, box.left + letter->advance);
                } else {
                    text.left = std::min(text.left, box.left);
                    text.right = std::max(text.right, box.right);
                }
            }
            // With no cursor letter, or one that ends its row, no letter box marks the insertion
            // point, so its own offset along the row is counted.
            LETTER* cursor = field->CursorLetter();
            if (!cursor || cursor->EndsRow()) {
                const DPOINT at = field->GetGlobalMatrix().Apply(
                    DPOINT{field->cursor_offset_along + field->layout.text_box.left, 0});
                text.right = std::max(text.right, at.x);
            }
        }
        const double width = FrameWidth();
        // The width is rounded up to whole frames: text 2.3 frames wide gives 3. The slack keeps
        // text of exactly two frames, computed a hair too long, from taking a third.
        const double n = std::ceil((text.right - text.left) / width - kNearlyEqual);
        result.right = result.left + std::max(1.0, n) * width;
        // The extent reaches at least the view's right edge, so shortening the text does not cut
        // off what is on the screen now.
        const DBOX visible = ViewBoxOrFrame(document);
        result.right = std::max(result.right, visible.right);
    }
    return result;
}

DBOX ViewBoxOrFrame(KGEN_DOC* document) {
    if (KGEN_VIEW* view = GetDocumentView(document))
        return view->VisibleBox();
    return ScreenDbox();
}

SIZE ScrollExtent(KGEN_DOC* document) {
    KGEN_VIEW* view = GetDocumentView(document);
    if (!view)
        return SIZE{0, 0};
    const RECT& r = view->GetViewRect();
    SIZE size{r.right - r.left, r.bottom - r.top};
    if (!IsRollOrCrawl(document))
        return size;
    DBOX box = RollCrawlExtent(document);
    const DBOX screen = ScreenDbox();
    // The range is held to at least one frame each way. It is converted with the unscrolled frame
    // matrix, so it does not depend on the scroll position: a three-frame crawl in a view 640
    // pixels wide gives 1920.
    box.bottom = std::min(box.bottom, screen.top - FrameHeight());
    box.right = std::max(box.right, screen.left + FrameWidth());
    const RECT pixels = ToPixels(box, view->FrameToScreen());
    if (document->IsRoll())
        size.cy = pixels.bottom - pixels.top;
    if (IsCrawl(document))
        size.cx = pixels.right - pixels.left;
    return size;
}

void UpdateScrollSizes(KGEN_VIEW* view) {
    KGEN_DOC* document = view ? view->GetGraphicDoc() : nullptr;
    if (!document)
        return;
    // New scroll sizes can show or hide a scroll bar, which changes the view's size and with it
    // the extent. The second round measures again, and the limit stops two sizes from alternating
    // for ever.
    for (int round = 0; round < 2; ++round) {
        if (!IsRollOrCrawl(document))
            view->scroll_offset = CPoint(0, 0);
        const SIZE extent = ScrollExtent(document);
        const CSize total = view->GetTotalSize();
        if (extent.cx == total.cx && extent.cy == total.cy)
            return;
        const RECT& r = view->GetViewRect();
        view->SetScrollSizes(extent, SIZE{r.right - r.left, r.bottom - r.top});
    }
}

// Takes a scroll position in pixels, without the view's scroll offset, which is added here. The
// result is 0 for a view without area or when nothing moved.
int ScrollTo(KGEN_VIEW* view, int x, int y) {
    const RECT& area = view->GetViewRect();
    if (area.right <= area.left || area.bottom <= area.top)
        return 0;
    view->UpdateMatrices();
    x += view->scroll_offset.x;
    y += view->scroll_offset.y;
    const DBOX screen = ScreenDbox();
    const DBOX& visible = view->VisibleBox();
    // The size is compared too: after a change of the screen box the same position still needs a
    // new visible box.
    if (x == view->last_scroll_position.x && y == view->last_scroll_position.y &&
        std::fabs(visible.Width() - screen.Width()) < kNearlyEqual && std::fabs(visible.Height() - screen.Height()) < kNearlyEqual)
        return 0;
    view->last_scroll_position = CPoint(x, y);
    // The frame matrix maps the whole view to one unscrolled frame, so in a view 480 pixels high
    // the position (0, 480) puts the origin exactly one frame below the frame's top.
    const DPOINT origin = view->ScreenToFrame().Apply(DPOINT{double(x), double(y)});
    view->scroll_origin = origin;
    view->SetVisibleBox(DBOX{origin.x, origin.y, origin.x + screen.Width(), origin.y - screen.Height()});
    // The graphic matrices depend on the visible box just set, so they are computed a second time.
    view->UpdateMatrices();
    view->RequestReset();
    if (KGEN_DOC* document = view->GetGraphicDoc()) {
        document->RequestRedraw(2);
        document->InvalidateBox(view->VisibleBox());
    }
    if (!view->IsDragActive())
        view->GetMarkerList()->Clear();
    return 1;
}

void ScrollBookkeeping(KGEN_VIEW* view) {
    KGEN_DOC* document = view->GetGraphicDoc();
    if (!IsRollOrCrawl(document))
        view->scroll_offset = CPoint(0, 0);
    const CPoint at = view->GetScrollPosition();
    // The cursor is moved only after a real change of the visible box; an ordinary paint leaves it
    // alone.
    if (ScrollTo(view, at.x, at.y))
        FollowCursor(view);
}

// Brings the text cursor to the view, where KeepCursorVisible brings the view to the cursor. A
// selection or a drag is left undisturbed.
void FollowCursor(KGEN_VIEW* view) {
    KGEN_DOC* document = view->GetGraphicDoc();
    if (!document || document->HasSelection() || view->IsDragActive() || !IsRollOrCrawl(document))
        return;
    DBOX cursor;
    if (!CursorBox(document, &cursor, nullptr))
        return;
    const DBOX visible = view->VisibleBox();
    if (Inside(cursor, visible))
        return;
    DBOX seen;
    seen.IntersectOf(cursor, visible);
    if (document->IsRoll()) {
        // For letters too tall to fit, a visible part of one sixth of the view's height is enough;
        // otherwise such a letter would never count as seen.
        if (seen.Height() >= cursor.Height() - kNearlyEqual || seen.Height() >= visible.Height() / 6)
            return;
        // The cursor keeps its column and goes to the middle height of the view. The move follows
        // from scrolling, so it is not recorded as a command.
        call_text_cursor(kPerformNow | kNoRecord,
                         Args({KVAL(std::int32_t(kCursorScroll)), KVAL(cursor.left),
                                                     KVAL((visible.top + visible.bottom) / 2), KVAL(std::int32_t(0)),
                                                     KVAL(std::int32_t(0))}));
    } else if (seen.IsEmpty()) {
        call_text_cursor(kPerformNow | kNoRecord,
                         Args({KVAL(std::int32_t(kCursorScroll)),
                                                     KVAL((visible.left + visible.right) / 2), KVAL(cursor.bottom),
                                                     KVAL(std::int32_t(0)), KVAL(std::int32_t(0))}));
    }
}

void KeepCursorVisible(KGEN_VIEW* view) {
    KGEN_DOC* document = view->GetGraphicDoc();
    if (!document || view->IsDragActive())
        return;
    if (!IsRollOrCrawl(document)) {
        view->scroll_offset = CPoint(0, 0);
        return;
    }
    // Taking the offset off gives the scroll bar's own position; nothing is done while that or the
    // vertical position is negative.
    if (view->last_scroll_position.x - view->scroll_offset.x < 0 || view->last_scroll_position.y < 0)
        return;
    DBOX cursor;
    if (!CursorBox(document, &cursor, nullptr))
        return;
    const DBOX visible = view->VisibleBox();
    if (Inside(cursor, visible))
        return;
    DBOX seen;
    seen.IntersectOf(cursor, visible);
    DPOINT target = visible.TopLeft();
    if (document->IsRoll()) {
        if (seen.Height() >= cursor.Height() - kNearlyEqual || seen.Height() >= visible.Height() / 6)
            return;
        // The cursor's bottom lands nine tenths down the view when it left below, its top one
        // tenth down when it left above, so some rows around it stay readable.
        if (cursor.bottom <= visible.bottom)
            target.y = cursor.bottom + 0.9 * FrameHeight();
        else
            target.y = cursor.top + 0.1 * FrameHeight();
    } else {
        if (seen.Width() >= cursor.Width() - kNearlyEqual)
            return;
        // With a frame 4 wide and a cursor starting at 9 beyond the right edge, the target is 9 -
        // 3 = 6: the view shows 6 to 10 and the cursor stands at three quarters.
        if (cursor.left < visible.left)
            target.x = cursor.left - 0.25 * FrameWidth();
        else if (cursor.right > visible.right)
            target.x = cursor.left - 0.75 * FrameWidth();
        else
            return;
    }
    const DPOINT pixel = view->FrameToScreen().Apply(target);
    int x = int(std::lround(pixel.x)), y = int(std::lround(pixel.y));
    FIELD* field = CurrentTextField(false);
    // Such a field may reach left of the crawl's start, where a scroll bar cannot go. An x of -120
    // is kept as the offset with the bar at 0, and ScrollTo adds the two again.
    if (field && field->GetDirection() == 2) {
        view->scroll_offset = x < 0 ? CPoint(x, y) : CPoint(0, 0);
        x = 0;
    } else {
        view->scroll_offset = CPoint(0, 0);
        x = std::max(x, 0);
        y = std::max(y, 0);
    }
    // The view keeps its position within the scroll range, which may not have grown yet for the
    // row just laid out: the visible box follows the position the view took. Followed from the one
    // asked for, the next paint would find the view moved back and pull the text cursor along.
    view->ScrollToPosition(POINT{x, y});
    const CPoint at = view->GetScrollPosition();
    ScrollTo(view, at.x, at.y);
}

int ScrollToGraphicPoint(KGEN_VIEW* view, DPOINT point) {
    const DPOINT pixel = view->FrameToScreen().Apply(point);
    const POINT at{LONG(std::lround(pixel.x)), LONG(std::lround(pixel.y))};
    // The range is brought up to date before the position is set, as the view keeps a position
    // within its range.
    UpdateScrollSizes(view);
    view->ScrollToPosition(at);
    return ScrollTo(view, at.x, at.y);
}

void ScrollToTop(KGEN_VIEW* view) {
    // The message takes the same path as a click on the scroll bar; the bookkeeping then lets the
    // visible box follow at once.
    view->SendMessage(WM_VSCROLL, SB_TOP, 0);
    ScrollBookkeeping(view);
}

void ScrollToBottom(KGEN_VIEW* view) {
    view->SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
    ScrollBookkeeping(view);
}

namespace {

void scroll(std::int32_t horizontal, std::int32_t vertical) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return;
    // The value 10 marks a justification that the fields keep as it is. Turning a roll or crawl
    // off also leaves it at 10.
    std::uint8_t h = 10, v = 10;
    if (horizontal != 2) {
        document->SetCrawl(horizontal == 1);
        h = IsCrawl(document) ? kJustifyOff : 10;
    }
    if (vertical != 2) {
        document->SetRoll(vertical == 1);
        v = document->IsRoll() ? kJustifyOff : 10;
    }
    if (ROOT* root = document->GetRoot())
        for (KNODE* k = root; k; k = KNODE::NextInOrder(k, false))
            if (auto* field = dynamic_cast<FIELD*>(k)) {
                // The state is saved before the first change to the field, so that undo brings
                // back its justification and word wrap.
                field->SaveForUndo();
                if (h != 10)
                    field->horizontal = h;
                if (v != 10)
                    field->vertical = v;
                // A crawl is one long row; wrapped at the field's width it would break into
                // several.
                if (h == kJustifyOff)
                    field->wordwrap = 0;
                field->Changed();
            }
    // The roll data is invalidated before the extent is measured again for the redraw.
    document->InvalidateRollInfo();
    document->SetModified(true);
    document->InvalidateBox(RollCrawlExtent(document));
    document->UpdateAllViews(nullptr);
}

}  // namespace

void InstallScrollCommand() { InstallHandler<&scroll>("scroll"); }

}  // namespace fw::titler
