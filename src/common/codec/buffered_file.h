#pragma once

// A file writer for large streams: every cached access is a whole number of 8 KB sectors, large
// aligned writes bypass the cache, and writes go out in chunks of at most "PacketSize" bytes. Its
// settings are read from the local machine's "Software\Talverne Systems\Cache". One writer thread
// owns an object.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/object/hresult.h"
#include "platform/system/file.h"

namespace fw {

inline constexpr HRESULT kBufferedOpenFailed = MakeHResult(0xA0000001);
inline constexpr HRESULT kNothingToFlush = MakeHResult(0x20000001);
inline constexpr HRESULT kNoCacheOrDiskFull = MakeHResult(0x20000003);

class BufferedFile {
public:
    // Open flags.
    static constexpr uint32_t kReadWrite = 0x2;
    static constexpr uint32_t kDelete = 0x200;
    static constexpr uint32_t kCreate = 0x1000;
    static constexpr uint32_t kTestExists = 0x4000;
    static constexpr uint32_t kUnbuffered = 0x10000;  // sector-aligned access through the cache

    static constexpr uint32_t kSectorSize = 8192;

    BufferedFile() = default;
    ~BufferedFile();
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // 1 on success, 0 on failure. With kTestExists only answers whether the file is open or exists;
    // with kDelete deletes it instead.
    int Open(const std::string& name, uint32_t flags);
    // Bytes delivered.
    uint32_t Read(void* buffer, uint32_t count);
    // Bytes taken: 0 when the drive is full or when writing to the file failed (the data not
    // written stays cached, and a later flush or close tries again).
    uint32_t Write(const void* data, uint32_t count);
    // origin 0 from the start, 1 from the position, 2 from the logical end; the new position, -1
    // when closed.
    int64_t Seek(int64_t offset, int origin);
    // 0 when written down to `keep` dirty bytes; kNothingToFlush, kNoCacheOrDiskFull, or E_FAIL when
    // writing failed.
    HRESULT Flush(uint32_t keep);
    void SetCacheSize(uint32_t size);
    void SetChunkSize(uint32_t size);
    // 1 on success; 0 when the data could not all be written or the file not closed.
    int Close();
    int CloseAndTruncate();
    // Closes and cuts the file at the end of the data written, so the sector-rounded writes leave
    // no tail.
    int FinalClose(const std::string& name);

    static uint64_t RoundDown(uint64_t value) { return value / kSectorSize * kSectorSize; }
    static uint64_t RoundUp(uint64_t value) { return (value + kSectorSize - 1) / kSectorSize * kSectorSize; }

    bool IsOpen() const { return _file.IsOpen(); }
    bool DiskFull() const { return _disk_full; }
    uint32_t ChunkSize() const { return _chunk_size; }
    uint32_t CacheSize() const { return _cache_size; }
    uint64_t Position() const { return _position; }
    uint64_t FileEnd() const { return _file_end; }
    uint32_t DirtyLength() const { return _dirty_length; }
    // Bytes that went to the file outside the cache, for the writer's own accounting.
    uint64_t DirectBytes() const { return _direct_bytes; }

private:
    bool Cached() const { return !_cache.empty(); }
    bool WriteAt(uint64_t offset, const uint8_t* data, size_t count);
    size_t ReadAt(uint64_t offset, uint8_t* data, size_t count);
    bool CopyIntoCache(const uint8_t* data, uint32_t count);
    bool Refill(uint64_t position, uint64_t count);
    void DropCache();

    CFile _file;
    std::string _name;
    std::vector<uint8_t> _cache;  // empty: unbuffered mode
    uint32_t _chunk_size = 0x20000;
    uint32_t _cache_size = 0x100000;
    uint64_t _position = 0;
    uint64_t _file_end = 0;
    uint64_t _window_start = 0;
    uint64_t _valid_end = 0;
    uint64_t _dirty_start = 0;
    uint32_t _dirty_length = 0;
    bool _disk_full = false;
    bool _write_failed = false;
    std::string _drive_root;  // the folder whose volume is watched for free space
    uint64_t _data_end = 0;   // the end of what the file held before pre-extension, and of what was written
    uint64_t _direct_bytes = 0;
};

}  // namespace fw
