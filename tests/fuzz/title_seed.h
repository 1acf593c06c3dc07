#pragma once

// The seed writers' title: a line of text in a font and look, rendered once so that its letters'
// glyphs are built, as the titler shows a title before saving it.

#include <cstdint>
#include <string>

#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/render/fbuf.h"
#include "titler/render/renderer.h"
#include "titler/render/size_box.h"

namespace fw::titler::fuzzing {

// A look of one coloured face, with an edge after it when `edged`.
inline KPTR<LOOK> SeedLook(std::uint32_t colour, bool edged) {
    KPTR<LOOK> look = new LOOK;
    look->InsertDetail(new FACE(new KCOLOR(colour), 10, 0, kExportThis, 0), 0);
    if (edged)
        look->InsertDetail(new EDGE, 1);
    look->Analyse();
    return look;
}

// Sets the PAL frame that the seeds are drawn for.
inline void SetSeedFrame() {
    SetScreenBox(576, 4.0 / 3.0);
    SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
    SetRenderIdleSlice(0);
}

// Puts `text` in `font` into `document` and renders it.
inline void RenderSeedText(KGEN_DOC& document, FONT* font, const std::string& text) {
    document.OnNewDocument();
    auto* field = new FIELD;
    field->SetFont(font);
    field->SetFbox(KPTR<FBOX>(new FBOX(-300, 150, 300, -150)).get());
    document.GetRoot()->Attach(field, kAttachLastChild);
    field->FillFromText(text);
    field->Reformat();
    const ScreenBox& s = GetScreenBox();
    RenderToBuffer(&document, DBOX{s.left, s.top, s.right, s.bottom}, RECT{0, 0, 720, 576}, 2, kRenderFull);
}

}  // namespace fw::titler::fuzzing
