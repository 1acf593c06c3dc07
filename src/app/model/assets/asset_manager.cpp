/*
 * Keeps the files the program makes for itself under one auxiliary folder: working files in its
 * temporary folder, and renderings in a folder for each project. Files are named by a prefix and a
 * counter, and the sweeps delete only names of that form. A working file that its asset lets go
 * waits in a queue limited by total size, from which ReclaimFile takes it back if an archive names
 * it again. When a folder changes, a file is moved first and the clip's asset is pointed at it
 * after that. One manager serves the program: it is made on first use, and it sweeps leftover
 * working files when made and when destroyed.
 */
#include "app/model/assets/asset_manager.h"
#include "app/model/render/file_log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "app/foundation/movie_facts.h"
#include "app/foundation/settings.h"
#include "app/model/assets/asset.h"
#include "app/media/files/media_file.h"
#include "app/media/files/media_manager_client.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/model/view_state.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "platform/object/trace.h"
#include "platform/system/file.h"
#include "platform/system/file_search.h"
#include "platform/system/files.h"
#include "platform/system/paths.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

// DeleteUnusedProjectFiles asks for the lists 0 to 9. The files of a list beyond these would not
// be protected from it.
constexpr int kPreserveLists = 10;

// An empty path becomes "/", the root, which is why DeleteUnusedFiles turns an empty folder away
// before it calls this.
std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// The slash at the end goes first; otherwise "/a/b/" would have no last component instead of "b".
std::string LastComponent(const std::string& path) {
    return std::string(FileNameOf(WithoutSlash(path)));
}

// Callers compare the result with folders that end in a slash, so it has to keep its own.
std::string FolderOf(const std::string& path) {
    AString folder(path);
    folder.GetDirectory();
    return folder;
}

std::string FileNameWithExtension(const std::string& path) {
    return std::string(FileNameOf(path));
}

// Four digits are the least, not the most: 7 gives "0007" and 12345 stays "12345". The extension
// is added outside the fixed buffer, so its length does not matter.
std::string FormatNumbered(const char* prefix, int32_t counter, const std::string& extension) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%04d", prefix, counter);
    return name + extension;
}

Settings* TheSettings() {
    return GetSettings();
}

// Every clip of a list on every track, in list order.
template <class Visit>
void ForEachClip(ClipList* list, Visit visit) {
    // A null list counts as an empty one, so callers can pass on the current list unchecked.
    if (list == nullptr) return;
    for (const RefPtr<Clip>& clip : list->Clips())
        if (clip) visit(*clip);
}

std::string ClipName(const Clip& clip) {
    const Asset* asset = clip.GetAsset();
    return asset != nullptr ? asset->GetPath() : std::string();
}

}  // namespace

// Working files found at this point are leftovers, as this manager has not named one yet. They are
// swept first because MakeAuxiliaryFileName does not look whether a name is taken.
AssetManager::AssetManager() {
    DeleteTemporaryFiles();
}

AssetManager::~AssetManager() {
    // Only what lies in the folder this manager worked in: going away, it makes no folder and
    // takes no other one in the place of one that is gone, so the settings keep their folder.
    const std::string temporary =
        _auxiliary_folder.empty() ? std::string() : _auxiliary_folder + kTemporaryFolderName + "/";
    // An empty folder name skips the temporary folder, while the folders listed in the file log
    // are still swept.
    DeleteTemporaryFiles(FolderExists(temporary) ? temporary : std::string());
}

// Decides what a sweep may delete: the prefix in either case, at least one digit, then nothing or
// one extension. With the prefix "_x", "_x0012.avi" and "_X7" pass, while "_x.avi", "_x12b.avi"
// and "_x12.tar.gz" do not.
bool AssetManager::IsNumberedName(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    std::size_t at = prefix.size();
    const std::size_t digits_start = at;
    while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]))) ++at;
    if (at == digits_start) return false;
    if (at == name.size()) return true;
    // One extension, nothing else.
    if (name[at] != '.') return false;
    return name.find_first_of("./", at + 1) == std::string::npos;
}

