#pragma once

namespace fw {
class ClipList;
}

// The disc menus' chapter locator has not arrived yet. Until it does menu links and chapter ranges
// are not rebuilt: these answer "failed".
namespace fw::pending {

// Rebuilds the links and chapter ranges of the movie's disc menus after an edit, recording the
// changes into `restore` when given.
bool RevalidateDiscMenus(fw::ClipList& movie, fw::ClipList* restore);

}  // namespace fw::pending
