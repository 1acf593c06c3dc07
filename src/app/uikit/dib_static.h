#pragma once

#include <string>

#include "app/uikit/skin.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_section.h"
#include "common/bitmap/xbitmap.h"
#include "platform/ui/controls.h"

namespace fw {

// Called in place of erasing a picture static's background.
class EraseHandler {
public:
    virtual ~EraseHandler() = default;
    virtual void OnErase(CDC* dc) = 0;
};

// A static that shows one picture: video stills, frame-grab previews, the player's video area.
class DibStatic : public CStatic {
public:
    static constexpr DWORD kDefaultStyle = WS_CHILD | WS_VISIBLE;
    // A picture that the toolkit draws whenever the static is shown, as other pictures of a panel are.
    static constexpr DWORD kDrawnStyle = WS_CHILD | WS_VISIBLE | SS_OWNERDRAW;

    // The rectangle is moved by minus `origin`; with a background its piece fills the picture.
    bool Create(UINT id, DWORD style, const std::string& caption, CWnd* parent, const RECT& rect, POINT origin,
                XBitmap* background);
    bool Create(UINT id, const std::string& caption, CWnd* parent, const RECT& rect, POINT origin, XBitmap* background) {
        return Create(id, kDefaultStyle, caption, parent, rect, origin, background);
    }
    // The rectangle of `control_key` relative to that of `window_key`, both "Window reference" marks.
    bool CreateFromSkin(UINT id, DWORD style, const std::string& caption, CWnd* parent, Skin& skin, uint32_t window_key,
                        uint32_t control_key, const Dib* background);
    bool CreateFromSkin(UINT id, const std::string& caption, CWnd* parent, Skin& skin, uint32_t window_key,
                        uint32_t control_key, const Dib* background) {
        return CreateFromSkin(id, kDefaultStyle, caption, parent, skin, window_key, control_key, background);
    }
    using CStatic::Create;

    bool CreateImage(const RECT& rect, XBitmap* background);
    bool CreateImage(const RECT& rect, const Dib* background);
    void SetDib(const Dib& image);
    void SetDrawPicture(bool draw) { _draw_picture = draw; }
    void SetEraseHandler(EraseHandler* handler) { _erase_handler = handler; }
    DibSection& Picture() { return _picture; }
    const DibSection& Picture() const { return _picture; }
    // An owner-drawn static's picture, drawn at the top left of its item.
    void DrawItem(DRAWITEMSTRUCT* item) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    DibSection _picture;
    bool _draw_picture = true;
    EraseHandler* _erase_handler = nullptr;
};

// An owner-drawn button that is invisible on its background until the pointer is over it, then
// shows its one hover picture. Clicks reach the parent as BN_CLICKED.
class InvisibleButton : public CButton {
public:
    bool Create(const std::string& caption, const RECT& rect, CWnd* parent, UINT id);
    using CButton::Create;
    // Moves the button and shows it; with a name, loads the hover picture from that bitmap resource.
    void SetPlacement(const RECT& rect, const char* bitmap_name);
    void Suppress(bool suppress);
    void SetHoverPicture(const Dib& picture) { _picture.CreateCopy(picture.Info(), picture.Bits()); }
    bool Hovering() const { return _hover; }
    void DrawItem(DRAWITEMSTRUCT* item) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    bool _suppressed = false;
    bool _hover = false;
    Dib _picture;
};

}  // namespace fw
