#include "titler/control/system_settings.h"

#include <clocale>
#include <string>

#include "platform/ui/color_dialog.h"
#include "platform/ui/mdi.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"
#include "titler/control/control_settings.h"
#include "titler/effects/hardware.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/param_routines.h"
#include "titler/klang/perform.h"
#include "titler/klang/settings.h"
#include "titler/klang/sysvar.h"
#include "titler/model/font.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/look.h"
#include "titler/model/presets_doc.h"
#include "titler/model/undoer.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/panels/editor_texts.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(WINDOWS, "wind")
IMPLEMENT_SERIAL(WINDOWS, KOBJ, 1)
KOBJ_IMPLEMENT_REGISTRATION(TOOLBARS, "tool")
IMPLEMENT_SERIAL(TOOLBARS, KOBJ, 1)
KOBJ_IMPLEMENT_REGISTRATION(STYLES, "styl")
IMPLEMENT_SERIAL(STYLES, KOBJ, 1)
KOBJ_IMPLEMENT_REGISTRATION(FILES, "file")
IMPLEMENT_SERIAL(FILES, KOBJ, 1)
KOBJ_IMPLEMENT_REGISTRATION(SETTINGS, "setg")
IMPLEMENT_SERIAL(SETTINGS, KOBJ, 1)

namespace {

constexpr std::int32_t kWhite = 16777215;
constexpr std::int32_t kNoStandardYet = 19;

KPTR<SETTINGS> g_current;

std::string Text(unsigned id, const char* fallback) {
    std::string text = LoadTranslatedString(id);
    return text.empty() ? fallback : text;
}

// Runs a statement of the settings' own commands and takes its object.
template <class T>
KPTR<T> Made(const char* statement) {
    KVAL result = k_execute(statement);
    return KPTR<T>(dynamic_cast<T*>(k_object_or_null(&result)));
}

ACTION* Action(const char* name, std::span<const KVAL> arguments) {
    KCOMMAND* command = FindCommand(name);
    return command ? k_action_from_c_args(0, command, arguments) : nullptr;
}

KBOX* BoxOf(CWnd* window) {
    if (!window || !window->m_hWnd)
        return nullptr;
    RECT r{};
    window->GetWindowRect(&r);
    return new KBOX(r.left, r.top, r.right, r.bottom);
}

}  // namespace

// ---- WINDOWS -----------------------------------------------------------------------------------

WINDOWS::WINDOWS() : KOBJ(&WINDOWS::registration) {}

ACTION* WINDOWS::MakeAction() {
    const KVAL arguments[] = {KVAL(startup_window), KVAL(static_cast<KOBJ*>(restore_box.get())),
                              KVAL(graphic_window), KVAL(static_cast<KOBJ*>(graphic_box.get())),
                              KVAL(styles_window),  KVAL(static_cast<KOBJ*>(styles_box.get())),
                              KVAL(browser_window), KVAL(static_cast<KOBJ*>(browser_box.get()))};
    return Action("windows", arguments);
}

KOBJ* WINDOWS::Duplicate() {
    auto* copy = new WINDOWS;
    copy->startup_window = startup_window;
    copy->restore_box = restore_box;
    copy->graphic_window = graphic_window;
    copy->graphic_box = graphic_box;
    copy->styles_window = styles_window;
    copy->styles_box = styles_box;
    copy->browser_window = browser_window;
    copy->browser_box = browser_box;
    return copy;
}

int WINDOWS::EditInPlace(KOBJ* other) {
    auto* from = dynamic_cast<WINDOWS*>(other);
    if (!from)
        return 0;
    startup_window = from->startup_window;
    restore_box = from->restore_box;
    graphic_window = from->graphic_window;
    graphic_box = from->graphic_box;
    styles_window = from->styles_window;
    styles_box = from->styles_box;
    browser_window = from->browser_window;
    browser_box = from->browser_box;
    graphic_tracking = from->graphic_tracking;
    styles_tracking = from->styles_tracking;
    return 1;
}

// ---- TOOLBARS ----------------------------------------------------------------------------------

TOOLBARS::TOOLBARS() : KOBJ(&TOOLBARS::registration) {}

