/*
 * Exercises the text and object commands of the script language, first by calling their unpacking
 * routines with ready slots and then by running script text. Call returns the result slot, ErrorOf
 * the message of a raised error, and Outcome folds result and error into one string for the
 * tables. Each way in registers the built-in commands first, so a test can also run alone. The
 * node tests put their objects into global variables, since script text can reach them only by
 * name.
 */
#include "titler/klang/text_functions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "titler/klang/kerror.h"
#include "titler/klang/frame.h"
#include "titler/klang/knode.h"
#include "titler/klang/ksym.h"
#include "titler/klang/sysvar.h"

namespace fw::titler {
namespace {

// Calls a registered command through its unpacking routine, as the play engine does; the
// result is slot 0.
KVAL Call(const char* name, std::vector<KVAL> slots) {
    k_register_builtins();
    KCOMMAND* command = k_find_command(name);
    EXPECT_NE(command, nullptr) << name;
    // The routine reads its arguments from the slots and overwrites slot 0, so a call needs at
    // least one slot. The vector is this function's own copy, which leaves the caller's values
    // alone.
    command->record->unpack(slots.data(), 0);
    return slots[0];
}

// A result of another kind gives a marker text, so a wrong kind shows up as a failed comparison.
std::string Text(const KVAL& value) { return value.kind == kString ? k_string_data(&value) : "<not a text>"; }

std::string ErrorOf(const char* name, std::vector<KVAL> slots) {
    try {
        Call(name, std::move(slots));
    } catch (const FOLIO_EXCEPTION& error) {
        return error.Message();
    }
    // An empty text means that nothing was raised; exceptions of other types pass through to the
    // test.
    return "";
}

TEST(TextFunctions, MeasureSearchAndCut) {
    EXPECT_EQ(Call("length", {KVAL("banana")}).u.i, 6);
    // Positions count from 1, and a third argument of 1 asks for the last match. In "banana" the
    // matches at 2 and 4 overlap, and both can be found. No match gives 0, while an empty search
    // text matches at 1.
    EXPECT_EQ(Call("index", {KVAL("banana"), KVAL("ana"), KVAL(0)}).u.i, 2);
    EXPECT_EQ(Call("index", {KVAL("banana"), KVAL("ana"), KVAL(1)}).u.i, 4);
    EXPECT_EQ(Call("index", {KVAL("banana"), KVAL("x"), KVAL(1)}).u.i, 0);
    EXPECT_EQ(Call("index", {KVAL("ab"), KVAL(""), KVAL(0)}).u.i, 1);
    const struct {
        std::int32_t position, length;
        const char* result;
    } cuts[] = {{2, kNoInt, "bc"}, {0, 2, ""}, {4, kNoInt, ""}, {2, 10, "bc"}, {1, 2, "ab"}, {3, 0, ""}};
    for (const auto& cut : cuts)
        EXPECT_EQ(Text(Call("substr", {KVAL("abc"), KVAL(cut.position), KVAL(cut.length)})), cut.result)
            << cut.position << "," << cut.length;
    // Only ASCII letters change; the two bytes of the UTF-8 letter at the end must come through as
    // they are.
    EXPECT_EQ(Text(Call("upper", {KVAL("Mixed 1\xc3\xa9")})), "MIXED 1\xc3\xa9");
    EXPECT_EQ(Text(Call("lower", {KVAL("MiXeD")})), "mixed");
}

TEST(TextFunctions, ConvertNumbersAndBytes) {
    // Leading blanks and tabs are skipped and reading stops after the number, so " \t12 apples" is
    // 12. The text decides the kind: without a point the result is an integer, with one a real.
    const KVAL twelve = Call("str2num", {KVAL(" \t12 apples")});
    EXPECT_EQ(twelve.kind, kInt);
    EXPECT_EQ(twelve.u.i, 12);
    const KVAL half = Call("str2num", {KVAL("1.5")});
    EXPECT_EQ(half.kind, kReal);
    EXPECT_EQ(half.u.d, 1.5);
    EXPECT_EQ(ErrorOf("str2num", {KVAL("x")}), "[str2num]  String is not a valid number");
    EXPECT_EQ(Call("integer", {KVAL(7)}).u.i, 7);
    EXPECT_EQ(Text(Call("num2str", {KVAL(42)})), "42");
    // The first character becomes the highest byte: 65 * 256 + 66 = 16706. Four bytes are the
    // limit because the result is a 32-bit integer.
    EXPECT_EQ(Call("str2ascii", {KVAL("AB")}).u.i, 16706);
    EXPECT_EQ(Call("str2ascii", {KVAL("")}).u.i, 0);
    EXPECT_EQ(ErrorOf("str2ascii", {KVAL("ABCDE")}), "[str2ascii]  String longer than 4 bytes");
    // This direction starts with the lowest byte, so 16706 gives "BA" and the two commands do not
    // undo each other for longer texts.
    EXPECT_EQ(Text(Call("ascii2str", {KVAL(16706)})), "BA");
    EXPECT_EQ(Text(Call("ascii2str", {KVAL(65)})), "A");
    // A zero byte ends the text, so the second 0x41 above it is dropped. A value of 0 would leave
    // no text at all and is an error.
    EXPECT_EQ(Text(Call("ascii2str", {KVAL(0x410041)})), "A");
    EXPECT_EQ(ErrorOf("ascii2str", {KVAL(0)}), "[ascii2str]  Binary 0 not supported");
}

TEST(TextFunctions, InspectValuesAndObjects) {
    const std::pair<KVAL, const char*> kinds[] = {
        {KVAL(), "NOVAL"}, {KVAL(1), "INT"}, {KVAL(1.0), "REAL"}, {KVAL("a"), "STRING"}};
    for (const auto& [value, name] : kinds)
        EXPECT_EQ(Text(Call("vartype", {value})), name);
    EXPECT_EQ(Call("exists", {KVAL()}).u.i, 0);
    // The command asks whether there is a value, not whether it is true, so 0 exists.
    EXPECT_EQ(Call("exists", {KVAL(0)}).u.i, 1);
    EXPECT_EQ(Call("equivalent", {KVAL(2), KVAL(2)}).u.i, 1);
    EXPECT_EQ(Call("equivalent", {KVAL(2), KVAL(3)}).u.i, 0);

    KPTR<KNODE> node(new KNODE);
    EXPECT_EQ(Text(Call("vartype", {KVAL(static_cast<KOBJ*>(node.get()))})), "OBJ");
    // The second argument picks the spelling of the type name: 0 gives it in capitals, 1 in small
    // letters. A value that is no object gives an empty text.
    EXPECT_EQ(Text(Call("objtype", {KVAL(static_cast<KOBJ*>(node.get())), KVAL(0)})), "KNODE");
    EXPECT_EQ(Text(Call("objtype", {KVAL(static_cast<KOBJ*>(node.get())), KVAL(1)})), "knode");
    EXPECT_EQ(Text(Call("objtype", {KVAL(), KVAL(0)})), "");
}

TEST(RandomSysvar, SeedsAndDraws) {
    k_register_builtins();
    SYSVAR* random = sysvar_lookup("@random", 0);
    ASSERT_NE(random, nullptr);
    // Seeding fixes the sequence: the same seed draws the same number.
    KVAL half(0.5), seed(-3.7), first, again;
    // Assigning to the variable seeds the generator and reading it draws, so each read moves the
    // sequence on and the seed must be set again before the second draw.
    EXPECT_NE(k_set_sysvar(&half, random), 0);
    k_get_sysvar(random, &first);
    EXPECT_NE(k_set_sysvar(&half, random), 0);
    k_get_sysvar(random, &again);
    EXPECT_EQ(first.u.d, again.u.d);
    // Sign and fraction of the seed are dropped: -3.7 seeds with 3, the value worked out below.
    EXPECT_NE(k_set_sysvar(&seed, random), 0);
    k_get_sysvar(random, &first);
    // Seed 3 steps to 3 * 1103515245 + 12345 = 0xC5531B80 (mod 2^32); its halves exchanged give
    // 0x1B80C553, whose top bit is already clear.
    EXPECT_DOUBLE_EQ(first.u.d, double(0x1B80C553u) * 4.656612875245797e-10);
    EXPECT_GE(first.u.d, 0.0);
    // The factor above is 1 / (2^31 - 1), so the largest 31-bit value gives 1.0 itself and the
    // upper bound is inclusive.
    EXPECT_LE(first.u.d, 1.0);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

std::string Outcome(const char* text) {
    k_register_builtins();
    std::string error;
    KVAL result = k_execute_safe(text, error);
    if (!error.empty())
        return "error: " + error;
    // Results are compared as text, so a number 4 reads "4"; a result without a text form gets a
    // marker instead of a null pointer.
    return k_text(&result) ? k_text(&result) : "<undefined>";
}

TEST(ObjectInfo, WalksANodeTree) {
    KPTR<KNODE> root(new KNODE);
    KNODE* first = new KNODE;
    KNODE* second = new KNODE;
    KNODE* grandchild = new KNODE;
    root->Attach(first, kAttachLastChild);
    root->Attach(second, kAttachLastChild);
    second->Attach(grandchild, kAttachLastChild);
    // The tree is root, then first and second, then grandchild under second. That makes second
    // number 2 of 2 siblings and puts the leaf on level 3, with the root on level 1.
    for (auto [name, node] : {std::pair{"$info_root", root.get()}, {"$info_second", second}, {"$info_leaf", grandchild}}) {
        KVAL value(node);
        k_assign_variable(k_symbol_value(k_make_symbol(name, kSymGlobal)), &value);
    }
    struct Case { const char* text; const char* outcome; };
    // The last statement gives the outcome. Cases that yield a node therefore store it and end
    // with equivalent, which turns the identity check into "1".
    const Case cases[] = {
        {"objinfo $info_second", "1"},
        {"objinfo $info_second index", "2"},
        {"objinfo $info_second siblings", "2"},
        {"objinfo $info_leaf level", "3"},
        {"$info_r = objinfo $info_leaf root\nequivalent $info_r $info_root", "1"},
        {"$info_r = objinfo $info_second parent\nequivalent $info_r $info_root", "1"},
        {"$info_r = objinfo $info_second child\nequivalent $info_r $info_leaf", "1"},
        {"objinfo $info_second name", "$info_second"},
        {"objinfo $info_root next", "0"},
        {"objinfo 5", "error: [objinfo:object]  Object required"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Outcome(c.text), c.outcome) << c.text;
}

TEST(Execute, RunsACommandNamedAtRunTime) {
    struct Case { const char* text; const char* outcome; };
    // The run command leaves its result in @returnval, which the last line of the script reads
    // back. Arguments may be given by place, by name or as a flag: -last does here what a third
    // argument of 1 does in a direct call.
    const Case cases[] = {
        {"$exec_name = \"length\"\nexecute $exec_name \"four\"\n@returnval", "4"},
        {"execute \"index\" banana ana -last\n@returnval", "4"},
        {"execute \"substr\" string=abc position=2\n@returnval", "bc"},
        {"sin 90\n@returnval", "1."},
        {"execute 5", "error: [execute]  Command required"},
        {"execute \"return\" 1", "error: Misplaced return"},  // a statement needs a program to shape
    };
    for (const auto& c : cases)
        EXPECT_EQ(Outcome(c.text), c.outcome) << c.text;
}

}  // namespace
}  // namespace fw::titler
