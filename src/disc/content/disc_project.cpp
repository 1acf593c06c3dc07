/*
 * Implements the project, its summary object and the list of projects behind their COM interfaces.
 * A project holds its tracks, a provider and a summary, and answers for the interfaces of the last
 * two itself, so that clients see one object. Tracks enter and leave through AppendTrack and
 * RemoveTrack, which keep each Index equal to the place in the list. The project list creates,
 * opens, imports and removes projects and destroys those it still holds when it goes. Work that
 * can throw runs inside SafeCall, which gives the interface methods their result code.
 */
#include "disc/content/disc_project.h"

#include <algorithm>
#include <stdexcept>

#include "disc/access/cd_text.h"
#include "disc/content/content_helpers.h"
#include "disc/content/custom_track.h"
#include "disc/content/data_track.h"
#include "disc/content/dest_disc_provider.h"
#include "disc/content/image_track.h"
#include "disc/content/project_file.h"
#include "platform/object/utf.h"

namespace fw::disc::content {

namespace {

// A null pointer from a client counts as an empty string, so callers need no test of their own.
std::u16string Text(const OLECHAR* text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

// Takes the interface id from the pointer's type, so the two cannot disagree. The reference gained
// belongs to whoever receives the pointer.
template <class I>
HRESULT HandOut(IUnknown* from, I** to) {
    return from->QueryInterface(I::kIid, reinterpret_cast<void**>(to));
}

}  // namespace

// ---------------------------------------------------------------- project

TDiscProject::TDiscProject(TProjectItem* owner, bool complete)
    : TProjectItem("TDiscProject", owner), _status(MakeLayerObject<TStatusDisplay>()), _complete(complete) {
    // Both constructors ask this project for its owner, which works because the base class is
    // complete by now. They are plain pointers that BeforeDestruction deletes.
    _provider = new TDestDiscProvider(this);
    _info = new TDiscProjectInfo(this);
}

TDiscProject::~TDiscProject() {
    if (!_tearing_down) {
        // A project that was not destroyed through its list (a local one) frees what it holds.
        TDiscProject::BeforeDestruction();
    }
}

// Frees the parts in a fixed order: status, summary, provider, then tracks, and the base class
// last. The pointers are cleared as they go, so that a query arriving meanwhile falls through to
// the base class instead of reaching a freed object. The track loop ends only because destroying a
// track takes it out of the list.
void TDiscProject::BeforeDestruction() {
    if (_tearing_down) return;
    // Set before anything is freed: it makes a second call return at once and keeps RemoveTrack
    // from notifying observers.
    _tearing_down = true;
    _status.Reset();
    delete _info;
    _info = nullptr;
    delete _provider;
    _provider = nullptr;
    while (!_tracks.empty()) _tracks.back()->Destroy();
    TProjectItem::BeforeDestruction();
}

HRESULT TDiscProject::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IDiscProject::kIid) return GetInterface(static_cast<IDiscProject*>(this), object);
    if (iid == IStatusDisplay::kIid && _status) return _status->QueryInterface(iid, object);
    // Inner objects are asked without delegation; an ordinary query would go to their owner and
    // come back here without end.
    if (iid == IDiscProjectInfo::kIid && _info) return _info->NonDelegatingQueryInterface(iid, object);
    if ((iid == ICDTextInfo::kIid || iid == IDisc::kIid || iid == IDestinationDisc::kIid ||
         iid == IDestinationDiscCheck::kIid) &&
        _provider != nullptr)
        return _provider->NonDelegatingQueryInterface(iid, object);
    return TProjectItem::NonDelegatingQueryInterface(iid, object);
}

// Must not be called once BeforeDestruction has run, since the provider is gone then.
ICDTextInfo* TDiscProject::CDText() { return &_provider->CDTextObject(); }

HRESULT TDiscProject::GetProjectType(BYTE* value) {
    *value = Summary.ProjectType;
    return S_OK;
}

// Gives 0 for no tracks, a code for tracks of one kind, and 4 for a mixture. Two audio tracks give
// 2, data with audio gives 4. The comparison uses the kinds themselves, so an image with a custom
// track also gives 4, although each alone gives 3.
HRESULT TDiscProject::GetContentKind(BYTE* value) {
    *value = 0;
    if (_tracks.empty()) return S_OK;
    auto kind_of = [](uint8_t kind) -> BYTE {
        switch (kind) {
            case tkData: return 1;
            case tkAudio: return 2;
            case tkImage:
            case tkCustom: return 3;
            default: return 0;
        }
    };
    *value = kind_of(_tracks[0]->Kind());
    for (size_t i = 1; i < _tracks.size(); ++i)
        if (_tracks[i]->Kind() != _tracks[0]->Kind()) *value = 4;
    return S_OK;
}

