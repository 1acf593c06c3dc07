/*
 * Holds the table behind the "@" names and the routines that look up, read, assign and release its
 * rows. A name goes through sysvar_lookup, which returns the shared row with the subscript noted
 * in its `current` field; k_get_sysvar or k_set_sysvar then works on that row, either on its
 * storage or through its installed routines. Because `current` lives in the table, a row has to be
 * used before the next lookup of the same array changes it. Objects kept in rows carry a holder
 * mark, built by sysvar_ref, that leads back to their row. Routines owned elsewhere go in through
 * SetSysvarRoutines before sysvar_startup, which reports rows that have no source.
 */
#include "titler/klang/sysvar.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/system/version.h"
#include "titler/klang/kenum.h"
#include "titler/klang/kerror.h"
#include "titler/klang/kobj.h"
#include "titler/klang/ksym.h"
#include "titler/klang/utils.h"

namespace fw::titler {
namespace {

// Stored values.
KOBJ* g_object_slot = nullptr;
// The zeros stand only until sysvar_startup copies the third and fourth file version numbers here.
std::int32_t g_build = 0;
std::int32_t g_revision = 0;
std::int32_t g_colorspace = 2;
std::int32_t g_fieldspersec = 60;
std::int32_t g_recording = 0;
double g_epsilon = 1e-16;
// One slot for each COLOUR row, chosen by the macro's first argument; a new colour row needs a
// free index and perhaps a larger array.
KOBJ* g_colour_slots[12] = {};
KOBJ* g_identity_slot = nullptr;
KOBJ* g_preference_slot = nullptr;
KOBJ* g_hardware_slot = nullptr;

// Why the latest k_set_sysvar call refused; empty when it gave no reason.
std::string g_soft_reason;
// The row found last, tried first by the next lookup, since programs often name the same variable
// repeatedly.
SYSVAR* g_last_found = nullptr;
// Empty until sysvar_startup fills it; afterwards it ends with a null pointer.
std::vector<const SYSVAR*> g_sorted;

// The second field is the number kept in g_colorspace, whose initial 2 means "hsv". Lookups are
// handed this table without a length, and the last entry alone carries kChoiceLast, so a new entry
// goes above it.
constexpr EnumChoice kColorspaceChoices[] = {
    {"hsv", 2, "Hue/saturation/value", 0, 0},
    {"hsl", 3, "Hue/saturation/luminance", 0, 0},
    {"yuv", 4, "YUV (D-1)", 0, 0},
    {"ntsc", 5, "NTSC", kChoiceLast, 0},
};

int set_object(KVAL* value, SYSVAR* record);
int set_colorspace(KVAL* value, SYSVAR* record);
int set_real_sysvar(KVAL* value, SYSVAR* record);
void get_noval(KVAL* destination, SYSVAR*);
void get_null(KVAL* destination, SYSVAR*);

// Type codes.
constexpr std::uint8_t I = 0, R = 1, S = 2, C = 3, O = 4, A = 5;
constexpr std::uint8_t G = kSysGetter;

// Categories.
constexpr std::uint32_t kSystem = 0x2000000, kResolution = 0x2000040, kScreen = 0x2400000, kColour = 0x800,
                        kText = 0x8, kFolder = 0x1, kRandom = 0x200000, kMacro = 0x20000, kObjects = 0x400000,
                        kGraphic = 0x800000, kSettings = 0x40, kLayouts = 0x80, kDebug = 0x1000000, kLayer = 0x10,
                        kFont = 0x200, kLook = 0x400;

// The three zeros are the lowest, highest and current subscript, which play no part in rows
// without kSysArray.
#define ROW(name, help, type, flags, storage, getter, setter, maker, tag, choices, category) \
    {name, help, type, flags, storage, getter, setter, maker, tag, choices, category, 0, 0, 0}
#define ARRAY_ROW(name, help, type, flags, storage, getter, setter, tag, category, lo, hi) \
    {name, help, type, flags, storage, getter, setter, nullptr, tag, nullptr, category, lo, hi, 0}
// Colours have a slot and kSysMaker but no maker yet: SetSysvarRoutines supplies it, and until
// then they read as null. Having no setter, they cannot be assigned, and k_get_sysvar flags the
// object it makes as a system constant.
#define COLOUR(n, name, help) \
    ROW(name, help, O, kSysMaker, &g_colour_slots[n], nullptr, nullptr, nullptr, KTag("colr"), nullptr, kColour)

// Rows with kSysGetter and no getter here wait for SetSysvarRoutines; reading one earlier raises
// the "no address" error. The 0x10 bit in some types is masked off wherever this code picks a
// type. A row's position becomes part of the holder marks made by sysvar_ref, so rows must not
// move while the program runs.
SYSVAR g_table[] = {
    ROW("object", "General variable for saving an object", O | 0x10, 0, &g_object_slot, nullptr, set_object, nullptr, 0, nullptr, kObjects),
    ROW("version", "Kiro's current software version", S, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kSystem),
    ROW("build", "Kiro's current build number", I, 0, &g_build, nullptr, nullptr, nullptr, 0, nullptr, kSystem),
    ROW("revision", "The revision number of the current software build", I, 0, &g_revision, nullptr, nullptr, nullptr, 0, nullptr, kSystem),
    ROW("dots", "The number of horizontal pixels in a scan line", I, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kSystem),
    ROW("lines", "The number of vertical pixels (visible scan lines)", I, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kSystem),
    ROW("resolution", "User-defined value for total number of vertical screen units (see Options/Preferences/Advanced)", R, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kResolution),
    ROW("res_factor", "Ratio of @resolution to default resolution", R | 0x10, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kResolution),
    ROW("screenbox", "The BOX representing the output frame buffer resolution, in dots and lines", O, G | kSysKept | kSysMaker, nullptr, nullptr, nullptr, nullptr, KTag("box "), nullptr, kScreen),
    ROW("colorspace", "The color space used by hsv", C, 0, &g_colorspace, nullptr, set_colorspace, nullptr, 0, kColorspaceChoices, kColour),
    ROW("wordwrap", "If true, word wrap is enabled for typing text", I, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kText),
    ROW("cursor_x", "Text cursor horizontal location in screen units", R, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kText),
    ROW("cursor_y", "Text cursor vertical location in screen units", R, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kText),
    ROW("cursor_dot", "Text cursor horizontal location in pixels", R, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kText),
    ROW("cursor_line", "Text cursor vertical location in pixels", R, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kText),
    ROW("current_dir", "Current directory", S | 0x10, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kFolder),
    ROW("ticker", "A counter which advances at the start of each field", I, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kSystem),
    ROW("fieldspersec", "Video fields per second (50 for PAL, 60 for NTSC)", I, 0, &g_fieldspersec, nullptr, nullptr, nullptr, 0, nullptr, kSystem),
    ROW("date", "The current date", S, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kSystem),
    ROW("time", "The current time", S, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kSystem),
    ROW("clock", "A counter which advances every tenth of a second", I, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kSystem),
    ROW("random", "A random number between 0.0 and 1.0 (to seed the random number generator, assign a value to @random)", R, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kRandom),
    ROW("recording", "If true, the Macro recorder is currently ON", I, 0, &g_recording, nullptr, nullptr, nullptr, 0, nullptr, kMacro),
    ROW("listcount", "The number of items in the -list parameter of the current macro", I, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kMacro),
    ROW("listnext", "Return the next item in the list (for -list parameters)", A, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kMacro),
    ROW("noval", "No value (the value of a parameter with no default value)", A, G, nullptr, get_noval, nullptr, nullptr, 0, nullptr, kMacro),
    ROW("null", "The null object", A, G, nullptr, get_null, nullptr, nullptr, 0, nullptr, kObjects),
    ROW("epsilon", "A very small real number, virtually zero", R, 0, &g_epsilon, nullptr, set_real_sysvar, nullptr, 0, nullptr, kSystem),
    COLOUR(0, "black", "The COLOR black"),
    COLOUR(1, "light_grey", "The COLOR light grey"),
    COLOUR(2, "grey", "The COLOR grey"),
    COLOUR(3, "dark_grey", "The COLOR dark grey"),
    COLOUR(4, "clear", "A clear (transparent) COLOR"),
    COLOUR(5, "white", "The COLOR white"),
    COLOUR(6, "red", "The COLOR red"),
    COLOUR(7, "green", "The COLOR green"),
    COLOUR(8, "blue", "The COLOR blue"),
    COLOUR(9, "yellow", "The COLOR yellow"),
    COLOUR(10, "cyan", "The COLOR cyan"),
    COLOUR(11, "magenta", "The COLOR magenta"),
    ROW("root", "The ROOT node of the current graphic", O, G, nullptr, nullptr, nullptr, nullptr, KTag("root"), nullptr, kGraphic),
    ROW("identity", "The identity XFORM", O | 0x10, kSysMaker, &g_identity_slot, nullptr, nullptr, nullptr, KTag("xfrm"), nullptr, kGraphic),
    ROW("screenfbox", "The FBOX representing the output frame buffer, in user-defined screen units", O, G | kSysMaker, nullptr, nullptr, nullptr, nullptr, KTag("fbox"), nullptr, kScreen),
    ROW("safefbox", "The FBOX representing the Safe Title Area, in screen units", O, G | kSysNoHolder, nullptr, nullptr, nullptr, nullptr, KTag("fbox"), nullptr, kScreen),
    ROW("preference", "User preferences, as specified in Options/Preferences", O, kSysMaker | kSysKept, &g_preference_slot, nullptr, set_object, nullptr, KTag("pref"), nullptr, kSettings),
    ROW("settings", "The current system settings (Preset Styles, Shaders, etc.)", O, G | kSysKept, nullptr, nullptr, nullptr, nullptr, KTag("setg"), nullptr, kSettings),
    ROW("windows", "The current window settings", O, G | kSysKept, nullptr, nullptr, nullptr, nullptr, KTag("wind"), nullptr, kSettings),
    ROW("files", "The current files settings", O, G | kSysKept, nullptr, nullptr, nullptr, nullptr, KTag("file"), nullptr, kSettings),
    ROW("toolbars", "The current toolbar settings", O, G | kSysKept, nullptr, nullptr, nullptr, nullptr, KTag("tool"), nullptr, kSettings),
    ROW("styles", "The current system styles", O, G | kSysKept, nullptr, nullptr, nullptr, nullptr, KTag("styl"), nullptr, kSettings),
    ROW("layout_list", "The list of user-defined layouts", O, G | kSysKept, nullptr, nullptr, nullptr, nullptr, KTag("layl"), nullptr, kLayouts),
    ROW("debug_options", "Debug options for Kiro", O | 0x10, G | kSysKept, nullptr, nullptr, nullptr, nullptr, KTag("debg"), nullptr, kDebug),
    ROW("hardware", "Kiro's current hardware settings", O, kSysMaker | kSysKept, &g_hardware_slot, nullptr, set_object, nullptr, KTag("hard"), nullptr, kSettings),
    ROW("layer_number", "The number of the selected layer", I, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kLayer),
    ROW("row_number", "The text cursor's row number", I, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kText),
    ROW("font", "The Current Style's FONT", O, G, nullptr, nullptr, nullptr, nullptr, KTag("font"), nullptr, kFont),
    ARRAY_ROW("fontlist", "The current FONT presets, [1] to [8]", O, G | kSysArray, nullptr, nullptr, nullptr, KTag("font"), kFont, 1, 8),
    ROW("look", "The Current Style's LOOK", O, G, nullptr, nullptr, nullptr, nullptr, KTag("look"), nullptr, kLook),
    ARRAY_ROW("looklist", "The current LOOK presets, [1] to [8]", O, G | kSysArray, nullptr, nullptr, nullptr, KTag("look"), kLook, 1, 8),
    ROW("button_info", "The current Button Information", O, G, nullptr, nullptr, nullptr, nullptr, KTag("btni"), nullptr, kLook),
    ROW("tablist", "The current tab settings (a TABLIST object)", O, G, nullptr, nullptr, nullptr, nullptr, KTag("tab "), nullptr, kText),
    ROW("whiteface", "A FACE detail with color=@white", O | 0x10, G, nullptr, nullptr, nullptr, nullptr, KTag("face"), nullptr, kColour),
    ROW("underline_shader", "Default underline shader", O | 0x10, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kColour),
    ROW("returnval", "The return value of the last command performed", A, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kMacro),
    ROW("working_set", "Working set size obtained from system", I | 0x10, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kDebug),
    ROW("heap_max", "Maximum size heap is allowed to get", I | 0x10, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kDebug),
    ROW("glyph_cache_used", "Glyph cache used", I | 0x10, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kDebug),
    ROW("glyph_cache_max", "Glypy cache maximum", I | 0x10, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kDebug),
    ROW("working_dir", "Working directory", S | 0x10, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kFolder),
    ROW("selected", "Selected text", S, G, nullptr, nullptr, nullptr, nullptr, 0, nullptr, kText),
    {nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, 0, 0},
};
#undef ROW
#undef ARRAY_ROW
#undef COLOUR

// Adding or removing a row without changing kSysvarCount stops the build. The extra element is the
// nameless end row, at which the loops over names stop.
static_assert(sizeof g_table / sizeof g_table[0] == kSysvarCount + 1);

// Gives -1 for a record outside the table and also for the nameless end row, so neither can get a
// reference.
int RowNumber(const SYSVAR* record) {
    if (record < g_table || record >= g_table + kSysvarCount)
        return -1;
    return static_cast<int>(record - g_table);
}

// Valid only for rows whose storage holds KOBJ pointers; for an array row the result depends on
// `current`.
KOBJ** ObjectSlot(SYSVAR* record) { return static_cast<KOBJ**>(sysvar_slot(record)); }

// The first holder wins: an object already marked by a variable or another row keeps that mark. An
// object shared by two rows therefore leads back only to the one that marked it first.
void TakeHolder(KOBJ* object, SYSVAR* record) {
    if (object && !(record->flags & kSysNoHolder) && object->Holder() == 0)
        object->SetHolder(sysvar_ref(record));
}

// A null object passes the class check and so empties the slot. Where class_tag is zero, as for
// @object, an object of any class is accepted; @preference takes only objects tagged "pref". A
// refusal returns 0 and leaves the slot as it was.
int set_object(KVAL* value, SYSVAR* record) {
    KOBJ* object = k_object_or_null(value);
    if (object && record->class_tag && object->Tag() != record->class_tag)
        return 0;
    KOBJ** slot = ObjectSlot(record);
    // The old object loses its mark while the slot still leads to it, and only if the mark is this
    // row's, so that another holder's mark survives. Assigning the same object again works too:
    // its mark is cleared here and TakeHolder restores it.
    if (KOBJ* old = *slot; old && old->Holder() == sysvar_ref(record))
        old->SetHolder(0);
    KOBJ::SetPtr(slot, object);
    TakeHolder(object, record);
    return 1;
}

// By the time a value arrives from k_set_sysvar, sysvar_choice_index has turned it into a choice
// number, so "hsl" is stored as 3.
int set_colorspace(KVAL* value, SYSVAR* record) {
    if (!(record->flags & kSysGetter) && record->storage)
        *static_cast<std::int32_t*>(record->storage) = k_int(value);
    return 1;
}

// Writes through storage without looking at the row's type, so it suits only rows whose storage is
// a double, such as @epsilon.
int set_real_sysvar(KVAL* value, SYSVAR* record) {
    *static_cast<double*>(record->storage) = k_number(value);
    return 1;
}

void get_noval(KVAL* destination, SYSVAR*) { k_free_val(destination); }
void get_null(KVAL* destination, SYSVAR*) { k_set_null(destination); }

}  // namespace

SYSVAR* sysvar_table() { return g_table; }
int sysvar_count() { return kSysvarCount; }
// Reads the live value, so an assignment to @epsilon takes effect at the next call.
double k_epsilon() { return g_epsilon; }

// Only pointers are installed; the row's flags stay as the table has them. A getter is therefore
// used only where the row has kSysGetter, and a maker only where it has kSysMaker and is read from
// storage. A name that is not in the table is ignored without a message.
void SetSysvarRoutines(const char* name, SysvarGetter getter, SysvarSetter setter, SysvarMaker maker) {
    for (SYSVAR* row = g_table; row->name; ++row) {
        if (std::strcmp(row->name, name) != 0)
            continue;
        if (getter)
            row->getter = getter;
        if (setter)
            row->setter = setter;
        if (maker)
            row->maker = maker;
        return;
    }
}

// Splits "@fontlist[3]" into the name "fontlist" and subscript 3, then notes the 3 in the row.
// Brackets holding anything but digits, or nothing, leave default_subscript in force. An unknown
// name gives null, while text without the leading "@" is an error.
SYSVAR* sysvar_lookup(const char* text, int default_subscript) {
    if (!text || text[0] != '@')
        k_error("Bad sysvar name '%s'!!", text ? text : "");
    std::string name = text + 1;
    int subscript = default_subscript;
    if (const std::size_t open = name.find('['); open != std::string::npos) {
        const std::size_t close = name.find(']', open);
        const std::string digits = name.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos)
            subscript = std::atoi(digits.c_str());
        name.resize(open);
    }
    SYSVAR* found = nullptr;
    // The full name is compared, so the remembered row can never answer for a different variable.
    if (g_last_found && std::strcmp(g_last_found->name, name.c_str()) == 0)
        found = g_last_found;
    for (SYSVAR* row = g_table; !found && row->name; ++row)
        if (std::strcmp(row->name, name.c_str()) == 0)
            found = row;
    if (!found)
        return nullptr;
    g_last_found = found;
    // Rows that are not arrays get 0 whatever the brackets said, so that each has a single
    // reference value and the holder comparisons keep matching.
    found->current = (found->flags & kSysArray) ? static_cast<std::uint16_t>(subscript) : 0;
    return found;
}

