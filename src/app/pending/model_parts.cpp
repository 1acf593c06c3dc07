#include "app/pending/model_parts.h"

#include "platform/archive/archive.h"

namespace fw::pending {

RefPtr<PanList> NewPanList(int) { return nullptr; }
RefPtr<PanList> ClonePanList(const PanList&) { return nullptr; }
bool ResizePanList(PanList&, Timecode, bool) { return false; }
bool MovePanListStart(PanList&, Timecode) { return false; }
bool PanListsEqual(const PanList&, const PanList&) { return false; }
bool AppendPanList(PanList&, const PanList&) { return false; }
bool PanListIsFlat(const PanList&, Timecode, Timecode) { return false; }
bool PanListToXml(const PanList&, XmlNode&, int) { return false; }
bool PanListFromXml(PanList&, const XmlElement&) { return false; }

RefPtr<EffectList> CloneEffectList(const EffectList&) { return nullptr; }
int CountEffects(const EffectList&) { return 0; }
bool EffectListsEqual(const EffectList&, const EffectList&) { return false; }
bool EffectListDurationChanged(EffectList&, Timecode, Timecode, bool) { return false; }

void SerializeEffectList(CArchive& ar, EffectList&) {
    CArchiveException::Throw(CArchiveException::badClass, ar.m_strFileName);
}

bool EffectListToXml(const EffectList&, XmlNode&) { return false; }
bool ApplySpeedEffect(Clip&, float) { return false; }

}  // namespace fw::pending

namespace fw::pending {

bool IsFadeThroughBlack(const Asset&) { return false; }
bool FitTransition(Clip&, Clip*, Clip*, int) { return false; }

}  // namespace fw::pending
