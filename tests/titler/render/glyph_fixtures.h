#pragma once

// Letters and shapes rendered through the glyph builder, for the rasteriser's tests.

#include <vector>

#include "titler/model/font.h"
#include "titler/model/look.h"
#include "titler/render/dnode_glyph.h"
#include "titler/render/pixarr.h"

namespace fw::titler::testing {

inline constexpr SizeBox kNtscFrame{720, 480, 4.0 / 3.0};

// A look of one face and, optionally, more details after it.
inline KPTR<LOOK> FaceLook(std::vector<DETAIL*> more = {}) {
    KPTR<LOOK> look = new LOOK;
    look->InsertDetail(new FACE(nullptr, 10, 0, kExportThis, 0), 0);
    for (DETAIL* d : more)
        look->InsertDetail(d, look->GetDetailCount());
    look->Analyse();
    return look;
}

// Design units (2048 to the em, y up) to pixels: an em of `em` pixels with the letter origin at
// (x, y), y down.
inline MAT4 LetterMatrix(double em, double x, double y) {
    return MAT4::Scaling(em, -em, 1) * MAT4::Translation(x, y, 0);
}

struct BuiltGlyph {
    KPTR<LTR_GLYPH_DESC> desc;
    GLYPH* glyph() const { return desc->Glyph(); }
    PIXARR* array(int i) const { return glyph()->PixelArrayAt(i); }
};

inline BuiltGlyph BuildLetter(char16_t code, FONT* font, const MAT4& m, const SizeBox& frame = kNtscFrame) {
    ValueGlyphOwner owner(font);
    BuiltGlyph built{new LTR_GLYPH_DESC(&owner, code, code, m, frame, 2)};
    built.desc->StartBuild();
    built.desc->Step(true);
    return built;
}

}  // namespace fw::titler::testing