// Falls back to the file name without its extension when there is no title; the summary's GetTitle
// has no such fallback.
HRESULT TDiscProject::GetName(BSTR* value) {
    return SafeCall([&] {
        *value = nullptr;
        std::string name = Title.empty() ? NameWithoutExtension(FileName) : Title;
        *value = AllocBstr(Utf8ToUtf16(name));
    });
}

HRESULT TDiscProject::GetTrack(LONG index, IProjectTrack** value) {
    return SafeCall([&] {
        *value = nullptr;
        if (index < 0 || size_t(index) >= _tracks.size()) throw std::out_of_range("List index out of bounds");
        OleCheck(HandOut(_tracks[size_t(index)]->GetOwner(), value));
    });
}

HRESULT TDiscProject::GetTrackCount(LONG* value) {
    *value = LONG(_tracks.size());
    return S_OK;
}

// A counter goes up only after its track is built, so a constructor that throws leaves the summary
// as it was. An unknown kind returns null and notifies nobody.
TTrack* TDiscProject::NewTrack(uint8_t kind) {
    TTrack* track = nullptr;
    switch (kind) {
        case tkData: track = new TDataTrack(this); ++Summary.DataTracks; break;
        case tkAudio: track = new TAudioTrack(this); ++Summary.AudioTracks; break;
        case tkImage: track = new TImageTrack(this); ++Summary.OtherTracks; break;
        case tkCustom: track = new TCustomTrack(this); ++Summary.OtherTracks; break;
        case tkReserved: track = new TReservedTrack(this); ++Summary.OtherTracks; break;
        default: return nullptr;
    }
    NotifyObservers(0, kNotifyTrackList);
    return track;
}

TDataTrack* TDiscProject::AddDataTrack() { return static_cast<TDataTrack*>(NewTrack(tkData)); }

HRESULT TDiscProject::AddTrack(BYTE kind, IProjectTrack** value) {
    return SafeCall([&] {
        *value = nullptr;
        TTrack* track = NewTrack(kind);
        // An unknown kind is no error here: the call succeeds with a null pointer, which the
        // caller has to test.
        if (track != nullptr) OleCheck(HandOut(track->GetOwner(), value));
    });
}

void TDiscProject::AppendTrack(TTrack* track) {
    // Checked before the list grows, so a refused track leaves it unchanged.
    if (_tracks.size() >= size_t(kMaxTracks)) RaiseContentError(kErrTooManyTracks);
    _tracks.push_back(track);
    track->Index = int32_t(_tracks.size() - 1);
}

void TDiscProject::RemoveTrack(TTrack* track) {
    const auto at = std::find(_tracks.begin(), _tracks.end(), track);
    // A track that is not in the list is ignored, without renumbering or notice.
    if (at == _tracks.end()) return;
    _tracks.erase(at);
    // Later tracks move down: after removing index 1 of three, the track that had index 2 has
    // index 1.
    Renumber();
    if (!_tearing_down) NotifyObservers(0, kNotifyTrackList);
}

void TDiscProject::Renumber() {
    for (size_t i = 0; i < _tracks.size(); ++i) _tracks[i]->Index = int32_t(i);
}

// Counts from 1, unlike GetTrack: number 1 destroys the first track and 0 is refused.
HRESULT TDiscProject::DeleteTrack(LONG number) {
    return SafeCall([&] {
        if (number < 1 || size_t(number) > _tracks.size()) throw std::out_of_range("List index out of bounds");
        _tracks[size_t(number - 1)]->Destroy();
    });
}

HRESULT TDiscProject::Save(const OLECHAR* file_name) {
    return SafeCall([&] {
        const std::u16string name = Text(file_name);
        // Without a name the project is saved under the file name it already has.
        SaveTo(name.empty() ? FileName : Utf16ToUtf8(name), TDiscProjects::kFormat);
    });
}

HRESULT TDiscProject::SetProjectType(BYTE value) {
    Summary.ProjectType = value;
    return S_OK;
}

// Null or an empty string clears the title, after which GetName answers with the file name.
HRESULT TDiscProject::SetName(const OLECHAR* value) {
    Title = Utf16ToUtf8(Text(value));
    return S_OK;
}

HRESULT TDiscProject::Reserved11(const OLECHAR*, IUnknown** value) {
    if (value != nullptr) *value = nullptr;
    return S_OK;
}
HRESULT TDiscProject::Reserved12(const OLECHAR*, IUnknown** value) {
    if (value != nullptr) *value = nullptr;
    return S_OK;
}

// ---------------------------------------------------------------- summary

