/*
 * Runs short K scripts through the safe executor and checks both the text of the last statement's
 * value and whether a name has entered the global symbol list. The interpreter's state outlives a
 * script: a variable left global by one call is still there for the next, which the lookups and
 * the test of `free` rely on. For that reason the scripts use variable names of their own.
 */
#include "titler/klang/declarations.h"

#include <gtest/gtest.h>

#include <string>

#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/ksym.h"

namespace fw::titler {
namespace {

// An error takes precedence over the value. A result without text, for which k_text gives null,
// reads as "<undefined>", so a statement that yields nothing differs from one that yields an empty
// string.
std::string Outcome(const char* text) {
    k_register_builtins();
    std::string error;
    KVAL result = k_execute_safe(text, error);
    if (!error.empty())
        return "error: " + error;
    return k_text(&result) ? k_text(&result) : "<undefined>";
}

bool IsGlobal(const char* name) {
    return symlist_find(global_symlist(), name) != nullptr;
}

TEST(Declarations, MakeVariablesInTheScopeTheyName) {
    EXPECT_EQ(Outcome("local $decl_a\n$decl_a = 3\n$decl_a * 2"), "6");
    EXPECT_FALSE(IsGlobal("$decl_a"));
    EXPECT_EQ(Outcome("local\n$decl_b = 4\n$decl_b"), "4");  // new variables default to local
    EXPECT_FALSE(IsGlobal("$decl_b"));
    EXPECT_EQ(Outcome("$decl_c = 5"), "5");  // a typed statement's variables are global
    EXPECT_TRUE(IsGlobal("$decl_c"));
    // The list may also name a system variable, and the declaration itself yields no value.
    EXPECT_EQ(Outcome("global $decl_d @epsilon"), "<undefined>");
    EXPECT_TRUE(IsGlobal("$decl_d"));
    EXPECT_EQ(Outcome("scope local $decl_e\n$decl_e = 1"), "1");
    EXPECT_FALSE(IsGlobal("$decl_e"));
    EXPECT_EQ(Outcome("scope global $decl_f"), "<undefined>");
    EXPECT_TRUE(IsGlobal("$decl_f"));
    EXPECT_EQ(Outcome("global plain"), "error: Variable required");
}

TEST(Declarations, FreeForgetsWhatItNames) {
    Outcome("$free_a = 1\n$free_b = 2");
    ASSERT_TRUE(IsGlobal("$free_a"));
    EXPECT_EQ(Outcome("free $free_a"), "<undefined>");
    EXPECT_FALSE(IsGlobal("$free_a"));
    EXPECT_TRUE(IsGlobal("$free_b"));

    // The test's own pointer is compared with what the lookup finds before and after `free` takes
    // the name off the list.
    KPTR<KCOMMAND> mine(NewKCommand("free_me", ""));
    AddCommandToList(mine.get(), kListGlobal);
    EXPECT_EQ(FindCommand("free_me"), mine.get());
    EXPECT_EQ(Outcome("free free_me"), "<undefined>");
    EXPECT_EQ(FindCommand("free_me"), nullptr);

    EXPECT_EQ(Outcome("free sin"), "error: 'sin' is a built-in command and cannot be freed");
    // The text "+x" names neither a command nor a variable.
    EXPECT_EQ(Outcome("free \"+x\""), "error: Command or variable required");
    EXPECT_EQ(Outcome("free @no_such"), "error: Undefined system variable no_such");
    EXPECT_EQ(Outcome("free -variables"), "<undefined>");
    EXPECT_FALSE(IsGlobal("$free_b"));
}

}  // namespace
}  // namespace fw::titler
