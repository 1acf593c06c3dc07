#pragma once

// Choice lists: static tables of named values, or KENUM objects that refer to another place's
// choices (a command parameter or a system variable), asked afresh on every use.

#include <cstdint>

#include "titler/klang/kobj.h"
#include "titler/klang/kval.h"

namespace fw::titler {

class KCOMMAND;
class KPARAM;

inline constexpr std::uint32_t kChoiceLast = 0x100;

struct EnumChoice {
    const char* text;
    std::int32_t value;
    const char* help;
    std::uint32_t flags;  // kChoiceLast on the last entry
    std::uint32_t reserved;
};

class KENUM : public KOBJ {
    DECLARE_SERIAL(KENUM)
    KOBJ_DECLARE_REGISTRATION
public:
    KENUM();
    KENUM(int count, bool help_given);
    ~KENUM() override;

    std::uint16_t flags = 0;
    std::uint16_t count = 0;
    std::uint32_t help_given = 0;
    KVAL source;                  // undefined: own entries; OBJECT: a KPARAM; kind 5: a system variable
    EnumChoice* entries = nullptr;
    KVAL* texts = nullptr;        // own the entries' texts
};

// The built-in kind-name list: "INT" 1, "STRING" 3, "REAL" 2, "OBJECT" 4.
const EnumChoice* kind_name_choices();
const EnumChoice* choices_of(KENUM* list);
const EnumChoice* param_choices(KPARAM* parameter);
KENUM* choice_list_of(const char* text, KCOMMAND* command, const void* routine, int parameter);

// Choice-table services: by text (exact, else a unique prefix; `ambiguous` set for a shared prefix).
const EnumChoice* choice_by_text(const EnumChoice* choices, const char* text, bool* ambiguous = nullptr);
const EnumChoice* choice_by_value(const EnumChoice* choices, std::int32_t value);
const char* enum_name(const EnumChoice* choices, std::int32_t value);

}  // namespace fw::titler
