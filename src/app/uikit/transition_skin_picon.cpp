// A transition's album picture as the transitions' skin draws it.

#include "app/model/transitions/transition.h"
#include "app/uikit/skin.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_scale.h"
#include "platform/object/trace.h"
#include "resources/skin_ids.h"

namespace fw {

namespace {

// The scaler's mode that fits the whole picture into the target.
constexpr int kScaleWholePicture = 5;

}  // namespace

// Draws into the caller's bitmap, which must already be valid because its bit depth decides how
// the picture is read. Each failure returns false before the scaling step, so the target then
// keeps its former content.
bool Transition::CreateSkinPicon(Dib* target) {
    if (!target || !target->IsValid() || _name_id <= 0) return false;
    // The id is looked up once and kept; 0 means not found, and the next call tries again.
    if (_picon_id == 0) _picon_id = GetPiconIdForName(_name_id);
    if (_picon_id == 0) return false;
    Skin skin;
    if (!skin.Load(ids::kSkinTransitionBitmaps)) {
        TracePrintf("Transition::Failed to load transition skin\n");
        return false;
    }
    RECT rect;
    // The picture's id serves as the key of its mark in the skin.
    if (!skin.GetWindowReference(static_cast<uint32_t>(_picon_id), rect)) {
        TracePrintf("Transition::CreatePicon: could not load bitmap resource %d\n", _name_id);
        return false;
    }
    RefPtr<Dib> picture(new Dib);
    if (!skin.GetLayerImage("Bitmap", *picture, rect, target->BitCount(), false)) {
        TracePrintf("Transition::CreatePicon: could not load bitmap resource %d\n", _name_id);
        return false;
    }
    skin.Unload();
    DibScale(target, picture.Get(), kScaleWholePicture);
    return true;
}

}  // namespace fw
