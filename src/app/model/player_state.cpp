/*
 * Records the player's current playee and position and puts them back later, by way of the global
 * view state. Capture asks the view state for the record and Restore hands it back between a
 * freeze and a refresh. The record can also travel through a binary archive or as an XML child
 * element, and each reader must match its writer.
 */
#include "app/model/player_state.h"

#include <string>

#include "app/model/view_state.h"
#include "common/xml/xml_document.h"
#include "common/xml/xml_node.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"

namespace fw {

PlayerState PlayerState::Capture() {
    return GetViewState().CapturePlayerState();
}

void PlayerState::Restore() const {
    if (id == 0) return;
    ViewState& view = GetViewState();
    view.FreezePlayer();
    view.RestorePlayerState(*this);
    view.RefreshPlayer();
}

void PlayerState::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(id) << static_cast<LONG>(selected) << position << static_cast<LONG>(reload_time);
        return;
    }
    // The reads follow the storing order exactly. They go through LONG variables because the
    // archive transfers LONGs, while the fields are int32_t.
    LONG read_id = 0, read_selected = 0, read_reload = 0;
    ar >> read_id >> read_selected >> position >> read_reload;
    id = read_id;
    selected = read_selected;
    reload_time = read_reload;
}

bool PlayerState::SerializeToXml(XmlNode& parent) const {
    XmlDocument* document = parent.GetDocument();
    // A parent without a document gives a null element, which takes the same failure path as a
    // failed creation.
    RefPtr<XmlElement> element = document ? document->CreateElement("PlayerState", parent.Depth() + 1) : nullptr;
    if (!element || !element->GetDomNode()) {
        TracePrintf("PlayerState::SerializeToXml - Cannot create element\n");
        return false;
    }
    element->SetAttribute("Id", static_cast<int>(id));
    element->SetAttribute("Position", position.FormatLong());
    element->SetAttribute("ReloadTime", static_cast<int>(reload_time));
    element->SetAttribute("Selected", static_cast<int>(selected));
    return parent.AppendChild(element.Get());
}

bool PlayerState::ReadFromXml(const XmlNode& parent) {
    RefPtr<XmlElement> element;
    if (!parent.FindChildElement("PlayerState", element) || !element) return false;
    // Attributes go into locals first, so a missing one returns false with this object unchanged.
    int read_id = 0, read_reload = 0, read_selected = 0;
    std::string text;
    if (!element->GetAttribute("Id", read_id) || !element->GetAttribute("Position", text) ||
        !element->GetAttribute("ReloadTime", read_reload) || !element->GetAttribute("Selected", read_selected))
        return false;
    id = read_id;
    position = Timecode(text.c_str());
    reload_time = read_reload;
    selected = read_selected;
    return true;
}

}  // namespace fw
