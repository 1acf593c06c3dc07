#pragma once

// Cuts statement text into tokens. Tokens are KVALs whose kind byte is the token code and whose
// position is the 1-based byte offset of the token in the whole text.

#include <cstdint>

#include "titler/klang/kval.h"

namespace fw::titler {

enum TokenCode : std::uint8_t {
    kTokInt = 1, kTokReal = 2, kTokString = 3, kTokAssign = 6, kTokMember = 8,
    kTokBlank = 50, kTokEndOfLine = 52, kTokEndOfText = 53,
    kTokOpen = 55, kTokClose = 56, kTokOpenBracket = 57, kTokCloseBracket = 58,
    kTokError = 255,
};

class Lexer {
public:
    // `text` stays owned by the caller for the lexer's lifetime; `base` is the position of its
    // first byte within the whole text being compiled.
    Lexer(const char* text, std::int32_t base = 1) : _start(text), _at(text), _base(base) {}

    // The next token into `token`; `blanks` makes runs of blanks and comments tokens of their own.
    void Next(KVAL* token, bool blanks = false);
    // Steps back over the last token read.
    void Unread() { _at = _previous; }
    const char* Current() const { return _at; }
    std::int32_t Position() const { return _base + std::int32_t(_at - _start); }

private:
    const char* _start;
    const char* _at;
    const char* _previous = nullptr;
    std::int32_t _base;
};

// The token at `text` into `token`; returns the pointer just past it (a null text clears the
// token and returns null). `start` is the first byte of the whole text: positions count from it.
// In blank mode a run of white space and block comments before a token is a blank token of its
// own. Errors never throw: they make a token of kind 255 whose text is the message.
const char* k_next_token(const char* text, const char* start, bool blanks, KVAL* token);
// The number at `text`: returns the pointer past it, or null when the characters form no number
// (they are then a name). A null token only measures.
const char* k_scan_number(const char* text, const char* start, KVAL* token);
// A decimal or hexadecimal integer, with an optional sign; null when there are no digits.
// `out_of_range` (optional) tells a value outside 32 bits, for which `value` is left unchanged.
const char* k_scan_integer(const char* text, std::int32_t* value, bool* out_of_range = nullptr);

// Characters of names: letters, digits, $ . @ \ _ { } and every byte of a multi-byte character.
bool k_is_name_char(unsigned char c);
// Characters that may follow "/" at the start of a name: letters, "_" and multi-byte characters.
bool k_is_name_start(unsigned char c);

}  // namespace fw::titler
