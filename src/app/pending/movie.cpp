#include "app/pending/movie.h"

namespace fw::pending {

std::optional<bool> IsCurrentMovieWide() {
    return std::nullopt;
}

bool IsDefaultProjectName(const std::string& /*path*/, const std::string& /*default_name*/) {
    return false;
}

bool AddToRecentFileList(const std::string& /*path*/) {
    return false;
}

ClipList* CurrentClipList() {
    return nullptr;
}

ClipList* PreserveList(int /*index*/) {
    return nullptr;
}

bool AutoSaveMovie() {
    return false;
}

}  // namespace fw::pending
