// Where the user keeps things: folders made up on first use inside the user's own folders, and the
// files and browser folders remembered in the preferences.

#include "platform/system/user_folders.h"

#include <filesystem>
#include <system_error>

#include "app/foundation/settings.h"
#include "app/foundation/movie_facts.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "platform/system/files.h"
#include "platform/system/paths.h"
#include "platform/text/resource_library.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// Section of the user's settings that holds the remembered paths below.
constexpr char kPreferences[] = "Preferences";
constexpr char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A path that is not an existing folder stands for the folder it lies in.
std::string FolderOrFolderPart(const std::string& path) {
    // An existing folder comes back unchanged. A file path such as /t/Mine/a.kwt gives the folder
    // Mine, so callers may pass either a picked file or a picked folder.
    if (FolderExists(path))
        return path;
    AString folder(path);
    folder.GetDirectory();
    return folder;
}

void CreateFolder(const std::string& folder) {
    // A folder that cannot be made is not reported: the path is answered all the same.
    if (!folder.empty())
        MakeFolders(folder);
}

}  // namespace

// Finds the user's documents folder, then makes the program's own folder inside it. Nothing is
// kept between calls, so a folder deleted while the program runs is asked for again at the next
// call. The result ends in a separator, and callers rely on that when they append a name directly.
std::string Settings::GetUserDataFolder() {
    std::string base = GetUserFolder(UserFolder::kDocuments, true);
    // The registry is asked only while no base has been found: first for the machine's shared
    // documents, then for the user's own entry. Both lookups default to an empty string, which
    // lets the next test see that they failed.
    if (base.empty()) {
        RegistryKey machine(HKEY_LOCAL_MACHINE, kShellFoldersKey, false);
        base = machine.GetString("Common Documents", "", false);
    }
    if (base.empty()) {
        RegistryKey user(HKEY_CURRENT_USER, kShellFoldersKey, false);
        base = user.GetString("Personal", "", false);
    }
    const std::string folder = WithSeparator(base) + "Talverne Framewell/";
    CreateFolder(folder);
    return folder;
}

// Tries the user's videos folder, then "My Videos" in the shared documents, then a fixed path
// below the home folder. Each later place is looked up only when the earlier one gave nothing.
std::string Settings::GetCaptureFolder() {
    std::string folder = GetUserFolder(UserFolder::kVideos, true);
    if (folder.empty()) {
        const std::string common = GetUserFolder(UserFolder::kSharedDocuments, true);
        if (!common.empty())
            folder = common + "/My Videos";
    }
    if (folder.empty())
        folder = GetUserFolder(UserFolder::kHome) + "/My Documents/Talverne Framewell/Captured Video";
    // GetCapturedVideoFile appends a bare file name to the result, so the separator has to be
    // there.
    folder = WithSeparator(folder);
    CreateFolder(folder);
    return folder;
}

namespace {

// The name is appended as it stands, so data_folder must end in a separator: /d/ and "Menu Audio"
// give /d/Menu Audio. The result itself carries no trailing separator, unlike the data folder.
std::string MadeSubfolder(const std::string& data_folder, const char* name) {
    const std::string folder = data_folder + name;
    if (!FileExists(folder))
        CreateFolder(folder);
    return folder;
}

}  // namespace

std::string Settings::GetMenuAudioFolder() {
    return MadeSubfolder(GetUserDataFolder(), "Menu Audio");
}
std::string Settings::GetSlideshowAudioFolder() {
    return MadeSubfolder(GetUserDataFolder(), "Slideshow Audio");
}
std::string Settings::GetMenuStylesFolder() {
    return MadeSubfolder(GetUserDataFolder(), "Menu Styles");
}
std::string Settings::GetMenuBackgroundsFolder() {
    return MadeSubfolder(GetUserDataFolder(), "Menu Backgrounds");
}

// Prefers the content path and falls back to the install folder. The base must already end in a
// separator, as the name follows it directly. The folder is only named here, not made.
std::string Settings::GetSoundEffectsFolder() {
    std::string base = GetContentPath();
    if (base.empty())
        base = _install_folder;
    return base + "Sound Effects/";
}

