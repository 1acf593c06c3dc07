#pragma once

#include "app/uikit/dib_button.h"
#include "app/uikit/skin.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_section.h"

namespace fw {

// The player's two-digit channel entry for capture devices with a TV tuner, between its skinned
// step buttons. It reads and tunes the channel of the current capturer, and does nothing while
// there is no capturer with a tuner.
class ChannelEdit : public CWnd {
public:
    static constexpr const char* kWindowName = "ChannelCtrl";
    static constexpr UINT kUpId = 2700, kDownId = 2701;
    static constexpr UINT kUpCaption = 2208, kDownCaption = 2209;
    static constexpr uint32_t kControlKey = 0x1EFFFF, kBackgroundKey = 0x00FF00, kTextKey = 0x282828;
    static constexpr uint32_t kUpKey = 0xFF0A00, kDownKey = 0xFF1400;

    // Once only: true at once when it exists already.
    bool CreateFromSkin(Skin& skin, CWnd* parent);

    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

    int Channel() const { return _channel; }
    bool Editing() const { return _editing; }
    // What the field shows: "%02d", or "--" for a negative channel.
    std::string ShownText() const;
    const RECT& TextRect() const { return _text_rect; }
    const DibSection& Picture() const { return _buffer; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnKillFocus(CWnd* next) override;

private:
    void Step(int delta);
    void Type(int digit);
    void EndEditing();
    void Reread();
    void Repaint();
    int CurrentChannel() const;

    StepButton _down, _up;
    COLORREF _selected_text = 0, _selected_background = 0, _normal_text = 0, _normal_background = 0;
    RECT _text_rect{};
    bool _editing = false;
    int _channel = 0;
    int _typed = -1;
    bool _created = false;
    Dib _background;
    DibSection _buffer;
};

}  // namespace fw
