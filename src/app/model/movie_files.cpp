/*
 * Keeps the movie's files in order around the main save: autosaves in two alternating slots, the
 * render lists stored beside the project, and the search for media that has moved. AutoSave and
 * FindAutosave share the autosave file name held in the settings, which at each moment has to lead
 * to a whole file. The render lists live in _preserve, and _preserve_changed tells
 * SavePreserveListIfChanged whether the file is out of date. RelinkMedia walks the clips and
 * passes one map of answers and one search folder through all its lookups, so that a single answer
 * can serve many clips.
 */
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "app/model/titler/titler.h"
#include "app/foundation/file_finder.h"
#include "app/foundation/settings.h"
#include "app/model/assets/asset.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/movie.h"
#include "app/model/view_state.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/system/atomic_file.h"
#include "platform/system/file.h"
#include "platform/system/paths.h"
#include "app/model/source_check.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr int kArchiveBuffer = 4096;
constexpr char kRenderMagic[4] = {'r', 'e', 'n', 'd'};
constexpr char kRenderFileName[] = "_render.dat";

// The error_code overload keeps this from throwing: an empty path, a folder or a path that can't
// be examined simply gives false.
bool IsFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// An empty folder stays empty. Adding the slash there would turn "no folder" into the root folder.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// "/media/take.avi" gives "/media/", and a bare file name gives an empty string, which callers
// take as "no folder".
std::string FolderOf(const std::string& path) {
    return WithSlash(std::filesystem::path(path).parent_path().string());
}

std::string FileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// A file that isn't there is no error, and other failures are ignored, so callers can clear a slot
// without checking it first.
void DeleteQuietly(const std::string& path) {
    std::error_code error;
    std::filesystem::remove(path, error);
}

// Every "from" in `path` turned into "to"; false when there was none.
bool ReplaceAll(std::string& path, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty, since an empty string matches at every position.
    bool replaced = false;
    for (size_t at = path.find(from); at != std::string::npos; at = path.find(from, at + to.size())) {
        path.replace(at, from.size(), to);
        replaced = true;
    }
    return replaced;
}

}  // namespace

// ---- Autosave and restore ----------------------------------------------------------------------

std::string Movie::GetAutosavePath(int which) {
    // Any number other than 2 means the first slot.
    return WithSlash(GetAssetManager().GetTemporaryFolder()) + (which == 2 ? "autosave2" : "autosave1") + kExtension;
}

std::string Movie::FindAutosave(const std::string& named) {
    const std::string first = GetAutosavePath(1);
    const std::string second = GetAutosavePath(2);
    // A name that is not one of the two slots, the empty name included, goes back unchecked; the
    // fallback to the other file applies only between the slots.
    if (named != first && named != second) return named;
    std::error_code error;
    if (std::filesystem::exists(named, error)) return named;
    // Named, then killed before it was in place: the other one is still the last whole autosave.
    const std::string& other = named == first ? second : first;
    return std::filesystem::exists(other, error) ? other : std::string();
}

void Movie::AutoSave(bool force) {
    ViewState& view = GetViewState();
    Settings* settings = GetSettings();
    // `force` skips only the test for changes. With autosave switched off, or without settings,
    // nothing is written even when forced.
    if (!settings || !(force || view.GetModifiedSince() != 0) || !settings->GetAutosaveEnable()) return;
    // Settling the working folders may ask for an autosave of its own: one at a time.
    if (_autosaving) return;
    _autosaving = true;
    // Clears the flag on every way out, exceptions included; a flag left set would block all later
    // autosaves.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{_autosaving};
    const std::string first = GetAutosavePath(1);
    const std::string second = GetAutosavePath(2);
    const std::string named = settings->GetAutosaveFile();
    const std::string last = named.empty() ? named : FindAutosave(named);
    // The slot that is not the last whole autosave gets written. If `last` is autosave1, autosave2
    // is the target; if `last` is empty or lies elsewhere, autosave1 is.
    const std::string& target = last == first ? second : first;
    const std::string& other = last == first ? first : second;

    view.ShowStatusMessage(AString::LoadResourceString(ids::kAutosaveStatus));
    view.BeginWaitCursor();
    // The new autosave is named before it is written, so that a kill at any moment leaves the
    // setting naming either it, once whole, or a missing file beside the last whole autosave,
    // which the next start then restores. Neither slot may hold an older movie meanwhile.
    DeleteQuietly(target);
    // When `other` is the last whole autosave it has to stay until the new one is complete, as it
    // is then the only copy to fall back on.
    if (other != last) DeleteQuietly(other);
    settings->SetAutosaveFile(target);
    // Written aside and renamed: the new autosave appears only once it is complete.
    if (WriteArchiveFile(target)) {
        // From here on the target is whole and named by the setting, so the earlier autosave can
        // go.
        DeleteQuietly(other);
    } else {
        TracePrintf("Movie::AutoSave can't write %s\n", target.c_str());
        // The target does not hold a whole autosave, so the setting goes back to the name it had
        // before.
        settings->SetAutosaveFile(named);
    }
    view.EndWaitCursor();
    view.ShowStatusMessage({});
    view.SetModifiedSince(0);
}

