/*
 * Supplies the script commands for colours, colour components, boxes, points, curves and
 * transforms, together with the system variables for the identity, the screen box, the frame size
 * and the named colours. Each command has a parameter table in the order of its C++ arguments, and
 * the tables fill in defaults before the function runs. The colour commands pass their values
 * through a shared range check that clamps all of them and then raises at most one error.
 * InstallGeometryHandlers ties tables and functions together and also calls the installers of the
 * neighbouring geometry modules.
 */
#include "titler/model/geometry/geometry_commands.h"

#include <algorithm>
#include <string>

#include "titler/klang/command_tables.h"
#include "titler/klang/kerror.h"
#include "titler/klang/sysvar.h"
#include "titler/model/geometry/curve.h"
#include "titler/model/geometry/ellipse.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/geometry/path.h"
#include "titler/model/geometry/pt.h"
#include "titler/model/geometry/spline.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/geometry/timecode.h"
#include "titler/model/title_archive.h"

namespace fw::titler {

namespace kgeom {

// A value outside [low, high] is clamped; unless `clip`, the first one raises the parameter's error.
struct RangeCheck {
    // Identifies the command in the error, so each user passes its own routine.
    const void* routine;
    bool clip;
    bool failed = false;
    int parameter = 0;
    const char* text = nullptr;

