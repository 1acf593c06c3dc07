#pragma once

// Task memory, which crosses object boundaries (out-parameter strings, media-type blocks), and
// movable global memory blocks that know their exact size.

#include "platform/object/hresult.h"
#include "platform/object/types.h"

// Null when the block cannot be had. CoTaskMemFree(nullptr) does nothing.
void* CoTaskMemAlloc(SIZE_T size);
void* CoTaskMemRealloc(void* block, SIZE_T size);
void CoTaskMemFree(void* block);

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A block of exactly `size` bytes (GlobalSize answers `size`, not a rounded figure); zeroed with
// GMEM_ZEROINIT. The handle stays valid across GlobalReAlloc; the address from GlobalLock may move.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T size);
HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T size, UINT flags);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);
// Returns null on success, the handle when it was not a live block.
HGLOBAL GlobalFree(HGLOBAL block);
