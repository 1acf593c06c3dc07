#pragma once

// The text label of the skinned panels: a static at a skin rectangle that draws its text in a
// chosen font and colour over a piece of a background bitmap, over a solid colour, or clear.

#include <string>

#include "common/bitmap/dib_section.h"
#include "common/bitmap/xbitmap.h"
#include "platform/ui/controls.h"
#include "titler/ui/kit/skin.h"

namespace fw::titler {

class XStatic : public CStatic {
public:
    static constexpr COLORREF kDisabledGrey = 0x5C5C5C;

    XStatic() = default;
    ~XStatic() override = default;

    // At the "Window reference" rectangle of `marker` moved by `offset`; an existing window is
    // made again. With a background bitmap (in the parent's coordinates) the label shows the
    // bitmap's piece under it. False for an unknown marker.
    bool CreateFromSkin(const std::string& text, DWORD style, CWnd* parent, PhotoshopDoc* skin, uint32_t marker,
                        const POINT* offset = nullptr, XBitmap* background = nullptr, UINT id = 0xFFFF);
    bool CreateFromSkin(UINT string_id, DWORD style, CWnd* parent, PhotoshopDoc* skin, uint32_t marker,
                        const POINT* offset = nullptr, XBitmap* background = nullptr, UINT id = 0xFFFF);
    void SetBackground(const RECT& rect, XBitmap* bitmap);
    void SetTextOffset(int x, int y) { _text_offset = {x, y}; }
    // Sized (not moved) to what the text needs, word-wrapped, from the client width.
    void FitToText();
    CSize GetTextExtent();

    // Set by the owners.
    CFont* _font = nullptr;
    COLORREF _text_colour = GetSysColor(COLOR_BTNTEXT);  // the theme's text on the skins' panels
    COLORREF _disabled_colour = kDisabledGrey;
    COLORREF _background_colour = 0;  // 0: none
    UINT _format = DT_BOTTOM;

    const std::string& Text() const { return _text; }
    bool HasBackground() const { return _has_background; }

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PreSubclassWindow() override;
    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    void DrawLabel(CDC& dc, const RECT& area);

    bool _has_background = false;
    std::string _text;
    RECT _source{};
    XBitmap* _bitmap = nullptr;
    DibSection _section;
    POINT _text_offset{0, 0};
};

}  // namespace fw::titler
