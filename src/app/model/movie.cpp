/*
 * Keeps the edited project as a document: its clips, aspect, beats and warnings, and the reading
 * and writing of its native file. SaveToFile and OpenFromFile do the file work and meet in
 * Serialize, whose storing and loading branches have to agree on the order of fields. Part of what
 * a project file holds lives outside the movie, in the settings store and the view state, so
 * saving reads from them and loading writes to them. The document handlers at the end ask about
 * unsaved changes, run a command and tell the user why it failed.
 */
#include "app/model/movie.h"
#include "app/model/files_in_use.h"
#include "app/model/source_check.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <filesystem>

#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/analysis_store.h"
#include "app/model/clip_inserter.h"
#include "app/model/effect_list.h"
#include "app/model/movie_commands.h"
#include "app/model/view_state.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/system/atomic_file.h"
#include "platform/system/clock.h"
#include "platform/system/file.h"
#include "platform/system/name_fit.h"
#include "platform/system/paths.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr int kArchiveBuffer = 4096;
constexpr char kMagic[4] = {'v', 'u', 'k', '1'};
// Accepted when reading; WriteMagic writes the other mark.
constexpr char kOldMagic[4] = {'v', 'u', 'k', ' '};

// Not owned. A movie constructed while this is null takes the place, later ones leave it alone,
// and the destructor of the movie that holds it clears it.
Movie* g_current = nullptr;

// The unsigned char parameter is needed: std::tolower is undefined for negative values, which
// bytes above 127 become where char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool FileExists(const std::string& path) {
    // The overload with an error code keeps a path that cannot be examined from throwing; it
    // counts as no file.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// Settings through the application's store; without one (a test, or before start-up) the
// defaults stand and nothing is stored.
int32_t SettingInt(const char* section, const char* name, int32_t fallback) {
    Settings* settings = GetSettings();
    return settings ? settings->GetInt(HKEY_CURRENT_USER, section, name, fallback, true) : fallback;
}

void SetSettingInt(const char* section, const char* name, int32_t value) {
    if (Settings* settings = GetSettings()) settings->SetInt(HKEY_CURRENT_USER, section, name, value);
}

std::string SettingText(const char* section, const char* name) {
    Settings* settings = GetSettings();
    return settings ? settings->GetString(HKEY_CURRENT_USER, section, name, {}, true) : std::string();
}

void SetSettingText(const char* section, const char* name, const std::string& text) {
    if (Settings* settings = GetSettings()) settings->SetString(HKEY_CURRENT_USER, section, name, text);
}

void WriteMagic(CArchive& ar) {
    ar.Write(kMagic, sizeof kMagic);
}

void ReadMagic(CArchive& ar) {
    char magic[4] = {};
    ar.ReadExact(magic, sizeof magic);
    if (!std::equal(magic, magic + 4, kMagic) && !std::equal(magic, magic + 4, kOldMagic))
        CArchiveException::Throw(CArchiveException::badClass, ar.m_strFileName);
}

// The analysis records block: the records that the effects of the movie's clips use.
void SerializeMetadata(CArchive& ar, const ClipList& clips) {
    AnalysisStore& store = GetAnalysisStore();
    if (ar.IsStoring()) {
        // The marks are cleared and then set again from the clips now in the list, so a record
        // whose last effect was removed does not stay marked.
        store.ClearUsed();
        for (const auto& clip : clips.Clips()) {
            if (const EffectList* effects = clip->GetEffectList()) effects->MarkAnalysisInUse(*clip);
        }
    }
    store.Serialize(ar);
}

// The document's embedded items: the movie embeds none.
void SerializeItems(CArchive& ar) {
    if (ar.IsStoring()) {
        // The zero has to be written, because loading reads a count here and rejects the file when
        // it is anything else.
        ar.WriteCount(0);
        return;
    }
    if (ar.ReadCount() != 0) CArchiveException::Throw(CArchiveException::badClass, ar.m_strFileName);
}

