#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/uikit/skin.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/xbitmap.h"
#include "platform/ui/wnd.h"

namespace fw {

// A skin layer's name in the 16:9 layout or in the 4:3 one: the 16:9 layout's layers carry
// " 16:9" after the name.
inline std::string AspectLayerName(std::string_view layer, bool wide) {
    std::string name(layer);
    if (wide) name += " 16:9";
    return name;
}

// A child window made in code whose skin decides its size and background: it is created at its
// origin, and when it is created InitializeSkin cuts its background and gives it its size. A
// derived window loads its skin, calls the base, lays its controls out and frees the skin.
class SkinnedWnd : public CWnd {
public:
    SkinnedWnd() = default;

    virtual BOOL Create(const char* class_name, UINT id, const char* window_name, CWnd* parent, int x, int y,
                        DWORD style);
    virtual BOOL Create(const char* class_name, UINT id, const char* window_name, const RECT& rect, CWnd* parent,
                        DWORD style);
    virtual BOOL Create(UINT id, const char* window_name, CWnd* parent, int x, int y, DWORD style);
    virtual BOOL Create(UINT id, const char* window_name, const RECT& rect, CWnd* parent, DWORD style);
    using CWnd::Create;

    virtual bool InitializeSkin();
    virtual std::string GetBackgroundLayerName() { return "Background"; }
    virtual std::string GetReferenceLayerName() { return "Window reference"; }
    virtual uint32_t GetReferenceKey() { return 0x00FF00; }
    virtual bool IsInitiallyVisible() { return false; }

    // Loads the skin and translates the window's texts with the skin id.
    bool LoadSkin(uint32_t skin_id);
    // The background bitmap stays: the window keeps drawing it.
    void FreeSkin();

    bool GetSkinRect(const std::string& name, uint32_t key, RECT& rect) { return _skin.GetLayerRect(name, key, rect); }
    bool GetLayerBounds(const std::string& name, RECT& rect) { return _skin.GetLayerBounds(name, rect); }
    bool GetWindowReference(uint32_t key, RECT& rect) { return _skin.GetWindowReference(key, rect); }
    bool GetButtonReference(uint32_t key, RECT& rect) { return _skin.GetButtonReference(key, rect); }
    bool GetLayerImage(const std::string& name, Dib& dib, const RECT& rect, int bits, bool mask) {
        return _skin.GetLayerImage(name, dib, rect, bits, mask);
    }
    bool GetLayerImageAt(const std::string& name, const std::string& reference, uint32_t key, Dib& dib, int bits,
                         bool mask) {
        return _skin.GetLayerImageAt(name, reference, key, dib, bits, mask);
    }
    bool GetLayerBitmap(const std::string& name, XBitmap& bitmap, const RECT& rect, int bits, bool mask) {
        return _skin.GetLayerBitmap(name, bitmap, rect, bits, mask);
    }
    bool GetLayerBitmapAt(const std::string& name, const std::string& reference, uint32_t key, XBitmap& bitmap,
                          int bits, bool mask) {
        return _skin.GetLayerBitmapAt(name, reference, key, bitmap, bits, mask);
    }
    bool GetWindowImage(const std::string& name, uint32_t key, Dib& dib, int bits, bool mask) {
        return _skin.GetWindowImage(name, key, dib, bits, mask);
    }
    bool GetButtonImage(const std::string& name, uint32_t key, Dib& dib, int bits, bool mask) {
        return _skin.GetButtonImage(name, key, dib, bits, mask);
    }
    bool GetWindowBitmap(const std::string& name, uint32_t key, XBitmap& bitmap, int bits, bool mask) {
        return _skin.GetWindowBitmap(name, key, bitmap, bits, mask);
    }
    bool GetButtonBitmap(const std::string& name, uint32_t key, XBitmap& bitmap, int bits, bool mask) {
        return _skin.GetButtonBitmap(name, key, bitmap, bits, mask);
    }

    const XBitmap& BackgroundBitmap() const { return _background_bitmap; }
    POINT Origin() const { return {_x, _y}; }

    int OnCreate(CREATESTRUCT* cs) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;
    // Answers a child control's tool tip request with ToolTipText.
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

    // The tool tip of a child control, empty for none (the base shows none).
    virtual std::string ToolTipText(HWND control) { (void)control; return {}; }
    // Whether the window's tips may be long (299 bytes rather than 79).
    virtual bool LongToolTips() const { return false; }

protected:
    XBitmap _background_bitmap;
    Dib _background_image;
    Skin _skin;
    int _x = 0, _y = 0;
};

}  // namespace fw
