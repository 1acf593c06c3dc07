#pragma once

// Red text fields for the effects' tests.

#include <string>

#include "support/typed_field.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/kcolor.h"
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
    return fw::test::AddTypedField(doc, text, RedLook().get(), 100, {-360, top, 360, bottom});
}

}  // namespace fw::titler::testing
