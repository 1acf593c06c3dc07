/*
 * Builds up to two output streams, passes segment calls on to them by index or by kind, and
 * supplies the media-file readers that they read through. Load opens a reader for each kind
 * wanted, creates a stream from the reader's media type and keeps the path; the segments
 * themselves are set only by InitStreams, which Pause calls once a pin is connected. Readers come
 * from GetMediaFile, which serves the cache or falls back to CreateMediaFile, and that enters each
 * reader it opens through AddToCache. The cache is two parallel vectors, readers and file facts,
 * which must be changed together.
 */
#include "filters/sources/cutlist/cutlist_source.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "common/graph/check_hresult.h"
#include "common/graph/media_type_util.h"
#include "common/interfaces/media_source.h"
#include "filters/sources/cutlist/readers.h"
#include "platform/object/class_factory.h"
#include "platform/object/memory.h"
#include "platform/object/utf.h"
#include "platform/system/name_fit.h"

namespace fw::cutlist {
namespace {

// Whether a path still names the file that a reader opened: one written anew under the name was
// made at another time, or is shorter. A file that only grew (still being written) is the same.
bool IsSameFile(const std::optional<FileInfo>& opened, const std::optional<FileInfo>& now) {
    // Two missing facts count as the same file, one missing as a change. With equal creation
    // times, a file opened at 1000 bytes still matches at 1500 but not at 800.
    if (!opened || !now)
        return !opened && !now;
    return opened->created == now->created && now->size >= opened->size;
}

constexpr double kNormalRate = 1.0;

// Process-wide and shared by both filter classes; the first instance gets number 1.
std::atomic<int> g_instances{0};

// A null name becomes an empty string, so callers that must tell null from empty check before
// calling this.
std::string Narrow(LPCOLESTR text) {
    return text ? Utf16ToUtf8(std::u16string(text)) : std::string();
}

// Extensions are written in lower case with their dot, because FileKindOf lowers the path's
// extension and compares it whole.
struct KindEntry {
    const char* extension;
    FileKind kind;
};
// ".vob" and ".mod" are MPEG program streams as the media manager opens them; ".mp3" and ".wav" go
// to the sound-file reader, since the MPEG source reads no MP3.
constexpr KindEntry kKinds[] = {
    {".mpg", FileKind::kMpeg},  {".mp2", FileKind::kMpeg},          {".mpv", FileKind::kMpeg},
    {".m2v", FileKind::kMpeg},  {".m1v", FileKind::kMpeg},          {".mpa", FileKind::kMpeg},
    {".mpeg", FileKind::kMpeg}, {".vob", FileKind::kMpeg},          {".mod", FileKind::kMpeg},
    {".asf", FileKind::kWindowsMedia}, {".wmv", FileKind::kWindowsMedia}, {".wma", FileKind::kWindowsMedia},
    {".dvr-ms", FileKind::kDvr}, {".avi", FileKind::kAvi},          {".mp3", FileKind::kAudio},
    {".wav", FileKind::kAudio},
};

}  // namespace

CutlistSource::CutlistSource(IUnknown* outer, HRESULT* hr)
    : CutlistSource("Talverne Cutlist Source (P)", outer, CLSID_CutlistSource, hr) {}

// The derived disk-I/O source enters here too, with its own name and class ID.
CutlistSource::CutlistSource(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr)
    : CSource(name, outer, clsid, hr), _instance_number(++g_instances) {}

// The loop ends only because a stream's destruction takes it out of m_paStreams; it deletes from
// the back until the list is empty.
CutlistSource::~CutlistSource() {
    // The streams (and their workers) go before the readers they hold.
    while (!m_paStreams.empty())
        delete m_paStreams.back();
    _reader_cache.clear();
    _reader_files.clear();
}

HRESULT CutlistSource::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == IFileSourceFilter::kIid)
        return GetInterface(static_cast<IFileSourceFilter*>(this), object);
    // Both IDs get the same pointer, since ICutlistSource derives from IDiskIOSource2 in a single
    // line.
    if (iid == IDiskIOSource2::kIid || iid == ICutlistSource::kIid)
        return GetInterface(static_cast<ICutlistSource*>(this), object);
    if (iid == ISpecifyPropertyPages::kIid)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    return CSource::NonDelegatingQueryInterface(iid, object);
}

