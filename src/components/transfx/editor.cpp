/*
 * Runs a modal dialog in which the user picks an effect, its direction and its softness while a
 * preview shows the result. RunEditor gives the dialog copies of the name and parameters, and the
 * handlers write changes straight into those copies. After a change UpdatePreview fetches one
 * frame of both clips, renders the transition into a bitmap and marks its area for OnPaint to
 * draw. The copies go back to the caller only when the dialog ends with OK.
 */
#include <memory>
#include <vector>

#include "common/bitmap/dib.h"
#include "components/transfx/transfx.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"

namespace fw::transfx {

using namespace transition_engine;

namespace {

constexpr int kGap = 8;
constexpr int kPreviewWidth = 320;
constexpr int kPreviewHeight = 240;
constexpr int kLabelWidth = 90;
constexpr int kRowHeight = 26;
constexpr int kButtonWidth = 90;
constexpr int kPositionSteps = 100;

enum ControlId : int {
    kPosition = 3001,
    kEffectList = 3002,
    kDirectionList = 3003,
    kSoftness = 3004,
};

// The editor: a preview of the effect between frames of the two clips, a slider through the
// transition, the effect of the category, its direction and its softness.
class EditorDialog : public CDialog {
public:
    // Keeps references, not copies, so the block, name and parameters must outlive the dialog. The
    // category is looked up from the name here and does not change afterwards; the effect list
    // offers that category only.
    EditorDialog(EditorBlock& block, std::string& name, Parameters& parameters, double aspect)
        : _block(block), _name(name), _parameters(parameters), _aspect(aspect) {
        FindEffect(_name, &_category, &_effect);
    }

    INT_PTR DoModal() override {
        DialogTemplate shape;
        shape.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
        shape.caption = "Edit transition";
        // Only a provisional size: OnInitDialog resizes the window once the controls are laid out.
        shape.cx = 100;
        shape.cy = 100;
        InitModalIndirect(shape, _block.parent ? CWnd::FromHandle(_block.parent) : nullptr);
        return CDialog::DoModal();
    }

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // The layout is in pixels, with y moving down row by row. The client area is 8 + 320 + 8 =
        // 336 wide; the rows start at 256, 290, 324 and 358, the buttons at 400, and the final
        // height is 434.
        const int width = kGap + kPreviewWidth + kGap;
        int y = kGap + kPreviewHeight + kGap;
        _position.Create(WS_VISIBLE | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS, CRect(kGap, y, kGap + kPreviewWidth, y + 24),
                         this, kPosition);
        _position.SetRange(0, kPositionSteps);
        // Starts in the middle of the transition, where UpdatePreview gets a progress of 0.5.
        _position.SetPos(kPositionSteps / 2);
        y += kRowHeight + kGap;
        const int field_x = kGap + kLabelWidth + kGap;
        const int field_width = width - field_x - kGap;
        auto label = [&](const char* text, int at) {
            auto window = std::make_unique<CWnd>();
            window->Create(WC_STATIC, text, WS_CHILD | WS_VISIBLE, CRect(kGap, at + 4, kGap + kLabelWidth, at + 22), this,
                           static_cast<UINT>(IDC_STATIC));
            // The window objects must outlive this function, and holding them by pointer keeps
            // their addresses fixed as the vector grows.
            _labels.push_back(std::move(window));
        };
        label("Effect", y);
        // The height of a drop-down list box includes its opened list, hence a bottom edge at y +
        // 200 although the rows are 34 apart.
        _effects.Create(WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, CRect(field_x, y, field_x + field_width, y + 200),
                        this, kEffectList);
        for (int e = 0; e < EffectCount(_category); ++e) _effects.AddString(Effect(_category, e)->name);
        _effects.SetCurSel(_effect);
        y += kRowHeight + kGap;
        label("Direction", y);
        _directions.Create(WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, CRect(field_x, y, field_x + field_width, y + 200),
                           this, kDirectionList);
        FillDirections();
        y += kRowHeight + kGap;
        label("Softness", y);
        _softness.Create(WS_VISIBLE | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS, CRect(field_x, y, field_x + field_width, y + 24),
                         this, kSoftness);
        _softness.SetRange(0, 100);
        // The slider must hold the stored softness before the user can scroll, because OnHScroll
        // copies its position back whichever slider moved.
        _softness.SetPos(_parameters.softness);
        y += kRowHeight + 2 * kGap;
        const int right = width - kGap;
        _ok.Create("OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, CRect(right - 2 * kButtonWidth - kGap, y,
                                                                          right - kButtonWidth - kGap, y + kRowHeight),
                   this, IDOK);
        _cancel.Create("Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                       CRect(right - kButtonWidth, y, right, y + kRowHeight), this, IDCANCEL);
        y += kRowHeight + kGap;
        CRect window, client;
        GetWindowRect(&window);
        GetClientRect(&client);
        // Adds the thickness of the frame and caption, the window size less the client size, so
        // that the client area itself comes out at the computed size.
        SetWindowPos(nullptr, 0, 0, width + window.Width() - client.Width(), y + window.Height() - client.Height(),
                     SWP_NOMOVE | SWP_NOZORDER);
        CenterWindow();
        // The target bitmap must exist before the first UpdatePreview, which renders into it
        // without creating it.
        _preview.Create(kPreviewWidth, kPreviewHeight, 24);
        UpdatePreview();
        return TRUE;
    }

