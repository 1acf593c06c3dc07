/*
 * Overlays such as the cursor, field frames, tab signs and safe-title lines are made, matched,
 * placed and drawn here. A refresh clears every marker's `kept` flag and walks the document, where
 * each node builds or reuses its markers and passes them to MARKER_LIST::Add, which sets the flag
 * again. Markers left unkept are erased from the frame buffer's copy and removed, then the rest
 * are drawn. Stale markers have to go before drawing, since drawing does not look at `kept` and
 * resets the pending area. Nodes and the list both hold references, so a marker can outlive its
 * place in the list.
 */
#include "titler/model/marker.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/gdi.h"
#include "titler/model/handles.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/tablist.h"

namespace fw::titler {

namespace {

bool g_markers_enabled = true;

// Rounds halves away from zero, so shapes on both sides of the origin round alike: 2.5 gives 3 and
// -2.5 gives -3.
int RoundAway(double v) { return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// Right and bottom are exclusive, so two rectangles that merely share an edge do not meet.
bool Meets(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A negative `by` shrinks the rectangle, which MA_FIELD uses to get back from its band to the
// field's own box.
RECT Grown(RECT r, int by) { return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// Letter metrics that the markers use, in the field's units.
double CapHeight(const LETTER* letter) { return letter && letter->GetFont() ? letter->GetFont()->size * 0.7 : 0; }
// Both heights are fixed fractions of the font size, not measured from the font: size 40 gives a
// cap height of 28 and an x height of 20. Without a letter or font they are 0.
double XHeight(const LETTER* letter) { return letter && letter->GetFont() ? letter->GetFont()->size * 0.5 : 0; }

// Where the letter's cell stands: its cursor matrix scaled back from the em to field units,
// since the cells are measured in the field's units.
MAT4 CursorMatrix(LETTER* letter) {
    const FONT* font = letter->GetFont();
    // A size or width of 0 is replaced by 1 here and in the next line, which keeps the scaling
    // below from dividing by zero.
    const double size = font && font->size != 0 ? font->size : 1.0;
    const double width = font && font->width != 0 ? font->width / 100.0 : 1.0;
    // The width is a percentage that narrows x alone: size 40 at width 50 scales x by 1/20 and y
    // by 1/40.
    return MAT4::Scaling(1 / (size * width), 1 / size, 1) * letter->CursorMatrix(false);
}

void Line(CDC* dc, POINT a, POINT b) {
    dc->MoveTo(a);
    dc->LineTo(b);
}

}  // namespace

bool MarkersEnabled() { return g_markers_enabled; }
void SetMarkersEnabled(bool on) { g_markers_enabled = on; }

// One shared object that callers may change. Most settings are read when nodes add their markers,
// so a change shows after the next refresh; the safe margins are read at each draw.
MarkerPreferences& GetMarkerPreferences() {
    static MarkerPreferences preferences;
    return preferences;
}

// The pens here are shared for the whole run and stay owned by these functions, so callers select
// them and put the old pen back, but must not delete them.
CPen* MarkerPen() {
    static CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
    return &pen;
}
CPen* HatchPen() {
    static CPen* pen = [] {
        auto* made = new CPen;
        made->CreateUserStylePen(RGB(255, 255, 255), 1, 3);
        return made;
    }();
    return pen;
}
CPen* BaselinePen() {
    static CPen pen(PS_DOT, 1, RGB(255, 255, 255));
    return &pen;
}
CPen* SafeTitlePen() {
    static CPen pen(PS_DOT, 1, RGB(255, 0, 0));
    return &pen;
}

// ---- MARKER ----

IMPLEMENT_DYNAMIC(MARKER, KOBJ)

MARKER::MARKER(DNODE* marked_node) : node(marked_node) {}
MARKER::~MARKER() = default;

// Null while the marker is in no list, so callers have to check.
MarkerView* MARKER::View() const { return list ? list->View() : nullptr; }

DPOINT MARKER::ToLocal(DPOINT point) const { return local_matrix.Apply(point); }

// Decides whether an old marker can stand in for a new one: same class, same place and same state.
// The node is not compared, nor is anything that follows from the view.
int MARKER::IsEqual(KOBJ* other) {
    auto* marker = dynamic_cast<MARKER*>(other);
    if (!marker || !SameClass(marker))
        return 0;
    if (marker == this)
        return 1;
    return local_box.IsEqual(marker->local_box) && marked == marker->marked && current == marker->current &&
           local_matrix == marker->local_matrix;
}

// Recomputes what depends on the view and must run whenever the view or `local_matrix` changes.
// Returns whether the marker's sides run parallel to the screen's axes.
bool MARKER::Update(const MAT4& view) {
    // Despite its name this box does not include the view; it is in the coordinates that
    // `local_matrix` leads to.
    screen_box = local_box.Transform(local_matrix);
    view_matrix = local_matrix * view;
    const DPOINT corners[4] = {{local_box.left, local_box.bottom},
                               {local_box.right, local_box.bottom},
                               {local_box.right, local_box.top},
                               {local_box.left, local_box.top}};
    // Drawing code relies on this corner order: 0 bottom-left, 1 bottom-right, 2 top-right, 3
    // top-left.
    for (int i = 0; i < 4; ++i) {
        const DPOINT p = view_matrix.Apply(corners[i]);
        screen_quad[i] = POINT{RoundAway(p.x), RoundAway(p.y)};
    }
    screen_rect = RECT{screen_quad[0].x, screen_quad[0].y, screen_quad[0].x, screen_quad[0].y};
    for (const POINT& p : screen_quad) {
        screen_rect.left = std::min(screen_rect.left, p.x), screen_rect.right = std::max(screen_rect.right, p.x);
        screen_rect.top = std::min(screen_rect.top, p.y), screen_rect.bottom = std::max(screen_rect.bottom, p.y);
    }
    const POINT* q = screen_quad;
    // The first half accepts an unturned quad, the second one turned by a quarter. The test uses
    // rounded pixels, so a tilt too small to show still counts as upright.
    upright = (q[0].x == q[3].x && q[1].x == q[2].x && q[0].y == q[1].y && q[2].y == q[3].y) ||
              (q[0].y == q[3].y && q[1].y == q[2].y && q[0].x == q[1].x && q[2].x == q[3].x);
    return upright != 0;
}

bool MARKER::HitTest(const RECT& rect) const { return Meets(rect, screen_rect); }

void MARKER::Erase(CDC* dc) {
    MarkerView* view = View();
    if (view && dc) {
        // Lines may land on the right and bottom coordinates themselves, which a RECT leaves out,
        // so the area is widened before it is restored.
        RECT r{screen_rect.left - 1, screen_rect.top, screen_rect.right + 1, screen_rect.bottom + 1};
        const RECT frame = view->FrameBufferRect();
        // The copy must stay within the frame buffer; a marker wholly outside it restores nothing.
        r.left = std::max(r.left, frame.left), r.top = std::max(r.top, frame.top);
        r.right = std::min(r.right, frame.right), r.bottom = std::min(r.bottom, frame.bottom);
        if (r.left < r.right && r.top < r.bottom)
            view->RestoreFromFrameBuffer(dc, r);
    }
    // Cleared even without a view or a device context, so the marker counts as needing a draw.
    drawn = 0;
}

// Inverts the pixels under the outline, so it shows on any background and the pen's colour does
// not matter. Drawing the same outline again brings the pixels back.
void MARKER::FrameXor(CDC* dc, const RECT*, bool skip) {
    if (skip || !dc)
        return;
    const int mode = dc->SetROP2(R2_NOT);
    CGdiObject* pen = dc->SelectStockObject(BLACK_PEN);
    const RECT& r = screen_rect;
    const POINT outline[5] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1},
                              {r.left, r.top}};
    dc->Polyline(outline, 5);
    // The same device context goes on to the next marker, so pen and drawing mode have to be put
    // back.
    if (pen)
        dc->SelectObject(pen);
    dc->SetROP2(mode);
}

void MARKER::Hatch(CDC* dc, const RECT* clip) {
    RECT r = screen_rect;
    if (clip) {
        r.left = std::max(r.left, clip->left), r.right = std::min(r.right, clip->right);
        r.top = std::max(r.top, clip->top), r.bottom = std::min(r.bottom, clip->bottom);
    }
    if (r.left >= r.right)
        return;
    CPen* old = dc->SelectObject(HatchPen());
    int y = screen_rect.top;
    // Moves to the first multiple of 12 at or below the top, so the hatching of neighbouring
    // letters lines up. 13 goes to 24 and 12 stays; -13 goes to -12, worked out on the positive
    // number because integer division truncates towards zero. Starting from the unclipped top
    // keeps the lines in place under any clip.
    y = y >= 0 ? (y + 11) / 12 * 12 : -((-y) / 12 * 12);
    for (; y < screen_rect.bottom; y += 12)
        if (y >= r.top && y < r.bottom)
            Line(dc, POINT{r.left, y}, POINT{r.right, y});
    dc->SelectObject(old);
}

// ---- Kinds ----

IMPLEMENT_DYNAMIC(MA_QUAD, MARKER)
IMPLEMENT_DYNAMIC(MA_IBEAM, MARKER)
IMPLEMENT_DYNAMIC(MA_NEWLINE, MARKER)
IMPLEMENT_DYNAMIC(MA_MARKED, MARKER)
IMPLEMENT_DYNAMIC(MA_TAB, MARKER)
IMPLEMENT_DYNAMIC(MA_FIELD, MARKER)
IMPLEMENT_DYNAMIC(MA_BASELINE, MARKER)
IMPLEMENT_DYNAMIC(MA_TABLIST, MARKER)
IMPLEMENT_DYNAMIC(MA_SAFE, MARKER)

MA_QUAD::MA_QUAD(LETTER* letter) : MARKER(letter) {
    // Lets MARKER_LIST::Add look for an equal marker from the last refresh and keep that one.
    unique = 1;
    if (!letter)
        return;
    local_box = DBOX{0, CapHeight(letter), letter->glyph_width, 0};
    local_matrix = CursorMatrix(letter);
}

void MA_QUAD::Draw(CDC* dc, const RECT* clip) { FrameXor(dc, clip, false); }

MA_IBEAM::MA_IBEAM(LETTER* letter) : MARKER(letter) {
    unique = 1;
    if (!letter)
        return;
    // A cap height tall in the style's font (the matrix is in its em units).
    const double c = 0.7;
    // Stays in em units, unlike the other letter boxes, because the matrix below is used without
    // scaling back. The bar is a quarter as wide as it is tall.
    local_box = DBOX{-c / 8, c, c / 8, 0};
    local_matrix = letter->CursorMatrix(true);
}

void MA_IBEAM::Draw(CDC* dc, const RECT*) {
    CPen* old = dc->SelectObject(MarkerPen());
    const POINT* q = screen_quad;
    Line(dc, q[0], q[1]);
    Line(dc, q[3], q[2]);
    // The stem joins the middles of the two serifs, so it follows a slanted or turned letter.
    Line(dc, POINT{(q[0].x + q[1].x) / 2, (q[0].y + q[1].y) / 2}, POINT{(q[3].x + q[2].x) / 2, (q[3].y + q[2].y) / 2});
    dc->SelectObject(old);
}

// Moves the cursor at once, without a refresh. `dc` must not be null, as Draw uses it unchecked.
void MA_IBEAM::MoveTo(LETTER* letter, CDC* dc) {
    if (!letter)
        return;
    // Has to come first: it restores the pixels at the old rectangle, which Update then
    // overwrites.
    Erase(dc);
    node = letter;
    local_matrix = letter->CursorMatrix(true);
    if (MarkerView* view = View())
        Update(view->GraphicToScreen());
    Draw(dc, nullptr);
    drawn = 1;
}

MA_NEWLINE::MA_NEWLINE(LETTER* letter) : MARKER(letter) {
    if (!letter)
        return;
    // A line break may have no glyph width; the x height then gives the sign a size.
    const double width = letter->glyph_width > 0 ? letter->glyph_width : XHeight(letter);
    local_box = DBOX{0, XHeight(letter), width, 0};
    local_matrix = CursorMatrix(letter);
    right_to_left = letter->glyph_direction == 2;
    marked = letter->IsSelected();
}

void MA_NEWLINE::Draw(CDC* dc, const RECT* clip) {
    // Corners: 0 bottom-left, 1 bottom-right, 2 top-right, 3 top-left.
    const POINT* q = screen_quad;
    // Weights 2, 5 and 1 put the point three quarters of the way from a to b and one eighth
    // towards c. In an upright box 80 pixels wide and high that is 60 across and 10 up, so the
    // triangle keeps clear of the box's edges.
    auto mix = [](POINT a, POINT b, POINT c) {
        return POINT{(2 * a.x + 5 * b.x + c.x) / 8, (2 * a.y + 5 * b.y + c.y) / 8};
    };
    POINT apex, base1, base2;
    // The tip is in the middle of the side where the line starts: left for left-to-right text,
    // right otherwise.
    if (!right_to_left) {
        apex = POINT{(q[0].x + q[3].x) / 2, (q[0].y + q[3].y) / 2};
        base1 = mix(q[0], q[1], q[2]);
        base2 = mix(q[3], q[2], q[1]);
    } else {
        apex = POINT{(q[1].x + q[2].x) / 2, (q[1].y + q[2].y) / 2};
        base1 = mix(q[1], q[0], q[3]);
        base2 = mix(q[2], q[3], q[0]);
    }
    CPen* old = dc->SelectObject(MarkerPen());
    const POINT triangle[4] = {apex, base1, base2, apex};
    dc->Polyline(triangle, 4);
    dc->SelectObject(old);
    if (marked)
        Hatch(dc, clip);
}

MA_MARKED::MA_MARKED(LETTER* letter) : MARKER(letter) {
    if (!letter)
        return;
    // Reaches a quarter of the cap height below the baseline, 7 units for a cap height of 28.
    // Using the full advance as the width lets the hatching of adjacent letters join up.
    local_box = DBOX{0, CapHeight(letter), letter->advance, -CapHeight(letter) / 4};
    local_matrix = CursorMatrix(letter);
    marked = letter->IsSelected();
}

void MA_MARKED::Draw(CDC* dc, const RECT* clip) {
    if (marked)
        Hatch(dc, clip);
}

MA_TAB::MA_TAB(LETTER* letter) : MARKER(letter) {
    if (!letter)
        return;
    const double x = XHeight(letter);
    const bool rtl = letter->glyph_direction == 2;
    // The sign is a quarter of the x height wide and is placed relative to the tab's end by the
    // offset below. Left to right with an x height of 20, it spans 7 to 2 units before the end.
    local_box = rtl ? DBOX{0.1 * x, x, 0.35 * x, 0} : DBOX{-0.35 * x, x, -0.1 * x, 0};
    // A fixed advance, where set, takes precedence over the letter's own.
    const double end = letter->fixed_advance_x != 0 ? letter->fixed_advance_x : letter->advance;
    local_box.Offset(end, 0);
    local_matrix = CursorMatrix(letter);
    const std::uint16_t code = letter->Code();
    // Codes 5 and 9 are mapped to kinds 1 and 11; any other code serves as the kind directly, and
    // Draw picks the shape from it.
    tab_kind = code == 5 ? 1 : code == 9 ? 11 : code;
    marked = letter->IsSelected();
}

void MA_TAB::Draw(CDC* dc, const RECT* clip) {
    if (marked)
        Hatch(dc, clip);
    CPen* old = dc->SelectObject(MarkerPen());
    const POINT* q = screen_quad;
    Line(dc, q[0], q[1]);
    // Kind 3 is a low box a quarter of the sign's height, with a stem from the top down to its
    // middle.
    if (tab_kind == 3) {
        const POINT quarter_l{q[0].x + (q[3].x - q[0].x) / 4, q[0].y + (q[3].y - q[0].y) / 4};
        const POINT quarter_r{q[1].x + (q[2].x - q[1].x) / 4, q[1].y + (q[2].y - q[1].y) / 4};
        Line(dc, q[0], quarter_l);
        Line(dc, q[1], quarter_r);
        Line(dc, quarter_l, quarter_r);
        Line(dc, POINT{(q[3].x + q[2].x) / 2, (q[3].y + q[2].y) / 2},
             POINT{(quarter_l.x + quarter_r.x) / 2, (quarter_l.y + quarter_r.y) / 2});
    } else {
        Line(dc, q[3], q[2]);
        // The sides tell the other kinds apart: 11 has the start side, 2 the end side and 1 both.
        // A kind outside these gets just the top and bottom lines.
        if (tab_kind == 11 || tab_kind == 1)
            Line(dc, q[0], q[3]);
        if (tab_kind == 2 || tab_kind == 1) {
            const int shift = upright ? 2 : 0;
            Line(dc, POINT{q[1].x - shift, q[1].y}, POINT{q[2].x - shift, q[2].y});
        }
    }
    dc->SelectObject(old);
}

MA_FIELD::MA_FIELD(FIELD* field) : MARKER(field) {
    unique = 1;
    border = 8;
    if (!field)
        return;
    local_box = field->GetBox();
    local_matrix = field->GetGlobalMatrix();
    // Takes a copy of the 18 parameters as they are now. A field without a TFORM leaves `params`
    // untouched.
    if (TFORM* tform = field->GetTform(false))
        for (int i = 0; i < 18; ++i)
            params[i] = tform->Param(i);
}

bool MA_FIELD::Update(const MAT4& view) {
    const bool result = MARKER::Update(view);
    // The base class computes the rectangle afresh from the corners each time, so the growth does
    // not add up over repeated updates.
    screen_rect = Grown(screen_rect, border);
    return result;
}

// A field that is neither selected nor current gets a thin white frame. Otherwise the band between
// the field's box and the grown rectangle is filled with a pattern, one for selected and current
// together, another for just one of the two.
void MA_FIELD::Draw(CDC* dc, const RECT*) {
    const RECT inner = Grown(screen_rect, -border);
    if (!marked && !current) {
        CBrush white(RGB(255, 255, 255));
        RECT r = Grown(inner, 1);
        dc->FrameRect(&r, &white);
        return;
    }
    static const std::uint8_t kChecker[8] = {0x55, 0xAA, 0x55, 0xAA, 0xAA, 0x55, 0xAA, 0x55};
    static const std::uint8_t kStripes[8] = {0x11, 0x22, 0x11, 0x22, 0x88, 0x44, 0x88, 0x44};
    const std::uint8_t* rows = marked && current ? kChecker : kStripes;
    // An 8 x 8 pattern of white on black.
    std::uint32_t pixels[64];
    // Each byte is one row, with its highest bit as the leftmost pixel.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pixels[y * 8 + x] = (rows[y] >> (7 - x)) & 1 ? 0xFFFFFFFFu : 0xFF000000u;
    CBitmap pattern;
    pattern.CreateBitmap(8, 8, 1, 32, pixels);
    CBrush brush;
    brush.CreatePatternBrush(&pattern);
    CRgn outer_region, inner_region, frame;
    outer_region.CreateRectRgnIndirect(&screen_rect);
    inner_region.CreateRectRgnIndirect(&inner);
    // CombineRgn needs a region that already exists as its target, hence the empty one.
    frame.CreateRectRgn(0, 0, 0, 0);
    frame.CombineRgn(&outer_region, &inner_region, RGN_DIFF);
    dc->FillRgn(&frame, &brush);
    // The band follows the bounding rectangle, so a turned field also gets its true outline.
    if (!upright) {
        CPen* old = dc->SelectObject(MarkerPen());
        const POINT outline[5] = {screen_quad[0], screen_quad[1], screen_quad[2], screen_quad[3], screen_quad[0]};
        dc->Polyline(outline, 5);
        dc->SelectObject(old);
    }
}

// For an upright field just the band counts, so points inside the text area do not hit the frame.
// A turned field is hit anywhere in its bounding rectangle.
bool MA_FIELD::HitTest(const RECT& rect) const {
    if (!Meets(rect, screen_rect))
        return false;
    if (!upright)
        return true;
    const RECT& s = screen_rect;
    // With a rectangle of 0 to 100 and a border of 8, the strips cover 0 to 8 and 92 to 100 on
    // each axis; they overlap at the corners, which does no harm.
    const RECT strips[4] = {{s.left, s.top, s.right, s.top + border},
                            {s.left, s.bottom - border, s.right, s.bottom},
                            {s.left, s.top, s.left + border, s.bottom},
                            {s.right - border, s.top, s.right, s.bottom}};
    return std::any_of(std::begin(strips), std::end(strips), [&](const RECT& strip) { return Meets(rect, strip); });
}

MA_BASELINE::MA_BASELINE(FIELD* field) : MARKER(field) {
    unique = 1;
    if (!field)
        return;
    local_box = field->GetBox();
    local_matrix = field->GetGlobalMatrix();
    curve = KOBJ::Dup(field->GetPath());
    marked = field->IsSelected();
}

bool MA_BASELINE::Update(const MAT4& view) {
    const bool result = MARKER::Update(view);
    // The box's outline stands for the curve's own polygon, which the view draws from its box.
    polygon.assign(screen_quad, screen_quad + 4);
    // Repeating the first corner closes the outline, giving five points.
    polygon.push_back(screen_quad[0]);
    return result;
}

void MA_BASELINE::Draw(CDC* dc, const RECT*) {
    // The polygon is filled by Update, so before the first one there may be nothing to draw.
    if (polygon.size() < 2)
        return;
    CPen* old = dc->SelectObject(marked ? MarkerPen() : BaselinePen());
    dc->Polyline(polygon.data(), int(polygon.size()));
    dc->SelectObject(old);
}

MA_TABLIST::MA_TABLIST(FIELD* field) : MARKER(field) {
    unique = 1;
    if (!field)
        return;
    local_box = field->GetBox();
    // Replaces the field's full height with a thin strip that rises from its bottom edge.
    local_box.top = local_box.bottom + ScreenHeight() / 50;
    local_matrix = field->GetGlobalMatrix();
    tablist = KOBJ::Dup(field->GetTablist());
    // Remembers which state of the tab list this ruler shows; comparing it later tells when the
    // ruler is out of date.
    tablist_serial = field->GetTablist() ? field->GetTablist()->Serial() : 0;
}

// Changed tab stops leave the box and matrix as they were, so the serial has to be compared too,
// or the old ruler would be kept.
int MA_TABLIST::IsEqual(KOBJ* other) {
    auto* marker = dynamic_cast<MA_TABLIST*>(other);
    return MARKER::IsEqual(other) && marker && marker->tablist_serial == tablist_serial;
}

void MA_TABLIST::Draw(CDC* dc, const RECT*) {
    auto* list = dynamic_cast<TABLIST*>(tablist.get());
    if (!list || list->GetCount() == 0)
        return;
    // Along the strip's bottom edge (corners 0 and 1), h the strip's height on the screen.
    const POINT a = screen_quad[0], b = screen_quad[1];
    // Measured along the strip's side, so it holds for a turned field as well; at least 2 pixels
    // keep the signs visible when zoomed far out.
    const int h = std::max(2, int(std::hypot(double(screen_quad[3].x - a.x), double(screen_quad[3].y - a.y))));
    CPen* old = dc->SelectObject(MarkerPen());
    for (int i = 0; i < list->GetCount(); ++i) {
        const TABLIST::Stop& stop = list->GetStop(i);
        // Turns a percentage, rounded to tenths, into a fraction: 33.333 becomes 333 / 1000 =
        // 0.333. On a strip from x = 100 to 400 that lands on 199.9, drawn at 200.
        const double f = std::round(stop.position * 10) / 1000;
        const int x = RoundAway(a.x + (b.x - a.x) * f), y = RoundAway(a.y + (b.y - a.y) * f);
        switch (stop.kind) {
        case kTabKindRight:
            Line(dc, POINT{x, y}, POINT{x, y - h});
            Line(dc, POINT{x, y - h}, POINT{x - h / 2, y - h});
            break;
        case kTabKindCenter:
            // Below 4 pixels h / 4 is 0, and both legs fall on the same line.
            Line(dc, POINT{x - h / 4, y}, POINT{x - h / 4, y - h});
            Line(dc, POINT{x + h / 4, y}, POINT{x + h / 4, y - h});
            Line(dc, POINT{x - h / 4, y - h}, POINT{x + h / 4, y - h});
            break;
        case kTabKindDecimal:
            Line(dc, POINT{x, y - h}, POINT{x, y - h / 2});
            Line(dc, POINT{x - h / 4, y - h / 2}, POINT{x + h / 4, y - h / 2});
            Line(dc, POINT{x - h / 4, y - h / 2}, POINT{x - h / 4, y});
            Line(dc, POINT{x + h / 4, y - h / 2}, POINT{x + h / 4, y});
            break;
        default:
            Line(dc, POINT{x, y}, POINT{x, y - h});
            Line(dc, POINT{x, y - h}, POINT{x + h / 2, y - h});
            break;
        }
    }
    dc->SelectObject(old);
}

MA_SAFE::MA_SAFE(DNODE* root) : MARKER(root) {
    unique = 1;
    const ScreenBox& screen = GetScreenBox();
    // Takes in the whole screen; the margins are left to SafeRect, so changing them does not call
    // for a new marker.
    local_box = DBOX{screen.left, screen.top, screen.right, screen.bottom};
    local_matrix = root ? root->GetGlobalMatrix() : MAT4::Identity();
}

// Takes each margin as a percentage of the full width or height. Across -360 to 360, a left margin
// of 10 puts the line at -360 + 72 = -288.
RECT MA_SAFE::SafeRect() const {
    const MarkerPreferences& p = GetMarkerPreferences();
    const DBOX& b = local_box;
    const double w = b.Width(), h = b.Height();
    const DBOX safe{b.left + w * p.safe_left / 100, b.top - h * p.safe_top / 100, b.right - w * p.safe_right / 100,
                    b.bottom + h * p.safe_bottom / 100};
    const DPOINT a = view_matrix.Apply(DPOINT{safe.left, safe.top});
    const DPOINT c = view_matrix.Apply(DPOINT{safe.right, safe.bottom});
    // The view may flip the axes, so the transformed corners are sorted again to make a proper
    // rectangle.
    return RECT{RoundAway(std::min(a.x, c.x)), RoundAway(std::min(a.y, c.y)), RoundAway(std::max(a.x, c.x)),
                RoundAway(std::max(a.y, c.y))};
}

// The four lines run across the whole painted area and do not stop where they cross.
void MA_SAFE::Draw(CDC* dc, const RECT* clip) {
    MarkerView* view = View();
    const RECT paint = clip ? *clip : view ? view->VisibleRect() : screen_rect;
    const RECT safe = SafeRect();
    CPen* old = dc->SelectObject(SafeTitlePen());
    Line(dc, POINT{safe.left, paint.top}, POINT{safe.left, paint.bottom});
    Line(dc, POINT{safe.right, paint.top}, POINT{safe.right, paint.bottom});
    Line(dc, POINT{paint.left, safe.top}, POINT{paint.right, safe.top});
    Line(dc, POINT{paint.left, safe.bottom}, POINT{paint.right, safe.bottom});
    dc->SelectObject(old);
}

// Hits just the lines, each widened to a 2-pixel strip, so the area they enclose stays free for
// other markers.
bool MA_SAFE::HitTest(const RECT& rect) const {
    MarkerView* view = View();
    const RECT visible = view ? view->VisibleRect() : screen_rect;
    const RECT safe = SafeRect();
    const RECT lines[4] = {{safe.left - 1, visible.top, safe.left + 1, visible.bottom},
                           {safe.right - 1, visible.top, safe.right + 1, visible.bottom},
                           {visible.left, safe.top - 1, visible.right, safe.top + 1},
                           {visible.left, safe.bottom - 1, visible.right, safe.bottom + 1}};
    return std::any_of(std::begin(lines), std::end(lines), [&](const RECT& line) { return Meets(rect, line); });
}

// ---- MARKER_LIST ----

MARKER_LIST::MARKER_LIST(MarkerView* view) : _view(view) {}

// Nodes may still hold some of the markers, so each one must lose its pointer to this list before
// the list goes away.
MARKER_LIST::~MARKER_LIST() { Clear(); }

// Returns the marker that is now in the list, which may be an older equal one instead of the
// argument, or null when markers are off. Callers must store the result, not what they passed in.
MARKER* MARKER_LIST::Add(MARKER* marker) {
    if (!g_markers_enabled || !marker)
        return nullptr;
    KPTR<MARKER> keep(marker);
    // A marker that its node reuses needs no new place; it is just claimed for this refresh.
    if (marker->list == this) {
        marker->kept = 1;
        return marker;
    }
    if (marker->unique)
        for (KOBJ* item : _markers) {
            auto* old = static_cast<MARKER*>(item);
            // Unique markers go in at the head and the others at the tail, so the first non-unique
            // one ends the search.
            if (!old->unique)
                break;
            // A marker already claimed in this refresh is passed over, so two equal new markers do
            // not share one old one.
            if (!old->kept && old->IsEqual(marker)) {
                old->kept = 1;
                // Nodes reuse a marker only while its serial is above their own, so the old marker
                // needs a new one to count as up to date.
                KOBJ::AssignSerial(old);
                // Equality covers just the local geometry; the view may have moved since the last
                // update.
                old->Update(_view->GraphicToScreen());
                return old;
            }
        }
    marker->kept = 1;
    marker->list = this;
    marker->Update(_view->GraphicToScreen());
    if (marker->unique)
        _markers.AddHead(marker);
    else
        _markers.AddTail(marker);
    return marker;
}

// Does nothing during playback. Otherwise it claims markers anew and gathers the area of those no
// longer wanted, but neither erases nor draws.
void MARKER_LIST::Refresh() {
    if (_view->IsPlaying())
        return;
    ForEach([](MARKER* marker) { marker->kept = 0; });
    if (KGEN_DOC* document = _view->MarkerDocument())
        for (KNODE* at = document->GetRoot(); at; at = KNODE::NextInOrder(at, false))
            if (auto* node = dynamic_cast<DNODE*>(at))
                node->AddMarkers(this);
    _pending = RECT{};
    ForEach([&](MARKER* marker) {
        // Undrawn markers left nothing on the screen, so they add nothing to the pending area.
        if (marker->drawn && !marker->kept) {
            RECT r = marker->GetScreenRect();
            r.right += 1, r.bottom += 1;
            // Equal left and right sides mean that nothing has been gathered yet, so the first
            // rectangle is taken as it is instead of being joined with the origin.
            if (_pending.left == _pending.right)
                _pending = r;
            else
                _pending = RECT{std::min(_pending.left, r.left), std::min(_pending.top, r.top),
                                std::max(_pending.right, r.right), std::max(_pending.bottom, r.bottom)};
        }
    });
}

void MARKER_LIST::Remove(MARKER* marker) {
    // The pointer is cleared first, because the list may hold the last reference. It also tells
    // the node that its stored marker cannot be reused.
    marker->list = nullptr;
    _markers.Remove(marker);
}

void MARKER_LIST::EraseStale(const RECT*) {
    // Gathered first and removed afterwards, as removing while ForEach runs would change the list
    // under it.
    std::vector<MARKER*> stale;
    ForEach([&](MARKER* marker) {
        if (!marker->kept)
            stale.push_back(marker);
    });
    if (stale.empty())
        return;
    std::unique_ptr<CDC> dc = _view->MarkerDC();
    for (MARKER* marker : stale) {
        // Keeps the marker alive past Remove, which drops the list's reference.
        KPTR<MARKER> keep(marker);
        if (marker->drawn && dc)
            marker->Erase(dc.get());
        Remove(marker);
    }
}

// Asks the view for a device context only when there is work: a marker not drawn yet, one touching
// the pending area or one touching the clip.
void MARKER_LIST::Draw(const RECT* clip) {
    std::unique_ptr<CDC> dc;
    bool needed = false;
    RECT grown{};
    // The margin also catches markers whose lines lie just outside the clip.
    if (clip)
        grown = Grown(*clip, 4);
    ForEach([&](MARKER* marker) {
        if (!marker->drawn || marker->HitTest(_pending) || (clip && marker->HitTest(grown)))
            needed = true;
    });
    if (!needed)
        return;
    dc = _view->MarkerDC();
    if (dc)
        Draw(dc.get(), clip ? &grown : nullptr);
}

// Repaints the whole set, not just the markers that were missing. The safe-title lines come first
// and so lie beneath everything else.
void MARKER_LIST::Draw(CDC* dc, const RECT* clip) {
    const RECT visible = _view->VisibleRect();
    MARKER* safe = nullptr;
    ForEach([&](MARKER* marker) {
        if (!safe && marker->IsSafe())
            safe = marker;
        else
            marker->drawn = 0;
    });
    if (safe) {
        safe->Draw(dc, clip);
        safe->drawn = 1;
    }
    // Handles wait for the second pass so that they end up on top of the other markers.
    for (int pass = 0; pass < 2; ++pass)
        ForEach([&](MARKER* marker) {
            if (marker == safe || marker->drawn || marker->IsHandle() != (pass == 1))
                return;
            // A marker out of sight stays undrawn and is considered again at the next draw.
            // Handles are exempt and drawn wherever their rectangle lies.
            if (!Meets(marker->GetScreenRect(), visible) && !marker->IsHandle())
                return;
            marker->Draw(dc, clip);
            marker->drawn = 1;
        });
    _pending = RECT{};
}

// Flags the markers that touch the area as undrawn, so the next Draw repaints; nothing is painted
// here.
void MARKER_LIST::InvalidateRect(const RECT& rect, MARKER* except) {
    ForEach([&](MARKER* marker) {
        if (marker != except && marker->HitTest(rect))
            marker->drawn = 0;
    });
}

void MARKER_LIST::Clear() {
    while (!_markers.IsEmpty()) {
        auto* marker = static_cast<MARKER*>(_markers.GetHead());
        KPTR<MARKER> keep(marker);
        Remove(marker);
    }
}

// For a changed view: places every marker again but leaves the `drawn` flags and the pixels alone.
void MARKER_LIST::UpdateAll() {
    ForEach([&](MARKER* marker) { marker->Update(_view->GraphicToScreen()); });
}

// Finds the first handle that the current refresh has not claimed, so it gives a result between
// clearing the flags and removing stale markers.
MA_HANDLE* MARKER_LIST::FindHandle() {
    MA_HANDLE* found = nullptr;
    ForEach([&](MARKER* marker) {
        if (!found && marker->IsHandle() && !marker->kept)
            found = static_cast<MA_HANDLE*>(marker);
    });
    return found;
}

MA_HANDLE* MARKER_LIST::FindActiveHandle() {
    MA_HANDLE* found = nullptr;
    ForEach([&](MARKER* marker) {
        if (!found && marker->IsHandle() && marker->kept && marker->marked && marker->current)
            found = static_cast<MA_HANDLE*>(marker);
    });
    return found;
}

// A hit on a handle's grip beats any hit on an interior, and the first such handle is taken. Among
// interiors the lowest layer number wins: where layers 1 and 3 overlap, the handle of layer 1 is
// returned.
MA_HANDLE* MARKER_LIST::FindHandle(POINT point) {
    MA_HANDLE* inside = nullptr;
    int inside_layer = 0;
    MA_HANDLE* found = nullptr;
    ForEach([&](MARKER* marker) {
        if (found || !marker->IsHandle())
            return;
        auto* handle = static_cast<MA_HANDLE*>(marker);
        const int kind = handle->HitTest(point);
        if (kind == kHitNone)
            return;
        if (kind != kHitInside) {
            found = handle;
            return;
        }
        auto* layer = dynamic_cast<LAYER*>(handle->node);
        // A node that is no layer counts as number 0.
        const int number = layer ? GetLayerNumber(layer) : 0;
        if (!inside || number < inside_layer)
            inside = handle, inside_layer = number;
    });
    return found ? found : inside;
}

MA_HANDLE* MARKER_LIST::FindPressedHandle() {
    MA_HANDLE* found = nullptr;
    ForEach([&](MARKER* marker) {
        if (!found && marker->IsHandle() && static_cast<MA_HANDLE*>(marker)->pressed)
            found = static_cast<MA_HANDLE*>(marker);
    });
    return found;
}

MA_IBEAM* MARKER_LIST::FindIBeam() {
    MA_IBEAM* found = nullptr;
    ForEach([&](MARKER* marker) {
        if (!found)
            found = dynamic_cast<MA_IBEAM*>(marker);
    });
    return found;
}

// ---- Which node shows which marker ----

void LETTER::AddMarkers(MARKER_LIST* list) {
    KGEN_DOC* document = GetDoc();
    FIELD* field = GetField();
    const MarkerPreferences& p = GetMarkerPreferences();
    MARKER* marker = nullptr;
    // The marker it shows stays while the letter and its selection are unchanged.
    if (auto* shown = dynamic_cast<MARKER*>(_marker.get());
        shown && shown->list == list && shown->Serial() > Serial() && shown->marked == (IsSelected() ? 1 : 0) &&
        MarkersEnabled() && document && field == document->GetTextField(0)) {
        // Adding it again is still needed, as the refresh would otherwise treat it as stale.
        list->Add(shown);
        return;
    }
    if (document && field && IsBreakChar() && field == document->GetTextField(0) && MarkersEnabled()) {
        if (Code() == 10 && p.hard_return)
            marker = new MA_NEWLINE(this);
        else if (IsSpacer() && p.tab_stops)
            marker = new MA_TAB(this);
        if (marker && !marker->screen_box.IsEmpty()) {
            const DBOX visible = list->View()->VisibleGraphicBox();
            DBOX box = marker->local_box.Transform(marker->local_matrix);
            const bool meets = box.IsEmpty() || visible.IsEmpty() ||
                               !(box.right < visible.left || box.left > visible.right || box.top < visible.bottom ||
                                 box.bottom > visible.top);
            if (!meets) {
                KPTR<MARKER> drop(marker);
                marker = nullptr;
            }
        }
    }
    // Letting go of the old marker here does not take it off the screen; it stays unclaimed in the
    // list until the stale ones are erased.
    if (!marker) {
        _marker = nullptr;
        return;
    }
    // Holds the new marker during Add, so it is released properly if the list turns it down.
    KPTR<MARKER> made(marker);
    _marker = list->Add(marker);
}

void LETTER::RemoveMarkers() {
    _marker = nullptr;
    DNODE::RemoveMarkers();
}

namespace {

// The node's handle again while it still fits the node, else a new one.
void AddHandle(DNODE* node, KPTR<KOBJ>& slot, MARKER_LIST* list) {
    auto* shown = dynamic_cast<MA_HANDLE*>(slot.get());
    KGEN_DOC* document = node->GetDoc();
    // Compared with the shown handle below, so that switching the current layer replaces the
    // handles of both layers involved.
    const int current = document && document->GetCurrentLayer() == node ? 1 : 0;
    if (shown && shown->list == list && shown->Serial() > node->Serial() && !shown->pressed &&
        shown->marked == (node->IsSelected() || shown->text_selection ? 1 : 0) && shown->current == current &&
        shown->mode == GetHandleMode() && !FIELD::HasSelectedLetters(node) && MarkersEnabled()) {
        list->Add(shown);
        return;
    }
    // CreateHandles may also give null, which leaves the node without a handle.
    MA_HANDLE* handle = MarkersEnabled() ? CreateHandles(node) : nullptr;
    if (!handle) {
        slot = nullptr;
        return;
    }
    KPTR<MA_HANDLE> made(handle);
    slot = list->Add(handle);
}

}  // namespace

// The document check guards the steps below, where UpdateFrameMarkers uses the document without
// testing it again.
void FIELD::AddMarkers(MARKER_LIST* list) {
    if (!GetDoc() || !MarkersEnabled()) {
        RemoveMarkers();
        return;
    }
    UpdateMarkers(list);
}

void FIELD::UpdateMarkers(MARKER_LIST* list) {
    UpdateHandles(list);
    UpdateFrameMarkers(list);
    UpdateTabListMarker(list);
    UpdateCursorMarker(list);
    UpdateSelectionExtent();
}

void FIELD::UpdateHandles(MARKER_LIST* list) { AddHandle(this, _handle, list); }

namespace {

// Each field has its own cursor letter, so the document must also name that letter as its cursor
// node.
bool HoldsCursor(FIELD* field) {
    KGEN_DOC* document = field->GetDoc();
    LETTER* cursor = field->GetCursorLetter();
    return document && cursor && cursor->GetField() == field && document->CursorNode() == cursor;
}

}  // namespace

void FIELD::UpdateFrameMarkers(MARKER_LIST* list) {
    KGEN_DOC* document = GetDoc();
    const MarkerPreferences& p = GetMarkerPreferences();
    // Stays true for a field without letters, so an empty field still shows its box when
    // `display_fields` is off.
    bool only_separators = true;
    for (LETTER* letter = FirstLetter(); letter && only_separators; letter = letter->NextLetter())
        only_separators = letter->IsBlank();
    const bool is_current = HoldsCursor(this) || (IsSelected() && document->CurrentNode() == this);
    if (!p.field_box || !(p.display_fields || is_current || only_separators)) {
        _frame_marker = _baseline_marker = nullptr;
        return;
    }
    auto* frame = new MA_FIELD(this);
    // Both flags must be set before Add, because it compares them when looking for an equal frame
    // from the last refresh.
    frame->marked = IsSelected(), frame->current = is_current;
    KPTR<MARKER> made(frame);
    _frame_marker = list->Add(frame);
    // The outline for a path depends on the frame being shown; when the frame is left out above,
    // so is this.
    if (GetPath()) {
        auto* baseline = new MA_BASELINE(this);
        baseline->marked = IsSelected(), baseline->current = is_current;
        KPTR<MARKER> made_baseline(baseline);
        _baseline_marker = list->Add(baseline);
    } else {
        _baseline_marker = nullptr;
    }
}

void FIELD::UpdateTabListMarker(MARKER_LIST* list) {
    auto* tabs = dynamic_cast<TABLIST*>(GetTablist());
    if (!GetMarkerPreferences().tab_stops || !tabs || tabs->GetCount() == 0) {
        _tablist_marker = nullptr;
        return;
    }
    auto* shown = dynamic_cast<MA_TABLIST*>(_tablist_marker.get());
    // Both serials matter: the field's covers a changed box or matrix, the tab list's covers
    // changed stops.
    if (shown && shown->list == list && shown->Serial() > Serial() && shown->tablist_serial == tabs->Serial()) {
        list->Add(shown);
        return;
    }
    auto* ruler = new MA_TABLIST(this);
    KPTR<MARKER> made(ruler);
    _tablist_marker = list->Add(ruler);
}

void FIELD::UpdateCursorMarker(MARKER_LIST* list) {
    KGEN_DOC* document = GetDoc();
    const MarkerPreferences& p = GetMarkerPreferences();
    if (!p.text_cursor || !HoldsCursor(this)) {
        _cursor_marker = nullptr;
        return;
    }
    // The cursor's marker reads the letter's width and matrix in its constructor, so the layout
    // has to be up to date first.
    LayoutIfNeeded();
    LETTER* cursor = GetCursorLetter();
    // A selection forces the I-beam, whatever the preference says.
    MARKER* marker = p.ibeam || document->HasSelection() ? static_cast<MARKER*>(new MA_IBEAM(cursor))
                                                           : static_cast<MARKER*>(new MA_QUAD(cursor));
    marker->current = 1;
    KPTR<MARKER> made(marker);
    _cursor_marker = list->Add(marker);
}

// Without selected letters the shape is left as it was.
void FIELD::UpdateSelectionExtent() {
    if (HasSelectedLetters(this))
        UpdateSelectionShape();
}

// Drops the field's references only; the markers stay in the list, and on the screen, until the
// list removes them.
void FIELD::RemoveMarkers() {
    _frame_marker = _baseline_marker = _cursor_marker = _tablist_marker = nullptr;
    DNODE::RemoveMarkers();
}

void LAYER::AddMarkers(MARKER_LIST* list) { AddHandle(this, _handle, list); }

void ROOT::AddMarkers(MARKER_LIST* list) {
    if (!GetMarkerPreferences().safe_title) {
        _handle = nullptr;
        return;
    }
    // Made anew at each refresh, but as a unique marker it gives way to an equal one already
    // shown. No check for disabled markers is needed, since Add then returns null.
    auto* safe = new MA_SAFE(this);
    KPTR<MARKER> made(safe);
    _handle = list->Add(safe);
}

}  // namespace fw::titler
