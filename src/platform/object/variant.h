#pragma once

// Automation values: BSTR strings and the tagged VARIANT with conversion, comparison and arithmetic.
//
// A BSTR points at UTF-16 text preceded by its byte length (a 32-bit word) and followed by a
// terminator; a null BSTR is the empty string. The twelve value types that the program stores are
// VT_BOOL, VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_I8, VT_UI8, VT_R4, VT_R8 and VT_BSTR;
// VT_EMPTY, VT_NULL, VT_ERROR, VT_INT, VT_UINT, VT_CY, VT_DATE, VT_UNKNOWN and VT_DISPATCH are
// held and copied too.

#include <string>
#include <string_view>

#include "platform/object/unknown.h"
#include "platform/object/utf.h"

using BSTR = OLECHAR*;
using VARTYPE = unsigned short;
using VARIANT_BOOL = short;
using DATE = double;  // days since 30 December 1899, fraction is the time of day
using LCID = DWORD;
using DISPID = LONG;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Currency: a fixed-point value, ten-thousandths.
struct CY {
    LONGLONG int64;
};

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct IDispatch;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        void* byref;
    };
};
static_assert(sizeof(VARIANT) == 16);
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;

// BSTR handling. Allocation failure gives null.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);    // `length` characters; text may be null
BSTR SysAllocStringByteLen(const char* bytes, UINT length);  // `length` bytes; text may be null
INT SysReAllocString(BSTR* target, const OLECHAR* text);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);      // characters, without the terminator
UINT SysStringByteLen(BSTR text);  // bytes, without the terminator

// Conversion flags.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;
inline constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_INVARIANT = 0x007F;

// Automation dates and calendar times. Years 100 to 9999; a field out of its range (month 13,
// 30 February, hour 24) gives FALSE. Milliseconds are ignored going in and 0 coming out; the time
// of day is rounded to the second.
INT SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* date);
INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* time);

void VariantInit(VARIANT* value);
// Frees what the value owns (string, interface reference) and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* value);
// `target` is cleared first; strings are duplicated and interfaces gain a reference.
HRESULT VariantCopy(VARIANT* target, const VARIANT* source);
// Converts `source` into type `type` in `target` (which may be `source` itself). Numbers convert
// with rounding half to even and DISP_E_OVERFLOW out of range; text is parsed and written in the
// C locale (numbers as "%g"-like shortest text, booleans "True"/"False" with VARIANT_ALPHABOOL,
// else "-1"/"0"); VT_EMPTY becomes 0 or ""; VT_NULL converts to nothing (DISP_E_TYPEMISMATCH).
HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, USHORT flags, VARTYPE type);
HRESULT VariantChangeTypeEx(VARIANT* target, const VARIANT* source, LCID locale, USHORT flags, VARTYPE type);

// Comparison results.
inline constexpr HRESULT VARCMP_LT = 0;
inline constexpr HRESULT VARCMP_EQ = 1;
inline constexpr HRESULT VARCMP_GT = 2;
inline constexpr HRESULT VARCMP_NULL = 3;
inline constexpr ULONG NORM_IGNORECASE = 0x1;

// Numbers compare by value across types; strings by code unit (NORM_IGNORECASE folds ASCII case);
// a number against a string compares the number as less. VT_NULL on either side gives VARCMP_NULL.
HRESULT VarCmp(const VARIANT* left, const VARIANT* right, LCID locale, ULONG flags);

// Arithmetic in the wider of the two operand types (integers widen to VT_I4, then VT_I8 on
// overflow; any float operand gives VT_R8, except VT_R4 with an integer or VT_R4, which stays VT_R4).
// Strings are converted to VT_R8 first, except that VarAdd of two strings concatenates. VarDiv
// always gives VT_R8 (VT_R4 for two VT_R4), and DISP_E_DIVBYZERO for a zero divisor.
HRESULT VarAdd(const VARIANT* left, const VARIANT* right, VARIANT* result);
HRESULT VarSub(const VARIANT* left, const VARIANT* right, VARIANT* result);
HRESULT VarMul(const VARIANT* left, const VARIANT* right, VARIANT* result);
HRESULT VarDiv(const VARIANT* left, const VARIANT* right, VARIANT* result);
HRESULT VarNeg(const VARIANT* value, VARIANT* result);

// An owning VARIANT: cleared on destruction, deep-copied on copy, compared by value and type.
class COleVariant : public VARIANT {
public:
    COleVariant() { VariantInit(this); }
    COleVariant(const VARIANT& other);
    COleVariant(const COleVariant& other);
    COleVariant(COleVariant&& other) noexcept;
    explicit COleVariant(bool value);
    COleVariant(BYTE value);
    COleVariant(SHORT value, VARTYPE type = VT_I2);  // VT_I2 or VT_BOOL
    COleVariant(LONG value, VARTYPE type = VT_I4);   // VT_I4 or VT_ERROR or VT_BOOL
    COleVariant(LONGLONG value);
    COleVariant(ULONGLONG value);
    COleVariant(float value);
    COleVariant(double value, VARTYPE type = VT_R8);  // VT_R8 or VT_DATE
    COleVariant(const char* text);                    // UTF-8 text to VT_BSTR
    COleVariant(std::string_view text);
    COleVariant(std::u16string_view text);
    ~COleVariant() { VariantClear(this); }

    COleVariant& operator=(const VARIANT& other);
    COleVariant& operator=(const COleVariant& other);
    COleVariant& operator=(COleVariant&& other) noexcept;

    // Same type and same value (strings by content; interfaces by pointer).
    bool operator==(const VARIANT& other) const;
    bool operator==(const COleVariant& other) const { return *this == static_cast<const VARIANT&>(other); }

    void Clear() { VariantClear(this); }
    // Converts in place; throws fw::VariantError with the result code when the conversion fails.
    void ChangeType(VARTYPE type, const VARIANT* source = nullptr);
    // Takes over `source`'s content, leaving it VT_EMPTY.
    void Attach(VARIANT& source);
    VARIANT Detach();
};

namespace fw {

struct VariantError : std::exception {
    explicit VariantError(HRESULT code) : hr(code) {}
    const char* what() const noexcept override { return "variant conversion failed"; }
    HRESULT hr;
};

// The UTF-8 text of a BSTR, and a new BSTR of UTF-8 text.
std::string BstrToUtf8(BSTR text);
BSTR Utf8ToBstr(std::string_view text);

}  // namespace fw
