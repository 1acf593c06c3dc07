#pragma once

// The archive form of automation values: WORD type, then the value by type: one byte for VT_UI1
// and VT_I1, a WORD for VT_BOOL, VT_I2 and VT_UI2, VT_I4/VT_UI4/VT_INT/VT_UINT/VT_ERROR a DWORD,
// VT_I8/VT_UI8/VT_CY 8 bytes, VT_R4 a float, VT_R8/VT_DATE a double, VT_BSTR a DWORD byte length
// and the UTF-16 bytes; VT_EMPTY and VT_NULL nothing. Other types cannot be stored: storing one
// throws CArchiveException (genericException), and loading one throws badSchema.

#include "platform/archive/archive.h"
#include "platform/object/variant.h"

CArchive& operator<<(CArchive& ar, const VARIANT& value);
CArchive& operator>>(CArchive& ar, COleVariant& value);
