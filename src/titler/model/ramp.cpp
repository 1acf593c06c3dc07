/*
 * Implements a shader that blends four corner colours and can carry a highlight, together with the
 * K command `ramp` that makes one. The command checks and rounds its arguments and fills in
 * missing colours; the constructor then settles the right corners and the highlight angle.
 * MakeAction goes the other way and turns a ramp back into a call of that command, so its argument
 * order, the parameter table and the command's signature have to stay in step. Rendered state is
 * not stored in archives, and loading or editing in place resets it.
 */
#include "titler/model/ramp.h"

#include <cmath>
#include <vector>

#include "titler/klang/command_tables.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/klang/perform.h"
#include "titler/klang/typed_refs.h"
#include "titler/model/title_archive.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(RAMP, "ramp")
IMPLEMENT_SERIAL(RAMP, SHADER, 2)

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;

// A given colour is passed on as the same object, not copied; a new one is made only for null.
KCOLOR* ColourOr(KCOLOR* colour, std::uint32_t packed) { return colour ? colour : new KCOLOR(packed); }

// Equal when both are null or both equal; a null slot against a set one differs.
bool SameColour(KCOLOR* a, KCOLOR* b) {
    if (!a || !b)
        return a == b;
    return a == b || a->IsEqual(b);
}

// Gives each ramp its own colour objects, so that changing a colour of one does not show in the
// other.
KCOLOR* DupColour(KCOLOR* colour) { return colour ? static_cast<KCOLOR*>(colour->Duplicate()) : nullptr; }

}  // namespace

// Halves round away from zero: 45.678 becomes 45.68.
double RoundHundredth(double value) { return std::round(value * 100.0) / 100.0; }

// The result lies from 0 up to, but not including, 360: -90 gives 270 and 725 gives 5. fmod keeps
// the sign of its argument, hence the added turn.
double NormaliseDegrees(double degrees) {
    double d = std::fmod(degrees, 360.0);
    if (d < 0)
        d += 360.0;
    // A tiny negative angle plus 360 can round to exactly 360, which is turned into 0 to stay in
    // range.
    return d >= 360.0 ? 0.0 : d;
}

RAMP::RAMP() : SHADER(&RAMP::registration, kGroupLetter) {}

// A missing right corner shares the left corner's colour object, which gives a ramp that changes
// only from top to bottom. The scales come as vscale, then hscale, as in the command, while the
// archive holds them the other way round.
RAMP::RAMP(KCOLOR* tl, KCOLOR* tr, KCOLOR* bl, KCOLOR* br, double opacity_, double vscale_, double hscale_,
           bool enabled, double hoffset, double voffset, double direction, double thickness, KCOLOR* colour,
           int group)
    : SHADER(&RAMP::registration, group),
      top_left(tl),
      top_right(tr ? tr : tl),
      bottom_left(bl),
      bottom_right(br ? br : bl),
      opacity(opacity_),
      hscale(hscale_),
      vscale(vscale_),
      hilight_enabled(enabled ? 1 : 0),
      hilight_hoffset(hoffset),
      hilight_voffset(voffset),
      hilight_direction(NormaliseDegrees(direction)),
      hilight_thickness(thickness),
      hilight_color(colour) {}

void RAMP::Serialize(CArchive& ar) {
    const WORD schema = SerializeSchema(ar, this, 2);
    SerializeColorPtr(top_left, ar);
    SerializeColorPtr(top_right, ar);
    SerializeColorPtr(bottom_left, ar);
    SerializeColorPtr(bottom_right, ar);
    SerializeColorPtr(hilight_color, ar);
    if (ar.IsStoring()) {
        // The closing zero byte is the one read back as `spare`; dropping it on one side only
        // would shift all that follows in the archive.
        ar << opacity << hscale << vscale << BYTE(hilight_enabled) << hilight_hoffset << hilight_voffset
           << hilight_direction << hilight_thickness << BYTE(Group()) << BYTE(0);
        // Fills are rendered again after loading, so none is stored.
        KPTR<GLYPH_DESC> none;
        SerializeGlyphDescPtr(none, ar);
        return;
    }
    ar >> opacity >> hscale >> vscale;
    // Archives of schema 1 have no such byte, so the highlight counts as enabled there.
    BYTE enabled = 1;
    if (schema >= 2)
        ar >> enabled;
    hilight_enabled = enabled;
    BYTE group = 0, spare = 0;
    ar >> hilight_hoffset >> hilight_voffset >> hilight_direction >> hilight_thickness >> group >> spare;
    SetGroup(group);
    KPTR<GLYPH_DESC> stored;
    // The fill has to be read even though it is dropped, to bring the archive to the start of the
    // next object.
    SerializeGlyphDescPtr(stored, ar);
    // A stored fill belongs to another output; it is rendered again for this one.
    _quad = {};
    SetPlacementStamp(0);
}