// Packs a row and its current subscript into one number: bit 0 is set, the row number starts at
// bit 1 and the subscript at bit 16. For @fontlist[3], row 56, that is 1 + 112 + 0x30000 =
// 0x30071. Zero means the record is not in the table, which cannot clash because real references
// are odd.
std::uint32_t sysvar_ref(const SYSVAR* record) {
    const int row = RowNumber(record);
    if (row < 0)
        return 0;
    return 1u | (std::uint32_t(row) << 1) | (std::uint32_t(record->current) << 16);
}

// Undoes sysvar_ref: 0x30071 gives row 56 and subscript 3. The subscript is written into the
// shared row, so decoding a reference changes `current` just as a lookup does.
SYSVAR* sysvar_of_ref(std::uint32_t reference) {
    if (!(reference & 1))
        return nullptr;
    // Fifteen bits hold the row number; the mask removes the subscript bits, which the shift has
    // moved down to bit 15 and up.
    const std::uint32_t row = (reference >> 1) & 0x7FFF;
    if (row >= std::uint32_t(kSysvarCount))
        return nullptr;
    SYSVAR* record = &g_table[row];
    record->current = static_cast<std::uint16_t>(reference >> 16);
    return record;
}

// For an array row, storage is the first of a run of KOBJ pointers and belongs to the lowest
// subscript: with lowest 1, subscript 3 lands on storage + 2. With kAllSubscripts the start of the
// run is returned. Rows without storage give null.
void* sysvar_slot(SYSVAR* record) {
    if ((record->flags & kSysArray) && record->current != kAllSubscripts && record->storage)
        return static_cast<KOBJ**>(record->storage) + (record->current - record->lowest);
    return record->storage;
}

