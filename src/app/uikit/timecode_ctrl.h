/*
 * Declares the window that owns a time field, its two step buttons and the background they sit on.
 * A caller first creates it by one of two routes, then attaches step buttons if that route made
 * none, and afterwards reads or sets the value through calls that pass straight to the field.
 */
#pragma once

#include "app/uikit/dib_button.h"
#include "app/uikit/skin.h"
#include "app/uikit/time_edit.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/xbitmap.h"

namespace fw {

// A time-code entry: the field and its two step buttons, placed from a skin. It reports the
// field's changes to its parent with its own id.
class TimecodeCtrl : public CWnd {
public:
    static constexpr UINT kDefaultFieldId = 2201;
    // String ids of the captions for buttons made by CreateFromSkin; the attach methods use
    // literal text instead.
    static constexpr UINT kUpCaption = 2208, kDownCaption = 2209;

    bool CreateFromSkin(UINT id, UINT field_id, UINT up_id, UINT down_id, CWnd* parent, Skin& skin, const Dib& background,
                        uint32_t control_key, uint32_t field_key, COLORREF selected_text, COLORREF selected_background,
                        COLORREF normal_text, COLORREF normal_background, uint32_t up_key, uint32_t down_key,
                        bool seconds_format, bool step_by_samples, Timecode maximum);
    // Without buttons: the background is cut from `background` at `offset`; the field is 2201.
    bool Create(UINT id, CWnd* parent, const RECT& rect, bool seconds_format, bool step_by_samples, Timecode maximum,
                XBitmap& background, POINT offset, const RECT& field_rect, COLORREF selected_text,
                COLORREF selected_background, COLORREF normal_text, COLORREF normal_background);
    using CWnd::Create;
    // Needs the control's window to exist, since the button becomes its child. The id given here
    // is the one a MSG_STEP must carry to be accepted.
    bool AttachStandardStepButton(bool up, const RECT& rect, const std::string& caption, UINT id);
    // dx and dy are added to the skin's rectangle to bring it into this window's coordinates.
    bool AttachSkinnedStepButton(bool up, Skin& skin, uint32_t button_key, int dx, int dy, UINT id);

    void SetTimecode(Timecode value) { _field.SetValue(value); }
    Timecode GetTimecode() const { return _field.GetValue(); }
    void SetMaximum(Timecode value) { _field.SetMaximum(value); }
    void SetMinimum(Timecode value) { _field.SetMinimum(value); }
    void Enable(bool enable);
    void ShowStepButtons(bool show);
    TimeEdit& Field() { return _field; }
    StepButton& UpButton() { return _up; }
    StepButton& DownButton() { return _down; }

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    bool MakeWindow(UINT id, CWnd* parent, const RECT& rect);

    StepButton _down, _up;
    TimeEdit _field;
    // Kept in step with the field's own copy through SetButtonIds; change them together.
    UINT _up_id = 0, _down_id = 0;
    // The field draws from this through a plain pointer, so it must stay at this address while the
    // field can paint.
    XBitmap _background;
};

}  // namespace fw
