#pragma once

// A line of white text in a title, as the tests of the titler's host type it.

#include <string>

#include "support/typed_field.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"

namespace fw::test {

// Adds `text` in 100 point white Arial between `top` and `bottom`, across the 720 wide frame, at
// the end of the title, laid out.
inline titler::FIELD* AddWhiteLine(titler::KGEN_DOC& doc, const std::string& text, double top, double bottom) {
    using namespace titler;
    KPTR<LOOK> look = new LOOK;
    look->InsertDetail(new FACE(new KCOLOR(0xFFFFFFFFu), 10, 0, kExportThis, 0), 0);
    look->Analyse();
    return AddTypedField(doc, text, look.get(), 100, {-360, top, 360, bottom});
}

}  // namespace fw::test