// `text` selects whether the value travels as a string or as a number. `fallback` serves the
// numbers only; a text that is not stored reads as empty.
struct DiscSetting {
    const char* name;
    bool text;
    int32_t fallback;
};
// The order of the entries is their order in the project file, which holds values without names.
// Moving, inserting or removing one would shift the values after it in projects already saved.
constexpr DiscSetting kDiscSettings[] = {
    {"Disc type", false, 0},          {"Disc quality", false, 0},     {"Disc data rate", false, 0},
    {"Disc number of copies", false, 1}, {"Disc burn option", false, 0}, {"Disc media type", false, -1},
    {"Disc burner device", true, 0},  {"Disc video filter", false, 0}, {"Disc draft mode", false, 0},
    {"Disc audio mode", false, 6},    {"Disc image path", true, 0},   {"Disc burner speed", false, 1},
};

// Serialize passes the lengths of these two lists as plain 4 and 5, so a change to a list needs
// the same change there. Their order is also the order in the file.
constexpr const char* kRealMediaTexts[] = {"Title", "Author", "Copyright", "Keywords"};
constexpr const char* kWindowMediaTexts[] = {"Title", "Author", "Copyright", "Rating", "Description"};

}  // namespace

// ---- Life --------------------------------------------------------------------------------------

Movie::Movie() : _clip_list(new ClipList) {
    if (!g_current) {
        g_current = this;
        SetMovieFacts(this);
    }
    _aspect = GetSettings() && GetSettings()->IsWideScreen() ? 1 : 0;
    RegisterMenuCommands();
}

Movie::~Movie() {
    if (g_current == this) {
        g_current = nullptr;
        SetMovieFacts(nullptr);
    }
}

Movie* Movie::GetCurrent() {
    return g_current;
}

ClipList* Movie::GetCurrentClipList() {
    return g_current ? g_current->GetClipList() : nullptr;
}

// The movie is remembered, so the unlock goes to the one that was locked even if another has
// become current by then. It must outlive this object. Without a current movie nothing is locked.
MovieLock::MovieLock() : _movie(Movie::GetCurrent()) {
    if (_movie) _movie->GetLock().lock();
}

MovieLock::~MovieLock() {
    if (_movie) _movie->GetLock().unlock();
}

BOOL Movie::OnNewDocument() {
    return CDocument::OnNewDocument();
}

namespace {

// A movie without a file of its own is untitled wherever its name is read: its working folder, its
// disc's title, the default names of the files made of it. The last project's folder stays the
// one that the file dialogs open in.
void ForgetProjectName(Settings& settings) {
    // If the last project was "holiday" in /films and the default name is "Untitled", the setting
    // becomes "Untitled" in /films, with the project extension. A last name without a folder
    // leaves the setting empty.
    const std::string last = settings.GetMovieFile();
    if (Movie::IsDefaultProjectName(last)) return;
    const std::string folder = std::filesystem::path(last).parent_path().string();
    settings.SetMovieFile(folder.empty() ? std::string()
                                         : folder + "/" + Movie::GetDefaultProjectName() + Movie::kExtension);
}

}  // namespace

void Movie::DeleteContents() {
    std::lock_guard lock(_lock);
    _clip_list->RemoveAll();
    ClearBeats();
    CDocument::SetPathName({}, FALSE);
    if (Settings* settings = GetSettings(); settings && !GetViewState().IsShuttingDown()) ForgetProjectName(*settings);
    // The base class's version is called on purpose: the override here would also overwrite the
    // autosave setting and reset the time of the first unsaved change.
    CDocument::SetModifiedFlag(FALSE);
    _warnings[0] = _warnings[1] = 0;
    _share_thumbnail = 0;
    _preserve_changed = false;
    ReleasePreserveLists();
    _current_layout = true;
    GetViewState().SeekPlayee(0);
    if (Settings* settings = GetSettings(); settings && settings->GetShowOverlayTrack() == 2)
        settings->SetShowOverlayTrack(0);
}