bool AssetManager::CreateDirectory(const std::string& path) {
    if (FolderExists(path)) return true;
    if (MakeFolder(WithoutSlash(path))) return true;
    // Copied at once, because the calls made for the trace may change errno.
    const int error = errno;
    TracePrintf("AssetManager::CreateDirectory failed %s\n%s\n", path.c_str(), std::strerror(error));
    return false;
}

bool AssetManager::DeleteFile(const std::string& path) {
    // A file that is already gone counts as deleted, so ReleaseFile can drop its queue entry
    // instead of trying again for ever.
    if (!GetFileInfo(path)) return true;
    SetReadOnly(path, false);
    return RemoveFile(path);
}

// Empties the folder depth first and then removes it. Failures on single entries are not reported;
// the result is that of the last removal.
bool AssetManager::DeleteFolder(const std::string& folder) {
    const std::string base = WithSlash(folder);
    FileSearch search(base, "*");
    FileInfo found;
    while (search.Next(found)) {
        if (found.name == "." || found.name == "..") continue;
        const std::string path = base + found.name;
        // A link is removed as a link: deleting never follows one.
        if (found.is_folder && !found.is_link)
            DeleteFolder(path);
        else
            DeleteFile(path);
    }
    return RemoveTree(WithoutSlash(base));
}

bool AssetManager::MoveFile(const std::string& source, const std::string& target) {
    // Must come first: for equal paths the way through copy and delete below would end by deleting
    // the only file.
    if (source == target) return true;
    if (::fw::MoveFile(source, target)) return true;
    // The target exists, or another volume: copy over it.
    if (!CopyFile(source, target, false)) return false;
    // If the source cannot be deleted the file exists in both places and the result is false, so
    // callers go on naming the source.
    return DeleteFile(source);
}

uint64_t AssetManager::GetFolderSize(const std::string& folder) {
    const std::string base = WithSlash(folder);
    uint64_t total = 0;
    FileSearch search(base, "*");
    FileInfo found;
    while (search.Next(found)) {
        // Links are not followed, so files outside the folder do not count and a link to a parent
        // folder cannot make the walk endless.
        if (found.name == "." || found.name == ".." || found.is_link) continue;
        if (found.is_folder)
            total += GetFolderSize(base + found.name);
        else
            total += found.size;
    }
    return total;
}

// Finds the folder on first use and makes it again if it has vanished. Callers append names
// directly, so the path has to end in a slash.
std::string AssetManager::GetAuxiliaryFolder() {
    Settings* settings = TheSettings();
    if (_auxiliary_folder.empty() && settings != nullptr) {
        _auxiliary_folder = settings->GetAuxiliaryPath();
        // SetAuxiliaryFolder fills in the member itself. It asks for the old temporary folder only
        // when the settings hold a path, so with none stored the two functions do not call each
        // other in a circle.
        if (_auxiliary_folder.empty()) SetAuxiliaryFolder(settings->GetUserDataFolder());
    }
    // Still empty when there are no settings or the default folder could not be made. Callers have
    // to test for this.
    if (_auxiliary_folder.empty()) return {};
    if (!CreateDirectory(_auxiliary_folder) && settings != nullptr) {
        // The stored folder is gone (deleted, or on a drive not mounted): the default one takes its
        // place at once, so that the project and temporary folders made inside it can be made.
        _auxiliary_folder = WithSlash(settings->GetUserDataFolder()) + kAuxiliaryFolderName + "/";
        settings->SetAuxiliaryPath(_auxiliary_folder);
        CreateDirectory(_auxiliary_folder);
    }
    return _auxiliary_folder;
}

