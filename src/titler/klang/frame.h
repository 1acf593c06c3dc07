#pragma once

// Execution frames and the play engine. Frames form a chain after a static base frame; the
// current frame is a global of the interpreter's thread.

#include <cstdint>
#include <string>

#include "titler/klang/action.h"
#include "titler/klang/ksym.h"

namespace fw::titler {

enum RunState : std::uint8_t {
    kStateUser = 0, kStateMacro = 1, kStatePause = 2, kStateWait = 3, kStateTrigger = 4,
    kStateFunc = 5, kStateKfunc = 6, kStatePlay = 7, kStateRender = 8, kStateInput = 9,
};

enum : std::uint32_t {
    kFrameLevelMask = 0x03, kFrameStop = 0x04, kFrameNoRecord = 0x40, kFrameLearning = 0x100,
    kFrameErrorBoundary = 0x800,
};

class KFRAME : public KNODE {
    DECLARE_SERIAL(KFRAME)
    KOBJ_DECLARE_REGISTRATION
public:
    KFRAME();
    ~KFRAME() override;

    KVAL result;
    KPTR<KCOMMAND> command;
    ACTION* current_action = nullptr;
    ACTION* next_action = nullptr;
    std::uint8_t state = kStateUser;
    std::uint8_t resume_state = kStateUser;
    std::int64_t wake = 0;
    VAR** locals = nullptr;
    int local_count = 0;
    VAR** params = nullptr;
    VAR** call_vars = nullptr;
    int call_count = 0;
    VAR** list_vars = nullptr;
    int list_count = 0;
    int list_param = -1;
    int list_position = 0;
    KVAL* value_list_start = nullptr;
    KVAL* value_list_at = nullptr;
    KVAL* stack = nullptr;
    int stack_top = 0;
    int stack_count = 0;
    std::uint32_t flags = 0;
    KPTR<ACTION> pending;
    KVAL* first_list_slot = nullptr;
};

KFRAME* k_current_frame();
KFRAME* k_base_frame();
void k_set_current_frame(KFRAME* frame);
// Compiles and runs a statement text to completion; the result is the last action's value.
KVAL k_execute(const char* text);
// The same, catching K errors: the message goes to `error` (empty when none).
KVAL k_execute_safe(const char* text, std::string& error);
KVAL k_execute_learned(const char* text);
// The n-th (1-based) argument variable of the running procedure ("Missing parameter variable").
VAR* k_numbered_argument(int n);
// List iteration of the call being performed: the next item ("No more items in list"), the
// count, rewinding, and a value list that replaces the items (ended by an end mark).
KVAL* k_next_item();
int k_item_count();
void k_restart_items();
void k_set_value_list(KVAL* start);
// The routines of @listcount and @listnext.
void InstallListSysvars();

// Run-state queries. The state of the current frame: for the recorder, 0 unless something
// runs; else with the running states reported as 0 when no user program runs.
int k_active_run_state();
int k_run_state();
// Its five-character name ("User ", "Macro", "PAUSE", "WAIT ", ...).
const char* k_run_state_name();
bool k_user_program_running();
// The innermost running program's name that is not empty and does not begin with "__".
std::string k_running_program_name();
KFRAME* k_find_error_boundary(KFRAME* frame);
KFRAME* k_running_rendr(KFRAME* frame);
// Clears the current frame's result; with an object, only when the result holds it.
void k_clear_result(KOBJ* object);
// 0 nothing to do, 1 step now, 2 poll later, or the milliseconds left of a wait.
int k_play_ready();
void k_set_delay(std::int32_t milliseconds);
// Whether rendering has finished, for frames that wait for it; the renderer provides it.
void SetRenderingDoneTest(bool (*done)());

// Frames. A push beyond 500 frames after the root raises "K stack overflow".
KFRAME* k_push_frame();
void k_pop_frame();
void k_pop_to_frame(KFRAME* frame);
bool k_frame_in_chain(const KFRAME* frame);
void k_reset_frame(KFRAME* frame);
// Compiles `text` as a program of `run_type` and starts it in a new frame.
void k_compile_statement(const char* text, int run_type);
// Runs the current frame to its end, then pops back to `frame`, which receives the result.
void k_run_until(KFRAME* frame);
// Runs `action` and the actions after it synchronously.
void k_run_action(ACTION* action);
// Whether the engine is running actions further down this thread's stack (a statement run to
// its end, or a play step): the current frames are still in its hands, and neither another
// play step nor an unwinding may touch them until it returns.
bool k_engine_running();
void k_run_action_kind(ACTION* action);
// One cooperative play step: -1 waiting or nothing to run, 0 did work or finished, 5 an
// interactive action waits to be released (k_release_action).
int k_play_step();
// The handler of the editor's step message: steps, releasing an announced action at once.
void k_play_message();
// Releases the announced action and steps ("do_btn called unexpectedly" when none is announced).
void k_release_action();

}  // namespace fw::titler
