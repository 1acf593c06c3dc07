/*
 * Starts, shares and ends the one title editor of the process. The first AddUser builds it through
 * SetUpEditor and the last RemoveUser takes it down through TearDownEditor, which also cleans up
 * after a start that failed halfway. The start goes from the language library and the
 * interpreter's commands to the undoer, the program and preview documents and their templates, and
 * the end releases them in reverse, because the later ones point at the earlier. The rest turns
 * exceptions and missing fonts into message boxes and keeps interpreter frames and playback in
 * step with them.
 */
#include "titler/control/control_module.h"

#include <exception>
#include <new>

#include "platform/object/trace.h"
#include "platform/system/process.h"
#include "platform/text/outline_font.h"
#include "platform/text/resource_library.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/wndproc_exception.h"
#include "resources/string_ids.h"
#include "titler/control/control_settings.h"
#include "titler/control/debug_options.h"
#include "titler/control/keyboard_state.h"
#include "titler/control/system_settings.h"
#include "titler/control/temp_blocks.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kenum.h"
#include "titler/klang/kerror.h"
#include "titler/klang/sysvar.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/text_edit.h"
#include "titler/render/placement_commands.h"
#include "titler/render/render_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/preference.h"
#include "titler/model/presets_doc.h"
#include "titler/model/title_archive.h"
#include "titler/model/undoer.h"
#include "titler/ui/view/graphic_doc_commands.h"
#include "titler/ui/view/kgen_scroll.h"
#include "titler/render/glyph.h"
#include "titler/render/typeface.h"
#include "titler/ui/frame/doc_template.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/frame/layouts.h"

