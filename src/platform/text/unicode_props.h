#pragma once

// Properties of the Unicode character database that text layout needs beyond the character
// classes: the bidirectional category of a character and canonical composition.
namespace fw::text {

enum class BidiCategory {
    LeftToRight,         // L
    RightToLeft,         // R
    ArabicLetter,        // AL
    EuropeanNumber,      // EN
    EuropeanSeparator,   // ES
    EuropeanTerminator,  // ET
    ArabicNumber,        // AN
    CommonSeparator,     // CS
    NonSpacingMark,      // NSM
    BoundaryNeutral,     // BN
    ParagraphSeparator,  // B
    SegmentSeparator,    // S
    WhiteSpace,          // WS
    OtherNeutral,        // ON
    Explicit,            // the embedding, override and isolate controls
};

BidiCategory GetBidiCategory(char32_t code);

// The single precomposed character that `base` followed by `mark` composes to under canonical
// composition, or 0 when the two do not compose.
char32_t ComposeCanonical(char32_t base, char32_t mark);

}  // namespace fw::text