// Turns the subscript into a zero-based index, so @fontlist[1] gives 0. Zero is also the answer
// for plain rows and for kAllSubscripts; callers that must tell these apart have to look at the
// row.
int sysvar_index(const SYSVAR* record) {
    if (!(record->flags & kSysArray) || record->current == kAllSubscripts)
        return 0;
    return record->current - record->lowest;
}

// The low three bits of the type choose the branch, and kSysGetter decides between the getter and
// storage. Real rows read through storage need a valid double there, as only the default branch
// checks for null storage.
void k_get_sysvar(SYSVAR* record, KVAL* destination) {
    if (!record)
        k_error("@variable not found");
    const int type = record->type & 7;
    const bool through_getter = (record->flags & kSysGetter) != 0;
    if (through_getter && !record->getter)
        k_error("system variable @%s :no address", record->name);
    switch (type) {
    case kTypeReal:
        if (through_getter)
            record->getter(destination, record);
        else
            k_set_real(*static_cast<double*>(record->storage), destination);
        return;
    case kTypeObject: {
        KOBJ* object = nullptr;
        // The getter has already filled the destination; the object is taken out again only so
        // that TakeHolder can mark it.
        if (through_getter) {
            record->getter(destination, record);
            object = k_object_or_null(destination);
        } else {
            KOBJ** slot = ObjectSlot(record);
            object = *slot;
            // Objects with a maker are created on first read and then kept in the slot, so later
            // reads return the same object. After sysvar_release empties the slot, the next read
            // makes a new one.
            if (!object && (record->flags & kSysMaker) && record->maker) {
                record->maker(destination, record);
                object = k_object(destination);
                KOBJ::SetPtr(slot, object);
                // Without a setter a program cannot replace the object, and the flag marks the
                // object itself as a constant as well.
                if (!record->setter)
                    object->SetFlags(kObjSystemConstant);
            }
            if (object)
                k_set_object(object, destination);
            else
                k_set_null(destination);
        }
        // Runs on every read, not just the first, so an object whose mark has been cleared in the
        // meantime gets one again.
        TakeHolder(object, record);
        return;
    }
    case kTypeChoice: {
        std::int32_t number;
        if (through_getter) {
            // A separate value receives the getter's result, because the destination is to hold
            // the choice's name and not its number.
            KVAL read;
            record->getter(&read, record);
            number = k_int(&read);
        } else {
            number = *static_cast<std::int32_t*>(record->storage);
        }
        // A number without a name in the choice table, or a row with kSysNumber, is delivered as
        // an integer.
        const char* text = (record->flags & kSysNumber)
                               ? nullptr
                               : enum_name(record->choices, number);
        if (text)
            k_set_string(text, destination);
        else
            k_set_int(number, destination);
        return;
    }
    // Covers integers, strings and rows of any type; a getter writes the destination directly,
    // whatever it produces.
    default:
        if (through_getter) {
            record->getter(destination, record);
            return;
        }
        if (!record->storage)
            k_error("system variable @%s :no address", record->name);
        if (type == kTypeInt)
            k_set_int(*static_cast<std::int32_t*>(record->storage), destination);
        else if (type == kTypeAny)
            k_set_typed(kAnyKind, record->storage, destination);
        else
            k_set_string(static_cast<const char*>(record->storage), destination);
        return;
    }
}

