#pragma once

// AC-3 sync frames: finding the sync word, reading the bit stream information, the frame length
// and the PCM that decoding yields.

#include <cstddef>
#include <cstdint>

#include "platform/graph/formats.h"
#include "platform/object/hresult.h"

namespace fw {

inline constexpr uint32_t kAc3SamplesPerFrame = 1536;

struct Ac3HeaderInfo {
    int32_t fscod, frmsizecod, bsid, bsmod, acmod;
    int32_t cmixlev, surmixlev, dsurmod;
    int32_t lfeon, dialnorm, compre, compr, langcode, langcod, audprodie, mixlevel, roomtyp;
    int32_t dialnorm2, compr2e, compr2, langcod2e, langcod2, audprodi2e, mixlevel2, roomtyp2;
    int32_t copyrightb, origbs, timecod1e, timecod2e, timecod1, timecod2;
};
static_assert(sizeof(Ac3HeaderInfo) == 31 * 4);

// The first 0x0B 0x77 at or before data + *length - 7; *length becomes the bytes from it to the
// end. Null (and *length kept) when there is none.
const uint8_t* FindAc3Sync(const uint8_t* data, size_t* length);
// Moves *data to the sync word and reads the header; the frame length follows the actual next
// sync word when it is near the computed end, or is the bytes that are there when cut short.
// 0xA0000001 when no sync word is found.
HRESULT ParseAc3Header(const uint8_t** data, size_t* length, Ac3HeaderInfo* info, uint32_t* frame_length = nullptr);
uint32_t Ac3FrameBytes(const Ac3HeaderInfo& info);  // 0 for fscod 3 or frmsizecod 38 and above
HRESULT Ac3PcmFormat(const Ac3HeaderInfo& info, WAVEFORMATEX* format);
// The nominal bit rate of frmsizecod in bit/s (32000 to 640000); 0 for a code of 38 and above.
uint32_t Ac3TableBitRate(const Ac3HeaderInfo& info);

}  // namespace fw
