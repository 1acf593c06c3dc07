/*
 * Gives a null asset for any path, so callers must test the result before using it.
 */
#include "app/pending/albums.h"

#include "app/media/assets/asset.h"

namespace fw::pending {

RefPtr<Asset> CreateMp3Asset(const std::string&) { return nullptr; }

}  // namespace fw::pending
