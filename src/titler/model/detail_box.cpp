/*
 * Finds the rectangle that one detail paints for a node, together with the matrix that carries it
 * to frame units. A letter's rectangle is built in ems from its typeface metrics and advance,
 * while other nodes hand over their own box. A shadow detail then shifts that rectangle through
 * its cast, unless the plain box was asked for. The shadow displacement runs the same computation
 * with and without the cast and compares the corners in frame units.
 */
#include "titler/model/detail_box.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "titler/model/dnode.h"
#include "titler/model/font.h"
#include "titler/model/look.h"
#include "titler/render/typeface.h"

namespace fw::titler {

namespace {

// A letter's box in ems from its typeface: its advance wide, from its descent to its ascent.
bool LetterBox(LETTER& letter, DBOX* box) {
    if (letter.glyph_width <= 0)
        return false;
    const FONT* font = letter.GetFont();
    const KPTR<TYPEFACE> face = font ? font->GetTypeface() : KPTR<TYPEFACE>();
    // Without a usable typeface the letter still gets a box, from 1.0 above the baseline to 0.25
    // below it.
    double ascent = 1.0, descent = -0.25;
    if (face && face->line_units > 0) {
        const double to_em = face->line_units / 2048.0;
        ascent = face->ascent * to_em;
        descent = font->small_cap ? 0.0 : std::min(0.0, face->descent * to_em);
    }
    const double advance = letter.GetAdvance();
    *box = DBOX{0, ascent, advance, descent};
    return advance > 0;
}

}  // namespace

bool DetailBox::Compute(DNODE* node, DETAIL* detail, int flags) {
    if (!node)
        return false;
    serial = node->GeometrySerial();
    if (auto* letter = dynamic_cast<LETTER*>(node)) {
        if (!LetterBox(*letter, &box))
            return false;
        FIELD* field = letter->GetField();
        // Points pass through the left matrix first, so the letter's placement in its field
        // applies before the field's own transform.
        transform = field ? letter->GetPlacement() * field->GetGlobalMatrix() : letter->GetGlobalMatrix();
    } else {
        box = node->GetBox();
        transform = node->GetGlobalMatrix();
    }
    if (flags & kToBaseline)
        box.bottom = 0;
    // Tested after the baseline cut, since a box lying wholly below the baseline turns empty
    // there.
    if (box.right <= box.left || box.top <= box.bottom)
        return false;
    if (auto* shadow = dynamic_cast<SHADOW*>(detail); shadow && !(flags & kPlain))
        box = shadow->Cast(box, shadow->Offset());
    return true;
}

DPOINT ShadowDisplacement(DNODE* node, DETAIL* detail, bool* drop) {
    auto* shadow = dynamic_cast<SHADOW*>(detail);
    *drop = shadow && shadow->type == 1;
    DetailBox plain, cast;
    if (!shadow || !plain.Compute(node, detail, DetailBox::kPlain) || !cast.Compute(node, detail))
        return DPOINT{0, 0};
    auto corners = [](const DetailBox& b) {
        return std::array<DPOINT, 4>{b.transform.Apply(DPOINT{b.box.left, b.box.top}),
                                     b.transform.Apply(DPOINT{b.box.right, b.box.top}),
                                     b.transform.Apply(DPOINT{b.box.right, b.box.bottom}),
                                     b.transform.Apply(DPOINT{b.box.left, b.box.bottom})};
    };
    const auto from = corners(plain), to = corners(cast);
    if (*drop)
        return DPOINT{to[0].x - from[0].x, to[0].y - from[0].y};
    DPOINT longest{0, 0};
    for (int i = 0; i < 4; ++i) {
        const DPOINT move{to[i].x - from[i].x, to[i].y - from[i].y};
        if (std::hypot(move.x, move.y) > std::hypot(longest.x, longest.y))
            longest = move;
    }
    return longest;
}

}  // namespace fw::titler
