// Where a letter stands: its near and far edges along the row, its placement in the field, the
// matrix the text cursor is drawn at, and how far a point lies beyond a row's end.

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/text/char_class.h"
#include "titler/klang/kerror.h"
#include "titler/klang/klist.h"
#include "titler/klang/sysvar.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/path.h"
#include "titler/model/geometry/spline.h"
#include "titler/model/geometry/tform.h"
#include "titler/render/field_layout.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/text_edit.h"
#include "titler/render/typeface.h"

namespace fw::titler {

namespace {

constexpr double kTolerance = 0.000001;

// The font's matrix for an em: size across (times the width percentage) and size up, then its
// slant (degrees from upright) and its rotation (degrees) about the letter's origin.
MAT4 PlacementBase(const FONT* font) {
    const double size = font ? font->size : 1.0;
    const double width = font ? font->width / 100.0 : 1.0;
    MAT4 base = MAT4::Scaling(size * width, size, 1);
    if (font && font->skew != 0) {
        MAT4 slant;
        slant.m[1][0] = std::tan(font->skew * kDegreesToRadians);
        base = base * slant;
    }
    if (font && font->rotate != 0)
        base = base * EulerMatrix(font->rotate, 0, 0);
    return base;
}

// A space's width in the field's units, for a letter in that font.
double SpaceWidth(const LETTER* letter) {
    const FONT* font = letter->GetFont();
    return font ? font->size * 0.25 : 0;
}

// The fit scaling applies only to fields that scale their text.
bool FitApplies(const FIELD* field) {
    return field->auto_size != kAutoSizeOff && field->auto_size != kGrowWidth && field->auto_size != kGrowHeight;
}

// The field's path as a distance-spaced transform spline, built again when the curve changed;
// none without a path or when the curve gives no spline.
SPLINE* PathSpline(FIELD& field) {
    auto* curve = dynamic_cast<CURVE*>(field.GetPath());
    FIELD::PathTables& tables = field.path_tables;
    if (!curve) {
        tables = {};
        return nullptr;
    }
    if (tables.source != curve || tables.serial != curve->Serial()) {
        tables = {};
        tables.source = curve;
        tables.serial = curve->Serial();
        // A curve that gives no path leaves the text on its rows, and says nothing while drawing.
        QuietMessages quiet;
        try {
            KPTR<SPLINE> spline(Outline2SplXform(curve, 0.01, true, 1, 1));
            if (!spline || spline->Count() < 2)
                return nullptr;
            spline->DistanceParams();
            tables.section_ends = spline->SectionEnds();
            tables.distance_map = spline->DistanceMap();
            tables.spline = spline.get();
        } catch (const FOLIO_EXCEPTION&) {
            tables.section_ends = tables.distance_map = tables.spline = nullptr;
        }
    }
    return static_cast<SPLINE*>(tables.spline.get());
}

}  // namespace

double FIELD::PathRowLength(int row) {
    PathSpline(*this);
    auto* ends = static_cast<LIST*>(path_tables.section_ends.get());
    if (!ends || ends->count <= 0)
        return 0;
    const int on = std::clamp(row, 0, int(ends->count) - 1);
    return k_number(&ends->items[on]) - (on == 0 ? 0 : k_number(&ends->items[on - 1]));
}

bool LETTER::HasXOffset() const {
    const FONT* font = GetFont();
    return (font && std::fabs(font->kerning) > kTolerance) || std::fabs(tx) > kTolerance;
}

bool LETTER::HasYOffset() const {
    const FONT* font = GetFont();
    return (font && std::fabs(font->leading) > kTolerance) || std::fabs(ty) > kTolerance;
}

bool LETTER::RowEndHasOffsets() const { return EndsRow() && (HasXOffset() || HasYOffset()); }

double LETTER::NearX(bool with_kern) const {
    const bool keeps = with_kern || IsSpacer() || (LetterFlags() & kLetterFlag8);
    return layout_x - (keeps ? 0 : tx);
}

double LETTER::NearY(bool with_kern) const { return layout_y - (with_kern ? 0 : ty); }

double LETTER::FarX(bool with_kern) const {
    if (IsBreakChar() && !(LetterFlags() & kLetterFlag8)) {
        const LETTER* previous = PrevLetter();
        if (!previous || previous->IsBreakChar())
            return NearX(with_kern);
        return previous->FarX(with_kern);
    }
    const double scale = GetFont() ? GetFont()->width / 100.0 : 1.0;
    return NearX(with_kern) + glyph_width * scale;
}

double LETTER::FarY(bool with_kern) const {
    if (IsBreakChar() && !(LetterFlags() & kLetterFlag8)) {
        const LETTER* previous = PrevLetter();
        if (!previous || previous->IsBreakChar())
            return NearY(with_kern);
        return previous->FarY(with_kern);
    }
    return NearY(with_kern) - glyph_width;
}

void LETTER::SetFixedAdvance(double x, double y) {
    if (std::fabs(x - fixed_advance_x) <= kTolerance && std::fabs(y - fixed_advance_y) <= kTolerance)
        return;
    fixed_advance_x = x, fixed_advance_y = y;
    AssignSerial(this);
}

void LETTER::SetOnPath(bool on) {
    if (on)
        SetLetterFlags(kLetterFineGrain);
    else
        ClearLetterFlags(kLetterFineGrain);
}

MAT4 LETTER::GetPlacement() {
    FIELD* field = GetField();
    if (!field)
        return MAT4::Identity();
    field->LayoutIfNeeded();
    UpdatePlacement();
    return _placement;
}

DBOX LETTER::GetPlacedBox() {
    UpdateCaches();
    FIELD* field = GetField();
    if (!field)
        return GetScreenBox();
    const MAT4 placement = GetPlacement() * field->GetGlobalMatrix();
    return _look_extent.Transform(placement);
}

// Turns a glyph's row into a column that runs down the page.
MAT4 QuarterTurnDown() {
    MAT4 turn;
    turn.m[0][0] = 0, turn.m[0][1] = -1, turn.m[1][0] = 1, turn.m[1][1] = 0;
    return turn;
}

// How the glyph stands at its letter's origin for the writing direction: turned for a column,
// centred across an upright column, or moved back by its width for right-to-left letters.
MAT4 LETTER::GlyphAdjustment() const {
    const FONT* font = GetFont();
    const KPTR<TYPEFACE> face = font ? font->GetTypeface() : KPTR<TYPEFACE>();
    if (!face)
        return MAT4::Identity();
    const double a = face->GetAdvance(shown_code, font->small_cap && text::IsLower(char32_t(_code)));
    // Metrics in ems, as the glyph's outline is.
    const double to_em = face->line_units / 2048.0;
    const double ascent = face->ascent * to_em, descent = face->descent * to_em;
    const bool right_to_left = glyph_direction == 2;
    const bool upright_east_asian = IsEastAsian(shown_code);
    const bool vertical_form = !font->typeface.empty() && font->typeface[0] == '@';
    const int mode = row_direction == 3 || row_direction == 4 ? row_direction : 1;
    std::optional<double> upright_shift;
    MAT4 g;
    if (mode == 3) {
        if (!IsBreakChar())
            upright_shift = vertical_form ? 0 : -ascent;
        else
            g = QuarterTurnDown();
    } else if (mode == 4) {
        if (upright_east_asian) {
            upright_shift = vertical_form ? 0 : -ascent;
        } else if (vertical_form) {
            g = QuarterTurnDown();
            if (right_to_left)
                g = g * MAT4::Translation(0, -a, 0);
            if (!IsBreakChar())
                g = g * MAT4::Translation(ascent, 0, 0);
        } else {
            g = QuarterTurnDown() * MAT4::Translation(-descent, right_to_left ? -a : 0, 0);
        }
    } else {
        if (right_to_left)
            g = MAT4::Translation(-a, 0, 0);
        if (vertical_form && !IsBreakChar())
            g = g * MAT4::Translation(0, ascent, 0);
    }
    if (upright_shift)
        g = g * MAT4::Translation((1.0 - a) / 2, *upright_shift, 0);
    return g;
}

void LETTER::UpdatePlacement() {
    FIELD* field = GetField();
    // A glyph narrower than a fixed figure width stands in its middle.
    const double centring = IsTabLike() ? 0 : centring_offset;
    const MAT4 base = PlacementBase(GetFont());
    MAT4 placement = base * MAT4::Translation(layout_x + centring, layout_y, 0);
    SPLINE* path = field ? PathSpline(*field) : nullptr;
    auto* ends = path ? static_cast<LIST*>(field->path_tables.section_ends.get()) : nullptr;
    SetOnPath(ends && ends->count > 0);
    if (ends && ends->count > 0) {
        // Each row runs along its section of the path; the letter's centre stays on its row's
        // span, and the curve's frame at that distance carries the letter.
        const int row = std::max<int>(this->row, 0);
        const int on = std::min(row, int(ends->count) - 1);
        const double start = on == 0 ? 0 : k_number(&ends->items[on - 1]);
        const double end = k_number(&ends->items[on]);
        const double margin = k_epsilon() * 10000;
        const double scale = GetFont() ? GetFont()->width / 100.0 : 1.0;
        double h = glyph_width * scale / 2;
        DBOX box = field->GetBox();
        const double s = layout_x + centring - box.left + start;
        if (s + h < start + margin)
            h = start + margin - s;
        else if (s + h > end - margin)
            h = end - margin - s;
        KPTR<TFORM> frame;
        try {
            QuietMessages quiet;
            frame = SplineXformAtDistance(*path, s + h, static_cast<LIST*>(field->path_tables.distance_map.get()));
        } catch (const FOLIO_EXCEPTION&) {
        }
        double down = 0;
        if (row > on)
            down = (row - on) * GetLineAdvance(*field, PrevLetter(), RowEnd(false));
        placement = base * MAT4::Translation(-h, -down, 0);
        if (frame)
            placement = placement * frame->Matrix();
    }
    if (field && FitApplies(field))
        placement = placement * field->layout.fit_matrix;
    placement = GlyphAdjustment() * placement;
    if (!(placement == _placement) || !_placement_changed)
        _placement_changed = NewObjectSerial();
    _placement = placement;
}

std::uint32_t LETTER::GeometrySerial() {
    FIELD* field = GetField();
    std::uint32_t serial = field ? field->GeometrySerial() : 0;
    if (field)
        GetPlacement();
    serial = std::max({serial, DNODE::GeometrySerial(), _placement_changed, _metrics_serial});
    if (_font)
        serial = std::max(serial, _font->Serial());
    return serial;
}

MAT4 LETTER::CursorMatrix(bool use_style_font) {
    FIELD* field = GetField();
    if (!field)
        return GetGlobalMatrix();
    field->LayoutIfNeeded();
    MAT4 base = PlacementBase(GetFont());
    if (use_style_font) {
        // The cursor is drawn in the size of the style that typing takes.
        STYLE_DOC* style = GetStyleDoc(false);
        if (FONT* font = style ? style->FontSlot() : nullptr)
            base = PlacementBase(font);
    }
    // The layout's position already carries the letter's offsets; the cursor stands past it by
    // the field's free cursor offset.
    double x = layout_x, y = layout_y;
    if (field->GetCursorLetter() == this) {
        if (field->IsVertical())
            y -= field->GetCursorOffset();
        else
            x += field->GetCursorOffset();
    }
    MAT4 matrix = base * MAT4::Translation(x, y, 0);
    // On a path the cursor stands on the curve at its point of the row's section.
    SPLINE* path = PathSpline(*field);
    auto* ends = path ? static_cast<LIST*>(field->path_tables.section_ends.get()) : nullptr;
    if (ends && ends->count > 0 && !field->IsVertical()) {
        const int on = std::clamp(row, 0, int(ends->count) - 1);
        const double start = on == 0 ? 0 : k_number(&ends->items[on - 1]);
        const double end = k_number(&ends->items[on]);
        const double margin = k_epsilon() * 10000;
        const double along = std::clamp(x - field->GetBox().left + start, start + margin, std::max(start + margin, end - margin));
        KPTR<TFORM> frame;
        try {
            QuietMessages quiet;
            frame = SplineXformAtDistance(*path, along, static_cast<LIST*>(field->path_tables.distance_map.get()));
        } catch (const FOLIO_EXCEPTION&) {
        }
        if (frame)
            matrix = base * frame->Matrix();
    }
    if (FitApplies(field))
        matrix = matrix * field->layout.fit_matrix;
    return matrix * field->GetGlobalMatrix();
}

double LETTER::OffsetBeyond(DPOINT point) {
    FIELD* field = GetField();
    if (!field || !AllowsCursorOffset())
        return 0;
    MAT4 inverse;
    const MAT4 placement = GetPlacement() * field->GetGlobalMatrix();
    if (!placement.Inverse(&inverse))
        return 0;
    const DPOINT local = inverse.Apply(point);
    const double em = GetFont() ? GetFont()->size : 1.0;
    double distance = (field->IsVertical() ? -local.y : local.x) * em;
    if (glyph_direction == 2)
        distance = -distance - advance;
    const double space = SpaceWidth(this);
    KGEN_DOC* document = GetDoc();
    if (document && document->InSelectionUpdate())
        return distance > 0 ? space : 0;
    return std::fabs(distance) < space ? 0 : distance;
}

}  // namespace fw::titler
