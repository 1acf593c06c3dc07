/*
 * Runs the panel that edits one effect of a clip. ShowEffectControls picks the effect use,
 * BuildRows asks the plug-in for its parameters and makes a row of controls for each it can draw,
 * and RefreshValues fills them from the use. The rows sit in a scroll view that passes their
 * messages up to the editor, where FindControl turns a control id into a parameter and a command
 * records the change. Controls are kept in the effect type and reused, so they share one scroll
 * position and one run of ids. InitializeSkin has to come first, since it measures the row
 * templates.
 */
#include "app/effects/effect_tool_editor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <tuple>

#include "app/uikit/background_work.h"
#include "app/effects/effect_control_values.h"
#include "app/effects/effect_manager.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "platform/ui/app.h"
#include "platform/ui/gdi.h"
#include "platform/system/thread.h"
#include "app/model/track_info.h"
#include "app/model/clip_list.h"
#include "app/uikit/main_windows.h"
#include "app/uikit/dib_static.h"
#include "app/uikit/player_panel.h"
#include "app/model/scene.h"
#include "app/model/commands/effect_commands.h"
#include "app/model/effect_list.h"
#include "app/model/movie.h"
#include "app/model/view_state.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/color_controls.h"
#include "app/uikit/fonts.h"
#include "app/uikit/hosted_controls.h"
#include "app/uikit/icon_tray.h"
#include "app/uikit/slider.h"
#include "app/uikit/time_edit.h"
#include "app/uikit/window_texts.h"
#include "app/uikit/x_edit.h"
#include "common/interfaces/hosted_control.h"
#include "platform/object/trace.h"
#include "platform/system/paths.h"
#include "platform/system/process.h"
#include "platform/ui/color_dialog.h"
#include "platform/ui/resource.h"
#include "resources/cursor_ids.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

// The theme's text and disabled-text inks.
constexpr COLORREF kInk = RGB(0xE8, 0xEA, 0xEE), kDisabledInk = RGB(0x5D, 0x64, 0x72);

// The ids of the fixed controls. OnCommand tests the range of generated row ids before it looks at
// the reset, help and preset ids, so these must stay outside kFirstControlId to kLastControlId or
// their messages would be taken for a row's.
constexpr UINT kResetButton = 1258, kHelpButton = 1249, kCaptionStatic = 1266, kPresetList = 9999;
constexpr UINT kEaseIn = 1259, kEaseOut = 1260;
constexpr UINT kEaseInField = 1261, kEaseInUp = 1262, kEaseInDown = 1263;
constexpr UINT kEaseOutField = 1264, kEaseOutUp = 1265, kEaseOutDown = 1267;
// Stand in for a parameter index when OnEaseChanged builds its command, so the ease times go
// through the same undoable command as ordinary parameters.
constexpr int32_t kEaseInId = 0x40000000, kEaseOutId = 0x20000000;
// Pixels for one click of the scroll bar's arrows. OnScroll cuts each step to a multiple of 3, so
// 23 moves the rows by 21.
constexpr int kLineStep = 23;
constexpr LCID kUserLocale = 0x0409;

// Where the rows' parts lie in the skin: each relative to the reference of its row.
constexpr uint32_t kTitleKey = 0x282828, kCaptionKey = 0x828282, kViewKey = 0x00FFFF, kBarKey = 0x0AFFFF;
// A row key marks where a row begins in the skin. InitializeSkin subtracts its top from the top of
// the part's own key, and the difference is kept as the part's offset within any row.
constexpr uint32_t kHeadingKey = 0x323232, kLabelKey = 0x3C3C3C;
constexpr uint32_t kSliderKey = 0x0000FF, kSliderRowKey = 0x5A5A5A, kSliderThumbKey = 0xFF3200;
constexpr uint32_t kValueKey = 0x787878, kListKey = 0x8C8C8C, kListRowKey = 0x464646;
constexpr uint32_t kToggleKey = 0xFF5000, kToggleRowKey = 0x505050;
constexpr uint32_t kSwatchKey = 0xFF6400, kSwatchFieldKey = 0xFFBE00, kPickerKey = 0xFF6E00;
constexpr uint32_t kTrayTopKey = 0xC8FFFF, kTrayMiddleKey = 0x96FFFF, kTrayBottomKey = 0xD2FFFF, kTrayRowKey = 0x646464;
constexpr uint32_t kEditorButtonKey = 0xFFF000, kEditorNoteKey = 0x969696;
constexpr UINT kEditorNoteId = 1245;
// An icon strip's cells.
constexpr int kIconCellWidth = 46, kIconCellHeight = 35;
constexpr uint32_t kResetKey = 0xFF2800, kHelpKey = 0xFFC800, kPresetKey = 0x28FFFF;
constexpr uint32_t kEaseInLabelKey = 0x16FFFF, kEaseOutLabelKey = 0x20FFFF;
constexpr uint32_t kEaseInKey = 0x14FFFF, kEaseInFieldKey = 0x15FFFF, kEaseInUpKey = 0xFFB400, kEaseInDownKey = 0xFFB900;
constexpr uint32_t kEaseOutKey = 0x1EFFFF, kEaseOutFieldKey = 0x1FFFFF, kEaseOutUpKey = 0xFFAA00, kEaseOutDownKey = 0xFFAF00;

// Tells the generated row controls from the editor's fixed ones; the scroll view and the editor
// both route commands by it, so they must agree on the range.
bool InRange(UINT id) {
    return id >= EffectToolEditor::kFirstControlId && id <= EffectToolEditor::kLastControlId;
}

std::string Translate(const std::string& text) {
    return window_texts::TranslateString(text, 0);
}

struct Described {
    std::string name, group, description;
    int kind = -1, flags = 0;
    COleVariant minimum, maximum, fallback, step;
};

// Asks the plug-in for one parameter. A failed call is how a plug-in says that the index is past
// its last parameter, and BuildRows ends its loop on it. The last byte of each buffer is set to
// zero before the strings are made, so that a text which fills its buffer still ends inside it.
bool Describe(ITalvernePlugin* plugin, PluginHandle handle, int index, Described& out) {
    char name[kPluginTextSize] = {}, group[kPluginTextSize] = {}, description[kPluginTextSize] = {};
    out.kind = -1, out.flags = 0;
    if (FAILED(plugin->GetParameterInfo(handle, index, kUserLocale, name, group, &out.kind, &out.minimum, &out.maximum,
                                        &out.fallback, &out.step, description, &out.flags)))
        return false;
    name[kPluginTextSize - 1] = group[kPluginTextSize - 1] = description[kPluginTextSize - 1] = '\0';
    out.name = name, out.group = group, out.description = description;
    return true;
}

// The plug-in instance of the editor's clip, or the shared one.
EffectInst* InstanceFor(EffectType* type, Clip* clip) {
    // An instance that already works for the clip is found through its owner, and asking again
    // with that owner and no format gives back an instance for it. With no such owner, the request
    // without owner and format yields the type's shared instance, so parameters can be described
    // before any graph uses the effect. Null comes back for a null type or when the plug-in cannot
    // make an instance.
    if (type == nullptr)
        return nullptr;
    if (void* owner = type->FindInstanceForClip(clip))
        return type->GetInstance(owner, 0, 0, nullptr, nullptr);
    return type->GetInstance(nullptr, 0, 0, nullptr, nullptr);
}

// Whole-number values are slider positions as they are and ignore the scale. Others are multiplied
// and cut toward zero: with scale 100, 0.756 becomes position 75.
int ToSliderUnits(const VARIANT& value, int scale) {
    return value.vt == VT_I4 ? value.lVal : int(ControlValueToDouble(value) * scale);
}

// The way back from ToSliderUnits, in the parameter's own variant type: position 75 at scale 100
// gives 0.75. A VT_I4 parameter takes the position undivided, and any type other than VT_I4 and
// VT_R4 comes out as VT_R8.
COleVariant FromSliderUnits(VARTYPE type, int position, int scale) {
    COleVariant value;
    value.vt = type == VT_I4 || type == VT_R4 ? type : VARTYPE(VT_R8);
    if (value.vt == VT_I4)
        value.lVal = position;
    else
        SetControlValueFromDouble(value, double(position) / scale);
    return value;
}

// Used mostly with the negated corner of a frame, which turns a rectangle of the skin into one
// relative to that frame: with the frame's left at 10, a mark at 30 lands at 20.
RECT Moved(RECT rect, int dx, int dy) {
    return RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

}  // namespace

// EffectToolScrollView ---------------------------------------------------------------------------

bool EffectToolScrollView::Create(CWnd* parent, POINT origin, uint32_t skin_id) {
    // Stored before the window is made, because InitializeSkin decides by it whether the view
    // loads and later frees a skin of its own. A second call on an existing window succeeds and
    // makes nothing new.
    _skin_id = skin_id;
    if (m_hWnd)
        return true;
    return SkinnedWnd::Create(kWindowId, "Effect Tool Scroll View", parent, origin.x, origin.y,
                              WS_CHILD | WS_CLIPCHILDREN) != FALSE;
}

// Borrows the parent's skin and passes id 0, which tells InitializeSkin neither to load a skin nor
// to free the shared one. The parent's skin must therefore still be loaded when the view is made.
bool EffectToolScrollView::CreateShared(CWnd* parent, POINT origin, const Skin& parent_skin) {
    _skin.Share(parent_skin);
    return Create(parent, origin, 0);
}

