#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/system/name_fit.h"

namespace fw {

class ClipList;

// Looks after the files the program makes for itself, below the auxiliary folder:
//
//   <auxiliary folder>/                 the "Auxiliary Path" setting, by default
//                                       <user data folder>/Auxiliary Files/
//   <auxiliary folder>/TemporaryFiles/  working files of temporary assets: "_x" + number + extension
//   <auxiliary folder>/<project title>/ files made for one project: "_z" + number + extension
//
// It names new working and project files, keeps the working files that assets released for a
// while (so that an undo can take them back) within a byte budget, deletes the files nobody uses,
// moves files when a project or the auxiliary folder moves, and serves the command that empties
// the auxiliary folder. Every folder path it hands out ends in "/".
//
// The application owns the one instance (`GetAssetManager`). It takes no lock: use it from one
// thread at a time.
class AssetManager {
public:
    // Deletes the working files an earlier run left behind; this first settles the auxiliary folder.
    AssetManager();
    // Deletes every working file, released or not.
    ~AssetManager();
    AssetManager(const AssetManager&) = delete;
    AssetManager& operator=(const AssetManager&) = delete;

    static constexpr const char* kAuxiliaryFolderName = "Auxiliary Files";
    static constexpr const char* kTemporaryFolderName = "TemporaryFiles";
    static constexpr const char* kTemporaryPrefix = "_x";
    static constexpr const char* kProjectPrefix = "_z";
    // Released working files are kept while together they take less than this many bytes.
    static constexpr int32_t kReleasedLimit = 10000000;
    // A chosen auxiliary folder whose path reaches this length is refused: below it, its temporary
    // folder must still take a working file of the longest name that a folder takes.
    static constexpr std::size_t kMaxFolderPath =
        kLongestPath - std::char_traits<char>::length(kTemporaryFolderName) - 1 - kLongestName;

    // Folders and names. The folders are created when missing.
    std::string GetAuxiliaryFolder();
    // A folder that is not itself an "Auxiliary Files" folder gets one inside it. The working files
    // move along, and the open movie is autosaved.
    void SetAuxiliaryFolder(const std::string& folder);
    std::string GetTemporaryFolder();
    // The folder of a project's files; an empty path means the current project. Empty with no auxiliary folder.
    std::string GetProjectFolder(const std::string& project_path);
    // A new working-file path "_x" + counter + the model's extension in the temporary-files folder.
    // It is not checked against existing files: that folder is emptied of them at start. Empty with no folder.
    std::string MakeAuxiliaryFileName(const std::string& model);
    // A new, not yet existing "_z" path in the current project's folder.
    std::string MakeProjectFileName(const std::string& model);
    // Writes `count` bytes into a new working file; its path, or empty when it cannot be written.
    std::string WriteAuxiliaryFile(const std::string& model, const uint8_t* bytes, uint32_t count);

    // Released working files. A released file that a clip of the open movie names stays in use
    // and is not recorded; the oldest released files are deleted while the kept ones reach the limit.
    void ReleaseFile(const std::string& path);
    // Takes a file back from the released list, so that it is not deleted.
    void ReclaimFile(const std::string& path);
    bool IsReleased(const std::string& path) const;
    int32_t GetReleasedTotal() const { return _released_total; }

    // Whether a path names a working file of the temporary-files folder ("_x", digits, extension).
    bool IsInTemporaryFolder(const std::string& path);
    // Whether a path names a file below the auxiliary-files folder, with no "." or ".." steps: the
    // only files that a compound's stored file list may have deleted.
    bool IsInAuxiliaryFolder(const std::string& path);

    // Clean-up and moves.
    void DeleteTemporaryFiles();
    // Deletes the project files of the current project that no clip of the movie or of its render
    // preserve lists names, and restarts the project numbering.
    void DeleteUnusedProjectFiles();
    // Moves the files the clips' assets made into the project folder of `project_path`; true when
    // something moved.
    bool MoveProjectFiles(const std::string& project_path, ClipList* clip_list);
    void MakeAuxiliaryCopies(ClipList* clip_list);
    // The "delete auxiliary files" command and whether it is enabled.
    void OnFileDeleteAuxiliary();
    bool OnUpdateFileDeleteAuxiliary();

    // File operations that other parts of the program use too.
    // Creates one folder level; true when it exists afterwards.
    bool CreateDirectory(const std::string& path);
    // True when the file is gone afterwards (also when it never existed).
    bool DeleteFile(const std::string& path);
    bool DeleteFolder(const std::string& folder);
    bool MoveFile(const std::string& source, const std::string& target);
    uint64_t GetFolderSize(const std::string& folder);
    using KeepList = std::unordered_set<std::string>;
    // Deletes the working files "<prefix><digits><extension>" of one folder that the keep list,
    // when given, does not name.
    void DeleteUnusedFiles(const std::string& folder, const std::string& prefix, const KeepList* keep);
    // The numbered temporary files of the folder (none when it is empty) and of the logged folders.
    void DeleteTemporaryFiles(const std::string& temporary_folder);
    void MoveClipFiles(const std::string& old_folder, const std::string& new_folder, ClipList* clip_list);
    void CollectClipFiles(ClipList* clip_list, KeepList& keep);

    // Whether a file name is one of the program's own: the prefix, digits and an extension (or none).
    static bool IsNumberedName(const std::string& name, const std::string& prefix);

private:
    std::string _auxiliary_folder;
    int32_t _temporary_counter = 0;
    int32_t _project_counter = 0;
    struct Released {
        std::string path;
        int32_t size;
    };
    std::list<Released> _released;
    int32_t _released_total = 0;
};

// The application's asset manager, made on first use; destroyed by `DestroyAssetManager` at exit.
AssetManager& GetAssetManager();
void DestroyAssetManager();

}  // namespace fw
