// Frame output converters for reference pictures and macroblock writers for B pictures. Both
// clip to the display size, so no row is written past the caller's picture.
#include <algorithm>

#include "filters/videodecoder/decoder_engine.h"
#include "filters/videodecoder/kernels.h"

namespace fw::videodecoder {
namespace {

// Turns decoded luma and interleaved chroma planes into packed YUV or RGB rows, at full or quarter
// size. Whole frames go through ConvertFrame and single B macroblocks through WriteMacroblock;
// both end in ConvertRegion, which picks the source rows and passes each pair to a kernel.
// Packing, size and chroma rule are template parameters, so each combination is its own function.
// ChooseFrameConverter and BindMacroblockWriter look those functions up by output format, chroma
// format and progressive flag, and the two tables must agree for B pictures to match the others.
enum class Packing { kYuy2, kUyvy, kRgb24, kRgb32 };

// Which chroma row serves a luma row: two rows a chroma row, by fields in groups of four, or
// one each (4:2:2).
enum class ChromaRows { kFrame, kField, k422 };

// Maps a luma row to its chroma row. For luma rows 0 to 7 the frame rule gives 0 0 1 1 2 2 3 3,
// and the field rule 0 1 0 1 2 3 2 3, so that even luma rows use even chroma rows and both stay in
// one field.
int ChromaRowFor(ChromaRows rule, int luma_row) {
    switch (rule) {
        case ChromaRows::kFrame: return luma_row / 2;
        case ChromaRows::kField: return (luma_row / 4) * 2 + (luma_row & 1);
        case ChromaRows::k422: break;
    }
    return luma_row;
}

// One output row from a luma row and a chroma row.
template <Packing kPacking, bool kQuarter>
void ConvertRow(const uint8_t* luma, const uint8_t* chroma, uint8_t* dst, int pixels) {
    // The YUV kernels count output bytes, two per pixel, while the RGB kernel counts pixels. In
    // quarter size `pixels` is the output width, and the kernel reads two luma samples for each.
    if constexpr (kPacking == Packing::kYuy2 || kPacking == Packing::kUyvy) {
        if constexpr (kQuarter) {
            kernels::PackQuarterYuvRow(luma, chroma, dst, 2 * pixels, kPacking == Packing::kUyvy);
        } else {
            kernels::PackYuvRow(luma, chroma, dst, 2 * pixels, kPacking == Packing::kUyvy);
        }
    } else {
        kernels::RgbRow(luma, chroma, dst, pixels, kPacking == Packing::kRgb24 ? 3 : 4, kQuarter);
    }
}

// Converts `out_rows` rows of `pixels` pixels; source luma and chroma start at the region's
// top left, W bytes a row; `dst` is the first output row and `step` the signed row distance.
template <Packing kPacking, bool kQuarter, ChromaRows kRule>
void ConvertRegion(const uint8_t* luma, const uint8_t* chroma, int pitch, uint8_t* dst, long step, int out_rows,
                   int pixels) {
    for (int row = 0; row < out_rows; ++row, dst += step) {
        // Quarter size takes every second luma row and drops the others. 4:2:0 chroma already has
        // half the rows, so output row 3 uses luma row 6 with chroma row 3, or chroma row 6 for
        // 4:2:2.
        const int luma_row = kQuarter ? 2 * row : row;
        const int chroma_row = kQuarter ? (kRule == ChromaRows::k422 ? 2 * row : row) : ChromaRowFor(kRule, row);
        ConvertRow<kPacking, kQuarter>(luma + static_cast<long>(pitch) * luma_row,
                                       chroma + static_cast<long>(pitch) * chroma_row, dst, pixels);
    }
}

// Besides the pixel format, this decides the row order in WriteMacroblock: RGB is written bottom
// up there.
constexpr bool IsRgb(Packing packing) { return packing == Packing::kRgb24 || packing == Packing::kRgb32; }

// Converts a whole picture. `width` is both the source row pitch and a limit on the pixels read,
// `display_width` limits the pixels written, and `stride` is the output row distance in bytes.
template <Packing kPacking, bool kQuarter, ChromaRows kRule>
void ConvertFrame(const Pair& source, uint8_t* destination, int width, int height, int display_width, int stride,
                  int bottom_up) {
    const int out_rows = kQuarter ? height / 2 : height;
    // The smaller width wins, so a display width larger than the source cannot read into the next
    // row. A 720-wide source shown at 704 gives 704 pixels, or 352 in quarter size.
    const int pixels = std::min(kQuarter ? display_width / 2 : display_width, kQuarter ? width / 2 : width);
    if (out_rows <= 0 || pixels <= 0) {
        return;
    }
    uint8_t* dst = destination;
    long step = stride;
    // Bottom-up output starts at the last row and steps backwards. With 480 rows and a stride of
    // 1440, the first source row goes to offset 479 * 1440. The row count must be positive here,
    // which the return above ensures.
    if (bottom_up) {
        dst += static_cast<long>(out_rows - 1) * stride;
        step = -step;
    }
    ConvertRegion<kPacking, kQuarter, kRule>(source.luma, source.chroma, width, dst, step, out_rows, pixels);
}

// The twenty frame converters, in slot order.
void ConvertToYuy2Progressive(const Pair& s, uint8_t* d, int w, int h, int dw, int st, int bu) {
    ConvertFrame<Packing::kYuy2, false, ChromaRows::kFrame>(s, d, w, h, dw, st, bu);
}
// Interlaced 4:2:0 pairs each luma row with chroma of its own field; the frame rule would mix
// chroma from two moments in time.
void ConvertToYuy2Interlaced(const Pair& s, uint8_t* d, int w, int h, int dw, int st, int bu) {
    ConvertFrame<Packing::kYuy2, false, ChromaRows::kField>(s, d, w, h, dw, st, bu);
}
// For quarter size ConvertRegion only asks whether the rule is k422, so kFrame simply means 4:2:0
// here and serves interlaced pictures as well.
void ConvertToYuy2Quarter(const Pair& s, uint8_t* d, int w, int h, int dw, int st, int bu) {
    ConvertFrame<Packing::kYuy2, true, ChromaRows::kFrame>(s, d, w, h, dw, st, bu);
}
void ConvertToUyvyProgressive(const Pair& s, uint8_t* d, int w, int h, int dw, int st, int bu) {
    ConvertFrame<Packing::kUyvy, false, ChromaRows::kFrame>(s, d, w, h, dw, st, bu);
}
void ConvertToUyvyInterlaced(const Pair& s, uint8_t* d, int w, int h, int dw, int st, int bu) {
    ConvertFrame<Packing::kUyvy, false, ChromaRows::kField>(s, d, w, h, dw, st, bu);
}
void ConvertToUyvyQuarter(const Pair& s, uint8_t* d, int w, int h, int dw, int st, int bu) {
    ConvertFrame<Packing::kUyvy, true, ChromaRows::kFrame>(s, d, w, h, dw, st, bu);
}
void ConvertToRgb24Progressive(const Pair& s, uint8_t* d, int w, int h, int dw, int st, int bu) {
    ConvertFrame<Packing::kRgb24, false, ChromaRows::kFrame>(s, d, w, h, dw, st, bu);
}
// RGB takes its chroma frame-wise even from interlaced pictures.
void ConvertToRgb24Interlaced(const Pair& s, uint8_t* d, int w, int h, int dw, int st, int bu) {
    ConvertToRgb24Progressive(s, d, w, h, dw, st, bu);
}
void ConvertToRgb24Quarter(const Pair& s, uint8_t* d, int w, int h, int dw, int st, int bu) {
    ConvertFrame<Packing::kRgb24, true, ChromaRows::kFrame>(s, d, w, h, dw, st, bu);
}
void ConvertToRgb32Progressive(const Pair& s, uint8_t* d, int w, int h, int dw, int st, int bu) {
    ConvertFrame<Packing::kRgb32, false, ChromaRows::kFrame>(s, d, w, h, dw, st, bu);
}
// Has a slot of its own so that the table keeps the same layout for RGB as for YUV, although it
// gives the same result as the progressive converter.
void ConvertToRgb32Interlaced(const Pair& s, uint8_t* d, int w, int h, int dw, int st, int bu) {
    ConvertToRgb32Progressive(s, d, w, h, dw, st, bu);
}
void ConvertToRgb32Quarter(const Pair& s, uint8_t* d, int w, int h, int dw, int st, int bu) {
    ConvertFrame<Packing::kRgb32, true, ChromaRows::kFrame>(s, d, w, h, dw, st, bu);
}
// 4:2:2 has one chroma row for each luma row, so a single converter covers progressive and
// interlaced pictures.
void ConvertToYuy2From422(const Pair& s, uint8_t* d, int w, int h, int dw, int st, int bu) {
    ConvertFrame<Packing::kYuy2, false, ChromaRows::k422>(s, d, w, h, dw, st, bu);
}
void ConvertToYuy2QuarterFrom422(const Pair& s, uint8_t* d, int w, int h, int dw, int st, int bu) {
    ConvertFrame<Packing::kYuy2, true, ChromaRows::k422>(s, d, w, h, dw, st, bu);
}
void ConvertToUyvyFrom422(const Pair& s, uint8_t* d, int w, int h, int dw, int st, int bu) {
    ConvertFrame<Packing::kUyvy, false, ChromaRows::k422>(s, d, w, h, dw, st, bu);
}
void ConvertToUyvyQuarterFrom422(const Pair& s, uint8_t* d, int w, int h, int dw, int st, int bu) {
    ConvertFrame<Packing::kUyvy, true, ChromaRows::k422>(s, d, w, h, dw, st, bu);
}
void ConvertToRgb24From422(const Pair& s, uint8_t* d, int w, int h, int dw, int st, int bu) {
    ConvertFrame<Packing::kRgb24, false, ChromaRows::k422>(s, d, w, h, dw, st, bu);
}
void ConvertToRgb24QuarterFrom422(const Pair& s, uint8_t* d, int w, int h, int dw, int st, int bu) {
    ConvertFrame<Packing::kRgb24, true, ChromaRows::k422>(s, d, w, h, dw, st, bu);
}
void ConvertToRgb32From422(const Pair& s, uint8_t* d, int w, int h, int dw, int st, int bu) {
    ConvertFrame<Packing::kRgb32, false, ChromaRows::k422>(s, d, w, h, dw, st, bu);
}
void ConvertToRgb32QuarterFrom422(const Pair& s, uint8_t* d, int w, int h, int dw, int st, int bu) {
    ConvertFrame<Packing::kRgb32, true, ChromaRows::k422>(s, d, w, h, dw, st, bu);
}

// kSlots refers to these entries by position, so inserting or moving one means renumbering the
// slots there.
constexpr FrameConverter kFrameConverters[20] = {
    ConvertToYuy2Progressive,  ConvertToYuy2Interlaced,  ConvertToYuy2Quarter,         ConvertToUyvyProgressive,
    ConvertToUyvyInterlaced,   ConvertToUyvyQuarter,     ConvertToRgb24Progressive,    ConvertToRgb24Interlaced,
    ConvertToRgb24Quarter,     ConvertToRgb32Progressive, ConvertToRgb32Interlaced,    ConvertToRgb32Quarter,
    ConvertToYuy2From422,      ConvertToYuy2QuarterFrom422, ConvertToUyvyFrom422,      ConvertToUyvyQuarterFrom422,
    ConvertToRgb24From422,     ConvertToRgb24QuarterFrom422, ConvertToRgb32From422,    ConvertToRgb32QuarterFrom422,
};

// Slots by format code: 4:2:0 progressive frame, 4:2:0 otherwise, 4:2:2.
struct SlotRow {
    // The search key: the plain format code, or that code plus kQuarterSize for the reduced size.
    int32_t format;
    // Indexes into kFrameConverters, which must stay within 0 to 19.
    int progressive, interlaced, from_422;
};
// Quarter-size rows repeat one index for progressive and interlaced, because there is no separate
// field version. Quarter-size YUY2, for example, uses slot 2 for both and slot 13 for 4:2:2.
constexpr SlotRow kSlots[] = {
    {format::kYuy2, 0, 1, 12},
    {format::kUyvy, 3, 4, 14},
    {format::kRgb24, 6, 7, 16},
    {format::kRgb32, 9, 10, 18},
    {format::kYuy2 + format::kQuarterSize, 2, 2, 13},
    {format::kUyvy + format::kQuarterSize, 5, 5, 15},
    {format::kRgb24 + format::kQuarterSize, 8, 8, 17},
    {format::kRgb32 + format::kQuarterSize, 11, 11, 19},
};

// The B-picture macroblock writer: converts the macroblock at the B buffer's origin to the
// bitmap at (x, y), clipped to the display width and height.
template <Packing kPacking, bool kQuarter, ChromaRows kRule>
void WriteMacroblock(int x, int y, DecoderEngine& engine) {
    const int display_width = engine.DisplayWidth();
    const int height = engine.DisplayHeight();
    // Rebuilds the format code from the template parameters, so that the default stride is worked
    // out for the format really written.
    constexpr int32_t kCode = (kPacking == Packing::kYuy2    ? format::kYuy2
                               : kPacking == Packing::kUyvy  ? format::kUyvy
                               : kPacking == Packing::kRgb24 ? format::kRgb24
                                                             : format::kRgb32) +
                              (kQuarter ? format::kQuarterSize : 0);
    // An output stride of zero means that none was set, and the default for this format and
    // display width is used.
    const long stride = engine.OutputStride() ? engine.OutputStride() : DecoderEngine::DefaultStride(kCode, display_width);
    const int bytes_per_pixel = kPacking == Packing::kRgb24 ? 3 : kPacking == Packing::kRgb32 ? 4 : 2;
    int out_rows, pixels;
    long first_row;
    if constexpr (kQuarter) {
        // Macroblocks at the right and bottom edges may be only partly visible. With a height of
        // 1080, the macroblock at y = 1072 gives min(16, 8) = 8 rows at full size and min(8, 540 -
        // 536) = 4 in quarter size.
        out_rows = std::min(8, height / 2 - y / 2);
        pixels = std::min(8, display_width / 2 - x / 2);
        // RGB bitmaps are stored bottom up, so the macroblock's top row lands near the end and
        // later rows step backwards. At full size with height 480, y = 16 starts at row 479 - 16 =
        // 463. YUV is stored top down.
        first_row = IsRgb(kPacking) ? height / 2 - 1 - y / 2 : y / 2;
    } else {
        out_rows = std::min(16, height - y);
        pixels = std::min(16, display_width - x);
        first_row = IsRgb(kPacking) ? height - 1 - y : y;
    }
    // A macroblock can lie wholly outside the display area, because the coded size may be larger;
    // the counts are then zero or negative and nothing is written.
    if (out_rows <= 0 || pixels <= 0) {
        return;
    }
    const int out_x = kQuarter ? x / 2 : x;
    uint8_t* dst = engine.Bitmap() + first_row * stride + static_cast<long>(out_x) * bytes_per_pixel;
    const Pair& buffer = engine.BBuffer();
    // The source is the B buffer's origin, not (x, y). Since y is a multiple of 16, the groups of
    // four rows in the field rule fall as they would in a whole picture, so counting rows from the
    // macroblock's top gives the right chroma.
    ConvertRegion<kPacking, kQuarter, kRule>(buffer.luma, buffer.chroma, engine.CodedWidth(), dst,
                                             IsRgb(kPacking) ? -stride : stride, out_rows, pixels);
}

// The counterpart of SlotRow for B pictures; it holds the functions themselves instead of indexes.
struct WriterRow {
    int32_t format;
    MacroblockWriter progressive, interlaced, from_422;
};

// RGB takes frame-wise chroma from interlaced pictures too; quarter size has one rule.
const WriterRow kWriters[] = {
    {format::kYuy2, WriteMacroblock<Packing::kYuy2, false, ChromaRows::kFrame>,
     WriteMacroblock<Packing::kYuy2, false, ChromaRows::kField>, WriteMacroblock<Packing::kYuy2, false, ChromaRows::k422>},
    {format::kUyvy, WriteMacroblock<Packing::kUyvy, false, ChromaRows::kFrame>,
     WriteMacroblock<Packing::kUyvy, false, ChromaRows::kField>, WriteMacroblock<Packing::kUyvy, false, ChromaRows::k422>},
    {format::kRgb24, WriteMacroblock<Packing::kRgb24, false, ChromaRows::kFrame>,
     WriteMacroblock<Packing::kRgb24, false, ChromaRows::kFrame>, WriteMacroblock<Packing::kRgb24, false, ChromaRows::k422>},
    {format::kRgb32, WriteMacroblock<Packing::kRgb32, false, ChromaRows::kFrame>,
     WriteMacroblock<Packing::kRgb32, false, ChromaRows::kFrame>, WriteMacroblock<Packing::kRgb32, false, ChromaRows::k422>},
    {format::kYuy2 + format::kQuarterSize, WriteMacroblock<Packing::kYuy2, true, ChromaRows::kFrame>,
     WriteMacroblock<Packing::kYuy2, true, ChromaRows::kFrame>, WriteMacroblock<Packing::kYuy2, true, ChromaRows::k422>},
    {format::kUyvy + format::kQuarterSize, WriteMacroblock<Packing::kUyvy, true, ChromaRows::kFrame>,
     WriteMacroblock<Packing::kUyvy, true, ChromaRows::kFrame>, WriteMacroblock<Packing::kUyvy, true, ChromaRows::k422>},
    {format::kRgb24 + format::kQuarterSize, WriteMacroblock<Packing::kRgb24, true, ChromaRows::kFrame>,
     WriteMacroblock<Packing::kRgb24, true, ChromaRows::kFrame>, WriteMacroblock<Packing::kRgb24, true, ChromaRows::k422>},
    {format::kRgb32 + format::kQuarterSize, WriteMacroblock<Packing::kRgb32, true, ChromaRows::kFrame>,
     WriteMacroblock<Packing::kRgb32, true, ChromaRows::kFrame>, WriteMacroblock<Packing::kRgb32, true, ChromaRows::k422>},
};

}  // namespace

// Finds the converter for a format code and chroma format (1 is 4:2:0, 2 is 4:2:2). The
// progressive flag matters only for 4:2:0. Returns null for an unlisted format or another chroma
// format, so the caller has to check the result.
FrameConverter DecoderEngine::ChooseFrameConverter(int32_t output_format, int32_t chroma_format, bool progressive) {
    for (const SlotRow& row : kSlots) {
        if (row.format != output_format) {
            continue;
        }
        if (chroma_format == 1) {
            return kFrameConverters[progressive ? row.progressive : row.interlaced];
        }
        if (chroma_format == 2) {
            return kFrameConverters[row.from_422];
        }
    }
    return nullptr;
}

// Selects the function that SliceWalk calls after each B macroblock. The choice depends on the
// output format, the stored chroma format and the current picture's progressive flag, so it has to
// be made again when one of them changes.
void DecoderEngine::BindMacroblockWriter() {
    // Cleared first, so that a combination without an entry leaves no writer from an earlier
    // setting. SliceWalk tests for null and then decodes without writing.
    _macroblock_writer = nullptr;
    for (const WriterRow& row : kWriters) {
        if (row.format != _output_format) {
            continue;
        }
        if (_store_chroma_format == 1) {
            // Follows the same rule as ChooseFrameConverter, so B pictures get the same chroma
            // rows as the reference pictures shown around them.
            _macroblock_writer = _picture.progressive_frame ? row.progressive : row.interlaced;
        } else if (_store_chroma_format == 2) {
            _macroblock_writer = row.from_422;
        }
    }
}

}  // namespace fw::videodecoder
