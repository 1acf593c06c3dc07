/*
 * Carries out edge trims, cut moves, transition resizing, duration changes and speed changes as
 * commands on the movie's clip list. Each Do returns without effect when there is no list,
 * otherwise hands its stored parameters and GetWorkingList() to a ClipInserter method and then
 * calls KeepPositionOnClip. The trim commands leave the modified flag and the redraw to
 * TrimCommand::EndLog, while the duration and speed commands do both in Do. The parameters also
 * travel through Serialize and through AppendXmlState and ReadXmlState, so a new field has to be
 * added to all three.
 */
#include "app/model/commands/trim_commands.h"

#include <algorithm>
#include <cstdio>

#include "app/model/clip_inserter.h"
#include "app/model/command_fields.h"
#include "app/model/movie.h"
#include "app/model/view_state.h"
#include "common/xml/xml_node.h"
#include "platform/archive/archive.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(TrimCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(TrimStartCommand, TrimCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(TrimEndCommand, TrimCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(OverlapTrimCommand, TrimCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(TransitionDurationCommand, TrimCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(ChangeDurationCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(SetSpeedCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)

namespace {

// The effect tool's list and entry to select once the trim is done.
constexpr int kEffectToolList = 1;
constexpr int kNoEffectEntry = -1;

}  // namespace

// ---- The trim family -----------------------------------------------------------------------------

void TrimCommand::Serialize(CArchive& ar) {
    // The order of these four calls is the archive layout. TransitionDurationCommand appends its
    // own field after them, so inserting one here shifts everything that follows.
    SerializeTime(ar, _old_time);
    SerializeTime(ar, _delta);
    SerializeLong(ar, _index);
    SerializeLong(ar, _alternate_trim);
}

int TrimCommand::GetNameId() const {
    return ids::kTrimCommand;
}

void TrimCommand::EndLog(CArchive& ar) {
    // The Do methods of the trim commands neither mark the movie as modified nor redraw it; both
    // happen here for the whole family.
    if (Movie* movie = CurrentMovie()) movie->SetModifiedFlag();
    ViewState& view = GetViewState();
    view.RedrawMovieWindow(1);
    view.SetEffectToolPendingSelection(kEffectToolList, kNoEffectEntry);
    ClipListCommand::EndLog(ar);
}

void TrimCommand::Undo(CArchive& ar) {
    // The pending selection is replaced before the base class undoes the edit, with the same
    // values that EndLog sets after a trim.
    GetViewState().SetEffectToolPendingSelection(kEffectToolList, kNoEffectEntry);
    ClipListCommand::Undo(ar);
}

bool TrimCommand::AppendXmlState(XmlElement& element) {
    if (!ClipListCommand::AppendXmlState(element)) return false;
    element.SetAttribute("OldTime", _old_time.FormatLong());
    element.SetAttribute("Delta", _delta.FormatLong());
    element.SetAttribute("Index", static_cast<int>(_index));
    element.SetAttribute("AlternateTrim", static_cast<int>(_alternate_trim));
    return true;
}

bool TrimCommand::ReadXmlState(XmlElement& element) {
    if (!ClipListCommand::ReadXmlState(element)) return false;
    // Reads into locals first, so that a missing attribute returns false with all four trim fields
    // still at their former values.
    Timecode old_time = 0, delta = 0;
    int index = 0, alternate = 0;
    if (!ReadTime(element, "OldTime", old_time) || !ReadTime(element, "Delta", delta) ||
        !element.GetAttribute("Index", index) || !element.GetAttribute("AlternateTrim", alternate))
        return false;
    _old_time = old_time;
    _delta = delta;
    _index = index;
    _alternate_trim = alternate;
    return true;
}

int TrimStartCommand::GetNameId() const {
    return ids::kTrimStartCommand;
}

bool TrimStartCommand::IsEnabled() const {
    const ClipList* list = MovieList();
    // A zero delta would move nothing, so the command is disabled for it.
    if (!list || _delta == 0) return false;
    const Clip* clip = list->GetClipByIndex(_index, false);
    if (!clip) return false;
    // Both limits are inclusive. A clip at 100 with a delta of -20 gives a start of 80, which
    // passes if the asset's in position is 80 or earlier.
    const Timecode start = clip->GetPosition() + _delta;
    return start >= clip->GetAssetInPosition() && start <= clip->GetMaximumStart();
}

void TrimStartCommand::Do(CArchive& /*ar*/) {
    ClipList* list = MovieList();
    if (!list) return;
    // The true after _delta is the only argument that differs from the call in TrimEndCommand,
    // which passes false there to move the other edge.
    ClipInserter().Trim(*list, _index, _old_time, _delta, true, TrimMode(), GetWorkingList(), true);
    KeepPositionOnClip(false);
}

int TrimEndCommand::GetNameId() const {
    return ids::kTrimEndCommand;
}

