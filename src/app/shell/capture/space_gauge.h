#pragma once

#include <array>
#include <string>

#include "app/disc/space_gauge.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/skinned_window.h"
#include "app/uikit/x_static.h"

namespace fw {

class CaptureWnd;

// The DV capture window's side panel: the capture device, the capture drive with its free and used
// room and the pie, the capture time left, the buttons that start, stop and configure a capture and
// the three buttons that choose the kind of capture format.
class SpaceGauge : public SkinnedWnd {
public:
    static constexpr UINT kWindowId = 10022, kPieId = 1994;
    static constexpr UINT kFileButton = 1990, kStartButton = 1991, kStopButton = 1992, kOptionsButton = 2034,
                          kDvButton = 2077, kMpegButton = 2078, kPreviewButton = 2079;
    static constexpr UINT kFirstLabel = 2766, kLabelCount = 12;
    static constexpr UINT_PTR kRefreshTimer = 3041;

    explicit SpaceGauge(CaptureWnd& owner) : _owner(owner) {}

    BOOL Create(CWnd* parent, POINT position);
    bool InitializeSkin() override;
    void Activate(bool on);
    void Refresh();
    void SetBusy(bool busy);

    void ShowDevice();
    void ShowDrive();
    void ShowSpace();
    void ShowTimeLeft();
    void Layout();
    // The three format buttons: the pressed one alone checked, its kind made the capture format.
    void OnFormatButton(UINT id);

    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void OnTimer(UINT_PTR id) override;
    std::string ToolTipText(HWND control) override;

    XStatic& Label(UINT id) { return _labels[id - kFirstLabel]; }
    DibButton* Button(UINT id);
    SpaceGaugePie& Pie() { return _pie; }
    bool RefreshesSlowly() const { return _slow_refresh; }

private:
    void SetLabel(UINT id, const std::string& text, CFont* font, uint32_t colour);

    CaptureWnd& _owner;
    UINT_PTR _timer = 0;
    bool _refresh_pending = false;
    bool _slow_refresh = true;
    bool _show_formats = true;
    DibButton _file_button, _start_button, _stop_button, _options_button, _dv_button, _mpeg_button,
        _preview_button;
    SpaceGaugePie _pie;
    std::array<XStatic, kLabelCount> _labels;
};

}  // namespace fw
