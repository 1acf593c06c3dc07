#pragma once

// Red text fields for the effects' tests.

#include <string>

#include "titler/model/dnode.h"
#include "titler/model/font.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"

namespace fw::titler::testing {

// A look of one opaque red face.
inline KPTR<LOOK> RedLook() {
    KPTR<LOOK> look = new LOOK;
    look->InsertDetail(new FACE(new KCOLOR(0xFFFF0000u), 10, 0, kExportThis, 0), 0);
    look->Analyse();
    return look;
}

// A field of one row in red, its box spanning the screen's width and screen units top..bottom,
// added as the last child of the document's root.
inline FIELD* AddRedField(KGEN_DOC& doc, const std::string& text, double top, double bottom) {
    auto* field = new FIELD;
    KPTR<FONT> font = new FONT("Arial", 100);
    font->look = RedLook();
    field->SetFont(font.get());
    field->SetFbox(KPTR<FBOX>(new FBOX(-360, top, 360, bottom)).get());
    doc.GetRoot()->Attach(field, kAttachLastChild);
    field->FillFromText(text);
    // Letters carry their look, as stored titles do.
    for (LETTER* l = field->FirstLetter(); l; l = l->NextLetter())
        l->SetLookSilently(font->look.get());
    field->Reformat();
    return field;
}

}  // namespace fw::titler::testing
