/*
 * Checks how argument text is matched to a command's parameter table. A TestCommand wraps such a
 * table in a KCOMMAND, Tokens turns the text into a token array, kfile_action makes an action of
 * it, and k_bind_action puts each argument into a slot that carries its parameter index. Bind runs
 * these steps in that order and returns the slots, or the error, as one string to compare. The
 * fixture supplies the current compile frame that variables in arguments need.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "titler/klang/action.h"
#include "titler/klang/compiler.h"
#include "titler/klang/kerror.h"
#include "titler/klang/lexer.h"

namespace fw::titler {
namespace {

// The tables below are passed as bare pointers without a length, so the entry flagged kParLast
// ends them; a new table needs the flag on its last parameter.
constexpr ParamRecord Param(const char* name, std::uint32_t flags) {
    return {name, nullptr, flags, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
}

const ParamRecord kMoveParams[] = {Param("x", kTypeInt), Param("y", kTypeInt | kParLast)};
const ParamRecord kThreeParams[] = {Param("x", kTypeInt), Param("y", kTypeInt), Param("z", kTypeInt | kParLast)};
// "fill" and "first" share their first two letters on purpose: -fi fits both and is refused, while
// -fil can be nothing but fill.
const ParamRecord kFillParams[] = {Param("fill", kTypeInt | kParSwitch), Param("first", kTypeInt | kParSwitch),
                                   Param("size", kTypeInt | kParLast)};
const ParamRecord kIfParams[] = {Param("test", kTypeInt | kParUnevaluated | kParLast)};

// A command built from a record, as the registry builds them.
struct TestCommand {
    explicit TestCommand(const char* name, const ParamRecord* params, std::uint32_t flags = 0)
        : record{name, nullptr, nullptr, nullptr, params, flags, 0, 0, kListBuiltIn, 0, nullptr},
          command(new KCOMMAND(&record, nullptr)) {}
    // Declared before command, so the record is complete when its address is passed on and is
    // destroyed after the command that was built from it.
    CommandRecord record;
    KPTR<KCOMMAND> command;
};

// The statement's tokens, blanks included, ended by an end of line.
std::vector<KVAL> Tokens(const char* text) {
    // Leaves room for a token per character, the end token and one to spare.
    std::vector<KVAL> tokens(std::strlen(text) + 2);
    Lexer lexer(text);
    for (auto& token : tokens) {
        lexer.Next(&token, true);
        // The text has no final newline, so the lexer reports the end of the text; it is rewritten
        // because the statement has to close with an end of line.
        if (token.kind == kTokEndOfText)
            token.kind = kTokEndOfLine;
        if (token.kind == kTokEndOfLine)
            break;
    }
    return tokens;
}

// Variables met in arguments need a program being compiled to hold them.
class ArgumentBinding : public ::testing::Test {
protected:
    void SetUp() override {
        _frame->program = _program.get();
        // The current frame is process-wide. TearDown clears it before the members are released,
        // so it never refers to a dead frame.
        k_set_current_compile_frame(_frame.get());
    }
    void TearDown() override { k_set_current_compile_frame(nullptr); }

    KPTR<PGM> _program{new PGM};
    KPTR<CPLFRAME> _frame{new CPLFRAME};
};

// Binds `text` to `command` and describes the bound slots as "index=value" by parameter name.
std::string Bind(TestCommand& test, const char* text) {
    auto tokens = Tokens(text);
    try {
        // The KPTR releases the action also when k_bind_action throws.
        KPTR<ACTION> action(kfile_action(tokens.data(), test.command.get()));
        k_bind_action(test.command.get(), action.get());
        EXPECT_EQ(action->Kind(), kActCommand);
        std::string words;
        // Arguments start at slot 1. An end-of-line slot closes them and may come before
        // slot_count is reached.
        for (int i = 1; i < action->slot_count; ++i) {
            const KVAL& slot = action->slots[i];
            if (slot.kind == kTokEndOfLine)
                break;
            if (!words.empty())
                words += ' ';
            words += k_param_by_index(test.command.get(), slot.param_index)->Name();
            words += '=';
            if (slot.kind == kInt)
                words += std::to_string(slot.u.i);
            else if (slot.kind == kObject && dynamic_cast<ACTION*>(slot.u.object))
                words += action_kind_name(static_cast<ACTION*>(slot.u.object)->Kind());
            else
                words += k_text(&slot) ? k_text(&slot) : "?";
        }
        return words;
    } catch (const FOLIO_EXCEPTION& error) {
        return "error: " + error.Message();
    }
}

TEST_F(ArgumentBinding, MatchesPositionsKeywordsAndOptions) {
    TestCommand move("move", kMoveParams), f("f", kThreeParams), fill("fill", kFillParams);
    // Keywords claim their parameter first and positional values take what is left: in "move 10
    // x=5" the 10 moves on to y. In "f z=3 1 2 3" the values 1 and 2 fill x and y, and the 3 then
    // meets z, which is taken.
    const struct {
        TestCommand& command;
        const char* text;
        const char* bound;
    } cases[] = {
        {move, "move 10 20", "x=10 y=20"},
        {move, "move y=20 10", "x=10 y=20"},
        {move, "move 10 x=5", "x=5 y=10"},
        {move, "move 10", "x=10"},
        {move, "move $a+1 2", "x=EXPRESSION y=2"},
        {f, "f z=3 1 2 3", "error: parameter already supplied"},
        {f, "f 1 2 3 4", "error: unexpected positional parameter"},
        {move, "move x=1 x=2", "error: repeated keyword"},
        {move, "move q=1", "error: undefined keyword 'q'="},
        {move, "move x= 1", "error: keyword without value"},
        {fill, "fill -fill", "fill=1"},
        {fill, "fill -nofill 3", "fill=0 first=3"},
        {fill, "fill -fil", "fill=1"},
        {fill, "fill -fi", "error: ambiguous option -'fi'"},
        {fill, "fill -fill -fill", "error: repeated option"},
        {fill, "fill -fill+", "error: unexpected character in boolean"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Bind(c.command, c.text), c.bound);
    }
}

TEST_F(ArgumentBinding, GivesACompileTimeCommandTheWholeLine) {
    TestCommand if_command("if", kIfParams, kCmdStatement | kCmdNoResult);
    auto tokens = Tokens("if $x > 3");
    // There is no k_bind_action call here: for a compile-time command the action comes back with
    // its argument already in place.
    KPTR<ACTION> action(kfile_action(tokens.data(), if_command.command.get()));
    ASSERT_EQ(action->slot_count, 3);
    auto* test = dynamic_cast<ACTION*>(action->slots[1].u.object);
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->Kind(), kActExpression);
    // Operands come before their operator, so the slots are in the order in which they are
    // evaluated.
    EXPECT_EQ(test->slot_count, 4);  // $x 3 > and the end
}

}  // namespace
}  // namespace fw::titler