namespace fw::titler {

namespace {
// The face the editor's dialogs ask for.
constexpr const char* kDialogFace = "MS Sans Serif";
// The preview document is the second window of its kind, so that it answers kind -5.
constexpr int kPreviewWindow = 2;
constexpr int kProgramWindow = 1;
// How long a playing program waits after an error or a warning box.
constexpr std::int32_t kPlayHoldAfterBoxMs = 2000;
// The level that unwinds every frame of the interpreter.
constexpr int kUnwindAll = 4;
}  // namespace

KiroModule& KiroModule::Get() {
    static KiroModule module;
    return module;
}

// The count rises only after a successful start, so a failed call needs no RemoveUser and the next
// call tries the whole start again.
bool KiroModule::AddUser() {
    if (_users == 0 && !SetUpEditor())
        return false;
    ++_users;
    return true;
}

void KiroModule::RemoveUser() {
    if (_users == 0)
        return;
    if (--_users == 0)
        TearDownEditor();
}

namespace {

// @resolution: the height of the screen box in screen units. A recorded title states it first,
// so that running the text again lays the title out in the same units.
void GetResolution(KVAL* destination, SYSVAR*) { k_set_real(ScreenHeight(), destination); }

// @res_factor: the height against the default of six units.
void GetResolutionFactor(KVAL* destination, SYSVAR*) { k_set_real(ScreenHeight() / 6, destination); }

// Answers 1 when the value is taken and 0 when it is refused. The negated comparison refuses NaN
// along with zero and negative heights.
int AssignResolution(KVAL* value, SYSVAR*) {
    if (value->kind != kInt && value->kind != kReal)
        return 0;
    const double height = k_number(value);
    if (!(height > 0))
        return 0;
    SetResolution(height);
    return 1;
}

int g_idle_switch = 1;
int g_default_priority = int(NORMAL_PRIORITY_CLASS);

// The last entry carries kChoiceLast, so a choice added to the table goes before it.
constexpr EnumChoice kPriorityChoices[] = {{"normal", int(NORMAL_PRIORITY_CLASS), nullptr, 0, 0},
                                           {"high", int(HIGH_PRIORITY_CLASS), nullptr, 0, 0},
                                           {"realtime", int(REALTIME_PRIORITY_CLASS), nullptr, kChoiceLast, 0}};
constexpr ParamRecord kSetIdleParams[] = {
    {"on", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 1, nullptr, 0,
     nullptr, 0},
};
constexpr ParamRecord kSetDefaultPriorityParams[] = {
    {"priority", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kPriorityChoices, nullptr,
     int(NORMAL_PRIORITY_CLASS), nullptr, 0, nullptr, 0},
};

void set_idle(std::int32_t on) { g_idle_switch = on; }

// The value is stored first because ApplyDefaultPriority reads it from the variable.
void set_default_priority(std::int32_t priority) {
    g_default_priority = priority;
    KiroModule::ApplyDefaultPriority();
}

}  // namespace

int KiroModule::IdleSwitch() { return g_idle_switch; }
int KiroModule::DefaultPriority() { return g_default_priority; }

// A refusal by the system is only traced: DefaultPriority() goes on answering the class that was
// asked for, which may then differ from the one the process really has.
void KiroModule::ApplyDefaultPriority() {
    if (!SetProcessPriorityClass(DWORD(g_default_priority)))
        TracePrintf("KiroModule::ApplyDefaultPriority - the system keeps the priority class %u\n",
                    unsigned(GetProcessPriorityClass()));
}

// The editor's commands: the model's, the renderer's and the view's.
void KiroModule::InstallEditorCommands() {
    // The static's initialiser runs once per process, although SetUpEditor comes here again for
    // every new editor; TearDownEditor leaves the commands installed. If one of the calls throws,
    // the static stays uninitialised and the next start runs the list again from the top.
    static const bool installed = [] {
        SetSysvarRoutines("resolution", GetResolution, AssignResolution);
        SetSysvarRoutines("res_factor", GetResolutionFactor, nullptr);
        InstallHandler<&set_idle>("set_idle", kSetIdleParams);
        InstallHandler<&set_default_priority>("set_default_priority", kSetDefaultPriorityParams);
        InstallSettingsCommands();
        InstallDebugOptionsCommands();
        InstallGeometryHandlers();
        InstallModelCommands();
        InstallRenderCommands();
        InstallTextCommands();
        InstallPlacementCommands();
        InstallScrollCommand();
        InstallFullScreenCommand();
        return true;
    }();
    (void)installed;
}

bool KiroModule::SetUpEditor() {
    _set_up_error.clear();
    try {
        // A failure ordered in advance, for one start only: the text is moved out and cleared
        // before the throw, so the following attempt runs normally.
        if (!_fail_next.empty()) {
            const std::string why = std::move(_fail_next);
            _fail_next.clear();
            throw std::runtime_error(why);
        }
        if (!LoadLanguageLibrary(resources::LibraryPath(resources::kLanguageLibrary)))
            throw std::runtime_error("the language library cannot be loaded");
        InstallTitleArchiveHooks();
        k_register_builtins();
        InstallEditorCommands();
        // The default of 576 units at 4:3 applies only while no usable screen box is set; one
        // chosen earlier is kept.
        if (GetScreenBox().Height() <= 0)
            SetScreenBox(576, 4.0 / 3.0);
        // The undoer is made current before the documents exist but enabled only after both are
        // made, so their creation runs while it has not yet been enabled.
        _undoer = std::make_unique<UNDOER>();
        SetUndoer(_undoer.get());
        _program = std::make_unique<KGEN_DOC>();
        _program->window_number = kProgramWindow;
        if (!_program->OnNewDocument())
            throw std::runtime_error("the program document cannot be made");
        _preview = std::make_unique<KGEN_DOC>();
        _preview->window_number = kPreviewWindow;
        if (!_preview->OnNewDocument())
            throw std::runtime_error("the preview document cannot be made");
        _undoer->Enable();
        _registry = MakeEditorTemplates();
        SetDocTemplateList(_registry.get());
        // The templates get plain pointers; the documents stay owned by _program and _preview,
        // which is why the registry has to go before them in TearDownEditor.
        if (DOC_TEMPLATE* graphics = _registry->TemplateOfKind(1)) {
            graphics->Adopt(_program.get());
            graphics->Adopt(_preview.get());
        }
        InstallFileCommands();
        InstallLayoutCommands();
        SetActiveGraphicDoc(_preview.get());
        SETTINGS::Get();
        // The user's style presets, as the last run left them.
        GetPresetsDoc(true)->LoadPresets();
        StartKeyboardState();
        // Set only after the presets are loaded, so a start that fails earlier never saves presets
        // when it is torn down. A missing font below brings a warning but does not fail the start.
        _set_up = true;
        CheckRequiredFonts();
        return true;
    } catch (const std::exception& error) {
        // The text outlasts the cleanup, since TearDownEditor does not touch it; the next start
        // clears it.
        _set_up_error = error.what();
        TracePrintf("KiroModule::SetUpEditor - %s\n", error.what());
        TearDownEditor();
        return false;
    }
}

// Works on a half-built editor as well as a whole one: resetting an empty pointer does nothing,
// and the global pointers are cleared only when they still point at this editor's own objects.
void KiroModule::TearDownEditor() {
    // The editor always runs inside its host here, so the presets are kept whenever it ends
    // and the settings ask for it, not only when it runs on its own.
    if (_set_up)
        if (PRESETS_DOC* presets = GetPresetsDoc(false); presets && presets->IsModified())
            if (SETTINGS* settings = SETTINGS::Current(); settings && settings->GetSaveSettingsOnExit())
                SETTINGS::SavePresets();
    // The settings are the editor's: the next editor reads them again from the registry.
    SETTINGS::SetCurrent(nullptr);
    EndKeyboardState();
    // The registry goes first: it only points at the documents below.
    if (GetDocTemplateList() == _registry.get())
        SetDocTemplateList(nullptr);
    _registry.reset();
    // Cleared before the documents are destroyed, or the active document would be left dangling.
    if (ActiveGraphicDoc() == _preview.get() || ActiveGraphicDoc() == _program.get())
        SetActiveGraphicDoc(nullptr);
    _preview.reset();
    _program.reset();
    if (GetUndoer() == _undoer.get())
        SetUndoer(nullptr);
    _undoer.reset();
    // Blocks a failure left behind in the pool go with the editor.
    FreeTempAllocations();
    _set_up = false;
    // Lets the next FirstTimeSetUp do its full work again without being forced.
    _first_time_done = false;
}

bool KiroModule::LoadLanguageLibrary(const std::string& path) {
    const std::shared_ptr<const ResourceLibrary> library = ResourceLibrary::Open(path);
    if (!library) {
        DoMessageBox("Unable to load resource library " + path, MB_OK);
        return false;
    }
    // The mark may come from the resources already in use or from the library just opened; only
    // when both lack it is the library refused.
    if (!resources::FindString(ids::kTitlerLanguageMark) && !library->FindString(ids::kTitlerLanguageMark)) {
        DoMessageBox("Unable to load language library", MB_OK);
        return false;
    }
    return true;
}

bool KiroModule::CheckRequiredFonts() { return CheckFaces(TYPEFACE::DefaultFontName(), kDialogFace); }

// Answers true when at least one face is missing and false when both are found. The loop does not
// stop at the first miss, so two missing faces bring two boxes. The dialog face's own name is only
// checked for being empty; what is looked up is the family of the system font.
bool KiroModule::CheckFaces(const std::string& typeface, const std::string& dialog_face) {
    // Titles draw their letters from the typeface's own outlines; interface text of any face
    // name is drawn in the interface's one face.
    const bool title_face = text::OutlineFont::Open(typeface, text::FaceStyle{}, nullptr) != nullptr;
    LOGFONT interface_font{};
    const bool dialog = !dialog_face.empty() && GetSystemFontLogFont(&interface_font) &&
                        text::IsInstalledFamily(interface_font.lfFaceName);
    const std::pair<const std::string*, bool> checks[] = {{&typeface, title_face}, {&dialog_face, dialog}};
    bool failed = false;
    for (const auto& [face, selects] : checks) {
        if (selects)
            continue;
        failed = true;
        Get().DoMessageBox(ModelMessage(kMsgTypefaceMissing, face->c_str()), MB_OK | MB_ICONWARNING);
    }
    return failed;
}

// Empties the given document, else the active one, else the preview, which may itself be absent.
// The box comes last, after the glyph cache is cleared, because building its text needs memory
// too.
void KiroModule::RecoverFromOutOfMemory(FOLIO_DOC* document) {
    FOLIO_DOC* cleared = document ? document : static_cast<FOLIO_DOC*>(ActiveGraphicDoc());
    if (!cleared)
        cleared = _preview.get();
    if (cleared)
        cleared->OnNewDocument();
    GetGlyphCache().Clear();
    DoMessageBox(ModelMessage(kMsgOutOfMemory), MB_OK);
}

// Rethrows the error to sort it by type. An editor exception is reported and ends here, with TRUE
// for a command from a menu or an accelerator and FALSE for others, except that WM_CREATE and
// WM_PAINT go on to the standard handling. Running out of memory first empties a document and then
// goes on too, as does everything else directly.
LRESULT KiroModule::ProcessWndProcException(std::exception_ptr error, const MSG& message) {
    try {
        std::rethrow_exception(error);
    } catch (const FOLIO_EXCEPTION& exception) {
        ReportException(exception);
        if (message.message == WM_COMMAND && message.lParam == 0)
            return TRUE;
        if (message.message != WM_CREATE && message.message != WM_PAINT)
            return FALSE;
    } catch (const std::bad_alloc&) {
        RecoverFromOutOfMemory(nullptr);
    } catch (...) {
    }
    return ui::StandardWndProcException(error, message,
                                    [this](const std::string& text, UINT type) { return DoMessageBox(text, type); });
}

void KiroModule::AnswerExceptionsOf(HWND window) {
    ui::SetWndProcExceptionHandler(window, [](std::exception_ptr error, const MSG& message) {
        return Get().ProcessWndProcException(std::move(error), message);
    });
}

// The exception's code doubles as the unwinding level. An error already shown, or one of another
// type, keeps the level that unwinds everything. While the engine is running the frames are left
// alone.
void KiroModule::ReportException(const std::exception& error) {
    int level = kUnwindAll;
    if (const auto* exception = dynamic_cast<const FOLIO_EXCEPTION*>(&error)) {
        exception->HandleClose();
        if (exception->Code() != kErrorShown)
            level = exception->Code();
    }
    if (k_engine_running())
        return;
    // Pops from the innermost frame outwards and stops at the base frame or at the first frame of
    // a higher level: level 2 removes frames of levels 1 and 2 but stops at 3.
    while (k_current_frame() != k_base_frame() && int(k_current_frame()->flags & kFrameLevelMask) <= level)
        k_pop_frame();
}

// The box has no owner window while there is no main frame. The hold is set only after the user
// has answered, and just for error and warning icons; the unnamed last argument is ignored.
int KiroModule::DoMessageBox(const std::string& text, UINT type, UINT) {
    const FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    const int answer = ::MessageBox(frame ? frame->m_hWnd : nullptr, text, ApplicationName(), type);
    const UINT icon = type & MB_ICONMASK;
    if (icon == MB_ICONERROR || icon == MB_ICONWARNING)
        k_set_delay(kPlayHoldAfterBoxMs);
    return answer;
}

// The control settings are rebuilt on every call, but the key and the glyph cache are renewed only
// the first time or when forced. A host key of "Host" gives "Software\Host\Titler".
void KiroModule::FirstTimeSetUp(const std::string& host_key, bool forced) {
    // The control's settings live in the branch of the host that initialised it.
    GetControlSettings().Rebuild(host_key);
    if (_first_time_done && !forced)
        return;
    _settings_key = "Software\\" + host_key + "\\Titler";
    GetGlyphCache().Clear();
    _first_time_done = true;
}

}  // namespace fw::titler