void Movie::ReleaseMedia() {
    _clip_list->ReleaseMedia();
}

// ---- Modified state and path -------------------------------------------------------------------

void Movie::SetModifiedFlag(BOOL modified) {
    ViewState& view = GetViewState();
    // Compared before the base class takes the new value; afterwards the two would always be equal
    // and the titles would never be refreshed.
    const bool changed = (modified != FALSE) != IsModified();
    CDocument::SetModifiedFlag(modified);
    if (view.IsShuttingDown()) return;
    if (modified) {
        // Zero stands for "not modified", so a clock that happens to read 0 is stored as 1. A time
        // already set is kept, which makes it the moment of the first unsaved change and not of
        // the latest.
        if (view.GetModifiedSince() == 0) view.SetModifiedSince(std::max<uint32_t>(1, timeGetTime()));
    } else {
        if (Settings* settings = GetSettings()) settings->SetAutosaveFile(GetPathName());
        view.SetModifiedSince(0);
    }
    if (changed) {
        view.UpdateFrameTitles();
        view.RedrawMovieWindow();
    }
}

std::string Movie::GetDefaultProjectName() {
    return AString::LoadResourceString(ids::kDefaultProjectName);
}

bool Movie::IsDefaultProjectName(const std::string& path) {
    return IsDefaultProjectPath(path, GetDefaultProjectName());
}

// TRUE tells the caller that the movie may be dropped: it had no changes, the user declined to
// save them, or the save succeeded. Cancel and a failed save both give FALSE.
BOOL Movie::SaveModified() {
    if (!IsModified()) return TRUE;
    std::string name = GetPathName();
    if (name.empty()) name = GetTitle();
    if (name.empty()) name = GetDefaultProjectName();
    AString question;
    question.FormatResource(ids::kSaveChangesQuestion, std::filesystem::path(name).filename().string().c_str());
    switch (GetViewState().ShowMessage(question, Buttons::kYesNoCancel)) {
        case Answer::kYes: return DoFileSave();
        case Answer::kNo: return TRUE;
        default: return FALSE;
    }
}

void Movie::SetPathName(const std::string& path, BOOL add_to_recent) {
    if (path.empty()) {
        CDocument::SetPathName({}, FALSE);
        return;
    }
    std::string full = path;
    if (IsDefaultProjectName(full)) add_to_recent = FALSE;
    // A bare name goes into the folder of the last project file: "trip" after a project in /films
    // becomes /films/trip. When no folder is known the name stays bare.
    if (std::filesystem::path(full).parent_path().empty()) {
        const std::string movie_file = GetSettings() ? GetSettings()->GetMovieFile() : std::string();
        const std::string folder = std::filesystem::path(movie_file).parent_path().string();
        if (!folder.empty()) full = folder + "/" + full;
    }
    // The extension is compared in lower case, so FILM.FDV is renamed just as film.fdv is.
    if (Lower(std::filesystem::path(full).extension().string()) == ".fdv")
        full = std::filesystem::path(full).replace_extension(kExtension).string();
    CDocument::SetPathName(full, add_to_recent);
    if (Settings* settings = GetSettings()) settings->SetMovieFile(full);
    GetViewState().RedrawMovieWindow();
}

// ---- Native archive ----------------------------------------------------------------------------

void Movie::SerializePublishingTexts(CArchive& ar, const char* section, const char* const* names, int count) {
    // Loading puts the texts straight into the settings store, so opening a project replaces the
    // values stored there. Without a store each text is still read, as the fields behind it depend
    // on the archive's position.
    for (int i = 0; i < count; ++i) {
        if (ar.IsStoring()) {
            ar << SettingText(section, names[i]);
        } else {
            std::string text;
            ar >> text;
            SetSettingText(section, names[i], text);
        }
    }
}

