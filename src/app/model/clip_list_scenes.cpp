/*
 * Makes all scenes of a clip list that have the same path use one source tape, and loads or drops
 * that tape's sync once per path.
 */
#include <map>
#include <string>

#include "app/model/clip_list.h"
#include "app/model/scene.h"
#include "app/model/source_tape.h"

namespace fw {

void ClipList::ShareSceneSources(bool load) {
    std::map<std::string, RefPtr<SourceTape>> tapes;
    for (const RefPtr<Clip>& clip : _clips) {
        Scene* scene = clip->GetScene();
        if (scene == nullptr) continue;
        const std::string path = scene->GetPath();
        if (path.empty()) continue;
        // try_emplace keeps an existing entry, so the first scene's tape serves all later ones.
        auto [found, first] = tapes.try_emplace(path, scene->GetSourceTape());
        if (!first) {
            scene->SetSourceTape(found->second.Get());
        } else if (load) {
            found->second->GetTapeSync();
        } else {
            found->second->DropTapeSync();
        }
    }
}

}  // namespace fw
