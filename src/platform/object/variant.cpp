/*
 * Implements tagged VARIANT values and their counted strings: allocation, lifetime, conversion,
 * comparison and arithmetic. Numeric conversion has two stages: ToNumber turns a value into a
 * Number, and NumberToVariant range-checks that into the requested type; text is produced by
 * ToText. VarCmp and Arithmetic share the Number stage. Results are built in a local variant and
 * stored last, so a failed conversion or calculation leaves the target alone. Targets must be
 * initialised beforehand, because VariantClear releases what they hold. COleVariant wraps these
 * functions as an owning class that throws instead of returning codes.
 */
#include "platform/object/variant.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/object/dispatch.h"

// ---- BSTR ---------------------------------------------------------------------------------------

namespace {

// The byte count sits directly in front of the text. AllocateBstr, SysFreeString and
// SysStringByteLen all step over it by this amount.
constexpr std::size_t kBstrHeader = sizeof(DWORD);

// A block of `bytes` bytes of text plus header and a two-byte terminator (three for odd lengths,
// so that the terminator is a whole character either way).
BSTR AllocateBstr(UINT bytes) {
    const std::size_t total = kBstrHeader + std::size_t{bytes} + 3;
    auto* block = static_cast<BYTE*>(std::malloc(total));
    if (!block)
        return nullptr;
    const DWORD length = bytes;
    std::memcpy(block, &length, sizeof length);
    std::memset(block + kBstrHeader + bytes, 0, 3);
    return reinterpret_cast<BSTR>(block + kBstrHeader);
}

}  // namespace

// Copies exactly length characters, embedded zeros included; a null text gives a zero-filled
// string. The limit keeps the doubled byte count inside UINT, and a longer request returns null
// like a failed allocation.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    if (length > 0x7FFFFFFF / sizeof(OLECHAR))
        return nullptr;
    BSTR out = AllocateBstr(length * static_cast<UINT>(sizeof(OLECHAR)));
    if (out && text)
        std::memcpy(out, text, length * sizeof(OLECHAR));
    else if (out)
        std::memset(out, 0, length * sizeof(OLECHAR));
    return out;
}

// Measures up to the first zero character. Null stays null, while empty text gets a real block of
// length 0.
BSTR SysAllocString(const OLECHAR* text) {
    if (!text)
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(std::char_traits<char16_t>::length(text)));
}

// The length is in bytes and may be odd, which lets VariantCopy duplicate any BSTR exactly.
BSTR SysAllocStringByteLen(const char* bytes, UINT length) {
    if (length > 0x7FFFFFF0)
        return nullptr;
    BSTR out = AllocateBstr(length);
    if (out && bytes)
        std::memcpy(out, bytes, length);
    else if (out)
        std::memset(out, 0, length);
    return out;
}

INT SysReAllocString(BSTR* target, const OLECHAR* text) {
    if (!target)
        return FALSE;
    // Copied before the old string is freed, so text may point into *target and a failed
    // allocation leaves *target as it was.
    BSTR copy = SysAllocString(text);
    if (text && !copy)
        return FALSE;
    SysFreeString(*target);
    *target = copy;
    return TRUE;
}

void SysFreeString(BSTR text) {
    if (text)
        std::free(reinterpret_cast<BYTE*>(text) - kBstrHeader);
}

UINT SysStringByteLen(BSTR text) {
    if (!text)
        return 0;
    DWORD length;
    std::memcpy(&length, reinterpret_cast<BYTE*>(text) - kBstrHeader, sizeof length);
    return length;
}

// The division drops an odd last byte: five bytes count as two characters.
UINT SysStringLen(BSTR text) {
    return SysStringByteLen(text) / static_cast<UINT>(sizeof(OLECHAR));
}

