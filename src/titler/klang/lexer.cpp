/*
 * Turns command text into tokens, one per call, each written into a KVAL whose kind holds a token
 * code or an ordinary value kind. NextToken clears the token, passes over continuations, blanks
 * and comments, then picks a scanner by the first character. Each scanner returns the place where
 * the next call resumes, so the caller feeds that pointer back in. Mistakes in the text become
 * kTokError tokens with a message and a position. ScanNumber may decline with nullptr, in which
 * case the same characters are read again as a name.
 */
#include "titler/klang/lexer.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <string>

namespace fw::titler {
namespace {

constexpr const char* kMissingEndQuote = "missing end quote";
constexpr const char* kMissingSingleQuote = "missing single quote";
constexpr const char* kIllegalVariableName = "illegal variable name";
constexpr const char* kUnexpectedCharacter = "unexpected character";
constexpr const char* kLonePoint = "decimal point on its own";
constexpr const char* kCommentNotEnded = "comment not ended";
constexpr const char* kIntegerOutOfRange = "integer out of range";

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Bytes from 0x80 up count as letters, so names may hold multi-byte characters.
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// A backslash right before a line end folds the statement onto the next line.
const char* SkipContinuations(const char* p) {
    // Loops because several continuations can follow each other. A CR LF pair is taken whole (3
    // bytes with the backslash), a lone CR or LF makes 2.
    while (p[0] == '\\' && IsLineEnd(p[1])) {
        p += (p[1] == '\r' && p[2] == '\n') ? 3 : 2;
    }
    return p;
}

// Past one line end, CR LF taken as one.
const char* SkipLineEnd(const char* p) { return (p[0] == '\r' && p[1] == '\n') ? p + 2 : p + 1; }

// Reads characters with line continuations taken out.
class Cursor {
public:
    // The pointer never rests on a continuation, here or after Advance, so the digits 1 and 2
    // split by a folded line read as 12.
    explicit Cursor(const char* p) : _p(SkipContinuations(p)) {}
    unsigned char Peek() const { return static_cast<unsigned char>(*_p); }
    // Looks one byte past the current one, so it must not be called at the terminating zero. The
    // same holds for Advance.
    unsigned char PeekNext() const { return static_cast<unsigned char>(*SkipContinuations(_p + 1)); }
    void Advance() { _p = SkipContinuations(_p + 1); }
    const char* Where() const { return _p; }

private:
    const char* _p;
};

// Token texts are gathered in one buffer that keeps its room between tokens.
std::string& TextBuffer() {
    // The next call clears the same buffer, so a text must be copied into its token before another
    // one is gathered.
    thread_local std::string buffer;
    buffer.clear();
    return buffer;
}

struct Positions {
    const char* start;
    std::int32_t base;
    // Counts raw bytes, continuations included: with base 1, the byte at offset 2 has position 3.
    std::int32_t Of(const char* p) const { return base + std::int32_t(p - start); }
};

void ResetToken(KVAL* token) {
    // k_free_val leaves index, marks and position standing, so they are cleared here to keep the
    // previous token's data out.
    k_free_val(token);
    token->param_index = 0;
    token->marks = 0;
    token->position = 0;
}

void SetCode(KVAL* token, int code) {
    // Position and marks are kept, which lets NextToken set the position first.
    k_free_val(token);
    token->kind = static_cast<std::uint8_t>(code);
}

void SetError(KVAL* token, const char* message, std::int32_t position) {
    k_free_val(token);
    token->kind = kTokError;
    // The message is a constant, so it is marked borrowed and is never deleted with the token.
    token->flags = kValBorrowed;
    token->u.text = const_cast<char*>(message);
    token->position = position;
}

void SetText(KVAL* token, const std::string& text, bool quoted) {
    k_set_string(text.c_str(), token);
    // The mark is what tells "abc" in quotes from the bare name abc, as both become kString.
    if (quoted)
        token->marks |= kMarkQuoted;
}

// The digits of an integer part as they stand once continuations are out, with the sign.
struct IntegerText {
    // Holds an optional minus and the digits without leading zeros or hex prefix: 007 gives "7",
    // -0x1F gives "-1F", and a plain 0 gives "".
    std::string text;
    bool hex = false;
    // Needed because the text is empty for zero: true with an empty text means 0, false means no
    // number was there.
    bool digits = false;
};

const char* ScanIntegerText(const char* p, IntegerText& out) {
    Cursor in(p);
    if (in.Peek() == '+') {
        in.Advance();
    } else if (in.Peek() == '-') {
        out.text += '-';
        in.Advance();
    }
    bool zeros = false;
    while (in.Peek() == '0') {
        zeros = true;
        in.Advance();
    }
    // The x is taken only when a hex digit follows; otherwise scanning stops before it with the
    // value 0.
    if (zeros && (in.Peek() == 'x' || in.Peek() == 'X') && std::isxdigit(in.PeekNext())) {
        in.Advance();
        out.hex = true;
        while (std::isxdigit(in.Peek())) {
            out.text += char(in.Peek());
            in.Advance();
        }
        out.digits = true;
        return in.Where();
    }
    out.digits = zeros;
    while (IsDigit(in.Peek())) {
        out.text += char(in.Peek());
        out.digits = true;
        in.Advance();
    }
    return in.Where();
}

// The value of gathered digits; false when it does not fit in 32 bits.
bool IntegerValue(const IntegerText& integer, std::int32_t* value) {
    const bool negative = !integer.text.empty() && integer.text[0] == '-';
    const char* first = integer.text.c_str() + (negative ? 1 : 0);
    const char* last = integer.text.c_str() + integer.text.size();
    std::uint64_t magnitude = 0;
    // No digits left after dropping zeros means the value 0, which from_chars would reject.
    if (first != last) {
        const auto [end, error] = std::from_chars(first, last, magnitude, integer.hex ? 16 : 10);
        if (error != std::errc() || end != last)
            return false;
    }
    // The negative range reaches one further: -2147483648 fits, 2147483648 does not. Hex gets no
    // exception, so 0xFFFFFFFF is out of range.
    const std::uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
    if (magnitude > limit)
        return false;
    *value = negative ? std::int32_t(-std::int64_t(magnitude)) : std::int32_t(magnitude);
    return true;
}

const char* ScanString(const char* p, const Positions& at, KVAL* token) {
    std::string& text = TextBuffer();
    const char* q = p + 1;
    for (;;) {
        q = SkipContinuations(q);
        if (*q == '\0' || IsLineEnd(*q)) {
            // The line end is not consumed, so the next token still closes the statement.
            SetError(token, kMissingEndQuote, at.Of(q));
            return q;
        }
        if (*q == '"') {
            // A doubled quote stands for one quote character, so "a""b" yields a"b; a single one
            // ends the string.
            if (SkipContinuations(q + 1)[0] != '"')
                break;
            q = SkipContinuations(q + 1);
        }
        text += *q++;
    }
    SetText(token, text, true);
    return q + 1;
}

const char* ScanCharacterConstant(const char* p, const Positions& at, KVAL* token) {
    std::int32_t sum = 0;
    const char* q = p + 1;
    for (;;) {
        q = SkipContinuations(q);
        if (*q == '\0' || IsLineEnd(*q)) {
            SetError(token, kMissingSingleQuote, at.Of(q));
            return q;
        }
        if (*q == '\'') {
            if (SkipContinuations(q + 1)[0] != '\'')
                break;
            q = SkipContinuations(q + 1);
        }
        // The value is the sum of the signed character codes: 'AB' gives 65 + 66 = 131, and an
        // empty constant gives 0. Adding as unsigned avoids signed overflow on long input.
        sum = std::int32_t(std::uint32_t(sum) + std::uint32_t(std::int32_t(static_cast<signed char>(*q))));
        ++q;
    }
    k_set_int(sum, token);
    return q + 1;
}

constexpr std::size_t kNameLimit = 1023;

const char* ScanName(const char* p, const Positions& at, KVAL* token) {
    std::string& text = TextBuffer();
    Cursor in(p);
    const unsigned char first = in.Peek();
    const bool variable = first == '$' || first == '@';
    auto keep = [&](unsigned char c) {
        // Characters beyond the limit are consumed but dropped, so long names that agree in their
        // first 1023 bytes become the same text.
        if (text.size() < kNameLimit)
            text += char(c);
    };
    keep(first);
    in.Advance();
    if (!variable) {
        // A colon stays in the word while it holds only digits and colons, as in 12:30, or right
        // after its first character, as in C:/x. In ab:c the name ends at ab, and the colon is
        // left for the operator scanner.
        bool all_digits_or_colons = IsDigit(first);
        std::size_t length = 1;
        for (;; in.Advance(), ++length) {
            const unsigned char c = in.Peek();
            if (c == ':') {
                if (!all_digits_or_colons && length != 1)
                    break;
            } else if (!k_is_name_char(c) && c != '/') {
                break;
            } else if (!IsDigit(c)) {
                all_digits_or_colons = false;
            }
            keep(c);
        }
        SetText(token, text, false);
        return in.Where();
    }
    bool illegal = false;
    // A name whose first character after the $ is a digit must be all digits and at most two of
    // them: $12 passes, $123 and $1a are illegal. $a1 starts with a letter and is not affected.
    bool only_digits = true;
    std::size_t digits = 0;
    for (;; in.Advance()) {
        const unsigned char c = in.Peek();
        if (IsLetter(c) || IsDigit(c) || c == '_') {
            if (IsDigit(c))
                ++digits;
            else
                only_digits = false;
            keep(c);
        } else if (k_is_name_char(c)) {
            // Scanning goes on to the end of the word, so that $a.b gives one error and not an
            // error followed by leftovers.
            illegal = true;
        } else {
            break;
        }
    }
    // Numbered arguments are $1 to $99.
    if (first == '$' && digits > 0 && text.size() > 1 && IsDigit(static_cast<unsigned char>(text[1])) &&
        (!only_digits || digits > 2))
        illegal = true;
    if (illegal)
        SetError(token, kIllegalVariableName, at.Of(p));
    else
        SetText(token, text, false);
    return in.Where();
}

// Each operator: its character, then the longer forms that a second character (and a third) make.
const char* ScanOperator(const char* p, const Positions& at, KVAL* token) {
    Cursor in(p);
    const unsigned char c = in.Peek();
    in.Advance();
    // Consumes the character only when it matches, so the nested tests below take the longest
    // operator: <<= gives 37, << gives 24, <= gives 16 and < gives 14.
    auto followed_by = [&](unsigned char next) {
        if (in.Peek() != next)
            return false;
        in.Advance();
        return true;
    };
    int code = 0;
    switch (c) {
    case '(': code = kTokOpen; break;
    case ')': code = kTokClose; break;
    case '[': code = kTokOpenBracket; break;
    case ']': code = kTokCloseBracket; break;
    case '~': code = 11; break;
    case ':': code = kTokMember; break;
    case '*': code = followed_by('=') ? 33 : 20; break;
    case '/': code = followed_by('=') ? 34 : 21; break;
    case '+': code = followed_by('=') ? 31 : 18; break;
    case '-': code = followed_by('=') ? 32 : 19; break;
    case '^': code = followed_by('=') ? 41 : 28; break;
    case '!': code = followed_by('=') ? 13 : 10; break;
    case '%':
        if (followed_by('%'))
            code = followed_by('=') ? 38 : 25;
        else
            code = followed_by('=') ? 35 : 22;
        break;
    case '&':
        if (followed_by('&'))
            code = 29;
        else
            code = followed_by('=') ? 39 : 26;
        break;
    case '|':
        if (followed_by('|'))
            code = 30;
        else
            code = followed_by('=') ? 40 : 27;
        break;
    case '<':
        if (followed_by('<'))
            code = followed_by('=') ? 37 : 24;
        else
            code = followed_by('=') ? 16 : 14;
        break;
    case '>':
        if (followed_by('>'))
            code = followed_by('=') ? 36 : 23;
        else
            code = followed_by('=') ? 17 : 15;
        break;
    case '=': code = followed_by('=') ? 12 : kTokAssign; break;
    default:
        SetError(token, kUnexpectedCharacter, at.Of(p) + 1);
        // Stepping over the character lets the next call make progress.
        return p + 1;
    }
    SetCode(token, code);
    return in.Where();
}

// Skips spaces, tabs and block comments; null when a block comment never ends (`open` then
// points at its "/").
const char* SkipWhiteSpace(const char* p, const char** open) {
    for (;;) {
        p = SkipContinuations(p);
        if (*p == ' ' || *p == '\t') {
            ++p;
        } else if (p[0] == '/' && SkipContinuations(p + 1)[0] == '*') {
            *open = p;
            const char* q = SkipContinuations(p + 1) + 1;
            const char* end = std::strstr(q, "*/");
            if (!end)
                return nullptr;
            p = end + 2;
        } else {
            return p;
        }
    }
}

// Returns nullptr when the text is no number, so the caller can try something else. With a null
// token it only measures, and errors are not recorded.
const char* ScanNumber(const char* p, const Positions& at, KVAL* token) {
    IntegerText integer;
    const char* q = ScanIntegerText(p, integer);
    Cursor in(q);
    const unsigned char next = in.Peek();
    // Without a decimal point, only an exponent with a sign makes a real: 1e+5 is 100000.0, but
    // 1e5 is declined below and becomes a name.
    const bool signed_exponent =
        (next == 'e' || next == 'E') && (in.PeekNext() == '+' || in.PeekNext() == '-') && !integer.hex;
    if (!integer.hex && (next == '.' || signed_exponent)) {
        // A real: gather its characters without continuations and convert them anew.
        std::string& text = TextBuffer();
        text = integer.text;
        bool fraction_digits = false;
        if (next == '.') {
            text += '.';
            in.Advance();
            while (IsDigit(in.Peek())) {
                text += char(in.Peek());
                fraction_digits = true;
                in.Advance();
            }
            // A point without digits on either side is an error unless a name character follows;
            // .abc is declined further down and read as a name.
            if (!integer.digits && !fraction_digits && !k_is_name_char(in.Peek())) {
                if (token)
                    SetError(token, kLonePoint, at.Of(q));
                return in.Where();
            }
        }
        if (in.Peek() == 'e' || in.Peek() == 'E') {
            // The exponent is tried on a copy, so when no digit follows the e, the cursor still
            // stands on it and the number is declined.
            Cursor exponent = in;
            std::string part(1, 'e');
            exponent.Advance();
            if (exponent.Peek() == '+' || exponent.Peek() == '-') {
                part += char(exponent.Peek());
                exponent.Advance();
            }
            if (IsDigit(exponent.Peek())) {
                while (IsDigit(exponent.Peek())) {
                    part += char(exponent.Peek());
                    exponent.Advance();
                }
                text += part;
                in = exponent;
            }
        }
        // A number that runs straight into a name character is part of a word, such as 1.5abc.
        if (k_is_name_char(in.Peek()) || (!integer.digits && !fraction_digits))
            return nullptr;
        // The initial 0.0 matters: for "0." the gathered text is just ".", which from_chars can't
        // convert, and the value stays 0.
        double value = 0.0;
        const char* first = text.c_str();
        if (*first == '+')
            ++first;
        std::from_chars(first, text.c_str() + text.size(), value);
        if (token)
            k_set_real(value, token);
        return in.Where();
    }
    if (!integer.digits)
        return nullptr;
    // Leaves words such as 12ab and 12:30 to ScanName.
    if (k_is_name_char(next) || next == ':')
        return nullptr;
    std::int32_t value = 0;
    if (!IntegerValue(integer, &value)) {
        if (token)
            SetError(token, kIntegerOutOfRange, at.Of(p));
        return q;
    }
    if (token)
        k_set_int(value, token);
    return q;
}

const char* NextToken(const char* p, const Positions& at, bool blanks, KVAL* token) {
    // A null text pointer gives an empty token and stays null, so repeated calls do no harm.
    if (!p) {
        ResetToken(token);
        return nullptr;
    }
    ResetToken(token);
    p = SkipContinuations(p);
    // Taken after leading continuations, so a folded line alone makes no blank token.
    const char* white = p;
    const char* comment = nullptr;
    p = SkipWhiteSpace(p, &comment);
    if (!p) {
        SetError(token, kCommentNotEnded, at.Of(comment));
        // Resumes at the end of the text, so the next call reports kTokEndOfText.
        return comment + std::strlen(comment);
    }
    // On request, a whole run of blanks and comments becomes one token placed at its start; the
    // token behind it comes with the next call.
    if (blanks && p != white) {
        SetCode(token, kTokBlank);
        token->position = at.Of(white);
        return p;
    }
    token->position = at.Of(p);
    const unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
    case '\0':
        SetCode(token, kTokEndOfText);
        // The pointer does not move, so further calls keep returning the end of text.
        return p;
    case '\r':
    case '\n':
        SetCode(token, kTokEndOfLine);
        return SkipLineEnd(p);
    case '"':
        return ScanString(p, at, token);
    // A comment runs to the line end and swallows it, so both together make a single end-of-line
    // token, positioned where the following line starts. A continuation carries the comment onto
    // the next line.
    case '#': {
        const char* q = p;
        for (;;) {
            q = SkipContinuations(q);
            if (*q == '\0' || IsLineEnd(*q))
                break;
            ++q;
        }
        if (*q != '\0')
            q = SkipLineEnd(q);
        SetCode(token, kTokEndOfLine);
        token->position = at.Of(q);
        return q;
    }
    case '\'':
        return ScanCharacterConstant(p, at, token);
    case ';':
        SetCode(token, kTokEndOfLine);
        return p + 1;
    default:
        break;
    }
    // Signs are not included, so -5 arrives as an operator and the number 5.
    if (IsDigit(c) || c == '.') {
        const std::int32_t position = token->position;
        if (const char* end = ScanNumber(p, at, token)) {
            // An error token keeps the position its scanner gave it.
            if (token->kind != kTokError)
                token->position = position;
            return end;
        }
    }
    // A slash begins a name only before a letter or underscore: /abc is a name, while /2 is an
    // operator followed by 2. Digits count as name characters, so numbers declined above end up
    // here.
    if (k_is_name_char(c) || (c == '/' && k_is_name_start(static_cast<unsigned char>(*SkipContinuations(p + 1))))) {
        const std::int32_t position = token->position;
        const char* end = ScanName(p, at, token);
        if (token->kind != kTokError)
            token->position = position;
        return end;
    }
    const std::int32_t position = token->position;
    const char* end = ScanOperator(p, at, token);
    if (token->kind != kTokError)
        token->position = position;
    return end;
}

}  // namespace

