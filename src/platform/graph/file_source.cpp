
/*
 * Opens a regular file, names its stream type and hands its bytes to a parser that pulls them
 * through one output pin. Load opens the descriptor and picks the type under the filter's lock;
 * until it has succeeded, the filter shows no pin. The puller queues samples with Request and gets
 * them back from WaitForNext, which reads on the puller's own thread, or it reads directly with
 * the two Sync calls. The queue and the flush flag have a mutex of their own, and the descriptor
 * stays open until the filter is destroyed.
 */
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/graph/stock_filters.h"
#include "platform/object/utf.h"
#include "platform/system/files.h"

// After the object layer: the system headers define names that it uses as constants.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw::graph {
namespace {

// Goes by the lower-cased text after the last dot, so "Clip.AVI" counts as avi. Without a dot the
// extension is empty, and with a dot only in a folder's name it contains a slash; neither matches,
// and the result is GUID_NULL.
GUID SubtypeForPath(const std::string& path) {
    const size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    // std::tolower is defined for unsigned char values and EOF, so a negative char from a UTF-8
    // name has to be cast first.
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "avi")
        return MEDIASUBTYPE_Avi;
    if (ext == "wav")
        return MEDIASUBTYPE_WAVE;
    if (ext == "mpg" || ext == "mpeg" || ext == "m1v" || ext == "dat")
        return MEDIASUBTYPE_MPEG1System;
    if (ext == "mp3" || ext == "mp2" || ext == "mpa")
        return MEDIASUBTYPE_MPEG1Audio;
    if (ext == "vob" || ext == "m2p")
        return MEDIASUBTYPE_MPEG2_PROGRAM;
    if (ext == "ts" || ext == "m2t")
        return MEDIASUBTYPE_MPEG2_TRANSPORT;
    if (ext == "asf" || ext == "wmv" || ext == "wma")
        return MEDIASUBTYPE_Asf;
    return GUID_NULL;
}

// The kind of a file by its first bytes, which say more than its name.
GUID SubtypeForContent(int fd) {
    // Zeroing keeps the bytes past a short read defined: a file of exactly four bytes still has
    // head[4] looked at below, as zero.
    BYTE head[12] = {};
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    if (got >= 12 && std::memcmp(head, "RIFF", 4) == 0) {
        // Bytes 4 to 7 of a RIFF file hold its size, so the form name that tells AVI from WAVE
        // starts at byte 8.
        if (std::memcmp(head + 8, "AVI ", 4) == 0)
            return MEDIASUBTYPE_Avi;
        if (std::memcmp(head + 8, "WAVE", 4) == 0)
            return MEDIASUBTYPE_WAVE;
    }
    // 00 00 01 BA begins an MPEG pack header, and the top two bits of the next byte tell the
    // versions apart: 0x44 & 0xC0 is 0x40, which is MPEG-2, while 0x21 & 0xC0 is 0, which is taken
    // as MPEG-1.
    if (got >= 4 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0xBA)
        return (head[4] & 0xC0) == 0x40 ? MEDIASUBTYPE_MPEG2_PROGRAM : MEDIASUBTYPE_MPEG1System;
    if (got >= 3 && std::memcmp(head, "ID3", 3) == 0)
        return MEDIASUBTYPE_MPEG1Audio;
    return GUID_NULL;
}

class AsyncSource;

// The output pin hands the file out to a parser that pulls from it.
class AsyncOutput final : public CBasePin, public IAsyncReader {
public:
    AsyncOutput(AsyncSource* filter, CCritSec* lock);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IAsyncReader::kIid)
            return GetInterface(static_cast<IAsyncReader*>(this), object);
        return CBasePin::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    // IPin and IAsyncReader share these: on an output pin they can only mean the reader's flush, which
    // makes WaitForNext hand back every pending request at once.
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    // IAsyncReader: requests are read in order by WaitForNext on the caller's thread.
    HRESULT RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* props,
                             IMemAllocator** actual) override;
    HRESULT Request(IMediaSample* sample, DWORD_PTR user) override;
    HRESULT WaitForNext(DWORD timeout_ms, IMediaSample** sample, DWORD_PTR* user) override;
    HRESULT SyncReadAligned(IMediaSample* sample) override;
    HRESULT SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
    HRESULT Length(LONGLONG* total, LONGLONG* available) override;

private:
    friend class AsyncSource;
    HRESULT ReadSample(IMediaSample* sample);
    AsyncSource* _source;
    // Guards _requests and _flushing. WaitForNext releases it before reading, so Request and
    // BeginFlush do not wait for the disk.
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<std::pair<IMediaSample*, DWORD_PTR>> _requests;
    bool _flushing = false;
};

