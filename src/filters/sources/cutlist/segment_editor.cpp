/*
 * Runs a modal dialog whose three sliders set a segment's start, end and speed. DoModal takes the
 * template from the module's own resource library, OnInitDialog loads the sliders from the
 * constructor's values, and OnHScroll keeps the start below the end while it refreshes the texts.
 * The slider positions reach the members behind the getters in OnOK alone, so a cancelled dialog
 * leaves the values it was given.
 */
#include "filters/sources/cutlist/segment_editor.h"

#include <cstdio>
#include <memory>

#include "platform/text/resource_library.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui_resources.h"

namespace fw::cutlist {
namespace {

constexpr const char* kResourceLibrary = "CutListReader";

// This module's dialogs, read once; its numbers may also be used by other modules.
const UiResourceSource* ModuleDialogs() {
    // The static is initialised once, even when several threads call. A failed open or read is
    // kept as well: the pointer stays null and DoModal answers -1 from then on.
    static const std::shared_ptr<const UiResourceSource> dialogs = [] {
        std::string error;
        const auto library = ResourceLibrary::Open(resources::LibraryPath(kResourceLibrary), &error);
        return library ? ReadUiResources(*library, &error) : nullptr;
    }();
    return dialogs.get();
}

}  // namespace

SegmentEditor::SegmentEditor(const std::string&, int start, int end, int length, CWnd* parent)
    : CDialog(kTemplate, parent), _start(start), _end(end), _length(length) {}

INT_PTR SegmentEditor::DoModal() {
    const UiResourceSource* dialogs = ModuleDialogs();
    const DialogTemplate* found = dialogs ? dialogs->FindDialog(kTemplate) : nullptr;
    if (!found || !InitModalIndirect(*found, _parent))
        return -1;
    return CDialog::DoModal();
}

// Divides off the largest unit and goes on with the remainder: 3723456 gives 1 hour, 2 minutes, 3
// seconds and 456 left over, so "01:02:03:456".
std::string SegmentEditor::FormatTime(int milliseconds) {
    const int hours = milliseconds / 3600000;
    int rest = milliseconds % 3600000;
    const int minutes = rest / 60000;
    rest %= 60000;
    const int seconds = rest / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", hours, minutes, seconds, rest % 1000);
    return text;
}

// Splits the tenths in integers: 15 gives "1.5X" and 100 gives "10.0X". At 10 neither branch
// writes, and the text keeps its empty start.
std::string SegmentEditor::FormatSpeed(int tenths) {
    char text[32] = "";
    if (tenths < kNormalRate)
        std::snprintf(text, sizeof text, "%01d/10X", tenths);
    else if (tenths > kNormalRate)
        std::snprintf(text, sizeof text, "%01d.%01dX", tenths / 10, tenths % 10);
    return text;
}

void SegmentEditor::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kEndSlider, _end_slider);
    DDX_Control(dx, kStartSlider, _start_slider);
    DDX_Text(dx, kStartText, _start_text);
    DDX_Text(dx, kEndText, _end_text);
    DDX_Control(dx, kRateSlider, _rate_slider);
    DDX_Text(dx, kRateText, _rate_text);
}

BOOL SegmentEditor::OnInitDialog() {
    CDialog::OnInitDialog();
    // The two ranges are offset by one, so a position just below any end, or just above any start,
    // is itself in range. OnHScroll relies on this when it pushes a slider back.
    _start_slider.SetRange(0, _length - 2);
    _start_slider.SetPos(_start);
    _end_slider.SetRange(1, _length - 1);
    _end_slider.SetPos(_end);
    _rate_slider.SetRange(1, kMaxRate);
    _rate_slider.SetPos(kNormalRate);
    _start_text = FormatTime(_start_slider.GetPos());
    _end_text = FormatTime(_end_slider.GetPos());
    _rate_text = FormatSpeed(_rate_slider.GetPos());
    UpdateData(FALSE);
    return TRUE;
}

void SegmentEditor::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    const bool moves = code == SB_LINEUP || code == SB_LINEDOWN || code == SB_PAGEUP || code == SB_PAGEDOWN ||
                       code == SB_THUMBTRACK;
    const HWND from = bar ? reinterpret_cast<CWnd*>(bar)->GetSafeHwnd() : nullptr;
    if (moves && from) {
        bool changed = true;
        if (from == _start_slider.GetSafeHwnd()) {
            // The slider being moved gives way and the other stays: with the end at 4000, a start
            // dragged to 5000 is put back to 3999.
            if (_start_slider.GetPos() >= _end_slider.GetPos())
                _start_slider.SetPos(_end_slider.GetPos() - 1);
            _start_text = FormatTime(_start_slider.GetPos());
        } else if (from == _end_slider.GetSafeHwnd()) {
            if (_end_slider.GetPos() <= _start_slider.GetPos())
                _end_slider.SetPos(_start_slider.GetPos() + 1);
            _end_text = FormatTime(_end_slider.GetPos());
        } else if (from == _rate_slider.GetSafeHwnd()) {
            _rate_text = FormatSpeed(_rate_slider.GetPos());
        } else {
            changed = false;
        }
        if (changed) {
            UpdateData(FALSE);
            RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE);
        }
    }
    CDialog::OnHScroll(code, pos, bar);
}

void SegmentEditor::OnOK() {
    _rate = _rate_slider.GetPos();
    _start = _start_slider.GetPos();
    _end = _end_slider.GetPos();
    CDialog::OnOK();
}

}  // namespace fw::cutlist
