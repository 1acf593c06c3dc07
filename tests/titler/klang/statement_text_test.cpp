/*
 * Parses a statement, binds its arguments to a command and writes the bound call back as text. The
 * text should be short, leaving out defaults, and still mean the same when read again. RoundTrip
 * takes the whole path from lexer to CommandStatementText, using commands that exist only here and
 * are never registered.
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

constexpr ParamRecord Param(const char* name, std::uint32_t flags, std::int32_t default_int = 0,
                            const char* default_text = nullptr) {
    return {name, nullptr, flags, nullptr, nullptr, nullptr, default_int, default_text, 0, nullptr, 0};
}

// The defaults decide what may be left out: width 5, height 0, an empty label and fill off.
const ParamRecord kShapeParams[] = {Param("width", kTypeInt | kParConstantDefault, 5),
                                    Param("height", kTypeInt | kParConstantDefault, 0),
                                    Param("label", kTypeString | kParConstantDefault, 0, ""),
                                    Param("fill", kTypeInt | kParSwitch | kParConstantDefault | kParLast, 0)};
// The list comes before x, so a value for x has to be given by name.
const ParamRecord kListFirstParams[] = {Param("items", kTypeAny | kParList), Param("x", kTypeInt | kParLast)};

// The command points at the record beside it, so record is declared first and the struct should
// stay where it was built.
struct TestCommand {
    TestCommand(const char* name, const ParamRecord* params)
        : record{name, nullptr, nullptr, nullptr, params, 0, 0, 0, kListBuiltIn, 0, nullptr},
          command(new KCOMMAND(&record, nullptr)) {}
    CommandRecord record;
    KPTR<KCOMMAND> command;
};

// Binds `text` to the command and writes the call back as statement text.
std::string RoundTrip(TestCommand& test, const char* text) {
    // Each token but the end uses up at least one character, so the text length plus two is room
    // enough.
    std::vector<KVAL> tokens(std::strlen(text) + 2);
    Lexer lexer(text);
    for (auto& token : tokens) {
        lexer.Next(&token, true);
        // The end of the text is turned into an end of line, so the token array ends the same way
        // in both cases.
        if (token.kind == kTokEndOfText)
            token.kind = kTokEndOfLine;
        if (token.kind == kTokEndOfLine)
            break;
    }
    KPTR<ACTION> action(kfile_action(tokens.data(), test.command.get()));
    k_bind_action(test.command.get(), action.get());
    std::string line = "unchanged";
    EXPECT_EQ(CommandStatementText(0, action.get(), line), 1);
    return line;
}

TEST(CommandStatementText, LeavesOutDefaultsAndNamesWhatFollows) {
    TestCommand shape("shape", kShapeParams), listed("listed", kListFirstParams);
    // In shape 5 7 the width is a default and drops out; a bare 7 would then be read as the width,
    // so it is written height=7. The quotes around @x stay, while a plain word needs none. For
    // listed, x=3 moves ahead of the open-ended list.
    const std::pair<const char*, const char*> cases[] = {
        {"shape 5 0", "shape"},
        {"shape", "shape"},
        {"shape 5 7", "shape height=7"},
        {"shape 1 2", "shape 1 2"},
        {"shape 1 2 \"a b\"", "shape 1 2 \"a b\""},
        {"shape 1 2 word", "shape 1 2 word"},
        {"shape 1 2 \"@x\"", "shape 1 2 \"@x\""},
        {"shape -fill", "shape -fill"},
        {"shape 1 -nofill", "shape 1"},
        {"listed 1 2 x=3", "listed x=3 1 2"},
    };
    for (const auto& [text, line] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(RoundTrip(text[0] == 's' ? shape : listed, text), line);
    }
}

TEST(CommandStatementText, RefusesACommandWithoutName) {
    TestCommand unnamed("", kShapeParams);
    ACTION action(kActCommand, 1);
    // The action lives on the stack, and the flag marks it as not allocated on the heap.
    action.SetFlags(kObjNotHeap);
    action.command = unnamed.command.get();
    // Ends the slots at once: a call without arguments.
    action.slots[0].kind = kEndOfElements;
    std::string line = "kept";
    EXPECT_EQ(CommandStatementText(0, &action, line), 0);
    // A refusal leaves the caller's text as it was.
    EXPECT_EQ(line, "kept");
}

}  // namespace
}  // namespace fw::titler
