#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/foundation/mem_object.h"
#include "platform/system/file.h"

namespace fw {

// A memory file whose buffer counts in the memory report: its record counts the live files and the
// bytes their buffers hold. The undo checkpoints are written into these and trimmed afterwards, so
// that each holds no spare capacity.
class XMemFile : public CMemFile, public MemObject {
    FW_DECLARE_MEMCLASS()

public:
    explicit XMemFile(uint32_t grow_bytes = 1024);
    // Works on the caller's buffer, which is not counted until the file takes a buffer of its own.
    XMemFile(uint8_t* buffer, uint32_t buffer_size, uint32_t grow_bytes = 0);
    ~XMemFile() override;
    XMemFile(const XMemFile&) = delete;
    XMemFile& operator=(const XMemFile&) = delete;

    // Reallocates the buffer to exactly the file's length; std::bad_alloc when that fails.
    void Trim() { CMemFile::Trim(); }

protected:
    uint8_t* Alloc(size_t bytes) override;
    uint8_t* Realloc(uint8_t* buffer, size_t bytes) override;
    void Free(uint8_t* buffer) override;
};

// A byte array whose size counts in a memory record (none: not counted).
class XByteArray {
public:
    XByteArray() = default;
    explicit XByteArray(MemClassInfo* record) : _record(record) {}
    ~XByteArray();
    XByteArray(const XByteArray&) = delete;
    XByteArray& operator=(const XByteArray&) = delete;

    // New elements are 0. `grow_by` is the step the array's storage grows in (0: the library's).
    void SetSize(std::size_t size, std::size_t grow_by = 0);
    std::size_t GetSize() const { return _bytes.size(); }
    uint8_t* GetData() { return _bytes.data(); }
    const uint8_t* GetData() const { return _bytes.data(); }
    uint8_t& operator[](std::size_t index) { return _bytes[index]; }
    uint8_t operator[](std::size_t index) const { return _bytes[index]; }

private:
    MemClassInfo* _record = nullptr;
    std::vector<uint8_t> _bytes;
};

}  // namespace fw