ACTION* RAMP::MakeAction() {
    KCOMMAND* maker = FindCommand("ramp");
    if (!maker)
        return nullptr;
    std::vector<KVAL> arguments;
    // An unset corner still adds an empty value, because the arguments are told apart by position.
    for (KCOLOR* colour : {top_left.get(), top_right.get(), bottom_left.get(), bottom_right.get()}) {
        KVAL value;
        if (colour)
            k_set_object(colour, &value);
        arguments.push_back(value);
    }
    // From here on the order is that of kRampParams, with vscale before hscale.
    arguments.emplace_back(opacity);
    arguments.emplace_back(vscale);
    arguments.emplace_back(hscale);
    arguments.emplace_back(std::int32_t(hilight_enabled));
    arguments.emplace_back(hilight_hoffset);
    arguments.emplace_back(hilight_voffset);
    arguments.emplace_back(hilight_direction);
    arguments.emplace_back(hilight_thickness);
    KVAL colour;
    if (hilight_color)
        k_set_object(hilight_color.get(), &colour);
    arguments.push_back(colour);
    arguments.emplace_back(std::int32_t(Group()));
    return k_action_from_c_args(0, maker, arguments);
}

// Every colour is copied separately, so a right corner that shared its object with the left one
// gets its own in the copy. The fill is carried over as it stands, since the values it was made
// from are the same.
KOBJ* RAMP::Duplicate() {
    auto* copy = new RAMP(DupColour(top_left.get()), DupColour(top_right.get()), DupColour(bottom_left.get()),
                          DupColour(bottom_right.get()), opacity, vscale, hscale, hilight_enabled != 0,
                          hilight_hoffset, hilight_voffset, hilight_direction, hilight_thickness,
                          DupColour(hilight_color.get()), Group());
    copy->_fill = _fill;
    return copy;
}

int RAMP::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    auto* ramp = dynamic_cast<RAMP*>(other);
    if (!ramp)
        return 0;
    // Numbers are compared exactly. This works for ramps made by the command because it rounds to
    // hundredths and the constructor wraps the angle, so directions of 45 and 405 compare equal.
    // Rendered state takes no part.
    return SameColour(top_left.get(), ramp->top_left.get()) && SameColour(top_right.get(), ramp->top_right.get()) &&
           SameColour(bottom_left.get(), ramp->bottom_left.get()) &&
           SameColour(bottom_right.get(), ramp->bottom_right.get()) &&
           SameColour(hilight_color.get(), ramp->hilight_color.get()) && opacity == ramp->opacity &&
           hscale == ramp->hscale && vscale == ramp->vscale && hilight_enabled == ramp->hilight_enabled &&
           hilight_hoffset == ramp->hilight_hoffset && hilight_voffset == ramp->hilight_voffset &&
           hilight_direction == ramp->hilight_direction && hilight_thickness == ramp->hilight_thickness &&
           Group() == ramp->Group();
}

int RAMP::EditInPlace(KOBJ* other) {
    auto* ramp = dynamic_cast<RAMP*>(other);
    // The base class is asked before any field below is touched, so a refusal leaves the ramp's
    // own values as they were.
    if (!ramp || !SHADER::EditInPlace(other))
        return 0;
    top_left = DupColour(ramp->top_left.get());
    top_right = DupColour(ramp->top_right.get());
    bottom_left = DupColour(ramp->bottom_left.get());
    bottom_right = DupColour(ramp->bottom_right.get());
    hilight_color = DupColour(ramp->hilight_color.get());
    opacity = ramp->opacity, hscale = ramp->hscale, vscale = ramp->vscale;
    hilight_enabled = ramp->hilight_enabled;
    hilight_hoffset = ramp->hilight_hoffset, hilight_voffset = ramp->hilight_voffset;
    hilight_direction = ramp->hilight_direction, hilight_thickness = ramp->hilight_thickness;
    // The quad, the placement stamp and the fill belong to the old values and would show the ramp
    // as it was before the edit.
    _quad = {};
    SetPlacementStamp(0);
    _fill = nullptr;
    AssignSerial(this);
    return 1;
}