class AsyncSource final : public CBaseFilter, public IFileSourceFilter {
public:
    AsyncSource(IUnknown* outer, HRESULT* hr)
        : CBaseFilter("File Source (Async.)", outer, &_lock, CLSID_AsyncReader, hr), _pin(this, &_lock) {}
    ~AsyncSource() override {
        if (_fd >= 0)
            ::close(_fd);
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IFileSourceFilter::kIid)
            return GetInterface(static_cast<IFileSourceFilter*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }

    int GetPinCount() override { return _fd >= 0 ? 1 : 0; }
    CBasePin* GetPin(int index) override { return index == 0 && _fd >= 0 ? &_pin : nullptr; }

    HRESULT Load(LPCOLESTR file, const AM_MEDIA_TYPE* mt) override {
        if (!file)
            return E_POINTER;
        CAutoLock lock(&_lock);
        // One filter serves one file: a second successful Load is impossible, so the descriptor
        // and the type stay as they are while a parser reads.
        if (_fd >= 0)
            return E_UNEXPECTED;
        _path = fw::Utf16ToUtf8(file);
        const int fd = fw::OpenFileForReading(_path);
        if (fd < 0)
            return HRESULT_FROM_WIN32(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        struct stat info {};
        // pread and Length need a file that can be read at any offset and has a size, so a folder
        // or a pipe is refused here.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return VFW_E_NOT_FOUND;
        }
        _fd = fd;
        _type = CMediaType(&MEDIATYPE_Stream);
        // A type from the caller is taken as given. Otherwise the first bytes decide and the
        // extension counts only when they say nothing: a WAVE file named x.avi is typed as WAVE.
        if (mt) {
            _type = *mt;
        } else {
            GUID subtype = SubtypeForContent(fd);
            if (subtype == GUID_NULL)
                subtype = SubtypeForPath(_path);
            _type.SetSubtype(&subtype);
        }
        // The pin count has gone from 0 to 1; the new version tells enumerators handed out earlier
        // that their view is out of date.
        IncrementPinVersion();
        return S_OK;
    }

    HRESULT GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* mt) override {
        if (!file)
            return E_POINTER;
        CAutoLock lock(&_lock);
        if (_fd < 0) {
            *file = nullptr;
            return E_FAIL;
        }
        const std::u16string wide = fw::Utf8ToUtf16(_path);
        HRESULT hr = AMGetWideString(wide.c_str(), file);
        if (SUCCEEDED(hr) && mt)
            hr = CopyMediaType(mt, &_type);
        return hr;
    }

    int Fd() const { return _fd; }
    const CMediaType& Type() const { return _type; }

private:
    CCritSec _lock;
    AsyncOutput _pin;
    int _fd = -1;
    std::string _path;
    CMediaType _type;
};

AsyncOutput::AsyncOutput(AsyncSource* filter, CCritSec* lock)
    : CBasePin("async output", filter, lock, nullptr, u"Output", PINDIR_OUTPUT), _source(filter) {}

HRESULT AsyncOutput::CheckMediaType(const CMediaType* mt) {
    const CMediaType& mine = _source->Type();
    if (mt->majortype != mine.majortype)
        return S_FALSE;
    // A null subtype on either side matches anything, so only two named and different subtypes
    // refuse each other.
    if (mine.subtype != GUID_NULL && mt->subtype != GUID_NULL && mt->subtype != mine.subtype)
        return S_FALSE;
    return S_OK;
}

HRESULT AsyncOutput::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (position == 0) {
        *mt = _source->Type();
        return S_OK;
    }
    // A file of known kind is offered again without a subtype, for parsers that take any stream.
    // An AVI file gives its own type at 0, the unnamed stream at 1 and the end of the list at 2; a
    // file of unknown kind ends at 1.
    if (position == 1 && _source->Type().subtype != GUID_NULL) {
        *mt = CMediaType(&MEDIATYPE_Stream);
        return S_OK;
    }
    return VFW_S_NO_MORE_ITEMS;
}

HRESULT AsyncOutput::RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* props,
                                      IMemAllocator** actual) {
    if (!props || !actual)
        return E_POINTER;
    *actual = nullptr;
    ALLOCATOR_PROPERTIES granted{};
    if (props->cbAlign == 0)
        props->cbAlign = 1;
    if (preferred && SUCCEEDED(preferred->SetProperties(props, &granted))) {
        // The caller owns a reference in both outcomes: it is added here for its own allocator and
        // passed on by Detach for a new one.
        preferred->AddRef();
        *actual = preferred;
        return S_OK;
    }
    ComPtr<IMemAllocator> allocator;
    HRESULT hr = CreateMemoryAllocator(&allocator);
    if (FAILED(hr))
        return hr;
    hr = allocator->SetProperties(props, &granted);
    if (FAILED(hr))
        return hr;
    *actual = allocator.Detach();
    return S_OK;
}