ACTION* TOOLBARS::MakeAction() {
    const KVAL arguments[] = {KVAL(tooltips), KVAL(save_settings_on_exit), KVAL(cxscreen),
                              KVAL(cyscreen), KVAL(resolution),            KVAL(undo_enabled)};
    return Action("toolbars", arguments);
}

KOBJ* TOOLBARS::Duplicate() {
    auto* copy = new TOOLBARS;
    copy->EditInPlace(this);
    return copy;
}

int TOOLBARS::EditInPlace(KOBJ* other) {
    auto* from = dynamic_cast<TOOLBARS*>(other);
    if (!from)
        return 0;
    tooltips = from->tooltips;
    save_settings_on_exit = from->save_settings_on_exit;
    cxscreen = from->cxscreen;
    cyscreen = from->cyscreen;
    resolution = from->resolution;
    undo_enabled = from->undo_enabled;
    return 1;
}

// ---- STYLES ------------------------------------------------------------------------------------

STYLES::STYLES() : KOBJ(&STYLES::registration) {}

ACTION* STYLES::MakeAction() {
    std::vector<KVAL> arguments;
    arguments.reserve(2 * kPresets + kColours);
    for (int n = 0; n < kPresets; ++n) {
        arguments.emplace_back(static_cast<KOBJ*>(fonts[std::size_t(n)].get()));
        arguments.emplace_back(static_cast<KOBJ*>(looks[std::size_t(n)].get()));
    }
    for (const std::int32_t colour : colors)
        arguments.emplace_back(colour);
    return Action("styles", arguments);
}

KOBJ* STYLES::Duplicate() {
    auto* copy = new STYLES;
    copy->EditInPlace(this);
    return copy;
}

int STYLES::EditInPlace(KOBJ* other) {
    auto* from = dynamic_cast<STYLES*>(other);
    if (!from)
        return 0;
    fonts = from->fonts;
    looks = from->looks;
    colors = from->colors;
    return 1;
}

void STYLES::Apply() const {
    if (PRESETS_DOC* presets = GetPresetsDoc(false)) {
        for (int n = 1; n <= kPresets; ++n) {
            presets->SetFont(n, fonts[std::size_t(n - 1)].get());
            presets->SetLook(n, looks[std::size_t(n - 1)].get());
        }
        presets->SetModifiedFlag(FALSE);
    }
    COLORREF* custom = CColorDialog::GetSavedCustomColors();
    for (int i = 0; i < kColours; ++i)
        custom[i] = COLORREF(colors[std::size_t(i)]);
}

void STYLES::Capture() {
    if (PRESETS_DOC* presets = GetPresetsDoc(false))
        for (int n = 1; n <= kPresets; ++n) {
            fonts[std::size_t(n - 1)] = presets->GetFont(n);
            looks[std::size_t(n - 1)] = presets->GetLook(n);
        }
    const COLORREF* custom = CColorDialog::GetSavedCustomColors();
    for (int i = 0; i < kColours; ++i)
        colors[std::size_t(i)] = std::int32_t(custom[i]);
}

// ---- FILES -------------------------------------------------------------------------------------

FILES::FILES() : KOBJ(&FILES::registration) {}

ACTION* FILES::MakeAction() {
    const KVAL arguments[] = {KVAL(video_standard), KVAL(custom_hz_res), KVAL(custom_vt_res), KVAL(vii_export_type)};
    return Action("files", arguments);
}

KOBJ* FILES::Duplicate() {
    auto* copy = new FILES;
    copy->EditInPlace(this);
    return copy;
}

int FILES::EditInPlace(KOBJ* other) {
    auto* from = dynamic_cast<FILES*>(other);
    if (!from)
        return 0;
    video_standard = from->video_standard;
    custom_hz_res = from->custom_hz_res;
    custom_vt_res = from->custom_vt_res;
    vii_export_type = from->vii_export_type;
    return 1;
}

// ---- SETTINGS ----------------------------------------------------------------------------------

SETTINGS::SETTINGS() : KOBJ(&SETTINGS::registration) {}

