
/*
 * Writes the samples that reach its input pin to a file, and offers the same pin as an IStream for
 * random access. The file is opened when the filter leaves the stopped state and is synced and
 * closed when it stops. Receive and Write both go through WriteAt and share one position, under
 * the lock that the pin was given by its filter. The end of the stream syncs the file and leads to
 * one EC_COMPLETE per run, held back until the filter is running.
 */
#include <cerrno>
#include <cstring>

#include "platform/graph/stock_filters.h"
#include "platform/object/utf.h"

// After the object layer: the system headers define names that it uses as constants.
#include <fcntl.h>
#include <unistd.h>

namespace fw::graph {
namespace {

class FileWriter;

// Writes each sample at the byte position its media time names, or after the last one; a
// multiplexer that must go back to patch its headers writes through the pin's IStream.
class WriterInput final : public CBaseInputPin, public IStream {
public:
    WriterInput(FileWriter* filter, CCritSec* lock);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IStream::kIid || iid == ISequentialStream::kIid)
            return GetInterface(static_cast<IStream*>(this), object);
        return CBaseInputPin::NonDelegatingQueryInterface(iid, object);
    }

    // The type does not matter, since the bytes are written exactly as they arrive.
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT ReceiveCanBlock() override { return S_OK; }
    // A multiplexer that writes through the stream face never brings an allocator: nothing to decommit.
    HRESULT Inactive() override { return m_pAllocator ? CBaseInputPin::Inactive() : S_OK; }

    // The descriptor is opened for writing only, so the stream face cannot read, and CopyTo is
    // refused as well.
    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    HRESULT SetSize(ULARGE_INTEGER size) override;
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override;
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* stat, DWORD flags) override;
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    HRESULT WriteAt(const BYTE* data, size_t size, LONGLONG position);
    FileWriter* _writer;
    // Where the next byte goes when no media time says otherwise: just past the last write, or
    // wherever Seek has put it.
    LONGLONG _position = 0;
    size_t _unflushed = 0;  // bytes written since writeback was last started
};

// Owns the descriptor that the pin borrows through Fd(). It is -1 while no file is open, and the
// pin's file operations check for that before they use it.
class FileWriter final : public CBaseFilter, public IFileSinkFilter2 {
public:
    FileWriter(IUnknown* outer, HRESULT* hr)
        : CBaseFilter("File writer", outer, &_lock, CLSID_FileWriter, hr), _pin(this, &_lock) {}
    ~FileWriter() override { Close(); }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IFileSinkFilter::kIid || iid == IFileSinkFilter2::kIid)
            return GetInterface(static_cast<IFileSinkFilter2*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &_pin : nullptr; }
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    HRESULT Pause() override {
        CAutoLock lock(&_lock);
        // Only the step from stopped opens the file and starts a new run. Pausing a running filter
        // keeps the descriptor and the end-of-stream flags.
        if (m_State == State_Stopped) {
            const HRESULT hr = Open();
            if (FAILED(hr))
                return hr;
            _ended = false;
            _complete_sent = false;
        }
        return CBaseFilter::Pause();
    }

    HRESULT Run(REFERENCE_TIME start) override {
        CAutoLock lock(&_lock);
        const HRESULT hr = CBaseFilter::Run(start);
        // The data may have ended while the filter was still paused; EndOfStream has then only set
        // _ended, and the completion is reported here.
        if (SUCCEEDED(hr) && _ended && !_complete_sent) {
            _complete_sent = true;
            NotifyEvent(EC_COMPLETE, S_OK, 0);
        }
        return hr;
    }

    HRESULT Stop() override {
        CAutoLock lock(&_lock);
        const HRESULT hr = CBaseFilter::Stop();
        // The base class stops the pin first, and the descriptor is closed after that. Both happen
        // under the lock that Receive holds while it writes.
        Close();
        return hr;
    }

    HRESULT SetFileName(LPCOLESTR file, const AM_MEDIA_TYPE*) override {
        if (!file)
            return E_POINTER;
        CAutoLock lock(&_lock);
        // Open reads the path when the filter leaves the stopped state, so a change during a run
        // would not reach the file being written.
        if (m_State != State_Stopped)
            return VFW_E_NOT_STOPPED;
        _path = fw::Utf16ToUtf8(file);
        return S_OK;
    }

    HRESULT GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* mt) override {
        if (!file)
            return E_POINTER;
        CAutoLock lock(&_lock);
        if (_path.empty()) {
            *file = nullptr;
            return E_FAIL;
        }
        const std::u16string wide = fw::Utf8ToUtf16(_path);
        HRESULT hr = AMGetWideString(wide.c_str(), file);
        if (SUCCEEDED(hr) && mt)
            hr = _pin.IsConnected() ? CopyMediaType(mt, &_pin.CurrentMediaType()) : VFW_E_NOT_CONNECTED;
        // A missing connection is no error for the file name: the caller gets the name with a
        // zeroed type.
        if (hr == VFW_E_NOT_CONNECTED && mt) {
            std::memset(mt, 0, sizeof(*mt));
            hr = S_OK;
        }
        return hr;
    }

    HRESULT SetMode(DWORD flags) override {
        if (flags & ~AM_FILE_OVERWRITE)
            return E_INVALIDARG;
        CAutoLock lock(&_lock);
        _mode = flags;
        return S_OK;
    }

    HRESULT GetMode(DWORD* flags) override {
        if (!flags)
            return E_POINTER;
        *flags = _mode;
        return S_OK;
    }

    int Fd() const { return _fd; }

    void EndOfStream() {
        CAutoLock lock(&_lock);
        // A medium may refuse the data only when it is flushed: the end is then an error.
        if (_fd >= 0 && ::fsync(_fd) != 0 && errno != EINVAL)
            NotifyEvent(EC_ERRORABORT, errno == ENOSPC ? HRESULT_FROM_WIN32(ERROR_DISK_FULL)
                                                       : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), 0);
        _ended = true;
        if (m_State == State_Running && !_complete_sent) {
            _complete_sent = true;
            NotifyEvent(EC_COMPLETE, S_OK, 0);
        }
    }