// Always returns 0, the setters' code for refusal, so a setter can write "return
// k_soft_reason(...)". The text is built in a local buffer first, which lets an argument point
// into the previous reason; anything past 511 bytes is cut.
int k_soft_reason(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    g_soft_reason = buffer;
    return 0;
}

const std::string& k_soft_reason_text() { return g_soft_reason; }

int k_set_sysvar(KVAL* value, SYSVAR* record) {
    // Cleared before any check, so a reason left by an earlier assignment is never taken for this
    // one's.
    g_soft_reason.clear();
    // For @fontlist the range is 1 to 8, so 0, which set_sysvar_val_wrap passes, is refused, and
    // so is kAllSubscripts (65535).
    if ((record->flags & kSysArray) && (record->current < record->lowest || record->current > record->highest))
        return k_soft_reason("Subscript for @variable out of range");
    // A row without a setter is read-only: the result is 0 with no reason text.
    if (!record->setter)
        return 0;
    // The setter of a choice row always receives an integer taken from the choice table, never the
    // program's own text or number.
    if ((record->type & 7) == kTypeChoice) {
        const int number = sysvar_choice_index(record, value);
        if (number == -1)
            return 0;
        KVAL choice(static_cast<std::int32_t>(number));
        return record->setter(&choice, record);
    }
    return record->setter(value, record);
}