ACTION* SETTINGS::MakeAction() {
    const KVAL arguments[] = {KVAL(static_cast<KOBJ*>(windows.get())), KVAL(static_cast<KOBJ*>(toolbars.get())),
                              KVAL(static_cast<KOBJ*>(styles.get())), KVAL(static_cast<KOBJ*>(files.get()))};
    return Action("settings", arguments);
}

KOBJ* SETTINGS::Duplicate() {
    auto* copy = new SETTINGS;
    copy->toolbars = toolbars;
    copy->windows = windows;
    copy->styles = styles;
    return copy;
}

int SETTINGS::EditInPlace(KOBJ* other) {
    auto* from = dynamic_cast<SETTINGS*>(other);
    if (!from)
        return 0;
    toolbars = from->toolbars;
    windows = from->windows;
    styles = from->styles;
    files = from->files;
    return 1;
}

void SETTINGS::BeforeEdit(KOBJ* other) {
    if (this == g_current.get())
        if (auto* replacing = dynamic_cast<SETTINGS*>(other))
            replacing->Apply();
}

SETTINGS* SETTINGS::Current() { return g_current.get(); }
void SETTINGS::SetCurrent(SETTINGS* settings) { g_current = settings; }

SETTINGS* SETTINGS::Get() {
    if (!g_current) {
        KPTR<SETTINGS> made = Made<SETTINGS>("settings");
        if (made) {
            made->Apply();
            g_current = made;
        }
    }
    return g_current.get();
}

int SETTINGS::Apply() {
    if (!FOLIO_FRAME::Get())
        return 0;
    KPTR<SETTINGS> previous = g_current;
    g_current = this;
    if (styles)
        styles->Apply();
    g_current = previous;
    return 0;
}

int SETTINGS::SavePresets() {
    // Numbers in the stored K text take a decimal point whatever the user's locale.
    const char* active = std::setlocale(LC_NUMERIC, nullptr);
    const std::string previous = active ? active : "C";
    std::setlocale(LC_NUMERIC, "C");
    if (PRESETS_DOC* presets = GetPresetsDoc(false))
        presets->SavePresets();
    std::setlocale(LC_NUMERIC, previous.c_str());
    return 1;
}

void SETTINGS::RefreshToolbars() {
    if (!toolbars)
        return;
    toolbars->cxscreen = GetSystemMetrics(SM_CXSCREEN);
    toolbars->cyscreen = GetSystemMetrics(SM_CYSCREEN);
    toolbars->resolution = ScreenHeight();
    if (UNDOER* undoer = GetUndoer())
        toolbars->undo_enabled = undoer->IsEnabled() ? 1 : 0;
    // The live editor says whether its tips are on and keeps which of its bars are shown.
    if (FOLIO_FRAME* frame = FOLIO_FRAME::Get(); frame && frame->m_hWnd)
        frame->SaveToolbarState(toolbars.get());
}

int SETTINGS::GetStartupShowCommand() {
    if (SETTINGS* current = Current())
        return current->windows && current->windows->startup_window == kWindowMaximized ? SW_SHOWMAXIMIZED : SW_SHOW;
    return ReadStartupWindowState() == kWindowMaximized ? SW_SHOWMAXIMIZED : SW_SHOW;
}

void SETTINGS::SetStartupWindow(std::int32_t state) {
    if (windows)
        windows->startup_window = state;
}

KBOX* SETTINGS::GetRestoreBox() const { return windows ? windows->restore_box.get() : nullptr; }

void SETTINGS::SetRestoreBox(KBOX* box) {
    if (windows)
        windows->restore_box = box;
}

bool SETTINGS::GetTooltips() const { return toolbars && toolbars->tooltips != 0; }

void SETTINGS::SetTooltips(bool on) {
    if (toolbars)
        toolbars->tooltips = on ? 1 : 0;
}

bool SETTINGS::GetSaveSettingsOnExit() const { return toolbars && toolbars->save_settings_on_exit != 0; }
bool SETTINGS::GetUndoEnabled() const { return toolbars && toolbars->undo_enabled != 0; }