bool EffectToolScrollView::InitializeSkin() {
    _use_clear_spot = false;
    if (_skin_id != 0 && !LoadSkin(_skin_id)) {
        TracePrintf("EffectToolEditor::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!SkinnedWnd::InitializeSkin())
        return false;
    // The view's pictures cover its place and the scroll bar's, which it takes when no bar is needed.
    RECT view{}, bar{};
    GetWindowReference(0x00FFFF, view);
    GetWindowReference(0x0AFFFF, bar);
    const RECT area{std::min(view.left, bar.left), std::min(view.top, bar.top), std::max(view.right, bar.right),
                    std::max(view.bottom, bar.bottom)};
    // All three pictures are cut to the same area, so switching between them needs no new placing.
    // One missing picture fails the whole set-up.
    if (!GetLayerImage("Background", _background_image, area, 24, false) ||
        !GetLayerImage("ClearSpot Bgd", _clear_spot, area, 24, false) || !GetLayerImage("Gear Bgd", _gear, area, 24, false))
        return false;
    // The bitmap that the base class erases with is released first, so running this again replaces
    // it rather than creating over a live one.
    _background_bitmap.Release();
    _background_bitmap.Create(_background_image.Width(), _background_image.Height(), 24);
    _background_bitmap.CopyFromDib(_background_image);
    // Only a skin loaded above by id is given back. With id 0 it is shared and the parent still
    // cuts its other controls from it.
    if (_skin_id != 0)
        FreeSkin();
    return true;
}

void EffectToolScrollView::SetClearSpotBackground(bool on) {
    if (on == _use_clear_spot)
        return;
    _use_clear_spot = on;
    if (m_hWnd)
        Invalidate(TRUE);
}

// Returning TRUE tells Windows that the background is done. When the clear-spot picture is not
// valid the ordinary background is drawn, so the view is still erased.
BOOL EffectToolScrollView::OnEraseBkgnd(CDC* dc) {
    if (_use_clear_spot && _clear_spot.IsValid()) {
        const POINT origin{0, 0};
        _clear_spot.Draw(dc, nullptr, &origin);
        return TRUE;
    }
    return SkinnedWnd::OnEraseBkgnd(dc);
}

// The control id is read now and captured by value, so the knob must already have been created
// with its id. The handler also captures the view, which must outlive the knob's events.
void EffectToolScrollView::ForwardKnobEvents(HostedControlWnd& knob) {
    const UINT id = UINT(knob.GetDlgCtrlID());
    knob.SetEventHandler([this, id](DISPID event, const std::vector<VARIANT>& args) {
        if (event != 1 || args.size() < 2 || id < EffectToolEditor::kFirstControlId || id > EffectToolEditor::kLastControlId)
            return;
        // The arguments are copied because the conversion writes in place and the event's own list
        // is const. An index or value that cannot be converted drops the event and sends no
        // half-valid change.
        COleVariant index(args[0]), value(args[1]);
        if (FAILED(VariantChangeType(&index, &index, 0, VT_I2)) || FAILED(VariantChangeType(&value, &value, 0, VT_R4)))
            return;
        // The view sends this to itself, and its WindowProc hands it to the editor. Index and
        // value travel in one LPARAM, which OnSliderMoved takes apart again.
        SendMessage(MSG_SLIDER_MOVED, WPARAM(id), LPARAM(PackKnobChange(index.iVal, value.fltVal)));
    });
}

// Rows are children of this view, so their messages arrive here and not at the editor. The three
// kinds the editor handles are sent on with their parameters unchanged; the rest stays with the
// base class.
LRESULT EffectToolScrollView::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    CWnd* parent = GetParent();
    if (parent != nullptr && (message == MSG_SLIDER_MOVED || message == MSG_NUMBER_DONE || message == WM_CONTEXTMENU))
        return parent->SendMessage(message, wparam, lparam);
    return SkinnedWnd::WindowProc(message, wparam, lparam);
}

// Rewrites the commands of row controls into the form that the editor's OnCommand expects: a click
// as the bare id, a list selection as 0x10000 plus the id. Other notification codes of row
// controls are swallowed here, so the editor does not mistake, say, a focus change for a click.
BOOL EffectToolScrollView::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    const UINT code = HIWORD(wparam);
    CWnd* parent = GetParent();
    if (parent != nullptr && InRange(id)) {
        if (code == BN_CLICKED)
            parent->SendMessage(WM_COMMAND, id, lparam);
        else if (code == CBN_SELCHANGE)
            parent->SendMessage(WM_COMMAND, 0x10000 + id, lparam);
        return TRUE;
    }
    return SkinnedWnd::OnCommand(wparam, lparam);
}

// The parent's answer is put in the result, so a control that reads the return value of its
// notification gets the editor's reply.
BOOL EffectToolScrollView::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (CWnd* parent = GetParent()) {
        *result = parent->SendMessage(WM_NOTIFY, wparam, lparam);
        return TRUE;
    }
    return SkinnedWnd::OnNotify(wparam, lparam, result);
}

// EffectToolEditor -------------------------------------------------------------------------------

EffectToolEditor::EffectToolEditor() {
    _history.Init();
}

EffectToolEditor::~EffectToolEditor() {
    _history.Release();
}

BOOL EffectToolEditor::Create(CWnd* parent, POINT origin) {
    if (m_hWnd)
        return TRUE;
    return SkinnedWnd::Create(kWindowId, "Effect Tool Editor", parent, origin.x, origin.y, WS_CHILD | WS_CLIPCHILDREN);
}

