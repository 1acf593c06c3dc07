#pragma once

#include <string>

#include "app/model/assets/asset.h"

namespace fw {

// The asset of an album item that stands for a folder (or for the way up to the parent folder)
// among the media files of a folder list. Its path is the folder's; it has no picture of its own.
class FolderAsset : public Asset {
    DECLARE_SERIAL(FolderAsset)
    FW_DECLARE_MEMCLASS()

public:
    FolderAsset() = default;
    FolderAsset(const std::string& folder, bool is_parent);
    FolderAsset(const FolderAsset& other) = default;

    RefObject* Clone() const override;
    // The asset record, then the parent flag as a 32-bit word.
    void Serialize(CArchive& ar) override;
    // A folder draws nothing; the target is left as it was.
    bool CreatePicon(Dib* target, Clip* clip) override;
    int GetType() const override { return asset_type::kFolder; }

    bool IsParent() const { return _is_parent != 0; }
    void SetParent(bool is_parent) { _is_parent = is_parent ? 1 : 0; }

private:
    int32_t _is_parent = 0;
};

}  // namespace fw