KBOX SETTINGS::GetBrowserBox() const {
    if (windows && windows->browser_box)
        return KBOX(windows->browser_box->left, windows->browser_box->top, windows->browser_box->right,
                    windows->browser_box->bottom);
    return KBOX();
}

bool SETTINGS::IsBrowserMaximized() const { return windows && windows->browser_window == kWindowMaximized; }

int SETTINGS::RecordPlacement(CWnd* window, bool start_tracking, std::int32_t WINDOWS::*tracking,
                              std::int32_t WINDOWS::*state, KPTR<KBOX> WINDOWS::*box) {
    if (!windows)
        return 0;
    if (start_tracking)
        windows.get()->*tracking = 1;
    FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    // Inside the host's window the editor's windows keep no placement of their own.
    const bool embedded = frame && frame->GetControl();
    if (!(windows.get()->*tracking) || embedded || !window || !window->m_hWnd)
        return 0;
    WINDOWPLACEMENT placement;
    if (!::GetWindowPlacement(window->m_hWnd, &placement))
        return 0;
    if (placement.showCmd != SW_SHOWNORMAL) {
        windows.get()->*state = placement.showCmd == SW_SHOWMAXIMIZED ? kWindowMaximized : kWindowMinimized;
        return int(placement.showCmd) - 3;
    }
    const RECT& r = placement.rcNormalPosition;
    windows.get()->*box = new KBOX(r.left, r.top, r.right, r.bottom);
    windows.get()->*state = kWindowRestored;
    return 0;
}

int SETTINGS::RecordGraphicPlacement(CWnd* window, bool start_tracking) {
    return RecordPlacement(window, start_tracking, &WINDOWS::graphic_tracking, &WINDOWS::graphic_window,
                           &WINDOWS::graphic_box);
}

int SETTINGS::RecordStylesPlacement(CWnd* window, bool start_tracking) {
    return RecordPlacement(window, start_tracking, &WINDOWS::styles_tracking, &WINDOWS::styles_window,
                           &WINDOWS::styles_box);
}

void SETTINGS::RecordBrowserPlacement(CWnd* window) {
    if (!windows || !window || !window->m_hWnd)
        return;
    WINDOWPLACEMENT placement;
    if (!::GetWindowPlacement(window->m_hWnd, &placement))
        return;
    if (placement.showCmd == SW_SHOWMAXIMIZED) {
        windows->browser_window = kWindowMaximized;
        return;
    }
    const RECT& r = placement.rcNormalPosition;
    windows->browser_box = new KBOX(r.left, r.top, r.right, r.bottom);
    windows->browser_window = kWindowRestored;
}

void SETTINGS::ResetWindows(bool keep) {
    KPTR<WINDOWS> fresh = Made<WINDOWS>("windows");
    if (!fresh)
        return;
    if (!keep && windows) {
        fresh->startup_window = windows->startup_window;
        fresh->restore_box = windows->restore_box;
    }
    windows = fresh;
}

// ---- Commands and system variables -------------------------------------------------------------

