#pragma once

// The editor's classic picture buttons, drawn by themselves off screen in the system's button
// colours: attached to a push button of a dialog template, they relay the pointer to the main
// window's status line and turn right and double clicks into the main window's commands.

#include <memory>
#include <string>

#include "platform/ui/controls.h"
#include "titler/ui/kit/window_support.h"

namespace fw::titler {

class OWNERDRAW_BUTTON : public CButton {
public:
    // Style bits.
    static constexpr int kNoFrame = 1;
    static constexpr int kValueChecks = 4;      // the checked state comes from the value (2: also disabled)
    static constexpr int kKeepFocus = 8;        // no return of the focus to the document, focus mark kept
    static constexpr int kCheckedAsFocus = 16;  // the checked state draws the focus ring
    static constexpr int kOwnChecked = 32;      // the subclass has a checked picture: no dither
    static constexpr int kNeverPressed = 128;
    static constexpr UINT kCustomQuery = 0x240D;
    static constexpr UINT kSetStylePreset = 33375, kSelectStylePreset = 33376;
    static constexpr int kFirstStylePresetButton = 33056;

    OWNERDRAW_BUTTON() : _hot_keys(this) {}
    ~OWNERDRAW_BUTTON() override;

    virtual BOOL AttachToItem(UINT id, CWnd* parent, int style, const char* bitmap_name = nullptr);
    virtual LRESULT SendToMainWindow(UINT message, WPARAM wparam = 0, LPARAM lparam = 0);
    virtual void BeginDraw(DRAWITEMSTRUCT* item);
    virtual void EndDraw(DRAWITEMSTRUCT* item);
    virtual void DrawFrame(DRAWITEMSTRUCT* item);
    virtual void DrawContent(DRAWITEMSTRUCT* item);
    virtual int SetValue(int v);
    virtual int GetValue() const { return _value; }
    virtual int OnCustomQuery() { return 0; }
    void SetRightClickCommand(int id) { _right_click_command = id; }
    void SetDoubleClickCommand(int id) { _double_click_command = id; }

    void DrawItem(DRAWITEMSTRUCT* item) override;
    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

    int Style() const { return _style; }
    int DrawingState() const { return _state; }
    const RECT& ContentRect() const { return _content_rect; }
    HotKeySaver& HotKeys() { return _hot_keys; }

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void ActivateLastDocument();

    HotKeySaver _hot_keys;
    int _id = 0;
    int _right_click_command = 0, _double_click_command = 0;
    int _style = 0;
    int _value = 0;
    CSize _content_size{0, 0};
    CDC* _item_dc = nullptr;
    std::unique_ptr<CDC> _memory_dc, _content_dc;
    std::unique_ptr<CBitmap> _memory_bitmap;
    CBitmap* _memory_previous = nullptr;
    RECT _item_rect{}, _content_rect{};
    int _offset_x = 0, _offset_y = 0;
    int _margin_x = 0, _margin_y = 0;
    int _state = 0;
};

// The content is a bitmap resource, with an optional second one (name + "_CHK") for the checked
// state.
class BITMAP_BUTTON : public OWNERDRAW_BUTTON {
public:
    ~BITMAP_BUTTON() override = default;
    BOOL LoadBitmaps(const std::string& name);
    BOOL LoadBitmapIds(UINT id, UINT checked_id);
    void SetBitmapIds(UINT id, UINT checked_id);
    virtual BOOL AttachWithBitmap(UINT id, CWnd* parent, int style, const std::string& name);
    virtual BOOL AttachWithCaptionBitmap(UINT id, CWnd* parent, int style);
    BOOL AttachWithBitmapIds(UINT id, CWnd* parent, int style, UINT bitmap_id, UINT checked_id);
    void BeginDraw(DRAWITEMSTRUCT* item) override;

    CBitmap* NormalBitmap() const { return _normal.get(); }
    CBitmap* CheckedBitmap() const { return _checked.get(); }

private:
    void SizeToBitmap(CBitmap& bitmap);

    std::unique_ptr<CBitmap> _normal, _checked;
    CBitmap* _content_previous = nullptr;
    std::string _name;
    UINT _bitmap_id = 0, _checked_id = 0;
};

// A bitmap button of the justification popups that behaves as a plain push button: no status
// prompts, no command relay, no return of the focus.
class JUSTIFY_BUTTON : public BITMAP_BUTTON {
public:
    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
};

}  // namespace fw::titler
