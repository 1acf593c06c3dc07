/*
 * Places a colour ramp over text or the whole frame, paints it as a four-corner gradient with an
 * optional highlight band, and hands it to a renderer as a glyph descriptor. ApplyHook works out
 * the quad in world units and keeps it in _quad; PrepareForRenderer turns that into whole pixels,
 * makes a RAMP_GLYPH_DESC and exchanges it for the one the glyph cache gives back. Painting is
 * spread over short calls: StartBuild must come first, then Step runs a small state machine that
 * drives QuadGradientFill and LIGHT_BAND over one shared buffer until the glyph is complete.
 */
#include "titler/render/ramp_fill.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "titler/klang/kerror.h"
#include "titler/klang/utils.h"
#include "titler/model/detail_box.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/model/ramp.h"
#include "titler/model/title_archive.h"
#include "titler/render/fill_glyph.h"
#include "titler/render/light_band.h"
#include "titler/render/pixarr.h"
#include "titler/render/renderer.h"

namespace fw::titler {

// ---- the four-corner gradient ----

namespace {

constexpr int kDitherBits = 2;
constexpr std::int64_t kOne = 65536;

// Channel 0 is the lowest byte: for 0x11223344, c = 0 gives 0x44 and c = 3 gives 0x11.
int Channel(std::uint32_t colour, int c) { return int((colour >> (8 * c)) & 0xFF); }

}  // namespace

// Without a target Step returns 0 at once. _dither goes back to true so that the next Start
// decides it afresh.
void QuadGradientFill::Clear() {
    _target = nullptr;
    _dither = true;
    _noise = nullptr;
    _state = 0;
    _row = 0;
}

// The colours are copied before they are limited, so the caller's array keeps its values. With
// run_to_end false the caller has to go on calling Step.
void QuadGradientFill::Start(FBUF* target, const std::array<POINT, 4>& quad,
                             const std::array<std::uint32_t, 4>& colours, bool run_to_end) {
    Clear();
    _target = target;
    _quad = quad;
    _colours = colours;
    // Dithering needs a buffer narrower than half the noise table, which keeps the wrap in FillRow
    // inside the table; a wider one gets the plain gradient with its colours unchanged.
    if (_dither && target && target->Width() < kRampNoiseCount / 2) {
        // FillRow adds noise of just under 2 levels, so channels are held to 256 - 2 = 254: the
        // brightest sum, 254 + 1.99, still ends as 255 and the noise is not clipped away.
        const int limit = 256 - (1 << (kDitherBits - 1));
        for (auto& colour : _colours) {
            std::uint32_t limited = 0;
            for (int c = 0; c < 4; ++c)
                limited |= std::uint32_t(std::min(Channel(colour, c), limit)) << (8 * c);
            colour = limited;
        }
    } else {
        _dither = false;
    }
    if (run_to_end)
        Run();
}

// Orders the ends of an edge by y, swapping the colours along with them, so that FillRow can
// measure from y0. A channel going from 0 to 255 over 100 rows steps by 255 * 65536 / 100 = 167116
// a row.
void QuadGradientFill::SetUpEdges() {
    for (int i = 0; i < 4; ++i) {
        POINT a = _quad[i], b = _quad[(i + 1) % 4];
        std::uint32_t ca = _colours[i], cb = _colours[(i + 1) % 4];
        if (b.y < a.y)
            std::swap(a, b), std::swap(ca, cb);
        Edge& e = _edges[i];
        e.y0 = a.y, e.y1 = b.y, e.x0 = a.x;
        const double height = double(b.y - a.y);
        // A horizontal edge would divide by zero. Its zero slope is never used, as FillRow tests
        // at half rows and the corners are whole numbers.
        e.dxdy = height > 0 ? (b.x - a.x) / height : 0.0;
        for (int c = 0; c < 4; ++c) {
            e.colour[c] = std::int64_t(Channel(ca, c)) * kOne;
            e.step[c] = height > 0 ? std::int64_t((Channel(cb, c) - Channel(ca, c)) * double(kOne) / height) : 0;
        }
    }
    _noise = RampNoiseBegin();
}

// Finds where the row's centre line crosses the edges, keeps the leftmost and rightmost crossing
// with their colours, and blends from one to the other across the row.
void QuadGradientFill::FillRow(int row) {
    // A centre such as 4.5 never meets a corner, whose y is whole, so a corner shared by two edges
    // is not counted twice.
    const double centre = row + 0.5;
    struct Cross { double x; std::array<std::int64_t, 4> colour; };
    Cross left{}, right{};
    int count = 0;
    for (const Edge& e : _edges) {
        if (centre < e.y0 || centre > e.y1)
            continue;
        const double t = centre - e.y0;
        Cross cross{e.x0 + e.dxdy * t, {}};
        for (int c = 0; c < 4; ++c)
            cross.colour[c] = e.colour[c] + std::int64_t(e.step[c] * t);
        if (count == 0) {
            left = right = cross;
        } else if (cross.x < left.x) {
            left = cross;
        } else if (cross.x > right.x) {
            right = cross;
        }
        ++count;
    }
    if (count < 2)
        return;
    const int width = _target->Width();
    // Goes round the table ahead of a row that might run past its end: with 20 entries left and a
    // width of 50, the row starts 30 entries in.
    if (_dither && _noise + width > RampNoiseEnd())
        _noise = RampNoiseBegin() + (_noise + width - RampNoiseEnd());
    std::array<std::int64_t, 4> step{}, acc{};
    const double span = right.x - left.x;
    const double fraction = left.x - std::floor(left.x);
    for (int c = 0; c < 4; ++c) {
        // Coinciding ends give a flat span.
        step[c] = span > 0 ? std::int64_t((right.colour[c] - left.colour[c]) / span) : 0;
        // The first pixel lies at floor(left.x), up to a pixel before the crossing, so the colour
        // is taken back by the same part of a step: for left.x = 10.25, a quarter of a step.
        acc[c] = std::min<std::int64_t>(left.colour[c] - std::int64_t(fraction * step[c]), 255 * kOne);
    }
    const int first = int(std::floor(left.x));
    const int last = int(std::lround(right.x));
    std::uint32_t* pixels = _target->Row(row);
    for (int x = 0; x < width; ++x) {
        if (x < first || x > last) {
            pixels[x] = 0;
            continue;
        }
        const std::int64_t noise = _dither ? std::int64_t(std::uint16_t(*_noise)) << 1 : 0;
        std::uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            // A channel that is below zero stays at 0 instead of being lifted by the noise; the
            // clamp keeps a sum above 255 from spilling into the next channel's byte.
            const std::int64_t value = acc[c] < 0 ? 0 : (acc[c] + noise) >> 16;
            out |= std::uint32_t(std::clamp<std::int64_t>(value, 0, 255)) << (8 * c);
            acc[c] += step[c];
        }
        pixels[x] = out;
        if (_dither && ++_noise >= RampNoiseEnd())
            _noise = RampNoiseBegin();
    }
}

