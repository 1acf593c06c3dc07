#pragma once

// Reads the headers of an MPEG-1 or MPEG-2 video elementary stream: sequence header and its
// extensions, group-of-pictures header and picture header. Slices are never decoded.

#include <cstddef>
#include <cstdint>

#include "common/codec/mpeg_bit_reader.h"
#include "platform/object/hresult.h"

namespace fw {

// Video start codes.
inline constexpr int32_t kPictureStartCode = 0x100;
inline constexpr int32_t kFirstSliceCode = 0x101;
inline constexpr int32_t kLastSliceCode = 0x1AF;
inline constexpr int32_t kUserDataCode = 0x1B2;
inline constexpr int32_t kSequenceHeaderCode = 0x1B3;
inline constexpr int32_t kExtensionCode = 0x1B5;
inline constexpr int32_t kSequenceEndCode = 0x1B7;
inline constexpr int32_t kGroupCode = 0x1B8;
inline constexpr int32_t kVideoPacketCode = 0x1E0;

// The stream parameters that the headers carry. The caller zero-fills it; each parse writes only
// the fields of the headers it meets.
struct SequenceInfo {
    int32_t aspect_ratio_information;
    int32_t frame_rate_code;
    int32_t bit_rate_value;  // in units of 400 bit/s, extension included
    int32_t vbv_buffer_size;
    int32_t constrained_parameters_flag;
    int32_t profile_and_level_indication;
    int32_t progressive_sequence;
    int32_t chroma_format;  // 1 4:2:0, 2 4:2:2, 3 4:4:4
    int32_t low_delay;
    int32_t frame_rate_extension_n;
    int32_t frame_rate_extension_d;
    int32_t video_format;
    int32_t colour_description;
    int32_t colour_primaries;
    int32_t transfer_characteristics;
    int32_t matrix_coefficients;
    int32_t display_horizontal_size;
    int32_t display_vertical_size;
    int32_t temporal_reference;
    int32_t picture_coding_type;  // 1 I, 2 P, 3 B
    int32_t vbv_delay;
    int32_t full_pel_forward_vector;
    int32_t forward_f_code;
    int32_t full_pel_backward_vector;
    int32_t backward_f_code;
    int32_t f_code[2][2];
    int32_t intra_dc_precision;
    int32_t picture_structure;  // 1 top field, 2 bottom field, 3 frame
    int32_t top_field_first;
    int32_t frame_pred_frame_dct;
    int32_t concealment_motion_vectors;
    int32_t intra_vlc_format;
    int32_t repeat_first_field;
    int32_t chroma_420_type;
    int32_t progressive_frame;
    int32_t composite_display_flag;
    int32_t v_axis;
    int32_t field_sequence;
    int32_t sub_carrier;
    int32_t burst_amplitude;
    int32_t sub_carrier_phase;
    int32_t frame_centre_horizontal_offset[3];
    int32_t frame_centre_vertical_offset[3];
    int32_t layer_id;
    int32_t lower_layer_prediction_horizontal_size;
    int32_t lower_layer_prediction_vertical_size;
    int32_t horizontal_subsampling_factor_m;
    int32_t horizontal_subsampling_factor_n;
    int32_t vertical_subsampling_factor_m;
    int32_t vertical_subsampling_factor_n;
    int32_t lower_layer_temporal_reference;
    int32_t lower_layer_horizontal_offset;
    int32_t lower_layer_vertical_offset;
    int32_t spatial_temporal_weight_code_table_index;
    int32_t lower_layer_progressive_frame;
    int32_t lower_layer_deinterlaced_field_select;
    int32_t copyright_flag;
    int32_t copyright_identifier;
    int32_t original_or_copy;
    int32_t copyright_number_1;
    int32_t copyright_number_2;
    int32_t copyright_number_3;
    int32_t drop_frame_flag;
    int32_t time_code_hours;
    int32_t time_code_minutes;
    int32_t time_code_seconds;
    int32_t time_code_pictures;
    int32_t closed_gop;
    int32_t broken_link;
    int32_t horizontal_size;
    int32_t vertical_size;
    int32_t caller_words[2];  // never written by the parser
    double bit_rate;          // bit/s
    double frame_rate;        // frames per second
};

static_assert(offsetof(SequenceInfo, horizontal_size) == 76 * 4);
static_assert(offsetof(SequenceInfo, bit_rate) == 80 * 4);

// Quantiser matrices and the flags that go with them, as numbered elements.
struct QuantMatrixBlock {
    static constexpr int kIntra = 962;
    static constexpr int kNonIntra = 1026;
    static constexpr int kChromaIntra = 1090;
    static constexpr int kChromaNonIntra = 1154;
    static constexpr int kLoadIntra = 1219;  // then non-intra, chroma intra, chroma non-intra
    static constexpr int kMpeg2 = 1223;
    static constexpr int kScalableMode = 1225;  // mode + 1; 0 without scalability
    static constexpr int kQScaleType = 1226;
    static constexpr int kAlternateScan = 1227;
    static constexpr int kSpatialPicture = 1228;
    static constexpr int kSize = 1232;
    int32_t e[kSize];
};
static_assert(sizeof(QuantMatrixBlock) == 1232 * 4);

// The standard's tables.
extern const uint8_t kZigzagScan[64];        // n-th transmitted coefficient -> raster position
extern const uint8_t kDefaultIntraMatrix[64];  // raster order
double FrameRateOfCode(int code);            // 0 for code 0, -1 for 9-15

// Fills `info` and `matrices` from the headers in [data, data + length), up to and including the
// first picture header taken. E_FAIL when the buffer ends right after a start code; what was read
// before stays.
HRESULT ParseVideoHeaders(const uint8_t* data, size_t length, SequenceInfo* info, QuantMatrixBlock* matrices);

// 0x000001B3 in either byte order.
bool IsSequenceHeaderCode(uint32_t value);

// 0 when the new sequence keeps the stream's parameters, else minus the sum of 1 (rate or aspect),
// 2 (profile, chroma or MPEG kind), 4 (picture size).
int CompareSequenceInfo(const SequenceInfo& new_info, const QuantMatrixBlock& new_matrices,
                        const SequenceInfo& old_info, const QuantMatrixBlock& old_matrices);

}  // namespace fw