// Maps a program's value to the value field of a table entry, not to its position: "hsv" gives 2
// although it is the first entry. The result -1 means no match, so no choice may use -1 as its
// value.
int sysvar_choice_index(SYSVAR* record, KVAL* value) {
    if (!record->choices)
        return -1;
    std::int32_t number;
    if (value->kind == kString) {
        const char* text = k_string(value);
        bool ambiguous = false;
        const EnumChoice* found = choice_by_text(record->choices, text, &ambiguous);
        // Text that fits several entries is refused instead of settling on one of them.
        if (ambiguous)
            return -1;
        if (found)
            return found->value;
        // A single character may still stand for a number, so it goes on to the lookup by value;
        // longer unmatched text fails here.
        if (std::strlen(text) != 1)
            return -1;
        number = k_int(value);
    } else if (value->kind == kInt) {
        number = value->u.i;
    } else if (value->kind == kReal) {
        number = k_int(value);
    } else {
        return -1;
    }
    if (const EnumChoice* entry = choice_by_value(record->choices, number))
        return entry->value;
    // Some tables may use digit characters as values, so 3 is tried again as 51, the code of '3'.
    // This comes second, which lets an entry whose value is 3 itself win.
    if (number >= 0 && number <= 9)
        if (const EnumChoice* entry = choice_by_value(record->choices, '0' + number))
            return entry->value;
    return -1;
}

