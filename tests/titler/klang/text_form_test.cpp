/*
 * Checks how values, long lines and objects are turned into script text. The cases cover number
 * spelling, line wrapping, quoting, settings and object names. Text under construction marks its
 * break points with kSepBlank, which wrapping or ShowSeparators later turns into plain blanks. The
 * last test needs a global variable to hold a node, and clears it again because global names
 * outlive a test.
 */
#include "titler/klang/text_form.h"

#include <gtest/gtest.h>

#include "k_test_support.h"
#include "titler/klang/knode.h"
#include "titler/klang/ksym.h"

namespace fw::titler {
namespace {

TEST(TextForm, FormatsRealsAsTheLanguageWritesThem) {
    struct Case { double value; const char* text; };
    // Whole numbers keep a trailing point, and a zero before the point is dropped, so 0.5 reads
    // ".5". Small values switch to exponent form, as 0.00005 does, but 0.000001 is written as
    // plain zero.
    const Case cases[] = {{0, "0."},        {1, "1."},       {1.5, "1.5"},    {12, "12."},
                          {0.5, ".5"},      {-0.5, "-.5"},   {0.05, ".05"},   {0.000001, "0."},
                          {10000000, "10000000."}, {12345678, "12345678."}, {0.00005, "5e-05"}, {-3.25, "-3.25"}};
    for (const auto& c : cases) {
        std::string text;
        FormatReal(text, c.value);
        EXPECT_EQ(text, c.text) << c.value;
    }
}

TEST(TextForm, WrapsAtBreakPointsWithAContinuation) {
    std::string text = std::string("abc") + kSepBlank + "defgh" + kSepBlank + "ijk";
    WrapText(text, 10);
    // The first ten characters, up to and including the second separator, fill the line; the
    // backslash, line end and tab then carry "ijk" over.
    EXPECT_EQ(text, "abc defgh \\\r\n\tijk");

    std::string unbroken(12, 'x');
    WrapText(unbroken, 10);
    // Without a break point the cut falls inside the word, after width + 1 characters, and no tab
    // follows it.
    EXPECT_EQ(unbroken, std::string(11, 'x') + "\\\r\n" + "x");

    // A break point at column 0 does not count.
    std::string leading = std::string(1, kSepBlank) + std::string(12, 'y');
    // The newline replaces the separator, so columns are counted afresh from the first y and the
    // cut again comes after eleven characters.
    leading[0] = '\n';
    WrapText(leading, 10);
    EXPECT_EQ(leading, "\nyyyyyyyyyyy\\\r\ny");

    std::string wide(200, 'z');
    for (std::size_t i = 10; i < wide.size(); i += 11)
        wide[i] = kSepBlank;
    WrapText(wide, 0);
    for (std::size_t start = 0, end; (end = wide.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 74u);  // 72 columns, the tab and the backslash
}

TEST(TextForm, QuotesAndSettings) {
    std::string text = "a\"b";
    QuoteText(text);
    EXPECT_EQ(text, "\"a\"\"b\"");
    std::string settings;
    AppendSetting(settings, "size", "3.", "3.");
    // A value equal to its default leaves the text untouched.
    EXPECT_EQ(settings, "");
    AppendSetting(settings, "name", "two words", "");
    EXPECT_EQ(settings, std::string("name=\"two words\"") + kSepBlank);
    ShowSeparators(settings);
    EXPECT_EQ(settings, "name=\"two words\" ");
}

TEST(TextForm, QuotesWhatWouldNotReadBackAsOneWord) {
    struct Case { const char* text; bool quoted; };
    // Plain whole numbers, paths and names stay bare, while an empty text or one such as "0x",
    // "+x" or "1.5" needs quotes.
    const Case cases[] = {{"", true},          {"square", false},   {"two words", true}, {"0x", true},
                          {"0", false},        {"/name", false},    {"+x", true},        {"3/4", true},
                          {"C:/dir", false},   {"1.5", true},       {"a.b", false},      {"$var", false}};
    for (const auto& c : cases)
        EXPECT_EQ(NeedsQuotes(c.text), c.quoted) << c.text;
}

TEST(TextForm, AnObjectIsNamedByTheVariableThatHoldsIt) {
    KSYM* symbol = k_make_symbol("$held", kSymGlobal);
    VAR* element = array_element(k_symbol_value(symbol), nullptr, 2);
    KPTR<KNODE> node(new KNODE);
    KVAL value(node.get());
    k_assign_variable(element, &value);
    // The name is found from the node alone, through the variable element that holds it, index
    // included.
    EXPECT_EQ(ObjectName(node.get(), false), "$held[2]");
    EXPECT_EQ(ObjectArgumentText(node.get(), false), "$held[2]");
    KPTR<KNODE> unnamed(new KNODE);
    EXPECT_EQ(ObjectName(unnamed.get(), true), "");
    EXPECT_EQ(ObjectText(nullptr), "");
    // The variable goes, so that the name is free for the next run.
    KVAL nothing;
    k_set_null(&nothing);
    k_assign_variable(element, &nothing);
    symbol->Detach();
}

}  // namespace
}  // namespace fw::titler