// Does one piece of work a call: the edges, then a row at a time, then a call that only notes the
// end, and last one that clears and returns 0. A buffer of 100 rows takes 102 calls that return 1.
int QuadGradientFill::Step() {
    if (!_target)
        return 0;
    switch (_state) {
    case 0:
        SetUpEdges();
        _state = 1;
        _row = 0;
        return 1;
    case 1:
        if (_row >= _target->Height()) {
            _state = 2;
            return 1;
        }
        FillRow(_row++);
        return 1;
    default:
        Clear();
        return 0;
    }
}

void QuadGradientFill::Run() {
    while (Step()) {
    }
}

// ---- the ramp's fill glyph ----

KOBJ_IMPLEMENT_REGISTRATION(RAMP_GLYPH_DESC, "rmpg")
IMPLEMENT_SERIAL(RAMP_GLYPH_DESC, GLYPH_DESC, 4)

struct RAMP_GLYPH_DESC::Builder {
    QuadGradientFill filler;
    LIGHT_BAND band;
    KPTR<FBUF> buffer;
    // 0 measures and allocates, 1 paints the gradient, 2 decides on the highlight, 3 paints it, 4
    // stores the pixels, 5 is finished.
    int state = 0;
};

RAMP_GLYPH_DESC::RAMP_GLYPH_DESC() : GLYPH_DESC(&registration) {}
RAMP_GLYPH_DESC::RAMP_GLYPH_DESC(GLYPH_OWNER* owner, const std::array<POINT, 4>& q, POINT o, const SizeBox& size)
    : GLYPH_DESC(&registration, owner, size, 2), quad(q), origin(o) {}
