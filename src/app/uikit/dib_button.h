#pragma once

#include <cstdint>
#include <string>

#include "app/foundation/mem_object.h"
#include "app/uikit/skin.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/xbitmap.h"
#include "platform/ui/controls.h"

namespace fw {

// Messages a skinned button sends its parent, synchronously.
inline constexpr UINT MSG_BUTTON_PRESSED = 3074;     // wParam id, lParam POINT* (button coordinates, during the call)
inline constexpr UINT MSG_BUTTON_MOUSE_LEFT = 3075;  // wParam id
inline constexpr UINT MSG_STEP = 3030;               // wParam id; a step button's press and each repeat

// The owner-drawn push button of the whole interface. It keeps up to eight finished state pictures
// and, when asked to draw, copies the one its state picks; the caption is rendered into the
// pictures once, when the button is skinned or its text changes.
class DibButton : public CButton, public MemObject {
public:
    // Button flags.
    static constexpr uint32_t kCheckable = 0x2;
    static constexpr uint32_t kRestoreBeforeCaption = 0x4;
    static constexpr uint32_t kKeepTextFree = 0x8;
    static constexpr uint32_t kNoOffset = 0xFF00;
    // A caption colour that stands for the theme's ink of the picture it is drawn into.
    static constexpr COLORREF kThemeInk = CLR_DEFAULT;

    // State-picture indices of GetStateImage.
    enum StateImage { kNormal = 0, kDown, kOver, kDisabled, kChecked, kCheckedOver, kCheckedDown, kCheckedDisabled };

    DibButton();
    ~DibButton() override;
    MemClassInfo& GetClassInfo() const override { return class_info; }
    static MemClassInfo class_info;

    // Creates the button (unless it exists) at the skin's button rectangle, moved into the parent by
    // minus the window rectangle plus the offset between the offset key's rectangle and the button's.
    bool CreateFromSkin(uint32_t flags, UINT id, UINT caption_id, CWnd* parent, Skin& skin, uint32_t window_key,
                        uint32_t button_key, const Dib* background, uint32_t offset_key, bool render_caption,
                        bool background_in_window_coordinates);
    bool AttachSkin(Skin& skin, uint32_t button_key, uint32_t flags, const Dib* background, int kind);
    bool AttachSkinAt(uint32_t flags, Skin& skin, uint32_t button_key, const POINT* offset, const Dib* background);
    bool AttachStandardSkin(uint32_t button_key, uint32_t flags, int kind);
    bool ReloadStandardImages();
    // From bitmap resources named by a prefix and a state letter, composited through the prefix's
    // "A" mask over `background` (the parent's picture) or, for kinds 1 and 2, the dialog background.
    bool AttachResourceImages(uint32_t flags, XBitmap* background, int kind, const std::string& prefix);
    bool LoadResourceImages(const std::string& prefix);
    virtual bool LoadSkinImages(Skin& skin, const RECT& rect, const Dib* background, POINT offset);
    // Rebuilds the normal picture from the bitmap's pixels at `point`, opaque, with the kept
    // caption-free normal layer over it.
    bool SetBackgroundFromBitmap(XBitmap& bitmap, POINT point);

    void SetChecked(bool checked);
    bool IsChecked() const { return _checked; }
    // A null font picks the largest of the 16, 15 and 14 text fonts that fits the picture less 20.
    // `kThemeInk` takes the theme's ink for that picture: text, disabled text, and text on the accent
    // face of the checked pictures; any other value is drawn as given.
    virtual void RenderText(const std::string& text, COLORREF colour = kThemeInk, COLORREF disabled_colour = kThemeInk,
                            COLORREF checked_colour = kThemeInk, CFont* font = nullptr);
    virtual void RenderText(UINT string_id, COLORREF colour = kThemeInk, COLORREF disabled_colour = kThemeInk,
                            COLORREF checked_colour = kThemeInk, CFont* font = nullptr);
    void RenderTwoTexts(const std::string& text, const std::string& checked_text, CFont* font = nullptr);
    void SizeToImage();
    void EnableFocusRect(bool on = true) { _focus_rect = on; }
    void SetImagePrefix(const std::string& prefix) { _image_prefix = prefix; }
    Dib& GetStateImage(int index);
    // Moves the button across its parent to one of the quarter-line slots, top and size kept.
    void PlaceInParent(int slot);

