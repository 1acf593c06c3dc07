#include "app/model/commands/clip_property_commands.h"

#include <climits>

#include "app/model/assets/asset.h"
#include "app/model/clip_inserter.h"
#include "app/model/command_fields.h"
#include "app/model/movie.h"
#include "app/model/view_state.h"
#include "common/xml/xml_node.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(SplitClipCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(CombineClipsCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(CommentClipCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(LockTrackCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(SetThumbnailCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(RippleTransitionCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(RemoveTransitionsCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(EditTransitionCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(ReverseTransitionCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)

namespace {

bool StrictlyInside(const Clip& clip, Timecode position) {
    return clip.GetStart(false) < position && position < clip.GetEnd(false);
}

// The selected scene on a video track under the play position.
Clip* SceneAtPlayPosition(const ClipList& list, Timecode position) {
    return list.FindClipAt(position, track::kAnyVideo, asset_type::kScene, selection::kSelected);
}

}  // namespace

// ---- Split -------------------------------------------------------------------------------------

void SplitClipCommand::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << _position;
    else
        ar >> _position;
    SerializeLong(ar, _index);
}

int SplitClipCommand::GetNameId() const {
    return ids::kSplitClipCommand;
}

bool SplitClipCommand::IsEnabled() const {
    const ClipList* list = MovieList();
    if (!list) return false;
    for (const auto& held : list->Clips()) {
        const Clip& clip = *held;
        if (!StrictlyInside(clip, _position)) continue;
        if (clip.IsTransition()) return false;
        if (const Clip* next = clip.GetNext(true); next && next->IsTransition() && StrictlyInside(*next, _position))
            return false;
        if (clip.IsSelected() || clip.IsShownSelected() || clip.GetSequenceIndex() == _index) return true;
    }
    return false;
}

void SplitClipCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    ClipInserter().SplitClips(*list, _position, _index, GetWorkingList());
    list->ClearSelection();
    SelectAndSeek(_position);
    GetViewState().RedrawMovieWindow(1);
    movie->SetModifiedFlag();
}

bool SplitClipCommand::AppendXmlState(XmlElement& element) {
    if (!ClipListCommand::AppendXmlState(element)) return false;
    element.SetAttribute("Position", _position.FormatLong());
    element.SetAttribute("Index", static_cast<int>(_index));
    return true;
}

bool SplitClipCommand::ReadXmlState(XmlElement& element) {
    if (!ClipListCommand::ReadXmlState(element)) return false;
    std::string position;
    int index = 0;
    if (!element.GetAttribute("Position", position) || !element.GetAttribute("Index", index)) return false;
    _position = Timecode(position.c_str());
    _index = index;
    return true;
}

// ---- Combine -------------------------------------------------------------------------------------

int CombineClipsCommand::GetNameId() const {
    return ids::kCombineClipsCommand;
}

bool CombineClipsCommand::CanCombine(const Clip& first, const Clip& second, const ClipList& list) {
    if (!first.CanJoin(second)) return false;
    const Clip* a = first.GetPartner();
    const Clip* b = second.GetPartner();
    if (!a || !b) return true;
    return list.IsTrackLocked(a->GetTrack()) || a->CanJoin(*b);
}

bool CombineClipsCommand::IsEnabled() const {
    const ClipList* list = MovieList();
    if (!list) return false;
    if (list->CountDrawnSelected() == 1) {
        const Clip* first = list->GetFirstSelected(false);
        const Clip* next = first ? first->GetNextLink() : nullptr;
        return next && CanCombine(*first, *next, *list);
    }
    const bool single = list->IsSingleSelection(track::kAll);
    for (const auto& held : list->Clips()) {
        const Clip& clip = *held;
        const Clip* next = clip.GetNextLink();
        if (!clip.IsSelected() || !next) continue;
        if ((next->IsSelected() || single) && CanCombine(clip, *next, *list)) return true;
    }
    return false;
}

void CombineClipsCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    const bool pair = list->IsSingleSelection(track::kAll);
    RefPtr<ClipList> joined = new ClipList;
    Clip* pending = nullptr;
    int32_t track = INT_MIN;
    bool allow = false;
    for (const auto& held : list->Clips()) {
        Clip& clip = *held;
        if (clip.GetTrack() != track) {
            track = clip.GetTrack();
            allow = pair;
        }
        const bool was_selected = clip.IsSelected();
        clip.SetSelected(false);
        clip.SetShownSelected(false);
        if (pending && (was_selected || allow) && pending->CanJoin(clip)) {
            pending->Join(clip);
            clip.SetSelected(true);
            allow = false;
            continue;
        }
        pending = nullptr;
        const Clip* next = clip.GetNextLink();
        if (was_selected && next && (next->IsSelected() || allow) && clip.CanJoin(*next)) {
            RefPtr<Clip> clone = clip.Clone();
            joined->AddTail(clone.Get());
            pending = clone.Get();
            clip.SetSelected(true);
        }
    }
    if (!joined->IsEmpty()) {
        joined->UpdateTimes();
        ClipInserter().ReplaceList(*list, *joined, GetWorkingList());
        movie->SetModifiedFlag();
    }
    SeekAfterEdit(movie->GetPosition(), false, 1);
}

// ---- Comment -------------------------------------------------------------------------------------

void CommentClipCommand::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << _comment;
    else
        ar >> _comment;
}

int CommentClipCommand::GetNameId() const {
    return ids::kCommentClipCommand;
}

void CommentClipCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    ClipList* list = MovieList();
    if (!list) return;
    Clip* clip = list->GetFirstSelected(false);
    if (!clip || clip->GetComment() == _comment) return;
    RefPtr<Clip> partial = new Clip;
    partial->SetComment(_comment);
    partial->SetFlags(Clip::kHasComment);
    ReplaceClip(clip, *partial);
    GetViewState().RedrawMovieWindow(0);
    KeepPositionOnClip(false);
}

bool CommentClipCommand::AppendXmlState(XmlElement& element) {
    if (!ClipListCommand::AppendXmlState(element)) return false;
    element.SetAttribute("Comment", _comment);
    return true;
}

bool CommentClipCommand::ReadXmlState(XmlElement& element) {
    if (!ClipListCommand::ReadXmlState(element)) return false;
    return element.GetAttribute("Comment", _comment);
}

// ---- Track lock ------------------------------------------------------------------------------------

void LockTrackCommand::Serialize(CArchive& ar) {
    SerializeLong(ar, _track);
    SerializeLong(ar, _locked);
}

int LockTrackCommand::GetNameId() const {
    return ids::kLockTrackCommand;
}

void LockTrackCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    ViewState& view = GetViewState();
    view.ShowStatusMessage({});
    list->SetTrackLocked(_track, _locked != 0);
    if (_locked)
        list->SelectTrack(_track, false);
    else if (TrackInfo::GetPartnerTrack(_track) >= 0)
        list->SelectPartners(false);
    view.RepaintTimeline();
    movie->SetModifiedFlag();
    list->Notify();
}

bool LockTrackCommand::AppendXmlState(XmlElement& element) {
    if (!ClipListCommand::AppendXmlState(element)) return false;
    element.SetAttribute("TrackId", TrackInfo::GetTrackName(_track));
    element.SetAttribute("Locked", static_cast<int>(_locked));
    return true;
}

bool LockTrackCommand::ReadXmlState(XmlElement& element) {
    if (!ClipListCommand::ReadXmlState(element)) return false;
    std::string name;
    int32_t track = 0;
    int locked = 0;
    if (!element.GetAttribute("TrackId", name) || !TrackInfo::ParseTrackName(name, track) ||
        !element.GetAttribute("Locked", locked))
        return false;
    _track = track;
    _locked = locked;
    return true;
}

// ---- Thumbnail -------------------------------------------------------------------------------------

int SetThumbnailCommand::GetNameId() const {
    return ids::kSetThumbnailCommand;
}

void SetThumbnailCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    if (!movie || !list) return;
    Clip* clip = SceneAtPlayPosition(*list, movie->GetPosition());
    if (!clip) return;
    const Timecode offset = movie->GetPosition() - clip->GetStart(false);
    if (clip->GetThumbnailOffset() == offset) return;
    auto partial = [offset] {
        RefPtr<Clip> change = new Clip;
        change->SetThumbnailOffset(offset);
        change->SetFlags(Clip::kHasThumbnailOffset);
        return change;
    };
    if (Clip* partner = clip->GetPartner()) ReplaceClip(partner, *partial());
    ReplaceClip(clip, *partial());
    list->Notify();
    GetViewState().RedrawMovieWindow(1);
}

// ---- Transitions -----------------------------------------------------------------------------------

int RippleTransitionCommand::GetNameId() const {
    return ids::kRippleTransitionCommand;
}