bool Movie::RestoreFromFile(const std::string& path) {
    if (!OpenFromFile(path, true)) return false;
    const bool from_autosave = path == GetAutosavePath(1) || path == GetAutosavePath(2);
    // A movie recovered from an autosave counts as modified, because its project file doesn't hold
    // this state; any other file starts out unmodified.
    SetModifiedFlag(from_autosave);
    ApplyTimelineView();
    GetViewState().RedrawMovieWindow(1);
    // The recovered movie lives only in the autosave file until it is saved or autosaved again:
    // the setting keeps naming it, so that a second crash still finds it.
    if (from_autosave) {
        if (Settings* settings = GetSettings()) settings->SetAutosaveFile(path);
    }
    TellUnreadableSources(*_clip_list);
    return true;
}

// ---- Render preserve lists ---------------------------------------------------------------------

void Movie::SetPreserveList(int slot, ClipList* list) {
    // A slot number out of range is ignored.
    if (slot < 0 || slot >= kPreserveSlots) return;
    RefPtr<ClipList>& held = _preserve[static_cast<size_t>(slot)];
    // The comparison has to come before the assignment, while the old list is still held. Only
    // replacing one list by a different one raises the flag; filling an empty slot or clearing a
    // slot leaves it as it is.
    if (held && list && !held->Equals(*list)) _preserve_changed = true;
    held = list;
}

void Movie::ReleasePreserveLists() {
    for (auto& list : _preserve) list = nullptr;
}

// Empty when there is no project folder for the movie's path.
std::string Movie::GetPreserveListPath() const {
    const std::string folder = GetAssetManager().GetProjectFolder(GetPathName());
    return folder.empty() ? std::string() : WithSlash(folder) + kRenderFileName;
}

bool Movie::SavePreserveList() {
    _preserve_changed = false;
    const std::string path = GetPreserveListPath();
    AtomicFile file(path);
    if (!file.IsReady()) {
        TracePrintf("Movie::SavePreserveList can't create file\n");
        return false;
    }
    try {
        CArchive ar(&file, CArchive::store, kArchiveBuffer);
        ar.Write(kRenderMagic, sizeof kRenderMagic);
        // The file holds the four magic bytes, this mask, and then the lists of the occupied slots
        // in ascending order. With slots 0 and 2 in use the mask is 1 + 4 = 5 and two lists
        // follow. One bit per slot in a DWORD allows at most 32 slots.
        DWORD mask = 0;
        for (int slot = 0; slot < kPreserveSlots; ++slot) {
            if (_preserve[static_cast<size_t>(slot)]) mask |= 1u << slot;
        }
        ar << mask;
        for (auto& list : _preserve) {
            if (list) ar.WriteObject(list.Get());
        }
        // Closing flushes the archive's buffer into the file, so it has to happen before Commit;
        // otherwise the end of the data could be lacking.
        ar.Close();
    } catch (const CArchiveException&) {
        // Drops the partly written data, so the render file already in place is not replaced by
        // it.
        file.Discard();
        return false;
    } catch (const CFileException&) {
        file.Discard();
        return false;
    }
    return file.Commit();
}

