/*
 * Holds the one current set of editing preferences and carries its values into the rest of the
 * editor. The script command builds an object from its arguments, assigning the system variable
 * applies that object, and only then does it become current. Apply compares the incoming values
 * with the outgoing ones, so the order matters: the old preference must stay reachable until Apply
 * has finished. Get makes defaults on demand and applies them too, which can change the screen box
 * and rescale objects; Current just looks. The listener and the template kind source are optional
 * hooks, and the code works without them.
 */
#include "titler/model/preference.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <filesystem>
#include <system_error>

#include "resources/string_ids.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/param_routines.h"
#include "titler/klang/perform.h"
#include "titler/klang/sysvar.h"
#include "titler/klang/utils.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/marker.h"
#include "titler/model/style_doc.h"
#include "titler/model/tablist.h"
#include "titler/model/title_archive.h"

namespace fw::titler {
namespace {

namespace fs = std::filesystem;

// Holds a counted reference to the preference in force, empty until the first Get or SetCurrent
// and again after Forget. Apply also swaps it for a short while.
KPTR<PREFERENCE> g_current;
PreferenceListener* g_listener = nullptr;
int (*g_active_kind)() = nullptr;

// The folder above the one that holds the program: where its content folders lie.
std::string ProgramParent() {
    // For a program at /opt/fw/bin/editor the result is /opt/fw. If the link can't be read the
    // result is empty, and the textures folder is then just its own name.
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.parent_path().parent_path().string();
}

std::string WorkingFolder() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// The content folder of pictures: the programs' parent with the textures folder's name.
std::string TexturesFolder() {
    std::string name;
    if (!LoadStringRes(name, ids::kTitlerTexturesFolder) || name.empty())
        name = "\\textures";
    // The name may be written with backslashes, so they are turned before the slash test below
    // looks at its first character.
    std::replace(name.begin(), name.end(), '\\', '/');
    std::string folder = ProgramParent();
    // A program in /bin has "/" as its parent folder; dropping that slash gives /textures instead
    // of //textures.
    if (!folder.empty() && folder.back() == '/' && name.front() == '/')
        folder.pop_back();
    return folder + name;
}

// The first character of the locale's decimal separator.
std::int32_t LocaleDecimal() {
    const std::lconv* conventions = std::localeconv();
    const char* point = conventions ? conventions->decimal_point : nullptr;
    // The byte is kept as a signed value, the same way the command stores its decimal_tab
    // argument, so both compare equal in Apply. A byte of 0xA0 is held as -96.
    return point && *point ? static_cast<signed char>(*point) : '.';
}

constexpr EnumChoice kCursorUnitChoices[] = {
    {"screen_units", kCursorScreenUnits, "In world space units, user-defined", 0, 0},
    {"pixels", kCursorPixels, "In frame buffer pixels (dots and lines)", kChoiceLast, 0},
};
constexpr EnumChoice kPreRenderChoices[] = {
    {"off", kPreRenderOff, "Do not pre-render glyphs", 0, 0},
    {"quiet", kPreRenderQuiet, "Pre-render glyphs, do not show progress", 0, 0},
    {"verbose", kPreRenderVerbose, "Pre-render glyphs, show progress", kChoiceLast, 0},
};
constexpr EnumChoice kRestrictChoices[] = {
    {"native", kRestrictNative, nullptr, 0, 0},
    {"writekiro", kRestrictWriteKiro, nullptr, 0, 0},
    {"unlimited_layers_writekiro", kRestrictUnlimitedLayersWriteKiro, nullptr, kChoiceLast, 0},
};

// @lines: the visible lines of the current frame, 0 before a video standard is set.
void DefaultResolution(KVAL* destination) {
    SYSVAR* lines = sysvar_lookup("@lines", 0);
    // A variable that is flagged as needing a getter but has none yet can't be read, so the frame
    // format answers instead. A value that is not a number counts as 0, which Apply later
    // replaces.
    if (lines && (!(lines->flags & kSysGetter) || lines->getter)) {
        KVAL value;
        k_get_sysvar(lines, &value);
        k_set_real(value.kind == kInt || value.kind == kReal ? k_number(&value) : 0.0, destination);
        return;
    }
    k_set_real(GetCurrentFrameFormat().Height(), destination);
}
void DefaultDecimal(KVAL* destination) {
    const char text[2] = {static_cast<char>(LocaleDecimal()), 0};
    k_set_string(text, destination);
}
void DefaultTextures(KVAL* destination) { k_set_string(TexturesFolder().c_str(), destination); }
void DefaultWorking(KVAL* destination) {
    SYSVAR* working = sysvar_lookup("@working_dir", 0);
    // The script's own working folder comes first. Without a getter, or when it gives something
    // other than a string, the process's current folder is used.
    if (working && working->getter) {
        KVAL value;
        k_get_sysvar(working, &value);
        if (value.kind == kString) {
            k_set_string(k_string(&value), destination);
            return;
        }
    }
    k_set_string(WorkingFolder().c_str(), destination);
}

constexpr std::uint32_t kFlag = kTypeInt | kParSwitch | kParConstantDefault;
// These shorthands fill the positional fields of a ParamRecord. Folder and real defaults come from
// a routine, while flags, texts and choices carry a constant in the record itself.
#define PREF_FLAG(name, value) {name, nullptr, kFlag, nullptr, nullptr, nullptr, value, nullptr, 0, nullptr, 0}
#define PREF_FLAG2(name, value, alias) {name, nullptr, kFlag, nullptr, nullptr, nullptr, value, nullptr, 0, alias, 0}
#define PREF_REAL(name, value) {name, nullptr, kTypeReal, nullptr, nullptr, FW_DEFAULT_REAL(value), 0, nullptr, 0, nullptr, 0}
#define PREF_TEXT(name) {name, nullptr, kTypeString | kParConstantDefault, nullptr, nullptr, nullptr, 0, "", 0, nullptr, 0}
#define PREF_FOLDER(name, routine) {name, nullptr, kTypeString, nullptr, nullptr, routine, 0, nullptr, 0, nullptr, 0}
#define PREF_CHOICE(name, choices, value) {name, nullptr, kTypeChoice | kParConstantDefault, nullptr, choices, nullptr, value, nullptr, 0, nullptr, 0}

// The order here must match the parameters of the handler below and the argument array in
// MakeAction. Many neighbours share a type, such as the four margins in the order top, bottom,
// left, right, so a swap would compile and mix up values unnoticed. The last record carries
// kParLast.
const ParamRecord kPreferenceParams[] = {
    {"startup_layout", nullptr, kTypeString | kParConstantDefault, nullptr, nullptr, nullptr, 0, "Graphic Compose", 0,
     nullptr, 0},
    {"resolution", nullptr, kTypeReal, nullptr, nullptr, DefaultResolution, 0, nullptr, 0, nullptr, 0},
    PREF_FLAG("auto_select", 1),
    PREF_CHOICE("cursor_unit", kCursorUnitChoices, kCursorPixels),
    PREF_FLAG("ibeam", 1),
    PREF_REAL("timeout", 0.25),
    PREF_FLAG("cap_size", 0),
    PREF_FLAG("fast_render", 0),
    PREF_FLAG("wordwrap", 1),
    {"decimal_tab", nullptr, kTypeString, nullptr, nullptr, DefaultDecimal, 0, nullptr, 0, nullptr, 0},
    PREF_CHOICE("pre_render", kPreRenderChoices, kPreRenderOff),
    PREF_TEXT("character_list"),
    PREF_FLAG("field_box", 0),
    PREF_FLAG("text_cursor", 1),
    PREF_FLAG("safe_title", 1),
    PREF_FLAG("tab_stops", 0),
    PREF_FLAG("hard_return", 0),
    PREF_FLAG("aura_style", 0),
    PREF_FLAG("prompt_if_clearing", 0),
    PREF_FLAG("prompt_if_closing", 0),
    PREF_FLAG("prompt_if_exiting", 0),
    PREF_FLAG2("prompt_if_file_components_not_found", 0, "prompt_if_file_not_found"),
    PREF_FLAG("prompt_if_converting", 0),
    PREF_FLAG("auto_logon", 0),
    PREF_FLAG("shaped_video", 1),
    {"window_color", nullptr, kTypeObject | kParNamedDefault, nullptr, nullptr, nullptr, 0, "dark_grey", KTag("colr"),
     nullptr, 0},
    PREF_REAL("safe_top", 10.0),
    PREF_REAL("safe_bottom", 10.0),
    PREF_REAL("safe_left", 10.0),
    PREF_REAL("safe_right", 10.0),
    PREF_FLAG2("prompt_if_extension_differs", 0, "prompt_if_ext_diff"),
    PREF_FLAG("use_nonnative_bitmap", 1),
    PREF_FOLDER("graphic_dir", DefaultTextures),
    PREF_FOLDER("style_dir", DefaultWorking),
    PREF_FOLDER("macro_dir", DefaultWorking),
    PREF_FOLDER("motion_dir", DefaultWorking),
    PREF_FOLDER("face_dir", DefaultTextures),
    PREF_TEXT("graphic_path"),
    PREF_TEXT("style_path"),
    PREF_TEXT("macro_path"),
    PREF_TEXT("motion_path"),
    PREF_TEXT("face_path"),
    PREF_FLAG("quickkey_function_keys", 0),
    PREF_FLAG("enhanced_keypad", 0),
    {"restrict", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kRestrictChoices, nullptr,
     kRestrictNative, nullptr, 0, nullptr, 0},
};

// Building a std::string from a null pointer is undefined, so a missing text becomes an empty one.
std::string Text(const char* text) { return text ? text : ""; }

// Only builds and fills the object; nothing in the editor changes until it is assigned or passed
// to SetCurrent.
KOBJ* preference(const char* startup_layout, double resolution, std::int32_t auto_select, std::int32_t cursor_unit,
                 std::int32_t ibeam, double timeout, std::int32_t cap_size, std::int32_t fast_render,
                 std::int32_t wordwrap, const char* decimal_tab, std::int32_t pre_render, const char* character_list,
                 std::int32_t field_box, std::int32_t text_cursor, std::int32_t safe_title, std::int32_t tab_stops,
                 std::int32_t hard_return, std::int32_t aura_style, std::int32_t prompt_if_clearing,
                 std::int32_t prompt_if_closing, std::int32_t prompt_if_exiting,
                 std::int32_t prompt_if_file_components_not_found, std::int32_t prompt_if_converting,
                 std::int32_t auto_logon, std::int32_t shaped_video, KCOLOR* window_color, double safe_top,
                 double safe_bottom, double safe_left, double safe_right, std::int32_t prompt_if_extension_differs,
                 std::int32_t use_nonnative_bitmap, const char* graphic_dir, const char* style_dir,
                 const char* macro_dir, const char* motion_dir, const char* face_dir, const char* graphic_path,
                 const char* style_path, const char* macro_path, const char* motion_path, const char* face_path,
                 std::int32_t quickkey_function_keys, std::int32_t enhanced_keypad, std::int32_t restrict) {
    auto* made = new PREFERENCE;
    made->startup_layout = Text(startup_layout);
    made->resolution = resolution;
    made->auto_select = auto_select;
    made->cursor_unit = cursor_unit;
    made->ibeam = ibeam;
    made->timeout = timeout;
    made->cap_size = cap_size;
    made->fast_render = fast_render;
    made->wordwrap = wordwrap;
    // Just the first byte of the text counts: "," gives 44. A null or empty text takes the
    // locale's separator.
    made->decimal_tab = decimal_tab && *decimal_tab ? static_cast<signed char>(*decimal_tab) : LocaleDecimal();
    made->pre_render = pre_render;
    made->character_list = Text(character_list);
    made->field_box = field_box;
    made->text_cursor = text_cursor;
    made->safe_title = safe_title;
    made->tab_stops = tab_stops;
    made->hard_return = hard_return;
    made->aura_style = aura_style;
    made->prompt_if_clearing = prompt_if_clearing;
    made->prompt_if_closing = prompt_if_closing;
    made->prompt_if_exiting = prompt_if_exiting;
    made->prompt_if_file_components_not_found = prompt_if_file_components_not_found;
    made->prompt_if_converting = prompt_if_converting;
    made->auto_logon = auto_logon;
    made->shaped_video = shaped_video;
    made->window_color = window_color;
    made->safe_top = safe_top;
    made->safe_bottom = safe_bottom;
    made->safe_left = safe_left;
    made->safe_right = safe_right;
    made->prompt_if_extension_differs = prompt_if_extension_differs;
    made->use_nonnative_bitmap = use_nonnative_bitmap;
    made->graphic_dir = Text(graphic_dir);
    made->style_dir = Text(style_dir);
    made->macro_dir = Text(macro_dir);
    made->motion_dir = Text(motion_dir);
    made->face_dir = Text(face_dir);
    made->graphic_path = Text(graphic_path);
    made->style_path = Text(style_path);
    made->macro_path = Text(macro_path);
    made->motion_path = Text(motion_path);
    made->face_path = Text(face_path);
    made->quickkey_function_keys = quickkey_function_keys;
    made->enhanced_keypad = enhanced_keypad;
    made->restrict = restrict;
    // Must follow the margin assignments, since it corrects them in place and builds the box from
    // them.
    made->ComputeSafeArea();
    return made;
}

// @preference: what Get answers; assigning applies the new preference and makes it current.
void make_preference(KVAL* destination, SYSVAR*) { k_set_object(PREFERENCE::Get(), destination); }

// Answers 0 and changes nothing when the value holds no PREFERENCE, otherwise 1.
int set_preference(KVAL* value, SYSVAR* record) {
    auto* given = dynamic_cast<PREFERENCE*>(k_object_or_null(value));
    if (!given)
        return 0;
    // Holds the object through the whole assignment, whatever becomes of the value it came in.
    KPTR<PREFERENCE> keep(given);
    PREFERENCE::SetCurrent(given);
    // The variable's own storage is brought along after the object has been applied, so it refers
    // to the same preference as g_current.
    if (record && record->storage)
        KOBJ::SetPtr(static_cast<KOBJ**>(record->storage), static_cast<KOBJ*>(given));
    return 1;
}

// A box of its own for every reader, so that no node shares the preference's box.
void get_safefbox(KVAL* destination, SYSVAR*) {
    // Reading this variable may create and apply the default preference, because it goes through
    // Get.
    FBOX* safe = PREFERENCE::Get()->safe_fbox.get();
    k_set_object(safe ? safe->Duplicate() : nullptr, destination);
}

KVAL Int(std::int32_t value) { return KVAL(value); }

}  // namespace

KOBJ_IMPLEMENT_REGISTRATION(PREFERENCE, "pref")
IMPLEMENT_SERIAL(PREFERENCE, KOBJ, 2)

PREFERENCE::PREFERENCE() : KOBJ(&PREFERENCE::registration) {}
PREFERENCE::~PREFERENCE() = default;

// The base is built afresh with the class registration instead of being copied from the other
// object. The copy shares the colour and the safe area box with its source; a later
// ComputeSafeArea on either one puts a new box in its own pointer and leaves the other's alone. A
// field added to the class must be added here too, or copies take its default.
PREFERENCE::PREFERENCE(const PREFERENCE& o)
    : KOBJ(&PREFERENCE::registration), startup_layout(o.startup_layout), auto_select(o.auto_select),
      resolution(o.resolution), resolution_pending(o.resolution_pending), cap_size(o.cap_size),
      fast_render(o.fast_render), timeout(o.timeout), timeout_ms(o.timeout_ms), cursor_unit(o.cursor_unit),
      ibeam(o.ibeam), decimal_tab(o.decimal_tab), wordwrap(o.wordwrap), pre_render(o.pre_render),
      character_list(o.character_list), field_box(o.field_box), text_cursor(o.text_cursor),
      safe_title(o.safe_title), tab_stops(o.tab_stops), hard_return(o.hard_return), aura_style(o.aura_style),
      prompt_if_clearing(o.prompt_if_clearing), prompt_if_closing(o.prompt_if_closing),
      prompt_if_exiting(o.prompt_if_exiting),
      prompt_if_file_components_not_found(o.prompt_if_file_components_not_found),
      prompt_if_converting(o.prompt_if_converting), prompt_if_extension_differs(o.prompt_if_extension_differs),
      use_nonnative_bitmap(o.use_nonnative_bitmap), auto_logon(o.auto_logon), shaped_video(o.shaped_video),
      window_color(o.window_color), safe_left(o.safe_left), safe_top(o.safe_top), safe_right(o.safe_right),
      safe_bottom(o.safe_bottom), safe_fbox(o.safe_fbox), graphic_dir(o.graphic_dir), style_dir(o.style_dir),
      macro_dir(o.macro_dir), motion_dir(o.motion_dir), face_dir(o.face_dir), graphic_path(o.graphic_path),
      style_path(o.style_path), macro_path(o.macro_path), motion_path(o.motion_path), face_path(o.face_path),
      quickkey_function_keys(o.quickkey_function_keys), enhanced_keypad(o.enhanced_keypad), restrict(o.restrict) {}

KOBJ* PREFERENCE::Duplicate() { return new PREFERENCE(*this); }

// Turns the object back into a call that would rebuild it, or gives null while the command is not
// installed. Values worked out from others, such as timeout_ms and the safe area box, are left out
// because building or applying the preference makes them again.
ACTION* PREFERENCE::MakeAction() {
    KCOMMAND* command = FindCommand("preference");
    if (!command)
        return nullptr;
    // The command takes the separator as text, so the stored code becomes a one-character string:
    // 46 gives ".".
    const char decimal[2] = {static_cast<char>(decimal_tab), 0};
    const KVAL arguments[] = {
        KVAL(startup_layout.c_str()), KVAL(resolution), Int(auto_select), Int(cursor_unit), Int(ibeam),
        KVAL(timeout), Int(cap_size), Int(fast_render), Int(wordwrap), KVAL(decimal), Int(pre_render),
        KVAL(character_list.c_str()), Int(field_box), Int(text_cursor), Int(safe_title), Int(tab_stops),
        Int(hard_return), Int(aura_style), Int(prompt_if_clearing), Int(prompt_if_closing), Int(prompt_if_exiting),
        Int(prompt_if_file_components_not_found), Int(prompt_if_converting), Int(auto_logon), Int(shaped_video),
        KVAL(static_cast<KOBJ*>(window_color.get())), KVAL(safe_top), KVAL(safe_bottom), KVAL(safe_left),
        KVAL(safe_right), Int(prompt_if_extension_differs), Int(use_nonnative_bitmap), KVAL(graphic_dir.c_str()),
        KVAL(style_dir.c_str()), KVAL(macro_dir.c_str()), KVAL(motion_dir.c_str()), KVAL(face_dir.c_str()),
        KVAL(graphic_path.c_str()), KVAL(style_path.c_str()), KVAL(macro_path.c_str()), KVAL(motion_path.c_str()),
        KVAL(face_path.c_str()), Int(quickkey_function_keys), Int(enhanced_keypad), Int(restrict),
    };
    return k_action_from_c_args(0, command, arguments);
}

std::uint8_t PREFERENCE::NewFieldWordwrap() {
    // Word wrap is on in the default preferences.
    const PREFERENCE* current = Current();
    return !current || current->wordwrap != 0 ? 1 : 0;
}

PREFERENCE* PREFERENCE::Get() {
    if (!g_current) {
        KPTR<PREFERENCE> made = MakeDefault();
        if (!made) {
            // The command is not installed yet: the same defaults, by hand.
            made = new PREFERENCE;
            made->resolution = GetCurrentFrameFormat().Height();
            made->decimal_tab = LocaleDecimal();
            made->graphic_dir = made->face_dir = TexturesFolder();
            made->style_dir = made->macro_dir = made->motion_dir = WorkingFolder();
        }
        // The command's own default for field_box is 0, so the first preference differs here from
        // what a bare call makes.
        made->field_box = 1;
        // Applying can call Get again through SetResolution. That inner call finds an object
        // because Apply fills g_current before it gets there.
        SetCurrent(made.get());
    }
    return g_current.get();
}

PREFERENCE* PREFERENCE::Current() { return g_current.get(); }

void PREFERENCE::Forget() { g_current = nullptr; }

std::string PREFERENCE::CharacterList() { return g_current ? g_current->character_list : std::string(); }

// Runs the command without arguments, so the defaults come from its parameter table. A failed run
// or a result of another class gives an empty pointer, and the error text is dropped.
KPTR<PREFERENCE> PREFERENCE::MakeDefault() {
    if (!FindCommand("preference"))
        return {};
    std::string error;
    KVAL made = k_execute_safe("preference", error);
    return KPTR<PREFERENCE>(dynamic_cast<PREFERENCE*>(k_object_or_null(&made)));
}

void PREFERENCE::SetCurrent(PREFERENCE* preference) {
    if (!preference)
        return;
    // Apply puts the object into g_current and takes it out again. For a new object held by nobody
    // else, that release would be the last one, so a reference is kept here.
    KPTR<PREFERENCE> keep(preference);
    // Must come before the assignment: Apply reads g_current as the outgoing preference, and would
    // find no differences if the new one were already there.
    preference->Apply();
    g_current = preference;
}

void PREFERENCE::ComputeSafeArea() {
    // Margins are percentages of the screen. One outside 0 to 100 becomes 0 instead of the nearest
    // limit, so 120 turns into 0.
    for (double* margin : {&safe_left, &safe_top, &safe_right, &safe_bottom})
        if (*margin < 0 || *margin > 100)
            *margin = 0;
    // Opposite margins may not cross, and left and top win. A left of 70 with a right of 50 leaves
    // the right at 30, which gives a box of no width.
    if (100 - safe_left < safe_right)
        safe_right = 100 - safe_left;
    if (100 - safe_top < safe_bottom)
        safe_bottom = 100 - safe_top;
    // The vertical axis points up, so the top margin is subtracted and the bottom one added. On a
    // screen from 0 to 480, margins of 10 put the top at 432 and the bottom at 48.
    const ScreenBox& screen = GetScreenBox();
    const double width = screen.right - screen.left, height = screen.top - screen.bottom;
    safe_fbox = new FBOX(screen.left + width * safe_left * 0.01, screen.top - height * safe_top * 0.01,
                         screen.right - width * safe_right * 0.01, screen.bottom + height * safe_bottom * 0.01);
}

void SetResolution(double x) {
    // Get comes before the height is read, since making the first preference may itself change the
    // screen height.
    PREFERENCE::Get()->resolution = x;
    const double old = ScreenHeight();
    if (x == old)
        return;
    // The present aspect is kept while it is positive; otherwise the current frame format supplies
    // it.
    const double aspect = GetScreenBox().aspect > 0 ? GetScreenBox().aspect : GetCurrentFrameFormat().aspect;
    SetScreenBox(x, aspect);
    // Going from 480 to 240 scales by 0.5. A zero height on either side skips the scaling, which
    // would otherwise divide by zero or shrink everything to nothing.
    if (x != 0 && old != 0)
        RescaleAll(x / old);
}

void PREFERENCE::Apply() {
    // Corrects the margins before they are copied to the markers below, even when the resolution
    // stays as it is.
    ComputeSafeArea();
    // Keeps the outgoing preference alive for the comparisons below; it is empty on the first
    // application.
    KPTR<PREFERENCE> old = g_current;
    // SetResolution writes through Get, so this object must be in place to receive the value. With
    // the slot empty, Get would start making and applying another default, which would come back
    // here without end.
    g_current = this;
    // Puts the outgoing preference back however the function is left, even by an exception. Making
    // the new one current for good is left to SetCurrent.
    struct Restore {
        KPTR<PREFERENCE>& slot;
        KPTR<PREFERENCE> old;
        ~Restore() { slot = old; }
    } restore{g_current, old};
    // A height of 0, as when no frame format is known yet, becomes 6, and resolution_pending
    // records that the value was filled in.
    if (resolution == 0) {
        resolution = 6;
        resolution_pending = 1;
    }
    // The comparison is with the live screen, not with the old preference. The safe area is worked
    // out again because the first box was measured on the former screen.
    if (resolution != ScreenHeight()) {
        SetResolution(resolution);
        ComputeSafeArea();
    }
    // The style is reset for the first preference, or when auto_select changes to a nonzero value
    // from a different, known one. GetStyleDoc may give null, and then there is nothing to reset.
    if (!old || (auto_select && old->auto_select != kNoInt && old->auto_select != auto_select))
        if (STYLE_DOC* style = GetStyleDoc(false))
            style->SetStyle(nullptr, nullptr);
    // What the nodes read when they make their editing markers.
    MarkerPreferences& markers = GetMarkerPreferences();
    // All marker settings are written before RebuildMarkers is called, because the rebuilt markers
    // read them.
    markers.text_cursor = text_cursor != 0, markers.ibeam = ibeam != 0, markers.hard_return = hard_return != 0;
    markers.tab_stops = tab_stops != 0, markers.field_box = field_box != 0, markers.safe_title = safe_title != 0;
    markers.safe_left = safe_left, markers.safe_right = safe_right;
    markers.safe_top = safe_top, markers.safe_bottom = safe_bottom;
    // Without an old preference this is false, so the condition below calls for a rebuild before
    // it would reach into old for its colour.
    const bool markers_same = old && ibeam == old->ibeam && field_box == old->field_box &&
                              text_cursor == old->text_cursor && safe_title == old->safe_title &&
                              tab_stops == old->tab_stops && hard_return == old->hard_return;
    // Two colours match when they are the same object, both missing, or equal by value, so a new
    // object of the same colour causes no rebuild.
    const auto same_colour = [](KOBJ* a, KOBJ* b) { return a == b || (a && b && a->IsEqual(b)); };
    if (g_listener && (!markers_same || !same_colour(window_color.get(), old->window_color.get())))
        g_listener->RebuildMarkers();
    if (g_listener && (!old || fast_render != old->fast_render))
        g_listener->SetViewRenderMode(fast_render ? 4 : 2);
    // Works on a change only; the first preference has no earlier value to differ from.
    if (old && cap_size != old->cap_size) {
        SetCapSizePreference(cap_size != 0);
        CapSizeChangedAll(cap_size != 0);
    }
    // Going through unsigned char undoes the signed storage: -96 is passed on as 160, not as a
    // huge number.
    if (!old || decimal_tab != old->decimal_tab)
        SetDecimalTabPreference(static_cast<std::uint32_t>(static_cast<unsigned char>(decimal_tab)));
    // Fractions of a millisecond are cut off: 0.25 gives 250 and 0.0019 gives 1.
    timeout_ms = static_cast<std::int32_t>(timeout * 1000);
}

// Returns a pointer into this object, which both the getters and the setters go through. Without a
// kind source, kind 0 turns into -1 and ends at the graphics folder.
std::string* PREFERENCE::DirSlot(int kind) {
    if (kind == 0)
        kind = g_active_kind ? g_active_kind() : -1;
    switch (kind) {
    case 2: return &macro_dir;
    case 3: case 6: case 8: case 14: return &style_dir;
    case 5: return &face_dir;
    case 16: return &motion_dir;
    default: return &graphic_dir;
    }
}

// Compares addresses, not folder names, so equal folders don't confuse the kinds. The grouping of
// kinds stays in DirSlot alone: kind 8 gives the style folder there and so the style path here.
std::string* PREFERENCE::PathSlot(int kind) {
    std::string* dir = DirSlot(kind);
    if (dir == &macro_dir) return &macro_path;
    if (dir == &style_dir) return &style_path;
    if (dir == &face_dir) return &face_path;
    if (dir == &motion_dir) return &motion_path;
    return &graphic_path;
}

std::string PREFERENCE::GetDir(int kind) const {
    std::string folder = *const_cast<PREFERENCE*>(this)->DirSlot(kind);
    // On Windows "C:" alone means the current folder of that drive, while "C:\" is its root. Only
    // the returned copy gets the backslash.
    if (folder.size() == 2 && folder[1] == ':')
        folder += '\\';
    return folder;
}

void PREFERENCE::SetDir(int kind, const std::string& folder) { *DirSlot(kind) = folder; }
std::string PREFERENCE::GetPath(int kind) const { return *const_cast<PREFERENCE*>(this)->PathSlot(kind); }
void PREFERENCE::SetPath(int kind, const std::string& folders) { *PathSlot(kind) = folders; }

// The defaults that Get makes by hand have no colour object, and the fixed value covers them.
std::uint32_t PREFERENCE::GetWindowColor() const { return window_color ? window_color->Packed() : 0xFF404040u; }

int PREFERENCE::GetViewRenderMode() const {
    return g_listener && g_listener->ChannelManagerExists() && fast_render ? 4 : 2;
}

int PREFERENCE::FilterMessage(std::string& text) {
    text.clear();
    return 0;
}

// The listener is not owned and must outlive its use here; passing null detaches it, and Apply
// then skips the view updates.
void SetPreferenceListener(PreferenceListener* listener) { g_listener = listener; }
void SetActiveTemplateKindSource(int (*source)()) { g_active_kind = source; }

// The static initialiser runs once, so later calls do nothing. Before the first call FindCommand
// may find no command, and Get then falls back to its defaults made by hand.
void InstallPreferenceCommand() {
    static const bool installed = [] {
        InstallHandler<&preference>("preference", kPreferenceParams);
        SetSysvarRoutines("preference", nullptr, set_preference, make_preference);
        SetSysvarRoutines("safefbox", get_safefbox, nullptr);
        return true;
    }();
    (void)installed;
}

}  // namespace fw::titler