// Streams.

CutlistStream* CutlistSource::StreamAt(LONG index) {
    // The lock covers the lookup only; the pointer returned holds no reference. The cast relies on
    // CreateNewStream adding nothing but CutlistStream pins.
    CAutoLock lock(&m_cStateLock);
    if (index < 0 || size_t(index) >= m_paStreams.size())
        return nullptr;
    return static_cast<CutlistStream*>(m_paStreams[size_t(index)]);
}

// Goes by each pin's current media type, so a stream can be found by kind only after
// CreateNewStream has set its type. With two streams of one kind, the first is returned.
CutlistStream* CutlistSource::StreamOfKind(bool audio) {
    CAutoLock lock(&m_cStateLock);
    for (CSourceStream* pin : m_paStreams) {
        const CMediaType& type = pin->CurrentMediaType();
        if (audio ? MediaTypeUtil::IsAudioType(type) : MediaTypeUtil::IsVideoType(type))
            return static_cast<CutlistStream*>(pin);
    }
    return nullptr;
}

CutlistStream* CutlistSource::VideoStream() {
    return StreamOfKind(false);
}

CutlistStream* CutlistSource::AudioStream() {
    return StreamOfKind(true);
}

HRESULT CutlistSource::CreateNewStream(const AM_MEDIA_TYPE* mt, LONG* index, DWORD) {
    if (!mt)
        return E_POINTER;
    // With kMaxStreams at 2, a third call fails whatever the kinds of the existing streams are.
    if (size_t(GetPinCount()) >= kMaxStreams)
        return E_FAIL;
    const CMediaType type(*mt);
    // Must be read before the stream is constructed: the pin count at this point is the index the
    // new pin will get, 0 for the first and 1 for the second.
    if (index)
        *index = GetPinCount();
    const char16_t* name = MediaTypeUtil::IsAudioType(type) ? u"Audio" : u"Video";
    HRESULT hr = S_OK;
    auto* stream = new (std::nothrow) CutlistStream(&hr, this, name);
    if (!stream)
        return E_FAIL;
    hr = stream->SetMediaType(&type);
    modules::CheckHResult(hr, "CutlistStream::SetMediaType failed");
    return hr;
}

// Counts kinds rather than pins: two video streams would give 1.
HRESULT CutlistSource::GetStreamCount(LONG* count) {
    if (!count)
        return E_POINTER;
    *count = (VideoStream() ? 1 : 0) + (AudioStream() ? 1 : 0);
    return S_OK;
}

HRESULT CutlistSource::SetFile(LONG stream, LPCOLESTR path, LONGLONG* file_start, LONGLONG* file_end) {
    CutlistStream* target = StreamAt(stream);
    return target ? target->SetFile(Narrow(path), file_start, file_end, kNormalRate) : E_FAIL;
}

HRESULT CutlistSource::RemoveSegments(LONG stream, LONGLONG from, LONGLONG to) {
    CutlistStream* target = StreamAt(stream);
    // The virtual RemovesOverlapping is what makes the same call cut differently in the two
    // filters.
    return target ? target->RemoveSegments(from, to, RemovesOverlapping()) : E_FAIL;
}

HRESULT CutlistSource::AddSegment(LONG stream, LPCOLESTR path, LONGLONG file_start, LONGLONG file_end,
                                  LONGLONG timeline_start, LONGLONG timeline_end) {
    CutlistStream* target = StreamAt(stream);
    return target ? target->AddSegment(Narrow(path), file_start, file_end, timeline_start, timeline_end) : E_FAIL;
}

