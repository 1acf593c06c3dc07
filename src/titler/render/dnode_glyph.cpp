/*
 * Builds a glyph's pixel arrays from its outline and its look, one detail at a time, in short
 * slices so that the caller can do other work in between. A descriptor holds the transform and the
 * builder; StartBuild must come first, then Step is called until the builder reaches state 5 or
 * fails. For each detail the builder makes a shell (state 1), filters it to samples (2), softens
 * them (3) and hands over the array (4). Shells work at four sub-samples a pixel, and some outlive
 * their detail, since edges and shadows are made from the shells before them.
 */
#include "titler/render/dnode_glyph.h"

#include <algorithm>
#include <cmath>

#include "platform/text/char_class.h"
#include "titler/klang/kerror.h"
#include "titler/klang/strings.h"
#include "titler/klang/utils.h"
#include "titler/model/dnode.h"
#include "titler/model/font.h"
#include "titler/model/geometry/coverage_blur.h"
#include "titler/model/look.h"
#include "titler/model/title_archive.h"
#include "titler/render/fbuf.h"
#include "titler/render/picture_transform.h"
#include "titler/render/pixarr.h"
#include "titler/render/polydata.h"
#include "titler/render/typeface.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(DNODE_GLYPH_DESC, "dngd")
IMPLEMENT_DYNAMIC(DNODE_GLYPH_DESC, GLYPH_DESC)
KOBJ_IMPLEMENT_REGISTRATION(LTR_GLYPH_DESC, "ltgd")
IMPLEMENT_SERIAL(LTR_GLYPH_DESC, DNODE_GLYPH_DESC, 2)
KOBJ_IMPLEMENT_REGISTRATION(SHAPE_GLYPH_DESC, "shgd")
IMPLEMENT_SERIAL(SHAPE_GLYPH_DESC, DNODE_GLYPH_DESC, 1)

namespace {

// The clock is read between units of work, not inside them, so a long unit can overrun this slice.
constexpr auto kSlice = std::chrono::milliseconds(50);
// Tells StoreDetailShell which of the _last_ shells a finished detail updates; edges and shadows
// count as the face class.
enum : int { kClassFace = 0, kClassUnderline = 1, kClassFrame = 2 };

// Snaps values within a hair of a whole number to it, so that ceil() of a product of sines and
// cosines does not gain a sub-sample from rounding noise.
double Snapped(double v) {
    // Without this a product such as 3.0000000000004 would be rounded up to 4 by ceil(), and the
    // cosine of 90 degrees, which is not quite zero in floating point, would move a shadow by one
    // sub-sample.
    const double r = std::round(v);
    return std::fabs(v - r) < 1e-9 ? r : v;
}

// A node whose metrics are the builder's, for the underline and frame outlines of the look.
class MetricsNode : public DNODE {
public:
    // Keeps a reference to the builder, so a node must not outlive it; the two callers use it as a
    // local while they build one polygon.
    explicit MetricsNode(DNODE_RENDER& builder) : _b(builder) {}
    double GetAdvance() const override { return _b.Width(); }
    double GetUnderlineThickness() const override { return _b.Metric(4); }
    double GetUnderlinePosition() const override { return _b.Metric(5); }
    double GetDescent() const override { return _b.Metric(2); }
    double GetCapHeight() const override { return _b.Metric(3); }
    double GetAscent() const override { return _b.Metric(1); }

private:
    DNODE_RENDER& _b;
};

// Turns a detail's polygon into an outline, taking the polygon's own offset off every point so
// that the outline is placed relative to the glyph's origin.
KPTR<POLYDATA> PolygonOf(const DetailPolygon& p) {
    KPTR<POLYDATA> outline = new POLYDATA(static_cast<int>(p.points.size()));
    for (const auto& point : p.points)
        outline->AppendPoint(point.kind, point.x - p.offset_x, point.y - p.offset_y);
    return outline;
}

}  // namespace

// ---- descriptors ----

DNODE_GLYPH_DESC::DNODE_GLYPH_DESC(KREGISTRATION* reg, GLYPH_OWNER* owner, const MAT4& m, const SizeBox& size,
                                   int mode)
    : GLYPH_DESC(reg, owner, size, mode), transform(m) {}
DNODE_GLYPH_DESC::DNODE_GLYPH_DESC(KREGISTRATION* reg) : GLYPH_DESC(reg) {}
// The builder points back at this descriptor, so it is released before the members it reads.
DNODE_GLYPH_DESC::~DNODE_GLYPH_DESC() { _builder.reset(); }

// Compares element by element with a tolerance, so that rounding does not make a new glyph:
// 1.000004 matches 1, 1.00002 does not. Two transforms that both match a third need not match each
// other.
bool DNODE_GLYPH_DESC::SameTransform(const DNODE_GLYPH_DESC& other) const {
    for (int i = 0; i < 16; ++i)
        if (std::fabs(transform[i] - other.transform[i]) > 0.00001)
            return false;
    return true;
}

void DNODE_GLYPH_DESC::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    GLYPH_DESC::Serialize(ar);
    // Twice, in the compact form with its masks of zeros and ones; the second copy is the one kept.
    MAT4 first = transform;
    // Both copies must pass through the archive in this order, or whatever follows them is read
    // from the wrong place.
    first.Serialize(ar);
    transform.Serialize(ar);
}

// Gives the descriptor a new, still incomplete glyph for the builder to add its arrays to. The
// builder marks it complete only after the last detail.
void DNODE_GLYPH_DESC::StartBuild() {
    SetGlyph(KPTR<GLYPH>(new GLYPH).get());
    _builder = CreateBuilder();
}

// Returns 0 only on failure. A result of 1 means either that the time ran out or that the work is
// done; the builder's state tells which, and at state 5 the builder is let go. A step with no
// builder counts as a failure, so StartBuild has to come first.
int DNODE_GLYPH_DESC::Step(bool no_time_limit) {
    if (HasGlyph())
        return 1;
    if (_builder) {
        const int result = _builder->Step(no_time_limit);
        if (result) {
            if (_builder && _builder->State() == 5)
                EndBuild();
            return result;
        }
    }
    failed = 1;
    EndBuild();
    return 0;
}

void DNODE_GLYPH_DESC::EndBuild() { _builder.reset(); }