void Movie::SerializeDiscSettings(CArchive& ar) {
    // Nothing in the archive says which type comes next; the table alone decides it, for both
    // directions.
    const char* section = Settings::GetMakeDiscSection();
    for (const DiscSetting& setting : kDiscSettings) {
        if (ar.IsStoring()) {
            if (setting.text)
                ar << SettingText(section, setting.name);
            else
                ar << static_cast<LONG>(SettingInt(section, setting.name, setting.fallback));
        } else if (setting.text) {
            std::string text;
            ar >> text;
            SetSettingText(section, setting.name, text);
        } else {
            LONG value = 0;
            ar >> value;
            SetSettingInt(section, setting.name, value);
        }
    }
}

// Storing writes a single layout, while loading also accepts older ones, guided by the schema
// number and then by the flags. A field added to one branch needs its counterpart in the other at
// the same place.
void Movie::Serialize(CArchive& ar) {
    std::lock_guard lock(_lock);
    ViewState& view = GetViewState();
    if (ar.IsStoring()) {
        WriteMagic(ar);
        ar << static_cast<DWORD>(VERSIONABLE_SCHEMA | kSchema);
        _clip_list->Serialize(ar);
        // Loading reads this zero as a reserved word and drops it; without it the fields that
        // follow would be read from the wrong place.
        ar << static_cast<DWORD>(0);
        ar << GetPosition();
        // SaveToFile sets `_stored_path` to the path being saved, which the document has not taken
        // yet. An archive written through WriteArchiveFile finds it empty and names the document's
        // present path.
        ar << (_stored_path.empty() ? GetPathName() : _stored_path);
        _timeline_left = view.GetTimelineLeft();
        _timeline_span = view.GetTimelineSpan();
        ar << _timeline_left << _timeline_span;
        SerializePublishingTexts(ar, Settings::GetRealMediaSection(), kRealMediaTexts, 4);
        // The flags tell loading which optional blocks follow. A block written without its flag
        // would be taken for the next field, so the two must change together.
        uint32_t flags = kWrittenFlags;
        if (_aspect == 1) flags |= kWide;
        if (_share_thumbnail != 0) flags |= kHasShareThumbnail;
        ar << static_cast<DWORD>(flags);
        if (flags & kHasShareThumbnail) ar << _share_thumbnail;
        _clip_list->SerializeTrackInfo(ar);
        SerializePublishingTexts(ar, Settings::GetWindowMediaSection(), kWindowMediaTexts, 5);
        SerializeDiscSettings(ar);
        ar << static_cast<LONG>(_panning_mode);
        SerializeMetadata(ar, *_clip_list);
        SerializeItems(ar);
        return;
    }

    ReadMagic(ar);
    _clip_list->RemoveAll();
    DWORD schema_word = 0;
    ar >> schema_word;
    // The number was stored combined with VERSIONABLE_SCHEMA; the mask leaves only its low byte,
    // so 0x80000003 reads as 3.
    const uint32_t schema = schema_word & 0xFF;
    // Only a first guess: from schema 3 on, the kPresentLayout flag can set it back to true. What
    // remains false makes OpenFromFile bring the clips up to date.
    if (schema < kSchema) _current_layout = false;
    _clip_list->Serialize(ar);
    DWORD reserved = 0;
    ar >> reserved;
    Timecode position;
    ar >> position;
    std::string path;
    ar >> path;
    // The stored path counts only while a file stands there, which may no longer hold for a
    // project that was moved. OpenFromFile then sets the path it opened, unless told to keep this
    // one.
    if (FileExists(path)) SetPathName(path, TRUE);
    ar >> _timeline_left >> _timeline_span;
    // A file of schema 1 has neither this block nor the next and goes straight on to the update of
    // the times.
    if (schema >= 2) SerializePublishingTexts(ar, Settings::GetRealMediaSection(), kRealMediaTexts, 4);
    if (schema >= 3) {
        DWORD flags = 0;
        ar >> flags;
        if (flags & kPresentLayout) _current_layout = true;
        if (flags & kHasShareThumbnail) ar >> _share_thumbnail;
        // Each slot has its own bit, kFirstPreserveList shifted by the slot number. A list without
        // its bit takes no room in the file and must not be read. Storing writes none of these
        // lists, so its flags must leave these bits clear.
        for (int slot = 0; slot < kPreserveSlots; ++slot) {
            if (!(flags & (kFirstPreserveList << slot))) continue;
            RefPtr<ClipList> list;
            SerializeRefPtr(ar, list);
            _preserve[static_cast<size_t>(slot)] = list;
        }
        if (flags & kHasTrackInfo) _clip_list->SerializeTrackInfo(ar);
        SerializePublishingTexts(ar, Settings::GetWindowMediaSection(), kWindowMediaTexts, 5);
        if (flags & kHasDiscSettings) SerializeDiscSettings(ar);
        // SetAspect may call UpdateClips, which takes the lock that this method already holds. The
        // lock therefore has to be one that the same thread can take twice.
        SetAspect((flags & kWide) ? 1 : 0);
        LONG panning = 0;
        if (flags & kHasPanningMode) ar >> panning;
        _panning_mode = panning;
        if (flags & kHasMetadata) SerializeMetadata(ar, *_clip_list);
        SerializeItems(ar);
    }
    _clip_list->UpdateTimes(false);
}

