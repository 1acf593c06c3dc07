#pragma once

// Buffered multimedia file I/O with RIFF chunk navigation: open, read, seek, and descend into and
// ascend out of chunks. Only reading is offered. Every chunk walk stays inside the file: a header
// that cannot be read whole ends the walk with an error code.
//
// A handle belongs to one thread at a time.

#include <cstdint>

#include "platform/graph/formats.h"

struct MmioFile;
using HMMIO = MmioFile*;
using FOURCC = DWORD;
using MMRESULT = UINT;

// One chunk: its id, its data size, its form or list type, and where its data starts.
struct MMCKINFO {
    FOURCC ckid = 0;
    DWORD cksize = 0;
    FOURCC fccType = 0;
    DWORD dwDataOffset = 0;
    DWORD dwFlags = 0;
};

inline constexpr DWORD MMIO_READ = 0x0000;
inline constexpr DWORD MMIO_ALLOCBUF = 0x00010000;
inline constexpr UINT MMIO_FINDCHUNK = 0x0010;
inline constexpr UINT MMIO_FINDRIFF = 0x0020;
inline constexpr UINT MMIO_FINDLIST = 0x0040;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMIOERR_CANNOTSEEK = 260;
inline constexpr MMRESULT MMIOERR_CANNOTREAD = 261;
inline constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = 265;
inline constexpr MMRESULT MMIOERR_OUTOFMEMORY = 258;

#ifndef SEEK_SET
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#endif

// Null when the file cannot be opened for reading. Only MMIO_READ, optionally with MMIO_ALLOCBUF.
HMMIO mmioOpen(const char* path, void* info, DWORD flags);
MMRESULT mmioClose(HMMIO file, UINT flags);
// The bytes read (0 at the end), or -1.
LONG mmioRead(HMMIO file, void* buffer, LONG count);
// The new position, or -1. `origin` is SEEK_SET, SEEK_CUR or SEEK_END.
LONG mmioSeek(HMMIO file, LONG offset, int origin);
// Sets the I/O buffer size (`buffer` must be null: the buffer is allocated here).
MMRESULT mmioSetBuffer(HMMIO file, char* buffer, LONG size, UINT flags);
// Reads the chunk header at the current position and moves to its data; with MMIO_FINDRIFF,
// MMIO_FINDLIST or MMIO_FINDCHUNK skips chunks until one of `chunk`'s form type or id, within
// `parent` when given. MMIOERR_CHUNKNOTFOUND at the end of the parent or of the file.
MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags);
// Moves past the end of `chunk` (and its pad byte).
MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT flags);
