/*
 * Turns a K error into a shown message and a thrown FOLIO_EXCEPTION. The k_error family formats
 * its text, may note a position or a parameter in the one shared last-error record, and ends in
 * k_raise, which asks the error context who is reporting and composes the final wording. Position
 * and parameter therefore have to be in the record before k_raise runs. Fatal errors bypass
 * k_raise and carry their own code. With no services installed, texts go to the trace log; with no
 * context, they lack the program name.
 */
#include "titler/klang/kerror.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/object/trace.h"
#include "titler/klang/action.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/eval.h"

namespace fw::titler {
namespace {

MessageServices* g_services = nullptr;
ErrorContext* g_context = nullptr;

// Formats in two passes. The first one only measures and works on a copy, because a va_list that
// has been walked can't be used again. A format that fails or yields nothing gives an empty
// string.
std::string VFormat(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(size > 0 ? size : 0, '\0');
    // The extra byte is for the zero that vsnprintf writes, which lands on the string's own
    // terminator.
    if (size > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

// A count and not a flag, so that nested QuietMessages objects work: messages come back when the
// outermost one on this thread ends.
thread_local int g_quiet = 0;

void Show(const std::string& text, bool as_box) {
    if (g_services && g_quiet == 0)
        g_services->ShowMessage(text, as_box);
    else
        TracePrintf("K: %s\n", text.c_str());
}

// The running command wins if its record names this routine; otherwise the command is looked up by
// routine. A null routine gives null.
KCOMMAND* CommandOfRoutine(KRoutine routine) {
    if (!routine)
        return nullptr;
    if (g_context) {
        KCOMMAND* current = g_context->CurrentCommand();
        if (current && current->record && current->record->routine == routine)
            return current;
    }
    return k_command_of_routine(routine);
}

}  // namespace

bool FOLIO_EXCEPTION::GetErrorMessage(char* buffer, unsigned size, unsigned* help_id) const {
    if (help_id)
        *help_id = 0;
    if (buffer && size > 0) {
        // Leaves room for the zero: with size 8, a 10-byte message is cut to 7 bytes and the zero
        // goes to index 7.
        const std::size_t n = std::min<std::size_t>(_message.size(), size - 1);
        std::memcpy(buffer, _message.data(), n);
        buffer[n] = '\0';
    }
    return true;
}

void FOLIO_EXCEPTION::HandleClose() const {
    if (_code != kErrorCloseEditor || !g_services)
        return;
    g_services->CloseEditor(_message);
}

QuietMessages::QuietMessages() { ++g_quiet; }
QuietMessages::~QuietMessages() { --g_quiet; }

void SetMessageServices(MessageServices* services) { g_services = services; }
MessageServices* GetMessageServices() { return g_services; }
void SetErrorContext(ErrorContext* context) { g_context = context; }

KErrorRecord& k_last_error() {
    static KErrorRecord record;
    return record;
}

// Zero means no position is known, so it leaves an earlier one standing.
void k_set_error_pos(std::int32_t position) {
    if (position != 0)
        k_last_error().position = position;
}

void k_raise(const std::string& message) {
    KErrorRecord& record = k_last_error();
    ErrorContext::Reporter reporter;
    if (g_context)
        reporter = g_context->CurrentReporter();

    // Has to be built before the record's parameter is cleared below.
    std::string context;
    if (record.parameter) {
        KCOMMAND* command = record.parameter->Command();
        if (command)
            context = std::string("[") + command->Name() + ":" + record.parameter->Name() + "]  ";
    }
    record.show_as_box = reporter.status_line ? 0 : 1;
    record.reporting_run_type = reporter.run_type;
    record.current_run_type = reporter.current_run_type;
    record.program_name = reporter.program_name;
    record.program_file = reporter.program_file;
    // An outer frame's position replaces the one the caller noted, so the record points into the
    // reporting program.
    if (reporter.outer_position != 0)
        record.position = reporter.outer_position;

    std::string shown;
    // For "bad value" in program "intro": without a parameter, or with a non-zero run type, it
    // reads "intro: bad value"; with run type 0 and parameter x of MOVE it reads "[MOVE:x]  bad
    // value. K file 'intro'".
    if (reporter.program_name.empty())
        shown = context + message;
    else if (reporter.run_type != 0 || context.empty())
        shown = reporter.program_name + ": " + message;
    else
        shown = context + message + ". K file '" + reporter.program_name + "'";
    Show(shown, record.show_as_box != 0);
    record.message = shown;
    // The parameter belongs to this error only.
    record.parameter = nullptr;
    throw FOLIO_EXCEPTION(shown, kErrorShown);
}

void k_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    k_raise(text);
}

void k_error_at(const KVAL* value, const char* format, ...) {
    if (value)
        k_set_error_pos(value->position);
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    k_raise(text);
}

void k_error_pos(std::int32_t position, const char* format, ...) {
    k_set_error_pos(position);
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    k_raise(text);
}

void k_error_param(KPARAM* parameter, const char* format, ...) {
    k_last_error().parameter = parameter;
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    k_raise(text);
}

// Finds the position by itself from the current action, then lets k_raise add the
// "[command:parameter]" prefix. Without a command the plain text is raised.
void k_param_error(KRoutine routine, int parameter, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    KCOMMAND* command = CommandOfRoutine(routine);
    if (!command)
        k_raise(text);
    if (parameter < 0)
        parameter = 0;
    KPARAM* param = command->Param(parameter);
    if (!param)
        k_raise(text + ";invalid param error!!");
    KErrorRecord& record = k_last_error();
    ACTION* action = g_context ? g_context->CurrentAction() : nullptr;
    // The slots describe the call only if the current action calls this very command; otherwise
    // the position stays as it was.
    if (action && action->Command() == command) {
        record.action = action;
        // For a list parameter the culprit is the item being read, so its position is used and not
        // a slot's.
        if (param->record && (param->record->flags & kParList)) {
            if (KVAL* item = g_context->CurrentListItem())
                k_set_error_pos(item->position);
        } else {
            // Slots are matched by param_index, not by their place in the array.
            for (int i = 0; i < action->slot_count; ++i) {
                if (action->slots[i].param_index == parameter) {
                    k_set_error_pos(action->slots[i].position);
                    break;
                }
            }
        }
    }
    record.parameter = param;
    k_raise(text);
}

void k_routine_error(KRoutine routine, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    KCOMMAND* command = CommandOfRoutine(routine);
    // The position is noted first, so it is recorded even when no command is found.
    if (g_context)
        if (ACTION* action = g_context->CurrentAction())
            k_set_error_pos(action->position);
    if (!command)
        k_raise(text);
    k_raise(std::string("[") + command->Name() + "]  " + text);
}

// A null value is reported as kind 0 and leaves the recorded position unchanged.
void k_unexpected(const KVAL* value) {
    k_error_at(value, "unexpected %s", k_token_name(value ? value->kind : 0));
}

void k_value_required(const KVAL* value) { k_error_at(value, "Value required"); }

// Goes straight to ShowFatal, so QuietMessages does not silence it, and the text gets no program
// or parameter prefix.
void k_fatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    if (g_services)
        g_services->ShowFatal(text);
    else
        TracePrintf("K fatal: %s\n", text.c_str());
    k_last_error().message = text;
    throw FOLIO_EXCEPTION(text, kErrorFatal);
}

void k_unwind(int level) {
    if (g_context)
        g_context->Unwind(level);
}

void k_abort(int level) {
    if (g_context)
        g_context->Abort(level);
}

}  // namespace fw::titler
