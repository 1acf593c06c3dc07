#pragma once

#include "app/model/titler/titler.h"
#include "titler/model/title_archive.h"
#include "titler/render/size_box.h"

namespace fw::test {

// Starts the program's titler as a PAL 4:3 movie has it: the editor's screen box, an output frame
// of 720 x 576 and the display's aspect. False when the titler cannot start.
inline bool StartPalTitler() {
    titler::SetScreenBox(576, 4.0 / 3.0);
    titler::SetOutputFrame(titler::SizeBox{720, 576, 4.0 / 3.0});
    GetTitler().SetDisplayAspect(4.0 / 3.0);
    return GetTitler().Initialize();
}

}  // namespace fw::test
