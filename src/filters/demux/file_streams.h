#pragma once

// Byte streams over files for the demultiplexer's core, which opens MPEG files by name. The file is
// read past the system's file cache, so that scanning a large file does not push everything else out
// of memory; reads that meet the alignment rule go straight into the caller's buffer.
//
// Used by one thread at a time; the reference count is not guarded.

#include <cstdint>
#include <string>

#include "platform/object/stream.h"

namespace fw::demux {

// The file handle and the operations that need no alignment.
class CStreamWpFromFile : public IStream {
public:
    CStreamWpFromFile() = default;
    virtual ~CStreamWpFromFile();

    CStreamWpFromFile(const CStreamWpFromFile&) = delete;
    CStreamWpFromFile& operator=(const CStreamWpFromFile&) = delete;

    // No interface is answered, not even IUnknown: the core holds the object by its class.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ++_references; }
    ULONG Release() override;

    // One read of `count` bytes at the position; S_OK when at least one byte came, else E_FAIL.
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    // Type STGTY_STREAM and the file's 64-bit size; every other member 0.
    HRESULT Stat(STATSTG* stat, DWORD flags) override;
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    bool IsOpen() const { return _file >= 0; }
    uint64_t Position() const { return _position; }

protected:
    int _file = -1;  // descriptor of the file, -1 when none
    uint64_t _position = 0;
    ULONG _references = 1;
};

// The uncached stream: seeks go down to a whole sector, and reads are meant to start on a sector,
// last whole sectors and go to a sector-aligned buffer. A read that does not meet that rule is served
// through the file cache instead, so it still returns the right bytes.
class CStreamWpFromFileUnbuffered : public CStreamWpFromFile {
public:
    // Opens an existing file for reading (`access` kGenericRead) or reading and writing (kGenericRead |
    // kGenericWrite). `*hr` is S_OK, or E_FAIL when the file cannot be opened so.
    CStreamWpFromFileUnbuffered(const char* file_name, DWORD access, HRESULT* hr);
    ~CStreamWpFromFileUnbuffered() override;

    static constexpr DWORD kGenericRead = 0x80000000u;
    static constexpr DWORD kGenericWrite = 0x40000000u;

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
    // Origin 0, 1 or 2 (else E_INVALIDARG); the position lands on the sector at or before the target.
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;

    // The volume's bytes per sector; 512 until measured.
    uint32_t SectorSize() const { return _sector_size; }

private:
    bool Aligned(const void* buffer, ULONG count) const;

    int _cached_file = -1;  // a second descriptor through the file cache, for unaligned reads
    uint32_t _sector_size = 512;
};

}  // namespace fw::demux
