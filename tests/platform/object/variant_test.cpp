/*
 * Checks the variant type and the automation calls around it: conversion, comparison, arithmetic,
 * dates and counted strings. Most tests are tables whose rows run through one loop, with the row's
 * name or date traced on failure. Results are compared with the equality of COleVariant, which
 * demands the same type as well as the same value, so the tables also pin down the result type.
 * VarCmp is the looser comparison that works across types.
 */
#include "platform/object/variant.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

COleVariant Text(std::string_view text) {
    return COleVariant(text);
}

// The type check does not stop the test, so a wrong type is reported and the text is still read.
std::string TextOf(const VARIANT& v) {
    EXPECT_EQ(v.vt, VT_BSTR);
    return fw::BstrToUtf8(v.bstrVal);
}

// One row of the coercion table: the input, the wanted type, the expected result code, and the
// expected value.
struct Conversion {
    const char* name;
    COleVariant from;
    VARTYPE to;
    HRESULT result;
    COleVariant expected;  // compared when the conversion succeeds
};

TEST(Variant, CoercionTable) {
    // Rounding goes to the nearest whole number and a half goes to the even neighbour, so 2.5
    // gives 2 and 3.5 gives 4. Values outside the target's range are refused rather than cut: 256
    // for a byte, 40000 for a 16-bit integer whose limit is 32767. True is stored as -1, which
    // explains the number and the text it converts to.
    const Conversion table[] = {
        {"I4 to R8", COleVariant(LONG{-7}), VT_R8, S_OK, COleVariant(-7.0)},
        {"R8 rounds half to even (2.5)", COleVariant(2.5), VT_I4, S_OK, COleVariant(LONG{2})},
        {"R8 rounds half to even (3.5)", COleVariant(3.5), VT_I4, S_OK, COleVariant(LONG{4})},
        {"R8 rounds half to even (-2.5)", COleVariant(-2.5), VT_I4, S_OK, COleVariant(LONG{-2})},
        {"R4 to I2 rounds", COleVariant(1.6f), VT_I2, S_OK, COleVariant(SHORT{2})},
        {"I4 to UI1 in range", COleVariant(LONG{255}), VT_UI1, S_OK, COleVariant(BYTE{255})},
        {"I4 to UI1 out of range", COleVariant(LONG{256}), VT_UI1, DISP_E_OVERFLOW, {}},
        {"negative to UI4", COleVariant(LONG{-1}), VT_UI4, DISP_E_OVERFLOW, {}},
        {"R8 beyond I4", COleVariant(3e9), VT_I4, DISP_E_OVERFLOW, {}},
        {"R8 beyond R4", COleVariant(1e300), VT_R4, DISP_E_OVERFLOW, {}},
        {"UI8 max to R8", COleVariant(ULONGLONG{18446744073709551615ull}), VT_R8, S_OK,
         COleVariant(18446744073709551616.0)},
        {"I8 to I4 overflow", COleVariant(LONGLONG{-5000000000}), VT_I4, DISP_E_OVERFLOW, {}},
        {"bool true to I4", COleVariant(true), VT_I4, S_OK, COleVariant(LONG{-1})},
        {"zero to bool", COleVariant(0.0), VT_BOOL, S_OK, COleVariant(false)},
        {"fraction to bool", COleVariant(0.25), VT_BOOL, S_OK, COleVariant(true)},
        {"text to I4", Text(" 42 "), VT_I4, S_OK, COleVariant(LONG{42})},
        {"text to R8", Text("-1.25e2"), VT_R8, S_OK, COleVariant(-125.0)},
        {"text with fraction to I4 rounds", Text("2.5"), VT_I4, S_OK, COleVariant(LONG{2})},
        {"text word to bool", Text("True"), VT_BOOL, S_OK, COleVariant(true)},
        {"text word false to bool", Text("false"), VT_BOOL, S_OK, COleVariant(false)},
        {"text too big for I2", Text("40000"), VT_I2, DISP_E_OVERFLOW, {}},
        {"text not a number", Text("12abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"empty text", Text(""), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"hex text is not a number", Text("0x10"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"empty to I4", COleVariant(), VT_I4, S_OK, COleVariant(LONG{0})},
        {"empty to text", COleVariant(), VT_BSTR, S_OK, Text("")},
        {"I4 to text", COleVariant(LONG{-123}), VT_BSTR, S_OK, Text("-123")},
        {"UI4 max to text", COleVariant(ULONGLONG{4294967295u}), VT_BSTR, S_OK, Text("4294967295")},
        {"R8 to text", COleVariant(0.1), VT_BSTR, S_OK, Text("0.1")},
        {"R8 large to text", COleVariant(1e20), VT_BSTR, S_OK, Text("1E+20")},
        {"R4 to text keeps seven digits", COleVariant(0.1f), VT_BSTR, S_OK, Text("0.1")},
        {"bool to text", COleVariant(true), VT_BSTR, S_OK, Text("-1")},
        {"I4 to CY", COleVariant(LONG{3}), VT_CY, S_OK, {}},
        {"date to text", COleVariant(36526.5, VT_DATE), VT_BSTR, S_OK, Text("1/1/2000 12:00:00 PM")},
        {"date day only", COleVariant(2.0, VT_DATE), VT_BSTR, S_OK, Text("1/1/1900")},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        COleVariant out;
        EXPECT_EQ(VariantChangeType(&out, &row.from, 0, row.to), row.result);
        // Rows that succeed but leave the expected value empty, such as the one to currency, check
        // only the result code.
        if (row.result == S_OK && row.expected.vt != VT_EMPTY) {
            EXPECT_TRUE(out == row.expected) << out.vt;
        }
        // A refused conversion must leave the fresh output empty, with no partial value in it.
        if (FAILED(row.result)) {
            EXPECT_EQ(out.vt, VT_EMPTY);
        }
    }
}

TEST(Variant, NullAndObjectsDoNotConvertToNumbers) {
    VARIANT null_value;
    VariantInit(&null_value);
    null_value.vt = VT_NULL;
    COleVariant out;
    EXPECT_EQ(VariantChangeType(&out, &null_value, 0, VT_I4), DISP_E_TYPEMISMATCH);
    // An error code is not treated as a number, even though it is stored as an integer.
    COleVariant error_value(LONG{5}, VT_ERROR);
    EXPECT_EQ(VariantChangeType(&out, &error_value, 0, VT_R8), DISP_E_TYPEMISMATCH);
}

TEST(Variant, BooleanTextFollowsTheAlphaFlag) {
    COleVariant yes(true), out;
    // Without this flag the same value becomes "-1", as the coercion table shows.
    ASSERT_EQ(VariantChangeType(&out, &yes, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
    EXPECT_EQ(TextOf(out), "True");
}

TEST(Variant, InPlaceConversionKeepsTheValueWhenItFails) {
    COleVariant v(LONG{300});
    // Source and destination are the same variant, so the old value may be replaced only once the
    // conversion has succeeded. Here 300 does not fit in a byte, and both type and value must
    // stay.
    EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_UI1), DISP_E_OVERFLOW);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 300);
    v.ChangeType(VT_BSTR);
    EXPECT_EQ(TextOf(v), "300");
    // The member function reports failure by throwing, where the free function returns a code.
    EXPECT_THROW(v.ChangeType(VT_UI1), fw::VariantError);
}

TEST(Variant, CurrencyHoldsTenThousandths) {
    COleVariant v(1.23456), cy;
    ASSERT_EQ(VariantChangeType(&cy, &v, 0, VT_CY), S_OK);
    // Currency is an integer count of ten-thousandths: 1.23456 times 10000 is 12345.6, which
    // rounds to 12346 and reads back as 1.2346.
    EXPECT_EQ(cy.cyVal.int64, 12346);
    COleVariant text;
    ASSERT_EQ(VariantChangeType(&text, &cy, 0, VT_BSTR), S_OK);
    EXPECT_EQ(TextOf(text), "1.2346");
}

TEST(Variant, ComparesNumbersAcrossTypesAndStringsByContent) {
    struct Row {
        COleVariant left, right;
        HRESULT expected;
    };
    // Some pairs would go wrong under a careless common type. The largest unsigned 64-bit value
    // and -1 have the same bits, and 9007199254740993 turns into 9007199254740992 as a double. The
    // pair 1000 and "1" shows that a number ranks below a non-empty string: neither numeric nor
    // text order would put it first.
    const Row rows[] = {
        {COleVariant(LONG{2}), COleVariant(2.0), VARCMP_EQ},
        {COleVariant(BYTE{200}), COleVariant(SHORT{-1}), VARCMP_GT},
        {COleVariant(ULONGLONG{18446744073709551615ull}), COleVariant(LONGLONG{-1}), VARCMP_GT},
        {COleVariant(LONGLONG{9007199254740993}), COleVariant(LONGLONG{9007199254740992}), VARCMP_GT},
        {COleVariant(1.5f), COleVariant(1.25), VARCMP_GT},
        {COleVariant(true), COleVariant(LONG{-1}), VARCMP_EQ},
        {COleVariant(), COleVariant(LONG{0}), VARCMP_EQ},
        {Text("abc"), Text("abd"), VARCMP_LT},
        {Text("abc"), Text("ab"), VARCMP_GT},
        {COleVariant(LONG{1000}), Text("1"), VARCMP_LT},
        {Text(""), COleVariant(), VARCMP_EQ},
    };
    for (const auto& row : rows)
        EXPECT_EQ(VarCmp(&row.left, &row.right, LOCALE_USER_DEFAULT, 0), row.expected);

    const COleVariant upper = Text("ABC"), lower = Text("abc");
    // By default "ABC" sorts before "abc", in line with the character codes 0x41 and 0x61; the
    // flag makes them equal.
    EXPECT_EQ(VarCmp(&upper, &lower, LOCALE_USER_DEFAULT, 0), VARCMP_LT);
    EXPECT_EQ(VarCmp(&upper, &lower, LOCALE_USER_DEFAULT, NORM_IGNORECASE), VARCMP_EQ);
    VARIANT null_value;
    VariantInit(&null_value);
    null_value.vt = VT_NULL;
    // Null has no order against other values, so the comparison returns a code of its own.
    EXPECT_EQ(VarCmp(&null_value, &lower, LOCALE_USER_DEFAULT, 0), VARCMP_NULL);
}

TEST(Variant, ArithmeticChoosesTheResultType) {
    struct Row {
        const char* name;
        // A pointer to the operation lets one loop run addition, subtraction, multiplication and
        // division.
        HRESULT (*op)(const VARIANT*, const VARIANT*, VARIANT*);
        COleVariant left, right;
        COleVariant expected;
    };
    // Integer results move to a wider type when they do not fit: 200 + 100 exceeds a byte and
    // becomes I2, 30000 + 30000 exceeds I2 and becomes I4, and 100000 * 100000 exceeds I4 and
    // becomes I8. A float paired with I2 stays R4 but with I4 becomes R8, since a float cannot
    // hold every 32-bit integer exactly. Division of integers gives R8, so 7 / 2 keeps its half.
    const Row rows[] = {
        {"I4 - I4", VarSub, COleVariant(LONG{10}), COleVariant(LONG{4}), COleVariant(LONG{6})},
        {"I2 + I2 widens on overflow", VarAdd, COleVariant(SHORT{30000}), COleVariant(SHORT{30000}),
         COleVariant(LONG{60000})},
        {"I4 * I4 widens to I8", VarMul, COleVariant(LONG{100000}), COleVariant(LONG{100000}),
         COleVariant(LONGLONG{10000000000})},
        {"I4 * R4 is R8", VarMul, COleVariant(LONG{3}), COleVariant(0.5f), COleVariant(1.5)},
        {"I2 * R4 is R4", VarMul, COleVariant(SHORT{3}), COleVariant(0.5f), COleVariant(1.5f)},
        {"R4 + R4 is R4", VarAdd, COleVariant(0.25f), COleVariant(0.5f), COleVariant(0.75f)},
        {"R8 + I4", VarAdd, COleVariant(0.5), COleVariant(LONG{2}), COleVariant(2.5)},
        {"I4 / I4 is R8", VarDiv, COleVariant(LONG{7}), COleVariant(LONG{2}), COleVariant(3.5)},
        {"text + text joins", VarAdd, Text("ab"), Text("cd"), Text("abcd")},
        {"text * number is R8", VarMul, Text("1.5"), COleVariant(LONG{2}), COleVariant(3.0)},
        {"UI1 + UI1 widens to I2", VarAdd, COleVariant(BYTE{200}), COleVariant(BYTE{100}),
         COleVariant(SHORT{300})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        COleVariant result;
        ASSERT_EQ(row.op(&row.left, &row.right, &result), S_OK);
        // Equality includes the type, so a correct number in the wrong type fails here too.
        EXPECT_TRUE(result == row.expected) << "type " << result.vt;
    }
    COleVariant result;
    const COleVariant one(LONG{1}), zero(LONG{0});
    EXPECT_EQ(VarDiv(&one, &zero, &result), DISP_E_DIVBYZERO);
    COleVariant negated;
    ASSERT_EQ(VarNeg(&one, &negated), S_OK);
    EXPECT_TRUE(negated == COleVariant(LONG{-1}));
}

// The interpolation that eased effect parameters use: to - from, times a float ratio, plus from,
// back in the type of from.
TEST(Variant, InterpolationThroughArithmeticMatchesAWorkedValue) {
    const COleVariant from(LONG{10}), to(LONG{20});
    const COleVariant ratio(0.35f);
    COleVariant difference, scaled, sum;
    ASSERT_EQ(VarSub(&to, &from, &difference), S_OK);
    ASSERT_EQ(VarMul(&difference, &ratio, &scaled), S_OK);
    // The type matters to the final answer. As R4 the product would round to exactly 3.5, the sum
    // would be 13.5, and rounding half to even would give 14 instead of 13.
    EXPECT_EQ(scaled.vt, VT_R8);
    ASSERT_EQ(VarAdd(&scaled, &from, &sum), S_OK);
    ASSERT_EQ(VariantChangeType(&sum, &sum, 0, VT_I4), S_OK);
    // 0.35f is 0.3499999940395355; 10 * that + 10 = 13.4999999..., which rounds to 13.
    EXPECT_EQ(sum.lVal, 13);
}

TEST(Variant, AutomationDatesCountDaysFromTheEndOf1899) {
    struct Row {
        SYSTEMTIME time;
        DATE date;
    };
    // Day 0 is 30 December 1899, and the fraction is the time of day. Before that day the fraction
    // still counts forward from midnight: -1.25 is day -1 plus a quarter day, 29 December at
    // 06:00. In the initializers the third number is the day of the week, with Sunday as 0, and
    // the fourth is the day of the month.
    const Row rows[] = {
        {{1899, 12, 6, 30, 0, 0, 0, 0}, 0.0},    {{1900, 1, 1, 1, 0, 0, 0, 0}, 2.0},
        {{2000, 1, 6, 1, 12, 0, 0, 0}, 36526.5}, {{2000, 2, 2, 29, 6, 0, 0, 0}, 36585.25},
        {{1899, 12, 5, 29, 6, 0, 0, 0}, -1.25},  {{9999, 12, 5, 31, 0, 0, 0, 0}, 2958465.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.date);
        // No row expects -99, so a call that leaves the output untouched is caught.
        DATE date = -99;
        ASSERT_TRUE(SystemTimeToVariantTime(&row.time, &date));
        EXPECT_DOUBLE_EQ(date, row.date);
        SYSTEMTIME back{};
        ASSERT_TRUE(VariantTimeToSystemTime(row.date, &back));
        EXPECT_EQ(back.wYear, row.time.wYear);
        EXPECT_EQ(back.wMonth, row.time.wMonth);
        EXPECT_EQ(back.wDay, row.time.wDay);
        EXPECT_EQ(back.wDayOfWeek, row.time.wDayOfWeek);
        EXPECT_EQ(back.wHour, row.time.wHour);
    }
    DATE date;
    // The refused times are 29 February in a common year, month 13, the year 99, and hour 24.
    for (SYSTEMTIME bad : {SYSTEMTIME{2001, 2, 0, 29, 0, 0, 0, 0}, SYSTEMTIME{2001, 13, 0, 1, 0, 0, 0, 0},
                           SYSTEMTIME{99, 1, 0, 1, 0, 0, 0, 0}, SYSTEMTIME{2001, 1, 0, 1, 24, 0, 0, 0}})
        EXPECT_FALSE(SystemTimeToVariantTime(&bad, &date));
    SYSTEMTIME time;
    // The last accepted table date is 2958465, the end of the year 9999; 3000000 lies beyond it.
    EXPECT_FALSE(VariantTimeToSystemTime(3e6, &time));
    // 23:59:59.6 rounds into the next day.
    ASSERT_TRUE(VariantTimeToSystemTime(1.0 - 0.4 / 86400.0, &time));
    // The input falls on day 0, the 30th, so rounding up gives midnight on the 31st.
    EXPECT_EQ(time.wDay, 31);
    EXPECT_EQ(time.wHour, 0);
}

TEST(Variant, BstrKnowsItsLengthAndAllowsNulls) {
    // The length is passed explicitly because the text contains a zero character, which must count
    // as content. A terminator still follows the counted characters, at index 3.
    BSTR text = SysAllocStringLen(u"a\0b", 3);
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(SysStringByteLen(text), 6u);
    EXPECT_EQ(text[3], u'\0');
    SysFreeString(text);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    // The byte form allows odd lengths, which a count of 16-bit characters could not express.
    BSTR bytes = SysAllocStringByteLen("xyz", 3);
    EXPECT_EQ(SysStringByteLen(bytes), 3u);
    SysFreeString(bytes);

    // Attach lets the test build a string variant whose pointer is null; it must equal an empty
    // string.
    const COleVariant null_string = [] {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = nullptr;
        COleVariant held;
        held.Attach(v);
        return held;
    }();
    EXPECT_TRUE(null_string == Text(""));
}

TEST(Variant, CopiesOwnTheirStringsAndCompareByValue) {
    COleVariant a = Text("h\xC3\xA9llo");
    COleVariant b = a;
    // Different pointers show that the copy owns its own string, so freeing one leaves the other
    // intact.
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_TRUE(a == b);
    // The accented letter takes two bytes in UTF-8 but one UTF-16 unit, so six bytes become five
    // characters.
    EXPECT_EQ(SysStringLen(a.bstrVal), 5u);
    EXPECT_FALSE(COleVariant(LONG{1}) == COleVariant(SHORT{1}));
    COleVariant moved = std::move(a);
    // Moving hands the string over and leaves the source empty, so it is not freed twice.
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_TRUE(moved == b);
}

}  // namespace
