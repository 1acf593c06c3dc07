/*
 * Reads a file through a handle that holds the descriptor, the size taken at open, the caller's
 * position and one read buffer. All file data comes through mmioRead, which works from the
 * position alone, so mmioSeek and mmioAscend merely set a new position and leave the buffer as it
 * is. A chunk walk descends into a RIFF or LIST chunk, passes it as the parent for the chunks
 * inside, and ascends from each one to reach the next.
 */
#include "platform/multimedia/mmio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/system/files.h"

struct MmioFile {
    int fd = -1;
    // Taken once at open, so bytes appended to the file later are not read.
    int64_t size = 0;
    int64_t position = 0;  // the caller's position
    // The read buffer: `buffer_bytes` valid bytes of the file from `buffer_start`.
    std::vector<BYTE> buffer;
    int64_t buffer_start = 0;
    size_t buffer_bytes = 0;
};

namespace {

constexpr LONG kDefaultBuffer = 8192;
constexpr FOURCC kRiff = MakeFourCC('R', 'I', 'F', 'F');
constexpr FOURCC kList = MakeFourCC('L', 'I', 'S', 'T');

// Builds the value byte by byte, so the result does not depend on the host's byte order. The bytes
// "RIFF" give 0x46464952, the form the chunk ids are compared in.
DWORD Le32(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

// Reads exactly `count` bytes at the current position, or fails without moving.
bool ReadExact(HMMIO file, void* buffer, LONG count) {
    const int64_t at = file->position;
    if (mmioRead(file, buffer, count) == count)
        return true;
    // A short read has already moved the position by what it got.
    file->position = at;
    return false;
}

}  // namespace

HMMIO mmioOpen(const char* path, void*, DWORD flags) {
    if (path == nullptr || (flags & ~MMIO_ALLOCBUF) != MMIO_READ)
        return nullptr;
    const int fd = fw::OpenFileForReading(path);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    // Only regular files pass: the size must be known and pread must work at any offset.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto* file = new MmioFile;
    file->fd = fd;
    file->size = info.st_size;
    // Without MMIO_ALLOCBUF the buffer stays empty and mmioRead goes straight to the file until
    // mmioSetBuffer gives it a size.
    file->buffer.resize((flags & MMIO_ALLOCBUF) ? kDefaultBuffer : 0);
    return file;
}

MMRESULT mmioClose(HMMIO file, UINT) {
    if (file == nullptr)
        return MMSYSERR_INVALHANDLE;
    ::close(file->fd);
    delete file;
    return MMSYSERR_NOERROR;
}

// Each turn copies from the buffer, reads directly, or refills the buffer and goes round again.
// With 8192 bytes buffered from 0 in a longer file, a read of 4 at 8190 copies 2, refills from
// 8192 and copies 2 more. An error after some bytes were delivered returns that shorter count, not
// -1.
LONG mmioRead(HMMIO file, void* buffer, LONG count) {
    if (file == nullptr || count < 0 || (buffer == nullptr && count > 0))
        return -1;
    BYTE* out = static_cast<BYTE*>(buffer);
    LONG done = 0;
    while (done < count && file->position < file->size) {
        const int64_t in_buffer = file->position - file->buffer_start;
        // The offset is negative after a seek to before the buffer, so its sign is tested ahead of
        // the cast to size_t.
        if (in_buffer >= 0 && size_t(in_buffer) < file->buffer_bytes) {
            const size_t n = std::min<size_t>(file->buffer_bytes - size_t(in_buffer), size_t(count - done));
            std::memcpy(out + done, file->buffer.data() + in_buffer, n);
            done += LONG(n);
            file->position += int64_t(n);
            continue;
        }
        const size_t left = size_t(count - done);
        // A request at least as large as the buffer gains nothing from it and is read straight
        // into the caller's memory.
        if (file->buffer.empty() || left >= file->buffer.size()) {
            const ssize_t n = ::pread(file->fd, out + done, left, file->position);
            if (n < 0)
                return done > 0 ? done : -1;
            if (n == 0)
                break;
            done += LONG(n);
            file->position += n;
            continue;
        }
        const ssize_t n = ::pread(file->fd, file->buffer.data(), file->buffer.size(), file->position);
        if (n <= 0) {
            file->buffer_bytes = 0;
            if (n < 0)
                return done > 0 ? done : -1;
            break;
        }
        file->buffer_start = file->position;
        file->buffer_bytes = size_t(n);
    }
    return done;
}

LONG mmioSeek(HMMIO file, LONG offset, int origin) {
    if (file == nullptr)
        return -1;
    int64_t base = 0;
    switch (origin) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = file->position; break;
        case SEEK_END: base = file->size; break;
        default: return -1;
    }
    // The target may lie past the end of the file, where reads give 0 bytes, but it must fit the
    // LONG that is returned.
    const int64_t target = base + offset;
    if (target < 0 || target > 0x7FFFFFFF)
        return -1;
    file->position = target;
    return LONG(target);
}