// The member answers once it is set; before that the stored preference is checked, and the capture
// folder supplies a default if the preference is no use.
std::string Settings::GetCapturedVideoFile() {
    if (!_captured_video_file.empty())
        return _captured_video_file;
    std::string path = GetUserString(kPreferences, "Captured video file", "");
    // A capture must not be aimed at a file that may not be overwritten.
    if (!path.empty()) {
        // Only an existing read-only file is turned down. A path where nothing lies yet gives no
        // such info and is kept.
        const auto info = GetFileInfo(path);
        if (info && !info->is_folder && info->is_read_only)
            path.clear();
    }
    if (path.empty())
        path = GetCaptureFolder() + "__reset.avi";
    // The setter fills the member as well as the preference, so the member can be returned here.
    // Later calls return it at once, without looking at the read-only mark again.
    SetCapturedVideoFile(path);
    return _captured_video_file;
}

// An empty path clears both copies, so the next GetCapturedVideoFile falls through to the default
// file in the capture folder.
void Settings::SetCapturedVideoFile(const std::string& path) {
    _captured_video_file = path;
    SetUserString(kPreferences, "Captured video file", path);
}

// Answers the member if set, else the stored project if it still exists, else a default project
// path. The existence test covers only the stored value; a path already in the member is answered
// even if its file has since gone.
std::string Settings::GetMovieFile() {
    if (!_movie_file.empty())
        return _movie_file;
    _movie_file = GetUserString(kPreferences, "Movie file", "");
    if (!_movie_file.empty() && !FileExists(_movie_file))
        _movie_file.clear();
    if (_movie_file.empty()) {
        // Only the folder is made here, not the project file, so a caller may be handed a path
        // with no file behind it.
        const std::string folder = GetUserDataFolder() + "My Projects/";
        CreateFolder(folder);
        SetMovieFile(folder + AString::LoadResourceString(ids::kDefaultProjectName) + ".fwm");
    }
    return _movie_file;
}

// Stores the project path for this run and for later ones. GetMovieFile also comes through here
// with the default project it made up, and the test keeps that one out of the recent files.
void Settings::SetMovieFile(const std::string& path) {
    if (!IsDefaultProjectPath(path, AString::LoadResourceString(ids::kDefaultProjectName)))
        AddToRecentFiles(path);
    SetUserString(kPreferences, "Movie file", path);
    _movie_file = path;
}

// Until a sound has been chosen this answers a folder with its trailing separator, not a file, so
// callers must be ready for both.
std::string Settings::GetSoundFile() {
    return GetUserString(kPreferences, "Sound file", GetSoundEffectsFolder());
}

// An empty path means forget the file but keep its place: with /s/Bells/ding.wav stored, the Bells
// folder is stored instead.
void Settings::SetSoundFile(const std::string& path) {
    SetUserString(kPreferences, "Sound file", path.empty() ? FolderPart(GetSoundFile()) : path);
}

std::string Settings::GetGraphicFile() {
    return GetUserString(kPreferences, "Graphic file", _install_folder + "Titles/Plain Title.kwt");
}

// Works as for sounds: an empty path keeps the folder of the current graphic and drops the file
// name.
void Settings::SetGraphicFile(const std::string& path) {
    SetUserString(kPreferences, "Graphic file", path.empty() ? FolderPart(GetGraphicFile()) : path);
}

namespace {

// A new tree folder gets the ready titles or menus that come with the program for its aspect.
void CopyShipped(const char* kind, bool wide, const std::string& folder) {
    // Receives the failures of the file calls that take it, so a missing shipped folder leaves the
    // loop without a round instead of throwing.
    std::error_code error;
    // For "titles" and a wide movie this is content/titles/16x9 below the resources folder.
    const std::filesystem::path shipped =
        std::filesystem::path(resources::Folder()) / "content" / kind / (wide ? "16x9" : "4x3");
    // Each increment sets the error afresh, so a file that could not be copied is passed over and
    // only a failure to walk the folder ends the loop. Files already in the target are kept, which
    // preserves what the user changed under the same name.
    for (std::filesystem::directory_iterator it(shipped, error), end; !error && it != end; it.increment(error)) {
        const auto target = std::filesystem::path(folder) / it->path().filename();
        if (it->is_regular_file() && !std::filesystem::exists(target, error))
            std::filesystem::copy_file(it->path(), target, error);
    }
}

}  // namespace

