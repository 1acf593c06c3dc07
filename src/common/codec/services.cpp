/*
 * Wraps registry access, path and volume queries and processor detection in calls that report
 * failure through their return value. The registry functions share the Key guard, which opens a
 * key for the length of one call, and SubKey, which builds the paths for sub-keys and for the
 * recursive copy. RegRead adds a second attempt under the default user's branch to the lookup in
 * ReadOnce. The path functions build on SplitDriveFolder and the volume functions on
 * GetVolumeInfo, so they share the same notion of a drive and the same error code.
 */
#include "common/codec/services.h"

#include <cpuid.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/system/file.h"
#include "platform/system/files.h"
#include "platform/system/paths.h"
#include "platform/system/volume.h"

namespace fw {

namespace {

// Counted without the closing zero byte, so at most 101 bytes are stored.
constexpr size_t kMaxWrittenString = 100;
constexpr size_t kMaxNumberText = 30;
constexpr DWORD kMaxValueName = 256;

// Opens a key and closes it on every way out.
class Key {
public:
    // With `create` an existing key is opened first, and a new one is made only when that fails. A
    // failure leaves _key null, which callers detect through operator bool.
    Key(HKEY root, const char* path, REGSAM access, bool create = false) {
        if (create) {
            DWORD disposition = 0;
            if (::RegOpenKeyEx(root, path, 0, access, &_key) != ERROR_SUCCESS) {
                _key = nullptr;
                if (::RegCreateKeyEx(root, path, 0, nullptr, 0, access, nullptr, &_key, &disposition) !=
                    ERROR_SUCCESS) {
                    _key = nullptr;
                }
            }
        } else if (::RegOpenKeyEx(root, path, 0, access, &_key) != ERROR_SUCCESS) {
            _key = nullptr;
        }
    }
    ~Key() {
        if (_key != nullptr) ::RegCloseKey(_key);
    }
    // A copy would close the same handle a second time.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    explicit operator bool() const { return _key != nullptr; }
    HKEY get() const { return _key; }

private:
    HKEY _key = nullptr;
};

// "A\B" and "C" give "A\B\C". An empty part adds no backslash, so an empty key with "C" gives just
// "C", and a null or empty sub leaves the key alone.
std::string SubKey(const char* key, const char* sub) {
    std::string path = key != nullptr ? key : "";
    if (sub != nullptr && *sub != '\0') {
        if (!path.empty()) path += '\\';
        path += sub;
    }
    return path;
}

// Two layouts are served. For kRegDefaultString and kRegNumberAsText the value name is the last
// part of the key path and that key's default value is read; for the other kinds it names a value
// inside `key`.
int ReadOnce(HKEY root, const char* key, const char* value_name, void* buffer, DWORD kind, DWORD* size) {
    if (kind == kRegDefaultString || kind == kRegNumberAsText) {
        Key k(root, SubKey(key, value_name).c_str(), KEY_READ);
        if (!k) return 0;
        if (kind == kRegDefaultString) {
            return ::RegQueryValueEx(k.get(), nullptr, nullptr, nullptr, static_cast<BYTE*>(buffer), size) ==
                   ERROR_SUCCESS;
        }
        // The query may fill 30 of the 31 zeroed bytes, so sscanf finds a closing zero even if the
        // stored text has none.
        char text[kMaxNumberText + 1] = {};
        DWORD text_size = kMaxNumberText;
        if (::RegQueryValueEx(k.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &text_size) !=
            ERROR_SUCCESS) {
            return 0;
        }
        long value = 0;
        // The caller's buffer is written only after the text has parsed as a number, which keeps
        // its old content on failure. It must have room for four bytes.
        if (std::sscanf(text, "%ld", &value) != 1) return 0;
        const int32_t number = static_cast<int32_t>(value);
        std::memcpy(buffer, &number, sizeof number);
        if (size != nullptr) *size = 4;
        return 1;
    }
    Key k(root, key, KEY_READ);
    if (!k) return 0;
    return ::RegQueryValueEx(k.get(), value_name, nullptr, nullptr, static_cast<BYTE*>(buffer), size) ==
           ERROR_SUCCESS;
}

}  // namespace

// Only HKEY_CURRENT_USER has a fallback: when the first lookup fails, the same key is tried below
// .DEFAULT in HKEY_USERS. Accepted kinds are 0 to 4 and the two special ones above them.
int RegRead(HKEY root, const char* key, const char* value_name, void* buffer, DWORD kind, DWORD* size) {
    if (buffer == nullptr) return 0;
    const bool served = kind <= REG_DWORD || kind == kRegNumberAsText || kind == kRegNamedString;
    if (!served) return 0;
    if (kind == REG_DWORD && size != nullptr) *size = 4;
    DWORD dword_size = 4;
    if (kind == REG_DWORD && size == nullptr) size = &dword_size;
    // A query that fails for lack of room replaces *size with the length it needs. If a 10-byte
    // buffer met a 40-byte value, the second attempt would believe it had 40 bytes, so the
    // capacity is remembered here and put back before the retry.
    const DWORD asked = size != nullptr ? *size : 0;
    if (ReadOnce(root, key, value_name, buffer, kind, size)) return 1;
    if (root != HKEY_CURRENT_USER) return 0;
    if (size != nullptr) *size = asked;
    return ReadOnce(HKEY_USERS, (std::string(".DEFAULT\\") + (key != nullptr ? key : "")).c_str(), value_name, buffer,
                    kind, size);
}

// The plain query: no fallback to the default user and no conversion. The stored type comes back
// through `type`, and *size must hold the buffer's capacity on entry.
int RegReadValue(HKEY root, const char* key, const char* value_name, DWORD* type, void* buffer, DWORD* size) {
    Key k(root, key, KEY_READ);
    if (!k) return 0;
    return ::RegQueryValueEx(k.get(), value_name, nullptr, type, static_cast<BYTE*>(buffer), size) == ERROR_SUCCESS;
}

int RegWrite(HKEY root, const char* key, const char* value_name, const void* data, DWORD kind, DWORD* size) {
    if (data == nullptr) return 0;
    const auto string_size = [&](const char* text, DWORD* out) {
        // Looks at no more than 101 characters, so long text is refused without finding its end. A
        // string of 100 characters passes and is written as 101 bytes, because the closing zero is
        // part of the stored data.
        const size_t n = strnlen(text, kMaxWrittenString + 1);
        if (n > kMaxWrittenString) return false;
        *out = static_cast<DWORD>(n + 1);
        return true;
    };
    DWORD bytes = 0;
    switch (kind) {
        case kRegDefaultString: {
            Key k(root, SubKey(key, value_name).c_str(), KEY_ALL_ACCESS, true);
            if (!k || !string_size(static_cast<const char*>(data), &bytes)) return 0;
            return ::RegSetValueEx(k.get(), nullptr, 0, REG_SZ, static_cast<const BYTE*>(data), bytes) ==
                   ERROR_SUCCESS;
        }
        case kRegNumberAsText: {
            Key k(root, SubKey(key, value_name).c_str(), KEY_ALL_ACCESS, true);
            if (!k) return 0;
            int32_t number = 0;
            std::memcpy(&number, data, sizeof number);
            // The longest number, -2147483648, takes 11 characters and the closing zero, so 16
            // bytes always suffice.
            char text[16];
            const int n = std::snprintf(text, sizeof text, "%d", number);
            return ::RegSetValueEx(k.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                   static_cast<DWORD>(n + 1)) == ERROR_SUCCESS;
        }
        case REG_SZ:
        case REG_EXPAND_SZ:
        // These three kinds write to a named value and differ only in the type stored with it; the
        // kind constant 2000 itself must not reach the registry as a type.
        case kRegNamedString: {
            Key k(root, key, KEY_ALL_ACCESS, true);
            if (!k || !string_size(static_cast<const char*>(data), &bytes)) return 0;
            const DWORD type = kind == REG_EXPAND_SZ ? REG_EXPAND_SZ : REG_SZ;
            return ::RegSetValueEx(k.get(), value_name, 0, type, static_cast<const BYTE*>(data), bytes) ==
                   ERROR_SUCCESS;
        }
        case REG_BINARY: {
            if (size == nullptr || *size == 0) return 0;
            Key k(root, key, KEY_ALL_ACCESS, true);
            if (!k) return 0;
            return ::RegSetValueEx(k.get(), value_name, 0, REG_BINARY, static_cast<const BYTE*>(data), *size) ==
                   ERROR_SUCCESS;
        }
        case REG_DWORD: {
            Key k(root, key, KEY_ALL_ACCESS, true);
            if (!k) return 0;
            if (size != nullptr) *size = 4;
            return ::RegSetValueEx(k.get(), value_name, 0, REG_DWORD, static_cast<const BYTE*>(data), 4) ==
                   ERROR_SUCCESS;
        }
        default: return 0;
    }
}

// The key is opened without `create`, so deleting from a missing key returns 0 and doesn't bring
// the key into being.
int RegDeleteValue(HKEY root, const char* key, const char* value_name) {
    Key k(root, key, KEY_ALL_ACCESS);
    return k && ::RegDeleteValue(k.get(), value_name) == ERROR_SUCCESS;
}

int RegDeleteSubKey(HKEY root, const char* key, const char* sub_key) {
    Key k(root, key, KEY_ALL_ACCESS);
    return k && ::RegDeleteKey(k.get(), sub_key) == ERROR_SUCCESS;
}

int RegDeleteTree(HKEY root, const char* key, const char* sub_key) {
    // RegDeleteTree without a sub-key name would empty the opened key itself, so a missing name is
    // refused.
    if (sub_key == nullptr || *sub_key == '\0') return 0;
    Key k(root, key, KEY_ALL_ACCESS);
    return k && ::RegDeleteTree(k.get(), sub_key) == ERROR_SUCCESS;
}

// Copies the values of one key, then calls itself for each sub-key. All levels can share one
// buffer because a level has finished with its values before it descends. Values and keys found
// only in the target stay there, and a failure ends the copy with the part done so far left in
// place.
int RegCopyTree(HKEY source_root, const char* source_key, HKEY target_root, const char* target_key, void* buffer,
                DWORD buffer_size) {
    Key from(source_root, source_key, KEY_READ);
    Key to(target_root, target_key, KEY_ALL_ACCESS, true);
    if (!from || !to || buffer == nullptr) return 0;
    char name[kMaxValueName + 1];
    for (DWORD i = 0;; ++i) {
        // The call overwrites both sizes with the actual lengths, so they are set to the full
        // capacity again on each turn.
        DWORD name_size = sizeof name;
        DWORD type = 0;
        DWORD data_size = buffer_size;
        const LONG r = ::RegEnumValue(from.get(), i, name, &name_size, nullptr, &type, static_cast<BYTE*>(buffer),
                                      &data_size);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r == ERROR_MORE_DATA) continue;  // longer than the buffer: skipped
        if (r != ERROR_SUCCESS) return 0;
        // An empty name stands for the key's default value, which is written with a null name.
        if (::RegSetValueEx(to.get(), name_size == 0 ? nullptr : name, 0, type, static_cast<const BYTE*>(buffer),
                            data_size) != ERROR_SUCCESS) {
            return 0;
        }
    }
    for (DWORD i = 0;; ++i) {
        DWORD name_size = sizeof name;
        const LONG r = ::RegEnumKeyEx(from.get(), i, name, &name_size, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS) return 0;
        if (!RegCopyTree(source_root, SubKey(source_key, name).c_str(), target_root, SubKey(target_key, name).c_str(),
                         buffer, buffer_size)) {
            return 0;
        }
    }
    return 1;
}

