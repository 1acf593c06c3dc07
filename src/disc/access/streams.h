#pragma once

// The byte streams that carry sector data inside the layer: a plain file, an image spread over
// part files (`TFilelistStream`), a window on another stream (`TRangeStream`), and the adapter
// that shows any of them to clients as an IStream (`TVornStreamAdapter`). Positions are 64-bit.
// Failures raise (`EStreamError`, `VornException`); the adapter turns them into results.

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "disc/access/disc_object.h"
#include "platform/object/stream.h"

inline constexpr HRESULT STG_E_INVALIDHANDLE = MakeHResult(0x80030006);
inline constexpr HRESULT STG_E_REVERTED = MakeHResult(0x80030102);

namespace fw::disc {

class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TSeekOrigin : int { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// A seekable byte stream. Read returns fewer bytes at the end; Write returns what it wrote.
class TStream {
public:
    virtual ~TStream() = default;
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, int origin) = 0;
    virtual void SetSize(int64_t size);
    virtual int64_t Size();
    int64_t Position() { return Seek(0, soCurrent); }
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
};

// File modes of the layer's streams.
inline constexpr WORD fmOpenRead = 0x0000;
inline constexpr WORD fmOpenWrite = 0x0001;
inline constexpr WORD fmOpenReadWrite = 0x0002;
inline constexpr WORD fmShareDenyWrite = 0x0020;
inline constexpr WORD fmCreate = 0xFFFF;

// A stream on an open file handle; owns the handle.
class THandleStream : public TStream {
public:
    // Opens `path` in `mode` (fmCreate truncates or creates). Raises with the file name, ":", a line
    // break and the system's message when the file cannot be opened.
    THandleStream(const std::string& path, WORD mode);
    ~THandleStream() override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    void SetSize(int64_t size) override;
    int64_t Size() override;
    int Handle() const { return _fd; }

private:
    int _fd = -1;
    int64_t _position = 0;
};

struct TFileListFileInformation {
    int Handle = -1;
    std::string FileName;
    int64_t HeaderSize = 0;
    bool Growing = false;
    void* Owner = nullptr;
    ~TFileListFileInformation();
};

inline constexpr size_t kImageHeaderSize = 304;
inline constexpr char kImageMagic[] = "TTAFMPKEZCDIMG";  // 14 characters, stored without terminator

// The header of an image in header-framed part files.
struct TImageHeader {
    uint16_t Version = 1;
    uint16_t PartCount = 0;
    uint32_t DosDateTime = 0;
    std::array<BYTE, 256> Filler{};
    uint64_t TotalSize = 0;
    std::array<BYTE, kImageHeaderSize> Pack() const;
    // False when the magic is missing.
    bool Unpack(const BYTE* bytes);
};

// An image as one continuous stream over its part files: a plain file, a list of files in a small
// INI file (Kind 0), or a series of part files behind a 304-byte header (Kind 1).
class TFilelistStream : public TStream {
public:
    static constexpr int64_t kMaxPartSize = 0x40000000;  // 1 GiB

    // `mode` fmCreate creates a new image of `kind`; any other mode opens the named file and tells
    // its kind from its first bytes. `max_part_size` stands for the 1 GiB limit in tests.
    TFilelistStream(std::string file_name, int kind, WORD mode, int64_t max_part_size = kMaxPartSize);
    // Finishes a created image that was not finished (a failure is only logged here).
    ~TFilelistStream() override;
    // Finishes a created image once: renames a single part, writes the INI list or the final
    // header. A failure raises.
    void Finish();
    // A created list of parts (Kind 0) names them as they will stand once renamed beside
    // `final_name`, the name the image is put under when whole.
    void ListPartsAs(std::string final_name) { _listed_name = std::move(final_name); }

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;

    int Kind() const { return _kind; }
    size_t PartCount() const { return _parts.size(); }
    const std::string& PartName(size_t index) const { return _parts[index]->FileName; }
    // The name of part n: the image's name with "%.2d" appended.
    static std::string NumberedName(const std::string& file_name, int number);

private:
    TFileListFileInformation& Current() { return *_parts[static_cast<size_t>(_current_part)]; }
    void AddPart(const std::string& name, bool create, int64_t header_size);
    void OpenIniList();
    int64_t DataSize(const TFileListFileInformation& part) const;
    int64_t FileSize(const TFileListFileInformation& part) const;
    int64_t FilePosition() const;
    int64_t RoomLeft();
    bool CanWrite() const { return _mode == fmCreate || (_mode & 3) != fmOpenRead; }
    int64_t Transfer(void* read_to, const void* write_from, int64_t count);

    int _current_part = 0;
    WORD _mode;
    int64_t _max_part_size;
    std::string _file_name;
    int _kind;
    TImageHeader _header;
    std::vector<std::unique_ptr<TFileListFileInformation>> _parts;
    int64_t _file_position = 0;  // in the current part's file
    bool _finished = false;
    std::string _listed_name;
};

// A window of fixed start and size on another stream.
class TRangeStream : public TStream {
public:
    TRangeStream(TStream* base, int64_t start, int64_t size, bool owns, int32_t position_offset = 0);
    ~TRangeStream() override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    void SetSize(int64_t size) override { _size = size; }
    int64_t Size() override { return _size; }

private:
    TStream* _base;
    int64_t _position = 0;
    int64_t _start;
    int64_t _size;
    bool _owns;
    int64_t _position_offset;
};

// Any of the layer's streams as an IStream. Never lets an exception escape.
class TVornStreamAdapter : public TDiscApiObject, public IStream {
public:
    enum Ownership { kReferenced, kOwned };
    TVornStreamAdapter(TStream* stream = nullptr, Ownership ownership = kReferenced, IUnknown* outer = nullptr);
    ~TVornStreamAdapter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    void SetStream(TStream* stream, Ownership ownership = kReferenced);
    TStream* Stream() const { return _stream; }

    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    HRESULT SetSize(ULARGE_INTEGER size) override;
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override;
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override;
    HRESULT Stat(STATSTG* stat, DWORD flags) override;
    HRESULT Clone(IStream** stream) override;

private:
    TStream* _stream = nullptr;
    Ownership _ownership = kReferenced;
};

HRESULT CreateDiscStreamAdapter(IUnknown* outer, REFIID iid, void** object);

}  // namespace fw::disc