// For C++ callers, who pass the name without "@". An unknown name is fatal here, whereas a refused
// value comes back as 0 with the reason, if there is one, in k_soft_reason_text. A null object
// assigns the null value.
int set_sysvar_val(const char* name, int subscript, KOBJ* object) {
    const std::string text = std::string("@") + name;
    SYSVAR* record = sysvar_lookup(text.c_str(), subscript);
    if (!record)
        k_fatal("set_sysvar_val(): undefined system variable '%s'", name);
    KVAL value;
    if (object)
        k_set_object(object, &value);
    else
        k_set_null(&value);
    return k_set_sysvar(&value, record);
}

int set_sysvar_val_wrap(const char* name, KOBJ* object) { return set_sysvar_val(name, 0, object); }

void get_sysvar_val(const char* name, KVAL* destination) {
    const std::string text = std::string("@") + name;
    SYSVAR* record = sysvar_lookup(text.c_str(), 0);
    if (!record)
        k_error("undefined system variable '%s'", name);
    k_get_sysvar(record, destination);
}

// The value is held in one static KVAL that every call overwrites, so use the result before asking
// for another variable. For objects the result is the KOBJ pointer itself, for other kinds the
// address of the data.
const void* get_sysvar_data(const char* name) {
    static KVAL held;
    get_sysvar_val(name, &held);
    if (held.kind == kObject)
        return held.u.object;
    return k_data(&held);
}

