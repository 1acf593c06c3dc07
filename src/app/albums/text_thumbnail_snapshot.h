#pragma once

#include <string>

#include "app/albums/thumbnail_snapshot.h"

class CDC;
class CFont;

namespace fw {

// A small thumbnail cell with a block of text beside the picture (the item's comment, or its
// details in a derived cell), inside a text rectangle that the album skin gives for each cell: the
// box of the grey RGB(g, g, g), g = (control id + 36) mod 256, in the cell's reference layer.
//
// UI thread.
class TextThumbnailSnapshot : public SmallThumbnailSnapshot {
public:
    bool CreateFromSkin(CWnd* parent, Skin& skin, const std::string& reference, uint32_t reference_key,
                        uint32_t window_key, const Dib& background, UINT id) override;
    // The item's own text; empty without an item.
    std::string GetTipText() const override;
    // The rubber band's test: a rendered cell is hit at the middle of its frame's left half, an
    // unrendered one when the band reaches 5 pixels into it.
    bool Intersects(const RECT& screen_rect) const override;

    // The item's comment.
    virtual std::string GetText() const;
    // The text drawn in the text rectangle: GetText, unless a derived cell shows another.
    virtual std::string GetDisplayText() const { return GetText(); }
    // 16 pixels high with the 1600 x 1200 resources, else 14.
    virtual CFont* GetTextFont() const;
    virtual int GetTextLineCount() const { return 2; }
    // A block of GetTextLineCount lines of the DC's font, centred in the text rectangle.
    virtual RECT GetTextRect(CDC& dc) const;
    virtual void DrawCellText(CDC& dc, const std::string& text, RECT rect, bool highlighted, UINT format) const;

    // Relative to the cell; empty when the skin has no text box for the cell.
    const RECT& GetTextBox() const { return _text_rect; }
    // The grey of a cell's text box.
    static uint32_t TextKeyFor(UINT id) { return ((id + 36) % 256) * 0x010101u; }

protected:
    void OnPaint() override;

    RECT _text_rect{};
};

}  // namespace fw
