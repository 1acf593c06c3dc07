#pragma once

#include <array>

#include "controls/control_object.h"

namespace fw::controls {

// The spectrum display: 32 level bars (0 to 1, band 0 on the left) under the curve of up to ten
// equaliser sliders. Members by dispatch id: 1 SetSliderValue(short index 0-9, float value 0-1);
// 5 SetMeterArray(a reference to 32 floats). Levels outside 0 to 1 are drawn clamped.
class LevelScope : public ControlObject {
public:
    enum : DISPID { kSetSliderValue = 1, kSetMeterArray = 5 };
    static constexpr int kBands = 32;
    static constexpr int kSliders = 10;

    const std::array<float, kBands>& Levels() const { return _levels; }
    const std::array<float, kSliders>& Sliders() const { return _sliders; }
    void Draw(CDC* dc, const RECT& client);

protected:
    HRESULT Call(DISPID id, WORD flags, const Arguments& args, VARIANT* result) override;
    std::unique_ptr<CWnd> MakeWindow() override;

private:
    std::array<float, kBands> _levels{};
    std::array<float, kSliders> _sliders{};
    int _slider_count = 0;  // how many sliders were ever set: only those are drawn
};

}  // namespace fw::controls
