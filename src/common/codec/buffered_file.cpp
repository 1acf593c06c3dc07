/*
 * Reads and writes a file through one sliding cache window, or directly when no cache was
 * allocated at Open. The window begins at _window_start, holds usable bytes up to _valid_end, and
 * has a single dirty range inside it that Flush writes out. Write sends large aligned blocks
 * straight to the file and the rest through CopyIntoCache, which lets Refill move the window; Read
 * fills from the same window. The closing methods flush first, then drop the cache and set the
 * final length where needed.
 */
#include "common/codec/buffered_file.h"

#include <algorithm>
#include <cstring>

#include "common/codec/services.h"
#include "platform/system/files.h"
#include "platform/system/paths.h"
#include "platform/system/volume.h"

namespace fw {

namespace {

constexpr const char* kCacheKey = "Software\\Talverne Systems\\Cache";
constexpr uint32_t kMinCacheSize = 0x20000;
constexpr uint32_t kDefaultChunkSize = 0x20000;
constexpr uint32_t kDirectThreshold = 8192;
constexpr uint64_t kMegabyte = 1u << 20;

// Access values 1 and 2 both open for reading and writing; 0 and 3 open for reading only.
uint32_t CFileFlags(uint32_t flags) {
    uint32_t result = (flags & 3) == 1 || (flags & 3) == 2 ? CFile::modeReadWrite : CFile::modeRead;
    switch (flags & 0x70) {
        case 0x10: result |= CFile::shareExclusive; break;
        case 0x20: result |= CFile::shareDenyWrite; break;
        case 0x30: result |= CFile::shareDenyRead; break;
        default: result |= CFile::shareDenyNone; break;
    }
    if (flags & BufferedFile::kCreate) result |= CFile::modeCreate;
    return result | CFile::osRandomAccess;
}

DWORD CacheSetting(const char* name, DWORD fallback) {
    DWORD value = fallback;
    DWORD size = 4;
    if (!RegRead(HKEY_LOCAL_MACHINE, kCacheKey, name, &value, REG_DWORD, &size)) return fallback;
    return value;
}

}  // namespace

BufferedFile::~BufferedFile() {
    if (IsOpen()) Close();
}

// Turns file exceptions into flags that last until the next Open: _write_failed makes the closing
// methods report 0, and _disk_full makes Write and Flush refuse at once. _position is left to the
// callers.
bool BufferedFile::WriteAt(uint64_t offset, const uint8_t* data, size_t count) {
    try {
        _file.Seek(static_cast<int64_t>(offset), CFile::begin);
        _file.Write(data, static_cast<uint32_t>(count));
        return true;
    } catch (const CFileException& e) {
        _write_failed = true;
        if (e.m_cause == CFileException::diskFull) _disk_full = true;
        return false;
    }
}

// A failed read looks like the end of the file to the callers, as both give 0 bytes.
size_t BufferedFile::ReadAt(uint64_t offset, uint8_t* data, size_t count) {
    try {
        _file.Seek(static_cast<int64_t>(offset), CFile::begin);
        return _file.Read(data, static_cast<uint32_t>(count));
    } catch (const CFileException&) {
        return 0;
    }
}

int BufferedFile::Open(const std::string& name, uint32_t flags) {
    // Answered before anything is closed, so a test leaves an open file and its cache untouched.
    if (flags & kTestExists) return IsOpen() || FileExists(name) ? 1 : 0;
    if (IsOpen()) CloseAndTruncate();
    if (flags & kDelete) return RemoveFile(name) ? 1 : 0;
    _cache.clear();
    if (_cache_size != 0 && (flags & kUnbuffered)) {
        _cache_size = static_cast<uint32_t>(RoundUp(std::max(_cache_size, kMinCacheSize)));
        _cache.assign(_cache_size, 0);
        uint64_t chunk = CacheSetting("PacketSize", kDefaultChunkSize);
        // At least 8 sectors, then rounded up to whole ones: a setting of 100000 becomes 13
        // sectors, 106496 bytes. This replaces an earlier SetChunkSize value.
        chunk = std::max<uint64_t>(chunk, 8 * kSectorSize);
        _chunk_size = static_cast<uint32_t>(RoundUp(chunk));
    }
    _position = _window_start = _valid_end = _dirty_start = 0;
    _dirty_length = 0;
    _file_end = 0;
    _disk_full = _write_failed = false;
    _direct_bytes = 0;
    if (!_file.Open(name, CFileFlags(flags))) {
        _cache.clear();
        return 0;
    }
    _name = name;
    _drive_root = ParentOf(name);
    // Taken before the file is extended below, because FinalClose cuts at this end and must not
    // count the extension as data.
    _data_end = _file.GetLength();
    const bool writable = (flags & 3) == 1 || (flags & 3) == 2;
    if (writable && Cached()) {
        const uint64_t megabytes = CacheSetting("CaptureFile", 0);
        if (megabytes != 0) {
            uint64_t size = megabytes * kMegabyte;
            if (const auto free_bytes = FreeSpace(_drive_root)) size = std::min(size, *free_bytes);
            try {
                _file.SetLength(size);
                _file.SeekToBegin();
            } catch (const CFileException&) {
                // The extension only saves the file system work; the file works without it.
            }
        }
    }
    _file_end = _file.GetLength();
    return 1;
}

HRESULT BufferedFile::Flush(uint32_t keep) {
    // Callers compare with E_FAIL only, so this code and kNothingToFlush do not stop them.
    if (!Cached() || _disk_full) return kNoCacheOrDiskFull;
    if (_dirty_length <= keep) return kNothingToFlush;
    // Whole sectors go out, so clean neighbours of the dirty range are written from the window
    // too. With 300000 dirty bytes from 10000, and chunk and keep both 131072, the span is 8192 to
    // 311296; two chunks move start to 270336, the 40960 bytes left are within keep, and 39664
    // bytes stay dirty.
    uint64_t start = RoundDown(_dirty_start);
    const uint64_t end = RoundUp(_dirty_start + _dirty_length);
    while (end - start > keep) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(_chunk_size, end - start));
        if (!WriteAt(start, _cache.data() + (start - _window_start), n)) {
            // What is still dirty stays so; it is neither dropped nor reported as written.
            _dirty_length = static_cast<uint32_t>(std::min<uint64_t>(end - start, _dirty_start + _dirty_length - start));
            _dirty_start = start;
            return E_FAIL;
        }
        start += n;
    }
    if (start >= _dirty_start + _dirty_length) {
        _dirty_start = start;
        _dirty_length = 0;
    } else {
        _dirty_length = static_cast<uint32_t>(_dirty_start + _dirty_length - std::max(start, _dirty_start));
        _dirty_start = std::max(start, _dirty_start);
    }
    // Reports a full disk early, when the volume could no longer take the bytes kept back. With a
    // keep of 0 this can't be true.
    if (!_drive_root.empty()) {
        const auto free_bytes = FreeSpace(_drive_root);
        if (free_bytes && *free_bytes < keep) _disk_full = true;
    }
    return S_OK;
}

