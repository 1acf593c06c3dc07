#pragma once

#include <string>

#include "app/uikit/skin.h"
#include "common/bitmap/xbitmap.h"
#include "platform/ui/controls.h"

namespace fw {

// The text font of the wrappers: 14 pixels on the 800 x 600 resource set, 16 on the others.
CFont* WrapperTextFont();

// A standard button placed at a skin's "Button reference" mark, drawing the skin's background
// under it, and giving the focus back to the main view after a click.
class XButton : public CButton {
public:
    // The core form: the mark's rectangle moved by minus `origin`.
    bool CreateFromSkin(UINT id, DWORD style, const std::string& text, CWnd* parent, POINT origin, Skin& skin,
                        uint32_t button_key, XBitmap* background);
    // Origin at the top-left of the "Window reference" mark of `origin_key`.
    bool CreateFromSkin(UINT id, DWORD style, const std::string& text, CWnd* parent, Skin& skin, uint32_t origin_key,
                        uint32_t button_key, XBitmap* background);
    bool CreateFromSkin(UINT id, DWORD style, UINT string_id, CWnd* parent, Skin& skin, uint32_t button_key,
                        XBitmap* background);
    bool CreateFromSkin(UINT id, DWORD style, const std::string& text, CWnd* parent, Skin& skin, uint32_t button_key,
                        XBitmap* background) {
        return CreateFromSkin(id, style, text, parent, POINT{0, 0}, skin, button_key, background);
    }
    bool CreateFromSkin(UINT id, DWORD style, UINT string_id, CWnd* parent, POINT origin, Skin& skin,
                        uint32_t button_key, XBitmap* background);
    bool CreateFromSkin(UINT id, DWORD style, UINT string_id, CWnd* parent, Skin& skin, uint32_t origin_key,
                        uint32_t button_key, XBitmap* background);

    // Takes the background's piece at the rectangle into the button's own bitmap.
    void SetBackground(const RECT& rect, XBitmap& background);
    bool SetBitmap(const char* resource_name);
    CSize GetTextExtent();
    void DrawItem(DRAWITEMSTRUCT*) override {}
    const XBitmap& Background() const { return _bitmap; }

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

    XBitmap _bitmap;
    RECT _rect{};
};

class XCheckbox : public XButton {
public:
    static constexpr DWORD kStyle = WS_CHILD | BS_CHECKBOX;
    template <class... Args>
    bool CreateFromSkin(UINT id, Args&&... args) {
        return XButton::CreateFromSkin(id, kStyle, std::forward<Args>(args)...);
    }
};

class XRadioButton : public XButton {
public:
    static constexpr DWORD kStyle = WS_CHILD | BS_RADIOBUTTON;
    template <class... Args>
    bool CreateFromSkin(UINT id, Args&&... args) {
        return XButton::CreateFromSkin(id, kStyle, std::forward<Args>(args)...);
    }
};

}  // namespace fw
