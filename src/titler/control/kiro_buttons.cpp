// The titler control's disc-menu methods: button counts, links, texts and thumbnails for the
// host, and the pictures and geometry of each button.

#include <cstring>
#include <vector>

#include "common/bitmap/dib.h"
#include "titler/control/alpha_fill.h"
#include "titler/control/kiro_ctrl.h"
#include "titler/model/button_info.h"
#include "titler/model/button_manager.h"
#include "titler/model/kgen_doc.h"
#include "titler/render/glyph.h"

namespace fw::titler {

namespace {

// The fill that makes the inside of a closed button shape part of it: opaque, red low.
constexpr std::uint32_t kInsideFill = 0xFF0000FFu;

// A cleared top-down 32-bit packed picture of the given size.
std::vector<std::uint8_t> NewPicture(int width, int height) {
    std::vector<std::uint8_t> dib(sizeof(BITMAPINFOHEADER) + std::size_t(width) * std::size_t(height) * 4, 0);
    BITMAPINFOHEADER header;
    header.biWidth = width;
    header.biHeight = -height;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    std::memcpy(dib.data(), &header, sizeof header);
    return dib;
}

// Fills the region around the centre of what shows (alpha of at least 1).
void FillInside(const ButtonPicture& picture) {
    const RECT shown = AlphaBounds(picture, 1);
    if (shown.right <= shown.left)
        return;
    AlphaFill(picture).FillAndPaint((shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2, kInsideFill);
}

// Shows only the button's layers; for a thumbnail's place, without the pictures they show.
void ShowOnly(KGEN_DOC* document, LONG id, bool without_thumbnails) {
    document->SetBackgroundMode(1);
    for (LAYER* layer = document->GetFirstLayer(); layer; layer = FindNextLayer(layer, false)) {
        BUTTON_INFO* record = GetButtonRecord(layer);
        const bool shown = record && record->Matches(std::int32_t(id));
        if (shown && without_thumbnails)
            BUTTON_MANAGER::SetLayerThumbnail(layer, nullptr);
        layer->SetVisible(shown ? 1 : 0);
    }
}

}  // namespace

KGEN_DOC* KiroCtrl::ButtonDocument() const {
    KGEN_DOC* active = ActiveGraphicDoc();
    return active ? active : PreviewDocument();
}

BOOL KiroCtrl::GetNumberOfButtons(LONG* count) {
    KGEN_DOC* document = ButtonDocument();
    if (!count || !_menu_editing_enabled || !document)
        return FALSE;
    *count = document->Buttons().GetNumberOfButtons(false);
    return TRUE;
}

bool KiroCtrl::RenderButtonLayers(LONG id, const RECT& rect, std::vector<std::uint8_t>* dib,
                                  bool without_thumbnails) {
    if (!PrepareRender(false) || !_render_copy)
        return false;
    ShowOnly(_render_copy.get(), id, without_thumbnails);
    *dib = NewPicture(rect.right - rect.left, rect.bottom - rect.top);
    return RenderToHostBitmap(dib->data(), 0.0f, 0, 0);
}

bool KiroCtrl::MeasureButton(LONG id, RECT* rect) {
    std::vector<std::uint8_t> dib;
    if (!RenderButtonLayers(id, *rect, &dib, false))
        return false;
    ButtonPicture picture;
    ButtonPicture::Open(dib.data(), &picture);
    *rect = AlphaBounds(picture, 5);
    return true;
}

bool KiroCtrl::MeasureThumbnail(LONG id, RECT* rect) {
    std::vector<std::uint8_t> dib;
    if (!RenderButtonLayers(id, *rect, &dib, true))
        return false;
    ButtonPicture picture;
    ButtonPicture::Open(dib.data(), &picture);
    RECT r = AlphaBounds(picture, 5);
    FillInside(picture);
    const RECT filled = AlphaBounds(picture, 1);
    // The picture area inside a frame: what the fill reached within the frame's own bounds.
    if (filled.right - filled.left < r.right - r.left && filled.bottom - filled.top < r.bottom - r.top)
        r = filled;
    *rect = r;
    return true;
}

BOOL KiroCtrl::RenderButton(LONG button, std::uint8_t* bitmap, float aspect) {
    if (!IsInitialized() || !PrepareRender(true) || !_render_copy)
        return FALSE;
    _render_copy->Buttons().ShowButton(std::int32_t(button), false);
    return RenderToHostBitmap(bitmap, aspect, 0, 0) ? TRUE : FALSE;
}

BOOL KiroCtrl::RenderMask(LONG button, std::uint8_t* bitmap, float aspect) {
    ButtonPicture host;
    if (!IsInitialized() || !ButtonPicture::Open(bitmap, &host))
        return FALSE;
    if (!PrepareRender(true) || !_render_copy)
        return FALSE;
    _render_copy->Buttons().ShowButton(std::int32_t(button), true);
    std::vector<std::uint8_t> dib = NewPicture(host.width, host.height);
    if (!RenderToHostBitmap(dib.data(), aspect, 0, 0))
        return FALSE;
    ButtonPicture picture;
    ButtonPicture::Open(dib.data(), &picture);
    if (host.bits == 8)
        for (int i = 0; i < 256; ++i)
            host.colours[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    FillInside(picture);
    for (int y = 0; y < host.height; ++y) {
        const std::uint8_t* from = picture.Row(y);
        std::uint8_t* to = host.Row(y);
        for (int x = 0; x < host.width; ++x)
            to[host.bits == 8 ? x : 4 * x + 3] = from[4 * x + 3];
    }
    return TRUE;
}

BOOL KiroCtrl::RenderHighlight(LONG button, std::uint8_t* bitmap, float aspect, LONG colour_set) {
    if (!IsInitialized() || !PrepareRender(true))
        return FALSE;
    KGEN_DOC* document = ButtonDocument();
    if (!_render_copy || !document)
        return FALSE;
    const std::uint32_t colour =
        BUTTON_MANAGER::HighlightValue(colour_set ? document->GetActiveColor() : document->GetSelectColor());
    _render_copy->SetBackgroundMode(1);
    _render_copy->Buttons().ShowHighlightParts(std::int32_t(button));
    if (!RenderToHostBitmap(bitmap, aspect, 0, 0))
        return FALSE;
    ButtonPicture picture;
    if (!ButtonPicture::Open(bitmap, &picture))
        return FALSE;
    BUTTON_MANAGER& manager = document->Buttons();
    manager.Colourize(picture, colour);
    manager.DrawOutlines(std::int32_t(button), picture, colour, true,
                         [this](std::int32_t id, RECT* r) { return MeasureButton(id, r); });
    if (picture.bits == 8)
        manager.MakeHighlightPalette(picture);
    return TRUE;
}

BOOL KiroCtrl::GetHighlightRect(LONG button, LONG* left, LONG* top, LONG* right, LONG* bottom) {
    KGEN_DOC* document = ButtonDocument();
    if (!document || !left || !top || !right || !bottom)
        return FALSE;
    const RECT frame{*left, *top, *right, *bottom};
    const RECT r = document->Buttons().GetHighlightRect(
        std::int32_t(button), frame, true, [this](std::int32_t id, RECT* rect) { return MeasureButton(id, rect); });
    *left = r.left, *top = r.top, *right = r.right, *bottom = r.bottom;
    return TRUE;
}

bool KiroCtrl::RenderViewHighlight(std::int32_t button, Dib* picture, LONG colour_set, RECT* highlight) {
    KGEN_DOC* document = ButtonDocument();
    if (!document || !picture || !highlight || picture->Width() <= 0 || picture->Height() <= 0 ||
        picture->BitCount() != 32)
        return false;
    const int width = picture->Width(), height = picture->Height();
    std::vector<std::uint8_t> dib = NewPicture(width, height);
    if (!RenderHighlight(kButtonAny, dib.data(), 0.0f, colour_set))
        return false;
    ButtonPicture rendered;
    if (!ButtonPicture::Open(dib.data(), &rendered))
        return false;
    for (int y = 0; y < height; ++y)
        std::memcpy(picture->RowAddress(y), rendered.Row(y), std::size_t(width) * 4);
    // The button's place in the edited graphic itself, not in the render copy.
    *highlight = document->Buttons().GetHighlightRect(button, RECT{0, 0, width, height}, false,
                                                      [this](std::int32_t id, RECT* r) { return MeasureButton(id, r); });
    return true;
}

BOOL KiroCtrl::GetHighlightColor(LONG, LONG* select, LONG* active) {
    KGEN_DOC* document = ButtonDocument();
    if (!document || !select || !active)
        return FALSE;
    *select = LONG(BUTTON_MANAGER::HighlightValue(document->GetSelectColor()));
    *active = LONG(BUTTON_MANAGER::HighlightValue(document->GetActiveColor()));
    return TRUE;
}

BOOL KiroCtrl::SetButtonInUse(LONG button, LONG in_use) {
    KGEN_DOC* document = ButtonDocument();
    return document && document->Buttons().SetButtonInUse(std::int32_t(button), std::int32_t(in_use)) ? TRUE
                                                                                                       : FALSE;
}

BOOL KiroCtrl::GetButtonNeighbors(LONG button, LONG* left, LONG* up, LONG* right, LONG* down) {
    KGEN_DOC* document = ButtonDocument();
    if (!document || !left || !up || !right || !down)
        return FALSE;
    RECT n;
    document->Buttons().GetButtonNeighbors(std::int32_t(button), &n);
    *left = n.left, *up = n.top, *right = n.right, *down = n.bottom;
    return TRUE;
}

BOOL KiroCtrl::SetButtonThumbnail(LONG button, const std::uint8_t* bitmap, float aspect) {
    KGEN_DOC* document = ButtonDocument();
    return document && document->Buttons().SetButtonThumbnail(std::int32_t(button), bitmap, aspect) ? TRUE : FALSE;
}

BOOL KiroCtrl::GetThumbnailEnabled(LONG button, LONG* flag) {
    KGEN_DOC* document = ButtonDocument();
    if (!document || !flag)
        return FALSE;
    *flag = document->Buttons().GetThumbnailEnabled(std::int32_t(button));
    return TRUE;
}

BOOL KiroCtrl::SetButtonText(LONG button, const std::string& text) {
    KGEN_DOC* document = ButtonDocument();
    return document && document->Buttons().SetButtonText(std::int32_t(button), text) ? TRUE : FALSE;
}

BOOL KiroCtrl::GetButtonText(LONG button, std::string* text) {
    KGEN_DOC* document = ButtonDocument();
    if (!document || !text)
        return FALSE;
    *text = document->Buttons().GetButtonText(std::int32_t(button));
    return TRUE;
}

BOOL KiroCtrl::SetPage(LONG page) {
    KGEN_DOC* document = ButtonDocument();
    return document && document->Buttons().SetPage(std::int32_t(page)) ? TRUE : FALSE;
}

BOOL KiroCtrl::GetPage(LONG* page) {
    KGEN_DOC* document = ButtonDocument();
    if (!document || !page)
        return FALSE;
    *page = document->Buttons().GetPage();
    return TRUE;
}

BOOL KiroCtrl::GetButtonOrigId(LONG button, LONG* id) {
    KGEN_DOC* document = ButtonDocument();
    if (!document || !id)
        return FALSE;
    *id = document->Buttons().GetButtonOrigId(std::int32_t(button));
    return TRUE;
}

BOOL KiroCtrl::GetThumbnailRect(LONG button, LONG* left, LONG* top, LONG* right, LONG* bottom) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document || !left || !top || !right || !bottom)
        return FALSE;
    const RECT frame{*left, *top, *right, *bottom};
    const RECT& kept = document->Buttons().ThumbnailReference();
    if (frame.left != kept.left || frame.top != kept.top || frame.right != kept.right || frame.bottom != kept.bottom)
        GetGlyphCache().Clear();
    const RECT r = document->Buttons().GetThumbnailRect(
        std::int32_t(button), frame, [this](std::int32_t id, RECT* rect) { return MeasureThumbnail(id, rect); });
    *left = r.left, *top = r.top, *right = r.right, *bottom = r.bottom;
    return TRUE;
}

}  // namespace fw::titler