LTR_GLYPH_DESC::LTR_GLYPH_DESC() : DNODE_GLYPH_DESC(&registration) {}

LTR_GLYPH_DESC::LTR_GLYPH_DESC(GLYPH_OWNER* owner, std::uint16_t c, std::uint16_t g, const MAT4& m,
                               const SizeBox& size, int mode)
    : DNODE_GLYPH_DESC(&registration, owner, m, size, mode), char_code(c), glyph_code(g) {}

FONT* LTR_GLYPH_DESC::GetFont() const { return dynamic_cast<FONT*>(owner_object.get()); }

bool LTR_GLYPH_DESC::IsSame(GLYPH_DESC* other) {
    auto* o = dynamic_cast<LTR_GLYPH_DESC*>(other);
    return o && GLYPH_DESC::IsSame(other) && o->char_code == char_code && o->glyph_code == glyph_code &&
           SameTransform(*o);
}

// Writes schema 2: the base's fields, the two codes as 16-bit values, then the font. Loading
// accepts schema 1 as well and makes the loaded font the owner.
void LTR_GLYPH_DESC::Serialize(CArchive& ar) {
    const WORD schema = SerializeSchema(ar, this, 2);
    DNODE_GLYPH_DESC::Serialize(ar);
    // Schema 1 has a string and a 32-bit value between the base's fields and the codes. They are
    // read only to move the archive on to the character code.
    if (!ar.IsStoring() && schema == 1) {
        std::string dropped;
        ArchiveString(dropped, ar);
        LONG ignored = 0;
        ar >> ignored;
    }
    if (ar.IsStoring()) {
        ar << WORD(char_code) << WORD(glyph_code);
        KPTR<FONT> font = GetFont();
        SerializeFontPtr(font, ar);
        return;
    }
    WORD c = 0, g = 0;
    ar >> c >> g;
    char_code = c, glyph_code = g;
    KPTR<FONT> font;
    SerializeFontPtr(font, ar);
    if (font) {
        owner_object = font.get();
        // If the typeface cannot be found here, or another stands in for it, the loaded path and
        // offset are dropped, so that they are not used with a face they do not belong to.
        KPTR<TYPEFACE> face = TYPEFACE::Find(font->typeface, font->bold, font->italic);
        if (!face || face->substituted)
            path.clear(), file_offset = 0;
    }
}

SHAPE_GLYPH_DESC::SHAPE_GLYPH_DESC() : DNODE_GLYPH_DESC(&registration) {}
SHAPE_GLYPH_DESC::SHAPE_GLYPH_DESC(GLYPH_OWNER* owner, const MAT4& m, const SizeBox& size, int mode, ShapeSource s)
    : DNODE_GLYPH_DESC(&registration, owner, m, size, mode), source(std::move(s)) {}

SHAPE* SHAPE_GLYPH_DESC::GetShape() const { return dynamic_cast<SHAPE*>(owner_object.get()); }

// The class, the base's own test and the transform decide; the outline, look and metrics in source
// are not compared here.
bool SHAPE_GLYPH_DESC::IsSame(GLYPH_DESC* other) {
    auto* o = dynamic_cast<SHAPE_GLYPH_DESC*>(other);
    return o && GLYPH_DESC::IsSame(other) && SameTransform(*o);
}

// Only the base's fields are archived. The shape's source is not, so it has to be supplied again
// before a loaded descriptor can be built from it.
void SHAPE_GLYPH_DESC::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    DNODE_GLYPH_DESC::Serialize(ar);
}

// ---- the letter's and the shape's builders ----

namespace {

class LetterRender : public DNODE_RENDER {
public:
    explicit LetterRender(LTR_GLYPH_DESC* d) : DNODE_RENDER(d), _d(d) {}

    FONT* GetFont() override { return _d->GetFont(); }
    // Keeps the typeface between calls and looks it up again when the font's typeface name no
    // longer matches. The returned pointer is kept alive by _face, so it holds only until the next
    // lookup replaces it.
    TYPEFACE* GetTypeface() override {
        FONT* font = GetFont();
        if (!font)
            return nullptr;
        if (!_face || _face->name != font->typeface)
            _face = TYPEFACE::Find(font->typeface, font->bold != 0, font->italic != 0);
        return _face.get();
    }
    TFCHAR* GetCharacter() override {
        TYPEFACE* face = GetTypeface();
        if (!face)
            return nullptr;
        // Small capitals change only lower-case letters; capitals, digits and the rest are fetched
        // in their normal form even when the font has small_cap set.
        const bool small = GetFont()->small_cap && IsLowerCase(_d->char_code);
        return face->GetCharacter(_d->glyph_code, small);
    }
    LOOK* GetLook() override { return GetFont() ? GetFont()->look.get() : nullptr; }
    std::uint16_t GetCharCode() override { return _d->char_code; }
    POLYDATA* GetOutline() override {
        TFCHAR* character = GetCharacter();
        return character ? character->outline.get() : nullptr;
    }
    bool IsPicture() override {
        TFCHAR* character = GetCharacter();
        return character && character->picture;
    }
    int FilterQuality() override { return GetFont() ? int(GetFont()->filter) : int(kFilterMedium); }
    int FilterType() override { return GetFont() ? int(GetFont()->filtertype) : int(kFilterGaussWide); }
    int FilterWidth() override { return GetFont() ? GetFont()->filterscale : 60; }
    // Values are in typeface units, 2048 to the em, which the builder's constructor scales back to
    // one. Index 5 and any index outside 0 to 4 give the underline position. With no typeface the
    // base's defaults are used.
    double Metric(int index) override {
        TYPEFACE* face = GetTypeface();
        if (!face)
            return DNODE_RENDER::Metric(index);
        switch (index) {
        case 0: return 2048;
        case 1: return face->ascent;
        // Small capitals do not reach below the baseline, so frames and underlines that ask for
        // the descent get zero.
        case 2: return GetFont()->small_cap ? 0 : face->descent;
        case 3: return face->cap_height;
        case 4: return face->underline_size;
        default: return face->underline_position;
        }
    }
    double Width() override {
        TFCHAR* character = GetCharacter();
        return character ? character->advance : 0;
    }

private:
    static bool IsLowerCase(std::uint16_t c) { return text::IsLower(char32_t(c)); }
    LTR_GLYPH_DESC* _d;
    KPTR<TYPEFACE> _face;
};

class ShapeRender : public DNODE_RENDER {
public:
    explicit ShapeRender(SHAPE_GLYPH_DESC* d) : DNODE_RENDER(d), _d(d) {}
    LOOK* GetLook() override { return _d->source.look.get(); }
    POLYDATA* GetOutline() override { return _d->source.outline.get(); }
    // An index outside 0 to 5 is clamped to the nearest metric and not refused.
    double Metric(int index) override { return _d->source.metric[std::clamp(index, 0, 5)]; }
    double Width() override { return _d->source.width; }

private:
    SHAPE_GLYPH_DESC* _d;
};

}  // namespace

