#include "platform/object/guid.h"

#include <cstdio>
#include <random>

#include "platform/object/memory.h"

namespace fw {

std::string GuidToString(REFGUID guid) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1,
                  guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                  guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

std::u16string GuidToWideString(REFGUID guid) {
    const std::string narrow = GuidToString(guid);
    return std::u16string(narrow.begin(), narrow.end());
}

std::optional<GUID> ParseGuid(std::u16string_view text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t c : text) {
        if (c > 0x7F)
            return std::nullopt;
        narrow.push_back(static_cast<char>(c));
    }
    return ParseGuid(std::string_view(narrow));
}

std::array<BYTE, 16> GuidToBytes(REFGUID guid) {
    std::array<BYTE, 16> bytes{};
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<BYTE>(guid.Data1 >> (8 * i));
    bytes[4] = static_cast<BYTE>(guid.Data2);
    bytes[5] = static_cast<BYTE>(guid.Data2 >> 8);
    bytes[6] = static_cast<BYTE>(guid.Data3);
    bytes[7] = static_cast<BYTE>(guid.Data3 >> 8);
    for (int i = 0; i < 8; ++i)
        bytes[static_cast<std::size_t>(8 + i)] = guid.Data4[i];
    return bytes;
}

GUID GuidFromBytes(const BYTE* bytes) {
    GUID guid{};
    guid.Data1 = DWORD{bytes[0]} | (DWORD{bytes[1]} << 8) | (DWORD{bytes[2]} << 16) | (DWORD{bytes[3]} << 24);
    guid.Data2 = static_cast<WORD>(bytes[4] | (bytes[5] << 8));
    guid.Data3 = static_cast<WORD>(bytes[6] | (bytes[7] << 8));
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = bytes[8 + i];
    return guid;
}

}  // namespace fw

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size) {
    if (!buffer || size < 39)
        return 0;
    const std::u16string text = fw::GuidToWideString(guid);
    for (std::size_t i = 0; i < text.size(); ++i)
        buffer[i] = text[i];
    buffer[text.size()] = 0;
    return static_cast<int>(text.size() + 1);
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) {
    if (!text)
        return E_INVALIDARG;
    *text = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
    if (!*text)
        return E_OUTOFMEMORY;
    StringFromGUID2(clsid, *text, 39);
    return S_OK;
}

HRESULT StringFromIID(REFIID iid, LPOLESTR* text) {
    return StringFromCLSID(iid, text);
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
    if (!clsid)
        return E_INVALIDARG;
    if (!text) {
        *clsid = GUID_NULL;
        return S_OK;
    }
    const auto guid = fw::ParseGuid(std::u16string_view(text));
    if (!guid) {
        *clsid = GUID_NULL;
        return CO_E_CLASSSTRING;
    }
    *clsid = *guid;
    return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) {
    const HRESULT hr = CLSIDFromString(text, iid);
    return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}

HRESULT CoCreateGuid(GUID* guid) {
    if (!guid)
        return E_INVALIDARG;
    static thread_local std::random_device device;
    std::array<BYTE, 16> bytes{};
    for (std::size_t i = 0; i < 16; i += 4) {
        const unsigned value = device();
        for (std::size_t j = 0; j < 4; ++j)
            bytes[i + j] = static_cast<BYTE>(value >> (8 * j));
    }
    *guid = fw::GuidFromBytes(bytes.data());
    // Version 4 (random) in the high nibble of Data3, variant 10 in the top bits of Data4[0].
    guid->Data3 = static_cast<WORD>((guid->Data3 & 0x0FFF) | 0x4000);
    guid->Data4[0] = static_cast<BYTE>((guid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}