    int Kind() const { return _kind; }
    int CaptionWidth() const { return _caption_width; }
    uint32_t Flags() const { return _flags; }
    bool IsHovering() const { return _hover; }

    void DrawItem(DRAWITEMSTRUCT* item) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    // The picture to draw for a state, or null when that state draws nothing.
    virtual const Dib* ChooseImage(const DRAWITEMSTRUCT& item);
    bool LoadSkinImage(Skin& skin, const char* layer, Dib& target, const RECT& rect, const Dib* background,
                       POINT offset);
    void MakeOwnerDrawn();
    void DrawTextInto(Dib& image, const std::string& text, POINT anchor, COLORREF colour, CFont* font);
    CFont* ChooseFont(const std::string& text, CFont* font);
    int MeasureWidth(const std::string& text, CFont* font);
    bool LoadResourceImage(const std::string& name, Dib& target);
    bool ApplySkin(Skin& skin, uint32_t button_key, const RECT& rect, uint32_t flags, const Dib* background, int kind);

    uint32_t _flags = 0;
    Dib _normal, _down, _checked_image, _disabled, _over, _checked_over, _checked_down, _checked_disabled;
    Dib _alpha;
    Dib _text_free;
    bool _checked = false;
    bool _skip_next_paint = false;
    bool _hover = false;
    bool _focus_rect = false;
    std::string _image_prefix;
    int _kind = 0;
    int _caption_width = 0;
    XBitmap* _background_bitmap = nullptr;
};

// A toggle that also shows the playback speed: 2x, 4x or 10x pictures while checked.
class FastButton : public DibButton {
public:
    bool CreateFromSkin(uint32_t flags, UINT id, UINT caption_id, CWnd* parent, Skin& skin, uint32_t window_key,
                        uint32_t button_key, const Dib* background, bool render_caption);
    // |speed| of exactly 2, 4 or 10 picks those pictures; anything else none.
    void SetSpeed(double speed);
    int SpeedMode() const { return _mode; }

protected:
    const Dib* ChooseImage(const DRAWITEMSTRUCT& item) override;

private:
    int _mode = 0;
    Dib _fast[3], _fast_over[3];
};

// Repeats MSG_STEP to its parent while it is held and the pointer is on it.
class StepButton : public DibButton {
public:
    static constexpr UINT_PTR kRepeatTimer = 3031;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL PreTranslateMessage(MSG* msg) override;

private:
    void Press();

    UINT_PTR _timer = 0;
    UINT _interval_ms = 200;
    bool _inside = false;
    bool _pressed = false;
};

// A button that draws its own text at paint time, like a link.
class DibLink : public DibButton {
public:
    static constexpr UINT kLinkCursor = 165;

    DibLink();
    ~DibLink() override;
    bool CreateFromSkin(UINT id, UINT caption_id, CWnd* parent, Skin& skin, uint32_t window_key, uint32_t button_key,
                        uint32_t text_key, const Dib* background, uint32_t offset_key,
                        bool background_in_window_coordinates);
    virtual void SetFonts(CFont* normal, CFont* hover);
    virtual void SetColours(COLORREF normal, COLORREF hover, COLORREF disabled);
    virtual void SetTextFormat(UINT format) { _format = format; }
    bool LoadSkinImages(Skin& skin, const RECT& rect, const Dib* background, POINT offset) override;
    void DrawItem(DRAWITEMSTRUCT* item) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    const RECT& TextRect() const { return _text_rect; }

private:
    std::string _text;
    RECT _text_rect{};
    CFont* _normal_font = nullptr;
    CFont* _hover_font = nullptr;
    COLORREF _normal_colour = GetThemeColor("text"), _hover_colour = GetThemeColor("accent"),
             _disabled_colour = GetThemeColor("disabled");
    UINT _format = DT_CENTER | DT_VCENTER;
};

}  // namespace fw