std::unique_ptr<DNODE_RENDER> LTR_GLYPH_DESC::CreateBuilder() { return std::make_unique<LetterRender>(this); }
std::unique_ptr<DNODE_RENDER> SHAPE_GLYPH_DESC::CreateBuilder() { return std::make_unique<ShapeRender>(this); }

// ---- DNODE_RENDER ----

DNODE_RENDER::DNODE_RENDER(DNODE_GLYPH_DESC* d) : _descriptor(d) {
    // Outline points come in 2048 units to the em, so they are brought to one unit before the
    // descriptor's transform takes them to pixels.
    _transform = MAT4::Scaling(1.0 / 2048, 1.0 / 2048, 1) * d->transform;
    const MAT4& m = d->transform;
    const double sx = std::hypot(m[0], m[1]), sy = std::hypot(m[4], m[5]);
    // The smaller of the two scales is the measure for all sizes, distances and blurs given in
    // percent, with the horizontal one corrected for the pixel's shape. For a transform scaling by
    // 100 across and 120 down at a ratio of 1.1, it is min(110, 120) = 110.
    _pixels_per_unit = std::min(sx * PixelRatio(), sy);
}


double DNODE_RENDER::Metric(int index) {
    static constexpr double kDefaults[6] = {1, 1, 0, 1, 0.1, -0.1};
    return kDefaults[std::clamp(index, 0, 5)];
}

// An unset size box counts as having square pixels, so that the divisions by this ratio elsewhere
// stay defined.
double DNODE_RENDER::PixelRatio() const {
    const SizeBox& s = _descriptor->size_box;
    return s.width ? s.PixelRatio() : 1.0;
}

// Entering a state also resets what that state works on: state 2 drops the old samples so that
// FilterStep makes a new bitmap, and state 3 starts the blur again from its first direction and
// index. Setting _state directly skips this.
void DNODE_RENDER::SetState(int state) {
    if (state > 5)
        throw GLYPH_EXCEPTION("glyph: invalid state");
    if (state == 2) {
        _bitmap = SampleBitmap{};
        _bitmap_made = false;
    }
    if (state == 3)
        _soften_direction = 1, _soften_index = 0;
    _state = state;
}

void DNODE_RENDER::ReleaseAll() {
    _base = _underline = _frame = _accumulated = _detail_shell = nullptr;
    _last_face = _last_underline = _last_frame = nullptr;
    for (auto& s : _pass_shells)
        s = nullptr;
    _bitmap = SampleBitmap{};
    _bitmap_made = false;
    _picture_job.reset();
    _picture_ready = nullptr;
}

// Runs units until state 5 or the end of the slice. It returns 1 in both cases and 0 when a glyph
// exception stopped the build, in which case the glyph is not marked complete. Any other exception
// is passed on, after the working shells and samples are released.
int DNODE_RENDER::Step(bool no_time_limit) {
    _deadline = std::chrono::steady_clock::now() + kSlice;
    try {
        while (_state != 5) {
            if (!no_time_limit && std::chrono::steady_clock::now() >= _deadline)
                return 1;
            NextUnit();
        }
        if (GLYPH* glyph = _descriptor->Glyph())
            glyph->complete = 1;
        ReleaseAll();
        return 1;
    } catch (const GLYPH_EXCEPTION& error) {
        _state = 5;
        ReleaseAll();
        ShowStatusString(error.Message());
        return 0;
    } catch (...) {
        _state = 5;
        ReleaseAll();
        throw;
    }
}

// A detail that draws nothing still adds an array of no size, so the arrays stay in the order of
// the look's details.
void DNODE_RENDER::AppendEmpty() {
    KPTR<PIXARR> empty = new PIXARR(kPixarrCoverage, 0, 0, _descriptor->size_box);
    empty->pass = std::uint8_t(_pass);
    _descriptor->AddPixelArray(empty.get());
}

// Drops what belongs to one detail. The base, accumulated and _last_ shells are kept, as later
// details may import them. _pass must go back to 0, or the next detail would take its shell from
// the bevel passes.
void DNODE_RENDER::NextDetail() {
    ++_detail_index;
    LOOK* look = GetLook();
    _detail_shell = nullptr;
    for (auto& s : _pass_shells)
        s = nullptr;
    _bitmap = SampleBitmap{};
    _bitmap_made = false;
    _pass = 0;
    _state = look && _detail_index < look->GetDetailCount() ? 1 : 5;
}