    void OnPaint() override {
        CPaintDC dc(this);
        const CRect area(kGap, kGap, kGap + kPreviewWidth, kGap + kPreviewHeight);
        // The check covers a paint that comes before the preview bitmap has been created.
        if (_preview.IsValid()) _preview.Draw(&dc, &area);
    }

    // Serves both sliders without asking which one moved: softness is read here and the position
    // is read in UpdatePreview.
    void OnHScroll(UINT, UINT, CScrollBar*) override {
        _parameters.softness = _softness.GetPos();
        UpdatePreview();
    }

    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override {
        const int id = LOWORD(wparam);
        if (HIWORD(wparam) == CBN_SELCHANGE && id == kEffectList) {
            const int chosen = _effects.GetCurSel();
            // If the lookup gives no effect, the name, the list of directions and the preview stay
            // as they were.
            if (const EffectInfo* effect = Effect(_category, chosen)) {
                _effect = chosen;
                _name = effect->name;
                // Must come before the rendering, since it can reset a direction that the new
                // effect does not offer.
                FillDirections();
                UpdatePreview();
            }
            return TRUE;
        }
        if (HIWORD(wparam) == CBN_SELCHANGE && id == kDirectionList) {
            // Anything but the second entry, including no selection, counts as direction 0.
            _parameters.direction = _directions.GetCurSel() == 1 ? 1 : 0;
            UpdatePreview();
            return TRUE;
        }
        return CDialog::OnCommand(wparam, lparam);
    }

private:
    void FillDirections() {
        _directions.ResetContent();
        const EffectInfo* effect = Effect(_category, _effect);
        if (!effect) return;
        _directions.AddString(effect->direction_names[0]);
        // Two equal names mean that the effect has no choice of direction, so one entry is shown.
        // The comparison is by text, not by address.
        if (std::string(effect->direction_names[1]) != effect->direction_names[0])
            _directions.AddString(effect->direction_names[1]);
        // With a single entry a stored direction of 1 fails the test 1 >= 1 and falls back to 0,
        // which keeps the parameter in step with the list.
        if (_parameters.direction >= _directions.GetCount()) _parameters.direction = 0;
        _directions.SetCurSel(_parameters.direction);
    }

    // A frame of one clip through the program's callback, or the engine's own picture.
    void Fetch(int source, int frame, Dib& into) {
        into.Create(kPreviewWidth, kPreviewHeight, 24);
        // The request points at the bitmap's own memory, so the callback fills it directly. A
        // nonzero return means that the frame was delivered; with no callback, or on a zero
        // return, the sample picture is drawn instead.
        FrameRequest request{into.Width(), into.Height(), static_cast<int32_t>(into.Stride()), into.Bits()};
        if (_block.callback && _block.callback(0, source, frame, &request)) return;
        DrawSamplePicture(source == 1 ? 0 : 1,
                          PictureDescriptor{into.Width(), into.Height(), static_cast<int32_t>(into.Stride()), 0,
                                            into.Bits(), 24});
    }

    void UpdatePreview() {
        const double progress = static_cast<double>(_position.GetPos()) / kPositionSteps;
        // A scale of 0 or less gives no frames, and then frame 0 is requested. With a duration of
        // 50 and a scale of 2 there are 25 frames, so progress 0.5 asks for frame 12 and progress
        // 1 for 24, the last one.
        const int frames = _block.scale > 0 ? _block.duration / _block.scale : 0;
        const int frame = static_cast<int>(progress * std::max(0, frames - 1));
        Fetch(1, frame, _from);
        Fetch(2, frame, _to);
        // Descriptions carry raw pixel pointers, so they are taken only after Fetch has created
        // the bitmaps again.
        const auto describe = [](Dib& dib) {
            return PictureDescriptor{dib.Width(), dib.Height(), static_cast<int32_t>(dib.Stride()), 0, dib.Bits(), 24};
        };
        Render(_name, _parameters, progress, describe(_from), describe(_to), describe(_preview), 1, _aspect);
        const CRect area(kGap, kGap, kGap + kPreviewWidth, kGap + kPreviewHeight);
        // The rectangle has to match the one in OnPaint. The background is not erased, since the
        // picture covers the whole area and erasing would make it flicker.
        InvalidateRect(&area, FALSE);
    }

    EditorBlock& _block;
    std::string& _name;
    Parameters& _parameters;
    double _aspect;
    int _category = 0;
    int _effect = 0;
    CSliderCtrl _position;
    CSliderCtrl _softness;
    CComboBox _effects;
    CComboBox _directions;
    CButton _ok;
    CButton _cancel;
    std::vector<std::unique_ptr<CWnd>> _labels;
    Dib _from, _to, _preview;
};

}  // namespace

bool RunEditor(EditorBlock& block, std::string& name, Parameters& parameters, double display_aspect) {
    // Working on copies is what makes Cancel undo everything: on any result but IDOK the caller's
    // name and parameters are left untouched.
    std::string edited_name = name;
    Parameters edited = parameters;
    EditorDialog dialog(block, edited_name, edited, display_aspect);
    if (dialog.DoModal() != IDOK) return false;
    name = edited_name;
    parameters = edited;
    return true;
}

}  // namespace fw::transfx
