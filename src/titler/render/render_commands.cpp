/*
 * Supplies script commands and system variables for clearing the glyph cache, listing fonts,
 * switching on high-resolution recording, making boxes and converting between world units and dots
 * or lines. InstallRenderCommands ties the functions to their names and, where they take
 * arguments, to parameter tables, some of which have default functions that describe the current
 * screen. The conversions share CurrentScreen, which reads the world box and the frame format at
 * each call, so results follow a change of either. World y grows upward while lines count
 * downward, so conversions of y change its direction.
 */
#include "titler/render/render_commands.h"

#include <cmath>
#include <string>

#include "platform/text/outline_font.h"
#include "platform/ui/wnd.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/kerror.h"
#include "titler/klang/recorder.h"
#include "titler/klang/strings.h"
#include "titler/klang/sysvar.h"
#include "titler/klang/text_form.h"
#include "titler/klang/utils.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/title_archive.h"
#include "titler/render/file_util.h"
#include "titler/render/glyph.h"
#include "titler/render/size_box.h"
#include "titler/render/typeface.h"

namespace fw::titler {
namespace krender {

// The screen: world units (W x H centred on the origin, y up) and dots and lines.
struct Screen {
    double W, H;
    int dots, lines;
};
// The conversions divide by these values, so neither the world box nor the frame format may have a
// zero size.
Screen CurrentScreen() {
    const ScreenBox& world = GetScreenBox();
    const FRAME_FORMAT& frame = GetCurrentFrameFormat();
    return Screen{world.right - world.left, world.top - world.bottom, frame.Width(), frame.Height()};
}

void ShowTranslated(unsigned id) {
    std::string text;
    LoadStringRes(text, id);
    ShowStatusString(text);
}

void cacheclear() {
    const CWaitCursor wait;
    ShowTranslated(kStringClearingGlyphs);
    GetGlyphCache().Clear();
    ShowTranslated(kStringGlyphsCleared);
}

void glyphmgrdump() {}
void typefacedump() {}

// A line for the command window for each face of the families whose names end in "BT", each
// face numbered on from 60001 through the life of the process.
void fontlist() {
    static int next_number = 60001;
    for (const std::string& family : FontList::Get().Names()) {
        // The length is tested first because size() - 2 would wrap round to a huge position for a
        // shorter name.
        if (family.size() < 2 || family.compare(family.size() - 2, 2, "BT") != 0)
            continue;
        for (const text::FaceStyle& face : text::FamilyFaces(family)) {
            std::string name = family;
            QuoteText(name);
            std::string line = "font " + name + " " + std::to_string(next_number++);
            // A face of weight 700 or more gets -b and an italic one -i, so a bold italic face
            // numbered 60001 ends in "60001 -b -i".
            if (face.weight >= 700)
                line += " -b";
            if (face.italic)
                line += " -i";
            AppendLearnLine(line, false, true);
        }
    }
}

// During high-resolution recording RAMP_GLYPH_DESC::Step no longer refuses ramps larger than twice
// the frame.
void hires_record() { SwitchOnHighResolutionRecording(); }

void GetCacheUsed(KVAL* destination, SYSVAR*) { k_set_int(GetGlyphCache().TotalBytes(), destination); }
void GetCacheMax(KVAL* destination, SYSVAR*) { k_set_int(GetGlyphCache().GetLimit(), destination); }

// With the origin at the centre of the screen, half its height is the top edge. These four
// functions together make fbox without arguments cover the whole screen.
void DefaultTop(KVAL* d) { k_set_real(CurrentScreen().H / 2, d); }
void DefaultBottom(KVAL* d) { k_set_real(-CurrentScreen().H / 2, d); }
void DefaultLeft(KVAL* d) { k_set_real(-CurrentScreen().W / 2, d); }
void DefaultRight(KVAL* d) { k_set_real(CurrentScreen().W / 2, d); }
void DefaultScreenBox(KVAL* d) {
    const Screen s = CurrentScreen();
    // Right and bottom are edges, not the last dot and line, so they equal the full counts.
    k_set_object(new KBOX(0, 0, s.dots, s.lines), d);
}
void DefaultScreenFbox(KVAL* d) {
    const ScreenBox& w = GetScreenBox();
    k_set_object(new FBOX(w.left, w.top, w.right, w.bottom), d);
}

FBOX* fbox(double top, double bottom, double left, double right);
// The arguments come as top, bottom, left, right, while the FBOX constructor takes left, top,
// right, bottom. Equal edges pass the tests, so a box may have no width or height.
FBOX* fbox(double top, double bottom, double left, double right) {
    if (bottom > top)
        k_param_error(KRoutineOf<&fbox>, 0, "top must be greater than bottom");
    if (left > right)
        k_param_error(KRoutineOf<&fbox>, 2, "right must be greater than left");
    return new FBOX(left, top, right, bottom);
}

// Dots and lines (y down) to world units (y up) and back.
FBOX* box2fbox(KBOX* box) {
    const Screen s = CurrentScreen();
    // Works on the edges between dots: with 720 dots and W = 8, edge 0 gives -4, edge 360 gives 0
    // and edge 720 gives 4.
    auto x = [&](double dot) { return (dot - s.dots / 2) * s.W / s.dots; };
    auto y = [&](double line) { return (s.lines / 2 - line) * s.H / s.lines; };
    return new FBOX(x(box->left), y(box->top), x(box->right), y(box->bottom));
}

// Has no range check, unlike world2dot and world2line: a box reaching beyond the screen gives
// negative values or values above the counts.
KBOX* fbox2box(FBOX* fbox) {
    const Screen s = CurrentScreen();
    // Nearest pixel edges, so that a box taken to world units comes back the same.
    auto dot = [&](double x) { return static_cast<std::int32_t>(std::lround((x + s.W / 2) * s.dots / s.W)); };
    // Measures down from the top edge: with H = 6 and 480 lines, y = 1 gives (3 - 1) * 480 / 6 =
    // 160.
    auto line = [&](double y) { return static_cast<std::int32_t>(std::lround((s.H / 2 - y) * s.lines / s.H)); };
    return new KBOX(dot(fbox->box.left), line(fbox->box.top), dot(fbox->box.right), line(fbox->box.bottom));
}

std::int32_t world2dot(double x);
// Cuts the fraction off where fbox2box rounds. With W = 8 and 720 dots, x = 0.01 gives 360.9 and
// so 360. The left edge gives 0 and the right edge 720.
std::int32_t world2dot(double x) {
    const Screen s = CurrentScreen();
    if (x < -s.W / 2 || x > s.W / 2)
        k_param_error(KRoutineOf<&world2dot>, 0, "must be between %g and %g", -s.W / 2, s.W / 2);
    return static_cast<std::int32_t>((x + s.W / 2) * s.dots / s.W);
}

std::int32_t world2line(double y);
// Both edges of the screen are allowed: the top gives 0 and the bottom gives the number of lines.
std::int32_t world2line(double y) {
    const Screen s = CurrentScreen();
    if (y < -s.H / 2 || y > s.H / 2)
        k_param_error(KRoutineOf<&world2line>, 0, "must be between %g and %g", -s.H / 2, s.H / 2);
    return static_cast<std::int32_t>((s.H / 2 - y) * s.lines / s.H);
}

double dot2world(std::int32_t dot);
// With 720 dots and W = 8, dot 360 lies at 0, dot 720 at 4 and dot 1 at (1 - 360) * 8 / 720, about
// -3.99.
double dot2world(std::int32_t dot) {
    const Screen s = CurrentScreen();
    if (dot < 1 || dot > s.dots)
        k_param_error(KRoutineOf<&dot2world>, 0, "must be between 1 and %d", s.dots);
    return (dot - s.dots / 2) * s.W / s.dots;
}

double line2world(std::int32_t line);
double line2world(std::int32_t line) {
    const Screen s = CurrentScreen();
    if (line < 1 || line > s.lines)
        k_param_error(KRoutineOf<&line2world>, 0, "must be between 1 and %d", s.lines);
    return (s.lines / 2 - line) * s.H / s.lines;
}

// The records stand in the order of the function's arguments and the last one carries kParLast; an
// added parameter has to keep to both.
constexpr ParamRecord kFboxParams[] = {
    {"top", nullptr, kTypeReal, nullptr, nullptr, &DefaultTop, 0, nullptr, 0, nullptr, 0},
    {"bottom", nullptr, kTypeReal, nullptr, nullptr, &DefaultBottom, 0, nullptr, 0, nullptr, 0},
    {"left", nullptr, kTypeReal, nullptr, nullptr, &DefaultLeft, 0, nullptr, 0, nullptr, 0},
    {"right", nullptr, kTypeReal | kParLast, nullptr, nullptr, &DefaultRight, 0, nullptr, 0, nullptr, 0},
};
// The tag has four characters, hence the space after "box".
constexpr ParamRecord kBox2fboxParams[] = {
    {"box", nullptr, kTypeObject | kParLast, nullptr, nullptr, &DefaultScreenBox, 0, nullptr, KTag("box "), nullptr, 0},
};
constexpr ParamRecord kFbox2boxParams[] = {
    {"fbox", nullptr, kTypeObject | kParLast, nullptr, nullptr, &DefaultScreenFbox, 0, nullptr, KTag("fbox"), nullptr,
     0},
};
// This table and the three after it name no default function, unlike those for the boxes.
constexpr ParamRecord kWorld2dotParams[] = {
    {"worlddot", nullptr, kTypeReal | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kWorld2lineParams[] = {
    {"worldline", nullptr, kTypeReal | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kDot2worldParams[] = {
    {"dot", nullptr, kTypeInt | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kLine2worldParams[] = {
    {"line", nullptr, kTypeInt | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};

}  // namespace krender

void InstallRenderCommands() {
    // The initializer of a local static runs once, at the first call, even if several threads
    // arrive together; later calls install nothing.
    static const bool installed = [] {
        using namespace krender;
        InstallHandler<&cacheclear>("cacheclear");
        InstallHandler<&glyphmgrdump>("glyphmgrdump");
        InstallHandler<&typefacedump>("typefacedump");
        InstallHandler<&fontlist>("fontlist");
        InstallHandler<&hires_record>("hires_record");
        InstallHandler<&fbox>("fbox", kFboxParams);
        InstallHandler<&box2fbox>("box2fbox", kBox2fboxParams);
        InstallHandler<&fbox2box>("fbox2box", kFbox2boxParams);
        InstallHandler<&world2dot>("world2dot", kWorld2dotParams);
        InstallHandler<&world2line>("world2line", kWorld2lineParams);
        InstallHandler<&dot2world>("dot2world", kDot2worldParams);
        InstallHandler<&line2world>("line2world", kLine2worldParams);
        SetSysvarRoutines("glyph_cache_used", &GetCacheUsed, nullptr);
        SetSysvarRoutines("glyph_cache_max", &GetCacheMax, nullptr);
        InstallFileUtilCommands();
        return true;
    }();
    (void)installed;
}

}  // namespace fw::titler