// Does one piece of work for the current detail and returns, so that Step can look at the clock.
// When a piece is not finished the state is left alone, and the next call goes on with it.
void DNODE_RENDER::NextUnit() {
    LOOK* look = GetLook();
    if (!look || look->GetDetailCount() == 0 || _detail_index >= look->GetDetailCount()) {
        SetState(5);
        return;
    }
    DETAIL* detail = look->GetDetail(_detail_index);
    auto* face = dynamic_cast<FACE*>(detail);
    auto* edge = dynamic_cast<EDGE*>(detail);
    auto* shadow = dynamic_cast<SHADOW*>(detail);
    auto* frame = dynamic_cast<FRAME*>(detail);
    auto* underline = dynamic_cast<UNDERLINE*>(detail);
    if (!face && !edge && !shadow && !frame && !underline)
        throw GLYPH_EXCEPTION("glyph: invalid detail type");
    // The blur is a percentage of the pixels per unit: a blur of 20 at 50 pixels per unit gives a
    // radius of 10 pixels.
    const double radius = std::fabs(detail->blur * 0.01 * _pixels_per_unit);

    if (_state == 1) {
        KPTR<XSHELL> built;
        int detail_class = kClassFace;
        if (face) {
            if (!GetOutline() || detail->IsHidden()) {
                AppendEmpty();
                return NextDetail();
            }
            // Needed for a picture character too: a later edge or shadow falls back on this shell,
            // because the picture itself leaves none behind.
            BuildBaseShell();
            if (IsPicture()) {
                // The picture is the face: no shell of its own is filtered or softened.
                PreparePictureGlyph();
                SetState(4);
                return;
            }
            built = _base;
        } else if (underline || frame) {
            const bool spaces = underline ? underline->spaces : frame->spaces;
            // A space (code 32) gets an underline or a frame only when the detail asks for spaces
            // to be covered.
            if (detail->IsHidden() || (GetCharCode() == 32 && !spaces)) {
                AppendEmpty();
                return NextDetail();
            }
            if (underline) {
                BuildUnderlineShell(*detail);
                built = _underline, detail_class = kClassUnderline;
            } else {
                BuildFrameShell(*detail);
                built = _frame, detail_class = kClassFrame;
            }
        } else {
            // The shell to work from is chosen by the detail's import value. There is none when
            // the glyph has no outline and no earlier detail left a shell.
            XSHELL* source = detail->IsHidden() ? nullptr : SelectSourceShell(detail->import);
            if (!source) {
                AppendEmpty();
                return NextDetail();
            }
            if (edge) {
                built = BuildEdgeShell(*source, edge->type, edge->size, edge->shape);
            } else {
                if (shadow->type == 1)
                    built = BuildDropShadowShell(*source, shadow->direction, shadow->distance);
                else if (shadow->type == 2)
                    built = BuildExtrudedShadowShell(*source, shadow->direction, shadow->distance);
                else
                    throw GLYPH_EXCEPTION("DNODE_RENDER: invalid shadow type");
            }
        }
        _detail_shell = built;
        // Has to come before the next detail starts, since NextDetail clears _detail_shell and
        // only the stored shells can be imported later.
        StoreDetailShell(built.get(), detail->export_mode, detail_class);
        SetState(2);
        return;
    }
    // Pass 0 is a plain detail. When bevel shells were made, _pass is 1 to 3 and picks one of
    // them, and the detail's own shell is not drawn.
    XSHELL* shell = _pass == 0 ? _detail_shell.get() : _pass_shells[_pass - 1].get();
    if (_state == 2 && face && IsPicture())
        throw GLYPH_EXCEPTION("glyph: gl_face: we should never get here!");
    if (_state == 2) {
        if (!shell) {
            AppendEmpty();
            return NextDetail();
        }
        if (FilterStep(*shell, radius))
            SetState(3);
        return;
    }
    if (_state == 3) {
        if (SoftenStep(radius))
            SetState(4);
        return;
    }
    if (_state == 4 && face && IsPicture()) {
        // A null picture means that more bands are still to be made; the state stays 4 and the
        // next call makes the next band.
        KPTR<PIXARR> picture = FinishPictureGlyph();
        if (!picture)
            return;
        _descriptor->AddPixelArray(picture.get());
        return NextDetail();
    }
    if (_state == 4) {
        KPTR<PIXARR> coverage = MakeCoveragePixarr();
        coverage->pass = std::uint8_t(_pass);
        _descriptor->AddPixelArray(coverage.get());
        // A beveled detail goes back to state 2 for its second and third pass, so it gives three
        // arrays numbered 1, 2 and 3. A plain one, at pass 0, is finished here.
        if (_pass != 0 && _pass < 3) {
            ++_pass;
            SetState(2);
            return;
        }
        return NextDetail();
    }
    if (face)
        throw GLYPH_EXCEPTION("glyph: gl_face: invalid state");
    if (underline)
        throw GLYPH_EXCEPTION("glyph: Underline: invalid state");
    if (frame)
        throw GLYPH_EXCEPTION("DNODE_RENDER: Frame: invalid state");
    if (edge)
        throw GLYPH_EXCEPTION("DNODE_RENDER: Edge: invalid state");
    throw GLYPH_EXCEPTION("DNODE_RENDER: Shadow: invalid state");
}

// ---- picture characters ----

// Renders a picture through a matrix into a destination of a given size, a band of rows a step.
class PictureGlyphJob {
public:
    // The destination is cleared at the start and stays with the job until the last band is copied
    // in. Width and height must be above zero, which the caller checks.
    PictureGlyphJob(const PIXARR& picture, const MAT4& placed, int width, int height)
        : _source(picture), _placed(placed), _destination(new FBUF(width, height)) {
        _destination->Fill(0);
    }

    // True once every row is made; false for a matrix that cannot be inverted.
    bool Step(bool* failed) {
        const int top = _next_row, bottom = std::min(_destination->Height(), top + kBandRows);
        FBUF band(_destination->Width(), bottom - top);
        band.Fill(0);
        MAT4 shifted = _placed;
        // Moves the picture up by the rows already made, so that row 0 of the band is row `top` of
        // the destination: the second step renders rows 32 to 63 with 32 taken off the vertical
        // offset.
        shifted[13] -= top;
        if (!RenderThroughMatrix(_source, shifted, band, 1)) {
            *failed = true;
            return true;
        }
        for (int y = top; y < bottom; ++y)
            std::copy(band.Row(y - top), band.Row(y - top) + band.Width(), _destination->Row(y));
        _next_row = bottom;
        return _next_row >= _destination->Height();
    }
    FBUF& Destination() { return *_destination; }

private:
    static constexpr int kBandRows = 32;
    FBUF _source;
    MAT4 _placed;
    KPTR<FBUF> _destination;
    int _next_row = 0;
};

// Defined here, where PictureGlyphJob is a complete type, because destroying the pointer to the
// job needs its definition.
DNODE_RENDER::~DNODE_RENDER() = default;

