/*
 * Implements the two marker assets of the menu track: a jump, whose only data is a target id, and
 * a chapter, which stores nothing beyond the asset part. Both draw their picon through Fill and
 * build their list line through MarkerListLine, so they differ in colour, kind text and stored
 * data.
 */
#include "app/model/disc_markers.h"

#include "app/model/clip.h"
#include "app/foundation/astring.h"
#include "common/bitmap/dib.h"
#include "common/xml/xml_node.h"
#include "platform/archive/archive.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(DiscJump, Asset, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(DiscJump, "DiscJump")
IMPLEMENT_SERIAL(DiscChapter, Asset, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(DiscChapter, "DiscChapter")

namespace {

constexpr COLORREF kJumpColour = RGB(255, 0, 255);
constexpr COLORREF kChapterColour = RGB(255, 255, 0);

// Returns false for a missing or invalid bitmap, which CreatePicon passes on to its caller.
bool Fill(Dib* target, COLORREF colour) {
    if (target == nullptr || !target->IsValid()) return false;
    target->Set(colour);
    return true;
}

std::string MarkerListLine(const Clip* clip) {
    if (clip == nullptr) return {};
    // A tab separates the description from the formatted start time.
    return clip->GetDescription() + "\t" + clip->GetStart(false).Format();
}

}  // namespace

// ---- DiscJump ------------------------------------------------------------------------------------

RefObject* DiscJump::Clone() const {
    return new DiscJump(*this);
}

void DiscJump::Serialize(CArchive& ar) {
    Asset::Serialize(ar);
    if (ar.IsStoring()) {
        ar << LONG(_target_id);
    } else {
        // Loads through a LONG local, so that the type read matches the type written whatever
        // _target_id is declared as.
        LONG target = 0;
        ar >> target;
        _target_id = target;
    }
}

bool DiscJump::IsEqual(const Asset* other) const {
    const auto* jump = dynamic_cast<const DiscJump*>(other);
    // A null other fails the cast, and the first test then stops before other is used. The type
    // test also rejects a subclass that reports another type.
    return jump != nullptr && other->GetType() == GetType() && jump->_target_id == _target_id;
}

bool DiscJump::CreatePicon(Dib* target, Clip*) {
    return Fill(target, kJumpColour);
}

std::string DiscJump::GetKindText(const Clip*) const {
    return AString::LoadResourceString(ids::kReturnMarkerKind);
}

std::string DiscJump::GetListLine(const Clip* clip) const {
    return MarkerListLine(clip);
}

bool DiscJump::WriteToXml(XmlNode* element) {
    if (element == nullptr) return false;
    element->AppendChild("TargetId", int(_target_id));
    return true;
}

bool DiscJump::ReadFromXml(XmlNode* element) {
    if (element == nullptr) return false;
    int target = 0;
    // Without a TargetId child the present target stays and the read still succeeds.
    if (element->GetChildInt("TargetId", target)) _target_id = target;
    return true;
}

// ---- DiscChapter ---------------------------------------------------------------------------------

RefObject* DiscChapter::Clone() const {
    return new DiscChapter(*this);
}

bool DiscChapter::IsEqual(const Asset* other) const {
    return dynamic_cast<const DiscChapter*>(other) != nullptr && other->GetType() == GetType();
}

bool DiscChapter::CreatePicon(Dib* target, Clip*) {
    return Fill(target, kChapterColour);
}

std::string DiscChapter::GetKindText(const Clip*) const {
    return AString::LoadResourceString(ids::kChapterMarkerKind);
}

std::string DiscChapter::GetListLine(const Clip* clip) const {
    return MarkerListLine(clip);
}

bool DiscChapter::WriteToXml(XmlNode* element) {
    // A chapter has no data to write, so only a null element counts as failure.
    return element != nullptr;
}

bool DiscChapter::ReadFromXml(XmlNode* element) {
    return element != nullptr;
}

}  // namespace fw
