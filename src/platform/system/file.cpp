#include "platform/system/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace {

const char* CauseText(int cause) {
    static constexpr const char* kTexts[] = {
        "no error",
        "unspecified error",
        "file not found",
        "bad path",
        "too many open files",
        "access denied",
        "invalid file",
        "cannot remove the current folder",
        "folder full",
        "bad seek",
        "hardware I/O error",
        "sharing violation",
        "lock violation",
        "disk full",
        "end of file",
    };
    return cause >= 0 && cause < static_cast<int>(std::size(kTexts)) ? kTexts[cause] : "unknown error";
}

std::string Describe(int cause, int32_t os_error, const std::string& file_name) {
    std::string text = CauseText(cause);
    if (os_error != 0) {
        text += std::string(" (") + std::strerror(os_error) + ")";
    }
    if (!file_name.empty()) {
        text += ": " + file_name;
    }
    return text;
}

// Share modes as advisory locks on four bytes far beyond any content: each open holds a read lock on the
// byte of every access it has and of every access it denies, and is refused when another open denies
// what it wants or has what it denies. Open file description locks, so two opens in one process meet
// as two in different processes would.
constexpr off_t kShareBase = INT64_MAX - 16;
enum ShareByte : off_t { kHasRead = 0, kHasWrite = 1, kDeniesRead = 2, kDeniesWrite = 3 };

bool OthersHold(int fd, off_t which) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kShareBase + which;
    probe.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) {
        return false;
    }
    return probe.l_type != F_UNLCK;
}

int Hold(int fd, off_t which) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShareBase + which;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

// 0, EAGAIN when another open's share mode refuses this one, or the errno of a failed lock.
int TakeShareLocks(int fd, uint32_t open_flags) {
    const int access = fcntl(fd, F_GETFL) & O_ACCMODE;
    const uint32_t mode = open_flags & 3;
    const bool reads = mode != CFile::modeWrite;
    const bool writes = mode != CFile::modeRead;
    const uint32_t share = open_flags & 0x70;
    const bool denies_read = share == CFile::shareExclusive || share == CFile::shareDenyRead;
    const bool denies_write = share == CFile::shareExclusive || share == CFile::shareDenyWrite;
    if ((reads && OthersHold(fd, kDeniesRead)) || (writes && OthersHold(fd, kDeniesWrite)) ||
        (denies_read && OthersHold(fd, kHasRead)) || (denies_write && OthersHold(fd, kHasWrite))) {
        return EAGAIN;
    }
    if (access == O_WRONLY) {
        // Without read access no lock can be held; the open is simply not seen by others.
        return 0;
    }
    for (const auto& [wanted, which] :
         {std::pair{reads, kHasRead}, std::pair{writes, kHasWrite}, std::pair{denies_read, kDeniesRead},
          std::pair{denies_write, kDeniesWrite}}) {
        if (wanted) {
            if (const int os_error = Hold(fd, which); os_error != 0) {
                // File systems without locks still open; sharing is then not enforced.
                return os_error == ENOLCK || os_error == EINVAL || os_error == EOPNOTSUPP ? 0 : os_error;
            }
        }
    }
    return 0;
}

}  // namespace

CFileException::CFileException(int cause, int32_t os_error, std::string file_name)
    : std::runtime_error(Describe(cause, os_error, file_name)),
      m_cause(cause),
      m_lOsError(os_error),
      m_strFileName(std::move(file_name)) {}

int CFileException::OsErrorToException(int32_t os_error) {
    switch (os_error) {
        case 0:
            return none;
        case ENOENT:
            return fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return badPath;
        case EMFILE:
        case ENFILE:
            return tooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case EEXIST:
        case ETXTBSY:
            return accessDenied;
        case EBADF:
            return invalidFile;
        case EBUSY:
            return removeCurrentDir;
        case EINVAL:
        case ESPIPE:
            return badSeek;
        case EIO:
            return hardIO;
        case EWOULDBLOCK:
            return sharingViolation;
        case ENOLCK:
            return lockViolation;
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
            return diskFull;
        default:
            return genericException;
    }
}

void CFileException::ThrowOsError(int32_t os_error, const std::string& file_name) {
    throw CFileException(OsErrorToException(os_error), os_error, file_name);
}

void CFileException::Throw(int cause, const std::string& file_name, int32_t os_error) {
    throw CFileException(cause, os_error, file_name);
}

// ---------------------------------------------------------------------------------------------------

CFile::CFile() = default;

CFile::CFile(const std::string& path, uint32_t open_flags) {
    CFileException error(CFileException::none, 0, path);
    if (!Open(path, open_flags, &error)) {
        throw error;
    }
}