bool Movie::LoadPreserveList() {
    _preserve_changed = false;
    const std::string path = GetPreserveListPath();
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return false;
    char magic[4] = {};
    // Checked on the bare file before an archive is attached, so a short or foreign file is turned
    // down without an exception.
    if (file.Read(magic, sizeof magic) != sizeof magic || !std::equal(magic, magic + 4, kRenderMagic)) return false;
    file.SeekToBegin();
    try {
        CArchive ar(&file, CArchive::load, kArchiveBuffer);
        ar.m_strFileName = path;
        // The file was rewound, so the magic is read once more to bring the archive to the mask
        // behind it.
        ar.ReadExact(magic, sizeof magic);
        DWORD mask = 0;
        ar >> mask;
        for (int slot = 0; slot < kPreserveSlots; ++slot) {
            // A slot without its bit has no data in the file and keeps the list it held; reading
            // one for it would take the next slot's list.
            if (!(mask & (1u << slot))) continue;
            RefPtr<ClipList> list;
            SerializeRefPtr(ar, list);
            _preserve[static_cast<size_t>(slot)] = list;
        }
        ar.Close();
    } catch (const std::exception&) {
        TracePrintf("Movie::LoadPreserveList failed: %s\n", path.c_str());
        return false;
    }
    return true;
}

void Movie::SavePreserveListIfChanged() {
    if (_preserve_changed) SavePreserveList();
}

// ---- Relinking ---------------------------------------------------------------------------------

std::string Movie::FindMissingFile(const std::string& path, int asset_type, bool ask, std::string& search_folder) {
    // Goes from certain to uncertain: the path with its version folder raised to 9, the stored
    // path resolved anew, the folder of an earlier answer, the folder from the settings, and last,
    // if `ask` is set, a question. Returns an empty string when nothing was found or the user
    // declined.
    std::string moved = path;
    if (!ReplaceAll(moved, "/Framewell 7/", "/Framewell 9/")) ReplaceAll(moved, "/Framewell 8/", "/Framewell 9/");
    if (moved != path && IsFile(moved)) return moved;
    if (const std::string stored = ResolveStoredPath(path); stored != path && IsFile(stored)) return stored;

    const std::string name = FileNameOf(path);
    if (!search_folder.empty() && IsFile(WithSlash(search_folder) + name)) return WithSlash(search_folder) + name;

    Settings* settings = GetSettings();
    std::string folder;
    std::string filter;
    switch (asset_type) {
        case asset_type::kScene:
            if (settings) folder = settings->GetCapturedVideoFile();
            break;
        case asset_type::kGraphic:
        case asset_type::kDiscMenu:
            if (settings) folder = settings->GetGrabberPath();
            break;
        case asset_type::kWave:
            if (settings) folder = settings->GetSoundFile();
            filter = AString::LoadResourceString(ids::kWaveFileFilter);
            break;
        case asset_type::kMp3:
            if (settings) folder = settings->GetSoundFile();
            filter = AString::LoadResourceString(ids::kMp3FileFilter);
            break;
        default: break;
    }
    // The setting may hold a folder or a file in it: "/video/take1.avi" becomes "/video/", and a
    // folder only gets its closing slash.
    if (!folder.empty()) folder = IsFolder(folder) ? WithSlash(folder) : FolderOf(folder);
    // Tried only once an earlier answer has set search_folder. Until then the settings folder just
    // serves as the starting place of the file dialog.
    if (!search_folder.empty() && !folder.empty() && IsFile(folder + name)) return folder + name;
    if (!ask) return {};

    AString question;
    question.FormatResource(ids::kMissingMediaQuestion, path.c_str());
    ViewState& view = GetViewState();
    if (view.ShowMessage(question, Buttons::kYesNo) != Answer::kYes) return {};
    const std::string chosen = view.AskForFile(folder + name, std::filesystem::path(path).extension().string(), filter);
    if (chosen.empty()) return {};
    // Remembered for the caller, so further missing files in the same folder are found without
    // another question.
    search_folder = FolderOf(chosen);
    return chosen;
}