// Works out the picture's matrix, size and origin, and leaves either a ready array or a job for
// FinishPictureGlyph. With no picture it leaves neither, and the result is then an empty array.
void DNODE_RENDER::PreparePictureGlyph() {
    _picture_job.reset();
    _picture_ready = nullptr;
    TFCHAR* character = GetCharacter();
    PIXARR* picture = character ? character->picture.get() : nullptr;
    if (!picture)
        return;
    const SizeBox& frame = _descriptor->size_box;
    const double W = frame.width, H = frame.height, A = frame.aspect;
    TYPEFACE* face = GetTypeface();
    // A typeface that gives no unit lets the picture's frame height stand for one em.
    const double unit = face && face->picture_unit > 0 ? face->picture_unit : 1.0;
    // Takes picture pixels to em units; the minus sign is there because rows run downwards while
    // em units run upwards. With a unit of 1 and a frame 500 rows high, 500 rows make one em.
    double sx = A / (unit * W), sy = -1 / (unit * H);
    const SizeBox& own = picture->frame;
    // A picture made for another frame size is scaled to cover the same share of this one. If the
    // aspects differ too, one axis is reduced so that the picture keeps its proportions: a 4:3
    // picture in a 16:9 frame has sx multiplied by 0.75.
    if (!own.IsEmpty() && !(own == frame)) {
        sx *= W / own.width;
        sy *= H / own.height;
        if (std::fabs(own.aspect - A) > 0.000001) {
            if (own.aspect < A)
                sx *= own.aspect / A;
            else
                sy *= A / own.aspect;
        }
    }
    const MAT4 m = MAT4::Scaling(sx, sy, 1) * _descriptor->transform;
    // The picture comes out unchanged, so a duplicate is taken and no resampling is done.
    if (m.IsIdentityWithin(0.0001)) {
        _picture_ready = static_cast<PIXARR*>(picture->Duplicate());
        return;
    }
    // The picture's rectangle through the matrix, with room for a turned edge.
    const double xs[2] = {0, double(picture->width)}, ys[2] = {0, double(picture->height)};
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (double x : xs)
        for (double y : ys) {
            const double tx = x * m[0] + y * m[4] + m[12], ty = x * m[1] + y * m[5] + m[13];
            left = std::min(left, tx), right = std::max(right, tx);
            top = std::min(top, ty), bottom = std::max(bottom, ty);
        }
    // A rotated or slanted picture gets two more pixels on each side. For a left of 10.2 and a
    // right of 20.5 the corner is 10 - 2 = 8 and the width 21 - 8 + 2 = 15.
    const int grow = std::fabs(m[1]) > 1e-9 || std::fabs(m[4]) > 1e-9 ? 2 : 0;
    const double corner_x = std::floor(left) - grow, corner_y = std::floor(top) - grow;
    const int width = static_cast<int>(std::ceil(right) - corner_x) + grow;
    const int height = static_cast<int>(std::ceil(bottom) - corner_y) + grow;
    // Outside high-resolution recording a glyph may be at most twice the frame in each direction,
    // for example 3840 pixels wide in a frame of 1920. The exception ends the whole glyph, not
    // just this detail.
    if (!HighResolutionRecording()) {
        if (width > 2 * frame.width)
            throw GLYPH_EXCEPTION("Unable to render: glyph is too wide");
        if (height > 2 * frame.height)
            throw GLYPH_EXCEPTION("Unable to render: glyph is too high");
    }
    MAT4 placed = m;
    // Puts the corner of the bounding rectangle at pixel 0, 0 of the destination. The origin below
    // goes through the same moved matrix, so the glyph keeps its place on the baseline.
    placed[12] -= corner_x;
    placed[13] -= corner_y;
    _picture_origin_x = static_cast<std::int32_t>(picture->x_origin * m[0] + picture->y_origin * m[4] + placed[12] + 0.5);
    _picture_origin_y = static_cast<std::int32_t>(picture->x_origin * m[1] + picture->y_origin * m[5] + placed[13] + 0.5);
    if (width <= 0 || height <= 0) {
        _picture_ready = new PIXARR(kPixarrColour, 0, 0, frame);
        return;
    }
    _picture_job = std::make_unique<PictureGlyphJob>(*picture, placed, width, height);
}

// Returns null while rows remain. Otherwise it gives the picture once and lets go of the job or
// the ready array; a matrix that cannot be inverted gives an empty array.
KPTR<PIXARR> DNODE_RENDER::FinishPictureGlyph() {
    if (_picture_ready) {
        KPTR<PIXARR> ready = _picture_ready;
        _picture_ready = nullptr;
        return ready;
    }
    if (!_picture_job)
        return new PIXARR(kPixarrColour, 0, 0, _descriptor->size_box);
    bool failed = false;
    if (!_picture_job->Step(&failed))
        return nullptr;
    KPTR<PIXARR> made = failed ? KPTR<PIXARR>(new PIXARR(kPixarrColour, 0, 0, _descriptor->size_box))
                               : PIXARR::FromFbuf(_picture_job->Destination(), &_descriptor->size_box);
    if (!failed)
        made->x_origin = _picture_origin_x, made->y_origin = _picture_origin_y;
    _picture_job.reset();
    return made;
}

// Made once per glyph and shared by all details that need it. The non-zero fill joins overlapping
// contours, so that the edges built from the shell do not follow lines inside the letter. It stays
// null when there is no outline.
void DNODE_RENDER::BuildBaseShell() {
    if (_base)
        return;
    POLYDATA* outline = GetOutline();
    if (!outline)
        return;
    DPOINT reference{0, 0};
    _base = XSHELL::FromOutline(*outline, &reference, 4, _transform);
    _base->FillNonZero();
}

void DNODE_RENDER::BuildUnderlineShell(const DETAIL& detail) {
    MetricsNode node(*this);
    const auto& u = static_cast<const UNDERLINE&>(detail);
    KPTR<POLYDATA> outline = PolygonOf(u.BuildPolygon(node));
    DPOINT reference{0, 0};
    // A polygon with no area gives a shell of one empty row, so the steps that follow still have a
    // shell to work on.
    if (outline->IsDegenerate()) {
        _underline = new XSHELL(1);
    } else {
        _underline = XSHELL::FromOutline(*outline, &reference, 4, _transform);
    }
    _underline->underline = 1;
    _underline->low_softness = detail.blur < 20 ? 1 : 0;
}

void DNODE_RENDER::BuildFrameShell(const DETAIL& detail) {
    MetricsNode node(*this);
    const auto& f = static_cast<const FRAME&>(detail);
    KPTR<POLYDATA> outline = PolygonOf(f.BuildPolygon(node));
    DPOINT reference{0, 0};
    if (outline->IsDegenerate())
        _frame = new XSHELL(1);
    else
        _frame = XSHELL::FromOutline(*outline, &reference, 4, _transform);
    _frame->frame = 1;
    _frame->low_softness = detail.blur < 20 ? 1 : 0;
}