MMRESULT mmioSetBuffer(HMMIO file, char* buffer, LONG size, UINT) {
    if (file == nullptr || buffer != nullptr || size < 0)
        return MMSYSERR_INVALHANDLE;
    file->buffer.assign(size_t(size), 0);
    // The old count must go with the old contents, or mmioRead would take the new zeros for file
    // data.
    file->buffer_bytes = 0;
    return MMSYSERR_NOERROR;
}

// Without a find flag the first chunk is taken. A failed search does not restore the position, so
// a caller that wants to search again must seek back first.
MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags) {
    if (file == nullptr || chunk == nullptr)
        return MMSYSERR_INVALHANDLE;
    const FOURCC wanted_id = chunk->ckid;
    const FOURCC wanted_type = chunk->fccType;
    // Computed in 64 bits, since offset plus size can exceed 32. A parent with data at 8 and size
    // 100 ends at 108, so a header at 104 is refused.
    const int64_t end = parent != nullptr ? int64_t(parent->dwDataOffset) + parent->cksize : file->size;
    for (;;) {
        if (parent != nullptr && file->position + 8 > end)
            return MMIOERR_CHUNKNOTFOUND;
        BYTE header[8];
        if (!ReadExact(file, header, 8))
            return MMIOERR_CHUNKNOTFOUND;
        MMCKINFO found;
        found.ckid = Le32(header);
        found.cksize = Le32(header + 4);
        // Taken before the form or list type is read, because the chunk's size counts those 4
        // bytes too.
        found.dwDataOffset = DWORD(file->position);
        found.fccType = 0;
        found.dwFlags = 0;
        const bool has_type = found.ckid == kRiff || found.ckid == kList;
        if (has_type) {
            BYTE type[4];
            if (!ReadExact(file, type, 4))
                return MMIOERR_CHUNKNOTFOUND;
            found.fccType = Le32(type);
        }
        bool match = true;
        if (flags & MMIO_FINDRIFF)
            match = found.ckid == kRiff && found.fccType == wanted_type;
        else if (flags & MMIO_FINDLIST)
            match = found.ckid == kList && found.fccType == wanted_type;
        else if (flags & MMIO_FINDCHUNK)
            match = found.ckid == wanted_id;
        if (match) {
            *chunk = found;
            return MMSYSERR_NOERROR;
        }
        // Skip the whole chunk and its pad byte.
        const int64_t next = int64_t(found.dwDataOffset) + found.cksize + (found.cksize & 1);
        if (next > end || next > file->size)
            return MMIOERR_CHUNKNOTFOUND;
        file->position = next;
    }
}

MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT) {
    if (file == nullptr || chunk == nullptr)
        return MMSYSERR_INVALHANDLE;
    // Odd-sized data is followed by one pad byte: data at 20 of size 5 leads to 26.
    const int64_t next = int64_t(chunk->dwDataOffset) + chunk->cksize + (chunk->cksize & 1);
    if (next > 0x7FFFFFFF)
        return MMIOERR_CANNOTSEEK;
    file->position = next;
    return MMSYSERR_NOERROR;
}