void Movie::StoreArchive(CFile& file) {
    CArchive ar(&file, CArchive::store, kArchiveBuffer);
    ar.m_pDocument = this;
    ar.m_strFileName = file.GetFilePath();
    _saving = true;
    try {
        Serialize(ar);
        // Close writes out what is still buffered and can throw like the rest, so it belongs
        // inside the try. After a failure Abort closes the archive without another attempt to
        // write.
        ar.Close();
    } catch (...) {
        _saving = false;
        ar.Abort();
        throw;
    }
    _saving = false;
}

// Writes the project to a file without making that file the document's own: the path and the
// modified flag stay as they are. A failure is reported only by the result, and `_file_errno` is
// not touched.
bool Movie::WriteArchiveFile(const std::string& path) {
    AtomicFile file(path);
    if (!file.IsReady()) return false;
    try {
        StoreArchive(file);
    } catch (const CArchiveException&) {
        file.Discard();
        return false;
    } catch (const CFileException&) {
        file.Discard();
        return false;
    }
    return file.Commit();
}

// ---- File operations ---------------------------------------------------------------------------

bool Movie::SaveToFile(const std::string& path) {
    ViewState& view = GetViewState();
    view.BeginWaitCursor();
    _file_errno = 0;
    AtomicFile file(path);
    if (!file.IsReady()) {
        _file_errno = errno;
        TracePrintf("Movie::SaveToFile can't open file\n");
        view.EndWaitCursor();
        return false;
    }
    // When the project goes to another path, the media files are released before the files of the
    // preserve lists are moved, and the player is refreshed only if something did move. This
    // happens before the archive is written.
    if (path != GetPathName()) {
        view.ReleaseMediaFiles();
        bool moved = false;
        for (auto& list : _preserve) {
            if (list) moved |= GetAssetManager().MoveProjectFiles(path, list.Get());
        }
        if (moved) view.RefreshPlayer();
    }
    // The archive names the project's new path, but the document takes it, and counts as saved,
    // only once the file stands complete.
    _stored_path = path;
    _clip_list->ShareSceneSources(true);
    bool written = false;
    try {
        StoreArchive(file);
        written = file.Commit();
        // Read at once, since later calls may change errno; SaveFailureReason turns it into a
        // text.
        if (!written) _file_errno = errno;
    } catch (const CArchiveException&) {
        file.Discard();
    } catch (const CFileException& error) {
        _file_errno = error.m_lOsError;
        file.Discard();
    }
    // Left set, it would put this path into archives that WriteArchiveFile writes later.
    _stored_path.clear();
    if (written) {
        // The path has to come first: SetModifiedFlag(FALSE) stores the document's path as the
        // autosave file and would otherwise store the old one.
        SetPathName(path, !IsDefaultProjectName(path));
        SetModifiedFlag(FALSE);
    } else {
        TracePrintf("Movie::SaveToFile can't write %s: %s\n", path.c_str(), file.LastError().c_str());
    }
    view.EndWaitCursor();
    return written;
}

