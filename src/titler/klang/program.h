#pragma once

// K programs: the compiled form of a statement text or a program file.

#include <cstdint>
#include <string>

#include "titler/klang/knode.h"

namespace fw::titler {

class KSYM;

enum RunType : std::uint8_t { kRunTyped = 1, kRunMacro = 2, kRunEditor = 5, kRunKfunc = 6 };

class PGM : public KNODE {
    DECLARE_SERIAL(PGM)
    KOBJ_DECLARE_REGISTRATION
public:
    PGM();
    ~PGM() override;

    std::int32_t local_count = 0;
    KPTR<KNODE> commands;  // children: commands defined inside the program
    KPTR<KNODE> symbols;   // children: KSYM locals, sorted by name
    KPTR<KNODE> code;      // children: ACTIONs in execution order
    std::string file_name;
    std::string source;
    std::uint8_t text_loaded = 0;
    std::uint8_t run_type = 0;
    std::uint8_t internal = 0;
    std::uint8_t default_scope = 0;  // the scope statement's declaration kind (0: none)
    std::string name;
    KSYM* positional_count = nullptr;
    KSYM* self_symbol = nullptr;  // "$0"
};

class KFRAME;

// Loads the program's file into its source text unless it is loaded or has no file ("Could not
// read K program '%s'"). The macro editor's open document, when it has the file, gives the text.
void read_k_program(PGM* program);
// Empties the text of a loaded file, so that the next compilation reads the file again.
void k_unload_program_text(PGM* program);
// The program of the command that `frame` runs, or none.
PGM* k_frame_program(KFRAME* frame);
// Drops the program-level symbols and numbers the other locals 0, 1, 2 in order.
void k_renumber_locals(PGM* program);

// The macro editor's text of an open program file, unsaved edits included; false when it has none.
using ProgramTextSource = bool (*)(const std::string& file_name, std::string& text);
void SetProgramTextSource(ProgramTextSource source);

}  // namespace fw::titler