// Import 0 is the accumulated shell, 1 the base, 2 the latest underline and 3 the latest frame.
// When the wanted one does not exist yet, or the value is another, the base shell is used and
// built if need be.
XSHELL* DNODE_RENDER::SelectSourceShell(int selector) {
    XSHELL* chosen = nullptr;
    switch (selector) {
    case 0: chosen = _accumulated.get(); break;
    case 1: chosen = _base.get(); break;
    case 2: chosen = _last_underline ? _last_underline.get() : _underline.get(); break;
    case 3: chosen = _last_frame ? _last_frame.get() : _frame.get(); break;
    default: break;
    }
    if (!chosen) {
        BuildBaseShell();
        chosen = _base.get();
    }
    return chosen;
}

namespace {

struct Radii { int h, g; std::vector<int> w; };

// Gives the disc's reach in sub-samples: h rows up and down, g columns to each side, and in w the
// half width at each distance from the middle row. For size 5 at 10 pixels per unit and square
// pixels, r is 0.05 * 10 * 4 = 2, and shape 1 gives w = 2, 1, 0. Other shapes use g for every row,
// which makes a rectangle.
Radii DiscRadii(double size, double scale, double p, int shape) {
    const double r = std::fabs(size * 0.01 * scale * 4);
    Radii radii;
    radii.h = static_cast<int>(std::ceil(Snapped(r)));
    radii.g = static_cast<int>(std::ceil(Snapped(r / p)));
    radii.w.assign(std::size_t(radii.h) + 1, radii.g);
    if (shape == 1) {
        int x = 0;
        // Goes from the outermost row to the middle. The half width can only grow on the way, so x
        // carries on from the row before.
        for (int k = radii.h; k >= 0; --k) {
            const double v = k / p;
            while (x <= radii.g && std::sqrt(v * v + double(x + 1) * (x + 1)) <= radii.g)
                ++x;
            // Rounding up can put the outermost row beyond the disc. With r = 2.1 and a pixel
            // ratio of 0.5, h is 3 and g is 5, but row 3 lies 6 columns away, so it is marked -1.
            if (std::sqrt(v * v + double(x) * x) > radii.g)
                radii.w[k] = -1;
            else
                radii.w[k] = x;
        }
    }
    return radii;
}

}  // namespace

// Grows the shell by the disc. The result has h more rows above and below and g more columns on
// each side, and its origin moves by the same amounts, so the shape stays in place.
KPTR<XSHELL> DNODE_RENDER::Dilate(const XSHELL& source, double size, int shape) {
    const Radii r = DiscRadii(size, _pixels_per_unit, PixelRatio(), shape);
    KPTR<XSHELL> out = new XSHELL(source.Rows() + 2 * r.h);
    out->box = RECT{0, 0, source.box.right + 2 * r.g, source.Rows() + 2 * r.h};
    out->origin = POINT{source.origin.x + r.g, source.origin.y + r.h};
    // Each row: the spans of every source row within the disc's reach, widened for its row of
    // the disc, in order of source row, united.
    std::vector<Crossing> gathered;
    for (int t = 0; t < out->Rows(); ++t) {
        gathered.clear();
        for (int i = std::max(0, t - 2 * r.h); i <= std::min(source.Rows() - 1, t); ++i) {
            // The disc's row that takes source row i to output row t. It runs from -h to h, which
            // is what the bounds of the loop over i ensure.
            const int j = t - i - r.h;
            const int wj = shape == 1 ? r.w[std::size_t(std::abs(j))] : r.g;
            if (shape == 1 && wj < 0)
                continue;
            const auto& row = source.Row(i);
            for (std::size_t s = 0; s + 1 < row.size(); s += 2) {
                std::int32_t a, b;
                if (shape == 1) {
                    a = row[s].x + (r.g - wj) * kShellColumn;
                    b = row[s + 1].x + (r.g + wj) * kShellColumn;
                } else {
                    a = row[s].x;
                    b = row[s + 1].x + 2 * r.g * kShellColumn;
                }
                // Each span is entered as an opening crossing (-1) and a closing one (1), which
                // lets UniteSpans merge overlapping spans by counting.
                gathered.push_back({a, -1, row[s].kind});
                gathered.push_back({b, 1, row[s + 1].kind});
            }
        }
        out->UniteSpans(t, gathered);
    }
    return out;
}

// Shrinks the shell: a point stays only if the whole disc around it lies inside, so the rows are
// narrowed for each row of the disc, shifted and intersected. The result has the same box and
// origin as Dilate's.
KPTR<XSHELL> DNODE_RENDER::Erode(const XSHELL& source, double size, int shape) {
    const Radii r = DiscRadii(size, _pixels_per_unit, PixelRatio(), shape);
    KPTR<XSHELL> out = new XSHELL(source.Rows() + 2 * r.h);
    out->box = RECT{0, 0, source.box.right + 2 * r.g, source.Rows() + 2 * r.h};
    out->origin = POINT{source.origin.x + r.g, source.origin.y + r.h};
    bool first = true;
    for (int j = -r.h; j <= r.h; ++j) {
        const int f = shape == 1 ? r.w[std::size_t(std::abs(j))] : r.g;
        XSHELL shrunk;
        XSHELL::ShrinkRows(source, f, shrunk);
        // The output starts empty, and intersecting with it would leave nothing, so the first
        // shifted copy is stored as it is.
        if (first) {
            XSHELL::CopyShifted(*out, shrunk, 0, j);
            first = false;
        } else {
            XSHELL::IntersectInPlace(shrunk, 0, j, *out);
        }
    }
    return out;
}

