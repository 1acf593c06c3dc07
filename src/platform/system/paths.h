#pragma once

// Paths are native UTF-8 with "/" as the only separator and no length limit. They compare exactly;
// only extensions are compared ignoring case.

#include <string>
#include <string_view>

namespace fw {

// Whether `path` ends in the extension `extension` ("avi" or ".avi"), ignoring ASCII case.
bool HasExtension(std::string_view path, std::string_view extension);

// The extension with its dot (".avi"), or "" when the last component has none. A leading dot
// (".profile") is part of the name, not an extension.
std::string_view ExtensionOf(std::string_view path);
// The last component's extension in ASCII lower case, for comparing with a known one: ".avi" for
// "Clip.AVI", and for ".AVI" too, as an extension may be given alone.
std::string LowerExtension(std::string_view path);

// Equal ignoring ASCII case; for extensions and other names that are not paths.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The last component ("clip.avi"), and everything before it without a trailing "/" ("/" for the root).
std::string_view FileNameOf(std::string_view path);
std::string ParentOf(std::string_view path);
// The path without its trailing "/"s; the root stays "/".
std::string WithoutSlash(std::string path);
// Whether the path names a folder; false for "" and for a path that cannot be read.
bool IsFolder(const std::string& path);

// `folder` + "/" + `name`, with exactly one separator between them.
std::string JoinPath(std::string_view folder, std::string_view name);

// A path read from a stored file (a project, a setting, a playlist), made usable here: backslashes
// become "/", and when the result names nothing, one look-up that ignores case component by component
// finds the file if exactly one candidate matches at each level; an entry whose name is not UTF-8
// matches as Windows-1252 text too, as such a name is read back from a stored file. Returns the turned path unchanged
// when the look-up finds nothing, so the caller can report the name the user knows.
std::string ResolveStoredPath(std::string_view stored);

// The folder this program's file lies in, and the program file itself (from /proc/self/exe).
std::string ModuleFolder();
std::string ModulePath();

// The folder for temporary files: $TMPDIR, else /tmp.
std::string TemporaryFolder();

// Creates a new, empty file with a unique name "<prefix>XXXXXX<suffix>" in `folder` (the temporary
// folder when empty) and returns its path; "" when it cannot be created. The file is the caller's.
std::string MakeTemporaryFile(std::string_view prefix, std::string_view suffix = {},
                              std::string_view folder = {});

}  // namespace fw