// Counted with its project: a reference to the summary keeps the project alive.
TDiscProjectInfo::TDiscProjectInfo(TDiscProject* project)
    : TDiscApiObject("TDiscProjectInfo", project->GetOwner()), _project(project) {}

HRESULT TDiscProjectInfo::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IDiscProjectInfo::kIid) return GetInterface(static_cast<IDiscProjectInfo*>(this), object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}

// Reads the counter kept in Summary and not the track list, which is what the project's
// GetTrackCount measures.
HRESULT TDiscProjectInfo::GetAudioTrackCount(LONG* value) {
    *value = _project->Summary.AudioTracks;
    return S_OK;
}
HRESULT TDiscProjectInfo::Reserved2(LONG*) { return S_OK; }
HRESULT TDiscProjectInfo::GetDataTrackCount(LONG* value) {
    *value = _project->Summary.DataTracks;
    return S_OK;
}
HRESULT TDiscProjectInfo::GetOtherTrackCount(LONG* value) {
    *value = _project->Summary.OtherTracks;
    return S_OK;
}
HRESULT TDiscProjectInfo::GetReservedValue(LONGLONG* value) {
    *value = _project->Summary.Reserved;
    return S_OK;
}
HRESULT TDiscProjectInfo::GetIsComplete(VARIANT_BOOL* value) {
    *value = ToVariantBool(_project->IsComplete());
    return S_OK;
}
HRESULT TDiscProjectInfo::GetProjectType(BYTE* value) {
    *value = _project->Summary.ProjectType;
    return S_OK;
}
HRESULT TDiscProjectInfo::GetTitle(BSTR* value) {
    return SafeCall([&] { *value = AllocBstr(Utf8ToUtf16(_project->Title)); });
}

// ---------------------------------------------------------------- project list

TDiscProjects::TDiscProjects() : TProjectItem("TDiscProjects", nullptr) {}

// Finds the list already empty if BeforeDestruction has run, and otherwise does the same work.
TDiscProjects::~TDiscProjects() {
    while (!_projects.empty()) {
        TDiscProject* p = _projects.back();
        _projects.pop_back();
        p->Destroy();
    }
}

void TDiscProjects::BeforeDestruction() {
    while (!_projects.empty()) {
        TDiscProject* p = _projects.back();
        // Taken off before it is destroyed, so the list does not point to a dying project and the
        // loop is sure to end.
        _projects.pop_back();
        p->Destroy();
    }
    TProjectItem::BeforeDestruction();
}

HRESULT TDiscProjects::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IDiscProjects::kIid) return GetInterface(static_cast<IDiscProjects*>(this), object);
    return TProjectItem::NonDelegatingQueryInterface(iid, object);
}

void TDiscProjects::Add(TDiscProject* project) { _projects.push_back(project); }

HRESULT TDiscProjects::OpenProject(const OLECHAR* file_name, IDiscProject** project) {
    *project = nullptr;
    // Declared outside the call so that its null can be told from an exception afterwards: no
    // project gives STG_E_FILENOTFOUND, an exception its own code.
    TDiscProject* made = nullptr;
    const HRESULT hr = SafeCall([&] {
        const std::string path = Utf16ToUtf8(Text(file_name));
        made = TDiscProject::Open(path, this);
        if (made == nullptr) return;
        made->FileName = path;
        // Listed before the interface is handed out, so that the list still owns the project if
        // the query fails.
        Add(made);
        OleCheck(HandOut(made->GetOwner(), project));
    });
    if (FAILED(hr)) return hr;
    return made == nullptr ? STG_E_FILENOTFOUND : S_OK;
}

HRESULT TDiscProjects::NewProject(BYTE project_type, IDiscProject** project) {
    return SafeCall([&] {
        *project = nullptr;
        auto* made = new TDiscProject(this);
        made->Summary.ProjectType = project_type;
        Add(made);
        OleCheck(HandOut(made->GetOwner(), project));
    });
}

HRESULT TDiscProjects::Item(LONG index, IDiscProject** project) {
    return SafeCall([&] {
        *project = nullptr;
        if (index < 0) throw std::out_of_range("List index out of bounds");
        // Past the end is not an error, unlike a negative index: with two projects, index 2
        // succeeds with a null pointer and -1 fails.
        if (size_t(index) >= _projects.size()) return;
        OleCheck(HandOut(_projects[size_t(index)]->GetOwner(), project));
    });
}

HRESULT TDiscProjects::Count(LONG* value) {
    *value = LONG(_projects.size());
    return S_OK;
}

