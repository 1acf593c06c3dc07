#pragma once

// A field of typed text in a title, laid out, for the tests and benchmarks that render titles.

#include <string>

#include "titler/model/dnode.h"
#include "titler/model/font.h"
#include "titler/model/geometry/dbox.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"

namespace fw::test {

// Adds `text` in `size` point Arial of `look`, within `box` (screen units), as the last child of
// the title's root, and lays it out. Each letter carries the look, as in stored titles.
inline titler::FIELD* AddTypedField(titler::KGEN_DOC& doc, const std::string& text, titler::LOOK* look, double size,
                                    const titler::DBOX& box) {
    using namespace titler;
    auto* field = new FIELD;
    KPTR<FONT> font = new FONT("Arial", size);
    font->look = look;
    field->SetFont(font.get());
    field->SetFbox(KPTR<FBOX>(new FBOX(box.left, box.top, box.right, box.bottom)).get());
    doc.GetRoot()->Attach(field, kAttachLastChild);
    field->FillFromText(text);
    for (LETTER* l = field->FirstLetter(); l; l = l->NextLetter())
        l->SetLookSilently(look);
    field->Reformat();
    return field;
}

}  // namespace fw::test
