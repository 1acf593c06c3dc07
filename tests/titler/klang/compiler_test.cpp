/*
 * Checks the way from source text to a program's list of actions, and the loading of program
 * files. Compile reduces a result to one line, either the action kinds in order or the error text
 * with its position, which lets the tables below cover control flow and refusals. The remaining
 * tests look at what a compilation leaves behind: live actions, loaded text and numbered locals.
 * Built-in commands have to be registered before text is compiled.
 */
#include "titler/klang/compiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "titler/klang/kerror.h"
#include "titler/klang/ksym.h"
#include "titler/klang/program.h"

namespace fw::titler {
namespace {

// The kinds of the program's actions in order, or the compile error and its position.
std::string Compile(const char* text) {
    // Done on each call so that a test also works when it is run alone.
    k_register_builtins();
    KPTR<PGM> program(new PGM);
    try {
        k_compile(program.get(), text);
    } catch (const FOLIO_EXCEPTION& error) {
        // The position is kept apart from the exception, in the last error record, so it is read
        // here before another compilation can replace it.
        return error.Message() + " @" + std::to_string(k_last_error().position);
    }
    std::string kinds;
    // Walks the top level only: "(1; 2)" holds two statements but shows as one EXPRESSION.
    for (KNODE* node = program->code->FirstChild(); node; node = node->Next()) {
        auto* action = dynamic_cast<ACTION*>(node);
        if (!kinds.empty())
            kinds += ' ';
        kinds += action_kind_name(action->Kind());
        if (action->Kind() == kActCommand)
            kinds += std::string(":") + action->Command()->Name();
    }
    // Blocks such as if and loop open frames of their own. After a successful compilation they
    // must all be closed again, or the next program would start inside one.
    EXPECT_EQ(k_current_compile_frame(), k_base_compile_frame());
    return kinds;
}

// A group of two statements goes with its program, and with a statement that is refused after it.
TEST(StatementCompiler, AGroupOfStatementsGoesWithItsProgram) {
    k_register_builtins();
    // Clears objects left floating by earlier work, which would otherwise be counted now, freed
    // later and make the numbers differ.
    KOBJ::PurgeFloating();
    const int live = ACTION::registration.live_count;
    for (const char* text : {"(1; 2)", "\xad(E\nT)", "length (1; 2; 3) 4"}) {
        {
            // The inner scope releases the program before the second purge, so that what is still
            // alive afterwards has no owner left.
            KPTR<PGM> program(new PGM);
            try {
                k_compile(program.get(), text);
            } catch (const FOLIO_EXCEPTION&) {
            }
        }
        KOBJ::PurgeFloating();
        EXPECT_EQ(ACTION::registration.live_count, live) << text;
    }
}

TEST(StatementCompiler, CompilesStatementsAndControlFlow) {
    // An if compiles to its condition, a branch past the body, the body and a NOP as landing
    // place. With elseif and else, each taken body ends in a further branch to the last NOP, past
    // the remaining parts. An unknown command name is no error here and becomes a KFILE action.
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
    // Positions are 1-based and count newlines: in "1\nif 1 > 0\n 2" the if is character 3. A
    // missing end is reported at the statement that opened the block, not at the end of the text.
    const std::pair<const char*, const char*> cases[] = {
        {"else", "Misplaced else @1"},
        {"end", "Misplaced end @1"},
        {"break", "Misplaced break @1"},
        {"1\nif 1 > 0\n 2", "no corresponding 'end' @3"},
        {"while 1\n", "no corresponding 'end' @1"},
        {"(1 + 2", "no corresponding ')' @1"},
        {"[1]", "unexpected [ @1"},
        {"1 )", "unexpected ) @3"},
        // A command that runs as it is compiled, and opens a frame, cannot give a value.
        {"$x = loop 3", "compile-time command in assign?? @1"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Compile(text), error);
    }
}

TEST(KPrograms, LoadTheirFileForEachCompilation) {
    KPTR<PGM> program(new PGM);
    program->file_name = (std::filesystem::temp_directory_path() / "no-such-program.k").string();
    try {
        read_k_program(program.get());
        ADD_FAILURE() << "a missing file was read";
    } catch (const FOLIO_EXCEPTION& error) {
        EXPECT_EQ(error.Message(), "Could not read K program '" + program->file_name + "'");
    }
    // A failed read leaves the flag unset, so a later read tries the file again.
    EXPECT_FALSE(program->text_loaded);

    program->file_name = (std::filesystem::temp_directory_path() / "program.k").string();
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before it is read.
    std::ofstream(program->file_name) << "$a = 1\n";
    read_k_program(program.get());
    EXPECT_EQ(program->source, "$a = 1\n");
    std::ofstream(program->file_name) << "$a = 2\n";
    read_k_program(program.get());
    EXPECT_EQ(program->source, "$a = 1\n");  // loaded texts stay until unloaded
    k_unload_program_text(program.get());
    EXPECT_TRUE(program->source.empty());
    read_k_program(program.get());
    EXPECT_EQ(program->source, "$a = 2\n");
}

TEST(KPrograms, NumberTheirLocalsInOrder) {
    k_register_builtins();
    KPTR<PGM> program(new PGM);
    // Makes the program a macro, whose variables are numbered as locals.
    program->run_type = kRunMacro;
    // Names that no other test makes global: a macro uses a global of the same name instead.
    k_compile(program.get(), "$local_b = 1\n$local_a = 2\nloop 2\n $local_a += 1\nend");
    std::string names;
    for (KNODE* node = program->symbols->FirstChild(); node; node = node->Next()) {
        auto* symbol = dynamic_cast<KSYM*>(node);
        names += symbol->name + "=" + std::to_string(symbol->local_slot) + " ";
    }
    // Slots follow the sorted symbol list and not first use: $local_b is assigned first but gets
    // slot 2. The loop statement adds $2_LOOP, so two written variables make three locals.
    EXPECT_EQ(names, "$2_LOOP=0 $local_a=1 $local_b=2 ");
    EXPECT_EQ(program->local_count, 3);
}

}  // namespace
}  // namespace fw::titler