std::array<std::uint32_t, 4> RAMP::CornerColours() const {
    // The ramp's opacity scales each corner's premultiplied colour.
    auto packed = [&](const KPTR<KCOLOR>& colour) {
        // A missing corner counts as 0, which is fully transparent.
        std::uint32_t value = colour ? colour->Packed() : 0u;
        // Opacity becomes a factor from 0 to 256, so that the shift by 8 below divides by the full
        // scale. At 50 the factor is 128 and a byte of 255 becomes 127; at 100 it is 256 and each
        // byte stays as it is.
        const int scale = int(std::lround(std::clamp(opacity, 0.0, 100.0) * 256 / 100));
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= std::uint32_t((((value >> shift) & 0xFF) * scale) >> 8) << shift;
        return out;
    };
    // Runs round the rectangle from the bottom left, unlike the constructor, which takes the top
    // pair first.
    return {packed(bottom_left), packed(bottom_right), packed(top_right), packed(top_left)};
}

namespace {

constexpr EnumChoice kRampGroups[] = {
    {"letter", kGroupLetter, "Spread over each letter", 0, 0},
    {"word", kGroupWord, "Spread over each word", 0, 0},
    {"page", kGroupPage, "Spread over the whole page", 0, 0},
    {"row", kGroupRow, "Spread across each row", kChoiceLast, 0},
};

// Colour defaults are given by name, such as "red", while the real ones are numbers held in the
// record.
constexpr std::uint32_t kColourNamed = kTypeObject | kParNamedDefault;
constexpr std::uint32_t kRealConstant = kTypeReal | kParConstantDefault;

#define FW_RAMP_COLOUR(name, colour, alias) {name, nullptr, kColourNamed, nullptr, nullptr, nullptr, 0, colour, KTag("colr"), alias, 0}
#define FW_RAMP_REAL(name, value, alias) {name, nullptr, kRealConstant, nullptr, nullptr, nullptr, value, nullptr, 0, alias, 0}

// The records stand in the order of the parameters of ramp() below; a parameter added or moved in
// one has to follow in the other and in MakeAction.
constexpr ParamRecord kRampParams[] = {
    FW_RAMP_COLOUR("top_left", "red", "topleftcolor"),
    FW_RAMP_COLOUR("top_right", "red", "toprightcolor"),
    FW_RAMP_COLOUR("bottom_left", "blue", "botleftcolor"),
    FW_RAMP_COLOUR("bottom_right", "blue", "botrightcolor"),
    FW_RAMP_REAL("opacity", 100, nullptr),
    FW_RAMP_REAL("vscale", 100, "vtscale"),
    FW_RAMP_REAL("hscale", 100, "htscale"),
    {"hilight_enabled", nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0,
     "hilite_enabled", 0},
    FW_RAMP_REAL("hilight_hoffset", 0, "hilitehzoffset"),
    FW_RAMP_REAL("hilight_voffset", 0, "hilitevtoffset"),
    FW_RAMP_REAL("hilight_direction", 45, "hilitedirection"),
    FW_RAMP_REAL("hilight_thickness", 6, "hilitethickness"),
    FW_RAMP_COLOUR("hilight_color", "white", "hilitecolor"),
    {"group", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kRampGroups, nullptr, kGroupLetter,
     nullptr, 0, nullptr, 0},
};

KOBJ* ramp(KCOLOR* top_left, KCOLOR* top_right, KCOLOR* bottom_left, KCOLOR* bottom_right, double opacity,
           double vscale, double hscale, std::int32_t hilight_enabled, double hoffset, double voffset,
           double direction, double thickness, KCOLOR* hilight_color, std::int32_t group) {
    const KRoutine routine = KRoutineOf<&ramp>;
    // Tests the value as it was given and rounds afterwards; both limits are allowed, so a scale
    // of 1000 passes and 1000.01 is reported.
    auto check = [&](int index, double value, double low, double high) {
        if (value < low || value > high)
            k_param_error(routine, index, "must be between %g and %g", low, high);
        return RoundHundredth(value);
    };
    opacity = check(4, opacity, 0, 100);
    vscale = check(5, vscale, 1, 1000);
    hscale = check(6, hscale, 1, 1000);
    hoffset = check(8, hoffset, -200, 200);
    voffset = check(9, voffset, -200, 200);
    // Any angle is accepted, because the constructor wraps it: 370 is kept as 10.
    direction = RoundHundredth(direction);
    thickness = check(11, thickness, 0, 100);
    // The right corners go through even when null, so that the constructor can take the left
    // colours for them. With no colours at all the ramp runs from red at the top to blue at the
    // bottom.
    return new RAMP(ColourOr(top_left, kRed), top_right, ColourOr(bottom_left, kBlue), bottom_right, opacity, vscale,
                    hscale, hilight_enabled != 0, hoffset, voffset, direction, thickness,
                    ColourOr(hilight_color, kWhite), group);
}

}  // namespace

void InstallRampHandler() {
    static const bool installed = [] {
        InstallHandler<&ramp>("ramp", kRampParams);
        return true;
    }();
    (void)installed;
}

}  // namespace fw::titler
