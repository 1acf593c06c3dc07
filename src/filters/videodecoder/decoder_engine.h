#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "filters/videodecoder/bit_reader.h"
#include "filters/videodecoder/processor.h"

namespace fw::videodecoder {

// A picture as the engine stores it: the luma plane and one plane of interleaved Cb, Cr
// (Cb at even bytes), both with the coded width as row pitch.
struct Pair {
    uint8_t* luma = nullptr;
    uint8_t* chroma = nullptr;
    bool operator==(const Pair&) const = default;
};

// Output format codes; adding kQuarterSize selects half width and half height.
namespace format {
constexpr int32_t kRgb24 = 4;
constexpr int32_t kRgb32 = 5;
constexpr int32_t kYuy2 = 6;
constexpr int32_t kUyvy = 7;
constexpr int32_t kQuarterSize = 256;
}  // namespace format

// The kinds of decode call.
namespace kind {
constexpr int32_t kFlush = -1;
constexpr int32_t kStartWithPicture = 0;
constexpr int32_t kNextPicture = 1;
constexpr int32_t kStartOnly = 2;
}  // namespace kind

namespace picture_type {
constexpr int32_t kI = 1;
constexpr int32_t kP = 2;
constexpr int32_t kB = 3;
constexpr int32_t kD = 4;
}  // namespace picture_type

// Header fields by the standards' names; the engine keeps every field it parses.
struct SequenceFields {
    int32_t horizontal_size = 0;  // value plus extension bits
    int32_t vertical_size = 0;
    int32_t aspect_ratio_information = 0;
    int32_t frame_rate_code = 0;
    int32_t bit_rate_value = 0;
    int32_t vbv_buffer_size_value = 0;
    int32_t constrained_parameters_flag = 0;
    int32_t profile_and_level_indication = 0;
    int32_t progressive_sequence = 0;
    int32_t chroma_format = 0;
    int32_t low_delay = 0;
    int32_t frame_rate_extension_n = 0;
    int32_t frame_rate_extension_d = 0;
};

struct PictureFields {
    int32_t temporal_reference = 0;
    int32_t picture_coding_type = 0;
    int32_t vbv_delay = 0;
    int32_t full_pel_forward_vector = 0;
    int32_t forward_f_code = 0;
    int32_t full_pel_backward_vector = 0;
    int32_t backward_f_code = 0;
    int32_t f_code[2][2] = {};
    int32_t intra_dc_precision = 0;
    int32_t picture_structure = 0;
    int32_t top_field_first = 0;
    int32_t frame_pred_frame_dct = 0;
    int32_t concealment_motion_vectors = 0;
    int32_t q_scale_type = 0;
    int32_t intra_vlc_format = 0;
    int32_t alternate_scan = 0;
    int32_t repeat_first_field = 0;
    int32_t chroma_420_type = 0;
    int32_t progressive_frame = 0;
    int32_t composite_display_flag = 0;
};

struct GopFields {
    int32_t drop_frame_flag = 0;
    int32_t time_code = 0;
    int32_t closed_gop = 0;
    int32_t broken_link = 0;
};

class DecoderEngine;

// The row of the scaled intra tables that serves a quantiser_scale value.
int ScaledRowFor(int quantiser_scale);

// Writes the B-picture macroblock at luma position (x, y) from the B buffer to the bitmap.
using MacroblockWriter = void (*)(int x, int y, DecoderEngine& engine);

// What a frame output converter gets: the picture, the output, the coded width W, the number
// of source rows H, the display width D (no row is written wider), the signed stride and
// whether rows go bottom-up.
using FrameConverter = void (*)(const Pair& source, uint8_t* destination, int width, int height,
                                int display_width, int stride, int bottom_up);

// Decodes MPEG-1 and MPEG-2 video one coded picture per call into the caller's bitmap, in
// display order. Not thread-safe: one engine serves one caller at a time. Corrupt data inside
// a picture is concealed, never reported. A scalable stream's extensions are announced in a
// message box (which waits for the user when the program has a window) and then ignored.
class DecoderEngine {
public:
    // Null when memory runs out.
    static std::unique_ptr<DecoderEngine> Create();
    ~DecoderEngine();
    DecoderEngine(const DecoderEngine&) = delete;
    DecoderEngine& operator=(const DecoderEngine&) = delete;

    // One call of the given kind (see `kind`). On success `consumed` is the byte count the
    // reader took, else the call failed and changed nothing that it should not.
    bool Decode(int32_t call_kind, const uint8_t* data, int32_t length, uint8_t* bitmap, int32_t frame_mode,
                int32_t quality, int32_t& consumed);
    // Frees the frame stores; the next decode must start again.
    void DeInit() { Release(); }
    void SetupStride(int32_t stride) { _output_stride = stride; }
    void SetupHeight(int32_t height) { _output_height = height; }
    void SetOutputFormat(int32_t use_quarter_size, int32_t pixel_format) {
        _output_format = pixel_format + (use_quarter_size ? format::kQuarterSize : 0);
    }

    EngineClass Class() const { return _class; }
    bool Started() const { return _started; }
    int32_t OutputFormat() const { return _output_format; }
    const SequenceFields& Sequence() const { return _sequence; }
    const PictureFields& Picture() const { return _picture; }
    bool IsMpeg2() const { return _is_mpeg2; }
    int CodedWidth() const { return _coded_width; }
    int MacroblockColumns() const { return _mb_columns; }
    const uint16_t* Matrix(int index) const { return _matrices + 64 * index; }

