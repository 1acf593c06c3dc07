/*
 * Keeps the current output video standard and spreads it to the globals that depend on it. The
 * `hardware` command builds an object; assigning it to `@hardware` runs SetHardware and so
 * AssignHardware, which checks the frame, sets the globals through ApplyFrame, converts the active
 * graphic if the frame changed and makes the object current. Reading the variable goes through
 * GetCurrentHardware, which creates a default object when there is none but does not touch the
 * globals.
 */
#include "titler/effects/hardware.h"

#include <cmath>

#include "titler/klang/command_tables.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kenum.h"
#include "titler/klang/kval.h"
#include "titler/klang/sysvar.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/preference.h"
#include "titler/model/title_archive.h"
#include "titler/render/size_box.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(HARDWARE, "hard")
IMPLEMENT_SERIAL(HARDWARE, KOBJ, 2)

namespace {

KPTR<HARDWARE> g_current;
KPTR<HARDWARE> g_last_laid_out;
// The setter `@hardware` had before SetHardware took its place; SetHardware calls it last to store
// the value.
SysvarSetter g_store_object = nullptr;

constexpr int kDefaultStandard = 19;

// Compares only what shapes the frame: standards that differ in rate or scan alone count as the
// same, so AssignHardware converts no graphic for them.
bool SameFrame(const VIDEO_FORMAT& a, const VIDEO_FORMAT& b) {
    return std::fabs(a.width - b.width) < 1e-6 && std::fabs(a.height - b.height) < 1e-6 &&
           std::fabs(a.aspect - b.aspect) < 1e-6;
}

void SetFieldsPerSecond(int value) {
    if (SYSVAR* record = sysvar_lookup("@fieldspersec", 0))
        if (void* slot = sysvar_slot(record))
            *static_cast<std::int32_t*>(slot) = value;
}

void ApplyFrame(const VIDEO_FORMAT& s) {
    // Keeps the screen height already in use, so only the aspect changes; 6 serves while no height
    // is set.
    const double height = ScreenHeight() != 0 ? ScreenHeight() : 6;
    SetScreenBox(height, s.aspect);
    SetOutputFrame(SizeBox{s.width, s.height, s.aspect});
    FRAME_FORMAT format;
    format.right = s.width, format.bottom = s.height, format.aspect = s.aspect;
    SetCurrentFrameFormat(format);
    // A resolution still waiting for the standard becomes its line count.
    if (PREFERENCE* preference = PREFERENCE::Get(); preference->resolution_pending == 1) {
        preference->resolution_pending = 0;
        SetResolution(format.Height());
    }
    // The field rate follows the standard, also after a later change.
    SetFieldsPerSecond(int(std::ceil(s.rate - 1e-9)));
}

namespace khardware {

constexpr std::uint32_t kHidden = 0x1000;
// Names may share a number, as ntsc and rp125 do with 1. The table is handed out as a bare
// pointer, so kChoiceLast must stay on the final entry to mark its end.
constexpr EnumChoice kStandards[] = {
    {"ntsc", 1, nullptr, 0, 0},           {"vga", 17, nullptr, kHidden, 0},
    {"pal", 2, nullptr, 0, 0},            {"palvga", 18, nullptr, kHidden, 0},
    {"custom", 0, nullptr, kHidden, 0},   {"rp125", 1, nullptr, kHidden, 0},
    {"ntsc_16x9", 3, nullptr, 0, 0},      {"pal_16x9", 4, nullptr, 0, 0},
    {"dpsntsc", 19, nullptr, kHidden, 0}, {"pal572", 21, nullptr, kHidden, 0},
    {"pal572_16x9", 22, nullptr, kHidden, 0}, {"dpsntsc_16x9", 20, nullptr, kHidden, 0},
    {"multimedia", 23, nullptr, kHidden, 0},  {"dpsntsc_cropped", 24, nullptr, kHidden, 0},
    {"pal_cropped", 25, nullptr, kHidden, 0}, {"hd720p", 6, nullptr, kHidden, 0},
    {"hd1035i", 8, nullptr, kHidden, 0},      {"hd1080i", 10, nullptr, kHidden, 0},
    {"hd1080p", 14, nullptr, kHidden | kChoiceLast, 0},
};

void DefaultStandard(KVAL* destination) {
    // Reads g_current directly, so asking for the default does not create an object.
    k_set_int(g_current ? g_current->standard.standard : kDefaultStandard, destination);
}

constexpr ParamRecord kParams[] = {
    {"video_standard", nullptr, kTypeChoice, nullptr, kStandards, DefaultStandard, 0, nullptr, 0, nullptr, 0},
    {"custom_xres", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"custom_yres", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"custom_xaspect", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"custom_yaspect", nullptr, kTypeInt | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
};

HARDWARE* hardware(std::int32_t number, std::int32_t xres, std::int32_t yres, std::int32_t xaspect,
                   std::int32_t yaspect) {
    // Without a yaspect the aspect comes from the resolution, so 1280 by 720 gives 1.78; a zero
    // yres becomes 1 to avoid dividing by zero. The result is used for standard 0 only.
    if (yaspect == 0) {
        xaspect = xres;
        yaspect = yres != 0 ? yres : 1;
    }
    VIDEO_FORMAT s;
    s.SetStandard(number);
    if (number == 0)
        s.SetCustom(xres, yres, double(xaspect) / double(yaspect), 1, -1, -1, -1);
    return new HARDWARE(s);
}

}  // namespace khardware

int SetHardware(KVAL* value, SYSVAR* record) {
    auto* object = dynamic_cast<HARDWARE*>(k_object_or_null(value));
    if (!object)
        return k_soft_reason("@hardware takes a hardware object");
    // The frame is checked and applied before the value is stored, so a refused object never
    // reaches the stored variable.
    if (!AssignHardware(object))
        return k_soft_reason("The video standard %d has no frame size", object->standard.standard);
    return g_store_object ? g_store_object(value, record) : 1;
}

void MakeHardware(KVAL* destination, SYSVAR*) { k_set_object(GetCurrentHardware(), destination); }

}  // namespace

HARDWARE::HARDWARE() : KOBJ(&registration) {}
HARDWARE::HARDWARE(const VIDEO_FORMAT& s) : KOBJ(&registration), standard(s) {}

int HARDWARE::IsEqual(KOBJ* other) {
    auto* o = dynamic_cast<HARDWARE*>(other);
    if (!o)
        return 0;
    const VIDEO_FORMAT &a = standard, &b = o->standard;
    // Exact, and includes rate and scan, so it is stricter than SameFrame.
    return a.standard == b.standard && a.width == b.width && a.height == b.height && a.total_width == b.total_width &&
           a.total_lines == b.total_lines && a.aspect == b.aspect && a.rate == b.rate && a.scan == b.scan;
}

HARDWARE* GetCurrentHardware() {
    if (!g_current) {
        VIDEO_FORMAT s;
        s.SetStandard(kDefaultStandard);
        g_current = new HARDWARE(s);
    }
    return g_current.get();
}

HARDWARE* PeekCurrentHardware() { return g_current.get(); }

const EnumChoice* VideoStandardChoices() { return khardware::kStandards; }

void ApplyVideoGlobals(const HARDWARE& hardware) { ApplyFrame(hardware.standard); }

bool AssignHardware(HARDWARE* hardware) {
    // Refusal comes before any global changes; the negated aspect test also turns away a NaN.
    if (!hardware || hardware->standard.width <= 0 || hardware->standard.height <= 0 ||
        !(hardware->standard.aspect > 0))
        return false;
    HARDWARE* old = GetCurrentHardware();
    if (!g_last_laid_out)
        g_last_laid_out = static_cast<HARDWARE*>(old->Duplicate());
    const bool new_frame = !SameFrame(old->standard, hardware->standard);
    ApplyFrame(hardware->standard);
    if (new_frame)
        if (KGEN_DOC* document = ActiveGraphicDoc()) {
            // ApplyFrame has already run, so the format read back here is the new one.
            document->SetFrameFormat(GetCurrentFrameFormat());
            document->RequestRedraw(3);
            const ScreenBox& box = GetScreenBox();
            document->InvalidateBox(DBOX{box.left, box.top, box.right, box.bottom});
        }
    g_current = hardware;
    if (!g_last_laid_out->IsEqual(hardware))
        g_last_laid_out = static_cast<HARDWARE*>(hardware->Duplicate());
    return true;
}

void InstallHardwareCommands() {
    static const bool installed = [] {
        InstallHandler<&khardware::hardware>("hardware", khardware::kParams);
        // The old setter must be saved before SetSysvarRoutines replaces it. The static
        // initialiser runs this once: a second pass would save SetHardware itself, which would
        // then call itself without end.
        if (SYSVAR* record = sysvar_lookup("@hardware", 0))
            g_store_object = record->setter;
        SetSysvarRoutines("hardware", nullptr, SetHardware, MakeHardware);
        return true;
    }();
    (void)installed;
}

}  // namespace fw::titler
