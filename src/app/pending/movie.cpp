#include "app/pending/movie.h"

namespace fw::pending {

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
