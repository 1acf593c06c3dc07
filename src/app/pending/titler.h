#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/timecode.h"

class CWnd;

namespace fw {
class Clip;
class Dib;
}

// The title editor has not arrived yet. Until it does these answer "none" or "failed".
namespace fw::pending {

// Whether the title editor of the title tool is open, and its window and undo state.
bool IsTitleEditorActive();
CWnd* GetTitlerWindow();
bool TitlerUndoPossible();
bool TitlerRedoPossible();

// Turns a full-screen title clip into an overlay title with a transparent background; false while
// there is no titler host.
bool MakeOverlayTitle(fw::Clip& clip);

}  // namespace fw::pending

// The titler control's host has not arrived yet: no file is taken for a title, and no title is
// loaded, drawn or saved. These answer "none" or "failed".
namespace fw::pending {

// Whether the titler takes the file for a title file (its extension and signature).
bool IsTitleFile(const std::string& path);
// What the titler tells of a title once it has loaded it.
struct TitleFacts {
    std::string name;
    std::string background;
    bool background_only = false;
    bool background_has_alpha = true;
    bool menu = false;
    std::vector<std::string> textures;
    // A menu title's button places on one page and the texts typed into them.
    int buttons = 0;
    std::vector<std::string> button_texts;
};
std::optional<TitleFacts> LoadTitle(const std::string& path);
// Draws the title into `target` (its size and depth) for a movie of that aspect.
bool RenderTitle(const std::string& path, Dib& target, float aspect);
bool RenderTitleThumbnail(const std::string& path, Dib& target);
// Saves the title under `new_path` with each texture name replaced by its new path.
bool SaveTitleWithTextures(const std::string& path, const std::vector<std::pair<std::string, std::string>>& textures,
                           const std::string& new_path);

}  // namespace fw::pending

// The title editor's host has not arrived yet: no title editor opens for a new or an existing title.
namespace fw {
class NewTitleCommand;
}
namespace fw::pending {

// Hands a new title to the title editor, which then opens; false while there is none.
bool LoadNewTitleIntoTitler(const fw::NewTitleCommand& command);
// Opens the title editor on the title clip at `start` on `track`; false while there is none.
bool LoadTitleClipIntoTitler(fw::Timecode start, int32_t track);

}  // namespace fw::pending