// Supplies the shared buffer, so values above 8192 bytes are the ones left out.
int RegCopyTreeDefault(HKEY source_root, const char* source_key, HKEY target_root, const char* target_key) {
    std::vector<uint8_t> buffer(8192);
    return RegCopyTree(source_root, source_key, target_root, target_key, buffer.data(),
                       static_cast<DWORD>(buffer.size()));
}

int RegListValueNames(HKEY root, const char* key, char* output, DWORD size) {
    if (output == nullptr || size == 0) return 0;
    // The names are copied without their closing zeros; this fill provides them, and also the
    // extra zero that ends the list.
    std::memset(output, 0, size);
    Key k(root, key, KEY_READ);
    if (!k) return 0;
    DWORD used = 0;
    char name[kMaxValueName + 1];
    for (DWORD i = 0;; ++i) {
        DWORD name_size = sizeof name;
        const LONG r = ::RegEnumValue(k.get(), i, name, &name_size, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) return 1;
        if (r != ERROR_SUCCESS) return 0;
        // With size 6, the names "A" and "BC" use 2 and then 5 bytes and fit, leaving the last
        // zero. With size 5, "BC" would need 5 of 4 usable bytes: the result is 0 and the output
        // keeps "A".
        if (used + name_size + 1 > size - 1) return 0;
        std::memcpy(output + used, name, name_size);
        used += name_size + 1;
    }
}