// Builds a project with one image track for each track of the disc. A disc that does not offer
// IImageDisc still succeeds and gives a project without tracks.
HRESULT TDiscProjects::ImportDisc(IDisc* disc, IDiscProject** project) {
    return SafeCall([&] {
        *project = nullptr;
        if (disc == nullptr) throw std::invalid_argument("No disc to import");
        OleCheck(disc->Open(damRead));
        // Closes the disc again on each return and on an exception from any check below.
        struct Closer {
            IDisc* disc;
            ~Closer() { disc->Close(VARIANT_FALSE); }
        } closer{disc};
        auto* made = new TDiscProject(this);
        Add(made);
        OleCheck(HandOut(made->GetOwner(), project));
        ComPtr<IImageDisc> image;
        if (FAILED(disc->QueryInterface(IImageDisc::kIid, reinterpret_cast<void**>(image.ReleaseAndGetAddressOf()))))
            return;
        LONG count = 0;
        OleCheck(disc->get_TrackCount(&count));
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IDiscTrack> source;
            OleCheck(disc->get_Track(i, source.ReleaseAndGetAddressOf()));
            ComPtr<IImageTrack> file;
            OleCheck(source->QueryInterface(IImageTrack::kIid, reinterpret_cast<void**>(file.ReleaseAndGetAddressOf())));
            auto* track = static_cast<TImageTrack*>(made->NewTrack(tkImage));
            BSTR name = nullptr;
            OleCheck(file->get_FileName(&name));
            const std::u16string file_name = TakeBstr(name);
            LONGLONG offset = 0;
            OleCheck(file->get_Offset(&offset));
            LONG length = 0, sector_size = 0;
            OleCheck(source->get_Length(&length));
            OleCheck(source->get_SectorSize(&sector_size));
            TSectorMode mode = smMode1_ISO;
            OleCheck(source->get_SectorMode(&mode));
            BYTE control = 0;
            OleCheck(source->get_ControlBits(&control));
            std::vector<LONG> indexes;
            OleCheck(source->get_Indexes(&indexes));
            track->SetFileName(Utf16ToUtf8(file_name));
            track->StartOffset = offset;
            track->SetMode(mode);
            // Widened before multiplying, as 1000000 sectors of 2352 bytes make 2352000000, more
            // than 32 signed bits hold.
            track->DataSize = int64_t(length) * sector_size;
            track->Indices = indexes;
            // Done once, for the first track, as the name is set afterwards; a disc without tracks
            // leaves it empty.
            if (made->FileName.empty()) {
                BSTR image_name = nullptr;
                OleCheck(image->get_FileName(&image_name));
                std::string path = Utf16ToUtf8(TakeBstr(image_name));
                const size_t slash = path.find_last_of("/\\");
                const size_t dot = path.rfind('.');
                // Only a dot after the last slash starts an extension: "a.b/disc.cue" becomes
                // "a.b/disc.vcd", and "a.b/disc" loses nothing and becomes "a.b/disc.vcd" too.
                if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
                made->FileName = path + ".vcd";
            }
        }
    });
}

HRESULT TDiscProjects::RemoveProject(IDiscProject** project) {
    return SafeCall([&] {
        if (project == nullptr || *project == nullptr) return;
        TProjectItem* item = TProjectItem::ObjectOf(*project);
        const auto at = std::find(_projects.begin(), _projects.end(), item);
        // A project of another list is left alone, and the caller keeps its pointer.
        if (at == _projects.end()) return;
        TDiscProject* p = *at;
        // The list entry and the caller's pointer both go before the project does. The pointer is
        // cleared without a release, so the caller must not use or release an old copy on this
        // account.
        _projects.erase(at);
        *project = nullptr;
        p->Destroy();
    });
}

HRESULT TDiscProjects::ReadProjectInfo(const OLECHAR* file_name, IDiscProjectInfo** info) {
    *info = nullptr;
    bool found = false;
    const HRESULT hr = SafeCall([&] {
        auto* stream = new THandleStream(Utf16ToUtf8(Text(file_name)), fmOpenRead | fmShareDenyWrite);
        auto reader = MakeReader(DetectProjectFormat(*stream), stream, true);
        if (!reader) {
            // No reader has taken the stream over, so it is freed here.
            delete stream;
            return;
        }
        TDiscProject* header = reader->ReadProjectInfo(this);
        if (header == nullptr) return;
        found = true;
        // Lives as long as the references handed out.
        const HRESULT got = HandOut(header->GetOwner(), info);
        // Given up only after the query, since the project is in no list and would otherwise be
        // gone before it could be asked. The result is checked afterwards, so a failed query frees
        // the project too.
        header->ReleaseSelf();
        OleCheck(got);
    });
    if (FAILED(hr)) return hr;
    // An unrecognised format or a missing header ends up here as well and is reported as not
    // found.
    return found ? S_OK : STG_E_FILENOTFOUND;
}

}  // namespace fw::disc::content
