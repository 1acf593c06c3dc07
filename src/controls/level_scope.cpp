/*
 * Stores the meter levels and slider values that arrive through Call and draws both from that
 * state. Each accepted call only stores and asks for a repaint; LevelScopeWindow later calls Draw,
 * which puts the bars down first and the slider curve over them.
 */
#include "controls/level_scope.h"

#include <algorithm>
#include <cstring>

#include "controls/control_window.h"

namespace fw::controls {
namespace {

class LevelScopeWindow : public ControlWindow {
public:
    explicit LevelScopeWindow(LevelScope* scope) : _scope(scope) {}

protected:
    void Paint(CDC* dc, const RECT& client) override { _scope->Draw(dc, client); }

private:
    LevelScope* _scope;
};

}  // namespace

HRESULT LevelScope::Call(DISPID id, WORD, const Arguments& args, VARIANT*) {
    switch (id) {
    case kSetSliderValue: {
        int index = 0;
        float value = 0;
        if (args.Count() != 2) return DISP_E_BADPARAMCOUNT;
        if (!args.Int(0, &index) || !args.Float(1, &value)) return DISP_E_TYPEMISMATCH;
        if (index < 0 || index >= kSliders) return DISP_E_BADINDEX;
        _sliders[index] = value;
        // The count follows the highest index set: setting slider 4 first makes it 5, and sliders
        // 0 to 3 are drawn at their initial 0.
        _slider_count = std::max(_slider_count, index + 1);
        Repaint();
        return S_OK;
    }
    case kSetMeterArray: {
        if (args.Count() != 1) return DISP_E_BADPARAMCOUNT;
        const void* levels = args.Pointer(0);
        if (!levels) return DISP_E_TYPEMISMATCH;
        // Copies the whole array of 32 floats, so the caller must supply that many and may reuse
        // its buffer afterwards.
        std::memcpy(_levels.data(), levels, sizeof _levels);
        Repaint();
        return S_OK;
    }
    default: return DISP_E_MEMBERNOTFOUND;
    }
}

void LevelScope::Draw(CDC* dc, const RECT& client) {
    dc->FillSolidRect(&client, GetThemeColor("window"));
    const int w = client.right - client.left, h = client.bottom - client.top;
    // Below 32 pixels some bands would have no width at all.
    if (w < kBands || h < 4) return;
    const int gap = w >= 3 * kBands ? 1 : 0;
    const int top = client.top + 2, bottom = client.bottom - 2;
    for (int band = 0; band < kBands; ++band) {
        // Edges are computed from the full width, so the remainder is spread over the bands: at
        // 100 pixels band 0 spans 0 to 3 and band 31 spans 96 to 100, less the gap.
        const int left = client.left + band * w / kBands, right = client.left + (band + 1) * w / kBands - gap;
        const float level = std::clamp(_levels[band], 0.0f, 1.0f);
        const int bar_top = bottom - static_cast<int>(level * static_cast<float>(bottom - top));
        dc->FillSolidRect(left, top, right - left, bottom - top, GetThemeColor("panel"));
        if (bar_top < bottom) dc->FillSolidRect(left, bar_top, right - left, bottom - bar_top, GetThemeColor("accent"));
    }
    // A curve needs two points.
    if (_slider_count < 2) return;
    // The sliders' curve, spread evenly across the bands.
    CPen pen(PS_SOLID, 2, GetThemeColor("warning"));
    CPen* old = dc->SelectObject(&pen);
    for (int i = 0; i < _slider_count; ++i) {
        // Each slider sits in the middle of its equal share: two sliders across 100 pixels stand
        // at 25 and 75.
        const int x = client.left + (2 * i + 1) * w / (2 * _slider_count);
        const float value = std::clamp(_sliders[i], 0.0f, 1.0f);
        const int y = bottom - static_cast<int>(value * static_cast<float>(bottom - top));
        if (i == 0) dc->MoveTo(x, y);
        else dc->LineTo(x, y);
    }
    dc->SelectObject(old);
}

std::unique_ptr<CWnd> LevelScope::MakeWindow() { return std::make_unique<LevelScopeWindow>(this); }

}  // namespace fw::controls
