/*
 * Checks that expressions become postfix items in the right order and that malformed ones are
 * refused at the right token. Text goes through the Lexer into an array closed by an end-of-line
 * token, and k_parse_expression writes the items to an array it grows. Parse renders those items
 * as words, while Evaluate passes them on to the evaluator. The fixture keeps a compile frame
 * current meanwhile, because variables met for the first time are created in its program.
 */
#include "titler/klang/parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "titler/klang/compiler.h"
#include "titler/klang/eval.h"
#include "titler/klang/kerror.h"
#include "titler/klang/ksym.h"
#include "titler/klang/lexer.h"

namespace fw::titler {
namespace {

// Indexed by item code, so the entries must stay in the order of the operator codes: entry 18 is
// +, the same code the lexer gives it. Codes past the table show as "?".
const char* OperatorName(int code) {
    static const char* const kNames[] = {
        "", "", "", "", "", "", "=", "subscript", "member", "negate", "!", "~", "==", "!=", "<", ">", "<=", ">=",
        "+", "-", "*", "/", "%", ">>", "<<", "%%", "&", "|", "^", "&&", "||", "+=", "-=", "*=", "/=", "%=", ">>=",
        "<<=", "%%=", "&=", "|=", "^="};
    return code < int(std::size(kNames)) ? kNames[code] : "?";
}

// The postfix items as words, for comparison.
std::string Words(const KVAL* items, const KVAL* end) {
    std::string words;
    for (const KVAL* item = items; item != end; ++item) {
        if (!words.empty())
            words += ' ';
        switch (item->kind) {
        case kInt: words += std::to_string(item->u.i); break;
        case kString: words += k_string_data(item); break;
        case kObject:
            // Variables appear as symbol objects and are shown by name. The cast tells them from
            // other objects, which have no name to print.
            if (auto* symbol = dynamic_cast<KSYM*>(item->u.object))
                words += symbol->name;
            else
                words += "<object>";
            break;
        case kSysvarRef: words += "<sysvar>"; break;
        default: words += OperatorName(item->kind); break;
        }
    }
    return words;
}

// After a parse either words or error is filled; the position stays 0 unless there was an error.
struct Parsed {
    std::string words;
    std::string error;
    std::int32_t error_position = 0;
};

// New variables need a program being compiled to hold them.
class ExpressionParser : public ::testing::Test {
protected:
    void SetUp() override {
        _frame->program = _program.get();
        k_set_current_compile_frame(_frame.get());
    }
    // The current frame is a global setting, so it is cleared before the fixture's members release
    // the frame.
    void TearDown() override { k_set_current_compile_frame(nullptr); }

