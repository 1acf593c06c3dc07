/*
 * Turns mouse, wheel and key input into a clamped value, draws it as a dial and reports the user's
 * changes as events. KnobWindow holds no state of its own beyond a pointer to the Knob and
 * forwards its input there. A drag runs through BeginTurn, DragTo and EndTurn, with mouse capture
 * marking its length; the wheel and keys go through Step. Both ways end in SetByUser, which sends
 * the change event, while values set through Call are stored and repainted without one.
 */
#include "controls/knob.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "controls/control_window.h"

namespace fw::controls {
namespace {

// Zero degrees is the top and angles grow clockwise; the cosine is subtracted because screen y
// grows downwards. So 90 degrees gives (cx + radius, cy).
POINT OnCircle(double cx, double cy, double radius, double degrees_from_top) {
    const double a = degrees_from_top * std::numbers::pi / 180.0;
    return POINT{static_cast<LONG>(std::lround(cx + radius * std::sin(a))),
                 static_cast<LONG>(std::lround(cy - radius * std::cos(a)))};
}

class KnobWindow : public ControlWindow {
public:
    explicit KnobWindow(Knob* knob) : _knob(knob) {}

protected:
    void Paint(CDC* dc, const RECT& client) override { _knob->Draw(dc, client, CWnd::GetFocus() == this); }
    void OnLButtonDown(UINT, CPoint point) override {
        if (!_knob->Enabled()) return;
        SetFocus();
        SetCapture();
        _knob->BeginTurn(point.y);
    }
    void OnMouseMove(UINT, CPoint point) override {
        // Without the capture test, merely passing over the knob would reach DragTo.
        if (CWnd::GetCapture() == this) _knob->DragTo(point.y);
    }
    void OnLButtonUp(UINT, CPoint) override {
        if (CWnd::GetCapture() != this) return;
        ::ReleaseCapture();
    }
    // Button-up only releases the capture, and Windows then sends this message. Losing the capture
    // to another window arrives here too, so both end the turn the same way.
    void OnCaptureChanged(CWnd*) override { _knob->EndTurn(); }
    BOOL OnMouseWheel(UINT, short delta, CPoint) override {
        // One wheel notch is 120. The division truncates, so a delta of 60 gives no step.
        if (_knob->Enabled()) _knob->Step(delta / 120);
        return TRUE;
    }
    void OnKeyDown(UINT key, UINT, UINT) override {
        if (!_knob->Enabled()) return;
        if (key == VK_UP || key == VK_RIGHT) _knob->Step(1);
        else if (key == VK_DOWN || key == VK_LEFT) _knob->Step(-1);
        else if (key == VK_PRIOR) _knob->Step(10);
        else if (key == VK_NEXT) _knob->Step(-10);
    }
    // Without this a dialog would take the arrow keys to move the focus between its controls.
    UINT OnGetDlgCode() override { return DLGC_WANTARROWS; }

private:
    Knob* _knob;
};

}  // namespace

float Knob::Fraction() const {
    // An empty range would divide by zero; it reads as the start of the travel.
    if (_maximum == _minimum) return 0.0f;
    // A reversed range works as well: from 100 to 0, the value 25 gives -75 / -100 = 0.75.
    return static_cast<float>(_value - _minimum) / static_cast<float>(_maximum - _minimum);
}

double Knob::PointerAngle() const {
    const double sweep = 360.0 - _gap_width;
    // The gap is centred on _gap_angle, so the travel starts half a gap further on. With the
    // defaults, -180 and 60, it starts at -150 and sweeps 300 degrees; the value 50 of 0 to 100
    // then points to 0, straight up.
    const double start = _gap_angle + _gap_width / 2.0;
    return start + sweep * Fraction();
}

// std::clamp needs its low bound first, and SetRange accepts the bounds in either order.
int Knob::Clamp(int value) const { return std::clamp(value, std::min(_minimum, _maximum), std::max(_minimum, _maximum)); }

void Knob::SetByUser(int value) {
    value = Clamp(value);
    // Pushing on against an end of the range clamps to the same value and sends no event.
    if (value == _value) return;
    _value = value;
    Repaint();
    Fire(kEventChange, {ShortValue(_parameter_index), FloatValue(Fraction())});
}

void Knob::BeginTurn(int y) {
    _turning = true;
    _turn_start_y = y;
    _turn_start_value = _value;
    Fire(kEventTurnStart, {});
}

void Knob::DragTo(int y) {
    if (!_turning) return;
    const long long range = static_cast<long long>(_maximum) - _minimum;
    // The value is worked out from where the turn began, not from the previous move, so rounding
    // does not add up. Over a range of 100, 30 pixels upwards give 30 * 100 / 150 = 20. The
    // product is 64-bit so that a wide range does not overflow it.
    const long long moved = static_cast<long long>(_turn_start_y - y) * range / kDragTravel;
    SetByUser(static_cast<int>(_turn_start_value + moved));
}

void Knob::EndTurn() {
    if (!_turning) return;
    // Cleared before the events, so a handler that leads back here finds the turn already over.
    _turning = false;
    // A knob dragged away and back to its starting value sends no commit. When there is one, it
    // comes before the turn-end event.
    if (_value != _turn_start_value) Fire(kEventCommitted, {ShortValue(_parameter_index), FloatValue(Fraction())});
    Fire(kEventTurnEnd, {});
}

void Knob::Step(int steps) {
    // A range of 1000 moves by 10 per step; below 200 the step is 1, and the lower limit keeps
    // small ranges from getting a step of 0.
    const int step = std::max(1, std::abs(_maximum - _minimum) / 100);
    SetByUser(_value + steps * step);
}

void Knob::Draw(CDC* dc, const RECT& client, bool focused) {
    const int w = client.right - client.left, h = client.bottom - client.top;
    dc->FillSolidRect(&client, GetThemeColor("panel"));
    // The right and bottom edges are exclusive, hence the -1: a client 40 pixels wide has its
    // centre at 19.5.
    const double cx = (client.left + client.right - 1) / 2.0, cy = (client.top + client.bottom - 1) / 2.0;
    const double radius = std::max(2.0, std::min(w, h) / 2.0 - 2.0);
    const COLORREF ink = _enabled ? GetThemeColor("accent") : GetThemeColor("disabled");
    CBrush face(GetThemeColor(focused ? "hover" : "button"));
    CPen outline(PS_SOLID, 1, GetThemeColor("line"));
    CBrush* old_brush = dc->SelectObject(&face);
    CPen* old_pen = dc->SelectObject(&outline);
    const int r = static_cast<int>(radius * 0.72);
    // Ellipse leaves out its right and bottom edges; the +1 keeps the face symmetrical about the
    // centre.
    dc->Ellipse(static_cast<int>(cx) - r, static_cast<int>(cy) - r, static_cast<int>(cx) + r + 1, static_cast<int>(cy) + r + 1);
    // The travel as a thin track, the part up to the value in the accent colour.
    const double start = _gap_angle + _gap_width / 2.0;
    const double sweep = 360.0 - _gap_width;
    // Thick strokes as neighbouring one-pixel ones, which stay crisp at every angle.
    auto arc = [&](double from, double to, COLORREF colour, int width) {
        if (to <= from) return;
        CPen pen(PS_SOLID, 1, colour);
        CPen* previous = dc->SelectObject(&pen);
        for (int ring = 0; ring < width; ++ring) {
            dc->MoveTo(OnCircle(cx, cy, radius - 1 - ring, from));
            // The arc is made of 2-degree chords, and the last LineTo closes it exactly at its end
            // angle, which need not be a multiple of 2 from the start.
            for (double a = from + 2.0; a < to; a += 2.0) dc->LineTo(OnCircle(cx, cy, radius - 1 - ring, a));
            dc->LineTo(OnCircle(cx, cy, radius - 1 - ring, to));
        }
        dc->SelectObject(previous);
    };
    arc(start, start + sweep, GetThemeColor("line"), 2);
    arc(start, PointerAngle(), ink, 2);
    // Both ends of the travel get a mark, so at least two are needed and the divisor is _ticks -
    // 1. Five marks with the default gap stand at -150, -75, 0, 75 and 150 degrees.
    for (int i = 0; i < _ticks && _ticks > 1; ++i) {
        const double a = start + sweep * i / (_ticks - 1);
        CPen pen(PS_SOLID, 1, GetThemeColor("secondary"));
        CPen* previous = dc->SelectObject(&pen);
        dc->MoveTo(OnCircle(cx, cy, radius * 0.80, a));
        dc->LineTo(OnCircle(cx, cy, radius * 0.88, a));
        dc->SelectObject(previous);
    }
    CPen pointer(PS_SOLID, 1, _enabled ? GetThemeColor("text") : GetThemeColor("disabled"));
    dc->SelectObject(&pointer);
    // OnCircle rounds to whole pixels, so half-pixel shifts along both axes thicken the pointer
    // whichever way it points.
    for (double offset : {-0.5, 0.0, 0.5}) {
        dc->MoveTo(OnCircle(cx + offset, cy, r * 0.25, PointerAngle()));
        dc->LineTo(OnCircle(cx + offset, cy, r * 0.85, PointerAngle()));
        dc->MoveTo(OnCircle(cx, cy + offset, r * 0.25, PointerAngle()));
        dc->LineTo(OnCircle(cx, cy + offset, r * 0.85, PointerAngle()));
    }
    // The original pen and brush go back in before the local ones are destroyed, as GDI objects
    // must not be deleted while selected.
    dc->SelectObject(old_pen);
    dc->SelectObject(old_brush);
}

HRESULT Knob::Call(DISPID id, WORD flags, const Arguments& args, VARIANT* result) {
    const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
    int number = 0;
    auto property = [&](int& field, bool as_short) -> HRESULT {
        if (put) {
            if (!args.Int(0, &number)) return args.Count() ? DISP_E_TYPEMISMATCH : DISP_E_BADPARAMCOUNT;
            field = number;
            Repaint();
            return S_OK;
        }
        if (result) *result = as_short ? ShortValue(field) : LongValue(field);
        return S_OK;
    };
    switch (id) {
    case kValue: {
        // A put of Value is handled apart from the shared helper because it has to be clamped to
        // the range.
        if (!put) return property(_value, false);
        if (!args.Int(0, &number)) return DISP_E_TYPEMISMATCH;
        _value = Clamp(number);
        Repaint();
        return S_OK;
    }
    case kGapAngle: return property(_gap_angle, false);
    case kGapWidth: {
        const HRESULT hr = property(_gap_width, false);
        // Runs after a get as well, where it changes nothing. The upper limit leaves the pointer
        // at least 60 degrees of travel.
        _gap_width = std::clamp(_gap_width, 0, 300);
        return hr;
    }
    case kParameterIndex: return property(_parameter_index, true);
    case kTicks: return property(_ticks, false);
    case kEnabled: {
        if (put) {
            bool enabled = true;
            if (!args.Bool(0, &enabled)) return DISP_E_TYPEMISMATCH;
            _enabled = enabled;
            // Before the window exists only the flag is kept; the button, wheel and key handlers
            // test it themselves.
            if (Window() && Window()->m_hWnd) Window()->EnableWindow(enabled);
            Repaint();
        } else if (result) {
            *result = BoolValue(_enabled);
        }
        return S_OK;
    }
    case kSetRange: {
        int low = 0, high = 0;
        if (args.Count() != 2) return DISP_E_BADPARAMCOUNT;
        if (!args.Int(0, &low) || !args.Int(1, &high)) return DISP_E_TYPEMISMATCH;
        _minimum = low;
        _maximum = high;
        // The old value may lie outside the new range; it is pulled in without an event.
        _value = Clamp(_value);
        Repaint();
        return S_OK;
    }
    default: return DISP_E_MEMBERNOTFOUND;
    }
}

std::unique_ptr<CWnd> Knob::MakeWindow() { return std::make_unique<KnobWindow>(this); }

}  // namespace fw::controls
