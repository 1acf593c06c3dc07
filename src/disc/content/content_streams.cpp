/*
 * Computes CRC-32 over blocks of memory and adapts streams to the library's TStream. Crc32Update
 * picks the way: long runs are folded with carry-less multiplication where the processor has it,
 * and the zlib table does short runs and the remainder. TCRC32Stream feeds the bytes passing
 * through it to that function, carrying the register from call to call. TComStream turns calls
 * into IStream calls and sends each failed HRESULT to RaiseInterfaceFailure, which throws.
 */
#include "disc/content/content_streams.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <string>

namespace fw::disc::content {

namespace {

// One handler for the whole process; null means that none is installed.
SafeCallErrorHandler g_handler = nullptr;

}  // namespace

namespace {

// zlib keeps the complemented register.
uint32_t TableUpdate(uint32_t reg, const uint8_t* p, size_t size) {
    // The register is turned over on the way in and again on the way out. The starting register
    // 0xFFFFFFFF thus becomes 0, which is the value zlib expects for an empty run.
    uLong crc = ~reg & 0xFFFFFFFFu;
    while (size > 0) {
        // zlib takes a 32-bit length, so a larger size has to be split: 2.5 GiB goes through as 1,
        // 1 and 0.5 GiB.
        const uInt n = uInt(std::min<size_t>(size, 1u << 30));
        crc = crc32(crc, p, n);
        p += n;
        size -= n;
    }
    return ~uint32_t(crc);
}

#if defined(__x86_64__)
// Long runs are folded 64 bytes at a time with carry-less multiplication: each 128-bit lane
// stands for its bytes times x to the power of their distance from the end, reduced modulo the
// polynomial, so that the lanes can be carried forward by multiplying with those powers (bit
// reflected, shifted by one). What is left is one lane of 16 bytes with the same remainder as
// everything folded into it, which the table then finishes.
constexpr uint64_t kFold512Low = 0x154442BD4, kFold512High = 0x1C6E41596;
constexpr uint64_t kFold128Low = 0x1751997D0, kFold128High = 0x0CCAA009E;

// Multiplies the low halves and the high halves separately and joins them with exclusive or, which
// is addition in this arithmetic. The target attribute permits these instructions in this function
// alone, so call it only after CanFold has said yes.
__attribute__((target("pclmul,sse2"))) inline __m128i FoldInto(__m128i lane, __m128i powers, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(lane, powers, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, powers, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Needs at least 64 bytes. It moves p and size forward for the caller and leaves fewer than 16
// bytes: of 300, the first 64 load the lanes, three rounds take 192, two single steps take 32, and
// 12 remain.
__attribute__((target("pclmul,sse2"))) uint32_t FoldedUpdate(uint32_t reg, const uint8_t*& p, size_t& size) {
    auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    const __m128i by4 = _mm_set_epi64x(int64_t(kFold512High), int64_t(kFold512Low));
    const __m128i by1 = _mm_set_epi64x(int64_t(kFold128High), int64_t(kFold128Low));
    // Mixing the register into the first four bytes has the same effect as starting the CRC from
    // it.
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(reg)));
    __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    p += 64;
    size -= 64;
    for (; size >= 64; p += 64, size -= 64) {
        x0 = FoldInto(x0, by4, load(p));
        x1 = FoldInto(x1, by4, load(p + 16));
        x2 = FoldInto(x2, by4, load(p + 32));
        x3 = FoldInto(x3, by4, load(p + 48));
    }
    // The lanes are joined from the oldest to the newest, each being 16 bytes ahead of the next;
    // another order would give a wrong remainder.
    __m128i x = FoldInto(FoldInto(FoldInto(x0, by1, x1), by1, x2), by1, x3);
    for (; size >= 16; p += 16, size -= 16) x = FoldInto(x, by1, load(p));
    alignas(16) uint8_t lane[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), x);
    // Starts from 0 because the incoming register is already part of the folded lane.
    return TableUpdate(0, lane, sizeof lane);
}

bool CanFold() {
    static const bool can = [] {
        __builtin_cpu_init();  // also when first asked before the program's start
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    }();
    return can;
}
#endif

}  // namespace

uint32_t Crc32Update(uint32_t reg, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
#if defined(__x86_64__)
    // The fold changes p and size, so the table call below sees just the bytes left over. With
    // none left it returns the register unchanged.
    if (size >= 256 && CanFold()) reg = FoldedUpdate(reg, p, size);
#endif
    return TableUpdate(reg, p, size);
}

TCRC32Stream::TCRC32Stream(TStream* inner, bool owns_inner) : _inner(inner), _owns(owns_inner) {}

TCRC32Stream::~TCRC32Stream() {
    if (_owns) delete _inner;
}

int64_t TCRC32Stream::Read(void* buffer, int64_t count) {
    const int64_t n = _inner->Read(buffer, count);
    // Counts the bytes that were really read, not those asked for; a result of zero or less leaves
    // the register alone.
    if (n > 0) _register = Crc32Update(_register, buffer, size_t(n));
    return n;
}

int64_t TCRC32Stream::Write(const void* buffer, int64_t count) {
    if (count > 0) _register = Crc32Update(_register, buffer, size_t(count));
    return _inner->Write(buffer, count);
}

// Leaves the register as it is, so the CRC covers bytes in the order they passed, and a part that
// is read again after a seek is counted again.
int64_t TCRC32Stream::Seek(int64_t offset, int origin) { return _inner->Seek(offset, origin); }

void SetSafeCallErrorHandler(SafeCallErrorHandler handler) { g_handler = handler; }

void RaiseInterfaceFailure(HRESULT result) {
    // The handler may throw an exception of its own. If it returns, the throw below still happens,
    // so callers can rely on never getting control back.
    if (g_handler != nullptr) g_handler(result);
    char text[64];
    std::snprintf(text, sizeof text, "The interface call failed (0x%.8X).", unsigned(result));
    throw EOleException(text, result);
}

TComStream::TComStream(IStream* stream) : _stream(stream) {}

// Asks in pieces of at most 1 GiB, since IStream takes a 32-bit count, and goes on until count is
// met. A piece that comes back short is taken as the end of the stream, so the total can be less
// than count.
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
    // The origin is passed on as a number, which relies on the library's so constants having the
    // same values as the STREAM_SEEK ones.
    const HRESULT hr = _stream->Seek(LARGE_INTEGER{offset}, DWORD(origin), &position);
    if (FAILED(hr)) RaiseInterfaceFailure(hr);
    return int64_t(position.QuadPart);
}

void TComStream::SetSize(int64_t size) {
    const HRESULT hr = _stream->SetSize(ULARGE_INTEGER{uint64_t(size)});
    if (FAILED(hr)) RaiseInterfaceFailure(hr);
}

}  // namespace fw::disc::content
