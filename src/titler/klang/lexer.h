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

bool k_is_name_char(unsigned char c);

}  // namespace fw::titler
