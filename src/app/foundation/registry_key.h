#pragma once

#include <cstdint>
#include <string>

#include "platform/system/registry.h"

namespace fw {

// One open registry key with typed reads that fall back to a default and can write it back when
// the value is missing. Every registry error becomes a false result or the default; nothing is
// traced. A key whose open failed holds nothing, and every later call on it fails quietly, so a
// caller may test the handle once or simply rely on the defaults. One thread uses an object;
// objects live on the stack of the function that uses them.
class RegistryKey {
public:
    RegistryKey() = default;
    RegistryKey(HKEY root, const std::string& sub_key, bool create) { Open(root, sub_key, create); }
    ~RegistryKey() { Close(); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    RegistryKey(RegistryKey&& other) noexcept : _key(other._key) { other._key = nullptr; }
    RegistryKey& operator=(RegistryKey&& other) noexcept;

    // Closes the held key, then creates (or opens) root\sub_key for writing when `create` is set,
    // or opens it for reading only. On failure no key is held.
    bool Open(HKEY root, const std::string& sub_key, bool create);
    void Close();
    HKEY GetHandle() const { return _key; }

    // The stored number when the value is a DWORD; else `default_value`, written back as a DWORD
    // when `write_back` is set.
    DWORD GetDword(const std::string& name, DWORD default_value, bool write_back);
    // The stored text, unexpanded, when the value is a string (of any length); else the default,
    // written back when `write_back` is set. With no key open, the default without writing.
    std::string GetString(const std::string& name, const std::string& default_value, bool write_back);
    // True when the value is binary and fits `*size` bytes (buffer and size then filled). Otherwise,
    // with `write_back`, the buffer's current content (the caller's default) is written with the
    // caller's size and the result is true; without it, false and the buffer is untouched.
    bool GetBinary(const std::string& name, void* buffer, DWORD* size, bool write_back);

    bool SetValue(const std::string& name, const void* data, DWORD type, DWORD size);
    bool SetDword(const std::string& name, DWORD value);
    // REG_EXPAND_SZ when the text holds a "%", else REG_SZ; the terminator is stored too.
    bool SetString(const std::string& name, const std::string& text);
    bool SetBinary(const std::string& name, const void* data, DWORD size);
    bool DeleteValue(const std::string& name);

    // The sub-key at `index` (empty on failure); false past the last.
    bool EnumKey(DWORD index, std::string& name);
    // The value at `index`: its name, type and data (`*size` in: the buffer's size, out: the data's).
    bool EnumValue(DWORD index, std::string& name, void* data, DWORD* type, DWORD* size);

    // Copies one value under the same name and type to destination_root\destination_sub_key,
    // created when missing; true when it was written.
    bool CopyValueTo(HKEY destination_root, const std::string& destination_sub_key, const std::string& name);
    // Copies every value of this key, and with `recursive` the whole tree below it, to
    // destination_root\destination_sub_key; true when the destination key could be created.
    bool CopyTreeTo(HKEY destination_root, const std::string& destination_sub_key, bool recursive);

    // Strings are read into a buffer of this size at first.
    static constexpr DWORD kStringBufferSize = 260;

private:
    // Type and size of a value, without its data.
    bool QueryValue(const std::string& name, DWORD* type, DWORD* size) const;

    HKEY _key = nullptr;
};

}  // namespace fw
