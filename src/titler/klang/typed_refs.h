#pragma once

// Counted references that titler classes store in document archives, one operation per referenced
// class, so that a document holding an object of the wrong class fails with the class named.
// Each class's own file defines its operation with KOBJ_TYPED_REFERENCE.

#include "titler/klang/kobj.h"

namespace fw::titler {

class POLYDATA; class TYPEFACE; class TFCHAR; class GLYPH_DESC; class GLYPH; class DNODE; class TABLIST;
class CURVE; class FBOX; class KCOLOR; class PT; class ROOT; class SHADER; class TFORM; class PIXARR;
class DETAIL; class FONT; class LOOK; class CHECKPOINT; class BUTTON_INFO;

void SerializeKobjPtr(KPTR<KOBJ>& slot, CArchive& ar);
void SerializePolydataPtr(KPTR<POLYDATA>& slot, CArchive& ar);
void SerializeTypefacePtr(KPTR<TYPEFACE>& slot, CArchive& ar);
void SerializeTfcharPtr(KPTR<TFCHAR>& slot, CArchive& ar);
void SerializeGlyphDescPtr(KPTR<GLYPH_DESC>& slot, CArchive& ar);
void SerializeGlyphPtr(KPTR<GLYPH>& slot, CArchive& ar);
void SerializeNodePtr(KPTR<DNODE>& slot, CArchive& ar);
void SerializeTablistPtr(KPTR<TABLIST>& slot, CArchive& ar);
void SerializeCurvePtr(KPTR<CURVE>& slot, CArchive& ar);
void SerializeFboxPtr(KPTR<FBOX>& slot, CArchive& ar);
void SerializeColorPtr(KPTR<KCOLOR>& slot, CArchive& ar);
void SerializePtPtr(KPTR<PT>& slot, CArchive& ar);
void SerializeRootPtr(KPTR<ROOT>& slot, CArchive& ar);
void SerializeShaderPtr(KPTR<SHADER>& slot, CArchive& ar);
void SerializeTformPtr(KPTR<TFORM>& slot, CArchive& ar);
void SerializePixarrPtr(KPTR<PIXARR>& slot, CArchive& ar);
void SerializeDetailPtr(KPTR<DETAIL>& slot, CArchive& ar);
void SerializeFontPtr(KPTR<FONT>& slot, CArchive& ar);
void SerializeLookPtr(KPTR<LOOK>& slot, CArchive& ar);
void SerializeCheckpointPtr(KPTR<CHECKPOINT>& slot, CArchive& ar);
void SerializeButtonInfoPtr(KPTR<BUTTON_INFO>& slot, CArchive& ar);

// In the file of class `class_name`, after its IMPLEMENT_SERIAL.
#define KOBJ_TYPED_REFERENCE(operation, class_name)                                  \
    void ::fw::titler::operation(::fw::titler::KPTR<class_name>& slot, CArchive& ar) { \
        ::fw::titler::SerializeObjectPtr(slot, ar);                                   \
    }

}  // namespace fw::titler