// The value is scaled down by a million and truncated towards zero, so 2500000 reaches the readers
// as 2. The result reflects the audio stream alone: without one it is E_FAIL, even though the
// video readers have been given the value.
HRESULT CutlistSource::SetFileParameter(DWORD, double value) {
    const LONGLONG whole = LONGLONG(value * 1e-6);
    if (CutlistStream* video = VideoStream())
        video->CommandAll(commands::kReadingOption, whole);
    CutlistStream* audio = AudioStream();
    if (!audio)
        return E_FAIL;
    return audio->CommandAll(commands::kReadingOption, whole) ? S_OK : E_FAIL;
}

// Appends to both streams, but the range and the result reported are those of stream 0; stream 1
// is optional and its outcome is dropped.
HRESULT CutlistSource::AppendFile(LPCOLESTR path, LONGLONG* file_start, LONGLONG* file_end) {
    const std::string file = Narrow(path);
    if (CutlistStream* second = StreamAt(1))
        second->AppendFile(file, nullptr, nullptr, kNormalRate);
    CutlistStream* first = StreamAt(0);
    return first ? first->AppendFile(file, file_start, file_end, kNormalRate) : E_FAIL;
}

// As in SetFileParameter, the video stream is handled first and the audio stream decides the
// result.
HRESULT CutlistSource::ClearSegments() {
    if (CutlistStream* video = VideoStream())
        video->ClearSegments();
    CutlistStream* audio = AudioStream();
    return audio ? audio->ClearSegments() : E_FAIL;
}

HRESULT CutlistSource::GetVideoSegments(std::vector<MediaSegment>* segments) {
    CutlistStream* video = VideoStream();
    if (!video || !segments)
        return E_FAIL;
    // Works on a copy of the segments, then appends to the caller's vector without clearing it.
    std::vector<CutlistSegment> copies;
    video->GetSegments(&copies);
    for (const CutlistSegment& segment : copies)
        segments->push_back(segment.ToMediaSegment());
    return S_OK;
}

HRESULT CutlistSource::GetCurrentSegmentIndex(LONG* index) {
    if (!index)
        return E_POINTER;
    *index = 0;
    // The index is the one for the video stream's current seek position; it stays 0 when there is
    // no video stream.
    CutlistStream* video = VideoStream();
    if (!video)
        return E_FAIL;
    *index = video->IndexOfSegmentAt(video->Seeking().Current());
    return S_OK;
}

HRESULT CutlistSource::SetStreamDisabled(LONG stream, DWORD disabled) {
    CutlistStream* target = StreamAt(stream);
    if (!target)
        return E_FAIL;
    target->SetDisabled(disabled != 0);
    return S_OK;
}

// A reader that can't be made shows only as an empty pointer, so callers must test that and not
// the result.
HRESULT CutlistSource::GetVideoMediaFile(LPCOLESTR path, CsRefPtr<IMediaFile>* reader) {
    if (!reader)
        return E_POINTER;
    *reader = GetMediaFile(Narrow(path), false);
    return S_OK;
}

HRESULT CutlistSource::GetAudioMediaFile(LPCOLESTR path, CsRefPtr<IMediaFile>* reader) {
    if (!reader)
        return E_POINTER;
    *reader = GetMediaFile(Narrow(path), true);
    return S_OK;
}

// Commands and queries.

HRESULT CutlistSource::ForwardToReaders(DWORD code, DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6) {
    // Every reader gets the command even after one refuses it; a single refusal makes the result
    // E_FAIL, and an empty cache gives S_OK.
    bool all = true;
    for (const auto& reader : _reader_cache)
        if (!reader->Command(code, a1, a2, a3, a4, a5, a6))
            all = false;
    return all ? S_OK : E_FAIL;
}

HRESULT CutlistSource::SendCommand(DWORD code, DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6) {
    switch (code) {
    case commands::kCacheLimit:
        // At least 1, because AddToCache erases the front entry once the size reaches the limit,
        // and with 0 it would do so on an empty vector. Setting a limit evicts nothing by itself.
        _cache_limit = a1 > 1 ? a1 : 1;
        return S_OK;
    case commands::kMpegQuery:
    case commands::kReleaseReading:
        return ForwardToReaders(code, a1, a2, a3, a4, a5, a6);
    case commands::kSourceMode:
        // Stored as well as forwarded, so that AddToCache can give the mode to readers made later.
        _source_mode = int(a1);
        return ForwardToReaders(code, a1, a2, a3, a4, a5, a6);
    default:
        return S_OK;
    }
}

