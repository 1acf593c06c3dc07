/*
 * Holds the storage side of compiled steps and parameters, plus two small lookups on their codes.
 * An ACTION owns its slot array and a KPARAM its optional `owned` part, and both are released with
 * the node.
 */
#include "titler/klang/action.h"

#include "titler/klang/kerror.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(ACTION, "actn")
IMPLEMENT_SERIAL(ACTION, KNODE, 1)
KOBJ_IMPLEMENT_REGISTRATION(KPARAM, "parm")
IMPLEMENT_SERIAL(KPARAM, KNODE, 1)

ACTION::ACTION() : KNODE(&ACTION::registration) {}

ACTION::ACTION(int action_kind, int slots_wanted) : ACTION() {
    kind = static_cast<std::uint8_t>(action_kind);
    SetSlotCount(slots_wanted);
}

ACTION::~ACTION() { k_delete_vals(slots); }

void ACTION::SetSlotCount(int n) {
    k_grow_vals(&slots, &slot_count, n);
}

// Expects the kind without flag bits, as Kind() gives it: 0x81, a command with the announce bit,
// is out of range and yields "".
const char* action_kind_name(int kind) {
    static constexpr const char* kNames[] = {"NOP",    "COMMAND", "KFUNC",  "KFILE",  "EXPRESSION",
                                             "BRANCH", "KEYLIST", "PADLIST", "MEMBER", "RETURN"};
    return kind >= 0 && kind < 10 ? kNames[kind] : "";
}

KPARAM::KPARAM() : KNODE(&KPARAM::registration) {}

// Keeps the pointer, not a copy, so the record must outlive the parameter.
KPARAM::KPARAM(const ParamRecord* param_record, int param_position) : KPARAM() {
    record = param_record;
    position = static_cast<std::uint8_t>(param_position);
    stored.param_index = position;
}

KPARAM::~KPARAM() { delete owned; }

KCOMMAND* KPARAM::Command() const { return dynamic_cast<KCOMMAND*>(Parent()); }

// Masks its argument, so callers can pass a record's whole flags word.
int k_kind_of_type(std::uint32_t type) {
    switch (type & kTypeMask) {
    case kTypeInt: return kInt;
    case kTypeReal: return kReal;
    case kTypeString:
    case kTypeName: return kString;
    case kTypeChoice: return kChoiceKind;
    case kTypeObject: return kObject;
    case kTypeAny: return kAnyKind;
    default: k_error("Invalid parameter type!!");
    }
}

}  // namespace fw::titler
