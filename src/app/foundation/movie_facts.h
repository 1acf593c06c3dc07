#pragma once

#include <string>

class CDocument;

namespace fw {
class ClipList;
}

namespace fw {

// What code below the movie model asks about the open movie and of it: its aspect, whether a
// document is the movie writing itself to its file, its clip lists, an autosave; and which names
// are the default project's. The movie
// document answers while it exists; before that, and in code that runs without one, nothing is
// wide, nothing is being written and only the plain rule on names applies.
class MovieFacts {
public:
    virtual ~MovieFacts() = default;
    virtual bool IsWide() const = 0;
    // `document` is the open movie and it is writing its project or autosave file.
    virtual bool IsWritingFile(const CDocument* document) const = 0;
    // The main clip list, and the render preserve list of a slot (0 to 9) or none.
    virtual ClipList* GetMainClipList() const = 0;
    virtual ClipList* GetPreserveList(int slot) const = 0;
    // Autosaves now, before the interval has passed.
    virtual void AutoSaveNow() = 0;
};

// The facts in force, or null while there is no movie.
MovieFacts* GetMovieFacts();
// The movie installs itself (null takes it back); it stays the caller's.
void SetMovieFacts(MovieFacts* facts);

bool IsCurrentMovieWide();
// The open movie's main clip list and a render preserve list; none without a movie.
ClipList* CurrentMainClipList();
ClipList* CurrentPreserveList(int slot);

// Whether `path`, compared in lower case, ends with `default_name` followed by ".fwm" or ".fdv",
// or with the name alone.
bool IsDefaultProjectPath(const std::string& path, const std::string& default_name);

}  // namespace fw
