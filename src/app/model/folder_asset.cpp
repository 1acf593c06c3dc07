/*
 * Saves a folder entry as an ordinary asset record followed by a parent flag, and reports that
 * there is no picture to draw for it.
 */
#include "app/model/folder_asset.h"

#include "platform/archive/archive.h"

namespace fw {

IMPLEMENT_SERIAL(FolderAsset, Asset, 1)
FW_IMPLEMENT_MEMCLASS(FolderAsset, "FolderAsset")

FolderAsset::FolderAsset(const std::string& folder, bool is_parent)
    : Asset(folder, 0, 0), _is_parent(is_parent ? 1 : 0) {}

RefObject* FolderAsset::Clone() const {
    return new FolderAsset(*this);
}

void FolderAsset::Serialize(CArchive& ar) {
    Asset::Serialize(ar);
    if (ar.IsStoring()) {
        ar << LONG(_is_parent);
    } else {
        LONG is_parent = 0;
        ar >> is_parent;
        // Any nonzero word reads back as 1.
        _is_parent = is_parent != 0 ? 1 : 0;
    }
}

bool FolderAsset::CreatePicon(Dib*, Clip*) {
    return false;
}

}  // namespace fw