namespace {

// Whether the folder that `path` names a file in is there (a bare name lies in the current one).
bool FolderOfPathExists(const std::string& path) {
    AString folder(path);
    folder.GetDirectory();
    std::error_code error;
    return folder.empty() || std::filesystem::is_directory(std::string(folder), error);
}

}  // namespace

std::string Movie::SaveFailureReason(const std::string& path) const {
    // The first test that applies gives the reason, so what can be seen from the path itself goes
    // before the error number kept by the last save, which is the last resort.
    if (PathTooLong(path)) return AString::LoadResourceString(ids::kFileReasonPathTooLong);
    if (NameTooLong(path)) return AString::LoadResourceString(ids::kFileReasonNameTooLong);
    if (!FolderOfPathExists(path)) return AString::LoadResourceString(ids::kFileReasonBadPath);
    // A read-only project is not replaced (nobody may write it), whatever the system would allow.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // Looks at the owner's write bit alone: a file with mode 0444 gives "access denied", while one
    // with 0644 goes on to the error number.
    if (std::filesystem::is_regular_file(status) &&
        (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none)
        return AString::FileErrorReason(CFileException::accessDenied);
    return AString::FileErrorReason(CFileException::OsErrorToException(_file_errno));
}

std::string Movie::OpenFailureReason(const std::string& path) const {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        if (!FolderOfPathExists(path)) return AString::LoadResourceString(ids::kFileReasonBadPath);
        return AString::LoadResourceString(ids::kFileIsMissing);
    }
    // An empty file opens without a system error and fails only when its contents are read, so the
    // error number could not explain it.
    if (std::filesystem::is_regular_file(status) && std::filesystem::file_size(path, error) == 0 && !error)
        return AString::LoadResourceString(ids::kAlbumVideoIsEmpty);
    if (_file_errno == EACCES || _file_errno == EPERM) return AString::LoadResourceString(ids::kAlbumVideoIsUnreadable);
    if (_file_errno != 0) {
        if (std::string reason = AString::FileErrorReason(CFileException::OsErrorToException(_file_errno)); !reason.empty())
            return reason;
    }
    // Reached when the file is there but its contents did not read as a project, or when the
    // system's error has no text of its own.
    return AString::LoadResourceString(ids::kProjectReasonNotProject);
}

// Replaces the movie's contents without asking about unsaved changes, so the caller has to settle
// those first. With `keep_path` the document keeps whatever path it has after Serialize, which may
// be the one named inside the file. A file that cannot be opened leaves the clips untouched; one
// that fails while being read leaves the list empty.
bool Movie::OpenFromFile(const std::string& path, bool keep_path) {
    ViewState& view = GetViewState();
    view.BeginWaitCursor();
    CFile file;
    CFileException open_error(CFileException::none, 0, path);
    _file_errno = 0;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &open_error)) {
        _file_errno = open_error.m_lOsError;
        if (this == g_current) TracePrintf("Movie::OpenFromFile can't open file\n");
        view.EndWaitCursor();
        return false;
    }
    bool read = false;
    try {
        CArchive ar(&file, CArchive::load, kArchiveBuffer);
        ar.m_pDocument = this;
        ar.m_strFileName = path;
        Serialize(ar);
        ar.Close();
        read = true;
    } catch (const CArchiveException& error) {
        TracePrintf("Movie::OpenFromFile %s: %s\n", path.c_str(), error.what());
    } catch (const CFileException& error) {
        TracePrintf("Movie::OpenFromFile %s: %s\n", path.c_str(), error.what());
    }
    file.Close();
    if (!read) {
        // Whatever was read up to the damage is no movie: the document stays empty.
        std::lock_guard lock(_lock);
        _clip_list->RemoveAll();
        _current_layout = true;
        view.EndWaitCursor();
        return false;
    }
    if (!keep_path) SetPathName(path, TRUE);
    _clip_list->ShareSceneSources(true);
    // Loading may have set the flag on the way, and the path must already be in place because it
    // is stored as the autosave file.
    SetModifiedFlag(FALSE);
    // Serialize fills in only the field; this call passes the mode on to the view.
    SetPanningMode(_panning_mode);
    RelinkMedia();
    if (!_current_layout) {
        // A document of an older layout: its transitions' offsets are derived again, and video
        // that carries sound gets its sound clips.
        ClipInserter inserter;
        inserter.VerifyPreroll(*_clip_list);
        inserter.AddPartnerAudio(*_clip_list, *_clip_list);
    }
    _current_layout = true;
    UpdateClips(false);
    LoadPreserveList();
    view.EndWaitCursor();
    return true;
}

