#pragma once

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"

class CArchive;

namespace fw {

class Clip;
class XmlNode;
class XmlElement;

}  // namespace fw


namespace fw {
class Asset;
}

namespace fw::pending {

// Transitions have not arrived yet: none is a fade through black.
bool IsFadeThroughBlack(const Asset& asset);

}  // namespace fw::pending

namespace fw {
class ClipList;
}

namespace fw::pending {

// The asset manager's copies of a list's auxiliary files have not arrived: none is made.
bool MakeAuxiliaryCopies(ClipList& list);
// The title host's preparation of an inserted list has not arrived: it makes no companion clip.
RefPtr<Clip> MakeTitleCompanion(ClipList& work);
// Transitions have not arrived yet: no kind is known (0) and no Dissolve can be made.
int GetTransitionKind(const Asset& asset);
RefPtr<Asset> NewDissolveTransition();

}  // namespace fw::pending
