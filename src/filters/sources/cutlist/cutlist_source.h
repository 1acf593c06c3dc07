#pragma once

// The cut-list source: plays pieces of several media files one after another as one continuous
// video stream and one continuous audio stream, each on its own output pin. The caller builds the
// streams and their segments through IDiskIOSource2 (make movie joins source pieces this way), or
// gives one file through IFileSourceFilter::Load, which is then played whole. Samples are read
// through the media-file readers, which the filter keeps in a cache so that segments of one file
// and kind share a reader.
//
// Every method runs on the caller's thread; the streams' workers run on their own. The reader cache
// is changed only from the caller's thread. The filter lock (this object as a CCritSec) is taken by
// the streams' seeking objects.

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "filters/sources/cutlist/cutlist_interfaces.h"
#include "filters/sources/cutlist/cutlist_stream.h"
#include "platform/graph/source.h"
#include "platform/system/files.h"

namespace fw::cutlist {

// The readers by file extension.
enum class FileKind { kNone, kMpeg, kWindowsMedia, kDvr, kAvi, kAudio };

class CutlistSource : public CSource,
                      public ICutlistSource,
                      public IFileSourceFilter,
                      public ISpecifyPropertyPages,
                      public CCritSec {
public:
    static constexpr size_t kMaxStreams = 2;
    static constexpr size_t kDefaultCacheLimit = 100;
    static constexpr int kDefaultSourceMode = 3;

    CutlistSource(IUnknown* outer, HRESULT* hr);
    ~CutlistSource() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IDiskIOSource2.
    HRESULT InitStreams() override;
    HRESULT CreateNewStream(const AM_MEDIA_TYPE* mt, LONG* index, DWORD unused) override;
    HRESULT GetStreamCount(LONG* count) override;
    HRESULT Reserved6(DWORD) override { return S_OK; }
    HRESULT SetFile(LONG stream, LPCOLESTR path, LONGLONG* file_start, LONGLONG* file_end) override;
    HRESULT RemoveSegments(LONG stream, LONGLONG from, LONGLONG to) override;
    HRESULT AddSegment(LONG stream, LPCOLESTR path, LONGLONG file_start, LONGLONG file_end, LONGLONG timeline_start,
                       LONGLONG timeline_end) override;
    HRESULT Reserved10(DWORD, DWORD, DWORD) override { return S_OK; }
    HRESULT SetFileParameter(DWORD unused, double value) override;
    HRESULT Reserved12(DWORD) override { return S_OK; }
    HRESULT Reserved13(DWORD, DWORD) override { return S_OK; }
    HRESULT AppendFile(LPCOLESTR path, LONGLONG* file_start, LONGLONG* file_end) override;
    HRESULT Reserved15(DWORD) override { return S_OK; }
    HRESULT Reserved16(DWORD) override { return S_OK; }
    HRESULT ClearSegments() override;
    HRESULT Reserved18(DWORD) override { return S_OK; }
    HRESULT GetVideoSegments(std::vector<MediaSegment>* segments) override;
    HRESULT GetCurrentSegmentIndex(LONG* index) override;
    HRESULT Reserved21(DWORD) override { return S_OK; }
    HRESULT SetStreamDisabled(LONG stream, DWORD disabled) override;
    // IDiskIOSource4, IDiskIOSource5, ICutlistSource.
    HRESULT Reserved23(DWORD) override { return S_OK; }
    HRESULT GetVideoMediaFile(LPCOLESTR path, CsRefPtr<IMediaFile>* reader) override;
    HRESULT GetAudioMediaFile(LPCOLESTR path, CsRefPtr<IMediaFile>* reader) override;
    HRESULT SendCommand(DWORD code, DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6) override;
    HRESULT QueryValue(DWORD code, LONGLONG* first, LONGLONG* second, LONGLONG* third) override;

    // IFileSourceFilter: one file, played whole on a video and an audio stream. E_FAIL when a file
    // was loaded before or when no reader can open this one.
    HRESULT Load(LPCOLESTR file, const AM_MEDIA_TYPE* mt) override;
    HRESULT GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* mt) override;
    // The Segment Manager and Graph Control pages.
    HRESULT GetPages(CAUUID* pages) override;

    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

    // Streams: by index as created, or the first one of a kind; null when there is none.
    CutlistStream* StreamAt(LONG index);
    CutlistStream* VideoStream();
    CutlistStream* AudioStream();

    // The cached reader of the file and kind, or a new one.
    CsRefPtr<IMediaFile> GetMediaFile(const std::string& path, bool audio);
    // A new reader chosen by the file's extension and opened for the kind; none when it cannot open.
    virtual CsRefPtr<IMediaFile> CreateMediaFile(const std::string& path, bool audio);
    HRESULT CollectMediaFiles(std::vector<CsRefPtr<IMediaFile>>* readers);
    static FileKind FileKindOf(const std::string& path);

    int InstanceNumber() const { return _instance_number; }
    // Segment removal by time range: the cut list removes the segments at the two times and those
    // between; the disk-I/O source every segment that meets the range.
    virtual bool RemovesOverlapping() const { return false; }

protected:
    CutlistSource(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr);
    // Enters a reader made by CreateMediaFile into the cache and tells it the source mode.
    void AddToCache(const CsRefPtr<IMediaFile>& reader);

private:
    CutlistStream* StreamOfKind(bool audio);
    LONG IndexOf(CutlistStream* stream);
    HRESULT SetFileOn(CutlistStream* stream);
    HRESULT ForwardToReaders(DWORD code, DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6);
    HRESULT LoadStream(const std::string& path, bool audio);

    int _instance_number;
    size_t _cache_limit = kDefaultCacheLimit;
    std::vector<CsRefPtr<IMediaFile>> _reader_cache;  // oldest first
    // What each cached reader's file was when it was opened, in the cache's order: a file written
    // anew under the same name (a segment rendered again) is not served by the reader of the old one.
    std::vector<std::optional<FileInfo>> _reader_files;
    bool _initialized = false;
    std::string _loaded_file;
    int _source_mode = kDefaultSourceMode;
};

// "DiskIO source": the cut-list source's streams, segments and readers, with the range removal
// that the preview's resets rely on.
class DiskIOSource final : public CutlistSource {
public:
    DiskIOSource(IUnknown* outer, HRESULT* hr);
    bool RemovesOverlapping() const override { return true; }
};

HRESULT CreateCutlistSource(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateDiskIOSource(IUnknown* outer, REFIID iid, void** object);

// "CutListReader.ax": the cut-list source and its two pages. "DiskIOSource.ax": the disk-I/O source.
const ModuleRecord& CutListReaderModule();
const ModuleRecord& DiskIOSourceModule();

}  // namespace fw::cutlist