std::string Movie::SearchProjectFolder(const std::string& path) {
    const std::string folder = FolderOf(GetPathName());
    // A movie without a path has no project folder to search.
    if (folder.empty()) return {};
    FileFinder finder;
    if (!finder.Find(FileNameOf(path), folder) || !finder.FindNext()) return {};
    return finder.GetFilePath();
}

void Movie::RelinkMedia() {
    // Maps each path looked up to the path to use. A path mapped to itself means either "declined"
    // or "this is where the file was found"; `confirmed` holds 1 for the second kind only.
    std::map<std::string, std::string> found;
    std::map<std::string, int> confirmed;
    std::string search_folder;
    bool modified = false;
    bool replaced = false;
    Settings* settings = GetSettings();
    const bool auto_search = settings && settings->GetAutoSearchAssets() != 0;

    for (auto& held : _clip_list->Clips()) {
        Clip& clip = *held;
        const int type = clip.GetAssetType();
        if (type != asset_type::kScene && type != asset_type::kGraphic && type != asset_type::kWave &&
            type != asset_type::kMp3)
            continue;
        const std::string d = clip.GetName();
        if (d.empty()) continue;
        Clip* attached = clip.GetAttachment();
        const auto known = found.find(d);
        if (!attached && known != found.end()) {
            // If "/a/x.avi" was found as "/b/x.avi", the next clip with the old path takes the new
            // one from here. If it was declined, the entry is "/a/x.avi" itself with no
            // confirmation, and the clip is left alone without a second question.
            if (known->second != d || confirmed[d] != 0) {
                clip.SetWorkingFile(known->second);
                modified = true;
            }
            continue;
        }
        if (IsFile(d)) continue;
        if (auto_search) {
            if (std::string hit = SearchProjectFolder(d); !hit.empty()) {
                clip.SetWorkingFile(hit);
                modified = true;
                // Not entered in `found`, so another clip with the same path searches the project
                // folder for itself.
                continue;
            }
        }
        std::string c;
        if (!attached) {
            c = FindMissingFile(d, type, true, search_folder);
            if (c.empty()) {
                // Not asked again for this file in this pass; the clip keeps its path.
                found[d] = d;
                continue;
            }
        } else {
            // A clip with an attachment has something to fall back on, so its own file is looked
            // for without asking. The user is asked only about the attachment's file, and only if
            // that is missing too.
            if (known == found.end()) c = FindMissingFile(d, type, false, search_folder);
            if (c.empty()) {
                const std::string e = attached->GetName();
                c = IsFile(e) ? e : FindMissingFile(e, attached->GetAssetType(), true, search_folder);
                if (c.empty()) {
                    // Declined: the clip keeps the path it had rather than losing it.
                    found[d] = d;
                    continue;
                }
                // The clip takes over the attachment's asset, start mark and comment. The
                // attachment is let go last, after its values have been read.
                clip.SetAsset(attached->GetAsset());
                clip.SetMarkIn(attached->GetMarkIn());
                clip.SetComment(attached->GetComment());
                clip.SetAttachment(nullptr);
                replaced = true;
            }
        }
        found[d] = c;
        // The new path is entered as well, so a clip that already names it finds a confirmed entry
        // instead of starting a search.
        found[c] = c;
        confirmed[c] = 1;
        clip.SetWorkingFile(c);
        modified = true;
    }
    // A title's pictures are looked for like the movie's own files; a title that changed goes to a
    // new file of its own.
    for (auto& held : _clip_list->Clips()) {
        // Gets the same map and search folder, so answers given for the clips also serve the
        // pictures inside titles.
        if (held->GetAssetType() == asset_type::kGraphic && GetTitler().RelinkClip(held.Get(), found, search_folder))
            modified = true;
    }
    if (modified) SetModifiedFlag(TRUE);
    if (replaced) {
        GetViewState().RedrawMovieWindow(1);
        GetViewState().ShowMessage(AString::LoadResourceString(ids::kMediaReplacedNotice), Buttons::kOk);
    }
}

}  // namespace fw
