#pragma once

// Which glyph to draw for a Thai letter: typefaces that follow the usual private-use convention
// carry shifted and lowered vowel and tone-mark variants at U+F700..U+F71A. Around SARA AM the
// letter sequence itself is adjusted (a NIKHAHIT letter inserted or dropped, a tone mark moved).

#include <cstdint>

namespace fw::titler {

// The letter sequence of a text, as the shaping sees it. A letter is an opaque handle; none is null.
class ThaiLetters {
public:
    using Letter = void*;
    virtual ~ThaiLetters() = default;
    virtual std::uint16_t Code(Letter letter) const = 0;
    virtual Letter Next(Letter letter) const = 0;
    virtual Letter Previous(Letter letter) const = 0;
    // A new letter of `code` after `after`, with the font, look and position of `like`.
    virtual void InsertAfter(Letter after, std::uint16_t code, Letter like) = 0;
    virtual void Remove(Letter letter) = 0;
    // Takes `letter` out and puts it back before `before`.
    virtual void MoveBefore(Letter letter, Letter before) = 0;
};

inline constexpr std::uint16_t kInsertedNikhahit = 0xF711;

// The code point to draw for `letter`; 0 for a letter whose code is 0.
std::uint16_t ThaiDisplayCode(ThaiLetters& text, ThaiLetters::Letter letter);

}  // namespace fw::titler
