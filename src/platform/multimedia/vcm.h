#pragma once

// The installable-compressor manager: opens an installed video codec by type and handler and runs
// its frame decompression. Decompressors are found among the installed codecs by FOURCC.

#include "platform/graph/formats.h"

struct InstalledCodec;
using HIC = InstalledCodec*;

inline constexpr DWORD ICTYPE_VIDEO = MakeFourCC('v', 'i', 'd', 'c');
inline constexpr UINT ICMODE_DECOMPRESS = 2;
inline constexpr LONG ICERR_OK = 0;
inline constexpr LONG ICERR_UNSUPPORTED = -1;
inline constexpr LONG ICERR_BADFORMAT = -2;
inline constexpr LONG ICERR_ERROR = -100;
inline constexpr LONG ICERR_BADHANDLE = -8;

// Null when no installed codec of that type serves the handler (compared without case).
HIC ICOpen(DWORD type, DWORD handler, UINT mode);
LONG ICClose(HIC codec);
// Decodes one frame into the output bitmap the caller describes (24 or 32-bit uncompressed).
LONG ICDecompress(HIC codec, DWORD flags, const BITMAPINFOHEADER* input_format, const void* input,
                  const BITMAPINFOHEADER* output_format, void* output);