bool TrimEndCommand::IsEnabled() const {
    const ClipList* list = MovieList();
    if (!list || _delta == 0) return false;
    const Clip* clip = list->GetFirstSelected(false);
    if (!clip) return false;
    // The end is position plus length plus delta: a clip at 100 with length 50 and a delta of -10
    // ends at 140. Both limits below are inclusive.
    const Timecode end = clip->GetPosition() + clip->GetDuration(false) + _delta;
    return end >= clip->GetMinimumEnd() && end <= clip->GetAssetOutPosition();
}

void TrimEndCommand::Do(CArchive& /*ar*/) {
    ClipList* list = MovieList();
    if (!list) return;
    ClipInserter().Trim(*list, _index, _old_time, _delta, false, TrimMode(), GetWorkingList(), true);
    KeepPositionOnClip(true);
}

int OverlapTrimCommand::GetNameId() const {
    return ids::kOverlapTrimCommand;
}

void OverlapTrimCommand::Do(CArchive& /*ar*/) {
    ClipList* list = MovieList();
    if (!list) return;
    // RollEdit takes no trim mode, which is why this command's constructor passes false for the
    // alternate flag.
    ClipInserter().RollEdit(*list, _index, _old_time, _delta, GetWorkingList());
    KeepPositionOnClip(true);
}

void TransitionDurationCommand::Serialize(CArchive& ar) {
    // The base fields come first, then the flag; loading relies on the same order.
    TrimCommand::Serialize(ar);
    SerializeLong(ar, _show_end);
}

int TransitionDurationCommand::GetNameId() const {
    return ids::kTransitionDurationCommand;
}

void TransitionDurationCommand::Do(CArchive& /*ar*/) {
    ClipList* list = MovieList();
    if (!list) return;
    ClipInserter().SetTransitionDuration(*list, _index, _delta, GetWorkingList());
    KeepPositionOnClip(_show_end != 0);
}

bool TransitionDurationCommand::AppendXmlState(XmlElement& element) {
    if (!TrimCommand::AppendXmlState(element)) return false;
    element.SetAttribute("ShowEnd", static_cast<int>(_show_end));
    return true;
}

bool TransitionDurationCommand::ReadXmlState(XmlElement& element) {
    if (!TrimCommand::ReadXmlState(element)) return false;
    // The base fields have already been replaced by now; only _show_end keeps its old value if the
    // attribute is missing.
    int show_end = 0;
    if (!element.GetAttribute("ShowEnd", show_end)) return false;
    _show_end = show_end;
    return true;
}

// ---- Duration and speed --------------------------------------------------------------------------

void ChangeDurationCommand::Serialize(CArchive& ar) {
    SerializeTime(ar, _duration);
}

int ChangeDurationCommand::GetNameId() const {
    return ids::kChangeDurationCommand;
}

void ChangeDurationCommand::Do(CArchive& /*ar*/) {
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    if (!movie || !list) return;
    ClipInserter().SetDurations(*list, _duration, GetWorkingList());
    // This class does not derive from TrimCommand, so the flag and the redraw of
    // TrimCommand::EndLog do not reach it and are done here.
    movie->SetModifiedFlag();
    GetViewState().RedrawMovieWindow(1);
    KeepPositionOnClip(false);
}

bool ChangeDurationCommand::AppendXmlState(XmlElement& element) {
    if (!ClipListCommand::AppendXmlState(element)) return false;
    element.SetAttribute("Duration", _duration.FormatLong());
    return true;
}

bool ChangeDurationCommand::ReadXmlState(XmlElement& element) {
    if (!ClipListCommand::ReadXmlState(element)) return false;
    return ReadTime(element, "Duration", _duration);
}

void SetSpeedCommand::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << _speed;
    else
        ar >> _speed;
}

int SetSpeedCommand::GetNameId() const {
    return ids::kSetSpeedCommand;
}

void SetSpeedCommand::Do(CArchive& /*ar*/) {
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    if (!movie || !list) return;
    // Without a selected scene on a video track at the play position the command ends here and
    // changes nothing.
    if (!list->FindClipAt(movie->GetPosition(), track::kAnyVideo, asset_type::kScene, selection::kSelected)) return;
    // Only the applied value is clamped. A _speed of 8.0 plays at 5.0, yet the archive and the XML
    // still hold 8.0.
    const float speed = std::clamp(_speed, kMinimumSpeed, kMaximumSpeed);
    if (ClipInserter().SetSpeed(*list, speed, GetWorkingList())) movie->SetModifiedFlag();
    KeepPositionOnClip(false);
    movie->SetModifiedFlag();
    GetViewState().RedrawMovieWindow(1);
}

bool SetSpeedCommand::AppendXmlState(XmlElement& element) {
    if (!ClipListCommand::AppendXmlState(element)) return false;
    // Large enough for any finite float: %f writes at most a sign, 39 digits, the separator and
    // six decimals. A speed of 0.5 becomes 0.500000.
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(_speed));
    element.SetAttribute("Speed", std::string(text));
    return true;
}

bool SetSpeedCommand::ReadXmlState(XmlElement& element) {
    if (!ClipListCommand::ReadXmlState(element)) return false;
    float speed = 1.0f;
    if (!element.GetAttribute("Speed", speed)) return false;
    _speed = speed;
    return true;
}

}  // namespace fw
