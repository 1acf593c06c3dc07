#pragma once

// The basic integer, text and handle types that the rest of the program's code is written in.
// Widths are the stored widths: LONG, DWORD and HRESULT are 32 bits whatever `long` is here, and
// wide text that reaches a file or another object is UTF-16 (`char16_t`).

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using CHAR = char;
using UCHAR = std::uint8_t;
using INT = int;
using UINT = unsigned int;
using BOOL = int;
using BOOLEAN = BYTE;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using INT64 = std::int64_t;
using UINT64 = std::uint64_t;
using INT32 = std::int32_t;
using UINT32 = std::uint32_t;
using INT16 = std::int16_t;
using UINT16 = std::uint16_t;
using INT8 = std::int8_t;
using UINT8 = std::uint8_t;
using FLOAT = float;
using DOUBLE = double;
using WCHAR = char16_t;
using OLECHAR = char16_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using LPOLESTR = char16_t*;
using LPCOLESTR = const char16_t*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPBYTE = BYTE*;
using SIZE_T = std::size_t;

// Pointer-sized message parameters: a pointer that travels in one of them keeps its full width.
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;

// 100-nanosecond units, the media time of streams and clocks.
using REFERENCE_TIME = LONGLONG;

// Opaque handles. Each layer that hands one out says what it points to.
using HANDLE = void*;
namespace fw {
struct ModuleRecord;
}
// A module of this program (see module.h); resources and entry points are looked up in it.
using HMODULE = const fw::ModuleRecord*;
using HINSTANCE = HMODULE;
using HGLOBAL = void*;

struct LARGE_INTEGER {
    LONGLONG QuadPart;
};
struct ULARGE_INTEGER {
    ULONGLONG QuadPart;
};

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// A calendar date and time; wDayOfWeek counts from Sunday = 0.
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

inline constexpr WORD LOWORD(DWORD_PTR value) {
    return static_cast<WORD>(value & 0xFFFF);
}
inline constexpr WORD HIWORD(DWORD_PTR value) {
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}
inline constexpr BYTE LOBYTE(DWORD_PTR value) {
    return static_cast<BYTE>(value & 0xFF);
}
inline constexpr BYTE HIBYTE(DWORD_PTR value) {
    return static_cast<BYTE>((value >> 8) & 0xFF);
}
inline constexpr DWORD MAKELONG(WORD low, WORD high) {
    return DWORD{low} | (DWORD{high} << 16);
}
inline constexpr WORD MAKEWORD(BYTE low, BYTE high) {
    return static_cast<WORD>(WORD{low} | (WORD{high} << 8));
}
