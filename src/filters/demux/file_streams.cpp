/*
 * Serves a file as an IStream by positioned reads and writes at an offset kept in the object, so
 * the descriptors' own file offsets are not used. The uncached variant holds two descriptors on
 * the same file and picks one for each read by the alignment of position, length and buffer, while
 * its writes borrow the base method with the descriptors swapped. Both descriptors work from the
 * one position, so data read through either continues where the last transfer ended.
 */
#include "filters/demux/file_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "platform/system/files.h"

namespace fw::demux {
namespace {

constexpr uint32_t kDefaultSectorSize = 512;

// The alignment that reads past the file cache need on the file's volume, or 0 when it cannot be asked.
uint32_t MeasureSectorSize(int file) {
#if defined(STATX_DIOALIGN)
    struct statx info {};
    // The empty path with AT_EMPTY_PATH asks about the descriptor itself. The mask bit is tested
    // as well because a successful statx may still leave this field unfilled, and a zero alignment
    // means direct reads are not supported.
    if (statx(file, "", AT_EMPTY_PATH, STATX_DIOALIGN, &info) == 0 && (info.stx_mask & STATX_DIOALIGN) &&
        info.stx_dio_offset_align != 0) {
        return info.stx_dio_offset_align;
    }
#else
    (void)file;
#endif
    return 0;
}

}  // namespace

CStreamWpFromFile::~CStreamWpFromFile() {
    if (_file >= 0)
        ::close(_file);
}

HRESULT CStreamWpFromFile::QueryInterface(REFIID, void** object) {
    if (object)
        *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CStreamWpFromFile::Release() {
    // The count is copied first because the member no longer exists after the delete. It starts at
    // 1, so the creator's own Release destroys the object.
    const ULONG left = --_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CStreamWpFromFile::Read(void* buffer, ULONG count, ULONG* read) {
    if (read)
        *read = 0;
    if (_file < 0 || !buffer)
        return E_FAIL;
    ssize_t got;
    do {
        got = ::pread(_file, buffer, count, static_cast<off_t>(_position));
    } while (got < 0 && errno == EINTR);
    // End of file comes back from pread as 0 and is reported as E_FAIL with a read count of 0, and
    // so is a request for 0 bytes. The position stays where it was.
    if (got <= 0)
        return E_FAIL;
    _position += static_cast<uint64_t>(got);
    if (read)
        *read = static_cast<ULONG>(got);
    return S_OK;
}

HRESULT CStreamWpFromFile::Write(const void* buffer, ULONG count, ULONG* written) {
    if (written)
        *written = 0;
    if (_file < 0 || (!buffer && count))
        return E_FAIL;
    ssize_t put;
    do {
        put = ::pwrite(_file, buffer, count, static_cast<off_t>(_position));
    } while (put < 0 && errno == EINTR);
    // A short write still gives S_OK, so a caller that needs all bytes stored has to compare the
    // written count with its own.
    if (put < 0)
        return E_FAIL;
    _position += static_cast<uint64_t>(put);
    if (written)
        *written = static_cast<ULONG>(put);
    return S_OK;
}

HRESULT CStreamWpFromFile::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    int64_t base;
    switch (origin) {
    case STREAM_SEEK_SET:
        base = 0;
        break;
    case STREAM_SEEK_CUR:
        base = static_cast<int64_t>(_position);
        break;
    case STREAM_SEEK_END: {
        struct stat info {};
        // The size is asked anew at each seek, so the end of a file that is still growing is the
        // current one.
        if (_file < 0 || ::fstat(_file, &info) != 0)
            return E_FAIL;
        base = info.st_size;
        break;
    }
    default:
        return E_INVALIDARG;
    }
    const int64_t target = base + move.QuadPart;
    // With a 1000-byte file, -200 from the end gives 800, while -1200 fails and leaves the
    // position alone. A target beyond the end is accepted.
    if (target < 0) {
        if (position)
            position->QuadPart = _position;
        return E_FAIL;
    }
    _position = static_cast<uint64_t>(target);
    if (position)
        position->QuadPart = _position;
    return S_OK;
}

HRESULT CStreamWpFromFile::Stat(STATSTG* stat, DWORD) {
    if (!stat)
        return STG_E_INVALIDPOINTER;
    std::memset(stat, 0, sizeof(*stat));
    struct stat info {};
    if (_file < 0 || ::fstat(_file, &info) != 0)
        return E_FAIL;
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = static_cast<uint64_t>(info.st_size);
    return S_OK;
}

CStreamWpFromFileUnbuffered::CStreamWpFromFileUnbuffered(const char* file_name, DWORD access, HRESULT* hr) {
    const bool writing = (access & kGenericWrite) != 0;
    const int flags = (writing ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    if (file_name && *file_name) {
        _cached_file = writing ? ::open(file_name, flags) : OpenFileForReading(file_name);
        // Both descriptors are distinct even when the second is a dup, so each destructor closes
        // its own exactly once.
        if (_cached_file >= 0) {
            // Some file systems (memory-backed ones among them) cannot bypass the cache: the cached
            // descriptor then serves every read. The second open goes through the first one's
            // descriptor, so that it opens the very file just checked, never a pipe put in its place.
            _file = ::open(("/proc/self/fd/" + std::to_string(_cached_file)).c_str(), flags | O_DIRECT);
            if (_file < 0)
                _file = ::dup(_cached_file);
        }
    }
    if (_file < 0) {
        if (_cached_file >= 0)
            ::close(_cached_file);
        // Reset to -1 so that the destructor does not close the same number again.
        _cached_file = -1;
        *hr = E_FAIL;
        return;
    }
    *hr = S_OK;
    if (const uint32_t measured = MeasureSectorSize(_file))
        _sector_size = measured;
    else
        _sector_size = kDefaultSectorSize;
}

CStreamWpFromFileUnbuffered::~CStreamWpFromFileUnbuffered() {
    if (_cached_file >= 0)
        ::close(_cached_file);
}

bool CStreamWpFromFileUnbuffered::Aligned(const void* buffer, ULONG count) const {
    const uint64_t unit = _sector_size;
    // With 512-byte sectors, 4096 bytes at position 1024 qualify if the buffer address is a
    // multiple of 512; 100 bytes there do not.
    return _position % unit == 0 && count % unit == 0 && reinterpret_cast<uintptr_t>(buffer) % unit == 0;
}

HRESULT CStreamWpFromFileUnbuffered::Read(void* buffer, ULONG count, ULONG* read) {
    if (read)
        *read = 0;
    if (_file < 0 || !buffer)
        return E_FAIL;
    const int from = Aligned(buffer, count) ? _file : _cached_file;
    ssize_t got;
    do {
        got = ::pread(from, buffer, count, static_cast<off_t>(_position));
    } while (got < 0 && errno == EINTR);
    // The position has not moved yet, so the cached descriptor reads the same range.
    if (got < 0 && from == _file && errno == EINVAL) {
        // The volume wants a coarser alignment than measured.
        got = ::pread(_cached_file, buffer, count, static_cast<off_t>(_position));
    }
    if (got <= 0)
        return E_FAIL;
    _position += static_cast<uint64_t>(got);
    if (read)
        *read = static_cast<ULONG>(got);
    return S_OK;
}

HRESULT CStreamWpFromFileUnbuffered::Write(const void* buffer, ULONG count, ULONG* written) {
    // Writes go through the cache: the caller's buffers are not aligned.
    std::swap(_file, _cached_file);
    // The base method writes to _file, which is the cached descriptor during the swap. Its advance
    // of the position stays: after 100 bytes written at 0, the next read starts at 100 and goes
    // through the cache.
    const HRESULT hr = CStreamWpFromFile::Write(buffer, count, written);
    std::swap(_file, _cached_file);
    return hr;
}

HRESULT CStreamWpFromFileUnbuffered::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    if (origin > STREAM_SEEK_END)
        return E_INVALIDARG;
    const HRESULT hr = CStreamWpFromFile::Seek(move, origin, nullptr);
    // With 512-byte sectors a target of 1300 becomes 1024. The base call gets no output pointer
    // because it would report the position before this rounding.
    if (SUCCEEDED(hr))
        _position -= _position % _sector_size;
    if (position)
        position->QuadPart = _position;
    return hr;
}

}  // namespace fw::demux