namespace ksettings {

constexpr EnumChoice kStates[] = {{"minimized", kWindowMinimized, nullptr, 0, 0},
                                  {"restored", kWindowRestored, nullptr, 0, 0},
                                  {"maximized", kWindowMaximized, nullptr, kChoiceLast, 0}};
constexpr EnumChoice kExportTypes[] = {{"still", kExportStill, nullptr, 0, 0},
                                       {"roll", kExportRoll, nullptr, 0, 0},
                                       {"crawl", kExportCrawl, nullptr, kChoiceLast, 0}};

// The four parts of the current settings, or new default ones from their commands.
template <class T, KPTR<T> SETTINGS::*part>
KPTR<T> PartOrDefault(const char* statement) {
    if (SETTINGS* current = SETTINGS::Current(); current && current->*part)
        return current->*part;
    return Made<T>(statement);
}

void get_windows(KVAL* destination, SYSVAR*) {
    k_set_object(PartOrDefault<WINDOWS, &SETTINGS::windows>("windows").get(), destination);
}
void get_toolbars(KVAL* destination, SYSVAR*) {
    k_set_object(PartOrDefault<TOOLBARS, &SETTINGS::toolbars>("toolbars").get(), destination);
}
void get_styles(KVAL* destination, SYSVAR*) {
    k_set_object(PartOrDefault<STYLES, &SETTINGS::styles>("styles").get(), destination);
}
void get_files(KVAL* destination, SYSVAR*) {
    k_set_object(PartOrDefault<FILES, &SETTINGS::files>("files").get(), destination);
}

// Assigning to a part checks its type and changes nothing: `edit` changes the live part.
template <class T>
int check_part(KVAL* value, SYSVAR*) {
    return dynamic_cast<T*>(k_object_or_null(value)) ? 1 : 0;
}

void get_settings(KVAL* destination, SYSVAR*) {
    if (SETTINGS* current = SETTINGS::Current())
        current->RefreshToolbars();
    k_set_object(SETTINGS::Get(), destination);
}

int set_settings(KVAL* value, SYSVAR*) {
    auto* settings = dynamic_cast<SETTINGS*>(k_object_or_null(value));
    if (!settings)
        return 0;
    settings->Apply();
    SETTINGS::SetCurrent(settings);
    return 1;
}

void default_windows(KVAL* destination) { get_windows(destination, nullptr); }
void default_toolbars(KVAL* destination) { get_toolbars(destination, nullptr); }
void default_styles(KVAL* destination) { get_styles(destination, nullptr); }
void default_files(KVAL* destination) { get_files(destination, nullptr); }

void default_restore_box(KVAL* destination) {
    FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    KBOX* box = BoxOf(frame);
    if (box)
        k_set_object(box, destination);
    else
        k_set_null(destination);
}

void default_lines(KVAL* destination) {
    if (SYSVAR* lines = sysvar_lookup("@lines", 0)) {
        KVAL value;
        k_get_sysvar(lines, &value);
        k_set_real(value.kind == kInt || value.kind == kReal ? k_number(&value) : 0.0, destination);
        return;
    }
    k_set_real(0.0, destination);
}

void default_standard(KVAL* destination) {
    HARDWARE* hardware = PeekCurrentHardware();
    k_set_int(hardware ? hardware->standard.standard : kNoStandardYet, destination);
}

SETTINGS* settings(WINDOWS* windows, TOOLBARS* toolbars, STYLES* styles, FILES* files) {
    auto* made = new SETTINGS;
    made->windows = windows ? windows : new WINDOWS;
    made->toolbars = toolbars ? toolbars : new TOOLBARS;
    made->styles = styles ? styles : new STYLES;
    made->files = files ? files : new FILES;
    return made;
}

WINDOWS* windows(std::int32_t startup_window, KBOX* restore_box, std::int32_t graphic_window, KBOX* graphic_box,
                 std::int32_t styles_window, KBOX* styles_box, std::int32_t browser_window, KBOX* browser_box) {
    auto* made = new WINDOWS;
    made->startup_window = startup_window;
    made->restore_box = restore_box;
    made->graphic_window = graphic_window;
    made->graphic_box = graphic_box;
    made->styles_window = styles_window;
    made->styles_box = styles_box;
    made->browser_window = browser_window;
    made->browser_box = browser_box;
    return made;
}

TOOLBARS* toolbars(std::int32_t tooltips, std::int32_t save_settings_on_exit, std::int32_t cxscreen,
                   std::int32_t cyscreen, double resolution, std::int32_t undo_enabled) {
    auto* made = new TOOLBARS;
    made->tooltips = tooltips;
    made->save_settings_on_exit = save_settings_on_exit;
    made->cxscreen = cxscreen;
    made->cyscreen = cyscreen;
    made->resolution = resolution;
    made->undo_enabled = undo_enabled;
    return made;
}

// Its 64 arguments lie one after another from the first: fonts and looks alternate, then the
// colours.
STYLES* styles(KVAL* first) {
    auto* made = new STYLES;
    for (int n = 0; n < STYLES::kPresets; ++n) {
        made->fonts[std::size_t(n)] = dynamic_cast<FONT*>(k_object_or_null(&first[2 * n]));
        made->looks[std::size_t(n)] = dynamic_cast<LOOK*>(k_object_or_null(&first[2 * n + 1]));
    }
    for (int i = 0; i < STYLES::kColours; ++i) {
        const KVAL* colour = &first[2 * STYLES::kPresets + i];
        made->colors[std::size_t(i)] = colour->kind == kUndefined ? kWhite : k_int(colour);
    }
    return made;
}

FILES* files(std::int32_t video_standard, std::int32_t custom_hz_res, std::int32_t custom_vt_res,
             std::int32_t vii_export_type) {
    auto* made = new FILES;
    made->video_standard = video_standard;
    made->custom_hz_res = custom_hz_res;
    made->custom_vt_res = custom_vt_res;
    made->vii_export_type = vii_export_type;
    return made;
}

constexpr std::uint32_t kObject = kTypeObject | kParMayBeUndefined;
constexpr std::uint32_t kState = kTypeChoice | kParConstantDefault;
constexpr std::uint32_t kFlag = kTypeInt | kParSwitch | kParConstantDefault;
constexpr std::uint32_t kInteger = kTypeInt | kParConstantDefault;

constexpr ParamRecord kSettingsParams[] = {
    {"windows", nullptr, kObject, nullptr, nullptr, default_windows, 0, nullptr, KTag("wind"), nullptr, 0},
    {"toolbars", nullptr, kObject, nullptr, nullptr, default_toolbars, 0, nullptr, KTag("tool"), nullptr, 0},
    {"styles", nullptr, kObject, nullptr, nullptr, default_styles, 0, nullptr, KTag("styl"), nullptr, 0},
    {"files", nullptr, kObject | kParLast, nullptr, nullptr, default_files, 0, nullptr, KTag("file"), nullptr, 0},
};
constexpr ParamRecord kWindowsParams[] = {
    {"startup_window", nullptr, kState, nullptr, kStates, nullptr, kWindowRestored, nullptr, 0, nullptr, 0},
    {"restore_box", nullptr, kObject, nullptr, nullptr, default_restore_box, 0, nullptr, KTag("box "), nullptr, 0},
    {"graphic_window", nullptr, kState, nullptr, kStates, nullptr, kWindowRestored, nullptr, 0, nullptr, 0},
    {"graphic_box", nullptr, kObject, nullptr, nullptr, nullptr, 0, nullptr, KTag("box "), nullptr, 0},
    {"styles_window", nullptr, kState, nullptr, kStates, nullptr, kWindowRestored, nullptr, 0, nullptr, 0},
    {"styles_box", nullptr, kObject, nullptr, nullptr, nullptr, 0, nullptr, KTag("box "), nullptr, 0},
    {"browser_window", nullptr, kState, nullptr, kStates, nullptr, kWindowRestored, nullptr, 0, nullptr, 0},
    {"browser_box", nullptr, kObject | kParLast, nullptr, nullptr, nullptr, 0, nullptr, KTag("box "), nullptr, 0},
};
constexpr ParamRecord kToolbarsParams[] = {
    {"tooltips", nullptr, kFlag, nullptr, nullptr, nullptr, 1, nullptr, 0, nullptr, 0},
    {"save_settings_on_exit", nullptr, kFlag, nullptr, nullptr, nullptr, 1, nullptr, 0, nullptr, 0},
    {"cxscreen", nullptr, kInteger, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"cyscreen", nullptr, kInteger, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"resolution", nullptr, kTypeReal, nullptr, nullptr, default_lines, 0, nullptr, 0, nullptr, 0},
    {"undo_enabled", nullptr, kFlag | kParLast, nullptr, nullptr, nullptr, 1, nullptr, 0, nullptr, 0},
};
const ParamRecord kFilesParams[] = {
    {"video_standard", nullptr, kTypeChoice, nullptr, VideoStandardChoices(), default_standard, 0, nullptr, 0,
     nullptr, 0},
    {"custom_hz_res", nullptr, kInteger, CheckIntRange<1, 1000>, nullptr, nullptr, 640, nullptr, 0, nullptr, 0},
    {"custom_vt_res", nullptr, kInteger, CheckIntRange<1, 1000>, nullptr, nullptr, 480, nullptr, 0, nullptr, 0},
    {"vii_export_type", nullptr, kState | kParLast, nullptr, kExportTypes, nullptr, kExportStill, nullptr, 0, nullptr,
     0},
};

// font1, look1, ..., font24, look24, color1 ... color16.
struct StylesParams {
    std::array<std::string, 2 * STYLES::kPresets + STYLES::kColours> names;
    std::array<ParamRecord, 2 * STYLES::kPresets + STYLES::kColours> records{};
    StylesParams() {
        for (int n = 0; n < STYLES::kPresets; ++n) {
            names[std::size_t(2 * n)] = "font" + std::to_string(n + 1);
            names[std::size_t(2 * n + 1)] = "look" + std::to_string(n + 1);
            records[std::size_t(2 * n)] = {names[std::size_t(2 * n)].c_str(), nullptr, kObject, nullptr, nullptr,
                                           nullptr, 0, nullptr, KTag("font"), nullptr, 0};
            records[std::size_t(2 * n + 1)] = {names[std::size_t(2 * n + 1)].c_str(), nullptr, kObject, nullptr,
                                               nullptr, nullptr, 0, nullptr, KTag("look"), nullptr, 0};
        }
        for (int i = 0; i < STYLES::kColours; ++i) {
            const std::size_t at = std::size_t(2 * STYLES::kPresets + i);
            names[at] = "color" + std::to_string(i + 1);
            records[at] = {names[at].c_str(), nullptr, kInteger, nullptr, nullptr, nullptr, kWhite, nullptr, 0,
                           nullptr, 0};
        }
        records.back().flags |= kParLast;
    }
};

}  // namespace ksettings

