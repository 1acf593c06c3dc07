#pragma once

#include "platform/ui/wnd.h"

namespace fw::controls {

// The window of a hosted control: it paints everything itself and never erases.
class ControlWindow : public CWnd {
protected:
    virtual void Paint(CDC* dc, const RECT& client) = 0;
    void OnPaint() override {
        CPaintDC dc(this);
        RECT client;
        GetClientRect(&client);
        Paint(&dc, client);
    }
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnSetFocus(CWnd*) override { Invalidate(FALSE); }
    void OnKillFocus(CWnd*) override { Invalidate(FALSE); }
};

}  // namespace fw::controls
