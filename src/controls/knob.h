#pragma once

#include "controls/control_object.h"

namespace fw::controls {

// The rotary knob: a value in a range set by its caller, turned by dragging up and down, by the
// wheel and by the arrow keys. Members by dispatch id:
//   1 Value (long, get and put), clamped to the range;
//   2 GapAngle (long): where the pointer's travel leaves its gap, in degrees clockwise from the
//     top (-180 puts the gap at the bottom); 3 GapWidth (long, degrees, 0 to 300);
//   4 ParameterIndex (short): the number the change event carries;
//   5 Enabled (boolean); 6 Ticks (long): marks drawn around the knob, 0 for none;
//   7 SetRange(short minimum, short maximum).
// Events: 1 (short parameter index, float fraction of the range) on every change the user makes;
// 2 (the same) once when a turn ends with a changed value; 3 a turn starts; 4 a turn ends.
class Knob : public ControlObject {
public:
    enum : DISPID { kValue = 1, kGapAngle = 2, kGapWidth = 3, kParameterIndex = 4, kEnabled = 5, kTicks = 6, kSetRange = 7 };
    enum : DISPID { kEventChange = 1, kEventCommitted = 2, kEventTurnStart = 3, kEventTurnEnd = 4 };
    // Pixels of vertical travel across the whole range.
    static constexpr int kDragTravel = 150;

    int Value() const { return _value; }
    int Minimum() const { return _minimum; }
    int Maximum() const { return _maximum; }
    float Fraction() const;
    // The pointer's angle for the current value, in degrees clockwise from the top.
    double PointerAngle() const;

    void BeginTurn(int y);
    void DragTo(int y);
    void EndTurn();
    // One step of the wheel or the arrow keys: a hundredth of the range.
    void Step(int steps);
    void Draw(CDC* dc, const RECT& client, bool focused);
    bool Enabled() const { return _enabled; }

protected:
    HRESULT Call(DISPID id, WORD flags, const Arguments& args, VARIANT* result) override;
    std::unique_ptr<CWnd> MakeWindow() override;

private:
    int Clamp(int value) const;
    void SetByUser(int value);

    int _value = 0, _minimum = 0, _maximum = 100;
    int _gap_angle = -180, _gap_width = 60;
    int _parameter_index = 0;
    bool _enabled = true;
    int _ticks = 0;
    bool _turning = false;
    int _turn_start_y = 0, _turn_start_value = 0;
};

}  // namespace fw::controls
