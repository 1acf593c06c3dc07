/*
 * Picks the code to draw for a Thai letter from up to two letters on either side, and adjusts the
 * sequence around SARA AM as it goes. Because asking about a letter can insert, remove or move the
 * ones after it, letters should be asked for from first to last. SARA AM and tone marks then see
 * what the earlier calls left behind.
 */
#include "titler/model/geometry/thai_shaping.h"

namespace fw::titler {

namespace {

constexpr std::uint16_t kSaraAm = 0x0E33, kSaraAa = 0x0E32, kYoYing = 0x0E0D, kYoYingNoTail = 0xF70F;

bool IsAscender(std::uint16_t c) { return c == 0x0E1B || c == 0x0E1D || c == 0x0E1F; }
bool IsDescender(std::uint16_t c) { return c == 0x0E0E || c == 0x0E0F || c == 0x0E10; }
bool IsAboveVowel(std::uint16_t c) {
    return c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E37) || c == 0x0E4D;
}
bool IsToneMark(std::uint16_t c) { return c >= 0x0E47 && c <= 0x0E4C; }
bool IsBelowVowel(std::uint16_t c) { return c >= 0x0E38 && c <= 0x0E3A; }
bool IsThai(std::uint16_t c) { return (c >= 0x0E00 && c <= 0x0E7F) || (c >= 0xF700 && c <= 0xF71A); }

// Covers exactly the codes IsAboveVowel accepts.
std::uint16_t LeftShiftedAbove(std::uint16_t c) {
    switch (c) {
    case 0x0E31: return 0xF710;
    case 0x0E34: return 0xF701;
    case 0x0E35: return 0xF702;
    case 0x0E36: return 0xF703;
    case 0x0E37: return 0xF704;
    case 0x0E4D: return 0xF711;
    default: return c;
    }
}

// Tone marks U+0E47..U+0E4C; MAI TAIKHU (U+0E47) has no lowered or left form of its own.
constexpr std::uint16_t kLoweredTone[6] = {0x0E47, 0xF70A, 0xF70B, 0xF70C, 0xF70D, 0xF70E};
// The tone tables are indexed by code minus 0x0E47, so they must match the range in IsToneMark.
constexpr std::uint16_t kLowLeftTone[6] = {0xF712, 0xF705, 0xF706, 0xF707, 0xF708, 0xF709};
constexpr std::uint16_t kLeftTone[6] = {0x0E47, 0xF713, 0xF714, 0xF715, 0xF716, 0xF717};
constexpr std::uint16_t kLoweredBelow[3] = {0xF718, 0xF719, 0xF71A};

}  // namespace

std::uint16_t ThaiDisplayCode(ThaiLetters& text, ThaiLetters::Letter letter) {
    if (!letter)
        return 0;
    const std::uint16_t c = text.Code(letter);
    if (c == 0)
        return 0;
    if (!IsThai(c))
        return c;
    auto code = [&](ThaiLetters::Letter l) -> std::uint16_t { return l ? text.Code(l) : 0; };
    ThaiLetters::Letter f1 = text.Next(letter);
    ThaiLetters::Letter f2 = f1 ? text.Next(f1) : nullptr;
    const ThaiLetters::Letter p1 = text.Previous(letter);
    const ThaiLetters::Letter p2 = p1 ? text.Previous(p1) : nullptr;
    std::uint16_t a1 = code(f1), a2 = code(f2);
    const std::uint16_t b1 = code(p1), b2 = code(p2);

    bool keep_inserted = false;
    if (a1 == kInsertedNikhahit) {
        const ThaiLetters::Letter f3 = f2 ? text.Next(f2) : nullptr;
        // The inserted letter stays only while a SARA AM follows, directly or after one tone mark.
        // This also keeps repeated calls from inserting it twice.
        keep_inserted = a2 == kSaraAm || (IsToneMark(a2) && code(f3) == kSaraAm);
        if (!keep_inserted) {
            text.Remove(f1);
            // The neighbours are read again because the old handle was just removed.
            f1 = text.Next(letter);
            f2 = f1 ? text.Next(f1) : nullptr;
            a1 = code(f1), a2 = code(f2);
        }
    }
    // 0E1B 0E33 0E48 becomes 0E1B F711 0E48 0E33. Later calls then draw the tone as F713 and the
    // SARA AM as SARA AA, since its ring is now a letter of its own.
    if (!keep_inserted && a1 == kSaraAm) {
        if (IsAscender(c))
            text.InsertAfter(letter, kInsertedNikhahit, f1);
        if (IsToneMark(a2)) {
            text.MoveBefore(f2, f1);
            a2 = code(text.Next(f1));
        }
    }
    if (c == kSaraAm)
        return b1 == kInsertedNikhahit || (IsToneMark(b1) && b2 == kInsertedNikhahit) ? kSaraAa : kSaraAm;
    if (IsAboveVowel(c))
        return IsAscender(b1) ? LeftShiftedAbove(c) : c;
    // Directly on a consonant the mark is lowered, and also moved left after an ascender. Above a
    // vowel, or before SARA AM, it keeps its height and moves left only if the letter two back is
    // an ascender.
    if (IsToneMark(c)) {
        const int index = c - 0x0E47;
        if (a1 != kSaraAm && IsAscender(b1))
            return kLowLeftTone[index];
        if (a1 != kSaraAm && !IsAscender(b1) && !IsAboveVowel(b1))
            return kLoweredTone[index];
        return IsAscender(b2) ? kLeftTone[index] : c;
    }
    if (IsBelowVowel(c))
        return IsDescender(b1) ? kLoweredBelow[c - 0x0E38] : c;
    if (c == kYoYing)
        return IsBelowVowel(a1) ? kYoYingNoTail : c;
    return c;
}

}  // namespace fw::titler
