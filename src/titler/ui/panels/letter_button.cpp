/*
 * Renders sample letters a slice at a time and paints the best view of them available.
 * SetLetters() copies the font and look, builds a private document and marks the button dirty; the
 * next RenderStep() with a drawing area starts the renderer, and the step that completes it keeps
 * its target as the picture and drops renderer and document. PreparePaint() chooses by what
 * exists: the picture, else a flat drawing from the document, else the window colour. Painting and
 * rendering also share _quick_drawn and _first_repaint, which decide when unfinished work causes a
 * repaint.
 */
#include "titler/ui/panels/letter_button.h"

#include <algorithm>
#include <vector>

#include "platform/system/clock.h"
#include "platform/ui/gdi.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/preference.h"
#include "platform/text/char_class.h"
#include "titler/render/polydata.h"
#include "titler/render/renderer.h"
#include "titler/render/typeface.h"

namespace fw::titler {
namespace {

// The sample field's box and the letters' scale onto the drawing area.
constexpr double kHalfBox = 1.0;
// One half because the sample's box is 2 units wide, which makes `scale` the side of the box in
// pixels.
constexpr double kViewScale = 0.5;

bool NewerAndDifferent(KOBJ* given, KPTR<KOBJ>* stored) {
    if (!given || !stored->get())
        return true;
    // A serial no newer than the copy's counts as unchanged, which spares the full comparison.
    if (given->Serial() <= stored->get()->Serial())
        return false;
    if (!given->IsEqual(stored->get()))
        return true;
    // Equal in content: the copy takes a new serial so that the next check is quick.
    KOBJ::AssignSerial(stored->get());
    return false;
}

// Sample units to the pixels of an area of the given size: y grows upward, and the sample's
// origin is the area's centre.
MAT4 ViewTransform(int width, int height, double scale) {
    // In an area of 100 by 80 with scale 60, the corner (1, 1) goes to x = 50 + 30 = 80 and y = 40
    // - 30 = 10.
    MAT4 view;
    view.SetScale(kViewScale * scale, -kViewScale * scale, kViewScale * scale);
    view.AddTranslate(width / 2.0, height / 2.0, 0);
    return view;
}

// Ticks are compared as a distance, so that the wrap of the counter does no harm.
bool TimeHasCome(std::uint32_t now, std::uint32_t due) { return std::int32_t(now - due) >= 0; }

}  // namespace

// Defined here because the header only declares KGEN_DOC, and its unique_ptr needs the complete
// type to delete it.
LETTER_BUTTON::LETTER_BUTTON() = default;
LETTER_BUTTON::~LETTER_BUTTON() = default;

// Empty without a window; RenderStep() then starts nothing and the sample stays dirty.
RECT LETTER_BUTTON::DrawingArea() {
    RECT area{};
    if (m_hWnd)
        GetClientRect(&area);
    return area;
}

bool LETTER_BUTTON::NeedsRebuild(std::uint16_t first, std::uint16_t second, std::uint32_t background, double scale,
                                 FONT* font, LOOK* look) {
    const RECT area = DrawingArea();
    if (_picture && (_picture->Width() != area.right - area.left || _picture->Height() != area.bottom - area.top))
        return true;
    if (first != _first || second != _second || background != _background || scale != _scale || !_font || !_look)
        return true;
    // These point at the stored copies themselves, so a serial assigned in NewerAndDifferent()
    // reaches them.
    KPTR<KOBJ> stored_font(_font.get()), stored_look(_look.get());
    return NewerAndDifferent(font, &stored_font) || NewerAndDifferent(look, &stored_look);
}

bool LETTER_BUTTON::SetLetters(std::uint16_t first, std::uint16_t second, FONT* font, LOOK* look,
                               std::uint32_t background, double scale, bool force) {
    if (!font || !look) {
        // With the stored font and look gone, the next call that has both is sure to rebuild.
        _font = nullptr, _look = nullptr;
        _document.reset();
        _renderer = nullptr;
        return false;
    }
    if (!force && !NeedsRebuild(first, second, background, scale, font, look))
        return false;
    _first = first, _second = second;
    // Copies, so that later edits to the caller's objects leave the sample alone and
    // NeedsRebuild() has an earlier state to compare with.
    _font = static_cast<FONT*>(font->Duplicate());
    _look = static_cast<LOOK*>(look->Duplicate());
    _look->Analyse();
    _background = background;
    _scale = scale;
    _dirty = true;
    _picture = nullptr;
    BuildDocument();
    return true;
}

void LETTER_BUTTON::BuildDocument() {
    _document = std::make_unique<KGEN_DOC>();
    _document->OnNewDocument();
    _document->SetRoot(nullptr);
    auto* field = new FIELD;
    field->SetFbox(KPTR<FBOX>(new FBOX(-kHalfBox, kHalfBox, kHalfBox, -kHalfBox)).get());
    field->SetLookSilently(_look.get());
    field->SetFont(_font.get());
    field->horizontal = kJustifyCenter;
    field->vertical = kJustifyCenter;
    _document->GetRoot()->Attach(field, kAttachLastChild);
    // Code 0 stands for no letter, so a zero second code gives a sample of one letter.
    for (std::uint16_t code : {_first, _second})
        if (code)
            field->Attach(new LETTER(code, _font.get(), _look.get(), 0, 0), kAttachLastChild);
    // After the letters are attached, so that the layout includes them.
    field->Reformat();
}

void LETTER_BUTTON::StartRender() {
    const RECT area = DrawingArea();
    _box = RECT{0, 0, area.right - area.left, area.bottom - area.top};
    const MAT4 view = ViewTransform(_box.right, _box.bottom, _scale);
    _picture = nullptr;
    _renderer = new KGEN_RENDERER(_document.get(), nullptr, _box, view, _box, kClientThumbnail, kRenderFull);
    _renderer->background_colour = _background;
    _renderer->AddDirtyBox(_box);
    _renderer->Start();
    // A quick drawing is on the screen already: the first progress may show at once. Otherwise
    // the user sees nothing new before the preference's time-out.
    if (_quick_drawn) {
        _first_repaint = GetTickCount();
    } else if (_first_repaint == 0) {
        // Reached once painting a finished picture has cleared the wait. The initial value of 1
        // skips this and counts as already due: at tick 5000 the distance is 4999.
        const PREFERENCE* preference = PREFERENCE::Get();
        _first_repaint = std::uint32_t(GetTickCount()) + std::uint32_t(preference ? preference->timeout_ms : 0);
        // Zero is kept for "no wait", so a sum that wraps to it, such as 0xFFFFFF38 + 200, becomes
        // 1.
        if (_first_repaint == 0)
            _first_repaint = 1;
    }
}

int LETTER_BUTTON::RenderStep(int slice) {
    if (_dirty) {
        const RECT area = DrawingArea();
        // _dirty stays set here, so a later step tries again once there is an area.
        if (area.right - area.left <= 0 || area.bottom - area.top <= 0 || !_document)
            return 0;
        _dirty = false;
        StartRender();
    }
    if (!_renderer)
        return 0;
    // The slice is not a setting of this renderer, so the former value is put back after the run.
    const int previous = RenderIdleSlice();
    SetRenderIdleSlice(slice);
    const int more = _renderer->RunSteps();
    SetRenderIdleSlice(previous);
    if (more) {
        // A quick drawing stays up until the rendering ends. Otherwise the repaint below, once
        // due, finds no picture, makes the quick drawing and sets _quick_drawn, which stops
        // further repaints.
        if (_quick_drawn || _first_repaint == 0 || !TimeHasCome(GetTickCount(), _first_repaint))
            return 1;
        if (m_hWnd) {
            Invalidate(FALSE);
            UpdateWindow();
        }
        return 1;
    }
    // Before the repaint, which needs the picture in place.
    FinishRender();
    if (m_hWnd) {
        Invalidate(FALSE);
        UpdateWindow();
    }
    return 0;
}

// Ends at once when there is nothing to render or no area to draw in.
void LETTER_BUTTON::RenderAll() {
    while (RenderStep(0)) {
    }
}

void LETTER_BUTTON::FinishRender() {
    if (_renderer)
        _picture = _renderer->Target();
    _renderer = nullptr;
    _document.reset();
}

CBitmap* LETTER_BUTTON::MakeBitmap() {
    if (!_picture)
        return nullptr;
    // Comparing addresses is enough: _bitmap_for holds on to its picture, so a new one cannot take
    // the same address.
    if (_bitmap_for.get() == _picture.get())
        return _bitmap.get();
    std::vector<std::uint32_t> pixels(std::size_t(_picture->Width()) * _picture->Height());
    for (int y = 0; y < _picture->Height(); ++y)
        for (int x = 0; x < _picture->Width(); ++x) {
            // The premultiplied sample over the background colour.
            const std::uint32_t p = _picture->Row(y)[x];
            // With alpha 128, red 64 and a background red of 255, keep is 127 and the result 64 +
            // 127 = 191. The clamp below stops a sum over 255 from spilling into the next channel.
            const std::uint32_t keep = 255 - (p >> 24);
            std::uint32_t out = 0xFF000000u;
            for (int shift : {0, 8, 16}) {
                const std::uint32_t channel = ((p >> shift) & 0xFF) + ((_background >> shift) & 0xFF) * keep / 255;
                out |= std::min<std::uint32_t>(channel, 255) << shift;
            }
            pixels[std::size_t(y) * _picture->Width() + x] = out;
        }
    auto bitmap = std::make_unique<CBitmap>();
    if (!bitmap->CreateBitmap(_picture->Width(), _picture->Height(), 1, 32, pixels.data()))
        return nullptr;
    // Replaced only after success, so the cached bitmap and the picture it belongs to always
    // change together.
    _bitmap = std::move(bitmap);
    _bitmap_for = _picture;
    return _bitmap.get();
}

void LETTER_BUTTON::PreparePaint(CDC* dc, const RECT& rect) {
    if (!_picture) {
        if (_document) {
            // The rendering is under way: the glyphs show flat meanwhile.
            QuickDraw(dc, rect);
            _quick_drawn = true;
        } else {
            dc->FillSolidRect(&rect, GetSysColor(COLOR_WINDOW));
        }
        return;
    }
    // The finished picture is being shown, so the next rendering starts with a fresh wait.
    _first_repaint = 0;
    _quick_drawn = false;
    CBitmap* bitmap = MakeBitmap();
    if (!bitmap)
        return;
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap* old = memory.SelectObject(bitmap);
    dc->BitBlt(rect.left, rect.top, _picture->Width(), _picture->Height(), &memory, 0, 0, SRCCOPY);
    // GDI lets a bitmap be selected into only one device context at a time, and this one is kept
    // for later use.
    memory.SelectObject(old);
}

void LETTER_BUTTON::DrawContent(DRAWITEMSTRUCT* item) {
    // The rectangle passed below must belong to the chosen surface: _item_rect for the off-screen
    // one, rcItem for the item's own.
    CDC* dc = _memory_dc ? _memory_dc.get() : CDC::FromHandle(item->hDC);
    if (dc)
        PreparePaint(dc, _memory_dc ? _item_rect : item->rcItem);
}

void LETTER_BUTTON::QuickDraw(CDC* dc, const RECT& rect) {
    const std::uint32_t b = _background;
    // _background holds red in its high byte and RGB() puts it in the low one, so the channels are
    // taken apart first.
    dc->FillSolidRect(&rect, RGB((b >> 16) & 0xFF, (b >> 8) & 0xFF, b & 0xFF));
    ROOT* root = _document ? _document->GetRoot() : nullptr;
    if (!root)
        return;
    MAT4 view = ViewTransform(rect.right - rect.left, rect.bottom - rect.top, _scale);
    // ViewTransform() assumes an area that starts at 0, 0; this moves the result to the
    // rectangle's corner.
    view.AddTranslate(rect.left, rect.top, 0);
    // Each letter's glyph outline, filled flat: from design units (2048 to the em) through the
    // letter's place in its field to the area's pixels.
    CBrush brush(RGB(160, 160, 160));
    CBrush* old = dc->SelectObject(&brush);
    for (KNODE* k = root; k; k = KNODE::NextInOrder(k, false)) {
        auto* letter = dynamic_cast<LETTER*>(k);
        FIELD* field = letter ? letter->GetField() : nullptr;
        FONT* font = letter ? letter->GetFont() : nullptr;
        if (!field || !font)
            continue;
        letter->UpdateMetrics();
        KPTR<TYPEFACE> face = font->GetTypeface();
        const std::uint16_t code = letter->GetCharCode();
        TFCHAR* glyph = face ? face->GetCharacter(code, font->small_cap && text::IsLower(char32_t(code))) : nullptr;
        if (!glyph || !glyph->outline)
            continue;
        // A copy, because Transform() changes the points in place and the typeface's outline must
        // stay in design units. There, 1024 units become 0.5 before the letter's placement
        // applies.
        KPTR<POLYDATA> outline(static_cast<POLYDATA*>(glyph->outline->Duplicate()));
        outline->Transform(MAT4::Scaling(1.0 / 2048, 1.0 / 2048, 1) * letter->GetPlacement() *
                           field->GetGlobalMatrix() * view);
        outline->Fill(dc);
    }
    // The brush must be out of the device context before its destructor deletes it.
    dc->SelectObject(old);
}

}  // namespace fw::titler