// Empties the slots of object rows that own their storage. Rows read through a getter belong to
// other code, and kSysKept rows such as @preference outlive a release; both are left alone.
void sysvar_release(SYSVAR* record) {
    if ((record->type & 7) != kTypeObject || (record->flags & (kSysGetter | kSysKept)) || !record->storage)
        return;
    const std::uint16_t saved = record->current;
    // Both the slot and the reference follow record->current, so it has to be set before each
    // call. The mark is removed first, while the slot still leads to the object, and only if it is
    // this row's.
    auto release = [&] {
        KOBJ** slot = ObjectSlot(record);
        if (KOBJ* old = *slot; old && old->Holder() == sysvar_ref(record))
            old->SetHolder(0);
        KOBJ::SetPtr(slot, nullptr);
    };
    if ((record->flags & kSysArray) && record->current == kAllSubscripts) {
        for (int subscript = record->lowest; subscript <= record->highest; ++subscript) {
            record->current = static_cast<std::uint16_t>(subscript);
            release();
        }
    } else {
        release();
    }
    // The loop has moved `current` along the array; the caller gets back the subscript it came
    // with.
    record->current = saved;
}

// Array rows are switched to kAllSubscripts so that one call covers each element. They stay that
// way until the next lookup or decoded reference sets a subscript. Colours and @identity are made
// afresh when next read.
void sysvar_release_all() {
    for (SYSVAR* row = g_table; row->name; ++row) {
        if (row->flags & kSysKept)
            continue;
        if (row->flags & kSysArray)
            row->current = kAllSubscripts;
        sysvar_release(row);
    }
}