    // For the B-picture macroblock writers.
    uint8_t* Bitmap() const { return _bitmap; }
    int32_t OutputStride() const { return _output_stride; }
    const Pair& BBuffer() const { return _b_buffer; }
    // The size of the pictures in the frame stores, which is what reaches the bitmap.
    int32_t DisplayWidth() const { return _store_horizontal_size; }
    int32_t DisplayHeight() const { return _store_vertical_size; }

    // The frame converter for a format code, chroma format and progressive_frame, or null.
    static FrameConverter ChooseFrameConverter(int32_t output_format, int32_t chroma_format, bool progressive);
    // The stride a format uses when the caller sets none, for display width D.
    static int32_t DefaultStride(int32_t output_format, int32_t display_width);

private:
    explicit DecoderEngine(EngineClass engine_class);
    bool AllocateTables();

    // Headers.
    bool FindPicture();
    void ParseSequenceHeader();
    void ParseExtensionsAndUserData();
    void ParseSequenceExtension();
    void ParseQuantMatrixExtension();
    void ParsePictureCodingExtension();
    void ParseGopHeader();
    void ParsePictureHeader();
    void LoadMatrix(uint16_t* matrix);
    void BuildScaledIntraMatrices(const uint16_t* matrix, int16_t* tables);

    // Frame stores and delivery.
    bool SetupFrames();
    bool GeometryMatchesStores() const;
    void PictureStep(bool output);
    void Deliver(const Pair& pair);
    void Release();
    void BindMacroblockWriter();

    // Slices and macroblocks.
    void DecodePictureBody();
    bool SliceWalk(bool b_walk);  // false at the end of the picture
    int ReadAddressIncrement();
    void DecodeMacroblock();
    void MotionVectors(int s);
    void MotionVector(int r, int s);
    int MotionComponent(int predictor, int r_size, bool halve);
    void SetQuantiserScale(int code);
    void MotionCompensation(int x, int y, bool b_walk);
    void PredictMacroblock(const Pair& reference, int reference_field, int destination_field, int stride,
                           int height, int x, int y, int mv_x, int mv_y, bool average, bool b_buffer);
    void StoreMacroblock(int x, int y, bool add, bool b_buffer);

    // Blocks.
    void ClearBlock(int index);
    void InverseDctBlock(int index);
    void DecodeIntraBlockMpeg1(int index, int32_t* dc_predictors);
    void DecodeNonIntraBlockMpeg1(int index);
    void DecodeIntraBlockMpeg2(int index, int32_t* dc_predictors);
    void DecodeNonIntraBlockMpeg2(int index);
    int DecodeLumaDcDifferential();
    int DecodeChromaDcDifferential();
    int DcDifferential(int size);

    struct AlignedFree {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    using Buffer = std::unique_ptr<uint8_t, AlignedFree>;
    static Buffer Allocate(size_t bytes);

    const EngineClass _class;
    int32_t _quality = 0;
    int32_t _output_stride = 0;
    int32_t _output_height = 0;
    int32_t _output_format = format::kYuy2;
    MacroblockWriter _macroblock_writer = nullptr;
    bool _error_flag = false;

    Buffer _store_a, _store_b, _b_store;
    Pair _newer, _older, _b_buffer, _target, _last_delivered;
    bool _older_valid = false;
    bool _newer_valid = false;

    int _coded_width = 0, _coded_height = 0, _chroma_width = 0, _chroma_height = 0;
    int _blocks_per_macroblock = 6, _mb_columns = 0, _mb_rows = 0;
    // What the stores were made for; a later sequence of another shape cannot use them.
    int32_t _store_horizontal_size = 0, _store_vertical_size = 0, _store_chroma_format = 0;

    SequenceFields _sequence;
    PictureFields _picture;
    GopFields _gop;

    Buffer _tables;
    uint16_t* _matrices = nullptr;       // intra luma, non-intra luma, intra chroma, non-intra chroma
    int16_t* _scaled_luma = nullptr;     // 42 x 64
    int16_t* _scaled_chroma = nullptr;   // 42 x 64
    const int16_t* _current_scaled_luma = nullptr;
    const int16_t* _current_scaled_chroma = nullptr;
    int16_t* _blocks = nullptr;          // 12 x 64

    BitReader _reader;
    bool _is_mpeg2 = false;
    int _quantiser_scale = 1;
    const uint8_t* _data_start = nullptr;
    uint8_t* _bitmap = nullptr;
    int32_t _data_length = 0;
    bool _sequence_header_seen = false;
    int32_t _frame_mode = 0;
    bool _started = false;
    bool _frames_allocated = false;
    bool _skip_this_b = false;

    // The slice walk's state.
    struct Macroblock {
        int type = 0;
        int motion_type = 0;
        int mv_count = 1;
        bool field_format = false;
        bool dual_prime = false;
        int dct_type = 0;
        int pattern = 0;
    } _mb;
    int32_t _dc[3] = {};
    int _pmv[2][2][2] = {};
    int _field_select[2][2] = {};
    int _dmvector[2] = {};
};

}  // namespace fw::videodecoder
