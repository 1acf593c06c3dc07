#pragma once

// The AVI file library: open an AVI file, take its streams, read their formats and samples, and
// decode video frames through the installed decompressors. Built on the one RIFF/AVI reader.
// Library objects are not safe for concurrent use; callers serialise them.

#include <cstdint>

#include "platform/graph/formats.h"
#include "platform/object/gdi_types.h"
#include "platform/object/hresult.h"

struct AviLibraryFile;
struct AviLibraryStream;
struct AviFrameGetter;
using PAVIFILE = AviLibraryFile*;
using PAVISTREAM = AviLibraryStream*;
using PGETFRAME = AviFrameGetter*;

// The stream description: 140 bytes in the platform's layout.
struct AVISTREAMINFO {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    char szName[64];
};
static_assert(sizeof(AVISTREAMINFO) == 140);

inline constexpr UINT OF_READ = 0x0000;
inline constexpr UINT OF_SHARE_DENY_WRITE = 0x0020;
inline constexpr DWORD streamtypeVIDEO = MakeFourCC('v', 'i', 'd', 's');
inline constexpr DWORD streamtypeAUDIO = MakeFourCC('a', 'u', 'd', 's');
inline constexpr LONG AVISTREAMREAD_CONVENIENT = -1;
inline constexpr HRESULT AVIERR_NODATA = static_cast<HRESULT>(0x80044071);
inline constexpr HRESULT AVIERR_BUFFERTOOSMALL = static_cast<HRESULT>(0x80044074);

void AVIFileInit();
void AVIFileExit();
HRESULT AVIFileOpen(PAVIFILE* file, const char* path, UINT mode, const CLSID* handler);
ULONG AVIFileRelease(PAVIFILE file);
// The stream of type `type` ('vids', 'auds') numbered `index` among the streams of that type. A DV
// stream interleaved with its sound ('iavs') answers as a video stream.
HRESULT AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD type, LONG index);
ULONG AVIStreamRelease(PAVISTREAM stream);
HRESULT AVIStreamInfo(PAVISTREAM stream, AVISTREAMINFO* info, LONG size);
// With a null format, `*size` becomes the format's size.
HRESULT AVIStreamReadFormat(PAVISTREAM stream, LONG position, void* format, LONG* size);
// `count` samples from `start` (AVISTREAMREAD_CONVENIENT: one chunk, or what the buffer holds of a
// fixed-size stream). With a null buffer only the sizes are answered. AVIERR_BUFFERTOOSMALL when the
// buffer cannot hold one sample.
HRESULT AVIStreamRead(PAVISTREAM stream, LONG start, LONG count, void* buffer, LONG bytes, LONG* bytes_read,
                      LONG* samples_read);
// Null when no decompressor gives the wanted format (null: the decompressor's default, 24-bit).
PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, const BITMAPINFOHEADER* wanted);
// A packed bitmap (header, then pixels) valid until the next call or the getter's close; null when
// the frame cannot be read or decoded.
const void* AVIStreamGetFrame(PGETFRAME getter, LONG position);
HRESULT AVIStreamGetFrameClose(PGETFRAME getter);
