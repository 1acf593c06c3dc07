/*
 * Tells whether a path is among the files that the clips' assets read or, on request, the media
 * files on show, and stops an output from overwriting such an input. Paths are compared through
 * IsSameFile rather than as plain text.
 */
#include "app/model/files_in_use.h"

#include "app/model/assets/asset.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/source_tape.h"
#include "app/model/view_state.h"
#include "app/foundation/astring.h"
#include "platform/system/files.h"
#include "platform/system/paths.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

bool AssetReads(Asset& asset, const std::string& path) {
    if (IsSameFile(asset.GetPath(), path)) {
        return true;
    }
    for (int i = 0; i < asset.GetFileCount(); ++i) {
        if (IsSameFile(asset.GetFile(i), path)) {
            return true;
        }
    }
    const SourceTape* tape = asset.GetSourceTape();
    return tape && IsSameFile(tape->GetName(), path);
}

}  // namespace

bool ReadsFile(ClipList* clips, const std::string& path, bool albums) {
    if (path.empty()) {
        return false;
    }
    if (clips) {
        for (Clip* clip : clips->Clips()) {
            Asset* asset = clip ? clip->GetAsset() : nullptr;
            if (asset && AssetReads(*asset, path)) {
                return true;
            }
        }
    }
    if (!albums) {
        return false;
    }
    // Reached with a null clip list too, so the shown media can be checked on their own.
    for (const std::string& shown : GetViewState().GetShownMediaFiles()) {
        if (IsSameFile(shown, path)) {
            return true;
        }
    }
    return false;
}

bool RefuseWritingOverInput(ClipList* clips, const std::string& path) {
    if (!ReadsFile(clips, path)) return false;
    AString message;
    // The temporary string lives until the end of this statement, which keeps the c_str pointer
    // valid while the message is formatted.
    message.FormatResource(ids::kMakeOutputIsSource, std::string(FileNameOf(path)).c_str());
    GetViewState().ShowMessage(message, Buttons::kOk, true);
    return true;
}

}  // namespace fw