RAMP_GLYPH_DESC::~RAMP_GLYPH_DESC() = default;

// Null when the owner is not a RAMP; Step then makes an empty glyph.
RAMP* RAMP_GLYPH_DESC::GetRamp() const { return dynamic_cast<RAMP*>(owner_object.get()); }

// The origin is left out, so equal shapes at different places can count as the same.
// PrepareForRenderer therefore sets the origin on whichever descriptor it ends up using.
bool RAMP_GLYPH_DESC::IsSame(GLYPH_DESC* other) {
    auto* o = dynamic_cast<RAMP_GLYPH_DESC*>(other);
    if (!o || !GLYPH_DESC::IsSame(other))
        return false;
    for (int i = 0; i < 4; ++i)
        if (quad[i].x != o->quad[i].x || quad[i].y != o->quad[i].y)
            return false;
    return true;
}

// The corners follow the base class's data. The origin is not stored, as it is set again whenever
// the ramp is prepared.
void RAMP_GLYPH_DESC::Serialize(CArchive& ar) {
    const WORD schema = SerializeSchema(ar, this, 4);
    GLYPH_DESC::Serialize(ar);
    for (POINT& p : quad) {
        if (ar.IsStoring()) {
            ar << LONG(p.x) << LONG(p.y);
        } else {
            LONG x = 0, y = 0;
            ar >> x >> y;
            p = POINT{x, y};
        }
    }
    if (ar.IsStoring())
        return;
    // Values that are no longer kept must still be read, or whatever follows in the archive would
    // be read from the wrong place. Schema 2 has both the four LONGs and the double, schema 3 only
    // the double.
    if (schema <= 2) {
        LONG dropped[4];
        for (LONG& v : dropped)
            ar >> v;
    }
    if (schema == 2 || schema == 3) {
        double dropped = 0;
        ar >> dropped;
    }
    // The base class has already read its part by now, so the glyph and its file reference can be
    // dropped here; the ramp then has to be built anew.
    if (schema <= 2) {
        DropGlyph();
        path.clear();
        file_offset = 0;
    }
}

namespace {

double Distance(POINT a, POINT b) { return std::hypot(double(a.x - b.x), double(a.y - b.y)); }

}  // namespace

// Step fails unless both the glyph and the builder made here are present.
void RAMP_GLYPH_DESC::StartBuild() {
    SetGlyph(KPTR<GLYPH>(new GLYPH).get());
    _builder = std::make_unique<Builder>();
}

void RAMP_GLYPH_DESC::EndBuild() { _builder.reset(); }

