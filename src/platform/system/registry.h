#pragma once

// The registry: a tree of keys holding typed values, kept in one SQLite database in WAL mode under
// $XDG_CONFIG_HOME/framewell/. Key and value names keep their case but are found ignoring it
// (ASCII); key paths use "\" between names. Every write is its own transaction, cheap because it
// is not synced to the disk, yet present after the process is killed at any point. Several
// processes may use it at once. Where the folder takes no file, the settings are held in memory for
// the run instead (see RegistryInMemory).
//
// Three roots are stored: the current user, the local machine and the users' root, which holds
// ".DEFAULT" (the default user). The class root is the local machine's "Software\Classes".
//
// The calls behave as their namesakes do; only these differ: the class-name and security arguments
// are ignored, and volatile keys are kept like the others.

#include <string>

#include "platform/object/hresult.h"
#include "platform/object/types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u));

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

// Access rights.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_EXECUTE = 0x20019;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Registry results beyond the common system error codes.
inline constexpr DWORD ERROR_BADDB = 1009;
inline constexpr DWORD ERROR_BADKEY = 1010;
inline constexpr DWORD ERROR_CANTOPEN = 1011;
inline constexpr DWORD ERROR_CANTREAD = 1012;
inline constexpr DWORD ERROR_CANTWRITE = 1013;
inline constexpr DWORD ERROR_KEY_DELETED = 1018;

// Results are ERROR_SUCCESS or an error code: ERROR_FILE_NOT_FOUND for a missing key or value,
// ERROR_ACCESS_DENIED for a write through a key opened without the right, ERROR_MORE_DATA when a
// buffer is too small (the size is then set to what is needed), ERROR_NO_MORE_ITEMS past the last
// entry of an enumeration, ERROR_KEY_DELETED for a key deleted while open, ERROR_CANTWRITE or
// ERROR_CANTREAD when the database fails.
LONG RegOpenKeyEx(HKEY key, const char* sub_key, DWORD options, REGSAM access, PHKEY result);
LONG RegCreateKeyEx(HKEY key, const char* sub_key, DWORD reserved, char* class_name, DWORD options,
                    REGSAM access, void* security, PHKEY result, DWORD* disposition);
LONG RegCloseKey(HKEY key);

// REG_SZ and REG_EXPAND_SZ data are the text's bytes and a terminating zero; a text stored without
// one is returned with one added when the buffer has room.
LONG RegQueryValueEx(HKEY key, const char* value_name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueEx(HKEY key, const char* value_name, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD size);
LONG RegDeleteValue(HKEY key, const char* value_name);

// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED when it has), and with it its values.
LONG RegDeleteKey(HKEY key, const char* sub_key);
// Deletes a key with all its sub-keys; an empty or null `sub_key` empties `key` itself.
LONG RegDeleteTree(HKEY key, const char* sub_key);

// Sub-keys enumerate in name order ignoring case, values in the order they were first written.
// Name sizes count characters without the terminating zero on return, with it on entry.
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* name_size, DWORD* reserved, char* class_name,
                  DWORD* class_size, FILETIME* last_write_time);
LONG RegEnumValue(HKEY key, DWORD index, char* value_name, DWORD* value_name_size, DWORD* reserved,
                  DWORD* type, BYTE* data, DWORD* data_size);
LONG RegQueryInfoKey(HKEY key, char* class_name, DWORD* class_size, DWORD* reserved, DWORD* sub_keys,
                     DWORD* max_sub_key_length, DWORD* max_class_length, DWORD* values,
                     DWORD* max_value_name_length, DWORD* max_value_length, DWORD* security_descriptor_size,
                     FILETIME* last_write_time);
// Writes are durable as they are made; this only checkpoints the write-ahead log.
LONG RegFlushKey(HKEY key);

// Replaces %NAME% references with the environment's values; unknown ones stay as they are.
std::string ExpandEnvironmentStrings(const std::string& text);

namespace fw {

// The database file, for diagnostics.
std::string RegistryPath();

// Whether the settings are kept in memory only: the folder of the database takes no file. What was
// in the file, if it could be read, is there, and what is written lasts until the program ends.
bool RegistryInMemory();

// Closes the database; the next call opens it again at the then current $XDG_CONFIG_HOME. Keys open
// at that moment become invalid. For a test that changes its home.
void CloseRegistry();

}  // namespace fw
