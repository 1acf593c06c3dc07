/*
 * Reports failure and leaves both the movie and the restore list unchanged.
 */
#include "app/pending/disc_menus.h"

namespace fw::pending {

bool RevalidateDiscMenus(fw::ClipList&, fw::ClipList*) {
    return false;
}

}  // namespace fw::pending
