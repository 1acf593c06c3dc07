/*
 * Turns a line's tokens into postfix order with a shift-reduce parser driven by rule tables. Run
 * reads a symbol, reduces the stack until the symbol may be shifted, then pushes it. Operands go
 * to the output as they are read and operators when their rule is reduced, so 1 [12] 2 [14] 3,
 * with operator codes in brackets, comes out as 1 2 3 [14] [12]. The end-of-line token forces the
 * remaining reductions and closes the output. Variable tokens are resolved to system variables or
 * symbols on the way.
 */
#include "titler/klang/parser.h"

#include <cctype>
#include <cstring>

#include "titler/klang/kerror.h"
#include "titler/klang/ksym.h"
#include "titler/klang/lexer.h"
#include "titler/klang/sysvar.h"

namespace fw::titler {
namespace {

// Grammar symbols: token codes are the terminals; these are the operands and nonterminals.
enum : std::uint8_t {
    kSymA = 'A', kSymB = 'B', kSymC = 'C', kSymD = 'D', kSymE = 'E', kSymF = 'F', kSymG = 'G', kSymH = 'H',
    kSymI = 'I', kSymJ = 'J', kSymM = 'M', kSymN = 'N', kSymO = 'O', kSymQ = 'Q', kSymS = 'S', kSymT = 'T',
    kSymU = 'U', kSymX = 'X', kSymZ = 'Z',
};
constexpr std::uint8_t kFirstNonterminal = 65;

// Replaces the `length` symbols of `right` on top of the stack by `left`. A nonzero `emits` is the
// kind of the operator token written to the output; a zero `left` ends a table.
struct Rule {
    std::uint8_t left;
    std::uint8_t right[5];
    std::uint8_t length;
    std::uint8_t emits;
};

constexpr Rule kFourSymbolRules[] = {
    {kSymI, {kSymM, kTokOpenBracket, kSymE, kTokCloseBracket}, 4, 7},
    {kSymG, {kSymG, kTokOpenBracket, kSymE, kTokCloseBracket}, 4, 7},
    {0, {}, 0, 0},
};

// Rows run from the loosest binding to the tightest. Each binary level repeats its left symbol as
// first operand, so equal operators group from the left. The right side of an assignment is E, not
// H, so a chained assignment ends in "bad expression".
constexpr Rule kThreeSymbolRules[] = {
    {kSymH, {kSymI, 6, kSymE}, 3, 6},
    {kSymH, {kSymI, 31, kSymE}, 3, 31},
    {kSymH, {kSymI, 32, kSymE}, 3, 32},
    {kSymH, {kSymI, 34, kSymE}, 3, 34},
    {kSymH, {kSymI, 33, kSymE}, 3, 33},
    {kSymH, {kSymI, 35, kSymE}, 3, 35},
    {kSymH, {kSymI, 36, kSymE}, 3, 36},
    {kSymH, {kSymI, 37, kSymE}, 3, 37},
    {kSymH, {kSymI, 38, kSymE}, 3, 38},
    {kSymH, {kSymI, 39, kSymE}, 3, 39},
    {kSymH, {kSymI, 40, kSymE}, 3, 40},
    {kSymH, {kSymI, 41, kSymE}, 3, 41},
    {kSymE, {kSymE, 30, kSymO}, 3, 30},
    {kSymO, {kSymO, 29, kSymA}, 3, 29},
    {kSymA, {kSymA, 27, kSymB}, 3, 27},
    {kSymB, {kSymB, 28, kSymX}, 3, 28},
    {kSymX, {kSymX, 26, kSymN}, 3, 26},
    {kSymN, {kSymN, 12, kSymQ}, 3, 12},
    {kSymN, {kSymN, 13, kSymQ}, 3, 13},
    {kSymQ, {kSymQ, 14, kSymC}, 3, 14},
    {kSymQ, {kSymQ, 15, kSymC}, 3, 15},
    {kSymQ, {kSymQ, 16, kSymC}, 3, 16},
    {kSymQ, {kSymQ, 17, kSymC}, 3, 17},
    {kSymC, {kSymC, 25, kSymD}, 3, 25},
    {kSymD, {kSymD, 24, kSymS}, 3, 24},
    {kSymD, {kSymD, 23, kSymS}, 3, 23},
    {kSymS, {kSymS, 18, kSymT}, 3, 18},
    {kSymS, {kSymS, 19, kSymT}, 3, 19},
    {kSymT, {kSymT, 20, kSymJ}, 3, 20},
    {kSymT, {kSymT, 21, kSymJ}, 3, 21},
    {kSymT, {kSymT, 22, kSymJ}, 3, 22},
    {kSymM, {kSymJ, kTokMember, kSymG}, 3, 8},
    {kSymM, {kSymJ, kTokMember, kSymU}, 3, 8},
    {kSymU, {kTokOpen, kSymE, kTokClose}, 3, 0},
    {0, {}, 0, 0},
};

// Prefix operators. Code 19 emits 9 here, which keeps it distinct from the two-operand 19. The
// operand is a T, so a following 20 to 22 is applied before the prefix, but an 18 after it.
constexpr Rule kTwoSymbolRules[] = {
    {kSymU, {19, kSymT}, 2, 9},
    {kSymU, {10, kSymT}, 2, 10},
    {kSymU, {11, kSymT}, 2, 11},
    {0, {}, 0, 0},
};

// Renames a symbol one level up when no operator claims it. A variable passes through I, where an
// assignment code can still be shifted; a literal starts at U, past I, and so can't be assigned
// to.
constexpr Rule kOneSymbolRules[] = {
    {kSymZ, {kSymH}, 1, 0}, {kSymH, {kSymE}, 1, 0}, {kSymE, {kSymO}, 1, 0}, {kSymO, {kSymA}, 1, 0},
    {kSymA, {kSymB}, 1, 0}, {kSymB, {kSymX}, 1, 0}, {kSymX, {kSymN}, 1, 0}, {kSymN, {kSymQ}, 1, 0},
    {kSymQ, {kSymC}, 1, 0}, {kSymC, {kSymD}, 1, 0}, {kSymD, {kSymS}, 1, 0}, {kSymS, {kSymT}, 1, 0},
    {kSymT, {kSymJ}, 1, 0}, {kSymJ, {kSymF}, 1, 0}, {kSymF, {kSymU}, 1, 0}, {kSymU, {kSymI}, 1, 0},
    {kSymI, {kSymG}, 1, 0}, {kSymI, {kSymM}, 1, 0}, {0, {}, 0, 0},
};
// Bound by index: the rule for Z must stay first in the table.
constexpr const Rule& kZFromH = kOneSymbolRules[0];

constexpr int kStackSize = 256;

class Parser {
public:
    Parser(KVAL* first, KVAL** out, int* out_count) : _first(first), _out(out), _out_count(out_count) {}

