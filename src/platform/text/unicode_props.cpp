/*
 * Answers two Unicode questions from Qt's character tables: a code point's bidirectional category,
 * and the single character that a base and a mark compose to. Both functions are stateless.
 */
#include "platform/text/unicode_props.h"

#include <QChar>
#include <QList>
#include <QString>

namespace fw::text {

BidiCategory GetBidiCategory(char32_t code) {
    switch (QChar::direction(char32_t(code))) {
    case QChar::DirL: return BidiCategory::LeftToRight;
    case QChar::DirR: return BidiCategory::RightToLeft;
    case QChar::DirAL: return BidiCategory::ArabicLetter;
    case QChar::DirEN: return BidiCategory::EuropeanNumber;
    case QChar::DirES: return BidiCategory::EuropeanSeparator;
    case QChar::DirET: return BidiCategory::EuropeanTerminator;
    case QChar::DirAN: return BidiCategory::ArabicNumber;
    case QChar::DirCS: return BidiCategory::CommonSeparator;
    case QChar::DirNSM: return BidiCategory::NonSpacingMark;
    case QChar::DirBN: return BidiCategory::BoundaryNeutral;
    case QChar::DirB: return BidiCategory::ParagraphSeparator;
    case QChar::DirS: return BidiCategory::SegmentSeparator;
    case QChar::DirWS: return BidiCategory::WhiteSpace;
    case QChar::DirON: return BidiCategory::OtherNeutral;
    // Takes the directions not listed above, such as embeddings, overrides and isolates.
    default: return BidiCategory::Explicit;
    }
}

// Normalizes the pair to form C and counts code points, not UTF-16 units. U+0065 with U+0301 gives
// U+00E9; q with U+0301 stays two code points, so the result is 0.
char32_t ComposeCanonical(char32_t base, char32_t mark) {
    const char32_t pair[] = {base, mark};
    const QList<uint> composed = QString::fromUcs4(pair, 2).normalized(QString::NormalizationForm_C).toUcs4();
    return composed.size() == 1 ? char32_t(composed.front()) : 0;
}

}  // namespace fw::text