CFile::CFile(int fd) : m_hFile(fd), _fd(fd) {}

CFile::~CFile() {
    if (_fd != hFileNull) {
        ::close(_fd);
    }
}

bool CFile::Open(const std::string& path, uint32_t open_flags, CFileException* error) {
    auto fail = [&](int cause, int os_error) {
        if (error) {
            *error = CFileException(cause, os_error, path);
        }
        return false;
    };
    if (_fd != hFileNull) {
        return fail(CFileException::genericException, 0);
    }
    int flags = O_CLOEXEC;
    switch (open_flags & 3) {
        case modeRead:
            flags |= O_RDONLY;
            break;
        case modeWrite:
            flags |= O_WRONLY;
            break;
        case modeReadWrite:
            flags |= O_RDWR;
            break;
        default:
            return fail(CFileException::genericException, EINVAL);
    }
    if (open_flags & modeCreate) {
        flags |= O_CREAT;
        if (!(open_flags & modeNoTruncate)) {
            flags |= O_TRUNC;
        }
    }
    if (open_flags & osWriteThrough) {
        flags |= O_DSYNC;
    }
    // Truncation waits until the share lock is ours, so a refused open never cuts someone's file.
    const bool truncate = flags & O_TRUNC;
    int fd = -1;
    // A named pipe would hold the open until its other end comes, perhaps never: it opens without
    // waiting and is refused below; every other file takes its blocking reads back once open.
    flags |= O_NONBLOCK | O_NOCTTY;
    if ((open_flags & 3) == modeWrite) {
        // Share locks need read access to the descriptor; a write-only open asks for it when it may.
        fd = ::open(path.c_str(), ((flags & ~O_TRUNC) & ~O_ACCMODE) | O_RDWR, 0666);
    }
    if (fd < 0) {
        fd = ::open(path.c_str(), flags & ~O_TRUNC, 0666);
    }
    if (fd < 0) {
        return fail(CFileException::OsErrorToException(errno), errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return fail(CFileException::accessDenied, EISDIR);
    }
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return fail(CFileException::accessDenied, ENXIO);
    }
    // The read-only flag holds for everyone, the administrator too.
    if ((open_flags & 3) != modeRead && (info.st_mode & S_IWUSR) == 0) {
        ::close(fd);
        return fail(CFileException::accessDenied, EACCES);
    }
    if (const int os_error = TakeShareLocks(fd, open_flags); os_error != 0) {
        ::close(fd);
        return fail(os_error == EAGAIN ? CFileException::sharingViolation
                                       : CFileException::OsErrorToException(os_error),
                    os_error);
    }
    if (truncate && ::ftruncate(fd, 0) != 0) {
        const int os_error = errno;
        ::close(fd);
        return fail(CFileException::OsErrorToException(os_error), os_error);
    }
    if (open_flags & osSequentialScan) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    } else if (open_flags & osRandomAccess) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    }
    _fd = fd;
    m_hFile = fd;
    _path = path;
    return true;
}

void CFile::Adopt(int fd, const std::string& path) {
    Abort();
    _fd = fd;
    m_hFile = fd;
    _path = path;
}

void CFile::ThrowIfClosed() const {
    if (_fd == hFileNull) {
        CFileException::Throw(CFileException::invalidFile, _path, EBADF);
    }
}

uint32_t CFile::Read(void* buffer, uint32_t count) {
    ThrowIfClosed();
    auto* target = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(_fd, target + done, count - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            CFileException::ThrowOsError(errno, _path);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<uint32_t>(got);
    }
    return done;
}

void CFile::Write(const void* buffer, uint32_t count) {
    ThrowIfClosed();
    const auto* source = static_cast<const uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(_fd, source + done, count - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EBADF) {
                // The descriptor is open, only not for writing.
                CFileException::Throw(CFileException::accessDenied, _path, errno);
            }
            CFileException::ThrowOsError(errno, _path);
        }
        if (put == 0) {
            CFileException::Throw(CFileException::diskFull, _path, ENOSPC);
        }
        done += static_cast<uint32_t>(put);
    }
}

uint64_t CFile::Seek(int64_t offset, uint32_t from) {
    ThrowIfClosed();
    int whence = SEEK_SET;
    switch (from) {
        case begin:
            whence = SEEK_SET;
            break;
        case current:
            whence = SEEK_CUR;
            break;
        case end:
            whence = SEEK_END;
            break;
        default:
            CFileException::Throw(CFileException::badSeek, _path, EINVAL);
    }
    const off_t position = ::lseek(_fd, static_cast<off_t>(offset), whence);
    if (position < 0) {
        CFileException::Throw(CFileException::badSeek, _path, errno);
    }
    return static_cast<uint64_t>(position);
}

