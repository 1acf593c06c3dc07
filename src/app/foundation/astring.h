#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object/types.h"

class CArchive;
struct CFileStatus;
// The handle of the window that owns a message box; the window layer names it the same way.
struct HWND__;
using HWND = HWND__*;

namespace fw {

// The program's string: a UTF-8 std::string with its path, file, resource-text, translation and
// formatting operations. "In place" operations replace the content. Paths are native: "/" is the
// separator, there is no drive and no length limit; extensions compare without regard to case.
// An operation on an empty string leaves it empty unless it says otherwise.
class AString : public std::string {
public:
    AString() = default;
    AString(const std::string& text) : std::string(text) {}
    AString(std::string&& text) : std::string(std::move(text)) {}
    AString(const char* text) : std::string(text ? text : "") {}
    AString(std::string_view text) : std::string(text) {}

    // Paths, in place.
    void GetDirectory();           // folder with its final "/"; a bare file name gives ""
    void GetDirectoryPart();       // the same: there is no drive to take away
    int GetNormalizedDirectory();  // the folder without a leading "/", with its final "/"; returns 0,
                                   // the number of separators that needed turning
    void GetDrive();               // the mount point of the volume holding the path
    void GetFileTitle();           // file name without extension
    void GetExtension();           // ".ext" in lower case, or ""
    void GetFileName();            // file name with extension
    void GetDisplayTitle();        // the name as the file manager shows it: with its extension
    void ChangeExtension(const std::string& extension);  // extension with its dot; never cuts the path
    void TrailingBackslash(bool add);  // adds or removes one final separator
    void RemoveTrailingBackslash();
    void GetParentDirectory();
    bool IsBareRoot() const;
    bool IsInFolder(const std::string& folder) const;  // below the folder, not the folder itself
    bool GetFullPath();
    void GetModuleFolder();
    void ShortenPersonalPath();

    // Files.
    bool FileExists() const;   // a file or folder; wildcards in the last part match too
    bool IsDirectory() const;
    int64_t FileSize() const;  // -1 and a trace line when it cannot be read
    // Times, size and attributes of the file; false when nothing is there.
    bool GetFileStatus(CFileStatus& status) const;

    // Text.
    void AppendIfNotEmpty(const std::string& text);
    bool ReplaceAll(const std::string& find, const std::string& replacement);
    bool MapCharacters(const std::string& source, const std::string& target);
    bool ReplaceProductToken();
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatResource(UINT id, ...);

    // Resource texts.
    bool LoadString(UINT id, bool translate = true);
    static AString LoadResourceString(UINT id, bool replace_token = true, bool translate = true);
    bool Translate();
    bool TranslateWithSuffix(const std::string& suffix);
    void TranslateEnumList();

    // Times.
    void FormatTimecode(int frames, bool full, int frames_per_second);
    void FormatDuration(int seconds);
    void FormatDurationShort(int seconds);

    // Shows the text in a message box captioned with the program's title; the button pressed.
    int ShowMessage(UINT style, HWND owner = nullptr) const;
    // Whether the file may be written: true when it does not exist yet, or when it exists and the
    // user agrees to replace it after `prompt` (no question with an empty prompt); false, after
    // telling the user why, when it cannot be written at all.
    bool ConfirmOverwrite(const std::string& prompt, HWND owner = nullptr) const;
    // The same for a capture file, asking about its first continuation when only that exists.
    bool ConfirmCaptureOverwrite(const std::string& prompt, HWND owner = nullptr) const;

    // Captured files: a capture file "title.avi" continues in "title_1.avi", "title_2.avi" ...
    std::vector<std::string> CaptureContinuations() const;
    int CountCaptureFiles() const;
    // Deletes the capture file, its numbered continuations and their scene files; false when one
    // of them exists and could not be deleted (a read-only file is not deleted).
    bool DeleteCaptureFiles() const;
    // The text that tells a user why a file could not be written or read, for a CFileException
    // cause; empty for a cause that has none.
    static std::string FileErrorReason(int cause);
    // The path of a video file's scene file beside it.
    void GetSceneFileName();
    // The first free "stem N.ext" after this one's number; empty when no number is free.
    void MakeUniqueName();
    void StripTrailingNumber();
    bool ResolveShortcut();  // a symbolic link becomes the full path of its target

    // The archive's counted string.
    void Serialize(CArchive& archive);
};

}  // namespace fw