// Returns 0 only on failure. 1 means either finished or out of time, so the caller has to come
// back until the glyph is there. The deadline is checked after each piece of work, so even a slow
// call moves the build on.
int RAMP_GLYPH_DESC::Step(bool no_time_limit) {
    if (HasGlyph())
        return 1;
    if (!_builder || !glyph) {
        failed = 1;
        EndBuild();
        return 0;
    }
    RAMP* ramp = GetRamp();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    Builder& b = *_builder;
    while (b.state != 5) {
        if (b.state == 0) {
            LONG left = quad[0].x, right = quad[0].x, top = quad[0].y, bottom = quad[0].y;
            for (const POINT& p : quad) {
                left = std::min(left, p.x), right = std::max(right, p.x);
                top = std::min(top, p.y), bottom = std::max(bottom, p.y);
            }
            const int w = int(right - left), h = int(bottom - top);
            // An empty quad or a missing ramp is no failure: it gives a complete glyph with a 0 x
            // 0 pixel array.
            if (w <= 0 || h <= 0 || !ramp) {
                glyph->AddPixelArray(KPTR<PIXARR>(new PIXARR(kPixarrColour, 0, 0, size_box)).get());
                b.state = 5;
                break;
            }
            const SizeBox frame = OutputFrame();
            // Limits the buffer before it is allocated: for a frame of 720 x 480 the largest ramp
            // is 1440 x 960. Recording in high resolution lifts the limit.
            if (!HighResolutionRecording() && (w > 2 * frame.width || h > 2 * frame.height)) {
                ShowStatusString("The colour ramp is too large to draw");
                failed = 1;
                EndBuild();
                return 0;
            }
            b.buffer = new FBUF(w, h);
            b.filler.Start(b.buffer.get(), quad, ramp->CornerColours(), false);
            b.state = 1;
        } else if (b.state == 1) {
            if (!b.filler.Step())
                b.state = 2;
        } else if (b.state == 2) {
            // Storing the pixels comes next unless a band is started below; a thickness of zero or
            // less counts as no highlight.
            b.state = 4;
            if (ramp->hilight_enabled && ramp->hilight_thickness > 0) {
                // Offsets and thickness are percentages of the quad's own sides. With a left side
                // of 200 pixels, a is 200.5 and a thickness of 10 gives a band of 20.05.
                const double a = Distance(quad[0], quad[3]) + 0.5, across = Distance(quad[2], quad[3]) + 0.5;
                LONG left = quad[0].x, right = quad[0].x, top = quad[0].y, bottom = quad[0].y;
                for (const POINT& p : quad) {
                    left = std::min(left, p.x), right = std::max(right, p.x);
                    top = std::min(top, p.y), bottom = std::max(bottom, p.y);
                }
                const DPOINT centre{double((left + right) / 2) + across * ramp->hilight_hoffset * 0.01,
                                    double((top + bottom) / 2) + a * ramp->hilight_voffset * 0.01};
                const std::uint32_t colour = ramp->hilight_color ? ramp->hilight_color->Packed() : 0xFFFFFFFFu;
                b.band.Start(b.buffer.get(), size_box.PixelRatio(), quad, centre, ramp->hilight_direction,
                             a * ramp->hilight_thickness * 0.01, colour, false);
                b.state = 3;
            }
        } else if (b.state == 3) {
            if (!b.band.Step())
                b.state = 4;
        } else if (b.state == 4) {
            glyph->AddPixelArray(PIXARR::FromFbuf(*b.buffer, &size_box).get());
            b.state = 5;
        }
        if (!no_time_limit && std::chrono::steady_clock::now() >= deadline)
            break;
    }
    // The pixel array has been added by now, so the size can be brought up to date. The builder is
    // not needed any more.
    if (b.state == 5) {
        glyph->complete = 1;
        glyph->UpdateSize();
        EndBuild();
    }
    return 1;
}

// ---- placing a ramp and making its fill for a renderer ----

namespace {

// The node's box for the detail, grown a little, as a quad in frame units, corners bottom-left,
// bottom-right, top-right, top-left.
bool NodeQuad(DNODE* node, DETAIL* detail, RampQuad* out) {
    DetailBox placed;
    if (!placed.Compute(node, detail, DetailBox::kPlain))
        return false;
    DBOX& box = placed.box;
    // The margin is added before the node's transform is applied, so it scales and turns with the
    // node.
    constexpr double kInflate = 0.015;
    box.left -= kInflate, box.right += kInflate, box.top += kInflate, box.bottom -= kInflate;
    const DPOINT corners[4] = {{box.left, box.bottom}, {box.right, box.bottom}, {box.right, box.top},
                               {box.left, box.top}};
    for (int i = 0; i < 4; ++i) {
        const DPOINT p = placed.transform.Apply(corners[i]);
        (*out)[i] = RampPoint{p.x, p.y};
    }
    return true;
}

// Turns a point about the origin by the angle with cosine c and sine s; passing -s turns it back.
RampPoint Turn(const RampPoint& p, double c, double s) { return {p.x * c - p.y * s, p.x * s + p.y * c}; }

// A bounding box along a tilted baseline. Add turns points back to level and widens the box there;
// Quad turns the corners of the box forward again. At 90 degrees (c = 0, s = 1) the point (0, 5)
// is taken in as (5, 0) and comes out as (0, 5).
struct Aligned {
    double c = 1, s = 0;
    double left = 0, bottom = 0, right = 0, top = 0;
    // Lets the first point set all four sides; otherwise the initial zeros would pull the box out
    // to the origin.
    bool empty = true;

