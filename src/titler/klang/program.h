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

}  // namespace fw::titler