namespace fw {

std::string BstrToUtf8(BSTR text) {
    return text ? Utf16ToUtf8(std::u16string_view(text, SysStringLen(text))) : std::string();
}

// Empty text gives an allocated string of length 0, so callers can take null as a failure.
BSTR Utf8ToBstr(std::string_view text) {
    const std::u16string wide = Utf8ToUtf16(text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

}  // namespace fw

// ---- Numbers inside a variant -------------------------------------------------------------------

namespace {

// A variant's value as a number: integral (signed or unsigned) or real.
struct Number {
    // Names the one meaningful member of s, u and r. Integers stay apart from doubles, which
    // cannot hold every 64-bit value: 9007199254740993 would become 9007199254740992.
    enum Kind { kSigned, kUnsigned, kReal } kind = kSigned;
    LONGLONG s = 0;
    ULONGLONG u = 0;
    double r = 0;

    static Number Signed(LONGLONG v) { return {kSigned, v, 0, 0}; }
    static Number Unsigned(ULONGLONG v) { return {kUnsigned, 0, v, 0}; }
    static Number Real(double v) { return {kReal, 0, 0, v}; }

    double AsReal() const {
        switch (kind) {
            case kSigned:
                return static_cast<double>(s);
            case kUnsigned:
                return static_cast<double>(u);
            case kReal:
                return r;
        }
        return 0;
    }
    long double AsLongDouble() const {
        switch (kind) {
            case kSigned:
                return static_cast<long double>(s);
            case kUnsigned:
                return static_cast<long double>(u);
            case kReal:
                return static_cast<long double>(r);
        }
        return 0;
    }
    bool IsZero() const { return kind == kReal ? r == 0 : (kind == kSigned ? s == 0 : u == 0); }
};

bool IsIntegerType(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
            return true;
        default:
            return false;
    }
}

// The types ToNumber converts without fail. VT_EMPTY counts as 0; VT_BSTR is absent because its
// text may not parse.
bool IsNumericType(VARTYPE vt) {
    return IsIntegerType(vt) || vt == VT_R4 || vt == VT_R8 || vt == VT_BOOL || vt == VT_EMPTY ||
           vt == VT_CY || vt == VT_DATE;
}

std::u16string_view BstrView(BSTR text) {
    return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

std::string Narrow(std::u16string_view text) {
    return fw::Utf16ToUtf8(text);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Text to a number in the C locale: optional blanks, sign, decimal or real form, blanks.
HRESULT ParseNumber(BSTR text, Number* out, bool accept_bool_words) {
    std::string s = Narrow(BstrView(text));
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return DISP_E_TYPEMISMATCH;
    const auto last = s.find_last_not_of(" \t");
    s = s.substr(first, last - first + 1);
    // True becomes -1, the same number ToNumber gives a true VT_BOOL.
    if (accept_bool_words) {
        if (EqualsIgnoringAsciiCase(s, "true") || EqualsIgnoringAsciiCase(s, "#TRUE#")) {
            *out = Number::Signed(-1);
            return S_OK;
        }
        if (EqualsIgnoringAsciiCase(s, "false") || EqualsIgnoringAsciiCase(s, "#FALSE#")) {
            *out = Number::Signed(0);
            return S_OK;
        }
    }
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    // A point or exponent skips the integer path, so "1.0" becomes a real while "10" stays exact.
    const bool integral =
        s.find_first_of(".eE") == std::string::npos && s.find_first_of("xXpP") == std::string::npos;
    if (integral) {
        const long long value = std::strtoll(begin, &end, 10);
        // Comparing with the full size rejects trailing letters and also an embedded zero
        // character, at which the parser stops.
        if (end == begin + s.size() && errno == 0) {
            *out = Number::Signed(value);
            return S_OK;
        }
        errno = 0;
        // Text above the signed range is tried as unsigned: 9223372036854775808 fits,
        // 18446744073709551616 falls through to strtod. Negative text skips this, because strtoull
        // accepts a minus sign and wraps the value.
        if (s[0] != '-') {
            const unsigned long long uvalue = std::strtoull(begin, &end, 10);
            if (end == begin + s.size() && errno == 0) {
                *out = Number::Unsigned(uvalue);
                return S_OK;
            }
        }
        errno = 0;
    }
    if (s.find_first_of("xXpPnN") != std::string::npos)
        return DISP_E_TYPEMISMATCH;  // no hex, inf or nan
    const double value = std::strtod(begin, &end);
    if (end != begin + s.size())
        return DISP_E_TYPEMISMATCH;
    // Underflow may set ERANGE too, so only an infinite result counts as overflow; a tiny value is
    // kept.
    if (errno == ERANGE && std::isinf(value))
        return DISP_E_OVERFLOW;
    *out = Number::Real(value);
    return S_OK;
}

// Integers up to 32 bits fit kSigned even when unsigned, so kUnsigned comes only from VT_UI8 or
// from text above the signed range. By-reference and array tags match no case and end as a type
// mismatch.
HRESULT ToNumber(const VARIANT& v, Number* out) {
    switch (v.vt) {
        case VT_EMPTY:
            *out = Number::Signed(0);
            return S_OK;
        case VT_I1:
            *out = Number::Signed(v.cVal);
            return S_OK;
        case VT_UI1:
            *out = Number::Signed(v.bVal);
            return S_OK;
        case VT_I2:
            *out = Number::Signed(v.iVal);
            return S_OK;
        case VT_UI2:
            *out = Number::Signed(v.uiVal);
            return S_OK;
        case VT_I4:
            *out = Number::Signed(v.lVal);
            return S_OK;
        case VT_INT:
            *out = Number::Signed(v.intVal);
            return S_OK;
        case VT_UI4:
            *out = Number::Signed(v.ulVal);
            return S_OK;
        case VT_UINT:
            *out = Number::Signed(v.uintVal);
            return S_OK;
        case VT_I8:
            *out = Number::Signed(v.llVal);
            return S_OK;
        case VT_UI8:
            *out = Number::Unsigned(v.ullVal);
            return S_OK;
        case VT_BOOL:
            *out = Number::Signed(v.boolVal ? -1 : 0);
            return S_OK;
        case VT_R4:
            *out = Number::Real(v.fltVal);
            return S_OK;
        case VT_R8:
            *out = Number::Real(v.dblVal);
            return S_OK;
        case VT_DATE:
            *out = Number::Real(v.date);
            return S_OK;
        case VT_CY:
            *out = Number::Real(static_cast<double>(v.cyVal.int64) / 10000.0);
            return S_OK;
        case VT_BSTR:
            return ParseNumber(v.bstrVal, out, true);
        case VT_NULL:
            return DISP_E_TYPEMISMATCH;
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

// Rounds half to even, as automation conversions do.
double RoundHalfEven(double value) {
    // Depends on the default rounding mode, in which 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(value);
}

// An integral value within [lo, hi], or DISP_E_OVERFLOW.
HRESULT ToInteger(const Number& n, long double lo, long double hi, LONGLONG* out_signed,
                  ULONGLONG* out_unsigned) {
    // Rounding comes before the range test: for VT_I1, 127.4 is accepted as 127 while 127.5 rounds
    // to 128 and overflows. For an unsigned target -0.5 becomes negative zero and passes as 0.
    if (n.kind == Number::kReal) {
        // NaN fails every comparison, so the range test would let it through to a cast with no
        // defined result.
        if (std::isnan(n.r))
            return DISP_E_OVERFLOW;
        const long double rounded = RoundHalfEven(n.r);
        if (rounded < lo || rounded > hi)
            return DISP_E_OVERFLOW;
        if (rounded < 0)
            *out_signed = static_cast<LONGLONG>(rounded), *out_unsigned = 0;
        else
            *out_unsigned = static_cast<ULONGLONG>(rounded),
            *out_signed = static_cast<LONGLONG>(*out_unsigned);
        return S_OK;
    }
    const long double value = n.AsLongDouble();
    if (value < lo || value > hi)
        return DISP_E_OVERFLOW;
    // Both outputs get the same bits, and the caller reads the one that suits its target type.
    if (n.kind == Number::kSigned)
        *out_signed = n.s, *out_unsigned = static_cast<ULONGLONG>(n.s);
    else
        *out_unsigned = n.u, *out_signed = static_cast<LONGLONG>(n.u);
    return S_OK;
}

// %G drops trailing zeros and uses an exponent for large values: with 15 digits, 1e20 prints as
// 1E+20.
std::string FormatReal(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*G", digits, value);
    return text;
}

// Calendar arithmetic for automation dates (day 0 is 30 December 1899).
constexpr double kMinDate = -657434.0;  // 1 January 100
constexpr double kMaxDate = 2958465.0;  // 31 December 9999

// Turns days since 1 January 1970 into a calendar date. Adding 719468 starts the count at 1 March
// of year 0, so a leap day ends its year and eras of 400 years, 146097 days, repeat exactly. Day 0
// gives era 4, yoe 369, doy 306 and mp 10, hence 1 January, and the last step moves the year from
// 1969 to 1970.
void CivilFromDays(long long z, int* year, unsigned* month, unsigned* day) {
    z += 719468;
    // Integer division truncates towards zero, so negative counts are shifted first; doe then
    // stays within 0 to 146096.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *day = doy - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int>(y + (*month <= 2));
}

// The inverse of CivilFromDays; January and February count as months 10 and 11 of the year before.
// 30 December 1899 gives yoe 299, doy 304 and doe 109511, hence -25569.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// month indexes the table and must be 1 to 12. February has 28 days in 1900 and 29 in 2000.
unsigned DaysInMonth(int year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// "M/D/YYYY", "h:mm:ss AM" or both; the date alone at midnight, the time alone on day 0.
std::string FormatDate(DATE date) {
    // Negative dates count whole days backwards but the fraction forwards.
    double whole = std::trunc(date);
    // -1.25 splits into -1 and 0.25, which is 29 December 1899 at 6:00 AM.
    double fraction = std::fabs(date - whole);
    long long seconds = std::llround(fraction * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += date < 0 ? -1 : 1;
    }
    // 1899-12-30 is 25569 days before 1970-01-01.
    const long long days = static_cast<long long>(whole) - 25569;
    int year;
    unsigned month, day;
    CivilFromDays(days, &year, &month, &day);
    char date_text[32];
    std::snprintf(date_text, sizeof date_text, "%u/%u/%d", month, day, year);
    const int hour = static_cast<int>(seconds / 3600);
    char time_text[32];
    std::snprintf(time_text, sizeof time_text, "%d:%02d:%02d %s", hour % 12 == 0 ? 12 : hour % 12,
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                  hour < 12 ? "AM" : "PM");
    // 0.5 gives "12:00:00 PM" without a date. Day 0 at midnight goes on to the next test and
    // prints as 12/30/1899.
    if (whole == 0 && seconds != 0)
        return time_text;
    if (seconds == 0)
        return date_text;
    return std::string(date_text) + " " + time_text;
}

std::string FormatCurrency(LONGLONG value) {
    const bool negative = value < 0;
    // Unsigned negation is defined even for the smallest LONGLONG, whose magnitude has no signed
    // form.
    const ULONGLONG magnitude = negative ? 0 - static_cast<ULONGLONG>(value) : static_cast<ULONGLONG>(value);
    std::string text = std::to_string(magnitude / 10000);
    ULONGLONG fraction = magnitude % 10000;
    // -12500 gives 1, then .2500 trimmed to .25, hence -1.25. Padding keeps leading zeros, so 5
    // gives 0.0005. A non-zero fraction ensures that the trimming stops at a digit.
    if (fraction) {
        char digits[8];
        std::snprintf(digits, sizeof digits, ".%04llu", static_cast<unsigned long long>(fraction));
        std::string f = digits;
        while (f.back() == '0')
            f.pop_back();
        text += f;
    }
    return negative ? "-" + text : text;
}

HRESULT ToText(const VARIANT& v, USHORT flags, std::string* out) {
    switch (v.vt) {
        case VT_EMPTY:
            out->clear();
            return S_OK;
        case VT_BSTR:
            *out = Narrow(BstrView(v.bstrVal));
            return S_OK;
        case VT_BOOL:
            *out = (flags & VARIANT_ALPHABOOL) ? (v.boolVal ? "True" : "False") : (v.boolVal ? "-1" : "0");
            return S_OK;
        case VT_R4:
            *out = FormatReal(v.fltVal, 7);
            return S_OK;
        case VT_R8:
            *out = FormatReal(v.dblVal, 15);
            return S_OK;
        case VT_DATE:
            // The negated test refuses NaN as well. The exclusive bound one day after kMaxDate
            // admits the times of day on 31 December 9999.
            if (!(v.date >= kMinDate && v.date < kMaxDate + 1))
                return DISP_E_OVERFLOW;
            *out = FormatDate(v.date);
            return S_OK;
        case VT_CY:
            *out = FormatCurrency(v.cyVal.int64);
            return S_OK;
        // Handled apart because ToNumber puts this type in u, whereas the default branch prints s.
        case VT_UI8:
            *out = std::to_string(v.ullVal);
            return S_OK;
        default: {
            if (!IsIntegerType(v.vt))
                return DISP_E_TYPEMISMATCH;
            Number n;
            const HRESULT hr = ToNumber(v, &n);
            if (FAILED(hr))
                return hr;
            *out = std::to_string(n.s);
            return S_OK;
        }
    }
}

// Writes out only on success, and overwrites it without releasing anything, so callers must pass a
// variant that owns nothing. The bounds given to ToInteger are the limits of each target type.
HRESULT NumberToVariant(const Number& n, VARTYPE type, VARIANT* out) {
    LONGLONG s = 0;
    ULONGLONG u = 0;
    HRESULT hr = S_OK;
    VARIANT result{};
    result.vt = type;
    switch (type) {
        case VT_I1:
            hr = ToInteger(n, -128, 127, &s, &u);
            result.cVal = static_cast<CHAR>(s);
            break;
        case VT_UI1:
            hr = ToInteger(n, 0, 255, &s, &u);
            result.bVal = static_cast<BYTE>(u);
            break;
        case VT_I2:
            hr = ToInteger(n, -32768, 32767, &s, &u);
            result.iVal = static_cast<SHORT>(s);
            break;
        case VT_UI2:
            hr = ToInteger(n, 0, 65535, &s, &u);
            result.uiVal = static_cast<USHORT>(u);
            break;
        case VT_I4:
        case VT_INT:
            hr = ToInteger(n, -2147483648.0L, 2147483647.0L, &s, &u);
            result.lVal = static_cast<LONG>(s);
            break;
        case VT_UI4:
        case VT_UINT:
            hr = ToInteger(n, 0, 4294967295.0L, &s, &u);
            result.ulVal = static_cast<ULONG>(u);
            break;
        case VT_I8:
            hr = ToInteger(n, -9223372036854775808.0L, 9223372036854775807.0L, &s, &u);
            result.llVal = s;
            break;
        case VT_UI8:
            hr = ToInteger(n, 0, 18446744073709551615.0L, &s, &u);
            result.ullVal = u;
            break;
        case VT_BOOL:
            result.boolVal = n.IsZero() ? VARIANT_FALSE : VARIANT_TRUE;
            break;
        case VT_R4: {
            const double value = n.AsReal();
            // Infinity and NaN pass into the float; only a finite value can overflow.
            if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
                return DISP_E_OVERFLOW;
            result.fltVal = static_cast<float>(value);
            break;
        }
        case VT_R8:
            result.dblVal = n.AsReal();
            break;
        case VT_DATE: {
            const double value = n.AsReal();
            if (!(value >= kMinDate && value < kMaxDate + 1))
                return DISP_E_OVERFLOW;
            result.date = value;
            break;
        }
        case VT_CY: {
            // Scaled before rounding, so 1.25 is stored as 12500 and digits past the fourth
            // decimal are rounded.
            const long double value = n.AsLongDouble() * 10000.0L;
            if (!(value >= -9223372036854775808.0L && value < 9223372036854775807.0L))
                return DISP_E_OVERFLOW;
            result.cyVal.int64 = static_cast<LONGLONG>(std::nearbyint(value));
            break;
        }
        // The bounds span signed and unsigned 32-bit numbers, so a code may come as a negative
        // VT_I4 or as a VT_UI4 with its top bit set; the cast keeps the low 32 bits.
        case VT_ERROR:
            hr = ToInteger(n, -2147483648.0L, 4294967295.0L, &s, &u);
            result.scode = static_cast<SCODE>(u);
            break;
        default:
            return DISP_E_BADVARTYPE;
    }
    if (FAILED(hr))
        return hr;
    *out = result;
    return S_OK;
}

// out may be raw storage, so it is initialised before anything else. On success it holds its own
// string or reference, independent of source; an equal type is simply copied.
HRESULT ChangeTypeInto(VARIANT* out, const VARIANT& source, USHORT flags, VARTYPE type) {
    VariantInit(out);
    if (source.vt & (VT_BYREF | VT_ARRAY))
        return DISP_E_BADVARTYPE;
    if (source.vt == type)
        return VariantCopy(out, &source);
    // An object converts through its value property unless the caller forbids it.
    if (source.vt == VT_DISPATCH && type != VT_UNKNOWN) {
        if ((flags & VARIANT_NOVALUEPROP) || !source.pdispVal)
            return DISP_E_TYPEMISMATCH;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT value;
        VariantInit(&value);
        HRESULT hr = source.pdispVal->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT,
                                             DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
        // The added flag stops after one level: a value property that yields another object is a
        // mismatch, not a chain to follow.
        if (SUCCEEDED(hr))
            hr = ChangeTypeInto(out, value, flags | VARIANT_NOVALUEPROP, type);
        // value owns what Invoke returned and is released on success and failure alike. Failures
        // on this path are all reported as a type mismatch.
        VariantClear(&value);
        return FAILED(hr) ? DISP_E_TYPEMISMATCH : hr;
    }
    switch (type) {
        case VT_EMPTY:
            return S_OK;
        case VT_NULL:
            if (source.vt != VT_EMPTY)
                return DISP_E_TYPEMISMATCH;
            out->vt = VT_NULL;
            return S_OK;
        case VT_BSTR: {
            std::string text;
            const HRESULT hr = ToText(source, flags, &text);
            if (FAILED(hr))
                return hr;
            out->bstrVal = fw::Utf8ToBstr(text);
            if (!out->bstrVal)
                return E_OUTOFMEMORY;
            out->vt = VT_BSTR;
            return S_OK;
        }
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            if (source.vt != VT_UNKNOWN && source.vt != VT_DISPATCH)
                return DISP_E_TYPEMISMATCH;
            IUnknown* object =
                source.vt == VT_UNKNOWN ? source.punkVal : static_cast<IUnknown*>(source.pdispVal);
            if (!object) {
                out->vt = type;
                out->punkVal = nullptr;
                return S_OK;
            }
            // QueryInterface hands over a reference that is already counted, so answer is stored
            // without AddRef, through the byref member that shares storage with the interface
            // pointers.
            void* answer = nullptr;
            const HRESULT hr =
                object->QueryInterface(type == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch, &answer);
            if (FAILED(hr))
                return DISP_E_TYPEMISMATCH;
            out->vt = type;
            out->byref = answer;
            return S_OK;
        }
        case VT_ERROR:
            if (source.vt != VT_I4 && source.vt != VT_UI4 && source.vt != VT_INT && source.vt != VT_UINT)
                return DISP_E_TYPEMISMATCH;
            [[fallthrough]];
        default: {
            if (source.vt == VT_NULL || source.vt == VT_ERROR || source.vt == VT_UNKNOWN)
                return DISP_E_TYPEMISMATCH;
            Number n;
            const HRESULT hr = ToNumber(source, &n);
            if (FAILED(hr))
                return hr;
            return NumberToVariant(n, type, out);
        }
    }
}

}  // namespace

// ---- Dates --------------------------------------------------------------------------------------

INT SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* date) {
    if (!time || !date)
        return FALSE;
    // The month is checked before DaysInMonth uses it as an index. wMilliseconds and wDayOfWeek
    // are not read.
    if (time->wYear < 100 || time->wYear > 9999 || time->wMonth < 1 || time->wMonth > 12 || time->wDay < 1 ||
        time->wDay > DaysInMonth(time->wYear, time->wMonth) || time->wHour > 23 || time->wMinute > 59 ||
        time->wSecond > 59)
        return FALSE;
    // Day 0 is 30 December 1899, 25569 days before 1 January 1970.
    const long long days = DaysFromCivil(time->wYear, time->wMonth, time->wDay) + 25569;
    // 29 December 1899 at 06:00 has days -1 and fraction 0.25, so the result is -1.25.
    const double fraction = (time->wHour * 3600.0 + time->wMinute * 60.0 + time->wSecond) / 86400.0;
    // Before day 0 the whole part counts backwards and the time of day still forwards.
    *date = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    return TRUE;
}

// Writes *time only after every check has passed. The negated range test refuses NaN, and the time
// is rounded to whole seconds.
INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* time) {
    if (!time || !(date >= kMinDate && date < kMaxDate + 1))
        return FALSE;
    double whole = std::trunc(date);
    long long seconds = std::llround(std::fabs(date - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += date < 0 ? -1 : 1;
    }
    // Negative before 1970, hence the added 7 in the weekday formula: day -1 gives (-1 + 7 + 4) %
    // 7 = 3, Wednesday, counting from Sunday as 0.
    const long long days = static_cast<long long>(whole) - 25569;
    int year;
    unsigned month, day;
    CivilFromDays(days, &year, &month, &day);
    // The last half second of 9999 passes the range test but rounds up to 1 January 10000, which
    // is refused here.
    if (year > 9999)
        return FALSE;
    time->wYear = static_cast<WORD>(year);
    time->wMonth = static_cast<WORD>(month);
    time->wDay = static_cast<WORD>(day);
    // 1 January 1970 was a Thursday.
    time->wDayOfWeek = static_cast<WORD>(((days % 7) + 7 + 4) % 7);
    time->wHour = static_cast<WORD>(seconds / 3600);
    time->wMinute = static_cast<WORD>(seconds / 60 % 60);
    time->wSecond = static_cast<WORD>(seconds % 60);
    time->wMilliseconds = 0;
    return TRUE;
}

// ---- Lifetime -----------------------------------------------------------------------------------

void VariantInit(VARIANT* value) {
    if (!value)
        return;
    // Releases nothing, so it suits raw storage or a value already handed on. An owning variant
    // needs VariantClear, or its contents leak.
    value->vt = VT_EMPTY;
    value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
    value->llVal = 0;
}

HRESULT VariantClear(VARIANT* value) {
    if (!value)
        return E_INVALIDARG;
    // A by-reference variant does not own what it points to, so nothing is released.
    if (!(value->vt & VT_BYREF)) {
        switch (value->vt) {
            case VT_BSTR:
                SysFreeString(value->bstrVal);
                break;
            case VT_UNKNOWN:
                if (value->punkVal)
                    value->punkVal->Release();
                break;
            case VT_DISPATCH:
                if (value->pdispVal)
                    value->pdispVal->Release();
                break;
            default:
                break;
        }
    }
    // Left empty, the variant can be cleared again without a second release of the same contents.
    VariantInit(value);
    return S_OK;
}

// Takes its own string or reference before clearing target, so a failed allocation leaves target
// intact, and source may depend on what target held.
HRESULT VariantCopy(VARIANT* target, const VARIANT* source) {
    if (!target || !source)
        return E_INVALIDARG;
    if (target == source)
        return S_OK;
    if (source->vt & VT_ARRAY)
        return DISP_E_BADVARTYPE;
    VARIANT copy = *source;
    // By-reference variants are copied as a bare pointer, so both then refer to the same storage.
    if (!(source->vt & VT_BYREF)) {
        if (source->vt == VT_BSTR && source->bstrVal) {
            copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(source->bstrVal),
                                                 SysStringByteLen(source->bstrVal));
            if (!copy.bstrVal)
                return E_OUTOFMEMORY;
        } else if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) && source->punkVal) {
            source->punkVal->AddRef();
        }
    }
    VariantClear(target);
    *target = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, USHORT flags, VARTYPE type) {
    return VariantChangeTypeEx(target, source, LOCALE_USER_DEFAULT, flags, type);
}

// The locale is ignored. A variant may be converted into itself, since result is complete before
// target is touched.
HRESULT VariantChangeTypeEx(VARIANT* target, const VARIANT* source, LCID, USHORT flags, VARTYPE type) {
    if (!target || !source)
        return E_INVALIDARG;
    VARIANT result;
    const HRESULT hr = ChangeTypeInto(&result, *source, flags, type);
    if (FAILED(hr))
        return hr;
    // Only now: a failed conversion leaves the target as it was.
    if (target == source) {
        VARIANT old = *target;
        *target = result;
        VariantClear(&old);
    } else {
        VariantClear(target);
        *target = result;
    }
    return S_OK;
}

// ---- Comparison ---------------------------------------------------------------------------------

namespace {

// Two integers never pass through floating point, so large neighbours stay distinct. A kSigned -1
// is less than any kUnsigned value, though its bits would read as the largest one.
int CompareNumbers(const Number& a, const Number& b) {
    if (a.kind != Number::kReal && b.kind != Number::kReal) {
        // Both integral: compare exactly, across signedness.
        if (a.kind == Number::kSigned && b.kind == Number::kSigned)
            return (a.s > b.s) - (a.s < b.s);
        if (a.kind == Number::kUnsigned && b.kind == Number::kUnsigned)
            return (a.u > b.u) - (a.u < b.u);
        if (a.kind == Number::kSigned) {
            if (a.s < 0)
                return -1;
            const auto au = static_cast<ULONGLONG>(a.s);
            return (au > b.u) - (au < b.u);
        }
        // Swapping the operands leads to the branch above, one level deep; the minus restores the
        // order.
        return -CompareNumbers(b, a);
    }
    // NaN would come out as equal here, so VarCmp filters it beforehand.
    const long double x = a.AsLongDouble(), y = b.AsLongDouble();
    return (x > y) - (x < y);
}

// Orders by UTF-16 unit value, without a locale: "B" comes before "a" unless case is ignored,
// which folds A-Z only. Of "ab" and "abc" the shorter is less.
int CompareText(std::u16string_view a, std::u16string_view b, bool ignore_case) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        char16_t x = a[i], y = b[i];
        if (ignore_case) {
            if (x >= u'A' && x <= u'Z')
                x = static_cast<char16_t>(x - u'A' + u'a');
            if (y >= u'A' && y <= u'Z')
                y = static_cast<char16_t>(y - u'A' + u'a');
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    return (a.size() > b.size()) - (a.size() < b.size());
}

HRESULT ToCompareResult(int c) {
    return c < 0 ? VARCMP_LT : (c == 0 ? VARCMP_EQ : VARCMP_GT);
}

}  // namespace

// Returns the answer as a VARCMP code in the HRESULT itself. Null on either side, or a NaN, has no
// order and gives VARCMP_NULL. The locale is ignored.
HRESULT VarCmp(const VARIANT* left, const VARIANT* right, LCID, ULONG flags) {
    if (!left || !right)
        return E_INVALIDARG;
    if (left->vt == VT_NULL || right->vt == VT_NULL)
        return VARCMP_NULL;
    const bool left_text = left->vt == VT_BSTR, right_text = right->vt == VT_BSTR;
    if (left_text || right_text) {
        if (left_text && right_text)
            return ToCompareResult(
                CompareText(BstrView(left->bstrVal), BstrView(right->bstrVal), flags & NORM_IGNORECASE));
        // An empty value stands for the empty string; any number is less than any string.
        const VARIANT& other = left_text ? *right : *left;
        if (other.vt == VT_EMPTY) {
            const int c = CompareText(left_text ? BstrView(left->bstrVal) : u"",
                                      right_text ? BstrView(right->bstrVal) : u"", flags & NORM_IGNORECASE);
            return ToCompareResult(c);
        }
        if (!IsNumericType(other.vt))
            return DISP_E_BADVARTYPE;
        // The string is not parsed: the number 5 against the text "3" gives VARCMP_LT.
        return left_text ? VARCMP_GT : VARCMP_LT;
    }
    if (!IsNumericType(left->vt) || !IsNumericType(right->vt)) {
        if (left->vt == VT_ERROR && right->vt == VT_ERROR)
            return ToCompareResult((left->scode > right->scode) - (left->scode < right->scode));
        return DISP_E_BADVARTYPE;
    }
    Number a, b;
    // The results need no check, because IsNumericType admits only types that ToNumber converts.
    ToNumber(*left, &a);
    ToNumber(*right, &b);
    if ((a.kind == Number::kReal && std::isnan(a.r)) || (b.kind == Number::kReal && std::isnan(b.r)))
        return VARCMP_NULL;
    return ToCompareResult(CompareNumbers(a, b));
}

// ---- Arithmetic ---------------------------------------------------------------------------------

namespace {

enum class Operation { kAdd, kSub, kMul, kDiv };

// The type of an arithmetic result before any widening for overflow.
VARTYPE ResultType(VARTYPE a, VARTYPE b, Operation op) {
    const auto either = [&](VARTYPE t) { return a == t || b == t; };
    // VT_I1 and VT_UI2 belong here too, so the sum of two VT_I1 values is a VT_I4.
    const auto wide_integer = [](VARTYPE t) {
        return t == VT_I4 || t == VT_UI4 || t == VT_INT || t == VT_UINT || t == VT_I8 || t == VT_UI8 ||
               t == VT_I1 || t == VT_UI2;
    };
    // The first match wins, so a double or string on either side decides before dates, currency
    // and integers are considered.
    if (either(VT_R8) || either(VT_BSTR))
        return VT_R8;
    // A sum with a date is a date, and so is a date less a number. The difference of two dates is
    // a count of days.
    if (either(VT_DATE))
        return (op == Operation::kAdd || (op == Operation::kSub && !(a == VT_DATE && b == VT_DATE))) ? VT_DATE
                                                                                                     : VT_R8;
    if (either(VT_CY))
        return (op == Operation::kDiv) ? VT_R8 : VT_CY;
    // A float has 24 significant bits and would turn the integer 16777217 into 16777216, hence the
    // step to a double.
    if (either(VT_R4))
        return (wide_integer(a) || wide_integer(b)) ? VT_R8 : VT_R4;
    if (op == Operation::kDiv)
        return VT_R8;
    // For VT_UI8 this is provisional: ToNumber makes it kUnsigned, and Arithmetic then switches to
    // VT_R8.
    if (either(VT_I8) || either(VT_UI8))
        return VT_I8;
    if (wide_integer(a) || wide_integer(b))
        return VT_I4;
    if (either(VT_I2) || either(VT_BOOL) || either(VT_EMPTY))
        return VT_I2;
    return VT_UI1;
}

bool Fits(LONGLONG value, VARTYPE type) {
    switch (type) {
        case VT_UI1:
            return value >= 0 && value <= 255;
        case VT_I2:
            return value >= -32768 && value <= 32767;
        case VT_I4:
            return value >= std::numeric_limits<LONG>::min() && value <= std::numeric_limits<LONG>::max();
        default:
            return true;
    }
}

VARTYPE Wider(VARTYPE type) {
    switch (type) {
        case VT_UI1:
            return VT_I2;
        case VT_I2:
            return VT_I4;
        default:
            return VT_I8;
    }
}

// result may be the same variant as an operand: both are read into locals before result is
// cleared, and an error returns before result is changed.
HRESULT Arithmetic(const VARIANT* left, const VARIANT* right, VARIANT* result, Operation op) {
    if (!left || !right || !result)
        return E_INVALIDARG;
    if (left->vt == VT_NULL || right->vt == VT_NULL) {
        VariantClear(result);
        result->vt = VT_NULL;
        return S_OK;
    }
    // Two strings are joined, so "1" + "2" is "12"; a string with a number is parsed, so "1" + 2
    // is 3.
    if (op == Operation::kAdd && left->vt == VT_BSTR && right->vt == VT_BSTR) {
        const std::u16string joined =
            std::u16string(BstrView(left->bstrVal)) + std::u16string(BstrView(right->bstrVal));
        BSTR text = SysAllocStringLen(joined.data(), static_cast<UINT>(joined.size()));
        if (!text)
            return E_OUTOFMEMORY;
        VariantClear(result);
        result->vt = VT_BSTR;
        result->bstrVal = text;
        return S_OK;
    }
    const bool known = (IsNumericType(left->vt) || left->vt == VT_BSTR) &&
                       (IsNumericType(right->vt) || right->vt == VT_BSTR);
    if (!known)
        return DISP_E_BADVARTYPE;
    Number a, b;
    HRESULT hr = ToNumber(*left, &a);
    if (FAILED(hr))
        return hr;
    hr = ToNumber(*right, &b);
    if (FAILED(hr))
        return hr;
    // Covers real zeros too: 0 / 0 is an overflow, 5 / 0 a division by zero, and no infinity
    // arises from either.
    if (op == Operation::kDiv && b.IsZero())
        return a.IsZero() ? DISP_E_OVERFLOW : DISP_E_DIVBYZERO;

    VARTYPE type = ResultType(left->vt, right->vt, op);
    Number n;
    if (type == VT_UI1 || type == VT_I2 || type == VT_I4 || type == VT_I8) {
        if (a.kind == Number::kUnsigned || b.kind == Number::kUnsigned) {
            // Beyond the signed range: work in doubles.
            type = VT_R8;
        } else {
            LONGLONG value = 0;
            bool overflow = false;
            switch (op) {
                case Operation::kAdd:
                    overflow = __builtin_add_overflow(a.s, b.s, &value);
                    break;
                case Operation::kSub:
                    overflow = __builtin_sub_overflow(a.s, b.s, &value);
                    break;
                case Operation::kMul:
                    overflow = __builtin_mul_overflow(a.s, b.s, &value);
                    break;
                // Not reached, because ResultType gives no integer type for a division.
                case Operation::kDiv:
                    break;
            }
            if (overflow) {
                type = VT_R8;
            } else {
                // 200 + 100 as VT_UI1 is 300 and becomes a VT_I2. The loop ends at VT_I8 at the
                // latest, which Fits accepts.
                while (!Fits(value, type))
                    type = Wider(type);
                n = Number::Signed(value);
            }
        }
    }
    // Tested again instead of using else, because an unsigned operand or an overflow may just have
    // set VT_R8.
    if (type != VT_UI1 && type != VT_I2 && type != VT_I4 && type != VT_I8) {
        const double x = a.AsReal(), y = b.AsReal();
        double value = 0;
        switch (op) {
            case Operation::kAdd:
                value = x + y;
                break;
            case Operation::kSub:
                value = x - y;
                break;
            case Operation::kMul:
                value = x * y;
                break;
            case Operation::kDiv:
                value = x / y;
                break;
        }
        // 3e38 + 3e38 as floats passes FLT_MAX, so the result widens to a double instead of
        // failing in NumberToVariant.
        if (type == VT_R4 && std::isfinite(value) && std::fabs(value) > FLT_MAX)
            type = VT_R8;
        n = Number::Real(value);
    }
    VARIANT out;
    // Currency and dates do not widen, so they can still overflow here.
    hr = NumberToVariant(n, type, &out);
    if (FAILED(hr))
        return hr;
    VariantClear(result);
    *result = out;
    return S_OK;
}

}  // namespace

HRESULT VarAdd(const VARIANT* left, const VARIANT* right, VARIANT* result) {
    return Arithmetic(left, right, result, Operation::kAdd);
}
HRESULT VarSub(const VARIANT* left, const VARIANT* right, VARIANT* result) {
    return Arithmetic(left, right, result, Operation::kSub);
}
HRESULT VarMul(const VARIANT* left, const VARIANT* right, VARIANT* result) {
    return Arithmetic(left, right, result, Operation::kMul);
}
HRESULT VarDiv(const VARIANT* left, const VARIANT* right, VARIANT* result) {
    return Arithmetic(left, right, result, Operation::kDiv);
}

// The zero has the narrowest type so that it does not widen the result: a VT_I2 of -32768 gives
// 32768 as a VT_I4, and a VT_UI1 of 5 gives -5 as a VT_I2. Text is parsed and gives a double.
HRESULT VarNeg(const VARIANT* value, VARIANT* result) {
    if (!value || !result)
        return E_INVALIDARG;
    VARIANT zero;
    VariantInit(&zero);
    zero.vt = VT_UI1;
    if (value->vt == VT_NULL) {
        VariantClear(result);
        result->vt = VT_NULL;
        return S_OK;
    }
    // 0 - x gives the right type for every integer (widened where -x does not fit) and for reals.
    if (value->vt == VT_R4 || value->vt == VT_R8 || value->vt == VT_DATE || value->vt == VT_CY) {
        // Negating directly turns 0.0 into -0.0, where 0 - x would give 0.0. These types own
        // nothing, so a plain copy is enough.
        VARIANT out = *value;
        if (value->vt == VT_R4)
            out.fltVal = -value->fltVal;
        else if (value->vt == VT_R8)
            out.dblVal = -value->dblVal;
        else if (value->vt == VT_DATE)
            out.date = -value->date;
        else {
            // The smallest value has no positive counterpart in 64 bits.
            if (value->cyVal.int64 == std::numeric_limits<LONGLONG>::min())
                return DISP_E_OVERFLOW;
            out.cyVal.int64 = -value->cyVal.int64;
        }
        VariantClear(result);
        *result = out;
        return S_OK;
    }
    return Arithmetic(&zero, value, result, Operation::kSub);
}

// ---- COleVariant --------------------------------------------------------------------------------

COleVariant::COleVariant(const VARIANT& other) {
    // VariantCopy clears its target, so the fresh storage must be made empty first.
    VariantInit(this);
    if (FAILED(VariantCopy(this, &other)))
        throw std::bad_alloc();
}

COleVariant::COleVariant(const COleVariant& other) : COleVariant(static_cast<const VARIANT&>(other)) {}

// Takes the contents over and empties other, so that only one of the two releases them.
COleVariant::COleVariant(COleVariant&& other) noexcept {
    *static_cast<VARIANT*>(this) = other;
    VariantInit(&other);
}

COleVariant::COleVariant(bool value) {
    VariantInit(this);
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

COleVariant::COleVariant(BYTE value) {
    VariantInit(this);
    vt = VT_UI1;
    bVal = value;
}

COleVariant::COleVariant(SHORT value, VARTYPE type) {
    VariantInit(this);
    if (type == VT_BOOL) {
        vt = VT_BOOL;
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
        vt = VT_I2;
        iVal = value;
    }
}

COleVariant::COleVariant(LONG value, VARTYPE type) {
    VariantInit(this);
    if (type == VT_BOOL) {
        vt = VT_BOOL;
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (type == VT_ERROR) {
        vt = VT_ERROR;
        scode = value;
    } else {
        vt = VT_I4;
        lVal = value;
    }
}

COleVariant::COleVariant(LONGLONG value) {
    VariantInit(this);
    vt = VT_I8;
    llVal = value;
}

COleVariant::COleVariant(ULONGLONG value) {
    VariantInit(this);
    vt = VT_UI8;
    ullVal = value;
}

COleVariant::COleVariant(float value) {
    VariantInit(this);
    vt = VT_R4;
    fltVal = value;
}

// date and dblVal share storage, so one store serves both types. Any type but VT_DATE gives VT_R8.
COleVariant::COleVariant(double value, VARTYPE type) {
    VariantInit(this);
    vt = type == VT_DATE ? VT_DATE : VT_R8;
    dblVal = value;
}

COleVariant::COleVariant(const char* text) : COleVariant(std::string_view(text ? text : "")) {}

COleVariant::COleVariant(std::string_view text) {
    VariantInit(this);
    bstrVal = fw::Utf8ToBstr(text);
    if (!bstrVal)
        throw std::bad_alloc();
    vt = VT_BSTR;
}

COleVariant::COleVariant(std::u16string_view text) {
    VariantInit(this);
    bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!bstrVal)
        throw std::bad_alloc();
    vt = VT_BSTR;
}

// VariantCopy handles self-assignment and leaves its target alone on failure, so a throw keeps the
// old value.
COleVariant& COleVariant::operator=(const VARIANT& other) {
    if (FAILED(VariantCopy(this, &other)))
        throw std::bad_alloc();
    return *this;
}

// Without the cast the call would pick this same overload and recurse without end.
COleVariant& COleVariant::operator=(const COleVariant& other) {
    return *this = static_cast<const VARIANT&>(other);
}

COleVariant& COleVariant::operator=(COleVariant&& other) noexcept {
    // Clearing first would lose the value when a variant is moved onto itself.
    if (this != &other) {
        VariantClear(this);
        *static_cast<VARIANT*>(this) = other;
        VariantInit(&other);
    }
    return *this;
}

// Nothing is converted: a VT_I2 of 1 differs from a VT_I4 of 1, although VarCmp calls them equal.
// By-reference variants compare addresses, not what is stored there.
bool COleVariant::operator==(const VARIANT& other) const {
    if (vt != other.vt)
        return false;
    if (vt & VT_BYREF)
        return byref == other.byref;
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL:
            return true;
        case VT_BOOL:
            return (boolVal != 0) == (other.boolVal != 0);
        case VT_I1:
            return cVal == other.cVal;
        case VT_UI1:
            return bVal == other.bVal;
        case VT_I2:
            return iVal == other.iVal;
        case VT_UI2:
            return uiVal == other.uiVal;
        case VT_I4:
        case VT_INT:
            return lVal == other.lVal;
        case VT_UI4:
        case VT_UINT:
            return ulVal == other.ulVal;
        case VT_ERROR:
            return scode == other.scode;
        case VT_I8:
            return llVal == other.llVal;
        case VT_UI8:
            return ullVal == other.ullVal;
        case VT_CY:
            return cyVal.int64 == other.cyVal.int64;
        case VT_R4:
            return fltVal == other.fltVal;
        case VT_R8:
            return dblVal == other.dblVal;
        case VT_DATE:
            return date == other.date;
        // Case matters, embedded zeros count, and a null string equals an empty one.
        case VT_BSTR:
            return BstrView(bstrVal) == BstrView(other.bstrVal);
        case VT_UNKNOWN:
        case VT_DISPATCH:
            return punkVal == other.punkVal;
        default:
            return false;
    }
}

// A null source converts the variant in place. When the conversion fails, the old value stays and
// the code is thrown.
void COleVariant::ChangeType(VARTYPE type, const VARIANT* source) {
    const HRESULT hr = VariantChangeType(this, source ? source : this, 0, type);
    if (FAILED(hr))
        throw fw::VariantError(hr);
}

// Takes ownership without copying; source is emptied so that the contents have one owner.
void COleVariant::Attach(VARIANT& source) {
    VariantClear(this);
    *static_cast<VARIANT*>(this) = source;
    VariantInit(&source);
}

// The caller becomes the owner and must call VariantClear; emptying this variant prevents a second
// release.
VARIANT COleVariant::Detach() {
    VARIANT out = *this;
    VariantInit(this);
    return out;
}
