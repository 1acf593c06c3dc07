#pragma once

// A VOB file being written pack by pack: writes gather in memory and reach the disk in large pieces.
// Every other operation writes out what is gathered first, so the file reads as if unbuffered.

#include <vector>

#include "platform/system/file.h"

namespace fw {

class MuxOutputFile : public CFile {
public:
    MuxOutputFile() { _pending.reserve(kBuffer); }
    ~MuxOutputFile() override;

    void Write(const void* buffer, uint32_t count) override;
    uint32_t Read(void* buffer, uint32_t count) override;
    uint64_t Seek(int64_t offset, uint32_t from) override;
    uint64_t GetPosition() const override;
    uint64_t GetLength() const override;
    void SetLength(uint64_t new_length) override;
    void Flush() override;
    void Close() override;
    // Writes out what is gathered, then closes; errors are ignored.
    void Abort() override;

private:
    static constexpr size_t kBuffer = 1 << 20;
    // Throws what the write throws.
    void WritePending() const;

    mutable std::vector<uint8_t> _pending;
};

}  // namespace fw
