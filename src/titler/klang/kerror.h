#pragma once

// The titler's one exception and the language's run-time error routines. An error is shown
// (status line or box, through the message service) and then thrown; handlers at the command and
// program boundaries catch FOLIO_EXCEPTION and keep the editor running.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "titler/klang/kval.h"

namespace fw::titler {

class ACTION;
class KCOMMAND;
class KPARAM;
struct CommandRecord;

enum : int {
    kErrorShown = 0,
    kErrorFatal = 4,
    kErrorCloseEditor = 5,
};

class FOLIO_EXCEPTION : public std::exception {
public:
    FOLIO_EXCEPTION(std::string message, int code) : _message(std::move(message)), _code(code) {}
    const char* what() const noexcept override { return _message.c_str(); }

    const std::string& Message() const { return _message; }
    int Code() const { return _code; }
    // Copies the message, cut to `size` bytes with its zero; true.
    bool GetErrorMessage(char* buffer, unsigned size, unsigned* help_id = nullptr) const;
    // Code 5 only, while the editor's main frame exists: shows the message and closes the editor.
    void HandleClose() const;

private:
    std::string _message;
    int _code;
};

class GLYPH_EXCEPTION : public FOLIO_EXCEPTION {
public:
    explicit GLYPH_EXCEPTION(std::string message) : FOLIO_EXCEPTION(std::move(message), kErrorShown) {}
};

// The display services the editor provides; without them messages go to the trace log.
struct MessageServices {
    virtual ~MessageServices() = default;
    // Status line when `as_box` is false, else a warning box.
    virtual void ShowMessage(const std::string& text, bool as_box) = 0;
    virtual void ShowFatal(const std::string& text) = 0;
    // Closes the editor (code-5 exceptions); false when no editor frame exists.
    virtual bool CloseEditor(const std::string& text) { (void)text; return false; }
};
void SetMessageServices(MessageServices* services);
MessageServices* GetMessageServices();
// While one lives on this thread, K errors reach only the trace log: for texts that are run to
// see what they make, whose failure the caller answers itself.
class QuietMessages {
public:
    QuietMessages();
    ~QuietMessages();
    QuietMessages(const QuietMessages&) = delete;
    QuietMessages& operator=(const QuietMessages&) = delete;
};

// The last-error record.
struct KErrorRecord {
    int show_as_box = 0;
    std::uint8_t reporting_run_type = 0;
    std::uint8_t current_run_type = 0;
    std::string program_name;
    std::string program_file;
    std::int32_t position = 0;
    KPARAM* parameter = nullptr;
    ACTION* action = nullptr;
    std::string message;
};
KErrorRecord& k_last_error();

// The routine identity of a built-in command: its handler's address.
using KRoutine = const void*;

#define FW_K_PRINTF(a, b) __attribute__((format(printf, a, b)))
[[noreturn]] void k_error(const char* format, ...) FW_K_PRINTF(1, 2);
[[noreturn]] void k_error_at(const KVAL* value, const char* format, ...) FW_K_PRINTF(2, 3);
[[noreturn]] void k_error_pos(std::int32_t position, const char* format, ...) FW_K_PRINTF(2, 3);
[[noreturn]] void k_error_param(KPARAM* parameter, const char* format, ...) FW_K_PRINTF(2, 3);
[[noreturn]] void k_param_error(KRoutine routine, int parameter, const char* format, ...) FW_K_PRINTF(3, 4);
[[noreturn]] void k_routine_error(KRoutine routine, const char* format, ...) FW_K_PRINTF(2, 3);
[[noreturn]] void k_unexpected(const KVAL* value);
[[noreturn]] void k_value_required(const KVAL* value);
[[noreturn]] void k_raise(const std::string& message);
// Fatal internal errors: warning box, code 4.
[[noreturn]] void k_fatal(const char* format, ...) FW_K_PRINTF(1, 2);
void k_set_error_pos(std::int32_t position);
void k_unwind(int level);
void k_abort(int level);

// Hooks the play engine fills so that errors learn where they happened; all optional.
struct ErrorContext {
    virtual ~ErrorContext() = default;
    // Frame walk for composition: name, file and run type of the reporting program, whether a
    // frame reports on the status line, and the outer frame's action position.
    struct Reporter {
        std::string program_name;
        std::string program_file;
        std::uint8_t run_type = 0;
        std::uint8_t current_run_type = 0;
        bool status_line = false;
        std::int32_t outer_position = 0;  // non-zero when the reporting frame is an outer one
    };
    virtual Reporter CurrentReporter() = 0;
    // The command the current action calls, and the current action.
    virtual KCOMMAND* CurrentCommand() = 0;
    virtual ACTION* CurrentAction() = 0;
    // The list iteration's current item of the current action, for list-parameter errors.
    virtual KVAL* CurrentListItem() = 0;
    virtual void Unwind(int level) = 0;
    virtual void Abort(int level) = 0;
};
void SetErrorContext(ErrorContext* context);

}  // namespace fw::titler