private:
    HRESULT Open() {
        if (_path.empty())
            return E_FAIL;
        if (_fd >= 0)
            return S_OK;
        // O_APPEND must stay out of these flags: on Linux it makes pwrite append whatever offset
        // it is given, and headers could no longer be patched.
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | ((_mode & AM_FILE_OVERWRITE) ? O_TRUNC : 0);
        _fd = ::open(_path.c_str(), flags, 0644);
        if (_fd < 0) {
            // The reason, so that a folder that is not there reads as such.
            switch (errno) {
            case ENOENT:
            case ENOTDIR:
                return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
            case ENOSPC:
                return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
            case ENAMETOOLONG:
                return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
            default:
                return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
            }
        }
        // Without overwrite mode an existing file keeps what lies past the new data.
        return S_OK;
    }
    void Close() {
        if (_fd >= 0) {
            ::fsync(_fd);
            ::close(_fd);
            _fd = -1;
        }
    }

    CCritSec _lock;
    WriterInput _pin;
    std::string _path;
    DWORD _mode = 0;
    int _fd = -1;
    // Set by EndOfStream and cleared on the next start; together with _complete_sent it lets
    // EndOfStream and Run agree on who sends the completion.
    bool _ended = false;
    bool _complete_sent = false;
};

WriterInput::WriterInput(FileWriter* filter, CCritSec* lock)
    : CBaseInputPin("writer input", filter, lock, nullptr, u"in"), _writer(filter) {}

HRESULT WriterInput::WriteAt(const BYTE* data, size_t size, LONGLONG position) {
    const int fd = _writer->Fd();
    if (fd < 0)
        return E_UNEXPECTED;
    size_t done = 0;
    // pwrite may take only part of the data. If 4096 of 10000 bytes at position 500 are taken, the
    // next round writes 5904 bytes at 4596. A signal causes a retry.
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, off_t(position + LONGLONG(done)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == ENOSPC ? HRESULT_FROM_WIN32(ERROR_DISK_FULL)
                                   : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
        }
        done += size_t(n);
    }
    // Writeback starts while the file is written, so that the sync at its end waits only for the last
    // part instead of the whole file.
    constexpr size_t kWritebackBytes = 8 << 20;
    // The threshold is 8,388,608 bytes. With samples of 3 MiB the third one brings the count to 9
    // MiB, writeback starts, and the count begins again at zero. A length of 0 in the call means
    // up to the end of the file, and the call does not wait for the data to be written.
    _unflushed += size;
    if (_unflushed >= kWritebackBytes) {
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        _unflushed = 0;
    }
    return S_OK;
}

