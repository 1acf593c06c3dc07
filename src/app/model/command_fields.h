#pragma once

// Reading and writing a command's own fields: in the archive that the undo log and the document
// keep, and as the attributes of its XML state.

#include <cstdint>
#include <string>

#include "app/foundation/timecode.h"
#include "common/xml/xml_node.h"
#include "platform/object/gdi_types.h"
#include "platform/archive/archive.h"

namespace fw {

// A 32-bit value, stored as a LONG.
inline void SerializeLong(CArchive& ar, int32_t& value) {
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(value);
    } else {
        LONG read = 0;
        ar >> read;
        value = read;
    }
}

inline void SerializeTime(CArchive& ar, Timecode& time) {
    if (ar.IsStoring())
        ar << time;
    else
        ar >> time;
}

inline void SerializeText(CArchive& ar, std::string& text) {
    if (ar.IsStoring())
        ar << text;
    else
        ar >> text;
}

// A rectangle as four LONGs: left, top, right, bottom; then the flags.
inline void SerializeRectAndFlags(CArchive& ar, RECT& rect, int32_t& flags) {
    LONG* sides[] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
    for (LONG* side : sides) {
        if (ar.IsStoring())
            ar << *side;
        else
            ar >> *side;
    }
    SerializeLong(ar, flags);
}

// A time attribute; false when it is missing or empty.
inline bool ReadTime(const XmlElement& element, const char* name, Timecode& time) {
    std::string text;
    if (!element.GetAttribute(name, text) || text.empty()) return false;
    time = Timecode(text.c_str());
    return true;
}

// The "Rect" child and the "Flags2" attribute of a rubber-band selection.
inline bool AppendRectState(XmlElement& element, const RECT& rect, int32_t flags) {
    if (!element.AppendChild("Rect", rect, nullptr, true)) return false;
    element.SetAttribute("Flags2", static_cast<int>(flags));
    return true;
}

// Both or neither are read.
inline bool ReadRectState(const XmlElement& element, RECT& rect, int32_t& flags) {
    RECT read{};
    int read_flags = 0;
    if (!element.GetChildRect("Rect", read) || !element.GetAttribute("Flags2", read_flags)) return false;
    rect = read;
    flags = read_flags;
    return true;
}

// The "KeyStroke" and "Shift" attributes of a selection made with the keyboard.
inline void AppendKeyStroke(XmlElement& element, int32_t key, int32_t shift) {
    element.SetAttribute("KeyStroke", static_cast<int>(key));
    element.SetAttribute("Shift", static_cast<int>(shift));
}

// Both or neither are read.
inline bool ReadKeyStroke(const XmlElement& element, int32_t& key, int32_t& shift) {
    int read_key = 0, read_shift = 0;
    if (!element.GetAttribute("KeyStroke", read_key) || !element.GetAttribute("Shift", read_shift)) return false;
    key = read_key;
    shift = read_shift;
    return true;
}

}  // namespace fw
