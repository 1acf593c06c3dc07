#pragma once

// The colour chooser: basic colours, sixteen custom colours and, opened fully, a hue and
// saturation field with a luminosity bar and the six values to type. Its controls have the ids
// below, so that a derived dialog can move them and add its own (OnInitDialog runs with all of
// them made).

#include "platform/ui/dialog.h"

constexpr DWORD CC_RGBINIT = 0x1, CC_FULLOPEN = 0x2, CC_PREVENTFULLOPEN = 0x4, CC_ANYCOLOR = 0x100;

// Control ids of the chooser.
constexpr int COLOR_LUMSCROLL = 702, COLOR_HUE = 703, COLOR_SAT = 704, COLOR_LUM = 705, COLOR_RED = 706,
              COLOR_GREEN = 707, COLOR_BLUE = 708, COLOR_CURRENT = 709, COLOR_RAINBOW = 710, COLOR_ADD = 712,
              COLOR_MIX = 719, COLOR_BOX1 = 720, COLOR_CUSTOM1 = 721, COLOR_HUEACCEL = 723, COLOR_SATACCEL = 724,
              COLOR_LUMACCEL = 725, COLOR_REDACCEL = 726, COLOR_GREENACCEL = 727, COLOR_BLUEACCEL = 728;

struct CHOOSECOLOR {
    DWORD Flags = 0;
    COLORREF rgbResult = 0;          // in with CC_RGBINIT, out after OK
    COLORREF* lpCustColors = nullptr;  // sixteen colours, kept across runs; null: the shared ones
};

class CColorDialog : public CDialog {
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    ~CColorDialog() override;

    // IDOK or IDCANCEL.
    INT_PTR DoModal() override;
    COLORREF GetColor() const { return m_cc.rgbResult; }
    // The process's sixteen custom colours, used when a caller brings none.
    static COLORREF* GetSavedCustomColors();

    // The colour shown now.
    COLORREF CurrentColor() const { return _current; }
    // Shows the colour in every part of the chooser.
    void SetCurrentColor(COLORREF colour);
    bool IsFullOpen() const { return _full; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void OnOK() override;

    CHOOSECOLOR m_cc;

private:
    friend class ColorSwatchGrid;
    friend class ColorSpectrum;
    void OpenFully();
    void ShowValues();
    void ReadValue(int id);
    void SetFromHsl(int hue, int saturation, int luminosity);

    COLORREF _current = 0;
    int _hue = 0, _saturation = 0, _luminosity = 0;  // 0..239 as the values show them
    bool _full = false;
    bool _showing = false;
    class Parts;
    Parts* _parts = nullptr;
};
