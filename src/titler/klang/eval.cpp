/*
 * Evaluates expressions stored in postfix order on a stack of values: operands are pushed, and an
 * operator works on the top one or two and leaves its result in the lower slot. So 2 3 4 * + goes
 * from 2 3 4 to 2 12 to 14. Variables, system variables and object members stay references on the
 * stack until an operator needs their value, which lets the same slot be read or assigned to.
 * Nested calls and member access go through the installed EvalServices, and the final value lands
 * in the current frame's result.
 */
#include "titler/klang/eval.h"

#include <cmath>
#include <string>

#include "titler/klang/action.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/klang/ksym.h"
#include "titler/klang/sysvar.h"

namespace fw::titler {
namespace {

// While this is null, plain arithmetic and variables still work, but nested calls and member
// access end in an error.
EvalServices* g_services = nullptr;

// 32-bit integer arithmetic wraps, as the language's integers always have.
std::int32_t Wrap(std::uint32_t value) { return static_cast<std::int32_t>(value); }
std::int32_t Add(std::int32_t a, std::int32_t b) { return Wrap(std::uint32_t(a) + std::uint32_t(b)); }
std::int32_t Sub(std::int32_t a, std::int32_t b) { return Wrap(std::uint32_t(a) - std::uint32_t(b)); }
std::int32_t Mul(std::int32_t a, std::int32_t b) { return Wrap(std::uint32_t(a) * std::uint32_t(b)); }
// INT32_MIN / -1 does not fit in 32 bits and is undefined in C++, so the wrapped result is given
// directly. The caller must have ruled out a zero divisor; the same holds for Rem.
std::int32_t Div(std::int32_t a, std::int32_t b) { return a == INT32_MIN && b == -1 ? INT32_MIN : a / b; }
std::int32_t Rem(std::int32_t a, std::int32_t b) { return b == -1 ? 0 : a % b; }

bool IsPlain(const KVAL* value) { return value->kind == kInt || value->kind == kReal || value->kind == kString; }

void DerefUnlessPlain(KVAL* value) {
    if (!IsPlain(value))
        k_deref(value);
}

void RequireDefined(const KVAL* value) {
    if (value->kind == kUndefined)
        k_error_at(value, "Value required");
}

std::string SysvarText(const SYSVAR* record) {
    std::string text = std::string("@") + record->name;
    if (record->current != 0 && record->current != kAllSubscripts)
        text.append("[").append(std::to_string(record->current)).append("]");
    return text;
}

ACTION* MemberAction(const KVAL* value) {
    if (value->kind != kObject)
        return nullptr;
    auto* action = dynamic_cast<ACTION*>(value->u.object);
    return action && action->Kind() == kActMember ? action : nullptr;
}

// The target must still be a reference here: a variable, a system variable or a member action. A
// target that was already replaced by its value is refused with "Variable required".
void Assign(KVAL* target, KVAL* value) {
    if (VAR* variable = k_variable_of(target)) {
        k_assign_variable(variable, value);
        return;
    }
    if (target->kind == kSysvarRef) {
        SYSVAR* record = sysvar_of_ref(target->u.sysvar);
        if (!record)
            k_error_at(target, "@variable not found");
        if (!k_set_sysvar(value, record)) {
            if (k_soft_reason_text().empty())
                k_error_at(target, "Invalid assignment to %s", SysvarText(record).c_str());
            k_error_at(target, "Invalid assignment to %s:%s", SysvarText(record).c_str(), k_soft_reason_text().c_str());
        }
        return;
    }
    if (ACTION* member = MemberAction(target)) {
        if (!g_services)
            k_error_at(target, "Variable required");
        g_services->EditMember(k_object(&member->slots[0]), k_string(&member->slots[1]), k_int(&member->slots[2]),
                               value);
        return;
    }
    k_error_at(target, "Variable required");
}

void Subscript(KVAL* target, KVAL* index_value) {
    DerefUnlessPlain(index_value);
    const std::int32_t index = k_int(index_value);
    if (ACTION* member = MemberAction(target)) {
        // A member action keeps its index in slot 2, so subscripting only fills in that slot; the
        // read or the edit happens later.
        k_set_int(index, &member->slots[2]);
        return;
    }
    if (target->kind == kSysvarRef) {
        SYSVAR* record = sysvar_of_ref(target->u.sysvar);
        if (!record)
            k_error_at(target, "System variable not found");
        if (index < record->lowest || index > record->highest)
            k_error_at(target, "Subscript for @variable out of range");
        // The subscript is stored in the shared record first, and the reference is then made again
        // from that record.
        record->current = static_cast<std::uint16_t>(index);
        target->u.sysvar = sysvar_ref(record);
        return;
    }
    if (VAR* variable = k_variable_of(target)) {
        VAR* element = array_element(variable, nullptr, index);
        const std::int32_t position = target->position;
        k_set_object(element, target);
        target->position = position;
        return;
    }
    k_error_at(target, "Variable required");
}

void Member(KVAL* object, KVAL* name) {
    k_deref(object);
    k_coerce(object, kObject);
    k_deref(name);
    k_coerce(name, kString);
    // Nothing is read from the object yet. The action holds the object, the member name and index
    // 0; k_deref later extracts the value, or Assign edits the member. In a chain, the k_deref at
    // the top has already turned the inner member into its object.
    KPTR<ACTION> action(new ACTION(kActMember, 3));
    k_copy_val(object, &action->slots[0]);
    k_copy_val(name, &action->slots[1]);
    action->slots[1].marks |= kMarkKeyword;
    k_set_int(0, &action->slots[2]);
    action->position = object->position;
    const std::int32_t position = object->position;
    k_set_object(action.get(), object);
    object->position = position;
}

}  // namespace

void SetEvalServices(EvalServices* services) { g_services = services; }

const char* k_token_name(int code) {
    // Token codes index this table directly, so its order must match the codes: "+" is at 18 and
    // "+=" at 31.
    static constexpr const char* kNames[] = {
        "UNDEF", "INT", "DOUBLE", "STRING", "OBJ", "SYSVAR", "=", "[]", ":", "-", "!", "~", "==", "!=", "<", ">",
        "<=", ">=", "+", "-", "*", "/", "%", ">>", "<<", "%%", "&", "|", "^", "&&", "||", "+=", "-=", "*=", "/=",
        "%=", ">>=", "<<=", "%%=", "&=", "|=", "^="};
    if (code >= 0 && code < static_cast<int>(sizeof kNames / sizeof kNames[0]))
        return kNames[code];
    switch (code) {
    case 50: return "_";
    case 51: return "\\e";
    case 52: return "\\n";
    case 53: return "\\p";
    case 54: return "<KEY>";
    case 55: return "(";
    case 56: return ")";
    case 57: return "[";
    case 58: return "]";
    default: return "";
    }
}

void k_deref(KVAL* value) {
    const std::int32_t position = value->position;
    const std::uint8_t param_index = value->param_index;
    // An object marked literal stays as it is, even if it is a variable or an action.
    if (value->kind == kObject && !(value->flags & kValLiteral)) {
        if (VAR* variable = resolve_variable(value->u.object)) {
            // The value may hold the last reference to the variable, and copying over it would
            // then free the variable while it is being read.
            KPTR<VAR> keep(variable);
            k_copy_val(&variable->value, value);
        } else if (dynamic_cast<ACTION*>(value->u.object)) {
            k_call_in_expression(value);
        }
    }
    // A loop, because a system variable's value can itself be a reference to another one.
    while (value->kind == kSysvarRef) {
        SYSVAR* record = sysvar_of_ref(value->u.sysvar);
        if (!record)
            k_error_at(value, "@variable not found");
        if ((record->flags & kSysArray) && (record->current < record->lowest || record->current > record->highest))
            k_error_at(value, "bad subscript for @variable");
        k_free_val(value);
        k_get_sysvar(record, value);
    }
    value->position = position;
    value->param_index = param_index;
    if (value->kind > kObject)
        k_error_at(value, "Value required");
}

void k_call_in_expression(KVAL* value) {
    // Keeps the action alive during the call; the value's own reference is given up only when the
    // result is moved in.
    KPTR<ACTION> action(dynamic_cast<ACTION*>(value->u.object));
    KVAL result;
    if (!g_services)
        k_error_at(value, "Inappropriate interactive command");
    if (action->Kind() == kActMember)
        g_services->Extract(k_object(&action->slots[0]), k_string(&action->slots[1]), k_int(&action->slots[2]),
                            &result);
    else
        g_services->CallNested(action.get(), &result);
    k_move_val(&result, value);
}

void k_member_value(ACTION* action) {
    if (!g_services)
        k_error("Inappropriate interactive command");
    KFRAME* frame = k_current_frame();
    g_services->Extract(k_object(&action->slots[0]), k_string(&action->slots[1]), k_int(&action->slots[2]),
                        &frame->result);
}

void k_unary_op(int code, KVAL* operand) {
    DerefUnlessPlain(operand);
    RequireDefined(operand);
    switch (code) {
    case kOpNegate:
        if (operand->kind == kReal)
            operand->u.d = -operand->u.d;
        else
            k_set_int(Sub(0, k_int(operand)), operand);
        // Integers are negated by a wrapping subtraction, so INT32_MIN stays INT32_MIN.
        return;
    case kOpNot:
        k_set_int(k_int(operand) == 0 ? 1 : 0, operand);
        return;
    case kOpComplement:
        k_set_int(~k_int(operand), operand);
        return;
    default:
        k_unexpected(operand);
    }
}

void k_binary_op(int code, KVAL* left, KVAL* right) {
    k_deref(left);
    k_deref(right);
    const std::int32_t position = left->position;
    // Equality comes before the RequireDefined checks because it accepts undefined values: two
    // undefined values are equal, and an undefined one differs from any defined one.
    if (code == kOpEqual || code == kOpNotEqual) {
        bool equal;
        if (left->kind != kUndefined && right->kind != kUndefined)
            equal = k_compare(left, right) == 0;
        else
            equal = left->kind == right->kind;
        k_set_int((equal == (code == kOpEqual)) ? 1 : 0, left);
        left->position = position;
        return;
    }
    RequireDefined(left);
    RequireDefined(right);
    const bool both_int = left->kind == kInt && right->kind == kInt;
    switch (code) {
    case kOpLess:
    case kOpGreater:
    case kOpLessEqual:
    case kOpGreaterEqual: {
        const int order = k_compare(left, right);
        const bool holds = code == kOpLess ? order < 0 : code == kOpGreater ? order > 0
                           : code == kOpLessEqual ? order <= 0 : order >= 0;
        k_set_int(holds ? 1 : 0, left);
        break;
    }
    case kOpAdd:
    case kOpSubtract:
    case kOpMultiply: {
        // Two integers skip the conversion. Otherwise k_arith_kind picks the common kind, and the
        // code below reads both operands from the union field that goes with it.
        const int kind = both_int ? kInt : k_arith_kind(left, right, false);
        if (kind == kReal) {
            const double a = left->u.d, b = right->u.d;
            k_set_real(code == kOpAdd ? a + b : code == kOpSubtract ? a - b : a * b, left);
            break;
        }
        const std::int32_t a = left->u.i, b = right->u.i;
        const std::int32_t r = code == kOpAdd ? Add(a, b) : code == kOpSubtract ? Sub(a, b) : Mul(a, b);
        // For the string kind the operands are read as integers too. A sum or difference is turned
        // back into a character, while a product stays an integer.
        if (kind == kString && code != kOpMultiply)
            k_set_char(r, left);
        else
            k_set_int(r, left);
        break;
    }
    case kOpDivide:
    case kOpRemainder: {
        const int kind = both_int ? kInt : k_arith_kind(left, right, false);
        if (kind == kReal) {
            const double a = left->u.d, b = right->u.d;
            if (b == 0.0)
                k_error_at(right, "Divide by zero");
            // The quotient is cut toward zero, so the remainder takes the sign of the left
            // operand, as with integers: 7.5 % 2 is 7.5 - 2 * 3 = 1.5, and -7.5 % 2 is -1.5.
            k_set_real(code == kOpDivide ? a / b : a - b * std::trunc(a / b), left);
            break;
        }
        const std::int32_t a = left->u.i, b = right->u.i;
        if (b == 0)
            k_error_at(right, "Divide by zero");
        k_set_int(code == kOpDivide ? Div(a, b) : Rem(a, b), left);
        break;
    }
    case kOpShiftRight:
    case kOpShiftLeft: {
        const std::int32_t a = k_int(left);
        // Only the low five bits count, so shifting by 33 shifts by 1. This keeps the count within
        // what C++ defines for 32 bits.
        const int count = k_int(right) & 31;
        k_set_int(code == kOpShiftLeft ? Wrap(std::uint32_t(a) << count) : (a >> count), left);
        break;
    }
    case kOpAnd:
    case kOpOr:
    case kOpXor: {
        const std::int32_t a = k_int(left), b = k_int(right);
        k_set_int(code == kOpAnd ? (a & b) : code == kOpOr ? (a | b) : (a ^ b), left);
        break;
    }
    case kOpLogicalAnd:
    case kOpLogicalOr: {
        // There is no short circuit: both operands were evaluated before the operator is reached,
        // and an undefined one has already raised an error.
        const int kind = both_int ? kInt : k_arith_kind(left, right, false);
        bool a, b;
        if (kind == kReal) {
            a = left->u.d != 0.0;
            b = right->u.d != 0.0;
        } else {
            a = left->u.i != 0;
            b = right->u.i != 0;
        }
        k_set_int((code == kOpLogicalAnd ? (a && b) : (a || b)) ? 1 : 0, left);
        break;
    }
    case kOpConcat: {
        // The text is joined in a separate string first, since k_string may point into the value
        // that is about to be overwritten.
        const std::string joined = std::string(k_string(left)) + k_string(right);
        k_set_string(joined.c_str(), left);
        break;
    }
    default:
        k_error_at(left, "unexpected %s", k_token_name(code));
    }
    left->position = position;
}

void k_eval_items(const KVAL* items, int n, KVAL** stack, int* stack_count, KVAL* result) {
    // Slot 0 stays unused because top is raised before a push, and each item pushes at most one
    // value. The stack pointer is read after growing, which may move the array.
    k_grow_vals(stack, stack_count, n + 2);
    KVAL* s = *stack;
    int top = 0;
    auto pop_all = [&] {
        while (top > 0)
            k_free_val(&s[top--]);
    };
    try {
        for (int i = 0; i < n; ++i) {
            const KVAL& item = items[i];
            if (item.kind == kEndOfElements)
                break;
            k_set_error_pos(item.position);
            const int code = item.kind;
            if (code >= kInt && code <= kSysvarRef) {
                KVAL& slot = s[++top];
                k_borrow_val(&item, &slot);
                // The variable itself is pushed, not its value, so that a following assignment or
                // subscript still has a target.
                if (VAR* variable = k_variable_of(&slot)) {
                    const std::int32_t position = slot.position;
                    k_set_object_ref(variable, &slot);
                    slot.position = position;
                }
                continue;
            }
            if (code >= kOpNegate && code <= kOpComplement) {
                if (top < 1)
                    k_error_pos(item.position, "bad expression");
                k_unary_op(code, &s[top]);
                continue;
            }
            if (top < 2)
                k_error_pos(item.position, "bad expression");
            KVAL* left = &s[top - 1];
            KVAL* right = &s[top];
            if (code == kOpAssign) {
                // The target is left on the stack as the result of the assignment. For x = y = 3
                // the inner step stores 3 in y and leaves y, which the outer step then reads to
                // get 3 for x.
                DerefUnlessPlain(right);
                Assign(left, right);
            } else if (code == kOpSubscript) {
                Subscript(left, right);
            } else if (code == kOpMember) {
                Member(left, right);
            } else if (code >= kOpFirstCompound && code <= kOpLastCompound) {
                DerefUnlessPlain(right);
                KVAL current;
                k_copy_val(left, &current);
                // Each compound code lies 13 above its plain operator: "+=" is 31 and "+" is 18.
                // The sum is made in a copy, so left still names the target. With x at 5, x += 2
                // turns the copy into 7 and assigns that.
                k_binary_op(code - 13, &current, right);
                Assign(left, &current);
            } else if (code >= kOpEqual && code <= kOpLogicalOr) {
                k_binary_op(code, left, right);
            } else {
                k_unexpected(&item);
            }
            // Drops the right operand; the result in the left slot becomes the new top.
            k_free_val(&s[top--]);
        }
        if (top >= 1) {
            // A lone variable or member is still a reference at this point and gets its value
            // here. An expression without items clears the result instead.
            DerefUnlessPlain(&s[top]);
            k_take_val(&s[top], result);
        } else {
            k_free_val(result);
        }
        pop_all();
    } catch (...) {
        // The stack array belongs to the frame and is used again, so its values are released on an
        // error too before the error goes on.
        pop_all();
        throw;
    }
}

void k_eval_expression(ACTION* action) {
    KFRAME* frame = k_current_frame();
    // The items start at slot 0, as an expression action has no command name in front.
    k_eval_items(action->slots, action->slot_count, &frame->stack, &frame->stack_count, &frame->result);
}

}  // namespace fw::titler
