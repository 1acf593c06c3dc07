#pragma once

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"

class CArchive;

namespace fw {

class Clip;
class XmlNode;
class XmlElement;

// The key-frame envelopes of a clip's volume and surround, and a clip's effect list, have not
// arrived yet. Until they do no object of either is ever made: a clip holds none, an archive or
// XML element that carries one fails to load, and every question about one answers "none".
class PanList : public RefObject {};
class EffectList : public RefObject {};

}  // namespace fw

namespace fw::pending {

// A new envelope of kind 0 (volume) or 1 (surround); none.
RefPtr<PanList> NewPanList(int kind);
RefPtr<PanList> ClonePanList(const PanList& list);
bool ResizePanList(PanList& list, Timecode source_duration, bool at_start);
bool MovePanListStart(PanList& list, Timecode delta);
bool PanListsEqual(const PanList& a, const PanList& b);
bool AppendPanList(PanList& list, const PanList& tail);
// Whether the envelope keeps one value over [from, to); an envelope that cannot be read is not flat.
bool PanListIsFlat(const PanList& list, Timecode from, Timecode to);
bool PanListToXml(const PanList& list, XmlNode& clip_element, int index);
bool PanListFromXml(PanList& list, const XmlElement& element);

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
// The clip inserter has not arrived yet: a transition is not sized to its neighbours.
bool FitTransition(Clip& transition, Clip* previous, Clip* next, int mode);

}  // namespace fw::pending
