#pragma once

#include <string>

#include "app/uikit/skin.h"
#include "common/bitmap/dib_section.h"
#include "common/bitmap/xbitmap.h"
#include "platform/ui/wnd.h"

namespace fw {

inline constexpr UINT MSG_LINK_CLICKED = 3082;

// A label drawn by the kit at a skin's "Window reference" mark: its text over a piece of the
// owner's background picture (or a plain colour, or transparent), optionally a one-shot link that
// reports MSG_LINK_CLICKED, and a tool tip with the whole text when it does not fit.
class XStatic : public CWnd {
public:
    static constexpr const char* kClassName = "KestovaStatic";

    // The core: the mark of `window_key` moved by minus `origin`; with an image, the text is drawn
    // over the image's pixels under the label.
    bool CreateAt(UINT id, const std::string& text, CWnd* parent, POINT origin, Skin& skin, uint32_t window_key,
                  XBitmap* image);
    bool Create(UINT id, const std::string& text, CWnd* parent, Skin& skin, uint32_t window_key, XBitmap* image) {
        return CreateAt(id, text, parent, POINT{0, 0}, skin, window_key, image);
    }
    bool CreateFromSkin(UINT id, UINT string_id, CWnd* parent, Skin& skin, uint32_t window_key, XBitmap* image);
    bool CreateFromSkin(UINT id, UINT string_id, CWnd* parent, POINT origin, Skin& skin, uint32_t window_key,
                        XBitmap* image);
    bool CreateAtWindowReference(UINT id, UINT string_id, CWnd* parent, Skin& skin, uint32_t origin_key,
                                 uint32_t window_key, XBitmap* image);
    bool CreateAtWindowReference(UINT id, const std::string& text, CWnd* parent, Skin& skin, uint32_t origin_key,
                                 uint32_t window_key, XBitmap* image);
    // A plain label at a rectangle, control id 0xFFFF.
    bool CreateAtRect(const std::string& text, CWnd* parent, const RECT& rect);
    using CWnd::Create;

    void SetImage(const RECT& rect, XBitmap* image);
    void SetTextOffset(int x, int y) { _offset_x = x, _offset_y = y; }
    void SetLink(CFont* hover_font);
    void ClearLink();
    void SizeToText();
    CSize GetTextExtent();
    void ChooseFormat();
    void SetTextFont(CFont* font) { _font = font; }
    CFont* TextFont() const { return _font; }
    void SetColors(COLORREF text, COLORREF disabled, COLORREF background) {
        _text_colour = text, _disabled_colour = disabled, _background = background;
    }
    void SetFormat(UINT format) { _format = format; }
    UINT Format() const { return _format; }
    void SetFitFont(bool fit) { _fit_font = fit; }
    const std::string& Text() const { return _text; }
    COLORREF TextColour() const { return _text_colour; }
    bool IsLink() const { return _link != 0; }
    bool Hovering() const { return _hover != 0; }
    const RECT& LinkRect() const { return _link_rect; }

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;

private:
    CFont* CurrentFont() const;
    void Draw(CDC* dc, const RECT& client);

    int _has_image = 0;
    CFont* _font = nullptr;
    RECT _image_rect{};
    std::string _text;
    // The theme's text on its panels, unless the owner gives its own colours.
    COLORREF _text_colour = GetThemeColor("text");
    COLORREF _disabled_colour = RGB(92, 92, 92);
    COLORREF _background = kNoColor;
    XBitmap* _image = nullptr;
    DibSection _buffer;
    UINT _format = DT_BOTTOM;
    int _offset_x = 0, _offset_y = 0;
    int _hover = 0;
    int _link = 0;
    CFont* _link_font = nullptr;
    RECT _link_rect{};
    int _fit_font = 0;
};

}  // namespace fw
