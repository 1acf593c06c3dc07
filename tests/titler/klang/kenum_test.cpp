/*
 * Sets up a command table with one routine, shade, and uses it to check choice lookup, argument
 * unpacking, error wording and list building. The table, its parameter records and the choice
 * array point at one another, so a lookup can be checked by address: "mode" of "shade" must give
 * back kModes itself. The registered table outlives a test, so tests that need it call Register
 * first. Failures go through ErrorOf, whose result is compared with the expected message. The list
 * test installs its own item source and removes it at the end.
 */
#include "titler/klang/kenum.h"

#include <gtest/gtest.h>

#include "k_test_support.h"
#include "titler/klang/action.h"
#include "titler/klang/command_table.h"
#include "titler/klang/klist.h"
#include "titler/klang/ksym.h"
#include "titler/klang/sysvar.h"

namespace fw::titler {
namespace {

using testing::ErrorOf;

// The array carries no length: the entry flagged kChoiceLast ends it, so a choice appended later
// must take over that flag.
constexpr EnumChoice kModes[] = {{"add", 1, nullptr, 0, 0}, {"blend", 2, nullptr, kChoiceLast, 0}};
// The order must match the arguments of shade, since parameters are found by index: 0 is level, 1
// is mode. kParLast marks the end.
constexpr ParamRecord kShadeParams[] = {
    {"level", nullptr, kTypeReal, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"mode", nullptr, kTypeChoice | kParLast, nullptr, kModes, nullptr, 0, nullptr, 0, nullptr, 0},
};

std::int32_t shade(double level, std::int32_t mode) { return static_cast<std::int32_t>(level * 10) + mode; }

// Both template columns are made from the same function: one unpacks arguments and calls it, the
// other identifies it when a command is looked up by routine. The row with a null name ends the
// table.
CommandRecord kTable[] = {
    {"shade", nullptr, KUnpack<&shade>, KRoutineOf<&shade>, kShadeParams, kTypeInt, 0, 0, 0, 0, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
};

// The lookup keeps the table from being registered a second time when several tests run in one
// process.
void Register() {
    if (!k_find_command("shade"))
        RegisterCommandTable(kTable);
}

TEST(Choices, ComeFromAParameterASystemVariableOrAVariable) {
    Register();
    // Registered as "shade" and looked up as "SHADE": the case of a command name must not matter.
    KCOMMAND* command = k_find_command("SHADE");
    ASSERT_NE(command, nullptr);
    // A "command/parameter" name needs no context, while the bare "mode" below is resolved in the
    // command passed with it.
    KPTR<KENUM> by_param(choice_list_of("shade/mode", nullptr, nullptr, 0));
    EXPECT_EQ(choices_of(by_param.get()), kModes);
    KPTR<KENUM> by_own_command(choice_list_of("mode", command, nullptr, 0));
    EXPECT_EQ(choices_of(by_own_command.get()), kModes);
    KPTR<KENUM> by_sysvar(choice_list_of("@colorspace", nullptr, nullptr, 0));
    const EnumChoice* spaces = choices_of(by_sysvar.get());
    ASSERT_NE(spaces, nullptr);
    EXPECT_STREQ(enum_name(spaces, 5), "ntsc");

    EXPECT_EQ(ErrorOf([] { choice_list_of("@epsilon", nullptr, nullptr, 0); }), "@variable inappropriate");
    EXPECT_EQ(ErrorOf([] { choice_list_of("nope/mode", nullptr, nullptr, 0); }), "choice command not found");
    EXPECT_EQ(ErrorOf([] { choice_list_of("shade/colour", nullptr, nullptr, 0); }), "choice param not found");
    // The variable must exist and hold something other than a choice list; otherwise the error
    // would be the one for an absent variable.
    KSYM* number = k_make_symbol("$number", kSymGlobal);
    k_set_int(3, &k_symbol_value(number)->value);
    EXPECT_EQ(ErrorOf([] { choice_list_of("$number", nullptr, nullptr, 0); }), "not a choice list");
    EXPECT_EQ(ErrorOf([] { choice_list_of("$absent", nullptr, nullptr, 0); }), "choice list not found");
}

TEST(Choices, LookUpByTextOrUniquePrefix) {
    bool ambiguous = false;
    // "bl" begins just one name, so the entry itself is returned; "hs" below begins both "hsv" and
    // "hsl", which gives null and sets the flag.
    EXPECT_EQ(choice_by_text(kModes, "bl", &ambiguous), &kModes[1]);
    constexpr EnumChoice kSimilar[] = {{"hsv", 2, nullptr, 0, 0}, {"hsl", 3, nullptr, kChoiceLast, 0}};
    EXPECT_EQ(choice_by_text(kSimilar, "hs", &ambiguous), nullptr);
    EXPECT_TRUE(ambiguous);
    EXPECT_STREQ(enum_name(kind_name_choices(), 3), "STRING");
}

TEST(Commands, UnpackTypedArgumentsAndStoreTheResult) {
    Register();
    KVAL arguments[2];
    k_set_real(1.5, &arguments[0]);
    k_set_int(2, &arguments[1]);
    // The result replaces the first argument: 1.5 * 10 is 15, plus mode 2 makes 17.
    k_find_command("shade")->record->unpack(arguments, 0);
    EXPECT_EQ(k_int(&arguments[0]), 17);
    EXPECT_EQ(k_command_of_routine(KRoutineOf<&shade>), k_find_command("shade"));
}

TEST(Commands, ParameterErrorsNameTheCommandAndParameter) {
    Register();
    EXPECT_EQ(ErrorOf([] { k_param_error(KRoutineOf<&shade>, 1, "bad mode"); }), "[shade:mode]  bad mode");
    // Index 5 is past the two parameters, so the message falls back to a form without command or
    // parameter name.
    EXPECT_EQ(ErrorOf([] { k_param_error(KRoutineOf<&shade>, 5, "bad"); }), "bad;invalid param error!!");
    EXPECT_EQ(ErrorOf([] { k_routine_error(KRoutineOf<&shade>, "failed"); }), "[shade]  failed");
    EXPECT_EQ(ErrorOf([] { k_param_error(nullptr, 0, "plain"); }), "plain");
}

// A list iteration over fixed values, standing for the running call's list argument.
struct FixedList : ListSource {
    std::vector<KVAL> items;
    std::size_t at = 0;
    void Rewind() override { at = 0; }
    // Gives a pointer into the vector, not a copy, so items must not be changed while a caller
    // still uses the result.
    KVAL* NextItem() override {
        if (at >= items.size())
            k_error("No more items in list");
        return &items[at++];
    }
};

TEST(List, TakesItemsFromTheListArgument) {
    FixedList source;
    source.items = {KVAL(1), KVAL(2), KVAL(3)};
    SetListSource(&source);
    // Three items go into a list of size 5: items[2] holds the 3 and the two places left over stay
    // undefined.
    KPTR<LIST> list(k_make_list(3, 5, 1));
    EXPECT_EQ(list->count, 5);
    EXPECT_EQ(k_int(&list->items[2]), 3);
    EXPECT_EQ(list->items[4].kind, kUndefined);
    EXPECT_TRUE(list->uniform);
    // The first list used up all three items; without going back to the start, the next call would
    // run into the end of the source.
    source.Rewind();
    EXPECT_EQ(ErrorOf([] { k_make_list(2, 1, 0); }), "more than 'size' items in list");
    EXPECT_EQ(ErrorOf([] { k_make_list(0, 0, 0); }), "no list provided?");

    KPTR<KOBJ> node(new KNODE), plain(new KOBJ);
    source.items.clear();
    source.items.emplace_back(node.get());
    source.items.emplace_back(plain.get());
    source.Rewind();
    // With a last argument of 1, a KNODE next to a plain KOBJ is refused; with 0, as below, the
    // list is made and marked as not uniform.
    EXPECT_EQ(ErrorOf([] { k_make_list(2, 0, 1); }), "items in list are not all KOBJ K-objects");
    source.Rewind();
    KPTR<LIST> mixed(k_make_list(2, 0, 0));
    EXPECT_FALSE(mixed->uniform);
    // The source is a local object, so the installed pointer must be cleared before it goes out of
    // scope.
    SetListSource(nullptr);
}

}  // namespace
}  // namespace fw::titler