bool BufferedFile::Refill(uint64_t position, uint64_t count) {
    const uint64_t window_end = _window_start + _cache_size;
    // The window can stay when the request begins no later than _valid_end and fits inside; only
    // the part after the valid bytes is read, so dirty bytes are not overwritten by old file
    // content.
    if (position >= _window_start && position <= _valid_end && position + count <= window_end) {
        const uint64_t want = std::min<uint64_t>(RoundUp(position + count), window_end) - _valid_end;
        if (want > 0 && _valid_end < _file_end) {
            const size_t got = ReadAt(_valid_end, _cache.data() + (_valid_end - _window_start),
                                      static_cast<size_t>(std::min<uint64_t>(want, RoundUp(_file_end - _valid_end))));
            _valid_end += got;
        }
        return true;
    }
    // Dirty bytes exist only in the window, so they must be written before it moves. If that
    // fails, the window stays where it is.
    if (_dirty_length > 0 && Flush(0) == E_FAIL) return false;
    _window_start = RoundDown(position);
    // Zeros replace the previous window's bytes, which would otherwise reach the file when a
    // sector is only partly filled.
    std::fill(_cache.begin(), _cache.end(), 0);
    size_t got = 0;
    if (_window_start < _file_end) {
        got = ReadAt(_window_start, _cache.data(), static_cast<size_t>(std::min<uint64_t>(_cache_size, RoundUp(_file_end - _window_start))));
    }
    _valid_end = _window_start + got;
    return true;
}

