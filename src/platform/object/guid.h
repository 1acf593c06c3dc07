#pragma once

// Globally unique identifiers: class ids, interface ids, format and category ids.
// Text form is "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal when written; reading
// accepts either case, with or without the braces. Stored form (16 bytes): Data1, Data2 and Data3
// little-endian, then Data4 as it stands.

#include <array>
#include <compare>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/object/hresult.h"
#include "platform/object/types.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i])
                return false;
        return true;
    }
    // The order of the stored bytes' fields: Data1, Data2, Data3, then Data4 byte by byte.
    friend constexpr std::strong_ordering operator<=>(const GUID& a, const GUID& b) {
        if (auto c = a.Data1 <=> b.Data1; c != 0)
            return c;
        if (auto c = a.Data2 <=> b.Data2; c != 0)
            return c;
        if (auto c = a.Data3 <=> b.Data3; c != 0)
            return c;
        for (int i = 0; i < 8; ++i)
            if (auto c = a.Data4[i] <=> b.Data4[i]; c != 0)
                return c;
        return std::strong_ordering::equal;
    }
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using FMTID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPCLSID = CLSID*;

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr const GUID& IID_NULL = GUID_NULL;
inline constexpr const GUID& CLSID_NULL = GUID_NULL;

inline constexpr bool IsEqualGUID(REFGUID a, REFGUID b) {
    return a == b;
}
inline constexpr bool IsEqualIID(REFIID a, REFIID b) {
    return a == b;
}
inline constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) {
    return a == b;
}

namespace fw {

namespace guid_detail {
constexpr int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}  // namespace guid_detail

// Parses the text form; nothing when it is not exactly a GUID. Usable at compile time.
constexpr std::optional<GUID> ParseGuid(std::string_view text) {
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}')
            return std::nullopt;
        text = text.substr(1, 36);
    }
    if (text.size() != 36)
        return std::nullopt;
    constexpr std::array<int, 4> kDashes{8, 13, 18, 23};
    for (int dash : kDashes)
        if (text[static_cast<std::size_t>(dash)] != '-')
            return std::nullopt;
    std::array<BYTE, 16> bytes{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        if (at == 8 || at == 13 || at == 18 || at == 23)
            ++at;
        const int high = guid_detail::HexValue(text[at]);
        const int low = guid_detail::HexValue(text[at + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = static_cast<BYTE>(high * 16 + low);
        at += 2;
    }
    GUID guid{};
    guid.Data1 = (DWORD{bytes[0]} << 24) | (DWORD{bytes[1]} << 16) | (DWORD{bytes[2]} << 8) | DWORD{bytes[3]};
    guid.Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
    guid.Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = bytes[static_cast<std::size_t>(8 + i)];
    return guid;
}

// A GUID written in the source as text: constexpr GUID kFoo = fw::MakeGuid("{...}").
// A malformed literal fails to compile when used in a constant expression.
consteval GUID MakeGuid(std::string_view text) {
    const auto guid = ParseGuid(text);
    if (!guid)
        throw "malformed GUID literal";
    return *guid;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, with braces.
std::string GuidToString(REFGUID guid);
std::u16string GuidToWideString(REFGUID guid);
std::optional<GUID> ParseGuid(std::u16string_view text);

// The 16 stored bytes, and back.
std::array<BYTE, 16> GuidToBytes(REFGUID guid);
GUID GuidFromBytes(const BYTE* bytes);

}  // namespace fw

template <>
struct std::hash<GUID> {
    std::size_t operator()(const GUID& guid) const noexcept {
        std::uint64_t a =
            std::uint64_t{guid.Data1} | (std::uint64_t{guid.Data2} << 32) | (std::uint64_t{guid.Data3} << 48);
        std::uint64_t b = 0;
        for (int i = 0; i < 8; ++i)
            b = (b << 8) | guid.Data4[i];
        return std::hash<std::uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};

// Writes the braced text and its terminator into `buffer`; the number of characters written
// including the terminator, or 0 when `size` is below 39.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size);
// The braced text in task memory (free with CoTaskMemFree).
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
HRESULT StringFromIID(REFIID iid, LPOLESTR* text);
// CO_E_CLASSSTRING when the text is not a GUID.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
HRESULT IIDFromString(LPCOLESTR text, IID* iid);
// A new random (version 4) GUID from the system's random source.
HRESULT CoCreateGuid(GUID* guid);