int RegFlush(HKEY root, const char* key) {
    Key k(root, key, KEY_READ);
    return k && ::RegFlushKey(k.get()) == ERROR_SUCCESS;
}

// Either output may be null. An empty path clears both and returns kEmptyPath, whose error bit is
// not set, so FAILED doesn't catch it.
HRESULT SplitDriveFolder(const std::string& path, std::string* drive, std::string* folder) {
    if (drive != nullptr) drive->clear();
    if (folder != nullptr) folder->clear();
    if (path.empty()) return kEmptyPath;
    const std::string mount = MountPointOf(path);
    std::string parent = ParentOf(path);
    if (drive != nullptr) *drive = mount;
    if (folder != nullptr) {
        // A mount point /mnt/d and a parent /mnt/d/films give the folder /films. When the path is
        // the mount point itself, its parent lies above the mount and is kept whole.
        if (!mount.empty() && parent.compare(0, mount.size(), mount) == 0) parent.erase(0, mount.size());
        *folder = parent;
    }
    return S_OK;
}

// Compares text exactly, so `drive` must be spelled the way MountPointOf returns it. An empty
// drive matches nothing.
bool IsOnDrive(const std::string& drive, const std::string& path) {
    std::string path_drive;
    SplitDriveFolder(path, &path_drive, nullptr);
    return !drive.empty() && path_drive == drive;
}