// Copies in pieces that end at the window's end. With a cache of 131072 bytes, writing 200000
// bytes at 1000 copies 130072 first, then flushes, moves the window to 131072 and copies the other
// 69928.
bool BufferedFile::CopyIntoCache(const uint8_t* data, uint32_t count) {
    while (count > 0) {
        const bool inside = _position >= _window_start && _position + count <= _valid_end &&
                            _position + count < _window_start + _cache_size;
        if (!inside && !Refill(_position, count)) return false;
        const uint64_t window_end = _window_start + _cache_size;
        const uint64_t dirty_end = _dirty_start + _dirty_length;
        // Only one dirty range is tracked, so a write that leaves a gap forces a flush first.
        // Touching or overlapping ranges merge: 100 to 300 with 100 bytes at 250 becomes 100 to
        // 350.
        if (_dirty_length > 0 && (_position > dirty_end || _position + count < _dirty_start || dirty_end >= window_end)) {
            if (Flush(0) == E_FAIL) return false;
        }
        const uint64_t offset = _position - _window_start;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, _cache_size - offset));
        std::memcpy(_cache.data() + offset, data, n);
        if (_dirty_length == 0) {
            _dirty_start = _position;
            _dirty_length = n;
        } else {
            const uint64_t lo = std::min(_dirty_start, _position);
            const uint64_t hi = std::max(_dirty_start + _dirty_length, _position + n);
            _dirty_start = lo;
            _dirty_length = static_cast<uint32_t>(hi - lo);
        }
        _position += n;
        _valid_end = std::max(_valid_end, _position);
        data += n;
        count -= n;
    }
    return true;
}

uint32_t BufferedFile::Write(const void* data, uint32_t count) {
    if (_disk_full || !IsOpen()) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!Cached()) {
        if (!WriteAt(_position, bytes, count)) return 0;
        _position += count;
        _file_end = std::max(_file_end, _position);
        _data_end = std::max(_data_end, _position);
        return count;
    }
    const uint64_t start = _position;
    const uint32_t whole = static_cast<uint32_t>(RoundDown(count));
    uint32_t direct = 0;
    // At least two whole sectors are needed, with both the buffer and the position aligned. Of
    // 20000 bytes, 16384 go directly and 3616 through the cache.
    if (whole > kDirectThreshold && reinterpret_cast<uintptr_t>(bytes) % kSectorSize == 0 &&
        _position % kSectorSize == 0) {
        // Older dirty bytes go out first; a later flush, which rounds to sectors, could otherwise
        // write old content over the new data.
        if (_dirty_length > 0 && Flush(0) == E_FAIL) return 0;
        if (!WriteAt(_position, bytes, whole)) return 0;
        // The window may mirror what was just overwritten.
        if (_position < _valid_end && _position + whole > _window_start) _window_start = _valid_end = 0;
        _direct_bytes += whole;
        direct = whole;
        _position += whole;
    }
    const bool copied = CopyIntoCache(bytes + direct, count - direct);
    _file_end = std::max(_file_end, _position);
    _data_end = std::max(_data_end, _position);
    // Only the direct part is reported, and the position returns to its end so that the caller can
    // continue from there.
    if (!copied) {
        _position = start + direct;
        return direct;
    }
    // Keeps the backlog to about one chunk, so the closing flush stays short.
    if (Flush(_chunk_size) == E_FAIL) return 0;
    return count;
}