// ---- Accessors ---------------------------------------------------------------------------------

PanList* Movie::GetTrackPanList(int32_t track, int kind) {
    return GetViewState().GetTrackPanList(track, kind);
}

Timecode Movie::GetPosition() const {
    return GetViewState().GetPlayPosition();
}

void Movie::SeekPlayee(Timecode position) {
    GetViewState().SeekPlayee(position);
}

Timecode Movie::GetEditPosition() const {
    return GetViewState().GetEditPosition();
}

Timecode Movie::GetDuration() const {
    return _clip_list ? _clip_list->GetDuration() : Timecode(0);
}

// Not a plain getter: without a scene or graphic clip nothing ties the movie to an aspect, so it
// is first brought in line with the wide-screen setting, and that can update clips and redraw
// views. `fixed` may be null; it receives whether such a clip is present.
int32_t Movie::GetAspect(bool* fixed) {
    const bool has_fixing_clip = _clip_list->HasSceneOrGraphic();
    if (!has_fixing_clip) SetAspect(GetSettings() && GetSettings()->IsWideScreen() ? 1 : 0);
    if (fixed) *fixed = has_fixing_clip;
    return _aspect;
}

void Movie::SetAspect(int32_t aspect) {
    aspect = aspect == 1 ? 1 : 0;
    // Stored even when the movie's aspect stays the same, because the setting may hold a different
    // value.
    if (Settings* settings = GetSettings()) settings->SetVideoAspect(aspect);
    if (aspect == _aspect) return;
    _aspect = aspect;
    UpdateClips(false);
    GetViewState().RefreshAlbums();
    GetViewState().SetMovieViewsWide(aspect);
    GetViewState().RedrawMovieWindow();
}

void Movie::UpdateClips(bool with_transitions) {
    std::lock_guard lock(_lock);
    for (auto& clip : _clip_list->Clips()) {
        const int type = clip->GetAssetType();
        if (type == asset_type::kScene || type == asset_type::kGraphic ||
            (with_transitions && type == asset_type::kTransition))
            clip->Update();
    }
}

void Movie::SetPanningMode(int32_t mode) {
    _panning_mode = mode;
    GetViewState().ShowPanningMode(mode);
}

// Loading only fills the two fields; the view takes them over when this is called.
void Movie::ApplyTimelineView() {
    GetViewState().SetTimelineView(_timeline_left, _timeline_span);
}

void Movie::SetShareThumbnailTime(Timecode time) {
    if (time == _share_thumbnail) return;
    _share_thumbnail = time;
    SetModifiedFlag(TRUE);
}

// A warning moves from 0 (not raised) to 1 (waiting) to 2 (shown). Raising works only from 0, so
// one already shown stays quiet until DeleteContents resets it. The mask keeps the index within
// the two entries: 3 selects entry 1.
void Movie::RaiseWarning(int which) {
    int32_t& state = _warnings[which & 1];
    if (state == 0) state = 1;
}