bool k_is_name_char(unsigned char c) {
    if (IsLetter(c) || IsDigit(c))
        return true;
    switch (c) {
    case '$':
    case '.':
    case '@':
    // Reached only for a backslash that is no continuation, so paths written with backslashes stay
    // one word.
    case '\\':
    case '_':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

bool k_is_name_start(unsigned char c) { return IsLetter(c) || c == '_'; }

const char* k_next_token(const char* text, const char* start, bool blanks, KVAL* token) {
    // Base 1 gives the byte at start position 1, in keeping with 0 for unknown.
    return NextToken(text, Positions{start, 1}, blanks, token);
}

const char* k_scan_number(const char* text, const char* start, KVAL* token) {
    return ScanNumber(text, Positions{start, 1}, token);
}

const char* k_scan_integer(const char* text, std::int32_t* value, bool* out_of_range) {
    IntegerText integer;
    // Unlike k_scan_number, it doesn't check what follows the digits: 12ab gives 12 and a pointer
    // to ab.
    const char* end = ScanIntegerText(text, integer);
    if (!integer.digits)
        return nullptr;
    std::int32_t result = 0;
    const bool fits = IntegerValue(integer, &result);
    // When the number is too large, the end is still returned and *value stays untouched, so
    // callers need this flag to notice.
    if (out_of_range)
        *out_of_range = !fits;
    if (fits)
        *value = result;
    return end;
}

void Lexer::Next(KVAL* token, bool blanks) {
    // Remembers where this token's text began, blanks included; only one step is kept.
    _previous = _at;
    _at = NextToken(_at, Positions{_start, _base}, blanks, token);
}

}  // namespace fw::titler
