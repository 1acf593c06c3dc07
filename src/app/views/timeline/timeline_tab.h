#pragma once

#include <array>

#include "app/uikit/dib_button.h"
#include "app/uikit/skinned_window.h"
#include "app/uikit/tip_text.h"
#include "resources/skin_ids.h"

namespace fw {

class Timeline;

// The strip of row labels beside the timeline's rows: one label per row, each centred on its row,
// and a link between each video row's label and its sound row's. The overlay rows' labels and the
// menu label show only while their rows do. A sibling of the timeline, shown and hidden with it.
//
// UI thread.
class TimelineTab : public SkinnedWnd {
public:
    static constexpr uint32_t kSkin = ids::kSkinTimeline;
    static constexpr UINT kControlId = 125;
    enum Label { kMenu, kVideo1, kAudio1, kVideo2, kAudio2, kGraphic, kGraphicOverlay, kSoundEffect, kMusic, kCount };

    explicit TimelineTab(Timeline& timeline) : _timeline(timeline) {}

    bool Create(CWnd* parent, int x, int y);
    using SkinnedWnd::Create;
    bool InitializeSkin() override;
    uint32_t GetReferenceKey() override { return 0xC8FFFF; }
    bool IsInitiallyVisible() override { return true; }

    // Places every label on its row and shows the ones whose rows show.
    void UpdateLabels();
    DibButton& GetLabel(Label label) { return _labels[label]; }

protected:
    void OnPaint() override;
    // A label's tip is the text of its control id.
    std::string ToolTipText(HWND control) override { return ControlIdTip(control); }

private:
    void PlaceLabel(int top, int bottom, DibButton& label);

    Timeline& _timeline;
    std::array<DibButton, kCount> _labels;
};

}  // namespace fw
