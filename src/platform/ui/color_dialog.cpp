/*
 * Lets the user choose a colour with swatches, a hue and saturation field, a luminosity bar or
 * typed numbers. The dialog holds the colour twice, as RGB in _current and as hue, saturation and
 * luminosity, and the child windows read that state when they paint. Swatch clicks and typed RGB
 * values go through SetCurrentColor, which derives the HSL values; the field, the bar and typed
 * HSL values go through SetFromHsl, which derives the RGB. Both end in ShowValues, which rewrites
 * the edits and repaints the views. The choice reaches m_cc.rgbResult in OnOK, while custom
 * colours are written straight into the array in use.
 */
#include "platform/ui/color_dialog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"

namespace {

constexpr int kHslMax = 240;  // saturation and luminosity run 0..240, hue 0..239
constexpr int kGap = 8, kRowHeight = 24, kButtonHeight = 26;
constexpr int kCellWidth = 24, kCellHeight = 20, kColumns = 8;
constexpr int kLeftWidth = kColumns * kCellWidth;
// The full part is 202 + 8 + 16 = 226 pixels wide, which is where the second column of edits ends:
// 64 + 84 + 78. Change these widths together with the value layout in OnInitDialog.
constexpr int kSpectrumWidth = 202, kSpectrumHeight = 150, kBarWidth = 16;  // as wide as the values below

// Used when m_cc.lpCustColors is null. The grid writes into this array directly, so added colours
// stay for later dialogs in the same process.
COLORREF g_shared_custom[16] = {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)};

// Forty-eight basic colours: six rows of eight, light to dark.
const std::array<COLORREF, 48> kBasicColours = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),   RGB(128, 255, 255), RGB(0, 128, 255),
    RGB(255, 128, 192), RGB(255, 128, 255), RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),   RGB(128, 64, 64),   RGB(255, 128, 64),
    RGB(0, 255, 0),     RGB(0, 128, 128),   RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),    RGB(0, 0, 255),     RGB(0, 0, 160),
    RGB(128, 0, 128),   RGB(128, 0, 255),   RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
    RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),    RGB(0, 0, 0),       RGB(128, 128, 0),
    RGB(128, 128, 64),  RGB(128, 128, 128), RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 64, 64),    RGB(255, 255, 255)};

// One RGB channel from the low level m1, the high level m2 and a hue counted in sixths of the
// circle: it rises over the first sixth, stays high for two, falls over the fourth and stays low
// for the last two.
int Channel(double m1, double m2, double hue) {
    // FromHsl passes hues shifted by 2 either way, and fmod keeps the sign of its argument, so 6
    // is added first: -2 becomes 4 and not -2.
    hue = std::fmod(hue + 6.0, 6.0);
    double v;
    if (hue < 1)
        v = m1 + (m2 - m1) * hue;
    else if (hue < 3)
        v = m2;
    else if (hue < 4)
        v = m1 + (m2 - m1) * (4 - hue);
    else
        v = m1;
    return std::clamp(static_cast<int>(std::lround(v * 255.0)), 0, 255);
}

// The three channels are the same curve read two sixths apart. Hue 0, saturation 240, luminosity
// 120 gives m2 = 1 and m1 = 0; the channels are read at 2, 0 and 4 and come out as RGB(255, 0, 0).
COLORREF FromHsl(int hue, int saturation, int luminosity) {
    const double l = luminosity / double(kHslMax), s = saturation / double(kHslMax);
    const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    const double m1 = 2 * l - m2;
    const double h = hue * 6.0 / kHslMax;
    return RGB(Channel(m1, m2, h + 2), Channel(m1, m2, h), Channel(m1, m2, h - 2));
}