HRESULT CutlistSource::QueryValue(DWORD code, LONGLONG* first, LONGLONG* second, LONGLONG* third) {
    switch (code) {
    case commands::kCreatedReaders:
    case commands::kAliveReaders: {
        LONGLONG a = 0, b = 0;
        // The first two values come from the oldest cached reader and stay 0 when the cache is
        // empty; the third is a count kept by MediaFile. Each output pointer may be null.
        if (!_reader_cache.empty())
            _reader_cache.front()->Convert(code, &a, &b, nullptr);
        if (first)
            *first = a;
        if (second)
            *second = b;
        if (third)
            *third = code == commands::kCreatedReaders ? MediaFile::CreatedCount() : MediaFile::AliveCount();
        return S_OK;
    }
    case commands::kGopStart:
    case commands::kNextGopStart: {
        if (!first)
            return E_FAIL;
        CutlistStream* stream = StreamAt(0);
        if (!stream)
            return E_FAIL;
        // A copy, because the segment found belongs to the stream and may be used only under its
        // segment lock. The lock is released before the reader is fetched and asked, so that work
        // doesn't hold up others waiting for the segments.
        CutlistSegment seg;
        {
            std::lock_guard lock(stream->SegmentLock());
            // *first is both input and output: the timeline time to look up on the way in, the
            // reader's answer on the way out.
            LONGLONG t = *first;
            const CutlistSegment* found = stream->SegmentForTime(t, false);
            if (!found)
                return E_FAIL;
            seg = *found;
        }
        CsRefPtr<IMediaFile> reader = stream->GetMediaFile(seg.path, seg.audio, false);
        if (!reader)
            return E_FAIL;
        return reader->Convert(code, first, second, third) ? S_OK : E_FAIL;
    }
    case commands::kMpegQuery:
        // The reader's yes or no travels in the HRESULT as 1 or 0. Both count as success, so
        // callers must compare the value; 0 also means that no MPEG video reader is cached.
        for (const auto& reader : _reader_cache)
            if (FileKindOf(reader->GetFileName()) == FileKind::kMpeg && !reader->IsAudio())
                return reader->Convert(code, first, second, third) ? 1 : 0;
        return S_OK;
    default:
        return S_OK;
    }
}

// Readers.

FileKind CutlistSource::FileKindOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    // A dot before the last separator belongs to a folder: "/a.b/clip" has no extension, while
    // "/a.b/clip.MPG" gives ".mpg".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return FileKind::kNone;
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const KindEntry& entry : kKinds)
        if (extension == entry.extension)
            return entry.kind;
    return FileKind::kNone;
}

CsRefPtr<IMediaFile> CutlistSource::GetMediaFile(const std::string& path, bool audio) {
    for (size_t i = 0; i < _reader_cache.size(); ++i) {
        const CsRefPtr<IMediaFile>& reader = _reader_cache[i];
        // One file can be cached twice, once per kind. Paths are compared exactly, so another
        // spelling of the same path gets its own reader.
        if (reader->IsAudio() != audio || reader->GetFileName() != path)
            continue;
        if (IsSameFile(_reader_files[i], GetFileInfo(path)))
            return reader;
        // The name now holds another file: the cached reader still reads the one that is gone.
        _reader_cache.erase(_reader_cache.begin() + std::ptrdiff_t(i));
        // Erased at the same index as the reader, since the two vectors are matched by position
        // alone.
        _reader_files.erase(_reader_files.begin() + std::ptrdiff_t(i));
        // The erase has invalidated the reference to the entry, so the search stops here and a new
        // reader is made.
        break;
    }
    return CreateMediaFile(path, audio);
}

