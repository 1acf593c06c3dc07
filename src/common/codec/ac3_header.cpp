/*
 * Finds AC-3 sync frames in a byte stream and turns their headers into frame lengths, bit rates
 * and a PCM format. ParseAc3Header searches with FindAc3Sync, reads the bit fields in stream order
 * into an Ac3HeaderInfo and asks Ac3FrameBytes where the next frame should begin. The remaining
 * functions work from that filled structure and constant tables alone. Nothing is kept between
 * calls.
 */
#include "common/codec/ac3_header.h"

#include <algorithm>

#include "common/codec/mpa_header.h"
#include "common/codec/mpeg_bit_reader.h"

namespace fw {

namespace {

// Words per sync frame by frmsizecod / 2 at 48 and 32 kHz; at 44.1 kHz by frmsizecod.
constexpr uint16_t kWords48[19] = {64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640, 768, 896, 1024, 1152, 1280};
constexpr uint16_t kWords32[19] = {96, 120, 144, 168, 192, 240, 288, 336, 384, 480, 576, 672, 768, 960, 1152, 1344, 1536, 1728, 1920};
// Codes come in pairs one word apart, so the whole code is the index: code 8 gives 139 words and
// code 9 gives 140.
constexpr uint16_t kWords44[38] = {69,  70,  87,  88,  104, 105, 121, 122, 139, 140, 174, 175, 208,
                                   209, 243, 244, 278, 279, 348, 349, 417, 418, 487, 488, 557, 558,
                                   696, 697, 835, 836, 975, 976, 1114, 1115, 1253, 1254, 1393, 1394};

}  // namespace

const uint8_t* FindAc3Sync(const uint8_t* data, size_t* length) {
    if (data == nullptr || length == nullptr || *length < 7) return nullptr;
    // Seven bytes must remain from the sync word on, so the header reader has at least three bytes
    // after the four it skips.
    for (size_t i = 0; i + 7 <= *length; ++i) {
        if (data[i] == 0x0B && data[i + 1] == 0x77) {
            *length -= i;
            return data + i;
        }
    }
    return nullptr;
}

HRESULT ParseAc3Header(const uint8_t** data, size_t* length, Ac3HeaderInfo* info, uint32_t* frame_length) {
    if (data == nullptr || length == nullptr || info == nullptr) return E_POINTER;
    size_t remaining = *length;
    const uint8_t* start = FindAc3Sync(*data, &remaining);
    if (start == nullptr) return kNoFrameStart;
    *data = start;
    *length = remaining;
    MpegBitReader bits;
    bits.Attach(start + 4, remaining - 4);
    auto r = [&](int n) { return static_cast<int32_t>(bits.Read(n)); };
    Ac3HeaderInfo h{};
    h.fscod = r(2);
    h.frmsizecod = r(6);
    h.bsid = r(5);
    h.bsmod = r(3);
    h.acmod = r(3);
    // An optional field may be read only when it is present, or every later field shifts. An
    // absent mix level is stored as 3, a value the stream can also hold.
    h.cmixlev = ((h.acmod & 1) && h.acmod != 1) ? r(2) : 3;
    h.surmixlev = (h.acmod & 4) ? r(2) : 3;
    h.dsurmod = h.acmod == 2 ? r(2) : 0;
    h.lfeon = r(1);
    h.dialnorm = r(5);
    h.compre = r(1);
    h.compr = h.compre ? r(8) : 0;
    h.langcode = r(1);
    h.langcod = h.langcode ? r(8) : 0;
    h.audprodie = r(1);
    if (h.audprodie) {
        h.mixlevel = r(5);
        h.roomtyp = r(2);
    }
    // acmod 0 carries two independent channels, and the second brings its own set of fields here.
    if (h.acmod == 0) {
        h.dialnorm2 = r(5);
        h.compr2e = r(1);
        h.compr2 = h.compr2e ? r(8) : 0;
        h.langcod2e = r(1);
        h.langcod2 = h.langcod2e ? r(8) : 0;
        h.audprodi2e = r(1);
        if (h.audprodi2e) {
            h.mixlevel2 = r(5);
            h.roomtyp2 = r(2);
        }
    }
    h.copyrightb = r(1);
    h.origbs = r(1);
    h.timecod1e = r(1);
    h.timecod1 = h.timecod1e ? r(14) : 0;
    h.timecod2e = r(1);
    h.timecod2 = h.timecod2e ? r(14) : 0;
    *info = h;
    if (frame_length != nullptr) {
        const int64_t expected = Ac3FrameBytes(h);
        const int64_t have = static_cast<int64_t>(remaining);
        int64_t result = expected;
        if (have < expected) {
            result = have;
        } else if (expected >= 4 && expected < have - 8) {
            // The search starts 4 bytes before the computed end and covers at most 32 bytes. With
            // fscod 0 and frmsizecod 28, 768 words give 1536 bytes; a sync word found at 1538
            // makes the length 1538, and none found leaves 1536.
            size_t window = static_cast<size_t>(std::min<int64_t>(have - expected + 4, 32));
            const uint8_t* next = FindAc3Sync(start + expected - 4, &window);
            if (next != nullptr) result = next - start;
        }
        *frame_length = static_cast<uint32_t>(result);
    }
    return S_OK;
}

uint32_t Ac3FrameBytes(const Ac3HeaderInfo& info) {
    if (info.frmsizecod < 0 || info.frmsizecod >= 38) return 0;
    switch (info.fscod) {
        case 0: return 2u * kWords48[info.frmsizecod / 2];
        case 1: return 2u * kWords44[info.frmsizecod];
        case 2: return 2u * kWords32[info.frmsizecod / 2];
        default: return 0;
    }
}

HRESULT Ac3PcmFormat(const Ac3HeaderInfo& info, WAVEFORMATEX* format) {
    if (format == nullptr) return E_POINTER;
    static constexpr WORD kChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
    *format = PcmWaveFormat(info.fscod == 0 ? 48000 : info.fscod == 2 ? 32000 : 44100, 16,
                            static_cast<WORD>(kChannels[info.acmod & 7] + (info.lfeon ? 1 : 0)));
    return S_OK;
}

}  // namespace fw

namespace fw {

uint32_t Ac3TableBitRate(const Ac3HeaderInfo& info) {
    // At 48 kHz a frame of 1536 samples lasts 32 ms, so its 16-bit words give the rate directly.
    if (info.frmsizecod < 0 || info.frmsizecod >= 38) return 0;
    // Code 28 gives 768 * 16 * 1000 / 32 = 384000, whatever fscod says.
    return uint32_t(kWords48[info.frmsizecod / 2]) * 16 * 1000 / 32;
}

}  // namespace fw
