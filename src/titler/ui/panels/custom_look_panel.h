#pragma once

// The custom page of the look album: edits the style's current look in place. A preview of two
// sample letters, and one row per face, edge and shadow: a source (one colour, a four-corner
// gradient or none), the colour and gradient swatches that open their dialogs, amounts as sliders
// with number boxes, and for the shadow eight direction buttons. Every change builds a copy of the
// look with the changed detail and runs `look_replace`, so each step is one undo step.

#include <array>
#include <cstdint>
#include <memory>

#include "common/bitmap/dib.h"
#include "common/bitmap/xbitmap.h"
#include "titler/model/font.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/look.h"
#include "titler/model/ramp.h"
#include "titler/ui/albums/album_sample.h"
#include "titler/ui/kit/dib_button.h"
#include "titler/ui/kit/dib_static.h"
#include "titler/ui/kit/edits.h"
#include "titler/ui/kit/skin_dialog.h"
#include "titler/ui/kit/slider.h"
#include "titler/ui/kit/x_static.h"
#include "titler/ui/panels/look_details.h"

namespace fw::titler {

// The source choice of one detail: none, gradient or one colour, with the colour and the
// gradient the user last chose for it.
class LookSourceGroup {
public:
    enum Mode { kColour = 0, kGradient = 1, kNone = 2 };
    static constexpr int kButtons = 5;

    LookSourceGroup();
    bool Create(CWnd* parent, PhotoshopDoc* skin, UINT first_id, uint32_t reference_colour, POINT offset,
                const Dib* background);
    void SetColor(KCOLOR* colour);
    void SetGradient(RAMP* ramp);
    // Checks the button of the mode.
    void SetMode(int mode);
    void Enable(bool enable);
    void ShowSwatches();

    int mode = -1;
    UINT first_id = 0;
    CWnd* parent = nullptr;
    KPTR<KCOLOR> colour;
    KPTR<RAMP> gradient;
    DibButton* checked = nullptr;
    DibButton none_button, gradient_radio, colour_radio;
    DibColorButton gradient_swatch, colour_swatch;
    DibButton* Button(int k);
};

class KiroLookCustom : public SkinDialog {
public:
    static constexpr UINT kFirstDirection = 100, kFirstSlider = 123, kFirstNumber = 128;
    static constexpr UINT kFaceGroup = 108, kEdgeGroup = 113, kShadowGroup = 118;
    static constexpr int kAmounts = 5;
    enum Amount { kShadowDistance = 0, kShadowSoftness = 1, kEdgeWidth = 2, kEdgeSoftness = 3, kFaceSoftness = 4 };

    KiroLookCustom();
    ~KiroLookCustom() override;

    BOOL CreateContents() override { return CreateSkinControls(); }
    BOOL CreateSkinControls();
    BOOL OnInitDialog() override;
    void ShowPanel(bool show);
    void Refresh();
    void ReleaseSampleRenderer();
    BOOL GetToolTipText(NMTTDISPINFO* info) override;

    void SelectDirection(int index);
    int CurrentDirection() const { return _direction; }
    // What the controls show, for their owners and for tests.
    LookSourceGroup& Group(int detail_kind);
    int SliderValue(int amount) const { return _sliders[std::size_t(amount)].GetPos(); }
    int NumberValue(int amount) const { return _numbers[std::size_t(amount)].GetValue(); }
    Slider& AmountSlider(int amount) { return _sliders[std::size_t(amount)]; }
    XEditInteger& NumberBox(int amount) { return _numbers[std::size_t(amount)]; }
    bool RowEnabled(int row) const { return _row_enabled[std::size_t(row)]; }
    XStatic& RowLabel(int row) { return _labels[std::size_t(row)]; }

    // The detail of the look rebuilt from the row's controls, or none.
    KPTR<DETAIL> BuildFace(LOOK* look);
    KPTR<DETAIL> BuildEdge(LOOK* look);
    KPTR<DETAIL> BuildShadow(LOOK* look);
    void ApplyDetail(LOOK* look, DETAIL* detail);
    void OnAmountChanged(int amount);
    void OnSourceCommand(LookSourceGroup& group, int k);

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    bool SyncGroup(LookSourceGroup& group, DETAIL* detail, bool enable);
    void SyncRow(int row, DETAIL* detail, bool enable);
    void ShowAmount(int amount, double value);
    void RenderSample(LOOK* look, FONT* font);
    void ApplyRow(int row);
    void OnSliderMoved(int amount);

    XBitmap _background;
    Dib _background_picture;
    std::array<DibButton, 8> _direction_buttons;
    DibStatic _direction_picture;
    int _direction = -1;
    LOOK* _last_look = nullptr;
    FONT* _last_font = nullptr;
    DibStatic _preview;
    std::array<XStatic, 3> _labels;
    std::array<Slider, kAmounts> _sliders;
    std::array<XEditInteger, kAmounts> _numbers;
    LookSourceGroup _face, _edge, _shadow;
    std::array<bool, 3> _row_enabled{true, true, true};
    std::unique_ptr<PreviewRecord> _sample;
    bool _titled = false;
    bool _syncing = false;
    // The undo step the drag of a slider has made so far: its slider, the slider's press and the
    // undo log's size just after the step.
    struct DragStep {
        int amount = -1, press = 0;
        std::uint64_t log_size = 0;
    } _drag_step;
};

}  // namespace fw::titler