// Kind 1 is the whole grown shape, 2 the ring outside the source, 3 the ring inside it, and 4 the
// ring from the shrunk shape to the grown one. Other kinds throw.
KPTR<XSHELL> DNODE_RENDER::BuildEdgeShell(const XSHELL& source, int kind, double size, int shape) {
    KPTR<XSHELL> result;
    switch (kind) {
    case 1: result = Dilate(source, size, shape); break;
    case 2: {
        KPTR<XSHELL> grown = Dilate(source, size, shape);
        result = XSHELL::Xor(grown.get(), &source);
        break;
    }
    case 3: {
        KPTR<XSHELL> shrunk = Erode(source, size, shape);
        result = XSHELL::Xor(&source, shrunk.get());
        break;
    }
    case 4: {
        KPTR<XSHELL> grown = Dilate(source, size, shape);
        KPTR<XSHELL> shrunk = Erode(source, size, shape);
        result = XSHELL::Xor(grown.get(), shrunk.get());
        break;
    }
    default: {
        std::string text;
        LoadStringRes(text, kStringDamagedShell);
        throw GLYPH_EXCEPTION(text);
    }
    }
    result->underline = source.underline, result->frame = source.frame;
    result->low_softness = source.low_softness;
    result->band = kind >= 2 ? 1 : 0;
    // Making the bevel shells also sets _pass to 1, so the next states draw the three passes in
    // place of this ring.
    if (result->band && result->frame)
        BuildBevelShells(*result);
    return result;
}

namespace {

struct ShadowOffset { int l, m; };

// Angle 0 points up and 90 to the right; the result is in whole sub-samples, l upwards and m to
// the right. At 90 degrees, with distance 10, 50 pixels per unit and square pixels, m is 0.1 * 50
// * 4 = 20, or 5 pixels, and l is 0.
ShadowOffset OffsetOf(double angle, double distance, double scale, double p) {
    const double theta = (90 - angle) * M_PI / 180;
    const double dy = std::sin(theta) * distance * 0.01 * scale * 4;
    const double dx = std::cos(theta) * distance * 0.01 / p * scale * 4;
    return {static_cast<int>(std::ceil(Snapped(dy))), static_cast<int>(std::ceil(Snapped(dx)))};
}

}  // namespace

KPTR<XSHELL> DNODE_RENDER::BuildDropShadowShell(const XSHELL& source, double angle, double distance) {
    const ShadowOffset o = OffsetOf(angle, distance, _pixels_per_unit, PixelRatio());
    KPTR<XSHELL> shadow = source.Copy();
    // The spans are not touched. The origin is the reference point inside the shell, so lowering
    // its x moves the shadow right and raising its y moves it up.
    shadow->origin = POINT{source.origin.x - o.m, source.origin.y + o.l};
    // The pass shells belong to the detail that made them and are gone by now, so a banded
    // underline or frame needs new ones at the shadow's place.
    if (shadow->band && (shadow->underline || shadow->frame))
        BuildBevelShells(*shadow);
    return shadow;
}

KPTR<XSHELL> DNODE_RENDER::BuildExtrudedShadowShell(const XSHELL& source, double angle, double distance) {
    if (distance == 0)
        return BuildDropShadowShell(source, angle, distance);
    const ShadowOffset off = OffsetOf(angle, distance, _pixels_per_unit, PixelRatio());
    const int o = -off.l, v = off.m;
    const double t = o == 0 ? 1000000.0 : double(v) / o;
    // Copies that go left or up need room before the source, so A columns and W rows are added
    // there and the origin moves with them.
    const int A = v < 0 ? std::abs(v) : 0, W = o < 0 ? std::abs(o) : 0;
    KPTR<XSHELL> out = new XSHELL(source.Rows() + std::abs(o));
    out->box = RECT{0, 0, source.box.right + std::abs(v), source.Rows() + std::abs(o)};
    out->origin = POINT{source.origin.x + A, source.origin.y + W};
    out->underline = source.underline, out->frame = source.frame, out->band = source.band;
    // Every span's copies along the offset, united row by row.
    std::vector<std::vector<Crossing>> gathered(std::size_t(out->Rows()));
    auto add = [&](std::int32_t a, std::uint8_t ka, std::int32_t b, std::uint8_t kb, int row) {
        if (row < 0 || row >= out->Rows())
            return;
        gathered[std::size_t(row)].push_back({a, -1, ka});
        gathered[std::size_t(row)].push_back({b, 1, kb});
    };
    for (int i = 0; i < source.Rows(); ++i) {
        const auto& row = source.Row(i);
        for (std::size_t s = 0; s + 1 < row.size(); s += 2) {
            const std::int32_t a = row[s].x, b = row[s + 1].x;
            const std::uint8_t ka = row[s].kind, kb = row[s + 1].kind;
            // The glyph itself, then its copies along the offset.
            add(a + A * kShellColumn, ka, b + A * kShellColumn, kb, W + i);
            // Steps along the longer axis, so that the copies leave no gap. With o = 4 and v = 2
            // there is one copy a row, moved right by 1, 1, 2 and 2 columns; when v is the longer
            // there is one copy a column. With o = 0, t is so large that the row does not change.
            if (std::fabs(t) <= 1) {
                const int sigma = o >= 0 ? 1 : -1;
                for (int k = 1; std::abs(k) <= std::abs(o); k += sigma) {
                    const std::int32_t shift = (A + static_cast<int>(std::trunc(k * t + 0.5))) * kShellColumn;
                    add(a + shift, ka, b + shift, kb, W + i + k);
                }
            } else {
                const int sigma = v >= 0 ? 1 : -1;
                std::int32_t start = a + A * kShellColumn;
                for (int k = 1; std::abs(k) <= std::abs(v); k += sigma) {
                    start += sigma * kShellColumn;
                    add(start, ka, start + (b - a), kb, W + i + static_cast<int>(std::trunc(k / t + 0.5)));
                }
            }
        }
    }
    for (int row = 0; row < out->Rows(); ++row)
        out->UniteSpans(row, gathered[std::size_t(row)]);
    if (out->band && (out->underline || out->frame))
        BuildBevelShells(*out);
    return out;
}

// Mode 1 makes this shell the accumulated one and mode 2 joins it to what there is; in other modes
// the accumulated shell stays as it was, starting from the base. The _last_ shell of the class
// then gets the accumulated shell, not the detail's own.
void DNODE_RENDER::StoreDetailShell(XSHELL* shell, int stacking, int detail_class) {
    if (stacking == 1 && shell) {
        _accumulated = shell;
    } else if (stacking == 2 && shell) {
        XSHELL* base = _accumulated ? _accumulated.get() : _base.get();
        _accumulated = XSHELL::Union(base, shell);
    } else if (!_accumulated) {
        _accumulated = _base;
    }
    switch (detail_class) {
    case kClassUnderline: _last_underline = _accumulated; break;
    case kClassFrame: _last_frame = _accumulated; break;
    default: _last_face = _accumulated; break;
    }
}