uint64_t CFile::GetPosition() const {
    ThrowIfClosed();
    const off_t position = ::lseek(_fd, 0, SEEK_CUR);
    if (position < 0) {
        CFileException::Throw(CFileException::badSeek, _path, errno);
    }
    return static_cast<uint64_t>(position);
}

uint64_t CFile::GetLength() const {
    ThrowIfClosed();
    struct stat info {};
    if (::fstat(_fd, &info) != 0) {
        CFileException::ThrowOsError(errno, _path);
    }
    return static_cast<uint64_t>(info.st_size);
}

void CFile::SetLength(uint64_t new_length) {
    ThrowIfClosed();
    if (::ftruncate(_fd, static_cast<off_t>(new_length)) != 0) {
        CFileException::ThrowOsError(errno, _path);
    }
}

void CFile::Flush() {
    ThrowIfClosed();
    if (::fsync(_fd) != 0 && errno != EINVAL && errno != EROFS) {
        CFileException::ThrowOsError(errno, _path);
    }
}

void CFile::Close() {
    if (_fd == hFileNull) {
        return;
    }
    const int fd = _fd;
    _fd = hFileNull;
    m_hFile = hFileNull;
    if (::close(fd) != 0 && errno != EINTR) {
        CFileException::ThrowOsError(errno, _path);
    }
}

void CFile::Abort() {
    if (_fd != hFileNull) {
        ::close(_fd);
        _fd = hFileNull;
        m_hFile = hFileNull;
    }
}

std::string CFile::GetFileName() const {
    const std::string path = GetFilePath();
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CFile::GetFileTitle() const {
    std::string name = GetFileName();
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot != 0) {
        name.resize(dot);
    }
    return name;
}

namespace {

bool StatusOf(int dir_fd, const char* path, int flags, CFileStatus& status) {
    struct statx info {};
    const unsigned mask =
        STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_ATIME | STATX_CTIME | STATX_BTIME;
    if (::statx(dir_fd, path, flags, mask, &info) != 0) {
        return false;
    }
    status.m_size = S_ISDIR(info.stx_mode) ? 0 : info.stx_size;
    status.m_mtime = info.stx_mtime.tv_sec;
    status.m_atime = info.stx_atime.tv_sec;
    status.m_ctime = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_ctime.tv_sec;
    status.m_attribute = CFile::normal;
    if ((info.stx_mode & S_IWUSR) == 0)
        status.m_attribute |= CFile::readOnly;
    if (S_ISDIR(info.stx_mode))
        status.m_attribute |= CFile::directory;
    return true;
}

bool IsHiddenName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string_view name =
        slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

}  // namespace

bool CFile::GetStatus(const std::string& path, CFileStatus& status) {
    if (!StatusOf(AT_FDCWD, path.c_str(), 0, status)) {
        return false;
    }
    if (IsHiddenName(path))
        status.m_attribute |= hidden;
    char real[PATH_MAX];
    status.m_szFullName = ::realpath(path.c_str(), real) ? std::string(real) : path;
    return true;
}

bool CFile::GetStatus(CFileStatus& status) const {
    if (_fd == hFileNull || !StatusOf(_fd, "", AT_EMPTY_PATH, status)) {
        return false;
    }
    if (IsHiddenName(_path))
        status.m_attribute |= hidden;
    status.m_szFullName = GetFilePath();
    return true;
}

void CFile::Rename(const std::string& old_path, const std::string& new_path) {
    if (::rename(old_path.c_str(), new_path.c_str()) != 0) {
        CFileException::ThrowOsError(errno, old_path);
    }
}

void CFile::Remove(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        CFileException::ThrowOsError(errno, path);
    }
}

// ---------------------------------------------------------------------------------------------------

CMemFile::CMemFile(uint32_t grow_bytes) : _grow_bytes(grow_bytes) {}

CMemFile::CMemFile(uint8_t* buffer, uint32_t buffer_size, uint32_t grow_bytes) : _grow_bytes(0) {
    Attach(buffer, buffer_size, grow_bytes);
}

CMemFile::~CMemFile() {
    if (_buffer && _auto_delete) {
        Free(_buffer);
    }
}

void CMemFile::Attach(uint8_t* buffer, uint32_t buffer_size, uint32_t grow_bytes) {
    if (_buffer && _auto_delete) {
        Free(_buffer);
    }
    _buffer = buffer;
    _buffer_size = buffer_size;
    _file_size = grow_bytes == 0 ? buffer_size : 0;
    _grow_bytes = grow_bytes;
    _position = 0;
    _auto_delete = false;
}