    KVAL* Run();

private:
    bool CanShift(std::uint8_t lookahead) const;
    const Rule* FindReduction(std::uint8_t lookahead) const;
    void Reduce(const Rule& rule);
    bool TopEquals(const std::uint8_t* right, int n) const;
    KVAL* Emit();
    std::uint8_t ReadSymbol(KVAL* token);

    KVAL* _first;
    KVAL** _out;
    int* _out_count;
    int _written = 0;
    std::uint8_t _symbols[kStackSize];
    std::int32_t _positions[kStackSize];
    int _depth = 0;
};

bool Parser::TopEquals(const std::uint8_t* right, int n) const {
    if (n > _depth)
        return false;
    return std::memcmp(&_symbols[_depth - n], right, std::size_t(n)) == 0;
}

bool Parser::CanShift(std::uint8_t lookahead) const {
    if (_depth == 0)
        return false;
    const int depth = _depth < 3 ? _depth : 3;
    for (const Rule* rule = kFourSymbolRules; rule->left; ++rule)
        for (int n = depth; n >= 1; --n)
            if (TopEquals(rule->right, n) && lookahead == rule->right[n])
                return true;
    const std::uint8_t top = _symbols[_depth - 1];
    if (lookahead != kSymG && lookahead != kSymU) {
        for (const Rule* rule = kThreeSymbolRules; rule->left; ++rule) {
            if (_depth > 1 && TopEquals(rule->right, 2) && lookahead == rule->right[2])
                return true;
            if (top == rule->right[0] && lookahead == rule->right[1])
                return true;
        }
    }
    for (const Rule* rule = kTwoSymbolRules; rule->left; ++rule)
        if (top == rule->right[0] && lookahead == rule->right[1])
            return true;
    return false;
}

// Null is normal on an empty stack or after an operator; Run then pushes the lookahead anyway.
const Rule* Parser::FindReduction(std::uint8_t lookahead) const {
    if (_depth == 0)
        return nullptr;
    const struct {
        const Rule* table;
        int length;
    } tables[] = {{kFourSymbolRules, 4}, {kThreeSymbolRules, 3}, {kTwoSymbolRules, 2}};
    // Longest rules go first: with S 19 T on top, the two-operand rule must win over the prefix
    // rule that matches 19 T.
    for (const auto& [table, length] : tables) {
        if (_depth <= length - 1)
            continue;
        for (const Rule* rule = table; rule->left; ++rule)
            if (TopEquals(rule->right, length))
                return rule;
    }
    const std::uint8_t top = _symbols[_depth - 1];
    if (top < kFirstNonterminal)
        return nullptr;
    // A lone operand or term at the end of the line is a whole expression.
    if (_depth == 1 && lookahead == kTokEndOfLine)
        return &kZFromH;
    for (const Rule* rule = kOneSymbolRules; rule->left; ++rule)
        if (rule->right[0] == top)
            return rule;
    return nullptr;
}

// Growing may move the buffer, so the returned pointer holds only until the next call.
KVAL* Parser::Emit() {
    if (_written >= *_out_count)
        k_grow_vals(_out, _out_count, _written < 8 ? 16 : 2 * _written);
    return &(*_out)[_written++];
}

void Parser::Reduce(const Rule& rule) {
    if (rule.emits) {
        KVAL* item = Emit();
        k_free_val(item);
        item->kind = rule.emits;
        item->marks = 0;
        item->param_index = 0;
        // The symbol below the top is the operator in two- and three-symbol rules, so the emitted
        // token carries the operator's position.
        item->position = _depth >= 2 ? _positions[_depth - 2] : _positions[_depth - 1];
    }
    const std::int32_t position = _positions[_depth - 1];
    _depth -= rule.length;
    _symbols[_depth] = rule.left;
    _positions[_depth] = position;
    ++_depth;
}

// Moves an operand out of the input array into the output, so the input can't be parsed again.
// Variables become G, which can be subscripted or assigned; other values become U.
std::uint8_t Parser::ReadSymbol(KVAL* token) {
    if (token->kind >= kInt && token->kind <= kObject) {
        const bool variable = k_is_variable_token(token);
        if (variable)
            k_resolve_variable_token(token);
        k_move_val(token, Emit());
        return variable ? kSymG : kSymU;
    }
    return token->kind;
}

// The input must hold an end-of-line token, the only normal way out of the loop. The result points
// at that token's copy in the output, so it also marks the output's length.
KVAL* Parser::Run() {
    for (KVAL* token = _first;; ++token) {
        // One step is enough, since the lexer makes a whole run of blanks a single token.
        if (token->kind == kTokBlank)
            ++token;
        const std::int32_t position = token->position;
        const std::uint8_t lookahead = ReadSymbol(token);
        while (lookahead == kTokEndOfLine || !CanShift(lookahead)) {
            const Rule* rule = FindReduction(lookahead);
            if (!rule) {
                if (lookahead != kTokEndOfLine)
                    break;
                k_error_at(_first, "bad expression");
            }
            Reduce(*rule);
            // Z at the bottom means a complete expression; in "1 2" the first operand gets there
            // while the second is the lookahead, hence the error.
            if (_symbols[0] == kSymZ) {
                if (lookahead != kTokEndOfLine)
                    k_error_pos(position, "unexpected continuation of expression");
                KVAL* end = Emit();
                k_move_val(token, end);
                return end;
            }
        }
        if (_depth == kStackSize)
            k_error_at(_first, "parsing stack overflow!!");
        _symbols[_depth] = lookahead;
        _positions[_depth] = position;
        ++_depth;
    }
}

}  // namespace

bool k_is_variable_token(const KVAL* token) {
    if (token->kind != kString || (token->marks & kMarkQuoted))
        return false;
    const char* text = k_string_data(token);
    if (!text || text[0] == '\0' || text[1] == '\0')
        return false;
    if (text[0] == '@')
        return true;
    if (text[0] != '$')
        return false;
    if (!std::isdigit(static_cast<unsigned char>(text[1])))
        return true;
    // After "$" and a digit, only one or two digits in all make a variable: $7 and $12 do, $123
    // and $1a don't.
    const std::size_t digits = std::strspn(text + 1, "0123456789");
    return digits <= 2 && text[1 + digits] == '\0';
}

// Expects a token that k_is_variable_token accepts. The position is saved and put back around the
// setters so that later errors still point at the source text.
void k_resolve_variable_token(KVAL* token) {
    const char* text = k_string_data(token);
    if (text[0] != '$') {
        SYSVAR* record = sysvar_lookup(text, 0);
        if (!record)
            k_error_at(token, "undefined system variable %s", text);
        const std::int32_t position = token->position;
        k_set_sysvar_ref(sysvar_ref(record), token);
        token->position = position;
        return;
    }
    KNODE* symbol = k_find_or_make_symbol(text, 0);
    const std::int32_t position = token->position;
    const std::uint8_t marks = token->marks;
    k_set_object(symbol, token);
    token->position = position;
    token->marks = marks;
}

// Output is written from the start of `*out`; the caller's pointer and count are passed on for
// growth, so read `*out` again after the call.
KVAL* k_parse_expression(KVAL* first, KVAL** out, int* out_count) {
    return Parser(first, out, out_count).Run();
}

}  // namespace fw::titler
