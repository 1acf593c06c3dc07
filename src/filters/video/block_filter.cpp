/*
 * Smooths the edges between blocks in the output frame, in place. BlockStrengthFor turns the
 * quality into an edge strength and a table index, and ProcessStep skips the picture when that
 * strength is zero. Otherwise ProcessStep calls Walk once for the first plane and, for planar
 * layouts, once for each chroma plane. Walk steps over the plane in blocks and hands each one to a
 * vertical and a horizontal edge function. Those functions are fetched on the first frame and kept
 * until _needs_init is set again.
 */
#include <algorithm>

#include "components/colour/colour.h"
#include "filters/video/created.h"
#include "filters/video/libraries.h"
#include "filters/video/field_filters.h"
#include "filters/video/video_types.h"
#include "platform/graph/uuids.h"

namespace fw::video {

namespace {

constexpr int kFilteringOff = 63;

// A boundary strength as the 32-bit word with the strength in each byte.
uint32_t Word(int b) {
    // Multiplying copies the strength into all four bytes: 3 becomes 0x03030303. Strengths stay at
    // 4 or below, so no byte carries into the next.
    return uint32_t(b) * 0x01010101u;
}

// Writes the low byte first whatever the host's byte order, so byte 0 of a group is the one that a
// mask of 0xFF selects.
void StoreWord(uint8_t* bytes, uint32_t word) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(word >> (8 * i));
}

}  // namespace

// A lower quality gives stronger filtering. The index starts again at each band: 41 gives {1, 34}
// while 40 gives {2, 22}, and 0 gives {4, 51}. The clamps matter for values outside the normal
// range, so a negative quality still ends at index 51.
BlockStrength BlockStrengthFor(int s) {
    if (s >= kFilteringOff)
        return {0, 0};
    if (s >= 41)
        return {1, std::clamp(12 + (63 - s), 12, 35)};
    if (s >= 29)
        return {2, std::clamp(22 + (40 - s) * 20 / 12, 22, 42)};
    if (s >= 15)
        return {3, std::clamp(28 + (28 - s) * 23 / 14, 28, 51)};
    return {4, std::clamp(38 + (14 - s) * 13 / 14, 38, 51)};
}

VideoBlockFilter::VideoBlockFilter(IUnknown* outer, HRESULT* hr)
    : FieldFilterBase("Talverne Video Block Filter", outer, CLSID_VideoBlockFilter, hr, kInterlaceUnspecified,
                      kInterlaceUnspecified) {}

CUnknown* VideoBlockFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    // The edge function is bound only after the scaler library has been, because && stops at the
    // first failure.
    return Created<VideoBlockFilter>(lib::BindScalerLibrary() && lib::BindEdgeLoopFunction(), outer, hr);
}