    KPTR<PGM> _program{new PGM};
    // Declared after the program it refers to, and therefore released before it.
    KPTR<CPLFRAME> _frame{new CPLFRAME};
};

// Tokenises `text` (brackets around a number stand for the compiler's nested index action) and
// parses it.
Parsed Parse(const char* text) {
    // A token takes at least one character of these texts, so the length leaves room for the
    // tokens and the closing one.
    std::vector<KVAL> tokens(std::strlen(text) + 2);
    Lexer lexer(text);
    for (auto& token : tokens) {
        lexer.Next(&token);
        // The parser expects its input to end with an end-of-line token, so the end of the text is
        // turned into one.
        if (token.kind == kTokEndOfText)
            token.kind = kTokEndOfLine;
        if (token.kind == kTokEndOfLine)
            break;
    }
    KVAL* out = nullptr;
    int count = 0;
    Parsed parsed;
    try {
        // The returned pointer lies in the output array, at the closing item behind the last
        // postfix item. It is valid only until that array is deleted.
        KVAL* end = k_parse_expression(tokens.data(), &out, &count);
        EXPECT_EQ(end->kind, kTokEndOfLine);
        parsed.words = Words(out, end);
    } catch (const FOLIO_EXCEPTION& error) {
        parsed.error = error.Message();
        // Read at once, as the record of the last error is shared and a later error would replace
        // it.
        parsed.error_position = k_last_error().position;
    }
    // Reached after an error too, so a partly filled array is released as well.
    k_delete_vals(out);
    return parsed;
}

TEST_F(ExpressionParser, WritesPostfixInPrecedenceOrder) {
    // Operators come out once their operands are complete, the tighter ones first. A leading minus
    // binds more loosely than multiplication: -a * b multiplies and then negates, while in a * -b
    // the minus applies to b alone. Shifts bind tighter than %% and looser than +, hence 1 2 +
    // before <<. In $arr[2] the index is followed by subscript, and the assignment comes last.
    const std::pair<const char*, const char*> cases[] = {
        {"a + b * c", "a b c * +"},
        {"a - b - c", "a b - c -"},
        {"a * -b", "a b negate *"},
        {"-a * b", "a b * negate"},
        {"!a * b", "a b * !"},
        {"a < b == c > d", "a b < c d > =="},
        {"a || b && c | d ^ e & f", "a b c d e f & ^ | && ||"},
        {"a %% b << 1 + 2", "a b 1 2 + << %%"},
        {"x", "x"},
        {"7", "7"},
        {"$x = $y + 1", "$x $y 1 + ="},
        {"$x += 2", "$x 2 +="},
        {"$x %%= a", "$x a %%="},
        {"$arr[2] = 5", "$arr 2 subscript 5 ="},
        {"$obj:size", "$obj size member"},
        {"$obj:size = 3", "$obj size member 3 ="},
        {"a:b", "a:b"},
    };
    for (const auto& [text, words] : cases) {
        SCOPED_TRACE(text);
        const Parsed parsed = Parse(text);
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.words, words);
    }
}

TEST_F(ExpressionParser, RefusesMalformedExpressionsAtTheirTokens) {
    struct Case {
        const char* text;
        const char* error;
        std::int32_t position;
    };
    // An expression that fails as a whole is reported at its first token, position 1. A token that
    // cannot continue a finished expression is reported at its own place: in "1 = 2" that is the =
    // at 3, since a number cannot be assigned to.
    const Case cases[] = {
        {"$a = $b = 1", "bad expression", 1},
        {"+", "bad expression", 1},
        {"a +", "bad expression", 1},
        {"1 = 2", "unexpected continuation of expression", 3},
        {"1 2", "unexpected continuation of expression", 3},
        {"a + b c", "unexpected continuation of expression", 7},
        {"@nosuchvar + 1", "undefined system variable @nosuchvar", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Parsed parsed = Parse(c.text);
        EXPECT_EQ(parsed.error, c.error);
        EXPECT_EQ(parsed.error_position, c.position);
    }
}

// Parses and evaluates `text`; the result's text, or the error's message.
std::string Evaluate(const char* text) {
    std::vector<KVAL> tokens(std::strlen(text) + 2);
    Lexer lexer(text);
    for (auto& token : tokens) {
        lexer.Next(&token);
        if (token.kind == kTokEndOfText)
            token.kind = kTokEndOfLine;
        if (token.kind == kTokEndOfLine)
            break;
    }
    KVAL* items = nullptr;
    KVAL* stack = nullptr;
    int count = 0, stack_count = 0;
    std::string outcome;
    try {
        KVAL* end = k_parse_expression(tokens.data(), &items, &count);
        KVAL result;
        // The count includes the closing item, hence the 1 added to the distance.
        k_eval_items(items, int(end - items) + 1, &stack, &stack_count, &result);
        // A result may have no text form; a std::string must not be built from a null pointer.
        outcome = k_text(&result) ? k_text(&result) : "?";
    } catch (const FOLIO_EXCEPTION& error) {
        outcome = error.Message();
    }
    k_delete_vals(items);
    k_delete_vals(stack);
    return outcome;
}

TEST_F(ExpressionParser, GivesTheEvaluatorItemsItComputesRight) {
    // "a"+1 is character arithmetic: 97 + 1 = 98, which is b. 1<<33 gives 2 because only 33 - 32 =
    // 1 of the shift counts. In -2*3+1 the minus covers the product but not the sum: -6 + 1 = -5,
    // not -7.
    const std::pair<const char*, const char*> cases[] = {
        {"\"a\"+1", "b"}, {"-7/2", "-3"}, {"1<<33", "2"}, {"1/0", "Divide by zero"}, {"$a=$b=1", "bad expression"},
        {"2+3*4", "14"}, {"10-4-3", "3"}, {"-2*3+1", "-5"},
    };
    for (const auto& [text, outcome] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Evaluate(text), outcome);
    }
}

TEST_F(ExpressionParser, OverflowsItsStackCleanly) {
    std::string text;
    // Each minus has to wait on the parser's stack for an operand that comes only at the very end,
    // so 300 of them exceed its room.
    for (int i = 0; i < 300; ++i)
        text += "- ";
    text += "1";
    EXPECT_EQ(Parse(text.c_str()).error, "parsing stack overflow!!");
}

TEST_F(ExpressionParser, TellsVariableTokens) {
    // Numbered variables have one or two digits, so $123 is not one. A lone $ or @ names nothing.
    const std::pair<const char*, bool> cases[] = {
        {"$x", true}, {"$1", true}, {"$12", true}, {"$123", false}, {"@white", true},
        {"$", false}, {"x", false}, {"@", false},
    };
    for (const auto& [text, variable] : cases) {
        KVAL token(text);
        EXPECT_EQ(k_is_variable_token(&token), variable) << text;
    }
    KVAL quoted("$x");
    // The mark makes the text a literal, even though it looks like a variable.
    quoted.marks |= kMarkQuoted;
    EXPECT_FALSE(k_is_variable_token(&quoted));
}

}  // namespace
}  // namespace fw::titler
