#pragma once

// Files as the class library knows them: CFile on a POSIX descriptor and CMemFile in memory.
// Both report every failure by throwing CFileException; a short read is not a failure.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// The error that every CFile operation throws. `m_cause` sorts it for the caller; `m_lOsError` keeps
// the errno that produced it (0 when none did).
class CFileException : public std::runtime_error {
public:
    enum Cause {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    CFileException(int cause, int32_t os_error, std::string file_name);

    // The cause that belongs to an errno value.
    static int OsErrorToException(int32_t os_error);
    [[noreturn]] static void ThrowOsError(int32_t os_error, const std::string& file_name = {});
    [[noreturn]] static void Throw(int cause, const std::string& file_name = {}, int32_t os_error = 0);

    int m_cause;
    int32_t m_lOsError;
    std::string m_strFileName;
};

// What GetStatus reports of a file. Times are seconds since 1970 (UTC); a file system without a
// creation time gives the last status change instead.
struct CFileStatus {
    int64_t m_ctime = 0;
    int64_t m_mtime = 0;
    int64_t m_atime = 0;
    uint64_t m_size = 0;
    uint8_t m_attribute = 0;  // CFile::Attribute bits
    std::string m_szFullName;
};

// A file on disk. Owns its descriptor: the destructor closes it without throwing.
//
// Share modes are honoured between every CFile of every process (advisory locks, so other programs
// are not held back): an open that another open's share mode refuses, or whose own share mode refuses
// an open that exists, fails with sharingViolation. A shareDenyWrite open is how "is this file in use
// by a writer" is asked.
class CFile {
public:
    enum OpenFlags : uint32_t {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        osNoBuffer = 0x10000,
        osWriteThrough = 0x20000,
        osRandomAccess = 0x40000,
        osSequentialScan = 0x80000,
    };
    enum SeekPosition : uint32_t { begin = 0, current = 1, end = 2 };
    // Attribute bits: read-only when the owner may not write it (a write open then fails for anyone),
    // hidden when the name starts with ".".
    enum Attribute : uint8_t {
        normal = 0x00,
        readOnly = 0x01,
        hidden = 0x02,
        system = 0x04,
        volume = 0x08,
        directory = 0x10,
        archive = 0x20
    };

    static constexpr int hFileNull = -1;

    CFile();
    // Opens at once; throws CFileException on failure.
    CFile(const std::string& path, uint32_t open_flags);
    // Adopts an open descriptor; the file closes it.
    explicit CFile(int fd);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Returns false on failure and, when `error` is given, fills it in; never throws.
    // modeCreate truncates unless modeNoTruncate is added; without modeCreate the file must exist.
    virtual bool Open(const std::string& path, uint32_t open_flags, CFileException* error = nullptr);

    // Reads up to `count` bytes; fewer only at the end of the file.
    virtual uint32_t Read(void* buffer, uint32_t count);
    // Writes all `count` bytes or throws (diskFull when the disk or a size limit stops it).
    virtual void Write(const void* buffer, uint32_t count);

    // Moves to `offset` from `from`; returns the new position. A position before 0 throws badSeek.
    virtual uint64_t Seek(int64_t offset, uint32_t from);
    void SeekToBegin() { Seek(0, begin); }
    uint64_t SeekToEnd() { return Seek(0, end); }
    virtual uint64_t GetPosition() const;
    virtual uint64_t GetLength() const;
    virtual void SetLength(uint64_t new_length);

    // Pushes written data to the disk (fsync).
    virtual void Flush();
    // Closes; throws when the close reports an error. Closing a closed file does nothing.
    virtual void Close();
    // Closes and ignores every error.
    virtual void Abort();

    // The path given to Open, and its last component with and without the extension.
    virtual std::string GetFilePath() const { return _path; }
    std::string GetFileName() const;
    std::string GetFileTitle() const;
    virtual void SetFilePath(const std::string& path) { _path = path; }

    bool IsOpen() const { return _fd != hFileNull; }
    int GetHandle() const { return _fd; }

    // False when the path names nothing; links are followed.
    static bool GetStatus(const std::string& path, CFileStatus& status);
    bool GetStatus(CFileStatus& status) const;

    // Throws CFileException on failure.
    static void Rename(const std::string& old_path, const std::string& new_path);
    static void Remove(const std::string& path);

    int m_hFile = hFileNull;  // the descriptor, kept in step with the one the file owns

protected:
    void ThrowIfClosed() const;
    // Takes over an open descriptor, closing the one held before.
    void Adopt(int fd, const std::string& path);

private:
    int _fd = hFileNull;
    std::string _path;
};

// A file in memory. The buffer grows in steps of `grow_bytes` through the three hooks Alloc, Realloc
// and Free, which a derived class may override to count or place its memory. A file made on an
// attached buffer with grow_bytes 0 cannot grow: writing past it throws diskFull. Allocation failures
// throw std::bad_alloc.
class CMemFile : public CFile {
public:
    explicit CMemFile(uint32_t grow_bytes = 1024);
    // Works on the caller's buffer, which the file never frees; grows only when `grow_bytes` is not 0,
    // and then moves the data into a buffer of its own.
    CMemFile(uint8_t* buffer, uint32_t buffer_size, uint32_t grow_bytes = 0);
    ~CMemFile() override;

    // Takes over the caller's buffer as the file's contents (length = buffer_size when grow_bytes is 0,
    // else 0 as the class library does); the buffer stays the caller's.
    void Attach(uint8_t* buffer, uint32_t buffer_size, uint32_t grow_bytes = 0);
    // Gives the buffer away: the caller owns it from now (free it with std::free when the file had
    // allocated it) and the file is empty.
    uint8_t* Detach();

    bool Open(const std::string& path, uint32_t open_flags, CFileException* error = nullptr) override;
    uint32_t Read(void* buffer, uint32_t count) override;
    void Write(const void* buffer, uint32_t count) override;
    uint64_t Seek(int64_t offset, uint32_t from) override;
    uint64_t GetPosition() const override { return _position; }
    uint64_t GetLength() const override { return _file_size; }
    // Growing fills with zeros; shrinking keeps the buffer and moves the position back if it lay beyond.
    void SetLength(uint64_t new_length) override;
    void Flush() override {}
    void Close() override;
    void Abort() override;
    std::string GetFilePath() const override { return {}; }

    // The buffer and how much of it the file has reserved.
    const uint8_t* GetBuffer() const { return _buffer; }
    size_t GetBufferSize() const { return _buffer_size; }

    // Reallocates the buffer to exactly the file's length, so the file keeps no spare capacity.
    void Trim();

protected:
    // The buffer hooks; the defaults use malloc, realloc and free and return null on failure.
    virtual uint8_t* Alloc(size_t bytes);
    virtual uint8_t* Realloc(uint8_t* buffer, size_t bytes);
    virtual void Free(uint8_t* buffer);
    virtual uint8_t* Memcpy(uint8_t* target, const uint8_t* source, size_t bytes);
    // Makes the buffer hold at least `new_length` bytes, rounded up to the grow step.
    virtual void GrowFile(size_t new_length);

    uint32_t _grow_bytes;
    size_t _position = 0;
    size_t _buffer_size = 0;
    size_t _file_size = 0;
    uint8_t* _buffer = nullptr;
    bool _auto_delete = true;  // the buffer is ours to free

private:
    // Moves the file's bytes into a buffer of ours of exactly `size` bytes; throws when none is had.
    void Rebuffer(size_t size);
};
