#pragma once

#include <memory>
#include <string>

#include "app/uikit/msg_hook.h"
#include "app/uikit/skin.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_section.h"
#include "platform/ui/gdi.h"

namespace fw {

// A skinned caption strip with a close button, drawn at the top of the window it is hooked to.
// A release over the close button sends message 3049 to that window, which a kit dialog answers
// by cancelling.
class CaptionPainter : public CMsgHook {
    DECLARE_DYNAMIC(CaptionPainter)

public:
    static constexpr UINT kCloseMessage = 3049;

    CaptionPainter() = default;
    ~CaptionPainter() override;

    // Cuts the close button's and the caption's pictures from the skin; always true.
    bool Initialize(CWnd* owner, Skin& skin);

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    virtual void OnNcPaint(HRGN region);
    virtual BOOL OnNcActivate(BOOL active);
    virtual void OnSetText(const std::string& text);

    const Dib& ActiveImage() const { return _active; }
    const Dib& InactiveImage() const { return _inactive; }
    const Dib& CloseImage(int state) const { return state == 1 ? _close_down : state == 2 ? _close_over : _close_normal; }
    bool IsActive() const { return _is_active; }
    const std::string& Text() const { return _text; }
    // The strip and the close button, in the window's client coordinates.
    RECT StripRect() const;
    RECT CloseRect() const;
    // The strip as last drawn.
    const DibSection& Canvas() const { return _canvas; }

private:
    void Repaint();
    void MakeFont();
    bool OverClose(POINT p) const;

    Dib _active, _inactive;
    DibSection _canvas;
    Dib _close_normal, _close_down, _close_over;
    int _width = 0, _height = 0;
    bool _is_active = true;
    bool _tracking = false;
    bool _over = false, _pressed = false;
    std::unique_ptr<CFont> _font;
    std::string _text;
};

}  // namespace fw