// Tests the direct parent only: a file in a sub-folder of the given folder doesn't count. The
// plain concatenation also covers a mount point that is just a slash: "/" and "home/u" match
// "/home/u".
bool IsInFolder(const std::string& drive_and_folder, const std::string& path) {
    std::string drive, folder;
    if (FAILED(SplitDriveFolder(path, &drive, &folder))) return false;
    return JoinPath(drive, folder) == JoinPath(drive_and_folder, "") || drive + folder == drive_and_folder;
}

// A null output gives the same error as a failed volume query.
HRESULT FileSystemName(const std::string& root, std::string* name) {
    const auto info = GetVolumeInfo(root);
    if (!info || name == nullptr) return kVolumeQueryFailed;
    *name = info->file_system;
    return S_OK;
}

HRESULT VolumeLabel(const std::string& root, std::string* label) {
    const auto info = GetVolumeInfo(root);
    if (!info || label == nullptr) return kVolumeQueryFailed;
    *label = info->label;
    return S_OK;
}

int FileSystemKind(const std::string& root) {
    std::string name;
    if (FAILED(FileSystemName(root, &name))) return -1;
    if (name == "msdos" || name == "fat") return 0;
    if (name == "vfat") return 1;
    if (name == "ntfs" || name == "ntfs3") return 2;
    return -1;
}

// Tries a rename first, then copy and remove if kMoveCopyAllowed is set. An existing target rules
// out the rename unless replacing is allowed, and the copy is told the same. *name changes only
// when the whole move succeeded.
bool MoveFileCompat(std::string* name, const std::string& new_name, DWORD flags) {
    if (name == nullptr) return false;
    bool moved = false;
    if (!FileExists(new_name) || (flags & kMoveReplaceExisting)) moved = MoveFile(*name, new_name);
    if (!moved && (flags & kMoveCopyAllowed)) {
        moved = CopyFile(*name, new_name, (flags & kMoveReplaceExisting) == 0) && RemoveFile(*name);
    }
    if (moved) *name = new_name;
    return moved;
}

// There is one platform family here, and it is the one with 64-bit free-space queries.
bool IsWindowsNT() { return true; }

HRESULT DiskFreeSpace(const std::string& root, uint64_t* free_to_caller, uint64_t* total, uint64_t* total_free) {
    const auto info = GetVolumeInfo(root);
    if (!info) return kVolumeQueryFailed;
    // The volume reports one free figure, so the caller's share and the total free space come out
    // equal.
    if (free_to_caller != nullptr) *free_to_caller = info->free_bytes;
    if (total != nullptr) *total = info->total_bytes;
    if (total_free != nullptr) *total_free = info->free_bytes;
    return S_OK;
}

bool FitsOnDisk(const std::string& root, const std::string& file_name) {
    const auto file = GetFileInfo(file_name);
    uint64_t free_bytes = 0;
    if (!file || FAILED(DiskFreeSpace(root, &free_bytes, nullptr, nullptr))) return false;
    // The comparison is strict: a file exactly as large as the free space is said not to fit.
    return file->size < free_bytes;
}

uint32_t ProcessorFeatures() {
    // The lambda runs on the first call, and the language guarantees one run even when several
    // threads arrive together.
    static const uint32_t features = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid_max(0, nullptr) < 1) return 0u;
        uint32_t word = 3;
        __cpuid(1, a, b, c, d);
        if (d & (1u << 23)) word |= 0x4;
        // SSE brings the extended MMX instructions along, so it sets 0x10 and 0x08 together. A
        // processor with MMX, SSE, SSE2 and SSE3 but no 3DNow! ends up with 0x13F.
        if (d & (1u << 25)) word |= 0x18;
        if (d & (1u << 26)) word |= 0x20;
        if (c & 1u) word |= 0x100;
        // The extended leaf is read only after the processor reports it; for an unsupported leaf
        // the registers don't hold these feature bits.
        if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000001u) {
            __cpuid(0x80000001u, a, b, c, d);
            if (d & (1u << 31)) word |= 0x40;
            if (d & (1u << 30)) word |= 0x80;
            if (d & (1u << 22)) word |= 0x8;
        }
        // SSE and SSE2 belong to the 64-bit calling convention, so the system always saves their
        // state and the illegal-instruction probe can never fail here.
        return word;
    }();
    return features;
}

}  // namespace fw
