/*
 * Gives a clip whose asset asks for it a working copy of its file, then points that clip at a
 * clone of the asset, so whatever else holds the asset keeps its path. A failed copy leaves the
 * clip as it was.
 */
#include "app/model/assets/asset_manager.h"

#include "app/model/assets/asset.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/view_state.h"
#include "platform/object/trace.h"
#include "platform/system/files.h"

namespace fw {

void AssetManager::MakeAuxiliaryCopies(ClipList* clip_list) {
    if (clip_list == nullptr) return;
    for (const RefPtr<Clip>& held : clip_list->Clips()) {
        if (!held) continue;
        Clip& clip = *held;
        Asset* asset = clip.GetAsset();
        if (asset == nullptr || !asset->NeedsAuxiliaryCopy() || asset->GetPath().empty()) continue;
        // Such an asset already has a working file: it needs no second copy, only to come off the
        // released list before that file is deleted.
        if (asset->IsTemporary()) {
            ReclaimFile(asset->GetPath());
            continue;
        }
        GetViewState().BeginWaitCursor();
        const std::string copy = MakeAuxiliaryFileName(asset->GetPath());
        if (CopyFile(asset->GetPath(), copy, true)) {
            if (clip.GetComment().empty()) clip.SetComment(FileTitleOf(copy));
            RefPtr<Asset> clone = static_cast<Asset*>(asset->Clone());
            clone->SetTemporaryWorkingFile(copy);
            clip.SetAsset(clone);
        } else {
            TracePrintf("AssetManager::Could not copy '%s'\n", copy.c_str());
        }
        GetViewState().EndWaitCursor();
    }
}

}  // namespace fw
