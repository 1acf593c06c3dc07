#pragma once

// Two small streams of the content library: `TCRC32Stream` passes reads and writes through to an
// inner stream and keeps the CRC-32 of the bytes that went through; `TComStream` shows a COM
// IStream as one of the library's streams.

#include <cstdint>

#include "disc/access/streams.h"
#include "platform/object/com_ptr.h"
#include "platform/object/stream.h"

namespace fw::disc::content {

// CRC-32 (ISO-HDLC): reflected polynomial 0xEDB88320, one byte at a time.
uint32_t Crc32Update(uint32_t reg, const void* data, size_t size);

class TCRC32Stream : public TStream {
public:
    TCRC32Stream(TStream* inner, bool owns_inner);
    ~TCRC32Stream() override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Size() override { return _inner->Size(); }
    uint32_t CRC() const { return ~_register; }
    TStream* Inner() const { return _inner; }

private:
    TStream* _inner;
    bool _owns;
    uint32_t _register = 0xFFFFFFFFu;
};

// A handler that the process may install for failed interface calls; without one a failure raises
// `EOleException` with the code.
using SafeCallErrorHandler = void (*)(HRESULT result);
void SetSafeCallErrorHandler(SafeCallErrorHandler handler);
[[noreturn]] void RaiseInterfaceFailure(HRESULT result);

class TComStream : public TStream {
public:
    explicit TComStream(IStream* stream);
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    void SetSize(int64_t size) override;

private:
    ComPtr<IStream> _stream;
};

}  // namespace fw::disc::content
