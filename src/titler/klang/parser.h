#pragma once

// Turns the tokens of one expression into postfix items (shift-reduce on a fixed rule table).

#include <cstdint>

#include "titler/klang/kval.h"

namespace fw::titler {

class Lexer;

// Parses tokens up to the end of the expression; appends the postfix items, ended by the
// end-of-line item, to `out` (grown as needed). Errors: "bad expression" and the like, at the
// offending token's position.
void k_parse_expression(Lexer& lexer, KVAL** out, int* out_count, int* written);

}  // namespace fw::titler