uint8_t* CMemFile::Detach() {
    uint8_t* buffer = _buffer;
    _buffer = nullptr;
    _buffer_size = 0;
    _file_size = 0;
    _position = 0;
    _auto_delete = true;
    return buffer;
}

bool CMemFile::Open(const std::string& path, uint32_t, CFileException* error) {
    // A memory file has no name to open.
    if (error) {
        *error = CFileException(CFileException::genericException, 0, path);
    }
    return false;
}

uint32_t CMemFile::Read(void* buffer, uint32_t count) {
    if (count == 0 || _position >= _file_size) {
        return 0;
    }
    const size_t available = _file_size - _position;
    const auto n = static_cast<uint32_t>(std::min<size_t>(count, available));
    Memcpy(static_cast<uint8_t*>(buffer), _buffer + _position, n);
    _position += n;
    return n;
}

void CMemFile::Write(const void* buffer, uint32_t count) {
    if (count == 0) {
        return;
    }
    const size_t end = _position + count;
    if (end > _buffer_size) {
        GrowFile(end);
    }
    if (_position > _file_size) {
        // Writing after a seek past the end leaves zeros in the gap, as a disk file does.
        std::memset(_buffer + _file_size, 0, _position - _file_size);
    }
    Memcpy(_buffer + _position, static_cast<const uint8_t*>(buffer), count);
    _position = end;
    _file_size = std::max(_file_size, end);
}

uint64_t CMemFile::Seek(int64_t offset, uint32_t from) {
    int64_t base = 0;
    switch (from) {
        case begin:
            base = 0;
            break;
        case current:
            base = static_cast<int64_t>(_position);
            break;
        case end:
            base = static_cast<int64_t>(_file_size);
            break;
        default:
            CFileException::Throw(CFileException::badSeek, {}, EINVAL);
    }
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) {
        CFileException::Throw(CFileException::badSeek, {}, EINVAL);
    }
    _position = static_cast<size_t>(base + offset);
    return _position;
}

void CMemFile::SetLength(uint64_t new_length) {
    if (new_length > _buffer_size) {
        GrowFile(static_cast<size_t>(new_length));
    }
    if (new_length > _file_size) {
        std::memset(_buffer + _file_size, 0, static_cast<size_t>(new_length) - _file_size);
    }
    _file_size = static_cast<size_t>(new_length);
    if (_position > _file_size) {
        _position = _file_size;
    }
}

void CMemFile::Close() {
    if (_buffer && _auto_delete) {
        Free(_buffer);  // the hook may still read the buffer's size
    }
    _position = 0;
    _file_size = 0;
    _buffer_size = 0;
    _buffer = nullptr;
    _auto_delete = true;
}

void CMemFile::Abort() {
    Close();
}

void CMemFile::Trim() {
    if (_buffer_size == _file_size) {
        return;
    }
    if (_file_size == 0) {
        if (_buffer && _auto_delete) {
            Free(_buffer);
        }
        _buffer = nullptr;
        _buffer_size = 0;
        _auto_delete = true;
        return;
    }
    Rebuffer(_file_size);
}

void CMemFile::Rebuffer(size_t size) {
    uint8_t* moved = nullptr;
    if (_buffer && _auto_delete) {
        moved = Realloc(_buffer, size);
    } else {
        moved = Alloc(size);
        if (moved && _buffer) {
            Memcpy(moved, _buffer, _file_size);
        }
    }
    if (!moved) {
        throw std::bad_alloc();
    }
    _buffer = moved;
    _buffer_size = size;
    _auto_delete = true;
}

uint8_t* CMemFile::Alloc(size_t bytes) {
    return static_cast<uint8_t*>(std::malloc(bytes));
}

uint8_t* CMemFile::Realloc(uint8_t* buffer, size_t bytes) {
    return static_cast<uint8_t*>(std::realloc(buffer, bytes));
}

void CMemFile::Free(uint8_t* buffer) {
    std::free(buffer);
}

uint8_t* CMemFile::Memcpy(uint8_t* target, const uint8_t* source, size_t bytes) {
    return static_cast<uint8_t*>(std::memcpy(target, source, bytes));
}

void CMemFile::GrowFile(size_t new_length) {
    if (new_length <= _buffer_size) {
        return;
    }
    if (_grow_bytes == 0) {
        // An attached buffer that may not grow: the file is full.
        CFileException::Throw(CFileException::diskFull, {}, ENOSPC);
    }
    // Whole grow steps past the current size, reckoned at once: a huge length must not loop.
    const size_t steps = (new_length - _buffer_size + _grow_bytes - 1) / _grow_bytes;
    const size_t new_size = _buffer_size + steps * _grow_bytes;
    Rebuffer(new_size);
}
