#include "app/model/movie_commands.h"

#include "app/model/movie.h"
#include "app/model/view_state.h"
#include "platform/archive/archive.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(NewMovieCommand, Command, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MovieOpenCommand, Command, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MovieSaveCommand, Command, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(SetMovieViewCommand, Command, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(SetConformerTypeCommand, Command, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(SetPanningModeCommand, Command, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(VideoAspectCommand, Command, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr int kEditMode = 2;

void AfterDocumentChange(Movie& movie) {
    ViewState& view = GetViewState();
    movie.GetClipList()->Notify();
    view.RefreshToolbox();
    view.RefreshPlayer();
    view.ShowMoviePlayee();
    view.RepaintTimeline();
    view.RedrawMovieWindow(1);
}

}  // namespace

// ---- Document record ---------------------------------------------------------------------------

DocumentRecord DocumentRecord::Take() {
    DocumentRecord record;
    if (Movie* movie = Movie::GetCurrent()) {
        record.modified = movie->IsModified() ? 1 : 0;
        record.path = movie->GetPathName();
    }
    return record;
}

void DocumentRecord::Write(CArchive& ar) const {
    ar << static_cast<LONG>(modified) << path;
}

void DocumentRecord::Read(CArchive& ar) {
    LONG value = 0;
    ar >> value >> path;
    modified = value;
}

void DocumentRecord::Restore() const {
    Movie* movie = Movie::GetCurrent();
    if (!movie) return;
    if (movie->GetPathName() != path) movie->SetPathName(path, TRUE);
    movie->SetModifiedFlag(modified != 0);
}

// ---- New, open, save ---------------------------------------------------------------------------

int NewMovieCommand::GetNameId() const {
    return ids::kNewMovieCommand;
}

void NewMovieCommand::Do(CArchive& ar) {
    if (!IsEnabled()) return;
    Movie* movie = Movie::GetCurrent();
    if (!movie) return;
    const DocumentRecord record = DocumentRecord::Take();
    movie->Serialize(ar);
    record.Write(ar);
    movie->DeleteContents();
    GetViewState().SetPlayerLayout(kEditMode);
    AfterDocumentChange(*movie);
}

void NewMovieCommand::Undo(CArchive& ar) {
    Movie* movie = Movie::GetCurrent();
    if (!movie) return;
    movie->Serialize(ar);
    DocumentRecord record;
    record.Read(ar);
    movie->ApplyTimelineView();
    record.Restore();
    AfterDocumentChange(*movie);
}

void MovieOpenCommand::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << _file_name;
    else
        ar >> _file_name;
}

int MovieOpenCommand::GetNameId() const {
    return ids::kOpenMovieCommand;
}

void MovieOpenCommand::Do(CArchive& ar) {
    if (!IsEnabled()) return;
    Movie* movie = Movie::GetCurrent();
    if (!movie) return;
    ViewState& view = GetViewState();
    const DocumentRecord record = DocumentRecord::Take();
    movie->Serialize(ar);
    record.Write(ar);
    view.FreezePlayer();
    movie->DeleteContents();
    _result = movie->OpenFromFile(_file_name, false);
    if (_result) {
        ClipList& list = *movie->GetClipList();
        list.VerifyTimes(true, false);
        list.ClearSelection();
        list.ClearDrawnSelection();
        movie->SeekPlayee(0);
        movie->ApplyTimelineView();
    }
    AfterDocumentChange(*movie);
}

void MovieOpenCommand::Undo(CArchive& ar) {
    Movie* movie = Movie::GetCurrent();
    if (!movie) return;
    movie->DeleteContents();
    movie->Serialize(ar);
    DocumentRecord record;
    record.Read(ar);
    movie->ApplyTimelineView();
    record.Restore();
    AfterDocumentChange(*movie);
}

void MovieSaveCommand::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << _file_name;
    else
        ar >> _file_name;
}

int MovieSaveCommand::GetNameId() const {
    return ids::kSaveMovieCommand;
}

void MovieSaveCommand::Do(CArchive& ar) {
    if (!IsEnabled()) return;
    Movie* movie = Movie::GetCurrent();
    if (!movie) return;
    DocumentRecord::Take().Write(ar);
    _result = movie->SaveToFile(_file_name);
    movie->SavePreserveList();
    movie->GetClipList()->Notify();
    GetViewState().RefreshPlayer();
    GetViewState().RedrawMovieWindow(1);
}

void MovieSaveCommand::Undo(CArchive& ar) {
    DocumentRecord record;
    record.Read(ar);
    record.Restore();
}

// ---- Project-wide values -----------------------------------------------------------------------

void ValueCommand::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(_value);
    } else {
        LONG value = 0;
        ar >> value;
        _value = value;
    }
}

void ValueCommand::Do(CArchive& ar) {
    if (!IsEnabled()) return;
    ar << static_cast<LONG>(Present());
    Apply(_value);
}

void ValueCommand::Undo(CArchive& ar) {
    LONG value = 0;
    ar >> value;
    Apply(value);
}

int SetMovieViewCommand::GetNameId() const {
    switch (_value) {
        case 1: return ids::kStoryboardViewCommand;
        case 2: return ids::kTimelineViewCommand;
        case 3: return ids::kTextListViewCommand;
        default: return 0;
    }
}

int32_t SetMovieViewCommand::Present() const {
    return GetViewState().GetMovieView();
}

void SetMovieViewCommand::Apply(int32_t value) {
    GetViewState().SetMovieView(value);
}

int SetConformerTypeCommand::GetNameId() const {
    switch (_value) {
        case 1:
        case 4: return ids::kFileOutputCommand;
        case 2: return ids::kTapeOutputCommand;
        case 3: return ids::kWebOutputCommand;
        case 5:
        case 6:
        case 7: return ids::kDiscOutputCommand;
        case 8: return ids::kDeviceOutputCommand;
        default: return 0;
    }
}

int32_t SetConformerTypeCommand::Present() const {
    return GetViewState().GetOutputType();
}

void SetConformerTypeCommand::Apply(int32_t value) {
    GetViewState().SetOutputType(value);
}

int32_t SetPanningModeCommand::Present() const {
    Movie* movie = Movie::GetCurrent();
    return movie ? movie->GetPanningMode() : 0;
}

void SetPanningModeCommand::Apply(int32_t value) {
    if (Movie* movie = Movie::GetCurrent()) movie->SetPanningMode(value);
}

int VideoAspectCommand::GetNameId() const {
    return ids::kVideoAspectCommand;
}

int32_t VideoAspectCommand::Present() const {
    Movie* movie = Movie::GetCurrent();
    return movie ? movie->GetAspect() : 0;
}

void VideoAspectCommand::Apply(int32_t value) {
    if (Movie* movie = Movie::GetCurrent()) movie->SetAspect(value);
}

}  // namespace fw
