/*
 * Checks the registry of K commands: the built-in tables, the lists of loaded commands, menu
 * names, handlers and argument defaults. k_register_builtins comes first in nearly every test
 * because lookups go through the index it fills. The command lists, the menu text source and the
 * installed handlers are global, so tests that change them put them back or guard against doing it
 * twice. Where behaviour shows best from outside, a statement is run through Outcome and its text
 * or error compared.
 */
#include <gtest/gtest.h>

#include <string>

#include "without_handler.h"
#include "k_test_support.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/kenum.h"
#include "titler/klang/sysvar.h"

namespace fw::titler {
namespace {

using testing::ErrorOf;

// The error text wins over the value; a result that has no text becomes <undefined>.
std::string Outcome(const char* text) {
    k_register_builtins();
    std::string error;
    KVAL result = k_execute_safe(text, error);
    if (!error.empty())
        return "error: " + error;
    return k_text(&result) ? k_text(&result) : "<undefined>";
}

// A table ends at the row whose name is null, which is not counted.
int Rows(const CommandRecord* table) {
    int rows = 0;
    while (table[rows].name)
        ++rows;
    return rows;
}

TEST(CommandRegistry, IndexesTheTenTablesAndTheSystemVariables) {
    k_register_builtins();
    // The ten row counts add up to the 208 commands expected below.
    const int expected[kCommandTableCount] = {40, 74, 1, 14, 24, 1, 4, 28, 4, 18};
    for (int t = 0; t < kCommandTableCount; ++t)
        EXPECT_EQ(Rows(command_tables()[std::size_t(t)]), expected[t]) << "table " << t;
    EXPECT_EQ(k_command_count(), 208);
    EXPECT_EQ(sysvar_count(), 70);

    // Every row's parameters end at the one marked last, and every row has its command.
    for (const CommandRecord* table : command_tables())
        for (const CommandRecord* row = table; row->name; ++row) {
            SCOPED_TRACE(row->name);
            ASSERT_EQ(FindBuiltinCommand(row->name), row->command);
            EXPECT_EQ(row->list_kind, kListBuiltIn);
            int params = 0;
            // A row without parameters has a null pointer and skips the loop; otherwise the row
            // marked kParLast is counted before the break.
            for (const ParamRecord* p = row->params; p; ++p) {
                ++params;
                if (p->flags & kParLast)
                    break;
            }
            // The command node carries one child per parameter record.
            EXPECT_EQ(row->command->ChildCount(), params);
        }
    // Comparing pointers shows that every spelling leads to the same node, not to equal copies.
    EXPECT_EQ(FindBuiltinCommand("sin"), FindBuiltinCommand("SIN"));
    EXPECT_EQ(FindBuiltinCommand("Sin"), FindCommand("sin"));
    EXPECT_EQ(FindBuiltinCommand(""), nullptr);
    EXPECT_EQ(FindBuiltinCommand("sine"), nullptr);
    EXPECT_EQ(FindCommandByRoutine(FindBuiltinCommand("sqrt")->record->routine), FindBuiltinCommand("sqrt"));
    // A null routine finds nothing, so it cannot be used to look for commands without a handler.
    EXPECT_EQ(FindCommandByRoutine(nullptr), nullptr);
}

TEST(CommandRegistry, KeepsRowFlagsMenuIdsAndCategories) {
    k_register_builtins();
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::uint32_t menu_id;
        std::uint32_t category;
    };
    // Each row is compared as a whole flag word, so an extra flag fails as surely as a lost one.
    const Case cases[] = {
        {"rectangle", kTypeObject | kCmdUndoable | kCmdFunction, 2607, 0x10},
        {"edit", kTypeObject | 0x10 | kCmdFunction | kCmdKeywordPassThrough, 0, 0x400000},
        {"if", kCmdNoResult | kCmdStatement, 0, 0x80000},
        {"undo", kCmdNoResult | kCmdUndo, 0, 0x2},
        {"styles", kTypeObject | kCmdFunction, 0, 0x40},
        {"fontlist", kCmdNoResult | 0x10, 0, 0x200},
    };
    for (const auto& c : cases) {
        const CommandRecord* row = FindBuiltinCommand(c.name)->record;
        EXPECT_EQ(row->flags, c.flags) << c.name;
        EXPECT_EQ(row->menu_id, c.menu_id) << c.name;
        EXPECT_EQ(row->category, c.category) << c.name;
    }
    // The styles row names 24 font/look pairs and 16 colours; a second name is kept.
    EXPECT_EQ(FindBuiltinCommand("styles")->ChildCount(), 64);
    const ParamRecord* field = FindBuiltinCommand("field")->record->params;
    EXPECT_STREQ(field[10].name, "extra_space");
    EXPECT_STREQ(field[10].second_name, "spacejustify");
    // A choice default is the choice's number.
    KVAL value;
    // The default is taken from the parameter node, without running the command.
    k_default_argument(FindBuiltinCommand("objinfo")->Param(1), &value);
    EXPECT_EQ(k_int(&value), 0);
    k_default_argument(FindBuiltinCommand("justify_text")->Param(0), &value);
    EXPECT_EQ(k_int(&value), 10);
}

TEST(CommandRegistry, SortsAndSearchesCommandListsOfCommandsWrittenInK) {
    k_register_builtins();
    // The names differ in case and in number length on purpose: the list lowers Step9 to step9 and
    // sorts by the number's value, so 9 comes before 10 although the character 1 sorts before 9.
    KPTR<KCOMMAND> nine(NewKCommand("Step9", "ninth"));
    KPTR<KCOMMAND> ten(NewKCommand("step10", ""));
    // Added in the wrong order, so that the order found below comes from sorting and not from
    // insertion.
    AddCommandToList(ten.get(), kListLoaded);
    AddCommandToList(nine.get(), kListLoaded);
    EXPECT_STREQ(nine->Name(), "step9");
    EXPECT_STREQ(nine->record->help, "ninth");
    // Empty help text is stored as null.
    EXPECT_EQ(ten->record->help, nullptr);
    EXPECT_EQ(nine->record->scope, 2);
    EXPECT_EQ(nine->record->flags, kTypeAny);
    KNODE* list = head_cmdlist(kListLoaded);
    ASSERT_EQ(list->FirstChild(), nine.get());
    EXPECT_EQ(list->FirstChild()->Next(), ten.get());
    EXPECT_EQ(FindCommand("STEP10"), ten.get());

    // The duplicate is refused with an error before the list changes, so it still has two
    // children.
    KPTR<KCOMMAND> again(NewKCommand("step9", ""));
    EXPECT_EQ(ErrorOf([&] { AddCommandToList(again.get(), kListLoaded); }),
              "Adding duplicate command name!!");
    EXPECT_EQ(list->ChildCount(), 2);

    // A program file named like a built-in command never hides it.
    KPTR<KCOMMAND> sine(NewKCommand("sin", ""));
    AddCommandToList(sine.get(), kListLoaded);
    // The loaded sin is in its list, yet the search returns the built-in one.
    EXPECT_EQ(FindCommand("sin"), FindBuiltinCommand("sin"));

    // With no program running there is no program list; the search goes on.
    EXPECT_EQ(head_cmdlist(kListProgram), nullptr);
    EXPECT_EQ(FindCommandInList("step9", kListProgram), nullptr);
    // A list that is absent gives null, but a list number that does not exist is an error.
    EXPECT_EQ(ErrorOf([] { FindCommandInList("step9", 3); }), "Bad call to head_cmdlist()!!");
    // The loaded list outlives the test, so the three commands leave it before their pointers go
    // out of scope. The refused duplicate never entered it.
    for (KCOMMAND* command : {nine.get(), ten.get(), sine.get()})
        command->Detach();
}

TEST(CommandRegistry, NamesCommandsForUndoAndRefusesMismatchedHandlers) {
    k_register_builtins();
    EXPECT_EQ(CommandDisplayName("rectangle"), "rectangle");
    // The source is asked with the row's menu id, 2607 for rectangle; an empty answer falls back
    // to the command's own name.
    SetMenuTextSource(
        [](std::uint32_t id) { return id == 2607 ? std::string("Rectangle Tool") : std::string(); });
    EXPECT_EQ(CommandDisplayName("rectangle"), "Rectangle Tool");
    EXPECT_EQ(CommandDisplayName("ellipse"), "ellipse");  // its text is empty
    // The source is global, and later tests expect plain command names.
    SetMenuTextSource(nullptr);
    EXPECT_EQ(DefineScope(), 2);

    // The table holds the names; an owner's handler must keep them and the result type.
    static const ParamRecord kWrongNames[] = {
        {"frequency", nullptr, kTypeInt | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
    // Three ways to be refused: a parameter name that differs from the table, a result type that
    // differs, and a command that does not exist.
    EXPECT_NE(ErrorOf([] { InstallCommandHandler("beep", nullptr, nullptr, kWrongNames, -1); }), "");
    EXPECT_NE(ErrorOf([] { InstallCommandHandler("length", nullptr, nullptr, nullptr, int(kTypeReal)); }),
              "");
    EXPECT_NE(ErrorOf([] { InstallCommandHandler("no_such_command", nullptr, nullptr); }), "");
    // The refused installation left the handler of length in place.
    EXPECT_NE(FindBuiltinCommand("length")->record->unpack, nullptr);
}

TEST(CommandRegistry, ACommandWhoseOwnerGaveNoHandlerFailsClearly) {
    // The command is still found by name; what fails is the call, and the error names the command.
    // The engine goes on to run the next statement.
    testing::WithoutHandler no_shapes("ellipse");
    EXPECT_EQ(Outcome("ellipse"), "error: 'ellipse' not available");
    EXPECT_EQ(Outcome("1 + 1"), "2");
}

// A command of the global list with a choice, a named default and a class-checked object.
std::int32_t pick(std::int32_t shape, double tolerance, KOBJ* node) {
    return shape * 1000 + (tolerance == k_epsilon() ? 10 : std::int32_t(tolerance)) + (node ? 1 : 0);
}
constexpr EnumChoice kShapes[] = {
    {"square", 1, nullptr, 0, 0}, {"sphere", 2, nullptr, 0, 0}, {"circle", 3, nullptr, kChoiceLast, 0}};
// Covers three kinds of argument: a choice without default, a real whose default is looked up by
// name, and an object that must carry the class tag.
const ParamRecord kPickParams[] = {
    {"shape", nullptr, kTypeChoice, nullptr, kShapes, nullptr, 0, nullptr, 0, nullptr, 0},
    {"tolerance", nullptr, kTypeReal | kParNamedDefault, nullptr, nullptr, nullptr, 0, "epsilon", 0, nullptr,
     0},
    {"node", nullptr, kTypeObject | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0, nullptr,
     KTag("kcmd"), nullptr, 0},
};
// The empty last row has a null name and so ends the table.
CommandRecord kPickCommand[] = {
    {"pick", nullptr, KUnpack<&pick>, KRoutineOf<&pick>, kPickParams, kTypeInt | kCmdFunction, 0, 0, 0, 0,
     nullptr},
    {},
};

TEST(CommandRegistry, TurnsChoiceNamesIntoNumbersAndReadsNamedDefaults) {
    k_register_builtins();
    // The row stays registered for the rest of the process, so a repeated run must not add it
    // again.
    if (!FindCommand("pick"))
        RegisterCommandTable(kPickCommand);
    struct Case {
        const char* text;
        const char* outcome;
    };
    // Both ci and s are prefixes, but ci fits circle alone while s fits square and sphere. A
    // number is taken as it is, and @null passes where 3 is refused because it is not an object of
    // the required class.
    const Case cases[] = {
        {"pick circle", "3010"},  // the default is @epsilon
        {"pick 2 tolerance=5", "2005"},
        {"pick ci", "3010"},  // a unique prefix
        {"pick s", "error: [pick:shape]  Ambiguous choice 's'"},
        {"pick hexagon", "error: [pick:shape]  Unknown choice 'hexagon'"},
        {"pick 1 0 @null", "1000"},
        {"pick 1 0 3", "error: [pick:node]  KCOMMAND required"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Outcome(c.text), c.outcome) << c.text;
}

}  // namespace
}  // namespace fw::titler

#include "titler/klang/host_commands.h"

namespace fw::titler {
namespace {

TEST(CommandRegistry, FindsCommandsByNameAndByDirection) {
    k_register_builtins();
    // The search by direction passes over commands without a handler, so the host's handlers have
    // to be in place first.
    InstallHostHandlers();
    KCOMMAND* beep = FindBuiltinCommand("beep");
    ASSERT_TRUE(beep);
    EXPECT_EQ(FindBuiltinCommandNear("BEEP", 0), beep) << "case does not matter";
    EXPECT_EQ(FindBuiltinCommandNear("beep", 1), beep) << "an exact match first";
    // Between two names: the neighbour on either side that has a handler.
    KCOMMAND* after = FindBuiltinCommandNear("beep1", 1);
    ASSERT_TRUE(after);
    EXPECT_GT(CompareNaturalNoCase(after->record->name, "beep1"), 0);
    EXPECT_TRUE(after->record->routine);
    EXPECT_EQ(FindBuiltinCommandNear("beep1", -1), beep);
    EXPECT_EQ(FindBuiltinCommandNear("beep1", 0), nullptr);
    // A hidden command answers its exact name only.
    KCOMMAND* heapdump = FindBuiltinCommand("heapdump");
    ASSERT_TRUE(heapdump && (heapdump->record->flags & 0x10));
    EXPECT_EQ(FindBuiltinCommandNear("heapdump", 0), heapdump);
    // heapdum and heapdumq sort just before and just after heapdump, so without the hidden flag it
    // would be the nearest match from both sides.
    EXPECT_NE(FindBuiltinCommandNear("heapdum", 1), heapdump);
    EXPECT_NE(FindBuiltinCommandNear("heapdumq", -1), heapdump);
    // The last visible command, from an empty name backwards.
    KCOMMAND* last = FindBuiltinCommandNear("", -2);
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->record->routine && !(last->record->flags & 0x10));
    // There is nothing after the last command, but an exact match is returned before any neighbour
    // is tried.
    EXPECT_EQ(FindBuiltinCommandNear(last->record->name, 1) , last);
}

}  // namespace
}  // namespace fw::titler