    void Add(const RampQuad& quad) {
        for (const RampPoint& p : quad) {
            const RampPoint q = Turn(p, c, -s);
            if (empty) {
                left = right = q.x, bottom = top = q.y, empty = false;
            } else {
                left = std::min(left, q.x), right = std::max(right, q.x);
                bottom = std::min(bottom, q.y), top = std::max(top, q.y);
            }
        }
    }
    RampQuad Quad() const {
        return {Turn({left, bottom}, c, s), Turn({right, bottom}, c, s), Turn({right, top}, c, s),
                Turn({left, top}, c, s)};
    }
};

// Takes over only the direction of the bottom edge. The box is still empty, so the quad itself has
// to be passed to Add as well.
Aligned AlignedTo(const RampQuad& first) {
    Aligned a;
    const double angle = std::atan2(first[1].y - first[0].y, first[1].x - first[0].x);
    a.c = std::cos(angle), a.s = std::sin(angle);
    return a;
}

// Points on the border count as inside, so the stretch carries the corners past it.
bool InsideFrame(const RampPoint& p) {
    const ScreenBox& frame = GetScreenBox();
    return p.x >= frame.left && p.x <= frame.right && p.y >= frame.bottom && p.y <= frame.top;
}

// Moves the two left corners left, then the two right corners right, by a tenth of the top edge
// until neither lies inside the frame box. A quad without a top edge is left alone.
void StretchAcrossFrame(RampQuad& quad) {
    const double dx = (quad[2].x - quad[3].x) * 0.1, dy = (quad[2].y - quad[3].y) * 0.1;
    if (std::hypot(dx, dy) <= 1e-9)
        return;
    const ScreenBox& frame = GetScreenBox();
    const double reach = std::hypot(frame.right - frame.left, frame.top - frame.bottom);
    // Allows enough steps to cover twice the frame's diagonal, and at most a million when the step
    // is tiny. A diagonal of 10 and a step of 0.5 allow 42.
    const int limit = int(std::min(1e6, 2 * reach / std::hypot(dx, dy) + 2));
    for (int i = 0; i < limit && (InsideFrame(quad[0]) || InsideFrame(quad[3])); ++i)
        quad[0].x -= dx, quad[0].y -= dy, quad[3].x -= dx, quad[3].y -= dy;
    for (int i = 0; i < limit && (InsideFrame(quad[1]) || InsideFrame(quad[2])); ++i)
        quad[1].x += dx, quad[1].y += dy, quad[2].x += dx, quad[2].y += dy;
}

// Scales in percent about the middle, with half of the change on each side. An hscale of 150 gives
// h = 0.25, so a quad 4 wide gains 1 at each end and becomes 6 wide; 100 changes nothing.
void ScaleQuad(RampQuad& q, double hscale, double vscale) {
    const double h = (hscale - 100) * 0.005;
    const RampPoint across{q[2].x - q[3].x, q[2].y - q[3].y};
    q[0].x -= h * across.x, q[0].y -= h * across.y, q[3].x -= h * across.x, q[3].y -= h * across.y;
    q[1].x += h * across.x, q[1].y += h * across.y, q[2].x += h * across.x, q[2].y += h * across.y;
    const double v = (vscale - 100) * 0.005;
    // Both right corners have moved by the same amount, so the horizontal scaling does not disturb
    // this edge.
    const RampPoint up{q[2].x - q[1].x, q[2].y - q[1].y};
    q[0].x -= v * up.x, q[0].y -= v * up.y, q[1].x -= v * up.x, q[1].y -= v * up.y;
    q[2].x += v * up.x, q[2].y += v * up.y, q[3].x += v * up.x, q[3].y += v * up.y;
}

}  // namespace

