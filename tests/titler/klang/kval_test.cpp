/*
 * Exercises the tagged value KVAL: where its text is stored, how it converts and compares, who
 * owns the object it holds, and how it is archived and kept in growable arrays. The tests build
 * local values, pass them to the k_ functions and check the outcome, looking straight at flags,
 * kind and pointers where ownership or storage is the point. Refused operations throw, and ErrorOf
 * hands back the message for comparison.
 */
#include "titler/klang/kval.h"

#include <gtest/gtest.h>

#include <sstream>

#include "k_test_support.h"
#include "platform/archive/archive.h"
#include "platform/system/file.h"
#include "titler/klang/kobj.h"

namespace fw::titler {
namespace {

using testing::ErrorOf;

// Seven characters and their terminator take 8 bytes and still fit inline. The eighth character
// makes it 9 bytes, so that text moves to the heap and the value owns it.
TEST(KVal, ShortTextsLieInlineAndLongerOnesOnTheHeap) {
    KVAL seven, eight;
    k_set_string("abcdefg", &seven);
    k_set_string("abcdefgh", &eight);
    EXPECT_TRUE(seven.flags & kValInline);
    EXPECT_FALSE(seven.flags & kValOwned);
    EXPECT_TRUE(eight.flags & kValOwned);
    EXPECT_STREQ(k_string(&seven), "abcdefg");
    EXPECT_STREQ(k_string(&eight), "abcdefgh");
}

TEST(KVal, StoringItsOwnTextKeepsTheValue) {
    KVAL value("a longer text on the heap");
    const char* data = k_string_data(&value);
    // The source is the value's own buffer, so releasing the old text before copying would read
    // freed memory. The unchanged address shows that the buffer is kept.
    k_set_string(data, &value);
    EXPECT_EQ(k_string_data(&value), data);
    EXPECT_STREQ(k_string(&value), "a longer text on the heap");
}

TEST(KVal, ReadsIntegersAndNumbers) {
    struct Case { KVAL value; std::int32_t expected; };
    // Reals lose their fraction toward zero, so -2.9 gives -2 and not -3. A one-character text
    // gives its code, and the marker kNoInt passes through as itself.
    const Case cases[] = {{KVAL(2.9), 2}, {KVAL(-2.9), -2}, {KVAL("A"), 65}, {KVAL(kNoInt), kNoInt}};
    for (const auto& c : cases)
        EXPECT_EQ(k_int(&c.value), c.expected);
    KVAL two_chars("AB");
    EXPECT_EQ(ErrorOf([&] { k_int(&two_chars); }), "Number required");
    KVAL seven("7");
    EXPECT_EQ(k_number(&seven), 55.0);  // the character code, never a parsed number
    // The byte 0xE9 is 233 unsigned; as a signed byte it is 233 - 256 = -23.
    KVAL high("\xE9");
    EXPECT_EQ(k_int(&high), -23);  // characters are signed bytes
}

TEST(KVal, ComparesRealsWithinEpsilonAndIntegersWithoutOverflow) {
    KVAL a(1.0), b(1.0 + 1e-17);
    EXPECT_EQ(k_compare(&a, &b), 0);
    KVAL c(1.0), d(1.001);
    EXPECT_EQ(k_compare(&c, &d), -1);
    // A 32-bit difference would overflow and give the wrong sign.
    KVAL low(INT32_MIN + 1), high(INT32_MAX);
    // INT32_MAX - (INT32_MIN + 1) is 4294967294, which wraps to -2 in 32 bits and would order the
    // pair backwards.
    EXPECT_EQ(k_compare(&low, &high), -1);
    EXPECT_EQ(k_compare(&high, &low), 1);
}

TEST(KVal, ComparesAnIntegerWithACharacterByItsCode) {
    KVAL one(1), text_one("1");
    EXPECT_NE(k_compare(&one, &text_one), 0);
    KVAL forty_nine(49), text_one_again("1");
    EXPECT_EQ(k_compare(&forty_nine, &text_one_again), 0);
    // Compared character by character, file10 would come first because '1' sorts before '2'. As
    // numbers, 2 is below 10.
    KVAL file2("file2"), file10("file10");
    EXPECT_LT(k_compare(&file2, &file10), 0);  // runs of digits by value
}

TEST(KVal, CopyCountsAnObjectAndBorrowDoesNot) {
    KPTR<KOBJ> object(new KOBJ);
    ASSERT_EQ(object->RefCount(), 1);
    {
        KVAL copy;
        KVAL source(object.get());
        EXPECT_EQ(object->RefCount(), 2);
        k_copy_val(&source, &copy);
        EXPECT_EQ(object->RefCount(), 3);
        KVAL borrowed;
        // The borrowed value adds no reference, so it must not release one either. At the end of
        // the block source and copy give back their two, and the count falls from 3 to the 1 held
        // by the KPTR.
        k_borrow_val(&source, &borrowed);
        EXPECT_EQ(object->RefCount(), 3);
        EXPECT_TRUE(borrowed.flags & kValBorrowed);
        EXPECT_FALSE(borrowed.flags & kValOwned);
        EXPECT_EQ(ErrorOf([&] { k_take_val(&borrowed, &borrowed); }), "oops!!");
    }
    EXPECT_EQ(object->RefCount(), 1);
}

TEST(KVal, CoercesAndChoosesTheArithmeticKind) {
    KVAL null;
    k_set_null(&null);
    // Null is accepted where an object is wanted and stays null, whereas the integer below is
    // refused.
    k_coerce(&null, kObject);
    EXPECT_TRUE(null.IsNull());
    KVAL five(5);
    EXPECT_EQ(ErrorOf([&] { k_coerce(&five, kObject); }), "expected an object");
    KVAL number(12);
    k_coerce(&number, kString);
    EXPECT_STREQ(k_string(&number), "12");
    KVAL a("a"), one(1);
    EXPECT_EQ(k_arith_kind(&a, &one, false), kString);  // character arithmetic
    KVAL x("ab"), y("cd");
    EXPECT_EQ(ErrorOf([&] { k_arith_kind(&x, &y, false); }), "Illegal arithmetic operation on non-integers");
}

TEST(KVal, ArchivesEachKindAndLeavesAnUnknownKindUndefined) {
    const std::string path = ::testing::TempDir() + "kval.bin";
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        KVAL values[] = {KVAL(-7), KVAL(2.5), KVAL("a longer text")};
        for (auto& value : values)
            value.Serialize(ar);
        // A kind byte with no data after it, read back as the fourth value. It must end up
        // undefined instead of being taken for one of the known kinds.
        ar << static_cast<BYTE>(9);
        // Closing flushes what the archive has buffered; the end of the block then closes the file
        // before it is opened for reading.
        ar.Close();
    }
    CFile file(path.c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    KVAL read[4];
    for (auto& value : read)
        value.Serialize(ar);
    EXPECT_EQ(k_int(&read[0]), -7);
    EXPECT_EQ(k_number(&read[1]), 2.5);
    EXPECT_STREQ(k_string(&read[2]), "a longer text");
    EXPECT_EQ(read[3].kind, kUndefined);
}

TEST(KVal, GrowsAndMovesValueArrays) {
    KVAL* array = nullptr;
    int count = 0;
    // Growing starts from a null array and updates both pointer and count. The array may move, so
    // pointers to its slots must be taken again after each call.
    k_grow_vals(&array, &count, 2);
    k_set_string("a longer first text", &array[0]);
    k_set_int(2, &array[1]);
    k_grow_vals(&array, &count, 5);
    EXPECT_EQ(count, 5);
    EXPECT_STREQ(k_string(&array[0]), "a longer first text");
    // Slot 1 has to reach slot 2 before slot 0 is written over it. The vacated slot 0 is left
    // undefined.
    k_move_vals(&array[0], &array[1], 2);  // overlapping: back to front
    EXPECT_EQ(array[0].kind, kUndefined);
    EXPECT_STREQ(k_string(&array[1]), "a longer first text");
    EXPECT_EQ(k_int(&array[2]), 2);
    k_delete_vals(array);
}

}  // namespace
}  // namespace fw::titler
