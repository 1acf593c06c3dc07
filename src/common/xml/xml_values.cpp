/*
 * Turns program values into the text stored in XML and back, for the node writers and readers.
 * Scalar conversions work on text alone, and the numeric readers share one "C" locale object so
 * that a point is the decimal sign under any process locale. Variants go through a name table
 * searched by type on writing and by name on reading. Byte strings have a nibble-swapped
 * hexadecimal form whose encoder and decoder must agree on digit order. Rectangles become a child
 * element with four attributes.
 */
#include "common/xml/xml_values.h"

#include <locale.h>

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "common/xml/xml_node.h"
#include "platform/ui/win_types.h"

namespace fw {
namespace xmltext {
namespace {

// Numbers are read as the C library reads them in the "C" locale, whatever locale the process has.
locale_t CLocale() {
    // Made on the first call and kept for the life of the process, since it is never freed; C++
    // makes the initialisation of a local static thread-safe.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

}  // namespace

std::string FromInt(int value) { return std::to_string(value); }

std::string FromHex(DWORD value) {
    // The longest result, "0xffffffff", takes ten characters and a terminator; the width of 8 is
    // only a minimum.
    char text[16];
    std::snprintf(text, sizeof text, "%#8x", unsigned(value));  // integers do not depend on the locale
    return text;
}

std::string FromDouble(double value) {
    // Fixed notation with six decimals, like "%f" in the C locale, exactly rounded.
    char text[400];
    // The largest double has 309 digits before the point, so with sign, point and six decimals the
    // result always fits and the error code needs no test.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

std::string FromBool(bool value) { return value ? "true" : "false"; }

std::string FromGuid(const GUID& value) { return GuidToString(value); }

int ToInt(std::string_view text) {
    // A string_view need not end in a null character, which strtol_l relies on to stop.
    const std::string copy(text);
    // The cast keeps the low 32 bits: where long has 64 bits, "4294967295" reads as -1.
    return int(int32_t(strtol_l(copy.c_str(), nullptr, 10, CLocale())));
}

// Reads back what FromHex writes: for "    0xff" it skips four spaces and the prefix, then gathers
// 15 and 255. Reading stops at the first character that is not a digit, and whatever follows is
// ignored.
std::optional<DWORD> ToHex(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    if (text.substr(at, 2) == "0x" || text.substr(at, 2) == "0X") {
        // The prefix counts only when a digit follows; "0x" alone is the digit 0.
        if (at + 2 < text.size() && digit(text[at + 2]) >= 0) at += 2;
    }
    uint32_t value = 0;
    // Tells a real zero from text without digits, which gives nullopt.
    bool any = false;
    for (; at < text.size() && digit(text[at]) >= 0; ++at) {
        // Beyond eight digits the earliest ones are shifted out, so "123456789" gives 0x23456789.
        value = value << 4 | uint32_t(digit(text[at]));
        any = true;
    }
    if (!any) return std::nullopt;
    return value;
}

double ToDouble(std::string_view text) {
    const std::string copy(text);
    return strtod_l(copy.c_str(), nullptr, CLocale());
}

bool ToBool(std::string_view text) {
    std::string lower(text);
    // Changes ASCII letters only, independent of the locale. Spaces are not trimmed, so " true"
    // reads as false.
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    return lower == "true" || lower == "1";
}

std::optional<GUID> ToGuid(std::string_view text) { return ParseGuid(text); }

}  // namespace xmltext

namespace {

// A type added to the switch in VariantToXmlText needs a row in this table too; without one the
// function would return true and leave the caller's old type_name in place.
struct TypeName {
    const char* name;
    VARTYPE type;
};

// The XML Schema built-in type names of the stored variant types.
constexpr TypeName kTypeNames[] = {
    {"boolean", VT_BOOL}, {"byte", VT_I1},          {"unsignedByte", VT_UI1}, {"short", VT_I2},
    {"unsignedShort", VT_UI2}, {"int", VT_I4},      {"unsignedInt", VT_UI4},  {"long", VT_I8},
    {"unsignedLong", VT_UI8}, {"float", VT_R4},     {"double", VT_R8},        {"string", VT_BSTR},
};

}  // namespace

bool VariantToXmlText(const VARIANT& value, std::string& type_name, std::string& text) {
    std::string result;
    switch (value.vt) {
        case VT_BOOL: result = value.boolVal != 0 ? "true" : "false"; break;
        // Plain char is unsigned on some platforms; the cast makes the byte 0xFF read as -1 on all
        // of them.
        case VT_I1: result = std::to_string(int(int8_t(value.cVal))); break;
        case VT_UI1: result = std::to_string(unsigned(value.bVal)); break;
        case VT_I2: result = std::to_string(int(value.iVal)); break;
        case VT_UI2: result = std::to_string(unsigned(value.uiVal)); break;
        case VT_I4: result = std::to_string(int32_t(value.lVal)); break;
        case VT_UI4: result = std::to_string(uint32_t(value.ulVal)); break;
        case VT_I8: result = std::to_string(int64_t(value.llVal)); break;
        case VT_UI8: result = std::to_string(uint64_t(value.ullVal)); break;
        case VT_R4: result = xmltext::FromDouble(double(value.fltVal)); break;
        case VT_R8: result = xmltext::FromDouble(value.dblVal); break;
        case VT_BSTR: result = BstrToUtf8(value.bstrVal); break;
        default: return false;
    }
    for (const auto& entry : kTypeNames) {
        if (entry.type == value.vt) type_name = entry.name;
    }
    text = std::move(result);
    return true;
}

VARTYPE XmlTypeNameToVarType(std::string_view type_name) {
    for (const auto& entry : kTypeNames) {
        if (type_name == entry.name) return entry.type;
    }
    return VT_BSTR;
}

std::string HexEncodeBytes(const uint8_t* bytes, size_t count) {
    const auto digit = [](unsigned v) { return char(v < 10 ? '0' + v : 'A' + v - 10); };
    std::string text;
    text.reserve(2 * count + 1);
    for (size_t i = 0; i < count; ++i) {
        // Low half first: the byte 0x1F becomes "F1", not "1F".
        text += digit(bytes[i] & 0x0F);
        text += digit(bytes[i] >> 4);
    }
    return text;
}

size_t HexDecodeBytes(std::string_view text, uint8_t* buffer, size_t capacity) {
    const auto value = [](char c) -> unsigned {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 0;
    };
    size_t i = 0, j = 0;
    while (j < capacity && i < text.size()) {
        unsigned byte = value(text[i]);
        // A last digit without a partner fills the low four bits, so "F1A" decodes to 0x1F, 0x0A.
        if (i + 1 < text.size()) {
            byte |= value(text[i + 1]) << 4;
            i += 2;
        } else {
            i += 1;
        }
        buffer[j++] = uint8_t(byte);
    }
    return j;
}

// The composite forms, which need the rectangle of the window layer.

bool XmlNode::AppendChild(const std::string& name, const RECT& rect, RefPtr<XmlElement>* out, bool indent) {
    const unsigned child_depth = indent ? _depth + 1 : 0;
    _xmlNode* element = nullptr;
    if (!AppendChildValue(name, nullptr, nullptr, indent, &element)) return false;
    // A scoped wrapper used just to write the attributes; being uncounted it can't be handed out,
    // so the caller gets a separate heap wrapper of the same element.
    XmlElement box(_document, element, child_depth);
    box.SetAttribute("Left", int(rect.left));
    box.SetAttribute("Top", int(rect.top));
    box.SetAttribute("Right", int(rect.right));
    box.SetAttribute("Bottom", int(rect.bottom));
    if (out) *out = new XmlElement(_document, element, child_depth);
    return true;
}

bool XmlNode::GetChildRect(const std::string& name, RECT& rect) const {
    RefPtr<XmlElement> box;
    if (!FindChildElement(name, box)) return false;
    // Read into locals first, so that rect stays untouched when an attribute is missing.
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!box->GetAttribute("Left", left) || !box->GetAttribute("Top", top) || !box->GetAttribute("Right", right) ||
        !box->GetAttribute("Bottom", bottom))
        return false;
    rect.left = left;
    rect.top = top;
    rect.right = right;
    rect.bottom = bottom;
    return true;
}

}  // namespace fw
