#include "app/pending/movie.h"

namespace fw::pending {

bool AddToRecentFileList(const std::string& /*path*/) {
    return false;
}

}  // namespace fw::pending
