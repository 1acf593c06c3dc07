#pragma once

// The cut-list source's own faces beyond IDiskIOSource2: the reader lookups that its property pages
// use, and the coded commands and queries that reach every reader. The readers are this module's
// own objects, so nothing outside the module calls these.

#include "common/interfaces/disk_io_source.h"
#include "filters/sources/cutlist/media_file.h"

namespace fw::cutlist {

struct IDiskIOSource4 : IDiskIOSource2 {
    virtual HRESULT Reserved23(DWORD) = 0;
};

struct IDiskIOSource5 : IDiskIOSource4 {
    // The filter's reader of the file as video (audio), made when needed; `reader` is replaced by
    // it, empty when none can be made. Always S_OK.
    virtual HRESULT GetVideoMediaFile(LPCOLESTR path, CsRefPtr<IMediaFile>* reader) = 0;
    virtual HRESULT GetAudioMediaFile(LPCOLESTR path, CsRefPtr<IMediaFile>* reader) = 0;
};

struct ICutlistSource : IDiskIOSource5 {
    static constexpr IID kIid = fw::MakeGuid("{1B908DA3-37C7-43D4-BFA2-9EE0ABFC3554}");

    // 0x1000000 the reader cache's limit (a1, at least 1); 0x8000000 and 0x9000000 handed to every
    // cached reader; 0xA000000 the reader source mode, stored and handed on. Other codes: S_OK.
    virtual HRESULT SendCommand(DWORD code, DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6) = 0;
    // 0x2000000 and 0x3000000 reader statistics; 0x4000000 and 0x5000000 group-of-pictures starts of
    // the video stream at *first; 0x8000000 the first MPEG video reader's answer. Other codes: S_OK.
    virtual HRESULT QueryValue(DWORD code, LONGLONG* first, LONGLONG* second, LONGLONG* third) = 0;
};

namespace commands {
inline constexpr DWORD kFrameDropping = 0;
inline constexpr DWORD kCacheLimit = 0x1000000;    // to the filter: the reader cache's limit
inline constexpr DWORD kReadingOption = 0x1000000;  // to a reader: SetFileParameter's value
inline constexpr DWORD kCreatedReaders = 0x2000000;
inline constexpr DWORD kAliveReaders = 0x3000000;
inline constexpr DWORD kGopStart = 0x4000000;
inline constexpr DWORD kNextGopStart = 0x5000000;
inline constexpr DWORD kMpegQuery = 0x8000000;
inline constexpr DWORD kReleaseReading = 0x9000000;
inline constexpr DWORD kSourceMode = 0xA000000;
}  // namespace commands

}  // namespace fw::cutlist