// The reverse of FromHsl up to rounding. RGB(255, 128, 0) has high 1 and low 0, so luminosity is
// 120, saturation 240, and the hue 0.502 sixths times 40, which rounds to 20.
void ToHsl(COLORREF colour, int& hue, int& saturation, int& luminosity) {
    const double r = GetRValue(colour) / 255.0, g = GetGValue(colour) / 255.0, b = GetBValue(colour) / 255.0;
    const double high = std::max({r, g, b}), low = std::min({r, g, b});
    const double l = (high + low) / 2;
    luminosity = static_cast<int>(std::lround(l * kHslMax));
    // This return also keeps black and white away from the divisions below, where d, and for these
    // two the saturation divisor as well, would be zero.
    if (high == low) {
        saturation = 0;
        return;  // a grey keeps the hue it had
    }
    const double d = high - low;
    saturation = static_cast<int>(std::lround((l <= 0.5 ? d / (high + low) : d / (2 - high - low)) * kHslMax));
    double h = high == r ? (g - b) / d : high == g ? 2 + (b - r) / d : 4 + (r - g) / d;
    // Reds that lean to blue come out negative: RGB(255, 0, 128) gives about -0.5, which becomes
    // 5.5 and then hue 220.
    if (h < 0) h += 6;
    // Rounding can reach 240, as for RGB(255, 0, 1); the remainder turns that into 0, the same
    // red, and keeps the hue in 0..239.
    hue = static_cast<int>(std::lround(h * kHslMax / 6)) % kHslMax;
}

}  // namespace

// A grid of colour cells; a click shows the colour in the dialog.
class ColorSwatchGrid : public CWnd {
public:
    // The grid keeps the pointer and does not own the colours, so the array must hold at least
    // `count` entries and outlive the grid.
    ColorSwatchGrid(CColorDialog* dialog, COLORREF* colours, int count) : _dialog(dialog), _colours(colours), _count(count) {}
    // The index of the framed cell, or -1 for none. In the custom grid it also decides which cell
    // the Add button overwrites.
    int selected = -1;
    COLORREF* Colours() const { return _colours; }

protected:
    void OnPaint() override {
        CPaintDC dc(this);
        for (int i = 0; i < _count; ++i) {
            const CRect cell = Cell(i);
            if (i == selected) {
                CBrush frame(RGB(232, 234, 238));
                dc.FrameRect(&cell, &frame);
            }
            // The inset leaves a border around the colour, so a 24 by 20 cell shows an 18 by 14
            // swatch and the selection frame stays visible outside it.
            CRect inside = cell;
            inside.DeflateRect(3, 3);
            dc.FillSolidRect(&inside, _colours[i]);
        }
    }
    BOOL OnEraseBkgnd(CDC*) override { return FALSE; }
    void OnLButtonDown(UINT flags, CPoint point) override {
        for (int i = 0; i < _count; ++i) {
            if (!Cell(i).PtInRect(point)) continue;
            selected = i;
            Invalidate(TRUE);
            _dialog->SetCurrentColor(_colours[i]);
            break;
        }
        CWnd::OnLButtonDown(flags, point);
    }

private:
    // Cells run left to right, then down: cell 10 is in column 2 of row 1, at x = 48 and y = 20.
    // Painting and hit testing both use this, so they agree.
    CRect Cell(int i) const {
        const int x = (i % kColumns) * kCellWidth, y = (i / kColumns) * kCellHeight;
        return CRect(x, y, x + kCellWidth, y + kCellHeight);
    }
    CColorDialog* _dialog;
    COLORREF* _colours;
    int _count;
};

