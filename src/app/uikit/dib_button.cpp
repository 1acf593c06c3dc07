/*
 * Draws the interface's buttons from finished state pictures. Loading fills the pictures from skin
 * layers or bitmap resources, the caption is then drawn into their pixels, and painting copies the
 * one that the enabled, pressed, checked and hover state selects. Because captions become part of
 * the pixels, a changed text needs fresh pictures first, so flags and kind are stored before
 * loading and the caption comes last. The derived classes reuse this path: one adds speed
 * pictures, one repeats a step message while held, and one keeps a single picture and writes its
 * text at paint time.
 */
#include "app/uikit/dib_button.h"

#include <algorithm>
#include <cmath>

#include "app/foundation/astring.h"
#include "app/uikit/fonts.h"
#include "app/uikit/skinned_dialog.h"
#include "app/uikit/window_texts.h"
#include "common/bitmap/dib_section.h"
#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/resource.h"
#include "resources/skin_ids.h"

namespace fw {

FW_IMPLEMENT_MEMCLASS(DibButton, "DibButton")

namespace {

constexpr uint32_t kStandardSkin = ids::kSkinDialogBitmaps;

// One row per button kind, indexed by the kind number itself; row 0 is a placeholder so that kind
// 1 lands on index 1. The prefix names the bitmap resources in AttachResourceImages, and the key
// finds the button rectangle in ReloadStandardImages.
struct KindInfo {
    const char* prefix;
    uint32_t key;
    bool focus_rect;
};
// Kinds 1 to 5: the dialog and tool buttons of the common button skin.
constexpr KindInfo kKinds[] = {
    {"", 0, false},
    {"DIALOG_BTN_", 0xFF1400, true},
    {"DIALOG_BIG_BTN_", 0xFF0A00, true},
    {"TOOL_BIG_BTN_", 0xFF5A00, false},
    {"TOOL_SMALL_BTN_", 0xFF6400, false},
    {"TOOL_OVAL_BTN_", 0xFF6E00, false},
};

// The order must match the targets array in LoadSkinImages, which pairs the two by index. It
// differs from the StateImage enum: index 2 is "Checked" here but kOver there, so the enum must
// not be used to index this table.
constexpr const char* kStateLayers[] = {"Normal", "Down", "Checked", "Disabled",
                                        "Over", "Checked over", "Checked down", "Checked disabled"};

// Guards each lookup in kKinds by kind: 0 and 6 are valid kinds for a button but have no row to
// use.
bool IsStandardKind(int kind) { return kind >= 1 && kind <= 5; }

// The width of one line of text in a font, measured as the screen would draw it.
int TextWidth(const std::string& text, CFont* font) {
    // A memory DC compatible with the screen gives the metrics without needing a window, so a
    // caption can be measured before the button is shown. DT_CALCRECT fills in the rectangle and
    // draws nothing.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    RECT r{0, 0, 0, 0};
    dc.DrawText(text, &r, DT_CALCRECT | DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // A font must not stay selected in a DC, since it could not be deleted properly while in use.
    if (old) dc.SelectObject(old);
    return r.right - r.left;
}

}  // namespace

DibButton::DibButton() { GetClassInfo().AddCount(1); }

// The window is destroyed here, while the pictures still exist, because messages sent during
// destruction can still reach this object. By now the derived part is gone, so such messages run
// DibButton's handlers and not an override.
DibButton::~DibButton() {
    GetClassInfo().AddCount(-1);
    if (m_hWnd) DestroyWindow();
}

// Returns the live picture, not a copy, so changes show at the next paint. An index outside the
// enum gives the normal picture.
Dib& DibButton::GetStateImage(int index) {
    switch (index) {
        case kDown: return _down;
        case kOver: return _over;
        case kDisabled: return _disabled;
        case kChecked: return _checked_image;
        case kCheckedOver: return _checked_over;
        case kCheckedDown: return _checked_down;
        case kCheckedDisabled: return _checked_disabled;
        default: return _normal;
    }
}

void DibButton::MakeOwnerDrawn() {
    if (!m_hWnd) return;
    // The mask clears the bits that 0x8B then sets, and 0x0B within it is BS_OWNERDRAW. A plain
    // push button with low byte 0x00 becomes 0x8B, after which the window asks for its drawing
    // through DrawItem. Style bits above the low byte are not passed on.
    const LRESULT style = static_cast<LRESULT>(GetStyle());
    SendMessage(BM_SETSTYLE, static_cast<WPARAM>((style & 0x74) | 0x8B), TRUE);
}

// ---- skin pictures ------------------------------------------------------------------------------

bool DibButton::LoadSkinImage(Skin& skin, const char* layer, Dib& target, const RECT& rect, const Dib* background,
                              POINT offset) {
    // Builds one state picture and leaves it empty on failure, which is how ChooseImage and
    // DrawItem recognise a state without a picture. With a valid background the result is opaque;
    // without one it keeps the layer's own alpha and is blended at paint time.
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    target.Free();
    if (width <= 0 || height <= 0 || !target.Create(width, height, 32)) return false;
    // The caption-free copy is taken from the normal picture alone, and just when a flag asks for
    // it. The flags must therefore be set before loading.
    const bool is_normal = &target == &_normal;
    const bool keep_copy = (_flags & (kRestoreBeforeCaption | kKeepTextFree)) != 0;
    if (background && background->IsValid()) {
        // The layer is read at `rect`, but the backdrop is read at `rect` plus `offset`, since the
        // button may stand elsewhere than where the skin shows it. A button at (120, 80) with
        // offset (-100, -50) takes its backdrop from (20, 30).
        const POINT from{rect.left + offset.x, rect.top + offset.y};
        target.Copy(background, nullptr, &from, true);
        target.SetAlpha(255);
        Dib layer_image;
        // A layer without a visible pixel counts as absent. Otherwise the target would hold bare
        // backdrop and the button would seem to vanish in that state.
        if (!skin.GetLayerImage(layer, layer_image, rect, 32, false) || layer_image.IsFullyTransparent()) {
            target.Free();
            return false;
        }
        // What is kept is the bare layer with its alpha, not the composited result, so
        // SetBackgroundFromBitmap can lay it over a different backdrop.
        if (is_normal && keep_copy) {
            _text_free.Free();
            layer_image.CopyTo(&_text_free);
        }
        target.Composite(&layer_image, &layer_image);
        return true;
    }
    if (!skin.GetLayerImage(layer, target, rect, 32, false) || target.IsFullyTransparent()) {
        target.Free();
        return false;
    }
    if (is_normal && keep_copy) {
        _text_free.Free();
        target.CopyTo(&_text_free);
    }
    return true;
}

bool DibButton::LoadSkinImages(Skin& skin, const RECT& rect, const Dib* background, POINT offset) {
    // Same order as kStateLayers. Single failures are ignored because a skin need not supply each
    // state; the normal picture decides the result, as the size and the caption anchor come from
    // it.
    Dib* targets[] = {&_normal, &_down, &_checked_image, &_disabled, &_over, &_checked_over, &_checked_down,
                      &_checked_disabled};
    for (int i = 0; i < 8; ++i) LoadSkinImage(skin, kStateLayers[i], *targets[i], rect, background, offset);
    return _normal.IsValid();
}

bool DibButton::CreateFromSkin(uint32_t flags, UINT id, UINT caption_id, CWnd* parent, Skin& skin,
                               uint32_t window_key, uint32_t button_key, const Dib* background, uint32_t offset_key,
                               bool render_caption, bool background_in_window_coordinates) {
    AString caption;
    caption.LoadString(caption_id, true);
    // `w` is the window's rectangle and `b` the button's, both in the skin's coordinates. `offset`
    // leads from the button's own rectangle to that of the offset key, and stays zero for
    // kNoOffset.
    CRect w, b;
    skin.GetWindowReference(window_key, w);
    skin.GetButtonReference(button_key, b);
    POINT offset{0, 0};
    if (offset_key != kNoOffset) {
        RECT r{};
        skin.GetButtonReference(offset_key, r);
        offset = {r.left - b.left, r.top - b.top};
    }
    // An existing window is kept and re-skinned; its stored text is not changed here.
    if (!m_hWnd && !Create(caption.c_str(), WS_CHILD | WS_CLIPSIBLINGS | BS_OWNERDRAW, b, parent, id)) return false;
    _flags = flags;
    _kind = 0;
    MakeOwnerDrawn();
    // The flag tells whether the background picture starts at the window's corner or at the
    // skin's. Subtracting the window origin here or below gives the same final position. With
    // window (100, 50) and button (120, 80), both ways place the button at (20, 30), and just the
    // point where the backdrop is read differs.
    if (background_in_window_coordinates) offset.x -= w.left, offset.y -= w.top;
    // This must come before `b` is moved, because the layers are looked up at the button's
    // original place in the skin. The result is not tested: the button is created and placed even
    // when no picture was found.
    LoadSkinImages(skin, b, background, offset);
    if (!background_in_window_coordinates) b.OffsetRect(-w.left, -w.top);
    b.OffsetRect(offset.x, offset.y);
    SetWindowPos(nullptr, b.left, b.top, b.right - b.left, b.bottom - b.top, SWP_NOZORDER | SWP_SHOWWINDOW);
    if (render_caption) RenderText(caption);
    return true;
}

bool DibButton::ApplySkin(Skin& skin, uint32_t button_key, const RECT& rect, uint32_t flags, const Dib* background,
                          int kind) {
    (void)button_key;
    // Flags and kind are stored first because LoadSkinImage reads the flags. They stay changed
    // even when the function returns false.
    _flags = flags;
    _kind = kind;
    MakeOwnerDrawn();
    LoadSkinImages(skin, rect, background, POINT{0, 0});
    return _normal.IsValid();
}

bool DibButton::AttachSkin(Skin& skin, uint32_t button_key, uint32_t flags, const Dib* background, int kind) {
    RECT rect{};
    skin.GetButtonReference(button_key, rect);
    if (!ApplySkin(skin, button_key, rect, flags, background, kind)) return false;
    SizeToImage();
    // Kind 0 gets no caption here. For the others the window text is translated and drawn once the
    // pictures exist, since the font is chosen by the width of the normal picture.
    if (kind != 0) RenderText(window_texts::TranslateString(GetWindowText(), 0));
    _focus_rect = kind == 1 || kind == 2;
    return true;
}

bool DibButton::AttachSkinAt(uint32_t flags, Skin& skin, uint32_t button_key, const POINT* offset,
                             const Dib* background) {
    CRect rect;
    skin.GetButtonReference(button_key, rect);
    // The shift applies to the layer and the backdrop alike, so another part of the skin is read.
    // This differs from the offset in CreateFromSkin, which leaves the layer where it is.
    if (offset) rect.OffsetRect(offset->x, offset->y);
    if (!ApplySkin(skin, button_key, rect, flags, background, 0)) return false;
    SizeToImage();
    return true;
}

bool DibButton::AttachStandardSkin(uint32_t button_key, uint32_t flags, int kind) {
    // The skin and the backdrop can be locals, as the state pictures hold finished pixels of their
    // own once ApplySkin returns.
    Skin skin;
    if (!skin.Load(kStandardSkin)) return false;
    Dib background;
    skin.GetWindowImage("Background", 0x00FF00, background, 24, false);
    RECT rect{};
    skin.GetButtonReference(button_key, rect);
    if (!ApplySkin(skin, button_key, rect, flags, &background, kind)) return false;
    SizeToImage();
    if (kind != 0) RenderText(GetWindowText());
    _focus_rect = kind == 1 || kind == 2;
    return true;
}

bool DibButton::ReloadStandardImages() {
    // Gives the buttons of kinds 1 to 5 fresh pictures without a caption, so that new text does
    // not land on top of the old. The caller has to render the text again; the window keeps its
    // size.
    if (!IsStandardKind(_kind)) return false;
    const Dib& background = TDialog::GetBackgroundDib();
    Skin skin;
    if (!skin.Load(kStandardSkin)) return false;
    RECT rect{};
    skin.GetButtonReference(kKinds[_kind].key, rect);
    return LoadSkinImages(skin, rect, &background, POINT{0, 0});
}

// ---- resource pictures --------------------------------------------------------------------------

bool DibButton::LoadResourceImage(const std::string& name, Dib& target) {
    // Without a backdrop to blend with, the resource is loaded as it is. Kinds 1 and 2 take the
    // longer path even with no bitmap given, because they fall back to the dialog background.
    const bool dialog_kind = _kind == 1 || _kind == 2;
    if (!_background_bitmap && !dialog_kind) return target.LoadResource(name.c_str(), false, true);
    Dib picture;
    if (!picture.LoadResource(name.c_str(), false, true)) return false;
    target.Free();
    if (!target.Create(picture.Width(), picture.Height(), 24)) return false;
    // The button's top-left corner in its parent selects the matching part of the backdrop, so the
    // picture joins the surroundings without a seam. Before the window exists, or without a
    // parent, (0, 0) is used. A button moved later needs its pictures loaded again to match.
    POINT at{0, 0};
    if (m_hWnd && GetParent()) {
        CRect place;
        GetWindowRect(&place);
        GetParent()->ScreenToClient(&place);
        at = place.TopLeft();
    }
    if (_background_bitmap) {
        Dib background;
        if (background.CreateFromBitmap(_background_bitmap)) target.Copy(&background, nullptr, &at, true);
    } else {
        const Dib& background = TDialog::GetBackgroundDib();
        // Keeps the copied strip within the backdrop's right edge. An 80 wide button at x 350 on a
        // 400 wide backdrop would end at 430, so it reads from x 320.
        if (at.x + target.Width() > background.Width()) at.x = background.Width() - target.Width();
        if (background.IsValid()) target.Copy(&background, nullptr, &at, true);
    }
    // One mask serves the whole set of pictures and has to be loaded before them. With no mask the
    // picture simply covers the backdrop.
    if (_alpha.IsValid())
        target.Composite(&picture, &_alpha);
    else
        target.Copy(&picture, nullptr, nullptr, true);
    return true;
}

bool DibButton::LoadResourceImages(const std::string& prefix) {
    // Without the "A" mask there is nothing to blend through, so the parent's picture is dropped
    // as backdrop. Kinds other than 1 and 2 then load their pictures directly.
    if (!_alpha.LoadResource((prefix + "A").c_str(), false, true)) _background_bitmap = nullptr;
    if (!LoadResourceImage(prefix + "U", _normal)) {
        TracePrintf("Failed to load bitmap for up image.\n");
        return false;
    }
    // The letter "C" has two meanings. A checkable button needs "D" for down and "C" for checked;
    // another button takes "C" as its down picture and tries "D" when that fails.
    const bool checkable = (_flags & kCheckable) != 0;
    const bool down = checkable ? LoadResourceImage(prefix + "D", _down)
                                : (LoadResourceImage(prefix + "C", _down) || LoadResourceImage(prefix + "D", _down));
    if (!down) {
        TracePrintf("Failed to load bitmap for down image.\n");
        return false;
    }
    if (checkable && !LoadResourceImage(prefix + "C", _checked_image)) {
        TracePrintf("Failed to load bitmap for checked image.\n");
        return false;
    }
    struct Optional {
        const char* letter;
        Dib* target;
        const char* failure;
    } const optional[] = {
        {"X", &_disabled, "Failed to load bitmap for disabled image.\n"},
        {"O", &_over, "Failed to load bitmap for 'over' image.\n"},
        {"CO", &_checked_over, "Failed to load bitmap for 'checked over' image.\n"},
        {"CD", &_checked_down, "Failed to load bitmap for 'checked down' image.\n"},
        {"CX", &_checked_disabled, "Failed to load bitmap for 'checked disabled' image.\n"},
    };
    // The resource is looked for first so that a missing optional picture is skipped silently,
    // while one that exists but cannot be loaded fails the call.
    for (const auto& o : optional) {
        const std::string name = prefix + o.letter;
        if (!::FindResource(nullptr, name.c_str(), RT_BITMAP)) continue;
        if (!LoadResourceImage(name, *o.target)) {
            TracePrintf("%s", o.failure);
            return false;
        }
    }
    return true;
}

bool DibButton::AttachResourceImages(uint32_t flags, XBitmap* background, int kind, const std::string& prefix) {
    _flags = flags;
    _kind = kind;
    // The bitmap is borrowed, not owned: the destructor does not free it. It must outlive later
    // calls of LoadResourceImages, which read it again.
    _background_bitmap = background;
    std::string name = prefix;
    // Kind 6 uses the given prefix as it stands. Other kinds ignore it and take the prefix set by
    // SetImagePrefix, then the one of the kind's row, then the window text, so a button of kind 0
    // can name its pictures through its caption.
    if (kind != 6) {
        if (!_image_prefix.empty())
            name = _image_prefix;
        else if (IsStandardKind(kind))
            name = kKinds[kind].prefix;
        else
            name = GetWindowText();
    }
    MakeOwnerDrawn();
    // The result is not used, as the normal picture alone decides success. A set without a down
    // picture still attaches.
    LoadResourceImages(name);
    if (!_normal.IsValid()) return false;
    SizeToImage();
    if (kind != 0) RenderText(GetWindowText());
    _focus_rect = kind == 1 || kind == 2;
    return true;
}

bool DibButton::SetBackgroundFromBitmap(XBitmap& bitmap, POINT point) {
    // Needs the copy that LoadSkinImage keeps when kRestoreBeforeCaption or kKeepTextFree was set
    // at load time; without it nothing is changed. The rebuilt picture carries no caption.
    if (!_normal.IsValid() || !_text_free.IsValid()) return false;
    Dib from_bitmap;
    if (!from_bitmap.CreateFromBitmap(&bitmap)) return false;
    _normal.Copy(&from_bitmap, nullptr, &point, true);
    _normal.SetAlpha(255);
    _normal.Composite(&_text_free, &_text_free);
    Invalidate(TRUE);
    return true;
}

// ---- captions -----------------------------------------------------------------------------------

int DibButton::MeasureWidth(const std::string& text, CFont* font) { return TextWidth(text, font); }

// A given font wins. Otherwise a 120 wide picture leaves 100 for the text, and the first font that
// fits is taken; the 14 font is the last resort and is not measured. The normal picture has to be
// loaded first. Null means that the font already in the DC is used.
CFont* DibButton::ChooseFont(const std::string& text, CFont* font) {
    if (font) return font;
    Fonts* fonts = GetFonts();
    if (!fonts) return nullptr;
    const int room = _normal.Width() - 20;
    if (TextWidth(text, fonts->GetText16()) <= room) return fonts->GetText16();
    if (TextWidth(text, fonts->GetText15()) <= room) return fonts->GetText15();
    return fonts->GetText14();
}

// Adds text to what the picture already shows, so a second call overlays the first. An absent
// picture or an empty text is left alone, which lets the callers pass each state without testing
// it.
void DibButton::DrawTextInto(Dib& image, const std::string& text, POINT anchor, COLORREF colour, CFont* font) {
    if (!image.IsValid() || text.empty()) return;
    // Text is drawn on a 24-bit section; the picture keeps its own depth and its alpha.
    DibSection section;
    if (!section.CreateDIBSection(image.Width(), image.Height(), 24)) return;
    section.Copy(&image, nullptr, nullptr, true);
    {
        // The inner block ends the DC before the section is read back, so drawing is finished and
        // the section is no longer selected.
        DibSectionDC dc(&section);
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(colour);
        RECT measured{0, 0, 0, 0};
        const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
        dc.DrawText(text, &measured, format | DT_CALCRECT);
        const int w = measured.right - measured.left, h = measured.bottom - measured.top;
        // The text is centred on the anchor, and the right and bottom edges are built from left
        // and top to keep odd sizes whole. A 41 wide text at x 100 runs from 80 to 121; taking
        // half on both sides would lose a pixel.
        RECT place{anchor.x - w / 2, anchor.y - h / 2, anchor.x - w / 2 + w, anchor.y - h / 2 + h};
        dc.DrawText(text, &place, format | DT_NOCLIP);
        if (old) dc.SelectObject(old);
    }
    // GDI text output does not maintain alpha, and the 24-bit section has none. The alpha is
    // saved, the coloured pixels are copied back, and the alpha is restored, so a caption shows
    // just as strongly as the picture beneath it.
    if (image.BitCount() == 32) {
        Dib alpha;
        alpha.Create(image.Width(), image.Height(), 32);
        alpha.Copy(&image);
        image.Copy(&section, nullptr, nullptr, true);
        image.CopyAlpha(&alpha);
    } else {
        image.Copy(&section, nullptr, nullptr, true);
    }
}

namespace {

// The skins are drawn dark: captions take the theme's light ink, and the dark one on the accent face
// of a checked picture.
struct CaptionInks {
    COLORREF normal, disabled, checked;
};

CaptionInks ResolveInks(COLORREF colour, COLORREF disabled_colour, COLORREF checked_colour) {
    // Each colour is resolved on its own, so a caller may fix one and leave the others to the
    // theme. The result ends up in the pixels: a theme change shows after the next rendering.
    auto pick = [](COLORREF given, const char* role) {
        return given == DibButton::kThemeInk ? GetThemeColor(role) : given;
    };
    return {pick(colour, "text"), pick(disabled_colour, "disabled"), pick(checked_colour, "on_accent")};
}

}  // namespace

// Must run on freshly loaded pictures, because text is added and never removed. One font and one
// anchor, both derived from the normal picture, serve the whole set so that the caption does not
// jump in size between states.
void DibButton::RenderText(const std::string& text, COLORREF colour, COLORREF disabled_colour,
                           COLORREF checked_colour, CFont* font) {
    font = ChooseFont(text, font);
    const CaptionInks ink = ResolveInks(colour, disabled_colour, checked_colour);
    const POINT anchor{_normal.Width() / 2, _normal.Height() / 2};
    DrawTextInto(_normal, text, anchor, ink.normal, font);
    DrawTextInto(_disabled, text, anchor, ink.disabled, font);
    DrawTextInto(_over, text, anchor, ink.normal, font);
    // The caption moves with the face: checked pictures have it one pixel right and down, pressed
    // ones two.
    const POINT one{anchor.x + 1, anchor.y + 1};
    DrawTextInto(_checked_image, text, one, ink.checked, font);
    DrawTextInto(_checked_over, text, one, ink.checked, font);
    const POINT two{anchor.x + 2, anchor.y + 2};
    DrawTextInto(_down, text, two, ink.normal, font);
    DrawTextInto(_checked_down, text, two, ink.normal, font);
    // Kept for DrawItem, which sizes the focus rectangle of kind 2 by it.
    _caption_width = TextWidth(text, font);
}

void DibButton::RenderText(UINT string_id, COLORREF colour, COLORREF disabled_colour, COLORREF checked_colour,
                           CFont* font) {
    AString text;
    text.LoadString(string_id, true);
    RenderText(text, colour, disabled_colour, checked_colour, font);
}

// For a toggle whose wording changes with its state. The font is chosen by `text` alone and used
// for both wordings, and the ink is taken from the theme.
void DibButton::RenderTwoTexts(const std::string& text, const std::string& checked_text, CFont* font) {
    font = ChooseFont(text, font);
    const CaptionInks ink = ResolveInks(kThemeInk, kThemeInk, kThemeInk);
    const POINT anchor{_normal.Width() / 2, _normal.Height() / 2};
    DrawTextInto(_normal, text, anchor, ink.normal, font);
    DrawTextInto(_disabled, text, anchor, ink.disabled, font);
    DrawTextInto(_over, text, anchor, ink.normal, font);
    const POINT one{anchor.x + 1, anchor.y + 1};
    DrawTextInto(_checked_image, checked_text, one, ink.checked, font);
    DrawTextInto(_checked_over, checked_text, one, ink.checked, font);
    DrawTextInto(_checked_disabled, text, one, ink.disabled, font);
    const POINT two{anchor.x + 2, anchor.y + 2};
    DrawTextInto(_down, text, two, ink.normal, font);
    DrawTextInto(_checked_down, checked_text, two, ink.normal, font);
}

// ---- state and placement ------------------------------------------------------------------------

void DibButton::SizeToImage() {
    // Does nothing before the window or the normal picture exists. The position is kept, and the
    // caller is left to cause the repaint.
    if (!m_hWnd || !_normal.IsValid()) return;
    SetWindowPos(nullptr, 0, 0, _normal.Width(), _normal.Height(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

void DibButton::SetChecked(bool checked) {
    // An unchanged state still goes on when the button is hovered, so that the plain picture
    // replaces the hover one. Hover returns with the next mouse move.
    if (checked == _checked && !_hover) return;
    _checked = checked;
    _hover = false;
    if (m_hWnd) Invalidate(FALSE);
}

void DibButton::PlaceInParent(int slot) {
    CWnd* parent = GetParent();
    if (!parent) return;
    CRect client, mine;
    parent->GetClientRect(&client);
    GetWindowRect(&mine);
    parent->ScreenToClient(&mine);
    // The slots hang on lines at a quarter and three quarters of the parent's width. With a parent
    // of 400 and a button of 80, q is 100, t is 300 and g is 4. Slots 1 and 2 centre on the lines
    // at x 60 and 260, slots 3 and 4 flank the left line at 16 and 104, slots 5 and 6 the right
    // one at 216 and 304, and other values centre the button at 160.
    const int p = client.Width(), w = mine.Width();
    const int q = p / 4, t = p / 2 + p / 4, g = w / 20;
    int x;
    switch (slot) {
        case 1: x = q - w / 2; break;
        case 2: x = t - w / 2; break;
        case 3: x = q - (g + w); break;
        case 4: x = q + g; break;
        case 5: x = t - g - w; break;
        case 6: x = t + g; break;
        default: x = p / 2 - w / 2; break;
    }
    SetWindowPos(nullptr, x, mine.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

// ---- drawing ------------------------------------------------------------------------------------

const Dib* DibButton::ChooseImage(const DRAWITEMSTRUCT& item) {
    // Disabled outranks pressed, pressed outranks checked, and hover merely varies the last two
    // choices. Hover and disabled pictures fall back to a plainer one when absent; the down and
    // checked pictures are returned even if empty, which DrawItem has to test.
    if (!IsWindowEnabled()) {
        if (_checked && _checked_disabled.IsValid()) return &_checked_disabled;
        if (_disabled.IsValid()) return &_disabled;
        return &_normal;
    }
    if (item.itemState & ODS_SELECTED) return _checked && _checked_down.IsValid() ? &_checked_down : &_down;
    if (_checked) return _hover && _checked_over.IsValid() ? &_checked_over : &_checked_image;
    return _hover && _over.IsValid() ? &_over : &_normal;
}

void DibButton::DrawItem(DRAWITEMSTRUCT* item) {
    // Set on the release of a checkable button; exactly one draw request is dropped.
    if (_skip_next_paint) {
        _skip_next_paint = false;
        return;
    }
    CDC* dc = CDC::FromHandle(item->hDC);
    if (!dc) return;
    const Dib* image = ChooseImage(*item);
    // A picture that is missing draws nothing: what was shown before stays.
    if (!image || !image->IsValid()) return;
    const RECT at{0, 0, image->Width(), image->Height()};
    // A 32-bit picture blends with what is already on the surface, while the others replace it.
    if (image->BitCount() == 32)
        image->DrawBlended(dc, &at);
    else
        image->Draw(dc, &at);
    // DrawFocusRect inverts pixels, so it has to follow the picture: drawn twice on the same
    // pixels it would erase itself. A kind 2 button with a caption of 95 or wider gets a side
    // inset of 6 instead of 10, leaving the text more room.
    if (_focus_rect && ::GetFocus() == m_hWnd) {
        CRect r;
        GetClientRect(&r);
        const int side = (_kind == 2 && _caption_width >= 95) ? 6 : 10;
        r.DeflateRect(side, 5);
        dc->DrawFocusRect(&r);
    }
}

LRESULT DibButton::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_LBUTTONDOWN: {
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            // The parent hears of the press before the button handles it. SendMessage returns
            // after the parent is done, which is why a pointer to a local point can be passed.
            if (CWnd* parent = GetParent())
                parent->SendMessage(MSG_BUTTON_PRESSED, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&p));
            return CButton::WindowProc(message, wparam, lparam);
        }
        case WM_LBUTTONUP: {
            CRect client;
            GetClientRect(&client);
            const POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            // The check state is changed from outside through SetChecked, so a draw caused by the
            // release itself could still show the old state and flicker. DrawItem skips that one.
            // A release outside the button does not set the mark.
            if ((_flags & kCheckable) && client.PtInRect(p)) _skip_next_paint = true;
            _hover = false;
            Invalidate(TRUE);
            return CButton::WindowProc(message, wparam, lparam);
        }
        case WM_LBUTTONDBLCLK:
            // A double click counts as a second press.
            return SendMessage(WM_LBUTTONDOWN, wparam, lparam);
        case WM_MOUSEMOVE: {
            if (IsWindowEnabled()) {
                // Hover does not start while the left button is down, so dragging across a button
                // does not light it up.
                if (!(wparam & MK_LBUTTON) && !_hover) {
                    _hover = true;
                    Invalidate(TRUE);
                }
                // Leave tracking ends with each WM_MOUSELEAVE, so it is asked for again on each
                // move. Without that message the hover picture would stay after the pointer has
                // gone.
                TRACKMOUSEEVENT track;
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = m_hWnd;
                ::TrackMouseEvent(&track);
            }
            return CButton::WindowProc(message, wparam, lparam);
        }
        case WM_MOUSELEAVE:
            if (CWnd* parent = GetParent()) parent->SendMessage(MSG_BUTTON_MOUSE_LEFT, static_cast<WPARAM>(GetDlgCtrlID()), 0);
            if (_hover) {
                _hover = false;
                Invalidate(TRUE);
            }
            return 0;
        case WM_RBUTTONUP: {
            _hover = false;
            Invalidate(TRUE);
            const LRESULT result = CButton::WindowProc(message, wparam, lparam);
            // Gives the keyboard focus back to the main window after a right click.
            if (CWnd* main = AfxGetMainWnd()) main->SetFocus();
            return result;
        }
        case WM_ERASEBKGND:
            // Claims the background as erased. This avoids flicker, and it lets DrawItem leave the
            // former content in place when a picture is missing.
            return TRUE;
        case BM_SETSTYLE:
            // Dialog handling restyles buttons when the default button changes, which would
            // replace the owner-drawn type. For example BS_DEFPUSHBUTTON, 0x01, becomes 0x0B here.
            return CButton::WindowProc(message, wparam | BS_OWNERDRAW, lparam);
        case WM_SETTEXT: {
            const std::string text = lparam ? reinterpret_cast<const char*>(lparam) : "";
            // The window keeps the text too: a later redraw of the caption reads it back.
            CButton::WindowProc(message, wparam, lparam);
            // Standard kinds can be loaded again from the common skin. If that fails the window
            // has its new text already, but the pictures are not captioned and FALSE is returned.
            if (IsStandardKind(_kind)) {
                if (!ReloadStandardImages()) return FALSE;
                RenderText(text);
            } else if (_kind == 0 && (_flags & kRestoreBeforeCaption) && _text_free.IsValid()) {
                // Kind 0 has no known skin to return to, so the normal picture is restored from
                // the caption-free copy before the text is drawn. Buttons that meet neither
                // condition just store the text.
                _normal.Free();
                _normal.Create(_text_free.Width(), _text_free.Height(), 32);
                _normal.Copy(&_text_free);
                RenderText(text);
            }
            Invalidate(TRUE);
            return TRUE;
        }
        default:
            return CButton::WindowProc(message, wparam, lparam);
    }
}

// ---- FastButton ---------------------------------------------------------------------------------

bool FastButton::CreateFromSkin(uint32_t flags, UINT id, UINT caption_id, CWnd* parent, Skin& skin,
                                uint32_t window_key, uint32_t button_key, const Dib* background, bool render_caption) {
    if (!DibButton::CreateFromSkin(flags, id, caption_id, parent, skin, window_key, button_key, background, kNoOffset,
                                   render_caption, false))
        return false;
    // The speed layers lie at the same skin rectangle as the plain ones, with no offset, matching
    // the arguments passed to the base above. Absent layers are accepted, and ChooseImage then
    // shows the plain checked picture.
    RECT rect{};
    skin.GetButtonReference(button_key, rect);
    static constexpr const char* kLayers[3][2] = {{"Checked 2x", "Checked over 2x"},
                                                  {"Checked 4x", "Checked over 4x"},
                                                  {"Checked 10x", "Checked over 10x"}};
    for (int i = 0; i < 3; ++i) {
        LoadSkinImage(skin, kLayers[i][0], _fast[i], rect, background, POINT{0, 0});
        LoadSkinImage(skin, kLayers[i][1], _fast_over[i], rect, background, POINT{0, 0});
    }
    return true;
}

void FastButton::SetSpeed(double speed) {
    const double s = std::fabs(speed);
    // The mode is one more than the index into the speed pictures, and 0 means none. The sign is
    // dropped, so -4 gives mode 2, while 3 gives 0. Exact comparison works because 2, 4 and 10 are
    // represented exactly in a double.
    _mode = s == 2.0 ? 1 : s == 4.0 ? 2 : s == 10.0 ? 3 : 0;
    if (m_hWnd) Invalidate(TRUE);
}

const Dib* FastButton::ChooseImage(const DRAWITEMSTRUCT& item) {
    // Speed matters just for an enabled, checked button that is not pressed; other states follow
    // the base rules.
    if (!IsWindowEnabled() || (item.itemState & ODS_SELECTED) || !_checked) return DibButton::ChooseImage(item);
    // Without a plain checked hover picture the hover branch is passed over, and the hovered
    // button shows its normal speed picture.
    if (_hover && _checked_over.IsValid()) {
        if (_mode > 0 && _fast_over[_mode - 1].IsValid()) return &_fast_over[_mode - 1];
        return &_checked_over;
    }
    if (_mode > 0 && _fast[_mode - 1].IsValid()) return &_fast[_mode - 1];
    return &_checked_image;
}

// ---- StepButton ---------------------------------------------------------------------------------

void StepButton::Press() {
    // Capturing the pointer brings the release here even when it happens outside the button;
    // otherwise the timer would keep running. The first step is sent at once and the timer adds
    // one per 200 ms, so holding for a second gives about six.
    SetCapture();
    if (CWnd* parent = GetParent()) parent->SendMessage(MSG_STEP, static_cast<WPARAM>(GetDlgCtrlID()), 0);
    _timer = SetTimer(kRepeatTimer, _interval_ms);
    _inside = _pressed = true;
    SendMessage(BM_SETSTATE, TRUE);
}

BOOL StepButton::PreTranslateMessage(MSG* msg) {
    // The toolkit's button takes a press itself: the step button sees it on its way there. The
    // moves and the release come to the window once it holds the pointer.
    if (msg->hwnd == m_hWnd && (msg->message == WM_LBUTTONDOWN || msg->message == WM_LBUTTONDBLCLK) && !_pressed &&
        IsWindowEnabled())
        Press();
    return DibButton::PreTranslateMessage(msg);
}

LRESULT StepButton::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_LBUTTONDOWN: {
            const LRESULT result = DibButton::WindowProc(message, wparam, lparam);
            // A press delivered by SendMessage does not pass through PreTranslateMessage, so it is
            // started here. That includes the second press of a double click, which the base class
            // sends. `_pressed` keeps a press seen in both places from counting twice.
            if (!_pressed) Press();
            return result;
        }
        case WM_TIMER:
            if (wparam == kRepeatTimer) {
                // Leaving the button pauses the steps but not the timer, so they resume when the
                // pointer comes back.
                if (_inside)
                    if (CWnd* parent = GetParent()) parent->SendMessage(MSG_STEP, static_cast<WPARAM>(GetDlgCtrlID()), 0);
                return 0;
            }
            break;
        case WM_MOUSEMOVE: {
            CRect client;
            GetClientRect(&client);
            const POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            // The pressed look follows the pointer while the button is held: up outside, down
            // again on return. Without the capture a move merely updates `_inside`.
            const bool held = ::GetCapture() == m_hWnd;
            if (client.PtInRect(p)) {
                _inside = true;
                if (held && _pressed) SendMessage(BM_SETSTATE, TRUE);
            } else {
                _inside = false;
                if (held) SendMessage(BM_SETSTATE, FALSE);
            }
            break;
        }
        case WM_LBUTTONUP: {
            if (::GetCapture() == m_hWnd) ::ReleaseCapture();
            const LRESULT result = DibButton::WindowProc(message, wparam, lparam);
            // Ends the repeat and clears `_pressed`, without which the next press would be ignored
            // by both entry points.
            if (_timer) KillTimer(kRepeatTimer);
            _timer = 0;
            _inside = _pressed = false;
            SendMessage(BM_SETSTATE, FALSE);
            return result;
        }
        default:
            break;
    }
    return DibButton::WindowProc(message, wparam, lparam);
}

// ---- DibLink ------------------------------------------------------------------------------------

namespace {
// The caller owns the copy. A link can thus delete its fonts without touching the shared ones, and
// a null source gives null, which is harmless to delete.
CFont* CopyFont(CFont* source) {
    if (!source) return nullptr;
    LOGFONT lf;
    source->GetLogFont(&lf);
    auto* font = new CFont;
    font->CreateFontIndirect(&lf);
    return font;
}
}  // namespace

DibLink::DibLink() {
    if (Fonts* fonts = GetFonts()) {
        _normal_font = CopyFont(fonts->GetText16());
        _hover_font = CopyFont(fonts->GetText16Underline());
    }
}

DibLink::~DibLink() {
    delete _normal_font;
    delete _hover_font;
}

// Copies both fonts, so the caller keeps its own. A null leaves that state with the DC's current
// font, and the change shows at the next paint.
void DibLink::SetFonts(CFont* normal, CFont* hover) {
    delete _normal_font;
    delete _hover_font;
    _normal_font = CopyFont(normal);
    _hover_font = CopyFont(hover);
}

void DibLink::SetColours(COLORREF normal, COLORREF hover, COLORREF disabled) {
    _normal_colour = normal, _hover_colour = hover, _disabled_colour = disabled;
}

// Loads a single picture, as the link's states differ by the text drawn at paint time. Hovered and
// disabled links fall back to this picture; a pressed one has none, so the surface stays and the
// text is drawn over it.
bool DibLink::LoadSkinImages(Skin& skin, const RECT& rect, const Dib* background, POINT offset) {
    LoadSkinImage(skin, "Normal", _normal, rect, background, offset);
    return _normal.IsValid();
}

bool DibLink::CreateFromSkin(UINT id, UINT caption_id, CWnd* parent, Skin& skin, uint32_t window_key,
                             uint32_t button_key, uint32_t text_key, const Dib* background, uint32_t offset_key,
                             bool background_in_window_coordinates) {
    // The base must not render the caption, or it would be in the picture as well as drawn by
    // DrawItem.
    if (!DibButton::CreateFromSkin(0x1, id, caption_id, parent, skin, window_key, button_key, background, offset_key,
                                   false, background_in_window_coordinates))
        return false;
    CRect text, button;
    // The text area is looked up like a window rectangle, and a missing or empty one fails the
    // call, although the button window exists by then.
    if (!skin.GetWindowReference(text_key, text) || text.IsRectEmpty()) return false;
    skin.GetButtonReference(button_key, button);
    // Converts from skin to button coordinates: with a button at (200, 100), a text area starting
    // at (210, 104) begins at (10, 4).
    text.OffsetRect(-button.left, -button.top);
    _text_rect = text;
    AString caption;
    caption.LoadString(caption_id, true);
    _text = caption;
    return true;
}

void DibLink::DrawItem(DRAWITEMSTRUCT* item) {
    // The picture goes first, because the text is written on top of it. Disabled decides the
    // colour before hover does, and a disabled link never uses the hover font.
    DibButton::DrawItem(item);
    CDC* dc = CDC::FromHandle(item->hDC);
    if (!dc) return;
    const bool enabled = IsWindowEnabled();
    CFont* font = enabled && _hover ? _hover_font : _normal_font;
    const COLORREF colour = !enabled ? _disabled_colour : _hover ? _hover_colour : _normal_colour;
    CFont* old = font ? dc->SelectObject(font) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(colour);
    RECT r = _text_rect;
    dc->DrawText(_text, &r, _format | DT_SINGLELINE);
    if (old) dc->SelectObject(old);
}

LRESULT DibLink::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // Returning TRUE stops further cursor handling, which would put the ordinary arrow back. Until
    // a mouse move has set the hover state, the message takes the normal path.
    if (message == WM_SETCURSOR && _hover) {
        // The program's pointing-hand cursor, or the system's when it has none.
        HCURSOR cursor = ::LoadCursor(nullptr, MAKEINTRESOURCE(kLinkCursor));
        ::SetCursor(cursor ? cursor : ::LoadCursor(IDC_HAND));
        return TRUE;
    }
    return DibButton::WindowProc(message, wparam, lparam);
}

}  // namespace fw