// Fills the album folders from the shipped content, one whole folder at a time. A folder that
// already exists is left as it is, even if it is empty or the user has removed files from it.
void Settings::CopyShippedAlbumPictures() {
    const std::filesystem::path shipped = std::filesystem::path(resources::Folder()) / "content" / "albums";
    // The background folders carry the names that the title editor's background album looks for.
    const std::pair<const char*, std::string> folders[] = {
        {"Backgrounds", resources::FindString(ids::kTitlerBackgroundsFolder).value_or("")},
        {"Backgrounds 16x9", resources::FindString(ids::kTitlerWideBackgroundsFolder).value_or("")},
        {"Buttons", "Buttons"},
        {"Textures", "Textures"},
    };
    // Does nothing when the source is not a folder, the target is already there or the check
    // itself fails.
    const auto copy = [](const std::filesystem::path& from, const std::filesystem::path& to) {
        std::error_code error;
        if (!std::filesystem::is_directory(from, error) || std::filesystem::exists(to, error) || error) return;
        // Copied beside the folder and renamed once whole, so an interrupted copy is made again next time.
        const std::filesystem::path partial = to.string() + ".part";
        // Leftovers of an earlier attempt must go first, or their files would be carried into the
        // finished folder.
        std::filesystem::remove_all(partial, error);
        std::filesystem::create_directories(partial, error);
        for (std::filesystem::directory_iterator it(from, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file())
                std::filesystem::copy_file(it->path(), partial / it->path().filename(), error);
        if (!error)
            std::filesystem::rename(partial, to, error);
        if (error)
            std::filesystem::remove_all(partial, error);
    };
    // The two background names come from the resources, and one that is not found is empty and
    // skipped. Joining an empty name would aim the copy at the install folder itself.
    for (const auto& [source, name] : folders)
        if (!name.empty()) copy(shipped / source, std::filesystem::path(_install_folder) / name);
    // The sound album's default folder holds the sound effects that come with the program.
    std::string sounds = GetSoundEffectsFolder();
    while (!sounds.empty() && sounds.back() == '/') sounds.pop_back();
    // The trailing separators had to go first: "Sound Effects/" would put the partial folder at
    // "Sound Effects/.part", inside its own target, where "Sound Effects" gives "Sound
    // Effects.part" beside it.
    copy(std::filesystem::path(resources::Folder()) / "content" / "sounds", sounds);
}

// The first call, with nothing stored, lays out the title trees, fills them and stores one of
// them. Later calls reduce the stored path to a folder, since it may name something that no longer
// exists as one.
std::string Settings::GetTitlePath() {
    const std::string stored = GetString(HKEY_CURRENT_USER, kPreferences, "Title path", "", false);
    if (stored.empty()) {
        // Both aspects' trees are laid out at once, so that the album finds the other tree when
        // the movie's aspect changes.
        std::string folder;
        for (const bool wide : {false, true}) {
            const std::string tree = _install_folder +
                                     AString::LoadResourceString(wide ? ids::kTitlesFolderWide : ids::kTitlesFolder) +
                                     "/" + AString::LoadResourceString(ids::kTitlesLanguageFolder) + "/";
            CreateFolder(tree);
            CopyShipped("titles", wide, tree);
            // Exactly one of the two rounds matches the movie's aspect: a 4:3 movie takes the tree
            // of the first round, a wide one that of the second.
            if (wide == IsCurrentMovieWide()) folder = tree;
        }
        // The folder must not be empty here, because SetTitlePath answers an empty path by calling
        // GetTitlePath again.
        SetTitlePath(folder);
        return folder;
    }
    return FolderOrFolderPart(stored);
}

void Settings::SetTitlePath(const std::string& path) {
    SetUserString(kPreferences, "Title path",
                  path.empty() ? FolderPart(GetTitlePath()) : FolderOrFolderPart(path));
}

// Follows the title path until a working path of its own is stored.
std::string Settings::GetTitleWorkingPath() {
    const std::string stored = GetString(HKEY_CURRENT_USER, kPreferences, "Title Working path", "", false);
    return stored.empty() ? GetTitlePath() : stored;
}

// Storing an empty path is the way to reset: GetTitleWorkingPath then follows the title path
// again. Any other path is reduced to a folder first.
void Settings::SetTitleWorkingPath(const std::string& path) {
    SetUserString(kPreferences, "Title Working path", path.empty() ? path : FolderOrFolderPart(path));
}

// Has no fallback; an empty answer means that no custom folder is set.
std::string Settings::GetTitleCustomPath() {
    return GetString(HKEY_CURRENT_USER, kPreferences, "Title Custom path", "", false);
}

void Settings::SetTitleCustomPath(const std::string& path) {
    SetUserString(kPreferences, "Title Custom path", path.empty() ? path : FolderOrFolderPart(path));
}

// Answers the stored path as it is. On first use it takes the pictures folder, or a folder in the
// user data, makes it and stores it.
std::string Settings::GetPhotoPath() {
    std::string path = GetUserString(kPreferences, "Photo path", "");
    if (!path.empty())
        return path;
    path = GetUserFolder(UserFolder::kPictures, true);
    if (path.empty())
        path = GetUserDataFolder() + AString::LoadResourceString(ids::kPicturesFolderFallback);
    if (!path.empty()) {
        path = WithSeparator(path);
        CreateFolder(path);
        // The grabber path is set to the same folder. This happens only when the photo path is
        // first made up; a later SetPhotoPath leaves the grabber path alone.
        SetUserString(kPreferences, "Grabber path", path);
        SetPhotoPath(path);
    }
    return path;
}

// An empty path is replaced by the folder part of the current one. GetPhotoPath may call back
// here, but only with a path that is not empty, so the two calls do not go round in a circle.
void Settings::SetPhotoPath(const std::string& path) {
    SetUserString(kPreferences, "Photo path",
                  path.empty() ? FolderPart(GetPhotoPath()) : FolderOrFolderPart(path));
}

std::string Settings::GetPhotoWorkingPath() {
    const std::string stored = GetString(HKEY_CURRENT_USER, kPreferences, "Photo Working path", "", false);
    return stored.empty() ? GetPhotoPath() : stored;
}

// An empty path is stored as such, which makes the working path follow the photo path again.
void Settings::SetPhotoWorkingPath(const std::string& path) {
    SetUserString(kPreferences, "Photo Working path", path.empty() ? path : FolderOrFolderPart(path));
}

std::string Settings::GetPhotoCustomPath() {
    return GetString(HKEY_CURRENT_USER, kPreferences, "Photo Custom path", "", false);
}

void Settings::SetPhotoCustomPath(const std::string& path) {
    SetUserString(kPreferences, "Photo Custom path", path.empty() ? path : FolderOrFolderPart(path));
}

// Lays out both aspects' menu trees on first use, as GetTitlePath does for titles. A stored path
// is answered unchecked, as SetMenuPath cut any file name off before storing it.
std::string Settings::GetMenuPath() {
    const std::string stored = GetUserString(kPreferences, "Menu path", "");
    if (!stored.empty())
        return stored;
    std::string folder;
    for (const bool wide : {false, true}) {
        const std::string tree = _install_folder +
                                 AString::LoadResourceString(wide ? ids::kMenusFolderWide : ids::kMenusFolder) + "/" +
                                 AString::LoadResourceString(ids::kMenusLanguageFolder) + "/";
        CreateFolder(tree);
        CopyShipped("menus", wide, tree);
        if (wide == IsCurrentMovieWide()) folder = tree;
    }
    // Stored at once, so later calls skip the copying and keep this tree even when the movie's
    // aspect changes.
    SetMenuPath(folder);
    return folder;
}

void Settings::SetMenuPath(const std::string& path) {
    SetUserString(kPreferences, "Menu path",
                  path.empty() ? FolderPart(GetMenuPath()) : FolderOrFolderPart(path));
}

std::string Settings::GetMenuWorkingPath() {
    const std::string stored = GetString(HKEY_CURRENT_USER, kPreferences, "Menu Working path", "", false);
    return stored.empty() ? GetMenuPath() : stored;
}

// Empty is kept as empty, so that GetMenuWorkingPath goes back to the menu path.
void Settings::SetMenuWorkingPath(const std::string& path) {
    SetUserString(kPreferences, "Menu Working path", path.empty() ? path : FolderOrFolderPart(path));
}

std::string Settings::GetMenuCustomPath() {
    return GetString(HKEY_CURRENT_USER, kPreferences, "Menu Custom path", "", false);
}

void Settings::SetMenuCustomPath(const std::string& path) {
    SetUserString(kPreferences, "Menu Custom path", path.empty() ? path : FolderOrFolderPart(path));
}

namespace {

// The grabber's and the disc menu's default: the pictures folder, else a folder of the user data.
std::string PicturesOr(const std::string& data_folder_fallback) {
    // The caller has worked out the fallback before this call, so the user data folder gets made
    // even when the pictures folder is found and used.
    AString folder = GetUserFolder(UserFolder::kPictures, true);
    if (folder.empty())
        folder = data_folder_fallback;
    folder.TrailingBackslash(true);
    CreateFolder(folder);
    return folder;
}

}  // namespace

// The default is stored on first use, so a pictures folder that moves later does not change the
// answer.
std::string Settings::GetGrabberPath() {
    std::string path = GetUserString(kPreferences, "Grabber path", "");
    if (path.empty()) {
        path = PicturesOr(GetUserDataFolder() + AString::LoadResourceString(ids::kPicturesFolderFallback));
        SetGrabberPath(path);
    }
    return path;
}

// Stores the path exactly as given, with no reduction to a folder. An empty one makes the next
// GetGrabberPath choose the default again.
void Settings::SetGrabberPath(const std::string& path) {
    SetUserString(kPreferences, "Grabber path", path);
}

// Starts from the same default as the grabber but is stored under its own name, so the two can
// differ afterwards.
std::string Settings::GetDiskMenuPath() {
    std::string path = GetUserString(kPreferences, "DiskMenu path", "");
    if (path.empty()) {
        path = PicturesOr(GetUserDataFolder() + AString::LoadResourceString(ids::kPicturesFolderFallback));
        SetDiskMenuPath(path);
    }
    return path;
}

void Settings::SetDiskMenuPath(const std::string& path) {
    SetUserString(kPreferences, "DiskMenu path", path);
}

// No default is made up: empty means that none was set.
std::string Settings::GetAuxiliaryPath() {
    return GetUserString(kPreferences, "Auxiliary Path", "");
}

void Settings::SetAuxiliaryPath(const std::string& path) {
    SetUserString(kPreferences, "Auxiliary Path", path);
}

std::string Settings::GetImportDvdSourceFolder() {
    // The root of the file system stands for the first drive.
    return GetUserString(kPreferences, "Import DVD Source Folder", "/");
}

void Settings::SetImportDvdSourceFolder(const std::string& path) {
    SetUserString(kPreferences, "Import DVD Source Folder", path);
}

// The default file lies directly in the install folder.
std::string Settings::GetMacroUrl() {
    return GetUserString(kPreferences, "Macro Url", _install_folder + "Macro.xml");
}

void Settings::SetMacroUrl(const std::string& path) {
    SetUserString(kPreferences, "Macro Url", path);
}

// An empty answer means that no autosave file is recorded.
std::string Settings::GetAutosaveFile() {
    return GetUserString(kPreferences, "Autosave file", "");
}

void Settings::SetAutosaveFile(const std::string& path) {
    SetUserString(kPreferences, "Autosave file", path);
}

}  // namespace fw