// The hue (across) and saturation (up) field, or with `bar` the luminosity bar of the colour.
class ColorSpectrum : public CWnd {
public:
    ColorSpectrum(CColorDialog* dialog, bool bar) : _dialog(dialog), _bar(bar) {}

protected:
    void OnPaint() override {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        const int w = client.Width(), h = client.Height();
        // Painting in blocks of two pixels needs a quarter of the fills in the field; the colour
        // steps are too small for this to show much.
        constexpr int kStep = 2;
        for (int y = 0; y < h; y += kStep) {
            if (_bar) {
                // The top row is full luminosity and the last row 0. The max keeps the division
                // valid when the window is only one pixel high.
                const int l = kHslMax - y * kHslMax / std::max(1, h - 1);
                dc.FillSolidRect(0, y, w, kStep, FromHsl(_dialog->_hue, _dialog->_saturation, l));
                continue;
            }
            for (int x = 0; x < w; x += kStep) {
                const int hue = x * (kHslMax - 1) / std::max(1, w - 1);
                const int sat = kHslMax - y * kHslMax / std::max(1, h - 1);
                // The field is drawn at half luminosity, where the hues are strongest, whatever
                // the bar is set to; otherwise a dark or light colour would leave nothing to pick
                // from.
                dc.FillSolidRect(x, y, kStep, kStep, FromHsl(hue, sat, kHslMax / 2));
            }
        }
        // Where the colour lies.
        const COLORREF mark = _dialog->_luminosity > kHslMax / 2 ? RGB(0, 0, 0) : RGB(255, 255, 255);
        // The marks use the inverse of the mapping in Pick. With a bar 150 pixels high, luminosity
        // 120 lies at 120 * 149 / 240 = 74.
        if (_bar) {
            const int y = (kHslMax - _dialog->_luminosity) * (h - 1) / kHslMax;
            dc.FillSolidRect(0, std::max(0, y - 1), w, 3, mark);
        } else {
            const int x = _dialog->_hue * (w - 1) / (kHslMax - 1), y = (kHslMax - _dialog->_saturation) * (h - 1) / kHslMax;
            dc.FillSolidRect(x - 6, y - 1, 13, 3, RGB(0, 0, 0));
            dc.FillSolidRect(x - 1, y - 6, 3, 13, RGB(0, 0, 0));
        }
    }
    // OnPaint covers the whole client area, so erasing it first would only cause flicker while
    // dragging.
    BOOL OnEraseBkgnd(CDC*) override { return FALSE; }
    void OnLButtonDown(UINT flags, CPoint point) override {
        // With the capture set, a drag that leaves the window goes on reporting moves here, and
        // Pick clamps them to the edge.
        SetCapture();
        Pick(point);
        CWnd::OnLButtonDown(flags, point);
    }
    void OnMouseMove(UINT flags, CPoint point) override {
        // Both tests are needed: a button pressed over another window and dragged across this one
        // must not change the colour.
        if ((flags & MK_LBUTTON) && GetCapture() == this) Pick(point);
        CWnd::OnMouseMove(flags, point);
    }
    void OnLButtonUp(UINT flags, CPoint point) override {
        if (GetCapture() == this) ::ReleaseCapture();
        CWnd::OnLButtonUp(flags, point);
    }

private:
    // Turns a point into HSL values, keeping those this view does not show: the bar changes the
    // luminosity alone, the field the hue and saturation. Points outside are clamped, so a drag
    // beyond the right edge gives hue 239 and one above the top gives 240.
    void Pick(CPoint point) {
        CRect client;
        GetClientRect(&client);
        const int w = std::max(1, client.Width() - 1), h = std::max(1, client.Height() - 1);
        const int x = std::clamp(static_cast<int>(point.x), 0, w), y = std::clamp(static_cast<int>(point.y), 0, h);
        if (_bar)
            _dialog->SetFromHsl(_dialog->_hue, _dialog->_saturation, kHslMax - y * kHslMax / h);
        else
            _dialog->SetFromHsl(x * (kHslMax - 1) / w, kHslMax - y * kHslMax / h, _dialog->_luminosity);
    }
    CColorDialog* _dialog;
    bool _bar;
};

// The chosen colour as a plain rectangle.
class ColorSample : public CWnd {
public:
    explicit ColorSample(CColorDialog* dialog) : _dialog(dialog) {}

protected:
    void OnPaint() override {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, _dialog->CurrentColor());
    }
    BOOL OnEraseBkgnd(CDC*) override { return FALSE; }

private:
    CColorDialog* _dialog;
};

// The child window objects and the colours they point into. The grid holds a pointer into
// basic_colours, so a Parts object must stay where it was made; the dialog keeps it on the heap.
class CColorDialog::Parts {
public:
    explicit Parts(CColorDialog* dialog, COLORREF* custom)
        : basic(dialog, basic_colours.data(), 48), custom_grid(dialog, custom, 16), spectrum(dialog, false),
          bar(dialog, true), sample(dialog) {
        // The grid takes a writable array and the table is const, hence the copy. It runs in the
        // body, after basic_colours has been zeroed by its own initializer.
        std::copy(kBasicColours.begin(), kBasicColours.end(), basic_colours.begin());
    }
    std::array<COLORREF, 48> basic_colours{};
    ColorSwatchGrid basic, custom_grid;
    ColorSpectrum spectrum, bar;
    ColorSample sample;
    std::vector<std::unique_ptr<CWnd>> plain;
    // The custom cell the Add button fills when none is selected. It starts at 0 again with each
    // Parts object.
    int next_custom = 0;
};

COLORREF* CColorDialog::GetSavedCustomColors() { return g_shared_custom; }

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent) {
    _parent = parent;
    m_cc.Flags = flags;
    m_cc.rgbResult = initial;
}