// The extension alone picks the reader class; the contents are first tested by Open. A reader that
// fails to open is never cached, so the next request for the file tries again.
CsRefPtr<IMediaFile> CutlistSource::CreateMediaFile(const std::string& path, bool audio) {
    CsRefPtr<IMediaFile> reader;
    switch (FileKindOf(path)) {
    case FileKind::kMpeg:
        reader = new MPEGMediaFile(path);
        break;
    case FileKind::kWindowsMedia:
        reader = new WMFMediaFile(path);
        break;
    case FileKind::kDvr:
        reader = new DVRMediaFile(path);
        break;
    case FileKind::kAvi:
        reader = new AVIMediaFile(path);
        break;
    case FileKind::kAudio:
        reader = new SoundFileMediaFile(path);
        break;
    case FileKind::kNone:
        return nullptr;
    }
    if (!reader->Open(audio ? &MEDIATYPE_Audio : &MEDIATYPE_Video))
        return nullptr;
    AddToCache(reader);
    return reader;
}

void CutlistSource::AddToCache(const CsRefPtr<IMediaFile>& reader) {
    // The entry dropped is the one added first, not the one unused longest, because a cache hit
    // doesn't move a reader. At most one goes for each one added.
    if (_reader_cache.size() >= _cache_limit) {
        _reader_cache.erase(_reader_cache.begin());
        _reader_files.erase(_reader_files.begin());
    }
    _reader_cache.push_back(reader);
    _reader_files.push_back(GetFileInfo(reader->GetFileName()));
    // Widened to 64 bits so it can be sent as a low and a high half: the default mode 3 goes out
    // as 3 and 0.
    const LONGLONG mode = _source_mode;
    reader->Command(commands::kSourceMode, DWORD(mode), DWORD(mode >> 32), 0, 0, 0, 0);
}

HRESULT CutlistSource::CollectMediaFiles(std::vector<CsRefPtr<IMediaFile>>* readers) {
    if (!readers)
        return E_POINTER;
    // Adds to whatever the vector already holds.
    readers->insert(readers->end(), _reader_cache.begin(), _reader_cache.end());
    return S_OK;
}

// Start-up of a loaded file.

HRESULT CutlistSource::SetFileOn(CutlistStream* stream) {
    stream->SetFile(_loaded_file, nullptr, nullptr, kNormalRate);
    // A stop position other than 0 is kept. Only a stream still at 0 gets a range, from the start
    // of its first segment to the end of its last.
    if (stream->Seeking().Stop() != 0)
        return S_OK;
    std::vector<CutlistSegment> segments;
    stream->GetSegments(&segments);
    if (segments.empty())
        return S_OK;
    ASourcePosition& seeking = stream->Seeking();
    // Set before the positions, which are segment times in 100-nanosecond units: a range from 0 to
    // 50000000 is five seconds.
    seeking.SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    LONGLONG start = segments.front().timeline_start;
    LONGLONG stop = segments.back().timeline_end;
    return seeking.SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
}

// Fills the streams once for a loaded file. The flag keeps a later Pause from setting the file
// again over segments edited since. S_FALSE means that no file was loaded, as when the caller
// builds the segments itself.
HRESULT CutlistSource::InitStreams() {
    if (_loaded_file.empty())
        return S_FALSE;
    if (_initialized)
        return S_OK;
    // Each stream gets the file by its kind, so that a file with sound alone has its segment too.
    HRESULT result = S_OK;
    for (CutlistStream* stream : {VideoStream(), AudioStream()})
        if (stream)
            result = SetFileOn(stream);
    _initialized = true;
    return result;
}

HRESULT CutlistSource::LoadStream(const std::string& path, bool audio) {
    CsRefPtr<IMediaFile> reader = GetMediaFile(path, audio);
    // S_FALSE, not a failure: the file may simply lack this kind, and Load goes on to the other
    // one.
    if (!reader)
        return S_FALSE;
    CMediaType output;
    // The reader's output type becomes the stream's current type, by which it is later found as
    // video or audio; the native type is added as a further one.
    reader->GetOutputMediaType(&output);
    LONG index = -1;
    if (FAILED(CreateNewStream(&output, &index, 0)))
        return E_FAIL;
    CMediaType native;
    reader->GetNativeMediaType(&native);
    if (CutlistStream* stream = StreamAt(index))
        stream->AddMediaType(&native);
    return S_OK;
}

