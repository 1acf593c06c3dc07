/*
 * Wraps one registry handle so that failed reads answer a default and failed writes answer false.
 * Open and the move assignment go through Close first, so an object holds at most one handle at a
 * time. The typed setters end in SetValue, while GetString and GetBinary ask QueryValue for type
 * and size before they fetch data. The copy methods open a second RegistryKey for the destination
 * and carry raw bytes with their type, so values without a typed reader are copied as well.
 */
#include "app/foundation/registry_key.h"

#include <algorithm>
#include <vector>

namespace fw {

namespace {

constexpr DWORD kNameBufferSize = 256;

bool Succeeded(LONG result) { return result == static_cast<LONG>(ERROR_SUCCESS); }

}  // namespace

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    // Without this test a self-move would close the key and then lose it.
    if (this != &other) {
        Close();
        _key = other._key;
        other._key = nullptr;
    }
    return *this;
}

bool RegistryKey::Open(HKEY root, const std::string& sub_key, bool create) {
    // Because this comes first, root must not be this object's own handle: it would be closed
    // before it is used.
    Close();
    HKEY key = nullptr;
    const LONG result = create ? RegCreateKeyEx(root, sub_key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                KEY_ALL_ACCESS, nullptr, &key, nullptr)
                               : RegOpenKeyEx(root, sub_key.c_str(), 0, KEY_READ, &key);
    if (!Succeeded(result)) return false;
    _key = key;
    return true;
}

void RegistryKey::Close() {
    if (_key != nullptr) RegCloseKey(_key);
    _key = nullptr;
}

bool RegistryKey::QueryValue(const std::string& name, DWORD* type, DWORD* size) const {
    if (_key == nullptr) return false;
    *size = 0;
    return Succeeded(RegQueryValueEx(_key, name.c_str(), nullptr, type, nullptr, size));
}

DWORD RegistryKey::GetDword(const std::string& name, DWORD default_value, bool write_back) {
    if (_key == nullptr) return default_value;
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof value;
    // A value of another type or size counts as missing, so a text stored under this name is
    // replaced by the default when write_back is set.
    if (Succeeded(RegQueryValueEx(_key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size)) &&
        type == REG_DWORD && size == sizeof value) {
        return value;
    }
    if (write_back) SetDword(name, default_value);
    return default_value;
}

std::string RegistryKey::GetString(const std::string& name, const std::string& default_value, bool write_back) {
    if (_key == nullptr) return default_value;
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (QueryValue(name, &type, &size) && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // A text longer than the usual buffer is read whole: it is a stored value and must never
        // be taken for a missing one and overwritten.
        std::vector<char> buffer(std::max(size, kStringBufferSize) + 1);
        DWORD read = static_cast<DWORD>(buffer.size());
        if (Succeeded(RegQueryValueEx(_key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &read))) {
            // The stored bytes need not end in a terminator, so the text stops at the first null
            // or at the count read: "abc" stored with its terminator gives read 4 and a text of 3
            // characters.
            const auto end = std::find(buffer.begin(), buffer.begin() + std::min<size_t>(read, buffer.size()), '\0');
            return std::string(buffer.begin(), end);
        }
        // The value exists but could not be fetched, for instance because it grew after its size
        // was asked. The default is answered without writing it, so the stored text survives.
        return default_value;
    }
    if (write_back) SetString(name, default_value);
    return default_value;
}

bool RegistryKey::GetBinary(const std::string& name, void* buffer, DWORD* size, bool write_back) {
    if (_key == nullptr || size == nullptr) return false;
    DWORD type = REG_NONE;
    DWORD stored = 0;
    // Size and type first, so that a value that does not fit leaves the caller's default alone.
    if (QueryValue(name, &type, &stored) && type == REG_BINARY && stored <= *size) {
        DWORD read = *size;
        if (Succeeded(RegQueryValueEx(_key, name.c_str(), nullptr, &type, static_cast<BYTE*>(buffer), &read))) {
            *size = read;
            return true;
        }
    }
    if (!write_back) return false;
    SetBinary(name, buffer, *size);
    return true;
}

bool RegistryKey::SetValue(const std::string& name, const void* data, DWORD type, DWORD size) {
    if (_key == nullptr) return false;
    return Succeeded(RegSetValueEx(_key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size));
}

