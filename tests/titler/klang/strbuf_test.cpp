/*
 * Checks a UTF-16 string class: how its buffer grows, when the shared empty buffer is used, how
 * 8-bit text is converted, and how it cuts and searches.
 */
#include "titler/klang/strbuf.h"

#include <gtest/gtest.h>

namespace fw::titler {
namespace {

TEST(Strbuf, GrowsToExactlyTheNeededSize) {
    STRBUF a(u"x");
    a += STRBUF(u"y");
    // Capacity counts characters without the terminator: 1 + 1 = 2, then 2 + 3 = 5.
    EXPECT_EQ(a.Capacity(), 2);
    EXPECT_EQ(a.View(), u"xy");
    a.Append(u"zzz", 3);
    EXPECT_EQ(a.Capacity(), 5);
    EXPECT_EQ(a.Data()[a.Length()], 0);
    const STRBUF joined = a + u"!";
    EXPECT_EQ(joined.Capacity(), 6);
    EXPECT_EQ(joined.View(), u"xyzzz!");
}

TEST(Strbuf, EmptyStringsShareOneBuffer) {
    STRBUF empty;
    // Three ways to become empty: assigning empty text, a repeat count of 0, and Empty().
    empty = "";
    EXPECT_TRUE(empty.UsesSharedEmpty());
    STRBUF none(u'q', 0);
    EXPECT_TRUE(none.UsesSharedEmpty());
    STRBUF text(u"abc");
    text.Empty();
    EXPECT_TRUE(text.UsesSharedEmpty());
}

TEST(Strbuf, ConvertsStoredEightBitText) {
    EXPECT_EQ(STRBUF("caf\xC3\xA9").View(), u"caf\u00e9");  // UTF-8
    // A lone E9 byte is not valid UTF-8, so the text is read as Windows-1252 instead.
    EXPECT_EQ(STRBUF("caf\xE9").View(), u"caf\u00e9");      // Windows-1252
    EXPECT_EQ(STRBUF("abcdef", 3).View(), u"abc");
}

TEST(Strbuf, BuffersSpansAndSearches) {
    STRBUF text(u"abc");
    EXPECT_EQ(text.Left(10).View(), u"abc");
    EXPECT_EQ(text.Left(2).View(), u"ab");
    STRBUF room;
    char16_t* buffer = room.GetBuffer(5);
    buffer[0] = u'h';
    buffer[1] = u'i';
    buffer[2] = 0;
    // With -1 the length is found from the terminator written above; the capacity stays 5.
    room.ReleaseBuffer(-1);
    EXPECT_EQ(room.Length(), 2);
    EXPECT_EQ(room.Capacity(), 5);
    // Two characters from index 1 plus room for three more give length 5.
    const STRBUF span = text.Span(1, 2, 3);
    EXPECT_EQ(span.Length(), 5);
    EXPECT_EQ(span.Capacity(), 5);
    EXPECT_EQ(span[0], u'b');
    EXPECT_EQ(text.Find(u'c'), 2);
    EXPECT_EQ(text.FindOneOf(u"xyb"), 1);
    EXPECT_EQ(text.Find(u'z'), -1);
    text.Reverse();
    EXPECT_EQ(text.View(), u"cba");
    EXPECT_LT(STRBUF(u"ABC").Compare(u"abc"), 0);
    EXPECT_EQ(STRBUF(u"ABC").CompareNoCase(u"abc"), 0);
    EXPECT_EQ(STRBUF::SafeLength(nullptr), 0);
}

}  // namespace
}  // namespace fw::titler
