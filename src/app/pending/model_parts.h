#pragma once

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"

class CArchive;

namespace fw {

class Clip;
class XmlNode;
class XmlElement;

// A clip's effect list has not arrived yet. Until it does none is ever made: a clip holds none, an
// archive or XML element that carries one fails to load, and every question about one answers
// "none".
class EffectList : public RefObject {};

}  // namespace fw

namespace fw::pending {

RefPtr<EffectList> CloneEffectList(const EffectList& list);
int CountEffects(const EffectList& list);
bool EffectListsEqual(const EffectList& a, const EffectList& b);
bool EffectListDurationChanged(EffectList& list, Timecode old_duration, Timecode new_duration, bool at_start);
// The list's inline archive form: loading fails (the archive's bad-class error).
void SerializeEffectList(CArchive& ar, EffectList& list);
bool EffectListToXml(const EffectList& list, XmlNode& clip_element);
// Puts the speed effect into the clip's effect list with its speed; false: there is none.
bool ApplySpeedEffect(Clip& clip, float speed);

}  // namespace fw::pending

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
// The disc-menu locator's placement test for a chapter (13) or return (14) marker has not arrived:
// no place is found for one.
bool CanPlaceDiscMarker(const ClipList& movie, int type, Timecode position);

}  // namespace fw::pending
