#pragma once

#include "app/uikit/dib_button.h"
#include "common/bitmap/dib_section.h"

namespace fw {

// A button showing a colour in a rectangle of its pictures; a click asks the colour chooser for a
// new one and tells the parent with WM_COMMAND.
class ColorSwatch : public DibButton {
public:
    bool CreateFromSkin(UINT id, UINT caption_id, CWnd* parent, Skin& skin, uint32_t window_key, uint32_t button_key,
                        uint32_t swatch_key, const Dib* background, uint32_t offset_key,
                        bool background_in_window_coordinates);
    // 0x00RRGGBB.
    void SetColor(uint32_t rgb);
    // As 0x00RRGGBB, or swapped to COLORREF.
    uint32_t GetColor(bool as_colorref = false) const;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    RECT _swatch{};
    uint32_t _colour = 0;
    COLORREF _custom[16] = {};
};

// The eyedropper: after a click the user points anywhere on the screen and clicks to take that
// pixel's colour for the target swatch; Escape gives up and changes nothing.
class ColorPicker : public DibButton {
public:
    static constexpr int kPollMs = 100;

    bool CreateFromSkin(UINT id, UINT caption_id, CWnd* parent, Skin& skin, uint32_t window_key, uint32_t button_key,
                        const Dib* background, uint32_t offset_key, bool background_in_window_coordinates);
    void SetTarget(ColorSwatch* swatch) { _target = swatch; }
    // The picked colour with red and blue swapped (COLORREF).
    COLORREF GetColorRGB() const;
    // Runs one pick; true when a colour was taken.
    bool Pick();
    bool Picking() const { return _picking; }
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    bool _picking = false;
    CWnd* _owner = nullptr;
    uint32_t _picked = 0;  // 0x00RRGGBB
    DibSection _capture;
    ColorSwatch* _target = nullptr;
};

}  // namespace fw
