#include "app/pending/albums.h"

namespace fw::pending {

RefPtr<RefObject> MakeSourceTape(const std::string& /*path*/) {
    return nullptr;
}

std::optional<bool> IsSourceTapeWidescreen(RefObject* /*tape*/, bool* /*stored*/) {
    return std::nullopt;
}

bool ReleaseSourceTapeMedia(RefObject* /*tape*/) {
    return false;
}

}  // namespace fw::pending
