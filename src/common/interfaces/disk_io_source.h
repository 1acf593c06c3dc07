#pragma once

// The disk-I/O sources as the program drives them: a filter with one or two output streams (a video
// stream and an audio stream) whose samples come from pieces ("segments") of media files placed on
// one timeline. The preview, the frame grabber, make movie and the device outputs build the streams
// and their segments through IDiskIOSource2 and then connect and run the filter. Two filters answer
// it: the cut-list source, which make movie uses to join source pieces, and the disk-I/O source.
//
// Times are 100-ns units. "File time" is a time inside one file, "timeline time" the time on the
// filter's output. A stream is addressed by the index that CreateNewStream gave it (0 or 1). The
// calls run on the caller's thread; the streams deliver on threads of their own.

#include <string>
#include <vector>

#include "platform/graph/errors.h"
#include "platform/graph/interfaces.h"
#include "platform/object/guid.h"
#include "platform/object/unknown.h"

// "Talverne Cutlist Source (P)".
inline constexpr CLSID CLSID_CutlistSource = fw::MakeGuid("{2214A3CA-8C36-4913-B256-0FB57DE9DA62}");
// The cut-list source's "Segment Manager" page (the "Graph Control" page is CLSID_CutlistGraphPage).
inline constexpr CLSID CLSID_CutlistSourcePage = fw::MakeGuid("{74AF2A47-8E95-4AF2-A743-0FFFCB2DB06E}");
// "DiskIO source": the source the preview, the frame grabber and the device outputs read files with.
inline constexpr CLSID CLSID_DiskIOSource = fw::MakeGuid("{FA8EF6A7-CA98-11D4-A110-00105A09BB78}");

// One segment as handed to callers: play `path` from `file_start` to `file_end`, placed on the
// timeline from `timeline_start` to `timeline_end`.
struct MediaSegment {
    std::string path;  // UTF-8
    LONGLONG file_start = 0;
    LONGLONG file_end = 0;
    LONGLONG timeline_start = 0;
    LONGLONG timeline_end = 0;
};

// Methods in table order. Every method returns E_FAIL for a stream that does not exist.
struct IDiskIOSource2 : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{1AF81264-5D99-4682-8EC8-C084BA88E210}");

    // Sets up the streams of a file given through IFileSourceFilter::Load; S_FALSE when none was.
    virtual HRESULT InitStreams() = 0;
    // Adds a stream for `mt` (at most two); `index` (may be null) receives its index.
    virtual HRESULT CreateNewStream(const AM_MEDIA_TYPE* mt, LONG* index, DWORD unused) = 0;
    // 1 for a video stream plus 1 for an audio stream.
    virtual HRESULT GetStreamCount(LONG* count) = 0;
    virtual HRESULT Reserved6(DWORD) = 0;
    // Replaces the stream's segments by the whole file at timeline 0; `file_start` and `file_end`
    // (may be null) receive the file's readable range.
    virtual HRESULT SetFile(LONG stream, LPCOLESTR path, LONGLONG* file_start, LONGLONG* file_end) = 0;
    // Removes segments by timeline time: from < 0 with to = 24 hours removes all; S_FALSE when
    // neither time lies in a segment.
    virtual HRESULT RemoveSegments(LONG stream, LONGLONG from, LONGLONG to) = 0;
    // Appends a segment; E_FAIL for an empty range, a file no reader opens, a reader that cannot
    // give the stream's type, or a segment that starts before the end of one already there.
    virtual HRESULT AddSegment(LONG stream, LPCOLESTR path, LONGLONG file_start, LONGLONG file_end,
                               LONGLONG timeline_start, LONGLONG timeline_end) = 0;
    // Stream parameters (stream, two values): accepted and ignored.
    virtual HRESULT Reserved10(DWORD, DWORD, DWORD) = 0;
    // The reading option (a double, in 100-ns units) handed to every reader of both streams;
    // the audio stream's result.
    virtual HRESULT SetFileParameter(DWORD unused, double value) = 0;
    virtual HRESULT Reserved12(DWORD) = 0;
    virtual HRESULT Reserved13(DWORD, DWORD) = 0;
    // Appends the whole file behind the last segment of each stream; stream 0's result and range.
    virtual HRESULT AppendFile(LPCOLESTR path, LONGLONG* file_start, LONGLONG* file_end) = 0;
    virtual HRESULT Reserved15(DWORD) = 0;
    virtual HRESULT Reserved16(DWORD) = 0;
    // Removes every segment of both streams; the audio stream's result.
    virtual HRESULT ClearSegments() = 0;
    virtual HRESULT Reserved18(DWORD) = 0;
    // Appends the video stream's segments to `segments` (not emptied first).
    virtual HRESULT GetVideoSegments(std::vector<MediaSegment>* segments) = 0;
    // The index of the video segment at the video stream's position, -1 when none.
    virtual HRESULT GetCurrentSegmentIndex(LONG* index) = 0;
    virtual HRESULT Reserved21(DWORD) = 0;
    // A disabled stream plays no audio segment: an audio stream then ends at once.
    virtual HRESULT SetStreamDisabled(LONG stream, DWORD disabled) = 0;
};

// The time that RemoveSegments takes as "to the end": 24 hours.
inline constexpr LONGLONG kDiskIOWholeDay = 864000000000LL;
