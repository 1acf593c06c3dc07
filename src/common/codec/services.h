#pragma once

// Small services of the codec modules: registry values with a default-user fallback, path and
// volume queries, free space, and the processor's feature word.
//
// The registry functions open and close their keys themselves and return 1 for success, 0 for
// failure; a failed read leaves the output as it was.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/object/hresult.h"
#include "platform/system/registry.h"

namespace fw {

// Value kinds of RegRead and RegWrite besides the registry's own types 1-4.
inline constexpr DWORD kRegDefaultString = 0;    // the default value of the sub-key named by the value name
inline constexpr DWORD kRegNumberAsText = 1000;  // a 32-bit number kept as text in that default value
inline constexpr DWORD kRegNamedString = 2000;   // a named string, written as REG_SZ

inline constexpr HRESULT kVolumeQueryFailed = MakeHResult(0xA0000001);
inline constexpr HRESULT kEmptyPath = MakeHResult(0x20000003);

int RegRead(HKEY root, const char* key, const char* value_name, void* buffer, DWORD kind, DWORD* size);
int RegReadValue(HKEY root, const char* key, const char* value_name, DWORD* type, void* buffer, DWORD* size);
// Strings longer than 100 characters are refused; binary data needs a non-zero size.
int RegWrite(HKEY root, const char* key, const char* value_name, const void* data, DWORD kind, DWORD* size);
int RegDeleteValue(HKEY root, const char* key, const char* value_name);
int RegDeleteSubKey(HKEY root, const char* key, const char* sub_key);
int RegDeleteTree(HKEY root, const char* key, const char* sub_key);
// Values longer than the buffer are skipped.
int RegCopyTree(HKEY source_root, const char* source_key, HKEY target_root, const char* target_key, void* buffer,
                DWORD buffer_size);
int RegCopyTreeDefault(HKEY source_root, const char* source_key, HKEY target_root, const char* target_key);
// The value names one after another, each ending with a zero byte, as long as they fit in size - 1.
int RegListValueNames(HKEY root, const char* key, char* output, DWORD size);
int RegFlush(HKEY root, const char* key);

// One value: where it is and how to read it.
struct RegValueRef {
    HKEY root = HKEY_LOCAL_MACHINE;
    std::string key;
    std::string value_name;
    DWORD kind = REG_SZ;

    void SetPerUser(bool per_user) { root = per_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }
    int Read(void* buffer, DWORD* size = nullptr) const {
        return RegRead(root, key.c_str(), value_name.c_str(), buffer, kind, size);
    }
};

// Paths are native: the "drive" is the volume's mount point holding the path, the folder the rest
// of the path's parent below it.
HRESULT SplitDriveFolder(const std::string& path, std::string* drive, std::string* folder);
bool IsOnDrive(const std::string& drive, const std::string& path);
bool IsInFolder(const std::string& drive_and_folder, const std::string& path);
HRESULT FileSystemName(const std::string& root, std::string* name);
HRESULT VolumeLabel(const std::string& root, std::string* label);
// 0 for FAT ("msdos", "fat"), 1 for FAT32 ("vfat"), 2 for NTFS ("ntfs", "ntfs3"), else -1.
int FileSystemKind(const std::string& root);
// Moves with the usual replace and copy flags; `name` receives the new name on success.
inline constexpr DWORD kMoveReplaceExisting = 0x1;
inline constexpr DWORD kMoveCopyAllowed = 0x2;
bool MoveFileCompat(std::string* name, const std::string& new_name, DWORD flags);
bool IsWindowsNT();
HRESULT DiskFreeSpace(const std::string& root, uint64_t* free_to_caller, uint64_t* total, uint64_t* total_free);
bool FitsOnDisk(const std::string& root, const std::string& file_name);

// The processor feature word: 3 CPUID, 4 MMX, 0x18 SSE, 8 extended MMX, 0x20 SSE2, 0x40 3DNow!,
// 0x80 extended 3DNow!, 0x100 SSE3. Computed once.
uint32_t ProcessorFeatures();

}  // namespace fw
