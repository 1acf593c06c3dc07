#include "disc/content/content_streams.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string>

namespace fw::disc::content {

namespace {

SafeCallErrorHandler g_handler = nullptr;

}  // namespace

uint32_t Crc32Update(uint32_t reg, const void* data, size_t size) {
    // zlib keeps the complemented register: the same CRC, folded many bytes at a time.
    const auto* p = static_cast<const Bytef*>(data);
    uLong crc = ~reg & 0xFFFFFFFFu;
    while (size > 0) {
        const uInt n = uInt(std::min<size_t>(size, 1u << 30));
        crc = crc32(crc, p, n);
        p += n;
        size -= n;
    }
    return ~uint32_t(crc);
}

TCRC32Stream::TCRC32Stream(TStream* inner, bool owns_inner) : _inner(inner), _owns(owns_inner) {}

TCRC32Stream::~TCRC32Stream() {
    if (_owns) delete _inner;
}

int64_t TCRC32Stream::Read(void* buffer, int64_t count) {
    const int64_t n = _inner->Read(buffer, count);
    if (n > 0) _register = Crc32Update(_register, buffer, size_t(n));
    return n;
}

int64_t TCRC32Stream::Write(const void* buffer, int64_t count) {
    if (count > 0) _register = Crc32Update(_register, buffer, size_t(count));
    return _inner->Write(buffer, count);
}

int64_t TCRC32Stream::Seek(int64_t offset, int origin) { return _inner->Seek(offset, origin); }

void SetSafeCallErrorHandler(SafeCallErrorHandler handler) { g_handler = handler; }

void RaiseInterfaceFailure(HRESULT result) {
    if (g_handler != nullptr) g_handler(result);
    char text[64];
    std::snprintf(text, sizeof text, "The interface call failed (0x%.8X).", unsigned(result));
    throw EOleException(text, result);
}

TComStream::TComStream(IStream* stream) : _stream(stream) {}

int64_t TComStream::Read(void* buffer, int64_t count) {
    int64_t total = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const ULONG ask = ULONG(std::min<int64_t>(count, 0x40000000));
        ULONG got = 0;
        const HRESULT hr = _stream->Read(p, ask, &got);
        if (FAILED(hr)) RaiseInterfaceFailure(hr);
        total += got;
        p += got;
        count -= got;
        if (got < ask) break;
    }
    return total;
}

int64_t TComStream::Write(const void* buffer, int64_t count) {
    ULONG written = 0;
    const HRESULT hr = _stream->Write(buffer, ULONG(std::min<int64_t>(count, 0x40000000)), &written);
    if (FAILED(hr)) RaiseInterfaceFailure(hr);
    return written;
}

int64_t TComStream::Seek(int64_t offset, int origin) {
    ULARGE_INTEGER position{0};
    const HRESULT hr = _stream->Seek(LARGE_INTEGER{offset}, DWORD(origin), &position);
    if (FAILED(hr)) RaiseInterfaceFailure(hr);
    return int64_t(position.QuadPart);
}

void TComStream::SetSize(int64_t size) {
    const HRESULT hr = _stream->SetSize(ULARGE_INTEGER{uint64_t(size)});
    if (FAILED(hr)) RaiseInterfaceFailure(hr);
}

}  // namespace fw::disc::content
