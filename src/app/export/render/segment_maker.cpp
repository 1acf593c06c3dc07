#include "app/export/render/segment_maker.h"

#include "app/model/clip.h"
#include "app/model/clip_inserter.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"

namespace fw {

void AlignTitlesToTransitions(ClipList& clips) {
    ClipIterator it(clips, -1);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next()) {
        if (clip->GetAssetType() != asset_type::kGraphic) continue;
        if (Clip* before = clip->GetTransitionBefore(); before && !IsFadeBlack(*before))
            clip->MoveStart(before->GetStart(false));
        if (Clip* after = clip->GetTransitionAfter(); after && !IsFadeBlack(*after))
            clip->SetEnd(after->GetEnd(false));
        clip->UpdateRefTimes();
    }
}

}  // namespace fw