// The windows go first, while the C++ objects of the child controls in _parts still exist.
CColorDialog::~CColorDialog() {
    if (m_hWnd) DestroyWindow();
    delete _parts;
}

INT_PTR CColorDialog::DoModal() {
    fw::DialogTemplate shape;
    shape.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    shape.caption = "Colour";
    // The window is sized in pixels when its controls are made.
    shape.cx = 100;
    shape.cy = 100;
    // `shape` is a local, but the modal loop runs inside this function, so the template exists for
    // the whole run.
    InitModalIndirect(shape, _parent);
    return CDialog::DoModal();
}

// Builds the controls, sizes the window to the compact part, and then sets the colour. The order
// matters: ShowValues does nothing until the window and _parts exist, and it writes into the edits
// made here.
BOOL CColorDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // The dialog object can be run again; the parts of the earlier run are replaced.
    delete _parts;
    _parts = new Parts(this, m_cc.lpCustColors ? m_cc.lpCustColors : g_shared_custom);
    const DWORD child = WS_CHILD | WS_VISIBLE;
    // Makes a standard control with the default font. Parts owns the wrapper object, which has to
    // live as long as its window.
    auto plain = [&](const char* cls, const char* text, int id, DWORD style, CRect r) {
        auto window = std::make_unique<CWnd>();
        window->Create(cls, text, child | style, r, this, static_cast<UINT>(id));
        ::SendMessage(window->m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        _parts->plain.push_back(std::move(window));
    };
    int y = kGap;
    plain(WC_STATIC, "Basic colours:", IDC_STATIC, 0, CRect(kGap, y, kGap + kLeftWidth, y + 16));
    y += 18;
    _parts->basic.Create(WC_DEFAULT, "", child, CRect(kGap, y, kGap + kLeftWidth, y + 6 * kCellHeight), this, COLOR_BOX1);
    y += 6 * kCellHeight + kGap;
    plain(WC_STATIC, "Custom colours:", IDC_STATIC, 0, CRect(kGap, y, kGap + kLeftWidth, y + 16));
    y += 18;
    _parts->custom_grid.Create(WC_DEFAULT, "", child, CRect(kGap, y, kGap + kLeftWidth, y + 2 * kCellHeight), this,
                               COLOR_CUSTOM1);
    y += 2 * kCellHeight + kGap;
    plain(WC_BUTTON, "Define custom colours >>", COLOR_MIX, WS_TABSTOP | BS_PUSHBUTTON,
          CRect(kGap, y, kGap + kLeftWidth, y + kButtonHeight));
    const int buttons_y = y + kButtonHeight + kGap;
    const int half = (kLeftWidth - kGap) / 2;
    plain(WC_BUTTON, "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, CRect(kGap, buttons_y, kGap + half, buttons_y + kButtonHeight));
    plain(WC_BUTTON, "Cancel", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON,
          CRect(kGap + half + kGap, buttons_y, kGap + kLeftWidth, buttons_y + kButtonHeight));

    // The full part, hidden until the dialog opens fully.
    const int x = kGap + kLeftWidth + kGap;
    const DWORD part = WS_CHILD;
    _parts->spectrum.Create(WC_DEFAULT, "", part, CRect(x, kGap, x + kSpectrumWidth, kGap + kSpectrumHeight), this,
                            COLOR_RAINBOW);
    _parts->bar.Create(WC_DEFAULT, "", part,
                       CRect(x + kSpectrumWidth + kGap, kGap, x + kSpectrumWidth + kGap + kBarWidth, kGap + kSpectrumHeight),
                       this, COLOR_LUMSCROLL);
    const int values_y = kGap + kSpectrumHeight + kGap;
    _parts->sample.Create(WC_DEFAULT, "", part, CRect(x, values_y, x + 56, values_y + 3 * kRowHeight - 4), this,
                          COLOR_CURRENT);
    struct Value {
        const char* label;
        int label_id, edit_id, column, row;
    };
    const Value values[] = {{"Hue:", COLOR_HUEACCEL, COLOR_HUE, 0, 0},     {"Sat:", COLOR_SATACCEL, COLOR_SAT, 0, 1},
                            {"Lum:", COLOR_LUMACCEL, COLOR_LUM, 0, 2},     {"Red:", COLOR_REDACCEL, COLOR_RED, 1, 0},
                            {"Green:", COLOR_GREENACCEL, COLOR_GREEN, 1, 1}, {"Blue:", COLOR_BLUEACCEL, COLOR_BLUE, 1, 2}};
    for (const Value& v : values) {
        const int left = x + 64 + v.column * 84, top = values_y + v.row * kRowHeight;
        plain(WC_STATIC, v.label, v.label_id, 0, CRect(left, top + 3, left + 40, top + 19));
        plain(WC_EDIT, "", v.edit_id, WS_TABSTOP | WS_BORDER | ES_NUMBER, CRect(left + 40, top, left + 78, top + 22));
    }
    const int add_y = values_y + 3 * kRowHeight + kGap - 4;
    plain(WC_BUTTON, "Add to custom colours", COLOR_ADD, WS_TABSTOP | BS_PUSHBUTTON,
          CRect(x, add_y, x + kSpectrumWidth + kGap + kBarWidth, add_y + kButtonHeight));
    // The labels, edits and button were made by `plain` with WS_VISIBLE, so they are hidden here.
    // A control added to the full part belongs in this list and in the one in OpenFully.
    for (int id : {COLOR_RAINBOW, COLOR_LUMSCROLL, COLOR_CURRENT, COLOR_HUEACCEL, COLOR_HUE, COLOR_SATACCEL, COLOR_SAT,
                   COLOR_LUMACCEL, COLOR_LUM, COLOR_REDACCEL, COLOR_RED, COLOR_GREENACCEL, COLOR_GREEN,
                   COLOR_BLUEACCEL, COLOR_BLUE, COLOR_ADD})
        if (CWnd* c = GetDlgItem(id)) c->ShowWindow(SW_HIDE);

    // The client area fits the compact part; the frame adds what the window manager needs.
    CRect window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    // What the frame takes is measured as window size minus client size. The compact client area
    // then comes to 208 by 288 pixels.
    const int frame_w = window.Width() - client.Width(), frame_h = window.Height() - client.Height();
    SetWindowPos(nullptr, 0, 0, kGap + kLeftWidth + kGap + frame_w, buttons_y + kButtonHeight + kGap + frame_h,
                 SWP_NOMOVE | SWP_NOZORDER);
    if (m_cc.Flags & CC_PREVENTFULLOPEN) GetDlgItem(COLOR_MIX)->EnableWindow(FALSE);
    // Without CC_RGBINIT the chooser starts at black, whatever colour the constructor was given.
    SetCurrentColor((m_cc.Flags & CC_RGBINIT) ? m_cc.rgbResult : RGB(0, 0, 0));
    // CC_PREVENTFULLOPEN wins when both flags are set. Opening comes before CenterWindow because
    // it widens the window.
    if ((m_cc.Flags & CC_FULLOPEN) && !(m_cc.Flags & CC_PREVENTFULLOPEN)) OpenFully();
    CenterWindow(_parent);
    return TRUE;
}

void CColorDialog::OpenFully() {
    if (_full || !_parts) return;
    _full = true;
    for (int id : {COLOR_RAINBOW, COLOR_LUMSCROLL, COLOR_CURRENT, COLOR_HUEACCEL, COLOR_HUE, COLOR_SATACCEL, COLOR_SAT,
                   COLOR_LUMACCEL, COLOR_LUM, COLOR_REDACCEL, COLOR_RED, COLOR_GREENACCEL, COLOR_GREEN,
                   COLOR_BLUEACCEL, COLOR_BLUE, COLOR_ADD})
        if (CWnd* c = GetDlgItem(id)) c->ShowWindow(SW_SHOW);
    if (CWnd* mix = GetDlgItem(COLOR_MIX)) mix->EnableWindow(FALSE);
    CRect window;
    GetWindowRect(&window);
    // Adds 202 + 8 + 16 + 8 = 234 pixels of width. The height can stay, since the full part ends
    // at 268 and the compact client area is 288 high.
    SetWindowPos(nullptr, 0, 0, window.Width() + kSpectrumWidth + kGap + kBarWidth + kGap, window.Height(),
                 SWP_NOMOVE | SWP_NOZORDER);
}

void CColorDialog::SetCurrentColor(COLORREF colour) {
    // Only the low 24 bits of a COLORREF hold the channels; the top byte is dropped.
    _current = colour & 0xFFFFFF;
    ToHsl(_current, _hue, _saturation, _luminosity);
    ShowValues();
}

// Keeps the HSL values as given and does not derive them again from the RGB. At luminosity 0 every
// hue is black, and deriving would lose the saturation; kept, hue 80 at full saturation turns
// green again when the bar is moved up.
void CColorDialog::SetFromHsl(int hue, int saturation, int luminosity) {
    _hue = std::clamp(hue, 0, kHslMax - 1);
    _saturation = std::clamp(saturation, 0, kHslMax);
    _luminosity = std::clamp(luminosity, 0, kHslMax);
    _current = FromHsl(_hue, _saturation, _luminosity);
    ShowValues();
}

void CColorDialog::ShowValues() {
    if (!m_hWnd || !_parts) return;
    // While the edits are being rewritten, OnCommand ignores their focus changes, so a
    // half-updated set of values is not read back.
    _showing = true;
    SetDlgItemInt(COLOR_HUE, static_cast<UINT>(_hue), FALSE);
    SetDlgItemInt(COLOR_SAT, static_cast<UINT>(_saturation), FALSE);
    SetDlgItemInt(COLOR_LUM, static_cast<UINT>(_luminosity), FALSE);
    SetDlgItemInt(COLOR_RED, GetRValue(_current), FALSE);
    SetDlgItemInt(COLOR_GREEN, GetGValue(_current), FALSE);
    SetDlgItemInt(COLOR_BLUE, GetBValue(_current), FALSE);
    _showing = false;
    _parts->spectrum.Invalidate(TRUE);
    _parts->bar.Invalidate(TRUE);
    _parts->sample.Invalidate(TRUE);
}

void CColorDialog::ReadValue(int id) {
    BOOL read = FALSE;
    const int value = static_cast<int>(GetDlgItemInt(id, &read, FALSE));
    // A field that holds no number leaves the colour, and the field itself, as they were.
    if (!read) return;
    if (id == COLOR_HUE || id == COLOR_SAT || id == COLOR_LUM) {
        // The two values not typed come from the stored HSL state. SetFromHsl clamps, so a typed
        // hue of 300 becomes 239.
        SetFromHsl(id == COLOR_HUE ? value : _hue, id == COLOR_SAT ? value : _saturation,
                   id == COLOR_LUM ? value : _luminosity);
        return;
    }
    const int v = std::clamp(value, 0, 255);
    // The typed channel replaces one of the current three: 300 typed for red in RGB(10, 20, 30)
    // gives RGB(255, 20, 30).
    int r = GetRValue(_current), g = GetGValue(_current), b = GetBValue(_current);
    (id == COLOR_RED ? r : id == COLOR_GREEN ? g : b) = v;
    SetCurrentColor(RGB(r, g, b));
}

BOOL CColorDialog::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    const UINT code = HIWORD(wparam);
    if (id == COLOR_MIX && code == BN_CLICKED) {
        OpenFully();
        return TRUE;
    }
    if (id == COLOR_ADD && code == BN_CLICKED && _parts) {
        // Into the chosen custom cell, else the next one in turn.
        ColorSwatchGrid& grid = _parts->custom_grid;
        // A selected cell is used once and then deselected, and the turn goes on after it: adding
        // into cell 5 makes 6 next, and 15 wraps to 0. The array is changed at once, so the colour
        // stays even if the dialog is cancelled.
        const int slot = grid.selected >= 0 ? grid.selected : _parts->next_custom;
        grid.Colours()[slot] = _current;
        _parts->next_custom = (slot + 1) % 16;
        grid.selected = -1;
        grid.Invalidate(TRUE);
        return TRUE;
    }
    // The range test relies on the six edit ids being consecutive, 703 to 708. Values take effect
    // when the field loses the focus, not at each keystroke.
    if (id >= COLOR_HUE && id <= COLOR_BLUE && code == EN_KILLFOCUS && !_showing) {
        ReadValue(id);
        return TRUE;
    }
    return CDialog::OnCommand(wparam, lparam);
}

void CColorDialog::OnOK() {
    // A value typed and not yet left counts.
    if (CWnd* focus = GetFocus(); focus && focus->GetParent() == this) {
        // Pressing Enter leaves the focus in the edit, so no EN_KILLFOCUS has read it yet. This
        // must come before rgbResult is set, or the last typed value would be missing from the
        // result.
        const int id = focus->GetDlgCtrlID();
        if (id >= COLOR_HUE && id <= COLOR_BLUE) ReadValue(id);
    }
    m_cc.rgbResult = _current;
    CDialog::OnOK();
}