bool VideoBlockFilter::TakesSubtype(const GUID& subtype) const {
    constexpr GUID kP411{MakeFourcc('P', '4', '1', '1'), 0x0000, 0x0010,
                         {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    // P411 is refused here even if the shared subtype check would take it.
    return subtype != kP411 && IsAcceptedSubtype(subtype);
}

HRESULT VideoBlockFilter::CheckInputType(const CMediaType* mt) {
    const HRESULT hr = FieldFilterBase::CheckInputType(mt);
    // An accepted type sets the interlace code of both descriptors at once, and ProcessStep later
    // picks field or frame filtering from it.
    if (SUCCEEDED(hr))
        _input.interlaceCode = _output.interlaceCode = InterlaceCodeFromType(*mt);
    return hr;
}

void VideoBlockFilter::OutputFromInput() {
    _output = _input;
}

HRESULT VideoBlockFilter::ConfigureCheck(LONG code, LONG order) {
    // 4:2:2 passes in planar order only; packed 4:2:2 is refused.
    const bool planar422 = code == kFormat422 && order == kOrderPlanar;
    if (code == kFormatPlanar420 || code == kFormatRgb24 || code == kFormatRgb32 || code == kFormatPacked444Alpha ||
        planar422)
        return S_OK;
    return E_FAIL;
}

HRESULT VideoBlockFilter::CheckDescriptors(BOOL) {
    return S_OK;
}

void VideoBlockFilter::Walk(uint8_t* plane, int32_t width, int32_t height, int32_t stride, int32_t code,
                            int32_t order, bool field_mode, scaler::EdgeLoopFunction vertical,
                            scaler::EdgeLoopFunction horizontal, const BlockStrength& strength) {
    // `step` is the number of bytes that 16 picture columns take in this plane and `lines` the
    // number of rows per block. The defaults suit a plane with one byte per pixel.
    int32_t step = 16;
    int32_t lines = 16;
    uint32_t mask = 0x00FF00FF;
    if (code == kFormatPlanar420 || (code == kFormat422 && order == kOrderPlanar)) {
        step = 8;
        mask = 0x0000FFFF;
        if (code == kFormatPlanar420)
            lines = 8;
    } else if ((code == kFormat422Alias || code == kFormat422) &&
               (order == kOrderLumaFirst || order == kOrderChromaFirst)) {
        step = 32;
    } else if (code == kFormatRgb24 || code == kFormatPacked444) {
        step = 48;
    } else if (code == kFormatRgb32 || code == kFormatPacked444Alpha) {
        step = 64;
    }
    // Only whole 16x16 blocks are walked. A height of 1080 gives 67 rows, which cover 1072 lines.
    // Chroma planes also pass the full picture size, since their smaller step and line count
    // already scale the walk.
    const int32_t columns = width / 16;
    const int32_t rows = height / 16;
    if (columns <= 0 || rows <= 0)
        return;
    const uint32_t b = Word(strength.boundary);
    // Chooses which inner group of horizontal strengths is set. Frame filtering sets the third
    // group and field filtering the second; for 4:2:0 chroma it is the other way round.
    const bool x = field_mode != (code != kFormatPlanar420);
    uint8_t* row = plane;
    for (int32_t r = 0; r < rows; ++r, row += ptrdiff_t(stride) * lines) {
        uint8_t horizontal_words[16];
        // The top row has no block above it, so its outer edge gets strength 0.
        StoreWord(horizontal_words, r == 0 ? 0 : b);
        StoreWord(horizontal_words + 4, x ? 0 : b);
        StoreWord(horizontal_words + 8, x ? b : 0);
        StoreWord(horizontal_words + 12, 0);
        uint8_t* block = row;
        for (int32_t c = 0; c < columns; ++c, block += step) {
            // With strength 2 and the default mask the word is 0x00020002. In the first column the
            // low byte is cleared as well, giving 0x00020000, because there is no block to the
            // left.
            uint32_t v = b & mask;
            if (c == 0)
                v &= ~0xFFu;
            uint8_t vertical_words[16];
            for (int k = 0; k < 4; ++k)
                StoreWord(vertical_words + 4 * k, v);
            vertical(block, stride, vertical_words, strength.index, strength.index);
            if (field_mode) {
                // Doubling the stride keeps lines of the two fields apart: one call filters the
                // even lines, the other the odd lines.
                horizontal(block, stride * 2, horizontal_words, strength.index, strength.index);
                horizontal(block + stride, stride * 2, horizontal_words, strength.index, strength.index);
            } else {
                horizontal(block, stride, horizontal_words, strength.index, strength.index);
            }
        }
    }
}

HRESULT VideoBlockFilter::ProcessStep(FrameDescriptor& in, FrameDescriptor& out) {
    colour::PrepareFrameDescriptor(&in);
    colour::PrepareFrameDescriptor(&out);
    if (_needs_init) {
        uint32_t fourcc = 0;
        int32_t bits = 0;
        const HRESULT derived = FourccFromFormat(out.formatCode, out.componentOrder, &fourcc, &bits);
        if (FAILED(derived))
            return derived;
        // Each pair asks for direction (1 vertical) and plane kind (1 chroma). The order must
        // match the use of _edges below: luma vertical, luma horizontal, chroma vertical, chroma
        // horizontal.
        const int32_t asks[4][2] = {{1, 0}, {0, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            _edges[i] = lib::GetEdgeLoopFkt(fourcc, bits, asks[i][0], asks[i][1]);
            if (_edges[i] == nullptr)
                return E_FAIL;
        }
        // Cleared only after all four functions were found, so a failed frame makes the next one
        // try again.
        _needs_init = false;
    }
    const BlockStrength strength = BlockStrengthFor(_quality);
    if (strength.boundary == 0)
        return S_OK;
    const bool field_mode = out.interlaceCode != kInterlaceProgressive;
    const bool planar = out.componentOrder == kOrderPlanar;
    // Planar luma is passed as code 0 so that Walk keeps its one-byte-per-pixel defaults instead
    // of the chroma geometry.
    const int32_t luma_code =
        out.formatCode == kFormatPlanar420 || (out.formatCode == kFormat422 && planar) ? 0 : out.formatCode;
    Walk(out.plane0, out.width, out.height, out.stride, luma_code, out.componentOrder, field_mode, _edges[0],
         _edges[1], strength);
    if (planar) {
        int32_t chroma_stride = out.stride;
        if (out.formatCode == kFormatPlanar420 || out.formatCode == kFormat422)
            chroma_stride = out.stride / 2;
        for (uint8_t* chroma : {out.plane1, out.plane2})
            Walk(chroma, out.width, out.height, chroma_stride, out.formatCode, out.componentOrder, field_mode,
                 _edges[2], _edges[3], strength);
    }
    return S_OK;
}

}  // namespace fw::video
