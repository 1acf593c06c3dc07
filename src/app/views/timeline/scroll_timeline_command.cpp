/*
 * Carries out a scroll of the timeline through the view state: doing it saves the former left edge
 * in the archive and undoing reads it back, while the present span is passed through unchanged.
 */
#include "app/views/timeline/scroll_timeline_command.h"

#include "app/model/view_state.h"
#include "platform/archive/archive.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(ScrollTimelineCommand, Command, VERSIONABLE_SCHEMA | 1)

void ScrollTimelineCommand::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << _origin;
    else
        ar >> _origin;
}

int ScrollTimelineCommand::GetNameId() const { return ids::kScrollTimelineCommand; }

void ScrollTimelineCommand::Do(CArchive& ar) {
    ViewState& view = GetViewState();
    // Written before the view moves, since the next call overwrites it.
    ar << view.GetTimelineLeft();
    view.SetTimelineView(_origin, view.GetTimelineSpan());
    view.RepaintTimeline();
}

void ScrollTimelineCommand::Undo(CArchive& ar) {
    double left = 0;
    ar >> left;
    ViewState& view = GetViewState();
    view.SetTimelineView(left, view.GetTimelineSpan());
    view.RepaintTimeline();
}

}  // namespace fw