void AssetManager::SetAuxiliaryFolder(const std::string& folder) {
    Settings* settings = TheSettings();
    const std::string old = settings != nullptr ? settings->GetAuxiliaryPath() : std::string();
    std::string old_temporary;
    // Taken before the member changes, since GetTemporaryFolder answers for the folder in force at
    // the time of the call.
    if (!old.empty()) old_temporary = GetTemporaryFolder();

    std::string path = WithoutSlash(folder);
    // The user may pick either a parent folder or the auxiliary folder itself. The name is added
    // only to a parent, so picking the current folder again does not nest a second one inside it.
    if (LastComponent(path) != kAuxiliaryFolderName) {
        path = WithSlash(path);
        CreateDirectory(path);
        path += kAuxiliaryFolderName;
    }
    path = WithSlash(path);
    // A folder that cannot be made, as with a name longer than a folder takes, keeps the old one.
    if (path.size() >= kMaxFolderPath || !CreateDirectory(path)) return;

    // The member and the setting change before the move, so that GetTemporaryFolder below already
    // gives the new place. Without an earlier folder there is nothing to move.
    _auxiliary_folder = path;
    if (settings != nullptr) settings->SetAuxiliaryPath(path);
    if (!old.empty()) MoveClipFiles(old_temporary, GetTemporaryFolder(), CurrentMainClipList());
    // The clips may name files in the new folder by now, so the movie is autosaved with those
    // paths.
    if (MovieFacts* movie = GetMovieFacts()) movie->AutoSaveNow();
}

std::string AssetManager::GetTemporaryFolder() {
    const std::string auxiliary = GetAuxiliaryFolder();
    if (auxiliary.empty()) return {};
    const std::string folder = auxiliary + kTemporaryFolderName + "/";
    CreateDirectory(folder);
    return folder;
}

// Both tests must hold: the file lies directly in the folder, and its name is a numbered one. The
// folder is compared as text, so a path through a subfolder or ".." fails. Asset::LoadWorkingFile
// relies on this before it takes ownership of a file.
bool AssetManager::IsInTemporaryFolder(const std::string& path) {
    const std::string folder = GetTemporaryFolder();
    return !folder.empty() && FolderOf(path) == folder && IsNumberedName(FileNameWithExtension(path), kTemporaryPrefix);
}