HRESULT AsyncOutput::Request(IMediaSample* sample, DWORD_PTR user) {
    if (!sample)
        return E_POINTER;
    std::lock_guard lock(_mutex);
    if (_flushing)
        return VFW_E_WRONG_STATE;
    REFERENCE_TIME start = 0, end = 0;
    // ReadSample takes the byte range from the sample's times, so a sample without them is refused
    // before it is queued.
    if (FAILED(sample->GetTime(&start, &end)))
        return VFW_E_SAMPLE_TIME_NOT_SET;
    // The caller's reference travels with the request and comes back from WaitForNext.
    _requests.emplace_back(sample, user);
    _changed.notify_all();
    return S_OK;
}

HRESULT AsyncOutput::ReadSample(IMediaSample* sample) {
    // Sample times are byte positions: start and end of the bytes wanted, in units of 10^7.
    REFERENCE_TIME start = 0, end = 0;
    sample->GetTime(&start, &end);
    // For bytes 4096 to 8192 the times are 40,960,000,000 and 81,920,000,000, which gives position
    // 4096 and length 4096.
    const LONGLONG position = start / UNITS;
    LONG length = LONG((end - start) / UNITS);
    if (position < 0 || length < 0 || length > sample->GetSize())
        return E_INVALIDARG;
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    LONG got = 0;
    // pread may return less than was asked, so the loop goes on from what has arrived. A signal
    // causes a retry, and zero bytes mean the end of the file, which leaves a short sample and
    // S_FALSE.
    while (got < length) {
        const ssize_t n = ::pread(_source->Fd(), buffer + got, size_t(length - got), off_t(position + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
        }
        if (n == 0)
            break;
        got += LONG(n);
    }
    sample->SetActualDataLength(got);
    return got == length ? S_OK : S_FALSE;
}

HRESULT AsyncOutput::WaitForNext(DWORD timeout_ms, IMediaSample** sample, DWORD_PTR* user) {
    if (!sample || !user)
        return E_POINTER;
    *sample = nullptr;
    *user = 0;
    std::unique_lock lock(_mutex);
    auto ready = [this] { return !_requests.empty() || _flushing; };
    if (timeout_ms == INFINITE)
        _changed.wait(lock, ready);
    else if (!_changed.wait_until(lock, fw::Clock::RealDeadline(timeout_ms), ready))
        return VFW_E_TIMEOUT;
    // Waking with an empty queue can only mean a flush; the caller gets the error with a null
    // sample and so knows that nothing is left to collect.
    if (_requests.empty())
        return VFW_E_WRONG_STATE;
    auto [taken, cookie] = _requests.front();
    _requests.pop_front();
    const bool flushing = _flushing;
    lock.unlock();
    *sample = taken;
    *user = cookie;
    // During a flush the sample goes back unread, with its cookie, so that the caller can release
    // it. One call returns one request, and the caller repeats it until the sample is null.
    if (flushing)
        return VFW_E_WRONG_STATE;
    return ReadSample(taken);
}

HRESULT AsyncOutput::SyncReadAligned(IMediaSample* sample) {
    if (!sample)
        return E_POINTER;
    return ReadSample(sample);
}

// Takes plain byte positions instead of sample times, and neither waits for queued requests nor
// looks at the flush flag. S_FALSE says that the file ended before the buffer was full.
HRESULT AsyncOutput::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
    if (!buffer || length < 0 || position < 0)
        return E_INVALIDARG;
    LONG got = 0;
    while (got < length) {
        const ssize_t n = ::pread(_source->Fd(), buffer + got, size_t(length - got), off_t(position + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
        }
        if (n == 0)
            break;
        got += LONG(n);
    }
    return got == length ? S_OK : S_FALSE;
}

HRESULT AsyncOutput::Length(LONGLONG* total, LONGLONG* available) {
    struct stat info {};
    // The size is asked for anew on each call, so a file that is still growing reports its present
    // length. A local file is available as a whole, hence the same number twice.
    if (::fstat(_source->Fd(), &info) != 0)
        return E_FAIL;
    if (total)
        *total = info.st_size;
    if (available)
        *available = info.st_size;
    return S_OK;
}

HRESULT AsyncOutput::BeginFlush() {
    std::lock_guard lock(_mutex);
    _flushing = true;
    _changed.notify_all();
    return S_OK;
}

HRESULT AsyncOutput::EndFlush() {
    std::lock_guard lock(_mutex);
    // Requests still queued at this point will be read as usual, so a caller that wants them back
    // unread collects them before it ends the flush.
    _flushing = false;
    return S_OK;
}

}  // namespace

HRESULT CreateAsyncFileSource(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<AsyncSource>(outer, iid, object);
}

}  // namespace fw::graph