void InstallSettingsCommands() {
    using namespace ksettings;
    static const StylesParams styles_params;
    InstallHandler<&settings>("settings", kSettingsParams);
    InstallHandler<&windows>("windows", kWindowsParams);
    InstallHandler<&toolbars>("toolbars", kToolbarsParams);
    InstallHandler<&styles>("styles", styles_params.records.data());
    InstallHandler<&files>("files", kFilesParams);
    SetSysvarRoutines("settings", get_settings, set_settings);
    SetSysvarRoutines("windows", get_windows, check_part<WINDOWS>);
    SetSysvarRoutines("toolbars", get_toolbars, check_part<TOOLBARS>);
    SetSysvarRoutines("styles", get_styles, check_part<STYLES>);
    SetSysvarRoutines("files", get_files, check_part<FILES>);
    SetSettingsKeyPath(ObjectKeyPath);
}

// ---- Registry keys -----------------------------------------------------------------------------

namespace {
std::string WithoutAt(const std::string& name) { return !name.empty() && name[0] == '@' ? name.substr(1) : name; }
}  // namespace

std::string ObjectKeyPath(const std::string& name) {
    return "Software\\" + Text(ids::kTitlerMakerKey, "Talverne Systems") + "\\" +
           Text(ids::kTitlerProductKey, "TitleKiro") + "\\" + WithoutAt(name);
}

HKEY CreatePerUserKey(HKEY root, const std::string& name) {
    std::string path = GetControlSettings().BasePath();
    if (!path.empty() && path.back() == '\\')
        path.pop_back();
    path += '\\';
    path += WithoutAt(name);
    std::string key_class = "Defaults for Per-User Data";
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyEx(root, path.c_str(), 0, key_class.data(), REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                       &disposition) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

HKEY OpenObjectKey(HKEY root, const std::string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, ObjectKeyPath(name).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

int ReadStartupWindowState() {
    HKEY key = OpenObjectKey(HKEY_CURRENT_USER, "@windows");
    if (!key)
        return kWindowRestored;
    char text[2048];
    DWORD size = sizeof text - 1, type = 0;
    int state = kWindowMaximized;
    if (RegQueryValueEx(key, "startup_window", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        text[std::min<DWORD>(size, sizeof text - 1)] = '\0';
        const std::string value = text;
        state = value.find("minimized") != std::string::npos  ? kWindowMinimized
                : value.find("restored") != std::string::npos ? kWindowRestored
                                                              : kWindowMaximized;
    }
    RegCloseKey(key);
    return state;
}

}  // namespace fw::titler
