/*
 * Puts an automatically made movie in place of the current one, or brings the remembered movie
 * back. Do writes the movie to the undo archive before it changes a clip, and Undo reads that copy
 * back before the base class gets the archive. The maker fills a separate result list, which
 * reaches the timeline through PutInPlace after a successful run. Serialize carries the style and
 * the texts, or the remembered movie, so that a redo has them again.
 */
#include "app/shell/automovie/clipweave_commands.h"

#include "app/model/clip.h"
#include "app/model/clip_inserter.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/model/view_state.h"
#include "app/shell/automovie/clipweave.h"
#include "app/shell/automovie/music_video_tool.h"
#include "app/shell/player/player_commands.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(ClipweaveCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(ClipweaveResetCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)

namespace {

void UndoMovie(CArchive& ar) {
    Movie* movie = Movie::GetCurrent();
    if (!movie) return;
    movie->Serialize(ar);
    movie->ApplyTimelineView();
}

}  // namespace

ClipweaveCommand::ClipweaveCommand(const ClipweaveStyle& style, const std::vector<std::string>& opening_texts,
                                   const std::vector<std::string>& closing_texts, bool random_order)
    : _style(style), _opening_texts(opening_texts), _closing_texts(closing_texts), _random_order(random_order ? 1 : 0) {}

void ClipweaveCommand::Serialize(CArchive& ar) {
    _style.Serialize(ar);
    SerializeStringArray(ar, _opening_texts);
    SerializeStringArray(ar, _closing_texts);
    if (ar.IsStoring())
        ar << _random_order;
    else
        ar >> _random_order;
    // A redo runs with the whole style, as the first run did.
    _style.SerializeExtras(ar);
}

int ClipweaveCommand::GetNameId() const { return ids::kAutoMovieCommandName; }

void ClipweaveCommand::Do(CArchive& ar) {
    ViewState& view = GetViewState();
    view.BeginWaitCursor();
    Movie* movie = CurrentMovie();
    if (!movie) {
        view.EndWaitCursor();
        return;
    }
    // Stored before the maker starts, so that Undo finds a movie in the archive even when the run
    // fails or is cancelled.
    movie->Serialize(ar);
    view.PrepareClipAssets();
    RefPtr<ClipList> saved = MusicVideoTool::GetSavedMovie();
    // A remembered movie takes precedence over the one on the timeline, so a second run starts
    // from the user's own scenes and not from the result of the first.
    ClipList* source = saved ? saved.Get() : Movie::GetCurrentClipList();
    RefPtr<ClipList> result = new ClipList;
    Clipweave maker(_style, _opening_texts, _closing_texts, _random_order != 0);
    // When Make answers false the movie on the timeline has not been touched, and _done is not
    // set.
    if (maker.Make(source, result.Get())) {
        view.BeginWaitCursor();
        PutInPlace(*result);
        SeekCommand(0, SeekCommand::kActivePlayee, 2, 1).Execute();
        _done = 1;
    }
    view.EndWaitCursor();
}

void ClipweaveCommand::PutInPlace(ClipList& result) {
    Movie* movie = CurrentMovie();
    ClipList* list = movie ? movie->GetClipList() : nullptr;
    if (!list) return;
    // The user's selection has to go first, because RemoveSelected goes by the selection and would
    // take those clips along with the five tracks selected here.
    list->ClearSelection();
    for (int32_t filter : {track::kPrimary, track::kGraphic, track::kMusic, track::kSoundEffect, track::kMenu})
        list->SelectTrack(filter, true);
    ClipInserter inserter;
    inserter.RemoveSelected(*list, nullptr, track::kAll);
    inserter.MergeLists(*list, result, nullptr);
    list->ClearSelection();
    list->UpdateTimes();
    movie->SetModifiedFlag();
    GetViewState().RepaintTimeline();
    SeekAfterEdit(0, false, 1);
    list->Notify();
}

void ClipweaveCommand::Undo(CArchive& ar) {
    UndoMovie(ar);
    ClipListCommand::Undo(ar);
}

ClipweaveResetCommand::ClipweaveResetCommand() { _saved_movie = MusicVideoTool::GetSavedMovie(); }

void ClipweaveResetCommand::Serialize(CArchive& ar) {
    // The remembered movie goes with the command, so that a redo still has it after the tool forgot it.
    if (ar.IsStoring()) {
        // The flag comes first because there may be no movie to store, and loading has to know
        // whether one follows.
        const int32_t present = _saved_movie ? 1 : 0;
        ar << present;
        if (present) _saved_movie->Serialize(ar);
        return;
    }
    int32_t present = 0;
    ar >> present;
    _saved_movie = nullptr;
    if (present) {
        _saved_movie = new ClipList;
        _saved_movie->Serialize(ar);
    }
}

int ClipweaveResetCommand::GetNameId() const { return ids::kAutoMovieResetCommandName; }

void ClipweaveResetCommand::Do(CArchive& ar) {
    Movie* movie = CurrentMovie();
    if (!movie) return;
    movie->Serialize(ar);
    ClipList* list = movie->GetClipList();
    if (!_saved_movie || !list) return;
    list->RemoveAll();
    // Copies from the remembered list and keeps hold of it, so the command can run again.
    list->CopyFrom(*_saved_movie, track::kAll, 0, 0);
    list->UpdateTimes();
    list->Notify();
    GetViewState().RepaintTimeline();
    SeekAfterEdit(-1, false, 1);
}

void ClipweaveResetCommand::Undo(CArchive& ar) {
    UndoMovie(ar);
    ClipListCommand::Undo(ar);
}

}  // namespace fw
