/*
 * Checks symbols, the sorted lists that hold them and the variables they lead to. Symbols and
 * array elements are both nodes, so lists and arrays are walked through FirstChild and Next. A
 * global or program symbol has its own variable, while a local one has a slot number that needs a
 * running frame. The global list and the current compile frame outlast a test, so the tests detach
 * the globals they make with k_make_symbol and reset the frame.
 */
#include "titler/klang/ksym.h"

#include <gtest/gtest.h>

#include "k_test_support.h"
#include "titler/klang/compiler.h"
#include "titler/klang/program.h"

namespace fw::titler {
namespace {

using testing::ErrorOf;

// The cast is unchecked, so the list passed in must hold nothing but KSYM nodes.
std::vector<std::string> Names(KNODE* list) {
    std::vector<std::string> names;
    for (KNODE* at = list->FirstChild(); at; at = at->Next())
        names.push_back(static_cast<KSYM*>(at)->name);
    return names;
}

TEST(KSym, ListsStaySortedAndRefuseDuplicates) {
    KPTR<KNODE> list(new KNODE);
    for (const char* name : {"$b", "$a", "$c", "$\xE9"}) {
        auto* symbol = new KSYM;
        symbol->name = name;
        EXPECT_EQ(symlist_insert(symbol, list.get()), 1);
    }
    // Signed characters: those above 127 sort before all others.
    EXPECT_EQ(Names(list.get()), (std::vector<std::string>{"$\xE9", "$a", "$b", "$c"}));
    KPTR<KSYM> again(new KSYM);
    again->name = "$a";
    // A name already present gives 0 and leaves the list alone; again stays with its KPTR.
    EXPECT_EQ(symlist_insert(again.get(), list.get()), 0);
    EXPECT_EQ(symlist_find(list.get(), "$b")->name, "$b");
    EXPECT_EQ(symlist_find(list.get(), "$z"), nullptr);
    EXPECT_EQ(ErrorOf([&] { symlist_insert(again.get(), nullptr); }), "No list!!");
    list->DetachChildren();
}

TEST(KSym, GlobalSymbolsOwnAVariable) {
    KSYM* symbol = k_make_symbol("$ksym_global", kSymGlobal);
    ASSERT_NE(k_symbol_value(symbol), nullptr);
    EXPECT_EQ(k_find_symbol("$ksym_global"), symbol);
    EXPECT_EQ(symlist_lookup("$ksym_global", kSymGlobal), symbol);
    // Here a duplicate raises an error, unlike symlist_insert, which reports it by returning 0.
    EXPECT_EQ(ErrorOf([] { k_make_symbol("$ksym_global", kSymGlobal); }), "Duplicate symbol name inserted!!");
    EXPECT_EQ(ErrorOf([] { head_symlist(7); }), "Bad call to head_symlist()!!");
    // The name is free again for the next run.
    symbol->Detach();
}

TEST(KSym, NumberedArgumentsAndNewNames) {
    // No procedure is running: a numbered argument has no variable.
    EXPECT_EQ(ErrorOf([] { k_find_or_make_symbol("$12", kSymGlobal); }), "Missing parameter variable");
    // The leading digits decide: "$1x" is taken as argument 1 in spite of the letter.
    EXPECT_EQ(ErrorOf([] { k_find_or_make_symbol("$1x", kSymGlobal); }), "Missing parameter variable");
    // Number 0 and names of two characters are ordinary names.
    EXPECT_NE(dynamic_cast<KSYM*>(k_find_or_make_symbol("$0x", kSymGlobal)), nullptr);
    EXPECT_NE(dynamic_cast<KSYM*>(k_find_or_make_symbol("$1", kSymGlobal)), nullptr);
}

TEST(KSym, ALocalWithoutItsFrameIsMissing) {
    KPTR<PGM> program(new PGM);
    KPTR<CPLFRAME> frame(new CPLFRAME);
    frame->program = program.get();
    // Local and program symbols go to the program of the current compile frame, so the frame must
    // be set before they are made.
    k_set_current_compile_frame(frame.get());
    KSYM* local = k_make_symbol("$i", kSymLocal);
    KSYM* kept = k_make_symbol("$k", kSymProgram);
    // The frame is owned by this test, so the shared pointer is cleared before the frame goes.
    k_set_current_compile_frame(nullptr);
    // $i takes slot 0 and raises the count to 1; $k has a variable of its own and uses no slot.
    EXPECT_EQ(program->local_count, 1);
    EXPECT_EQ(local->local_slot, 0);
    EXPECT_NE(k_symbol_value(kept), nullptr);
    EXPECT_EQ(ErrorOf([&] { k_symbol_value(local); }), "Missing local variable $i");
}

TEST(KSym, ArrayElementsAreMadeInIndexOrder) {
    KPTR<VAR> array(new VAR);
    array_element(array.get(), nullptr, 3);
    array_element(array.get(), nullptr, 7);
    // Index 5 is asked for last but must be linked between 3 and 7. Asking again returns the same
    // element.
    VAR* five = array_element(array.get(), nullptr, 5);
    std::vector<int> indexes;
    for (KNODE* at = array->FirstChild(); at; at = at->Next())
        indexes.push_back(static_cast<VAR*>(at)->index);
    EXPECT_EQ(indexes, (std::vector<int>{3, 5, 7}));
    EXPECT_EQ(array_element(array.get(), nullptr, 5), five);
    // Finding does not create: index 6 was never made, so the result is null.
    EXPECT_EQ(find_array_element(array.get(), nullptr, 6), nullptr);
}

TEST(KSym, AnAssignedObjectPrintsByItsVariable) {
    KSYM* symbol = k_make_symbol("$ksym_array", kSymGlobal);
    VAR* element = array_element(k_symbol_value(symbol), nullptr, 2);
    KPTR<KNODE> node(new KNODE);
    KVAL value(node.get());
    k_assign_variable(element, &value);
    // The node records the address of the array element it was assigned to, not that of the whole
    // array.
    EXPECT_EQ(node->Holder(), reinterpret_cast<std::uintptr_t>(element));
    KVAL nothing;
    k_set_null(&nothing);
    // Makes the element let go of the node before the symbol is detached; the KPTR keeps the node
    // alive until the end.
    k_assign_variable(element, &nothing);
    symbol->Detach();
}

}  // namespace
}  // namespace fw::titler