void Movie::ShowPendingWarning(int which) {
    int32_t& state = _warnings[which & 1];
    if (state != 1) return;
    // Moved on before the message opens, so a second call arriving while it is up finds 2 and
    // returns.
    state = 2;
    const UINT text = (which & 1) == 0 ? ids::kClipGeometryWarning : ids::kFrameRateWarning;
    GetViewState().ShowMessage(AString::LoadResourceString(text), Buttons::kOk);
}

void Movie::SetBeats(const std::vector<AudioScene>& beats, const ClipList& music) {
    _beats = beats;
    // The beats are kept beside a copy of the list they were found in, and ClearBeats drops both
    // together.
    _analysed_music = new ClipList;
    _analysed_music->CopyFrom(music, track::kAll, asset_kind::kAnyKind, selection::kAny);
}

void Movie::ClearBeats() {
    _beats.clear();
    _analysed_music = nullptr;
}

void Movie::SetSourceClipList(const ClipList& list) {
    // The copy is filled before it replaces the old one, so `list` may even be the present source
    // list.
    RefPtr<ClipList> copy = new ClipList;
    copy->CopyFrom(list, track::kAll, asset_kind::kAnyKind, selection::kNotDrawn);
    _source_clip_list = copy;
}

// ---- Document operations that run commands -----------------------------------------------------

BOOL Movie::OnOpenDocument(const std::string& path) {
    if (!SaveModified()) return FALSE;
    MovieOpenCommand command(path);
    command.Execute(true, false);
    // Both settings are reset before the result is looked at, so a failed open resets them as
    // well.
    SetSettingInt(Settings::GetMakeDiscSection(), "Use user defined frame format", 0);
    SetSettingInt(Settings::GetMakeMpegSection(), "Use user defined frame format", 0);
    if (!command.GetResult()) {
        AString message;
        message.FormatResource(ids::kCannotOpenProject, path.c_str());
        message += "\n" + OpenFailureReason(path);
        GetViewState().ShowMessage(message, Buttons::kOk);
        // Its recent-file entry would only lead to this message again.
        RemoveFromRecentFiles(path);
    } else {
        TellUnreadableSources(*_clip_list);
    }
    return command.GetResult();
}

BOOL Movie::OnSaveDocument(const std::string& path) {
    // A project written over a video, a picture or a sound that the movie or an album reads would
    // replace the user's file with the project and leave the movie reading a project.
    if (RefuseWritingOverInput(_clip_list.Get(), path)) return FALSE;
    MovieSaveCommand command(path);
    command.Execute(true, false);
    if (!command.GetResult()) {
        AString message;
        message.FormatResource(ids::kCannotSaveProject, path.c_str());
        // The reason can be empty; then the message ends after its first sentence without a stray
        // line break.
        if (const std::string reason = SaveFailureReason(path); !reason.empty()) message += "\n" + reason;
        GetViewState().ShowMessage(message, Buttons::kOk, true);
    }
    return command.GetResult();
}

void Movie::OnFileNew() {
    // A Cancel, or a save that failed, keeps the movie as it is.
    if (!SaveModified()) return;
    GetViewState().ReleaseMediaFiles();
    NewMovieCommand command;
    command.Execute(true, false);
    SetSettingInt(Settings::GetMakeDiscSection(), "Use user defined frame format", 0);
    SetSettingInt(Settings::GetMakeMpegSection(), "Use user defined frame format", 0);
}

void Movie::OnFileOpen() {
    // The document manager's file prompt, proposing the movie's own file: it starts in the
    // movie's folder, or in that of the last movie.
    DocManager& documents = Documents();
    // An empty path, as when no prompt is installed, opens nothing. Unsaved changes are asked
    // about afterwards, in OnOpenDocument, so no question appears unless a file was chosen.
    const std::string path = documents.choose_path ? documents.choose_path(false, GetPathName()) : std::string();
    if (!path.empty()) OnOpenDocument(path);
}

}  // namespace fw