    double operator()(int index, double value, double low, double high, const char* message) {
        const double clamped = std::clamp(value, low, high);
        // Only the first bad value is remembered, while later ones are still clamped. A red of 120
        // with a green of -5 becomes 100 and 0, and without `clip` the error names parameter 0,
        // red.
        if (clamped != value && !failed) {
            failed = true, parameter = index, text = message;
        }
        return clamped;
    }
    // Called once after the last check and before the colour is allocated. With `clip` set it does
    // nothing, and the clamped values go on to the colour.
    void Raise() const {
        if (failed && !clip)
            k_param_error(routine, parameter, "%s", text);
    }
};

constexpr const char* kPercentRange = "must be between 0 and 100";

KCOLOR* rgb(double red, double green, double blue, double opacity, std::int32_t clip);
KCOLOR* hsv(double hue, double saturation, double value, double opacity, std::int32_t space, std::int32_t clip);
KCOLOR* yuv(double y, double u, double v, double opacity, std::int32_t clip);

KCOLOR* rgb(double red, double green, double blue, double opacity, std::int32_t clip) {
    RangeCheck check{KRoutineOf<&rgb>, clip != 0};
    red = check(0, red, 0, 100, kPercentRange);
    green = check(1, green, 0, 100, kPercentRange);
    blue = check(2, blue, 0, 100, kPercentRange);
    opacity = check(3, opacity, 0, 100, kPercentRange);
    check.Raise();
    return new KCOLOR(kSpaceRgb, red, green, blue, opacity);
}

KCOLOR* hsv(double hue, double saturation, double value, double opacity, std::int32_t space, std::int32_t clip) {
    // A space outside the known range falls back to hsv, so the branches below see only the four
    // listed spaces.
    if (space < kSpaceHsv || space > kSpaceNtsc)
        space = kSpaceHsv;
    RangeCheck check{KRoutineOf<&hsv>, clip != 0};
    // Video components keep their own ranges, so that a yuv or ntsc colour written back through
    // hsv is the same colour.
    if (space == kSpaceYuv) {
        // The three arguments carry Y, U and V here in spite of their names, and an error still
        // refers to them by position. The limits match those of the yuv command and have to change
        // together with them.
        hue = check(0, hue, 16, 235, "Y must be in the range 16-235");
        saturation = check(1, saturation, -112, 112, "must be between -112 and +112");
        value = check(2, value, -112, 112, "must be between -112 and +112");
    } else if (space == kSpaceNtsc) {
        hue = check(0, hue, 63, 223, "must be between 63 and 223");
        saturation = check(1, saturation, -80, 80, "must be between -80 and +80");
        value = check(2, value, -80, 80, "must be between -80 and +80");
    } else {
        // Covers hsv and hsl alike. Both 0 and 360 are accepted for the hue.
        hue = check(0, hue, 0, 360, "must be between 0 and 360");
        saturation = check(1, saturation, 0, 100, kPercentRange);
        value = check(2, value, 0, 100, kPercentRange);
    }
    opacity = check(3, opacity, 0, 100, kPercentRange);
    check.Raise();
    return new KCOLOR(space, hue, saturation, value, opacity);
}

KCOLOR* yuv(double y, double u, double v, double opacity, std::int32_t clip) {
    RangeCheck check{KRoutineOf<&yuv>, clip != 0};
    y = check(0, y, 16, 235, "Y must be in the range 16-235");
    u = check(1, u, -112, 112, "must be between -112 and +112");
    v = check(2, v, -112, 112, "must be between -112 and +112");
    opacity = check(3, opacity, 0, 100, kPercentRange);
    check.Raise();
    return new KCOLOR(kSpaceYuv, y, u, v, opacity);
}

double component(KCOLOR* color, std::int32_t code, std::int32_t space) {
    // Relies on k_param_error not returning, since the colour is dereferenced right after.
    if (!color)
        k_param_error(KRoutineOf<&component>, 0, "COLOR required");
    // An omitted space becomes 0, the value that the choice table lists as "original".
    return color->Component(code, space == kNoInt ? 0 : space);
}

KOBJ* curve(KListCount list);

// An omitted z places the point in the plane z = 0.
PT* point(double x, double y, double z) { return new PT(x, y, z == kNoReal ? 0 : z); }

TFORM* xform(double ox, double oy, double oz, double s, double sx, double sy, double sz, double rx, double ry,
             double rz, double tx, double ty, double tz, double kxy, double kxz, double kyx, double kyz, double kzx,
             double kzy, std::int32_t local) {
    // The TFORM constructor reads these by index, so the order is fixed: origin, overall scale,
    // scale per axis, rotation, translation, then the six k terms.
    const double values[19] = {ox, oy, oz, s, sx, sy, sz, rx, ry, rz, tx, ty, tz, kxy, kxz, kyx, kyz, kzx, kzy};
    // An omitted switch arrives as kNoInt and must count as off, not as a non-zero value.
    return new TFORM(values, local != 0 && local != kNoInt);
}

// Makes a new transform on every call, so two readers do not end up sharing one object.
void MakeIdentity(KVAL* destination, SYSVAR*) { k_set_object(new TFORM, destination); }

KBOX* box(std::int32_t top, std::int32_t bottom, std::int32_t left, std::int32_t right) {
    // The arguments come as top, bottom, left, right, but KBOX takes left, top, right, bottom.
    // Each pair is sorted, so a top of 400 with a bottom of 100 gives 100 to 400. Unlike in DBOX,
    // the smaller y is the top.
    return new KBOX(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom));
}

// The last entry has to carry kChoiceLast, because the table lookups walk on until they meet it.
constexpr EnumChoice kSpaceChoices[] = {
    {"hsv", kSpaceHsv, "Hue/saturation/value", 0, 0},
    {"hsl", kSpaceHsl, "Hue/saturation/luminance", 0, 0},
    {"yuv", kSpaceYuv, "YUV (D-1)", 0, 0},
    {"ntsc", kSpaceNtsc, "NTSC", kChoiceLast, 0},
};
// The same spaces plus "original", which only makes sense when reading a component from an
// existing colour.
constexpr EnumChoice kComponentSpaceChoices[] = {
    {"hsv", kSpaceHsv, "Hue/saturation/value", 0, 0},
    {"hsl", kSpaceHsl, "Hue/saturation/luminance", 0, 0},
    {"yuv", kSpaceYuv, "YUV (D-1)", 0, 0},
    {"ntsc", kSpaceNtsc, "NTSC", 0, 0},
    {"original", 0, "The space used originally", kChoiceLast, 0},
};
// A new component goes before "alpha", or the end flag must move along with the last place.
constexpr EnumChoice kComponentChoices[] = {
    {"y", kComponentY, nullptr, 0, 0},          {"u", kComponentU, nullptr, 0, 0},
    {"v", kComponentV, nullptr, 0, 0},          {"red", kComponentRed, nullptr, 0, 0},
    {"green", kComponentGreen, nullptr, 0, 0},  {"blue", kComponentBlue, nullptr, 0, 0},
    {"hue", kComponentHue, nullptr, 0, 0},      {"saturation", kComponentSaturation, nullptr, 0, 0},
    {"value", kComponentValue, nullptr, 0, 0},  {"alpha", kComponentAlpha, nullptr, kChoiceLast, 0},
};

// The default is looked up by the name "noval" and is not a number stored in the record.
#define FW_NOVAL(name) {name, nullptr, kTypeReal | kParNamedDefault, nullptr, nullptr, nullptr, 0, "noval", 0, nullptr, 0}
#define FW_OPACITY {"opacity", nullptr, kTypeReal | kParConstantDefault, nullptr, nullptr, nullptr, 100, nullptr, 0, nullptr, 0}
// Contains kParLast, so it may only close a table.
#define FW_CLIP {"clip", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}

constexpr ParamRecord kRgbParams[] = {FW_NOVAL("red"), FW_NOVAL("green"), FW_NOVAL("blue"), FW_OPACITY, FW_CLIP};
// `space` stands between opacity and clip, just as in the arguments of hsv; its default comes from
// "colorspace".
constexpr ParamRecord kHsvParams[] = {
    FW_NOVAL("hue"), FW_NOVAL("saturation"), FW_NOVAL("value"), FW_OPACITY,
    {"space", nullptr, kTypeChoice | kParNamedDefault, nullptr, kSpaceChoices, nullptr, 0, "colorspace", 0, nullptr, 0},
    FW_CLIP};
constexpr ParamRecord kYuvParams[] = {FW_NOVAL("y"), FW_NOVAL("u"), FW_NOVAL("v"), FW_OPACITY, FW_CLIP};
constexpr ParamRecord kComponentParams[] = {
    {"color", nullptr, kTypeObject, nullptr, nullptr, nullptr, 0, nullptr, KTag("colr"), nullptr, 0},
    {"component", nullptr, kTypeChoice, nullptr, kComponentChoices, nullptr, 0, nullptr, 0, nullptr, 0},
    {"space", nullptr, kTypeChoice | kParNamedDefault | kParLast, nullptr, kComponentSpaceChoices, nullptr, 0,
     "colorspace", 0, nullptr, 0},
};
// With nothing given the box covers the whole frame: top and left are 0, while bottom and right
// are read from "lines" and "dots". For a frame of 1920 by 1080 that is 0, 1080, 0, 1920 in
// argument order.
constexpr ParamRecord kBoxParams[] = {
    {"top", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"bottom", nullptr, kTypeInt | kParNamedDefault, nullptr, nullptr, nullptr, 0, "lines", 0, nullptr, 0},
    {"left", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"right", nullptr, kTypeInt | kParNamedDefault | kParLast, nullptr, nullptr, nullptr, 0, "dots", 0, nullptr, 0},
};

constexpr ParamRecord kCurveParams[] = {
    {"list", nullptr, kTypeAny | kParList | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
// x and y have no default and must be given; z falls back to 0.
constexpr ParamRecord kPointParams[] = {
    {"x", nullptr, kTypeReal | kParUnitScaled, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"y", nullptr, kTypeReal | kParUnitScaled, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"z", nullptr, kTypeReal | kParUnitScaled | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0, nullptr,
     0, nullptr, 0},
};

#define FW_REAL(name, value, flags) \
    {name, nullptr, kTypeReal | kParConstantDefault | (flags), nullptr, nullptr, nullptr, value, nullptr, 0, nullptr, 0}
// Scales default to 1 and everything else to 0, so a call without arguments describes the
// identity. Only the origin and translation are marked as unit scaled; factors and rotations are
// taken as written. The order is that of the values array in xform.
constexpr ParamRecord kXformParams[] = {
    FW_REAL("ox", 0, kParUnitScaled), FW_REAL("oy", 0, kParUnitScaled), FW_REAL("oz", 0, kParUnitScaled),
    FW_REAL("s", 1, 0),    FW_REAL("sx", 1, 0),   FW_REAL("sy", 1, 0),   FW_REAL("sz", 1, 0),
    FW_REAL("rx", 0, 0),   FW_REAL("ry", 0, 0),   FW_REAL("rz", 0, 0),
    FW_REAL("tx", 0, kParUnitScaled), FW_REAL("ty", 0, kParUnitScaled), FW_REAL("tz", 0, kParUnitScaled),
    FW_REAL("kxy", 0, 0),  FW_REAL("kxz", 0, 0),  FW_REAL("kyx", 0, 0),  FW_REAL("kyz", 0, 0),
    FW_REAL("kzx", 0, 0),  FW_REAL("kzy", 0, 0),
    {"local", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
};
#undef FW_REAL

#undef FW_NOVAL
#undef FW_OPACITY
#undef FW_CLIP

// The colour constants: primaries and secondaries at 191 (75 %) of full scale.
struct ColourConstant { const char* name; std::uint32_t packed; };
// Packed with alpha in the top byte, then red, green and blue: 0xFFBF0000 is opaque with red at
// 191. "clear" is the one entry with alpha 0. The position in the table is the template index used
// below.
constexpr ColourConstant kColourConstants[] = {
    {"black", 0xFF000000u}, {"dark_grey", 0xFF404040u}, {"grey", 0xFF808080u},   {"light_grey", 0xFFC0C0C0u},
    {"white", 0xFFFFFFFFu}, {"clear", 0x00000000u},     {"red", 0xFFBF0000u},    {"green", 0xFF00BF00u},
    {"blue", 0xFF0000BFu},  {"yellow", 0xFFBFBF00u},    {"cyan", 0xFF00BFBFu},   {"magenta", 0xFFBF00BFu},
};

// The routine's signature has no room for a table index, so each colour gets its own instance with
// the index built in.
template <int N>
void MakeColourConstant(KVAL* destination, SYSVAR*) {
    k_set_object(new KCOLOR(kColourConstants[N].packed), destination);
}

void GetScreenBox(KVAL* destination, SYSVAR*) {
    // Read at the time of the call, so the box follows a change of the frame format.
    const FRAME_FORMAT& format = GetCurrentFrameFormat();
    k_set_object(new KBOX(0, 0, format.Width(), format.Height()), destination);
}

// The frame's size in pixels, for the box command's defaults; the video standard's owner may
// install its own routines first.
void GetDots(KVAL* destination, SYSVAR*) { k_set_int(GetCurrentFrameFormat().Width(), destination); }
void GetLines(KVAL* destination, SYSVAR*) { k_set_int(GetCurrentFrameFormat().Height(), destination); }

void InstallIfMissing(const char* name, SysvarGetter getter) {
    // The lookup wants the name with its "@", while SetSysvarRoutines takes it without.
    const std::string text = std::string("@") + name;
    SYSVAR* record = sysvar_lookup(text.c_str(), 0);
    // A getter that is already present stays in place, and a variable that does not exist is not
    // created.
    if (record && !record->getter)
        SetSysvarRoutines(name, getter, nullptr);
}

// The fold expands to one SetSysvarRoutines call per index, in table order.
template <int... N>
void InstallColourConstants(std::integer_sequence<int, N...>) {
    (SetSysvarRoutines(kColourConstants[N].name, nullptr, nullptr, &MakeColourConstant<N>), ...);
}

}  // namespace kgeom

void InstallGeometryHandlers() {
    // Runs once, at the first call; later calls find the flag set and do nothing.
    static const bool installed = [] {
        InstallHandler<&kgeom::rgb>("rgb", kgeom::kRgbParams);
        InstallHandler<&kgeom::hsv>("hsv", kgeom::kHsvParams);
        InstallHandler<&kgeom::yuv>("yuv", kgeom::kYuvParams);
        InstallHandler<&kgeom::component>("component", kgeom::kComponentParams);
        InstallHandler<&kgeom::box>("box", kgeom::kBoxParams);
        InstallHandler<&kgeom::curve>("curve", kgeom::kCurveParams);
        InstallHandler<&kgeom::point>("point", kgeom::kPointParams);
        InstallHandler<&kgeom::xform>("xform", kgeom::kXformParams);
        SetSysvarRoutines("identity", nullptr, nullptr, &kgeom::MakeIdentity);
        InstallSplineHandlers();
        InstallTimeSysvars();
        InstallEllipseHandler();
        InstallPathHandler();
        // The 12 is the number of entries in kColourConstants. A colour added there gets no
        // routine until this count is raised too.
        kgeom::InstallColourConstants(std::make_integer_sequence<int, 12>{});
        SetSysvarRoutines("screenbox", &kgeom::GetScreenBox, nullptr);
        // These two back the defaults of `box`. To take precedence, another owner has to install
        // its getters before this point.
        kgeom::InstallIfMissing("dots", &kgeom::GetDots);
        kgeom::InstallIfMissing("lines", &kgeom::GetLines);
        return true;
    }();
    (void)installed;
}

}  // namespace fw::titler
