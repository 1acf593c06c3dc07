#include "titler/ui/view/view_support.h"

#include <cmath>
#include <map>

#include "platform/ui/gdi.h"
#include "titler/model/dnode.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/title_archive.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/view/kgen_view.h"

namespace fw::titler {

namespace {

std::uint32_t g_window_colour = 0x404040;

struct DocumentState {
    bool suppress = false;
    std::uint64_t picture_hold_off = 0;
    // The layout step is telling the views.
    bool updating_views = false;
};

std::map<const KGEN_DOC*, DocumentState>& States() {
    static std::map<const KGEN_DOC*, DocumentState> states;
    return states;
}

}  // namespace

double RoundToScreenStep(double value, int divisions) {
    const double height = std::fabs(GetScreenBox().Height());
    double step = 1;
    if (height >= 1) {
        while (step * 10 <= height)
            step *= 10;
    } else {
        step = 0.1;
        while (step > height && step > 1e-12)
            step /= 10;
    }
    const double scaled = divisions * value / step;
    const double rounded = std::trunc(scaled + 0.5);
    return step * rounded / divisions;
}

std::uint32_t WindowColourPreference() { return g_window_colour; }
void SetWindowColourPreference(std::uint32_t rgb) { g_window_colour = rgb & 0xFFFFFF; }

bool HasPendingLayout(KGEN_DOC* document) {
    if (!document)
        return false;
    if (ROOT* root = document->GetRoot())
        for (KNODE* k = root; k; k = KNODE::NextInOrder(k, false))
            if (auto* field = dynamic_cast<FIELD*>(k); field && field->needs_layout)
                return true;
    const DBOX& changed = document->RedrawRegion();
    return document->redraw_level > 0 || (changed.Width() != 0 && changed.Height() != 0);
}

void RunLayoutStep(KGEN_DOC* document) {
    if (!document)
        return;
    document->RefreshNodes();
    if (SuppressesDrawing(document))
        return;
    // The model asks for a redraw by level rather than by area: the visible part of the
    // graphic is drawn again.
    if (document->redraw_level > 0) {
        const ScreenBox& s = GetScreenBox();
        DBOX all{s.left, s.top, s.right, s.bottom};
        for (CView* view : document->Views())
            if (auto* graphic = dynamic_cast<KGEN_VIEW*>(view))
                all.Union(graphic->VisibleBox());
        document->InvalidateBox(all);
    }
    const DBOX changed = document->RedrawRegion();
    if (changed.Width() == 0 || changed.Height() == 0)
        return;
    // A view that shows what changed at once paints while it is told, and painting runs the
    // layout step: that inner step has nothing to add.
    bool& updating = States()[document].updating_views;
    if (updating)
        return;
    updating = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{updating};
    document->RequestRedraw(0);
    document->UpdateAllViews(nullptr);
    document->ClearRedrawRegion();
}

void IdleUntilDone(KGEN_DOC* document) {
    if (!document)
        return;
    RunLayoutStep(document);
    for (CView* view : document->Views())
        if (auto* graphic = dynamic_cast<KGEN_VIEW*>(view))
            while (graphic->OnIdle(0)) {
            }
}

std::uint64_t PictureHoldOff(KGEN_DOC* document) { return States()[document].picture_hold_off; }

bool SuppressesDrawing(KGEN_DOC* document) {
    auto it = States().find(document);
    return it != States().end() && it->second.suppress;
}

void SetSuppressDrawing(KGEN_DOC* document, bool on) { States()[document].suppress = on; }

LRESULT ForwardRegisteredMessage(KGEN_DOC*, UINT message, WPARAM wparam, LPARAM lparam) {
    FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    if (!frame || !frame->m_hWnd)
        return 0;
    return frame->SendMessage(message, wparam, lparam);
}

void DrawNodeOutline(CDC* dc, DNODE* node, const MAT4& graphic_to_screen, bool first_pass) {
    const bool is_letter = dynamic_cast<LETTER*>(node) != nullptr;
    if (is_letter == first_pass)
        return;
    const DBOX box = node->GetBox();
    const MAT4 matrix = node->GetGlobalMatrix() * graphic_to_screen;
    const DPOINT corners[4] = {matrix.Apply({box.left, box.top}), matrix.Apply({box.right, box.top}),
                               matrix.Apply({box.right, box.bottom}), matrix.Apply({box.left, box.bottom})};
    dc->MoveTo(int(std::lround(corners[3].x)), int(std::lround(corners[3].y)));
    for (const DPOINT& p : corners)
        dc->LineTo(int(std::lround(p.x)), int(std::lround(p.y)));
}

}  // namespace fw::titler