uint32_t BufferedFile::Read(void* buffer, uint32_t count) {
    if (!IsOpen()) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    if (!Cached()) {
        const size_t got = ReadAt(_position, out, count);
        _position += got;
        return static_cast<uint32_t>(got);
    }
    uint32_t delivered = 0;
    while (count > 0) {
        // The cache may hold whole sectors past the logical end; they are not the file's.
        if (_position >= _file_end) break;
        if (_position >= _window_start && _position < _valid_end) {
            const uint32_t n = static_cast<uint32_t>(
                std::min<uint64_t>({count, _valid_end - _position, _file_end - _position}));
            std::memcpy(out, _cache.data() + (_position - _window_start), n);
            out += n;
            count -= n;
            delivered += n;
            _position += n;
            continue;
        }
        // Written data may still be in the cache and not yet in the file, so the larger of the two
        // ends counts.
        const uint64_t end = std::max<uint64_t>(_file.GetLength(), _data_end);
        if (_position >= end) break;
        const uint64_t want = std::min<uint64_t>(count, end - _position);
        // Without new valid bytes at the position the loop would never end.
        if (!Refill(_position, want) || _valid_end <= _position) break;
    }
    return delivered;
}

int64_t BufferedFile::Seek(int64_t offset, int origin) {
    if (!IsOpen()) return -1;
    const int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(_position) : static_cast<int64_t>(_file_end);
    const int64_t target = std::max<int64_t>(base + offset, 0);
    _position = static_cast<uint64_t>(target);
    // Seeking past the end moves the logical end at once, without writing; _data_end follows only
    // real writes.
    _file_end = std::max(_file_end, _position);
    return target;
}

void BufferedFile::SetCacheSize(uint32_t size) {
    // Sizes from 1 to 8191 are ignored. Without a live cache only the size for the next
    // kUnbuffered Open changes, and 0 makes that Open run without a cache.
    if (size == _cache_size || (size >= 1 && size < kSectorSize)) return;
    _cache_size = static_cast<uint32_t>(RoundUp(size));
    const bool had_cache = Cached();
    if (had_cache) {
        Flush(0);
        _cache.clear();
        _window_start = _valid_end = 0;
    }
    if (had_cache && IsOpen() && _cache_size > 0) _cache.assign(_cache_size, 0);
}

void BufferedFile::SetChunkSize(uint32_t size) {
    if (size > kSectorSize) _chunk_size = size;
}

void BufferedFile::DropCache() {
    _cache.clear();
    _window_start = _valid_end = _dirty_start = 0;
    _dirty_length = 0;
}

int BufferedFile::Close() {
    if (!IsOpen()) return 0;
    // Flush returns no E_FAIL when the disk is full or there is no cache, so leftover dirty bytes
    // and _write_failed are checked as well.
    const bool flushed = Flush(0) != E_FAIL && _dirty_length == 0 && !_write_failed;
    DropCache();
    try {
        _file.Close();
    } catch (const CFileException&) {
        return 0;
    }
    return flushed ? 1 : 0;
}

int BufferedFile::CloseAndTruncate() {
    if (!IsOpen()) return 0;
    // Cached writes end on a sector boundary, so an end of 20000 is set to 24576 here; FinalClose
    // does the exact cut.
    const uint64_t end = Cached() ? RoundUp(_file_end) : _file_end;
    const bool flushed = !Cached() || (Flush(0) != E_FAIL && _dirty_length == 0);
    DropCache();
    try {
        _file.SetLength(end);
        _file.Close();
    } catch (const CFileException&) {
        _file.Abort();
        return 0;
    }
    return flushed && !_write_failed ? 1 : 0;
}

// Reopens the file by name after closing, so the name must be that of the file just closed. The
// result of the first close is returned, which keeps an earlier write failure visible even when
// the cut succeeds.
int BufferedFile::FinalClose(const std::string& name) {
    // The end of the data written, not of a pre-extended file.
    const uint64_t end = _data_end;
    const int closed = CloseAndTruncate();
    CFile file;
    if (!file.Open(name, CFile::modeReadWrite | CFile::shareDenyNone)) return 0;
    try {
        file.SetLength(end);
        file.Close();
    } catch (const CFileException&) {
        file.Abort();
        return 0;
    }
    return closed;
}

}  // namespace fw
