/*
 * Checks the table of system variables: lookup by name and subscript, values made on demand,
 * choices, class checks and the sorted index. The rows are shared by the whole process and hold
 * their current subscript, maker and value, so a test that changes them restores them afterwards.
 */
#include "titler/klang/sysvar.h"

#include <gtest/gtest.h>

#include "k_test_support.h"
#include "titler/klang/kenum.h"
#include "titler/klang/knode.h"
#include "titler/klang/text_form.h"

namespace fw::titler {
namespace {

using testing::ErrorOf;

int MakerCalls = 0;
// Counts its calls, so a test can tell a kept object from one made anew.
void MakeNode(KVAL* destination, SYSVAR*) {
    ++MakerCalls;
    k_set_object(new KNODE, destination);
}

TEST(Sysvar, TheTableHasSeventyRowsInOrder) {
    EXPECT_EQ(sysvar_count(), 70);
    EXPECT_STREQ(sysvar_table()[0].name, "object");
    EXPECT_STREQ(sysvar_table()[33].name, "white");
    EXPECT_STREQ(sysvar_table()[69].name, "selected");
    EXPECT_EQ(sysvar_table()[70].name, nullptr);
    // Row 70 is the ending row, so a reference to it (141) gives null.
    EXPECT_EQ(sysvar_of_ref((70u << 1) | 1u), nullptr);
    EXPECT_EQ(sysvar_of_ref(sysvar_ref(&sysvar_table()[56])), &sysvar_table()[56]);
}

TEST(Sysvar, LooksUpNamesAndSubscripts) {
    SYSVAR* fonts = sysvar_lookup("@fontlist[3]", 0);
    ASSERT_NE(fonts, nullptr);
    // The lookup writes the subscript into the row; sysvar_index counts from 0, so [3] becomes 2.
    EXPECT_EQ(fonts->current, 3);
    EXPECT_EQ(sysvar_index(fonts), 2);
    EXPECT_EQ(sysvar_lookup("@nothing", 0), nullptr);
    EXPECT_EQ(ErrorOf([] { sysvar_lookup("white", 0); }), "Bad sysvar name 'white'!!");
    SYSVAR* nine = sysvar_lookup("@fontlist[9]", 0);
    KVAL value;
    k_set_null(&value);
    // A subscript that is too large passes the lookup; setting the value then returns 0 and leaves
    // a reason instead of raising an error.
    EXPECT_EQ(k_set_sysvar(&value, nine), 0);
    EXPECT_EQ(k_soft_reason_text(), "Subscript for @variable out of range");
}

TEST(Sysvar, AMadeObjectIsAConstantThatKeepsItsName) {
    // The colour is lent to this test and given back as it was, unmade.
    SYSVAR* white = sysvar_lookup("@white", 0);
    const SysvarMaker colour_maker = white->maker;
    // Drops a colour made earlier, so the next read has to call the new maker.
    sysvar_release_all();
    SetSysvarRoutines("white", nullptr, nullptr, MakeNode);
    MakerCalls = 0;
    KVAL first, second;
    get_sysvar_val("white", &first);
    get_sysvar_val("white", &second);
    EXPECT_EQ(MakerCalls, 1);
    ASSERT_EQ(first.kind, kObject);
    // Both reads give the same object, made by a single call.
    EXPECT_EQ(first.u.object, second.u.object);
    EXPECT_TRUE(first.u.object->Flags() & kObjSystemConstant);
    EXPECT_EQ(ObjectName(first.u.object, true), "@white");
    EXPECT_EQ(ObjectName(first.u.object, false), "");
    // Released before the old maker returns, or the test's node would remain as the colour.
    sysvar_release_all();
    SetSysvarRoutines("white", nullptr, nullptr, colour_maker);
}

TEST(Sysvar, ChoicesReadAsTextAndAcceptNamesNumbersAndPrefixes) {
    SYSVAR* colorspace = sysvar_lookup("@colorspace", 0);
    struct Case { KVAL value; int index; };
    // The prefix y is enough for yuv and nt for choice 5, but h gives -1 even though hsl begins
    // with it. Numbers are accepted if a choice has them, so 4 passes and 9 does not.
    const Case cases[] = {{KVAL("hsl"), 3}, {KVAL("h"), -1}, {KVAL("y"), 4}, {KVAL(4), 4}, {KVAL(9), -1},
                          {KVAL("nt"), 5}};
    for (const auto& c : cases)
        EXPECT_EQ(sysvar_choice_index(colorspace, const_cast<KVAL*>(&c.value)), c.index) << k_text(&c.value);
    KVAL yuv(4);
    EXPECT_EQ(k_set_sysvar(&yuv, colorspace), 1);
    KVAL read;
    k_get_sysvar(colorspace, &read);
    // Set by number, the variable still reads back as the choice's name.
    EXPECT_STREQ(k_string(&read), "yuv");
}

TEST(Sysvar, TheObjectVariableChecksNothingAndHoldsItsValue) {
    KPTR<KNODE> node(new KNODE);
    EXPECT_EQ(set_sysvar_val("object", 0, node.get()), 1);
    EXPECT_EQ(get_sysvar_data("object"), node.get());
    EXPECT_EQ(ErrorOf([] { set_sysvar_val("nonesuch", 0, nullptr); }),
              "set_sysvar_val(): undefined system variable 'nonesuch'");
    // Clears the variable, so it does not keep the node after the test.
    set_sysvar_val("object", 0, nullptr);
}

TEST(Sysvar, ARowWithAClassTagRefusesAnotherClass) {
    KPTR<KNODE> node(new KNODE);
    KVAL value(node.get());
    // A plain KNODE lacks the class this row asks for, so setting it returns 0.
    EXPECT_EQ(k_set_sysvar(&value, sysvar_lookup("@preference", 0)), 0);
}

TEST(Sysvar, StartupSortsTheRowsAndNamesTheUnprovided) {
    sysvar_startup();
    const SYSVAR* const* sorted = sysvar_sorted();
    EXPECT_STREQ(sorted[0]->name, "black");
    // The sorted pointers end with a null and must cover all 70 rows; the table itself keeps its
    // own order, starting with object.
    int count = 0;
    for (const SYSVAR* const* at = sorted; *at; ++at)
        ++count;
    EXPECT_EQ(count, 70);
}

}  // namespace
}  // namespace fw::titler
