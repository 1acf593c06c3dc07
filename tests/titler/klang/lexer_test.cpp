/*
 * Checks how script text is cut into KVAL tokens, each with a kind code, a position counted from 1
 * and a value. Tokens runs a Lexer over a text until its end, and Describe turns each result into
 * a plain Token that the tables can list and compare. Lexical errors arrive as tokens with a
 * message, not as exceptions. The last tests call the number scanners directly and step the lexer
 * back by one token.
 */
#include "titler/klang/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fw::titler {
namespace {

// A token as the tests compare it: code, position and value as text.
struct Token {
    int code;
    std::int32_t position;
    std::string value;
    // Lets EXPECT_EQ compare whole vectors of tokens at once.
    bool operator==(const Token&) const = default;
};

// GoogleTest uses this to print tokens when a comparison fails. It is found through the namespace
// of Token, so it has to stay beside that type.
std::ostream& operator<<(std::ostream& out, const Token& token) {
    return out << "{" << token.code << " @" << token.position << " '" << token.value << "'}";
}

// Reads the union member that belongs to the token's kind; operators, brackets and line ends keep
// an empty value. Quoted strings get the prefix q:, because a name and a string share one kind and
// differ only in the mark.
Token Describe(const KVAL& token) {
    Token t{token.kind, token.position, ""};
    switch (token.kind) {
    case kTokInt: t.value = std::to_string(token.u.i); break;
    case kTokReal: t.value = std::to_string(token.u.d); break;
    case kTokString: t.value = std::string(token.marks & kMarkQuoted ? "q:" : "") + k_string_data(&token); break;
    case kTokError: t.value = token.u.text; break;
    default: break;
    }
    return t;
}

// Every token of `text` up to the end of text (not included).
std::vector<Token> Tokens(const std::string& text, bool blanks = false) {
    std::vector<Token> tokens;
    Lexer lexer(text.c_str());
    KVAL token;
    // The limit ends the loop if the lexer stops advancing, so that such a mistake fails the
    // comparison instead of hanging the test.
    for (int guard = 0; guard < 100; ++guard) {
        lexer.Next(&token, blanks);
        if (token.kind == kTokEndOfText)
            break;
        // The same KVAL is filled again by the next call, so its text is copied out here.
        tokens.push_back(Describe(token));
    }
    return tokens;
}

// Numbers follow narrow rules: an exponent needs a sign, so 1e+5 is a real but 1e5 is a name, and
// leading zeros do not mean octal. Characters in single quotes add up their codes: 'ab' gives 97 +
// 98 = 195.
TEST(Lexer, CutsNamesOperatorsAndNumbers) {
    struct Case {
        const char* text;
        std::vector<Token> tokens;
    };
    // A slash continues a plain name, so a/b is one token, while $a/$b and 3/4 are divisions. The
    // longest operator wins: <<= is one token of code 37. A backslash before a line end joins the
    // two halves of a name, yet the skipped characters still count, which puts the second "move"
    // at 8. A carriage return with its newline makes one line end.
    const Case cases[] = {
        {"$x+1", {{3, 1, "$x"}, {18, 3, ""}, {1, 4, "1"}}},
        {"a+1", {{3, 1, "a"}, {18, 2, ""}, {1, 3, "1"}}},
        {"a/b", {{3, 1, "a/b"}}},
        {"$a/$b", {{3, 1, "$a"}, {21, 3, ""}, {3, 4, "$b"}}},
        {"3/4", {{1, 1, "3"}, {21, 2, ""}, {1, 3, "4"}}},
        {"/abc", {{3, 1, "/abc"}}},
        {"%=", {{35, 1, ""}}},
        {"a %%= b", {{3, 1, "a"}, {38, 3, ""}, {3, 7, "b"}}},
        {"x<<=2>>1", {{3, 1, "x"}, {37, 2, ""}, {1, 5, "2"}, {23, 6, ""}, {1, 8, "1"}}},
        {"!a!=b&&c||d|=e", {{10, 1, ""}, {3, 2, "a"}, {13, 3, ""}, {3, 5, "b"}, {29, 6, ""}, {3, 8, "c"},
                            {30, 9, ""}, {3, 11, "d"}, {40, 12, ""}, {3, 14, "e"}}},
        {"(a[1]):~", {{55, 1, ""}, {3, 2, "a"}, {57, 3, ""}, {1, 4, "1"}, {58, 5, ""}, {56, 6, ""}, {8, 7, ""},
                      {11, 8, ""}}},
        {"\"\"\"\"", {{3, 1, "q:\""}}},
        {"\"a\\b\"", {{3, 1, "q:a\\b"}}},
        {"'ab' ''''", {{1, 1, "195"}, {1, 6, "39"}}},
        {"'\xe9'", {{1, 1, "-23"}}},
        {"007 0x1F 0X1f", {{1, 1, "7"}, {1, 5, "31"}, {1, 10, "31"}}},
        {"2147483647", {{1, 1, "2147483647"}}},
        {".5 5. 1e+5 2E-3", {{2, 1, "0.500000"}, {2, 4, "5.000000"}, {2, 7, "100000.000000"}, {2, 12, "0.002000"}}},
        {"1e5 3rd 12:30 10:30:00 c:\\x .abc ..", {{3, 1, "1e5"}, {3, 5, "3rd"}, {3, 9, "12:30"}, {3, 15, "10:30:00"},
                                                  {3, 24, "c:\\x"}, {3, 29, ".abc"}, {3, 34, ".."}}},
        {"$1 $12 @fps", {{3, 1, "$1"}, {3, 4, "$12"}, {3, 8, "@fps"}}},
        {"mo\\\nve mo\\\r\nve", {{3, 1, "move"}, {3, 8, "move"}}},
        {"a;b\r\nc\rd", {{3, 1, "a"}, {52, 2, ""}, {3, 3, "b"}, {52, 4, ""}, {3, 6, "c"}, {52, 7, ""}, {3, 8, "d"}}},
        {"a # note\nb", {{3, 1, "a"}, {52, 10, ""}, {3, 10, "b"}}},
        {"a /* x\n y */ b", {{3, 1, "a"}, {3, 14, "b"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Tokens(c.text), c.tokens);
    }
}

TEST(Lexer, ReportsErrorsAtTheirPositions) {
    struct Case {
        const char* text;
        Token error;
    };
    // The position depends on the error. An unclosed quote is reported where its text ran out: 7
    // is the newline after "abc. An unexpected character is reported one past itself, so the ? at
    // 3 gives 4. The other errors point at the start of their token.
    const Case cases[] = {
        {"x \"abc\ny", {255, 7, "missing end quote"}},
        {"\"abc", {255, 5, "missing end quote"}},
        {"'ab", {255, 4, "missing single quote"}},
        {"$123", {255, 1, "illegal variable name"}},
        {"a $1a", {255, 3, "illegal variable name"}},
        {"$a.b", {255, 1, "illegal variable name"}},
        {"a ? b", {255, 4, "unexpected character"}},
        {". x", {255, 1, "decimal point on its own"}},
        {"a /* b", {255, 3, "comment not ended"}},
        {"99999999999", {255, 1, "integer out of range"}},
        {"x 2147483648", {255, 3, "integer out of range"}},
        {"0xFFFFFFFFF", {255, 1, "integer out of range"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto tokens = Tokens(c.text);
        ASSERT_FALSE(tokens.empty());
        // Valid tokens may come before the error, as the x does in the first case, so the list is
        // searched instead of compared whole.
        bool found = false;
        for (const auto& t : tokens)
            found = found || t == c.error;
        EXPECT_TRUE(found) << ::testing::PrintToString(tokens);
    }
}

TEST(Lexer, KeepsLongStringsWhole) {
    // Long enough to expose a token buffer of small fixed size, which would cut the string.
    const std::string long_text(5000, 'x');
    const auto tokens = Tokens("\"" + long_text + "\"");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].value, "q:" + long_text);
}

TEST(Lexer, MakesBlankTokensInBlankMode) {
    EXPECT_EQ(Tokens("a  b", true), (std::vector<Token>{{3, 1, "a"}, {50, 2, ""}, {3, 4, "b"}}));
    // The blanks and the comment between them merge into one blank token, placed at the first
    // blank.
    EXPECT_EQ(Tokens("a /* c */ b", true), (std::vector<Token>{{3, 1, "a"}, {50, 2, ""}, {3, 11, "b"}}));
    // A slash continues a plain name, so a comment right after one is part of it.
    EXPECT_EQ(Tokens("a/* c", true)[0], (Token{3, 1, "a/"}));
    EXPECT_EQ(Tokens("a  b"), (std::vector<Token>{{3, 1, "a"}, {3, 4, "b"}}));
}

TEST(Lexer, ScansNumbersAlone) {
    std::int32_t value = 0;
    const char* text = "-012";
    // The scanner returns the place just after the last digit, or null when no number starts
    // there.
    EXPECT_EQ(k_scan_integer(text, &value), text + 4);
    EXPECT_EQ(value, -12);
    // The sign has to be known when the range is checked: 2147483648 alone is too large, but its
    // negative is exactly INT32_MIN.
    text = "-2147483648";
    EXPECT_EQ(k_scan_integer(text, &value), text + 11);
    EXPECT_EQ(value, INT32_MIN);
    bool out_of_range = false;
    // A number that is too large is still scanned to its end; only the flag tells it from a valid
    // one.
    EXPECT_NE(k_scan_integer("4294967296", &value, &out_of_range), nullptr);
    EXPECT_TRUE(out_of_range);
    EXPECT_EQ(k_scan_integer("abc", &value), nullptr);

    KVAL token;
    text = "-0x1F";
    EXPECT_EQ(k_scan_number(text, text, &token), text + 5);
    EXPECT_EQ(token.u.i, -31);
    text = "1e5";
    EXPECT_EQ(k_scan_number(text, text, nullptr), nullptr);
    // Null text yields null and a token of kind 0, so a caller does not see a stale token.
    EXPECT_EQ(k_next_token(nullptr, nullptr, false, &token), nullptr);
    EXPECT_EQ(token.kind, 0);
}

TEST(Lexer, StepsBackOverTheLastToken) {
    // The second argument is the position given to the first character, so b, two characters on,
    // is at 12.
    Lexer lexer("a b", 10);
    KVAL token;
    lexer.Next(&token);
    lexer.Next(&token);
    EXPECT_EQ(token.position, 12);
    lexer.Unread();
    lexer.Next(&token);
    EXPECT_EQ(std::string(k_string_data(&token)), "b");
}

}  // namespace
}  // namespace fw::titler
