#pragma once

// The control module's hidden editor application: the documents the control works on (the
// preview document of the current channel and the program document), the undo store and the
// screen units. Every control of the process shares it; the first control to arrive builds it and
// the last to leave tears it down. It runs under the host's titler lock, one thread at a time.

#include <exception>
#include <memory>
#include <string>

#include "platform/ui/messages.h"

namespace fw::titler {

class DocRegistry;
class FOLIO_DOC;
class KGEN_DOC;
class UNDOER;

class KiroModule {
public:
    static KiroModule& Get();

    // Counts a control in; the first builds the editor. False, with nothing half-built left,
    // when the editor cannot be built (the control then stays uninitialised).
    bool AddUser();
    // Counts a control out; the last tears the editor down.
    void RemoveUser();
    int Users() const { return _users; }
    bool IsSetUp() const { return _set_up; }
    // Why the last set-up failed.
    const std::string& SetUpError() const { return _set_up_error; }

    // Kind -5 and -6 of the current channel; none while the editor is not built.
    KGEN_DOC* PreviewDocument() const { return _preview.get(); }
    KGEN_DOC* ProgramDocument() const { return _program.get(); }
    UNDOER* Undoer() const { return _undoer.get(); }
    // The program and preview documents change places (a sequence took its event to air).
    void SwapChannels() { _preview.swap(_program); }

    // The settings that `Initialize` rebuilds: the host's key and the screen-size class.
    void FirstTimeSetUp(const std::string& host_key, bool forced);
    const std::string& SettingsKey() const { return _settings_key; }

    // The module's application name, as messages name it.
    static const char* ApplicationName() { return "Framewell Titler"; }

    // Set while an arrow key is held: idle work waits, so that the key repeats stay quick.
    void SetIdleHoldOff(bool on) { _idle_hold_off = on; }
    bool IdleHoldOff() const { return _idle_hold_off; }

    // A failure injected into the next set-up, for callers that must see it handled.
    void FailNextSetUpForTesting(const std::string& why) { _fail_next = why; }

    // Whether the language library at `path` opens and the texts of the editor are found, in
    // the resource chain or in that library; when not, a box says which and the editor's set-up
    // stops there.
    bool LoadLanguageLibrary(const std::string& path);

    // Warns, once for each, when the titles' default typeface or the dialogs' typeface cannot be
    // selected as itself; true when either could not. The editor's set-up ends with it.
    bool CheckRequiredFonts();
    // The same test and warnings for a title typeface and an interface typeface.
    static bool CheckFaces(const std::string& typeface, const std::string& dialog_face);
    // After an allocation failed: the document (the preview document when none is given) starts
    // again empty, the glyph cache lets go of every glyph, and a box tells the user.
    void RecoverFromOutOfMemory(FOLIO_DOC* document);

    // Answers for an exception that a handler of one of the editor's windows let out while
    // handling `message`; the result is what that window's procedure answers. A titler exception
    // is reported as ReportException does: from a menu or accelerator command that counts as
    // carried out, from any other message but a creation or a paint as not handled. A creation or
    // a paint, and every other exception, take the window layer's standard handling, after an
    // allocation failure has cost the editor its title.
    LRESULT ProcessWndProcException(std::exception_ptr error, const MSG& message);
    // The editor's windows (the control's and the frame, with everything in them) answer their
    // exceptions through ProcessWndProcException.
    static void AnswerExceptionsOf(HWND window);
    // A titler exception of code 5 closes the editor after its box; then the interpreter's frames
    // are unwound down to the exception's level (4 for code 0). Any other exception unwinds to 4.
    // Nothing is unwound while the engine still runs further down the stack: those frames are
    // its own.
    void ReportException(const std::exception& error);
    // Every box of the editor. After an error or a warning box, a K program that is playing waits
    // 2000 ms from then before its next step, so that the user sees where it stopped.
    int DoMessageBox(const std::string& text, UINT type, UINT help_id = 0);

    // The idle switch that `set_idle` stores (1 until then); nothing else consults it.
    static int IdleSwitch();
    // The process's scheduling class that `set_default_priority` chose (normal until then).
    static int DefaultPriority();
    // The process takes the default class, the calling thread its normal level (after a sequence
    // preview ran faster). A hint: a class the system refuses leaves things as they were.
    static void ApplyDefaultPriority();

    // Gives the editor's commands their handlers, once.
    static void InstallEditorCommands();

private:
    bool SetUpEditor();
    void TearDownEditor();

    int _users = 0;
    bool _set_up = false;
    bool _first_time_done = false;
    bool _idle_hold_off = false;
    std::string _set_up_error, _fail_next, _settings_key;
    std::unique_ptr<KGEN_DOC> _preview, _program;
    std::unique_ptr<UNDOER> _undoer;
    std::unique_ptr<DocRegistry> _registry;
};

}  // namespace fw::titler
