/*
 * Gives a selected node, or the selected letters of a field, its on-screen handles and turns mouse
 * drags into changed transform parameters. Layout projects the box and its dots to the screen and
 * must come first, since hit testing and drawing read its rectangles. HitTest records which part
 * was hit, and the cursor choice and the drag computation act on that record. Each drag step
 * starts again from the parameters saved at construction, so steps do not add up. The result stays
 * in the handle's working parameters and deltas; nothing here writes it back to the node.
 */
#include "titler/model/handles.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/gdi.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/kgen_doc.h"

namespace fw::titler {

namespace {

// Shared by all handles. Each handle also holds a copy in `mode`, refreshed by CreateHandles and
// Draw: HitTest reads this value, while Cursor and ComputeDeltas read the copy.
int g_handle_mode = kHandleSize;

// Rounds to a multiple of 0.01, halves away from zero.
double R(double v) { return (v < 0 ? -std::floor(-v * 100 + 0.5) : std::floor(v * 100 + 0.5)) / 100; }

// The smallest scale a drag gives: a box dragged past its opposite edge keeps a sliver.
constexpr double kMinimumScale = 0.01;

RECT Grown(RECT r, int by) { return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by}; }
// Half-open: the right and bottom edges are outside, so neighbouring rectangles never both contain
// a point.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
// Rectangles that merely touch, such as one ending at x 10 and one starting there, do not meet.
bool Meets(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Builds a whole transform from the 18 numbers alone, so a drag can try out parameters without
// touching the node's own TFORM.
MAT4 MatrixOf(const double (&p)[18]) {
    TFORM t;
    t.SetOrigin(p[kOx], p[kOy], p[kOz], false);
    t.SetScale(1, p[kSx], p[kSy], p[kSz], false);
    t.SetRotation(p[kRx], p[kRy], p[kRz], false);
    t.SetTranslation(p[kTx], p[kTy], p[kTz], false);
    const double k[6] = {p[kKxy], p[kKxz], p[kKyx], p[kKyz], p[kKzx], p[kKzy]};
    t.SetSkew(k, false);
    return t.Matrix();
}

// Scales must be 1, not 0, or the matrix would flatten the box to nothing.
void Neutral(double (&p)[18]) {
    std::fill(std::begin(p), std::end(p), 0.0);
    p[kSx] = p[kSy] = p[kSz] = 1;
}

// The four corners of a box, in DQUAD order: 0 SW, 1 SE, 2 NE, 3 NW.
DPOINT BoxCorner(const DBOX& b, int corner) {
    // In box space y grows upward, so top is the larger value. The drag code passes these corner
    // numbers as anchors.
    switch (corner) {
    case 0: return {b.left, b.bottom};
    case 1: return {b.right, b.bottom};
    case 2: return {b.right, b.top};
    default: return {b.left, b.top};
    }
}

}  // namespace

int GetHandleMode() { return g_handle_mode; }
void SetHandleMode(int mode) { g_handle_mode = mode; }

IMPLEMENT_DYNAMIC(MA_HANDLE, MARKER)
IMPLEMENT_DYNAMIC(MA_HANDLE_ROTATE, MA_HANDLE)
IMPLEMENT_DYNAMIC(MA_HANDLE_KERN, MA_HANDLE)
IMPLEMENT_DYNAMIC(MA_HANDLE_SKEW, MA_HANDLE)
IMPLEMENT_DYNAMIC(MA_HANDLE_KERN_SKEW, MA_HANDLE)
IMPLEMENT_DYNAMIC(MA_HANDLE_INVISIBLE, MA_HANDLE)

MA_HANDLE::MA_HANDLE(DNODE* handled) : MARKER(handled) {
    // Set first, so that a null node or one without a transform still has valid parameters.
    Neutral(start_params);
    if (!handled)
        return;
    local_matrix = handled->GetGlobalMatrix();
    auto* field = dynamic_cast<FIELD*>(handled);
    if (field && FIELD::HasSelectedLetters(field)) {
        // With letters selected, the handle frames just those letters and moves them in the
        // field's own space. The first selected letter supplies the starting position;
        // ParamsMatrix uses only the difference from it.
        field->GetSelectionBox(&local_box, false);
        text_matrix = field->GetGlobalMatrix();
        if (LETTER* first = field->FirstSelectedLetter()) {
            start_params[kTx] = first->layout_x + first->tx;
            start_params[kTy] = first->layout_y + first->ty;
        }
        text_selection = pressed = 1;
    } else {
        local_box = handled->GetBox();
        if (TFORM* tform = handled->GetTform(false))
            for (int i = 0; i < 18; ++i)
                start_params[i] = tform->Param(i);
        // The node's own matrix without its transform places the box; the transform's part
        // is what a drag changes.
        auto* parent = dynamic_cast<DNODE*>(handled->Parent());
        if (parent)
            local_matrix = handled->GetLocalMatrix() * parent->GetGlobalMatrix();
    }
    // Working equals start until a drag, so ParamsMatrix of either gives the same placement.
    std::copy(std::begin(start_params), std::end(start_params), working_params);
    ResetDeltas();
}

MA_HANDLE::~MA_HANDLE() = default;

bool MA_HANDLE::IsShape() const { return dynamic_cast<SHAPE*>(node) != nullptr; }
bool MA_HANDLE::IsField() const { return dynamic_cast<FIELD*>(node) != nullptr; }

MAT4 MA_HANDLE::ParamsMatrix(const double (&params)[18]) const {
    // The node's placement with the given transform in place of its own.
    auto* parent = node ? dynamic_cast<DNODE*>(node->Parent()) : nullptr;
    // Selected letters can only be shifted here; scale, rotation and skew in `params` are ignored.
    // The shift stands left of text_matrix and so applies first, in text space: a start x of 120
    // and a new x of 125 move the letters by 5 text units.
    if (text_selection)
        return MAT4::Translation(params[kTx] - start_params[kTx], params[kTy] - start_params[kTy], 0) * text_matrix;
    const MAT4 own = MatrixOf(params);
    return parent ? own * parent->GetGlobalMatrix() : own;
}

bool MA_HANDLE::Update(const MAT4& view) {
    Layout(view);
    return upright != 0;
}

void MA_HANDLE::Layout(const MAT4& g2s) {
    graphic_to_screen = g2s;
    // The view's own inverse is preferred; inverting g2s serves a handle that has no view.
    if (MarkerView* view = View())
        screen_to_graphic = view->ScreenToGraphic();
    else
        g2s.Inverse(&screen_to_graphic);
    MARKER::Update(g2s);
    // A rectangle collapsed to a point stays one, instead of turning into a 16 by 16 pixel target.
    if (screen_rect.left != screen_rect.right || screen_rect.top != screen_rect.bottom)
        screen_rect = Grown(screen_rect, 8);
    margin = 8;
    screen_box_bounds = DBOX{0, ScreenHeight() / 2, 0, -ScreenHeight() / 2};
    LayoutDots(g2s, {kDotNW, kDotN, kDotNE, kDotW, kDotE, kDotSW, kDotS, kDotSE});
}

void MA_HANDLE::LayoutDots(const MAT4& g2s, std::initializer_list<int> dots) {
    SIZE client{0, 0};
    if (MarkerView* view = View())
        client = view->ClientSize();
    // Measures how long 5 screen pixels are in graphic units by mapping two points around the
    // client centre. At 2 pixels per unit, q is 2.5, which keeps the dots' distance from the box
    // steady when the zoom changes.
    const DPOINT a = screen_to_graphic.Apply(DPOINT{double(client.cx / 2 + 5), double(client.cy / 2)});
    const DPOINT b = screen_to_graphic.Apply(DPOINT{double(client.cx / 2), double(client.cy / 2)});
    q = std::fabs(a.x - b.x);
    const DBOX& box = local_box;
    const DPOINT c = box.Center();
    // Dots sit q outside the box but at least 3q from its centre, so those of a tiny box do not
    // pile up. With q = 2.5, a box from -2 to 2 puts its west dots at min(-4.5, -7.5) = -7.5.
    const double west = std::min(box.left - q, c.x - 3 * q), east = std::max(box.right + q, c.x + 3 * q);
    const double north = std::max(box.top + q, c.y + 3 * q), south = std::min(box.bottom - q, c.y - 3 * q);
    const MAT4 m = local_matrix * g2s;
    for (int dot : dots) {
        DPOINT p;
        switch (dot) {
        case kDotNW: p = {west, north}; break;
        case kDotN: p = {c.x, north}; break;
        case kDotNE: p = {east, north}; break;
        case kDotW: p = {west, c.y}; break;
        case kDotE: p = {east, c.y}; break;
        case kDotSW: p = {west, south}; break;
        case kDotS: p = {c.x, south}; break;
        default: p = {east, south}; break;
        }
        const DPOINT s = m.Apply(p);
        const int x = int(s.x), y = int(s.y);
        // Each row makes a 9 by 9 pixel dot, shifted a little towards an upright box. Rows are
        // picked by the dot constants, so both must keep one order. A point at (100, 50) with the
        // first row gives 98, 48, 107, 57.
        static const int kOffsets[kDotCount][4] = {{-2, -2, 7, 7}, {-4, -3, 5, 6}, {-6, -2, 3, 7}, {-3, -4, 6, 5},
                                                   {-5, -4, 4, 5}, {-2, -6, 7, 3}, {-4, -5, 5, 4}, {-6, -6, 3, 3}};
        const int* o = kOffsets[dot];
        dot_rects[dot] = RECT{x + o[0], y + o[1], x + o[2], y + o[3]};
    }
}

RECT MA_HANDLE::BoundingRect() const {
    RECT r = screen_rect;
    // With the usual margin of 8 the least size is 24. The + 1 rounds the growth up: a width of 11
    // grows by 7 on each side to 25, where rounding down would stop at 23.
    const int least = 3 * margin;
    if (r.right - r.left < least) {
        const int grow = (least - (r.right - r.left) + 1) / 2;
        r.left -= grow, r.right += grow;
    }
    if (r.bottom - r.top < least) {
        const int grow = (least - (r.bottom - r.top) + 1) / 2;
        r.top -= grow, r.bottom += grow;
    }
    // The dot margin is dropped only during a drag whose dots are already erased. The first drag
    // step therefore still clears the dots, and later ones cover just the outline.
    return dots_drawn || !dragging ? Grown(r, margin) : r;
}

// Just the four border strips count, so a rectangle lying wholly inside the box does not
// intersect.
bool MA_HANDLE::Intersects(const RECT& rect) const {
    const RECT b = BoundingRect();
    const RECT strips[4] = {{b.left, b.top, b.right, b.top + margin},
                            {b.left, b.bottom - margin, b.right, b.bottom},
                            {b.left, b.top, b.left + margin, b.bottom},
                            {b.right - margin, b.top, b.right, b.bottom}};
    return std::any_of(std::begin(strips), std::end(strips), [&](const RECT& s) { return Meets(rect, s); });
}

bool MA_HANDLE::IsActive() const {
    if (kind == kHitNone)
        return false;
    // Relies on the order of the hit constants: kHitNone is excluded above, and everything up to
    // kHitW counts as active.
    if (kind <= kHitW)
        return true;
    return kind == kHitInside && (IsShape() || (IsField() && FIELD::HasSelectedLetters(node)));
}

// The 9-pixel dot becomes a 25-pixel target. Targets of close dots overlap, so the order in which
// callers test them decides the hit.
bool MA_HANDLE::DotHit(int dot, POINT point) const { return Contains(Grown(dot_rects[dot], 8), point); }

// Callers use the result as a condition, so kHitNone must stay 0.
int MA_HANDLE::FirstDotHit(POINT point, std::initializer_list<std::pair<int, int>> dots) const {
    for (const auto& [dot, answer] : dots)
        if (DotHit(dot, point))
            return answer;
    return kHitNone;
}

namespace {
// The edge dots in the order they are tested, with their hit kinds.
constexpr std::pair<int, int> kEdgeN{kDotN, kHitN}, kEdgeS{kDotS, kHitS}, kEdgeW{kDotW, kHitW}, kEdgeE{kDotE, kHitE};
}  // namespace

DPOINT MA_HANDLE::ToBoxSpace(POINT point) const {
    MAT4 inverse;
    if (!view_matrix.Inverse(&inverse))
        return {};
    return inverse.Apply(DPOINT{double(point.x), double(point.y)});
}

// Two percent of the vertical extent, used as a distance in box space: an extent of 480 gives 9.6.
double MA_HANDLE::Tolerance() const { return 0.02 * (screen_box_bounds.top - screen_box_bounds.bottom); }

bool MA_HANDLE::StripHit(POINT point, int* result) const {
    const DPOINT p = ToBoxSpace(point);
    const DBOX& b = local_box;
    const double t = Tolerance();
    const bool between_y = p.y <= b.top && p.y >= b.bottom, between_x = p.x >= b.left && p.x <= b.right;
    // The order settles corners. For a box from 0 to 100 both ways and a tolerance of 9.6, (5, 95)
    // is near two edges and gives left. (-5, 105) lies beyond both edges, fails each strip and
    // counts as inside. On a miss `result` is not written.
    if (std::fabs(p.x - b.left) <= t && between_y)
        *result = kHitLeft;
    else if (std::fabs(p.y - b.top) <= t && between_x)
        *result = kHitTop;
    else if (std::fabs(p.x - b.right) <= t && between_y)
        *result = kHitRight;
    else if (std::fabs(p.y - b.bottom) <= t && between_x)
        *result = kHitBottom;
    else if (p.x >= b.left - t && p.x <= b.right + t && p.y >= b.bottom - t && p.y <= b.top + t)
        *result = kHitInside;
    else
        return false;
    return true;
}

// Stores the answer in `kind` as well as returning it; Cursor, IsActive and ComputeDeltas depend
// on this call having run.
int MA_HANDLE::HitTest(POINT point) {
    kind = kHitNone;
    if (!Contains(Grown(BoundingRect(), margin), point))
        return kind;
    // Mode 2 tests the NE dot and the strips, mode 3 just the edge dots, and other modes
    // everything. Dots come before strips because their targets overlap the border, and NE beats
    // all other dots.
    const int m = GetHandleMode();
    if (m != 3 && DotHit(kDotNE, point))
        return kind = kHitNE;
    if (m != 2 && m != 3)
        if (const int corner = FirstDotHit(point, {{kDotNW, kHitNW}, {kDotSW, kHitSW}, {kDotSE, kHitSE}}))
            return kind = corner;
    if (m != 2)
        if (const int edge = FirstDotHit(point, {kEdgeN, kEdgeS, kEdgeW, kEdgeE}))
            return kind = edge;
    int strip = kHitNone;
    if (m != 3 && StripHit(point, &strip))
        return kind = strip;
    return kind;
}

int MA_HANDLE::Cursor(bool alternative) const {
    if (mode == 0 || mode == 1) {
        switch (kind) {
        case kHitLeft: case kHitTop: case kHitBottom: case kHitRight:
            // A border shows the move cursor only for something selected; otherwise it falls
            // through to the default at the end.
            if ((node && node->IsSelected()) || text_selection)
                return kCursorMove;
            break;
        case kHitNW: case kHitSE: return 167;
        case kHitNE: case kHitSW: return 168;
        case kHitN: case kHitS: return 166;
        case kHitE: case kHitW: return 165;
        case kHitInside: return IsField() ? kCursorIBeam : kCursorMove;
        default: break;
        }
    } else if (mode == 3) {
        if (kind == kHitNE)
            return 170;
        if (kind == kHitN || kind == kHitS)
            return 174;
        if (kind == kHitE || kind == kHitW)
            return 173;
    }
    return alternative ? 179 : kCursorArrow;
}

CBrush* MA_HANDLE::DotBrush() const {
    auto* self = const_cast<MA_HANDLE*>(this);
    const int which = text_selection ? 0 : current ? 1 : 2;
    static const COLORREF kColours[3] = {RGB(0, 255, 255), RGB(255, 255, 0), RGB(255, 255, 255)};
    // Brushes are made on first use and owned by the handle, so the returned pointer must not
    // outlive it. Letter selection takes precedence over the current layer in choosing the colour.
    if (!self->_brushes[which])
        self->_brushes[which] = std::make_unique<CBrush>(kColours[which]);
    return self->_brushes[which].get();
}

void MA_HANDLE::DrawDot(CDC* dc, int dot, CBrush* brush) {
    CGdiObject* old_pen = dc->SelectStockObject(BLACK_PEN);
    CBrush* old_brush = dc->SelectObject(brush);
    dc->Ellipse(&dot_rects[dot]);
    // GDI objects must be deselected before they are destroyed, so the device context gets its old
    // brush and pen back.
    dc->SelectObject(old_brush);
    if (old_pen)
        dc->SelectObject(old_pen);
}

void MA_HANDLE::Draw(CDC* dc, const RECT*) {
    // DragTo redraws the marker list while `dragging` is set, and this keeps the dots out of that
    // pass. Coinciding opposite corners mean there is no box to draw.
    if (dragging || (screen_quad[0].x == screen_quad[2].x && screen_quad[0].y == screen_quad[2].y))
        return;
    mode = GetHandleMode();
    DrawOutline(dc);
    DrawDots(dc);
    // Tells BoundingRect that the next erase must take in the dots.
    dots_drawn = 1;
}

void MA_HANDLE::Erase(CDC* dc) {
    MarkerView* view = View();
    if (view && dc) {
        // The outline is drawn on the rectangle's right and bottom edges too: widened as every
        // marker's erase is, so that a drag's earlier outlines leave nothing behind.
        const RECT b = BoundingRect();
        RECT r{b.left - 1, b.top, b.right + 1, b.bottom + 1};
        const RECT frame = view->FrameBufferRect();
        r.left = std::max(r.left, frame.left), r.top = std::max(r.top, frame.top);
        r.right = std::min(r.right, frame.right), r.bottom = std::min(r.bottom, frame.bottom);
        // A rectangle clipped to nothing is skipped, but the drawn flags below are cleared all the
        // same, even without a view or device context.
        if (r.left < r.right && r.top < r.bottom)
            view->RestoreFromFrameBuffer(dc, r);
    }
    drawn = 0;
    // Must follow the BoundingRect call above, which reads this flag to decide whether the dot
    // margin needs erasing.
    dots_drawn = 0;
}

void MA_HANDLE::DrawOutline(CDC* dc) {
    if (!text_selection && !dragging)
        return;
    CPen* old = dc->SelectObject(BaselinePen());
    const POINT outline[5] = {screen_quad[0], screen_quad[1], screen_quad[2], screen_quad[3], screen_quad[0]};
    dc->Polyline(outline, 5);
    dc->SelectObject(old);
}

void MA_HANDLE::DrawDots(CDC* dc) {
    CBrush* brush = DotBrush();
    for (int dot = 0; dot < kDotCount; ++dot)
        DrawDot(dc, dot, brush);
}

void MA_HANDLE::ResetDeltas() {
    dx = dy = 0;
    // Scales are factors on the start values, so 1 means no change where the other deltas use 0.
    sx = sy = 1;
    angle = skew = amount = 0;
}

// Scales about a fixed corner: applies sx and sy to the start parameters, sees where the corner
// lands and moves everything back by the difference. A corner going from (10, 20) to (15, 20)
// gives a shift of (-5, 0). For selected letters ParamsMatrix ignores scale, so the shift is 0.
void MA_HANDLE::AnchorScale(int anchor) {
    std::copy(std::begin(start_params), std::end(start_params), working_params);
    double scaled[18];
    std::copy(std::begin(start_params), std::end(start_params), scaled);
    scaled[kSx] *= sx, scaled[kSy] *= sy;
    const DPOINT before = ParamsMatrix(start_params).Apply(BoxCorner(local_box, anchor));
    const DPOINT after = ParamsMatrix(scaled).Apply(BoxCorner(local_box, anchor));
    std::copy(std::begin(scaled), std::end(scaled), working_params);
    const DPOINT shift = before - after;
    working_params[kOx] += shift.x, working_params[kTx] += shift.x;
    working_params[kOy] += shift.y, working_params[kTy] += shift.y;
}

// Needs `kind` from HitTest and `mode` already set. Both points are absolute and the parameters
// restart from start_params, so a repeated call gives the same result. Modes other than 0, 1 and 3
// leave everything neutral.
void MA_HANDLE::ComputeDeltas(POINT start_point, POINT now_point, bool constrain) {
    ResetDeltas();
    std::copy(std::begin(start_params), std::end(start_params), working_params);
    const DPOINT start = screen_to_graphic.Apply(DPOINT{double(start_point.x), double(start_point.y)});
    const DPOINT now = screen_to_graphic.Apply(DPOINT{double(now_point.x), double(now_point.y)});
    MAT4 inverse_node;
    // A box flattened by its matrix has no inverse; the drag then changes nothing.
    if (!local_matrix.Inverse(&inverse_node))
        return;
    // Measured in the box's own axes, so width and height changes come out right for a rotated or
    // scaled node too.
    const DPOINT a = inverse_node.Apply(start), b = inverse_node.Apply(now);
    const double box_dx = b.x - a.x, box_dy = b.y - a.y;
    const double w0 = local_box.Width(), h0 = local_box.Height();
    const int m = mode;
    auto edge_scale = [&](int which) {
        if (which == kHitN || which == kHitS) {
            // Outward is positive for either edge, and y grows upward. With a height of 200,
            // dragging N up by 50 gives 250 / 200 = 1.25. Zero height keeps scale 1 instead of
            // dividing by zero.
            const double h = std::max(0.0, which == kHitN ? h0 + box_dy : h0 - box_dy);
            sy = h0 != 0 ? std::max(kMinimumScale, R(h / h0)) : 1;
            // The anchor is a corner on the opposite edge: SW for N and E, NW for S, SE for W.
            AnchorScale(which == kHitN ? 0 : 3);
        } else {
            const double w = std::max(0.0, which == kHitE ? w0 + box_dx : w0 - box_dx);
            sx = w0 != 0 ? std::max(kMinimumScale, R(w / w0)) : 1;
            AnchorScale(which == kHitE ? 0 : 1);
        }
    };
    if (m == 0 || m == 1) {
        int k = kind;
        // A layer, or a field without selected letters, is not moved from its inside, though its
        // border strips still move it.
        if (k == kHitInside && !(IsShape() || (IsField() && FIELD::HasSelectedLetters(node))))
            return;
        if (k == kHitRotate) {
            // The pivot is the transform's origin carried to graphic space, where both mouse
            // points already are.
            const DPOINT centre = local_matrix.Apply(DPOINT{start_params[kOx], start_params[kOy]});
            angle = R(centre.AngleTo(start, now));
            working_params[kRz] += angle;
        } else if (k >= kHitNW && k <= kHitSW) {
            double w = (k == kHitNW || k == kHitSW) ? w0 - box_dx : w0 + box_dx;
            double h = (k == kHitNW || k == kHitNE) ? h0 + box_dy : h0 - box_dy;
            // If either side passes its opposite, both drop to 0 and then to the minimum scale. A
            // 100 by 50 box pulled in by 120 ends at 0.01 both ways.
            if (w <= 0 || h <= 0)
                w = h = 0;
            if (constrain && w0 > 0 && h0 > 0) {
                // The smaller ratio wins. A 200 by 100 box dragged to 300 by 110 has ratios 1.5
                // and 1.1, so the width becomes 200 * 110 / 100 = 220 and both scales are 1.1.
                if (w / w0 > h / h0)
                    w = w0 * h / h0;
                else
                    h = h0 * w / w0;
            }
            // A box dragged past its opposite edge keeps a sliver rather than collapsing.
            sx = w0 != 0 ? std::max(kMinimumScale, R(w / w0)) : 1;
            sy = h0 != 0 ? std::max(kMinimumScale, R(h / h0)) : 1;
            // Holds the diagonally opposite corner still.
            const int anchor = k == kHitNE ? 0 : k == kHitNW ? 1 : k == kHitSE ? 3 : 2;
            AnchorScale(anchor);
        } else if (k >= kHitN && k <= kHitW) {
            edge_scale(k);
        } else if ((k >= kHitLeft && k <= kHitRight) || k == kHitInside) {
            MAT4 inverse_text;
            DPOINT from = start, to = now;
            // ParamsMatrix shifts letters before applying text_matrix, so the distance must be in
            // text units. Without an inverse the graphic distance is used.
            if (text_matrix.Inverse(&inverse_text))
                from = inverse_text.Apply(start), to = inverse_text.Apply(now);
            double mx = R(to.x - from.x), my = R(to.y - from.y);
            if (constrain) {
                // Keeps the longer direction: (3, -8) becomes (0, -8). A tie keeps the vertical
                // one.
                if (std::fabs(mx) <= std::fabs(my))
                    mx = 0;
                else
                    my = 0;
            }
            dx = R(mx), dy = R(my);
            // Origin and translation move together here and in AnchorScale; changing one alone
            // would alter the pair's relation.
            working_params[kOx] += dx, working_params[kTx] += dx;
            working_params[kOy] += dy, working_params[kTy] += dy;
        }
    } else if (m == 3) {
        if (kind == kHitNE) {
            const MAT4 matrix = ParamsMatrix(start_params);
            DPOINT corners[4];
            for (int i = 0; i < 4; ++i)
                corners[i] = matrix.Apply(BoxCorner(local_box, i));
            const DPOINT moved = corners[2] + (now - start);
            // The skew is the angle at the SE corner between the original NE corner and the
            // dragged one. All points are in graphic space, so the mouse offset can be added
            // directly.
            skew = R(corners[1].AngleTo(moved, corners[2]));
            working_params[kKxy] += skew;
            const MAT4 skewed = ParamsMatrix(working_params);
            // Skewing can carry the SW corner along, so its drift is taken off again to keep it in
            // place.
            const DPOINT sw = skewed.Apply(BoxCorner(local_box, 0)) - corners[0];
            const ScreenBox& screen = GetScreenBox();
            const double width = screen.right - screen.left, height = screen.Height();
            // A drift as large as the screen in either direction is left uncorrected.
            if (std::fabs(sw.x) < width && std::fabs(sw.y) < height) {
                working_params[kOx] -= sw.x, working_params[kTx] -= sw.x;
                working_params[kOy] -= sw.y, working_params[kTy] -= sw.y;
            }
        } else if (kind >= kHitN && kind <= kHitW) {
            edge_scale(kind);
            // Signs are chosen so that pulling any edge outward is positive. Unlike the scale set
            // beside it, this is a distance in box units with no lower limit.
            amount = kind == kHitN ? R(box_dy) : kind == kHitS ? -R(box_dy) : kind == kHitE ? R(box_dx) : -R(box_dx);
        }
    }
}

void MA_HANDLE::DragTo(MarkerView* view, POINT start, POINT now, bool constrain) {
    ComputeDeltas(start, now, constrain);
    // Without a view the parameters are still updated, but nothing is drawn and `moved` is not
    // set.
    if (!view)
        return;
    std::unique_ptr<CDC> dc = view->MarkerDC();
    // Set before Erase because BoundingRect and Draw behave differently during a drag.
    dragging = 1;
    if (dc)
        Erase(dc.get());
    // The moved outline: the box under the working transform.
    const MAT4 saved_local = local_matrix;
    // Lent to MARKER::Update so that the outline is computed for the new placement. It is put back
    // because ComputeDeltas inverts local_matrix and needs the starting one at the next step.
    local_matrix = ParamsMatrix(working_params);
    MARKER::Update(view->GraphicToScreen());
    local_matrix = saved_local;
    if (list)
        list->InvalidateRect(BoundingRect(), this);
    if (dc) {
        if (list)
            list->Draw(dc.get(), nullptr);
        // Drawn after the other markers so that it lies on top, and before `dragging` is cleared,
        // since DrawOutline otherwise skips a handle without selected letters.
        DrawOutline(dc.get());
    }
    drawn = 1;
    dragging = 0;
    moved = 1;
}

// ---- Kinds ----

void MA_HANDLE_ROTATE::Layout(const MAT4& g2s) {
    // Must run first: the position below uses the fresh q, and the size test reads the new
    // screen_rect.
    MA_HANDLE::Layout(g2s);
    const DBOX& box = local_box;
    const DPOINT c = box.Center();
    // A fifth of the box height, kept within 15 to 30 units: heights of 50, 100 and 200 give 15,
    // 20 and 30.
    const double stalk = std::clamp(0.2 * (box.top - box.bottom), 15.0, 30.0);
    const DPOINT p{c.x, std::max(box.top + q + stalk, c.y + 3 * q + stalk)};
    const DPOINT s = (local_matrix * g2s).Apply(p);
    const int x = int(s.x), y = int(s.y);
    rotate_rect = RECT{x - 4, y - 3, x + 5, y + 6};
    if (screen_rect.left != screen_rect.right) {
        const DPOINT base = (local_matrix * g2s).Apply(DPOINT{c.x, std::max(box.top + q, c.y + 3 * q)});
        // The pixel height from the N dot to the circle's centre plus half the circle, used by
        // BoundingRect to reach above the box.
        stalk_extent = int(std::fabs(base.y - s.y)) + (rotate_rect.bottom - rotate_rect.top) / 2;
    }
}

RECT MA_HANDLE_ROTATE::BoundingRect() const {
    RECT r = MA_HANDLE::BoundingRect();
    r.top -= stalk_extent;
    return r;
}

int MA_HANDLE_ROTATE::HitTest(POINT point) {
    // Tested before the base dots, because the enlarged targets of the circle and the N dot can
    // overlap.
    if (Contains(Grown(rotate_rect, 8), point))
        return kind = kHitRotate;
    return MA_HANDLE::HitTest(point);
}

int MA_HANDLE_ROTATE::Cursor(bool alternative) const {
    if (mode <= 2 && kind == kHitRotate)
        return 177;
    return MA_HANDLE::Cursor(alternative);
}

void MA_HANDLE_ROTATE::Draw(CDC* dc, const RECT* clip) {
    if (dragging)
        return;
    CPen* old = dc->SelectObject(MarkerPen());
    const RECT& n = dot_rects[kDotN];
    // The stalk is drawn first so that the circle and the N dot cover its ends.
    dc->MoveTo((rotate_rect.left + rotate_rect.right) / 2, (rotate_rect.top + rotate_rect.bottom) / 2);
    dc->LineTo((n.left + n.right) / 2, (n.top + n.bottom) / 2);
    dc->SelectObject(old);
    // Created at the first draw and shared by all rotation handles.
    static CBrush green(RGB(0, 255, 0)), white(RGB(255, 255, 255));
    CGdiObject* old_pen = dc->SelectStockObject(BLACK_PEN);
    CBrush* old_brush = dc->SelectObject(current ? &green : &white);
    dc->Ellipse(&rotate_rect);
    dc->SelectObject(old_brush);
    if (old_pen)
        dc->SelectObject(old_pen);
    MA_HANDLE::Draw(dc, clip);
}

void MA_HANDLE_KERN::Layout(const MAT4& g2s) {
    MA_HANDLE::Layout(g2s);
}

int MA_HANDLE_KERN::HitTest(POINT point) {
    kind = kHitNone;
    if (!Contains(Grown(BoundingRect(), margin), point))
        return kind;
    // Unlike the base test, this ignores the global mode and never tries the corner dots.
    if (const int edge = FirstDotHit(point, {kEdgeN, kEdgeS, kEdgeW, kEdgeE}))
        return kind = edge;
    int strip = kHitNone;
    // Any strip counts as inside here; which border was hit is dropped.
    if (StripHit(point, &strip))
        return kind = kHitInside;
    return kind;
}

// Draws exactly the dots that HitTest answers to.
void MA_HANDLE_KERN::DrawDots(CDC* dc) {
    for (int dot : {kDotN, kDotW, kDotE, kDotS})
        DrawDot(dc, dot, DotBrush());
}

void MA_HANDLE_SKEW::Layout(const MAT4& g2s) { MA_HANDLE::Layout(g2s); }

// There is no strip or inside test, so a click elsewhere on the box is a miss.
int MA_HANDLE_SKEW::HitTest(POINT point) { return kind = DotHit(kDotNE, point) ? kHitNE : kHitNone; }

void MA_HANDLE_SKEW::DrawDots(CDC* dc) { DrawDot(dc, kDotNE, DotBrush()); }

void MA_HANDLE_KERN_SKEW::Layout(const MAT4& g2s) { MA_HANDLE::Layout(g2s); }

int MA_HANDLE_KERN_SKEW::HitTest(POINT point) {
    // NE comes first, so the skew dot wins where its target overlaps an edge dot's.
    if (const int dot = FirstDotHit(point, {{kDotNE, kHitNE}, kEdgeN, kEdgeS, kEdgeW, kEdgeE}))
        return kind = dot;
    int strip = kHitNone;
    return kind = StripHit(point, &strip) ? kHitInside : kHitNone;
}

void MA_HANDLE_KERN_SKEW::DrawDots(CDC* dc) {
    for (int dot : {kDotN, kDotNE, kDotW, kDotE, kDotS})
        DrawDot(dc, dot, DotBrush());
}

// Tests the plain screen rectangle, with no dots or tolerance, so every hit is an inside hit.
int MA_HANDLE_INVISIBLE::HitTest(POINT point) { return kind = Contains(screen_rect, point) ? kHitInside : kHitNone; }

int MA_HANDLE_INVISIBLE::Cursor(bool) const {
    if (kind == kHitNone || kind == kHitRotate)
        return kCursorArrow;
    if (IsField())
        return text_selection ? 171 : kCursorIBeam;
    if (node && node->IsSelected())
        return kCursorMove;
    return kCursorArrow;
}

// Picks the handle kind from the node's type, selection and the current mode. A null node, an
// unselected layer or another type gives null. The caller receives a new object that this function
// keeps no hold of.
MA_HANDLE* CreateHandles(DNODE* node) {
    const int m = GetHandleMode();
    MA_HANDLE* handle = nullptr;
    KGEN_DOC* document = node ? node->GetDoc() : nullptr;
    if (auto* field = dynamic_cast<FIELD*>(node)) {
        if (FIELD::HasSelectedLetters(field))
            handle = m == 3 ? static_cast<MA_HANDLE*>(new MA_HANDLE_KERN_SKEW(field))
                            : static_cast<MA_HANDLE*>(new MA_HANDLE_INVISIBLE(field));
        else if (field->IsSelected())
            handle = m == 3 ? static_cast<MA_HANDLE*>(new MA_HANDLE_KERN_SKEW(field))
                            : static_cast<MA_HANDLE*>(new MA_HANDLE_ROTATE(field));
        else
            handle = new MA_HANDLE_INVISIBLE(field);
    } else if (auto* shape = dynamic_cast<SHAPE*>(node)) {
        LOOK* look = shape->GetLook(false);
        const bool picture = look && (look->Flags() & 0x10);
        if (!shape->IsSelected())
            handle = new MA_HANDLE_INVISIBLE(shape);
        else if (picture)
            handle = m == 3 ? static_cast<MA_HANDLE*>(new MA_HANDLE_INVISIBLE(shape)) : new MA_HANDLE(shape);
        else
            handle = m == 3 ? static_cast<MA_HANDLE*>(new MA_HANDLE_SKEW(shape))
                            : static_cast<MA_HANDLE*>(new MA_HANDLE_ROTATE(shape));
    } else if (auto* layer = dynamic_cast<LAYER*>(node); layer && layer->IsSelected()) {
        handle = new MA_HANDLE(layer);
    }
    if (handle) {
        // Set after construction because text_selection is decided in the constructor; a field
        // with selected letters is marked even when it is not itself selected.
        handle->marked = node->IsSelected() || handle->text_selection;
        handle->current = document && document->GetCurrentLayer() == node;
        handle->mode = m;
    }
    return handle;
}

}  // namespace fw::titler