bool RegistryKey::SetDword(const std::string& name, DWORD value) {
    return SetValue(name, &value, REG_DWORD, sizeof value);
}

bool RegistryKey::SetString(const std::string& name, const std::string& text) {
    // One "%" anywhere is enough: "50%" is stored as REG_EXPAND_SZ just like "%TEMP%".
    const DWORD type = text.find('%') != std::string::npos ? REG_EXPAND_SZ : REG_SZ;
    return SetValue(name, text.c_str(), type, static_cast<DWORD>(text.size() + 1));
}

bool RegistryKey::SetBinary(const std::string& name, const void* data, DWORD size) {
    return SetValue(name, data, REG_BINARY, size);
}

bool RegistryKey::DeleteValue(const std::string& name) {
    return _key != nullptr && Succeeded(RegDeleteValue(_key, name.c_str()));
}

bool RegistryKey::EnumKey(DWORD index, std::string& name) {
    name.clear();
    if (_key == nullptr) return false;
    DWORD longest = 0;
    RegQueryInfoKey(_key, nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr);
    // The longest length is reported without a terminator, hence the extra one: 300 gives a buffer
    // of 301, while 20 still gives 256.
    std::vector<char> buffer(std::max(kNameBufferSize, longest + 1));
    DWORD length = static_cast<DWORD>(buffer.size());
    if (!Succeeded(RegEnumKeyEx(_key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr))) return false;
    name.assign(buffer.data(), length);
    return true;
}

// Only the name buffer is sized here. A data buffer too small for the value gives the same false
// as an index past the last one.
bool RegistryKey::EnumValue(DWORD index, std::string& name, void* data, DWORD* type, DWORD* size) {
    name.clear();
    if (_key == nullptr) return false;
    DWORD longest = 0;
    RegQueryInfoKey(_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr,
                    nullptr);
    std::vector<char> buffer(std::max(kNameBufferSize, longest + 1));
    DWORD length = static_cast<DWORD>(buffer.size());
    if (!Succeeded(RegEnumValue(_key, index, buffer.data(), &length, nullptr, type, static_cast<BYTE*>(data), size))) {
        return false;
    }
    name.assign(buffer.data(), length);
    return true;
}

bool RegistryKey::CopyValueTo(HKEY destination_root, const std::string& destination_sub_key, const std::string& name) {
    RegistryKey destination;
    if (!destination.Open(destination_root, destination_sub_key, true)) return false;
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (!QueryValue(name, &type, &size)) return false;
    // An empty vector may have a null data pointer, which the query below would take as a request
    // for the size alone.
    std::vector<BYTE> data(std::max<DWORD>(size, 1));
    if (!Succeeded(RegQueryValueEx(_key, name.c_str(), nullptr, &type, data.data(), &size))) return false;
    return destination.SetValue(name, data.data(), type, size);
}

bool RegistryKey::CopyTreeTo(HKEY destination_root, const std::string& destination_sub_key, bool recursive) {
    if (_key == nullptr) return false;
    RegistryKey destination;
    if (!destination.Open(destination_root, destination_sub_key, true)) return false;

    DWORD longest_value = 0;
    RegQueryInfoKey(_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest_value,
                    nullptr, nullptr);
    // Values of no bytes at all are copied too, so the buffer never has size 0.
    std::vector<BYTE> data(std::max<DWORD>(longest_value, 1));
    std::string name;
    for (DWORD index = 0;; ++index) {
        DWORD type = REG_NONE;
        // Set anew on each pass, because EnumValue overwrites it with the size of the value just
        // read: after a 4-byte number the next value would otherwise have only 4 bytes of room.
        DWORD size = static_cast<DWORD>(data.size());
        if (!EnumValue(index, name, data.data(), &type, &size)) break;
        destination.SetValue(name, data.data(), type, size);
    }

    if (recursive) {
        for (DWORD index = 0; EnumKey(index, name); ++index) {
            RegistryKey child;
            // The child is opened relative to this key, while the destination path grows from an
            // unchanged root: copying to "A" with a sub-key "B" writes to "A\B". A child that does
            // not open is left out and its siblings still follow.
            if (child.Open(_key, name, false)) child.CopyTreeTo(destination_root, destination_sub_key + "\\" + name, true);
        }
    }
    return true;
}

}  // namespace fw