HRESULT CutlistSource::Load(LPCOLESTR file, const AM_MEDIA_TYPE* mt) {
    // One file per filter: once a name is kept, later calls fail.
    if (!_loaded_file.empty())
        return E_FAIL;
    if (!file)
        return E_POINTER;
    // The name is kept as the system's UTF-8 path, which may be as long as the system opens.
    std::string name = Narrow(file);
    if (PathTooLong(name))
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    _loaded_file = std::move(name);
    // An empty name succeeds without creating streams and leaves the filter open to a later Load.
    if (_loaded_file.empty())
        return S_OK;
    // Success is judged by whether pins were added, which is why the audio result below can be
    // ignored. A file with sound alone gets S_FALSE for video, then one audio pin, and loads.
    const int before = GetPinCount();
    // Without a media type both kinds are tried; with one, only the kind it names.
    if (!mt || mt->majortype == MEDIATYPE_Video) {
        if (LoadStream(_loaded_file, false) == E_FAIL)
            return E_FAIL;
    }
    if (!mt || mt->majortype == MEDIATYPE_Audio)
        LoadStream(_loaded_file, true);
    if (GetPinCount() == before) {
        // Nothing could read it: say so, and leave the filter free for another file.
        _loaded_file.clear();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CutlistSource::GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* mt) {
    if (_loaded_file.empty())
        return E_FAIL;
    if (!file)
        return E_POINTER;
    const std::u16string wide = Utf8ToUtf16(_loaded_file);
    // Allocated with the COM task allocator, one unit longer for the terminator; the caller frees
    // it with CoTaskMemFree.
    auto* copy = static_cast<char16_t*>(CoTaskMemAlloc((wide.size() + 1) * sizeof(char16_t)));
    if (!copy)
        return E_OUTOFMEMORY;
    std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    *file = copy;
    if (mt) {
        FreeMediaType(*mt);
        std::memset(mt, 0, sizeof *mt);
        // The file is reported as a plain byte stream, whatever kinds were loaded from it.
        mt->majortype = MEDIATYPE_Stream;
        mt->subtype = GUID_NULL;
    }
    return S_OK;
}

HRESULT CutlistSource::GetPages(CAUUID* pages) {
    if (!pages)
        return E_POINTER;
    pages->cElems = 2;
    // The caller owns the array and frees it with CoTaskMemFree; on failure the count goes back to
    // 0 so that it never promises elements that aren't there.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(2 * sizeof(GUID)));
    if (!pages->pElems) {
        pages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pages->pElems[0] = CLSID_CutlistSourcePage;
    pages->pElems[1] = CLSID_CutlistGraphPage;
    return S_OK;
}

// State changes.

HRESULT CutlistSource::Pause() {
    CutlistStream* video = VideoStream();
    CutlistStream* audio = AudioStream();
    // Segments are set before the base class pauses, so that they are in place when streaming
    // starts. With no pin connected, this is left to a later Pause.
    if ((video && video->IsConnected()) || (audio && audio->IsConnected()))
        InitStreams();
    for (CutlistStream* stream : {video, audio})
        if (stream)
            stream->SetRunning(false);
    return CSource::Pause();
}

HRESULT CutlistSource::Run(REFERENCE_TIME start) {
    // The streams are told before the base class changes state, in the same order as in Pause.
    for (CutlistStream* stream : {VideoStream(), AudioStream()})
        if (stream)
            stream->SetRunning(true);
    return CSource::Run(start);
}

// The disk-I/O source.

DiskIOSource::DiskIOSource(IUnknown* outer, HRESULT* hr) : CutlistSource("DiskIO source", outer, CLSID_DiskIOSource, hr) {}

HRESULT CreateCutlistSource(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<CutlistSource>(outer, iid, object);
}

HRESULT CreateDiskIOSource(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<DiskIOSource>(outer, iid, object);
}

}  // namespace fw::cutlist