HRESULT WriterInput::Receive(IMediaSample* sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    // S_FALSE, the answer during a flush, also ends here: the sample is dropped without a write
    // and without an error event.
    if (hr != S_OK)
        return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG length = sample->GetActualDataLength();
    LONGLONG start = 0, end = 0;
    CAutoLock lock(m_pLock);
    // The media time start is used directly as a byte offset, while the length comes from the
    // sample itself. A start of 512 with 100 bytes of data writes bytes 512 to 611 and leaves
    // _position at 612.
    const LONGLONG position = sample->GetMediaTime(&start, &end) == S_OK ? start : _position;
    hr = WriteAt(data, size_t(length), position);
    if (FAILED(hr)) {
        // With this flag set the base class refuses further samples, so a full disk raises one
        // abort and not one for each sample that follows.
        m_bRunTimeError = TRUE;
        m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
    }
    _position = position + length;
    return S_OK;
}

HRESULT WriterInput::EndOfStream() {
    // An end of stream that arrives while the pin is flushing or stopped is not passed on and so
    // cannot complete the run.
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    _writer->EndOfStream();
    return S_OK;
}

HRESULT WriterInput::Write(const void* buffer, ULONG size, ULONG* written) {
    CAutoLock lock(m_pLock);
    const HRESULT hr = WriteAt(static_cast<const BYTE*>(buffer), size, _position);
    if (FAILED(hr))
        return hr;
    _position += size;
    if (written)
        *written = size;
    return S_OK;
}

HRESULT WriterInput::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    CAutoLock lock(m_pLock);
    LONGLONG base = 0;
    if (origin == STREAM_SEEK_CUR)
        base = _position;
    if (origin == STREAM_SEEK_END) {
        const int fd = _writer->Fd();
        if (fd < 0)
            return E_UNEXPECTED;
        // lseek is used here for its result, the file size. The offset it moves does not matter,
        // because pwrite carries its own.
        base = ::lseek(fd, 0, SEEK_END);
    }
    if (origin > STREAM_SEEK_END)
        return STG_E_INVALIDFUNCTION;
    // A move to before the start is refused and leaves the position alone: from 100, a move of
    // -120 would give -20. Moving past the end is allowed, and a later write there leaves a gap
    // that reads as zeros.
    if (base + move.QuadPart < 0)
        return STG_E_INVALIDFUNCTION;
    _position = base + move.QuadPart;
    if (position)
        position->QuadPart = ULONGLONG(_position);
    return S_OK;
}

HRESULT WriterInput::SetSize(ULARGE_INTEGER size) {
    const int fd = _writer->Fd();
    if (fd < 0)
        return E_UNEXPECTED;
    return ::ftruncate(fd, off_t(size.QuadPart)) == 0 ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT WriterInput::Commit(DWORD) {
    const int fd = _writer->Fd();
    if (fd < 0)
        return E_UNEXPECTED;
    return ::fsync(fd) == 0 ? S_OK : STG_E_WRITEFAULT;
}

HRESULT WriterInput::Stat(STATSTG* stat, DWORD) {
    if (!stat)
        return E_POINTER;
    std::memset(stat, 0, sizeof(*stat));
    stat->type = STGTY_STREAM;
    const int fd = _writer->Fd();
    // Without an open file the call still succeeds and reports a size of zero from the cleared
    // structure.
    if (fd >= 0)
        stat->cbSize.QuadPart = ULONGLONG(::lseek(fd, 0, SEEK_END));
    return S_OK;
}

}  // namespace

HRESULT CreateFileWriter(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<FileWriter>(outer, iid, object);
}

}  // namespace fw::graph