bool RippleTransitionCommand::IsEnabled() const {
    const ClipList* list = MovieList();
    if (!list) return false;
    const Clip* first = nullptr;
    for (const auto& held : list->Clips()) {
        const Clip& clip = *held;
        if (!clip.IsSelected() || clip.IsTransition()) continue;
        if (!first) {
            if (!clip.GetTransitionBefore() && !clip.GetTransitionAfter()) return false;
            first = &clip;
            continue;
        }
        // A clip and its partner count once.
        if (first->GetPartner() == &clip) continue;
        return true;
    }
    return false;
}

void RippleTransitionCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    ClipInserter().RippleTransition(*list, GetWorkingList());
    movie->SetModifiedFlag();
    SeekAfterEdit(movie->GetPosition(), false, 1);
    list->Notify();
}

int RemoveTransitionsCommand::GetNameId() const {
    return ids::kRemoveTransitionsCommand;
}

bool RemoveTransitionsCommand::IsEnabled() const {
    const ClipList* list = MovieList();
    return list && list->FindFirstClip(track::kAll, asset_type::kTransition, selection::kSelected) != nullptr;
}

void RemoveTransitionsCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    ClipInserter().RemoveSelectedTransitions(*list, GetWorkingList());
    movie->SetModifiedFlag();
    SeekAfterEdit(movie->GetPosition(), false, 1);
}

EditTransitionCommand::EditTransitionCommand() = default;

EditTransitionCommand::EditTransitionCommand(int32_t clip_index, Asset* transition)
    : _clip_index(clip_index), _transition(transition) {}

EditTransitionCommand::~EditTransitionCommand() = default;

void EditTransitionCommand::Serialize(CArchive& ar) {
    SerializeRefPtr(ar, _transition);
    SerializeLong(ar, _clip_index);
}

int EditTransitionCommand::GetNameId() const {
    return ids::kEditTransitionCommand;
}

bool EditTransitionCommand::IsEnabled() const {
    const ClipList* list = MovieList();
    if (!list || !_transition) return false;
    const Clip* clip = list->GetClipByIndex(_clip_index, false);
    return clip && clip->MatchesKind(asset_kind::kQfxTransition);
}

void EditTransitionCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    ClipList* list = MovieList();
    Clip* clip = list->GetClipByIndex(_clip_index, false);
    RefPtr<Clip> partial = new Clip;
    partial->SetAsset(_transition.Get());
    partial->SetFlags(Clip::kHasAsset);
    ReplaceClip(clip, *partial);
    KeepPositionOnClip(false);
    list->Notify();
}

bool EditTransitionCommand::AppendXmlState(XmlElement& element) {
    if (!ClipListCommand::AppendXmlState(element)) return false;
    element.SetAttribute("ClipIndex", static_cast<int>(_clip_index));
    if (_transition) _transition->WriteToXml(&element);
    return true;
}

bool EditTransitionCommand::ReadXmlState(XmlElement& element) {
    if (!ClipListCommand::ReadXmlState(element)) return false;
    int index = 0;
    if (!element.GetAttribute("ClipIndex", index)) return false;
    _clip_index = index;
    if (_transition && _transition->ReadFromXml(&element))
        TracePrintf("EditTransitionCommand::ReadFromXml - Loading not supported");
    // A transition edit is not replayed from a macro.
    return false;
}

void ReverseTransitionCommand::Serialize(CArchive& ar) {
    SerializeLong(ar, _reverse);
}

int ReverseTransitionCommand::GetNameId() const {
    return ids::kReverseTransitionCommand;
}

void ReverseTransitionCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    if (!movie || !list) return;
    Clip* transition = list->FindClipAt(movie->GetPosition(), track::kAll, asset_type::kTransition, selection::kSelected);
    if (!transition || transition->IsReversed() == (_reverse != 0)) return;
    RefPtr<Clip> partial = new Clip;
    partial->SetReversed(_reverse != 0);
    partial->SetFlags(partial->GetFlags() | Clip::kDirectionChange);
    ReplaceClip(transition, *partial);
    KeepPositionOnClip(false);
    list->Notify();
}

bool ReverseTransitionCommand::AppendXmlState(XmlElement& element) {
    if (!ClipListCommand::AppendXmlState(element)) return false;
    element.SetAttribute("Reverse", static_cast<int>(_reverse));
    return true;
}

bool ReverseTransitionCommand::ReadXmlState(XmlElement& element) {
    if (!ClipListCommand::ReadXmlState(element)) return false;
    int reverse = 0;
    if (!element.GetAttribute("Reverse", reverse)) return false;
    _reverse = reverse;
    return true;
}

}  // namespace fw