// Call it after the other parts have installed their routines, or their rows are reported as
// having no address. It can run again: the slots are emptied and the sorted list is rebuilt.
void sysvar_startup() {
    g_last_found = g_table;
    const auto& version = ProgramVersion().file_version_numbers;
    g_build = version[2];
    g_revision = version[3];
    // Unlike sysvar_release_all, this also empties the slots of kept rows such as @hardware, and
    // it leaves holder marks untouched.
    for (SYSVAR* row = g_table; row->name; ++row)
        if ((row->type & 7) == kTypeObject && !(row->flags & kSysGetter) && row->storage)
            KOBJ::SetPtr(ObjectSlot(row), nullptr);
    g_sorted.clear();
    for (SYSVAR* row = g_table; row->name; ++row)
        g_sorted.push_back(row);
    std::stable_sort(g_sorted.begin(), g_sorted.end(),
                     [](const SYSVAR* a, const SYSVAR* b) { return NaturalCompare(a->name, b->name) < 0; });
    // The end marker is added after sorting because the comparison reads the name of every
    // element.
    g_sorted.push_back(nullptr);
    // Reports each row that has neither storage nor getter, without stopping. Rows that lack only
    // a maker are not reported; they read as null.
    for (SYSVAR* row = g_table; row->name; ++row)
        if (!row->storage && !row->getter)
            ShowMessageText(FormatString("system variable @%s :no address", row->name));
}

// Walk it until the null pointer. The array stays in place until sysvar_startup runs again.
const SYSVAR* const* sysvar_sorted() { return g_sorted.data(); }

// A holder mark has two forms, told apart by bit 0: odd is a reference from sysvar_ref, even and
// not zero is the address of a VAR. Finding the row also sets its `current` to the subscript in
// the mark.
SYSVAR* sysvar_of_object(const KOBJ* object) {
    if (!object || !(object->Holder() & 1))
        return nullptr;
    return sysvar_of_ref(static_cast<std::uint32_t>(object->Holder()));
}

// The even form of the mark. It relies on VAR objects lying at even addresses, and gives null for
// an object that has no holder or is held by a system variable.
VAR* var_of_object(const KOBJ* object) {
    if (!object || object->Holder() == 0 || (object->Holder() & 1))
        return nullptr;
    return reinterpret_cast<VAR*>(object->Holder());
}

}  // namespace fw::titler
