#pragma once

// The statement compiler: statement text to actions, through a chain of compile frames.

#include <cstdint>

#include "titler/klang/action.h"
#include "titler/klang/program.h"

namespace fw::titler {

enum CompileFrameKind : std::uint8_t {
    kCplProgram = 0, kCplLoop = 1, kCplIf = 2, kCplGroup = 3, kCplDefinition = 4, kCplBracket = 5,
};

class CPLFRAME : public KNODE {
    DECLARE_SERIAL(CPLFRAME)
    KOBJ_DECLARE_REGISTRATION
public:
    CPLFRAME();
    ~CPLFRAME() override;

    std::uint8_t kind = kCplProgram;
    std::uint8_t previous_token = 0;
    std::uint8_t state = 0;
    KPTR<KCOMMAND> command;
    KPTR<PGM> program;
    const char* previous_text = nullptr;
    const char* text = nullptr;
    int token_count = 0;
    KVAL* tokens = nullptr;
    int expression_count = 0;
    KVAL* expression = nullptr;
    std::int32_t opening_position = 0;
    ACTION* continue_target = nullptr;
    KPTR<ACTION> loop_end;
    ACTION* pending_branch = nullptr;
    KPTR<ACTION> if_end;
    std::uint16_t depth = 0;
};

// The static root of the chain; never removed.
CPLFRAME* k_base_compile_frame();
CPLFRAME* k_current_compile_frame();
void k_set_current_compile_frame(CPLFRAME* frame);
// The program of the current compile frame; none at the base frame.
PGM* k_compiling_program();
// A new current compile frame after the current one; kinds 1, 2 and 4 end the statement that
// opened them (its buffers are freed).
CPLFRAME* k_push_cplframe(int kind);
// Ends the current frame (never the root); the enclosing one becomes current.
void k_pop_cplframe();
// Compiles statements until the current level ends; the first action compiled, or a NOP.
ACTION* k_compile_block();
// Reads and compiles one statement; 0 when the level ends.
int k_compile_statement_text();
// Reads the rest of the statement starting at `first` and compiles it; false when `first` ends
// the current group.
bool k_collect_statement(KVAL* first);
// Compiles a command call statement whose name is `first`; none for a compile-time command.
ACTION* k_compile_command(KVAL* first);
// The position of the compile-time statement that runs now, for the frames it opens.
std::int32_t k_statement_position();
// Compiles the program of the current execution frame's command, loading its text first.
void k_compile_program();
// Compiles a whole text into `program`'s code.
void k_compile(PGM* program, const char* text);

}  // namespace fw::titler
