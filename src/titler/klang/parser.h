#pragma once

// Turns the tokens of one expression into postfix items (shift-reduce on a fixed rule table).
// Parenthesised parts reach the parser already compiled: each is one operand, a nested action.

#include <cstdint>

#include "titler/klang/kval.h"

namespace fw::titler {

// Parses the tokens from `first` up to the first end-of-line token (kind 52). Operands are moved
// out of the token list into `*out` (an array of `*out_count` values, grown as needed), the
// operators follow in postfix order, and the end-of-line token ends them. Returns that end item.
// Errors ("bad expression", "unexpected continuation of expression", "parsing stack overflow!!",
// "undefined system variable %s") are K errors at the offending token; `*out` is left as it is.
KVAL* k_parse_expression(KVAL* first, KVAL** out, int* out_count);

// True for an unquoted text of two or more characters naming a variable: "$" and a non-digit,
// "$" and one or two digits, or "@" and a name.
bool k_is_variable_token(const KVAL* token);
// Replaces a variable token by the symbol it names (made when new, in the compiled command's
// default scope), or a system-variable token by its reference.
void k_resolve_variable_token(KVAL* token);

}  // namespace fw::titler
