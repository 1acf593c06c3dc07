/*
 * Adds a text box to the small picture cell and draws the item's comment in it once the base cell
 * has painted. Creation reads the box from the skin and stores it relative to the cell. Painting
 * then asks virtual methods for the font, text and rectangle, so a derived cell can replace one
 * and keep the rest. The font must be in the DC before the rectangle is asked for, because the
 * block's height comes from that font's metrics.
 */
#include "app/albums/text_thumbnail_snapshot.h"

#include "app/model/assets/asset.h"
#include "app/model/clip.h"
#include "app/uikit/fonts.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "platform/ui/gdi.h"

namespace fw {

namespace {

constexpr COLORREF kText = RGB(0xe8, 0xea, 0xee);
constexpr COLORREF kHighlightedText = RGB(0x06, 0x23, 0x1d), kHighlightedBackground = RGB(0x2f, 0xc6, 0xa8);
constexpr int kLargeScreenClass = 4;
constexpr int kBandInset = 5;

}  // namespace

bool TextThumbnailSnapshot::CreateFromSkin(CWnd* parent, Skin& skin, const std::string& reference,
                                           uint32_t reference_key, uint32_t window_key, const Dib& background,
                                           UINT id) {
    if (!SmallThumbnailSnapshot::CreateFromSkin(parent, skin, reference, reference_key, window_key, background, id))
        return false;
    RECT cell{}, text{};
    skin.GetLayerRect(reference, reference_key, cell);
    // Ids 256 apart share a grey: 230 and 486 both give 10, key 0x0A0A0A. A cell at (100, 50) with
    // its box at (160, 55)-(240, 95) stores (60, 5)-(140, 45).
    if (skin.GetLayerRect(reference, TextKeyFor(id), text))
        _text_rect = RECT{text.left - cell.left, text.top - cell.top, text.right - cell.left, text.bottom - cell.top};
    else
        _text_rect = RECT{};
    return true;
}

std::string TextThumbnailSnapshot::GetTipText() const {
    if (!_clip || !_clip->GetAsset()) return std::string();
    return _clip->GetAsset()->GetDisplayName(_clip.Get());
}

bool TextThumbnailSnapshot::Intersects(const RECT& band) const {
    if (!m_hWnd) return false;
    RECT window{};
    GetWindowRect(&window);
    if (_state != 0) {
        const Dib& frame = Look(_aspect).frame_selected;
        // Halfway across the frame image, or the window's left edge when the skin gave no frame.
        const POINT point{window.left + (frame.IsValid() ? frame.Width() : 0) / 2, (window.top + window.bottom) / 2};
        return point.x >= band.left && point.x < band.right && point.y >= band.top && point.y < band.bottom;
    }
    const RECT inner{window.left + kBandInset, window.top + kBandInset, window.right - kBandInset,
                     window.bottom - kBandInset};
    return inner.left < band.right && band.left < inner.right && inner.top < band.bottom && band.top < inner.bottom;
}

std::string TextThumbnailSnapshot::GetText() const { return _clip ? _clip->GetComment() : std::string(); }

CFont* TextThumbnailSnapshot::GetTextFont() const {
    Fonts* fonts = GetFonts();
    if (!fonts) return nullptr;
    const ResourceModules* modules = GetResourceModules();
    return modules && modules->GetScreenSizeIndex() == kLargeScreenClass ? fonts->GetText16() : fonts->GetText14();
}

RECT TextThumbnailSnapshot::GetTextRect(CDC& dc) const {
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    const int lines = GetTextLineCount();
    const int t = static_cast<int>(metrics.tmHeight);
    RECT r{};
    r.left = _text_rect.left + 5;
    r.right = _text_rect.right - 2;
    // Two lines of 14 in a box from 10 to 50 run from 16 to 44; a block taller than the box sticks
    // out equally above and below.
    r.top = (_text_rect.top + _text_rect.bottom) / 2 - lines * t / 2;
    r.bottom = r.top + lines * t;
    return r;
}

void TextThumbnailSnapshot::DrawCellText(CDC& dc, const std::string& text, RECT rect, bool highlighted,
                                         UINT format) const {
    if (highlighted) {
        dc.SetTextColor(kHighlightedText);
        dc.SetBkColor(kHighlightedBackground);
        dc.SetBkMode(OPAQUE);
    } else {
        dc.SetTextColor(kText);
        dc.SetBkMode(TRANSPARENT);
    }
    dc.DrawText(std::string_view(text), &rect, format);
}

void TextThumbnailSnapshot::OnPaint() {
    SmallThumbnailSnapshot::OnPaint();
    if (!m_hWnd || !_clip) return;
    // The base's CPaintDC has already validated the window, so a second one would be clipped to
    // nothing; a client DC still reaches the pixels.
    CClientDC dc(this);
    if (CFont* font = GetTextFont()) dc.SelectObject(font);
    const std::string text = GetDisplayText();
    const RECT rect = GetTextRect(dc);
    DrawCellText(dc, text, rect, IsDrawnSelected(), DT_WORDBREAK | DT_WORD_ELLIPSIS);
}

}  // namespace fw
