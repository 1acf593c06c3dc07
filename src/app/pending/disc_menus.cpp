#include "app/pending/disc_menus.h"

namespace fw::pending {

bool RevalidateDiscMenus(fw::ClipList&, fw::ClipList*) {
    return false;
}

bool DiscMenuFlags(const fw::Asset&, bool& scene_index, bool& auto_return) {
    scene_index = auto_return = false;
    return false;
}

}  // namespace fw::pending