// Letters, words and rows get one box around their nodes, tilted like the first node that has a
// box; other groups get the whole frame. A null node leaves the ramp as it was.
void RAMP::ApplyHook(DNODE* node, DETAIL* detail) {
    if (!node)
        return;
    KGEN_DOC* document = node->GetDoc();
    const Span span = GroupSpan(node, detail, Group());
    const int group = span.group;
    // Laid again only when one of its nodes moved, or on another frame.
    const ScreenBox& frame = GetScreenBox();
    const DBOX frame_box{frame.left, frame.top, frame.right, frame.bottom};
    const bool same_frame = frame_box.left == _placed_frame.left && frame_box.top == _placed_frame.top &&
                            frame_box.right == _placed_frame.right && frame_box.bottom == _placed_frame.bottom;
    if (span.newest == PlacementStamp() && same_frame)
        return;
    // Recorded before the nodes are measured, so a group without a box is not measured again until
    // its stamp or the frame changes.
    SetPlacementStamp(span.newest);
    _placed_frame = frame_box;
    RampQuad quad{};
    if (group == kGroupLetter || group == kGroupWord || group == kGroupRow) {
        Aligned aligned;
        bool have_first = false;
        ForEachNode(span, [&](DNODE* n) {
            RampQuad q;
            if (NodeQuad(n, detail, &q)) {
                if (!have_first)
                    aligned = AlignedTo(q), have_first = true;
                aligned.Add(q);
            }
        });
        if (aligned.empty)
            return;
        quad = aligned.Quad();
        if (group == kGroupRow)
            StretchAcrossFrame(quad);
        // A shadow's ramp follows the shadow: moved with a drop shadow, stretched over the
        // length of a deep one.
        bool drop = false;
        const DPOINT move = ShadowDisplacement(node, detail, &drop);
        if (move.x != 0 || move.y != 0) {
            RampQuad moved = quad;
            for (RampPoint& p : moved)
                p.x += move.x, p.y += move.y;
            if (drop) {
                quad = moved;
            } else {
                // AlignedTo passes on only the angle, so both quads are added; the result spans
                // the text's box and its displaced copy.
                Aligned both = AlignedTo(quad);
                both.Add(quad);
                both.Add(moved);
                quad = both.Quad();
            }
        }
    } else {
        quad = {RampPoint{frame.left, frame.bottom}, RampPoint{frame.right, frame.bottom},
                RampPoint{frame.right, frame.top}, RampPoint{frame.left, frame.top}};
    }
    // Comes last, so that the scaling also acts on a quad that was stretched or moved with its
    // shadow.
    ScaleQuad(quad, hscale, vscale);
    if (quad != _quad) {
        _quad = quad;
        if (document)
            document->InvalidateBox(node->GetScreenBox());
    }
}

// The descriptor returned may have no pixels yet; it is then on the renderer's prepare list. Null
// means that the object is no renderer, the cache gave nothing, or the build has failed before.
KOBJ* RAMP::PrepareForRenderer(KOBJ* object) {
    auto* renderer = dynamic_cast<KGEN_RENDERER*>(object);
    if (!renderer)
        return nullptr;
    std::array<POINT, 4> points{};
    const MAT4& view = renderer->Transform();
    LONG left = 0, top = 0, right = 0, bottom = 0;
    for (int i = 0; i < 4; ++i) {
        const DPOINT p = view.Apply(DPOINT{_quad[i].x, _quad[i].y});
        points[i] = POINT{LONG(std::lround(p.x)), LONG(std::lround(p.y))};
        if (i == 0) {
            left = right = points[i].x, top = bottom = points[i].y;
        } else {
            left = std::min(left, points[i].x), right = std::max(right, points[i].x);
            top = std::min(top, points[i].y), bottom = std::max(bottom, points[i].y);
        }
    }
    // Corners are rounded first and shifted afterwards: 10.4 and 110.6 become 10 and 111, then 0
    // and 101. Ramps of the same pixel shape thus get equal quads wherever they lie.
    for (POINT& p : points)
        p.x -= left, p.y -= top;
    ValueGlyphOwner owner(this);
    KPTR<GLYPH_DESC> made = new RAMP_GLYPH_DESC(&owner, points, POINT{left, top}, renderer->FrameSize());
    _fill = made.get();
    if (made->HasGlyph())
        return made.get();
    GLYPH_DESC* use = GetGlyphCache().Acquire(made.get());
    if (!use)
        return nullptr;
    // The descriptor from the cache may have been made for another place, so it is given the
    // present one.
    if (auto* ramp_desc = dynamic_cast<RAMP_GLYPH_DESC*>(use))
        ramp_desc->origin = POINT{left, top};
    _fill = use;
    if (use->HasGlyph())
        return use;
    if (use->failed)
        return nullptr;
    renderer->AddToPrepareList(use);
    return use;
}

}  // namespace fw::titler