// Splits a ring into three parts for the bevel. The ring's gaps are moved by the distance between
// two reference points, once each way, and cut from the ring, which gives passes 1 and 3; pass 2
// is what those two share.
void DNODE_RENDER::BuildBevelShells(const XSHELL& e) {
    KPTR<XSHELL> gaps = XSHELL::Gaps(e);
    const POINT r1 = XSHELL::FindReferencePoint(*gaps, false);
    const POINT r2 = XSHELL::FindReferencePoint(*gaps, true);
    const POINT first = gaps->origin;
    gaps->origin = POINT{first.x + r1.x - r2.x, first.y + r1.y - r2.y};
    KPTR<XSHELL> pass1 = XSHELL::Subtract(e, *gaps);
    pass1->DropEmptySpans();
    // Counted from the first origin and not from the moved one, so the two shifts are equal and
    // opposite.
    gaps->origin = POINT{first.x + r2.x - r1.x, first.y + r2.y - r1.y};
    KPTR<XSHELL> pass3 = XSHELL::Subtract(e, *gaps);
    pass3->DropEmptySpans();
    KPTR<XSHELL> pass2 = translate_xshell(*pass1, pass1->origin, 0, 0);
    XSHELL::IntersectInPlace(*pass3, 0, 0, *pass2);
    _pass_shells[0] = pass1, _pass_shells[1] = pass2, _pass_shells[2] = pass3;
    _pass = 1;
}

// Makes an empty sample bitmap large enough for the shell and its blur; the filter fills it later.
// A second call without SetState(2) or NextDetail in between throws.
void DNODE_RENDER::XshellToBitmap(const XSHELL& shell, double softness) {
    if (_bitmap_made)
        throw GLYPH_EXCEPTION("DNODE_RENDER: XshellToBitmap - 'DRbitmap' or 'DRbitmap_shell' not NULL!");
    // The margin is in sub-samples, four to a pixel on each of two sides. For a softness of 2
    // pixels, n is 16 and pad is 8, which is 2 pixels a side.
    const int n = static_cast<int>(std::trunc(8 * softness));
    const int pad = n / 2, grow = (n + 12) / 2;
    auto up4 = [](int v) { return (v + 3) & ~3; };
    int ox = shell.origin.x + grow, oy = shell.origin.y + grow;
    // Moves the origin up to a multiple of four so that it falls on a whole pixel; the padding
    // takes the same shift. With an origin of 5 and a grow of 14, 19 becomes 20, pad_x gets 1 more
    // and origin_x is 5.
    const int ax = up4(ox) - ox, ay = up4(oy) - oy;
    ox += ax, oy += ay;
    SampleBitmap bm;
    bm.pad_x = pad + ax, bm.pad_y = pad + ay;
    bm.row_length = std::max(0, (shell.box.right + n + 15) / 4);
    bm.row_count = std::max(0, (shell.Rows() + n + 15) / 4);
    try {
        bm.samples.assign(std::size_t(bm.row_length) * std::size_t(bm.row_count), 0);
        bm.rows.resize(std::size_t(bm.row_count));
    } catch (const std::bad_alloc&) {
        k_error("Could not allocate %d bytes", bm.row_length * bm.row_count * 2);
    }
    for (int i = 0; i < bm.row_count; ++i)
        bm.rows[i] = bm.samples.data() + std::size_t(i) * bm.row_length;
    bm.origin_x = ox / 4, bm.origin_y = oy / 4;
    // Moved and not copied, because rows points into the buffer of samples; in a copy it would
    // still point into the old one.
    _bitmap = std::move(bm);
    _bitmap_made = true;
}

bool DNODE_RENDER::FilterStep(const XSHELL& shell, double softness) {
    // Only the first call for a shell makes the bitmap. Later calls go on filling the same one
    // until the filter reports that it is done.
    if (!_bitmap_made)
        XshellToBitmap(shell, softness);
    return FilterWithPreset(FilterQuality(), FilterType(), FilterWidth(), shell, _bitmap) != 0;
}

bool DNODE_RENDER::SoftenStep(double radius) {
    // A blur under one pixel in either direction is skipped. This is tested only before the blur
    // starts, so one under way is carried to its end.
    if (_soften_direction == 1 && _soften_index == 0 && (radius < 1 || radius / PixelRatio() < 1))
        return true;
    CoveragePlane plane;
    plane.rows = _bitmap.rows.data();
    plane.row_count = _bitmap.row_count;
    plane.columns = _bitmap.row_length;
    plane.phase = _soften_direction;
    plane.index = _soften_index;
    if (_soften_direction == 2 || _soften_index > 0)
        plane.scratch.assign(std::size_t(std::max(1, _bitmap.row_count)), 0);
    const int done = BlurStep(plane, radius, PixelRatio());
    // The plane is made anew on every call, so the direction and index are kept in the builder to
    // let the next call go on where this one stopped.
    _soften_direction = plane.phase;
    _soften_index = plane.index;
    return done != 0 || (plane.phase != 1 && plane.phase != 2);
}

// Scales the samples to 0 to 255 by the current filter's full coverage and codes them row by row.
// With a full coverage of 1000, a sample of 500 gives 127, and one of 1000 or more gives 255.
KPTR<PIXARR> DNODE_RENDER::MakeCoveragePixarr() {
    const int full = CurrentFilter().full_coverage;
    KPTR<PIXARR> array = new PIXARR(kPixarrCoverage, _bitmap.row_length, _bitmap.row_count, _descriptor->size_box);
    array->x_origin = _bitmap.origin_x;
    array->y_origin = _bitmap.origin_y;
    std::vector<std::uint8_t> row(std::size_t(std::max(0, _bitmap.row_length)));
    for (int y = 0; y < _bitmap.row_count; ++y) {
        const std::uint16_t* s = _bitmap.rows[y];
        for (int x = 0; x < _bitmap.row_length; ++x)
            row[x] = s[x] == 0 ? 0 : s[x] >= full ? 255 : std::uint8_t(std::trunc(255.0 / full * s[x]));
        array->CodeCoverageRow(y, row.data(), _bitmap.row_length);
    }
    return array;
}

}  // namespace fw::titler