// Places each part by its mark in the skin. The skin has to stay loaded until the last control is
// cut from it, which is why FreeSkin stands at the end. A missing mark leaves just that control
// unmade; only a skin that does not load, or a failing base class, makes the whole call fail.
bool EffectToolEditor::InitializeSkin() {
    if (!LoadSkin(kSkin) || !SkinnedWnd::InitializeSkin()) {
        TracePrintf("EffectToolEditor::InitializeSkin - Failed to load skin\n");
        return false;
    }
    RECT frame{};
    GetWindowReference(kEditorKey, frame);
    // Looks up a mark and moves it from skin to window coordinates. It returns false without
    // moving anything when the skin has no such mark, and the callers then skip the control.
    auto relative = [&](uint32_t key, RECT& rect) {
        if (!GetWindowReference(key, rect))
            return false;
        rect = Moved(rect, -frame.left, -frame.top);
        return true;
    };
    Fonts* fonts = GetFonts();
    const bool small = false;
    _label_font = fonts != nullptr ? fonts->GetText14() : nullptr;
    _heading_font = fonts != nullptr ? fonts->GetText14Bold() : nullptr;
    (void)small;

    RECT rect{};
    if (relative(kCaptionKey, rect)) {
        _caption.CreateAtRect(AString::LoadResourceString(ids::kEffectEditorCaption), this, rect);
        _caption.SetTextFont(_label_font);
        _caption.SetColors(kInk, kDisabledInk, kNoColor);
        _caption.SetFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    if (relative(kTitleKey, rect)) {
        _title.CreateAtRect("", this, rect);
        _title.SetTextFont(fonts != nullptr ? fonts->GetText14Bold() : nullptr);
        // The name changes with the effect shown: drawn on the panel's own colour, the last name is
        // wiped with each new one instead of showing through it.
        _title.SetColors(kInk, kDisabledInk, GetThemeColor("panel"));
        _title.SetFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    if (relative(kPresetKey, rect)) {
        // For a drop-down list the rectangle's height includes the opened list, so these 200
        // pixels are room for entries and do not make the closed box taller.
        rect.bottom += 200;
        _presets.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, rect, this, kPresetList);
        if (_label_font != nullptr)
            _presets.SetFont(_label_font);
    }
    // The window's picture starts at the editor's own corner, not the skin's: the buttons' corners
    // are cut from it where they stand in the window.
    _reset.CreateFromSkin(0, kResetButton, ids::kEffectReset, this, _skin, kEditorKey, kResetKey, &_background_image,
                          DibButton::kNoOffset, true, true);
    _help.CreateFromSkin(0, kHelpButton, ids::kEffectHelp, this, _skin, kEditorKey, kHelpKey, &_background_image,
                         DibButton::kNoOffset, true, true);
    // The time-code controls cut their background from the whole skin and stand at its marks.
    const Timecode day(24, 0, 0, 0);
    RECT whole{};
    Dib skin_background;
    if (GetLayerBounds("Background", whole))
        GetLayerImage("Background", skin_background, RECT{0, 0, whole.right, whole.bottom}, 24, false);
    struct Ease {
        TimecodeCtrl& control;
        UINT id, field, up, down;
        uint32_t key, field_key, up_key, down_key;
    };
    const Ease eases[] = {{_ease_in, kEaseIn, kEaseInField, kEaseInUp, kEaseInDown, kEaseInKey, kEaseInFieldKey,
                           kEaseInUpKey, kEaseInDownKey},
                          {_ease_out, kEaseOut, kEaseOutField, kEaseOutUp, kEaseOutDown, kEaseOutKey, kEaseOutFieldKey,
                           kEaseOutUpKey, kEaseOutDownKey}};
    for (const auto& [label, key, text] : {std::tuple{&_ease_in_label, kEaseInLabelKey, ids::kEffectEaseInLabel},
                                           std::tuple{&_ease_out_label, kEaseOutLabelKey, ids::kEffectEaseOutLabel}}) {
        if (!relative(key, rect)) continue;
        label->CreateAtRect(AString::LoadResourceString(text), this, rect);
        label->SetTextFont(_label_font);
        label->SetColors(kInk, kDisabledInk, kNoColor);
        label->SetFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    for (const Ease& ease : eases) {
        RECT place{};
        if (!ease.control.CreateFromSkin(ease.id, ease.field, ease.up, ease.down, this, _skin, skin_background, ease.key,
                                         ease.field_key, RGB(0x06, 0x23, 0x1D), RGB(0x2F, 0xC6, 0xA8), kInk,
                                         RGB(0x16, 0x18, 0x1D), ease.up_key, ease.down_key, false, false, day) ||
            !GetWindowReference(ease.key, place))
            continue;
        // The control was built at its place in the whole skin; it is now moved by the frame's
        // corner into the editor's window, and its size stays as created.
        ease.control.SetWindowPos(nullptr, place.left - frame.left, place.top - frame.top, 0, 0,
                                  SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    }

    // The scroll view and its bar, and the row templates inside the view.
    RECT view{}, bar{};
    GetWindowReference(kViewKey, view);
    GetWindowReference(kBarKey, bar);
    _view_rect = Moved(view, -frame.left, -frame.top);
    _bar_rect = Moved(bar, -frame.left, -frame.top);
    _view.CreateShared(this, POINT{_view_rect.left, _view_rect.top}, _skin);
    _scroll_bar.Create(WS_CHILD | SBS_VERT, _bar_rect, this, kScrollBarId);
    // Fills one row template: the part's rectangle relative to the view, and its distance below
    // the top of its row. With a row mark at 100 and a slider mark at 106 the offset is 6, so a
    // row at y 46 gets its slider at 52. Buttons are looked up by another call than windows. A
    // missing mark leaves the template as it was.
    auto in_view = [&](uint32_t key, uint32_t row_key, RowPlace& place, bool button) {
        RECT r{}, row{};
        const bool found = button ? GetButtonReference(key, r) : GetWindowReference(key, r);
        if (!found)
            return;
        GetWindowReference(row_key, row);
        place.rect = Moved(r, -view.left, -view.top);
        place.offset = std::max(0, int(r.top - row.top));
    };
    RECT heading{}, label{};
    GetWindowReference(kHeadingKey, heading);
    GetWindowReference(kLabelKey, label);
    // The distance from the heading mark to the label mark is one row: tops of 40 and 63 give 23.
    // The lower limit of 16 keeps rows from piling up on each other when a mark is missing or the
    // two lie close together.
    _row_height = std::max(16, int(label.top - heading.top));
    _heading.rect = Moved(heading, -view.left, -view.top);
    in_view(kLabelKey, kLabelKey, _label, false);
    in_view(kSliderKey, kSliderRowKey, _slider, false);
    in_view(kValueKey, kSliderRowKey, _value, false);
    in_view(kListKey, kListRowKey, _list, false);
    in_view(kToggleKey, kToggleRowKey, _toggle, true);
    // Swatch and eyedropper have no row mark of their own and are measured from the label's, so
    // they keep their place beside the label.
    in_view(kSwatchKey, kLabelKey, _swatch, true);
    in_view(kPickerKey, kLabelKey, _picker, true);
    // The icon tray is as large as its three pieces and stands where its row's reference begins.
    RECT top{}, middle{}, bottom{}, tray_row{};
    if (GetWindowReference(kTrayTopKey, top) && GetWindowReference(kTrayMiddleKey, middle) &&
        GetWindowReference(kTrayBottomKey, bottom) && GetWindowReference(kTrayRowKey, tray_row)) {
        const RECT pieces{std::min({top.left, middle.left, bottom.left}), std::min({top.top, middle.top, bottom.top}),
                          std::max({top.right, middle.right, bottom.right}),
                          std::max({top.bottom, middle.bottom, bottom.bottom})};
        const RECT at = Moved(tray_row, -view.left, -view.top);
        _tray.rect = RECT{at.left, at.top, at.left + (pieces.right - pieces.left), at.top + (pieces.bottom - pieces.top)};
        _tray.offset = 0;
    }
    // The button of a plug-in's own editor takes the first generated id; it and its note stay
    // hidden until such an effect is shown.
    RECT place{};
    if (GetButtonReference(kEditorButtonKey, place) &&
        _editor_button.CreateFromSkin(0, _next_control_id, ids::kEffectOpenEditor, &_view, _skin, kEditorKey,
                                      kEditorButtonKey, nullptr, DibButton::kNoOffset, true, false)) {
        const RECT r = Moved(place, -view.left, -view.top);
        _editor_button.SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                    SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    }
    // The id counts as used even when the button could not be made, so the rows' ids start at the
    // same number either way.
    ++_next_control_id;
    if (GetWindowReference(kEditorNoteKey, place)) {
        _editor_note.CreateAtRect("", &_view, Moved(place, -view.left, -view.top));
        _editor_note.SetDlgCtrlID(kEditorNoteId);
        _editor_note.SetTextFont(_label_font);
        _editor_note.SetColors(kInk, kDisabledInk, kNoColor);
        _editor_note.SetFormat(DT_LEFT | DT_TOP | DT_WORDBREAK);
        _editor_note.ShowWindow(SW_HIDE);
    }
    // The rows' own pictures stay loaded while they are made.
    _row_skin.Load(kSkin);
    // No effect is shown yet; ShowEffectControls enables these once there is one that they can act
    // on.
    _reset.EnableWindow(FALSE);
    _ease_in.Enable(false);
    _ease_out.Enable(false);
    FreeSkin();
    return true;
}

// Only stores the clip. The rows and the current use still belong to the earlier state until
// ShowEffectControls runs, so that call has to follow.
void EffectToolEditor::SetClip(Clip* clip) {
    _clip = clip;
}

// Puts a control into the row that begins at y. Left edge and size come from the template, while
// the template's own top is ignored in favour of y plus the offset.
void EffectToolEditor::PlaceRow(CWnd& window, const RowPlace& place, int y) {
    window.SetWindowPos(nullptr, place.rect.left, y + place.offset, place.rect.right - place.rect.left,
                        place.rect.bottom - place.rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Windows are hidden and not deleted, because the type keeps them and shows them again the next
// time it is chosen. Entries whose window was never made are passed over.
void EffectToolEditor::HideControlsOf(EffectType* type) {
    if (type == nullptr)
        return;
    for (EffectControl& control : type->Controls())
        if (control.window && control.window->m_hWnd)
            control.window->ShowWindow(SW_HIDE);
}

// Shows the use at this index of the clip's effect list, or the empty state for a negative index,
// a missing clip or a use without a type. The order matters: the old effect is put away while the
// current use still refers to it, the scroll is undone, and only then are the members changed to
// the new use.
void EffectToolEditor::ShowEffectControls(int index) {
    EffectList* list = _clip ? _clip->GetEffectList() : nullptr;
    EffectUse* wanted = list != nullptr && index >= 0 ? list->GetAt(index) : nullptr;
    // When the same type is shown again its controls stay visible and just receive new values.
    // Otherwise a type with its own editor is closed first, since that may read the plug-in's
    // values back into the use that is still current.
    if (!(_effect_type != nullptr && wanted != nullptr && wanted->GetType() == _effect_type)) {
        _title.SetWindowText("");
        if (_effect_type != nullptr && (_effect_type->GetFlags() & kEffectOwnEditor) != 0)
            CloseOwnEditor();
        else
            HideControlsOf(_effect_type);
    }
    // Rows are kept with their last position, and their places are measured further down to find
    // the content's height. They are therefore moved back by the scrolled distance first; once the
    // position is set to 0 that distance would be lost.
    if (_scroll_pos != 0 && _view.m_hWnd)
        ScrollRows(_scroll_pos);
    _scroll_pos = 0;
    if (_scroll_bar.m_hWnd)
        _scroll_bar.SetScrollPos(0);
    _shown_index = index;
    _effect_type = nullptr;
    _current_use = wanted;
    // The empty state. The current use is cleared as well, because the handlers for sliders,
    // buttons and number boxes take a null use as the sign that there is nothing to change.
    if (wanted == nullptr || wanted->GetType() == nullptr) {
        _ease_in.SetTimecode(0);
        _ease_out.SetTimecode(0);
        _ease_in.Enable(false);
        _ease_out.Enable(false);
        _reset.EnableWindow(FALSE);
        _presets.ResetContent();
        _presets.EnableWindow(FALSE);
        _scroll_bar.ShowWindow(SW_HIDE);
        _view.ShowWindow(SW_HIDE);
        _current_use = nullptr;
        return;
    }
    _effect_type = wanted->GetType();
    _title.SetWindowText(_effect_type->GetName());
    _view.SetClearSpotBackground(_effect_type->GetGuid() == kNoiseReductionEffect);

    // The effects chained to the use follow below it in the same view: y is handed from one to the
    // next and ends as the height of the content. A use without an instance is skipped and takes
    // no room.
    int y = std::max<int>(0, _heading.rect.top);
    bool easable = false;
    for (EffectUse* use = wanted; use != nullptr; use = use->GetChained()) {
        EffectType* type = use->GetType();
        EffectInst* instance = InstanceFor(type, _clip.Get());
        if (type == nullptr || instance == nullptr) {
            TracePrintf("EffectToolEditor::ShowEffectControls - Cannot find effect instance.\n");
            continue;
        }
        char help[kPluginTextSize] = {};
        // Index -1 asks about the effect itself and not about a parameter, and only its
        // description is wanted. An effect with an empty description has no help topic or path for
        // OnHelp to read, so the button is disabled.
        type->GetPlugin()->GetParameterInfo(instance->handle, -1, kUserLocale, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, help, nullptr);
        _help.EnableWindow(help[0] != '\0');
        if ((type->GetFlags() & kEffectOwnEditor) != 0) {
            // The plug-in shows its settings itself: a button opens them, a note says so.
            char note[512] = {};
            // The resource text serves as the format, so it may hold no conversion but the one
            // string that the effect's name fills. A longer result is cut to the buffer.
            std::snprintf(note, sizeof note, AString::LoadResourceString(ids::kEffectEditorNote).c_str(),
                          type->GetName().c_str());
            if (_editor_note.m_hWnd) {
                _editor_note.SetWindowText(note);
                _editor_note.ShowWindow(SW_SHOW);
            }
            if (_editor_button.m_hWnd)
                _editor_button.ShowWindow(SW_SHOW);
        } else if (type->Controls().empty()) {
            y = BuildRows(*use, y);
        } else {
            // Rows from an earlier showing are not built again, so their bottom is measured from
            // the windows. An icon tray counts to its lower edge plus 4, the same gap BuildRows
            // leaves; other controls count one row height from their top.
            int bottom = y;
            for (EffectControl& control : type->Controls()) {
                if (!control.window || !control.window->m_hWnd)
                    continue;
                control.window->ShowWindow(SW_SHOW);
                CRect r;
                control.window->GetWindowRect(&r);
                _view.ScreenToClient(&r);
                if (control.window->GetParent() != &_view)
                    continue;  // a tray's button lies inside its tray
                bottom = std::max<int>(bottom, dynamic_cast<IconTray*>(control.window.get()) != nullptr
                                                   ? r.bottom + 4
                                                   : r.top + _row_height);
            }
            y = bottom;
        }
        RefreshValues(*use);
        // The top bit of a parameter's flags marks it as one that can be eased; OnParameterMenu
        // ungreys its entry by the same bit. One such parameter anywhere in the chain is enough to
        // enable the ease times.
        for (int i = 0; use->GetFirstKeyFrame() != nullptr && i < use->GetFirstKeyFrame()->GetCount(); ++i)
            if ((use->GetParamAt(i)->GetFlags() & 0x80000000u) != 0)
                easable = true;
    }
    _content_height = y;
    const int view_height = _view_rect.bottom - _view_rect.top;
    // When everything fits, the bar is hidden and the view widened to the bar's right edge.
    // Otherwise the view goes back to its own width, which must be done each time because the
    // window is shared by all effects.
    if (view_height >= _content_height) {
        _scroll_bar.ShowWindow(SW_HIDE);
        _view.SetWindowPos(nullptr, 0, 0, _bar_rect.right - _view_rect.left, view_height,
                           SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    } else {
        // Rounds the height up to a multiple of 3, in which OnScroll moves: 200 becomes 202 / 3 *
        // 3 = 201, and 201 stays 201.
        _content_height = (_content_height + 2) / 3 * 3;
        _scroll_bar.SetScrollRange(0, _content_height);
        SCROLLINFO info{};
        info.fMask = SIF_PAGE;
        info.nPage = UINT(view_height);
        _scroll_bar.SetScrollInfo(&info);
        _scroll_bar.ShowWindow(SW_SHOW);
        _view.SetWindowPos(nullptr, 0, 0, _view_rect.right - _view_rect.left, view_height,
                           SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    _view.ShowWindow(SW_SHOW);

    // Presets, named by the plug-in; the use's own is selected.
    _presets.ResetContent();
    // Holds the plug-in's own names in the order of the list box, whose entries are translated.
    // The box is created without sorting, so its selection index is also the index into this
    // vector, and OnPresetChosen relies on that.
    _preset_names.clear();
    if (EffectInst* instance = InstanceFor(_effect_type, _clip.Get())) {
        // The number of presets is not asked for; the first index that the plug-in refuses ends
        // the list.
        for (int i = 0;; ++i) {
            char name[kPluginTextSize] = {};
            if (FAILED(_effect_type->GetPlugin()->GetPresetName(instance->handle, i, name, 0, 0)))
                break;
            name[kPluginTextSize - 1] = '\0';
            _preset_names.emplace_back(name);
            _presets.AddString(Translate(name));
        }
    }
    _presets.EnableWindow(!_preset_names.empty());
    // Both names are compared in translated form and the first match wins. Without a match -1
    // clears the selection, so the box does not claim a preset that the use does not have.
    int selected = -1;
    for (int i = 0; i < int(_preset_names.size()) && selected < 0; ++i)
        if (!wanted->GetPresetName().empty() && Translate(_preset_names[size_t(i)]) == Translate(wanted->GetPresetName()))
            selected = i;
    _presets.SetCurSel(selected);

    // Each ease time may reach as far as the other leaves room. In a clip of 100 frames with an
    // ease-out of 30, the ease-in is limited to 70.
    const Timecode duration = _clip->GetDuration(false);
    _ease_in.SetTimecode(wanted->GetEaseIn());
    _ease_out.SetTimecode(wanted->GetEaseOut());
    _ease_in.SetMaximum(duration - wanted->GetEaseOut());
    _ease_out.SetMaximum(duration - wanted->GetEaseIn());
    // An effect that uses its plug-in's own editor gets no rows here, so its list of controls is
    // empty and resetting is not offered.
    _reset.EnableWindow(!_effect_type->Controls().empty());
    const bool ease = easable || _effect_type->IsAudio();
    _ease_in.Enable(ease);
    _ease_out.Enable(ease);
    ShowWindow(SW_SHOW);
    Invalidate();
}

// Makes the rows of one use, starting at y, and returns the y below the last one. Each entry
// records the parameter's index, while the window has its own generated id; headings get index -1
// so that they match no parameter. The controls go into the type and outlive this use, so values
// are left to RefreshValues.
int EffectToolEditor::BuildRows(EffectUse& use, int y) {
    EffectType* type = use.GetType();
    EffectInst* instance = InstanceFor(type, _clip.Get());
    if (instance == nullptr)
        return y;
    ITalvernePlugin* plugin = type->GetPlugin();
    std::vector<EffectControl>& controls = type->Controls();
    // Takes ownership of the raw pointer. A control that failed to be created is deleted by its
    // case before it gets here, so it must not be passed to both.
    auto keep = [&](int index, CWnd* window) { controls.emplace_back(index, std::unique_ptr<CWnd>(window)); };
    auto add_label = [&](int index, const std::string& text, int row_y) {
        auto* label = new XStatic;
        label->CreateAtRect(text, &_view, Moved(_label.rect, 0, row_y - _label.rect.top));
        label->SetTextFont(_label_font);
        label->SetColors(kInk, kDisabledInk, kNoColor);
        label->SetFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        keep(index, label);
    };
    std::string previous_group;
    for (int index = 0;; ++index) {
        Described info;
        if (!Describe(plugin, instance->handle, index, info))
            break;
        const std::string label = Translate(info.name);
        // Only groups whose text begins with '*' get a heading, once.
        if (info.group != previous_group && !info.group.empty() && info.group[0] == '*') {
            auto* heading = new XStatic;
            RECT r = Moved(_heading.rect, 0, y - _heading.rect.top);
            // The marker is stripped before the translation, so "*Border" is looked up and shown
            // as "Border".
            heading->CreateAtRect(Translate(info.group.substr(info.group.find_first_not_of('*'))), &_view, r);
            heading->SetTextFont(_heading_font);
            heading->SetColors(kInk, kDisabledInk, kNoColor);
            keep(-1, heading);
            y += _row_height;
        }
        previous_group = info.group;
        // The counter moves on only once a control exists. A control that cannot be created leaves
        // its number, its label and the row's height unused, and the next parameter takes its
        // place. The counter is not reset between effects, because the controls of earlier ones
        // keep their ids.
        const UINT id = _next_control_id;
        switch (info.kind) {
        case 1: {
            auto* box = new XEditNumeric;
            box->Create(&_view, RECT{130, y, 190, y + 20}, _label_font, "", id);
            // The variant type of the minimum decides whether the box takes whole or real numbers.
            // Limits are set for both modes, so the unused pair still holds matching values.
            box->_real_mode = info.minimum.vt == VT_I4 ? 0 : 1;
            box->_int_minimum = ControlValueToInt(info.minimum), box->_int_maximum = ControlValueToInt(info.maximum);
            box->_real_minimum = float(ControlValueToDouble(info.minimum));
            box->_real_maximum = float(ControlValueToDouble(info.maximum));
            keep(index, box);
            ++_next_control_id;
            add_label(index, label, y);
            y += _row_height;
            break;
        }
        case 2:
        case 5: {
            auto* slider = new EfxSlider;
            // Slider positions are integers. A real step below 1 therefore switches to hundredths:
            // with a step of 0.05 a range of 0 to 2 becomes 0 to 200, and one step is 5 positions.
            // A step of 1.0 or more, or a whole-number one, keeps scale 1.
            slider->_integer_mode = !((info.step.vt == VT_R4 || info.step.vt == VT_R8) && ControlValueToDouble(info.step) < 1.0);
            slider->_scale = slider->_integer_mode ? 1 : 100;
            slider->_name = label;
            if (!slider->CreateFromSkin(id, &_view, _row_skin, kSliderKey, kSliderThumbKey, true, false, false, nullptr)) {
                delete slider;
                break;
            }
            PlaceRow(*slider, _slider, y);
            slider->SetRange(ToSliderUnits(info.minimum, slider->_scale), ToSliderUnits(info.maximum, slider->_scale));
            slider->SetPos(ToSliderUnits(info.fallback, slider->_scale));
            keep(index, slider);
            ++_next_control_id;
            // The value field takes an id of its own right after the slider's. It is counted for a
            // plain text too, so a slider row uses two ids in either case.
            const UINT box_id = _next_control_id++;
            RECT r = Moved(_value.rect, 0, y + _value.offset - _value.rect.top);
            // With this flag the value is shown as text that cannot be typed into, and
            // RefreshValues asks the plug-in for its wording. Without it the value gets a number
            // box with the parameter's limits.
            if ((info.flags & 0x4) != 0) {
                auto* text = new XStatic;
                text->CreateAtRect("", &_view, r);
                text->SetTextFont(_label_font);
                text->SetColors(kInk, kDisabledInk, kNoColor);
                // A borrowed pointer: the display is owned by its own entry in the same list, and
                // both go when the type's controls go.
                slider->_value_display = text;
                keep(index, text);
            } else {
                auto* box = new XEditNumeric;
                box->Create(&_view, r, _label_font, "", box_id);
                box->_real_mode = slider->_integer_mode ? 0 : 1;
                box->_int_minimum = ControlValueToInt(info.minimum), box->_int_maximum = ControlValueToInt(info.maximum);
                box->_real_minimum = float(ControlValueToDouble(info.minimum));
                box->_real_maximum = float(ControlValueToDouble(info.maximum));
                slider->_value_display = box;
                keep(index, box);
            }
            add_label(index, label, y);
            y += _row_height;
            break;
        }
        case 4: {
            // The knob names itself after the parameter and carries its index in its events.
            auto* knob = new Rotorix;
            if (!knob->CreateControl(CLSID_Rotorix, label.c_str(), WS_CHILD | WS_VISIBLE, RECT{20, y, 52, y + 32},
                                     &_view, id)) {
                delete knob;
                break;
            }
            // Must be set before the knob sends events, since OnSliderMoved takes the parameter
            // from the message and not from the control's entry.
            knob->SetProperty4(index);
            _view.ForwardKnobEvents(*knob);
            keep(index, knob);
            ++_next_control_id;
            y += _row_height;
            break;
        }
        case 7: {
            auto* list = new CComboBox;
            RECT r = Moved(_list.rect, 0, y + _list.offset - _list.rect.top);
            // Room for the opened list, as with the presets; the closed box keeps the template's
            // height.
            r.bottom += 350;
            list->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, r, &_view, id);
            if (_label_font != nullptr)
                list->SetFont(_label_font);
            // The values run from 0 to the maximum, so a maximum of 3 asks for 4 entries. An
            // entry's position is the parameter's value, which is why the order must not change.
            for (const std::string& entry : DropDownEntries(info.description, ControlValueToInt(info.maximum) + 1))
                list->AddString(Translate(entry));
            keep(index, list);
            ++_next_control_id;
            add_label(index, label, y);
            y += _row_height;
            break;
        }
        case 9: {
            auto* tray = new IconTray;
            const RECT r = Moved(_tray.rect, 0, y + _tray.offset - _tray.rect.top);
            if (!tray->Create(id, &_view, r.left, r.top, r.right, r.bottom)) {
                delete tray;
                break;
            }
            keep(index, tray);
            ++_next_control_id;
            // The strip's cells become the tray's buttons, each its own entry; a strip that cannot
            // be read leaves the tray empty.
            Dib strip;
            const std::string file =
                ResolveIconPath(IconStripFile(info.description),
                                JoinPath(HelpFolder(), Settings::GetHelpFileName()));
            if (!file.empty() && strip.LoadFromFile(file)) {
                const std::vector<std::string> names = IconNames(info.description);
                // Whole cells only: a strip 230 pixels wide gives 230 / 46 = 5 icons, and a
                // remainder narrower than a cell is ignored.
                const int count = strip.Width() / kIconCellWidth;
                for (int i = 0; i < count && _next_control_id <= kLastControlId - 2; ++i) {
                    const std::string tip = size_t(i) < names.size() ? Translate(names[size_t(i)]) : std::string();
                    // The buttons' ids follow the tray's without a gap, and OnButton computes the
                    // chosen icon from that distance. The button is entered as borrowed, since the
                    // tray owns its window.
                    if (IconTrayButton* button = tray->AddButton(_next_control_id, strip, kIconCellWidth * i, 0, tip))
                        controls.emplace_back(index, static_cast<CWnd*>(button));
                    ++_next_control_id;
                }
            }
            add_label(index, label, y);
            // The tray's real height is read back after the buttons are in, and the next row
            // starts 4 pixels below it.
            CRect placed;
            tray->GetWindowRect(&placed);
            y += placed.Height() + 4;
            break;
        }
        case 10: {
            auto* toggle = new DibButton;
            if (!toggle->CreateFromSkin(DibButton::kCheckable, id, 0, &_view, _row_skin, kEditorKey, kToggleKey, nullptr,
                                        DibButton::kNoOffset, false, false)) {
                delete toggle;
                break;
            }
            PlaceRow(*toggle, _toggle, y);
            keep(index, toggle);
            ++_next_control_id;
            add_label(index, label, y);
            y += _row_height;
            break;
        }
        case 13: {
            auto* swatch = new EfxColorSwatch;
            auto* picker = new EfxColorPicker;
            // Both parts are made before either is kept, so a failure of one can delete the pair
            // and leave no half row behind. The eyedropper takes the id after the swatch's.
            if (!swatch->CreateFromSkin(id, 0, &_view, _row_skin, kEditorKey, kSwatchKey, kSwatchFieldKey, nullptr,
                                        DibButton::kNoOffset, false) ||
                !picker->CreateFromSkin(id + 1, 0, &_view, _row_skin, kEditorKey, kPickerKey, nullptr,
                                        DibButton::kNoOffset, false)) {
                delete swatch;
                delete picker;
                break;
            }
            PlaceRow(*swatch, _swatch, y);
            PlaceRow(*picker, _picker, y);
            // The two also share the parameter's index in their entries, by which OnButton finds
            // the swatch that belongs to an eyedropper.
            picker->SetTarget(swatch);
            keep(index, swatch);
            keep(index, picker);
            _next_control_id += 2;
            add_label(index, label, y);
            y += _row_height;
            break;
        }
        case 14: {
            // The spectrum display of the audio display effect fills the view on its own.
            if (type->GetGuid() != kAudioDisplayEffect)
                break;
            // The view is as wide as the scroll-view area once the display alone fills it.
            const int width = std::max(_view_rect.right, _bar_rect.right) - _view_rect.left;
            const int height = _view_rect.bottom - _view_rect.top;
            auto* display = new SpectrumControl;
            if (!display->CreateControl(CLSID_LevelScopeControl, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, width, height},
                                        &_view, id)) {
                delete display;
                break;
            }
            keep(index, display);
            ++_next_control_id;
            // Sets the content to exactly the view's height, so ShowEffectControls finds that it
            // fits, hides the bar and widens the view to the width used here.
            y = height;
            break;
        }
        default:
            // Kinds without a control of their own (and those this editor does not draw) get no row.
            break;
        }
        // Stops while two ids are still free, because a slider or a colour row uses two.
        // Parameters beyond this point get no row.
        if (_next_control_id > kLastControlId - 2)
            break;
    }
    return y;
}

// Whole-number parameters and sliders in integer mode show no decimals, so 12.0 reads "12". The
// others show two, the same resolution as a slider in hundredths: 0.5 reads "0.50".
std::string EffectToolEditor::ValueText(const VARIANT& value, bool integer_mode, int) {
    char text[32] = {};
    if (value.vt == VT_I4 || integer_mode)
        std::snprintf(text, sizeof text, "%d", ControlValueToInt(value));
    else
        std::snprintf(text, sizeof text, "%.2f", ControlValueToDouble(value));
    return text;
}

// Gets the plug-in's wording for a value. The description depends on the value the instance holds,
// so the wanted one is set, the description read and the old one put back, all under one lock. If
// the old value cannot be read nothing is changed, and the empty result makes the caller show the
// number.
std::string EffectToolEditor::PluginLabel(EffectType* type, int parameter, const VARIANT& value) {
    EffectInst* instance = InstanceFor(type, _clip.Get());
    if (instance == nullptr)
        return {};
    ITalvernePlugin* plugin = type->GetPlugin();
    // The streaming thread uses the same instance: it must never see the borrowed value.
    CAutoLock lock(&GetEffectLock());
    COleVariant saved;
    if (FAILED(plugin->GetParameter(instance->handle, parameter, &saved, nullptr)))
        return {};
    plugin->SetParameter(instance->handle, parameter, value);
    char description[kPluginTextSize] = {};
    plugin->GetParameterInfo(instance->handle, parameter, kUserLocale, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, description, nullptr);
    plugin->SetParameter(instance->handle, parameter, saved);
    return DescriptionTag(description, "Label");
}

// Writes the use's values into the type's controls and shows them. The kind of control is found by
// casting, and the order counts: tray buttons, the eyedropper and swatches are tested before
// DibButton, so that one which is also a DibButton is not treated as an on/off switch. Labels
// match none of the tests and are just shown.
void EffectToolEditor::RefreshValues(EffectUse& use) {
    EffectType* type = use.GetType();
    for (EffectControl& control : type->Controls()) {
        CWnd* window = control.window.get();
        // Leaves out headings, whose index is -1, and controls whose parameter the use's key frame
        // does not have, since reading its value would run past the end.
        if (control.id < 0 || window == nullptr || !window->m_hWnd || control.id >= use.GetFirstKeyFrame()->GetCount())
            continue;
        const VARIANT& value = *use.GetParamAt(control.id)->GetVariant();
        if (auto* display = dynamic_cast<SpectrumControl*>(window)) {
            // The display shows the first parameters, at most ten, as its sliders. Its levels are
            // cleared so that nothing from an earlier effect stays visible until UpdateDisplay
            // finds new ones.
            const int sliders = std::min(10, use.GetFirstKeyFrame()->GetCount());
            for (int i = 0; i < sliders; ++i)
                display->SetSliderValue(i, float(ControlValueToDouble(*use.GetParamAt(i)->GetVariant())));
            _display_levels.fill(0.0f);
            display->SetMeterArray(_display_levels.data());
        } else if (auto* slider = dynamic_cast<EfxSlider*>(window)) {
            slider->SetPos(ToSliderUnits(value, slider->_scale));
            if (slider->_value_display != nullptr) {
                std::string text = ValueText(value, slider->_integer_mode, control.id);
                // A text display prefers the plug-in's label and falls back to the plain number
                // when the label is empty. Number boxes keep the number, as the user edits it.
                if (dynamic_cast<XStatic*>(slider->_value_display) != nullptr) {
                    const std::string label = PluginLabel(type, control.id, value);
                    if (!label.empty())
                        text = label;
                }
                slider->_value_display->SetWindowText(text);
            }
        } else if (auto* tray = dynamic_cast<IconTray*>(window)) {
            const int selected = ControlValueToInt(value);
            // A value outside the tray leaves the selection alone, which covers a tray that stayed
            // empty because its strip could not be read.
            if (selected >= 0 && selected < tray->Count())
                tray->Select(selected);
        } else if (dynamic_cast<IconTrayButton*>(window) != nullptr || dynamic_cast<EfxColorPicker*>(window) != nullptr) {
            // A tray's buttons follow their tray; the eyedropper has no value.
        } else if (auto* swatch = dynamic_cast<ColorSwatch*>(window)) {
            swatch->SetColor(uint32_t(ControlValueToInt(value)));
        } else if (auto* toggle = dynamic_cast<DibButton*>(window)) {
            toggle->SetChecked(ControlValueToDouble(value) != 0.0);
        } else if (auto* list = dynamic_cast<CComboBox*>(window)) {
            list->SetCurSel(ControlValueToInt(value));
        } else if (auto* box = dynamic_cast<XEditNumeric*>(window); box != nullptr && window->GetDlgCtrlID() != 0) {
            // A slider's value box follows its slider above; a numeric row shows its own value.
            bool owned = false;
            for (EffectControl& other : type->Controls())
                if (auto* s = dynamic_cast<EfxSlider*>(other.window.get()); s != nullptr && s->_value_display == box)
                    owned = true;
            if (!owned)
                box->SetWindowText(ValueText(value, false, control.id));
        }
        window->ShowWindow(SW_SHOW);
    }
}

// Gives a slider's full parameter name, which its label may have cut with an ellipsis. Other
// controls and windows without an id get an empty text, meaning no tip.
std::string EffectToolEditor::ToolTipText(HWND control) {
    const int id = ::GetDlgCtrlID(control);
    EffectControl* found = id > 0 ? FindControl(UINT(id), nullptr, nullptr) : nullptr;
    auto* slider = found ? dynamic_cast<EfxSlider*>(found->window.get()) : nullptr;
    return slider ? slider->_name : std::string();
}

// Finds the row control with this window id in the current use and those chained to it. The depth
// counts the uses from 0 at the head, including any without a type, so it is the position in the
// chain that the command needs. Both outputs are left untouched when nothing is found.
EffectControl* EffectToolEditor::FindControl(UINT id, EffectUse** use, int* depth) {
    int nest = 0;
    for (EffectUse* u = _current_use; u != nullptr; u = u->GetChained(), ++nest) {
        if (u->GetType() == nullptr)
            continue;
        for (EffectControl& control : u->GetType()->Controls()) {
            if (control.window && control.window->m_hWnd && UINT(control.window->GetDlgCtrlID()) == id) {
                if (use != nullptr)
                    *use = u;
                if (depth != nullptr)
                    *depth = nest;
                return &control;
            }
        }
    }
    return nullptr;
}

// The command names the effect by the type at the head of the chain and reaches a chained use by
// its depth, so the depth from FindControl must be passed along and not replaced by 0.
void EffectToolEditor::ExecuteModify(int index, const VARIANT& value, int depth) {
    ModifyEffectCommand(_effect_type, depth, 0, index, value).Execute(true, false);
}

// Handles knobs and sliders. A knob's change becomes a command at once. A slider sends many
// positions during a drag: those go straight into the use and the preview, and the final one
// becomes a single command, so the whole drag is one undo step.
void EffectToolEditor::OnSliderMoved(UINT id, int position) {
    EffectUse* use = nullptr;
    int depth = 0;
    EffectControl* control = _current_use != nullptr && _clip ? FindControl(id, &use, &depth) : nullptr;
    if (control != nullptr && dynamic_cast<Rotorix*>(control->window.get()) != nullptr) {
        // A knob's change: the parameter index in the high half, the value in hundredths below.
        COleVariant value;
        value.vt = VT_R4;
        // For the position 0x000300FA the index is 3 and the value 250 * 0.01 = 2.5.
        value.fltVal = float(position & 0xFFFF) * 0.01f;
        ExecuteModify(position >> 16, value, depth);
        return;
    }
    auto* slider = control != nullptr ? dynamic_cast<EfxSlider*>(control->window.get()) : nullptr;
    if (slider == nullptr)
        return;
    // Held for the length of the drag: the live steps return without lifting it, and the final one
    // lifts it before the command runs.
    SuspendBackgroundWork(true);
    EffectParam* param = use->GetParamAt(control->id);
    const VARTYPE type = param->GetVariant()->vt;
    ViewState& view = GetViewState();
    // Taken from the parameter on the first message of a drag. The live steps overwrite the
    // parameter, so later there would be no other record of where it began.
    if (_drag_active == 0) {
        _drag_start_value = ToSliderUnits(*param->GetVariant(), slider->_scale);
        _drag_active = 1;
    }
    const COleVariant value = FromSliderUnits(type, position, slider->_scale);
    if (slider->_value_display != nullptr)
        slider->_value_display->SetWindowText(ValueText(value, slider->_integer_mode, control->id));
    if (slider->IsDragging()) {
        // Live: into the use and the running graph, with no command.
        param->SetValue(value);
        // The speed effect also acts on the clip itself, so a new value has to be applied to the
        // clip and not just stored in the parameter.
        if (_effect_type->GetGuid() == kSpeedEffect)
            _clip->ApplySpeedEffect(_effect_type);
        if (!view.PreviewLacksEffect(_clip.Get(), _effect_type)) {
            view.SetPreviewEffectParameter(_clip.Get(), _effect_type, control->id, value);
            // A picture effect in a stopped preview needs a request for its frame to be drawn
            // anew. Sound has no picture, and during playback no extra update is asked for.
            if (!_effect_type->IsAudio() && !view.IsPlaying())
                view.RequestPlayerUpdate(false);
        }
        return;
    }
    SuspendBackgroundWork(false);
    // The command records the value from before the drag as its undo state.
    param->SetValue(FromSliderUnits(type, _drag_start_value, slider->_scale));
    _drag_active = 0;
    // For a drag from 20 to 75 at scale 100 the parameter has just gone back to 0.20, and this
    // command sets 0.75; undoing it returns to 0.20 and not to the last live step.
    ExecuteModify(control->id, value, depth);
}

// Reads the text in the parameter's own number type. Text that does not begin with a number reads
// as 0, and a parameter that is none of the three number types is sent as whole number 0.
void EffectToolEditor::OnNumberCommitted(CWnd* box) {
    if (box == nullptr || _current_use == nullptr)
        return;
    EffectUse* use = nullptr;
    int depth = 0;
    EffectControl* control = FindControl(UINT(box->GetDlgCtrlID()), &use, &depth);
    if (control == nullptr)
        return;
    const VARTYPE type = use->GetParamAt(control->id)->GetVariant()->vt;
    const std::string text = box->GetWindowText();
    COleVariant value;
    value.vt = type == VT_R4 || type == VT_R8 ? type : VARTYPE(VT_I4);
    if (type == VT_I4)
        value.lVal = std::atoi(text.c_str());
    else if (type == VT_R4)
        value.fltVal = float(std::strtod(text.c_str(), nullptr));
    else if (type == VT_R8)
        value.dblVal = std::strtod(text.c_str(), nullptr);
    else
        value.lVal = 0;
    // If the box is a slider's value field, the slider is moved along so that the two agree.
    for (EffectControl& other : _effect_type->Controls())
        if (auto* slider = dynamic_cast<EfxSlider*>(other.window.get()); slider != nullptr && slider->_value_display == box)
            slider->SetPos(ToSliderUnits(value, slider->_scale));
    ExecuteModify(control->id, value, depth);
}

void EffectToolEditor::OnButton(UINT id) {
    // The button of the plug-in's own editor has an id from the row range but no entry in any
    // type's controls, so FindControl would not find it and it is tested first.
    if (_editor_button.m_hWnd && UINT(_editor_button.GetDlgCtrlID()) == id) {
        OnOwnEditor();
        return;
    }
    EffectUse* use = nullptr;
    int depth = 0;
    EffectControl* control = _current_use != nullptr ? FindControl(id, &use, &depth) : nullptr;
    if (control == nullptr)
        return;
    CWnd* window = control->window.get();
    const VARIANT& current = *use->GetParamAt(control->id)->GetVariant();
    COleVariant value;
    if (auto* swatch = dynamic_cast<ColorSwatch*>(window)) {
        // The colour dialog opens on the swatch's colour; cancelling it changes nothing.
        CColorDialog chooser(swatch->GetColor(true), CC_RGBINIT | CC_FULLOPEN, this);
        if (chooser.DoModal() != IDOK)
            return;
        const COLORREF chosen = chooser.GetColor();
        // The dialog's COLORREF has red in the lowest byte while the swatch wants it in the
        // highest. Orange, RGB(255, 128, 0), is 0x0080FF in the first form and 0xFF8000 in the
        // second.
        swatch->SetColor((uint32_t(GetRValue(chosen)) << 16) | (uint32_t(GetGValue(chosen)) << 8) | GetBValue(chosen));
        value.vt = VT_I4;
        value.lVal = LONG(swatch->GetColor());
    } else if (dynamic_cast<EfxColorPicker*>(window) != nullptr) {
        // The eyedropper's swatch is the entry before it.
        ColorSwatch* swatch = nullptr;
        for (EffectControl& other : use->GetType()->Controls())
            if (auto* s = dynamic_cast<ColorSwatch*>(other.window.get()); s != nullptr && other.id == control->id)
                swatch = s;
        if (swatch == nullptr || !PickFromVideo(*swatch))
            return;
        value.vt = VT_I4;
        value.lVal = LONG(swatch->GetColor());
    } else if (auto* icon = dynamic_cast<IconTrayButton*>(window)) {
        IconTray* tray = icon->Tray();
        // The ids of the buttons follow the tray's, so for tray id T the third button is T + 3 and
        // gives 2, the parameter's value. A button without a tray gives -1 and is ignored.
        const int chosen = tray != nullptr ? int(id) - tray->GetDlgCtrlID() - 1 : -1;
        if (chosen < 0 || chosen >= tray->Count())
            return;
        tray->Select(chosen);
        value.vt = VT_I4;
        value.lVal = chosen;
    } else if (auto* toggle = dynamic_cast<DibButton*>(window)) {
        // The new state comes from the parameter and not from the button, and starts as a copy so
        // that the variant type is kept. Any value other than zero counts as on and becomes 0;
        // zero becomes 1.
        value = COleVariant(current);
        if (current.vt == VT_I4)
            value.lVal = current.lVal != 0 ? 0 : 1;
        else if (current.vt == VT_R4)
            value.fltVal = current.fltVal == 0.0f ? 1.0f : 0.0f;
        else if (current.vt == VT_R8)
            value.dblVal = current.dblVal == 0.0 ? 1.0 : 0.0;
        toggle->SetChecked(ControlValueToDouble(value) != 0.0);
    } else {
        return;
    }
    ExecuteModify(control->id, value, depth);
}

CWnd* EffectToolEditor::ShowVideoWindow() {
    PlayerPanel* player = GetPlayerPanel();
    return player != nullptr && player->Window()->m_hWnd ? player->ShowVideoWindow(true, false, this)
                                                         : nullptr;
}

void EffectToolEditor::HideVideoWindow() {
    if (PlayerPanel* player = GetPlayerPanel(); player != nullptr && player->Window()->m_hWnd) {
        player->ShowVideoWindow(false, false, this);
        player->Window()->Invalidate();
    }
}

// Draws the selected clip's frame at the movie's position into the grab picture and copies it to
// the player's video window. Without refresh an existing grab is used again. The size is that of
// the picture already shown, or else of the window. It returns false when there is no window, no
// size, no clip or no drawing.
bool EffectToolEditor::GrabVideoFrame(bool refresh) {
    PlayerPanel* player = GetPlayerPanel();
    auto* video = player != nullptr ? dynamic_cast<DibStatic*>(player->GetVideoWindow()) : nullptr;
    if (video == nullptr || !video->m_hWnd)
        return false;
    DibSection& shown = video->Picture();
    RECT client{};
    video->GetClientRect(&client);
    const int width = shown.IsValid() ? shown.Width() : int(client.right);
    const int height = shown.IsValid() ? shown.Height() : int(client.bottom);
    if (width <= 0 || height <= 0)
        return false;
    if (refresh || !_grab.IsValid()) {
        Movie* movie = Movie::GetCurrent();
        ClipList* list = movie != nullptr ? movie->GetClipList() : nullptr;
        const Timecode at = movie != nullptr ? movie->GetPosition() : Timecode(0);
        Clip* clip = list != nullptr ? list->FindClipAt(at, track::kAll, asset_kind::kNotTransition, selection::kSelected) : nullptr;
        if (clip == nullptr || clip->GetAsset() == nullptr || !_grab.Create(width, height, 24))
            return false;
        bool drawn = false;
        // A scene changes over time and needs the position counted from the clip's start: the
        // movie at frame 130 in a clip that starts at 100 asks for frame 30. Other assets are
        // drawn without a time.
        if (auto* scene = dynamic_cast<Scene*>(clip->GetAsset()))
            drawn = scene->CreatePicon(&_grab, clip, at - clip->GetStart(false));
        else
            drawn = clip->GetAsset()->CreatePicon(&_grab, clip);
        if (!drawn) {
            // A failed drawing must not remain as a valid grab, or the next call without refresh
            // would show it.
            _grab.Free();
            return false;
        }
    }
    if (!shown.IsValid() || shown.Width() != _grab.Width() || shown.Height() != _grab.Height())
        shown.CreateDIBSection(_grab.Width(), _grab.Height(), 24);
    shown.Copy(&_grab);
    video->Invalidate(FALSE);
    return true;
}

// Shows the video window, waits for the user to press on it and puts the pixel's colour into the
// swatch. It blocks until a press or Escape, and returns true only when a colour was taken.
// Without a grabbed frame it still waits, but the press takes nothing.
bool EffectToolEditor::PickFromVideo(ColorSwatch& swatch) {
    CWnd* video = ShowVideoWindow();
    if (video == nullptr)
        return false;
    const bool grabbed = GrabVideoFrame(true);
    // Paints the frame now, so that the user sees it before the waiting loop begins.
    video->UpdateWindow();
    const auto poll = [] {
        PumpPending();
        Sleep(100);
    };
    // The click that started the pick is let go first; the next press picks, Escape gives up.
    while (GetAsyncKeyState(VK_LBUTTON) < 0)
        poll();
    HCURSOR dropper = ::LoadCursor(nullptr, MAKEINTRESOURCE(ids::kCursorEyedropper));
    HCURSOR previous = ::SetCursor(dropper != nullptr ? dropper : ::LoadCursor(IDC_CROSS));
    bool pressed = false;
    for (;;) {
        // A negative result means that the key is down at this moment. Escape is tested before the
        // mouse, so it wins when both are down.
        if (GetAsyncKeyState(VK_ESCAPE) < 0)
            break;
        if (GetAsyncKeyState(VK_LBUTTON) < 0) {
            pressed = true;
            break;
        }
        poll();
    }
    ::SetCursor(previous);
    bool taken = false;
    if (pressed && grabbed) {
        POINT at{};
        ::GetCursorPos(&at);
        video->ScreenToClient(&at);
        // The frame was copied to the window at its own size, so window coordinates serve as pixel
        // coordinates. A press outside the picture picks nothing.
        if (at.x >= 0 && at.y >= 0 && at.x < _grab.Width() && at.y < _grab.Height()) {
            const BYTE* pixel = _grab.PixelAddress(at.x, at.y);
            // A 24-bit DIB stores blue, green, red. The bytes 0x10, 0x80, 0xFF thus make the
            // swatch colour 0xFF8010.
            swatch.SetColor((uint32_t{pixel[2]} << 16) | (uint32_t{pixel[1]} << 8) | pixel[0]);
            taken = true;
        }
    }
    HideVideoWindow();
    return taken;
}

// Runs the plug-in's own editor on the clip's instance. The use's values are written into the
// instance first, so the editor opens on them and not on whatever the instance held. For picture
// effects each value that differs afterwards becomes a command.
void EffectToolEditor::OnOwnEditor() {
    EffectInst* instance = InstanceFor(_effect_type, _clip.Get());
    if (_current_use == nullptr || instance == nullptr) {
        TracePrintf("EffectToolEditor::OnBtnClicked - Cannot find effect instance.\n");
        return;
    }
    ITalvernePlugin* plugin = _effect_type->GetPlugin();
    const EffectKeyFrame* frame = _current_use->GetFirstKeyFrame();
    const int count = frame != nullptr ? frame->GetCount() : 0;
    for (int i = 0; i < count; ++i)
        plugin->SetParameter(instance->handle, i, *_current_use->GetParamAt(i)->GetVariant());
    instance->editor_open = 1;
    // A picture plug-in's editor has closed when it returns; a sound plug-in's may stay open while
    // the effect is shown, and its values are read back when the editor moves on.
    if (SUCCEEDED(plugin->ShowEditor(instance->handle)) && !_effect_type->IsAudio()) {
        // The current use is tested in each round because a command can lead to the panel being
        // shown anew, which may clear it.
        for (int i = 0; i < count && _current_use != nullptr; ++i) {
            COleVariant read;
            if (FAILED(plugin->GetParameter(instance->handle, i, &read, nullptr)))
                continue;
            // Unchanged values are passed over, so closing the editor without a change runs no
            // command.
            if (EffectParam::ValuesEqual(read, *_current_use->GetParamAt(i)->GetVariant()))
                continue;
            if (EffectParam::IsBlob(read)) {
                // The plug-in's block stays the plug-in's; the command keeps a copy of its bytes.
                const RefPtr<EffectParamOpaqueValue> copy = EffectParam::MakeBlob(EffectParam::BlobBytes(read));
                ExecuteModify(i, copy->Value(), 0);
            } else {
                ExecuteModify(i, read, 0);
            }
        }
    }
    instance->editor_open = 0;
}

// Hides the button and the note of an effect with its own editor. For a sound effect it first
// closes the plug-in's window and reads its values back; they go directly into the use without a
// command, so this step adds nothing to undo. It needs the current use to be still that of the
// effect being left.
void EffectToolEditor::CloseOwnEditor() {
    if (_effect_type != nullptr && _effect_type->IsAudio()) {
        if (EffectInst* instance = InstanceFor(_effect_type, _clip.Get())) {
            ITalvernePlugin* plugin = _effect_type->GetPlugin();
            plugin->CloseEditor(instance->handle);
            instance->editor_open = 0;
            const EffectKeyFrame* frame = _current_use != nullptr ? _current_use->GetFirstKeyFrame() : nullptr;
            for (int i = 0; frame != nullptr && i < frame->GetCount(); ++i) {
                COleVariant read;
                if (SUCCEEDED(plugin->GetParameter(instance->handle, i, &read, nullptr)))
                    _current_use->GetParamAt(i)->SetValue(read);
            }
        }
    }
    if (_editor_button.m_hWnd)
        _editor_button.ShowWindow(SW_HIDE);
    if (_editor_note.m_hWnd)
        _editor_note.ShowWindow(SW_HIDE);
}

void EffectToolEditor::OnListChanged(UINT id) {
    EffectUse* use = nullptr;
    int depth = 0;
    EffectControl* control = _current_use != nullptr ? FindControl(id, &use, &depth) : nullptr;
    auto* list = control != nullptr ? dynamic_cast<CComboBox*>(control->window.get()) : nullptr;
    if (list == nullptr)
        return;
    COleVariant value;
    value.vt = VT_I4;
    // The position in the list is the parameter's value, as BuildRows filled the list from 0
    // upward.
    value.lVal = list->GetCurSel();
    ExecuteModify(control->id, value, depth);
}

void EffectToolEditor::OnPresetChosen() {
    const int chosen = _presets.GetCurSel();
    if (_effect_type != nullptr && chosen >= 0 && chosen < int(_preset_names.size()))
        ApplyEffectPresetCommand(_effect_type, 0, _preset_names[size_t(chosen)]).Execute(true, false);
}

// Changes one ease time by command and then moves the other's limit: in a clip of 100 frames a new
// ease-in of 20 lets the ease-out reach 80.
void EffectToolEditor::OnEaseChanged(UINT id, int frames) {
    if (_effect_type == nullptr || !_clip)
        return;
    COleVariant value;
    value.vt = VT_I4;
    value.lVal = frames;
    ModifyEffectCommand(_effect_type, 0, 0, id == kEaseIn ? kEaseInId : kEaseOutId, value).Execute(true, false);
    const Timecode rest = _clip->GetDuration(false) - frames;
    (id == kEaseIn ? _ease_out : _ease_in).SetMaximum(rest);
}

void EffectToolEditor::OnReset() {
    if (_effect_type != nullptr)
        ResetEffectCommand(_effect_type, 0).Execute(true, false);
}

// The effect's description names either a help file of the plug-in or a topic in the program's own
// help, and the file goes first. A missing topic tag reads as 0, and a negative number is raised
// to 0 before it becomes unsigned.
void EffectToolEditor::OnHelp() {
    EffectInst* instance = InstanceFor(_effect_type, _clip.Get());
    if (instance == nullptr) {
        TracePrintf("EffectToolEditor::OnHelp - Cannot find effect instance.\n");
        return;
    }
    char description[kPluginTextSize] = {};
    _effect_type->GetPlugin()->GetParameterInfo(instance->handle, -1, kUserLocale, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, description, nullptr);
    const int topic = std::atoi(DescriptionTag(description, "HelpID").c_str());
    const std::string path = DescriptionTag(description, "HelpPath");
    if (path.empty()) {
        if (!ShowHelpTopic(unsigned(std::max(0, topic))))
            TracePrintf("EffectToolEditor::DoHelp(): HtmlHelp() failed with error %d\n", errno);
        return;
    }
    // A plug-in's own help is opened only when it names a help document that exists, handed to the
    // desktop's opener as one argument; nothing else a description says is run.
    const std::filesystem::path document(path);
    std::string extension = document.extension().string();
    // Lower case lets ".HTML" pass the test below. The parameter is an unsigned char because
    // tolower is undefined for negative values, which plain char can hold.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::error_code error;
    // The form with an error code is used so that an unreadable path counts as no file and does
    // not throw.
    if ((extension != ".html" && extension != ".htm") || !std::filesystem::is_regular_file(document, error)) {
        TracePrintf("EffectToolEditor::DoHelp(): %s is no help document\n", path.c_str());
        return;
    }
    Process opener;
    Process::Options options;
    options.quiet = true;
    if (!opener.Start("xdg-open", {document.string()}, options))
        TracePrintf("EffectToolEditor::DoHelp(): ShellExecute() failed with error %d (%s)\n", errno,
                    opener.LastError().c_str());
}

// Moves the children of the view by dy, hidden ones and those of effects not shown included. A
// tray's buttons are children of the tray and move with it. Since the rows of different effects
// share this shift, it has to be undone before another effect is shown.
void EffectToolEditor::ScrollRows(int dy) {
    for (CWnd* child = _view.GetWindow(GW_CHILD); child != nullptr; child = child->GetWindow(GW_HWNDNEXT)) {
        CRect r;
        child->GetWindowRect(&r);
        _view.ScreenToClient(&r);
        child->SetWindowPos(nullptr, r.left, r.top + dy, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    _view.Invalidate();
}

void EffectToolEditor::OnVScroll(UINT code, UINT position, CScrollBar*) {
    OnScroll(int(code), int(position));
}

void EffectToolEditor::OnScroll(int code, int position) {
    const int view_height = _view_rect.bottom - _view_rect.top;
    int step = 0;
    switch (code) {
    case SB_LINEUP: step = -kLineStep; break;
    case SB_LINEDOWN: step = kLineStep; break;
    case SB_PAGEUP: step = -view_height; break;
    case SB_PAGEDOWN: step = view_height; break;
    case SB_THUMBPOSITION:
    // The thumb reports an absolute position; the difference from the present one turns it into a
    // step like the others.
    case SB_THUMBTRACK: step = position - _scroll_pos; break;
    default: break;
    }
    // Keeps the position between 0 and the point where the last row meets the view's lower edge.
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow.
    step = std::clamp(step, -_scroll_pos, std::max(0, _content_height - view_height - _scroll_pos));
    // The remainder has the sign of the step, so both directions are cut toward zero: 23 becomes
    // 21 and -23 becomes -21. A rest of 1 or 2 becomes 0 and nothing moves.
    step -= step % 3;
    if (step == 0)
        return;
    _scroll_pos += step;
    ScrollRows(-step);
    _scroll_bar.SetScrollPos(_scroll_pos);
}

// Brings the levels for the movie's position into the spectrum displays of the current effect. It
// does nothing when the effect has no such display or no movie is open.
void EffectToolEditor::UpdateDisplay() {
    if (_current_use == nullptr || _effect_type == nullptr)
        return;
    std::vector<SpectrumControl*> displays;
    for (EffectControl& control : _effect_type->Controls())
        if (auto* display = dynamic_cast<SpectrumControl*>(control.window.get()); display != nullptr && display->m_hWnd)
            displays.push_back(display);
    Movie* movie = Movie::GetCurrent();
    if (displays.empty() || movie == nullptr)
        return;
    // The history is asked by frames of 25 a second: 2000 ms is frame 50. The time is widened to
    // 64 bits before the multiplication so that long movies do not overflow it.
    const int frame = int(int64_t(movie->GetPosition().ToMilliseconds()) * 25 / 1000);
    // A copy to compare with, since Get writes into the member itself. Equal levels need no
    // redraw, which spares a stopped movie a repaint at every tick.
    const std::array<float, SpectrumFrames::kBands> before = _display_levels;
    _history.Get(_display_levels.data(), frame, GetViewState().IsPlaying());
    if (_display_levels == before)
        return;
    for (SpectrumControl* display : displays) {
        display->SetMeterArray(_display_levels.data());
        display->Invalidate(FALSE);
    }
}

void EffectToolEditor::StartDisplayTimer() {
    // 40 ms is one frame at the 25 a second that UpdateDisplay counts in.
    if (m_hWnd)
        SetTimer(kDisplayTimer, 40, nullptr);
}

void EffectToolEditor::StopDisplayTimer() {
    if (m_hWnd)
        KillTimer(kDisplayTimer);
}

void EffectToolEditor::OnTimer(UINT_PTR id) {
    // During playback the tick does nothing; it serves a stopped movie whose position is moved.
    if (id == kDisplayTimer && !GetViewState().IsPlaying())
        UpdateDisplay();
}

void EffectToolEditor::OnPaint() {
    SkinnedWnd::OnPaint();
}

BOOL EffectToolEditor::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    // A row's list selection as the scroll view rewrote it. This must come before the plain range
    // test, because the low word is in range as well and the message would end up in OnButton.
    if (wparam >= 0x10000 && InRange(UINT(wparam - 0x10000)) && HIWORD(wparam) == 1) {
        OnListChanged(UINT(wparam - 0x10000));
        return TRUE;
    }
    if (InRange(id)) {
        OnButton(id);
        return TRUE;
    }
    if (id == kResetButton) {
        OnReset();
        return TRUE;
    }
    if (id == kHelpButton) {
        OnHelp();
        return TRUE;
    }
    // The preset box is a direct child of the editor, so its notification arrives in the usual
    // form and has not passed through the scroll view.
    if (id == kPresetList && HIWORD(wparam) == CBN_SELCHANGE) {
        OnPresetChosen();
        return TRUE;
    }
    return SkinnedWnd::OnCommand(wparam, lparam);
}

// Finds the parameter whose row covers this height in the editor's coordinates. The horizontal
// place is ignored, so a click on the label counts as well as one on the control. The lower edge
// belongs to the next row. A heading and an empty spot both give -1.
int EffectToolEditor::ParameterAt(int y) const {
    for (EffectUse* use = _current_use; use != nullptr; use = use->GetChained()) {
        EffectType* type = use->GetType();
        if (type == nullptr)
            continue;
        for (EffectControl& control : type->Controls()) {
            if (!control.window || !control.window->m_hWnd || !control.window->IsWindowVisible())
                continue;
            CRect r;
            control.window->GetWindowRect(&r);
            ScreenToClient(&r);
            if (y >= r.top && y < r.bottom)
                return control.id;
        }
    }
    return -1;
}

// Opens the menu of the parameter under the mouse. The index is stored before the menu opens,
// since the command that the user picks carries no parameter number.
void EffectToolEditor::OnParameterMenu(POINT screen) {
    if (_current_use == nullptr)
        return;
    POINT at = screen;
    ScreenToClient(&at);
    const int parameter = ParameterAt(at.y);
    if (parameter < 0)
        return;
    _menu_param = parameter;
    const EffectKeyFrame* frame = _current_use->GetFirstKeyFrame();
    const EffectParam* param =
        frame != nullptr && parameter < frame->GetCount() ? _current_use->GetParamAt(parameter) : nullptr;
    const uint32_t flags = param != nullptr ? param->GetFlags() : 0;
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    UINT state = MF_STRING;
    // The top flag bit says that the parameter can be eased, the lowest one that it is. A
    // parameter missing from the key frame has flags 0 and so gets a greyed entry without a tick.
    if ((flags & 0x80000000u) == 0)
        state |= MF_GRAYED;
    if ((flags & 1u) != 0)
        state |= MF_CHECKED;
    menu.AppendMenu(state, kEaseParameterCommand, AString::LoadResourceString(ids::kEffectEaseParameter));
    // The main window owns the menu, so the chosen command is sent there and not to this editor.
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, AfxGetMainWnd());
}

LRESULT EffectToolEditor::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CONTEXTMENU:
        // The macros keep the sign, which matters on a screen to the left of or above the main
        // one, where coordinates are negative.
        OnParameterMenu(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
        return 0;
    case MSG_SLIDER_MOVED:
        // Arrives by way of the scroll view with the control's id and the new position; the number
        // message below carries a window handle instead of an id.
        OnSliderMoved(UINT(wparam), int(lparam));
        return 0;
    case MSG_NUMBER_DONE:
        OnNumberCommitted(CWnd::FromHandle(reinterpret_cast<HWND>(wparam)));
        return 0;
    case MSG_TIME_CHANGED:
        OnEaseChanged(UINT(wparam), int(lparam));
        return 0;
    default:
        return SkinnedWnd::WindowProc(message, wparam, lparam);
    }
}

}  // namespace fw
