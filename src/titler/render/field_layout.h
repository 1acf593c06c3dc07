#pragma once

// The layout of text fields (FIELD::Reformat): rows at hard returns, by word wrap and at tabs
// that run out of stops; pen positions along each row with kerning and mixed writing
// directions; tabs and centre markers; row justification; growing and fitting the text into
// the field's box. Letters keep their layout position and fixed advance. What each letter
// measures comes from its font's typeface.

#include <cstdint>

namespace fw::titler {

class FIELD;
class LETTER;

// The distance from the previous row's baseline to the row of `letter`.
double GetLineAdvance(const FIELD& field, const LETTER* previous, const LETTER* row_end);

}  // namespace fw::titler
