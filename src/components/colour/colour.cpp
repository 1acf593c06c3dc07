/*
 * Converts uncompressed frames between packed YUV, planar YUV and RGB layouts, and also sizes,
 * normalises, crops and fills such frames. A caller's FrameDescriptor is first resolved into a
 * Frame of top-line addresses and signed steps, so the pixel loops need not know whether the image
 * runs up or down in memory. Huewright checks the pair against a table, then tries whole-frame
 * libyuv calls, then line kernels, and last a general path that unpacks the source into a
 * full-resolution Picture and packs that into the target. A route that declines returns false, and
 * the next one starts again from the first line. No state is kept between calls; results go into
 * the caller's buffers and descriptors.
 */
#include "components/colour/colour.h"

#include <libyuv.h>

#include "components/colour/colour_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace fw::colour {

namespace {

// The layouts of the conversion table, in its order.
enum Kind {
    // The values are row indexes into kPairs, bit numbers inside its rows and base-16 digits in
    // ConvertFast's switch. A new kind therefore needs a row at the same position, must come
    // before kNone, and has to stay below 16.
    kUyvy,
    kYuy2,
    kRgb24,
    kRgb32,
    kP420,
    kP411,
    kP422,
    kPacked444,
    kYuva,
    kRgb565,
    kRgb555,
    kGrey,
    kNone
};

// Rows: source kinds; bit n set: target kind n is converted. P411 to P411 and RGB24 to P422 are
// deliberately absent, as are targets the filters never ask for.
constexpr uint16_t Row(std::initializer_list<Kind> kinds) {
    // Sets one bit per listed kind: the YUVA row lists kinds 0, 1, 4 and 6, which gives 1 + 2 + 16
    // + 64 = 83.
    uint16_t bits = 0;
    for (Kind k : kinds)
        bits |= uint16_t(1u << k);
    return bits;
}
// Indexed directly by source kind, so the rows must keep the order of the enum. There is no row
// for kNone, which callers have to rule out first. A zero row means the layout is not accepted as
// a source.
constexpr uint16_t kPairs[] = {
    /* UYVY   */ Row({kUyvy, kYuy2, kRgb24, kRgb32, kP420, kP422, kYuva}),
    /* YUY2   */ Row({kUyvy, kYuy2, kRgb24, kRgb32, kP420, kP422, kYuva}),
    /* RGB24  */ Row({kUyvy, kYuy2, kRgb24, kRgb32, kP420, kP411}),
    /* RGB32  */ Row({kUyvy, kYuy2, kRgb24, kRgb32, kP420, kP411, kP422}),
    /* P420   */ Row({kUyvy, kYuy2, kRgb24, kRgb32, kP420, kP411, kP422, kYuva, kRgb565}),
    /* P411   */ Row({kUyvy, kYuy2, kRgb24, kRgb32, kP420, kP422, kYuva, kRgb565}),
    /* P422   */ Row({kUyvy, kYuy2, kRgb24, kRgb32, kP420, kP411, kP422, kYuva}),
    /* 444    */ 0,
    /* YUVA   */ Row({kUyvy, kYuy2, kP420, kP422}),
    /* RGB565 */ 0,
    /* RGB555 */ 0,
    /* grey   */ 0,
};

// The format code alone does not settle the layout: the 4:2:2 codes cover two packed orders and a
// planar one, and the 4:4:4 codes need one of the two packed orders. The other codes ignore the
// order. Any unknown combination becomes kNone, which the callers treat as an invalid argument.
Kind KindOf(int32_t code, int32_t order) {
    switch (code) {
        case kFormat422Alias:
        case kFormat422:
            if (order == kOrderLumaFirst)
                return kYuy2;
            if (order == kOrderChromaFirst)
                return kUyvy;
            if (order == kOrderPlanar)
                return kP422;
            return kNone;
        case kFormatPlanar420:
            return kP420;
        case kFormatPlanar411:
            return kP411;
        case kFormatRgb24:
            return kRgb24;
        case kFormatRgb555:
            return kRgb555;
        case kFormatRgb565:
            return kRgb565;
        case kFormatRgb32:
            return kRgb32;
        case kFormatPacked444:
            return order == kOrderLumaFirst || order == kOrderChromaFirst ? kPacked444 : kNone;
        case kFormatPacked444Alpha:
            return order == kOrderLumaFirst || order == kOrderChromaFirst ? kYuva : kNone;
        case kFormat8bpp:
            return kGrey;
        default:
            return kNone;
    }
}

// True for layouts with separate chroma planes. Packed 4:2:2 and grey are not planar here, so
// Resolve fills one plane for them and Pack stops after the main loop.
bool IsPlanarKind(Kind k) {
    return k == kP420 || k == kP411 || k == kP422;
}
// Decides which colour space a Picture must be in for this layout; everything else, grey included,
// is handled as YUV.
bool IsRgbKind(Kind k) {
    return k == kRgb24 || k == kRgb32 || k == kRgb565 || k == kRgb555;
}

// Bytes of one line without padding (planar: the luma line).
int64_t LineBytes(Kind k, int64_t width) {
    switch (k) {
        case kUyvy:
        case kYuy2:
            // Two pixels share four bytes, so an odd width still needs a whole last group: width 5
            // takes 3 groups, 12 bytes.
            return (width + 1) / 2 * 4;
        case kRgb24:
        case kPacked444:
            return width * 3;
        case kRgb32:
        case kYuva:
            return width * 4;
        case kRgb565:
        case kRgb555:
            return width * 2;
        default:
            return width;
    }
}

// The stride assumed when a descriptor gives 0. It is rounded up so that the chroma stride derived
// from it can hold a chroma line: width 5 gives 8 for P411 and 6 for the other planar kinds.
// Packed lines are padded to four bytes, so RGB24 at width 5 goes from 15 to 16.
int32_t NaturalStride(Kind k, int32_t width) {
    if (k == kP411)
        return (width + 3) / 4 * 4;
    if (IsPlanarKind(k))
        return (width + 1) / 2 * 2;
    return int32_t((LineBytes(k, width) + 3) / 4 * 4);
}

// Derived from the luma stride, not from the width, and keeps its sign. A luma stride of 640 gives
// 160 for P411 and 320 for the other planar kinds.
int32_t ChromaStride(Kind k, int32_t stride) {
    return k == kP411 ? (stride / 2) / 2 : stride / 2;
}
// Rounds down for 4:2:0, so a height of 5 has 2 chroma lines and a height of 1 has none. Code that
// reads or writes chroma lines raises the result to at least 1.
int32_t ChromaRows(Kind k, int32_t height) {
    return k == kP420 ? height / 2 : height;
}
// Rounds up, unlike ChromaRows, because a partial group at the right edge still has its own
// sample: width 5 needs 3 samples at half width and 2 at quarter width.
int32_t ChromaWidth(Kind k, int32_t width) {
    return k == kP411 ? (width + 3) / 4 : (width + 1) / 2;
}

// Line(0) is the top line of the image whatever the memory order; a bottom-up plane simply has a
// negative step.
struct Plane {
    uint8_t* top = nullptr;  // the top line
    ptrdiff_t step = 0;      // bytes from one line to the one below it
    uint8_t* Line(int y) const { return top + step * y; }
};

// A descriptor resolved into top-line addresses and signed steps.
struct Frame {
    Kind kind = kNone;
    int32_t width = 0;
    int32_t height = 0;
    // Used for the packed 4:4:4 kinds, where luma and the first chroma byte may swap places; for
    // packed 4:2:2 the kind already tells the order.
    int32_t order = 0;
    // True when the lines alternate between two fields. It matters for 4:2:0, where a chroma line
    // must be paired with luma lines of its own field.
    bool fields = false;
    // Luma or packed pixels first, then the two chroma planes, which stay null for non-planar
    // kinds.
    Plane planes[3];
};

// Validates a descriptor and works out where each plane's top line is. Exactly one negative sign
// among height and stride makes the step negative. Returns false for an unknown layout, an empty
// size, a null first plane or a stride too short for the width.
bool Resolve(const FrameDescriptor& d, Frame* f) {
    f->kind = KindOf(d.formatCode, d.componentOrder);
    if (f->kind == kNone || d.width <= 0 || d.height == 0 || d.plane0 == nullptr)
        return false;
    f->width = d.width;
    f->height = d.height < 0 ? -d.height : d.height;
    f->order = d.componentOrder;
    f->fields = d.interlaceCode == kInterlaceTopFirst || d.interlaceCode == kInterlaceBottomFirst;
    const int32_t stride = d.stride != 0 ? d.stride : NaturalStride(f->kind, d.width);
    const int64_t h = f->height;
    if (std::llabs(stride) < LineBytes(f->kind, d.width))
        return false;
    Plane& luma = f->planes[0];
    // With a negative height, plane0 points at the bottom line, so the top line lies h - 1 strides
    // further on. With a positive height, plane0 is already the top line, even if the stride is
    // negative.
    luma.top = d.height < 0 ? d.plane0 + ptrdiff_t(stride) * (h - 1) : d.plane0;
    luma.step = d.height < 0 ? -ptrdiff_t(stride) : ptrdiff_t(stride);
    if (!IsPlanarKind(f->kind))
        return true;

    const ptrdiff_t cs = std::abs(ChromaStride(f->kind, stride));
    const int32_t rows = std::max(ChromaRows(f->kind, f->height), 1);
    // The luma check does not cover this. For 4:2:0 with width 5 and stride 5, luma fits, but the
    // chroma stride is 2 and 3 samples are needed.
    if (cs < ChromaWidth(f->kind, d.width))
        return false;
    const ptrdiff_t size = cs * rows;
    const ptrdiff_t direction = luma.step < 0 ? -1 : 1;
    // The chroma planes follow the luma plane in memory and run the same way up.
    uint8_t* luma_start = luma.step > 0 ? luma.top : luma.top + luma.step * (h - 1);
    // Counts from the lowest luma address, not from the top line, so the chroma planes come after
    // luma in memory for both directions.
    uint8_t* chroma_start = luma_start + std::abs(luma.step) * h;
    uint8_t* given[2] = {d.plane1, d.plane2};
    for (int i = 0; i < 2; ++i) {
        Plane& p = f->planes[i + 1];
        if (given[i] != nullptr) {
            // A plane given by the caller follows the convention of plane0: its bottom line when
            // the height is negative, otherwise its top line.
            p.top =
                d.height < 0 ? given[i] + ptrdiff_t(ChromaStride(f->kind, stride)) * (rows - 1) : given[i];
            p.step = direction * cs;
        } else {
            uint8_t* start = chroma_start + size * i;
            // For an upward-running image the top chroma line is the last one in its block, one
            // chroma stride before the block's end.
            p.top = direction > 0 ? start : start + size - cs;
            p.step = direction * cs;
        }
    }
    return true;
}

// Needed because the integer formulas can leave the byte range: luma 255 with neutral chroma gives
// 278 before clipping in YuvToRgb.
uint8_t Clip(int v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// BT.601 limited range in 1/256 steps, with 128 added for rounding. White gives (220 * 255 + 128)
// >> 8 = 219, plus 16 = 235. Each row of chroma factors sums to zero, so a grey gives exactly 128.
// The inputs are taken by value, so the outputs may point at the variables they came from; ToYuv
// relies on that.
void RgbToYuv(int r, int g, int b, uint8_t* y, uint8_t* u, uint8_t* v) {
    *y = Clip(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    *u = Clip(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
    *v = Clip(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

// The inverse, also usable in place. Luma 16 gives 0 and luma 235 gives (298 * 219 + 128) >> 8 =
// 255 when both chroma values are 128.
void YuvToRgb(int y, int u, int v, uint8_t* r, uint8_t* g, uint8_t* b) {
    const int c = 298 * (y - 16);
    const int d = u - 128;
    const int e = v - 128;
    *r = Clip((c + 409 * e + 128) >> 8);
    *g = Clip((c - 100 * d - 208 * e + 128) >> 8);
    *b = Clip((c + 516 * d + 128) >> 8);
}

// A frame at full resolution, four components per pixel: Y U V A, or R G B A when `rgb`.
struct Picture {
    int width = 0;
    int height = 0;
    // Says which colour space the components hold now. Resize leaves it alone, so whoever fills
    // the components must set it.
    bool rgb = false;
    std::vector<uint8_t> c[4];
    void Resize(int w, int h) {
        width = w;
        height = h;
        // Filling with 255 makes the fourth component opaque for layouts without an alpha byte.
        // The allocation may throw, which the public functions turn into E_OUTOFMEMORY.
        for (auto& p : c)
            p.assign(size_t(w) * size_t(h), 255);
    }
    // Lines are stored without padding, so a pointer to x = 0 can be walked across the whole line.
    uint8_t* At(int i, int x, int y) { return &c[i][size_t(y) * size_t(width) + size_t(x)]; }
};

// The chroma line that luma line y reads, for a layout with half-height chroma. Interlaced frames
// take it from their own field.
int ChromaLineFor(int y, int rows, bool fields) {
    int line = fields ? ((y >> 1) >> 1) * 2 + (y & 1) : y >> 1;
    return std::min(line, rows - 1);
}

// Brings any layout to one value per pixel and component. Subsampled chroma is repeated, not
// interpolated, so packing back to the same subsampling averages equal values and returns them
// unchanged.
void Unpack(const Frame& f, Picture* p) {
    p->Resize(f.width, f.height);
    p->rgb = IsRgbKind(f.kind);
    const int w = f.width;
    for (int y = 0; y < f.height; ++y) {
        const uint8_t* s = f.planes[0].Line(y);
        uint8_t* c0 = p->At(0, 0, y);
        uint8_t* c1 = p->At(1, 0, y);
        uint8_t* c2 = p->At(2, 0, y);
        uint8_t* a = p->At(3, 0, y);
        switch (f.kind) {
            case kYuy2:
            case kUyvy: {
                const int yo = f.kind == kYuy2 ? 0 : 1;
                const int uo = f.kind == kYuy2 ? 1 : 0;
                for (int x = 0; x < w; ++x) {
                    // Both pixels of a pair read the same four-byte group; x & 1 picks the luma
                    // byte, while the chroma bytes are shared.
                    const uint8_t* q = s + (x / 2) * 4;
                    c0[x] = q[yo + (x & 1) * 2];
                    c1[x] = q[uo];
                    c2[x] = q[uo + 2];
                }
                break;
            }
            case kRgb24:
                // Memory holds blue, green, red, while the picture keeps red in component 0, hence
                // the crossed indexes.
                for (int x = 0; x < w; ++x)
                    c2[x] = s[3 * x], c1[x] = s[3 * x + 1], c0[x] = s[3 * x + 2];
                break;
            case kRgb32:
                for (int x = 0; x < w; ++x)
                    c2[x] = s[4 * x], c1[x] = s[4 * x + 1], c0[x] = s[4 * x + 2], a[x] = s[4 * x + 3];
                break;
            case kRgb565:
            case kRgb555:
                for (int x = 0; x < w; ++x) {
                    const unsigned v = unsigned(s[2 * x]) | unsigned(s[2 * x + 1]) << 8;
                    unsigned r, g, b;
                    if (f.kind == kRgb565)
                        r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
                    else
                        r = v >> 10 & 31, g = (v >> 5 & 31) << 1 | (v >> 9 & 1), b = v & 31;
                    // Repeating the high bits in the low ones stretches the range fully: 31
                    // becomes 248 | 7 = 255, where a plain shift would stop at 248.
                    c0[x] = uint8_t(r << 3 | r >> 2);
                    c1[x] = uint8_t(g << 2 | g >> 4);
                    c2[x] = uint8_t(b << 3 | b >> 2);
                }
                break;
            case kPacked444:
            case kYuva: {
                const int n = f.kind == kYuva ? 4 : 3;
                const int yo = f.order == kOrderLumaFirst ? 0 : 1;
                const int uo = f.order == kOrderLumaFirst ? 1 : 0;
                for (int x = 0; x < w; ++x) {
                    c0[x] = s[n * x + yo];
                    c1[x] = s[n * x + uo];
                    c2[x] = s[n * x + 2];
                    if (n == 4)
                        a[x] = s[n * x + 3];
                }
                break;
            }
            case kGrey:
                std::memcpy(c0, s, size_t(w));
                std::memset(c1, 128, size_t(w));
                std::memset(c2, 128, size_t(w));
                break;
            case kP420:
            case kP411:
            case kP422: {
                std::memcpy(c0, s, size_t(w));
                const int rows = std::max(ChromaRows(f.kind, f.height), 1);
                // Only 4:2:0 has fewer chroma lines than luma lines; the other planar kinds have
                // one for each.
                const int cy = f.kind == kP420 ? ChromaLineFor(y, rows, f.fields) : y;
                const uint8_t* u = f.planes[1].Line(cy);
                const uint8_t* v = f.planes[2].Line(cy);
                const int shift = f.kind == kP411 ? 2 : 1;
                for (int x = 0; x < w; ++x)
                    c1[x] = u[x >> shift], c2[x] = v[x >> shift];
                break;
            }
            default:
                break;
        }
    }
}

// Converts in place and does nothing if the picture is already YUV, so Pack can call it without
// checking. The flag must change along with the data, or a second call would convert twice.
void ToYuv(Picture* p) {
    if (!p->rgb)
        return;
    for (size_t i = 0; i < p->c[0].size(); ++i)
        RgbToYuv(p->c[0][i], p->c[1][i], p->c[2][i], &p->c[0][i], &p->c[1][i], &p->c[2][i]);
    p->rgb = false;
}

void ToRgb(Picture* p) {
    if (p->rgb)
        return;
    for (size_t i = 0; i < p->c[0].size(); ++i)
        YuvToRgb(p->c[0][i], p->c[1][i], p->c[2][i], &p->c[0][i], &p->c[1][i], &p->c[2][i]);
    p->rgb = true;
}

// The mean of component i over pixels [x0, x0 + n) of the given lines, clipped at the right edge.
uint8_t Mean(Picture& p, int i, int x0, int n, const int* lines, int line_count) {
    // The count is taken from the pixels really visited, so a block cut by the right edge is
    // averaged over what is left. Callers must pass x0 below the width, or the division would be
    // by zero. Halves round up: 10 and 11 give (21 + 1) / 2 = 11.
    int sum = 0;
    int count = 0;
    for (int l = 0; l < line_count; ++l) {
        for (int x = x0; x < std::min(x0 + n, p.width); ++x)
            sum += *p.At(i, x, lines[l]), ++count;
    }
    return uint8_t((sum + count / 2) / count);
}

// Writes the picture into the target, converting its colour space first if needed, so the picture
// itself may change. Its lines must be as wide as the frame. The alpha byte of RGB32 and YUVA is
// the argument, not the picture's fourth component.
void Pack(Picture& p, const Frame& f, uint8_t alpha) {
    const int w = f.width;
    if (IsRgbKind(f.kind))
        ToRgb(&p);
    else
        ToYuv(&p);
    for (int y = 0; y < f.height; ++y) {
        uint8_t* d = f.planes[0].Line(y);
        const uint8_t* c0 = p.At(0, 0, y);
        const uint8_t* c1 = p.At(1, 0, y);
        const uint8_t* c2 = p.At(2, 0, y);
        switch (f.kind) {
            case kYuy2:
            case kUyvy: {
                const int yo = f.kind == kYuy2 ? 0 : 1;
                const int uo = f.kind == kYuy2 ? 1 : 0;
                for (int x = 0; x < w; x += 2) {
                    uint8_t* q = d + (x / 2) * 4;
                    q[yo] = c0[x];
                    // At an odd width the last group has no second pixel, so its luma is repeated
                    // to fill the group.
                    q[yo + 2] = x + 1 < w ? c0[x + 1] : c0[x];
                    q[uo] = Mean(p, 1, x, 2, &y, 1);
                    q[uo + 2] = Mean(p, 2, x, 2, &y, 1);
                }
                break;
            }
            case kRgb24:
                for (int x = 0; x < w; ++x)
                    d[3 * x] = c2[x], d[3 * x + 1] = c1[x], d[3 * x + 2] = c0[x];
                break;
            case kRgb32:
                for (int x = 0; x < w; ++x)
                    d[4 * x] = c2[x], d[4 * x + 1] = c1[x], d[4 * x + 2] = c0[x], d[4 * x + 3] = alpha;
                break;
            case kRgb565:
            case kRgb555:
                for (int x = 0; x < w; ++x) {
                    // Keeps the high bits of each component and stores the word low byte first,
                    // the order Unpack reads. The 555 form leaves the top bit zero.
                    unsigned v =
                        f.kind == kRgb565
                            ? unsigned(c0[x] >> 3) << 11 | unsigned(c1[x] >> 2) << 5 | unsigned(c2[x] >> 3)
                            : unsigned(c0[x] >> 3) << 10 | unsigned(c1[x] >> 3) << 5 | unsigned(c2[x] >> 3);
                    d[2 * x] = uint8_t(v);
                    d[2 * x + 1] = uint8_t(v >> 8);
                }
                break;
            case kPacked444:
            case kYuva: {
                const int n = f.kind == kYuva ? 4 : 3;
                const int yo = f.order == kOrderLumaFirst ? 0 : 1;
                const int uo = f.order == kOrderLumaFirst ? 1 : 0;
                for (int x = 0; x < w; ++x) {
                    d[n * x + yo] = c0[x];
                    d[n * x + uo] = c1[x];
                    d[n * x + 2] = c2[x];
                    if (n == 4)
                        d[n * x + 3] = alpha;
                }
                break;
            }
            case kGrey:
                std::memcpy(d, c0, size_t(w));
                break;
            default:
                std::memcpy(d, c0, size_t(w));
                break;  // planar luma; chroma below
        }
    }
    if (!IsPlanarKind(f.kind))
        return;
    // Chroma is written in a second pass because one 4:2:0 sample needs two luma lines.
    const int rows = std::max(ChromaRows(f.kind, f.height), 1);
    const int cw = ChromaWidth(f.kind, w);
    const int n = f.kind == kP411 ? 4 : 2;
    for (int r = 0; r < rows; ++r) {
        int lines[2] = {r, r};
        int line_count = 1;
        if (f.kind == kP420) {
            if (f.fields) {
                const int field = r & 1;
                lines[0] = ((r >> 1) * 2) * 2 + field;
                lines[1] = ((r >> 1) * 2 + 1) * 2 + field;
            } else {
                lines[0] = 2 * r;
                lines[1] = 2 * r + 1;
            }
            // At the bottom edge a missing line is replaced by the last one, which then counts
            // twice in the mean.
            lines[0] = std::min(lines[0], f.height - 1);
            lines[1] = std::min(lines[1], f.height - 1);
            line_count = 2;
        }
        uint8_t* u = f.planes[1].Line(r);
        uint8_t* v = f.planes[2].Line(r);
        for (int x = 0; x < cw; ++x) {
            u[x] = Mean(p, 1, x * n, n, lines, line_count);
            v[x] = Mean(p, 2, x * n, n, lines, line_count);
        }
    }
}

// The common progressive cases go to libyuv, whose BT.601 limited-range kernels agree with ours to
// within rounding and are many times faster. Anything else, and every interlaced 4:2:0 frame, takes
// the general path.
bool ConvertFast(const Frame& in, const Frame& out, uint8_t alpha) {
    const int w = in.width;
    const int h = in.height;
    const uint8_t* s0 = in.planes[0].top;
    const int ss0 = int(in.planes[0].step);
    uint8_t* d0 = out.planes[0].top;
    const int ds0 = int(out.planes[0].step);
    // libyuv pairs neighbouring lines, which would blend the two fields of an interlaced 4:2:0
    // frame.
    const bool field_chroma = (in.kind == kP420 && in.fields) || (out.kind == kP420 && out.fields);
    // An odd-height 4:2:0 frame has one chroma line fewer than libyuv reads or writes.
    const bool odd_420 = (in.kind == kP420 || out.kind == kP420) && (h & 1) != 0;
    // With height 5, libyuv would work with 3 chroma lines where this layout has 2, and so run
    // past the plane.
    if (field_chroma || odd_420)
        return false;
    // The kernels write an opaque alpha of 255, so another value needs the general path.
    if (out.kind == kRgb32 && alpha != 255)
        return false;
    const auto sp = [&](int i) { return in.planes[i].top; };
    const auto ss = [&](int i) { return int(in.planes[i].step); };
    const auto dp = [&](int i) { return out.planes[i].top; };
    const auto ds = [&](int i) { return int(out.planes[i].step); };
    int r = -1;
    // Packs both kinds into one number, unique because kinds are below 16: YUY2 to RGB32 is 1 * 16
    // + 3 = 19. libyuv's ARGB is blue, green, red, alpha in memory, which is the RGB32 order here.
    // Bottom-up frames pass a negative stride with a positive height.
    switch (in.kind * 16 + out.kind) {
        case kYuy2 * 16 + kRgb32:
            r = libyuv::YUY2ToARGB(s0, ss0, d0, ds0, w, h);
            break;
        case kUyvy * 16 + kRgb32:
            r = libyuv::UYVYToARGB(s0, ss0, d0, ds0, w, h);
            break;
        case kRgb32 * 16 + kYuy2:
            r = libyuv::ARGBToYUY2(s0, ss0, d0, ds0, w, h);
            break;
        case kRgb32 * 16 + kUyvy:
            r = libyuv::ARGBToUYVY(s0, ss0, d0, ds0, w, h);
            break;
        case kRgb32 * 16 + kRgb24:
            r = libyuv::ARGBToRGB24(s0, ss0, d0, ds0, w, h);
            break;
        case kRgb24 * 16 + kRgb32:
            r = libyuv::RGB24ToARGB(s0, ss0, d0, ds0, w, h);
            break;
        case kYuy2 * 16 + kP420:
            r = libyuv::YUY2ToI420(s0, ss0, dp(0), ds(0), dp(1), ds(1), dp(2), ds(2), w, h);
            break;
        case kUyvy * 16 + kP420:
            r = libyuv::UYVYToI420(s0, ss0, dp(0), ds(0), dp(1), ds(1), dp(2), ds(2), w, h);
            break;
        case kRgb32 * 16 + kP420:
            r = libyuv::ARGBToI420(s0, ss0, dp(0), ds(0), dp(1), ds(1), dp(2), ds(2), w, h);
            break;
        case kRgb24 * 16 + kP420:
            r = libyuv::RGB24ToI420(s0, ss0, dp(0), ds(0), dp(1), ds(1), dp(2), ds(2), w, h);
            break;
        case kP420 * 16 + kRgb32:
            r = libyuv::I420ToARGB(sp(0), ss(0), sp(1), ss(1), sp(2), ss(2), d0, ds0, w, h);
            break;
        case kP420 * 16 + kRgb24:
            r = libyuv::I420ToRGB24(sp(0), ss(0), sp(1), ss(1), sp(2), ss(2), d0, ds0, w, h);
            break;
        case kP420 * 16 + kYuy2:
            r = libyuv::I420ToYUY2(sp(0), ss(0), sp(1), ss(1), sp(2), ss(2), d0, ds0, w, h);
            break;
        case kP420 * 16 + kUyvy:
            r = libyuv::I420ToUYVY(sp(0), ss(0), sp(1), ss(1), sp(2), ss(2), d0, ds0, w, h);
            break;
        case kP422 * 16 + kRgb32:
            r = libyuv::I422ToARGB(sp(0), ss(0), sp(1), ss(1), sp(2), ss(2), d0, ds0, w, h);
            break;
        case kP422 * 16 + kYuy2:
            r = libyuv::I422ToYUY2(sp(0), ss(0), sp(1), ss(1), sp(2), ss(2), d0, ds0, w, h);
            break;
        case kP422 * 16 + kUyvy:
            r = libyuv::I422ToUYVY(sp(0), ss(0), sp(1), ss(1), sp(2), ss(2), d0, ds0, w, h);
            break;
        default:
            return false;
    }
    // A nonzero result is not reported as an error; the caller goes on to the slower routes.
    return r == 0;
}

// The conversions of a make, line by line through the vector kernels, with exactly the bytes of
// the general path below (which unpacks the whole frame to full resolution and packs it again):
// 4:2:0 to packed 4:2:2 (each line takes its chroma line, from its own field when interlaced),
// packed 4:2:2 to RGB24, and RGB24 to 4:2:0 (each chroma sample the mean of its 2 x 2 block, in
// the field's lines when interlaced). Even widths only; 4:2:0 targets need every line in exactly
// one block (an even height, a multiple of four when interlaced).
bool ConvertByLines(const Frame& in, const Frame& out) {
    const int w = in.width;
    const int h = in.height;
    // An odd last pixel needs the repeated luma and shortened mean that the general path provides.
    if ((w & 1) != 0)
        return false;
    if (in.kind == kP420 && (out.kind == kYuy2 || out.kind == kUyvy)) {
        const int rows = std::max(ChromaRows(in.kind, h), 1);
        for (int y = 0; y < h; ++y) {
            const int cy = ChromaLineFor(y, rows, in.fields);
            uint8_t* d = out.planes[0].Line(y);
            const uint8_t* luma = in.planes[0].Line(y);
            const uint8_t* u = in.planes[1].Line(cy);
            const uint8_t* v = in.planes[2].Line(cy);
            // One line per call, so the strides are not needed and chroma can come from any line,
            // which a whole-frame call could not do for interlaced input.
            const int r = out.kind == kYuy2 ? libyuv::I422ToYUY2(luma, 0, u, 0, v, 0, d, 0, w, 1)
                                            : libyuv::I422ToUYVY(luma, 0, u, 0, v, 0, d, 0, w, 1);
            if (r != 0)
                return false;
        }
        return true;
    }
    if ((in.kind == kYuy2 || in.kind == kUyvy) && out.kind == kRgb24) {
        const bool chroma_first = in.kind == kUyvy;
        const int yo = chroma_first ? 1 : 0;
        const int uo = chroma_first ? 0 : 1;
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = in.planes[0].Line(y);
            uint8_t* d = out.planes[0].Line(y);
            // The kernel returns how many pixel pairs it has done, and the scalar loop finishes
            // the rest with the same formula. A group of 4 source bytes becomes 6 target bytes.
            for (int p = Packed422ToBgr24Line(s, chroma_first, w / 2, d); p < w / 2; ++p) {
                const uint8_t* q = s + 4 * p;
                uint8_t* t = d + 6 * p;
                YuvToRgb(q[yo], q[uo], q[uo + 2], &t[2], &t[1], &t[0]);
                YuvToRgb(q[yo + 2], q[uo], q[uo + 2], &t[5], &t[4], &t[3]);
            }
        }
        return true;
    }
    if (in.kind == kRgb24 && out.kind == kP420) {
        if ((h & 1) != 0 || (out.fields && (h & 3) != 0))
            return false;
        // Scratch for two lines of full-width U and two of V, reused for each chroma line. The
        // first index of `chroma` selects U or V, the second the line of the pair.
        std::vector<uint8_t> lines(size_t(w) * 4);
        uint8_t* chroma[2][2] = {{lines.data(), lines.data() + w}, {lines.data() + 2 * w, lines.data() + 3 * w}};
        // Writes the luma straight to the target and leaves chroma at full width for averaging.
        // Every luma line must therefore pass through here exactly once.
        const auto to_yuv = [&](int line, uint8_t* u, uint8_t* v) {
            const uint8_t* s = in.planes[0].Line(line);
            uint8_t* luma = out.planes[0].Line(line);
            for (int x = Bgr24ToYuvLine(s, w, luma, u, v); x < w; ++x)
                RgbToYuv(s[3 * x + 2], s[3 * x + 1], s[3 * x], &luma[x], &u[x], &v[x]);
        };
        const auto mean = [w](const uint8_t* a, const uint8_t* b, uint8_t* d) {
            // Adding 2 before the shift rounds as Mean does for four pixels, which keeps the two
            // paths' bytes equal.
            for (int x = MeanOfTwoLines(a, b, w / 2, d); x < w / 2; ++x)
                d[x] = uint8_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
        };
        for (int r = 0; r < h / 2; ++r) {
            const int first = out.fields ? (r >> 1) * 4 + (r & 1) : 2 * r;
            const int second = out.fields ? first + 2 : first + 1;
            to_yuv(first, chroma[0][0], chroma[1][0]);
            to_yuv(second, chroma[0][1], chroma[1][1]);
            mean(chroma[0][0], chroma[0][1], out.planes[1].Line(r));
            mean(chroma[1][0], chroma[1][1], out.planes[2].Line(r));
        }
        return true;
    }
    return false;
}

}  // namespace

// The kNone test must come before the lookup, since that value lies past the last row of kPairs.
bool ConvertsPair(int32_t source_code, int32_t source_order, int32_t target_code, int32_t target_order) {
    const Kind s = KindOf(source_code, source_order);
    const Kind t = KindOf(target_code, target_order);
    if (s == kNone || t == kNone)
        return false;
    return (kPairs[s] >> t & 1) != 0;
}

// Converts one frame. The target may be wider than the source but must have the same number of
// lines; whether either runs upward does not matter. Quality is checked for range and does not
// influence the choice of route.
int32_t Huewright(const FrameDescriptor* source, const FrameDescriptor* target, int32_t quality) {
    if (source == nullptr || target == nullptr || quality < 0 || quality > kMaxQuality)
        return E_INVALIDARG;
    if (!ConvertsPair(source->formatCode, source->componentOrder, target->formatCode,
                      target->componentOrder)) {
        return E_INVALIDARG;
    }
    Frame in;
    Frame out;
    if (!Resolve(*source, &in) || !Resolve(*target, &out))
        return E_INVALIDARG;
    if (out.width < in.width || out.height != in.height)
        return E_INVALIDARG;
    // Narrowed only after Resolve, so the target's stride and plane positions still come from its
    // own width. Columns beyond the source width are not converted.
    out.width = in.width;
    // A packed or RGB target carries its alpha value where planar ones keep the second chroma plane.
    const uint8_t alpha = IsPlanarKind(out.kind) ? 255 : AlphaFill(*target);
    if (ConvertFast(in, out, alpha))
        return S_OK;
    // The line kernels' scratch buffer and the picture both allocate, so both routes sit inside
    // the try block.
    try {
        if (ConvertByLines(in, out))
            return S_OK;
        Picture picture;
        Unpack(in, &picture);
        Pack(picture, out, alpha);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Fills in a zero stride in the descriptor as a side effect, even when the size is then refused as
// too large; the other descriptor functions use it for that. A null `size` skips the calculation.
// For 4:2:0 at 640 x 480 the result is 307200 + 2 * 320 * 240 = 460800.
int32_t CSCFrameSize(FrameDescriptor* frame, uint32_t* size) {
    if (frame == nullptr)
        return E_INVALIDARG;
    const Kind k = KindOf(frame->formatCode, frame->componentOrder);
    if (k == kNone || frame->width <= 0)
        return E_INVALIDARG;
    if (frame->stride == 0)
        frame->stride = NaturalStride(k, frame->width);
    if (size != nullptr) {
        const int64_t h = std::llabs(frame->height);
        // Computed in 64 bits so that a frame over 4 GB is detected instead of wrapping round.
        int64_t bytes = std::llabs(frame->stride) * h;
        if (IsPlanarKind(k))
            bytes += 2 * int64_t(std::abs(ChromaStride(k, frame->stride))) * ChromaRows(k, int32_t(h));
        if (bytes > int64_t(UINT32_MAX))
            return E_INVALIDARG;
        *size = uint32_t(bytes);
    }
    return S_OK;
}

// Rewrites a descriptor so that plane0 is the top line and the height is positive, and fills in
// missing chroma planes. On success it returns the component order for packed layouts, 0 when both
// chroma planes were given, and otherwise the size of one chroma plane.
int32_t PrepareFrameDescriptor(FrameDescriptor* frame) {
    if (frame == nullptr || frame->plane0 == nullptr)
        return E_INVALIDARG;
    uint32_t scratch = 0;
    if (CSCFrameSize(frame, &scratch) < 0)
        return E_INVALIDARG;
    if (frame->height < 0) {
        // Must run before the signs are flipped. With height -480 it adds 479 strides, which moves
        // from the bottom line to the top one.
        frame->plane0 -= ptrdiff_t(frame->stride) * (frame->height + 1);
        frame->stride = -frame->stride;
        frame->height = -frame->height;
    }
    if (!IsPlanar(*frame))
        return frame->componentOrder;
    if (frame->plane1 != nullptr && frame->plane2 != nullptr)
        return 0;
    const Kind k = KindOf(frame->formatCode, frame->componentOrder);
    const ptrdiff_t cs = ChromaStride(k, frame->stride);
    const ptrdiff_t size = (cs < 0 ? -cs : cs) * ChromaRows(k, frame->height);
    if (frame->plane1 == nullptr) {
        // With a negative stride, plane0 is the last luma line in memory. Subtracting the stride
        // reaches the end of luma, and adding size + cs (cs is negative) gives the last line of
        // the first chroma block, which is its top line.
        frame->plane1 = frame->stride > 0 ? frame->plane0 + ptrdiff_t(frame->stride) * frame->height
                                          : frame->plane0 - frame->stride + size + cs;
    }
    if (frame->plane2 == nullptr)
        frame->plane2 = frame->plane1 + size;
    return int32_t(size);
}

// Narrows a descriptor to a rectangle without copying pixels. The rectangle is clipped to the
// frame; if nothing is left, kCropOutside is returned and the planes and size stay as they were.
int32_t CSCCropFrame(FrameDescriptor* frame, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (frame == nullptr || width < 0 || height < 0)
        return E_INVALIDARG;
    if (CSCFrameSize(frame, nullptr) < 0)
        return E_INVALIDARG;
    Frame f;
    if (!Resolve(*frame, &f))
        return E_INVALIDARG;
    int64_t left = std::max<int64_t>(x, 0);
    int64_t top = std::max<int64_t>(y, 0);
    // Added in 64 bits, because x + width can exceed the 32-bit range.
    const int64_t right = std::min<int64_t>(int64_t(x) + width, f.width);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + height, f.height);
    if (left >= right || top >= bottom)
        return kCropOutside;
    const int hsub = f.kind == kP411                                                ? 4
                     : (IsPlanarKind(f.kind) || f.kind == kYuy2 || f.kind == kUyvy) ? 2
                                                                                    : 1;
    const int vsub = f.kind == kP420 ? (f.fields ? 4 : 2) : 1;
    // The start moves back to a whole chroma group while the far edge stays, so the result can be
    // larger than asked: x = 5 and width 10 in 4:2:0 gives left 4 and width 11.
    left -= left % hsub;
    top -= top % vsub;
    const bool planar = IsPlanarKind(f.kind);
    // Measured over one whole group, since one pixel of packed 4:2:2 has no size of its own: 4
    // bytes / 2 pixels = 2.
    const int64_t bpp = planar ? 1 : LineBytes(f.kind, hsub) / hsub;
    frame->plane0 = f.planes[0].Line(int(top)) + left * bpp;
    if (planar) {
        const int64_t crow = f.kind == kP420 ? top / 2 : top;
        frame->plane1 = f.planes[1].Line(int(crow)) + left / hsub;
        frame->plane2 = f.planes[2].Line(int(crow)) + left / hsub;
    }
    // The signed step replaces the stride, so a bottom-up frame leaves with a positive height, a
    // negative stride and top-line pointers.
    frame->stride = int32_t(f.planes[0].step);
    frame->width = int32_t(right - left);
    frame->height = int32_t(bottom - top);
    return S_OK;
}

// Fills with one colour, given as R, G, B for RGB layouts and Y, U, V for the others; the low byte
// of each value is used. Unlike Huewright it does not consult kPairs, so it also writes layouts
// that are no conversion target, such as RGB555 and grey.
int32_t CSCFillFrame(FrameDescriptor* frame, uint32_t c0, uint32_t c1, uint32_t c2) {
    if (frame == nullptr)
        return E_INVALIDARG;
    Frame f;
    if (CSCFrameSize(frame, nullptr) < 0 || !Resolve(*frame, &f))
        return E_INVALIDARG;
    try {
        Picture p;
        p.Resize(f.width, f.height);
        // Matching the flag to the target makes Pack store the values without converting them.
        p.rgb = IsRgbKind(f.kind);
        std::fill(p.c[0].begin(), p.c[0].end(), uint8_t(c0));
        std::fill(p.c[1].begin(), p.c[1].end(), uint8_t(c1));
        std::fill(p.c[2].begin(), p.c[2].end(), uint8_t(c2));
        Pack(p, f, 255);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Works in place on one colour: R, G, B are replaced by Y, U, V in that order. CSC_YUV_RGB is the
// reverse.
int32_t CSC_RGB_YUV(uint8_t* c0, uint8_t* c1, uint8_t* c2) {
    if (c0 == nullptr || c1 == nullptr || c2 == nullptr)
        return E_INVALIDARG;
    RgbToYuv(*c0, *c1, *c2, c0, c1, c2);
    return S_OK;
}

int32_t CSC_YUV_RGB(uint8_t* c0, uint8_t* c1, uint8_t* c2) {
    if (c0 == nullptr || c1 == nullptr || c2 == nullptr)
        return E_INVALIDARG;
    YuvToRgb(*c0, *c1, *c2, c0, c1, c2);
    return S_OK;
}

// Gives the factors of YuvToRgb as real numbers, for example 298 / 256 = 1.1640625 for luma. The
// offsets 16 and 128 are not part of the matrix and must be subtracted first. A change to the
// constants there has to be repeated here.
int32_t CSC_ReadCoef_YUVRGB(double coefficients[16]) {
    if (coefficients == nullptr)
        return E_INVALIDARG;
    // Rows blue, green, red, fourth; columns Cb, Y, Cr, fourth.
    const double m[16] = {516 / 256.0,
                          298 / 256.0,
                          0,
                          0,  //
                          -100 / 256.0,
                          298 / 256.0,
                          -208 / 256.0,
                          0,  //
                          0,
                          298 / 256.0,
                          409 / 256.0,
                          0,  //
                          0,
                          0,
                          0,
                          1};
    std::memcpy(coefficients, m, sizeof(m));
    return S_OK;
}

}  // namespace fw::colour