// A matching beginning is not enough, as ".." could lead out again, so each step after the folder
// is looked at. With the folder "/a/", "/a/p/c.avi" passes and "/a/p/../../x" stops at the first
// "..".
bool AssetManager::IsInAuxiliaryFolder(const std::string& path) {
    const std::string folder = GetAuxiliaryFolder();
    if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    std::size_t start = folder.size();
    // The end position is included so that a slash at the end, as in "/a/p/", yields an empty last
    // step and is refused.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view step(path.data() + start, end - start);
        if (step.empty() || step == "." || step == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// An empty path stands for the movie file in the settings, and a movie without a title gets the
// default name. "/m/Trip.abc" leads to a folder "Trip/" in the auxiliary folder. The folder is
// made as a side effect.
std::string AssetManager::GetProjectFolder(const std::string& project_path) {
    std::string path = project_path;
    Settings* settings = TheSettings();
    if (path.empty() && settings != nullptr) path = settings->GetMovieFile();
    std::string title = FileTitleOf(path);
    if (title.empty()) title = AString::LoadResourceString(ids::kDefaultProjectName);
    const std::string auxiliary = GetAuxiliaryFolder();
    if (auxiliary.empty()) return {};
    const std::string folder = auxiliary + title + "/";
    CreateDirectory(folder);
    return folder;
}

std::string AssetManager::MakeAuxiliaryFileName(const std::string& model) {
    const std::string folder = GetTemporaryFolder();
    // With no auxiliary folder there is nowhere to put a working file: never the current directory.
    if (folder.empty()) return {};
    // Each call uses up a number, whether or not the file is ever made. The model gives only its
    // extension, in lower case.
    const std::string name = FormatNumbered(kTemporaryPrefix, _temporary_counter++, LowerExtension(model));
    return folder + name;
}

std::string AssetManager::MakeProjectFileName(const std::string& model) {
    const std::string folder = GetProjectFolder({});
    if (folder.empty()) return {};
    const std::string extension = LowerExtension(model);
    std::string path;
    // Unlike working files, renderings outlive a run, and DeleteUnusedProjectFiles sets the
    // counter back to 0, so names already taken must be passed over.
    do {
        path = folder + FormatNumbered(kProjectPrefix, _project_counter++, extension);
    } while (GetFileInfo(path));
    return path;
}

// Returns the path only when the whole file is written and closed. An empty result is the sign of
// failure, on which Asset::LoadWorkingFile tells the user that the content is lost.
std::string AssetManager::WriteAuxiliaryFile(const std::string& model, const uint8_t* bytes, uint32_t count) {
    const std::string path = MakeAuxiliaryFileName(model);
    CFile file;
    if (!path.empty() && file.Open(path, CFile::modeCreate | CFile::modeWrite)) {
        try {
            file.Write(bytes, count);
            // Closed inside the try block because an error can still show up here, when buffered
            // data reaches the disk.
            file.Close();
            return path;
        } catch (const CFileException&) {
            // The file is closed before it is removed, so that no half-written working file stays
            // behind.
            file.Abort();
            RemoveFile(path);
        }
    }
    TracePrintf("AssetManager: can't create '%s'", path.c_str());
    return {};
}

// Called when a temporary asset goes away. Copies of an asset share one path, so the file is
// queued only when no clip of the current main list names it, and it is deleted later, when the
// queue grows too large.
void AssetManager::ReleaseFile(const std::string& path) {
    // A file that any clip of the open movie still names stays in use.
    bool in_use = false;
    ForEachClip(CurrentMainClipList(), [&](Clip& clip) { in_use = in_use || ClipName(clip) == path; });
    if (in_use) return;

    CFile file;
    // Opened only to learn its size. A file that is missing or cannot be opened does not enter the
    // queue.
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return;
    const int32_t size = static_cast<int32_t>(file.GetLength() & 0x7FFFFFFF);
    file.Close();

    // Drops an earlier entry for this path, so that a second copy of the asset does not list the
    // file twice or count its size twice.
    ReclaimFile(path);
    _released.push_back({path, size});
    _released_total += size;
    // Deletes from the oldest entry on until the total is below the limit. If the limit were 100,
    // sizes of 60, 30 and 20 would make 110, and deleting the first would leave 50. An entry that
    // cannot be deleted stays, still counted, for the next release. The newest file goes too if it
    // alone reaches the limit.
    for (auto entry = _released.begin(); entry != _released.end() && _released_total >= kReleasedLimit;) {
        if (DeleteFile(entry->path)) {
            _released_total -= entry->size;
            entry = _released.erase(entry);
        } else {
            ++entry;
        }
    }
}

// Must run before an asset takes a queued file back, or a later release could delete the file
// under it. The size is subtracted so that the total stays the sum of the entries; an unknown path
// changes nothing.
void AssetManager::ReclaimFile(const std::string& path) {
    for (auto entry = _released.begin(); entry != _released.end(); ++entry) {
        if (entry->path == path) {
            _released_total -= entry->size;
            _released.erase(entry);
            return;
        }
    }
}

bool AssetManager::IsReleased(const std::string& path) const {
    for (const Released& entry : _released)
        if (entry.path == path) return true;
    return false;
}

// Without a keep list every numbered file with the prefix is deleted; subfolders are not entered.
void AssetManager::DeleteUnusedFiles(const std::string& folder, const std::string& prefix, const KeepList* keep) {
    if (folder.empty()) return;
    const std::string base = WithSlash(folder);
    FileSearch search(base, "*");
    FileInfo found;
    while (search.Next(found)) {
        // Only the program's own numbered files: a user's "_xmas.avi" beside them stays.
        if (found.is_folder || !IsNumberedName(found.name, prefix)) continue;
        const std::string path = base + found.name;
        // The comparison is by text, so the kept paths must be spelled as this folder plus the
        // file name.
        if (keep != nullptr && keep->count(path) != 0) continue;
        if (MediaManagerClient* client = GetMediaManager()) {
            // Both streams are released first, so that the media manager does not hold on to a
            // file about to be deleted.
            client->ReleaseSource(path, kVideoStream);
            client->ReleaseSource(path, kAudioStream);
        }
        DeleteFile(path);
    }
}

void AssetManager::DeleteTemporaryFiles() { DeleteTemporaryFiles(GetTemporaryFolder()); }

void AssetManager::DeleteTemporaryFiles(const std::string& temporary_folder) {
    DeleteUnusedFiles(temporary_folder, kTemporaryPrefix, nullptr);
    // The folder names are copied out so that the log object is gone before the deleting starts.
    std::vector<std::string> folders;
    {
        FileLog log;
        std::string folder;
        for (int position = 0; log.NextFolder(folder, position);) folders.push_back(folder);
    }
    for (const std::string& folder : folders) DeleteUnusedFiles(folder, kTemporaryPrefix, nullptr);
}

// Adds to the set without clearing it, so several lists can be gathered into one. It takes the
// files made for an asset, not the asset's own path.
void AssetManager::CollectClipFiles(ClipList* clip_list, KeepList& keep) {
    ForEachClip(clip_list, [&](Clip& clip) {
        const Asset* asset = clip.GetAsset();
        if (asset == nullptr) return;
        for (int index = 0; index < asset->GetFileCount(); ++index) {
            const std::string file = asset->GetFile(index);
            if (!file.empty()) keep.insert(file);
        }
    });
}

void AssetManager::DeleteUnusedProjectFiles() {
    MovieFacts* facts = GetMovieFacts();
    if (facts == nullptr) return;
    // Only the open movie's own folder is judged by its clips. Should the settings name another
    // project than the open movie, that project's renderings, which its file still uses, are not
    // the open movie's to delete.
    const auto* document = dynamic_cast<const Movie*>(facts);
    const std::string own = document != nullptr ? document->GetPathName() : std::string();
    const std::string named = TheSettings() != nullptr ? TheSettings()->GetMovieFile() : std::string();
    const std::string untitled = AString::LoadResourceString(ids::kDefaultProjectName);
    // Titles are compared rather than full paths because the project folder is named by the title.
    // A movie with no path yet passes only if the settings name no project or the default one.
    // With "Trip" open and "Boat" in the settings nothing is deleted.
    if (own.empty() ? !named.empty() && !IsDefaultProjectPath(named, untitled) : FileTitleOf(own) != FileTitleOf(named))
        return;
    KeepList keep;
    CollectClipFiles(facts->GetMainClipList(), keep);
    // Clips in the preserve lists use their files as much as those in the main list, so these
    // files are kept too.
    for (int index = 0; index < kPreserveLists; ++index) CollectClipFiles(facts->GetPreserveList(index), keep);
    DeleteUnusedFiles(GetProjectFolder({}), kProjectPrefix, &keep);
    // Numbers freed by the sweep can be used again; MakeProjectFileName steps over the files that
    // were kept.
    _project_counter = 0;
}

bool AssetManager::MoveProjectFiles(const std::string& project_path, ClipList* clip_list) {
    bool has_files = false;
    // A first pass looks for a file to move, because GetProjectFolder would otherwise make a
    // folder for a project that has none.
    ForEachClip(clip_list, [&](Clip& clip) {
        has_files = has_files || (clip.GetAsset() != nullptr && !clip.GetAsset()->GetFile(0).empty());
    });
    if (!has_files) return false;

    const std::string folder = GetProjectFolder(project_path);
    bool moved = false;
    ForEachClip(clip_list, [&](Clip& clip) {
        Asset* asset = clip.GetAsset();
        if (asset == nullptr) return;
        for (int index = 0; index < asset->GetFileCount(); ++index) {
            const std::string file = asset->GetFile(index);
            const std::string target = folder + FileNameWithExtension(file);
            // The empty name must be skipped here, as its target would be the folder itself.
            if (file.empty() || file == target) continue;
            // A file that cannot be moved stays where the asset names it.
            if (!MoveFile(file, target)) {
                TracePrintf("AssetManager::MoveProjectFiles: can't move '%s'\n", file.c_str());
                continue;
            }
            asset->SetFile(target, index);
            moved = true;
        }
    });
    // Listeners are told once, after the last file, and only if a path has changed.
    if (moved) clip_list->Notify();
    return moved;
}

void AssetManager::MoveClipFiles(const std::string& old_folder, const std::string& new_folder, ClipList* clip_list) {
    if (old_folder == new_folder) return;
    bool moved = false;
    ForEachClip(clip_list, [&](Clip& clip) {
        const std::string path = ClipName(clip);
        // Only files directly in the old folder move; media that the user keeps elsewhere stays
        // where it is.
        if (path.empty() || FolderOf(path) != old_folder) return;
        const std::string target = new_folder + FileNameWithExtension(path);
        if (!MoveFile(path, target)) {
            TracePrintf("AssetManager::MoveClipFiles: can't move '%s'\n", path.c_str());
            return;
        }
        // The clip is changed only after the move has succeeded, so a failure leaves it naming a
        // file that is still there.
        clip.SetWorkingFile(target);
        moved = true;
    });
    if (moved && clip_list != nullptr) clip_list->Notify();
}

void AssetManager::OnFileDeleteAuxiliary() {
    const std::string folder = GetAuxiliaryFolder();
    // Everything below deletes whole trees, so a path without the auxiliary folder's name in it is
    // refused before the user is even asked.
    if (folder.find(kAuxiliaryFolderName) == std::string::npos) {
        TracePrintf("AssetManager::OnFileDeleteAuxiliary(),  invalid auxiliary path: %s\n", folder.c_str());
        return;
    }
    // Rounded to the nearest million bytes: 1499999 shows as 1 and 1500000 as 2.
    const uint64_t megabytes = (GetFolderSize(folder) + 500000) / 1000000;
    AString text;
    text.Format(AString::LoadResourceString(ids::kWorkingFilesQuestion).c_str(), static_cast<int>(megabytes),
                WithoutSlash(folder).c_str());
    ViewState& view = GetViewState();
    if (view.ShowMessage(text, Buttons::kYesNo) != Answer::kYes) return;

    view.BeginWaitCursor();
    // Done before the deletion, so that the player does not keep files open that are about to go.
    view.ReleaseMediaFiles();
    const std::string temporary = GetTemporaryFolder();
    FileSearch search(folder, "*");
    FileInfo found;
    while (search.Next(found)) {
        if (found.name == "." || found.name == "..") continue;
        const std::string path = folder + found.name;
        if (found.is_folder && !found.is_link) {
            // The temporary folder stays, since assets of the running session may own files in it.
            // Its path ends in a slash, so one is added for the comparison.
            if (WithSlash(path) != temporary) DeleteFolder(path);
        } else {
            DeleteFile(path);
        }
    }
    // The preview shows its frame again.
    const Timecode position = view.GetPlayPosition();
    // The position is read before the refresh and sought after it, so the preview returns to the
    // same frame.
    view.RefreshPlayer();
    view.SeekPlayee(position);
    view.EndWaitCursor();
}

bool AssetManager::OnUpdateFileDeleteAuxiliary() {
    // The temporary folder lies inside the auxiliary one, so the sizes differ just when files with
    // content exist outside it. Both trees are walked on each call.
    return GetFolderSize(GetAuxiliaryFolder()) != GetFolderSize(GetTemporaryFolder());
}

namespace {
// The static local is built on the first call, and both functions below share it.
std::unique_ptr<AssetManager>& ManagerSlot() {
    static std::unique_ptr<AssetManager> manager;
    return manager;
}
}  // namespace

AssetManager& GetAssetManager() {
    std::unique_ptr<AssetManager>& slot = ManagerSlot();
    if (!slot) slot = std::make_unique<AssetManager>();
    return *slot;
}

// Destroying the manager runs its last sweep. A later call to GetAssetManager would build a new
// manager, which sweeps again.
void DestroyAssetManager() {
    ManagerSlot().reset();
}

}  // namespace fw
