#pragma once

// The modal dialog in which a user trims one segment: three sliders pick the start and end of the
// file piece (milliseconds of file time) and a playback speed (tenths of normal speed). It knows
// nothing of segments or filters; the caller reads the values back after OK. UI thread.

#include <string>

#include "platform/ui/dialog.h"
#include "resources/dialog_ids.h"

namespace fw::cutlist {

class SegmentEditor : public CDialog {
public:
    static constexpr int kTemplate = ids::kDialogSegmentEditor;
    enum Control : int {
        kStartSlider = 3010,
        kEndSlider = 3011,
        kRateSlider = 3012,
        kStartText = 3014,
        kEndText = 3015,
        kRateText = 3016,
    };
    static constexpr int kNormalRate = 10;  // tenths
    static constexpr int kMaxRate = 100;

    // `path` is accepted and not kept; times in milliseconds, `length` the file's.
    SegmentEditor(const std::string& path, int start, int end, int length, CWnd* parent);

    // The template from this module's resource library; -1 when it cannot be found.
    INT_PTR DoModal() override;

    int GetStart() const { return _start; }
    int GetEnd() const { return _end; }
    // The rate as a multiple of normal speed; 1.0 when the rate is 0.
    double GetSpeed() const { return _rate == 0 ? 1.0 : _rate * 0.1; }

    // "hh:mm:ss:mmm" of milliseconds.
    static std::string FormatTime(int milliseconds);
    // "5/10X", "1.5X", or nothing at normal speed.
    static std::string FormatSpeed(int tenths);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;

private:
    CSliderCtrl _start_slider;
    CSliderCtrl _end_slider;
    std::string _start_text;
    std::string _end_text;
    CSliderCtrl _rate_slider;
    std::string _rate_text;
    int _rate = kNormalRate;
    int _start;
    int _end;
    int _length;
};

}  // namespace fw::cutlist
