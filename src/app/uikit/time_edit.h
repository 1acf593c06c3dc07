#pragma once

#include <cstdint>

#include "app/foundation/timecode.h"
#include "common/bitmap/dib_section.h"
#include "common/bitmap/xbitmap.h"
#include "platform/ui/wnd.h"
#include "resources/command_ids.h"

namespace fw {

// Messages of the time-code field and its control.
inline constexpr UINT MSG_TIME_CHANGED = 3026;        // wParam sender's control id, lParam value
inline constexpr UINT MSG_TIME_DONE = 3027;           // Enter or Escape
inline constexpr UINT MSG_TIME_FOCUSING = 3034;       // the field is about to take the focus
inline constexpr UINT MSG_KEEP_FOCUS = 3048;          // non-zero keeps the focus where it is
inline constexpr UINT MSG_TIME_SELECT_FRAMES = 3078;  // focus the field on its frames
// The commands of the field's Tab keys.
inline constexpr UINT kCommandNextTimeField = ids::kCommandNextTimeField;
inline constexpr UINT kCommandPreviousTimeField = ids::kCommandPreviousTimeField;
inline constexpr UINT kTimeEditAccelerators = 841;

// The owner-drawn field that shows a position as h:mm:ss.ff and lets the user select one part,
// type digits into it, step it and move between parts. It reports every committed change to its
// parent with MSG_TIME_CHANGED. UI thread only.
class TimeEdit : public CWnd {
public:
    enum Field { kNone = 0, kHours = 1, kMinutes = 2, kSeconds = 3, kFrames = 4 };
    // Which fields show: 1 h:mm:ss.ff, 2 mm:ss.ff, 3 ss.ff, 4 ff.
    enum Format { kFull = 1, kMinutesFirst = 2, kSecondsFirst = 3, kFramesOnly = 4 };
    // Parts in layout order.
    enum Part { kPartHours, kPartColon1, kPartMinutes, kPartColon2, kPartSeconds, kPartPoint, kPartFrames, kPartCount };

    TimeEdit() = default;

    BOOL Create(const char* class_name, const char* window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                void* params = nullptr) override;
    using CWnd::Create;
    // Creates the field at `rect` of `owner` (or moves it there), keeping `background` (not
    // owned) to draw behind the digits. Colours are COLORREF.
    bool CreateField(UINT id, CWnd* owner, XBitmap* background, const RECT& rect, COLORREF selected_text,
                     COLORREF selected_background, COLORREF normal_text, COLORREF normal_background);
    bool CreateAt(UINT id, CWnd* owner, XBitmap* background, const RECT& rect, COLORREF selected_text,
                  COLORREF selected_background, COLORREF normal_text, COLORREF normal_background) {
        return CreateField(id, owner, background, rect, selected_text, selected_background, normal_text,
                           normal_background);
    }

    void SetValue(Timecode value);
    Timecode GetValue() const { return _value; }
    // What the field last painted.
    const DibSection& Picture() const { return _picture; }
    void SetMaximum(Timecode maximum) { _maximum = maximum; }
    Timecode GetMaximum() const { return _maximum; }
    void SetMinimum(Timecode minimum) { _minimum = minimum; }
    Timecode GetMinimum() const { return _minimum; }
    void SetFormat(int format) { _format = format; }
    int GetFormat() const { return _format; }
    void SetStep(int step) { _step = step; }
    void SetFramesFixed(bool fixed) { _frames_fixed = fixed; }
    void SetButtonIds(UINT up, UINT down) { _up_id = up, _down_id = down; }
    void SetNotifying(bool notifying) { _notifying = notifying; }
    int GetCurrentField() const { return _field; }
    const RECT& PartRect(int part) const { return _parts[part]; }

    void SetCurrentField(int field);
    void NextField();
    void PrevField();
    void SelectFirstField() { SetCurrentField(kHours); }
    void SelectLastField() { SetCurrentField(kFrames); }
    void StepUp(int field);
    void StepDown(int field);
    // Steps the selected field, clamps, repaints and reports, as the arrow keys and the owner's
    // step buttons do.
    void StepSelected(bool up);
    void TypeDigit(int digit);
    void NotifyChange();
    void TakeFocus();
    void ClampToMaximum();

    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT, CPoint) override {}
    void OnLButtonDblClk(UINT, CPoint) override {}
    void OnChar(UINT, UINT, UINT) override {}
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnKillFocus(CWnd* next) override;
    UINT OnGetDlgCode() override { return DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTCHARS; }

private:
    void LayOut();
    void Repaint(bool erase);
    // Moves to the next field, or takes the focus on the minutes when the field has none.
    void FieldCommand(bool next);

    Timecode _value = 0;
    Timecode _maximum = 1;
    Timecode _minimum = 1;
    int _digits = 0;
    bool _frames_fixed = false;
    bool _notifying = false;
    int _step = 1;
    UINT _up_id = 0, _down_id = 0;
    int _field = kNone;
    int _format = kFull;
    RECT _position{};
    RECT _parts[kPartCount]{};
    DibSection _picture;
    XBitmap* _background = nullptr;
    COLORREF _selected_text = 0, _selected_background = 0xFFFFFF, _normal_text = 0xFFFFFF, _normal_background = 0;
};

}  // namespace fw
