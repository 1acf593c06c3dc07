/*
 * Swaps the timeline's left edge and span in the view state: Do archives the values in force
 * before it writes its own, and Undo reads them back in the same order. Serialize stores the
 * command's own target, so both of its branches must keep one field order.
 */
#include "app/views/change_time_scale_command.h"

#include "app/model/view_state.h"
#include "platform/archive/archive.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(ChangeTimeScaleCommand, Command, VERSIONABLE_SCHEMA | 1)

void ChangeTimeScaleCommand::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << _origin << _frames;
    else
        ar >> _origin >> _frames;
}

int ChangeTimeScaleCommand::GetNameId() const { return ids::kChangeTimeScaleCommand; }

void ChangeTimeScaleCommand::Do(CArchive& ar) {
    ViewState& view = GetViewState();
    ar << view.GetTimelineLeft() << view.GetTimelineSpan();
    view.SetTimelineView(_origin, _frames);
    view.RepaintTimeline();
}

void ChangeTimeScaleCommand::Undo(CArchive& ar) {
    double left = 0, span = 0;
    ar >> left >> span;
    ViewState& view = GetViewState();
    view.SetTimelineView(left, span);
    view.RepaintTimeline();
}

}  // namespace fw
