#pragma once

// Task memory, which crosses object boundaries (out-parameter strings, media-type blocks), and
// movable global memory blocks that know their exact size.

#include "platform/object/unknown.h"

// Null when the block cannot be had. CoTaskMemFree(nullptr) does nothing.
void* CoTaskMemAlloc(SIZE_T size);
void* CoTaskMemRealloc(void* block, SIZE_T size);
void CoTaskMemFree(void* block);

// The task allocator as an object, for code that takes one.
struct IMalloc : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{00000002-0000-0000-C000-000000000046}");
    virtual void* Alloc(SIZE_T size) = 0;
    virtual void* Realloc(void* block, SIZE_T size) = 0;
    virtual void Free(void* block) = 0;
    // The block's size, or (SIZE_T)-1 for null.
    virtual SIZE_T GetSize(void* block) = 0;
    // 1 when the block came from this allocator, 0 when not, -1 when it cannot tell.
    virtual int DidAlloc(void* block) = 0;
    virtual void HeapMinimize() = 0;
};

// The process's task allocator (the same memory as CoTaskMemAlloc), with a reference added.
HRESULT CoGetMalloc(DWORD context, IMalloc** allocator);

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
