#pragma once

#include "platform/ui/dataobject.h"

namespace fw {

// The program's drag source: a drag starts only when the pointer leaves the start rectangle (no
// delay); Escape, or a press or release of either button before that, gives up. Whichever button
// began the drag drops, and the other cancels.
class DropSource : public COleDropSource {
public:
    BOOL OnBeginDrag(CWnd* wnd) override;
    DWORD DropButton() const { return _drop; }
    DWORD CancelButton() const { return _cancel; }

private:
    DWORD _drop = MK_LBUTTON, _cancel = MK_RBUTTON;
};

}  // namespace fw
