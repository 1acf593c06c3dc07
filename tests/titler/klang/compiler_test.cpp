#include "titler/klang/compiler.h"

#include <gtest/gtest.h>

#include <string>

#include "titler/klang/kerror.h"

namespace fw::titler {
namespace {

// The kinds of the program's actions in order, or the compile error and its position.
std::string Compile(const char* text) {
    k_register_builtins();
    KPTR<PGM> program(new PGM);
    try {
        k_compile(program.get(), text);
    } catch (const FOLIO_EXCEPTION& error) {
        return error.Message() + " @" + std::to_string(k_last_error().position);
    }
    std::string kinds;
    for (KNODE* node = program->code->FirstChild(); node; node = node->Next()) {
        auto* action = dynamic_cast<ACTION*>(node);
        if (!kinds.empty())
            kinds += ' ';
        kinds += action_kind_name(action->Kind());
        if (action->Kind() == kActCommand)
            kinds += std::string(":") + action->Command()->Name();
    }
    EXPECT_EQ(k_current_compile_frame(), k_base_compile_frame());
    return kinds;
}

TEST(StatementCompiler, CompilesStatementsAndControlFlow) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "NOP"},
        {"\n\n# only a comment\n", "NOP"},
        {"1 + 2", "EXPRESSION"},
        {"length \"abc\"", "COMMAND:length"},
        {"$x = sin 30", "EXPRESSION"},
        {"nosuchcommand 1 2", "KFILE"},
        {"(1; 2)", "EXPRESSION"},
        {"if 1 > 0\n 2\nend", "EXPRESSION BRANCH EXPRESSION NOP"},
        {"if $a > 1\n 1\nelseif $a > 0\n 2\nelse\n 3\nend",
         "EXPRESSION BRANCH EXPRESSION BRANCH EXPRESSION BRANCH EXPRESSION BRANCH NOP EXPRESSION NOP"},
        {"while $a < 3\n $a += 1\nend", "EXPRESSION BRANCH EXPRESSION BRANCH NOP"},
        {"loop 3\n 1\nend", "EXPRESSION BRANCH EXPRESSION EXPRESSION BRANCH EXPRESSION BRANCH NOP"},
        {"loop\n break\nend", "EXPRESSION BRANCH BRANCH BRANCH NOP"},
        {"return 5", "EXPRESSION RETURN"},
    };
    for (const auto& [text, kinds] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Compile(text), kinds);
    }
}

TEST(StatementCompiler, RefusesMisplacedAndUnfinishedStatements) {
    const std::pair<const char*, const char*> cases[] = {
        {"else", "Misplaced else @1"},
        {"end", "Misplaced end @1"},
        {"break", "Misplaced break @1"},
        {"1\nif 1 > 0\n 2", "no corresponding 'end' @3"},
        {"while 1\n", "no corresponding 'end' @1"},
        {"(1 + 2", "no corresponding ')' @1"},
        {"[1]", "unexpected [ @1"},
        {"1 )", "unexpected ) @3"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Compile(text), error);
    }
}

}  // namespace
}  // namespace fw::titler
