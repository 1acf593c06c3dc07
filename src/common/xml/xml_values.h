#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/object/guid.h"
#include "platform/object/types.h"
#include "platform/object/variant.h"

// The text forms of the values the program stores in XML. They never depend on the process's
// locale: the decimal sign is always a point.
namespace fw {

namespace xmltext {

std::string FromInt(int value);        // "%d"
std::string FromHex(DWORD value);      // "%#8x": 255 gives "    0xff", 0 gives "       0"
std::string FromDouble(double value);  // "%f": 0.1 gives "0.100000"
std::string FromBool(bool value);      // "true" or "false"
std::string FromGuid(const GUID& value);

int ToInt(std::string_view text);        // the leading decimal integer; 0 when there is none
std::optional<DWORD> ToHex(std::string_view text);
double ToDouble(std::string_view text);  // the leading decimal number; 0 when there is none
bool ToBool(std::string_view text);      // "true" or "1" in any letter case
std::optional<GUID> ToGuid(std::string_view text);

}  // namespace xmltext

// A variant of one of the twelve stored types as an XML Schema type name and the value's text;
// false, both untouched, for any other type.
bool VariantToXmlText(const VARIANT& value, std::string& type_name, std::string& text);
// The variant type for a schema type name (case matters); VT_BSTR for any other name.
VARTYPE XmlTypeNameToVarType(std::string_view type_name);

// A byte string as two upper-case digits per byte, the low four bits first.
std::string HexEncodeBytes(const uint8_t* bytes, size_t count);
// Decodes into at most `capacity` bytes and returns how many were stored; characters that are
// not hexadecimal digits read as 0.
size_t HexDecodeBytes(std::string_view text, uint8_t* buffer, size_t capacity);

}  // namespace fw
